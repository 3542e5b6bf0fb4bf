// The side panel of the charts as the factory makes them, on Qt's offscreen
// platform: the quote page's values, labels and layouts (drawn on a
// recording canvas), the price cells a click hands to the order panel, the
// unit row of a foreign future, the tick list with its natures and its
// big-order filter, and the information page of bonds and options.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_files.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "options/option_lookup.h"
#include "uitoolkit/vemotabset.h"
#include "views/chart_dialogs.h"
#include "views/column_values.h"
#include "views/draw_view.h"
#include "views/option_measures.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace view_fixture;
using namespace page_harness;

namespace {

// One drawn string with the point it was drawn at. The colour is in the recording's "#RRGGBB" form
// and stays empty when the line names none.
struct Text {
    int x = 0, y = 0;
    std::string text, colour;
};

// The texts of a recording, in drawing order.
std::vector<Text> Texts(const std::vector<std::string>& lines)
{
    std::vector<Text> out;
    for (const std::string& l : lines) {
        // "TextOut" is matched without a following space, so longer call names that begin with it
        // count too, while "DrawText " must be the whole word.
        const bool textOut = l.rfind("TextOut", 0) == 0, drawText = l.rfind("DrawText ", 0) == 0;
        if (!textOut && !drawText) continue;
        const size_t space = l.find(' ');
        Text t;
        // The coordinates come straight after the first space. If they can't be read, x and y keep
        // their zeros.
        std::sscanf(l.c_str() + space + 1, "%d,%d", &t.x, &t.y);
        const size_t open = l.find('"');
        // The last quotation mark closes the text, so marks inside the drawn string remain part of
        // it.
        const size_t close = l.rfind('"');
        t.text = l.substr(open + 1, close - open - 1);
        // The search starts behind the text, so a drawn string containing "colour=" can't be taken
        // for the attribute. The key and the value are both 7 characters long.
        const size_t c = l.find("colour=", close);
        if (c != std::string::npos) t.colour = l.substr(c + 7, 7);
        out.push_back(t);
    }
    return out;
}

// Turns a Windows colour value, which has red in its low byte, into the recording's notation:
// 0x010203 becomes "#030201".
std::string Hex(int32_t colour)
{
    const uint32_t c = uint32_t(colour);
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return b;
}

// Returns the first text in drawing order that equals s exactly, or null. The pointer points into
// the vector, so it is invalid once that vector is assigned again; the tests look texts up anew
// after each repaint.
const Text* Find(const std::vector<Text>& texts, const std::string& s)
{
    for (const Text& t : texts)
        if (t.text == s) return &t;
    return nullptr;
}

// Fixture of five small markets and one page. A test makes a chart with Chart, writes prices
// straight into the market's records through Quote, then formats single items or paints a page
// onto a recording canvas and reads the texts back. Theme colours, the price-click mode and the
// option centre are shared by the whole process, so TearDown resets them.
class SidePanel : public ViewTree {
protected:
    // 0 "SHF" key 2000 kind 1: cu2409. 1 "SH" key 1000 kind 0: an index, a
    // share, a bond. 2 "ZJS" key 2300 kind 1: 0401AU, a bond future, a call
    // and a put. 3 "SGE" key 2310 kind 5: 0401AG. 4 "FX" key 3000 kind 4: CL.
    void SetUp() override
    {
        ViewTree::SetUp();
        std::filesystem::create_directories(tree.Path("user"));
        Names("SHF", {{0, "cu2409"}});
        Names("SH", {{0, "000001"}, {1, "600000"}, {2, "019601"}});
        // The number before a code lines up with the market's type list below: 2 is the third
        // entry, the "O" type. Prices of the markets given a 10 read with one decimal, so 12340
        // shows as 1234.0 where 10050 of copper shows as 100.50.
        Names("ZJS", {{0, "0401AU"}, {1, "TF2409"}, {2, "IO-C-10"}, {2, "IO-P-10"}}, 10);
        Names("SGE", {{0, "0401AG"}}, 10);
        Names("FX", {{0, "CL2409"}});
        const std::vector<std::pair<uint16_t, uint16_t>> day{{930, 1130}, {1300, 1500}};
        market_fixture::MarketSpec shf{2000, 1, "shf", "SHF", 50, 930, 1500};
        shf.types = {{100, "F", day}};
        market_fixture::MarketSpec sh{1000, 0, "sh", "SH", 50, 930, 1500};
        sh.types = {{10, "I", day}, {1, "A", day}, {202, "B", day}};
        market_fixture::MarketSpec zjs{2300, 1, "zjs", "ZJS", 50, 930, 1500};
        zjs.types = {{100, "F", day}, {102, "T", day}, {110, "O", day}};
        market_fixture::MarketSpec sge{2310, 5, "sge", "SGE", 50, 930, 1500};
        sge.types = {{204, "X", day}};
        market_fixture::MarketSpec fx{3000, 4, "fx", "FX", 50, 930, 1500};
        fx.types = {{100, "F", day}};
        // The order here gives the markets their numbers, which the STKPTR constants at the end of
        // the class repeat. A market inserted in the middle would shift them.
        BuildMarkets({shf, sh, zjs, sge, fx});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // Has to come before the next line overwrites the table.
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        // Gives every theme entry a different colour, so a colour in a recording tells which entry
        // was used. Entry 20 is 0x010203 * 21 = 0x152A3F, recorded as "#3F2A15".
        for (int i = 0; i < THEME_COLOR_COUNT; ++i) ThemeColors[i] = 0x010203 * (i + 1);
        RebuildViewFonts();
        savedGrab = GrapPriceMode;
        harness = new page_harness::Page();
    }
    // The page is deleted first, while the markets and settings its views use are still there, and
    // the base class runs last.
    void TearDown() override
    {
        delete harness;
        harness = nullptr;
        // The option test installs a lookup of its own. An empty one keeps it from reaching later
        // tests, as clearing the centre does for the records.
        SetOptionMeasureLookup(OptionMeasureLookup{});
        GrapPriceMode = savedGrab;
        OptionsDataCenter::GetCenter()->Clear();
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        ViewTree::TearDown();
    }
    TMultiViewChild* Top() { return harness->page->root->first->window; }
    // Makes a chart in the first pane through the page's factory, gives it a fixed size and shows
    // its side panel. Returns null when the factory made some other kind of view, so callers
    // assert on the result before using it.
    TDrawView* Chart(const STKPTR& stock, int16_t kind = VIEW_KIND_TREND)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(kind, &a);
        a.stock = stock;
        auto* view = dynamic_cast<TDrawView*>(harness->page->ChangeView(Top()->pageNode, &a, false, 1, true));
        if (!view) return nullptr;
        view->SetBounds(0, 0, 700, 500);
        view->record->infoVisible = 1;
        if (!view->N5->Checked) view->N5Click(nullptr);
        // Lets the message loop run briefly, so work queued while the view was made is handled
        // before a test looks at it.
        wintest::RunFor(20);
        return view;
    }
    // A reference to the market's own record, not a copy: the next Item or QuotePage call sees
    // what a test writes here.
    STKREAL& Quote(const STKPTR& s) { return MarketTable[s.market]->reals[s.index]; }
    // The two limits are raw 32-bit integers in a byte field, the upper in bytes 0 to 3 and the
    // lower in bytes 4 to 7.
    void SetLimits(const STKPTR& s, int32_t upper, int32_t lower)
    {
        std::memcpy(Quote(s).field24, &upper, 4);
        std::memcpy(Quote(s).field24 + 4, &lower, 4);
    }
    // Sets the rows of the quote page. These codes are one above the item numbers that
    // FormatInfoItem takes: code 1 draws item 0, the latest price, and code 3 item 2, the change.
    // The zeros left behind the last code therefore name no item. The list must fit into
    // detailItems, as nothing here checks its length.
    void Items(TDrawView* v, std::initializer_list<int> codes)
    {
        std::memset(v->attr.detailItems, 0, sizeof v->attr.detailItems);
        int i = 0;
        for (int c : codes) v->attr.detailItems[i++] = char(c);
    }
    // Paints the quote page at the panel's width and returns its texts. Painting also fills
    // HitRects, which is why the click and hover tests call this first and ignore the result. The
    // height is the one the painter reports, independent of the 400 rows of the canvas.
    std::vector<Text> QuotePage(TDrawView* v, int32_t* height = nullptr)
    {
        HDC dc = wintest::CreateRecordingDC(v->Panel1->Width, 400);
        const int32_t h = v->PaintQuotePage(dc, v->Panel1->Width);
        if (height) *height = h;
        std::vector<Text> t = Texts(wintest::RecordedDrawing(dc));
        DeleteDC(dc);
        return t;
    }
    std::string Item(TDrawView* v, int item, int32_t* colour = nullptr)
    {
        char text[16];
        // Starts at -1, which is no theme index, so a colour the formatter left unset would show
        // in the comparison.
        int32_t c = -1;
        v->FormatInfoItem(text, &c, item);
        if (colour) *colour = c;
        return text;
    }
    // The mouse at a point of the side panel.
    void Point(TDrawView* v, int x, int y)
    {
        // The cursor itself has to be moved, since the double-click handler gets no coordinates
        // from its caller.
        const TPoint screen = v->Panel1->ClientToScreen(TPoint(x, y));
        SetCursorPos(screen.x, screen.y);
    }
    // Fills the first levels on both sides and clears the others, so a smaller depth leaves no old
    // prices behind. Level 3 (i = 2) gets a bid of 9980 with 12 lots and an ask of 10030 with 22.
    // Depth 0 empties the book.
    void Depth(const STKPTR& s, int levels)
    {
        for (int i = 0; i < 5; ++i) {
            Quote(s).bids[i] = i < levels ? STKLEVEL{10000 - 10 * i, uint32_t(10 + i)} : STKLEVEL{0, 0};
            Quote(s).asks[i] = i < levels ? STKLEVEL{10010 + 10 * i, uint32_t(20 + i)} : STKLEVEL{0, 0};
        }
    }

