// The option board following the market and painting itself: pushed
// quotes through Notify, the change highlight of the timer, sort-data reply
// files in the user's ranking folder, and the pixels of real offscreen
// grids under a theme whose every colour is told apart.
#include "option_board_fixture.h"

#include "foundation/packtime.h"
#include "marketdata/market_info.h"
#include "network/info_replies.h"
#include "options/option_lookup.h"
#include "platform/files/fileapi.h"
#include "views/column_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace option_board_fixture;

COLORREF Theme(int n) { return COLORREF(uint32_t(ThemeColors[n - 1])); }
constexpr COLORREF kMarker = RGB(1, 2, 3);
constexpr COLORREF kYellow = RGB(255, 255, 0);

class OptionBoardLive : public OptionBoard {
protected:
    void SetUp() override
    {
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        // Every theme colour its own, none of them yellow or the marker.
        for (int n = 1; n <= THEME_COLOR_COUNT; ++n) ThemeColors[n - 1] = int32_t(RGB(n * 3, 255 - n * 3, (n * 37) % 256));
        savedFlags = SelectedRowFlags;
        SelectedRowFlags = 0;
        OptionBoard::SetUp();
        InstallOptionMeasures();
        // The underlying at 3800: the 3700 call and the 3900 put are in the
        // money, the 3800 call at it, the 3700 put out of it.
        Q(Sh(0)).last = 380000;
        Q(Sh(0)).prevClose = 370000;
    }
    void TearDown() override
    {
        OptionBoard::TearDown();
        SetOptionMeasureLookup(OptionMeasureLookup{});
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        SelectedRowFlags = savedFlags;
    }

    static STKREAL& Q(const STKPTR& s) { return MarketTable[s.market]->reals[s.index]; }
    static void SetLimits(const STKPTR& s, int32_t up, int32_t down)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(&Q(s)) + 24, &up, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(&Q(s)) + 28, &down, 4);
    }

    // A board with its timer stopped: the tests tick it themselves.
    TReportTStl* Live(const STKPTR& s, int width = 2000, int height = 500)
    {
        TReportTStl* b = Board(s, width, height);
        b->Timer1->Enabled = false;
        return b;
    }
    static int ColumnOf(TReportTStl* b, int32_t id)
    {
        for (int i = 0; i < b->columnCount; ++i)
            if (b->columnIds[i] == id) return i;
        return -1;
    }
    static int RowOf(TReportTStl* b, int32_t strike)
    {
        auto it = std::find(b->rowStrikes.begin(), b->rowStrikes.end(), strike);
        return it == b->rowStrikes.end() ? -1 : int(it - b->rowStrikes.begin()) + 1;
    }
    // Paints every grid now.
    static void Paint(TReportTStl* b)
    {
        for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) {
            g->Invalidate();
            UpdateWindow(g->Handle);
        }
        b->Invalidate();
        UpdateWindow(b->Handle);
    }
    static COLORREF Pixel(TWinControl* w, int x, int y)
    {
        HDC dc = GetDC(w->Handle);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w->Handle, dc);
        return c;
    }
    // The background of a cell: a pixel near its top-left corner, away
    // from the right-aligned text.
    static COLORREF Back(TMsgDrawGrid* g, int col, int row)
    {
        const TRect r = g->CellRect(col, row);
        return Pixel(g, r.left + 2, r.top + 3);
    }
    static int Count(TWinControl* w, const RECT& r, COLORREF colour)
    {
        HDC dc = GetDC(w->Handle);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
        ReleaseDC(w->Handle, dc);
        return n;
    }
    static int CountInCell(TMsgDrawGrid* g, int col, int row, COLORREF colour)
    {
        const TRect r = g->CellRect(col, row);
        return Count(g, RECT{r.left, r.top, r.right, r.bottom}, colour);
    }
    static void Scribble(TWinControl* w)
    {
        HDC dc = GetDC(w->Handle);
        RECT all{0, 0, w->ClientWidth, w->ClientHeight};
        HBRUSH brush = CreateSolidBrush(kMarker);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(w->Handle, dc);
    }
    static int RowMarkers(TMsgDrawGrid* g, int row)
    {
        const TRect first = g->CellRect(0, row);
        return Count(g, RECT{0, first.top, g->ClientWidth, first.bottom}, kMarker);
    }

    int32_t savedColours[THEME_COLOR_COUNT] = {};
    int32_t savedFlags = 0;
};

// ---- sort replies ----

struct Reply {
    std::string bytes;
    Reply& Key(const STKPTR& s)
    {
        const uint16_t key = uint16_t(MarketTable[s.market]->marketKey), index = s.index;
        bytes.append(reinterpret_cast<const char*>(&key), 2);
        bytes.append(reinterpret_cast<const char*>(&index), 2);
        return *this;
    }
    Reply& I(int32_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Reply& D(double v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 8);
        return *this;
    }
};

