// Windows, messages, threads, hooks, filters and timers of the window layer,
// on Qt's offscreen platform.
#include "platform/windows/app.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/controls.h"
#include "platform/system/clock.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace wintestfx;

namespace {

class Windows : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }
};

template <class F>
bool WaitFor(F f, int ms = 5000)
{
    return wintest::RunUntil([](void* c) { return (*static_cast<F*>(c))(); }, &f, ms);
}

}  // namespace

TEST_F(Windows, CreationSendsCreateSizeMoveAndDestructionGoesChildrenFirst)
{
    HWND top = MakeTopLevel(300, 200);
    ASSERT_TRUE(top);
    EXPECT_EQ(Numbers(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    auto size = Messages(top, {WM_SIZE})[0];
    EXPECT_EQ(LOWORD(size.lParam), 300);
    EXPECT_EQ(HIWORD(size.lParam), 200);

    HWND child = MakeChild(top, 5, 5, 50, 40);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    EXPECT_TRUE(IsChild(top, child));
    RECT rc;
    ASSERT_TRUE(GetClientRect(child, &rc));
    EXPECT_EQ(rc.right, 50);
    EXPECT_EQ(rc.bottom, 40);

    g_log.clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (auto& l : Messages(nullptr, {WM_DESTROY, WM_NCDESTROY})) order.push_back({l.hwnd, l.msg});
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                         {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(SendMessageA(top, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(child, WM_USER, 0, 0));
    // Handles are never reused.
    HWND again = MakeTopLevel();
    EXPECT_NE(again, top);
    EXPECT_NE(again, child);
}

TEST_F(Windows, BadParentsAndUnknownClassesFail)
{
    HWND bogus = reinterpret_cast<HWND>(intptr_t(0x7777770));
    EXPECT_FALSE(CreateWindowExA(0, ClassName(), "", WS_CHILD, 0, 0, 10, 10, bogus, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CreateWindowExA(0, ClassName(), "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(g_log.empty());
    // WM_CREATE answering -1 refuses the window.
    g_handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CREATE) return -1;
        return std::nullopt;
    };
    EXPECT_FALSE(MakeTopLevel());
    EXPECT_EQ(Numbers(nullptr, {WM_NCDESTROY}).size(), 1u);
}

TEST_F(Windows, TextStylesSubclassingAndFindingByName)
{
    HWND top = MakeTopLevel();
    HWND panel = MakeChild(top, 0, 0, 100, 100);
    HWND button = MakeChild(panel, 10, 10, 40, 20);
    SetWindowName(button, "XPButton39");
    ASSERT_TRUE(SetWindowTextA(panel, "\xB2\xE9\xBF\xC9\xBF\xAA"));
    char buf[16];
    EXPECT_EQ(GetWindowTextA(panel, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "\xB2\xE9\xBF\xC9\xBF\xAA");
    EXPECT_EQ(GetWindowTextA(panel, buf, 4), 3);  // cut, terminated
    EXPECT_EQ(wintest::FindChildWindow(top, "XPButton39"), button);
    EXPECT_EQ(wintest::FindChildWindow(top, "\xB2\xE9\xBF\xC9\xBF\xAA"), panel);
    EXPECT_EQ(wintest::FindChildWindow(top, "nothing"), nullptr);

    EXPECT_TRUE(GetWindowLongPtrA(button, GWL_STYLE) & WS_CHILD);
    SetWindowLongPtrA(button, GWL_USERDATA, 0x123456789);
    EXPECT_EQ(GetWindowLongPtrA(button, GWL_USERDATA), 0x123456789);
    EXPECT_FALSE(IsWindowEnabled(button) == FALSE);
    EnableWindow(button, FALSE);
    EXPECT_FALSE(IsWindowEnabled(button));
    EXPECT_FALSE(IsWindowVisible(button));  // the top-level window is hidden
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(button));
}

namespace {
WNDPROC g_oldProc;
std::vector<std::string> g_order;
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 3) g_order.push_back("sub");
    if (msg == WM_USER + 4) return 99;  // swallowed
    return CallWindowProcA(g_oldProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST_F(Windows, ReplacedProcedureSeesMessagesFirstAndPassesThemOn)
{
    HWND top = MakeTopLevel();
    g_order.clear();
    g_handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 3) {
            g_order.push_back("base");
            return 7;
        }
        return std::nullopt;
    };
    g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(g_oldProc, &LoggingProc);
    EXPECT_EQ(SendMessageA(top, WM_USER + 3, 0, 0), 7);
    EXPECT_EQ(g_order, (std::vector<std::string>{"sub", "base"}));
    g_log.clear();
    EXPECT_EQ(SendMessageA(top, WM_USER + 4, 0, 0), 99);
    EXPECT_TRUE(g_log.empty());
    // Posted messages take the same chain.
    PostMessageA(top, WM_USER + 3, 0, 0);
    EXPECT_TRUE(WaitFor([] { return g_order.size() == 4; }));
    SetWindowLongPtrA(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));
}

TEST_F(Windows, PostedMessagesFromFourThreadsAllArriveInOrderPerThread)
{
    HWND top = MakeTopLevel();
    const int perThread = 2500;
    std::map<WPARAM, std::vector<LPARAM>> got;
    DWORD uiThread = GetCurrentThreadId();
    bool wrongThread = false;
    g_handler = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_USER + 1) return std::nullopt;
        if (GetCurrentThreadId() != uiThread) wrongThread = true;
        got[w].push_back(l);
        return 0;
    };
    std::vector<std::thread> workers;
    std::atomic<int> refused{0};
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                if (!PostMessageA(top, WM_USER + 1, WPARAM(t), LPARAM(i))) ++refused;
        });
    auto total = [&] {
        size_t n = 0;
        for (auto& kv : got) n += kv.second.size();
        return n;
    };
    EXPECT_TRUE(WaitFor([&] { return total() == 4u * perThread; }, 30000));
    for (auto& w : workers) w.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_FALSE(wrongThread);
    for (int t = 0; t < 4; ++t) {
        auto& seq = got[WPARAM(t)];
        ASSERT_EQ(seq.size(), size_t(perThread)) << "thread " << t;
        for (int i = 0; i < perThread; ++i) ASSERT_EQ(seq[size_t(i)], i) << "thread " << t;
    }
}