    page_harness::Page* harness = nullptr;
    int32_t savedColours[THEME_COLOR_COUNT];
    int32_t savedGrab = 0;
    // Market number, 0, and position in the market's code list. They must follow the order in
    // BuildMarkets and in Names: put is the fourth code of the third market.
    const STKPTR copper{0, 0, 0}, index{1, 0, 0}, share{1, 0, 1}, bond{1, 0, 2}, gold{2, 0, 0}, tf{2, 0, 1},
        call{2, 0, 2}, put{2, 0, 3}, silver{3, 0, 0}, crude{4, 0, 0};
};

}  // namespace

TEST_F(SidePanel, InfoItemsFormatByItemAndMarketKind)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    STKREAL& q = Quote(copper);
    q.prevSettle = 10000;
    q.last = 0;
    int32_t colour = 0;
    EXPECT_EQ(Item(v, 0, &colour), "---") << "a zero price";
    EXPECT_EQ(colour, 19);
    EXPECT_EQ(Item(v, 2), "---") << "no change without a last price";
    // The change is 10050 - 10000 = 50, shown as 0.50, and 50 / 10000 is 0.50%.
    q.last = 10050;
    EXPECT_EQ(Item(v, 0, &colour), "100.50");
    EXPECT_EQ(colour, 20) << "above the previous settlement";
    EXPECT_EQ(Item(v, 2), "0.50");
    EXPECT_EQ(Item(v, 4), "0.50%");
    // Kind 1: the settlement, else the second average.
    q.settlement = 0;
    // 9990 lies below the previous settlement of 10000, hence colour 18, where a higher price
    // gives 20 and a missing one 19. Once a settlement is set, it takes the place of this value.
    q.settleShown = 9990;
    EXPECT_EQ(Item(v, 1, &colour), "99.90");
    EXPECT_EQ(colour, 18);
    q.settlement = 10020;
    EXPECT_EQ(Item(v, 1), "100.20");
    q.openInterest = 0;
    EXPECT_EQ(Item(v, 10), "---") << "kind 1: the open interest";
    q.openInterest = 1200;
    EXPECT_EQ(Item(v, 10, &colour), "1200");
    EXPECT_EQ(colour, 32);
    EXPECT_STREQ(v->InfoItemLabel(10), "持仓");
    EXPECT_STREQ(v->InfoItemLabel(11), "仓差");
    EXPECT_STREQ(v->InfoItemLabel(1), "结算");
    // 委比 and 委差 from five levels each side.
    Depth(copper, 0);
    EXPECT_EQ(Item(v, 14), "---");
    // With 30 lots bid and 10 asked, the ratio is (30 - 10) / (30 + 10) = 50% and the difference
    // 20. The empty book above gives dashes instead of a division by zero.
    q.bids[0] = {10000, 30};
    q.asks[0] = {10010, 10};
    EXPECT_EQ(Item(v, 14, &colour), "+50.00%");
    EXPECT_EQ(colour, 20);
    EXPECT_EQ(Item(v, 15), "20");
    // Amounts in the shared scaled form.
    for (auto [amount, text] : std::vector<std::pair<double, std::string>>{
             {987654321098.0, "9876.54亿"}, {1.5e12, "1.50万亿"}, {9999.0, "9999.00"}, {0.0, "---"}}) {
        // The unit follows the size: 987654321098 / 1e8 is 9876.54 in 亿, 1.5e12 moves on to 万亿,
        // and 9999 stays below the first unit, 万, and is printed plain.
        q.amount = amount;
        EXPECT_EQ(Item(v, 51, &colour), text) << amount;
        EXPECT_EQ(colour, 32);
    }
    EXPECT_EQ(Item(v, 52, &colour), "---") << "past the table";
    EXPECT_EQ(colour, 19);
    EXPECT_EQ(Item(v, 200), "---");
    EXPECT_EQ(Item(v, 38), "---") << "买均 has no figure";

    // Kind 0: the volume-and-amount average; amounts in item 10.
    STKREAL& s = Quote(share);
    s.prevClose = 1200;
    s.last = 1234;
    s.volume = 1000;
    // 1235000 / 1000 = 1235, shown as 12.35. It differs from the last price of 12.34, so the two
    // can't be confused.
    s.amount = 1235000;
    // Only the instrument is exchanged; the view stays the same. Labels and values are worked out
    // from attr.stock at each call, so nothing has to be reloaded here.
    v->attr.stock = share;
    EXPECT_EQ(Item(v, 1), "12.35");
    EXPECT_EQ(Item(v, 10), "123.50万");
    EXPECT_STREQ(v->InfoItemLabel(10), "金额");

    // A "0401" code of key 2300 whose settlement is no multiple of 100:
    // 交割(估) in two decimals although the divisor gives one.
    v->attr.stock = gold;
    STKREAL& g = Quote(gold);
    g.prevSettle = 12000;
    g.last = 12340;
    // 12345 leaves 45 when divided by 100, so the estimated form appears with two decimals. 12300
    // further down leaves nothing and returns to the plain label and one decimal.
    g.settlement = 12345;
    EXPECT_EQ(Item(v, 0), "1234.0");
    EXPECT_EQ(Item(v, 1), "1234.50");
    EXPECT_STREQ(v->InfoItemLabel(1), "交割(估)");
    g.settlement = 12300;
    EXPECT_EQ(Item(v, 1), "1230.0");
    EXPECT_STREQ(v->InfoItemLabel(1), "结算");

    // Type kind 204 has its own labels.
    v->attr.stock = silver;
    const std::vector<std::pair<int, std::string>> labels{{0, "现价"}, {3, "前均"}, {6, "成交量"}, {8, "现量"},
                                                          {10, "订货量"}, {11, "订货差"}, {2, "涨跌"}, {1, "均价"}};
    for (const auto& [item, label] : labels) EXPECT_EQ(v->InfoItemLabel(item), label) << item;
}

