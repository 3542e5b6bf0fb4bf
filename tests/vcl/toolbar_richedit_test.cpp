// The tool bar (layout, states, custom-draw stages), the rich edit, the date
// and time controls and the HTML viewer of the class library.
#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/htmlview.h"
#include "platform/windows/keys.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using testing_support::Readable;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Borderless and of fixed client size, so controls aligned to it have predictable bounds. The rich
// edit tests derive from it to catch the notifications a control sends to its parent.
class TPlainForm : public TForm {
public:
    explicit TPlainForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

// Builds a bar with a plain button, a separator and a check button, in that order. The two draw
// handlers log their stages and the last state seen per button; a test steers them through
// barPrePaint and skipDefaultOf and reads the log after Grab has made the bar paint.
class ToolBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<TPlainForm>(Application);
        bar = new TToolBar(form);
        bar->Name = "Bar";
        bar->Parent = form;
        bar->Flat = true;
        bar->ShowCaptions = true;
        bar->ButtonWidth = 40;
        bar->ButtonHeight = 22;
        bar->Height = 30;
        bar->Color = clWhite;
        back = Add("后退");
        sep = Add("");
        sep->Style = tbsSeparator;
        trend = Add("走势图");
        trend->Style = tbsCheck;
        bar->OnAdvancedCustomDraw = [this](TToolBar*, const TRect&, TCustomDrawStage stage, bool& dd) {
            stages.push_back(std::string("bar ") + Name(stage));
            // The stage is logged before the test's handler runs, so a pre-paint that switches the
            // default drawing off is still in the list. Calling an empty std::function would
            // throw, hence the check first.
            if (barPrePaint && stage == cdPrePaint) barPrePaint(dd);
        };
        bar->OnAdvancedCustomDrawButton = [this](TToolBar*, TToolButton* b, TCustomDrawState state,
                                                  TCustomDrawStage stage, TTBCustomDrawFlags&, bool& dd) {
            // The separator has an empty caption, so its entries begin with a blank, as in "
            // pre-paint".
            stages.push_back(std::string(b->Caption.c_str()) + " " + Name(stage));
            // Later stages overwrite earlier ones, and Grab does not clear this map: a button that
            // was not painted keeps the state of an earlier paint.
            states[b] = state;
            if (b == skipDefaultOf && stage == cdPrePaint) dd = false;
        };
    }
    // The form owns the bar and the buttons, so this frees whatever a test has not freed before.
    void TearDown() override { delete form; }
    TToolButton* Add(const char* caption)
    {
        // Owned by the form but shown by the bar. That split is what lets the buttons outlive the
        // bar when a test deletes it first.
        auto* b = new TToolButton(form);
        b->Caption = caption;
        b->Parent = bar;
        return b;
    }
    static const char* Name(TCustomDrawStage s)
    {
        switch (s) {
        case cdPrePaint: return "pre-paint";
        case cdPostPaint: return "post-paint";
        case cdPreErase: return "pre-erase";
        case cdPostErase: return "post-erase";
        }
        return "?";
    }
    // Makes the bar paint and returns its picture, leaving in stages the calls of that paint. The
    // list is cleared before the bar is invalidated, because showing the form may already have
    // logged a paint. A failed grab is reported with EXPECT, as ASSERT cannot be used in a
    // function that returns a value.
    wintest::Image Grab()
    {
        stages.clear();
        bar->Invalidate();
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(bar->Handle, &img));
        return img;
    }
    // Pixels of the rectangle that differ from the colour.
    static int Differing(const wintest::Image& img, const TRect& r, COLORREF c)
    {
        // Right and bottom are exclusive, so an empty rectangle gives 0 and neighbouring buttons
        // share no pixel.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (img.Colour(x, y) != c) ++n;
        return n;
    }
    TPlainForm* form = nullptr;
    TToolBar* bar = nullptr;
    TToolButton *back = nullptr, *sep = nullptr, *trend = nullptr;
    std::vector<std::string> stages;
    std::map<TToolButton*, TCustomDrawState> states;
    // Left empty, the bar and its buttons are drawn the default way.
    std::function<void(bool&)> barPrePaint;
    TToolButton* skipDefaultOf = nullptr;
};

