// The overlay link's menu: the overlays listed with their check marks, the
// fixed candidate list of index charts with every item mapped to its own
// instrument, and what each choice does to the chart.
#include "tech_fixture.h"

#include "formula/formula_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/menu.h"
#include "vcl/extctrls.h"

#include <functional>
#include <string>
#include <vector>

using namespace tech_fixture;

namespace {

struct Item {
    std::string text;
    UINT id;
    bool checked, grayed, separator;
};

// Reads a menu back by position, so separators are counted too. The buffer is cleared for each
// item, which leaves an empty text where there is none, and a text is cut at 63 bytes.
std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        out.push_back(Item{text, GetMenuItemID(menu, i), (state & MF_CHECKED) != 0, (state & MF_GRAYED) != 0,
                           (state & MF_SEPARATOR) != 0});
    }
    return out;
}

class OverlayMenu : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        // The futures market also lists "000300"; two index markets follow.
        DeleteAllMarkets();
        // The order of the records gives the index used in STKPTR: "000300" is At(0, 2). The
        // tables must be on disk before LoadNameTable runs below.
        WriteNames("SF", {{0, "cu01", "铜"}, {0, "al01", "铝"}, {0, "000300", "沪深300"}});
        std::vector<Names> a, b;
        for (int i = 0; i < 12; ++i) a.push_back({0, "A" + std::to_string(i), "甲" + std::to_string(i)});
        // The type 1 entries must not turn up among the candidates. One stands last and the other
        // first, so in "IB" the indexes shift by one: "B3" is record 4, while "A5" is record 5 of
        // "IA".
        a.push_back({1, "AX", "甲外"});
        b.push_back({1, "BX", "乙外"});
        for (int i = 0; i < 12; ++i) b.push_back({0, "B" + std::to_string(i), "乙" + std::to_string(i)});
        WriteNames("IA", a);
        WriteNames("IB", b);
        MarketSpec ia{21004, 0, "指数甲", "IA", 100, 930, 1500}, ib{2300, 0, "指数乙", "IB", 100, 930, 1500};
        ia.types = ib.types = {{0, "I", {{930, 1130}, {1300, 1500}}}, {0, "J", {{930, 1130}, {1300, 1500}}}};
        BuildMarkets({Futures(), Night(), Long(), ia, ib});
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i]->LoadNameTable();
        // The markets were deleted and built again, so the pointer has to be fetched anew before
        // the clock is set.
        sf = MarketTable[0];
        SetClock(sf, time_fixture::D(2024, 9, 4, 16, 0), 1);
    }
    struct Names {
        uint8_t type;
        std::string code, name;
    };
    void WriteNames(const std::string& market, const std::vector<Names>& names)
    {
        std::string b;
        for (const Names& n : names) b += StockRecord(n.type, n.code, n.name);
        testing_support::WriteBytes(DataFile(market, "nametbl.vm"), b);
    }
    // Writes n daily bars on consecutive dates. The prices rise by 1 from bar to bar, which keeps
    // the bars distinct.
    void Bars(const std::string& market, const std::string& code, PACKTIME first, int n)
    {
        std::string b;
        int k = 0;
        for (PACKTIME t : Days(first, n)) b += Bar(t, 100 + k, 100 + k, 101 + k, 99 + k, 10), ++k;
        testing_support::WriteBytes(File(market, "day", code + ".da2"), b);
    }
    static STKPTR At(uint8_t market, uint16_t index) { return STKPTR(market, 0, index); }
};

TEST_F(OverlayMenu, PlainChartListsItsOverlaysCheckedThenTheTwoCommands)
{
    // The three files start on different days, so the overlays stretch the time axis: "000300"
    // puts 20 to 31 July, twelve dates, before the chart's own first bar.
    Bars("SF", "cu01", Day(2024, 8, 1), 40);
    Bars("SF", "al01", Day(2024, 8, 11), 30);
    Bars("SF", "000300", Day(2024, 7, 20), 50);
    TTechForm* v = Open(cu, 300, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    std::vector<STKPTR> choices;
    // Fills choices along with the menu: id n stands for choices[n - 1]. The caller owns the menu
    // and destroys it, while choices stays usable for OverlayMenuChoose.
    HMENU menu = v->BuildOverlayMenu(choices);
    std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "选择商品 (&S)");
    EXPECT_FALSE(items[0].grayed);
    EXPECT_EQ(items[1].text, "取消叠加 (&C)");
    EXPECT_TRUE(items[1].grayed) << "nothing to remove";
    EXPECT_TRUE(choices.empty());
    DestroyMenu(menu);
    // Dismissed: nothing changes.
    v->OverlayMenuChoose(0, choices);
    EXPECT_EQ(v->overlays, nullptr);

    v->AddOverlay(al, true, true);
    v->AddOverlay(At(0, 2), true, true);
    ASSERT_EQ(v->OverlayCount(), 2u);
    v->firstBar = 15;  // 4 August: before the newest view also without 沪深300
    // The axis starts on 20 July, so bar 15 is 4 August.
    const PACKTIME first = v->timeAxis[v->GetFirstVisibleBar()];
    ASSERT_EQ(first, Day(2024, 8, 4));
    menu = v->BuildOverlayMenu(choices);
    items = Items(menu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, "铝");
    EXPECT_EQ(items[1].text, "沪深300");
    EXPECT_TRUE(items[0].checked && items[1].checked);
    EXPECT_TRUE(items[2].separator);
    EXPECT_FALSE(items[4].grayed);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(items[3].id, 4u);
    DestroyMenu(menu);

    // Choosing the overlaid 沪深300 removes it and keeps the first date; the
    // time axis shrinks back to the chart's and al01's dates.
    const uint32_t axisBefore = v->timeAxisCount;
    v->OverlayMenuChoose(2, choices);
    ASSERT_EQ(v->OverlayCount(), 1u);
    EXPECT_EQ(v->overlays->stock.index, al.index);
    EXPECT_LT(v->timeAxisCount, axisBefore);
    // The same date now has another index: without the twelve July dates the axis starts on 1
    // August and 4 August is bar 3. Keeping the old index would have moved the view.
    EXPECT_EQ(v->timeAxis[v->GetFirstVisibleBar()], first);

    // "取消叠加 (&C)" removes the rest.
    menu = v->BuildOverlayMenu(choices);
    DestroyMenu(menu);
    v->OverlayMenuChoose(4, choices);
    EXPECT_EQ(v->overlays, nullptr);
}