std::string ReplyPath(int number) { return RankingFolder() + std::to_string(number) + ".tmp"; }
void WriteReply(int number, const Reply& r) { ASSERT_TRUE(ReplaceFileBytesA(ReplyPath(number).c_str(), r.bytes.data(), r.bytes.size())); }
bool ReplyExists(int number) { return GetFileAttributesA(ReplyPath(number).c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(OptionBoardLive, SortRepliesOrderTheStrikesByTheirKeys)
{
    // IO1505: 3700 call (3) and put (2), 3800 call (0), 3900 put (4).
    TReportTStl* b = Live(Opt(0));
    ASSERT_EQ(b->rowStrikes, (std::vector<int32_t>{3700, 3800, 3900}));
    ASSERT_FALSE(RankingFolder().empty());
    TMarketData* zjs = MarketTable[1];
    MKTTYPE& type = zjs->info.types[GetStockInfo(Opt(2))->type];
    type.minutesPerDay = 240;
    type.elapsedMinutes = 119;
    const STKPTR c3700 = Opt(3), c3800 = Opt(0), p3700 = Opt(2), p3900 = Opt(4);
    const Reply references = Reply().Key(Sh(0)).I(105).I(100).Key(Sh(1)).I(110).I(100);
    struct Case {
        const char* what;
        int32_t column, side;
        bool descending;
        Reply reply;
        std::vector<int32_t> strikes;
        std::vector<double> keys;
        int16_t marketKey = 2300;
    } cases[] = {
        {"price descending", 6, 0, true, Reply().Key(c3700).I(120).Key(c3800).I(150), {3800, 3700, 3900}, {150, 120, -1e15}},
        {"price ascending", 6, 0, false, Reply().Key(c3700).I(120).Key(c3800).I(150), {3700, 3800, 3900}, {120, 150, 1e15}},
        {"change descending: no data last", 11, 0, true, Reply().Key(c3700).I(0).I(100).Key(c3800).I(110).I(100),
         {3800, 3700, 3900}, {10, -1e15, -1e15}},
        {"change ascending: no data last", 11, 0, false, Reply().Key(c3700).I(0).I(100).Key(c3800).I(110).I(100),
         {3800, 3700, 3900}, {10, 1e15, 1e15}},
        {"volume ratio of the puts", 13, 1, false, Reply().Key(p3700).D(100).D(0.001).Key(p3900).D(100).D(50),
         {3900, 3700, 3800}, {240.0 * 100 / 50 / 120, 1e15, 1e15}},
        {"strength in another market", 14, 0, true,
         Reply(references).Key(c3700).I(120).I(100).Key(c3800).I(0).I(100), {3700, 3800, 3900}, {20, -1e15, -1e15}},
        {"strength less the first reference", 14, 0, true,
         Reply(references).Key(c3700).I(120).I(100).Key(c3800).I(0).I(100), {3700, 3800, 3900}, {15, -1e15, -1e15},
         1000},
        {"strength less the second reference", 14, 0, true,
         Reply(references).Key(c3700).I(120).I(100).Key(c3800).I(118).I(100), {3700, 3800, 3900}, {10, 8, -1e15},
         1001},
        {"a short last record keeps the default", 6, 0, true, Reply().Key(c3700).I(120).Key(c3800), {3700, 3800, 3900},
         {120, -1e15, -1e15}},
        {"a volatility the price does not give (NaN) keeps the default", 85, 0, false,
         Reply().Key(c3700).D(std::nan("")).Key(c3800).D(20.5), {3800, 3700, 3900}, {20.5, 1e15, 1e15}},
        {"a delta the price does not give (NaN) keeps the default", 86, 0, true,
         Reply().Key(c3700).D(0.5).Key(c3800).D(std::nan("")), {3700, 3800, 3900}, {0.5, -1e15, -1e15}},
    };
    for (const Case& k : cases) {
        zjs->marketKey = k.marketKey;
        b->pendingSortColumn = k.column;
        b->pendingSortSide = k.side;
        b->pendingDescending = k.descending ? 1 : 0;
        b->repositionMode = 2;
        WriteReply(1, k.reply);
        b->ApplySortReply(ReplyPath(1).c_str());
        EXPECT_EQ(b->rowStrikes, k.strikes) << k.what;
        EXPECT_EQ(std::vector<double>(b->sortKeys, b->sortKeys + 3), k.keys) << k.what;
        EXPECT_EQ(b->sortColumn, k.column) << k.what;
        EXPECT_EQ(b->sortSide, k.side) << k.what;
    }
    zjs->marketKey = 2300;

    // The rapid change goes into the quote record as a float, 0 without a
    // reference.
    float stored = 99.0f;
    std::memcpy(Q(c3800).field74, &stored, 4);
    b->pendingSortColumn = 21;
    b->pendingSortSide = 0;
    WriteReply(1, Reply().Key(c3700).I(110).I(100).Key(c3800).I(120).I(0));
    b->ApplySortReply(ReplyPath(1).c_str());
    std::memcpy(&stored, Q(c3700).field74, 4);
    EXPECT_FLOAT_EQ(stored, 10.0f);
    std::memcpy(&stored, Q(c3800).field74, 4);
    EXPECT_EQ(stored, 0.0f);

    // The measures take the reply's last price and previous settlement
    // (a 0 leaves the quote's own); the real leverage stores the delta.
    for (int32_t column : {75, 82, 83, 87}) {
        Q(c3700).last = 1;
        Q(c3700).prevSettle = 2;
        Q(c3800).last = 3;
        Q(c3800).prevSettle = 4;
        b->pendingSortColumn = column;
        b->pendingDescending = 1;
        Reply r;
        r.Key(c3700).I(150).I(140);
        if (column == 87) r.D(0.5);
        r.Key(c3800).I(0).I(0);
        if (column == 87) r.D(0.25);
        WriteReply(1, r);
        b->ApplySortReply(ReplyPath(1).c_str());
        EXPECT_EQ(Q(c3700).last, 150) << column;
        EXPECT_EQ(Q(c3700).prevSettle, 140) << column;
        EXPECT_EQ(Q(c3800).last, 3) << column;
        EXPECT_EQ(Q(c3800).prevSettle, 4) << column;
        if (column == 87) {
            EXPECT_EQ(OptionsDataCenter::GetCenter()->GetOptionsData(c3700)->delta, 0.5);
            EXPECT_EQ(OptionsDataCenter::GetCenter()->GetOptionsData(c3800)->delta, 0.25);
        }
        double expected = 0;
        const bool measured = column == 75   ? calc->CalcTimeValue(c3700, &expected) && expected > 0
                              : column == 82 ? calc->CalcLeverage(c3700, &expected)
                              : column == 83 ? calc->CalcPremiumRate(c3700, &expected)
                                             : calc->CalcRealLeverage(c3700, &expected);
        const int row = RowOf(b, 3700);
        ASSERT_GE(row, 1);
        EXPECT_EQ(b->sortKeys[row - 1], measured ? expected : -1e15) << column;
    }
}

TEST_F(OptionBoardLive, ReplyMessagesReadOnlyTheLatestAndDeleteEveryFile)
{
    TReportTStl* b = Live(Opt(0));
    const STKPTR c3700 = Opt(3), c3800 = Opt(0);
    const Reply reply = Reply().Key(c3700).I(120).Key(c3800).I(150);
    b->pendingSortColumn = 6;
    b->pendingSortSide = 0;
    b->pendingDescending = 1;
    b->requestSerial = 5;

    // A reply to an older request: deleted unread.
    WriteReply(7, reply);
    SendMessageA(b->Handle, WM_RANKING_READY, 7, 4);
    EXPECT_FALSE(ReplyExists(7));
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3700, 3800, 3900}));
    // The latest: read, then deleted.
    WriteReply(8, reply);
    SendMessageA(b->Handle, WM_RANKING_READY, 8, 5);
    EXPECT_FALSE(ReplyExists(8));
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3800, 3700, 3900}));

    // A column without a record layout, or a contract without an instrument
    // record halfway: the order stays whole and the file goes.
    b->pendingSortColumn = 22;
    b->pendingDescending = 0;
    WriteReply(9, reply);
    SendMessageA(b->Handle, WM_RANKING_READY, 9, 5);
    EXPECT_FALSE(ReplyExists(9));
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3800, 3700, 3900}));

    b->pendingSortColumn = 6;
    const uint16_t kept = b->rows.at(3800).call.index;
    b->rows.at(3800).call.index = 60000;
    WriteReply(10, reply);
    SendMessageA(b->Handle, WM_RANKING_READY, 10, 5);
    EXPECT_FALSE(ReplyExists(10));
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3800, 3700, 3900}));
    b->rows.at(3800).call.index = kept;

    // A file that cannot be read changes nothing.
    SendMessageA(b->Handle, WM_RANKING_READY, 11, 5);
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3800, 3700, 3900}));
}

