#include "autoorders/pending_orders.h"

#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kMagic[] = "VMPO03";
constexpr size_t kMagicSize = 6;
constexpr int32_t kFirstNumber = 10000001;
// Pending.dat never holds more than the orders array could: a larger file
// is not read.
constexpr size_t kMaxFileSize = kMagicSize + sizeof(CVemoOrderField) * 1000000;

std::string PendingFile()
{
    const std::string folder = CurrentAccountFolder();
    return folder.empty() ? folder : folder + "Pending.dat";
}

std::string SettingsFile()
{
    char account[64] = {};
    TradeLibrary().GetInvestor(nullptr, account, nullptr);
    account[sizeof account - 1] = 0;
    return AccountSettingsFile(account);
}

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return strnlen(field, N) < N;
}

// A record of the file that can be an opening-trigger order: the status
// 'p', every text ending inside its field, at least one lot.
bool WellFormed(const CVemoOrderField& o)
{
    return o.status == 'p' && o.volume >= 1 && Terminated(o.exchange) && Terminated(o.code) &&
           Terminated(o.remark) && Terminated(o.ref) && Terminated(o.sysId) && Terminated(o.insertTime) &&
           Terminated(o.cancelTime) && Terminated(o.tradeId);
}

void RemoveOrder(int32_t index) { TradeBook::Instance().orders.RemoveAt(index, 1); }

bool SessionClosedText(const char* text)
{
    return std::strstr(text, "未处于开盘状态") || std::strstr(text, "不是交易时间") || std::strstr(text, "交易状态是");
}

void CutAtServerMessage(char* text)
{
    if (char* at = std::strstr(text, "Server message:")) *at = 0;
}

void Warn(const char* text) { MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST); }

const char kSentWithErrors[] = "开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  ";

// The opening-trigger orders sent whose answer has not come, by the
// reference the library gave them, with the send run they went in: the
// library answers after the call, so a refusal still puts one back (the
// seat still closed) or drops it with the user told once a run, as a
// refusal the call returned does.
struct SentOrder {
    std::string ref;
    CVemoOrderField order;
    uint32_t run;
};
struct SentOrders {
    std::vector<SentOrder> orders;
    uint32_t run = 0;        // the latest send run
    uint32_t toldRun = 0;    // the last run whose refusal the user was told of
};
SentOrders& Sent()
{
    static SentOrders sent;
    return sent;
}

}  // namespace

int32_t NextPendingOrderNumber()
{
    const std::string file = SettingsFile();
    const int32_t number = int32_t(GetPrivateProfileIntA("Config", "Pending", kFirstNumber, file.c_str()));
    char next[16];
    std::snprintf(next, sizeof next, "%u", uint32_t(number) + 1u);
    if (!file.empty()) WritePrivateProfileStringA("Config", "Pending", next, file.c_str());
    return number;
}

void LogPendingOrders(TTradePanel& panel)
{
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        const CVemoOrderField& o = orders.GetData()[i];
        if (o.status != 'p') continue;
        char line[128];
        std::snprintf(line, sizeof line, "%.*s|%.3f|%c|%c|%i", int(strnlen(o.code, sizeof o.code)), o.code, o.price,
                      o.direction, o.offset, int(o.volume));
        panel.WriteTradeLog(3005, line);
    }
    panel.WriteTradeLog(3005, "");
}

void SavePendingOrders(TTradePanel& panel)
{
    const std::string path = PendingFile();
    if (!path.empty()) {
        // The file is replaced as a whole: a failed write leaves the last
        // complete file in place.
        // One that cannot even be begun (a read-only folder, a folder in
        // the file's place) is told like any other failure.
        FileReplacer file(path.c_str());
        if (!file.Write(kMagic, kMagicSize)) {
            panel.WriteTradeLog(0, "2|写文件失败，开盘触发单无法保存");
            Warn("写文件失败，开盘触发单无法保存。  ");
        } else {
            const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
            bool written = true;
            for (int32_t i = 0; i < orders.GetCount() && written; ++i)
                if (orders.GetData()[i].status == 'p') written = file.Write(&orders.GetData()[i], sizeof(CVemoOrderField));
            if (!written || !file.Commit()) {
                panel.WriteTradeLog(0, "2|写文件失败，开盘触发单未能全部保存");
                Warn("写文件失败，开盘触发单未能全部保存。  ");
            }
        }
    }
    LogPendingOrders(panel);
    panel.PostBookChanged();
}

void LoadPendingOrders(TTradePanel& panel)
{
    TradeBook& book = TradeBook::Instance();
    for (int32_t i = book.orders.GetCount() - 1; i >= 0; --i)
        if (book.orders.GetData()[i].status == 'p') RemoveOrder(i);
    const std::string path = PendingFile();
    std::string bytes;
    bool opened = false;
    if (path.empty() || !ReadWholeFileA(path.c_str(), bytes, kMaxFileSize, &opened) || !opened) return;
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
        book.SortOrders();
        DeleteFileA(path.c_str());
        SavePendingOrders(panel);
        return;
    }
    const size_t count = (bytes.size() - kMagicSize) / sizeof(CVemoOrderField);
    for (size_t k = 0; k < count; ++k) {
        CVemoOrderField o;
        std::memcpy(&o, bytes.data() + kMagicSize + k * sizeof o, sizeof o);
        if (!WellFormed(o)) {
            // A damaged record is no broker order: it stays out of the book.
            char line[96];
            std::snprintf(line, sizeof line, "1|开盘触发单文件第%u条记录无效，未读入", unsigned(k + 1));
            panel.WriteTradeLog(0, line);
            continue;
        }
        if (book.orders.Add(o) < 0) {
            panel.WriteTradeLog(0, "2|内存不足，部分开盘触发单未能读入");
            Warn("内存不足，部分开盘触发单未能读入。  ");
            break;
        }
    }
    book.SortOrders();
}

