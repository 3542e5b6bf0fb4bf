// The K-line chart's read-outs over real day files, drawn on recording
// canvases: the pane legends (parameter placeholders, legends past the
// strip's end, the overlays' spreads and the spread chart's ratio), the
// quote strip beside the title links, and the floating info window's texts,
// colours and settlement row.
#include "stock_fixture.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/display_settings.h"
#include "marketdata/options_data_center.h"
#include "platform/testing.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace tech_fixture;

namespace {

constexpr COLORREF kDown = RGB(0, 200, 0);    // COLOR19
constexpr COLORREF kEqual = RGB(200, 200, 200);  // COLOR20
constexpr COLORREF kUp = RGB(230, 0, 0);      // COLOR21

// Gives a colour the form it has after "colour=" in a recorded line, so the two compare as
// strings. COLORREF keeps red in its low byte, hence the three channel macros: kDown becomes
// "#00C800".
std::string Hex(COLORREF c)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The texts put on a recording canvas, in order, with their colours.
struct Put {
    std::string text, colour;
    int y = 0;
};
// Rebuilds the drawn texts by parsing the recording's lines. Drawing order is kept, and the tests
// rely on it to take the text after a caption as that caption's value.
std::vector<Put> Texts(HDC dc)
{
    std::vector<Put> out;
    for (const std::string& line : wintest::RecordedDrawing(dc)) {
        if (line.rfind("TextOut", 0) != 0 && line.rfind("ExtTextOut", 0) != 0) continue;
        Put p;
        // The y coordinate is the number after the first comma that follows the call's name. It
        // stays 0 when no comma is found.
        const size_t comma = line.find(',', line.find(' '));
        if (comma != std::string::npos) p.y = std::atoi(line.c_str() + comma + 1);
        // The first and the last quote bound the text, so a quote inside the text itself does not
        // cut it short.
        const size_t q = line.find('"');
        const size_t e = line.rfind('"');
        if (q != std::string::npos && e > q) p.text = line.substr(q + 1, e - q - 1);
        const size_t c = line.find("colour=");
        // Seven characters are "#" and six hex digits, the length that Hex produces.
        if (c != std::string::npos) p.colour = line.substr(c + 7, 7);
        out.push_back(p);
    }
    return out;
}

// Returns the first text in drawing order that starts with the prefix, or null. The pointer goes
// into the given vector: with a temporary such as Find(Legends(v), ...) it may only be compared
// within the same expression, and a caller that reads the entry must keep the vector.
const Put* Find(const std::vector<Put>& texts, const std::string& prefix)
{
    for (const Put& p : texts)
        if (p.text.rfind(prefix, 0) == 0) return &p;
    return nullptr;
}

// The theme colours and the options data centre outlive a single test, so this fixture saves or
// clears them around each one. The helpers draw one part of the chart on a canvas of its own and
// hand back the texts.
class KLineReadOuts : public StockTree {
protected:
    void SetUp() override
    {
        StockTree::SetUp();
        // The copy must come before the three assignments below, or TearDown would put the test
        // colours back.
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        // COLORn sits at index n - 1, so COLOR19 is entry 18. The three values differ from one
        // another, which lets a text's colour tell which branch chose it.
        ThemeColors[18] = int32_t(kDown);
        ThemeColors[19] = int32_t(kEqual);
        ThemeColors[20] = int32_t(kUp);
        // Copper with two decimals, as the share has.
        const_cast<STKINFO*>(GetStockInfo(cu))->serverByte = 2;
        // Raw prices of both contracts now read in hundredths: 10100 is shown as 101.00.
        const_cast<STKINFO*>(GetStockInfo(al))->serverByte = 2;
    }
    void TearDown() override
    {
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        // The centre is a singleton, and an underlying registered by one test would still be there
        // for the next.
        OptionsDataCenter::GetCenter()->Clear();
        StockTree::TearDown();
    }
    // Besides returning the texts, the drawing call sets the legends' rectangles on the
    // indicators, so tests call this first and then read titleRect or click there. The recording
    // is read before its canvas is deleted.
    std::vector<Put> Legends(TTechForm* v)
    {
        HDC dc = wintest::CreateRecordingDC(v->ClientWidth, v->ClientHeight);
        v->DrawLegends(dc, false);
        std::vector<Put> texts = Texts(dc);
        DeleteDC(dc);
        return texts;
    }
    std::vector<Put> Strip(TTechForm* v)
    {
        HDC dc = wintest::CreateRecordingDC(v->ClientWidth, 30);
        v->DrawQuoteStrip(dc);
        std::vector<Put> texts = Texts(dc);
        DeleteDC(dc);
        return texts;
    }
    static std::string Caption(TLabel* l) { return l->Caption.c_str(); }

