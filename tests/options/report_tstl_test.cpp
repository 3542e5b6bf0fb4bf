// The option board over real market tables in a temporary program tree
// (index options of two classes, a futures option whose underlying's name
// carries the series separator), the option data centre built from them,
// Setting.ini files in the tree, and the board on Qt's offscreen platform
// driven by real mouse input.
#include "option_board_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace option_board_fixture;

// ---- building ----

TEST_F(OptionBoard, OpensOnTheSeriesOfItsContract)
{
    struct Case {
        const char* what;
        STKPTR stock;
        const char* className;
        const char* month;
        const char* contract;
        std::vector<int32_t> strikes;
    } cases[] = {
        {"an option", Opt(2), "IO", "IO1505", "IO1505-P-3700", {3700, 3800, 3900}},
        {"an underlying", Sh(0), "IO", "IO1505", "IO1505-C-3800", {3700, 3800, 3900}},
        // Neither: the first class and month; the lowest strike has a put only.
        {"neither", Sh(2), "HO", "HO1505", "HO1505-P-2400", {2400, 2500}},
    };
    for (const Case& k : cases) {
        TReportTStl* b = Board(k.stock);
        EXPECT_EQ(Selected(b->XPComboBox2), k.className) << k.what;
        EXPECT_EQ(Selected(b->XPComboBox1), k.month) << k.what;
        EXPECT_EQ(Code(b->attr.stock), k.contract) << k.what;
        EXPECT_EQ(b->rowStrikes, k.strikes) << k.what;
        EXPECT_EQ(b->DrawGrid1->RowCount, int(k.strikes.size()) + 1) << k.what;
        // The strike column reads the strikes at the options' own divisor
        // (1 here), in the index's decimals (its divisor is 100).
        for (size_t r = 0; r < k.strikes.size(); ++r)
            EXPECT_EQ(b->StrikeText(int(r) + 1), std::to_string(k.strikes[r]) + ".00") << k.what << " " << r;
        // The contract's row is the enlarged one.
        ASSERT_GE(b->selectedRow, 1) << k.what;
        const TStlStk& row = b->rows.at(b->rowStrikes[size_t(b->selectedRow - 1)]);
        EXPECT_TRUE((row.callPresent && Code(row.call) == k.contract) || (row.putPresent && Code(row.put) == k.contract))
            << k.what;
        EXPECT_GT(SelectedRowScale, 1.0f);
        for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2})
            EXPECT_EQ(g->RowHeights[b->selectedRow], int(float(g->DefaultRowHeight) * SelectedRowScale)) << k.what;
    }
}

TEST_F(OptionBoard, RowsHoldBothSidesWithPositionsThatSkipNeitherSide)
{
    TReportTStl* b = Board(Opt(0));
    // In list order: C3800 0, X3850 skipped, P3700 1, C3700 2, P3900 3.
    const TStlStk& r3700 = b->rows.at(3700);
    const TStlStk& r3800 = b->rows.at(3800);
    const TStlStk& r3900 = b->rows.at(3900);
    EXPECT_EQ(b->rows.count(3850), 0u);
    EXPECT_EQ(Code(r3700.call), "IO1505-C-3700");
    EXPECT_EQ(r3700.call.position, 2);
    EXPECT_EQ(Code(r3700.put), "IO1505-P-3700");
    EXPECT_EQ(r3700.put.position, 1);
    EXPECT_EQ(r3800.call.position, 0);
    EXPECT_EQ(r3800.putPresent, 0);
    EXPECT_EQ(r3800.put.market, 0);
    EXPECT_EQ(r3800.put.index, 0);
    EXPECT_EQ(r3900.callPresent, 0);
    EXPECT_EQ(r3900.put.position, 3);
    EXPECT_EQ(Code(b->underlyingRow), "000300");

    // The list handed to a view opened from the board: rows in order, each
    // call before its put, with the contract's place.
    int32_t position = -1;
    const uint32_t list = b->GetStockList(position);
    ASSERT_NE(list, 0u);
    const STOCKLIST* l = StockListGet(list);
    ASSERT_NE(l, nullptr);
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < l->count; ++i) codes.push_back(Code(l->items[i]));
    EXPECT_EQ(codes, (std::vector<std::string>{"IO1505-C-3700", "IO1505-P-3700", "IO1505-C-3800", "IO1505-P-3900"}));
    EXPECT_EQ(position, 2);
    StockListRelease(list);
}

