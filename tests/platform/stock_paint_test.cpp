// Stock controls painted through their window procedures: subclasses that
// paint instead of or over the default, the combo box's edit as a window of
// its own, fonts, control colours and scroll information, on Qt's
// offscreen platform.
#include "platform/canvas/gdi.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace wintestfx;

namespace {

// Paints stock controls into pictures and judges them mostly by counting pixels. Dark treats a
// pixel as ink when all three channels are below 80, which leaves out the prompt's grey of 128;
// the helpers after it turn ink and colours into heights and counts. StockPaint gives each test a
// visible top-level window to put controls in. Several tests replace a control's window procedure
// and keep the previous one in a global, to which the replacement passes messages on, so each such
// global serves one control at a time.
bool Dark(COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; }

// The longest run of dark pixels down one column: a caret is a line as tall
// as the text, which no letter of the tests has.
int LongestDarkColumn(const wintest::Image& img)
{
    int best = 0;
    for (int x = 0; x < img.width; ++x) {
        int run = 0;
        for (int y = 0; y < img.height; ++y) {
            // A pixel that is not dark ends the run, so separate strokes in one column do not add
            // up to something as tall as a caret.
            run = Dark(img.Colour(x, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

int CountColour(const wintest::Image& img, COLORREF c)
{
    // Only exact matches count; pixels blended at the edges of letters are left out.
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) n += img.Colour(x, y) == c;
    return n;
}

// Rows between the first and the last one holding a dark pixel.
int InkHeight(const wintest::Image& img)
{
    // -1 stands for "no dark row yet", and a picture without ink gives 0. Both end rows count: ink
    // in rows 3 to 10 is 8 high.
    int first = -1, last = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (Dark(img.Colour(x, y))) {
                if (first < 0) first = y;
                last = y;
                // One dark pixel settles the row, so the rest of it need not be read.
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

class StockPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the tests create their controls by class name, which needs the
        // classes to be registered.
        RegisterStandardControls();
        top = MakeTopLevel(320, 200);
        ShowWindow(top, SW_SHOW);
    }
    // Reset runs after every test, so windows and handlers do not carry over into the next one.
    void TearDown() override { Reset(); }
    HWND top = nullptr;
};

// An edit that shows a grey prompt while it is empty, as the trading
// panel's contract boxes do.
WNDPROC g_promptBase = nullptr;
// Shows that the subclass itself painted; the grey pixels alone could also come from the erase
// message.
int g_promptPaints = 0;

void DrawPrompt(HWND h, HDC dc)
{
    SetTextColor(dc, RGB(0x80, 0x80, 0x80));
    SetBkMode(dc, TRANSPARENT);
    // Asks the control for its font, so the prompt follows a font set with WM_SETFONT.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(h, WM_GETFONT, 0, 0)));
    // The 7 includes the leading space.
    TextOutA(dc, 0, 0, " prompt", 7);
    // The context may be the one that came with WM_ERASEBKGND, so its former font is put back for
    // whoever draws next.
    SelectObject(dc, old);
}

LRESULT PromptProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message is tested first, so the length is asked for only while painting. A length query
    // that comes back through this procedure as a message therefore does not ask again.
    bool empty = (msg == WM_PAINT || msg == WM_ERASEBKGND) && GetWindowTextLengthA(h) == 0;
    if (msg == WM_PAINT && empty) {
        ++g_promptPaints;
        // BeginPaint and EndPaint mark the area as painted. Returning without them would leave it
        // invalid and WM_PAINT would keep coming, since the base procedure is skipped here.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        DrawPrompt(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND && empty) {
        RECT r;
        GetClientRect(h, &r);
        // A stock brush belongs to the system and is not deleted.
        FillRect(reinterpret_cast<HDC>(wParam), &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawPrompt(h, reinterpret_cast<HDC>(wParam));
        // Nonzero says the background is done, so nothing erases the prompt just drawn.
        return 1;
    }
    return CallWindowProcA(g_promptBase, h, msg, wParam, lParam);
}

TEST_F(StockPaint, AnEditSubclassPaintsAPromptWhileEmptyAndTheTextOnceTyped)
{
    HWND edit = CreateWindowExA(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 10, 10, 160, 24, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    g_promptPaints = 0;
    // The call returns the procedure it replaces, and PromptProc needs that for every message it
    // does not handle itself.
    g_promptBase = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWL_WNDPROC, LONG_PTR(PromptProc)));
    // The caret shows only in the window with the focus, and the column check below looks for it.
    SetFocus(edit);
    InvalidateRect(edit, nullptr, TRUE);

    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    EXPECT_GT(g_promptPaints, 0);
    EXPECT_GT(CountColour(img, RGB(0x80, 0x80, 0x80)), 10) << "the prompt is in the picture";
    // The edit's own painting was skipped: the layer drew the caret.
    EXPECT_GE(LongestDarkColumn(img), 8);

    // Takes a key, not a character: without Shift the A key types "a".
    wintest::PressKey(edit, 'A');
    char text[8] = {};
    GetWindowTextA(edit, text, sizeof text);
    ASSERT_STREQ(text, "a");
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    EXPECT_EQ(CountColour(img, RGB(0x80, 0x80, 0x80)), 0) << "no prompt once there is text";
    EXPECT_GE(LongestDarkColumn(img), 8) << "the caret after the text";
    int ink = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ink += Dark(img.Colour(x, y));
    // The caret adds its own height to the ink. If it is 14 pixels tall and one wide, more than 19
    // dark pixels are needed, which the caret alone cannot supply.
    EXPECT_GT(ink, LongestDarkColumn(img) + 5) << "the letter is drawn beside the caret";

    // Without the focus there is no caret at all.
    SetFocus(top);
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    // The letter is still there, so this also confirms that 8 pixels is more than any column of
    // the "a" has.
    EXPECT_LT(LongestDarkColumn(img), 8);

    // Deleting the text brings the prompt back at once.
    SetFocus(edit);
    // There is no InvalidateRect here: the change of text alone has to bring about the repaint.
    wintest::PressKey(edit, VK_BACK);
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    EXPECT_GT(CountColour(img, RGB(0x80, 0x80, 0x80)), 10);
}

// The combo box: its edit is its first child; a subclass of the box draws
// over the button after the default painting.
WNDPROC g_comboBase = nullptr;
WNDPROC g_comboEditBase = nullptr;
std::string g_editChars;

LRESULT ComboOverProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The default painting goes first, or it would cover the red button drawn below.
    LRESULT r = CallWindowProcA(g_comboBase, h, msg, wParam, lParam);
    if (msg == WM_PAINT) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        // Sent to the box itself, so it passes through this procedure again; not being WM_PAINT,
        // it goes straight to the base. cbSize must be filled in beforehand, as a short record is
        // refused.
        SendMessageA(h, CB_GETCOMBOBOXINFO, 0, LPARAM(&info));
        // The base procedure has already dealt with the paint request, so this draws through GetDC
        // rather than a second BeginPaint.
        HDC dc = GetDC(h);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &info.rcButton, red);
        DeleteObject(red);
        ReleaseDC(h, dc);
    }
    return r;
}

LRESULT ComboEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only notes the character and then passes it on, so the edit still inserts it.
    if (msg == WM_CHAR) g_editChars += char(wParam);
    return CallWindowProcA(g_comboEditBase, h, msg, wParam, lParam);
}