    int32_t savedColours[THEME_COLOR_COUNT];
};

// ---- pane legends ----

TEST_F(KLineReadOuts, APlaceholderOutputShowsTheParameterValueInPlaceOfTheTitle)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 600, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    // A sub-chart indicator with parameter N = 10 and outputs named after it.
    CVmIndex* own = v->panes[1];
    own->Clear();
    std::strcpy(own->name, "TT");
    CVmIndexParam n{};
    std::strcpy(n.name, "N");
    // The current value 10 differs from the default 5, so "MA10" can only come from the value in
    // use.
    n.minValue = 1, n.maxValue = 100, n.defaultValue = 5, n.step = 1, n.value = 10;
    own->AddParam(n);
    // The parameter's name between underscores is the placeholder: MA_N_ with N = 10 is shown as
    // MA10. X has none and keeps its plain name.
    ASSERT_TRUE(own->Compile("MA_N_:MA(C,N);X:C;", 1)) << own->errorText;
    // The formula has just been replaced, so its outputs are computed anew before the legends are
    // drawn.
    v->ComputeIndicators(nullptr, false);
    const std::vector<Put> texts = Legends(v);
    const Put* ma = Find(texts, "MA10:");
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(Find(texts, "TT"), nullptr) << "no title with its parameter list";
    EXPECT_NE(Find(texts, "X:"), nullptr) << "the plain output follows";
    // The legend rectangle starts where the title would have been.
    EXPECT_EQ(own->titleRect[0], v->InnerLeft() + 2);
    EXPECT_GT(own->titleRect[2], own->titleRect[0]);

    // Without the placeholder the title comes back with the parameters.
    own->Clear();
    std::strcpy(own->name, "TT");
    own->AddParam(n);
    ASSERT_TRUE(own->Compile("Y:MA(C,N);", 1));
    v->ComputeIndicators(nullptr, false);
    EXPECT_NE(Find(Legends(v), "TT(10)"), nullptr);
}

TEST_F(KLineReadOuts, ALegendStartingPastTheStripGetsNoRectangleAndIsNotSelectable)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 260, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    // A second indicator chained after VOL, whose legend does not fit.
    auto* chained = new CVmIndex();
    ASSERT_TRUE(CVmIndexManager::GetInstance()->GetIndex("MACD", chained));
    v->panes[1]->next = chained;
    v->ComputeIndicators(nullptr, false);
    // A non-empty rectangle is planted so that the zeros checked below prove the drawing cleared
    // it, not merely that it was never set.
    chained->titleRect[0] = 100, chained->titleRect[2] = 200, chained->titleRect[3] = 400;  // stale
    Legends(v);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(chained->titleRect[k], 0) << k;
    // A click at the strip's right end selects nothing of it.
    const RECT& p1 = v->paneRects[1];
    wintest::Click(v->GetHandle(), v->InnerRight() - 3, p1.top + 8);
    EXPECT_EQ(chained->selected, 0);
}

