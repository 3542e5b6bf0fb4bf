// The option board's orders, selection, keyboard and mouse input through
// the window input path, series boxes, charts opened from it, context menu,
// scroll bars and printing, on the offscreen platform over real market
// tables.
#include "option_board_fixture.h"

#include "foundation/ewnd.h"
#include "marketdata/blocks.h"
#include "network/normal_clnt.h"
#include "platform/canvas/print.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "views/draw_view.h"
#include "views/multi_view_main.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace option_board_fixture;

// The main window as a chart opener: what each open-view request named,
// and the contract list as it stood then. With takeList set it keeps a
// reference to the list as a chart that opened would, until released.
class ChartOpener : public EWnd {
public:
    struct Request {
        int16_t kind;
        STKPTR stock;
        int32_t index;
        std::vector<std::pair<int, int>> list;  // market, instrument
    };
    std::vector<Request> requests;
    std::vector<UINT> seen;
    bool takeList = false;
    std::vector<uint32_t> held;

    ~ChartOpener() override { ReleaseHeld(); }
    void ReleaseHeld()
    {
        for (uint32_t l : held) StockListRelease(l);
        held.clear();
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg >= WM_USER) seen.push_back(msg);
        if (msg == WM_OPEN_VIEW_WITH_ATTRIBUTES && wParam == 0 && lParam) {
            const auto* a = reinterpret_cast<const VIEW_ATTR_15*>(lParam);
            Request r{a->viewKind, a->stock, a->stockListIndex, {}};
            if (const STOCKLIST* l = StockListGet(a->stockList))
                for (uint32_t i = 0; i < l->count; ++i) r.list.emplace_back(l->items[i].market, l->items[i].index);
            requests.push_back(r);
            if (takeList && a->stockList) {
                StockListAddRef(a->stockList);
                held.push_back(a->stockList);
            }
            return 0;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    int Count(UINT msg) const { return int(std::count(seen.begin(), seen.end(), msg)); }
};

class BoardInput : public OptionBoard {
protected:
    void SetUp() override
    {
        OptionBoard::SetUp();
        opener.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        host.main = opener.window;
    }
    void TearDown() override
    {
        testing_support::FailOnMessageBox();
        SetCommonDialogAnswerer(nullptr);
        ResetBlockTables(true);
        OptionBoard::TearDown();
    }
    // The grid's codes in display order on a side ("-" where it has none).
    static std::vector<std::string> Side(TReportTStl* b, int side)
    {
        std::vector<std::string> out;
        for (int32_t strike : b->rowStrikes) {
            const TStlStk& row = b->rows.at(strike);
            const bool present = side == 0 ? row.callPresent : row.putPresent;
            out.push_back(present ? Code(side == 0 ? row.call : row.put) : "-");
        }
        return out;
    }
    static void Sort(TReportTStl* b, int32_t column, int32_t side, bool descending)
    {
        b->pendingSortColumn = column;
        b->pendingSortSide = side;
        b->pendingDescending = descending ? 1 : 0;
        b->repositionMode = 2;
        b->SortRows();
    }
    static POINT CellCentre(TMsgDrawGrid* g, int col, int row)
    {
        const TRect r = g->CellRect(col, row);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Whether grid row r lies whole within the data area.
    static bool RowShown(TMsgDrawGrid* g, int r)
    {
        if (r < g->TopRow) return false;
        int bottom = g->RowHeights[0];
        for (int k = g->TopRow; k <= r; ++k) bottom += g->RowHeights[k];
        return bottom <= g->Height;
    }
    std::string ContractText(const STKPTR& s)
    {
        return "contract " + std::to_string(s.market) + ":" + std::to_string(s.index) + " 1";
    }

    ChartOpener opener;
};

// ---- orders made here ----

TEST_F(BoardInput, LocalOrdersPutRowsWithoutTheSideLast)
{
    struct Case {
        const char* what;
        int32_t column, side;
        bool descending;
        std::vector<int32_t> strikes;
    } cases[] = {
        // IO1505: 3700 call and put, 3800 call only, 3900 put only.
        {"strike on the puts, up", 81, 1, false, {3700, 3900, 3800}},
        {"strike on the puts, down", 81, 1, true, {3900, 3700, 3800}},
        {"strike on the calls, down", 81, 0, true, {3800, 3700, 3900}},
        // "↓" on a code column reads ascending codes.
        {"name with the arrow down", 1, 1, true, {3700, 3900, 3800}},
        {"name with the arrow up", 1, 1, false, {3900, 3700, 3800}},
        {"code on the calls", 9, 0, false, {3800, 3700, 3900}},
        // The place in the series: C3800 0, C3700 2.
        {"sequence", 0, 0, false, {3800, 3700, 3900}},
        {"sequence, down", 0, 0, true, {3700, 3800, 3900}},
        {"exercise ratio missing everywhere", 80, 0, false, {3700, 3800, 3900}},
    };
    for (const Case& k : cases) {
        TReportTStl* b = Board(Opt(0));
        const int32_t serial = b->requestSerial;
        Sort(b, k.column, k.side, k.descending);
        EXPECT_EQ(b->rowStrikes, k.strikes) << k.what;
        EXPECT_EQ(b->requestSerial, serial + 1) << k.what;
        // Committed at once: the arrow moves to the column.
        EXPECT_EQ(b->sortColumn, k.column) << k.what;
        EXPECT_EQ(b->sortSide, k.side) << k.what;
        EXPECT_EQ(b->sortDescending, k.descending ? 1 : 0) << k.what;
        // The first row is selected on the sorted side when it has one.
        EXPECT_EQ(b->selectedRow, 1) << k.what;
        const TStlStk& first = b->rows.at(k.strikes[0]);
        const bool onPut = k.side == 1 ? first.putPresent != 0 : first.callPresent == 0;
        EXPECT_EQ(b->attr.stock, (onPut ? first.put : first.call).ToStkPtr()) << k.what;
    }
}

TEST_F(BoardInput, StrikeTitleReversesTheStrikesAndAColumnOutsideTheListDoesNothing)
{
    TReportTStl* b = Board(Wide(3, false), 1400, 500);
    ASSERT_EQ(b->sortSide, 2);
    ASSERT_EQ(b->sortDescending, 0);
    const POINT title = CellCentre(b->DrawMidGrid1, 0, 0);
    wintest::DoubleClick(b->DrawMidGrid1->Handle, title.x, title.y);
    wintest::RunFor(5);
    ASSERT_EQ(int(b->rowStrikes.size()), kWideStrikes);
    EXPECT_TRUE(std::is_sorted(b->rowStrikes.rbegin(), b->rowStrikes.rend()));
    EXPECT_EQ(b->sortDescending, 1);
    EXPECT_EQ(b->sortSide, 2);
    wintest::DoubleClick(b->DrawMidGrid1->Handle, title.x, title.y);
    wintest::RunFor(5);
    EXPECT_TRUE(std::is_sorted(b->rowStrikes.begin(), b->rowStrikes.end()));
    EXPECT_EQ(b->sortDescending, 0);

    // Column 22 cannot be ordered: nothing at all happens on a side.
    const std::vector<int32_t> before = b->rowStrikes;
    const int32_t serial = b->requestSerial;
    Sort(b, 22, 0, true);
    EXPECT_EQ(b->rowStrikes, before);
    EXPECT_EQ(b->requestSerial, serial);
    EXPECT_EQ(b->sortSide, 2);
}

TEST_F(BoardInput, AServerColumnOfflineSendsNothingAndKeepsTheArrow)
{
    TReportTStl* b = Board(Opt(0));
    Sort(b, 81, 1, true);
    const std::vector<int32_t> before = b->rowStrikes;
    ASSERT_EQ(CurrentNormalClnt, nullptr);
    // 幅度% is shown (the default table), ordered by the server.
    const int col = int(std::find(b->columnIds, b->columnIds + b->columnCount, 11) - b->columnIds);
    ASSERT_LT(col, b->columnCount);
    const POINT title = CellCentre(b->DrawGrid1, col, 0);
    wintest::DoubleClick(b->DrawGrid1->Handle, title.x, title.y);
    wintest::RunFor(5);
    EXPECT_EQ(b->pendingSortColumn, 11);
    EXPECT_EQ(b->pendingSortSide, 0);
    EXPECT_EQ(b->rowStrikes, before);
    EXPECT_EQ(b->sortColumn, 81);
    EXPECT_EQ(b->sortSide, 1);
    EXPECT_EQ(b->sortDescending, 1);
}

TEST_F(BoardInput, ASeriesLargerThanTheKeysStaysInStrikeOrder)
{
    TReportTStl* b = Board(Opt(0));
    // Rows made up over one real contract, their places in reverse.
    const int32_t n = OPTION_BOARD_SORT_ROOM + 500;
    b->rows.clear();
    for (int32_t i = 0; i < n; ++i) {
        TStlStk row{};
        row.call.market = Opt(0).market;
        row.call.type = Opt(0).type;
        row.call.index = Opt(0).index;
        row.call.position = uint16_t(n - i);
        row.callPresent = 1;
        b->rows[1000 + i] = row;
    }
    b->ArrangeGrids();
    Sort(b, 0, 0, false);
    ASSERT_EQ(int32_t(b->rowStrikes.size()), n);
    EXPECT_TRUE(std::is_sorted(b->rowStrikes.begin(), b->rowStrikes.end()));
    EXPECT_EQ(b->sortColumn, 0);

    // Within the room the same keys reverse the rows.
    auto last = b->rows.begin();
    std::advance(last, OPTION_BOARD_SORT_ROOM);
    b->rows.erase(last, b->rows.end());
    b->ArrangeGrids();
    Sort(b, 0, 0, false);
    ASSERT_EQ(int32_t(b->rowStrikes.size()), OPTION_BOARD_SORT_ROOM);
    EXPECT_TRUE(std::is_sorted(b->rowStrikes.rbegin(), b->rowStrikes.rend()));
}

TEST_F(BoardInput, ACodeOrderStopsAtAContractWithoutARecord)
{
    TReportTStl* b = Board(Opt(0));
    // The put of 3700 names an instrument the market does not have.
    b->rows.at(3700).put.index = 999;
    Sort(b, 9, 1, false);
    // Descending codes would put P3900 first; the sort stopped before.
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3700, 3900, 3800}));
}