TEST_F(StockPaint, ADropDownComboBoxHasItsEditAsFirstChildAndShowsWhatIsDrawnOverIt)
{
    HWND combo = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 180, 24, top, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(combo);
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_TRUE(edit);
    char cls[16] = {};
    GetClassNameA(edit, cls, sizeof cls);
    EXPECT_STREQ(cls, "Edit");
    EXPECT_EQ(GetParent(edit), combo);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 1);

    g_editChars.clear();
    g_comboEditBase = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWL_WNDPROC, LONG_PTR(ComboEditProc)));
    // Moves the focus away first, so that it can only be the click that gives it to the edit.
    SetFocus(top);
    RECT er;
    GetClientRect(edit, &er);
    wintest::Click(edit, er.right / 2, er.bottom / 2);
    EXPECT_EQ(GetFocus(), edit);
    wintest::PressKey(edit, 'Q');
    EXPECT_EQ(g_editChars, "q") << "the edit's subclass sees the typed character";
    char text[8] = {};
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "q");
    // Text set on the edit directly must be read back through the box: the two share one text.
    SendMessageA(edit, WM_SETTEXT, 0, LPARAM("xyz"));
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "xyz");

    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, LPARAM(&info)));
    RECT cr;
    GetClientRect(combo, &cr);
    EXPECT_EQ(info.hwndItem, edit);
    EXPECT_EQ(info.hwndCombo, combo);
    EXPECT_GT(info.rcButton.right - info.rcButton.left, 4);
    EXPECT_GT(info.rcButton.left, cr.right / 2) << "the button is at the right end";
    EXPECT_LE(info.rcButton.right, cr.right);
    // The text area and the button may share one pixel at their border, but no more.
    EXPECT_LE(info.rcItem.right, info.rcButton.left + 1);
    // A record too short for the handles is refused and left alone.
    COMBOBOXINFO shortRecord{};
    // This size ends right before hwndCombo, so it covers no handles; the null check afterwards
    // shows that nothing was written past it.
    shortRecord.cbSize = offsetof(COMBOBOXINFO, hwndCombo);
    EXPECT_FALSE(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, LPARAM(&shortRecord)));
    EXPECT_EQ(shortRecord.hwndCombo, nullptr);

    // Installed after the geometry checks, which therefore see the box without the subclass.
    g_comboBase = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(combo, GWL_WNDPROC, LONG_PTR(ComboOverProc)));
    InvalidateRect(combo, nullptr, TRUE);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(combo, &img));
    int cx = (info.rcButton.left + info.rcButton.right) / 2, cy = (info.rcButton.top + info.rcButton.bottom) / 2;
    EXPECT_EQ(img.Colour(cx, cy), RGB(255, 0, 0)) << "the box drawn with GetDC after the default painting";
    // A point in the text area at the same height, to show that the red stayed within the button.
    EXPECT_NE(img.Colour(info.rcItem.left + 1, cy), RGB(255, 0, 0));
}