TEST_F(ToolBars, StagesRunInOrderAndDefaultDrawOffLeavesOnlyTheHandlersPicture)
{
    form->Show();
    trend->Down = true;
    wintest::Image img = Grab();
    // The erase pair comes first, then the bar's pre-paint and post-paint enclose the pairs of the
    // three buttons in the order they were added. The full list is compared, so a repeated or
    // missing stage fails as well as a wrong order.
    EXPECT_EQ(stages, (std::vector<std::string>{"bar pre-erase", "bar post-erase", "bar pre-paint", "后退 pre-paint",
                                                "后退 post-paint", " pre-paint", " post-paint", "走势图 pre-paint",
                                                "走势图 post-paint", "bar post-paint"}));
    // The down button is drawn sunken with its caption; the plain flat
    // button has only its caption.
    EXPECT_EQ(img.Colour(trend->Left, trend->Top + 5), COLORREF(ColorToRGB(clBtnShadow)));
    EXPECT_GT(Differing(img, back->GetBoundsRect(), RGB(255, 255, 255)), 0);

    // A button handler that switches the default drawing off and draws
    // nothing leaves the bar's background there.
    skipDefaultOf = trend;
    img = Grab();
    EXPECT_EQ(Differing(img, trend->GetBoundsRect(), RGB(255, 255, 255)), 0);
    EXPECT_GT(Differing(img, back->GetBoundsRect(), RGB(255, 255, 255)), 0);
    // Skipping one button's default drawing does not cut the bar's own sequence short.
    EXPECT_EQ(stages.back(), "bar post-paint");

    // The bar's own pre-paint handler: its picture is all that is drawn,
    // and no button stage runs.
    barPrePaint = [this](bool& dd) {
        bar->Canvas->Brush->Color = clBlue;
        bar->Canvas->FillRect(TRect(0, 0, 20, 10));
        dd = false;
    };
    img = Grab();
    EXPECT_EQ(stages, (std::vector<std::string>{"bar pre-erase", "bar post-erase", "bar pre-paint"}));
    // These three rectangles cover the whole picture without overlapping: the 20 by 10 patch the
    // handler filled, everything to its right, and the strip below it. The patch has to be blue
    // throughout and the rest white.
    EXPECT_EQ(Differing(img, TRect(0, 0, 20, 10), RGB(0, 0, 255)), 0);
    EXPECT_EQ(Differing(img, TRect(20, 0, img.width, img.height), RGB(255, 255, 255)), 0);
    EXPECT_EQ(Differing(img, TRect(0, 10, 20, img.height), RGB(255, 255, 255)), 0);
}

TEST_F(ToolBars, LayoutWrapsAndSeparatorsKeepTheirWidth)
{
    bar->ButtonWidth = 60;  // wider than the captions
    form->Show();
    EXPECT_EQ(back->GetBoundsRect(), TRect(0, 0, 60, 22));
    EXPECT_EQ(sep->GetBoundsRect(), TRect(60, 0, 68, 22));
    // The separator keeps its width of 8 while the buttons take ButtonWidth: 60 + 8 = 68, and 68 +
    // 60 = 128.
    EXPECT_EQ(trend->GetBoundsRect(), TRect(68, 0, 128, 22));
    // A caption wider than ButtonWidth widens every button alike.
    trend->Caption = "一个很长的按钮标题";
    EXPECT_GT(back->Width, 60);
    EXPECT_EQ(back->Width, trend->Width);
    trend->Caption = "走势图";
    // One button per row (the bar standing on the left).
    back->Wrap = true;
    sep->Visible = false;
    // Wrap ends the row after this button, and the hidden separator takes no room, so the next one
    // starts at x 0, one button height (22) down.
    EXPECT_EQ(back->GetBoundsRect(), TRect(0, 0, 60, 22));
    EXPECT_EQ(trend->GetBoundsRect(), TRect(0, 22, 60, 44));
    // A narrow wrapable bar breaks the row by itself.
    back->Wrap = false;
    // An aligned bar gets its width from the form, so the alignment has to go before the width
    // below can count.
    bar->Align = alNone;
    bar->Width = 100;
    // The separator is still hidden, so the two buttons need 60 + 60 = 120 pixels and the bar has
    // 100: the second moves to the next row. With Wrapable off it stays in the first row and runs
    // past the edge.
    EXPECT_EQ(trend->Top, 22);
    bar->Wrapable = false;
    EXPECT_EQ(trend->GetBoundsRect(), TRect(60, 0, 120, 22));
}