TEST_F(OptionBoard, AMonthOrUnderlyingItCannotFindKeepsTheRows)
{
    TReportTStl* b = Board(Opt(0));
    const std::vector<int32_t> shown = b->rowStrikes;

    // The future's name holds "|": its month is not among its class's.
    STKPTR dashed(&MarketTable[2]->stocks[1]);
    ASSERT_EQ(calc->GetSeriesKeyOfOption(dashed), "a|b|a|b2409");
    b->attr.stock = dashed;
    b->InitView();
    EXPECT_EQ(b->XPComboBox1->ItemIndex, -1);
    EXPECT_EQ(b->rowStrikes, shown);
    // The order that follows finds the contract on no row: the first row's
    // call becomes the board's contract, so what is selected is shown.
    EXPECT_EQ(Code(b->attr.stock), "IO1505-C-3700");
    EXPECT_EQ(b->selectedRow, 1);

    // A series whose underlying has no instrument record.
    OptionsDataCenter::GetCenter()->SetUnderlying(Opt(5), STKPTR());
    b->attr.stock = Opt(6);
    b->InitView();
    EXPECT_EQ(Selected(b->XPComboBox1), "IO1506");
    EXPECT_EQ(b->rowStrikes, shown);

    // Picking a month rebuilds, the contract then the lowest strike's call.
    b->XPComboBox1->ItemIndex = b->XPComboBox1->Items->IndexOf("IO1507");
    b->XPComboBox1Change(nullptr);
    EXPECT_EQ(b->repositionMode, 1);
    EXPECT_EQ(int(b->rowStrikes.size()), kWideStrikes);
    EXPECT_EQ(b->attr.stock, Wide(0, false));
}

// ---- the column table ----

TEST_F(OptionBoard, ColumnTableFromTheSettings)
{
    struct Case {
        const char* what;
        const char* user;  // user/Setting.ini
        std::vector<int32_t> ids;
        int32_t fixed, sortSide, leftColumn;
        const char* savedIds;  // after the save; "<none>": empty
    } cases[] = {
        {"none", "", {6, 10, 11, 7, 59, 30, 24, 25, 28, 26, 29}, 0, 2, 0, "6,10,11,7,59,30,24,25,28,26,29"},
        {"count 0", "[OpCTableDef]\r\nCount=0\r\nFixedCol=3\r\nver=16777216\r\nId=1,2\r\n", {}, 0, 2, 0, "<none>"},
        // Shown sort column 10 on the puts, descending; left column 1 raised to 2.
        {"state", "[OpCTableDef]\r\nCount=3\r\nFixedCol=2\r\nver=16843018\r\nId=6,10,,7x,9\r\nColWidth=8,9\r\n",
         {6, 10, 7}, 2, 1, 2, "6,10,7"},
        // The same word with a sort column not shown: strike order.
        {"hidden sort", "[OpCTableDef]\r\nCount=2\r\nver=16843019\r\nId=6,10\r\n", {6, 10}, 0, 2, 1, "6,10"},
    };
    for (const Case& k : cases) {
        FreeOptionColumnTable();
        WriteBytes(tree.Path("user/Setting.ini"), k.user);
        TReportTStl* b = Board(Opt(0));
        EXPECT_EQ(std::vector<int32_t>(b->columnIds, b->columnIds + b->columnCount), k.ids) << k.what;
        EXPECT_EQ(b->fixedColumns, k.fixed) << k.what;
        EXPECT_EQ(b->sortSide, k.sortSide) << k.what;
        EXPECT_EQ(b->leftColumn, k.leftColumn) << k.what;
        EXPECT_EQ(b->DrawGrid1->ColCount, std::max<int>(int(k.ids.size()), 1)) << k.what;
        if (std::string(k.what) == "state") {
            // Entries past the last piece are 0; the word's direction bit.
            EXPECT_EQ(std::vector<int32_t>(b->columnWidths, b->columnWidths + 3), (std::vector<int32_t>{8, 9, 0}));
            EXPECT_EQ(OptionBoardColumnTables->ids[0][3], 9);
            EXPECT_EQ(OptionBoardColumnTables->ids[0][4], 0);
            EXPECT_EQ(b->sortDescending, 1);
            EXPECT_EQ(b->sortColumn, 10);
        }
        SaveOptionTableDefs();
        EXPECT_EQ(UserSetting("Id"), k.savedIds) << k.what;
        EXPECT_EQ(UserSetting("Count"), std::to_string(k.ids.size())) << k.what;
    }
}