TEST(OptionBoardOrder, KeySortTable)
{
    std::mt19937 random(7);
    auto keysOf = [&](int kind, int n) {
        std::vector<double> k(size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            k[size_t(i)] = kind == 0 ? i : kind == 1 ? n - i : double(std::uniform_int_distribution<int>(0, 999)(random));
        return k;
    };
    for (int n : {0, 1, 7, OPTION_BOARD_SORT_ROOM})
        for (int kind : {0, 1, 2})
            for (bool descending : {false, true}) {
                const std::vector<double> original = keysOf(kind, n);
                std::vector<double> keys = original;
                std::vector<int32_t> strikes(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) strikes[size_t(i)] = i;
                SortStrikesByKeys(strikes, keys.data(), n, descending);
                std::vector<double> sorted = original;
                std::sort(sorted.begin(), sorted.end());
                if (descending) std::reverse(sorted.begin(), sorted.end());
                EXPECT_EQ(keys, sorted) << n << " " << kind << " " << descending;
                // Each strike moved with its key.
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(keys[size_t(i)], original[size_t(strikes[size_t(i)])]) << n << " " << kind;
            }
    std::vector<double> equal(OPTION_BOARD_SORT_ROOM, 3.0);
    std::vector<int32_t> strikes(equal.size());
    for (size_t i = 0; i < strikes.size(); ++i) strikes[i] = int32_t(i);
    for (bool descending : {false, true}) {
        SortStrikesByKeys(strikes, equal.data(), int32_t(equal.size()), descending);
        EXPECT_TRUE(std::is_sorted(strikes.begin(), strikes.end()));
    }
}

// ---- Notify ----

TEST_F(OptionBoardLive, QuotesRepaintOnlyTheirVisibleRow)
{
    // IO1507: 30 strikes, about ten in view.
    TReportTStl* b = Live(Wide(0, false), 2000, 260);
    ASSERT_EQ(b->rowStrikes.size(), size_t(kWideStrikes));
    const int visible = b->DrawGrid1->VisibleRowCount;
    ASSERT_LT(visible + 2, kWideStrikes);
    const int last = ColumnOf(b, 6);
    ASSERT_GE(last, 0);

    // Out of view: nothing stored, nothing painted.
    Scribble(b->DrawGrid1);
    b->Notify(NOTIFY_DATA, Wide(25, false), 0, 0x01);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->rows.at(5000 + 100 * 25).call.rowData, 0u);
    EXPECT_EQ(RowMarkers(b->DrawGrid1, 2), RowMarkers(b->DrawGrid1, 3));
    EXPECT_GT(RowMarkers(b->DrawGrid1, 2), 0);

    // Flags 0: the row's changed cell is repainted, unhighlighted; the
    // others stay.
    Q(Wide(2, false)).last = 4321;
    b->Notify(NOTIFY_DATA, Wide(2, false), 0, 0);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->rows.at(5200).call.rowData, 0u);
    EXPECT_NE(Back(b->DrawGrid1, last, 3), kMarker);
    EXPECT_NE(Back(b->DrawGrid1, last, 3), Theme(25));
    EXPECT_GT(RowMarkers(b->DrawGrid1, 2), 0);

    // A last-price change: stored with the tick and shown filled at once,
    // on the put's side only.
    b->changeTick = 42;
    Scribble(b->DrawGrid2);
    b->Notify(NOTIFY_DATA, Wide(2, true), 0, 0x01);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->rows.at(5200).put.rowData, 0x01u);
    EXPECT_EQ(b->rows.at(5200).put.rowState, 42);
    EXPECT_EQ(Back(b->DrawGrid2, last, 3), Theme(25));
    EXPECT_GT(RowMarkers(b->DrawGrid2, 2), 0);
}