TEST_F(SidePanel, DepthRowsFollowTheLevelsThatHavePrices)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    Quote(copper).prevSettle = 10000;
    // Codes 31 down to 27 are the asks from the fifth to the first, and 17 to 21 the bids from the
    // first to the fifth, so the page reads like an order book from top to bottom.
    Items(v, {31, 30, 29, 28, 27, 17, 18, 19, 20, 21});
    Depth(copper, 1);
    std::vector<Text> t = QuotePage(v);
    EXPECT_NE(Find(t, "买入"), nullptr);
    EXPECT_NE(Find(t, "卖出"), nullptr);
    for (const char* none : {"买一", "卖一", "买二", "卖二"}) EXPECT_EQ(Find(t, none), nullptr) << none;

    // A sell price at level 2: depth, three levels while 4 and 5 are empty.
    Quote(copper).asks[1] = {10020, 5};
    t = QuotePage(v);
    // 买二 and 买三 appear although those bids are empty: a price at level 2 on one side opens the
    // rows on both sides.
    for (const char* shown : {"买一", "卖一", "买二", "卖二", "买三", "卖三"}) EXPECT_NE(Find(t, shown), nullptr) << shown;
    for (const char* none : {"买入", "买四", "卖四", "买五", "卖五"}) EXPECT_EQ(Find(t, none), nullptr) << none;
    ASSERT_NE(Find(t, "100.20"), nullptr);
    // The ask of 10020 is above the previous settlement of 10000 and so takes colour 20. The
    // colours set in SetUp make sure no other entry looks the same.
    EXPECT_EQ(Find(t, "100.20")->colour, Hex(ThemeColors[20])) << "above the base";

    // Levels 4 and 5 on both sides: all five.
    Depth(copper, 5);
    t = QuotePage(v);
    for (const char* shown : {"卖五", "卖四", "买四", "买五"}) EXPECT_NE(Find(t, shown), nullptr) << shown;
    EXPECT_LT(Find(t, "卖五")->y, Find(t, "卖一")->y) << "asks from the fifth down";
    EXPECT_LT(Find(t, "卖一")->y, Find(t, "买一")->y);

    // Quotes of the chart's instrument repaint the page once at the next
    // paint cycle, as the last of them left it, and the page takes the
    // height of its rows; one of another instrument asks for nothing.
    auto painted = [](void* view) { return !static_cast<TDrawView*>(view)->QuotePageCycle->Pending(); };
    Depth(copper, 1);
    v->Notify(NOTIFY_DATA, copper, 0, 1);
    ASSERT_TRUE(wintest::RunUntil(painted, v, 5000));
    // The height of the one-level page is the reference for the checks below, so this first
    // repaint has to be finished before it is read.
    const int32_t shallow = v->MsgPageHeight;
    Depth(copper, 5);
    // The book already has five levels here, but the notice names another instrument, so no
    // repaint is queued and the height stays as it was.
    v->Notify(NOTIFY_DATA, share, 0, 1);
    EXPECT_FALSE(v->QuotePageCycle->Pending());
    v->Notify(NOTIFY_DATA, copper, 0, 1);
    Depth(copper, 3);
    // Three notices arrive within one cycle, and the one in the middle sees three levels. The old
    // height must hold until the cycle runs, and the page then shows the five levels written last.
    v->Notify(NOTIFY_DATA, copper, 0, 1);
    Depth(copper, 5);
    v->Notify(NOTIFY_DATA, copper, 0, 1);
    EXPECT_EQ(v->MsgPageHeight, shallow) << "not before the cycle";
    ASSERT_TRUE(wintest::RunUntil(painted, v, 5000));
    EXPECT_GT(v->MsgPageHeight, shallow);
    EXPECT_EQ(v->MsgPage->Height, v->MsgPageHeight);
}

TEST_F(SidePanel, HalfRowsPairAndCloseAtGroupChanges)
{
    // Kind 5 drops 涨停 and 跌停 and pairs on.
    TDrawView* v = Chart(silver);
    ASSERT_NE(v, nullptr);
    // Code 1 goes left and, with 37 and 38 dropped, code 2 takes the right half of the same row.
    // Code 3 opens a new row, and code 17 starts the depth group, which closes that row half
    // filled.
    Items(v, {1, 37, 38, 2, 3, 17});
    std::vector<Text> t = QuotePage(v);
    EXPECT_EQ(Find(t, "涨停"), nullptr);
    EXPECT_EQ(Find(t, "跌停"), nullptr);
    const Text* first = Find(t, "现价");
    const Text* second = Find(t, "均价");
    const Text* third = Find(t, "涨跌");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->y, second->y) << "one row";
    EXPECT_LT(first->x, second->x);
    EXPECT_GT(third->y, first->y);
    EXPECT_EQ(third->x, first->x) << "the odd one goes left";
    // Counts the texts within two pixels of the odd row's height. A third one would mean that an
    // item of the next group had been drawn into the free half.
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [&](const Text& x) { return x.y >= third->y - 2 && x.y <= third->y + 2; }),
              2)
        << "the odd row holds its label and value only";
    ASSERT_NE(Find(t, "买入"), nullptr);
    EXPECT_GT(Find(t, "买入")->y, third->y);

    // A stock-market index: the nine fixed rows whatever the codes say.
    v->attr.stock = index;
    Quote(index).prevClose = 300000;
    Quote(index).last = 310000;
    t = QuotePage(v);
    const char* rows[] = {"最新指数", "指数涨跌", "涨跌幅度", "昨日收盘", "今日开盘",
                          "今日最高", "今日最低", "总成交量", "总成交额"};
    // Starts above every row. Each label must then lie strictly below the one before, which proves
    // the order as well as the presence of all nine.
    int y = -1;
    for (const char* r : rows) {
        const Text* at = Find(t, r);
        ASSERT_NE(at, nullptr) << r;
        EXPECT_GT(at->y, y) << r;
        y = at->y;
    }
    EXPECT_EQ(Find(t, "买入"), nullptr);
    ASSERT_NE(Find(t, "3100.00"), nullptr);

    // The page takes the height it drew.
    v->attr.stock = copper;
    // DrawMsgPage lays out the real page, and QuotePage then paints the same content on a
    // recording canvas to learn its height. Both must agree, or the tick list would overlap the
    // page or leave a gap.
    v->DrawMsgPage();
    int32_t drawn = 0;
    QuotePage(v, &drawn);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(v->MsgPageHeight, drawn);
    EXPECT_EQ(v->MsgPage->Height, drawn);
    EXPECT_EQ(v->StringGrid1->Top, drawn) << "the tick list starts below it";
}

