// The ranking view over a type block of block tables loaded from real
// files: reply files of each sub-type in the program tree's ranking folder,
// the panels they fill, the live quotes a reply may repair, painting on a
// recording canvas, and the keys and presses that move the selection.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/inte_sort.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/info_replies.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "views/multi_view_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using report_fixture::QuoteList;
using testing_support::WriteBytes;

// One reply record: the member's key, then the payload.
std::string Key(uint16_t marketKey, uint16_t index)
{
    std::string r(4, '\0');
    std::memcpy(&r[0], &marketKey, 2);
    std::memcpy(&r[2], &index, 2);
    return r;
}
template <class... T>
std::string Record(uint16_t marketKey, uint16_t index, T... values)
{
    std::string r = Key(marketKey, index);
    ((r += std::string(reinterpret_cast<const char*>(&values), sizeof values)), ...);
    return r;
}

class Rankings : public QuoteList {
protected:
    void SetUp() override
    {
        QuoteList::SetUp();
        // Shanghai's A shares and five of them on the Shenzhen side.
        NameType(sh, "SHSE2");
        sz = AddMarket(1001, 0, {{"000001", "平安银行"}, {"000002", "万科A"}, {"000063", "中兴通讯"},
                                 {"000333", "美的集团"}, {"000651", "格力电器"}});
        NameType(sz, "SZSE2");
        for (TMarketData* m : {sh, sz})
            for (uint16_t i = 0; i < m->stockCount; ++i) {
                m->reals[i].prevSettle = 1000;
                m->reals[i].last = 1000 + 10 * i;
            }
        shBlock = uint16_t(AddMarketTypeBlock("上证A股", sh->marketIndex, 0));
        szBlock = uint16_t(AddMarketTypeBlock("深证A股", sz->marketIndex, 0));
        folder = RankingFolder();
        ASSERT_FALSE(folder.empty());
    }
    static void NameType(TMarketData* m, const char* code)
    {
        for (MKTINFO* info : {&m->info, &MarketInfoTable[m->marketIndex]}) {
            info->typeCount = 1;
            std::snprintf(info->types[0].code, sizeof info->types[0].code, "%s", code);
            info->types[0].minutesPerDay = 240;
            info->types[0].elapsedMinutes = 119;
        }
    }
    TInteSort* Ranking(uint16_t block, int width = 600, int height = 400)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_RANKING, &a);
        a.blocks[0] = block;
        records.emplace_back(new MVCDATA_16());
        auto* v = new TInteSort(page, &a, records.back().get(), &history, nullptr);
        v->SetBounds(0, 0, width, height);
        v->initialised = 1;
        v->InitView();
        wintest::RunFor(5);
        return v;
    }
    // A reply file of the view's current cycle, handed over as the network
    // layer does.
    void Reply(TInteSort* v, int32_t subType, const std::string& bytes, uint16_t handBack = 0)
    {
        WriteBytes(tree.Path("user/Ranking/" + std::to_string(++number) + ".tmp"), bytes);
        SendMessageA(v->Handle, WM_RANKING_READY, WPARAM(number), LPARAM(handBack ? handBack : v->HandBack(subType)));
    }
    static std::vector<std::string> Names(const TInteSort* v, int p)
    {
        std::vector<std::string> n;
        const EArray<ISCI>& items = v->panels[p]->items;
        for (int32_t i = 0; i < items.GetCount(); ++i) n.push_back(items.GetData()[i].name);
        return n;
    }
    static const ISCI& Item(const TInteSort* v, int p, int i) { return v->panels[p]->items.GetData()[i]; }
    // The texts a panel paints.
    static std::vector<std::string> Painted(TInteSort* v, int p)
    {
        InteSortChild* panel = v->panels[p];
        HDC dc = wintest::CreateRecordingDC(panel->clientWidth, panel->clientHeight);
        panel->Paint(dc);
        std::vector<std::string> texts;
        for (const std::string& line : wintest::RecordedDrawing(dc)) {
            const size_t open = line.find(" \"");
            if (line.rfind("DrawText", 0) == 0 && open != std::string::npos)
                texts.push_back(line.substr(open + 2, line.find("\" colour") - open - 2));
        }
        DeleteDC(dc);
        return texts;
    }

    TMarketData* sz = nullptr;
    uint16_t shBlock = 0, szBlock = 0;
    std::string folder;
    int number = 0;
};