TEST_F(Windows, ABurstOfPostedMessagesArrivesInOrderThroughOneWake)
{
    HWND top = MakeTopLevel();
    ProcessMessages();  // what the window's making left waiting
    std::vector<LPARAM> got;
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_USER + 30) return std::nullopt;
        got.push_back(l);
        return 0;
    };
    // A hidden window asks for no painting: the pump's events are wakes.
    wintest::PumpEventCount wakes;
    const int burst = 200;
    std::thread([&] {
        for (int i = 0; i < burst; ++i) PostMessageA(top, WM_USER + 30, 0, LPARAM(i));
    }).join();
    EXPECT_TRUE(WaitFor([&] { return got.size() == size_t(burst); }));
    EXPECT_EQ(wakes.Events(), 1);
    ASSERT_EQ(got.size(), size_t(burst));
    for (int i = 0; i < burst; ++i) ASSERT_EQ(got[size_t(i)], i);
}

// A handler that posts itself the next step, step after step, leaves Qt's own
// events their turn: the messages posted during a wake wait for the next one.
TEST_F(Windows, AMessagePostingItselfAgainLetsQtEventsThrough)
{
    HWND top = MakeTopLevel();
    bool stop = false;
    int steps = 0;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER + 31) return std::nullopt;
        ++steps;
        if (!stop) PostMessageA(h, WM_USER + 31, 0, 0);
        return 0;
    };
    PostMessageA(top, WM_USER + 31, 0, 0);
    PostCall([&] { stop = true; });
    EXPECT_TRUE(WaitFor([&] { return stop; }));
    EXPECT_GE(steps, 1);
    // The chain ends after the step that saw the stop.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_FALSE(PeekMessageA(&m, top, WM_USER + 31, WM_USER + 31, PM_NOREMOVE));
}