// ---- keys and mouse ----

TEST_F(BoardInput, ArrowsAndTheWheelWrapAndScroll)
{
    TReportTStl* b = Board(Wide(0, false), 1400, 220);
    TMsgDrawGrid* g = b->DrawGrid1;
    const int last = kWideStrikes;
    ASSERT_TRUE(b->Panel1->Visible);
    ASSERT_EQ(b->selectedRow, 1);

    // Up on row 1: the last row, scrolled into view.
    wintest::PressKey(g->Handle, VK_UP);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, last);
    EXPECT_TRUE(RowShown(g, last));
    EXPECT_GT(g->TopRow, 1);
    EXPECT_EQ(b->attr.stock, Wide(last - 1, false));
    for (TMsgDrawGrid* grid : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) {
        EXPECT_EQ(grid->TopRow, g->TopRow);
        EXPECT_GT(grid->RowHeights[last], grid->RowHeights[1]);
    }
    EXPECT_GT(b->ScrollBar2->Position, 0);

    // Down on the last row: row 1, scrolled back; the old row plain again.
    wintest::PressKey(g->Handle, VK_DOWN);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, 1);
    EXPECT_EQ(g->TopRow, 1);
    EXPECT_EQ(g->RowHeights[last], g->DefaultRowHeight);
    EXPECT_EQ(b->ScrollBar2->Position, 0);

    // The wheel does the same from the puts.
    TMsgDrawGrid* puts = b->DrawGrid2;
    ::SetFocus(puts->Handle);
    const POINT cell = CellCentre(puts, 0, 1);
    wintest::Wheel(puts->Handle, cell.x, cell.y, 120);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, last);
    EXPECT_EQ(b->attr.stock, Wide(last - 1, true));
    wintest::Wheel(puts->Handle, cell.x, cell.y, -120);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, 1);
    EXPECT_EQ(g->TopRow, 1);
    // Each move rebuilt the subscription.
    EXPECT_GE(opener.Count(WM_REBUILD_SUBSCRIPTION), 2);
}

