// What the quote list's cells show: values and formats over a fixture
// market, colours, the limit highlight, the flash and its timing, header
// captions; the local sorts; ranking replies read into the rows' order.
#include "report_fixture.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/profile.h"
#include "views/column_values.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

namespace {

using report_fixture::QuoteList;
using testing_support::WriteBytes;

// Distinct scheme colours, so that a pixel tells which one was used.
COLORREF Scheme(int n) { return COLORREF(0x010101u * uint32_t(n) ^ 0x00503010u); }

struct Probe {
    std::string text;             // the texts drawn, joined by "|"
    std::vector<COLORREF> fills;  // the cell fills in order
    std::set<COLORREF> inks;      // the colours of the texts
    bool Shows(COLORREF c) const { return inks.count(c) || std::count(fills.begin(), fills.end(), c); }
};

COLORREF FromHex(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

class QuoteCells : public QuoteList {
protected:
    void SetUp() override
    {
        QuoteList::SetUp();
        for (int n = 1; n <= THEME_COLOR_COUNT; ++n) ThemeColors[n - 1] = int32_t(Scheme(n));
        savedFlags = SelectedRowFlags;
        SelectedRowFlags = 1;
        for (TMarketData* m : {sh, sf})
            for (uint16_t i = 0; i < m->stockCount; ++i) {
                m->stocks[i].priceDivisor = 100;
                m->stocks[i].volumeUnit = 100;
            }
    }
    void TearDown() override
    {
        SelectedRowFlags = savedFlags;
        QuoteList::TearDown();
    }
    // A list of the bank block (table 6) showing these column ids.
    TReport* Bank(const std::string& ids)
    {
        WriteBytes(tree.Path("cfg/Setting.ini"), "[TableDef7]\r\nCount=" + std::to_string(Count(ids)) + "\r\nId=" + ids +
                                                     "\r\nColWidth=" + Widths(ids) + "\r\nFixedCol=1\r\n");
        TReport* list = List({uint16_t(BlockId("银行"))});
        list->SetBounds(0, 0, 3000, 400);
        list->Show();
        list->InitView();
        wintest::RunFor(10);
        return list;
    }
    static int Count(const std::string& ids) { return int(std::count(ids.begin(), ids.end(), ',')) + 1; }
    static std::string Widths(const std::string& ids)
    {
        std::string w = "10";
        for (int i = 1; i < Count(ids); ++i) w += ",10";
        return w;
    }
    static int ColumnOf(TReport* list, int id)
    {
        for (uint32_t i = 0; i < list->attr.columnCount; ++i)
            if (list->attr.columns[i] == id) return int(i);
        return -1;
    }
    // Paints the cell of column id in grid row r and reads what it shows.
    static Probe Cell(TReport* list, int id, int r, bool selected = false)
    {
        Probe p;
        const int col = ColumnOf(list, id);
        EXPECT_GE(col, 0) << id;
        if (col < 0) return p;
        const TRect rect = list->DrawGrid1->CellRect(col, r);
        EXPECT_GT(rect.right, rect.left) << id;
        const std::vector<std::string> lines =
            Recorded(list, [&] { list->DrawGrid1DrawCell(col, r, rect, selected); });
        for (const std::string& line : lines) {
            unsigned colour = 0;
            int x1, y1, x2, y2;
            if (line.rfind("TextOut ", 0) == 0) {
                const size_t a = line.find('"'), b = line.rfind('"');
                if (a != std::string::npos && b > a) p.text += (p.text.empty() ? "" : "|") + line.substr(a + 1, b - a - 1);
                const size_t ink = line.find("colour=#", b);
                if (ink != std::string::npos) p.inks.insert(FromHex(unsigned(std::stoul(line.substr(ink + 8, 6), nullptr, 16))));
            } else if (std::sscanf(line.c_str(), "FillRect %d,%d %d,%d #%x", &x1, &y1, &x2, &y2, &colour) == 5) {
                p.fills.push_back(FromHex(colour));
            }
        }
        return p;
    }
    STKREAL& Quote(TMarketData* m, const char* code) { return m->reals[FindStockByCode(code, m)->index]; }
    static void Put32At(STKREAL& q, size_t offset, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&q) + offset, &v, 4); }

    int32_t savedFlags = 0;
};