TEST_F(OptionBoard, ACountAboveTheRoomIsCutAndSavedInFull)
{
    WriteBytes(tree.Path("user/Setting.ini"), "[OpCTableDef]\r\nCount=200\r\nId=6,10,99\r\n");
    TReportTStl* b = Board(Opt(0), 600, 300);
    EXPECT_EQ(b->columnCount, 128);
    // An id past the name table has an empty title, measured as such.
    EXPECT_STREQ(OptionColumnTitle(99), "");
    EXPECT_STREQ(OptionColumnTitle(-1), "");
    EXPECT_STREQ(OptionColumnTitle(2), "昨收/昨结");
    SaveOptionTableDefs();
    const std::string ids = UserSetting("Id");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ','), 127);
    EXPECT_EQ(ids.substr(0, 9), "6,10,99,0");
    EXPECT_EQ(UserSetting("Count"), "128");
}

// ---- real input ----

TEST_F(OptionBoard, DraggingACallTitleMovesTheColumnOnBothSides)
{
    TReportTStl* b = Board(Opt(0));
    TMsgDrawGrid* g = b->DrawGrid1;
    ASSERT_FALSE(b->ScrollBar1->Visible);
    // Column 5 (仓差, 6 units) dragged onto column 1.
    const TRect from = g->CellRect(5, 0), to = g->CellRect(1, 0);
    wintest::MouseDown(g->Handle, (from.left + from.right) / 2, 5);
    wintest::MouseMove(g->Handle, (to.left + to.right) / 2, 5, MK_LBUTTON);
    wintest::MouseUp(g->Handle, (to.left + to.right) / 2, 5);
    wintest::RunFor(5);
    EXPECT_EQ(std::vector<int32_t>(b->columnIds, b->columnIds + 4), (std::vector<int32_t>{6, 30, 10, 11}));
    for (int c = 0; c < g->ColCount; ++c) EXPECT_EQ(b->DrawGrid2->ColWidths[c], g->ColWidths[c]) << c;
    EXPECT_LT(g->ColWidths[1], g->ColWidths[2]);
    SaveOptionTableDefs();
    EXPECT_EQ(UserSetting("Id"), "6,30,10,11,7,59,24,25,28,26,29");
    EXPECT_EQ(UserSetting("ColWidth"), "8,6,8,8,8,8,6,6,6,7,8");
}

TEST_F(OptionBoard, WideningAColumnSnapsToWholeUnits)
{
    TReportTStl* b = Board(Opt(0));
    TMsgDrawGrid* g = b->DrawGrid1;
    // Column 0 (最新): 8 digits wide, its digits wider than its title.
    const int before = g->ColWidths[0];
    ASSERT_EQ((before - 6) % 8, 0);
    const int digit = (before - 6) / 8;
    const TRect cell = g->CellRect(0, 0);
    wintest::MouseDown(g->Handle, cell.right - 1, 5);
    wintest::MouseMove(g->Handle, cell.right + 2, 5, MK_LBUTTON);
    wintest::MouseUp(g->Handle, cell.right + 2, 5);
    wintest::RunFor(5);
    EXPECT_EQ(b->columnWidths[0], 9);
    EXPECT_EQ(g->ColWidths[0], 9 * digit + 6);
    EXPECT_EQ(b->DrawGrid2->ColWidths[0], 9 * digit + 6);
    SaveOptionTableDefs();
    EXPECT_EQ(UserSetting("ColWidth"), "9,8,8,8,8,6,6,6,6,7,8");
}