TEST_F(BoardInput, LeftAndRightSwitchTheSideAndEnterOpensNothingWithoutARow)
{
    TReportTStl* b = Board(Opt(3));  // C3700: row 1 has both sides
    ASSERT_EQ(b->selectedRow, 1);
    host.calls.clear();
    wintest::PressKey(b->DrawGrid1->Handle, VK_RIGHT);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-P-3700");
    EXPECT_TRUE(wintest::HoldsKeyboard(b->DrawGrid2->Handle));
    wintest::PressKey(b->DrawGrid2->Handle, VK_LEFT);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-C-3700");
    EXPECT_TRUE(wintest::HoldsKeyboard(b->DrawGrid1->Handle));
    EXPECT_EQ(host.calls, (std::vector<std::string>{ContractText(b->rows.at(3700).put.ToStkPtr()),
                                                    ContractText(b->rows.at(3700).call.ToStkPtr())}));

    // Row 2 (3800) has a call only: Right keeps it.
    wintest::PressKey(b->DrawGrid1->Handle, VK_DOWN);
    ASSERT_EQ(b->selectedRow, 2);
    wintest::PressKey(b->DrawGrid1->Handle, VK_RIGHT);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-C-3800");
    // Row 3 (3900) has a put only: Left keeps it.
    wintest::PressKey(b->DrawGrid1->Handle, VK_DOWN);
    wintest::PressKey(b->DrawGrid1->Handle, VK_LEFT);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-P-3900");

    // Enter opens a chart only with a selected row.
    wintest::PressKey(b->DrawGrid1->Handle, VK_RETURN);
    EXPECT_EQ(opener.requests.size(), 1u);
    b->selectedRow = -1;
    wintest::PressKey(b->DrawGrid1->Handle, VK_RETURN);
    EXPECT_EQ(opener.requests.size(), 1u);

    // Esc asks the page to go back, with the board.
    harness->page->posted.clear();
    wintest::PressKey(b->DrawGrid1->Handle, VK_ESCAPE);
    wintest::RunFor(5);
    ASSERT_EQ(harness->page->posted.size(), 1u);
    EXPECT_EQ(harness->page->posted[0].msg, WM_VIEW_BACK);
    EXPECT_EQ(harness->page->posted[0].lParam, reinterpret_cast<LPARAM>(b));
}