TEST_F(SidePanel, DoubleClickSendsThePriceOfEachCell)
{
    GrapPriceMode = 0;
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    STKREAL& q = Quote(copper);
    Depth(copper, 5);
    // These prices and the ten of the book all differ, so a wrong cell can't deliver the expected
    // number by chance.
    q.prevSettle = 9900;
    q.low = 9800;
    q.open = 9950;
    q.high = 10100;
    q.prevClose = 9890;
    SetLimits(copper, 10500, 9300);
    Items(v, {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 4, 6, 8, 10, 37, 38, 43});
    // Fills HitRects. Without this paint the cells would not have the places that the loop clicks
    // on.
    QuotePage(v);
    // In the order of the codes above: asks from the fifth to the first, bids from the first to
    // the fifth, then previous settlement, low, open, high, upper limit, lower limit and previous
    // close.
    const double expected[17] = {100.50, 100.40, 100.30, 100.20, 100.10, 100.00, 99.90, 99.80, 99.70,
                                 99.60,  99.00,  98.00,  99.50,  101.00, 105.00, 93.00, 98.90};
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        // A slot belongs to a price, not to a place in the item list: 0 to 4 are the asks, 5 to 9
        // the bids. Slot 5 is therefore the best bid also in the hover test, which shows just two
        // rows.
        const RECT r = v->HitRects[i];
        ASSERT_LT(r.left, r.right);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        Point(v, x, y);
        // The press gets its point as arguments, the double click takes it from the cursor, so
        // both are set to the middle of the cell.
        v->MsgPageMouseDown(nullptr, mbLeft, TShiftState(), x, y);
        EXPECT_TRUE(harness->host.orderPrices.empty()) << "a single click only activates";
        v->MsgPageDblClick(nullptr);
        ASSERT_EQ(harness->host.orderPrices.size(), 1u);
        EXPECT_DOUBLE_EQ(harness->host.orderPrices[0].price, expected[i]);
        EXPECT_EQ(harness->host.orderPrices[0].stock, copper);
        EXPECT_EQ(harness->host.orderPrices[0].flag, 0);
        // Emptied for the next round, which expects no price after its single click and exactly
        // one after the double click.
        harness->host.orderPrices.clear();
    }
    // Outside every cell, nothing.
    Point(v, 1, 1);
    v->MsgPageMouseDown(nullptr, mbLeft, TShiftState(), 1, 1);
    v->MsgPageDblClick(nullptr);
    EXPECT_TRUE(harness->host.orderPrices.empty());

    // Mode 1: a single click sends, a double click presses the order button.
    GrapPriceMode = 1;
    // The top left corner of the best bid, which belongs to the cell. Its price is 10000, sent as
    // 100.0.
    const RECT r = v->HitRects[5];
    Point(v, r.left, r.top);
    v->MsgPageMouseDown(nullptr, mbLeft, TShiftState(), r.left, r.top);
    ASSERT_EQ(harness->host.orderPrices.size(), 1u);
    EXPECT_DOUBLE_EQ(harness->host.orderPrices[0].price, 100.0);
    v->MsgPageDblClick(nullptr);
    EXPECT_EQ(harness->host.ordersPlaced, 1);
}

TEST_F(SidePanel, HoverUnderlinesAPriceCellAndErasesItAfter)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    Depth(copper, 5);
    Items(v, {27, 17});
    QuotePage(v);
    const RECT r = v->HitRects[5];
    ASSERT_LT(r.left, r.right);
    // The underline as the recording writes it: along the last pixel row of the cell, bottom - 1,
    // from its left to its right edge. The colour is appended by the counter below.
    const std::string line = "LineTo " + std::to_string(r.left) + "," + std::to_string(r.bottom - 1) + " " +
                             std::to_string(r.right) + "," + std::to_string(r.bottom - 1) + " pen=0/1/";
    // Counts the recorded lines that equal the underline in one colour. The recording keeps
    // growing, so these counts can't fall, and an unchanged count means that nothing was drawn.
    auto lines = [&](const std::string& colour) {
        int n = 0;
        for (const std::string& l : wintest::RecordedDrawing(v->Panel1->Handle))
            if (l == line + colour) ++n;
        return n;
    };
    wintest::RecordWindowDrawing(v->Panel1->Handle, true);
    v->MsgPageMouseMove(nullptr, TShiftState(), r.left + 1, r.top + 1);
    EXPECT_EQ(lines(Hex(ThemeColors[32])), 1) << "drawn in COLOR33 under the cell";
    EXPECT_EQ(lines(Hex(ThemeColors[0])), 0);
    v->MsgPageMouseMove(nullptr, TShiftState(), 1, 1);
    const int erased = lines(Hex(ThemeColors[0]));
    EXPECT_GE(erased, 1) << "erased in the background colour";
    // Moves from one point outside the cells to another. Since the underline is already gone,
    // neither count may change; erasing on every move would raise the first.
    v->MsgPageMouseMove(nullptr, TShiftState(), 2, 2);
    EXPECT_EQ(lines(Hex(ThemeColors[0])), erased) << "nothing left to erase";
    EXPECT_EQ(lines(Hex(ThemeColors[32])), 1);
    wintest::RecordWindowDrawing(v->Panel1->Handle, false);
}

TEST_F(SidePanel, UnitRowSwitchesTheCurrencyAndSendsNoPrice)
{
    // The fields are the factor, the quoted unit, the converted unit, its decimals and the
    // currency. Blanks around them are dropped, as the unit text checked below shows. Both files
    // must be there before the chart is made, because it reads them then.
    Setting("forfur.ini", "[PARAM]\r\nCL2409= 2.5 | 美元/桶 |元/桶|3|USD\r\n");
    Setting("forex.ini", "[FOREX]\r\nUSD=7.1\r\n");
    GrapPriceMode = 0;
    TDrawView* v = Chart(crude);
    ASSERT_NE(v, nullptr);
    // 2.5 from the instrument's line times the 7.1 of its currency, 17.75 in all.
    EXPECT_DOUBLE_EQ(v->CurrencyFactor, 2.5 * 7.1);
    EXPECT_STREQ(v->UnitText, "美元/桶");
    EXPECT_STREQ(v->ConvertedUnitText, "元/桶");
    EXPECT_EQ(v->ConvertedDecimals, 3);
    Quote(crude).last = 8000;
    Quote(crude).prevSettle = 7900;
    EXPECT_EQ(Item(v, 0), "80.00");
    std::vector<Text> t = QuotePage(v);
    ASSERT_NE(Find(t, "单位"), nullptr);
    ASSERT_NE(Find(t, "美元/桶"), nullptr);

    // Slot 17 follows the 17 price cells and belongs to the unit row. It takes clicks as they do,
    // but switches the display instead of sending a price.
    const RECT unit = v->HitRects[17];
    ASSERT_LT(unit.left, unit.right);
    // Cleared here so that the count below covers this click alone.
    harness->main.seen.clear();
    Point(v, unit.left + 1, unit.top + 1);
    v->MsgPageMouseDown(nullptr, mbLeft, TShiftState(), unit.left + 1, unit.top + 1);
    v->MsgPageDblClick(nullptr);
    EXPECT_TRUE(harness->host.orderPrices.empty()) << "the unit row is no price";
    EXPECT_EQ(v->ShowConverted, 1);
    // The message reaches the main window through the message loop, so the loop has to run before
    // the count is taken.
    wintest::RunFor(10);
    EXPECT_EQ(std::count(harness->main.seen.begin(), harness->main.seen.end(), UINT(WM_USER + 1605)), 1);
    EXPECT_EQ(Item(v, 0), "1420.000") << "80 x 2.5 x 7.1 in three decimals";

    // Another instrument without a unit row shows its own prices again.
    // Decimals out of range in the settings file stay printable.
    Setting("forfur.ini", "[PARAM]\r\nCL2409=2.5|a|b|-4|USD\r\n");
    // Reads the changed file for the same instrument. The converted display stays on, so the price
    // is still 1420, now without decimals because -4 is held to 0.
    v->LoadInstrumentSettings();
    EXPECT_EQ(v->ConvertedDecimals, 0);
    EXPECT_EQ(Item(v, 0), "1420");

    v->attr.stock = copper;
    // Copper has no line in the settings file, so the factor falls back to 1, the unit is empty
    // and the converted display is switched off.
    v->LoadInstrumentSettings();
    EXPECT_EQ(v->ShowConverted, 0);
    EXPECT_DOUBLE_EQ(v->CurrencyFactor, 1.0);
    EXPECT_STREQ(v->UnitText, "");
}