// A handler of the first message of a burst that runs a loop of its own: that
// loop delivers the rest, in order and once each.
TEST_F(Windows, ANestedLoopInsideABurstDeliversTheRestOnce)
{
    HWND top = MakeTopLevel();
    std::vector<LPARAM> got;
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_USER + 32) return std::nullopt;
        got.push_back(l);
        if (l == 0) RunModalLoop([&] { return got.size() >= 5; });
        return 0;
    };
    std::thread([&] {
        for (int i = 0; i < 5; ++i) PostMessageA(top, WM_USER + 32, 0, LPARAM(i));
    }).join();
    EXPECT_TRUE(WaitFor([&] { return got.size() >= 5; }));
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(got, (std::vector<LPARAM>{0, 1, 2, 3, 4}));
}

namespace {
// Pipes watched for the rest of the run: a watch lasts as long as the
// application, as the socket layer's does.
struct WatchedPipe {
    int fds[2] = {-1, -1};
    std::atomic<int> calls{0};
    std::thread::id thread;
    WatchedPipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    void Take()
    {
        ++calls;
        thread = std::this_thread::get_id();
        char b[64];
        while (::read(fds[0], b, sizeof b) > 0) {
        }
    }
    bool Poke() { return ::write(fds[1], "x", 1) == 1; }
};
WatchedPipe& FirstPipe()
{
    static WatchedPipe* p = new WatchedPipe;
    return *p;
}
WatchedPipe& SecondPipe()
{
    static WatchedPipe* p = new WatchedPipe;
    return *p;
}
}  // namespace

// A descriptor watched in the user-interface thread's loop: its handler runs
// there each time it is readable, under one watch however often asked (a
// second would be reported in the same turn), also when asked from another
// thread; reports on each other's heels are taken after a rest, none lost.
TEST_F(Windows, AWatchedDescriptorIsTakenOnTheUiThreadOnceAReport)
{
    ASSERT_TRUE(EnsureApplication());
    WatchedPipe& p = FirstPipe();
    const int before = p.calls;
    ASSERT_TRUE(WatchOnUserInterfaceThread(p.fds[0], [] { FirstPipe().Take(); }));
    ASSERT_TRUE(WatchOnUserInterfaceThread(p.fds[0], [] { FirstPipe().Take(); }));
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(p.Poke());
        ASSERT_TRUE(WaitFor([&] { return p.calls >= before + i; })) << "report " << i;
        ProcessMessages();
        EXPECT_EQ(p.calls, before + i);
    }
    EXPECT_EQ(p.thread, std::this_thread::get_id());

    WatchedPipe& q = SecondPipe();
    const int qBefore = q.calls;
    bool asked = false;
    std::thread([&] { asked = WatchOnUserInterfaceThread(q.fds[0], [] { SecondPipe().Take(); }); }).join();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(q.Poke());
    EXPECT_TRUE(WaitFor([&] { return q.calls > qBefore; }));
    EXPECT_EQ(q.thread, std::this_thread::get_id());
}