TEST_F(BoardInput, ClicksSelectTheRowAlsoInTheStripRightOfTheCalls)
{
    TReportTStl* b = Board(Wide(0, false), 900, 260);
    TMsgDrawGrid* g = b->DrawGrid1;
    ASSERT_TRUE(b->ScrollBar1->Visible);
    ASSERT_TRUE(b->Panel1->Visible);
    // Find a left column that leaves a strip after the last column.
    int strip = 0;
    for (int c = g->ColCount - 1; c > g->FixedCols && strip <= 2; --c) {
        b->SetLeftColumn(c);
        int used = 0;
        for (int k = 0; k < g->FixedCols; ++k) used += g->ColWidths[k];
        for (int k = g->LeftCol; k < g->ColCount; ++k) used += g->ColWidths[k];
        strip = g->Width - used;
    }
    ASSERT_GT(strip, 2);
    b->SetTopRow(5);
    ASSERT_EQ(g->TopRow, 5);

    // A click on a data cell of the puts: the row, its put, the sub-window
    // made current and the contract handed on.
    harness->page->current = nullptr;
    host.calls.clear();
    const POINT put = CellCentre(b->DrawGrid2, b->DrawGrid2->LeftCol, 6);
    wintest::Click(b->DrawGrid2->Handle, put.x, put.y);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, 6);
    EXPECT_EQ(b->attr.stock, Wide(5, true));
    EXPECT_EQ(harness->page->current, b);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), ContractText(Wide(5, true))), host.calls.end());

    // The strip of the calls grid at the height of grid row 7.
    const TRect row7 = g->CellRect(g->LeftCol, 7);
    wintest::Click(g->Handle, g->Width - strip / 2 - 1, (row7.top + row7.bottom) / 2);
    wintest::RunFor(5);
    EXPECT_EQ(b->selectedRow, 7);
    EXPECT_EQ(b->attr.stock, Wide(6, false));
    EXPECT_EQ(g->TopRow, 5);
}