TEST_F(KLineReadOuts, AnOverlaysSpreadIsUpOnlyAboveZeroAndDashedWithoutBothBars)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));  // closes 100, 101, ...
    // Only the second to fourth days have an al bar. Against cu's closes this gives 1.01 - 5.00 =
    // -3.99, 1.02 - 1.02 = 0.00 and 1.03 - 0.50 = 0.53, while the fifth day has nothing to
    // subtract.
    FlatDays("SF", "al01", {{Day(2024, 8, 2), 500}, {Day(2024, 8, 3), 102}, {Day(2024, 8, 4), 50}});
    TTechForm* v = Open(cu, 700, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    v->AddOverlay(al, true, true);
    ASSERT_NE(v->overlays, nullptr);
    ASSERT_NE(v->overlays->index, nullptr);
    v->crossHair = 1;
    struct Case {
        int32_t slot;
        const char* value;
        COLORREF colour;
    };
    // Zero takes the down colour, not the equal one, and so do the dashes: the up colour needs a
    // spread strictly above zero.
    for (const Case c : {Case{1, "-3.99", kDown}, Case{2, "0.00", kDown}, Case{3, "0.53", kUp}, Case{4, "---", kDown}}) {
        SCOPED_TRACE(c.slot);
        v->cursorBar = c.slot;
        const std::vector<Put> texts = Legends(v);
        size_t at = 0;
        while (at < texts.size() && texts[at].text != "价差:") ++at;
        // The value is drawn as a text of its own right after the caption, so the entry at + 1 has
        // to exist before it is read.
        ASSERT_LT(at + 1, texts.size());
        EXPECT_EQ(texts[at + 1].text, c.value);
        EXPECT_EQ(texts[at + 1].colour, Hex(c.colour));
        const int32_t* r = v->overlays->index->titleRect;
        EXPECT_GT(r[2], r[0]) << "the overlay's legend is clickable";
    }
    EXPECT_NE(Find(Legends(v), "K  叠加 "), nullptr);
    // A click on the overlay's legend selects its indicator, which stands
    // for the main chart's head.
    const int32_t* r = v->overlays->index->titleRect;
    wintest::Click(v->GetHandle(), (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    EXPECT_EQ(v->overlays->index->selected, 1);
    EXPECT_EQ(v->SelectedIndicator(), v->panes[0]);
}

TEST_F(KLineReadOuts, TheSpreadLegendReadsTheRatioInItsOwnRange)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    FlatDays("SF", "al01", {{Day(2024, 8, 1), 400}, {Day(2024, 8, 2), 200}, {Day(2024, 8, 3), 50}, {Day(2024, 8, 4), 100}});
    TTechForm* v = Open(cu, 900, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    v->SetSpread(al, 3, 2, true);
    ASSERT_TRUE(v->IsSpread());
    // With equal bounds the difference would have no range to be scaled by.
    ASSERT_NE(v->spreadDiffHigh, v->spreadDiffLow);
    // Close 102 against 50 on the third day: a ratio of 2.04.
    v->cursorBar = 2;
    std::vector<Put> texts = Legends(v);
    // The main pane's first legend line lies 3 pixels below the pane's top. Keeping only texts at
    // that y drops the sub-chart's legends, so the positions and the count below are those of the
    // spread legend alone.
    const int top = v->paneRects[0].top + 3;
    texts.erase(std::remove_if(texts.begin(), texts.end(), [top](const Put& p) { return p.y != top; }), texts.end());
    size_t at = 0;
    while (at < texts.size() && texts[at].text.find('/') == std::string::npos) ++at;
    // The names are the first text with a slash, at index 2, and the ratio is the last at index 3.
    // The difference at index 1 is 1.02 - 0.50 = 0.52.
    ASSERT_EQ(at, 2u) << "title, difference, names, ratio";
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].text.find("(收盘价)"), std::string::npos) << texts[0].text;
    EXPECT_NEAR(std::atof(texts[1].text.c_str()), 0.52, 1e-9) << "the difference";
    EXPECT_NEAR(std::atof(texts.back().text.c_str()), 2.04, 1e-9) << texts.back().text;
    EXPECT_GT(v->spreadLegendRect.right, v->spreadLegendRect.left);
    const RECT& r = v->spreadLegendRect;
    wintest::Click(v->GetHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(v->panes[0]->selected, 1) << "the spread's legend selects the main chart's head";
}

// ---- quote strip ----

TEST_F(KLineReadOuts, TheQuoteStripNeedsTheSidePanelHiddenAndTheLoadComplete)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 800, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(sf->reals, nullptr);
    STKREAL& q = sf->reals[0];
    // Both references are equal, so the expected change does not depend on which one is used:
    // 10100 against 10000 is +1.00%.
    q.prevSettle = q.prevClose = 10000;
    q.last = 10100;
    q.open = 10000;
    q.high = 10200;
    // A zero price stands for no price yet and is shown as dashes.
    q.low = 0;
    std::vector<Put> texts = Strip(v);
    ASSERT_FALSE(texts.empty());
    EXPECT_GT(v->titleWidth, 0);
    const Put* last = Find(texts, "101.00");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, "101.00 +1.00%");
    EXPECT_EQ(last->colour, Hex(kUp));
    ASSERT_NE(Find(texts, "昨结:"), nullptr) << "a futures market";
    // The caption is matched as a whole text, and its value is the next entry.
    const Put* low = &*std::find_if(texts.begin(), texts.end(), [](const Put& p) { return p.text == "最低:"; });
    EXPECT_EQ((low + 1)->text, "---");
    EXPECT_EQ(Find(texts, "100.00")->colour, Hex(kEqual)) << "the open at the reference";

    // Each round breaks one condition alone: first the panel is visible with the load at 100, then
    // it is hidden with the load at 99.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        v->Panel1->Visible = c == 0;
        v->loadProgress = c == 0 ? 100 : 99;
        // Cleared first, so a width still at 0 afterwards shows that the strip returned before
        // measuring anything.
        v->titleWidth = 0;
        EXPECT_TRUE(Strip(v).empty());
        EXPECT_EQ(v->titleWidth, 0);
    }
}

