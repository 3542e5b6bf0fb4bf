// Opening-trigger orders of a logged-in account (the real stand-in trading
// library against the local server's demonstration exchange): their
// numbering in Consign.ini, Pending.dat read and written, the purge of
// cancelled ones, and their sending when the exchange opens.
#include "../trading/dispatch_fixture.h"
#include "autoorders/pending_orders.h"
#include "platform/files/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using namespace dispatch_fixture;

namespace {

class PendingOrders : public Dispatch {
protected:
    // The exchange's answers reach the opening-trigger orders as the main
    // window passes them on.
    void LogIn()
    {
        LogInMapped(shfe, cffex);
        Panel().Hooks.onOrderRefused = [this](const char* ref, const char* text) {
            return OnPendingOrderRefused(Panel(), ref, text);
        };
        Panel().Hooks.onScriptOrderReturn = [](const CVemoOrderField* order) {
            if (order) OnPendingOrderAnswered(order->ref);
        };
    }
    void TearDown() override
    {
        if (begun) Panel().Hooks.onOrderRefused = nullptr, Panel().Hooks.onScriptOrderReturn = nullptr;
        Dispatch::TearDown();
    }
    // An opening-trigger order as the order entry makes it.
    static CVemoOrderField Kept(const std::string& ref, const std::string& code, const char* exchangeId,
                                int volume = 1, char mark = '0', double price = 100)
    {
        CVemoOrderField o{};
        std::strncpy(o.exchange, exchangeId, sizeof o.exchange - 1);
        std::strncpy(o.code, code.c_str(), sizeof o.code - 1);
        std::strcpy(o.remark, "开盘后自动申报");
        std::strncpy(o.ref, ref.c_str(), sizeof o.ref - 1);
        o.direction = '0';
        o.offset = '0';
        o.hedge = '1';
        o.request = mark;
        o.status = 'p';
        o.priceType = price > 0 ? '2' : '1';
        o.price = price;
        o.volume = volume;
        std::strcpy(o.insertTime, "08:55:00");
        return o;
    }
    static CVemoOrderField Broker(const std::string& ref)
    {
        CVemoOrderField o = Kept(ref, "x", "SHFE");
        o.status = '3';
        return o;
    }
    static std::string Bytes(const CVemoOrderField& o) { return std::string(reinterpret_cast<const char*>(&o), sizeof o); }
    std::vector<std::string> Refs()
    {
        std::vector<std::string> refs;
        const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
        for (int32_t i = 0; i < orders.GetCount(); ++i)
            refs.push_back(std::string(orders.GetData()[i].ref) + (orders.GetData()[i].status == 'p' ? "p" : ""));
        return refs;
    }
    void SetBook(const std::vector<CVemoOrderField>& orders)
    {
        TradeBook::Instance().orders.Clear();
        for (const CVemoOrderField& o : orders) TradeBook::Instance().orders.Add(o);
    }

    std::string shfe, cffex;
};

}  // namespace