TEST_F(OptionBoard, TheColumnEditorsOkReloadsTheTable)
{
    TReportTStl* b = Board(Opt(0));
    TReportTStl* other = Board(Opt(0));
    host.inEditor = [](TAdjTitle* e) {
        // The first two chosen columns removed.
        for (int i = 0; i < e->ListBox1->Items->Count; ++i) e->ListBox1->Selected(i, i < 2);
        e->Button4Click(nullptr);
    };
    ViewMenuItem* item = b->PopupMenu1.Find("N10");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->caption, "编辑栏目(&E)");
    EXPECT_TRUE(item->Click());
    EXPECT_EQ(b->columnCount, 9);
    EXPECT_EQ(b->columnIds[0], 11);
    EXPECT_EQ(b->DrawGrid1->ColCount, 9);
    EXPECT_EQ(b->DrawGrid2->ColCount, 9);
    EXPECT_EQ(b->pendingSortSide, b->sortSide);
    // Another board keeps its copy until it is built again.
    EXPECT_EQ(other->columnCount, 11);
    // Cancel changes nothing.
    host.inEditor = nullptr;
    item->Click();
    EXPECT_EQ(b->columnCount, 9);
}

// ---- layout ----

TEST_F(OptionBoard, LayoutTable)
{
    TReportTStl* b = Board(Opt(0));
    const int W = SumColumns(b->DrawGrid1, 0, b->DrawGrid1->ColCount);
    const int H = SumRows(b->DrawGrid1);
    HDC dc = GetDC(b->DrawMidGrid1->Handle);
    const int strike = FontTextSize(dc, b->fontTitle, "购<行权价格>沽↓").cx + 20;
    ReleaseDC(b->DrawMidGrid1->Handle, dc);
    struct Case {
        const char* what;
        int width, height;
        bool vertical, horizontal;
    } cases[] = {
        {"none", 2 * W + strike + 2, H + 41, false, false},
        {"vertical", 2 * W + strike + 2 + 17, H + 40, true, false},
        {"horizontal", 2 * W + strike + 1, H + 40 + 17 + 1, false, true},
        {"both", 2 * W + strike, H + 40, true, true},
        {"both, odd", 2 * W + strike - 10, H + 20, true, true},
    };
    for (const Case& k : cases) {
        b->SetBounds(0, 0, k.width, k.height);
        wintest::RunFor(2);
        ASSERT_EQ(b->ClientWidth, k.width) << k.what;
        EXPECT_EQ(b->Panel1->Visible, k.vertical) << k.what;
        EXPECT_EQ(b->ScrollBar1->Visible, k.horizontal) << k.what;
        const int total = k.horizontal ? k.width - (k.vertical ? 17 : 0) : 2 * W + strike;
        const int side = (total - strike) / 2, mid = total - 2 * side;
        const int height = k.height - 40 - (k.horizontal ? 17 : 0);
        EXPECT_EQ(b->strikeColumnWidth, mid) << k.what;
        auto bounds = [](TControl* c) {
            return std::vector<int>{c->Left, c->Top, c->Width, c->Height};
        };
        EXPECT_EQ(bounds(b->DrawGrid1), (std::vector<int>{0, 40, side, height})) << k.what;
        EXPECT_EQ(bounds(b->DrawMidGrid1), (std::vector<int>{side, 40, mid, height})) << k.what;
        EXPECT_EQ(bounds(b->DrawGrid2), (std::vector<int>{side + mid, 40, side, height})) << k.what;
        EXPECT_EQ(b->DrawMidGrid1->ColWidths[0], mid) << k.what;
    }
    // The odd case gives the strike grid the odd pixel.
    EXPECT_EQ(b->strikeColumnWidth, strike + 1);
}