// ---- series boxes ----

TEST_F(BoardInput, AnotherMonthKeepsTheOrderAndTheFocusStaysInTheBox)
{
    TReportTStl* b = Board(Opt(0), 1400, 400);
    Sort(b, 81, 1, true);
    ASSERT_EQ(b->rowStrikes, (std::vector<int32_t>{3900, 3700, 3800}));
    ::SetFocus(b->XPComboBox1->Handle);
    ASSERT_TRUE(wintest::HoldsKeyboard(b->XPComboBox1->Handle));

    b->XPComboBox1->ItemIndex = b->XPComboBox1->Items->IndexOf("IO1507");
    b->XPComboBox1Change(b->XPComboBox1);
    wintest::RunFor(5);
    EXPECT_EQ(b->sortColumn, 81);
    EXPECT_EQ(b->sortSide, 1);
    EXPECT_EQ(b->sortDescending, 1);
    ASSERT_EQ(int(b->rowStrikes.size()), kWideStrikes);
    EXPECT_TRUE(std::is_sorted(b->rowStrikes.rbegin(), b->rowStrikes.rend()));
    EXPECT_EQ(b->attr.stock, Wide(kWideStrikes - 1, true));
    EXPECT_TRUE(wintest::HoldsKeyboard(b->XPComboBox1->Handle));
    EXPECT_EQ(b->focusFollowsSelection, 0);

    // Leaving the box lets the selection take the focus again.
    ::SetFocus(b->DrawGrid1->Handle);
    wintest::RunFor(5);
    EXPECT_EQ(b->focusFollowsSelection, 1);
    wintest::PressKey(b->DrawGrid2->Handle, VK_DOWN);
    EXPECT_TRUE(wintest::HoldsKeyboard(b->DrawGrid2->Handle));

    // Another class: its months, its first month's rows.
    b->XPComboBox2->ItemIndex = b->XPComboBox2->Items->IndexOf("HO");
    b->XPComboBox2Change(b->XPComboBox2);
    EXPECT_EQ(Selected(b->XPComboBox1), "HO1505");
    EXPECT_EQ(b->XPComboBox1->Items->GetCount(), 1);
    EXPECT_EQ(b->rows.size(), 2u);
    // Still ordered by the puts' strikes: the put-less row last.
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{2400, 2500}));
    EXPECT_EQ(Code(b->attr.stock), "HO1505-P-2400");
}

// ---- charts ----

