// Ex-rights adjustment of a share's K-line chart over real weight and day
// files: the price arithmetic, the order of several events, the modes of
// the menu on reloads, the weight file's record count and the markets that
// take none, the hover tip's text and band, and the marks under the bars.
#include "stock_fixture.h"

#include "foundation/display_settings.h"
#include "vcl/menus.h"

#include <algorithm>
#include <cstring>

using namespace tech_fixture;

namespace {

// The mark tests recognise a mark by this exact pixel value, which SetUp puts into the theme.
constexpr COLORREF kMarkColour = RGB(250, 100, 10);  // COLOR20

// Runs each test with known theme colours and g_MaOnK off, over the stock tree of the base
// fixture. Both settings are globals, so they are saved after the base set-up and put back before
// the base tear-down.
class ExRights : public StockTree {
protected:
    void SetUp() override
    {
        StockTree::SetUp();
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        savedMaOnK = g_MaOnK;
        g_MaOnK = 0;
        // Colour numbers count from 1 and the array from 0, hence n - 1. Black here cannot be
        // mistaken for the mark colour when pixels are compared.
        for (int n : {1, 12, 13, 29, 43}) ThemeColors[n - 1] = int32_t(RGB(0, 0, 0));
        ThemeColors[19] = int32_t(kMarkColour);
    }
    void TearDown() override
    {
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        g_MaOnK = savedMaOnK;
        StockTree::TearDown();
    }
    // Collects the closes in bar order. The tests write flat bars, so open, high, low and close
    // must still be equal after any adjustment; a bar where they differ fails the test, but the
    // list is still completed.
    std::vector<int32_t> Closes(const TTechForm* v)
    {
        std::vector<int32_t> c;
        for (uint32_t i = 0; i < v->barCount; ++i) {
            EXPECT_TRUE(v->bars[i].open == v->bars[i].close && v->bars[i].high == v->bars[i].close &&
                        v->bars[i].low == v->bars[i].close)
                << "all four prices go through the same events";
            c.push_back(v->bars[i].close);
        }
        return c;
    }
    // Gives the x of the middle of bar i's slot, where the gap comes before the bar. With a bar
    // width of 6 and a gap of 2, the third slot after the first visible one is centred 3 * 8 + 2 +
    // 3 = 29 pixels right of InnerLeft. It reads the current zoom and first bar, so set both
    // before calling it.
    int SlotCentre(const TTechForm* v, int i)
    {
        const uint32_t z = v->zoomLevel;
        return v->InnerLeft() + int((i - v->GetFirstVisibleBar()) * (ZoomBarWidth[z] + ZoomBarGap[z]) +
                                    ZoomBarGap[z] + ZoomBarWidth[z] * 0.5);
    }
    // Returns the tip text, or an empty string when FormatExRights refuses; ok tells whether it
    // did. The buffer is filled with 'x', so the end of the text has to come from the terminator
    // that FormatExRights writes.
    std::string Format(const TTechForm* v, size_t size, PACKTIME from, PACKTIME to, bool* ok = nullptr)
    {
        std::vector<char> text(size + 8, 'x');
        const bool done = v->FormatExRights(text.data(), size, from, to);
        if (ok) *ok = done;
        return done ? std::string(text.data()) : std::string();
    }

    int32_t savedColours[THEME_COLOR_COUNT];
    int32_t savedMaOnK = 1;
};

// Share rates are in hundred-thousandths per share held, and the dividend is in price units per
// ten shares. The bonus record therefore gives 0.3 new shares and 10 off the price: forward (1000
// - 10) / 1.3 = 761.5, cut to 761, and backward 1000 * 1.3 + 10 = 1310.
TEST(ExRightsPrice, OnePriceThroughOneEvent)
{
    WEIGHTREC bonus{};
    bonus.bonus = 30000;
    bonus.dividend = 100;
    WEIGHTREC rights{};
    // These are 0.2 rights shares at 800, which cost 160, and 0.5 transferred shares. Forward is
    // (1250 + 160) / 1.7 = 829.4, cut to 829; backward is 1250 * 1.7 - 160 = 1965.
    rights.rights = 20000;
    rights.rightsPrice = 800;
    rights.transfer = 50000;
    struct Case {
        const WEIGHTREC* record;
        int32_t price, forward, backward;
    };
    for (const Case& c : {Case{&bonus, 1000, 761, 1310}, Case{&bonus, 761, 577, 999}, Case{&rights, 1250, 829, 1965},
                          Case{&rights, 1030, 700, 1591}}) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(TTechForm::AdjustPriceForward(c.price, *c.record), c.forward);
        EXPECT_EQ(TTechForm::AdjustPriceBackward(c.price, *c.record), c.backward);
    }
    // A damaged record ends at the limits of the price, never beyond.
    WEIGHTREC huge{};
    huge.dividend = 0xFFFFFFFFu;
    huge.bonus = 0xFFFFFFFFu;
    EXPECT_EQ(TTechForm::AdjustPriceBackward(INT32_MAX, huge), INT32_MAX);
}