TEST_F(SidePanel, TickNatureByOpenInterestChange)
{
    struct Case {
        int32_t change, hands;
        uint8_t direction, kind;
        const char* nature;
    };
    // A change as large as the lots means both sides opened (双开) or both closed (双平). A smaller
    // one takes open or close from its sign and the side from the direction: +3 on a buy is 多开,
    // but -3 on a buy is 空平, a short being closed. No change at all is a 换. Kind 5 uses 订 for
    // opening and 转 for closing.
    for (const Case& c : {Case{5, 5, 1, 1, "双开"}, Case{-5, 5, 2, 1, "双平"}, Case{3, 5, 1, 1, "多开"},
                          Case{-3, 5, 2, 1, "多平"}, Case{0, 5, 2, 1, "空换"}, Case{0, 5, 1, 1, "多换"},
                          Case{3, 5, 2, 1, "空开"}, Case{-3, 5, 1, 1, "空平"}, Case{5, 5, 1, 5, "双订"},
                          Case{-5, 5, 1, 5, "双转"}, Case{3, 5, 1, 5, "多订"}, Case{-3, 5, 2, 5, "多转"},
                          Case{-3, 5, 1, 5, "空转"}, Case{3, 5, 2, 5, "空订"}})
        EXPECT_STREQ(TickNature(c.change, c.hands, c.direction, c.kind), c.nature)
            << c.change << " " << c.hands << " " << int(c.direction) << " kind " << int(c.kind);
}

TEST_F(SidePanel, TickListShowsChangesFiltersAndBrowses)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    Quote(copper).prevOpenInterest = 1000;
    Quote(copper).prevSettle = 10000;
    // Subscribes to the day's ticks for the chart's own window. The test then fills the agent's
    // buffer by hand.
    v->TickAgent = CDataAgent::Subscribe(copper, AGENT_TICKS, 0, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    ASSERT_GE(v->TickAgent, 0);
    CDataAgent* agent = GetDataAgent(v->TickAgent);
    ASSERT_NE(agent, nullptr);
    // The test writes up to 1104 records straight into the buffer without a bounds check of its
    // own, so this must hold first.
    ASSERT_GE(agent->Capacity(), 1200);
    auto* ticks = static_cast<TICKREC*>(agent->records);
    // 1,100 ticks of 5 lots and one of 1; open interest from 1005 on.
    const int32_t n = 1101;
    for (int32_t i = 0; i < n; ++i) {
        ticks[i] = TICKREC{};
        // The hour starts at bit 12 and the minute at bit 6, with the six bits below left at zero.
        // Tick 0 is 10 << 12, drawn as 10:00.
        ticks[i].time = (10u << 12) | (uint32_t(i % 60) << 6);
        ticks[i].side = uint8_t(i % 2 ? 2 : 1);
        ticks[i].price = 10000 + i % 7;
        ticks[i].volume = i == 3 ? 1 : 5;
        // Every tick carries 1005. Against the previous day's 1000 the first tick shows +5, which
        // equals its 5 lots and so reads 双开; the later ones show no change.
        ticks[i].openInterest = uint32_t(1005 + (i % 2 ? 0 : 0));
    }
    // The count makes the records visible to the grid, so it is set after they are filled.
    agent->count = n;
    v->BigVolThreshold = 0;
    v->LayoutTickGrid(true);
    // One row for each tick and one for the header.
    EXPECT_EQ(v->StringGrid1->RowCount, n + 1);
    EXPECT_EQ(v->StringGrid1->ColCount, 5);

    wintest::RecordWindowDrawing(v->StringGrid1->Handle, true);
    const TRect cell(0, 0, 60, 20);
    for (int col = 0; col < 5; ++col) v->StringGrid1DrawCell(nullptr, col, 0, cell, TGridDrawState());
    // Row 1 is the first tick, since this chart lists the oldest at the top.
    for (int col = 0; col < 5; ++col) v->StringGrid1DrawCell(nullptr, col, 1, cell, TGridDrawState());
    std::vector<Text> t = Texts(wintest::RecordedDrawing(v->StringGrid1->Handle));
    wintest::RecordWindowDrawing(v->StringGrid1->Handle, false);
    ASSERT_NE(Find(t, "现手"), nullptr) << "no filter";
    ASSERT_NE(Find(t, "仓差"), nullptr);
    ASSERT_NE(Find(t, "10:00"), nullptr);
    ASSERT_NE(Find(t, "+5"), nullptr) << "the first tick against the previous day's open interest";
    ASSERT_NE(Find(t, "双开"), nullptr);
    EXPECT_EQ(Find(t, "双开")->colour, Hex(ThemeColors[20])) << "a buyer's tick";

    // Threshold 1 is no filter; 2 keeps the ticks of 10 lots or more.
    v->BigVolThreshold = 1;
    v->LayoutTickGrid(true);
    EXPECT_EQ(v->StringGrid1->RowCount, n + 1);
    v->BigVolThreshold = 5;
    v->LayoutTickGrid(true);
    // Of the 1101 ticks one has fewer than 5 lots. The 1100 left and the header make 1101 rows,
    // which is n.
    EXPECT_EQ(v->StringGrid1->RowCount, n) << "all but the tick of one lot";
    EXPECT_GE(v->TickIndexCapacity, 1100u) << "the index grew past its first block";
    // TickIndex leads from a place in the filtered list to the record: places 0 to 2 match, and
    // from place 3 on each record is one further.
    EXPECT_EQ(v->TickIndex[3], 4) << "tick 3 left out";
    v->BigVolThreshold = 0;
    v->LayoutTickGrid(true);

    // Live ticks show with the next paint cycle, once for all of them; a
    // reloaded series at once.
    for (int32_t i = n; i < n + 3; ++i) ticks[i] = ticks[i - 2];
    for (int32_t more = 1; more <= 2; ++more) {
        agent->count = n + more;
        v->TickSeriesChanged(false);
    }
    EXPECT_EQ(v->StringGrid1->RowCount, n + 1) << "nothing before the cycle";
    EXPECT_TRUE(v->TickListCycle->Pending());
    auto shown = [](void* view) { return !static_cast<TDrawView*>(view)->TickListCycle->Pending(); };
    ASSERT_TRUE(wintest::RunUntil(shown, v, 5000));
    // Both updates arrive together: n + 2 ticks and the header.
    EXPECT_EQ(v->StringGrid1->RowCount, n + 3);
    agent->count = n + 3;
    v->TickSeriesChanged(true);
    EXPECT_EQ(v->StringGrid1->RowCount, n + 4) << "a reload at once";
    // Back to the first n ticks, so that the last row is known for the key checks.
    agent->count = n;
    v->LayoutTickGrid(true);

    // Up and Down stop at the ends.
    const int last = v->StringGrid1->RowCount - 1;
    EXPECT_EQ(v->StringGrid1->Row, last) << "following the newest";
    // 40 and 38 are the Windows key codes for Down and Up. The code 65 used further down is
    // neither and must leave the row alone.
    v->MoveTickRow(40);
    EXPECT_EQ(v->StringGrid1->Row, last);
    v->MoveTickRow(38);
    EXPECT_EQ(v->StringGrid1->Row, last - 1);
    // Row 0 is the header, so Up has to stop here.
    v->StringGrid1->Row = 1;
    v->MoveTickRow(38);
    EXPECT_EQ(v->StringGrid1->Row, 1) << "the first data row";
    v->MoveTickRow(65);
    EXPECT_EQ(v->StringGrid1->Row, 1);
}