TEST_F(QuoteCells, ValuesAndFormatsOfTheColumns)
{
    // Row 1 600036: a traded instrument; row 2 601398: no last price; row 3
    // 600000: traded without any base price.
    STKREAL& a = Quote(sh, "600036");
    a.prevClose = 1000;
    a.last = 1050;
    a.high = 1080;
    a.low = 990;
    a.volume = 123456;
    a.amount = 2.5e8;
    a.lastVolume = 700;
    for (int i = 0; i < 5; ++i) {
        a.bids[i].volume = 300;
        a.asks[i].volume = 100;
    }
    STKREAL& b = Quote(sh, "601398");
    b.prevClose = 500;
    STKREAL& c = Quote(sh, "600000");
    c.last = 800;
    c.high = 810;
    c.low = 790;
    float fast = -1.5f;
    std::memcpy(a.field74, &fast, 4);

    TReport* list = Bank("0,9,10,11,12,14,20,21,7,24,8,15,16,17,18,19,41,42,43,44,67,71,6");
    struct Case {
        int id, row;
        const char* text;
    };
    for (const Case k : {Case{0, 2, "2"}, Case{10, 1, "0.50"}, Case{10, 2, "---"}, Case{11, 1, "5.00"},
                         Case{11, 2, "---"}, Case{11, 3, "0.00"}, Case{12, 1, "9.00"}, Case{12, 3, "0.00"},
                         Case{14, 3, "+0.00"}, Case{20, 1, "+50.00"}, Case{20, 2, "---"}, Case{21, 1, "-1.50"},
                         Case{7, 1, "1235"}, Case{24, 1, "7"}, Case{8, 1, "2.50亿"}, Case{6, 2, "---"},
                         Case{67, 1, "---"}, Case{71, 1, "---"}}) {
        SCOPED_TRACE(std::to_string(k.id) + " row " + std::to_string(k.row));
        EXPECT_EQ(Cell(list, k.id, k.row).text, k.text);
    }
    for (int id : {15, 16, 17, 18, 19, 41, 42, 43, 44})
        for (int row = 1; row <= 3; ++row) EXPECT_EQ(Cell(list, id, row).text, "---") << id;
    // The code column shows the instrument's code; with no data rows every
    // cell shows blanks only.
    EXPECT_EQ(Cell(list, 9, 1).text, "600036");
    list->rows = std::initializer_list<STKPTR>{};
    EXPECT_EQ(Cell(list, 6, 1).text, "   ");
}

TEST_F(QuoteCells, AmountsScaleInStockMarketsAndCountHandsElsewhere)
{
    Quote(sh, "600036").amount = 2.5e8;
    TReport* list = Bank("1,8,6");
    EXPECT_EQ(Cell(list, 8, 1).text, "2.50亿");
    EXPECT_TRUE(Cell(list, 8, 1).Shows(Scheme(49)));
    // The same amount of a futures instrument: divided by its volume unit.
    list->rows = {STKPTR(sf->stocks[0].market, 0, 0)};
    Quote(sf, "cu2101").amount = 2.5e8;
    EXPECT_EQ(Cell(list, 8, 1).text, "2500000");
    // A text wider than its column.
    list->rows = {STKPTR(sh->stocks[1].market, 0, 1)};
    list->DrawGrid1->ColWidths[ColumnOf(list, 8)] = 12;
    EXPECT_EQ(Cell(list, 8, 1).text, "***");
}

TEST_F(QuoteCells, TheNamesColumnAtItsDefaultWidthShowsAWholeNameAndMonth)
{
    // The program's own fonts (12-pixel Song) and no column settings: every
    // table takes the default columns and widths.
    const std::vector<ThemeFont> saved(ThemeFonts, ThemeFonts + THEME_FONT_COUNT);
    for (ThemeFont& f : ThemeFonts) ParseThemeFont("0,12,宋体", f);
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->Show();
    list->InitView();
    wintest::RunFor(10);
    list->rows = {Stock(sf, "cu2101")};
    EXPECT_EQ(Cell(list, 1, 1).text, "沪铜2101");
    list->rows = {Stock(sh, "600036")};
    EXPECT_EQ(Cell(list, 1, 1).text, "招商银行");
    delete list;
    std::copy(saved.begin(), saved.end(), ThemeFonts);
}

TEST_F(QuoteCells, LimitPricesAreHighlightedAlsoWhileFlashing)
{
    STKREAL& a = Quote(sh, "600036");
    a.prevClose = 1000;
    a.last = 1100;
    a.high = 1100;
    a.low = 950;
    Put32At(a, 24, 1100);  // limit up
    Put32At(a, 28, 900);   // limit down
    TReport* list = Bank("1,6,4,5,25");
    list->FRowBuf[0].rowData = 0x01;
    list->FRowBuf[0].rowState = list->FFlashTick;

    SelectedRowFlags = 1 | 4;
    const Probe last = Cell(list, 6, 1);
    EXPECT_EQ(last.text, "11.00");
    ASSERT_FALSE(last.fills.empty());
    EXPECT_EQ(last.fills.back(), Scheme(21));
    EXPECT_TRUE(last.Shows(Scheme(42)));
    EXPECT_FALSE(last.Shows(Scheme(25)));
    EXPECT_EQ(Cell(list, 4, 1).fills.back(), Scheme(21));  // the high at the limit
    EXPECT_NE(Cell(list, 5, 1).fills.back(), Scheme(19));  // the low is not
    // Down at the limit: the low and the last marked in the falling colour,
    // the high (not at the upper limit) not.
    a.last = a.low = 900;
    a.high = 1050;
    for (const int id : {5, 6}) {
        const Probe down = Cell(list, id, 1);
        ASSERT_FALSE(down.fills.empty()) << id;
        EXPECT_EQ(down.fills.back(), Scheme(19)) << id;
        EXPECT_TRUE(down.Shows(Scheme(42))) << id;
        EXPECT_FALSE(down.Shows(Scheme(25))) << id;
    }
    EXPECT_NE(Cell(list, 4, 1).fills.back(), Scheme(21));
    EXPECT_NE(Cell(list, 4, 1).fills.back(), Scheme(19));
    // Without the highlight the change flashes inverse.
    SelectedRowFlags = 1;
    const Probe flashing = Cell(list, 6, 1);
    EXPECT_EQ(flashing.fills.back(), Scheme(25));
    EXPECT_TRUE(flashing.Shows(Scheme(42)));
}