TEST_F(ToolBars, HotPressedAndDownStatesReachTheHandlersAndClicksToggleChecks)
{
    form->Show();
    int clicks = 0;
    // A click with the wrong sender adds 100, so one counter checks both how often the event came
    // and from which button.
    back->OnClick = [&](TObject* s) { clicks += s == back ? 1 : 100; };
    HWND h = bar->Handle;
    wintest::MouseMove(h, 10, 10);
    EXPECT_EQ(bar->HotButton(), back);
    // The states map is filled by the draw handlers, so the bar has to paint after a mouse step
    // before the map can show its effect.
    Grab();
    EXPECT_TRUE(states[back].Contains(cdsHot));
    EXPECT_FALSE(states[trend].Contains(cdsHot));
    wintest::MouseDown(h, 10, 10);
    Grab();
    EXPECT_TRUE(states[back].Contains(cdsSelected));
    // Released elsewhere: no click.
    wintest::MouseMove(h, 60, 10, 1 /* MK_LBUTTON */);
    // The button went down on one button and up on another, which clicks neither. The check button
    // is not toggled by it either: the first full click further down still turns it on.
    wintest::MouseUp(h, 60, 10);
    EXPECT_EQ(clicks, 0);
    wintest::Click(h, 10, 10);
    EXPECT_EQ(clicks, 1);

    // A check button toggles; grouped ones stay one down.
    wintest::Click(h, 60, 10);
    EXPECT_TRUE(trend->Down);
    Grab();
    EXPECT_TRUE(states[trend].Contains(cdsChecked));
    wintest::Click(h, 60, 10);
    EXPECT_FALSE(trend->Down);
    TToolButton* other = Add("K线图");
    other->Style = tbsCheck;
    other->Grouped = true;
    trend->Grouped = true;
    trend->Down = true;
    // Left is read here, after the new button was laid out. Clicking it moves the Down state from
    // its neighbour in the group, and a second click on it changes nothing.
    wintest::Click(h, other->Left + 5, 10);
    EXPECT_TRUE(other->Down);
    EXPECT_FALSE(trend->Down);
    wintest::Click(h, other->Left + 5, 10);
    EXPECT_TRUE(other->Down) << "the last one down in a group stays down";

    // A disabled button neither clicks nor lights up.
    back->Enabled = false;
    wintest::Click(h, 10, 10);
    EXPECT_EQ(clicks, 1);
    Grab();
    EXPECT_TRUE(states[back].Contains(cdsDisabled));
    // The pointer still rests on the button from the click above, so the missing hot state comes
    // from its being disabled.
    EXPECT_FALSE(states[back].Contains(cdsHot));
    wintest::MouseLeave(h);
    EXPECT_EQ(bar->HotButton(), nullptr);
}

TEST_F(ToolBars, ButtonsFreedBeforeOrAfterTheBar)
{
    form->Show();
    // The position is noted before the separator goes, because the button after it has to close
    // the gap and start right there.
    int at = sep->Left;
    delete sep;
    EXPECT_EQ(bar->ButtonCount(), 2);
    EXPECT_EQ(trend->Left, at);
    delete bar;  // the buttons stay with their owner
    EXPECT_EQ(back->ToolBar(), nullptr);
    // Setting the caption of a button that has lost its bar must not reach for the deleted one.
    back->Caption = "后退";
    bar = nullptr;
}

// ---- Rich edit ----