TEST_F(StockPaint, SetFontChangesTheTextHeightAndGetFontAnswersIt)
{
    HWND edit = CreateWindowExA(0, WC_EDIT, "HHHH", WS_CHILD | WS_VISIBLE, 10, 10, 200, 60, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    // Until a font is set the answer is 0, even though the control does draw with a default one.
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), 0);
    // A negative height asks for the size of the characters without the extra leading of the cell,
    // so 10 and 36 compare directly.
    HFONT small = CreateFontA(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HFONT big = CreateFontA(-36, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessageA(edit, WM_SETFONT, WPARAM(small), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)), small);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    int smallInk = InkHeight(img);
    SendMessageA(edit, WM_SETFONT, WPARAM(big), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)), big);
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    int bigInk = InkHeight(img);
    EXPECT_GT(smallInk, 3);
    // The sizes differ by a factor of 3.6. Asking only for more than double leaves room for
    // rounding: 7 rows of small ink need at least 15 of the big.
    EXPECT_GT(bigInk, smallInk * 2);
    // The edit goes before the fonts it was given, so it never holds a deleted one.
    DestroyWindow(edit);
    DeleteObject(small);
    DeleteObject(big);
}

// A control starts in the system's font for controls, and the look a form
// gives it draws in the face a font of the same description draws with on a
// canvas (not in what the window system finds under the Windows name).
TEST_F(StockPaint, ControlsDrawTheirTextInTheFacesTheCanvasDrawsWith)
{
    HWND edit = CreateWindowExA(0, WC_EDIT, "HH", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, top, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, 10, 40, 200, 60, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit && list);
    // No look has been set at this point, so both controls must still be in their starting font.
    HFONT gui = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_TRUE(wintest::ControlDrawsWith(edit, gui));
    EXPECT_TRUE(wintest::ControlDrawsWith(list, gui));
    // Faces with Chinese names are written as GBK bytes. The heights cover small and large sizes,
    // and 0 leaves the height to the default.
    struct Case {
        const char* face;
        int height;
        bool bold, italic;
    } cases[] = {
        {"\xcb\xce\xcc\xe5", -12, false, false},  // Song: the Ming face, drawn from its pictures
        {"\xcb\xce\xcc\xe5", -24, true, false},   // smoothed outlines at large sizes
        {"\xba\xda\xcc\xe5", -14, false, true},   // Hei
        {"Tahoma", -11, true, false},
        {"Courier New", 0, false, false},
    };
    for (const Case& c : cases) {
        // A new look for each case, with all four fields set, so nothing carries over although the
        // same edit is used throughout.
        ControlLook look;
        look.face = c.face;
        look.height = c.height;
        look.bold = c.bold;
        look.italic = c.italic;
        SetControlLook(edit, look);
        // A look with height 0 is expected to draw like a font of height -12, so the comparison
        // font is made with that.
        HFONT f = CreateFontA(c.height == 0 ? -12 : c.height, 0, 0, 0, c.bold ? FW_BOLD : FW_NORMAL, c.italic, 0, 0,
                              DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        EXPECT_TRUE(wintest::ControlDrawsWith(edit, f)) << testing_support::Readable(c.face) << " " << c.height;
        DeleteObject(f);
    }
    DestroyWindow(edit);
    DestroyWindow(list);
}

// An owner-drawn button: the parent's WM_CTLCOLORBTN brush, then its
// WM_DRAWITEM.
TEST_F(StockPaint, AnOwnerDrawnButtonTakesItsParentsBrushThenItsDrawing)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    std::vector<DRAWITEMSTRUCT> drawn;
    // Returning nullopt leaves a message to the usual handling; only the two messages the button
    // sends its parent are answered here.
    g_handler = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_CTLCOLORBTN) return reinterpret_cast<LRESULT>(green);
        if (msg == WM_DRAWITEM) {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // Copied because the record is lent only for the length of the message. The copy's
            // identifiers stay useful, its hDC does not.
            drawn.push_back(*di);
            RECT box{2, 2, 10, 10};
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(di->hDC, &box, blue);
            DeleteObject(blue);
            return TRUE;
        }
        return std::nullopt;
    };
    // For a child window the menu argument carries the control's number, which comes back as CtlID
    // 77.
    HWND button = CreateWindowExA(0, WC_BUTTON, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 60, 30, top,
                                  reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_TRUE(button);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(button, &img));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(drawn.back().CtlID, 77u);
    EXPECT_EQ(drawn.back().hwndItem, button);
    // (5, 5) lies in the blue box from 2 to 10. (40, 20) lies outside it and must still show the
    // parent's green, so the brush was applied before the drawing.
    EXPECT_EQ(img.Colour(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(img.Colour(40, 20), RGB(0, 200, 0));

    // The edit asks for WM_CTLCOLOREDIT; a brush of the parent's own is its background.
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    // Takes the place of the button's handler, so from here on only the edit's question gets an
    // answer.
    g_handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_CTLCOLOREDIT) return reinterpret_cast<LRESULT>(yellow);
        return std::nullopt;
    };
    HWND edit = CreateWindowExA(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 10, 80, 100, 24, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    wintest::RunFor(30);
    // Taken again after events have run, so the colour must hold beyond the first painting. The
    // edit is empty, which makes its centre plain background.
    ASSERT_TRUE(wintest::GrabWindow(edit, &img));
    EXPECT_EQ(img.Colour(img.width / 2, img.height / 2), RGB(255, 255, 0));
    EXPECT_FALSE(Messages(top, {WM_CTLCOLOREDIT}).empty());
    DestroyWindow(edit);
    DestroyWindow(button);
    // The handler refers to local variables of this test and must not outlive them. The brushes
    // are deleted only after the controls that use them.
    g_handler = nullptr;
    DeleteObject(green);
    DeleteObject(yellow);
}