TEST_F(OptionBoardLive, TheUnderlyingAndOptionDataRefreshTheBoardOrItsHeader)
{
    TReportTStl* b = Live(Opt(0));
    Paint(b);
    // The cycle repaints the header's quote part, right of the class and
    // month lists, and leaves the lists' part (the lists would repaint too).
    const int quotes = b->XPComboBox1->Left + b->XPComboBox1->Width + 2;
    // Bit 0 on the underlying: stored; nothing is invalidated, the paint
    // cycle repaints what moves with it and the header.
    for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) ValidateRect(g->Handle, nullptr);
    b->changeTick = 9;
    Scribble(b);
    b->Notify(NOTIFY_DATA, Sh(0), 0, 0x01);
    EXPECT_EQ(b->underlyingRow.rowData, 0x01u);
    EXPECT_EQ(b->underlyingRow.rowState, 9);
    RECT update{};
    for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) EXPECT_FALSE(GetUpdateRect(g->Handle, &update, FALSE));
    EXPECT_TRUE(b->ChangesCycle->Pending());
    EXPECT_EQ(Pixel(b, quotes, 2), kMarker);
    b->ChangesCycle->Flush();
    EXPECT_EQ(Pixel(b, quotes, 2), Theme(68));
    EXPECT_EQ(Pixel(b, 2, 2), kMarker);

    // Option data with the expiry day the header shows: no header repaint;
    // another day: the header is painted in the cycle.
    const PACKTIME shown = MakePackTime(2015, 5, 15);
    OptionsDataCenter::GetCenter()->SetExpiryDate(Opt(0), shown | (10 << 6));
    b->boardExpiry = shown;
    Scribble(b);
    b->Notify(NOTIFY_DATA, Opt(0), 0, 0x10000);
    b->ChangesCycle->Flush();
    EXPECT_EQ(Pixel(b, quotes, 2), kMarker);
    b->boardExpiry = MakePackTime(2015, 6, 19);
    b->Notify(NOTIFY_DATA, Opt(0), 0, 0x10000);
    b->ChangesCycle->Flush();
    EXPECT_EQ(Pixel(b, quotes, 2), Theme(68));
    // The header took the series' expiry again.
    PACKTIME series = 0;
    ASSERT_TRUE(calc->GetSeriesExpiryDate("IO", "IO1505", &series));
    EXPECT_EQ(b->boardExpiry, series);
    // A quote of the underlying without its price bit repaints the header.
    Scribble(b);
    b->Notify(NOTIFY_DATA, Sh(0), 0, 0x80);
    b->ChangesCycle->Flush();
    EXPECT_EQ(Pixel(b, quotes, 2), Theme(68));
}

TEST_F(OptionBoardLive, ReloadZoomAndPeriodicRefresh)
{
    TReportTStl* b = Live(Opt(2));
    // A reload of the option market keeps a contract still in the series.
    b->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), 1, 0);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-P-3700");
    // One that left it gives way to the series' first.
    b->attr.stock = Opt(5);
    b->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), 1, 0);
    EXPECT_EQ(Code(b->attr.stock), "IO1505-C-3800");
    EXPECT_EQ(Selected(b->XPComboBox1), "IO1505");
    // A market of another kind: nothing.
    b->attr.stock = Opt(5);
    b->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), 0, 0);
    EXPECT_EQ(Code(b->attr.stock), "IO1506-C-4000");
    b->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), 1, 0);

    // Zoom steps stop at 1 and 10; a step remakes the fonts.
    auto height = [&] {
        LOGFONTA f{};
        GetObjectA(b->fontText, sizeof f, &f);
        return f.lfHeight;
    };
    b->attr.fontStep = 1;
    b->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(b->attr.fontStep, 1);
    const LONG small = height();
    b->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(b->attr.fontStep, 2);
    EXPECT_EQ(height(), small - 1);
    b->attr.fontStep = 10;
    b->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(b->attr.fontStep, 10);

    // The periodic refresh sorts again in mode 3 by the current order;
    // other values of a do nothing.
    b->sortSide = 2;
    b->sortDescending = 1;
    const int32_t serial = b->requestSerial;
    b->Notify(NOTIFY_REFRESH, STKPTR(), 0, 0);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->requestSerial, serial);
    // Sorted in the cycle, once however many refreshes came before it.
    for (int i = 0; i < 3; ++i) b->Notify(NOTIFY_REFRESH, STKPTR(), 1, 0);
    EXPECT_EQ(b->requestSerial, serial);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->requestSerial, serial + 1);
    EXPECT_EQ(b->repositionMode, 3);
    EXPECT_EQ(b->pendingSortSide, 2);
    EXPECT_EQ(b->rowStrikes, (std::vector<int32_t>{3900, 3800, 3700}));
    // The selection follows the view's contract to its new row.
    EXPECT_EQ(Code(b->attr.stock), "IO1505-C-3800");
    EXPECT_EQ(b->selectedRow, 2);
}

// ---- the change highlight ----