TEST_F(QuoteCells, BidsFlashByColourUnlessInvertedAndTheSelectedRowBackground)
{
    STKREAL& a = Quote(sh, "600036");
    a.prevClose = 1000;
    a.last = 1010;
    a.bids[0].price = 1005;
    a.bids[0].volume = 100;
    TReport* list = Bank("1,6,25,28");
    list->FInvertDisplay = 0;
    list->FRowBuf[0].rowData = 0x01 | 0x08;
    list->FRowBuf[0].rowState = list->FFlashTick;
    // Each price colour turns into its own flash colour: rising, falling,
    // unchanged.
    struct Case {
        int32_t bid;
        int plain, flash;
    };
    for (const Case c : {Case{1005, 21, 38}, Case{995, 19, 36}, Case{1000, 20, 37}}) {
        a.bids[0].price = c.bid;
        const Probe bid = Cell(list, 25, 1);
        EXPECT_TRUE(bid.Shows(Scheme(c.flash))) << c.bid;
        EXPECT_FALSE(bid.Shows(Scheme(c.plain))) << c.bid;
        EXPECT_FALSE(bid.Shows(Scheme(25))) << c.bid;
    }
    a.bids[0].price = 1005;
    EXPECT_EQ(Cell(list, 6, 1).fills.back(), Scheme(25));
    list->FInvertDisplay = 1;
    EXPECT_EQ(Cell(list, 25, 1).fills.back(), Scheme(25));
    // A bid volume that did not change does not flash.
    EXPECT_TRUE(Cell(list, 28, 1).Shows(Scheme(48)));

    // The selected row: its own background only with the option on.
    list->rows = {STKPTR(sh->stocks[0].market, 0, 0), STKPTR(sh->stocks[1].market, 0, 1)};
    SelectedRowFlags = 0;
    EXPECT_EQ(Cell(list, 6, 2, true).fills.front(), Scheme(17));
    EXPECT_EQ(Cell(list, 6, 2, false).fills.front(), Scheme(63));
    SelectedRowFlags = 1;
    EXPECT_EQ(Cell(list, 6, 2, true).fills.front(), Scheme(64));
}

TEST_F(QuoteCells, AFlashLastsSixteenTicksAcrossTheWrapAndEndsWithOneRepaint)
{
    TReport* list = Bank("1,6");
    list->Timer1->Enabled = false;
    list->FRowBuf[0].rowData = 0x01;
    list->FRowBuf[0].rowState = 64990;
    struct Case {
        uint16_t tick;
        bool flashing;
    };
    for (const Case c : {Case{64990, true}, Case{64999, true}, Case{0, true}, Case{5, true}}) {
        list->FFlashTick = c.tick;
        EXPECT_EQ(list->IsRowFlashing(1), c.flashing) << c.tick;
        EXPECT_TRUE(list->IsCellFlashing(6, 1));
        EXPECT_FALSE(list->IsCellFlashing(25, 1));  // its bit is not set
    }
    list->FFlashTick = 6;
    EXPECT_FALSE(list->IsRowFlashing(1));
    EXPECT_EQ(uint32_t(list->FRowBuf[0].rowData), 0u);

    // The tick that ends the flash paints the row once; the next none.
    list->FRowBuf[0].rowData = 0x01;
    list->FRowBuf[0].rowState = 64990;
    list->FFlashTick = 4;
    const int top = list->DrawGrid1->CellRect(0, 1).top;
    auto fillsOfRow1 = [&] {
        const std::vector<int> tops = FillTops(Recorded(list, [&] { list->Timer1Timer(); }));
        return std::count(tops.begin(), tops.end(), top);
    };
    EXPECT_EQ(fillsOfRow1(), 0);  // tick 5: still flashing
    EXPECT_EQ(fillsOfRow1(), 3);  // tick 6: both cells and the row's tail right of them once
    EXPECT_EQ(fillsOfRow1(), 0);
    // The tick counter wraps at 65000.
    list->FFlashTick = 64999;
    list->Timer1Timer();
    EXPECT_EQ(list->FFlashTick, 0);
}