TEST_F(BoardInput, ChartsPageThroughTheBoardsContractsAndTheListIsFreedOnce)
{
    TReportTStl* b = Board(Opt(2));  // P3700
    Sort(b, 81, 1, true);            // 3900, 3700, 3800
    ASSERT_EQ(b->attr.stock, Opt(4));
    const uint32_t lists = StockListLiveCount();
    const auto item = [](const STKPTR& s) { return std::pair<int, int>(s.market, s.index); };
    const std::vector<std::pair<int, int>> shown = {item(Opt(4)), item(Opt(3)), item(Opt(2)), item(Opt(0))};

    struct Case {
        bool trendFirst, takeList;
        int16_t kind;
    } cases[] = {{true, false, VIEW_KIND_TREND}, {false, true, VIEW_KIND_KLINE}};
    for (const Case& k : cases) {
        opener.requests.clear();
        opener.takeList = k.takeList;
        host.trendFirst = k.trendFirst;
        const POINT cell = CellCentre(b->DrawGrid1, 0, 2);
        wintest::DoubleClick(b->DrawGrid1->Handle, cell.x, cell.y);
        wintest::RunFor(5);
        ASSERT_EQ(opener.requests.size(), 1u);
        const ChartOpener::Request& r = opener.requests[0];
        EXPECT_EQ(r.kind, k.kind);
        // The click selected row 2's call, C3700: third in the list.
        EXPECT_EQ(r.stock, Opt(3));
        EXPECT_EQ(r.index, 1);
        EXPECT_EQ(r.list, shown);
        // Taken: alive until the chart lets it go; else freed at once.
        EXPECT_EQ(StockListLiveCount(), lists + (k.takeList ? 1 : 0));
        opener.ReleaseHeld();
        EXPECT_EQ(StockListLiveCount(), lists);
    }

    // A double click on the header opens the underlying, at place 0.
    opener.requests.clear();
    wintest::DoubleClick(b->Handle, b->ClientWidth - 20, 10);
    wintest::RunFor(5);
    ASSERT_EQ(opener.requests.size(), 1u);
    EXPECT_EQ(Code(opener.requests[0].stock), "000300");
    EXPECT_EQ(opener.requests[0].index, 0);
    opener.ReleaseHeld();

    // No contract list: no chart.
    opener.requests.clear();
    b->rows.clear();
    b->OpenChart(b->attr.stock);
    EXPECT_TRUE(opener.requests.empty());
    EXPECT_EQ(StockListLiveCount(), lists);
}

// ---- menu ----