TEST_F(OptionBoardLive, HighlightAgesWithTheTickAndIsRepaintedPlainOnce)
{
    TReportTStl* b = Live(Opt(0));
    b->changeTick = 64999;
    b->Timer1Timer(nullptr);
    EXPECT_EQ(b->changeTick, 0);

    BLKSTKPTR half{};
    half.rowData = 0x08;
    half.rowState = 64995;
    b->changeTick = 10;
    EXPECT_TRUE(b->IsChangeFresh(half));
    EXPECT_TRUE(b->IsColumnChanged(25, half));
    EXPECT_FALSE(b->IsColumnChanged(26, half));
    EXPECT_FALSE(b->IsColumnChanged(22, half));
    b->changeTick = 11;
    EXPECT_FALSE(b->IsChangeFresh(half));
    EXPECT_EQ(half.rowData, 0u);

    // The timer repaints a half the tick it went stale, and only then.
    const int row = RowOf(b, 3700);
    BLKSTKPTR& call = b->rows.at(3700).call;
    call.rowData = 0x01;
    call.rowState = 100;
    b->changeTick = 114;
    Paint(b);
    Scribble(b->DrawGrid1);
    b->Timer1Timer(nullptr);  // 115: still fresh
    EXPECT_EQ(call.rowData, 0x01u);
    EXPECT_GT(RowMarkers(b->DrawGrid1, row), 0);
    b->Timer1Timer(nullptr);  // 116: stale
    EXPECT_EQ(call.rowData, 0u);
    EXPECT_EQ(RowMarkers(b->DrawGrid1, row), 0);
    EXPECT_NE(Back(b->DrawGrid1, ColumnOf(b, 6), row), Theme(25));
    Scribble(b->DrawGrid1);
    b->Timer1Timer(nullptr);
    EXPECT_GT(RowMarkers(b->DrawGrid1, row), 0);
}

// Each column's change flag is its own: a quote that changed one cell
// lights that cell alone, on both sides of the board. The unit form over
// every column id, then the painted cells of a board with inverted display
// (every flashing cell filled) for each flag in turn.
TEST_F(OptionBoardLive, EachChangeFlagLightsItsOwnColumnAlone)
{
    const struct {
        int32_t id;
        uint32_t bit;
    } flags[] = {{6, 0x01}, {24, 0x02}, {25, 0x08}, {26, 0x10}, {28, 0x20}, {29, 0x40}, {7, 0x80}};
    TReportTStl* b = Live(Opt(0));
    b->changeTick = 10;
    for (const auto& f : flags) {
        BLKSTKPTR half{};
        half.rowState = 10;
        for (int32_t id = 0; id < 100; ++id) {
            half.rowData = f.bit;
            const bool own = id == f.id;
            EXPECT_EQ(b->IsColumnChanged(id, half), own) << "column " << id << " with the flag of " << f.id;
            // Every other flag set: this column stays plain.
            half.rowData = 0xFF & ~f.bit;
            if (own) {
                EXPECT_FALSE(b->IsColumnChanged(id, half)) << "column " << id << " without its flag";
            }
        }
    }

    b->invertDisplay = 1;
    const int row = RowOf(b, 3700);
    ASSERT_GE(row, 1);
    TStlStk& strike = b->rows.at(3700);
    int shown = 0;
    for (const auto& f : flags) {
        for (int side = 0; side < 2; ++side) {
            TMsgDrawGrid* grid = side == 0 ? b->DrawGrid1 : b->DrawGrid2;
            BLKSTKPTR& lit = side == 0 ? strike.call : strike.put;
            BLKSTKPTR& other = side == 0 ? strike.put : strike.call;
            lit.rowData = f.bit;
            lit.rowState = b->changeTick;
            other.rowData = 0;
            Paint(b);
            for (const auto& g : flags) {
                const int col = ColumnOf(b, g.id);
                if (col < 0) continue;
                if (g.id == f.id && side == 0) ++shown;
                EXPECT_EQ(Back(grid, col, row) == Theme(25), g.id == f.id)
                    << "column " << g.id << " with the flag of " << f.id << " on side " << side;
                EXPECT_NE(Back(side == 0 ? b->DrawGrid2 : b->DrawGrid1, col, row), Theme(25))
                    << "the other side's column " << g.id;
            }
        }
    }
    EXPECT_GE(shown, 5) << "the board shows most flashing columns";
}

// ---- the paint cycle ----

// The pixels of a side grid's data rows, row by row.
std::vector<COLORREF> RowsPicture(TMsgDrawGrid* g, int rows)
{
    const TRect first = g->CellRect(0, 1), last = g->CellRect(0, rows);
    std::vector<COLORREF> picture;
    HDC dc = GetDC(g->Handle);
    for (int y = first.top; y < last.bottom; ++y)
        for (int x = 0; x < g->ClientWidth; ++x) picture.push_back(GetPixel(dc, x, y));
    ReleaseDC(g->Handle, dc);
    return picture;
}

class OptionBoardCycle : public OptionBoardLive {
protected:
    // A board showing the measures that move with the underlying between
    // quote columns.
    TReportTStl* MeasuresBoard(const STKPTR& s)
    {
        WriteBytes(tree.Path("user/Setting.ini"),
                   "[OpCTableDef]\r\nCount=8\r\nId=6,9,74,10,75,82,25,7\r\nColWidth=8,12,8,8,8,8,8,8\r\n");
        TReportTStl* b = Live(s);
        b->invertDisplay = 1;
        EXPECT_GE(ColumnOf(b, 74), 0);
        Paint(b);
        return b;
    }
    // The data columns of the row that are no longer marked, by side.
    static std::vector<int> Repainted(TReportTStl* b, TMsgDrawGrid* g, int row)
    {
        std::vector<int> ids;
        for (int c = 0; c < b->columnCount; ++c)
            if (Back(g, c, row) != kMarker) ids.push_back(b->columnIds[c]);
        return ids;
    }
};