TEST_F(SidePanel, TickHeadersOfTheExchangeMarketAndTheFilter)
{
    TDrawView* v = Chart(silver);
    ASSERT_NE(v, nullptr);
    // One recording for the test: the grid's canvas keeps its context.
    wintest::RecordWindowDrawing(v->StringGrid1->Handle, true);
    // The recording of the grid keeps all earlier drawing. This remembers how much has been read,
    // so that header returns just the texts of its own call and old headers can't satisfy a later
    // check.
    size_t seen = 0;
    auto header = [&] {
        for (int col = 0; col < 5; ++col) v->StringGrid1DrawCell(nullptr, col, 0, TRect(0, 0, 60, 20), TGridDrawState());
        const std::vector<std::string> all = wintest::RecordedDrawing(v->StringGrid1->Handle);
        std::vector<Text> t = Texts(std::vector<std::string>(all.begin() + std::ptrdiff_t(seen), all.end()));
        seen = all.size();
        return t;
    };
    v->BigVolThreshold = 1;
    v->LayoutTickGrid(true);
    EXPECT_EQ(v->StringGrid1->ColCount, 5);
    // The column is kept and given no width, so the later columns keep their numbers in every
    // futures layout.
    EXPECT_EQ(v->StringGrid1->ColWidths[3], 0) << "no open-interest column in kind 5";
    std::vector<Text> t = header();
    EXPECT_NE(Find(t, "现量"), nullptr);
    EXPECT_NE(Find(t, "订差"), nullptr);
    EXPECT_NE(Find(t, "性质"), nullptr);
    v->BigVolThreshold = 2;
    // The grid is not laid out again after the threshold changed: the header cell looks at the
    // threshold each time it is drawn.
    t = header();
    EXPECT_NE(Find(t, "√大单"), nullptr);
    EXPECT_EQ(Find(t, "现量"), nullptr);
    // An index of the stock market: three columns, no volume header.
    v->attr.stock = index;
    v->LayoutTickGrid(true);
    EXPECT_EQ(v->StringGrid1->ColCount, 3);
    t = header();
    EXPECT_NE(Find(t, "价格"), nullptr);
    EXPECT_EQ(Find(t, "√大单"), nullptr);
    wintest::RecordWindowDrawing(v->StringGrid1->Handle, false);
}

TEST_F(SidePanel, TickRowsRunOldestFirstOrNewestFirst)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    v->TickAgent = CDataAgent::Subscribe(copper, AGENT_TICKS, 0, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    CDataAgent* agent = GetDataAgent(v->TickAgent);
    ASSERT_NE(agent, nullptr);
    // 100 ticks a minute apart from 09:00 to 10:39.
    auto* ticks = static_cast<TICKREC*>(agent->records);
    // Tick 59 is at 09:59, tick 60 at 10:00 and tick 99 at 10:39.
    for (int i = 0; i < 100; ++i) ticks[i] = TICKREC{(uint32_t(9 + i / 60) << 12) | (uint32_t(i % 60) << 6), 1, 10000, 1.0, 0};
    agent->count = 100;
    wintest::RecordWindowDrawing(v->StringGrid1->Handle, true);
    size_t seen = 0;
    // Draws the time cell of one row and returns the last text this call added to the recording,
    // or an empty string when the cell drew nothing.
    auto timeOfRow = [&](int row) {
        v->StringGrid1DrawCell(nullptr, 0, row, TRect(0, 0, 60, 20), TGridDrawState());
        const std::vector<std::string> all = wintest::RecordedDrawing(v->StringGrid1->Handle);
        std::vector<Text> t = Texts(std::vector<std::string>(all.begin() + std::ptrdiff_t(seen), all.end()));
        seen = all.size();
        return t.empty() ? std::string() : t.back().text;
    };
    struct Case {
        uint32_t property;
        const char* rows[4];  // rows 1, 2, 99 and 100
    };
    // With property 0, row r shows tick r - 1. With bit 0 set it shows tick 100 - r: row 1 is tick
    // 99 at 10:39, and row 99 is tick 1 at 09:01.
    for (const Case& c : {Case{0, {"09:00", "09:01", "10:38", "10:39"}}, Case{1, {"10:39", "10:38", "09:01", "09:00"}}}) {
        v->attr.property = c.property;
        v->LayoutTickGrid(true);
        ASSERT_EQ(v->StringGrid1->RowCount, 101);
        const int rows[4] = {1, 2, 99, 100};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(timeOfRow(rows[k]), c.rows[k]) << "property " << c.property << ", row " << rows[k];
    }
    wintest::RecordWindowDrawing(v->StringGrid1->Handle, false);
    v->attr.property = 0;
}