TEST_F(KLineReadOuts, TheQuoteStripSaysSettlementForFuturesAndKind131)
{
    FlatDays("SH", "600000", {{Day(2024, 8, 1), 1000}});
    TTechForm* v = Open(pf, 800, 300);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(Find(Strip(v), "昨收:"), nullptr);
    const uint8_t saved = sh->info.types[0].kind;
    // The caption follows the security type's kind at each drawing, so the open chart changes
    // without a reload. The old kind is put back at the end.
    sh->info.types[0].kind = 131;
    EXPECT_NE(Find(Strip(v), "昨结:"), nullptr);
    sh->info.types[0].kind = saved;
}

TEST_F(KLineReadOuts, ALongStripHidesTheOverlayLinkFirstThenTheOptionLink)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    // Making cu an underlying is what gives the chart an option link to show or hide.
    OptionsDataCenter::GetCenter()->SetUnderlying(STKPTR{0, 0, 7}, cu);
    TTechForm* v = Open(cu, 1200, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    v->RenderChart();
    // The strip's end is taken from the wide first rendering, and the case widths are counted from
    // it, so they hold whatever the font measures. With 275 pixels beyond it both links fit, with
    // 200 only the option link, with 100 neither.
    const int end = 180 + v->titleWidth;
    ASSERT_GT(v->titleWidth, 0);
    struct Case {
        int width;
        bool overlayLink, optionLink;
    };
    for (const Case c : {Case{end + 275, true, true}, Case{end + 200, false, true}, Case{end + 100, false, false}}) {
        SCOPED_TRACE(c.width);
        v->SetBounds(0, 0, c.width, 300);
        wintest::RunFor(10);
        v->RenderChart();
        EXPECT_EQ(v->overlayLinkRect.right > v->overlayLinkRect.left, c.overlayLink);
        EXPECT_EQ(v->optionLinkRect.right > v->optionLinkRect.left, c.optionLink);
    }
}

// ---- info window ----

TEST_F(KLineReadOuts, AmountsTakeTheirUnits)
{
    struct Case {
        double amount;
        const char* text;
    };
    // The units start at 1e4, 1e8 and 1e12, each bound included: 10000 is already 1.00万. Below
    // that the number is padded to eight characters, which explains the leading spaces of "
    // 9999.00" and "    0.00".
    for (const Case c : {Case{2.5e8, "2.50亿"}, Case{9999, " 9999.00"}, Case{10000, "1.00万"}, Case{3e12, "3.00万亿"},
                         Case{0, "    0.00"}})
        EXPECT_EQ(InfoAmountText(c.amount), c.text) << c.amount;
}

TEST_F(KLineReadOuts, TheEighthCaptionFollowsTheMarketKind)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 600, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    v->Panel2->Visible = true;
    const uint8_t saved = sf->info.kind;
    struct Case {
        uint8_t kind;
        const char* caption;
    };
    for (const Case c : {Case{1, "持    仓"}, Case{4, "持    仓"}, Case{5, "订 货 量"}, Case{0, "成交金额"}}) {
        // The kind is read at every update, so one open chart serves all the cases.
        sf->info.kind = c.kind;
        v->UpdateInfoWindow();
        EXPECT_EQ(Caption(v->PanelLabels[7]), c.caption) << int(c.kind);
    }
    sf->info.kind = saved;
}