TEST_F(Windows, SendMessageFromAWorkerReturnsTheUiThreadsResult)
{
    HWND top = MakeTopLevel();
    DWORD uiThread = GetCurrentThreadId();
    DWORD handledOn = 0;
    g_handler = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_USER + 2) return std::nullopt;
        handledOn = GetCurrentThreadId();
        return LRESULT(w) * 2 + l;
    };
    std::atomic<LRESULT> result{-1};
    std::atomic<LRESULT> deadResult{-1};
    std::thread worker([&] {
        result = SendMessageA(top, WM_USER + 2, 20, 2);
        deadResult = SendMessageA(reinterpret_cast<HWND>(intptr_t(0x10)), WM_USER + 2, 1, 1);
    });
    EXPECT_TRUE(WaitFor([&] { return deadResult.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(deadResult.load(), 0);
    EXPECT_EQ(handledOn, uiThread);
}

namespace {
std::vector<std::pair<UINT, std::string>> g_hookSaw;
HHOOK g_hook;
LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && cwp->message >= WM_USER) g_hookSaw.push_back({cwp->message, "hook"});
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
}  // namespace

TEST_F(Windows, ThreadHookSeesSentMessagesBeforeTheWindow)
{
    HWND top = MakeTopLevel();
    g_hookSaw.clear();
    g_handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m >= WM_USER) g_hookSaw.push_back({m, "window"});
        return std::nullopt;
    };
    g_hook = SetWindowsHookExA(WH_CALLWNDPROC, HookProc, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_hook);
    SendMessageA(top, WM_USER + 5, 0, 0);
    PostMessageA(top, WM_USER + 6, 0, 0);  // queued: not a sent message
    EXPECT_TRUE(WaitFor([] { return g_hookSaw.size() == 3; }));
    EXPECT_EQ(g_hookSaw, (std::vector<std::pair<UINT, std::string>>{
                             {WM_USER + 5, "hook"}, {WM_USER + 5, "window"}, {WM_USER + 6, "window"}}));
    // The layer's own sent messages pass the hook too (a menu skin watches
    // WM_CREATE of new windows).
    g_hookSaw.clear();
    static std::vector<UINT> created;
    created.clear();
    ASSERT_TRUE(UnhookWindowsHookEx(g_hook));
    g_hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            created.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message);
            return CallNextHookEx(g_hook, code, w, l);
        },
        nullptr, 0);
    MakeTopLevel();
    EXPECT_EQ(std::count(created.begin(), created.end(), WM_CREATE), 1);
    ASSERT_TRUE(UnhookWindowsHookEx(g_hook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
}

TEST_F(Windows, MessageFilterSeesQueuedMessagesFirstAndCanConsumeThem)
{
    HWND top = MakeTopLevel();
    ShowWindow(top, SW_SHOW);
    std::vector<UINT> filterSaw;
    int id = AddMessageFilter([&](MSG* m) {
        filterSaw.push_back(m->message);
        if (m->message == WM_KEYDOWN && m->wParam == 'Q') return true;  // consumed
        if (m->message == WM_KEYDOWN && m->wParam == 'Z') m->wParam = 0;  // key code cleared
        if (m->message == WM_USER + 7) return true;
        return false;
    });
    wintest::PressKey(top, 'Q');
    EXPECT_TRUE(Messages(top, {WM_KEYDOWN, WM_CHAR}).empty());
    wintest::PressKey(top, 'Z');
    auto z = Messages(top, {WM_KEYDOWN, WM_CHAR});
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].wParam, 0);
    g_log.clear();
    wintest::PressKey(top, 'W');
    EXPECT_EQ(Numbers(top, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));

    PostMessageA(top, WM_USER + 7, 0, 0);
    PostMessageA(top, WM_USER + 8, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !Messages(top, {WM_USER + 8}).empty(); }));
    EXPECT_TRUE(Messages(top, {WM_USER + 7}).empty());
    EXPECT_TRUE(std::count(filterSaw.begin(), filterSaw.end(), WM_USER + 7));
    // Sent messages do not pass the filter.
    filterSaw.clear();
    SendMessageA(top, WM_USER + 9, 0, 0);
    EXPECT_TRUE(filterSaw.empty());
    RemoveMessageFilter(id);
}