TEST_F(Rankings, RepliesFillTheirPanelsInBlockOrderForEqualValuesAndDropTheRest)
{
    TInteSort* v = Ranking(szBlock);
    ASSERT_EQ(v->count, 5);
    v->layout.rows = 30;  // more rows than members: each panel lists all five
    // Sub-type 6: two equal rises, one fall, one member without a price
    // five minutes ago, and a record naming another instrument.
    Reply(v, 6,
          Record(1001, 0, int32_t(1100), int32_t(1000)) + Record(1001, 1, int32_t(900), int32_t(1000)) +
              Record(1001, 2, int32_t(1100), int32_t(1000)) + Record(1001, 3, int32_t(1100), int32_t(0)) +
              Record(1000, 4, int32_t(5000), int32_t(1000)));
    EXPECT_EQ(Names(v, 1), (std::vector<std::string>{"平安银行", "中兴通讯", "美的集团", "格力电器", "万科A"}));
    EXPECT_EQ(Names(v, 4), (std::vector<std::string>{"万科A", "美的集团", "格力电器", "平安银行", "中兴通讯"}));
    EXPECT_DOUBLE_EQ(Item(v, 1, 0).value, 10.0);
    EXPECT_EQ(Item(v, 1, 0).flags & 0x0F, 0x02u);
    EXPECT_EQ(Item(v, 1, 2).flags & 0x0F, 0x08u);
    EXPECT_EQ(Item(v, 4, 0).flags & 0x0F, 0x00u);
    // Enter on the selected item opens a chart of it for the block.
    v->currentPanel = 1;
    v->panels[1]->selected = 1;
    EXPECT_EQ(v->SelectedStock(), STKPTR(sz->marketIndex, 0, 2));
    SendMessageA(v->Handle, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(counter.opened.size(), 1u);
    EXPECT_EQ(counter.opened[0].stock, STKPTR(sz->marketIndex, 0, 2));
    EXPECT_EQ(counter.opened[0].viewKind, VIEW_KIND_KLINE);
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("user/Ranking"))) << "the reply file is deleted";

    // Sub-type 4: an average of 0.005 keeps the neutral 1.0, shown 1.000.
    Reply(v, 4, Record(1001, 0, 480.0, 0.005) + Record(1001, 1, 480.0, 2.0));
    EXPECT_EQ(Names(v, 7)[0], "万科A");
    EXPECT_DOUBLE_EQ(Item(v, 7, 0).value, 240.0 * 480.0 / 2.0 / 120.0);
    ASSERT_EQ(Names(v, 7)[1], "平安银行");
    EXPECT_DOUBLE_EQ(Item(v, 7, 1).value, 1.0);
    const std::vector<std::string> texts = Painted(v, 7);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1.000"), texts.end());

    // Another cycle's reply and sub-types outside 1..6 change nothing.
    const std::vector<std::string> before = Names(v, 8);
    Reply(v, 5, Record(1001, 0, 1e9), uint16_t(v->HandBack(5) + 8));
    Reply(v, 7, Record(1001, 0, 1e9), uint16_t(v->HandBack(0) | 7));
    EXPECT_EQ(Names(v, 8), before);
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("user/Ranking")));
}

TEST_F(Rankings, TheChangeRankingRepairsOnlyItsOwnMembersQuotesAndRanksDeclinesFromThem)
{
    sz->reals[1].last = 0;
    sz->reals[2].last = 0;
    TInteSort* v = Ranking(szBlock);
    // Member 2's record names a Shanghai instrument; member 4 has none.
    Reply(v, 1,
          Record(1001, 0, int32_t(1010), int32_t(1000)) + Record(1001, 1, int32_t(800), int32_t(1000)) +
              Record(1000, 2, int32_t(700), int32_t(1000)) + Record(1001, 3, int32_t(1050), int32_t(1000)));
    EXPECT_EQ(int32_t(sz->reals[1].last), 800) << "repaired from its own record";
    EXPECT_EQ(int32_t(sz->reals[2].last), 0) << "a record of another instrument repairs nothing";
    EXPECT_EQ(int32_t(sh->reals[2].last), 1020);
    const std::vector<std::string> rises = Names(v, 0);
    ASSERT_EQ(rises.size(), 5u);
    EXPECT_EQ(rises.front(), "美的集团");
    EXPECT_EQ(rises.back(), "格力电器") << "no record: last";
    EXPECT_EQ(Item(v, 0, 4).value, -INTE_SORT_NONE);
    const std::vector<std::string> rows = Painted(v, 0);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "---"), rows.end());
    // Declines from the quotes: the repaired member leads, the one without
    // a last price ends.
    EXPECT_EQ(Names(v, 3).front(), "万科A");
    EXPECT_EQ(Names(v, 3).back(), "中兴通讯");
    EXPECT_EQ(Item(v, 3, 0).flags, 0u) << "down";
    EXPECT_EQ(Item(v, 3, 4).flags & 0x44u, 0x44u) << "no price";

    // A reply asked before a block switch arrives after it: dropped.
    const uint16_t old = v->HandBack(1);
    v->Notify(NOTIFY_SHOW_STOCK, STKPTR(), shBlock, 0);
    ASSERT_EQ(v->RankedBlock(), shBlock);
    sh->reals[0].last = 0;
    Reply(v, 1, Record(1000, 0, int32_t(1234), int32_t(1000)), old);
    EXPECT_EQ(int32_t(sh->reals[0].last), 0);
    EXPECT_EQ(Names(v, 0), rises);
    // The Shenzhen records do not name the Shanghai members.
    Reply(v, 1, Record(1001, 0, int32_t(1234), int32_t(1000)));
    EXPECT_EQ(int32_t(sh->reals[0].last), 0);
    EXPECT_EQ(Item(v, 0, 3).value, -INTE_SORT_NONE);
}