TEST_F(QuoteCells, QuotesBetweenTwoPaintsPaintEachRowOnceWithTheLastQuotesFlash)
{
    STKREAL& a = Quote(sh, "600036");
    a.prevClose = 1000;
    a.last = 1010;
    a.volume = 500;
    TReport* list = Bank("1,6,24");
    list->Timer1->Enabled = false;
    list->FInvertDisplay = 0;
    ASSERT_TRUE(PaintChanged(list));
    const STKPTR first = list->RowStock(0), second = list->RowStock(1);
    const int top1 = list->DrawGrid1->CellRect(0, 1).top, top2 = list->DrawGrid1->CellRect(0, 2).top;
    // The last fill of the cell of column id in row 1, -1 when not drawn.
    auto lastFill = [&](const std::vector<std::string>& lines, int id) {
        const TRect cell = list->DrawGrid1->CellRect(ColumnOf(list, id), 1);
        long found = -1;
        for (const std::string& line : lines) {
            int x1, y1, x2, y2;
            unsigned colour;
            if (std::sscanf(line.c_str(), "FillRect %d,%d %d,%d #%x", &x1, &y1, &x2, &y2, &colour) == 5 &&
                x1 == cell.left && y1 == cell.top)
                found = long(FromHex(colour));
        }
        return found;
    };
    // Three quotes of row 1 (the last changes only the volume) and one of
    // row 2 before the paint cycle: nothing is painted yet...
    const std::vector<std::string> early = Recorded(list, [&] {
        list->FFlashTick = 3;
        list->Notify(NOTIFY_DATA, first, 0, 0x01);
        list->FFlashTick = 5;
        list->Notify(NOTIFY_DATA, second, 0, 0x01);
        list->Notify(NOTIFY_DATA, first, 0, 0x01);
        list->FFlashTick = 7;
        list->Notify(NOTIFY_DATA, first, 0, 0x02);
    });
    EXPECT_TRUE(FillTops(early).empty());
    // ...then each row once, row 1 with the flash of its last quote (on a
    // grid that has just painted itself, so every cell is drawn).
    list->FPaintedCells.clear();
    const std::vector<std::string> painted = Recorded(list, [&] { EXPECT_TRUE(PaintChanged(list)); });
    list->FPaintedCells.clear();
    const std::vector<std::string> eachOnce = Recorded(list, [&] {
        list->PaintRow(1);
        list->PaintRow(2);
    });
    EXPECT_EQ(painted, eachOnce);
    const std::vector<int> tops = FillTops(painted);
    EXPECT_GT(std::count(tops.begin(), tops.end(), top1), 0);
    EXPECT_GT(std::count(tops.begin(), tops.end(), top2), 0);
    EXPECT_EQ(lastFill(painted, 24), long(Scheme(25)));
    EXPECT_NE(lastFill(painted, 6), long(Scheme(25)));
    EXPECT_NE(lastFill(painted, 6), -1);
    // The flash ends sixteen ticks after that last quote.
    list->FFlashTick = 22;
    EXPECT_TRUE(list->IsCellFlashing(24, 1));
    list->FFlashTick = 23;
    EXPECT_FALSE(list->IsCellFlashing(24, 1));
    // Nothing is left to paint once the rows are done.
    EXPECT_TRUE(FillTops(Recorded(list, [&] { wintest::RunFor(0); })).empty());
}

// A quote repaints only the cells whose look it changed, and what the list
// then shows is what a whole repaint shows: a new price, the flash of the
// latest of several quotes between two paints, the flash's end, a new
// selection.
TEST_F(QuoteCells, AQuoteRepaintsOnlyTheCellsItChangedAndTheListEqualsAWholeRepaint)
{
    STKREAL& a = Quote(sh, "600036");
    a.prevClose = 1000;
    a.last = 1010;
    a.volume = 500;
    a.bids[0].price = 1005;
    TReport* list = Bank("0,1,6,24,25");
    list->SetBounds(0, 0, 900, 300);
    list->Timer1->Enabled = false;
    list->FInvertDisplay = 0;
    wintest::RunFor(10);
    ASSERT_TRUE(PaintChanged(list));
    TMsgDrawGrid& g = *list->DrawGrid1;
    const STKPTR first = list->RowStock(0);
    ASSERT_EQ(g.Row, 1);
    // Row 1 painted directly once, so its cells are known.
    list->PaintRow(1);

    // The cells of row 1 a drawing fills, by column (-1: the tail).
    auto filledColumns = [&](const std::vector<std::string>& lines) {
        std::set<int> cols;
        for (const std::string& line : lines) {
            int x1, y1, x2, y2;
            unsigned colour;
            if (std::sscanf(line.c_str(), "FillRect %d,%d %d,%d #%x", &x1, &y1, &x2, &y2, &colour) != 5 ||
                y1 != g.CellRect(0, 1).top)
                continue;
            int at = -1;
            for (int c = 0; c < g.ColCount; ++c)
                if (x1 == g.CellRect(c, 1).left) at = c;
            cols.insert(at);
        }
        return cols;
    };
    // What the grid shows now against what it shows once wholly repainted.
    auto matchesWholeRepaint = [&] {
        wintest::Image now, whole;
        if (!wintest::GrabWindow(g.Handle, &now)) return false;
        g.Invalidate();
        if (!wintest::GrabWindow(g.Handle, &whole)) return false;
        // The whole repaint forgot what the rows show: paint row 1 directly
        // again, which draws it whole.
        list->PaintRow(1);
        return now.width == whole.width && now.height == whole.height && now.pixels == whole.pixels;
    };
    const int price = ColumnOf(list, 6), volume = ColumnOf(list, 24);

    // A new price: the price cell alone, in its flash.
    a.last = 1020;
    const std::vector<std::string> newPrice = Recorded(list, [&] {
        list->FFlashTick = 3;
        list->Notify(NOTIFY_DATA, first, 0, 0x01);
        EXPECT_TRUE(PaintChanged(list));
    });
    EXPECT_EQ(filledColumns(newPrice), std::set<int>{price});
    EXPECT_TRUE(matchesWholeRepaint());

    // Nothing changed: nothing is drawn.
    EXPECT_TRUE(FillTops(Recorded(list, [&] { list->PaintRow(1); })).empty());

    // Two quotes between two paints, the later one of the volume only: the
    // price's flash ends with it and the volume flashes.
    a.last = 1030;
    a.volume = 600;
    const std::vector<std::string> twoQuotes = Recorded(list, [&] {
        list->FFlashTick = 5;
        list->Notify(NOTIFY_DATA, first, 0, 0x01);
        list->Notify(NOTIFY_DATA, first, 0, 0x02);
        EXPECT_TRUE(PaintChanged(list));
    });
    EXPECT_EQ(filledColumns(twoQuotes), (std::set<int>{price, volume}));
    EXPECT_TRUE(list->IsCellFlashing(24, 1));
    EXPECT_FALSE(list->IsCellFlashing(6, 1));
    EXPECT_TRUE(matchesWholeRepaint());

    // The flash's end repaints the volume cell alone.
    list->FFlashTick = 20;
    EXPECT_EQ(filledColumns(Recorded(list, [&] { list->Timer1Timer(); })), std::set<int>{volume});
    EXPECT_FALSE(list->IsCellFlashing(24, 1));
    EXPECT_TRUE(matchesWholeRepaint());

    // Another row selected: both rows are drawn anew, every cell.
    ASSERT_GE(list->FDataRows, 2);
    g.RowHeights[1] = g.DefaultRowHeight;
    g.Row = 2;
    const std::vector<std::string> selection = Recorded(list, [&] { list->RepaintSelection(2, 1); });
    EXPECT_GE(filledColumns(selection).size(), size_t(4));
    EXPECT_TRUE(matchesWholeRepaint());
}