TEST_F(SidePanel, BrowsingNewestFirstKeepsTheSelectionsRow)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    v->attr.property |= 1;
    v->TickAgent = CDataAgent::Subscribe(copper, AGENT_TICKS, 0, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    CDataAgent* agent = GetDataAgent(v->TickAgent);
    ASSERT_NE(agent, nullptr);
    auto* ticks = static_cast<TICKREC*>(agent->records);
    // All 200 records are filled at once. Raising the count from 100 to 120 later is enough to let
    // new ticks arrive.
    for (int i = 0; i < 200; ++i) ticks[i] = TICKREC{0, 1, 10000 + i, 1.0, 0};
    agent->count = 100;
    v->LayoutTickGrid(true);
    EXPECT_EQ(v->StringGrid1->TopRow, 1);
    EXPECT_EQ(v->StringGrid1->Row, 1);
    // A double click on the list turns browsing on, and the second one below turns it off. While
    // it is on, the list no longer jumps to the newest tick.
    v->StringGrid1DblClick(nullptr);
    ASSERT_EQ(v->TickBrowse, 1);
    // Choosing a row stores its distance from the top row in the grid's tag: 4 - 1 = 3.
    v->StringGrid1->Row = 4;
    EXPECT_EQ(v->StringGrid1->GetTag(), 3) << "three rows below the top";
    // Scrolling moves the selection along by the stored distance: 10 + 3 = 13.
    v->StringGrid1->TopRow = 10;
    EXPECT_EQ(v->StringGrid1->Row, 13) << "the selection keeps its screen row";
    // New ticks come in at the top; browsing keeps the scroll.
    agent->count = 120;
    // An update, not a reload: the grid grows to 120 ticks and the header, and the scroll position
    // survives.
    v->LayoutTickGrid(false);
    EXPECT_EQ(v->StringGrid1->RowCount, 121);
    EXPECT_EQ(v->StringGrid1->TopRow, 10);
    v->StringGrid1DblClick(nullptr);
    EXPECT_EQ(v->TickBrowse, 0);
    EXPECT_EQ(v->StringGrid1->TopRow, 1) << "back to the newest";
}

TEST_F(SidePanel, BondPageRows)
{
    TDrawView* v = Chart(bond);
    ASSERT_NE(v, nullptr);
    BONDENTRY* e = GetStockBond(bond);
    ASSERT_NE(e, nullptr);
    std::strcpy(e->info.code, "019601");
    e->info.issueDate = 20200115;
    e->info.valueDate = 20200116;
    e->info.maturityDate = 20300116;
    e->info.term = 10;
    e->info.issuePrice = 100;
    e->info.faceValue = 100;
    e->info.couponRate = 3.5f;
    e->info.interestKind = 2;
    e->info.paymentsPerYear = 1;
    e->daysToMaturity = 1500;
    e->accruedInterest = 1.25;
    GetStockBondValue(bond)->conversionFactor[0] = 1012345;
    // Paints the information page on a fresh canvas each time, so a result holds no texts of an
    // earlier state.
    auto rows = [&] {
        HDC dc = wintest::CreateRecordingDC(200, 600);
        v->PaintDataPage(dc, 200, 600);
        std::vector<Text> t = Texts(wintest::RecordedDrawing(dc));
        DeleteDC(dc);
        return t;
    };
    std::vector<Text> t = rows();
    for (const char* s : {"每年付息 1 次", "2020-01-15", "2030-01-16", "10年", "3.50", "1.25", "1500", "1.012345",
                          "TF03转换因子", "TF12转换因子"})
        EXPECT_NE(Find(t, s), nullptr) << s;
    // Converted: amounts scale, dates and days do not.
    v->CurrencyFactor = 2;
    v->ShowConverted = 1;
    t = rows();
    for (const char* s : {"200.00", "7.00", "2.50", "2020-01-15", "1500", "1.012345"}) EXPECT_NE(Find(t, s), nullptr) << s;
    // Issue price and face value were both 100, so a 100.00 still on the page would be one that
    // was not converted.
    EXPECT_EQ(Find(t, "100.00"), nullptr);
    v->ShowConverted = 0;

    // A bond future has no conversion-factor rows.
    v->attr.stock = tf;
    BONDENTRY* f = GetStockBond(tf);
    ASSERT_NE(f, nullptr);
    std::strcpy(f->info.code, "TF2409");
    t = rows();
    EXPECT_NE(Find(t, "修正久期"), nullptr);
    EXPECT_EQ(Find(t, "TF03转换因子"), nullptr);
}

TEST_F(SidePanel, OptionPageAndColumnsShareTheMeasures)
{
    InstallOptionMeasures();  // as the login does
    TDrawView* v = Chart(call);
    ASSERT_NE(v, nullptr);
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    const STKPTR key(call);
    // The record is added first, and the field writes below address it by the same key.
    center->AddRecord(key, 2300, 112);
    // A sign of -1 makes the option a call and 1 a put. The strike is in the market's price units,
    // ten to one, so 100 is shown as 10.00.
    const int32_t sign = -1, kind = 112, strike = 100, style = 0;
    center->SetOptionsField(key, &sign, OPTION_SIGN_AT, 4);
    center->SetOptionsField(key, &kind, OPTION_KIND_AT, 4);
    center->SetOptionsField(key, &strike, OPTION_STRIKE_AT, 4);
    center->SetOptionsField(key, &style, OPTION_STYLE_AT, 4);
    const int32_t one = 1;
    center->SetOptionsField(key, &one, offsetof(OptionsData, exerciseRatio), 4);
    // The loaded expiry shows before the quote stream marks it.
    center->SetExpiryDate(key, (1u << 11) | (1u << 16) | (2001u << 20));
    center->SetUnderlying(call, gold);
    auto rows = [&] {
        HDC dc = wintest::CreateRecordingDC(200, 600);
        v->PaintDataPage(dc, 200, 600);
        std::vector<Text> t = Texts(wintest::RecordedDrawing(dc));
        DeleteDC(dc);
        return t;
    };
    auto valueOf = [](const std::vector<Text>& t, const char* label) -> std::string {
        const Text* l = Find(t, label);
        if (!l) return "<none>";
        for (const Text& x : t)
            if (x.y == l->y && x.x != l->x) return x.text;
        return "";
    };
    // The underlying has no price yet; the expiry is past.
    Quote(gold).last = 0;
    Quote(call).last = 25;
    std::vector<Text> t = rows();
    EXPECT_EQ(valueOf(t, "类型"), "股指期权");
    EXPECT_EQ(valueOf(t, "行权方式"), "欧式");
    EXPECT_EQ(valueOf(t, "期权种类"), "认购");
    EXPECT_EQ(valueOf(t, "行权价格"), "10.00");
    EXPECT_EQ(valueOf(t, "到期日"), "2001-01-01");
    EXPECT_EQ(valueOf(t, "剩余天数"), "") << "a past expiry";
    for (const char* m : {"内在价值", "时间价值", "溢价率", "杠杆比率"}) EXPECT_EQ(valueOf(t, m), "-") << m;
    double value = 0;
    // A result of 0 says that there is no value. The page shows the same state as a dash.
    EXPECT_EQ(GetColumnValue(call, 74, &value), 0);

    // Underlying at 12: a call of strike 10 is worth 2 inside.
    Quote(gold).last = 120;
    // The option costs 2.5. Inside are 12 - 10 = 2, which leaves 0.5 of time value; the leverage
    // is 12 / 2.5 = 4.80, and the premium (10 + 2.5 - 12) / 12 = 4.17%.
    t = rows();
    EXPECT_EQ(valueOf(t, "内在价值"), "2.00");
    EXPECT_EQ(valueOf(t, "时间价值"), "0.50");
    EXPECT_EQ(valueOf(t, "杠杆比率"), "4.80");
    EXPECT_EQ(valueOf(t, "溢价率"), "4.17");
    ASSERT_EQ(GetColumnValue(call, 74, &value), 1);
    EXPECT_DOUBLE_EQ(value, 2.0);
    ASSERT_EQ(GetColumnValue(call, 81, &value), 1);
    EXPECT_DOUBLE_EQ(value, 10.0);
    // The volatilities are the ones the quote stream stored.
    const double historical = 0.25, implied = 0.31;
    center->SetOptionsField(key, &historical, OPTION_HISTORICAL_VOLATILITY_AT, 8);
    center->SetOptionsField(key, &implied, OPTION_IMPLIED_VOLATILITY_AT, 8);
    ASSERT_EQ(GetColumnValue(call, 84, &value), 1);
    EXPECT_DOUBLE_EQ(value, 0.25);
    ASSERT_EQ(GetColumnValue(call, 85, &value), 1);
    EXPECT_DOUBLE_EQ(value, 0.31);
    // The pushed values without a column, and the record's exercise ratio.
    const double gamma = 0.0123, theta = -0.5;
    center->SetOptionsField(key, &gamma, offsetof(OptionsData, gamma), 8);
    center->SetOptionsField(key, &theta, offsetof(OptionsData, theta), 8);
    const int32_t ten = 10;
    // The ratio enters the leverage, 12 / (2.5 * 10) = 0.48. Rho was not stored and shows as 0.00.
    center->SetOptionsField(key, &ten, offsetof(OptionsData, exerciseRatio), 4);
    t = rows();
    EXPECT_EQ(valueOf(t, "历史波动率"), "0.25");
    EXPECT_EQ(valueOf(t, "Gamma"), "0.01230000");
    EXPECT_EQ(valueOf(t, "Theta"), "-0.50");
    EXPECT_EQ(valueOf(t, "Rho"), "0.00");
    EXPECT_EQ(valueOf(t, "行权比例"), "10");
    EXPECT_EQ(valueOf(t, "杠杆比率"), "0.48");
    int32_t term = 0;
    ASSERT_TRUE(OptionTermOf(key, 80, &term));
    EXPECT_EQ(term, 10);

    // A put of the same strike has none inside.
    const STKPTR key2(put);
    center->AddRecord(key2, 2300, 112);
    const int32_t putSign = 1;
    center->SetOptionsField(key2, &putSign, OPTION_SIGN_AT, 4);
    center->SetOptionsField(key2, &strike, OPTION_STRIKE_AT, 4);
    center->SetUnderlying(put, gold);
    // The strike of 10 is below the underlying's 12, so the value is held at zero instead of -2.
    // The result is still 1, because a zero is a value here and not a missing one.
    ASSERT_EQ(GetColumnValue(put, 74, &value), 1);
    EXPECT_DOUBLE_EQ(value, 0.0);
}

