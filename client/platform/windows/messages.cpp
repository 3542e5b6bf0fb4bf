// The message queue of the user-interface thread, sending across threads,
// the message loops, the application-wide filter, the hook on sent messages,
// timers and the application object.
//
// Posted messages sit in our own queue; while any wait there, one wake event
// waits for a pump object in Qt's event queue, so any Qt event loop (the main
// loop, a nested modal loop, a dialog's exec) delivers them in order. One
// wake for a burst instead of one a message: every Qt event posted from
// another thread costs a lock and a wake of the user-interface thread, on
// every quote that arrives. A raw GetMessageA / PeekMessageA takes them from
// the queue itself.
#include "platform/base/font_config.h"
#include "platform/windows/app.h"
#include "platform/windows/stacking.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window_internal.h"
#include "platform/windows/dispatch.h"
#include "platform/canvas/gdi_internal.h"
#include "platform/windows/text_dump.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtGui/QPixmap>
#include <QtGui/QIcon>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using winimpl::Find;

namespace {

int WakeType()
{
    static const int type = QEvent::registerEventType();
    return type;
}
int PaintType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

struct SentRequest {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

struct TimerRec {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
    int qtId;
};

struct HookRec {
    HHOOK handle;
    HOOKPROC proc;
};

struct FilterRec {
    int id;
    std::shared_ptr<std::function<bool(MSG*)>> filter;
};

void OnWake();
void OnQtTimer(int qtId);
bool g_paintScheduled = false;  // user-interface thread

class MessagePump : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(WakeType())) {
            OnWake();
            return true;
        }
        if (e->type() == QEvent::Type(PaintType())) {
            g_paintScheduled = false;
            winimpl::RunPaintPass();
            return true;
        }
        return QObject::event(e);
    }

protected:
    void timerEvent(QTimerEvent* e) override { OnQtTimer(e->timerId()); }
};

// Shared with other threads, under g_lock.
std::mutex g_lock;
std::condition_variable g_sentDone;
std::deque<MSG> g_posted;
std::deque<SentRequest*> g_sent;
MessagePump* g_pump = nullptr;
bool g_wakePending = false;  // a wake event waits in Qt's queue

// User-interface thread only.
QApplication* g_ownApp = nullptr;
bool g_quit = false;
int g_quitCode = 0;
bool g_rawWait = false;
std::vector<TimerRec> g_timers;
UINT_PTR g_nextThreadTimer = 0x7F00;
std::vector<HookRec> g_hooks;  // newest first
uintptr_t g_nextHook = 0x100;
std::vector<FilterRec> g_filters;
int g_nextFilter = 1;
int g_dispatchDepth = 0;
std::vector<std::function<void()>> g_afterDispatch;

void RunAfterDispatchTasks()
{
    while (!g_afterDispatch.empty()) {
        std::vector<std::function<void()>> tasks;
        tasks.swap(g_afterDispatch);
        for (auto& task : tasks) task();
    }
}

// One window procedure at work: when the outermost one returns, what was
// handed over meanwhile is done.
struct DispatchScope {
    DispatchScope() { ++g_dispatchDepth; }
    ~DispatchScope()
    {
        if (--g_dispatchDepth == 0) RunAfterDispatchTasks();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// Caller holds g_lock.
void PostWakeLocked()
{
    if (g_wakePending) return;
    g_wakePending = true;
    QCoreApplication::postEvent(g_pump, new QEvent(QEvent::Type(WakeType())));
}

bool Enqueue(const MSG& m)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_pump) return false;
    g_posted.push_back(m);
    PostWakeLocked();
    return true;
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool TakePosted(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        *out = *it;
        if (remove) g_posted.erase(it);
        return true;
    }
    return false;
}

// A raw wait may have used up the wake event without taking the messages;
// waiting messages get one again so Qt's loops deliver them. So do those a
// wake left for a later turn.
void Rewake()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_pump && !g_posted.empty()) PostWakeLocked();
}

void ProcessSent()
{
    for (;;) {
        SentRequest* r;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_sent.empty()) return;
            r = g_sent.front();
            g_sent.pop_front();
        }
        LRESULT result = winimpl::SendDirect(r->hwnd, r->msg, r->wParam, r->lParam);
        {
            std::lock_guard<std::mutex> lock(g_lock);
            r->result = result;
            r->done = true;
        }
        g_sentDone.notify_all();
    }
}

