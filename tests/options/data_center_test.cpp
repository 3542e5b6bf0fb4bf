// The data centre registry and the status-bar entries over real market
// tables in a temporary program tree: the progress a reload posts, the
// centres it makes, the shut-down order, and how each setting becomes an
// entry.
#include "../marketdata/market_fixture.h"
#include "foundation/configure_mgr.h"
#include "foundation/ewnd.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/options_data_center.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "options/sb_stock_data_center.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace market_fixture;

class ProgressRecorder : public EWnd {
public:
    ProgressRecorder() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_DATA_CENTRE_PROGRESS) steps.push_back(int(wParam) * 10 + int(lParam));
        if (msg == kSentinel) ++sentinels;
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    // Posts a message of its own and waits for it: whatever was posted
    // before has arrived then. Only a fault keeps it away, however loaded
    // the machine: the cap is generous.
    void Drain()
    {
        const int wanted = sentinels + 1;
        PostMessageA(window, kSentinel, 0, 0);
        struct Wait {
            ProgressRecorder* w;
            int wanted;
        } wait{this, wanted};
        ASSERT_TRUE(wintest::RunUntil([](void* p) { auto* x = static_cast<Wait*>(p); return x->w->sentinels >= x->wanted; },
                                      &wait, testing_support::kFaultOnlyMs));
    }
    static constexpr UINT kSentinel = WM_USER + 4321;
    std::vector<int> steps;
    int sentinels = 0;
};

class DataCentres : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        MarketSpec sh{1000, 0, "上证", "SH", 10, 930, 1500};
        sh.types = {{10, "IDX", {{930, 1130}, {1300, 1500}}}};
        MarketSpec sz{1001, 0, "深证", "SZ", 10, 930, 1500};
        sz.types = {{10, "IDX", {{930, 1130}, {1300, 1500}}}};
        testing_support::WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "000001", "上证指数") + StockRecord(0, "000300", "沪深300") +
                                                     StockRecord(0, "000016", "上证50"));
        testing_support::WriteBytes(DataFile("SZ", "nametbl.vm"), StockRecord(0, "399001", "深证成指"));
        BuildMarkets({sh, sz});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        ASSERT_TRUE(MarketTable[1]->Load(true, false));
    }
    void TearDown() override
    {
        DataCenter::FreeInstance();
        CalcCenter::FreeInstance();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    std::string savedUser;
    static std::string Code(const STKINFO* s) { return s ? std::string(s->code) : std::string("(null)"); }
    static void Set(int entry, const char* value)
    {
        ConfigureMgr::Instance()->SetString(4, "StatusBar", ("Stock" + std::to_string(entry)).c_str(), value);
    }
    static SBStockDataCenter* StatusBar()
    {
        return static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
    }
};

TEST_F(DataCentres, ReloadPostsItsStepsInOrderAndMakesBothCentres)
{
    ProgressRecorder window;
    DataCenter* registry = DataCenter::GetInstance();
    EXPECT_EQ(registry, DataCenter::GetInstance());
    EXPECT_TRUE(registry->Reload(window.window));
    window.Drain();
    EXPECT_EQ(window.steps, (std::vector<int>{0, 10, 20}));
    // Both centres made and loaded; the option centre is the one every
    // reader reaches.
    auto* options = dynamic_cast<OptionsDataCenter*>(registry->GetCenter(1));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(OptionsDataCenter::GetCenter(), options);
    EXPECT_EQ(StatusBar()->count, 4);
    EXPECT_EQ(Code(StatusBar()->GetStock(3)), "000300");

    // Without a window nothing is posted, and both are made anew.
    window.steps.clear();
    EXPECT_TRUE(registry->Reload(nullptr));
    window.Drain();
    EXPECT_TRUE(window.steps.empty());
    EXPECT_NE(OptionsDataCenter::GetCenter(), nullptr);
    EXPECT_EQ(StatusBar()->count, 4);

    // An unknown id gives null and stores nothing: id 1 and 2 stay as held.
    CommonDataCenter* one = registry->GetCenter(1);
    EXPECT_EQ(registry->GetCenter(3), nullptr);
    EXPECT_EQ(registry->Create(0), nullptr);
    EXPECT_EQ(registry->GetCenter(1), one);
}