TEST_F(OptionBoard, ScrolledFarRightThenWidenedPullsTheColumnsBack)
{
    TReportTStl* b = Board(Opt(0), 700, 400);
    TMsgDrawGrid* g = b->DrawGrid1;
    ASSERT_TRUE(b->ScrollBar1->Visible);
    b->SetLeftColumn(g->ColCount - 1);
    const int far = g->LeftCol;
    ASSERT_GT(far, 1);
    EXPECT_EQ(b->DrawGrid2->LeftCol, far);
    EXPECT_EQ(uint32_t(OptionBoardColumnTables->sortColumn[0]) >> 24, uint32_t(far));

    b->SetBounds(0, 0, 1000, 400);
    wintest::RunFor(2);
    ASSERT_TRUE(b->ScrollBar1->Visible);
    const int left = g->LeftCol, room = g->Width;
    EXPECT_LT(left, far);
    // No blank after the last column: one more column to the left would
    // no longer fit.
    EXPECT_LE(SumColumns(g, left, g->ColCount), room);
    EXPECT_GT(SumColumns(g, left - 1, g->ColCount), room);
    EXPECT_EQ(b->DrawGrid2->LeftCol, left);
    // The board's position is the bar's, which holds it within its range.
    EXPECT_EQ(b->hScrollPos, std::min(SumColumns(g, 0, left), b->ScrollBar1->Max - b->ScrollBar1->PageSize + 1));
    EXPECT_EQ(b->ScrollBar1->Position, b->hScrollPos);
    EXPECT_EQ(b->leftColumn, left);
    EXPECT_EQ(uint32_t(OptionBoardColumnTables->sortColumn[0]) >> 24, uint32_t(left));

    // Wide enough for every column: back to the first, the bar hidden.
    b->SetBounds(0, 0, 2000, 400);
    wintest::RunFor(2);
    EXPECT_FALSE(b->ScrollBar1->Visible);
    EXPECT_EQ(g->LeftCol, 0);
}

TEST_F(OptionBoard, RowsThatFitHideTheVerticalBarAndReturnToTheFirst)
{
    TReportTStl* b = Board(Wide(0, false), 1400, 200);
    ASSERT_EQ(int(b->rows.size()), kWideStrikes);
    ASSERT_TRUE(b->Panel1->Visible);
    b->SetTopRow(6);
    EXPECT_EQ(b->DrawMidGrid1->TopRow, 6);
    EXPECT_EQ(b->DrawGrid2->TopRow, 6);
    int above = 0;
    for (int r = 1; r < 6; ++r) above += b->DrawGrid1->RowHeights[r];
    EXPECT_EQ(b->ScrollBar2->Position, above);
    b->SetBounds(0, 0, 1400, 2000);
    wintest::RunFor(2);
    EXPECT_FALSE(b->Panel1->Visible);
    for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) EXPECT_EQ(g->TopRow, 1);
}

// ---- subscription and the scroll bar ----

TEST_F(OptionBoard, SubscriptionTakesTheRowsInViewAndTheUnderlyingLast)
{
    TReportTStl* b = Board(Wide(0, false), 1400, 200);
    TMsgDrawGrid* g = b->DrawGrid1;
    b->SetTopRow(3);
    ASSERT_EQ(g->TopRow, 3);
    const int visible = g->VisibleRowCount;
    ASSERT_GT(visible, 1);
    ASSERT_LT(visible + 2, kWideStrikes);
    auto collect = [&](int prefilled) {
        EArray<STKMS> keys;
        for (int i = 0; i < prefilled; ++i) keys.Add(STKMS(200, uint16_t(i)));
        b->CollectSubscription(&keys);
        std::vector<STKPTR> out;
        for (int32_t i = prefilled; i < keys.GetCount(); ++i)
            out.push_back(STKPTR(uint8_t(keys.GetItems()[i].market), 0, keys.GetItems()[i].index));
        return out;
    };
    std::vector<STKPTR> want;
    for (int r = 3; r < 3 + visible; ++r) {
        want.push_back(Wide(r - 1, false));
        want.push_back(Wide(r - 1, true));
    }
    want.push_back(Sh(0));
    EXPECT_EQ(collect(0), want);
    // A full list takes only the underlying.
    EXPECT_EQ(collect(256), std::vector<STKPTR>{Sh(0)});

    // A put-only row adds its put.
    TReportTStl* small = Board(Opt(4), 1400, 500);
    EArray<STKMS> keys;
    small->CollectSubscription(&keys);
    std::vector<std::string> codes;
    for (int32_t i = 0; i < keys.GetCount(); ++i)
        codes.push_back(Code(STKPTR(uint8_t(keys.GetItems()[i].market), 0, keys.GetItems()[i].index)));
    EXPECT_EQ(codes, (std::vector<std::string>{"IO1505-C-3700", "IO1505-P-3700", "IO1505-C-3800", "IO1505-P-3900",
                                               "000300"}));

    // Nothing before the layout caught up with new rows.
    small->repositionMode = 1;
    small->XPComboBox1->ItemIndex = small->XPComboBox1->Items->IndexOf("IO1506");
    small->BuildBoard();
    ASSERT_EQ(small->rowStrikes, std::vector<int32_t>{4000});
    EArray<STKMS> none;
    small->CollectSubscription(&none);
    EXPECT_EQ(none.GetCount(), 0);

    // Nothing while another sub-window is maximised.
    harness->page->maximised = small;
    EXPECT_TRUE(collect(0).empty());
    harness->page->maximised = b;
    EXPECT_EQ(collect(0), want);
    harness->page->maximised = nullptr;
}

