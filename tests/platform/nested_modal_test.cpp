// Windows opened inside a modal loop that itself runs inside a message the
// pump delivered (a dialog opened from a timer, a message box over it): the
// screen shows them painted, stacked as their flags say.
#include "platform/canvas/gdi.h"
#include "platform/system/clock.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/screen.h"
#include "platform/windows/window.h"
#include "platform/testing.h"
#include "platform/testing_screen.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace wintestfx;

namespace {

// The boxes here are real ones, answered through the harness.
class NestedModal : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxAnswerer(nullptr); }
    void TearDown() override
    {
        Reset();
        testing_support::FailOnMessageBox();
    }
};

// What the screen shows at (x, y), or the window's own picture where no
// window system keeps one (offscreen).
COLORREF ScreenColour(HWND hwnd, int x, int y)
{
    POINT at{x, y};
    ClientToScreen(hwnd, &at);
    wintest::Image img;
    if (wintest::GrabScreen(at.x, at.y, 1, 1, &img)) return img.Colour(0, 0);
    if (!wintest::GrabWindow(hwnd, &img)) return CLR_INVALID;
    return img.Colour(x, y);
}

void Fill(HWND h, COLORREF colour)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
}

TEST_F(NestedModal, ADialogOpenedFromATimerInsideAModalLoopIsPaintedOnTheScreen)
{
    HWND main = MakeTopLevel(300, 200);
    HWND dialog = MakeTopLevel(160, 120);
    SetWindowPos(dialog, nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    COLORREF seen = CLR_INVALID;
    bool done = false;
    DWORD giveUp = 0;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PAINT) {
            Fill(h, h == dialog ? RGB(0, 160, 0) : RGB(200, 200, 200));
            return 0;
        }
        if (m == WM_TIMER && h == main) {
            KillTimer(main, 1);
            ShowWindow(dialog, SW_SHOW);
            giveUp = GetTickCount() + testing_support::kFaultOnlyMs;
            SetTimer(dialog, 2, 50, nullptr);
            RunModalLoop([&] { return done; });
            return 0;
        }
        if (m == WM_TIMER && h == dialog) {
            // The screen is looked at until it shows the dialog (a window
            // system paints when it will) or a minute is up.
            seen = ScreenColour(dialog, 80, 60);
            if (seen == RGB(0, 160, 0) || int32_t(GetTickCount() - giveUp) >= 0) {
                KillTimer(dialog, 2);
                done = true;
            }
            return 0;
        }
        return std::nullopt;
    };
    ShowWindow(main, SW_SHOW);
    SetTimer(main, 1, 50, nullptr);
    ASSERT_TRUE(wintest::RunUntil([](void* d) { return *static_cast<bool*>(d); }, &done, 2 * testing_support::kFaultOnlyMs));
    EXPECT_EQ(seen, RGB(0, 160, 0));
}

// A top-most box asked for by another thread (its asker waits), and inside
// the box's loop a timer opens a dialog with a modal loop of its own: both
// are painted on the screen, and the box stays above the later dialog.
struct BoxAndDialog {
    HWND dialog = nullptr;
    bool dialogDone = false;
    bool grabbed = false;
    DWORD giveUp = 0;
    RECT box{};
    COLORREF boxFace = CLR_INVALID, dialogFace = CLR_INVALID;
};
BoxAndDialog* g_run = nullptr;

TEST_F(NestedModal, ATopMostBoxStaysPaintedAboveADialogOpenedInsideItsLoop)
{
    wintest::Image probe;
    if (!wintest::GrabScreen(0, 0, 1, 1, &probe)) GTEST_SKIP() << "needs a window system (Xvfb with xcb)";
    HWND main = MakeTopLevel(600, 400);
    SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    BoxAndDialog run;
    g_run = &run;
    run.dialog = MakeTopLevel(600, 400);
    SetWindowPos(run.dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PAINT) {
            Fill(h, h == run.dialog ? RGB(0, 160, 0) : RGB(0, 0, 160));
            return 0;
        }
        if (m == WM_TIMER && h == main) {
            // Once the box is up, and so this runs inside its loop: the
            // dialog, over the whole of the program's windows, with a loop of
            // its own.
            if (!wintest::MessageBoxRect(&run.box)) return 0;
            KillTimer(main, 1);
            ShowWindow(run.dialog, SW_SHOW);
            run.giveUp = GetTickCount() + testing_support::kFaultOnlyMs;
            SetTimer(run.dialog, 2, 50, nullptr);
            RunModalLoop([&] { return run.dialogDone; });
            return 0;
        }
        if (m == WM_TIMER && h == run.dialog) {
            // The screen is looked at until it shows what the test expects
            // or a minute is up: a window system maps, restacks and paints
            // when it will.
            wintest::Image img;
            run.grabbed = wintest::MessageBoxRect(&run.box) &&
                          wintest::GrabScreen(run.box.left + 4, run.box.bottom - 4, 1, 1, &img);
            if (run.grabbed) run.boxFace = img.Colour(0, 0);
            if (wintest::GrabScreen(5, 395, 1, 1, &img)) run.dialogFace = img.Colour(0, 0);
            const bool shown = run.grabbed && run.boxFace != RGB(0, 0, 0) && run.boxFace != RGB(0, 160, 0) &&
                               run.boxFace != RGB(0, 0, 160) && run.dialogFace == RGB(0, 160, 0);
            if (!shown && int32_t(GetTickCount() - run.giveUp) < 0) return 0;
            KillTimer(run.dialog, 2);
            run.dialogDone = true;
            // Back in the box's loop: the box is answered.
            SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
                KillTimer(nullptr, id);
                wintest::PressMessageBoxButton(0);
            });
            return 0;
        }
        return std::nullopt;
    };
    ShowWindow(main, SW_SHOW);
    wintest::RunFor(100);
    std::atomic<int> answer{-1};
    SetTimer(main, 1, 50, nullptr);
    std::thread asker([&] { answer = MessageBoxA(main, "box", "caption", MB_OK | MB_TOPMOST); });
    bool answered =
        wintest::RunUntil([](void* a) { return static_cast<std::atomic<int>*>(a)->load() != -1; }, &answer, 2 * testing_support::kFaultOnlyMs);
    if (!answered) wintest::PressMessageBoxButton(0);
    asker.join();
    g_run = nullptr;
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.load(), IDOK);
    ASSERT_TRUE(run.grabbed);
    // The box's face: neither black (unpainted), nor the dialog's green
    // (buried), nor the main window's blue (not shown).
    EXPECT_NE(run.boxFace, RGB(0, 0, 0));
    EXPECT_NE(run.boxFace, RGB(0, 160, 0));
    EXPECT_NE(run.boxFace, RGB(0, 0, 160));
    EXPECT_EQ(run.dialogFace, RGB(0, 160, 0));
}

}  // namespace