TEST_F(PendingOrders, NumbersStartAfterTheBrokersAndThePendingFileIsReadAndWrittenWhole)
{
    LogIn();
    // Numbering: without the key the first number, and the key moves on.
    EXPECT_EQ(NextPendingOrderNumber(), 10000001);
    char stored[16] = {};
    GetPrivateProfileStringA("Config", "Pending", "", stored, sizeof stored, AccountPath("Consign.ini").c_str());
    EXPECT_STREQ(stored, "10000002");
    EXPECT_EQ(NextPendingOrderNumber(), 10000002);

    const std::string file = AccountPath("Pending.dat");
    const CVemoOrderField a = Kept("10000003", shfe, "SHFE"), b = Kept("10000001", shfe, "SHFE"),
                          c = Kept("10000002", cffex, "CFFEX");
    // Three records over two kept orders: exactly the file's three, after
    // the broker's orders.
    SetBook({Broker("7"), Kept("10000009", shfe, "SHFE"), Broker("5"), Kept("10000008", cffex, "CFFEX")});
    WriteBytes(file, "VMPO03" + Bytes(a) + Bytes(b) + Bytes(c));
    LoadPendingOrders(Panel());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5", "7", "10000001p", "10000002p", "10000003p"}));

    // A trailing part of a record is ignored.
    WriteBytes(file, "VMPO03" + Bytes(a) + Bytes(b) + std::string(100, 'z'));
    LoadPendingOrders(Panel());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5", "7", "10000001p", "10000003p"}));

    // Damaged records stay out of the book: another status, a text without
    // its end, no volume.
    CVemoOrderField other = Kept("10000004", shfe, "SHFE"), open = Kept("10000005", shfe, "SHFE"),
                    empty = Kept("10000006", shfe, "SHFE", 0);
    other.status = 'x';
    std::memset(open.code, 'A', sizeof open.code);
    WriteBytes(file, "VMPO03" + Bytes(other) + Bytes(a) + Bytes(open) + Bytes(empty));
    LoadPendingOrders(Panel());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5", "7", "10000003p"}));
    EXPECT_NE(TradeLogText().find("0|1|开盘触发单文件第1条记录无效，未读入\n"), std::string::npos) << Readable(TradeLogText());
    EXPECT_NE(TradeLogText().find("0|1|开盘触发单文件第4条记录无效，未读入\n"), std::string::npos);

    // Saving: the head and the kept orders' whole records in array order,
    // the list in the log, one post of the book's change.
    SetBook({Broker("5"), b, Broker("7"), c});
    const int posts = bookChangedPosts;
    const size_t logged = TradeLogText().size();
    SavePendingOrders(Panel());
    EXPECT_EQ(ReadBytes(file), "VMPO03" + Bytes(b) + Bytes(c));
    EXPECT_EQ(TradeLogText().substr(logged), "3005|" + shfe + "|100.000|0|0|1\n3005|" + cffex + "|100.000|0|0|1\n3005|\n");
    ASSERT_TRUE(WaitFor([&] { return bookChangedPosts == posts + 1; }));

    // Another head: the file is replaced by the head alone, nothing kept.
    WriteBytes(file, "VMPO02" + Bytes(a));
    LoadPendingOrders(Panel());
    EXPECT_EQ(ReadBytes(file), "VMPO03");
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5", "7"}));

    // No file: the book's kept orders go, nothing else happens.
    SetBook({Broker("5"), b});
    std::remove(file.c_str());
    LoadPendingOrders(Panel());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5"}));
    EXPECT_FALSE(Exists(file));

    // The purge drops the cancelled ones, logs them and saves.
    SetBook({Broker("5"), b, Kept("10000002", cffex, "CFFEX", 1, '1')});
    PurgeCancelledPendingOrders(Panel());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"5", "10000001p"}));
    EXPECT_EQ(ReadBytes(file), "VMPO03" + Bytes(b));
    EXPECT_NE(TradeLogText().find("3008|2||10000002|" + cffex + "|100.000|0|0|1|1\n"), std::string::npos);
}