TEST_F(OptionBoard, DraggingTheRowBarRebuildsTheSubscriptionOnceAndCloseUnhooksIt)
{
    const int32_t hooksBefore = ScrollBarProcs.GetCount();
    TReportTStl* b = Board(Wide(0, false), 1400, 200);
    ASSERT_TRUE(b->Panel1->Visible);
    HWND bar = b->ScrollBar2->Handle;
    EXPECT_EQ(ScrollBarProcs.GetCount(), hooksBefore + 1);
    EXPECT_EQ(b->hookedScrollBar, bar);
    harness->main.seen.clear();
    ListScrolling = 0;
    wintest::MouseDown(bar, 8, 40);
    EXPECT_EQ(ListScrolling, 1);
    wintest::MouseUp(bar, 8, 40);
    wintest::RunFor(10);
    EXPECT_EQ(ListScrolling, 0);
    // The capture passing on after the release posts nothing more.
    SetCapture(b->DrawGrid1->Handle);
    ReleaseCapture();
    wintest::RunFor(10);
    EXPECT_EQ(std::count(harness->main.seen.begin(), harness->main.seen.end(), WM_REBUILD_SUBSCRIPTION), 1);

    // A press whose capture is taken away ends the same way.
    harness->main.seen.clear();
    wintest::MouseDown(bar, 8, 40);
    ASSERT_EQ(ListScrolling, 1);
    SetCapture(bar);  // as the bar holds the mouse while pressed
    SetCapture(b->DrawGrid1->Handle);
    wintest::RunFor(10);
    ReleaseCapture();
    EXPECT_EQ(ListScrolling, 0);
    EXPECT_EQ(std::count(harness->main.seen.begin(), harness->main.seen.end(), WM_REBUILD_SUBSCRIPTION), 1);

    TCloseAction action = caHide;
    b->FormClose(b, action);
    EXPECT_EQ(action, caFree);
    WNDPROC kept = nullptr;
    EXPECT_FALSE(ScrollBarProcs.Lookup(static_cast<void*>(bar), kept));
    EXPECT_EQ(ScrollBarProcs.GetCount(), hooksBefore);
    EXPECT_EQ(b->sortKeys, nullptr);
    for (HFONT f : {b->fontText, b->fontDigits, b->fontTitle, b->fontLarge}) EXPECT_EQ(f, nullptr);
    // The hook is gone from the bar: a press no longer reaches it.
    wintest::MouseDown(bar, 8, 40);
    wintest::MouseUp(bar, 8, 40);
    EXPECT_EQ(ListScrolling, 0);
    // Freeing the board after its close takes nothing off twice.
    boards.erase(std::find(boards.begin(), boards.end(), b));
    delete b;
    EXPECT_EQ(ScrollBarProcs.GetCount(), hooksBefore);
}

TEST_F(OptionBoard, PublishAndMessages)
{
    TReportTStl* b = Board(Opt(2));
    host.calls.clear();
    b->PublishStock();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"contract 1:2 1"}));
    SendMessageA(b->Handle, WM_OPTIONBOARD_SORT_COLUMN, 59, 0);
    EXPECT_EQ(b->attr.sortColumn, 59u);
}

// ---- the order of the rows ----