TEST_F(StockPaint, ScrollInformationOfListsBarsAndPlainWindows)
{
    // A scroll-bar control.
    HWND bar = CreateWindowExA(0, WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 150, top, nullptr,
                               nullptr, nullptr);
    // Range 0 to 99 with a page of 10, so the furthest position is 99 - 10 + 1 = 90 and the 80 set
    // below fits.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    wintest::Image before, after;
    ASSERT_TRUE(wintest::GrabWindow(bar, &before));
    // Only the position is marked for change; the range and page read back below must still be
    // those of the first call.
    si.fMask = SIF_POS;
    si.nPos = 80;
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 80);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMin, 0);
    EXPECT_EQ(got.nMax, 99);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 80);
    ASSERT_TRUE(wintest::GrabWindow(bar, &after));
    EXPECT_NE(before.pixels, after.pixels) << "the thumb moved";

    // A list box: its own bar.
    HWND list = CreateWindowExA(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 40, 10, 120, 80, top, nullptr,
                                nullptr, nullptr);
    // Far more rows than fit into 80 pixels, so the list has something to scroll.
    for (int i = 0; i < 50; ++i) SendMessageA(list, LB_ADDSTRING, 0, LPARAM("row"));
    wintest::RunFor(10);
    got = SCROLLINFO{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &got));
    EXPECT_GT(got.nMax, got.nMin);
    // The return value is the position before the change, hence 0; the next line reads the new
    // one.
    EXPECT_EQ(SetScrollPos(list, SB_VERT, 5, TRUE), 0);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 5);

    // A window without a bar of Qt's keeps the values set, pages included.
    HWND plain = MakeChild(top, 200, 10, 80, 80, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
    si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 20, 5, 30, 0};
    // The last position that still shows a full page is 20 - 5 + 1 = 16, so the requested 30 is
    // cut to 16, and the call returns the position it ended up with.
    EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &si, TRUE), 16) << "the position stops where the page ends";
    got = SCROLLINFO{sizeof got, SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(plain, SB_VERT, &got));
    EXPECT_EQ(got.nPage, 5u);
    EXPECT_EQ(got.nPos, 16);
    EXPECT_FALSE(GetScrollInfo(plain, SB_HORZ, &got)) << "no horizontal bar";
    // Showing the bar adds its style bit to the window, and from then on the query that has just
    // failed succeeds.
    ShowScrollBar(plain, SB_HORZ, TRUE);
    EXPECT_TRUE(GetWindowLongPtrA(plain, GWL_STYLE) & WS_HSCROLL);
    EXPECT_TRUE(GetScrollInfo(plain, SB_HORZ, &got));
}

}  // namespace