TEST_F(OptionBoardCycle, ManyRecordsForOneRowGiveOneRepaintOfItsChangedCells)
{
    TReportTStl* b = MeasuresBoard(Opt(0));
    const int row = RowOf(b, 3700), other = RowOf(b, 3800);
    for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawGrid2}) Scribble(g);
    // Fifty last prices of the 3700 call before the cycle: nothing drawn.
    for (int i = 0; i < 50; ++i) {
        Q(Opt(3)).last = 12000 + 10 * i;
        b->Notify(NOTIFY_DATA, Opt(3), 0, 0x01);
    }
    EXPECT_TRUE(b->ChangesCycle->Pending());
    EXPECT_EQ(Back(b->DrawGrid1, ColumnOf(b, 6), row), kMarker);
    const uint32_t before = b->cycleCellsDrawn;
    b->ChangesCycle->Flush();
    // One repaint of the cells the last price moved: the price (lit), its
    // change, the time value and the leverage; the code, the intrinsic
    // value, the bid, the volume and the other side stay.
    const std::vector<int> shown = Repainted(b, b->DrawGrid1, row);
    EXPECT_EQ(shown, (std::vector<int>{6, 10, 75, 82}));
    EXPECT_EQ(b->cycleCellsDrawn - before, shown.size());
    EXPECT_EQ(Back(b->DrawGrid1, ColumnOf(b, 6), row), Theme(25));
    EXPECT_TRUE(Repainted(b, b->DrawGrid2, row).empty());
    EXPECT_TRUE(Repainted(b, b->DrawGrid1, other).empty());
    // A cycle with nothing new draws nothing; a record that changed no
    // cell draws nothing either.
    b->ChangesCycle->Flush();
    b->Notify(NOTIFY_DATA, Opt(3), 0, 0x01);
    b->ChangesCycle->Flush();
    EXPECT_EQ(b->cycleCellsDrawn - before, shown.size());
}

TEST_F(OptionBoardCycle, UnderlyingRecordMarksOnlyItsDependentColumns)
{
    // 3810 to 3830: the measures move, no strike's moneyness turns.
    Q(Sh(0)).last = 381000;
    TReportTStl* b = MeasuresBoard(Opt(0));
    for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawMidGrid1, b->DrawGrid2}) Scribble(g);
    // The 3700 call's price moved with no record of its own yet: its
    // price cell is not the underlying's to repaint.
    Q(Opt(3)).last = 17770;
    for (int32_t last : {381500, 382000, 383000}) {
        Q(Sh(0)).last = last;
        b->Notify(NOTIFY_DATA, Sh(0), 0, 0x01);
    }
    const uint32_t before = b->cycleCellsDrawn;
    b->ChangesCycle->Flush();
    size_t shown = 0;
    for (int row = 1; row <= int(b->rowStrikes.size()); ++row)
        for (TMsgDrawGrid* g : {b->DrawGrid1, b->DrawGrid2})
            for (int id : Repainted(b, g, row)) {
                EXPECT_TRUE(TReportTStl::DependsOnUnderlying(id)) << "column " << id << " row " << row;
                ++shown;
            }
    EXPECT_GT(shown, 0u) << "the intrinsic values moved";
    EXPECT_EQ(b->cycleCellsDrawn - before, shown);
    EXPECT_EQ(Back(b->DrawGrid1, ColumnOf(b, 6), RowOf(b, 3700)), kMarker);
    EXPECT_EQ(Back(b->DrawMidGrid1, 0, 1), kMarker);
}

// What a cycle leaves on the screen is what a full repaint draws: quotes
// of one row on both sides, the underlying within and across a strike, the
// selected row, a limit.
TEST_F(OptionBoardCycle, PictureAfterTheCycleEqualsAFullRepaint)
{
    struct Step {
        const char* what;
        std::function<void(TReportTStl*)> records;
    };
    const Step steps[] = {
        {"quotes of the 3700 call and put",
         [](TReportTStl* b) {
             Q(Opt(3)).last = 15000;
             Q(Opt(3)).bids[0].price = 14900;
             b->Notify(NOTIFY_DATA, Opt(3), 0, 0x01 | 0x08);
             Q(Opt(2)).last = 3100;
             b->Notify(NOTIFY_DATA, Opt(2), 0, 0x80);
         }},
        {"the underlying within the strikes",
         [](TReportTStl* b) {
             Q(Sh(0)).last = 381000;
             b->Notify(NOTIFY_DATA, Sh(0), 0, 0x01);
         }},
        {"the underlying across the 3900 and 3850 strikes",
         [](TReportTStl* b) {
             Q(Sh(0)).last = 395000;
             b->Notify(NOTIFY_DATA, Sh(0), 0, 0x01);
         }},
        {"the selected row's contract",
         [](TReportTStl* b) {
             Q(Opt(0)).last = 9900;
             b->Notify(NOTIFY_DATA, Opt(0), 0, 0x01);
         }},
        {"a limit reached and the underlying back",
         [](TReportTStl* b) {
             SetLimits(Opt(3), 16000, 1000);
             Q(Opt(3)).last = 16000;
             b->Notify(NOTIFY_DATA, Opt(3), 0, 0x01);
             Q(Sh(0)).last = 379000;
             b->Notify(NOTIFY_DATA, Sh(0), 0, 0x01);
         }},
    };
    SelectedRowFlags = 7;
    TReportTStl* b = MeasuresBoard(Opt(0));
    const int n = int(b->rowStrikes.size());
    for (const Step& step : steps) {
        step.records(b);
        b->ChangesCycle->Flush();
        const std::vector<COLORREF> calls = RowsPicture(b->DrawGrid1, n), puts = RowsPicture(b->DrawGrid2, n);
        Paint(b);
        EXPECT_TRUE(calls == RowsPicture(b->DrawGrid1, n)) << step.what << ": the calls";
        EXPECT_TRUE(puts == RowsPicture(b->DrawGrid2, n)) << step.what << ": the puts";
    }
}

// ---- drawing ----