TEST_F(KLineReadOuts, TheInfoWindowReadsTheCursorBar)
{
    // A share: the amount with its unit, no settlement row.
    {
        std::string b;
        b += Bar(Day(2024, 8, 1), 1000, 990, 1010, 980, 5000, 2.5e8f);
        b += Bar(Day(2024, 8, 2), 1050, 1000, 1060, 990, 6000, 9999.0f);
        testing_support::WriteBytes(File("SH", "day", "600000.da2"), b);
    }
    TTechForm* v = Open(pf, 600, 300);
    ASSERT_NE(v, nullptr);
    v->Panel2->Visible = true;
    // Nine captions come first, then ten values. The date has no caption, so values[i] belongs to
    // PanelLabels[i - 1]: the amount in values[8] to the eighth caption, the settlement in
    // values[9] to PanelLabels[8].
    TLabel* const* values = v->PanelLabels + 9;
    v->cursorBar = 0;
    v->UpdateInfoWindow();
    EXPECT_EQ(Caption(values[0]), "20240801");
    EXPECT_EQ(Caption(values[1]), "+0.00") << "the first bar has no change";
    EXPECT_EQ(Caption(values[8]), "2.50亿");
    EXPECT_EQ(Caption(values[9]), "------");
    EXPECT_FALSE(v->PanelLabels[8]->Visible);
    // Kept for the future's window below, which has to be taller by its settlement row.
    const int shortHeight = v->Panel2->Height;
    v->cursorBar = 1;
    v->UpdateInfoWindow();
    // The change is measured from the previous close: 10.50 - 10.00 = +0.50, which is 5 per cent.
    EXPECT_EQ(Caption(values[1]), "+0.50");
    EXPECT_EQ(Caption(values[2]), "+5.00%");
    EXPECT_EQ(Caption(values[3]), "10.50");
    // The mask leaves the three colour channels and drops the high byte.
    EXPECT_EQ(COLORREF(values[3]->Font->Color) & 0xFFFFFF, kUp);
    EXPECT_EQ(COLORREF(values[4]->Font->Color) & 0xFFFFFF, kEqual) << "the open at the reference";
    EXPECT_EQ(COLORREF(values[6]->Font->Color) & 0xFFFFFF, kDown);
    EXPECT_EQ(Caption(values[7]), "6000");
    EXPECT_EQ(Caption(values[8]), " 9999.00");
    // Without a bar under the cursor every value turns to dashes, including those filled a moment
    // ago.
    v->cursorBar = -1;
    v->UpdateInfoWindow();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Caption(values[i]), "------") << i;

    // A settlement-priced future by the day: the settlement row, one row taller.
    TTechForm* f = nullptr;
    {
        std::string b;
        b += Bar(Day(2024, 9, 3), 10000, 10000, 10000, 10000, 10);
        b += Bar(Day(2024, 9, 4), 10300, 10000, 10400, 9900, 10);
        // The offset skips the first 48-byte bar and writes into the second one, the bar that the
        // cursor is put on below.
        Put32(b, 48 + 36, 10200);  // settlement
        testing_support::WriteBytes(File("SF", "day", "cu01.da2"), b);
    }
    f = Open(cu, 600, 300);
    ASSERT_NE(f, nullptr);
    STKREAL& q = sf->reals[0];
    q.prevSettle = 10000;
    q.prevClose = 10000;
    // The live price differs from the file's close of 10300, so +5.00 proves the live source: the
    // stored close would give +3.00.
    q.last = 10500;
    f->Panel2->Visible = true;
    f->cursorBar = 1;
    f->UpdateInfoWindow();
    // The pointer still refers to the share chart's labels and must be moved to this form's own.
    values = f->PanelLabels + 9;
    EXPECT_TRUE(f->PanelLabels[8]->Visible);
    EXPECT_GT(f->Panel2->Height, shortHeight);
    // The window ends 3 pixels below the last value label, the settlement's.
    EXPECT_EQ(f->Panel2->Height, f->PanelLabels[18]->Top + f->PanelLabels[18]->Height + 3);
    EXPECT_EQ(Caption(values[9]), "102.00");
    // Today's bar: the live price against the base price.
    EXPECT_EQ(Caption(values[1]), "+5.00");
    EXPECT_EQ(Caption(values[2]), "+5.00%");
}

}  // namespace