// Takes one chart through unadjusted, forward, backward and unadjusted again, with reloads and
// changed data between. The two events round differently when swapped, so the expected closes also
// fix the order in which they are applied.
TEST_F(ExRights, ModesAdjustEveryLoadOfTheBarsOnceInEventOrder)
{
    const PACKTIME first = Day(2024, 8, 5), second = Day(2024, 8, 20);
    Weights("600000", WeightBytes({{first, 30000, 0, 0, 100}, {second, 0, 20000, 800, 0, 50000}}));
    // Before both, on the first ex-date, between, on the second, after.
    FlatDays("SH", "600000", {{Day(2024, 8, 1), 1000},
                              {first, 1000},
                              {Day(2024, 8, 10), 1000},
                              {second, 1000},
                              {Day(2024, 8, 25), 1000}});
    TTechForm* v = Open(pf, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->weightCount, 2u);
    const std::vector<int32_t> plain{1000, 1000, 1000, 1000, 1000};
    EXPECT_EQ(Closes(v), plain) << "不除权 at start";

    // Forward: the earlier event first (1000 -> 761 -> 541); a bar of an
    // ex-date is not moved by its own event.
    const std::vector<int32_t> forward{541, 682, 682, 1000, 1000};
    // The modes share one click handler, and the item passed as sender picks the mode: N27
    // forward, N28 backward, N25 none.
    v->N25Click(v->N27);
    EXPECT_EQ(Closes(v), forward);
    // Adjusting the already adjusted bars again would show at once: the first bar's 541 would go
    // to 408 and then to 334.
    for (int i = 0; i < 2; ++i) v->Notify(NOTIFY_RELOAD_BARS, pf, 0, 0);
    EXPECT_EQ(Closes(v), forward) << "reloads adjust a fresh copy";
    EXPECT_EQ(v->weightCount, 2u);

    // New data of the series: changed bars are adjusted anew, the others
    // keep their values.
    FlatDays("SH", "600000", {{Day(2024, 8, 1), 2000},
                              {first, 1000},
                              {Day(2024, 8, 10), 1000},
                              {second, 1000},
                              {Day(2024, 8, 25), 1300}});
    v->RefreshAllData();
    // The first bar goes 2000 -> 1530 -> 994. The last one lies after both events, so forward
    // adjustment leaves its new 1300 alone.
    EXPECT_EQ(Closes(v), (std::vector<int32_t>{994, 682, 682, 1000, 1300}));

    // Backward: the later event first (1000 -> 1540 -> 2012).
    v->N25Click(v->N28);
    // Here a bar is moved by the events up to and including its own date, so the bar of the first
    // ex-date becomes 1310 and the oldest stays at 2000. The last goes 1300 -> 2050 -> 2675.
    EXPECT_EQ(Closes(v), (std::vector<int32_t>{2000, 1310, 1310, 2012, 2675}));
    EXPECT_EQ(v->ExRightsMode(), 2);
    v->N25Click(v->N25);
    // Switching adjustment off brings back the file's prices, including the 2000 and 1300 written
    // while forward mode was on.
    EXPECT_EQ(Closes(v), (std::vector<int32_t>{2000, 1000, 1000, 1000, 1300}));
    EXPECT_FALSE(v->N27->Checked || v->N28->Checked);
}