TEST_F(Rankings, NotifyFollowsOnlyTypeBlocks)
{
    TInteSort* v = Ranking(szBlock);
    for (const int other : {BlockId("自选A"), BlockId("银行"), 999}) {
        v->Notify(NOTIFY_SHOW_STOCK, STKPTR(), other, 0);
        EXPECT_EQ(v->RankedBlock(), szBlock) << other;
        EXPECT_EQ(v->count, 5) << other;
    }
    v->Notify(NOTIFY_SHOW_STOCK, STKPTR(), shBlock, 0);
    EXPECT_EQ(v->RankedBlock(), shBlock);
    EXPECT_EQ(v->count, 4);
}

TEST_F(Rankings, KeysAndPressesMoveTheSelectionAcrossPanelsAndAResizeKeepsItInside)
{
    TInteSort* v = Ranking(szBlock);
    const int32_t r = v->layout.rows;
    ASSERT_GE(r, 3);
    ASSERT_EQ(v->currentPanel, 0);
    // Left from panel 3 goes round to panel 5, same row.
    wintest::Click(v->panels[3]->window, 10, v->layout.rowHeight * 3 + 3);
    wintest::RunFor(5);
    ASSERT_EQ(v->currentPanel, 3);
    ASSERT_EQ(v->panels[3]->selected, 2);
    EXPECT_EQ(v->panels[0]->selected, -1);
    SendMessageA(v->Handle, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(v->currentPanel, 5);
    EXPECT_EQ(v->panels[5]->selected, 2);
    EXPECT_EQ(v->panels[3]->selected, -1);
    SendMessageA(v->Handle, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(v->currentPanel, 3);
    // Up from row 0 of panel 1: panel 7's last row; Down from there: row 0
    // of panel 1 again.
    wintest::Click(v->panels[1]->window, 10, 1);
    wintest::RunFor(5);
    ASSERT_EQ(v->panels[1]->selected, 0);
    SendMessageA(v->Handle, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(v->currentPanel, 7);
    EXPECT_EQ(v->panels[7]->selected, r - 1);
    SendMessageA(v->Handle, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(v->currentPanel, 1);
    EXPECT_EQ(v->panels[1]->selected, 0);

    // Below the last row of a panel: its last row; shrinking keeps it inside.
    wintest::Click(v->panels[1]->window, 10, v->panels[1]->clientHeight - 1);
    EXPECT_EQ(v->panels[1]->selected, r - 1);
    v->SetBounds(0, 0, 600, 200);
    wintest::RunFor(5);
    ASSERT_LT(v->layout.rows, r);
    EXPECT_EQ(v->panels[1]->selected, v->layout.rows - 1);
    EXPECT_EQ(v->panels[0]->clientWidth, 200);
    EXPECT_EQ(v->panels[8]->clientHeight, 200 / 3);
    // Enter without an item opens nothing, and there is nothing to show
    // the information of; Escape asks the page to go back.
    SendMessageA(v->Handle, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(counter.opened.empty());
    EXPECT_TRUE(v->SelectedStock().IsNone());
    WORD escape = VK_ESCAPE;
    v->FormKeyDown(nullptr, escape, TShiftState());
    MSG back{};
    ASSERT_TRUE(PeekMessageA(&back, page->Handle, WM_VIEW_BACK, WM_VIEW_BACK, PM_REMOVE));
    EXPECT_EQ(back.lParam, reinterpret_cast<LPARAM>(v));
}

TEST_F(Rankings, PricesAndValuesWiderThanTheirColumnsShowAStar)
{
    TInteSort* v = Ranking(szBlock, 450, 400);
    ISCI item{};
    std::snprintf(item.name, sizeof item.name, "%s", "平安银行");
    item.price = 123456789.25;
    item.value = 1.5;
    v->panels[4]->items.Add(item);
    item.price = 12.5;
    item.value = INTE_SORT_NONE;
    v->panels[4]->items.Add(item);
    const std::vector<std::string> texts = Painted(v, 4);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "*"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "123456789.25"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "12.50"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1.50"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "---"), texts.end());
    EXPECT_EQ(texts.front(), "5分钟跌幅排名▼");
}

}  // namespace