class TLinkForm : public TPlainForm {
public:
    using TPlainForm::TPlainForm;
    // One range per left button press on a link, in the order of the presses.
    std::vector<CHARRANGE> clicked;
    // A rich edit reports mouse messages over a link to its parent as WM_NOTIFY with code EN_LINK,
    // so the form catches them here and passes other messages on.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_NOTIFY) {
            // ENLINK begins with the common NMHDR header, so the code can be read through this
            // cast for other notifications too. The fields after the header count only once the
            // code has matched.
            auto* e = reinterpret_cast<const ENLINK*>(m.LParam);
            if (e->nmhdr.code == EN_LINK) {
                if (e->msg == WM_LBUTTONDOWN) clicked.push_back(e->chrg);
                // A nonzero answer tells the control that the message was dealt with. The press
                // gets 1; moves and releases over the link get 0 and are left to the control.
                m.Result = e->msg == WM_LBUTTONDOWN ? 1 : 0;
                return;
            }
        }
        TPlainForm::WndProc(m);
    }
};

TEST(RichEdits, ReadOnlyTextWithLinksEditingAndLines)
{
    auto* form = NewForm<TLinkForm>(Application);
    auto* edit = new TRichEdit(form);
    edit->Parent = form;
    edit->SetBounds(0, 0, 400, 300);
    edit->ReadOnly = true;
    edit->ScrollBars = ssVertical;
    edit->BorderStyle = bsNone;
    form->Show();
    edit->Lines->Add("公告");
    edit->Lines->Add("下载 https://dl.example.cn/a.zip");
    EXPECT_EQ(edit->Lines->GetCount(), 2);
    EXPECT_EQ(Readable(edit->Lines->Strings(1)), Readable("下载 https://dl.example.cn/a.zip"));
    HWND h = edit->Handle;
    SendMessageA(h, EM_AUTOURLDETECT, TRUE, 0);
    // Without ENM_LINK in its event mask the control sends no EN_LINK. The mask is read first and
    // the bit added, so events already asked for, such as changes, keep coming.
    SendMessageA(h, EM_SETEVENTMASK, 0, SendMessageA(h, EM_GETEVENTMASK, 0, 0) | ENM_LINK);
    POINTL p{};
    SendMessageA(h, EM_POSFROMCHAR, WPARAM(&p), 12);  // inside the address: "公告\n下载 " is 10 bytes
    wintest::Click(h, p.x + 2, p.y + 4);
    ASSERT_EQ(form->clicked.size(), 1u);
    EXPECT_EQ(form->clicked[0].cpMin, 10);
    // The address is 27 characters long and starts at 10, so its exclusive end is 37. The range
    // covers the entire link although the click landed near its third character.
    EXPECT_EQ(form->clicked[0].cpMax, 37);

    // Copy of the whole text without a selection, the F10 view's way.
    edit->SelStart = 0;
    edit->SelLength = 0;
    edit->SelectAll();
    edit->CopyToClipboard();
    edit->SelLength = 0;
    std::string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(Readable(clip), Readable("公告\n下载 https://dl.example.cn/a.zip"));
    EXPECT_EQ(edit->SelStart, 0);
    EXPECT_FALSE(edit->CanPaste()) << "read-only";

    // Editable: the editing commands of a formula editor's menu.
    edit->ReadOnly = false;
    edit->Text = "MA(CLOSE,5)";
    int changes = 0;
    // Connected after the text was assigned, so the count starts with the user's edits.
    edit->OnChange = [&](TObject*) { ++changes; };
    EXPECT_FALSE(edit->CanUndo());
    // "MA(" takes positions 0 to 2, so a start of 3 and a length of 5 cover CLOSE.
    edit->SelStart = 3;
    edit->SelLength = 5;
    EXPECT_EQ(std::string(edit->SelText), "CLOSE");
    edit->CutToClipboard();
    EXPECT_EQ(std::string(edit->Text), "MA(,5)");
    EXPECT_TRUE(edit->CanUndo());
    EXPECT_TRUE(edit->CanPaste());
    edit->Undo();
    EXPECT_EQ(std::string(edit->Text), "MA(CLOSE,5)");
    // The text is 11 characters long, so this puts the caret at its end. Undo brought the text
    // back but left the cut word on the clipboard, ready to paste.
    edit->SelStart = 11;
    edit->PasteFromClipboard();
    EXPECT_EQ(std::string(edit->Text), "MA(CLOSE,5)CLOSE");
    edit->SelStart = 11;
    edit->SelLength = 5;
    edit->ClearSelection();
    EXPECT_EQ(std::string(edit->Text), "MA(CLOSE,5)");
    // Cut, undo, paste and clear are four edits. The bound is a minimum, because one edit may be
    // announced more than once.
    EXPECT_GE(changes, 4);

    // The paragraph's right indent, in points, survives a new text.
    edit->SelectAll();
    edit->Paragraph->RightIndent = 30;
    edit->Text = "新的文本";
    EXPECT_EQ(edit->Paragraph->RightIndent, 30);
    delete form;
}