TEST_F(BoardInput, MenuAddsToUserBlocksOnceAndAlerts)
{
    BLOCKINFO* mine = NewUserBlock();
    BLOCKINFO* full = NewUserBlock();
    ASSERT_TRUE(mine && full);
    std::snprintf(mine->name, sizeof mine->name, "自选A");
    for (int i = 0; i < BLOCK_MEMBER_ROOM; ++i) {
        full->members[i] = BLKSTKPTR{};
        full->members[i].index = uint16_t(i);
        full->members[i].market = 0;
    }
    full->memberCount = BLOCK_MEMBER_ROOM;

    host.hotKeys = {{44, "F9"}, {65, "Ctrl+Z"}};
    TReportTStl* b = Board(Opt(2));
    EXPECT_EQ(b->PopupMenu1.Find("N6")->caption, "新闻资讯      F9");
    EXPECT_EQ(b->PopupMenu1.Find("A1")->caption, "加入自选      Ctrl+Z");
    EXPECT_EQ(b->PopupMenu1.Find("N8")->caption, "加入预警(&A)");
    host.hotKeys = {{81, "Alt+A"}};
    b->UpdateHotKeyCaptions();
    EXPECT_EQ(b->PopupMenu1.Find("N8")->caption, "加入预警      Alt+A");
    for (const char* name : {"N9", "H1", "W1", "NSync"}) EXPECT_FALSE(b->PopupMenu1.Find(name)->visible) << name;

    // The block items, rebuilt on each opening.
    b->PopupMenu1Popup();
    b->PopupMenu1Popup();
    ViewMenuItem* a1 = b->PopupMenu1.Find("A1");
    ASSERT_EQ(a1->items.size(), 2u);
    EXPECT_EQ(a1->items[0].caption, "自选A");

    host.calls.clear();
    a1->items[0].Click();
    a1->items[0].Click();
    ASSERT_EQ(mine->memberCount, 1);
    EXPECT_EQ(mine->members[0].ToStkPtr(), Opt(2));
    b->AddStockToUserBlock(full->blockId);
    EXPECT_EQ(full->memberCount, BLOCK_MEMBER_ROOM);
    EXPECT_EQ(full->members[BLOCK_MEMBER_ROOM - 1].index, BLOCK_MEMBER_ROOM - 1);
    const std::string contract = std::to_string(Opt(2).market) + ":" + std::to_string(Opt(2).index);
    const std::string toMine = "broadcast 10 " + contract + " " + std::to_string(mine->blockId) + " 0";
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              toMine, toMine, "broadcast 10 " + contract + " " + std::to_string(full->blockId) + " 0"}));

    // An alert: the editor on the contract, OK, added, subscription rebuilt.
    host.alertEngine = true;
    std::string label;
    host.alertEditor = [&](uint8_t*, const char* l) {
        label = l;
        return 1;
    };
    host.calls.clear();
    opener.seen.clear();
    b->PopupMenu1.Find("N8")->Click();
    wintest::RunFor(5);
    EXPECT_EQ(label, "IO1505-P-3700");
    ASSERT_EQ(host.alertsAdded.size(), 1u);
    EXPECT_EQ(opener.Count(WM_REBUILD_SUBSCRIPTION), 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"modal on", "modal off"}));
    // A full alert list takes nothing and asks for nothing.
    host.alertIndex = -1;
    b->N8Click();
    wintest::RunFor(5);
    EXPECT_EQ(opener.Count(WM_REBUILD_SUBSCRIPTION), 1);
    // No alert engine: no editor.
    host.alertEngine = false;
    label.clear();
    b->N8Click();
    EXPECT_TRUE(label.empty());

    // "属性": the quote page of the display options for the board.
    host.calls.clear();
    b->PopupMenu1.Find("O1")->Click();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"display options 1 8198 " + contract}));

    // The screen items ask the page, with the board.
    harness->page->posted.clear();
    ViewMenuItem* screens = b->PopupMenu1.Find("P1");
    for (const char* name : {"TROToP", "T1", "M1", "KK1", "N6"}) screens->Find(name)->Click();
    wintest::RunFor(5);
    std::vector<UINT> posted;
    for (const page_harness::Posted& p : harness->page->posted) {
        posted.push_back(p.msg);
        EXPECT_EQ(p.lParam, reinterpret_cast<LPARAM>(b));
    }
    EXPECT_EQ(posted, (std::vector<UINT>{WM_VIEW_SHOW_QUOTELIST, WM_VIEW_SHOW_TICK, WM_VIEW_SHOW_MINUTE,
                                         WM_VIEW_SHOW_KLINE, WM_VIEW_SHOW_NEWS}));
}

// ---- scroll bars ----