TEST_F(PendingOrders, SendingGoesToOneExchangeOrAllAndKeepsWhatTheClosedSeatRefused)
{
    LogIn();
    ASSERT_TRUE(exchange.Control("open SHFE"));
    ASSERT_TRUE(exchange.Control("open CFFEX"));
    // At any price, which the exchange takes whatever its price limits.
    const CVemoOrderField s1 = Kept("10000001", shfe, "SHFE", 1, '0', 0),
                          cancelled = Kept("10000002", shfe, "SHFE", 1, '1', 0),
                          f1 = Kept("10000003", cffex, "CFFEX", 1, '0', 0);

    // Not armed: nothing is sent.
    Panel().AutoOrdersArmed = false;
    SetBook({s1, cancelled, f1});
    size_t from = Lines(Journal()).size();
    SendPendingOrders(Panel(), nullptr);
    EXPECT_EQ(Count(JournalFrom(from), "OrderInsert("), 0);
    EXPECT_EQ(TradeBook::Instance().orders.GetCount(), 3);

    // One exchange: only its order that the user did not cancel is sent.
    Panel().AutoOrdersArmed = true;
    from = Lines(Journal()).size();
    size_t logged = TradeLogText().size();
    SendPendingOrders(Panel(), "shfe");
    std::vector<std::string> calls = JournalFrom(from);
    ASSERT_EQ(Count(calls, "OrderInsert("), 1);
    EXPECT_EQ(Count(calls, "OrderInsert(\"" + shfe + "\", \"SHFE\", 0, 1, '0', '0', '1', '1', ref, "), 1);
    std::string ref;
    for (const std::string& l : calls)
        if (l.rfind("OrderInsert(", 0) == 0) ref = l.substr(l.rfind(" = 0 ") + 5);
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(TradeLogText().substr(logged), "3008|7|自动|10000001|" + shfe + "|0.000|0|0|1|1\n3011|" + shfe +
                                                 "|0|0|1|0.000|1|自动\n3012|0||" + ref + "\n3005|" + shfe +
                                                 "|0.000|0|0|1\n3005|" + cffex + "|0.000|0|0|1\n3005|\n")
        << Readable(TradeLogText().substr(logged));
    ASSERT_TRUE(Quiet());
    std::vector<std::string> refs = Refs();
    EXPECT_EQ(std::count(refs.begin(), refs.end(), "10000001p"), 0);
    EXPECT_EQ(std::count(refs.begin(), refs.end(), "10000002p"), 1);
    EXPECT_EQ(std::count(refs.begin(), refs.end(), "10000003p"), 1);
    EXPECT_EQ(ReadBytes(AccountPath("Pending.dat")), "VMPO03" + Bytes(cancelled) + Bytes(f1));
    EXPECT_TRUE(boxes.empty());

    // A closed seat keeps the order without a box.
    SetBook({f1});
    ASSERT_TRUE(exchange.Control("fail insert 交易状态是闭市"));
    logged = TradeLogText().size();
    SendPendingOrders(Panel(), nullptr);
    // The exchange's refusal comes after the call: the order is back once it came.
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(Refs(), (std::vector<std::string>{"10000003p"}));
    EXPECT_EQ(ReadBytes(AccountPath("Pending.dat")), "VMPO03" + Bytes(f1));
    EXPECT_NE(TradeLogText().find("0|0|开盘触发单下单出错，席位仍未开盘\n", logged), std::string::npos);
    EXPECT_NE(TradeLogText().find("3008|7|登录后|10000003|", logged), std::string::npos);
    EXPECT_TRUE(boxes.empty());

    // Refused for want of funds: every such order is dropped, one box.
    SetBook({Kept("10000004", shfe, "SHFE", 900000, '0', 0), Kept("10000005", cffex, "CFFEX", 900000, '0', 0)});
    from = Lines(Journal()).size();
    SendPendingOrders(Panel(), nullptr);
    EXPECT_EQ(Count(JournalFrom(from), "OrderInsert("), 2);
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(Refs(), std::vector<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  "});
    EXPECT_EQ(ReadBytes(AccountPath("Pending.dat")), "VMPO03");
}

// Mended: a file that could not even be begun (a read-only folder, a folder
// in its place) was skipped without a word.
TEST_F(PendingOrders, AFileThatCannotBeSavedKeepsTheOldOneAndSaysSo)
{
    LogIn();
    const std::string file = AccountPath("Pending.dat");
    WriteBytes(file, "VMPO03");
    SetBook({Kept("10000001", shfe, "SHFE")});
    for (const char* fault : kSaveFaults) {
        SCOPED_TRACE(fault);
        boxes.clear();
        const size_t logged = TradeLogText().size();
        {
            SaveFault met(fault, file);
            if (!met.Met()) continue;
            SavePendingOrders(Panel());
        }
        EXPECT_EQ(boxes, std::vector<std::string>{"错误|写文件失败，开盘触发单无法保存。  "});
        EXPECT_NE(TradeLogText().find("0|2|写文件失败，开盘触发单无法保存\n", logged), std::string::npos)
            << Readable(TradeLogText().substr(logged));
        EXPECT_EQ(ReadBytes(file), "VMPO03");
    }
}