// Delivers the messages that waited when the wake came, in order; those
// posted meanwhile (a handler posting to itself again and again) wait for
// the next wake, so Qt's own events (input, painting, sockets) keep their
// turn. A nested loop inside a handler takes the rest of the burst itself.
void OnWake()
{
    size_t burst;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_wakePending = false;
        burst = g_posted.size();
    }
    ProcessSent();
    if (g_rawWait) return;
    MSG m;
    for (; burst > 0; --burst) {
        if (!TakePosted(&m, nullptr, 0, 0, true)) break;
        winimpl::DeliverQueued(&m);
    }
    Rewake();
}

void OnQtTimer(int qtId)
{
    auto it = std::find_if(g_timers.begin(), g_timers.end(), [&](const TimerRec& t) { return t.qtId == qtId; });
    if (it == g_timers.end()) return;
    TimerRec t = *it;
    if (t.hwnd && !IsWindow(t.hwnd)) {
        KillTimer(t.hwnd, t.id);
        return;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    for (const MSG& m : g_posted)
        if (m.message == WM_TIMER && m.hwnd == t.hwnd && UINT_PTR(m.wParam) == t.id) return;  // one waits already
    MSG m{t.hwnd, WM_TIMER, WPARAM(t.id), reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
    if (!g_pump) return;
    g_posted.push_back(m);
    PostWakeLocked();
}

LRESULT CallHookAt(size_t index, int code, WPARAM wParam, LPARAM lParam)
{
    if (index >= g_hooks.size()) return 0;
    return g_hooks[index].proc(code, wParam, lParam);
}

MSG QuitMessage()
{
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = WPARAM(g_quitCode);
    m.time = GetTickCount();
    return m;
}

// Qt connects to the session bus the first time a window is made, for
// accessibility. With no bus named in the environment nor at its standard
// place, the bus library would fork a helper to start one, which costs the
// start-up a copy of the whole process; the terminal starts no bus of its own.
// Qt then connects once with the bus disabled and keeps that answer, and the
// programs the terminal starts get the environment as it was.
void LookUpSessionBusWithoutStartingOne()
{
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    const bool wasSet = named != nullptr;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    QDBusConnection::sessionBus();
    if (wasSet) ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

namespace winimpl {

bool OnUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool OnProcessMainThread() { return ::gettid() == ::getpid(); }

bool EnsureApp()
{
    if (!QCoreApplication::instance()) {
        // A worker thread that reached here first would otherwise become the
        // user-interface thread.
        if (!OnProcessMainThread()) return false;
        static int argc = 1;
        static char arg0[] = "chenglan";
        static char* argv[] = {arg0, nullptr};
        g_ownApp = new QApplication(argc, argv);
    }
    if (!OnUiThread()) return false;
    if (!g_pump) {
        // The windowing system has started beside the font read-ahead; the
        // first font is near, and must not read the configuration again.
        AwaitFontConfiguration();
        // No other thread reads the environment now: the font read is over
        // and the bus is looked up on this one.
        LookUpSessionBusWithoutStartingOne();
        // Qt's own texts (standard buttons and dialogs) in Chinese.
        static QTranslator* qtTexts = new QTranslator;
        if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qtTexts);
        KeepStackingOrder();
        auto* pump = new MessagePump;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_pump = pump;
        }
        // Widgets start in the system's font for controls, the one a window
        // without a font of its own draws with, so a new control does not
        // look up a second face before it is given its own.
        QApplication::setFont(static_cast<HFONT__*>(GetStockObject(DEFAULT_GUI_FONT))->font);
        // A check driving the program from outside reads its windows' texts.
        if (const char* texts = std::getenv("CL_TEST_TEXTS"); texts && *texts) WatchWindowTextRequests(texts);
    }
    return true;
}

QObject* Pump() { return g_pump; }

namespace {
std::atomic<bool> g_testHarness{false};
}
void MarkTestHarness() { g_testHarness = true; }
bool UnderTestHarness() { return g_testHarness; }

RawWaitScope::RawWaitScope(bool raw) : saved(g_rawWait) { g_rawWait = raw; }
RawWaitScope::~RawWaitScope() { g_rawWait = saved; }

bool DeliverQueued(MSG* msg)
{
    if (menuimpl::TakeInput(msg)) return false;  // an open menu takes the input
    if (!g_filters.empty()) {
        std::vector<FilterRec> filters = g_filters;  // a filter may add or remove filters
        RawWaitScope raw(false);
        for (const FilterRec& f : filters)
            if ((*f.filter)(msg)) return false;
    }
    DispatchMessageA(msg);
    return true;
}

LRESULT SendDirect(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Find(hwnd);
    if (!w) return 0;
    DispatchScope dispatch;
    RawWaitScope raw(false);
    ProfileBurst run;  // the settings this message reads: each file checked once
    if (!g_hooks.empty()) {
        w.reset();
        CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
        CallHookAt(0, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp));
        w = Find(hwnd);  // a hook may have destroyed it
        if (!w) return 0;
    }
    WNDPROC proc = w->proc;
    w.reset();
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

void SchedulePaint()
{
    if (g_paintScheduled || !g_pump) return;
    g_paintScheduled = true;
    QCoreApplication::postEvent(g_pump, new QEvent(QEvent::Type(PaintType())), Qt::LowEventPriority);
}

void KillWindowTimers(HWND hwnd)
{
    for (size_t i = g_timers.size(); i-- > 0;)
        if (g_timers[i].hwnd == hwnd) KillTimer(hwnd, g_timers[i].id);
}

}  // namespace winimpl

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    return Enqueue(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}

// The rest of a socket watch between two takes in a stream of reports.
constexpr int kReadinessPauseMs = 10;

BOOL WatchOnUserInterfaceThread(int fd, void (*ready)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || fd < 0 || !ready) return FALSE;
    // On the user-interface thread: one notifier a descriptor, a child of the
    // pump, so it ends with the application.
    auto watch = [fd, ready] {
        if (!g_pump) return;
        for (QSocketNotifier* n : g_pump->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
            if (n->socket() == fd) return;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, g_pump);
        // In a stream (a second report within the pause of the first) the
        // watch rests for the pause after each take, and what arrived
        // meanwhile is taken in one turn: a thread wakes per packet costs
        // more than the packet, and nobody sees a quote sooner than the
        // screen's next frame. A packet after a quiet spell is taken at once.
        auto* rest = new QTimer(n);
        rest->setSingleShot(true);
        rest->setTimerType(Qt::PreciseTimer);
        auto last = std::make_shared<QElapsedTimer>();
        auto streaming = std::make_shared<bool>(false);
        QObject::connect(rest, &QTimer::timeout, n, [n, streaming] {
            *streaming = true;
            n->setEnabled(true);
        });
        QObject::connect(n, &QSocketNotifier::activated, n, [n, rest, last, streaming, ready] {
            const bool stream = *streaming || (last->isValid() && last->elapsed() < kReadinessPauseMs);
            last->start();
            ready();
            *streaming = false;
            if (stream) {
                n->setEnabled(false);
                rest->start(kReadinessPauseMs);
            }
        });
    };
    if (winimpl::OnUiThread()) {
        if (!g_pump) return FALSE;
        watch();
        return TRUE;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_pump) return FALSE;
    }
    QMetaObject::invokeMethod(app, watch, Qt::QueuedConnection);
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (winimpl::OnUiThread()) return winimpl::SendDirect(hwnd, msg, wParam, lParam);
    if (!IsWindow(hwnd)) return 0;
    SentRequest r{hwnd, msg, wParam, lParam};
    std::unique_lock<std::mutex> lock(g_lock);
    if (!g_pump) return 0;
    g_sent.push_back(&r);
    PostWakeLocked();
    g_sentDone.wait(lock, [&] { return r.done; });
    return r.result;
}