TEST_F(OptionBoardLive, BackgroundsByMoneynessSelectionAndLimits)
{
    SelectedRowFlags = 1;
    TReportTStl* b = Live(Opt(0));  // the 3800 call: row 2 selected
    ASSERT_EQ(b->selectedRow, 2);
    Paint(b);
    const int c = ColumnOf(b, 10);
    TMsgDrawGrid* calls = b->DrawGrid1;
    TMsgDrawGrid* puts = b->DrawGrid2;
    EXPECT_EQ(Back(calls, c, 1), Theme(65));  // 3700 call in the money
    EXPECT_EQ(Back(puts, c, 1), Theme(67));   // 3700 put out of it
    EXPECT_EQ(Back(puts, c, 3), Theme(65));   // 3900 put in it
    EXPECT_EQ(Back(calls, c, 3), Theme(17));  // no call at 3900
    EXPECT_EQ(Back(puts, c, 2), Theme(17));   // no put at 3800
    const COLORREF selected = Theme(64);
    const COLORREF current = (selected & 0xFF00FFFF) | ((((selected >> 16) & 0xFF) + 50) & 0xFF) << 16;
    EXPECT_EQ(Back(calls, c, 2), current);    // the view's contract
    EXPECT_EQ(Back(calls, 0, 0), Theme(34));

    // Without the row colour the selected row keeps its moneyness.
    SelectedRowFlags = 0;
    Paint(b);
    EXPECT_EQ(Back(calls, c, 2), Theme(66));
    EXPECT_GT(calls->RowHeights[2], calls->DefaultRowHeight);

    // Without an underlying price no moneyness.
    Q(Sh(0)).last = 0;
    Q(Sh(0)).prevClose = 0;
    Q(Sh(0)).prevSettle = 0;
    Paint(b);
    EXPECT_EQ(Back(calls, c, 1), Theme(17));
    Q(Sh(0)).last = 380000;
    Q(Sh(0)).prevClose = 370000;

    // The last price at the limit-up: filled, light text, even flashing.
    SelectedRowFlags = 4;
    const int last = ColumnOf(b, 6);
    Q(Opt(3)).last = 200;
    Q(Opt(3)).prevSettle = 150;
    SetLimits(Opt(3), 200, 100);
    b->rows.at(3700).call.rowData = 0x01;
    b->rows.at(3700).call.rowState = b->changeTick;
    Paint(b);
    EXPECT_EQ(Back(calls, last, 1), Theme(21));
    EXPECT_GT(CountInCell(calls, last, 1, Theme(42)), 0);
    const BoardCell cell = b->CellContent(b->rows.at(3700).call, 6, 1);
    EXPECT_EQ(cell.fill, Theme(21));
    EXPECT_EQ(cell.colour, Theme(42));
    // Below the limit the change flashes inverted.
    Q(Opt(3)).last = 190;
    Paint(b);
    EXPECT_EQ(Back(calls, last, 1), Theme(25));

    // A bid change: the text swaps its colour, or with inverted display
    // the cell is filled.
    const int bid = ColumnOf(b, 25);
    Q(Opt(3)).bids[0].price = 180;  // above the reference: rising
    b->rows.at(3700).call.rowData = 0x08;
    Paint(b);
    EXPECT_EQ(Back(calls, bid, 1), Theme(65));
    EXPECT_GT(CountInCell(calls, bid, 1, Theme(38)), 0);
    EXPECT_EQ(CountInCell(calls, bid, 1, Theme(21)), 0);
    b->invertDisplay = 1;
    Paint(b);
    EXPECT_EQ(Back(calls, bid, 1), Theme(25));
    EXPECT_GT(CountInCell(calls, bid, 1, Theme(42)), 0);
    // Stale: plain again.
    b->changeTick = uint16_t(b->changeTick + 16);
    Paint(b);
    EXPECT_EQ(Back(calls, bid, 1), Theme(65));
    EXPECT_GT(CountInCell(calls, bid, 1, Theme(21)), 0);
}

TEST_F(OptionBoardLive, StripFramesTitlesAndHeaderBoxes)
{
    SelectedRowFlags = 3;
    TReportTStl* b = Live(Opt(0));
    TMsgDrawGrid* calls = b->DrawGrid1;
    // Room right of the last call column.
    calls->Width = calls->Width + 40;
    Paint(b);
    int used = 0;
    for (int c = 0; c < calls->ColCount; ++c) used += calls->ColWidths[c];
    ASSERT_LT(used + 20, calls->ClientWidth);
    const COLORREF selected = Theme(64);
    const COLORREF current = (selected & 0xFF00FFFF) | ((((selected >> 16) & 0xFF) + 50) & 0xFF) << 16;
    auto stripAt = [&](int row) {
        const TRect r = calls->CellRect(0, row);
        return Pixel(calls, used + 10, r.top + 3);
    };
    EXPECT_EQ(Pixel(calls, used + 10, 3), Theme(34));
    EXPECT_EQ(stripAt(1), Theme(65));
    EXPECT_EQ(stripAt(2), current);
    // The selected row's yellow lines: across the strip, the cells and the
    // strike.
    const TRect sel = calls->CellRect(1, 2);
    EXPECT_EQ(Pixel(calls, used + 10, sel.top), kYellow);
    EXPECT_EQ(Pixel(calls, sel.left + 5, sel.top), kYellow);
    EXPECT_EQ(Pixel(calls, sel.left + 5, sel.bottom - 1), kYellow);
    EXPECT_NE(Pixel(calls, sel.left + 5, sel.top + 3), kYellow);
    const TRect strike = b->DrawMidGrid1->CellRect(0, 2);
    EXPECT_EQ(Pixel(b->DrawMidGrid1, strike.left + 5, strike.top), kYellow);
    EXPECT_EQ(Pixel(b->DrawMidGrid1, strike.left + 5, strike.top + 3), selected);
    EXPECT_EQ(Back(b->DrawGrid1, 1, 1), Theme(65));

    // The sort arrow's colour on the sorted side only; the strike title's
    // while the rows go by strike.
    b->sortColumn = 6;
    b->sortSide = 0;
    b->pendingSortSide = 0;
    Paint(b);
    const int last = ColumnOf(b, 6);
    EXPECT_GT(CountInCell(calls, last, 0, Theme(23)), 0);
    EXPECT_EQ(CountInCell(b->DrawGrid2, last, 0, Theme(23)), 0);
    EXPECT_GT(CountInCell(b->DrawGrid2, last, 0, Theme(22)), 0);
    EXPECT_EQ(CountInCell(b->DrawMidGrid1, 0, 0, Theme(23)), 0);
    b->sortSide = 1;
    b->pendingSortSide = 2;
    Paint(b);
    EXPECT_EQ(CountInCell(calls, last, 0, Theme(23)), 0);
    EXPECT_GT(CountInCell(b->DrawGrid2, last, 0, Theme(23)), 0);
    EXPECT_GT(CountInCell(b->DrawMidGrid1, 0, 0, Theme(23)), 0);

    // The class box after the first label, the month box one unit on.
    HDC dc = GetDC(b->Handle);
    HGDIOBJ old = SelectObject(dc, b->fontTitle);
    SIZE wide{};
    GetTextExtentPoint32A(dc, "测", 2, &wide);
    SelectObject(dc, old);
    ReleaseDC(b->Handle, dc);
    const int h = wide.cx / 2;
    EXPECT_EQ(b->XPComboBox2->Left, 5 * h + int(std::strlen("标的名称: ")) * h);
    EXPECT_EQ(b->XPComboBox1->Left, b->XPComboBox2->Left + b->XPComboBox2->Width + h);
    EXPECT_EQ(Pixel(b, 2, 2), Theme(68));
}