// A window that must look ready before a long task on the user-interface
// thread (the login window before the main window is made): painted on the
// screen at once, with no timer handled meanwhile. A posted call runs at a
// later turn of the loop, in the order the calls were posted.
TEST_F(NestedModal, AWindowIsPaintedBeforeALongTaskAndPostedCallsRunInOrder)
{
    HWND w = MakeTopLevel(160, 120);
    int paints = 0;
    bool timerRan = false;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PAINT) {
            ++paints;
            Fill(h, RGB(0, 160, 0));
            return 0;
        }
        if (m == WM_TIMER) {
            KillTimer(h, 1);
            timerRan = true;
            return 0;
        }
        return std::nullopt;
    };
    EXPECT_FALSE(PaintOnScreenNow(w));  // not shown: nothing to wait for
    EXPECT_FALSE(PaintOnScreenNow(reinterpret_cast<HWND>(uintptr_t(0x7fff0001))));

    std::vector<std::string> order;
    PostCall([&] { order.push_back("first"); });
    PostCall([&] {
        order.push_back("second");
        ShowWindow(w, SW_SHOW);
        SetTimer(w, 1, 0, nullptr);  // due at once, yet not before the task
        EXPECT_TRUE(PaintOnScreenNow(w));
        order.push_back(paints > 0 ? "painted" : "unpainted");
        order.push_back(timerRan ? "timer" : "no timer");
        COLORREF face = ScreenColour(w, 80, 60);
        EXPECT_EQ(face, RGB(0, 160, 0));
    });
    EXPECT_TRUE(order.empty());  // later, not now
    ASSERT_TRUE(wintest::RunUntil([](void* d) { return *static_cast<bool*>(d); }, &timerRan, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "painted", "no timer"}));
}

// A refusal of 200 KB from a peer: the box keeps within the screen's work
// area with its OK button visible on it, and shows the text's beginning cut
// with an ellipsis; the harness's answerer still sees the text whole.
TEST_F(NestedModal, AVeryLongTextIsCutSoTheBoxAndItsButtonStayOnTheScreen)
{
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i) text += "报单被拒绝，资金不足(" + std::to_string(i) + ")。";
    // One unbroken run of letters too: it must be cut anywhere, not overflow.
    const std::string unbroken(200 * 1024, 'x');
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    const std::string ellipsis = "…";
    for (const std::string* whole : {static_cast<const std::string*>(&text), &unbroken}) {
        SCOPED_TRACE(whole == &text ? "words" : "one run");
        struct Seen {
            bool shown = false;
            RECT box{}, ok{};
            std::vector<std::string> buttons;
            std::string text;
        } seen;
        int looks = 0;
        std::function<void()> look = [&] {
            if (!wintest::MessageBoxRect(&seen.box)) {
                if (++looks < 1000) PostCall(look);
                return;
            }
            seen.shown = true;
            seen.buttons = wintest::MessageBoxButtons();
            seen.text = wintest::MessageBoxText();
            if (!wintest::MessageBoxButtonRect(0, &seen.ok)) seen.ok = RECT{};
            wintest::PressMessageBoxButton(0);
        };
        PostCall(look);
        EXPECT_EQ(MessageBoxA(nullptr, whole->c_str(), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST), IDOK);
        ASSERT_TRUE(seen.shown);
        EXPECT_GE(seen.box.left, work.left);
        EXPECT_GE(seen.box.top, work.top);
        EXPECT_LE(seen.box.right, work.right);
        EXPECT_LE(seen.box.bottom, work.bottom);
        EXPECT_EQ(seen.buttons.size(), 1u);
        EXPECT_GT(seen.ok.right, seen.ok.left) << "OK is shown";
        EXPECT_GE(seen.ok.left, std::max(seen.box.left, work.left));
        EXPECT_GE(seen.ok.top, std::max(seen.box.top, work.top));
        EXPECT_LE(seen.ok.right, std::min(seen.box.right, work.right));
        EXPECT_LE(seen.ok.bottom, std::min(seen.box.bottom, work.bottom));
        // The lines shown are the text's beginning, then the ellipsis.
        std::string shown;
        for (char c : seen.text)
            if (c != '\n') shown += c;
        ASSERT_GT(shown.size(), ellipsis.size());
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
        shown.resize(shown.size() - ellipsis.size());
        EXPECT_LT(shown.size(), whole->size());
        EXPECT_EQ(whole->compare(0, shown.size(), shown), 0);
    }
    // A test's answerer is handed the whole text.
    std::string answered;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        answered = c.text;
        return IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "错误", MB_OK), IDOK);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(answered, text);
}