void PurgeCancelledPendingOrders(TTradePanel& panel)
{
    TradeBook& book = TradeBook::Instance();
    bool removed = false;
    for (int32_t i = 0; i < book.orders.GetCount();) {
        const CVemoOrderField& o = book.orders.GetData()[i];
        if (o.status != 'p' || o.request != '1') {
            ++i;
            continue;
        }
        char line[160];
        std::snprintf(line, sizeof line, "2||%.*s|%.*s|%.3f|%c|%c|%c|%i", int(strnlen(o.ref, sizeof o.ref)), o.ref,
                      int(strnlen(o.code, sizeof o.code)), o.code, o.price, o.direction, o.offset, o.hedge,
                      int(o.volume));
        panel.WriteTradeLog(3008, line);
        RemoveOrder(i);
        removed = true;
    }
    if (!removed) return;
    panel.OnOrderRadioClick(nullptr);
    SavePendingOrders(panel);
}

void SendPendingOrders(TTradePanel& panel, const char* exchange)
{
    if (!panel.AutoOrdersArmed) return;
    TradeBook& book = TradeBook::Instance();
    bool changed = false, error = false;
    const uint32_t run = ++Sent().run;
    for (int32_t i = 0; i < book.orders.GetCount();) {
        const CVemoOrderField o = book.orders.GetData()[i];
        // A cancelled order stays unsent until the purge removes it.
        if (o.status != 'p' || o.request == '1' ||
            (exchange && strncasecmp(o.exchange, exchange, sizeof o.exchange) != 0)) {
            ++i;
            continue;
        }
        const std::string code(o.code, strnlen(o.code, sizeof o.code));
        const std::string exchangeId(o.exchange, strnlen(o.exchange, sizeof o.exchange));
        char line[256];
        std::snprintf(line, sizeof line, "7|%s|%.*s|%s|%.3f|%c|%c|%c|%i", exchange ? "自动" : "登录后",
                      int(strnlen(o.ref, sizeof o.ref)), o.ref, code.c_str(), o.price, o.direction, o.offset, o.hedge,
                      int(o.volume));
        panel.WriteTradeLog(3008, line);
        char text[1024];
        std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|自动", code.c_str(), o.direction, o.offset, o.hedge, o.price,
                      int(o.volume));
        panel.WriteTradeLog(3011, text);
        char ref[32] = {};
        const int r = TraderDll.OrderInsert ? TraderDll.OrderInsert(code.c_str(), exchangeId.c_str(), o.price, o.volume,
                                                                    o.direction, o.offset, o.hedge, o.priceType, ref, text)
                                            : kTraderInitFailed;
        text[sizeof text - 1] = 0;
        ref[sizeof ref - 1] = 0;
        if (r == 0) {
            panel.WriteTradeLogTexts(3012, "0|", ref);
            if (ref[0]) Sent().orders.push_back({ref, o, run});
            changed = true;
            RemoveOrder(i);
            continue;
        }
        const bool closed = SessionClosedText(text);
        CutAtServerMessage(text);
        panel.WriteTradeLogTexts(3012, "1||", text);
        if (closed) {
            // The seat is still closed: the order waits for the next opening.
            panel.WriteTradeLog(0, "0|开盘触发单下单出错，席位仍未开盘");
            ++i;
            continue;
        }
        error = changed = true;
        RemoveOrder(i);
    }
    if (changed) {
        panel.OnOrderRadioClick(nullptr);
        SavePendingOrders(panel);
    }
    if (error) {
        Sent().toldRun = run;
        Warn(kSentWithErrors);
    }
}

bool OnPendingOrderRefused(TTradePanel& panel, const char* ref, const char* text)
{
    std::vector<SentOrder>& sent = Sent().orders;
    auto it = std::find_if(sent.begin(), sent.end(), [ref](const SentOrder& s) { return s.ref == ref; });
    if (it == sent.end()) return false;
    const SentOrder was = *it;
    sent.erase(it);
    char why[1024];
    std::snprintf(why, sizeof why, "%s", text ? text : "");
    const bool closed = SessionClosedText(why);
    CutAtServerMessage(why);
    panel.WriteTradeLogTexts(3012, "1||", why);
    if (closed) {
        // The seat is still closed: the order is kept again for the next opening.
        panel.WriteTradeLog(0, "0|开盘触发单下单出错，席位仍未开盘");
        TradeBook& book = TradeBook::Instance();
        if (book.orders.Add(was.order) < 0) {
            panel.WriteTradeLog(0, "2|内存不足，添加开盘触发单失败");
        } else {
            book.SortOrders();
            panel.OnOrderRadioClick(nullptr);
            SavePendingOrders(panel);
        }
        return true;
    }
    if (Sent().toldRun != was.run) {
        Sent().toldRun = was.run;
        Warn(kSentWithErrors);
    }
    return true;
}

void OnPendingOrderAnswered(const char* ref)
{
    std::vector<SentOrder>& sent = Sent().orders;
    sent.erase(std::remove_if(sent.begin(), sent.end(), [ref](const SentOrder& s) { return s.ref == ref; }),
               sent.end());
}