namespace {
// Mouse and key messages never wait in the queue here: they go to their
// window as they arrive. A wait for those alone would never end.
bool OnlyInput(UINT msgMin, UINT msgMax)
{
    if (msgMin == 0 && msgMax == 0) return false;
    if (msgMin > msgMax) return false;
    bool keys = msgMin >= WM_KEYFIRST && msgMax <= WM_KEYLAST;
    bool mouse = msgMin >= WM_MOUSEFIRST && msgMax <= WM_MOUSELAST;
    return keys || mouse;
}
}  // namespace

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax)
{
    ProfileBurst::Renew();  // a loop turning inside a message: its settings reads start afresh
    if (OnlyInput(msgMin, msgMax)) {
        std::fprintf(stderr,
                     "GetMessageA asked only for messages 0x%04X..0x%04X: mouse and key messages never queue "
                     "here, so this wait cannot end\n",
                     msgMin, msgMax);
        if (winimpl::UnderTestHarness()) std::abort();
    }
    if (!winimpl::EnsureApp()) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        return FALSE;
    }
    for (;;) {
        ProcessSent();
        if (TakePosted(msg, hwnd, msgMin, msgMax, true)) {
            Rewake();
            return msg->message != WM_QUIT;
        }
        if (g_quit) {
            g_quit = false;
            *msg = QuitMessage();
            Rewake();
            return FALSE;
        }
        winimpl::RawWaitScope raw(true);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT removeFlags)
{
    if (!winimpl::EnsureApp()) return FALSE;
    ProfileBurst::Renew();  // a loop turning inside a message: its settings reads start afresh
    ProcessSent();
    {
        winimpl::RawWaitScope raw(true);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ProcessSent();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    bool got = TakePosted(msg, hwnd, msgMin, msgMax, remove);
    if (!got && g_quit) {
        *msg = QuitMessage();
        if (remove) g_quit = false;
        got = true;
    }
    Rewake();
    return got ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg) return 0;
    DispatchScope dispatch;
    winimpl::RawWaitScope raw(false);
    ProfileBurst run;  // the settings this message reads: each file checked once
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
        return 0;
    }
    auto w = Find(msg->hwnd);
    if (!w) return 0;
    WNDPROC proc = w->proc;
    w.reset();
    LRESULT r = proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
                     : DefWindowProcA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // A procedure that answers WM_PAINT without painting would be asked again
    // and again; the region counts as painted.
    if (msg->message == WM_PAINT) winimpl::ValidateAll(msg->hwnd);
    return r;
}

