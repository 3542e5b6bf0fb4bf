/*
 * Turns a fatal signal into a small text report, optionally shows it through a second program, and
 * ends the process. InstallCrashHandler copies paths and the UTC offset into fixed buffers, then
 * registers OnFatalSignal; the handler later reads those buffers without a lock, so they must be
 * filled before registration. The handler builds the file name and header with bounded append
 * helpers that work on stack memory and keep the text terminated. SetCrashReporterReady flips an
 * atomic flag that decides whether a written report is followed by the reporter program.
 */
#include "platform/system/crash.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {
// Everything the handler needs is prepared when it is installed: a handler
// may only use async-signal-safe calls.
char g_folder[4096];
char g_base[512];
char g_reporter[4096];
long g_utcOffset = 0;  // seconds east of UTC at installation
std::atomic<bool> g_ready{false};
// Set by the first entry into the handler and not cleared again, since that entry ends the
// process.
std::atomic<int> g_entered{0};
// Gives the handler room to run when the fault is an overflow of the normal stack.
alignas(16) char g_altStack[64 * 1024];

// Appends at *len and advances it. One byte is kept back for the terminator, so text that doesn't
// fit is cut, not overrun.
void Append(char* buf, size_t size, size_t* len, const char* s)
{
    while (*s && *len + 1 < size) buf[(*len)++] = *s++;
    buf[*len] = 0;
}

// Digits are produced lowest first and copied out in reverse. Zeros pad to width: 7 with width 2
// gives "07", while 123 with width 2 stays "123".
void AppendNumber(char* buf, size_t size, size_t* len, unsigned long v, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 20);
    while (n < width && n < 20) digits[n++] = '0';
    while (n > 0 && *len + 1 < size) buf[(*len)++] = digits[--n];
    buf[*len] = 0;
}

// Prints the full pointer width with leading zeros, from the highest four bits down.
void AppendHex(char* buf, size_t size, size_t* len, uintptr_t v)
{
    Append(buf, size, len, "0x");
    for (int shift = int(sizeof v * 8) - 4; shift >= 0; shift -= 4) {
        if (*len + 1 >= size) break;
        buf[(*len)++] = "0123456789abcdef"[(v >> shift) & 0xF];
    }
    buf[*len] = 0;
}

// Civil date of a day count since 1970-01-01 (no library call).
void CivilFromDays(long z, long* y, unsigned* m, unsigned* d)
{
    // Moves the origin to 1 March of year 0, so that a leap day falls at the end of a counted
    // year. Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306,
    // which comes out as 1970-01-01.
    z += 719468;
    // Rounds down for negative counts too, which keeps the day of era within 0 to 146096.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = long(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, so 10 and 11 are January and February and belong to the
    // next civil year.
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

void WriteAll(int fd, const char* s, size_t n)
{
    // A short write continues with the rest; an error ends the report early, as the handler has no
    // way to recover.
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    if (g_entered.exchange(1)) _exit(CrashExitCode(sig));  // a fault inside the handler
    ::mkdir(g_folder, 0777);

    long t = long(::time(nullptr)) + g_utcOffset;
    // Rounds towards the past, so the seconds stay in 0 to 86399: t = -1 gives day -1 and
    // 23:59:59.
    long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long secs = t - days * 86400;
    long year;
    unsigned month, day;
    CivilFromDays(days, &year, &month, &day);

    // Large enough for both full buffers plus the separators, 14 digits of time and the extension.
    char path[sizeof g_folder + sizeof g_base + 32];
    size_t len = 0;
    Append(path, sizeof path, &len, g_folder);
    Append(path, sizeof path, &len, "/");
    Append(path, sizeof path, &len, g_base);
    Append(path, sizeof path, &len, "_");
    AppendNumber(path, sizeof path, &len, unsigned(year), 4);
    AppendNumber(path, sizeof path, &len, month, 2);
    AppendNumber(path, sizeof path, &len, day, 2);
    AppendNumber(path, sizeof path, &len, unsigned(secs / 3600), 2);
    AppendNumber(path, sizeof path, &len, unsigned(secs / 60 % 60), 2);
    AppendNumber(path, sizeof path, &len, unsigned(secs % 60), 2);
    Append(path, sizeof path, &len, ".dmp");

    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char head[256];
        size_t n = 0;
        Append(head, sizeof head, &n, "fatal signal ");
        AppendNumber(head, sizeof head, &n, unsigned(sig), 1);
        Append(head, sizeof head, &n, " (");
        Append(head, sizeof head, &n, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
        Append(head, sizeof head, &n, ") at address ");
        AppendHex(head, sizeof head, &n, info ? uintptr_t(info->si_addr) : 0);
        Append(head, sizeof head, &n, "\nstack:\n");
        WriteAll(fd, head, n);
        void* frames[64];
        int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    } else {
        path[0] = 0;  // the report shows an empty path
    }

    // The file is closed by now, so the reporter can read it complete.
    if (g_ready.load() && g_reporter[0]) {
        pid_t pid = ::fork();
        if (pid == 0) {
            char flag[] = "--crash-report";
            char* argv[] = {g_reporter, flag, path, nullptr};
            ::execv(g_reporter, argv);
            // Reached when the exec failed; _exit leaves without running the exit handlers copied
            // from the parent.
            _exit(127);
        }
        if (pid > 0) {
            int status;
            // The crashed process stays until the reporter ends; a wait interrupted by a signal is
            // repeated.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // Gives 139 for SIGSEGV, which is signal 11 on Linux.
    _exit(CrashExitCode(sig));
}

bool CopyInto(char* dst, size_t size, const std::string& s)
{
    // The terminator counts: a 512-byte buffer takes at most 511 bytes. Longer text is refused,
    // not cut, as a cut path would name another file.
    if (s.size() + 1 > size) return false;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return true;
}
}  // namespace

bool InstallCrashHandler(const CrashReportSetup& setup)
{
    if (!CopyInto(g_folder, sizeof g_folder, NativePath(setup.dumpFolder)) ||
        !CopyInto(g_base, sizeof g_base, GbkToUtf8(setup.baseName)) ||
        !CopyInto(g_reporter, sizeof g_reporter, setup.reporter.empty() ? "" : NativePath(setup.reporter)))
        return false;
    time_t now = ::time(nullptr);
    tm local;
    ::localtime_r(&now, &local);
    // The handler adds this to UTC because localtime_r is not async-signal-safe. An offset of
    // eight hours east is 28800.
    g_utcOffset = local.tm_gmtoff;
    void* warm[1];
    ::backtrace(warm, 1);  // loads the unwinder now, not inside the handler

    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    if (::sigaltstack(&ss, nullptr) != 0) return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO supplies the fault address, and SA_ONSTACK selects the stack registered above.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        if (::sigaction(sig, &sa, nullptr) != 0) return false;
    return true;
}

void SetCrashReporterReady(bool ready) { g_ready = ready; }