// ---- Date and time ----

void FixedNoon(SYSTEMTIME* st)
{
    *st = SYSTEMTIME{};
    st->wYear = 2024;
    st->wMonth = 2;
    st->wDay = 29;
    // Has to agree with the date: Sunday is 0, and 29 February 2024 is a Thursday. The fields not
    // set here stay zero.
    st->wDayOfWeek = 4;
    st->wHour = 12;
    st->wMinute = 30;
}

TEST(DateTimes, EncodingAndDecodingFollowTheDayCount)
{
    struct Case {
        unsigned short y, m, d;
        // Days since 30 December 1899, which is day 0; 1 January 1900 is therefore 2 and the day
        // before the start is -1.
        double value;
    };
    const Case cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2024, 2, 29, 45351},
                          {1899, 12, 29, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Val(), c.value);
        unsigned short y, m, d;
        ASSERT_TRUE(TDateTime(c.value).DecodeDate(&y, &m, &d));
        // Packs a date into one number for a single comparison: 29 February 2024 becomes 20240229.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    // 2023 has no 29 February, and hours end at 23. Both are refused instead of rolling over into
    // the next month or day.
    EXPECT_THROW(EncodeDate(2023, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), std::invalid_argument);
    // The date is the whole part and the time the fraction of a day, so adding them gives a
    // moment.
    TDateTime t = EncodeDate(2024, 2, 29) + EncodeTime(9, 5, 7, 0);
    EXPECT_EQ(std::string(t.DateTimeString()), "2024-02-29 09:05:07");
    SYSTEMTIME st = DateTimeToSystemTime(t);
    EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
    // Compared exactly: the way through the system time has to rebuild the same fraction, not one
    // close to it.
    EXPECT_EQ(SystemTimeToDateTime(st).Val(), t.Val());
}

TEST(DateTimes, PickersAndTheCalendarShowAndReturnTheirValues)
{
    // Set before the calendar is made, since it opens on today's date. The source is put back at
    // the end, or later tests would go on living on this day.
    SetLocalTimeSource(FixedNoon);
    auto* form = NewForm<TPlainForm>(Application);
    auto* date = new TDateTimePicker(form);
    date->Parent = form;
    auto* time = new TDateTimePicker(form);
    time->Parent = form;
    time->Top = 30;
    time->Kind = dtkTime;
    auto* cal = new TMonthCalendar(form);
    cal->Parent = form;
    cal->Top = 60;
    cal->Align = alTop;
    cal->AutoSize = true;
    form->Show();
    EXPECT_EQ(cal->Date.Get().Val(), EncodeDate(2024, 2, 29).Val()) << "opens on today";
    EXPECT_GT(cal->Height, 100);
    EXPECT_EQ(cal->Width, form->ClientWidth);
    // The added 0.75 is 18:00; the calendar keeps the date alone and drops it.
    cal->Date = EncodeDate(2023, 12, 31) + 0.75;
    EXPECT_EQ(cal->Date.Get().Val(), EncodeDate(2023, 12, 31).Val());

    date->Date = EncodeDate(2014, 1, 1);
    time->Time = EncodeTime(15, 0, 0, 0);
    unsigned short y, m, d, hh, nn, ss, ms;
    DecodeDate(date->Date, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20140101);
    DecodeTime(time->Time, hh, nn, ss, ms);
    EXPECT_EQ(hh * 100 + nn, 1500);
    EXPECT_EQ(Readable(date->Text.Get()), "2014-01-01");
    EXPECT_EQ(Readable(time->Text.Get()), "15:00:00");
    date->DateFormat = dfLong;  // made again with the value kept
    EXPECT_EQ(Readable(date->Text.Get()), Readable("2014年1月1日"));

    // A change by the user is announced; one by code is not.
    int changes = 0;
    date->OnChange = [&](TObject*) { ++changes; };
    date->Date = EncodeDate(2015, 6, 1);
    EXPECT_EQ(changes, 0);
    // The key has to reach the picker as a user's would. Which part of the date it changes is left
    // open; only the event and a different date are checked.
    date->SetFocus();
    wintest::PressKey(date->Handle, 0x26 /* VK_UP */);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(date->Date.Get().Val(), EncodeDate(2015, 6, 1).Val());
    delete form;
    SetLocalTimeSource(nullptr);
}