TEST_F(BoardInput, ScrollBarsStopAtTheEnds)
{
    TReportTStl* b = Board(Wide(0, false), 700, 220);
    TMsgDrawGrid* g = b->DrawGrid1;
    ASSERT_TRUE(b->ScrollBar1->Visible);
    ASSERT_TRUE(b->Panel1->Visible);
    const int fixed = g->FixedCols;
    const int limit = b->ScrollBar1->Max - b->ScrollBar1->PageSize;
    ASSERT_GT(limit, 0);

    // The thumb at the far right.
    int p = limit;
    b->ScrollBar1Scroll(b->ScrollBar1, scPosition, p);
    const int left = g->LeftCol;
    EXPECT_GT(left, fixed);
    EXPECT_GE(SumColumns(g, fixed, left), limit);
    EXPECT_LT(SumColumns(g, fixed, left - 1), limit);
    EXPECT_EQ(b->DrawGrid2->LeftCol, left);
    EXPECT_EQ(b->hScrollPos, b->ScrollBar1->Position);
    EXPECT_EQ(b->leftColumn, left);
    // A line left and back.
    p = b->hScrollPos - 1;
    b->ScrollBar1Scroll(b->ScrollBar1, scLineUp, p);
    EXPECT_EQ(g->LeftCol, left - 1);
    EXPECT_EQ(p, SumColumns(g, fixed, left - 1));
    p = p + 1;
    b->ScrollBar1Scroll(b->ScrollBar1, scLineDown, p);
    EXPECT_EQ(g->LeftCol, left);
    // Page left from there goes back by about the grid's width.
    p = 0;
    b->ScrollBar1Scroll(b->ScrollBar1, scPageUp, p);
    EXPECT_LT(g->LeftCol, left);
    EXPECT_LE(SumColumns(g, g->LeftCol, left), g->Width);

    // A row position past the end shows the last row.
    int v = 1000000;
    b->ScrollBar2Scroll(b->ScrollBar2, scPosition, v);
    EXPECT_TRUE(RowShown(g, g->RowCount - 1));
    EXPECT_GT(g->TopRow, 1);
    EXPECT_EQ(b->DrawGrid2->TopRow, g->TopRow);
    EXPECT_EQ(b->DrawMidGrid1->TopRow, g->TopRow);
    int above = 0;
    for (int r = 1; r < g->TopRow; ++r) above += g->RowHeights[r];
    // The bar holds the position within its range.
    EXPECT_EQ(b->ScrollBar2->Position, std::min(above, b->ScrollBar2->Max - b->ScrollBar2->PageSize + 1));
    v = 0;
    b->ScrollBar2Scroll(b->ScrollBar2, scPosition, v);
    EXPECT_EQ(g->TopRow, 1);
}

// ---- printing ----

TEST_F(BoardInput, PrintingTurnsALandscapeBoardOnAPortraitPageAndReportsAFailure)
{
    TReportTStl* b = Board(Opt(0), 900, 300);
    PrinterSetup s;
    s.dpi = 96;
    SetPrinterSetup(s);
    CommonDialogAnswer answer;
    answer.ok = true;
    answer.pdfFile = tree.Path("data/board.pdf");
    SetCommonDialogAnswerer([&](const CommonDialogCall&) { return answer; });
    // The grids keep the background they were styled with; once it is no
    // longer a background colour of the theme they print black, which
    // shows where the picture went.
    const int32_t background = ThemeColors[16];
    ThemeColors[16] = background ^ 0x010101;
    host.calls.clear();
    b->PrintView();
    ThemeColors[16] = background;
    EXPECT_EQ(host.calls, (std::vector<std::string>{"modal on", "modal off"}));
    ASSERT_TRUE(std::filesystem::exists(answer.pdfFile));
    const std::string pdf = ReadBytes(answer.pdfFile);
    EXPECT_EQ(testing_support::PdfPageCount(pdf), 1);
    // The page is one picture; the board's dark box below the header line
    // is as much higher than wide as the board is wider than high: the
    // board, grids and all, was turned a quarter.
    const size_t start = pdf.find("\xff\xd8");
    const size_t end = pdf.find("endstream", start);
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
    QImage page;
    ASSERT_TRUE(page.loadFromData(reinterpret_cast<const uchar*>(pdf.data() + start), int(end - start), "JPG"));
    const int header = page.height() / 20 + 2;
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = header; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 96) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    EXPECT_NEAR(double(bottom - top) / double(right - left), double(b->Width) / double(b->Height), 0.15);

    // A board of no size cannot be printed: the user is told.
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    b->SetBounds(0, 0, 0, 0);
    b->PrintView();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|资源不足，无法打印。  "}));
}

}  // namespace