TEST_F(OverlayMenu, IndexChartListsEveryCandidateMappedToItsOwnInstrument)
{
    const uint8_t ib = FindMarketIndex(2300);
    ASSERT_LT(ib, MarketCount);
    Bars("IB", "B3", Day(2024, 8, 1), 20);
    Bars("IA", "A5", Day(2024, 8, 1), 20);
    // "BX" is record 0 of this market, which puts "B3" at 4.
    TTechForm* v = Open(At(ib, 4), 300, 300, RecordBytes(1, {"K"}, {}));  // B3
    ASSERT_NE(v, nullptr);
    const uint8_t ia = FindMarketIndex(21004);
    v->AddOverlay(At(ia, 5), true, true);  // A5
    std::vector<STKPTR> choices;
    HMENU menu = v->BuildOverlayMenu(choices);
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(choices.size(), 25u) << "000300, then 12 of 21004 and 12 of 2300, more than 20";
    ASSERT_EQ(items.size(), 25u + 3u);
    EXPECT_EQ(items[0].text, "沪深300");
    EXPECT_EQ(items[1].text, "甲0");
    EXPECT_EQ(items[13].text, "乙0");
    EXPECT_EQ(items[24].text, "乙11");
    EXPECT_TRUE(items[25].separator);
    EXPECT_EQ(items[26].text, "选择商品 (&S)");
    EXPECT_EQ(items[27].text, "取消叠加 (&C)");
    EXPECT_FALSE(items[27].grayed);
    // Looks up each choice's own record and compares its name with the item's text, so a shifted
    // or shared entry shows up. "A5" is item 6, after "000300" and A0 to A4; the chart's own "B3",
    // item 16, is listed without a check mark.
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(items[i].id, i + 1);
        const STKINFO* record = GetStockInfo(choices[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::string(record->name), items[i].text) << i;
        EXPECT_EQ(items[i].checked, i == 6) << i;  // A5
    }
    DestroyMenu(menu);
    // The last of them, past the 20th, adds its own instrument.
    v->OverlayMenuChoose(25, choices);
    ASSERT_EQ(v->OverlayCount(), 2u);
    // The new overlay is linked behind "A5". No day file was written for it in this test, and it
    // is added all the same.
    EXPECT_EQ(v->overlays->next->stock.market, ib);
    EXPECT_EQ(std::string(v->overlays->next->stockInfo->name), "乙11");
    EXPECT_EQ(v->overlays->mode, 0) << "added in absolute coordinates";
}

TEST_F(OverlayMenu, MenuOpensUnderTheLinkAndDismissingItChangesNothing)
{
    Bars("SF", "cu01", Day(2024, 8, 1), 40);
    // Wide enough for the title's quote strip and the link beside it.
    TTechForm* v = Open(cu, 1000, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // The link's rectangle is set by drawing, so the chart has to be rendered before the menu can
    // open beneath it.
    v->RenderChart();
    ASSERT_GT(v->overlayLinkRect.right, v->overlayLinkRect.left);
    bool open = false;
    // ShowOverlayMenu does not return while the menu is open. The timer fires inside the menu's
    // own message loop and closes it; without it the test would wait for a user.
    TTimer close(nullptr);
    close.Interval = 30;
    close.OnTimer = [&](TObject*) {
        close.Enabled = false;
        // EndMenu fails when no menu is active, so its result shows that one had really opened.
        open = EndMenu() != FALSE;
    };
    v->ShowOverlayMenu();
    EXPECT_TRUE(open);
    EXPECT_EQ(v->overlays, nullptr);
}

}  // namespace