namespace {

// A flat frame drawn after the default non-client painting, as the
// toolkit's flat controls do.
WNDPROC g_flatBase = nullptr;
LRESULT FlatFrameProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The default frame is painted first, so the flat one lands on top of it.
    LRESULT r = CallWindowProcA(g_flatBase, h, msg, wParam, lParam);
    if (msg == WM_NCPAINT) {
        RECT wr;
        GetWindowRect(h, &wr);
        // GetWindowRect answers in screen coordinates, while the window's context starts at its
        // own corner. The rectangle is moved to the origin: a list of 120 by 80 gives {0, 0, 120,
        // 80}.
        RECT frame{0, 0, wr.right - wr.left, wr.bottom - wr.top};
        // Covers the whole window; a context from GetDC would reach only the client area and miss
        // the frame.
        HDC dc = GetWindowDC(h);
        HBRUSH b = CreateSolidBrush(RGB(0x7F, 0x9D, 0xB9));
        FrameRect(dc, &frame, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    }
    return r;
}

// A selection made while the list is hidden brings its item into view by the
// time anyone looks: on show, or when the top row or the bar is read first;
// rows taken out above it are followed.
TEST_F(StockPaint, AListSelectedWhileHiddenShowsTheSelectedItem)
{
    // Created without WS_VISIBLE, so that each selection below is made while the list is still
    // hidden.
    auto makeList = [&] {
        HWND l = CreateWindowExA(0, WC_LISTBOX, "", WS_CHILD | WS_VSCROLL, 10, 10, 120, 80, top, nullptr, nullptr,
                                 nullptr);
        for (int i = 0; i < 50; ++i) SendMessageA(l, LB_ADDSTRING, 0, LPARAM(("row " + std::to_string(i)).c_str()));
        return l;
    };
    auto shown = [](HWND l, int row) {
        RECT item{}, client{};
        GetClientRect(l, &client);
        // The row must lie wholly within the client height; one cut off at either edge does not
        // count as shown.
        return SendMessageA(l, LB_GETITEMRECT, WPARAM(row), LPARAM(&item)) != LB_ERR && item.top >= 0 &&
               item.bottom <= client.bottom;
    };

    HWND onShow = makeList();
    EXPECT_EQ(SendMessageA(onShow, LB_SETCURSEL, 40, 0), 40);
    ShowWindow(onShow, SW_SHOWNA);
    wintest::RunFor(10);
    EXPECT_EQ(SendMessageA(onShow, LB_GETCURSEL, 0, 0), 40);
    // Row 40 stays in view with a top row above 30 as long as no more than ten rows fit, so this
    // also rules out a list left at its top.
    EXPECT_GT(SendMessageA(onShow, LB_GETTOPINDEX, 0, 0), 30);
    EXPECT_TRUE(shown(onShow, 40));

    HWND readHidden = makeList();
    SendMessageA(readHidden, LB_SETCURSEL, 45, 0);
    EXPECT_GT(SendMessageA(readHidden, LB_GETTOPINDEX, 0, 0), 35) << "read before the list shows";
    // A separate list, because reading the top row has already scrolled the other one; here the
    // bar's position must be the first thing to ask.
    HWND barHidden = makeList();
    SendMessageA(barHidden, LB_SETCURSEL, 45, 0);
    EXPECT_GT(GetScrollPos(barHidden, SB_VERT), 0);

    HWND rowsRemoved = makeList();
    SendMessageA(rowsRemoved, LB_SETCURSEL, 45, 0);
    // Takes out the first row twenty times, so the selected row moves from 45 to 25 and the old
    // index lies beyond the 30 rows left.
    for (int i = 0; i < 20; ++i) SendMessageA(rowsRemoved, LB_DELETESTRING, 0, 0);
    ShowWindow(rowsRemoved, SW_SHOWNA);
    wintest::RunFor(10);
    EXPECT_EQ(SendMessageA(rowsRemoved, LB_GETCURSEL, 0, 0), 25);
    EXPECT_TRUE(shown(rowsRemoved, 25));

    HWND emptied = makeList();
    SendMessageA(emptied, LB_SETCURSEL, 45, 0);
    // The rows go before the list is ever shown, so a scroll still waiting for row 45 has to be
    // forgotten and the top row must be 0.
    SendMessageA(emptied, LB_RESETCONTENT, 0, 0);
    ShowWindow(emptied, SW_SHOWNA);
    wintest::RunFor(10);
    EXPECT_EQ(SendMessageA(emptied, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(StockPaint, StockControlsTakeTheirFramesFromTheNonClientArea)
{
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, WC_EDIT, "HH", WS_CHILD | WS_VISIBLE, 10, 10, 120, 26, top, nullptr,
                                nullptr, nullptr);
    HWND list = CreateWindowExA(WS_EX_STATICEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, 10, 50, 120, 80, top, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(edit && list);
    RECT cr;
    GetClientRect(edit, &cr);
    // The sunken edge takes 2 pixels on each side: 120 - 4 = 116 and 26 - 4 = 22. The list's
    // static edge takes 1, which leaves 118.
    EXPECT_EQ(cr.right, 116);
    EXPECT_EQ(cr.bottom, 22);
    GetClientRect(list, &cr);
    EXPECT_EQ(cr.right, 118);
    wintest::Image whole;
    ASSERT_TRUE(wintest::GrabWholeWindow(edit, &whole));
    ASSERT_EQ(whole.width, 120);
    // The sunken edge: shadow outside at the top left, light at the bottom right.
    EXPECT_EQ(whole.Colour(5, 0), GetSysColor(COLOR_BTNSHADOW));
    // Row 25 is the last of the window's 26.
    EXPECT_EQ(whole.Colour(5, 25), GetSysColor(COLOR_BTNHIGHLIGHT));
    wintest::Image client;
    ASSERT_TRUE(wintest::GrabWindow(edit, &client));
    EXPECT_EQ(client.width, 116);
    EXPECT_GT(InkHeight(client), 4) << "the text is inside the frame";

    g_flatBase = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWL_WNDPROC, LONG_PTR(FlatFrameProc)));
    SendMessageA(list, LB_ADDSTRING, 0, LPARAM("first"));
    // RDW_FRAME is what asks for WM_NCPAINT; invalidating the client alone would not run
    // FlatFrameProc's drawing. RDW_UPDATENOW has it done before the call returns.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    ASSERT_TRUE(wintest::GrabWholeWindow(list, &whole));
    EXPECT_EQ(whole.Colour(0, 40), RGB(0x7F, 0x9D, 0xB9));
    // The bottom right pixel of a 120 by 80 window, so the frame must reach the far edges too.
    EXPECT_EQ(whole.Colour(119, 79), RGB(0x7F, 0x9D, 0xB9));
    EXPECT_NE(whole.Colour(1, 40), RGB(0x7F, 0x9D, 0xB9)) << "Qt draws no frame of its own inside";
    // A click in the client picks the item under it.
    wintest::Click(list, 10, 5);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
}

}  // namespace