TEST_F(Windows, TimerFiresRepeatedlyUntilKilled)
{
    HWND top = MakeTopLevel();
    int ticks = 0;
    g_handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER && w == 7) ++ticks;
        return std::nullopt;
    };
    ASSERT_EQ(SetTimer(top, 7, 50, nullptr), 7u);
    DWORD start = GetTickCount();
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
    EXPECT_GE(GetTickCount() - start, 100u);  // three ticks of 50 ms take at least two periods
    EXPECT_TRUE(KillTimer(top, 7));
    int atKill = ticks;
    wintest::RunFor(200);
    EXPECT_EQ(ticks, atKill);
    EXPECT_FALSE(KillTimer(top, 7));

    // A thread timer calls its procedure.
    static int procTicks;
    procTicks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT msg, UINT_PTR, DWORD) {
        if (msg == WM_TIMER) ++procTicks;
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(WaitFor([&] { return procTicks >= 2; }));
    KillTimer(nullptr, id);
    // Destroying the window ends its timers.
    SetTimer(top, 8, 10, nullptr);
    DestroyWindow(top);
    EXPECT_FALSE(KillTimer(top, 8));
}

TEST_F(Windows, ModalLoopInsideAHandlerStillDeliversTimersAndPostedMessages)
{
    HWND top = MakeTopLevel();
    int timerTicks = 0;
    bool posted = false;
    bool loopEnded = false;
    g_handler = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER && w == 9) ++timerTicks;
        if (m == WM_USER + 11) posted = true;
        if (m == WM_USER + 10) {
            SetTimer(h, 9, 20, nullptr);
            PostMessageA(h, WM_USER + 11, 0, 0);
            RunModalLoop([&] { return timerTicks >= 2 && posted; });
            KillTimer(h, 9);
            loopEnded = true;
            return 0;
        }
        if (m == WM_USER + 12) {
            // A hand-written loop: GetMessageA / DispatchMessageA.
            timerTicks = 0;
            posted = false;
            SetTimer(h, 9, 20, nullptr);
            PostMessageA(h, WM_USER + 11, 0, 0);
            MSG msg;
            while (!(timerTicks >= 2 && posted) && GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
            KillTimer(h, 9);
            loopEnded = true;
            return 0;
        }
        return std::nullopt;
    };
    PostMessageA(top, WM_USER + 10, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return loopEnded; }));
    loopEnded = false;
    SendMessageA(top, WM_USER + 12, 0, 0);
    EXPECT_TRUE(loopEnded);
    EXPECT_TRUE(posted);
}