TEST_F(ExRights, TheWeightFileHoldsWholeRecordsOfSharesOnly)
{
    FlatDays("SH", "600000", {{Day(2024, 8, 1), 1000}});
    struct Case {
        const char* what;
        size_t bytes;
        uint32_t records;
    };
    const std::string one = WeightBytes({{Day(2024, 7, 1), 10000}});
    // A record takes 36 bytes and a cut-off tail is dropped: 37 bytes hold one record, 35 none and
    // 72 two.
    for (const Case& c : {Case{"37 bytes", 37, 1}, Case{"35 bytes", 35, 0}, Case{"72 bytes", 72, 2}}) {
        SCOPED_TRACE(c.what);
        std::string b = one + one + one;
        b.resize(c.bytes);
        Weights("600000", b);
        TTechForm* v = Open(pf, 400, 300, RecordBytes(1, {"K"}, {}));
        ASSERT_NE(v, nullptr);
        // Opening the chart has already read the weights, so the count also shows that a second
        // load replaces the records instead of adding to them.
        EXPECT_TRUE(v->LoadWeights());
        EXPECT_EQ(v->weightCount, c.records);
    }
    // No file: true, no records; a futures contract or an index: false.
    std::filesystem::remove(File("SH", "weight", "600000.wgt"));
    TTechForm* v = Open(pf, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->LoadWeights());
    EXPECT_EQ(v->weightCount, 0u);
    // With a file of this name in place, the index's false answer and zero count do not come from
    // a missing file, which would answer true.
    Weights("000300", one);
    for (const STKPTR& s : {cu, index300}) {
        v = Open(s, 400, 300, RecordBytes(1, {"K"}, {}));
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(v->LoadWeights());
        EXPECT_EQ(v->weightCount, 0u);
    }
    // A code that is no plain file name builds no path.
    Weights("6#0", one);
    v = Open(odd, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // Such a code is answered like a missing file: true, with no records.
    EXPECT_TRUE(v->LoadWeights());
    EXPECT_EQ(v->weightCount, 0u);
    // Path separators and the empty code are refused, while letters, digits, '-', '.' and '_'
    // pass, so a code cannot lead to another folder.
    EXPECT_FALSE(IsPlainFileCode("..\\x"));
    EXPECT_FALSE(IsPlainFileCode("a/b"));
    EXPECT_FALSE(IsPlainFileCode(""));
    EXPECT_TRUE(IsPlainFileCode("IF2409-C.3_x"));
}

TEST_F(ExRights, TheTipListsAtMostThreeEventsAndStopsWhereTheBufferEnds)
{
    // After the date come bonus, rights, rights price, dividend, transfer, total shares and
    // circulating shares. Fields left at zero get no line in the tip.
    Weights("600000", WeightBytes({{Day(2024, 6, 3), 0, 0, 0, 0, 0, 20000, 5000},
                                   {Day(2024, 7, 1), 30000, 20000, 850, 125, 10000},
                                   {Day(2024, 7, 8), 0, 0, 0, 300},
                                   {Day(2024, 7, 15), 5000},
                                   {Day(2024, 9, 2), 10000}}));
    FlatDays("SH", "600000", {{Day(2024, 8, 1), 1000}});
    TTechForm* v = Open(pf, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->weightCount, 5u);

    EXPECT_EQ(Format(v, 1024, Day(2024, 6, 1), Day(2024, 6, 30)),
              "除权日 2024-06-03\r\n上市后流通股本5000万股\r\n上市后总股本20000万股");
    // Rates are shown per ten shares and prices in yuan: 30000 becomes 3.000 shares, 850 becomes
    // 8.50 and 125 becomes 1.25.
    const std::string firstEvent = "除权日 2024-07-01\r\n每10股送3.000股\r\n每10股配2.000股\r\n配股价8.50元\r\n"
                                   "每10股送红利1.25元\r\n每10股转增1.000股\r\n";
    const std::string three = Format(v, 1024, Day(2024, 7, 1), Day(2024, 9, 2));
    EXPECT_EQ(three, firstEvent + "\r\n除权日 2024-07-08\r\n每10股送红利3.00元\r\n\r\n除权日 2024-07-15\r\n每10股送0.500股")
        << "four events in the range, three listed";
    // Both ends of the range count, so a range of just the ex-date finds its event.
    EXPECT_TRUE(v->HasExRights(Day(2024, 7, 1), Day(2024, 7, 1)));

    // Room for the first event and the blank line, not for the next date.
    bool ok = false;
    // A next event that does not fit is left out together with its blank line, and the call still
    // succeeds. The text then keeps the first event's closing line break, whereas the full listing
    // above ends without one.
    EXPECT_EQ(Format(v, firstEvent.size() + 2 + 10, Day(2024, 7, 1), Day(2024, 7, 31), &ok), firstEvent);
    EXPECT_TRUE(ok);

    // A hover between two events and a first line that does not fit: no
    // text (the sanitizer watches the buffer's start).
    for (const auto& [size, from, to] : {std::tuple<size_t, PACKTIME, PACKTIME>{1024, Day(2024, 7, 2), Day(2024, 7, 7)},
                                         {1024, Day(2024, 7, 16), Day(2024, 9, 1)},
                                         {6, Day(2024, 7, 1), Day(2024, 7, 1)},
                                         {1024, Day(2024, 9, 3), Day(2024, 9, 30)}}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(Format(v, size, from, to, &ok), "");
        EXPECT_FALSE(ok);
    }
    EXPECT_FALSE(v->HasExRights(Day(2024, 7, 2), Day(2024, 7, 7)));
    EXPECT_FALSE(v->HasExRights(Day(2024, 9, 3), Day(2024, 9, 30)));
}

// Checks the mark pixel by pixel on daily bars, then the hover band around it, then the mark's
// place on weekly bars. An event belongs to the first bar dated on or after it, so one that falls
// on a day without trading still gets a mark.
TEST_F(ExRights, MarksSitUnderTheBarWhoseSpanHoldsAnEventAndTheTipAnswersInTheirBand)
{
    std::vector<std::pair<PACKTIME, int32_t>> days;
    for (PACKTIME t : Days(Day(2024, 7, 1), 60)) {
        const uint32_t dow = uint32_t(PackTimeDayOfWeek(t));
        // Weekends (0 is Sunday, 6 is Saturday) get no bar, which leaves the event's Saturday
        // without one of its own.
        if (dow != 0 && dow != 6) days.push_back({t, 1000});
    }
    // Saturday 13 July: the span of Monday 15 July holds it.
    Weights("600000", WeightBytes({{Day(2024, 7, 13), 10000}}));
    FlatDays("SH", "600000", days);
    TTechForm* v = Open(pf, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // Zoom and first bar are set before drawing, so that SlotCentre computes with the same values
    // the picture was drawn with.
    v->zoomLevel = 20;
    v->firstBar = 0;
    v->RenderChart();
    int marked = -1;
    for (uint32_t i = 0; i < v->timeAxisCount; ++i)
        if (v->timeAxis[i] == Day(2024, 7, 15)) marked = int(i);
    ASSERT_GE(marked, 0);
    const int b = v->paneRects[0].bottom;
    // Reads the offscreen picture at the time of the call, so after the weekly redraw it sees the
    // new chart. The pane bottom b is taken only once and serves both charts.
    auto markAt = [&](int x, int y) { return v->offscreen.GetPixel(x, y) == kMarkColour; };
    const int x = SlotCentre(v, marked);
    // The mark is an upward arrowhead six rows high: one pixel wide at b - 8, three from b - 7,
    // five from b - 5 and seven at b - 3. The rows above and below it must be free of its colour.
    for (int y = b - 12; y <= b; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(markAt(x, y), y >= b - 8 && y <= b - 3);
        EXPECT_EQ(markAt(x - 1, y), y >= b - 7 && y <= b - 3);
        EXPECT_EQ(markAt(x + 1, y), y >= b - 7 && y <= b - 3);
        EXPECT_EQ(markAt(x - 2, y), y >= b - 5 && y <= b - 3);
        EXPECT_EQ(markAt(x + 2, y), y >= b - 5 && y <= b - 3);
        EXPECT_EQ(markAt(x - 3, y), y == b - 3);
        EXPECT_EQ(markAt(x + 3, y), y == b - 3);
        EXPECT_FALSE(markAt(x - 4, y));
        EXPECT_FALSE(markAt(x + 4, y));
    }
    int marks = 0;
    // In row b - 8 a mark is a single pixel wide, so counting pixels along that row counts marks.
    for (int px = v->InnerLeft(); px < v->InnerRight(); ++px) marks += markAt(px, b - 8);
    EXPECT_EQ(marks, 1) << "one event, one mark";

    // The hover tip answers only in the marks' band.
    const int tipX = SlotCentre(v, marked);
    for (const auto& [y, shown] : {std::pair{b - 9, false}, {b - 8, true}, {b - 3, true}, {b - 2, false}}) {
        SCOPED_TRACE(y);
        // The tip position is reset before each hover, so a tip left by the previous one cannot
        // pass for a new one.
        v->tipX = v->tipY = -1;
        v->hoverTracking = 1;
        SendMessageA(v->GetHandle(), WM_MOUSEHOVER, 0, MAKELPARAM(tipX, y));
        EXPECT_EQ(v->tipX == tipX, shown);
    }
    // Away from the event no tip shows.
    v->tipX = v->tipY = -1;
    v->hoverTracking = 1;
    SendMessageA(v->GetHandle(), WM_MOUSEHOVER, 0, MAKELPARAM(SlotCentre(v, 2), b - 5));
    EXPECT_EQ(v->tipX, -1);

    // Weekly bars: the week of the event carries the mark.
    v->SetPeriod(9);
    v->zoomLevel = 20;
    v->firstBar = 0;
    v->RenderChart();
    int week = -1;
    // Finds the first weekly bar dated on or after the event, whichever day of the week the bar
    // carries as its date.
    for (uint32_t i = 0; i < v->timeAxisCount; ++i)
        if (v->timeAxis[i] >= Day(2024, 7, 13) && (i == 0 || v->timeAxis[i - 1] < Day(2024, 7, 13))) week = int(i);
    // At least 1, because the bar before it is checked for having no mark.
    ASSERT_GE(week, 1);
    EXPECT_TRUE(markAt(SlotCentre(v, week), b - 8));
    EXPECT_FALSE(markAt(SlotCentre(v, week - 1), b - 8));
}

}  // namespace