// ---- HTML viewer ----

TEST(WebBrowsers, LocalPagesWithHistoryAndWebAddressesGoToTheDesktop)
{
    TempTree tree;
    WriteBytes(tree.Path("data/report.html"),
               "<html><head><meta charset=\"utf-8\"></head><body><p>\xE4\xBA\xA4\xE6\x98\x93\xE6\x8A\xA5\xE5\x91\x8A "
               "<a href=\"more.html\">more</a></p></body></html>");
    WriteBytes(tree.Path("data/more.html"), "<html><body><p>second page</p></body></html>");
    std::vector<std::string> opened;
    // The opener refers to the local list, so it has to be taken out again before the test
    // returns. It stands in for the desktop's browser and just notes the address.
    SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    auto* form = NewForm<TPlainForm>(Application);
    auto* web = new TCppWebBrowser(form);
    // The control has no parent yet, so it has to remember the address and load the page once it
    // is shown.
    web->Navigate(tree.Path("data/report.html").c_str());  // before the window exists
    web->Parent = form;
    web->Align = alClient;
    form->Show();
    EXPECT_EQ(Readable(web->PageText()), Readable("交易报告 more"));
    web->Navigate(("file://" + tree.Path("data/more.html")).c_str());
    EXPECT_EQ(Readable(web->PageText()), "second page");
    web->GoBack();
    EXPECT_EQ(Readable(web->PageText()), Readable("交易报告 more"));
    // Going back restores the address as it was given, a plain path. The other page was reached
    // through a file address and is equally part of the history.
    EXPECT_EQ(std::string(web->LocationURL), tree.Path("data/report.html"));
    web->GoForward();
    EXPECT_EQ(Readable(web->PageText()), "second page");

    // A web address is not fetched: its link opens in the desktop's browser.
    web->Navigate("https://news.example.cn/today");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Readable(web->PageText()), "https://news.example.cn/today");
    wintest::Click(web->Handle, 12, 10);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://news.example.cn/today"}));
    SetUrlOpener(nullptr);
    delete form;
}