TEST_F(QuoteCells, HeaderCaptionsFollowTheMarketTheSortAndTheUsersOverrides)
{
    TReport* list = Bank("0,2,6,99");
    list->attr.sortColumn = 2;
    list->FSortDown = 1;
    EXPECT_EQ(list->HeaderCaption(1), "昨结↓");
    sh->info.kind = 5;
    EXPECT_EQ(list->HeaderCaption(1), "前均↓");
    EXPECT_EQ(list->HeaderCaption(2), "现价");
    list->FSortDown = 0;
    EXPECT_EQ(list->HeaderCaption(1), "前均↑");
    EXPECT_EQ(list->HeaderCaption(3), "---");  // an id outside the table
    WriteBytes(tree.Path("cfg/usersetting.ini"), "[MARKET]\r\n1000_2=自定前均\r\n1000_6=\r\n");
    EXPECT_EQ(list->HeaderCaption(1), "自定前均");
    EXPECT_EQ(list->HeaderCaption(2), "现价");
    // In the table of configuration and user blocks the previous settlement
    // is measured as "昨收/昨结", wider than "昨收" of the same length.
    WriteBytes(tree.Path("cfg/Setting.ini"), "[TableDef7]\r\nCount=2\r\nId=2,45\r\nColWidth=1,1\r\n");
    FreeReportTableDefs();
    TReport* measured = List({uint16_t(BlockId("银行"))});
    measured->InitView();
    EXPECT_GT(measured->DrawGrid1->ColWidths[0], measured->DrawGrid1->ColWidths[1]);
    // The sort column's caption is drawn in its own colour.
    EXPECT_TRUE(Cell(list, 2, 0).Shows(Scheme(23)));
    EXPECT_FALSE(Cell(list, 6, 0).Shows(Scheme(23)));
    sh->info.kind = 0;
}

// Columns that end before the list does: every row goes on to the right
// edge in its own background, in a full paint and in a one-row repaint,
// and the space below the rows keeps the grid's colour (the data rows').
TEST_F(QuoteCells, RowsSpanTheListPastTheLastColumn)
{
    TReport* list = Bank("9,1,6");
    list->SetBounds(0, 0, 1200, 300);
    list->FGridLines = 0;
    wintest::RunFor(10);
    TMsgDrawGrid& g = *list->DrawGrid1;
    const int width = g.GetClientWidth();
    const int columnsEnd = g.CellRect(g.ColCount - 1, 0).right;
    ASSERT_LT(columnsEnd + 100, width);  // the premise: room right of the columns
    ASSERT_GE(list->FDataRows, 2);
    ASSERT_EQ(g.Row, 1);
    auto background = [&](int row) {
        if (row == 0) return Scheme(34);
        if (row == g.Row) return Scheme(64);  // selected-row background on
        return Scheme(row % 2 == 0 ? 63 : 17);
    };
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(g.Handle, &img));
    const int lastRow = list->FDataRows;
    for (int row = 0; row <= lastRow; ++row) {
        const TRect cell = g.CellRect(0, row);
        if (cell.bottom > img.height) break;
        const int y = (cell.top + cell.bottom) / 2;
        for (int x : {columnsEnd + 2, (columnsEnd + width) / 2, width - 1})
            EXPECT_EQ(img.Colour(x, y), background(row)) << "row " << row << " x " << x;
    }
    const int rowsEnd = g.CellRect(0, lastRow).bottom;
    if (rowsEnd + 2 < img.height) {
        EXPECT_EQ(img.Colour(width - 1, img.height - 1), Scheme(17));
    }

    // The repaint of one row (a quote change, a new selection) paints its
    // tail too, in the row's colour of the moment.
    const int row = 2;
    const std::vector<std::string> lines = Recorded(list, [&] { list->PaintRow(row, false); });
    bool tail = false;
    for (const std::string& line : lines) {
        int x1, y1, x2, y2;
        unsigned colour;
        if (std::sscanf(line.c_str(), "FillRect %d,%d %d,%d #%x", &x1, &y1, &x2, &y2, &colour) == 5 &&
            x1 >= columnsEnd - 1 && x2 >= width && FromHex(colour) == background(row))
            tail = true;
    }
    EXPECT_TRUE(tail) << "no fill from the last column to the right edge in the row's colour";
}