void RunAfterDispatch(std::function<void()> task)
{
    if (!task) return;
    g_afterDispatch.push_back(std::move(task));
    if (g_dispatchDepth == 0) RunAfterDispatchTasks();
}

void PostQuitMessage(int exitCode)
{
    g_quit = true;
    g_quitCode = exitCode;
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_pump) PostWakeLocked();
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (idHook != WH_CALLWNDPROC || !proc || !winimpl::EnsureApp()) return nullptr;
    if (threadId != 0 && threadId != GetCurrentThreadId()) return nullptr;
    HHOOK h = reinterpret_cast<HHOOK>(g_nextHook += 0x10);
    g_hooks.insert(g_hooks.begin(), HookRec{h, proc});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const HookRec& r) { return r.handle == hook; });
    if (it == g_hooks.end()) return FALSE;
    g_hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const HookRec& r) { return r.handle == hook; });
    if (it == g_hooks.end()) return 0;
    return CallHookAt(size_t(it - g_hooks.begin()) + 1, code, wParam, lParam);
}

int AddMessageFilter(std::function<bool(MSG*)> filter)
{
    int id = g_nextFilter++;
    g_filters.push_back(FilterRec{id, std::make_shared<std::function<bool(MSG*)>>(std::move(filter))});
    return id;
}

void RemoveMessageFilter(int id)
{
    g_filters.erase(std::remove_if(g_filters.begin(), g_filters.end(), [&](const FilterRec& f) { return f.id == id; }),
                    g_filters.end());
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (!winimpl::EnsureApp()) return 0;
    if (hwnd && !IsWindow(hwnd)) return 0;
    if (!hwnd) id = ++g_nextThreadTimer;
    int ms = int(std::min<UINT>(std::max<UINT>(elapseMs, USER_TIMER_MINIMUM), 0x7FFFFFFF));
    auto it = std::find_if(g_timers.begin(), g_timers.end(), [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != g_timers.end()) {
        g_pump->killTimer(it->qtId);
        it->qtId = g_pump->startTimer(ms);
        it->proc = proc;
    } else {
        int qtId = g_pump->startTimer(ms);
        if (qtId == 0) return 0;
        g_timers.push_back(TimerRec{hwnd, id, proc, qtId});
    }
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = std::find_if(g_timers.begin(), g_timers.end(), [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == g_timers.end()) return FALSE;
    if (g_pump) g_pump->killTimer(it->qtId);
    g_timers.erase(it);
    std::lock_guard<std::mutex> lock(g_lock);
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(),
                                  [&](const MSG& m) {
                                      return m.message == WM_TIMER && m.hwnd == hwnd && UINT_PTR(m.wParam) == id;
                                  }),
                   g_posted.end());
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    static std::atomic<DWORD> next{1};
    thread_local DWORD id = next++;
    return id;
}

