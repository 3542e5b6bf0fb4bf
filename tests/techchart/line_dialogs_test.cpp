// The text and property dialogs of drawn objects: defaults and font
// choices of a new text, its measurement, the cancelled empty text, the
// property dialog's one- and two-anchor forms, prices that are no number,
// and the anchors put back on the bars of the frame.
#include "later.h"
#include "line_fixture.h"

#include "platform/windows/dialogs.h"
#include "techchart/line_dialogs.h"
#include "vcl/extctrls.h"

#include <functional>
#include <string>

using namespace line_fixture;

namespace {


// Copies up to the first NUL into a std::string, so that EXPECT_EQ compares the characters.
std::string Txt(const AnsiString& s) { return std::string(s.c_str()); }

// The dialog of that class being shown.
template <class T>
T* Shown()
{
    // The cast picks the class and Visible passes over forms that exist without being shown, so
    // the first visible match in Screen's order is returned. With none showing the result is null,
    // which each caller checks before touching the controls.
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->Visible) return f;
    return nullptr;
}

class LineDialogs : public LineTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the steps below replace the times and the context it
        // shares with the tests.
        LineTest::SetUp();
        // Real dates: 1 to 40 July 2024 as day bars.
        times.clear();
        PACKTIME t = MakePackTime(2024, 7, 1);
        // The same date goes into times and into the bar record, so both agree on where a bar
        // lies. Index i is i days after 1 July: times[2] is 3 July and times[3] is 4 July, which
        // the last test counts on.
        for (int i = 0; i < kBars; ++i) {
            times.push_back(t);
            bars[size_t(i)].time = t;
            t = PackTimeAddDay(t);
        }
        // Set is handed raw pointers into times and bars. It comes after the loop because
        // push_back may move the vector's storage, and times must not grow afterwards.
        ctx.Set(0, stock, times.data(), kBars, bars.data(), uint32_t(bars.size()), 0, kBars, &kPlot, 10.0, 34.0, 5.0,
                2.0);
    }
    void TearDown() override
    {
        // The answerers installed by the tests capture locals by reference, and those are gone
        // once the test body returns. Taking the answerer out here keeps a later dialog from
        // calling into them.
        SetCommonDialogAnswerer(nullptr);
        LineTest::TearDown();
    }
};

// Builds the dialog without showing it: the constructor alone sets the defaults through the
// pointers it is given. The font button is then pressed by calling its handler, with an answerer
// in place of the common dialog.
TEST_F(LineDialogs, NewTextTakesColourByBackgroundAndItsFontFromTheFontDialog)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_TEXT));
    // Values unlike the defaults, so the checks for 15 and 0 prove that the constructor wrote
    // them.
    line->fontHeight = -30;
    line->fontStyle = 8;
    // The sums in the remarks are weighted brightness: one step less red takes 299 from 128000 and
    // leaves 127701. The limit for a light ground therefore lies above 127701 and not above
    // 128000.
    for (const auto& [ground, ink] : {std::pair{RGB(0, 0, 0), RGB(255, 255, 255)},
                                      std::pair{RGB(255, 255, 255), RGB(0, 0, 0)},
                                      std::pair{RGB(128, 128, 128), RGB(0, 0, 0)},         // 128000: light
                                      std::pair{RGB(127, 128, 128), RGB(255, 255, 255)}})  // 127701: not light
    {
        // The ground has to be set before the dialog is built, since the constructor chooses the
        // ink from it.
        ThemeColors[0] = int32_t(ground);
        int32_t size[2] = {};
        TTextLineDlg dlg(nullptr, line->text, line->fontFace, &line->color, &line->fontStyle, &line->fontHeight, size);
        EXPECT_EQ(line->color, ink) << std::hex << ground;
        EXPECT_EQ(line->fontHeight, 15);
        EXPECT_EQ(line->fontStyle, 0);
        EXPECT_STREQ(line->fontFace, "Tahoma");
    }

    // The font dialog starts with the text's colour; its choice is taken over.
    int32_t size[2] = {};
    // ThemeColors[0] still holds the loop's last ground, 127/128/128, so this dialog starts with
    // white ink.
    TTextLineDlg dlg(nullptr, line->text, line->fontFace, &line->color, &line->fontStyle, &line->fontHeight, size);
    // Neither black nor white, so a callback that never ran would show up in the check below.
    COLORREF offered = 1;
    SetCommonDialogAnswerer([&](const CommonDialogCall& c) {
        offered = c.colour;
        CommonDialogAnswer a;
        a.ok = true;
        a.colour = RGB(10, 20, 30);
        // Starting from the offered font keeps the fields that are not changed here, such as the
        // italic flag.
        a.font = c.font;
        a.font.lfHeight = -20;
        a.font.lfWeight = 700;
        a.font.lfUnderline = 1;
        std::snprintf(a.font.lfFaceName, sizeof a.font.lfFaceName, "%s", "DejaVu Sans");
        return a;
    });
    dlg.Button3Click(nullptr);
    EXPECT_EQ(offered, RGB(255, 255, 255)) << "white on the last, dark ground";
    EXPECT_EQ(line->fontHeight, -20);
    // Weight 700 gives bit 1 and the underline bit 4, together 5. Bit 2, italic, stays clear.
    EXPECT_EQ(line->fontStyle, 1 | 4);
    EXPECT_EQ(line->color, RGB(10, 20, 30));
    EXPECT_STREQ(line->fontFace, "DejaVu Sans");
    // Cancelled: nothing changes.
    SetCommonDialogAnswerer([](const CommonDialogCall&) { return CommonDialogAnswer{}; });
    dlg.Button3Click(nullptr);
    EXPECT_EQ(line->fontHeight, -20);
}