TEST_F(SidePanel, BigOrderDialogHoldsTheThresholdToItsRange)
{
    ASSERT_EQ(TDrawView::BigOrderDialog, nullptr) << "the chart base shows its own dialog";
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // The dialog takes the state of its check box from this setting, so it has to be stored before
    // the dialog opens.
    ConfigureMgr::Instance()->SetInt(3, "UI", "BVEnabled", 1);
    struct Seen {
        bool open = false, checked = false;
        int width = 0, height = 0;
        std::string caption, edit, label;
    };
    // Static, so they outlive a single call and the lambdas need no captures for them. The next
    // lines reset what an earlier run of the test may have left.
    static Seen seen;
    static std::function<void(TBigAmount*)> answer;
    seen = Seen();
    TTimer timer(nullptr);
    timer.Interval = 20;
    // dadantiquClick does not return until the dialog is closed, so the test answers from a timer
    // that fires in the dialog's own message loop. It searches the open forms from the last one
    // back and tries again at the next tick if the dialog isn't there yet.
    timer.OnTimer = [&timer](TObject*) {
        for (int i = Screen->FormCount - 1; i >= 0; --i)
            if (auto* d = dynamic_cast<TBigAmount*>(Screen->GetForm(i))) {
                // Switched off before answering, so one dialog gets one answer. The second dialog
                // needs it switched on again.
                timer.Enabled = false;
                // Copied before the answer runs, because the answer changes the same controls.
                seen = {true, d->XPCheckBox1->Checked, int(d->ClientWidth), int(d->ClientHeight),
                        std::string(d->Caption.c_str()), std::string(d->Edit1->Text.c_str()),
                        std::string(d->Label2->Caption.c_str())};
                answer(d);
                return;
            }
    };
    // Typed past the up-down's range: held to 32767.
    answer = [](TBigAmount* d) {
        d->Edit1->Text = "40000";
        d->Button1->Click();
    };
    v->BigVolThreshold = 12;
    v->dadantiquClick(nullptr);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.caption, "大单提取");
    EXPECT_EQ(seen.width, 280);
    EXPECT_EQ(seen.height, 138);
    EXPECT_EQ(seen.label, "现手大于等于以下标准时才在明细中显示:");
    EXPECT_EQ(seen.edit, "12");
    EXPECT_TRUE(seen.checked) << "on as the settings have it";
    EXPECT_EQ(v->BigVolThreshold, 32767);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(3, "UI", "BigVol", 0), 32767);

    // The box cleared and a threshold in range.
    answer = [](TBigAmount* d) {
        d->Edit1->Text = "250";
        d->XPCheckBox1->Checked = false;
        d->Button1->Click();
    };
    timer.Enabled = true;
    v->dadantiquClick(nullptr);
    EXPECT_EQ(v->BigVolThreshold, 250);
    // Read with 1 as the default, so a 0 can come only from a stored value.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(3, "UI", "BVEnabled", 1), 0);
    answer = nullptr;
}

TEST_F(SidePanel, BigOrderDialogSetsAndSavesTheFilter)
{
    // The hook is shared by all charts and is put back on the last line. After it is replaced, the
    // test uses only EXPECT checks, which don't return early, so that line is reached.
    auto saved = TDrawView::BigOrderDialog;
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->TickAgent, -1);
    struct Answer {
        bool ok;
        int32_t threshold;
        bool always;
    };
    static Answer answer;
    static int32_t shown;
    // Stands in for the dialog. It notes the threshold it was given and writes its answer back
    // only when it confirms, as the return value then says.
    TDrawView::BigOrderDialog = [](TDrawView*, int32_t& threshold, bool& always) {
        shown = threshold;
        if (answer.ok) {
            threshold = answer.threshold;
            always = answer.always;
        }
        return answer.ok;
    };
    v->BigVolThreshold = 7;
    answer = {false, 99, true};
    v->dadantiquClick(nullptr);
    EXPECT_EQ(shown, 7) << "the dialog opens at the threshold";
    EXPECT_EQ(v->BigVolThreshold, 7) << "cancelled: nothing changes";
    EXPECT_EQ(v->TickAgent, -1);

    answer = {true, 40000, true};
    // Confirming also subscribes to the day's ticks, because the chart had no tick agent until now
    // and the filter needs the records. 40000 is held to 32767 by the chart itself, since this
    // dialog has no up-down.
    v->dadantiquClick(nullptr);
    EXPECT_EQ(v->BigVolThreshold, 32767) << "limited to the up-down's range";
    EXPECT_GE(v->TickAgent, 0) << "the day's ticks for the filter";
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(3, "UI", "BigVol", 0), 32767);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(3, "UI", "BVEnabled", 0), 1);
    // Always on: the next instrument keeps the filter.
    v->LoadInstrumentSettings();
    EXPECT_EQ(v->BigVolThreshold, 32767);
    answer = {true, 3, false};
    v->dadantiquClick(nullptr);
    EXPECT_EQ(v->BigVolThreshold, 3);
    v->LoadInstrumentSettings();
    EXPECT_EQ(v->BigVolThreshold, 0) << "not always on: the filter ends with the instrument";
    TDrawView::BigOrderDialog = saved;
}