TEST_F(DataCentres, ShutDownOrderLeavesReadersAStandIn)
{
    DataCenter::GetInstance()->Reload(nullptr);
    CalcCenter::GetInstance()->GetCalculator(1);
    OptionsDataCenter* held = OptionsDataCenter::GetCenter();
    // As the main window closes: calculators, centres, then both registries.
    CalcCenter::GetInstance()->Clear();
    DataCenter::GetInstance()->Clear();
    CalcCenter::FreeInstance();
    DataCenter::FreeInstance();
    // A reader after that meets an empty centre, not the freed one (the
    // sanitizer would catch a read of it, and a leak of either registry).
    OptionsDataCenter* after = OptionsDataCenter::GetCenter();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, held);
    EXPECT_TRUE(after->GetUnderlyings().empty());
    DataCenter::FreeInstance();  // nothing to free
}

TEST_F(DataCentres, StatusBarSettingsBecomeEntries)
{
    struct Case {
        const char* value;
        const char* name;
        const char* code;
        int column;
    } cases[] = {
        {"单", "深", "399001", 8},                 // one piece: the default
        {"a,1000,000016,1,x", "深", "399001", 8},  // five pieces: the default
        {"双,,1000,000016,,1", "双", "000016", 59},  // empty pieces dropped: four
        {"零,1000,000016,x", "零", "000016", 7},     // a mode without digits is 0
        {"额,1000,000016,2", "额", "000016", 8},
    };
    for (const Case& c : cases) {
        Set(2, c.value);
        DataCenter::GetInstance()->Reload(nullptr);
        SBStockDataCenter* bar = StatusBar();
        EXPECT_EQ(std::string(bar->GetName(1)), c.name) << c.value;
        EXPECT_EQ(Code(bar->GetStock(1)), c.code) << c.value;
        EXPECT_EQ(bar->GetColumn(1), c.column) << c.value;
    }
    // The defaults of the other entries, and the fixed fourth.
    SBStockDataCenter* bar = StatusBar();
    EXPECT_EQ(Code(bar->GetStock(0)), "000001");
    EXPECT_EQ(Code(bar->GetStock(2)), "000300");
    EXPECT_EQ(bar->GetColumn(3), 8);
    // Outside the entries: nothing rather than a stray read.
    for (int entry : {-1, 4, 100}) {
        EXPECT_STREQ(bar->GetName(entry), "");
        EXPECT_EQ(bar->GetStock(entry), nullptr);
        EXPECT_EQ(bar->GetColumn(entry), 0);
    }
}

TEST_F(DataCentres, AnUnknownCodeKeepsTheEntrysInstrumentAcrossALoad)
{
    // At the first load an instrument not found leaves the entry empty,
    // while its name and column are set.
    Set(1, "无,1000,999999,1");
    DataCenter::GetInstance()->Reload(nullptr);
    SBStockDataCenter* bar = StatusBar();
    EXPECT_EQ(bar->GetStock(0), nullptr);
    EXPECT_EQ(std::string(bar->GetName(0)), "无");
    EXPECT_EQ(bar->GetColumn(0), 59);
    // Found, then a code (and a market) not found: the entry keeps it.
    Set(1, "有,1000,000016,0");
    bar->Load(nullptr);
    EXPECT_EQ(Code(bar->GetStock(0)), "000016");
    Set(1, "换,1000,999999,2");
    bar->Load(nullptr);
    EXPECT_EQ(Code(bar->GetStock(0)), "000016");
    EXPECT_EQ(std::string(bar->GetName(0)), "换");
    Set(1, "市,4321,000001,2");
    bar->Load(nullptr);
    EXPECT_EQ(Code(bar->GetStock(0)), "000016");
    // SetEntry with another number of pieces changes nothing.
    bar->SetEntry(0, "a,b");
    EXPECT_EQ(std::string(bar->GetName(0)), "市");
}

}  // namespace