// The block tabs' captions are whole in the strip: inside their tab's
// width and clear of the strip's top and bottom edges, for short and long
// names and the market mark.
TEST_F(QuoteCells, TabCaptionsFitTheirTabsAndTheStrip)
{
    const uint32_t saved[] = {TabSet, TabSetLight, TabSetCaption, TabSetHot, TabSetHotLight, TabSetHotCaption, TabSetCol};
    TabSet = TabSetLight = TabSetHot = TabSetHotLight = 0x102030;
    TabSetCaption = TabSetHotCaption = 0x00FFFF;
    TabSetCol = 0x102030;
    TReport* list = Bank("9,1,6");
    for (const char* caption : {"上海期货交易所", "^大连商品期交所", "自选", "中国金融期交所市场板块"}) list->Tabs->Tabs->Add(caption);
    list->SetBounds(0, 0, 1400, 300);
    wintest::RunFor(10);
    wintest::Image bar;
    ASSERT_TRUE(wintest::GrabWindow(list->Tabs->Handle, &bar));
    const COLORREF ink = 0x00FFFF;
    for (int i = 0; i < list->Tabs->Tabs->Count; ++i) {
        RECT tab{};
        ASSERT_TRUE(list->Tabs->GetItemRect(i, &tab)) << i;
        ASSERT_LE(tab.right, bar.width) << i;
        int top = bar.height, bottom = -1, right = -1, n = 0;
        for (int y = 0; y < bar.height; ++y)
            for (int x = std::max<int>(tab.left, 0); x < tab.right; ++x)
                if (bar.Colour(x, y) == ink) {
                    ++n;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        EXPECT_GT(n, 40) << i << " " << list->Tabs->Tabs->Get(i).c_str();
        EXPECT_GT(top, 0) << i;                 // not cut at the top
        EXPECT_LT(bottom, bar.height - 1) << i;  // nor at the bottom
        EXPECT_LT(right, tab.right - 2) << i;    // nor at its right
    }
    TabSet = saved[0], TabSetLight = saved[1], TabSetCaption = saved[2], TabSetHot = saved[3];
    TabSetHotLight = saved[4], TabSetHotCaption = saved[5], TabSetCol = saved[6];
}

TEST_F(QuoteCells, ScrollBarsShowOnlyWhenRowsOrColumnsDoNotFit)
{
    TReport* small = Bank("1,6,7,8");
    small->UpdateVertScroll();
    small->UpdateHorzScroll();
    EXPECT_FALSE(small->Panel2->Visible);
    EXPECT_FALSE(small->Panel1->Visible);

    BigBlock(300);
    TReport* big = List({uint16_t(BlockId("大块"))});
    big->SetBounds(0, 0, 300, 400);
    big->Show();
    big->InitView();
    // The grid takes the list's size through posted messages: wait for it
    // (a fixed pause was too short on a busy machine).
    ASSERT_TRUE(wintest::RunUntil(
        [](void* p) {
            const int w = static_cast<TReport*>(p)->DrawGrid1->GetClientWidth();
            return w > 0 && w <= 300;
        },
        big, 5000));
    wintest::RunFor(10);
    TMsgDrawGrid& g = *big->DrawGrid1;
    big->UpdateVertScroll();
    const int rh = g.DefaultRowHeight;
    const int area = g.GetClientHeight() - rh;
    ASSERT_TRUE(big->Panel2->Visible);
    EXPECT_EQ(big->HeaderHeight(), rh);
    EXPECT_EQ(big->ScrollBar2->PageSize, area);
    // All rows plus the part of a row the page leaves over.
    EXPECT_EQ(big->ScrollBar2->Max, 300 * rh + (area - area / rh * rh) - 1);
    g.TopRow = 11;
    big->UpdateVertScroll();
    EXPECT_EQ(big->ScrollBar2->Position, 10 * rh);

    // Sideways: the page is the width right of the fixed columns, the
    // position the width of the columns scrolled past.
    big->UpdateHorzScroll();
    ASSERT_TRUE(big->Panel1->Visible);
    EXPECT_EQ(big->ScrollBar1->PageSize, g.GetClientWidth() - big->FixedColsWidth());
    g.LeftCol = g.FixedCols + 1;
    big->UpdateHorzScroll();
    ASSERT_EQ(g.LeftCol, g.FixedCols + 1);
    EXPECT_EQ(big->ScrollBar1->Position, g.ColWidths[g.FixedCols]);
}

// Rows of the fixture's instruments with their block positions.
std::vector<ReportRow> Rows(const std::vector<std::pair<STKPTR, uint16_t>>& list)
{
    std::vector<ReportRow> rows;
    for (const auto& [s, position] : list) {
        ReportRow r{};
        r.market = s.market;
        r.type = s.type;
        r.index = s.index;
        r.position = position;
        rows.push_back(r);
    }
    return rows;
}

TEST_F(QuoteCells, LocalSortsBySequenceAndByMarketThenCode)
{
    kb_fixture::KbTables::AddStock(sh, {"zz999", "末尾"});
    const STKPTR a(sh->marketIndex, 0, 0), b(sh->marketIndex, 0, 1), z(sh->marketIndex, 0, 4), cu(sf->marketIndex, 0, 0);
    std::vector<ReportRow> rows = Rows({{b, 2}, {a, 0}, {cu, 3}, {z, 1}});
    auto order = [&] {
        std::string s;
        for (const ReportRow& r : rows) s += std::string(GetStockInfo(r.ToStkPtr())->code) + " ";
        return s;
    };
    SortRowsBySequence(rows.data(), int32_t(rows.size()), true);
    EXPECT_EQ(order(), "600000 zz999 600036 cu2101 ");
    SortRowsBySequence(rows.data(), int32_t(rows.size()), false);
    EXPECT_EQ(order(), "cu2101 600036 zz999 600000 ");
    // Market index first: "zz999" of the first market before "cu2101".
    SortRowsByCode(rows.data(), int32_t(rows.size()), true);
    EXPECT_EQ(order(), "600000 600036 zz999 cu2101 ");
    SortRowsByCode(rows.data(), int32_t(rows.size()), false);
    EXPECT_EQ(order(), "cu2101 zz999 600036 600000 ");

    // Through the list: the sequence column restores block order.
    TReport* list = Bank("0,1,6");
    list->FSortDown = 0;
    list->attr.sortColumn = 0;
    list->SortRows(false);
    EXPECT_EQ(Codes(list), "600000|601398|600036|");
    list->FSortDown = 1;
    list->SortRows(false);
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    EXPECT_EQ(list->FindRow(STKPTR(sh->marketIndex, 0, 0)), 2);
}

TEST_F(QuoteCells, TheCodeSortKeepsInstrumentsOfDifferentTypesWithTheSameCodeApart)
{
    // An index of the first market that shares its code with a stock there.
    kb_fixture::KbTables::AddStock(sh, {"600000", "同码指数"});
    const uint16_t twin = uint16_t(sh->stockCount - 1);
    sh->stocks[twin].type = 1;
    const STKPTR stock(sh->marketIndex, 0, 0), other(sh->marketIndex, 0, 1), index(sh->marketIndex, 1, twin);
    for (const bool down : {false, true}) {
        std::vector<ReportRow> rows = Rows({{index, 0}, {other, 1}, {stock, 2}});
        SortRowsByCode(rows.data(), int32_t(rows.size()), down);
        std::string order;
        for (const ReportRow& r : rows) {
            const STKINFO* info = GetStockInfo(r.ToStkPtr());
            order += std::string(info->code) + "/" + std::to_string(int(info->type)) + " ";
        }
        // Type before code: the two "600000" rows never stand together.
        EXPECT_EQ(order, down ? "600000/0 600036/0 600000/1 " : "600000/1 600036/0 600000/0 ");
    }
}

TEST_F(QuoteCells, KeySortsPutTheSentinelLastInBothDirections)
{
    std::vector<std::pair<STKPTR, uint16_t>> members;
    for (uint16_t i = 0; i < 4; ++i) members.push_back({STKPTR(sh->marketIndex, 0, i), i});
    for (const bool down : {true, false}) {
        std::vector<ReportRow> rows = Rows(members);
        const double none = SortSentinel(down);
        std::vector<double> keys{2.0, none, -3.0, 7.5};
        SortRowsByKeys(rows.data(), keys.data(), 4, down);
        EXPECT_EQ(keys[3], none);
        if (down)
            EXPECT_EQ(keys, (std::vector<double>{7.5, 2.0, -3.0, none}));
        else
            EXPECT_EQ(keys, (std::vector<double>{-3.0, 2.0, 7.5, none}));
        // The rows moved with their keys.
        EXPECT_EQ(int(rows[down ? 0 : 2].index), 3);
    }
    for (auto [column, sent] : {std::pair{22, 7}, {23, 10}, {54, 10}, {55, 10}, {56, 10}, {58, 10}, {6, 6}, {21, 21}})
        EXPECT_EQ(RankingRequestColumn(column), sent) << column;
}

// A ranking reply of 12-byte records {key, index, i32 a, i32 b} or 8-byte
// records {key, index, i32 a}.
std::string Record(uint16_t key, uint16_t index, int32_t a, std::optional<int32_t> b = std::nullopt)
{
    std::string r(b ? 12 : 8, '\0');
    std::memcpy(&r[0], &key, 2);
    std::memcpy(&r[2], &index, 2);
    std::memcpy(&r[4], &a, 4);
    if (b) std::memcpy(&r[8], &*b, 4);
    return r;
}

TEST_F(QuoteCells, ARankingReplyOrdersTheRowsAndUnreadRowsEndLast)
{
    TMarketData* m = BigBlock(400);
    for (uint16_t i = 0; i < 400; ++i) m->stocks[i].priceDivisor = 100;
    TReport* list = List({uint16_t(BlockId("大块"))});
    list->InitView();
    ASSERT_EQ(list->FDataRows, 400);
    list->attr.sortColumn = 6;
    list->FSortDown = 1;
    // 320 records, the last price rising with the member; record 5 names
    // another instrument and is not used.
    std::string reply;
    for (uint16_t i = 0; i < 320; ++i) reply += Record(3000, i == 5 ? 399 : i, 1000 + i);
    const std::string path = tree.Path("reply.tmp");
    WriteBytes(path, reply);
    list->FSelectFirst = 1;
    list->LoadRankingReply(path.c_str());
    ASSERT_EQ(list->FDataRows, 400);
    EXPECT_EQ(list->RowStock(0).index, 319);
    EXPECT_EQ(list->RowStock(1).index, 318);
    for (int32_t j = 0; j < 319; ++j) EXPECT_GT(list->FSortKeys[j], 0) << j;
    std::set<uint16_t> last;
    for (int32_t j = 319; j < 400; ++j) {
        EXPECT_EQ(list->FSortKeys[j], SortSentinel(true)) << j;
        last.insert(list->RowStock(j).index);
    }
    EXPECT_EQ(last.size(), 81u);
    EXPECT_TRUE(last.count(5) && last.count(320) && last.count(399));
    EXPECT_EQ(list->currentRow, 1);
    EXPECT_EQ(list->FSelectFirst, 0);
    std::filesystem::remove(path);
}

TEST_F(QuoteCells, ChangeRankingsAndTheOptionPricesOfAReply)
{
    // 涨跌 rising first the other way round: the largest falls first, rows
    // without a price last.
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    for (uint16_t i = 0; i < sh->stockCount; ++i) sh->stocks[i].priceDivisor = 100;
    // Members: 600036 (1), 601398 (3), 600000 (0).
    list->attr.sortColumn = 10;
    list->FSortDown = 0;
    const std::string path = tree.Path("reply.tmp");
    WriteBytes(path, Record(1000, 1, 950, 1000) + Record(1000, 3, 0, 1000) + Record(1000, 0, 900, 1000));
    list->LoadRankingReply(path.c_str());
    EXPECT_EQ(Codes(list), "600000|600036|601398|");

    // Column 14: the change less that of the row's own exchange's index
    // (the reply's first record Shanghai's, +5%, the second Shenzhen's, +2%).
    list->attr.sortColumn = 14;
    for (const auto& [key, strength] : {std::pair<uint16_t, double>{1000, 10.0 - 5.0}, {1001, 10.0 - 2.0}}) {
        sh->marketKey = key;
        WriteBytes(path, Record(1000, 0, 1050, 1000) + Record(1001, 0, 1020, 1000) + Record(key, 1, 1100, 1000) +
                             Record(key, 3, 1100, 1000) + Record(key, 0, 1100, 1000));
        list->LoadRankingReply(path.c_str());
        for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(list->FSortKeys[j], strength, 1e-9) << key << " " << j;
    }
    sh->marketKey = 1000;

    // Column 14 outside the two stock exchanges: every key 0.
    sh->marketKey = 1002;
    WriteBytes(path, Record(1000, 0, 1, 1) + Record(1001, 0, 1, 1) + Record(1002, 1, 950, 1000) +
                         Record(1002, 3, 990, 1000) + Record(1002, 0, 900, 1000));
    list->LoadRankingReply(path.c_str());
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(list->FSortKeys[j], 0.0) << j;
    sh->marketKey = 1000;

    // Column 75: a non-zero last price goes into the named option's quote,
    // a zero one changes nothing.
    list->attr.sortColumn = 75;
    STKREAL& named = Quote(sh, "600036");
    STKREAL& other = Quote(sh, "601398");
    named.last = 111;
    other.last = 222;
    other.prevSettle = 333;
    WriteBytes(path, Record(1000, 1, 1234, 0) + Record(1000, 3, 0, 444) + Record(1000, 1, 999, 999));
    list->LoadRankingReply(path.c_str());
    EXPECT_EQ(int(named.last), 1234);
    EXPECT_EQ(int(other.last), 222);
    EXPECT_EQ(int(other.prevSettle), 444);
    // The third record names 600036, not the row's 600000: nothing written.
    EXPECT_EQ(int(Quote(sh, "600000").last), 0);
    EXPECT_EQ(int(Quote(sh, "600000").prevSettle), 0);
    std::filesystem::remove(path);
}

TEST_F(QuoteCells, AVolatilityOrDeltaTheServerCouldNotImplySortsLast)
{
    // The server sends NaN for an option's volatility and delta when its
    // price implies none: such a row keeps the sentinel, both directions.
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    for (const char* code : {"600000", "600036", "601398"})
        ASSERT_NE(OptionsDataCenter::GetCenter()->AddRecord(Stock(sh, code), 1000, 110), nullptr);
    auto record = [](uint16_t index, double v) {
        std::string r(12, '\0');
        const uint16_t key = 1000;
        std::memcpy(&r[0], &key, 2);
        std::memcpy(&r[2], &index, 2);
        std::memcpy(&r[4], &v, 8);
        return r;
    };
    // Members: 600036 (1), 601398 (3), 600000 (0).
    const std::string path = tree.Path("reply.tmp");
    for (int32_t column : {84, 85, 86})
        for (int down : {1, 0}) {
            list->attr.sortColumn = column;
            list->FSortDown = down;
            WriteBytes(path, record(1, 0.5) + record(3, std::nan("")) + record(0, 0.25));
            list->LoadRankingReply(path.c_str());
            EXPECT_EQ(Codes(list), down ? "600036|600000|601398|" : "600000|600036|601398|") << column;
            EXPECT_EQ(list->FSortKeys[2], SortSentinel(down != 0)) << column;
        }
    std::filesystem::remove(path);
}

}  // namespace