TEST_F(OptionBoardLive, CellTextsAndTheHeaderItems)
{
    TReportTStl* b = Live(Opt(0));
    BLKSTKPTR& call = b->rows.at(3700).call;  // IO1505-C-3700, price divisor 1
    STKREAL& q = Q(Opt(3));
    q.amount = 2.468e8;
    q.prevSettle = 150;
    q.last = 0;
    q.bids[0].price = 148;
    q.asks[0].price = 0;
    q.bids[0].volume = 20;
    OptionsData* data = OptionsDataCenter::GetCenter()->GetOptionsData(Opt(3));
    ASSERT_NE(data, nullptr);
    data->expiryDate = MakePackTime(2015, 5, 15);
    data->exerciseStart = 0;
    data->exerciseStyle = 2;
    auto text = [&](int32_t id) { return std::string(b->CellContent(call, id, 1).text); };

    EXPECT_EQ(text(22), "---");
    EXPECT_EQ(text(6), "---");  // price 0
    EXPECT_EQ(text(3), "---");
    q.last = 150;
    EXPECT_EQ(text(6), "150");
    EXPECT_EQ(text(10), "0");  // 涨跌 shows a change of 0
    EXPECT_EQ(text(11), "0.00");
    q.last = 0;
    EXPECT_EQ(text(2), "150");
    EXPECT_EQ(text(45), "---");
    EXPECT_EQ(text(76), "20150515");
    EXPECT_EQ(text(77), "---");
    EXPECT_EQ(text(79), "百慕大式");
    data->exerciseStyle = 0;
    EXPECT_EQ(text(79), "欧式");
    data->exerciseStyle = 7;
    EXPECT_EQ(text(79), "---");
    EXPECT_EQ(text(8), "246800000");  // a market of kind 1: plain
    MarketTable[1]->info.kind = 0;
    EXPECT_EQ(text(8), "2.47亿");
    MarketTable[1]->info.kind = 1;
    const BoardCell prices = b->CellContent(call, 32, 1);
    EXPECT_TRUE(prices.pair);
    EXPECT_EQ(std::string(prices.text), "148");
    EXPECT_EQ(std::string(prices.text2), "-");
    EXPECT_EQ(prices.colour, Theme(19));
    const BoardCell volumes = b->CellContent(call, 33, 1);
    EXPECT_EQ(std::string(volumes.text), "20");
    EXPECT_EQ(volumes.colour, Theme(48));
    call.rowData = 0x20;
    call.rowState = b->changeTick;
    EXPECT_EQ(b->CellContent(call, 33, 1).colour, Theme(39));

    // The header: the index series shows the amount, a priceless underlying
    // its reference price by kind.
    auto ids = [&] {
        std::vector<int32_t> out;
        for (const BoardHeaderItem& item : b->HeaderContent()) out.push_back(item.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t>{76, 9, 6, 10, 11, 8}));
    const std::vector<BoardHeaderItem> items = b->HeaderContent();
    EXPECT_EQ(items.back().label, "成交金额: ");
    EXPECT_EQ(items[0].label, "到期日: ");
    Q(Sh(0)).last = 0;
    EXPECT_EQ(ids(), (std::vector<int32_t>{76, 9, 45, 10, 11, 8}));
    EXPECT_EQ(b->HeaderContent()[2].label, "昨收: ");

    // Another underlying: volume and open interest; a settlement-priced
    // one shows its previous settlement.
    STKINFO& under = MarketTable[0]->stocks[0];
    MKTTYPE& type = MarketTable[0]->info.types[under.type];
    const uint8_t kind = type.kind;
    std::strcpy(under.code, "000301");
    type.kind = 100;
    EXPECT_EQ(ids(), (std::vector<int32_t>{76, 9, 2, 10, 11, 7, 59}));
    EXPECT_EQ(b->HeaderContent()[1].value, "000301");
    type.kind = kind;
    std::strcpy(under.code, "000300");
}

}  // namespace