// Calls the OK handler directly at first, so ModalResult and the measured size can be read without
// a modal loop. The last part goes through the real modal run.
TEST_F(LineDialogs, TextIsMeasuredWiderWhenItalicAndAnEmptyTextCancels)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_TEXT));
    int32_t size[2] = {};
    TTextLineDlg dlg(nullptr, line->text, line->fontFace, &line->color, &line->fontStyle, &line->fontHeight, size);
    // Set after construction, because the constructor resets the height to 15 and the style to 0.
    line->fontHeight = -16;
    dlg.Edit1->Text = "支撑位 12.5";
    dlg.Button1Click(nullptr);
    EXPECT_EQ(dlg.ModalResult, mrOk);
    EXPECT_STREQ(line->text, "支撑位 12.5");
    const int32_t plain = size[0];
    EXPECT_GT(plain, 0);
    EXPECT_GT(size[1], 0);
    // The dialog reads the style through its pointer at each click, so a change made on the line
    // itself counts. At height -16 the italic bit adds exactly 8 pixels to the width of the same
    // text.
    line->fontStyle = 2;
    dlg.Button1Click(nullptr);
    EXPECT_EQ(size[0], plain + 8);

    // At most 255 characters, always terminated.
    dlg.Edit1->Text = AnsiString(std::string(300, 'x').c_str());
    dlg.Button1Click(nullptr);
    EXPECT_EQ(std::strlen(line->text), 255u);

    // The earlier clicks left mrOk here; clearing it shows that mrCancel comes from this click.
    dlg.ModalResult = mrNone;
    dlg.Edit1->Text = "";
    dlg.Button1Click(nullptr);
    EXPECT_EQ(dlg.ModalResult, mrCancel);

    // Through the modal run: OK with a text is true, an empty text false.
    for (const char* typed : {"顶部", ""}) {
        // The modal run does not return until the dialog closes, so the typing and the click are
        // arranged beforehand and happen while it is showing.
        Later act([&] {
            auto* d = Shown<TTextLineDlg>();
            if (!d) return;
            d->Edit1->Text = typed;
            wintest::Click(d->Button1->Handle, 5, 5);
        });
        EXPECT_EQ(RunTextLineDlg(line.get()), *typed != 0) << typed;
    }
}

// Covers both layouts by building the dialog around a one-anchor and a two-anchor object. What OK
// reads is checked in the dialog's own anchors and colour.
TEST_F(LineDialogs, PropertyDialogShowsOneOrTwoAnchorsAndReadsPricesThatAreNoNumberAsZero)
{
    std::unique_ptr<TLine> horizontal(CreateLineObject(LK_HORIZONTAL));
    ASSERT_EQ(horizontal->anchorCount, 1);
    horizontal->anchors[0].time = MakePackTime(2024, 7, 3, 9, 45);
    horizontal->anchors[0].price = 21.5f;
    horizontal->color = RGB(1, 2, 3);
    // With an instrument record the price is shown to that record's decimals, here two: 21.5
    // becomes "21.50". The second dialog passes null and gets four.
    TLinePropertyDlg one(&MarketTable[0]->stocks[0], nullptr, horizontal.get());
    EXPECT_EQ(Txt(one.Caption), "自画线属性");
    EXPECT_EQ(one.anchorCount, 1);
    EXPECT_EQ(one.color, RGB(1, 2, 3));
    for (TControl* c : std::initializer_list<TControl*>{one.Label5, one.Label6, one.Label7, one.Panel2,
                                                        one.DateTimePicker3, one.DateTimePicker4, one.Edit2})
        EXPECT_FALSE(c->Visible) << Txt(c->Name);
    // With the second anchor's controls hidden the buttons move up to 92; in the two-anchor form
    // Button2 stands at 168.
    for (TButton* b : {one.Button1, one.Button2, one.Button3}) EXPECT_EQ(b->Top, 92);
    EXPECT_EQ(one.Height, 158);
    EXPECT_EQ(Txt(one.Edit1->Text), "21.50");
    // One picker carries the date and the next the time of day. The date part is at midnight, so
    // its string shows no time.
    EXPECT_EQ(Txt(one.DateTimePicker1->GetDate().DateTimeString()), "2024-07-03");
    EXPECT_EQ(Txt(one.DateTimePicker2->GetDateTime().DateTimeString()), "2024-07-03 09:45:00");
    // The comma makes the whole text no number, so the price becomes 0 and not 12. The untouched
    // pickers still give back 09:45.
    one.Edit1->Text = "12,5";
    one.OkButtonClick(nullptr);
    EXPECT_EQ(one.anchors[0].price, 0.0f);
    EXPECT_EQ(one.anchors[0].time, MakePackTime(2024, 7, 3, 9, 45));

    std::unique_ptr<TLine> segment(CreateLineObject(LK_DOT_DOT));
    segment->anchors[0].time = MakePackTime(2024, 7, 2);
    segment->anchors[0].price = 18;
    segment->anchors[1].time = MakePackTime(2024, 7, 9);
    segment->anchors[1].price = 25.125f;
    TLinePropertyDlg two(nullptr, nullptr, segment.get());
    EXPECT_EQ(two.anchorCount, 2);
    EXPECT_TRUE(two.Edit2->Visible);
    EXPECT_EQ(Txt(two.Edit2->Text), "25.1250") << "four decimals without a record";
    EXPECT_EQ(two.Button2->Top, 168);
    // Blanks around a number do no harm, unlike the comma above. 30.25 is exact in a float, so the
    // plain comparison holds.
    two.Edit2->Text = " 30.25 ";
    two.DateTimePicker3->Date = EncodeDate(2024, 7, 12);
    two.OkButtonClick(nullptr);
    EXPECT_EQ(two.ModalResult, mrOk);
    EXPECT_EQ(two.anchors[1].price, 30.25f);
    EXPECT_EQ(two.anchors[1].time, MakePackTime(2024, 7, 12));

    // The colour dialog starts with the colour and replaces it on OK.
    COLORREF offered = 0;
    SetCommonDialogAnswerer([&](const CommonDialogCall& c) {
        offered = c.colour;
        CommonDialogAnswer a;
        a.ok = true;
        a.colour = RGB(200, 100, 0);
        return a;
    });
    two.ColorButtonClick(nullptr);
    EXPECT_EQ(offered, segment->color);
    EXPECT_EQ(two.color, RGB(200, 100, 0));
}