TEST(OptionBoardOrder, StrikesFollowTheirKeys)
{
    struct Case {
        const char* what;
        std::vector<double> keys;
        bool descending;
        std::vector<int32_t> strikes;  // strikes start as 0, 1, 2...
    } cases[] = {
        {"ascending", {5, 3, 9, 1, 7, 2, 8}, false, {3, 5, 1, 0, 4, 6, 2}},
        {"descending", {5, 3, 9, 1, 7, 2, 8}, true, {2, 6, 4, 0, 1, 5, 3}},
        {"equal keys stay", {4, 4, 4, 4, 4}, true, {0, 1, 2, 3, 4}},
        {"missing values last", {-1e15, 2, -1e15, 1}, true, {1, 3, 0, 2}},
        {"one", {7}, false, {0}},
    };
    for (const Case& k : cases) {
        std::vector<int32_t> strikes(k.keys.size());
        for (size_t i = 0; i < strikes.size(); ++i) strikes[i] = int32_t(i);
        std::vector<double> keys = k.keys;
        SortStrikesByKeys(strikes, keys.data(), int32_t(keys.size()), k.descending);
        EXPECT_EQ(strikes, k.strikes) << k.what;
        std::vector<double> sorted = k.keys;
        std::sort(sorted.begin(), sorted.end());
        if (k.descending) std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(keys, sorted) << k.what;
    }
    // A series longer than the keys' room keeps strike order.
    std::vector<int32_t> strikes(OPTION_BOARD_SORT_ROOM + 1);
    std::vector<double> keys(strikes.size());
    for (size_t i = 0; i < strikes.size(); ++i) {
        strikes[i] = int32_t(i);
        keys[i] = -double(i);
    }
    SortStrikesByKeys(strikes, keys.data(), int32_t(strikes.size()), false);
    EXPECT_TRUE(std::is_sorted(strikes.begin(), strikes.end()));
    SortStrikesByKeys(strikes, keys.data(), OPTION_BOARD_SORT_ROOM, false);
    EXPECT_EQ(strikes[0], OPTION_BOARD_SORT_ROOM - 1);
    EXPECT_EQ(strikes[OPTION_BOARD_SORT_ROOM], OPTION_BOARD_SORT_ROOM);
}

// ---- style ----

TEST_F(OptionBoard, StyleFontsAndTheEnlargedRowFactor)
{
    SelectedRowZoom = 0;
    TReportTStl* plain = Board(Opt(2));
    EXPECT_EQ(SelectedRowScale, 1.0f);
    EXPECT_EQ(plain->DrawGrid1->RowHeights[plain->selectedRow], plain->DrawGrid1->DefaultRowHeight);

    SelectedRowZoom = 6;
    std::strcpy(ThemeFonts[12].faceName, "System");
    TReportTStl* b = Board(Opt(2));
    HDC dc = GetDC(b->Handle);
    const int h = std::max({FontTextSize(dc, b->fontText, "字").cy, FontTextSize(dc, b->fontTitle, "字").cy,
                            FontTextSize(dc, b->fontDigits, "8").cy});
    const int large = FontTextSize(dc, b->fontLarge, "8").cy;
    ReleaseDC(b->Handle, dc);
    EXPECT_FLOAT_EQ(SelectedRowScale, std::max(1.0f, float(large + 8) / float(h + 6)));
    LOGFONTA digits{}, enlarged{};
    ASSERT_NE(GetObjectA(b->fontDigits, sizeof digits, &digits), 0);
    ASSERT_NE(GetObjectA(b->fontLarge, sizeof enlarged, &enlarged), 0);
    EXPECT_STREQ(enlarged.lfFaceName, "Arial");
    EXPECT_STREQ(digits.lfFaceName, "System");
    EXPECT_EQ(enlarged.lfHeight, digits.lfHeight - 6 - 3);

    // A larger zoom level of the view makes every font larger.
    LOGFONTA before{};
    GetObjectA(b->fontText, sizeof before, &before);
    b->attr.fontStep = 3;
    b->ApplyStyle();
    LOGFONTA after{};
    GetObjectA(b->fontText, sizeof after, &after);
    EXPECT_EQ(after.lfHeight, before.lfHeight - 2);
    // Grid colours from the theme.
    EXPECT_EQ(COLORREF(b->DrawGrid1->Color), COLORREF(uint32_t(ThemeColors[16])));
    EXPECT_EQ(COLORREF(b->DrawGrid2->FixedColor), COLORREF(uint32_t(ThemeColors[33])));
}

}  // namespace
