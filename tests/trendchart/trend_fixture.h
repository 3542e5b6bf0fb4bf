// Markets for the minute chart, loaded from real description and name-table
// files, a trading calendar with a weekend and a holiday, a fake owning view
// and a main window that counts what the days post to it.
//
// Markets by index:
//   0 "SH"    key 1000, stocks: type 0 indexes (sessions 9:30-11:30, 13:00-15:00),
//             type 1 shares; "000001" and "000300" are main indexes, "000010" is not
//   1 "SHFE"  key 2000, futures with a night session 21:00-02:30, 9:00-11:30, 13:00-15:00
//   2 "CFFEX" key 2300, index futures 9:30-11:30, 13:00-15:00
//   3 "CFE"   key 21004, index futures like CFFEX
//   4 "SGX"   key 3000, futures two zone hours east of the others
//   5 "FX"    key 5000, one session round the clock (0:00-24:00)
#pragma once
#include "../marketdata/time_fixture.h"
#include "foundation/ewnd.h"
#include "marketdata/stock_lookup.h"
#include "platform/testing.h"
#include "trendchart/multi_trend.h"
#include "trendchart/tick_data.h"
#include "views/view_host.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trend_fixture {

class FakeOwner : public TrendOwner {
public:
    int removals = 0;
    int32_t mode = AVERAGE_SERVER_FIRST | AVERAGE_BY_AMOUNT;
    void PostOverlayRemoval() override { ++removals; }
    int32_t GetAveragePriceMode() override { return mode; }
};

// The main window: counts the overlay refusals posted to it.
class MainWindow : public EWnd {
public:
    int refusals = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_OVERLAY_AXIS_REFUSED) ++refusals;
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class Host : public ViewHost {
public:
    HWND main = nullptr;
    HWND MainWindowHandle() override { return main; }
    bool SetOrderContract(const STKPTR&, int) override { return true; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
};

// One minute record; volume and amount are running totals as in the series.
inline TRENDDATA Minute(int32_t price, double volume = 0, double amount = 0, uint32_t openInterest = 0)
{
    TRENDDATA t{};
    t.price = price;
    t.volume = volume;
    t.amount = amount;
    t.openInterest = openInterest;
    return t;
}

// n minutes of a flat price with a running volume of 10 a minute.
inline std::vector<TRENDDATA> FlatDay(int32_t n, int32_t price, uint32_t openInterest = 0)
{
    std::vector<TRENDDATA> v;
    for (int32_t k = 0; k < n; ++k) v.push_back(Minute(price, 10.0 * (k + 1), 1000.0 * (k + 1), openInterest));
    return v;
}

class TrendTree : public time_fixture::TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        using market_fixture::MarketSpec;
        Names("SH", {{0, "000001"}, {0, "000300"}, {0, "000010"}, {1, "600000"}});
        Names("SHFE", {{0, "cu2409"}, {0, "al2409"}});
        Names("CFFEX", {{0, "IF2409"}, {0, "0401A"}});
        Names("CFE", {{0, "IH2409"}});
        Names("SGX", {{0, "CN2409"}});
        Names("FX", {{0, "fx"}});
        MarketSpec sh{1000, 0, "s", "SH", 50, 930, 1500};
        sh.types = {{10, "I", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
        MarketSpec shfe{2000, 1, "f", "SHFE", 50, 2100, 3900};
        shfe.types = {{100, "CU", {{2100, 2630}, {3300, 3530}, {3700, 3900}}}};
        MarketSpec cffex{2300, 1, "c", "CFFEX", 50, 930, 1500};
        cffex.types = {{100, "IF", {{930, 1130}, {1300, 1500}}}};
        MarketSpec cfe{21004, 1, "e", "CFE", 50, 930, 1500};
        cfe.types = {{100, "IH", {{930, 1130}, {1300, 1500}}}};
        MarketSpec sgx{3000, 1, "g", "SGX", 50, 930, 1500};
        sgx.types = {{100, "CN", {{930, 1130}, {1300, 1500}}}};
        MarketSpec fx{5000, 1, "x", "FX", 50, 0, 2400};
        fx.types = {{100, "FX", {{0, 2400}}}};
        BuildMarkets({sh, shfe, cffex, cfe, sgx, fx});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // The description file writes zone 8 for every market.
        MarketTable[4]->info.timeZone = 10;
        Cfg("holiday.ini", "[SH-2024]\r\n10=1,2,3\r\n[CFFEX-2024]\r\n10=1,2,3\r\n");
        Cfg("exwkday.ini", "");
        Cfg("FridayEx.ini", "[SHFE]\r\nFlag=1\r\nValue=230\r\n");
        LoadCalendar();

        mainWindow.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        host.main = mainWindow.window;
        SetViewHost(&host);
    }
    void TearDown() override
    {
        SetViewHost(nullptr);
        mainWindow.Destroy();
        TimeTree::TearDown();
    }
    // Name table of a market; every instrument shows two decimals of a
    // divisor of 100, so a display unit is one raw step.
    void Names(const std::string& market, const std::vector<std::pair<uint8_t, std::string>>& rows)
    {
        std::string table;
        for (const auto& [type, code] : rows) {
            std::string r = market_fixture::StockRecord(type, code, "n", 100);
            r[1] = 2;
            table += r;
        }
        testing_support::WriteBytes(DataFile(market, "nametbl.vm"), table);
    }
    static STKPTR Stock(const char* code, uint8_t market)
    {
        const STKINFO* s = FindStockInMarket(code, market);
        EXPECT_NE(s, nullptr) << code;
        return STKPTR(s);
    }
    static VIEW_ATTR_15 Attr(const STKPTR& stock)
    {
        VIEW_ATTR_15 a;
        a.viewKind = 4097;
        a.stock = stock;
        a.property = 0;
        return a;
    }
    static STKREAL& Quote(const STKPTR& stock) { return MarketTable[stock.market]->reals[stock.index]; }
    // Runs the message loop a moment so that posted messages arrive.
    static void Deliver() { wintest::RunFor(20); }

    FakeOwner owner;
    MainWindow mainWindow;
    Host host;
};

}  // namespace trend_fixture