TEST_F(Windows, PeekMessageTakesQueuedMessagesAndQuitEndsTheLoop)
{
    HWND top = MakeTopLevel();
    PostMessageA(top, WM_USER + 20, 1, 0);
    PostMessageA(top, WM_USER + 21, 2, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, top, WM_USER + 21, WM_USER + 21, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 20u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 21u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(Messages(top, {WM_USER + 20, WM_USER + 21}).empty());  // taken, not dispatched

    PostMessageA(top, WM_USER + 22, 0, 0);
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_EQ(Messages(top, {WM_USER + 22}).size(), 1u);
}

// A window destroyed before the program's loop starts (the login window)
// takes its window-system window and backing store with it once the loop runs.
TEST_F(Windows, AWindowDestroyedBeforeTheLoopLeavesNoWidgetOnceItRuns)
{
    // What earlier tests destroyed goes first.
    PostQuitMessage(0);
    RunMessageLoop();
    const size_t before = wintest::TopLevelWidgetCount();
    HWND top = MakeTopLevel();
    ShowWindow(top, SW_SHOW);
    ASSERT_EQ(wintest::TopLevelWidgetCount(), before + 1);
    DestroyWindow(top);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    ASSERT_EQ(wintest::TopLevelWidgetCount(), before + 1) << "the deletion waits for the loop";
    PostQuitMessage(0);
    RunMessageLoop();
    EXPECT_EQ(wintest::TopLevelWidgetCount(), before);
}

TEST_F(Windows, MessageOnlyWindowHasAHandleAndNoPicture)
{
    HWND h = CreateWindowExA(0, ClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetDC(h), nullptr);
    std::thread([&] { PostMessageA(h, 883, 5, 0x20); }).join();
    EXPECT_TRUE(WaitFor([&] { return !Messages(h, {883}).empty(); }));
    EXPECT_EQ(Messages(h, {883})[0].lParam, 0x20);
    DestroyWindow(h);
}

// A window nothing has drawn on holds no pixels, whatever its size, and
// shows white. Its pictures are made, at the size the window has then, once
// something draws on it or reads its pixels (a stock control: once Qt paints
// it), and what is drawn shows where the window shows it, inside its frame
// for a framed one.
TEST_F(Windows, PicturesAreMadeWhenFirstDrawnOnAtTheSizeTheWindowHasThen)
{
    RegisterStandardControls();
    HWND top = MakeTopLevel(300, 200);  // created hidden
    HWND plain = MakeChild(top, 0, 0, 120, 80);
    HWND framed = MakeChild(top, 130, 0, 100, 50, WS_CHILD | WS_VISIBLE | WS_THICKFRAME);
    HWND list = CreateWindowExA(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, 0, 120, 120, 60, top, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(list);
    SendMessageA(list, LB_ADDSTRING, 0, LPARAM("row"));
    for (HWND h : {top, plain, framed, list}) EXPECT_EQ(wintest::PictureBytes(h), 0u);

    // A context taken to measure text makes none.
    HDC dc = GetDC(plain);
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    ReleaseDC(plain, dc);
    EXPECT_EQ(wintest::PictureBytes(plain), 0u);

    // Resized while blank: the picture comes at the new size, white.
    SetWindowPos(plain, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
    dc = GetDC(plain);
    EXPECT_EQ(GetPixel(dc, 149, 89), RGB(255, 255, 255));
    EXPECT_EQ(wintest::PictureBytes(plain), size_t(150 * 90 * 4));
    SetPixel(dc, 149, 89, RGB(255, 0, 0));
    ReleaseDC(plain, dc);

    RECT client{};
    GetClientRect(framed, &client);
    ASSERT_LT(client.right, 100);  // the frame takes its sides
    const int inset = (100 - client.right) / 2;
    dc = GetDC(framed);
    SetPixel(dc, 0, 0, RGB(0, 0, 255));
    ReleaseDC(framed, dc);
    EXPECT_EQ(wintest::PictureBytes(framed), size_t(100 * 50 * 4));
    // The parent and the stock control, neither drawn on nor painted yet.
    EXPECT_EQ(wintest::PictureBytes(top), 0u);
    EXPECT_EQ(wintest::PictureBytes(list), 0u);

    ShowWindow(top, SW_SHOWNA);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list, &img));
    EXPECT_GE(wintest::PictureBytes(list), size_t(100 * 40 * 4));
    ASSERT_TRUE(wintest::GrabWindow(plain, &img));
    EXPECT_EQ(img.Colour(149, 89), RGB(255, 0, 0));
    EXPECT_EQ(img.Colour(0, 0), RGB(255, 255, 255));
    ASSERT_TRUE(wintest::GrabWholeWindow(framed, &img));
    EXPECT_EQ(img.Colour(inset, inset), RGB(0, 0, 255));
    EXPECT_NE(img.Colour(inset + 1, inset + 1), RGB(0, 0, 255));
}

// A hidden window, or a shown child of a hidden window, is not painted by
// UpdateWindow: its painting waits and comes once it shows.
TEST_F(Windows, UpdateWindowLeavesHiddenWindowsUnpaintedUntilTheyShow)
{
    HWND top = MakeTopLevel(120, 90);  // created hidden
    HWND child = MakeChild(top, 10, 10, 40, 30);
    std::map<HWND, int> paints;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT) return std::nullopt;
        ++paints[h];
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    };
    for (HWND h : {top, child}) {
        InvalidateRect(h, nullptr, TRUE);
        EXPECT_TRUE(UpdateWindow(h));
    }
    EXPECT_EQ(paints[top], 0);
    EXPECT_EQ(paints[child], 0);

    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(WaitFor([&] { return paints[top] > 0 && paints[child] > 0; }));
    // Shown, a new invalidation is painted at once.
    const int before = paints[child];
    InvalidateRect(child, nullptr, TRUE);
    EXPECT_TRUE(UpdateWindow(child));
    EXPECT_EQ(paints[child], before + 1);
}