BOOL EnsureApplication() { return winimpl::EnsureApp() ? TRUE : FALSE; }

BOOL DispatchFiltered(MSG* msg) { return msg && winimpl::DeliverQueued(msg) ? TRUE : FALSE; }

BOOL InitApplication(int* argc, char** argv)
{
    // Qt keeps the argument count and vector for the application's life: they
    // are copied into storage that outlives the caller's.
    static int s_argc = 0;
    static std::vector<std::string> s_args;
    static std::vector<char*> s_argv;
    if (!QCoreApplication::instance()) {
        s_args.clear();
        for (int i = 0; argc && argv && i < *argc; ++i) s_args.emplace_back(argv[i] ? argv[i] : "");
        if (s_args.empty()) s_args.emplace_back("chenglan");
        s_argv.clear();
        for (std::string& a : s_args) s_argv.push_back(a.data());
        s_argv.push_back(nullptr);
        s_argc = int(s_args.size());
        g_ownApp = new QApplication(s_argc, s_argv.data());
    }
    return winimpl::EnsureApp() ? TRUE : FALSE;
}

void ShutdownApplication()
{
    if (!winimpl::OnUiThread()) return;
    winimpl::DestroyAllWindows();
    for (size_t i = g_timers.size(); i-- > 0;) KillTimer(g_timers[i].hwnd, g_timers[i].id);
    MessagePump* pump;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (SentRequest* r : g_sent) {
            r->result = 0;
            r->done = true;
        }
        g_sent.clear();
        g_posted.clear();
        g_wakePending = false;
        pump = g_pump;
        g_pump = nullptr;
    }
    g_sentDone.notify_all();
    delete pump;
    g_paintScheduled = false;
    g_quit = false;
    g_hooks.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete g_ownApp;
    g_ownApp = nullptr;
}

BOOL IsUserInterfaceThread() { return winimpl::OnUiThread() ? TRUE : FALSE; }

int RunMessageLoop()
{
    // A window destroyed before the loop (the login window, closed before
    // the main window's loop starts) leaves its widget to deferred deletion,
    // and no turn of the loop performs a deletion asked for outside of any
    // event: the widget would keep its hidden window-system window and its
    // backing store to the end. The program's loop starts outside of any
    // event, so nothing of such a widget is on the stack here.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) winimpl::DeliverQueued(&m);
    return int(m.wParam);
}

void RunModalLoop(const std::function<bool()>& done)
{
    if (!winimpl::EnsureApp()) return;
    winimpl::RawWaitScope raw(false);
    Rewake();
    while (!done() && !g_quit) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PostCall(std::function<void()> call)
{
    if (!call || !winimpl::EnsureApp()) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

BOOL PaintOnScreenNow(HWND hwnd)
{
    if (!winimpl::EnsureApp()) return FALSE;
    QPointer<QWidget> widget;
    {
        auto w = winimpl::Find(hwnd);
        if (!w || !w->widget) return FALSE;
        widget = w->widget->window();
    }
    if (!widget->isVisible() || !widget->windowHandle()) return FALSE;
    winimpl::RawWaitScope raw(false);
    // The window system answers the mapping with an expose, which paints.
    const auto flags = QEventLoop::ProcessEventsFlags(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    QElapsedTimer clock;
    clock.start();
    while (widget && widget->windowHandle() && !widget->windowHandle()->isExposed() && clock.elapsed() < 100)
        QCoreApplication::processEvents(flags, 5);
    if (!widget || !widget->windowHandle()) return FALSE;
    QCoreApplication::processEvents(flags);
    return widget && widget->windowHandle() && widget->windowHandle()->isExposed() ? TRUE : FALSE;
}

BOOL SetApplicationIcon(LPCSTR path)
{
    if (!path || !*path || !winimpl::EnsureApp()) return FALSE;
    QPixmap picture;
    if (!picture.load(QString::fromStdString(NativePath(path)))) return FALSE;
    QApplication::setWindowIcon(QIcon(picture));
    return TRUE;
}

BOOL HasApplicationIcon()
{
    return winimpl::EnsureApp() && !QApplication::windowIcon().isNull() ? TRUE : FALSE;
}

void ProcessMessages()
{
    if (!winimpl::EnsureApp()) return;
    winimpl::RawWaitScope raw(false);
    Rewake();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
