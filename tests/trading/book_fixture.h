// A logged-in account for the book keeping and the stop lists: a temporary
// program tree with the user folder and the account folder 880001, a
// trading library that reports that account, the trading day 20140310 and
// which exchanges keep today's positions apart, a contract table, the
// account's trade event log through the stand-in trade-log library, and a
// fixed local time.
#pragma once
#include "foundation/user_folder.h"
#include "network/logger_binding.h"
#include "network/service_rights.h"
#include "platform/system/clock.h"
#include "platform/system/library.h"
#include "test_support.h"
#include "trading/contract_table.h"
#include "trading/stop_list_port.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace book_fixture {

// One set for the whole process, returned by reference: the fixture fills it, and the capture-less
// lambda in the library table below reads it at each call, so a test can change the set after the
// library is installed.
inline std::set<std::string>& CloseTodayExchanges()
{
    static std::set<std::string> exchanges;
    return exchanges;
}

// The table is static so that the pointer handed to InstallTradeLibrary stays valid after SetUp
// returns.
inline const TradeLibraryCalls& Library()
{
    // The entries are positional and must keep the order of TradeLibraryCalls. An assignment such
    // as b[0] = 0 both empties the caller's buffer and yields the return value 0; the date entry
    // multiplies snprintf's length 8 by 0 for the same result.
    static const TradeLibraryCalls calls{
        [] { return 1; },
        [] { return 0; },
        [](int, char* b, int size) { return size > 0 ? (b[0] = 0) : 0; },
        [](char* b) { return b ? (b[0] = 0) : 0; },
        [](char* b) { return b ? (b[0] = 0) : 0; },
        [](char* name, char* account, char* password) {
            // Each of the three buffers may be null when the caller does not want that value.
            if (name) name[0] = 0;
            if (account) std::snprintf(account, 16, "880001");
            if (password) password[0] = 0;
            return 0;
        },
        [](char* b) { return std::snprintf(b, 16, "20140310") * 0; },
        [](const char* exchange) { return exchange && CloseTodayExchanges().count(exchange) ? 1 : 0; },
        [] { return false; },
    };
    return calls;
}

// 2014-03-10 09:30:00 local time.
inline void FixedTime(SYSTEMTIME* out)
{
    *out = SYSTEMTIME{2014, 3, 1, 10, 9, 30, 0, 0};
}

inline CContractInfo Contract(const char* code, const char* exchange, int32_t multiple, double tick,
                              StockHandle stock = StockHandle())
{
    // Value-initialised, so the fields a test does not name are zero; snprintf cuts an overlong
    // code and still terminates it.
    CContractInfo c{};
    std::snprintf(c.code, sizeof c.code, "%s", code);
    std::snprintf(c.exchange, sizeof c.exchange, "%s", exchange);
    c.multiple = multiple;
    c.tick = tick;
    c.stock = stock;
    return c;
}

inline StockHandle Handle(uint8_t market, uint16_t index)
{
    StockHandle h;
    h.market = market;
    h.type = 0;
    h.index = index;
    return h;
}

// The defaults give a position with part 0, hedge '1' and an unset handle, so a test names just
// the fields it is about.
inline InvestorPosition_Lite Position(const char* code, char direction, int32_t volume, char part = 0,
                                      StockHandle stock = StockHandle(), char hedge = '1')
{
    InvestorPosition_Lite p{};
    std::snprintf(p.code, sizeof p.code, "%s", code);
    p.direction = direction;
    p.hedge = hedge;
    p.part = part;
    p.volume = volume;
    p.stock = stock;
    return p;
}

class Account : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before SetUserFolder replaces it, because TearDown puts this value back.
        savedUser = UserFolder;
        std::filesystem::create_directories(tree.Path("user/880001"));
        SetUserFolder((tree.Path("user") + "/").c_str());
        InstallTradeLibrary(&Library());
        // Assigning drops whatever an earlier test left in the set. With SHFE alone in it, cu1503
        // is the contract whose exchange keeps today's positions apart, while m1501 and IF1503 are
        // on exchanges that do not.
        CloseTodayExchanges() = {"SHFE"};
        SetLocalTimeSource(FixedTime);
        contracts = {Contract("m1501", "DCE", 10, 1, Handle(0, 1)), Contract("cu1503", "SHFE", 5, 10, Handle(0, 2)),
                     Contract("IF1503", "CFFEX", 300, 0.2, Handle(0, 3))};
        SetContracts();
        TradeBook::Instance().Clear();
        TradeSettings = TTradeSettings();
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        // Last, because a failed ASSERT inside OpenLog returns from OpenLog alone; with nothing
        // after it, SetUp ends and the test body is skipped.
        OpenLog();
    }
    void TearDown() override
    {
        // The log goes first, while the library folder and the temporary tree it depends on are
        // still in place.
        CloseLog();
        TradeBook::Instance().Clear();
        Contracts.Clear();
        SetLocalTimeSource(nullptr);
        InstallTradeLibrary(nullptr);
        SetLibraryFolder("");
        SetUserFolder(savedUser.c_str());
        TradeSettings = TTradeSettings();
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
    }
    void OpenLog()
    {
        // Records calls OpenLog again within one test, and copy_file fails when its target already
        // exists.
        if (!testing_support::Exists(tree.Path("bin/vmlogger.so")))
            std::filesystem::copy_file(STANDIN_LOGGER_V1, tree.Path("bin/vmlogger.so"));
        SetLibraryFolder(tree.Path("bin"));
        // Zeroed before each load, so no function pointer from an earlier load is left in the
        // table.
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        ASSERT_EQ(LoadLoggerDll(), 1);
        ASSERT_TRUE(log.Open(tree.Path("log.txt").c_str(), nullptr));
        SetAccountTradeLog(&log);
    }
    void CloseLog()
    {
        // Detached before it is closed, so that the account's trade log does not point at a closed
        // log.
        SetAccountTradeLog(nullptr);
        log.Close();
    }
    // The log's records so far (the log is reopened to read them).
    std::vector<std::string> Records()
    {
        CloseLog();
        std::vector<std::string> lines;
        const std::string text = testing_support::ReadBytes(tree.Path("log.txt"));
        size_t at = 0;
        // Only lines ended by a newline are taken: "a\nb\nc" gives a and b.
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        // The file is removed before reopening, so the next call returns only records written
        // after this one.
        std::filesystem::remove(tree.Path("log.txt"));
        OpenLog();
        return lines;
    }
    // The contract table of the account: the records of contracts.
    void SetContracts() { ASSERT_TRUE(Contracts.Replace(contracts.data(), int32_t(contracts.size()))); }
    std::string StopFile(const char* name) { return tree.Path(std::string("user/880001/stoporder/") + name); }
    void Add(const InvestorPosition_Lite& p) { ASSERT_GE(AddPosition(p), 0); }
    // The index must be below Positions->GetCount(). The reference is to the book's own item, so a
    // test can change it in place.
    InvestorPosition_Lite& At(int32_t i) { return Positions->GetItems()[i]; }

    // Declared before the log, so it is destroyed after it and the folder outlasts the open file.
    testing_support::TempTree tree;
    std::vector<CContractInfo> contracts;
    CTradeEventLog log;
    std::string savedUser;
};

}  // namespace book_fixture