// A web page is fetched off the interface thread: the view answers while the
// fetch waits, reads "opening" meanwhile, then shows the page's words; a
// failed fetch says so. Of the page's links only a web address reaches the
// desktop; a file, a script or another program's scheme goes nowhere.
TEST(WebBrowsers, WebPagesArriveOffTheInterfaceThreadAndTheirLinksReachOnlyTheWeb)
{
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    // The fetcher runs on another thread and may still hold the gate when the test body ends, so
    // both share its ownership instead of referring to a local.
    auto gate = std::make_shared<Gate>();
    SetHtmlViewFetcher([gate](const std::string& url, std::string* body) {
        std::unique_lock<std::mutex> lock(gate->m);
        // A view that waited here on its own thread would never see the gate open.
        if (!gate->cv.wait_for(lock, std::chrono::milliseconds(testing_support::kFaultOnlyMs), [&] { return gate->open; }))
            return false;
        // Another address counts as a failed fetch; the second half of the test uses this to get
        // the error page.
        if (url != "http://127.0.0.1:9/page.html") return false;
        *body = "<html><body><p>页面正文</p><a href=\"file:///etc/hostname\">f</a> <a href=\"javascript:alert(1)\">j</a> "
                "<a href=\"mailto:a@example.cn\">m</a> <a href=\"calc:1\">c</a> "
                "<a href=\"https://example.cn/x\">w</a></body></html>";
        return true;
    });
    std::vector<std::string> opened;
    SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    auto* form = NewForm<TPlainForm>(Application);
    auto* web = new TCppWebBrowser(form);
    web->Parent = form;
    web->Align = alClient;
    form->Show();
    // The condition handed to RunUntil captures nothing, so the view and the words it looks for
    // are reached through statics. Both are set before the condition is first run.
    static TCppWebBrowser* view;
    static const char* words;
    view = web;
    // Pos counts from 1 and gives 0 when the words are missing.
    auto shows = [](void*) { return AnsiString(view->PageText()).Pos(words) > 0; };

    web->Navigate("http://127.0.0.1:9/page.html");
    // The gate is still shut here. Getting this far shows that Navigate returned without waiting
    // for the fetch.
    EXPECT_NE(AnsiString(web->PageText()).Pos("正在打开页面"), 0);
    {
        std::lock_guard<std::mutex> lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    words = "页面正文";
    ASSERT_TRUE(wintest::RunUntil(shows, nullptr, testing_support::kFaultOnlyMs)) << Readable(web->PageText());
    EXPECT_EQ(std::string(web->LocationURL), "http://127.0.0.1:9/page.html");
    // Five rounds for the five links, in page order: Tab moves to the next and Return follows it.
    // The web address comes last, so the four refused ones have been tried by then.
    for (int link = 0; link < 5; ++link) {
        wintest::PressKey(web->Handle, VK_TAB);
        wintest::PressKey(web->Handle, VK_RETURN);
    }
    wintest::RunFor(0);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.cn/x"}));
    // The position 0 makes this a starts-with test: following the refused links has not led the
    // view away from the page.
    EXPECT_EQ(Readable(web->PageText()).rfind(Readable("页面正文"), 0), 0u) << Readable(web->PageText());

    // The gate stays open, so this fetch does not wait but fails at once on its address.
    web->Navigate("http://127.0.0.1:9/gone.html");
    words = "无法打开页面";
    ASSERT_TRUE(wintest::RunUntil(shows, nullptr, testing_support::kFaultOnlyMs)) << Readable(web->PageText());
    EXPECT_NE(AnsiString(web->PageText()).Pos("http://127.0.0.1:9/gone.html"), 0);
    // A local page that is missing stays a path: nothing is fetched.
    for (const char* missing : {".\\report\\gone.html", "/nowhere/report.html", "report\\gone.html"}) {
        web->Navigate(missing);
        EXPECT_EQ(std::string(web->PageText()), "") << missing;
    }
    delete form;
    SetUrlOpener(nullptr);
    SetHtmlViewFetcher(nullptr);
}

TEST(WebBrowsers, LocalGbkPageShowsPicturesNamedWithBackslashesAndIsReadAgain)
{
    TempTree tree;
    std::filesystem::create_directories(tree.Path("data/images"));
    TBitmap red;
    red.SetSize(40, 40);
    red.Canvas->Brush->Color = clRed;
    red.Canvas->FillRect(TRect(0, 0, 40, 40));
    red.SaveToFile(tree.Path("data/images/red.bmp").c_str());
    // A page without a charset is GBK; its picture is named the Windows way.
    const std::string page = "<html><body><p>交易报告</p><img src=\".\\images\\red.bmp\"/></body></html>";
    WriteBytes(tree.Path("data/page.html"), page);
    auto* form = NewForm<TPlainForm>(Application);
    auto* web = new TCppWebBrowser(form);
    web->Parent = form;
    web->Align = alClient;
    form->Show();
    web->Navigate(tree.Path("data/page.html").c_str());
    EXPECT_EQ(Readable(web->PageText()).rfind(Readable("交易报告"), 0), 0u);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(web->Handle, &img));
    int reds = 0;
    // Masks off the top byte and counts pure red. The picture has 1600 red pixels; asking for 900
    // leaves room for some of it being cut off or blended at the edges.
    for (uint32_t px : img.pixels) reds += (px & 0xFFFFFF) == 0xFF0000;
    EXPECT_GE(reds, 30 * 30);
    // The same address again shows the file as it is now.
    WriteBytes(tree.Path("data/page.html"), "<html><body><p>第二份</p></body></html>");
    web->Navigate(tree.Path("data/page.html").c_str());
    EXPECT_EQ(Readable(web->PageText()), Readable("第二份"));
    delete form;
}

}  // namespace