// Runs the dialog modally on an object with a frame: OK moves each anchor to a bar and works out
// its pixel position again, while a cancelled run changes nothing.
TEST_F(LineDialogs, OkPutsTheAnchorsOnTheFramesBarsAndCancelLeavesTheObject)
{
    std::unique_ptr<TLine> segment(CreateLineObject(LK_DOT_DOT));
    // The context supplies the bars that the typed dates are matched against.
    segment->context = ctx;
    segment->anchors[0].time = times[2];
    segment->anchors[0].price = 18;
    segment->anchors[1].time = times[5];
    segment->anchors[1].price = 20;
    Later act([&] {
        auto* d = Shown<TLinePropertyDlg>();
        if (!d) return;
        d->DateTimePicker1->Date = EncodeDate(2024, 6, 20);  // before every bar: the first
        d->DateTimePicker2->Time = EncodeTime(14, 30, 0, 0);  // a day period drops it
        d->Edit1->Text = "16";
        d->DateTimePicker3->Date = EncodeDate(2024, 9, 1);  // after every bar: the last
        d->Edit2->Text = "x";
        d->color = RGB(9, 9, 9);
        wintest::Click(d->Button2->Handle, 5, 5);
    });
    // Period 8 is the day chart. There the 14:30 typed above is dropped before the bar is looked
    // up.
    ASSERT_TRUE(RunLinePropertyDlg(segment.get(), &MarketTable[0]->stocks[0], 8));
    EXPECT_EQ(segment->color, RGB(9, 9, 9));
    EXPECT_EQ(segment->anchors[0].time, times[0]);
    EXPECT_EQ(segment->anchors[0].price, 16.0f);
    EXPECT_EQ(segment->anchors[0].x, Centre(0));
    EXPECT_EQ(segment->anchors[0].y, Y(16));
    EXPECT_EQ(segment->anchors[1].time, times[kBars - 1]);
    EXPECT_EQ(segment->anchors[1].price, 0.0f);

    // A minute chart keeps the time of day: the first bar not before it.
    segment->anchors[0].time = times[2];
    // Bar 2 is 3 July at 00:00, one minute before the time typed here, so the first bar not before
    // it is bar 3. A day period would drop the minute and stay on bar 2.
    Later again([&] {
        auto* d = Shown<TLinePropertyDlg>();
        if (!d) return;
        d->DateTimePicker1->Date = EncodeDate(2024, 7, 3);
        d->DateTimePicker2->Time = EncodeTime(0, 1, 0, 0);
        wintest::Click(d->Button2->Handle, 5, 5);
    });
    ASSERT_TRUE(RunLinePropertyDlg(segment.get(), nullptr, 1));
    EXPECT_EQ(segment->anchors[0].time, times[3]);

    Later cancel([&] {
        // Setting ModalResult ends the modal loop as a cancel, with no button clicked.
        if (auto* d = Shown<TLinePropertyDlg>()) d->ModalResult = mrCancel;
    });
    segment->color = RGB(1, 1, 1);
    EXPECT_FALSE(RunLinePropertyDlg(segment.get(), nullptr, 8));
    EXPECT_EQ(segment->color, RGB(1, 1, 1));
    EXPECT_EQ(segment->anchors[0].time, times[3]);
}

}  // namespace
