// Start-up: from exec to the login window mapped on the X display, in a
// copy of the runnable tree. Reference: a minimal
// Qt Widgets program showing one window (cl_minimal_window), timed the same
// way in the same run; beside it, Qt Widgets showing what the login window
// shows (cl_login_like_window: its pictures, texts and controls). All need an
// X display (Xvfb will do); without one the benchmarks say so and skip.
#include <benchmark/benchmark.h>
#include <build_paths.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef CL_BENCH_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// A copy of the runnable tree: what the program writes at start-up (the
// user folder, the settings check) goes there.
class TreeCopy {
public:
    TreeCopy()
    {
        root = fs::temp_directory_path() / ("clbench-start-" + std::to_string(std::random_device{}()));
        std::error_code ec;
        fs::copy(CL_BENCH_TREE, root, fs::copy_options::recursive, ec);
        ok = !ec && fs::exists(root / "bin" / "chenglan");
    }
    ~TreeCopy()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    bool ok = false;
};

long WindowPid(Display* d, Window w)
{
    static Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

std::string WindowTitle(Display* d, Window w)
{
    static Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, nameAtom, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title;
}

// Seconds from the start of the program to the mapping of its top-level
// window with the title (any of its windows when the title is empty);
// negative when none came within 30 seconds.
double TimeToWindow(Display* d, const std::string& program, const std::string& folder, const std::string& title)
{
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, True);  // earlier events are not this start's
    // Spawned, not forked: a fork copies this process's page tables, which
    // after the other benchmarks is more work than the start being timed.
    // The same zone and locale on every machine: China's zone (elsewhere the
    // program asks to switch zones before its login window) and the C
    // library's UTF-8 locale, for the references as for the program.
    const char* const fixed[] = {"QT_QPA_PLATFORM=xcb", "TZ=CST-8", "LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LANGUAGE="};
    std::vector<std::string> env(std::begin(fixed), std::end(fixed));
    auto isFixed = [&](const char* e) {
        for (const char* f : fixed)
            if (std::strncmp(e, f, std::strchr(f, '=') - f + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!isFixed(*e) && std::strncmp(*e, "LC_", 3) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) child = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    double seconds = -1;
    while (child > 0 && seconds < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        while (XPending(d) && seconds < 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && WindowPid(d, e.xmap.window) == long(child) &&
                (title.empty() || WindowTitle(d, e.xmap.window) == title))
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (seconds >= 0) break;
        int status;
        if (::waitpid(child, &status, WNOHANG) == child) {
            child = -1;  // ended without a window
            break;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    if (child > 0) {
        ::kill(child, SIGKILL);  // our own child, by its id
        ::waitpid(child, nullptr, 0);
    }
    XSelectInput(d, root, NoEventMask);
    return seconds;
}

// The display, tried for a second: right after a killed start the server
// may still be clearing that client away.
Display* OpenDisplay()
{
    for (int i = 0; i < 20; ++i) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        ::usleep(50000);
    }
    return nullptr;
}

// The login window's caption.
const char* const kLoginCaption = "\xE8\xBF\x9E\xE6\x8E\xA5\xE8\x87\xB3\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8";

// One untimed start first: the first start in a fresh tree writes the
// user's files once (the settings check, their backups, flushed to disk),
// which the daily start does not; BM_FirstStartToLoginWindow times that one.
void MeasureStart(benchmark::State& state, const std::string& program, const std::string& folder,
                  const std::string& title)
{
    Display* d = OpenDisplay();
    if (!d) {
        state.SkipWithError("no X display (run under Xvfb)");
        for (auto _ : state) {
        }
        return;
    }
    if (TimeToWindow(d, program, folder, title) < 0) {
        state.SkipWithError("no window within 30 seconds");
        for (auto _ : state) {
        }
        XCloseDisplay(d);
        return;
    }
    for (auto _ : state) {
        double s = TimeToWindow(d, program, folder, title);
        if (s < 0) {
            state.SkipWithError("no window within 30 seconds");
            break;
        }
        state.SetIterationTime(s);
    }
    XCloseDisplay(d);
}
}  // namespace

static void BM_StartToLoginWindow(benchmark::State& state)
{
    TreeCopy tree;
    if (!tree.ok) {
        state.SkipWithError("no runnable tree (build the chenglan target)");
        for (auto _ : state) {
        }
        return;
    }
    MeasureStart(state, (tree.root / "bin" / "chenglan").string(), (tree.root / "bin").string(), kLoginCaption);
}
BENCHMARK(BM_StartToLoginWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The first start after installing: each in a fresh copy of the tree. No
// yardstick of its own; read it beside the two above.
static void BM_FirstStartToLoginWindow(benchmark::State& state)
{
    Display* d = OpenDisplay();
    if (!d) {
        state.SkipWithError("no X display (run under Xvfb)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        TreeCopy tree;
        if (!tree.ok) {
            state.SkipWithError("no runnable tree (build the chenglan target)");
            break;
        }
        double s = TimeToWindow(d, (tree.root / "bin" / "chenglan").string(), (tree.root / "bin").string(), kLoginCaption);
        if (s < 0) {
            state.SkipWithError("no window within 30 seconds");
            break;
        }
        state.SetIterationTime(s);
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_FirstStartToLoginWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_StartMinimalQtWindow(benchmark::State& state)
{
    MeasureStart(state, CL_BENCH_MINIMAL_WINDOW, fs::temp_directory_path().string(), "minimal");
}
BENCHMARK(BM_StartMinimalQtWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_StartQtLoginLikeWindow(benchmark::State& state)
{
    MeasureStart(state, CL_BENCH_LOGIN_LIKE_WINDOW, fs::temp_directory_path().string(), "login-like");
}
BENCHMARK(BM_StartQtLoginLikeWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
#endif
