/*
 * Finds the running program, resolves and starts others, and answers questions about processes and
 * disk space. Callers' GBK paths pass through ResolveProgramPath and Start, which check and
 * convert them before Launch spawns the child; LaunchProgram enters Launch directly with native
 * text. Launch hands each started child to a detached thread that collects its exit status. The
 * test overrides for the program path and free space are shared state, held under a mutex and in
 * an atomic.
 */
#include "platform/system/process.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::mutex g_overrideLock;
std::string g_override;
// Kept apart from the text so that an override with an empty path still counts as one.
bool g_overridden = false;
std::atomic<FreeSpaceQuery> g_freeSpace{nullptr};

// The pointers borrow from program and args, so both must outlive the returned array and stay
// unchanged while it is used. The closing null is what exec and spawn expect.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

std::string ProgramFolder()
{
    const std::string self = GetModuleFileNameA();
    const size_t cut = LastSeparator(self);
    return cut == std::string::npos ? std::string() : self.substr(0, cut + 1);
}

std::string GetModuleFileNameA()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        if (g_overridden) return g_override;
    }
    char buf[PATH_MAX];
    // readlink adds no terminator, hence the byte held back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return Utf8ToGbk(buf);
}

void SetModuleFileNameOverride(const char* path)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_overridden = path != nullptr;
    g_override = path ? path : "";
}

std::string ResolveProgramPath(const char* path)
{
    if (!path || !*path || PathTooLong(path)) return std::string();
    std::string native = NativePath(path);
    struct stat st;
    // With "tool.exe", "tool" is taken if it exists; otherwise the name keeps its extension.
    // Existence of the final path isn't checked here, so callers do that themselves.
    if (native.size() > 4 && native.compare(native.size() - 4, 4, ".exe") == 0) {
        std::string bare = NativePath(std::string(path, std::string(path).size() - 4));
        if (::stat(bare.c_str(), &st) == 0) native = bare;
    }
    if (native.empty()) return native;
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return std::string();
        native = std::string(cwd) + "/" + native;
    }
    return native;
}

std::string ResolveProgramInside(const char* path, const std::string& folder)
{
    if (!path || !*path || folder.empty()) return std::string();
    const std::string_view text(path);
    // Refused as written, before anything is looked up: a path from the
    // root, a drive or stream name, or a step out of the folder.
    if (text[0] == '\\' || text[0] == '/' || text.find(':') != std::string_view::npos) return std::string();
    // Looks at whole path parts: "bin/../x" is refused at its second part, while "a..b" passes as
    // an ordinary name.
    for (size_t from = 0; from <= text.size();) {
        const size_t end = std::min(NextSeparator(text, from), text.size());
        if (text.substr(from, end - from) == "..") return std::string();
        from = end + 1;
    }
    const std::string base = EndsWithSeparator(folder) ? folder : folder + "/";
    const std::string native = ResolveProgramPath((base + path).c_str());
    char real[PATH_MAX], realFolder[PATH_MAX];
    // realpath fails for a missing file and follows symbolic links, so the comparison below sees
    // where the file really lies.
    if (native.empty() || !::realpath(native.c_str(), real)) return std::string();
    const std::string nativeFolder = NativePath(base);
    if (nativeFolder.empty() || !::realpath(nativeFolder.c_str(), realFolder)) return std::string();
    // The closing slash keeps a sibling out: "/opt/app2/x" doesn't begin with "/opt/app/". The
    // root already ends in one.
    const std::string inside = std::string(realFolder) == "/" ? "/" : std::string(realFolder) + "/";
    if (std::strncmp(real, inside.c_str(), inside.size()) != 0) return std::string();
    // Returns the joined GBK text, not the resolved one, because StartProgram converts and
    // resolves it itself.
    return base + path;
}

namespace {

// Starts the program with, when input is given, a pipe as its standard
// input that already holds the text and is closed for writing: the text is
// in the pipe before the child runs, so no write can meet a reader that
// went away.
bool Launch(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
            const std::string* input)
{
    if (program.empty()) return false;
    int fds[2] = {-1, -1};
    if (input) {
        // The limit lets the whole text fit into the empty pipe, so the write needn't wait for a
        // reader that doesn't exist yet. O_CLOEXEC keeps both ends from leaking into children.
        if (input->size() > PIPE_BUF || ::pipe2(fds, O_CLOEXEC) != 0) return false;
        const ssize_t done = input->empty() ? 0 : ::write(fds[1], input->data(), input->size());
        ::close(fds[1]);
        if (done != ssize_t(input->size())) {
            ::close(fds[0]);
            return false;
        }
    }
    std::vector<char*> argv = Argv(program, args);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The duplicate on descriptor 0 doesn't inherit close-on-exec, so it survives into the child
    // while the original end closes.
    if (input) ::posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    pid_t pid;
    // A bare name is looked up on the search path; a failed look-up or
    // start is reported here (the C library reports the child's exec).
    const bool bare = program.find('/') == std::string::npos;
    const int rc = bare ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                        : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now; the parent's end is closed whether or not the start
    // worked.
    if (input) ::close(fds[0]);
    if (rc != 0) return false;
    // Whoever the child is, its end is collected here, not left to linger.
    std::thread([pid] {
        // Waits for this one pid, leaving other children to their own waiters, and repeats when a
        // signal interrupts.
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool Start(const char* path, const std::vector<std::string>& args, const char* folder, const std::string* input)
{
    const std::string native = ResolveProgramPath(path);
    struct stat st;
    // A folder or device can't pass as a program; a missing file is refused before any process is
    // created.
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string dir;
    if (folder && *folder) {
        dir = NativePath(folder);
        if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    // Arguments arrive in GBK and are converted to UTF-8 here, because Launch passes its text on
    // unchanged.
    std::vector<std::string> nativeArgs;
    for (const std::string& a : args) nativeArgs.push_back(GbkToUtf8(a));
    return Launch(native, nativeArgs, dir, input);
}

}  // namespace

bool StartProgram(const char* path, const std::vector<std::string>& args, const char* folder)
{
    return Start(path, args, folder, nullptr);
}

bool StartProgramWithInput(const char* path, const std::vector<std::string>& args, const std::string& input)
{
    return Start(path, args, nullptr, &input);
}

bool LaunchProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    return Launch(program, args, folder, nullptr);
}

std::string FindOnSearchPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    const std::string folders = path;
    // For "/usr/bin::bin:/bin" the empty and relative entries are skipped, so "/usr/bin" and then
    // "/bin" are tried.
    for (size_t from = 0; from <= folders.size();) {
        size_t end = folders.find(':', from);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(from, end - from);
        from = end + 1;
        // Only absolute folders: an empty or relative entry would make the
        // working folder a place programs are taken from.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        struct stat st;
        // The regular-file test is needed as well, since X_OK also succeeds on a folder that may
        // be entered.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

std::vector<int> FindOwnProcessesOf(const std::string& systemPath)
{
    std::vector<int> out;
    char wanted[PATH_MAX];
    // The exe links under /proc hold resolved paths, so the wanted path must be resolved before
    // the two are compared.
    if (systemPath.empty() || !::realpath(systemPath.c_str(), wanted)) return out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    const uid_t self = ::getuid();
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Passes over entries that aren't purely a positive number, such as "self" or "meminfo".
        if (pid <= 0 || !end || *end) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != self) continue;
        char exe[PATH_MAX];
        const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        // A process may end during the scan or refuse the read; it is then left out and the scan
        // goes on.
        if (n <= 0) continue;
        exe[n] = 0;
        if (std::strcmp(exe, wanted) == 0) out.push_back(int(pid));
    }
    ::closedir(proc);
    return out;
}

// The test on pid matters because kill takes zero and negative values as process groups. Success
// means the signal was sent, not that the process has ended.
bool AskProcessToEnd(int pid) { return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0; }

// execv keeps the process id and replaces the program image, so the return below it is reached on
// failure alone. Destructors and exit handlers don't run on success.
bool RestartProgram(const std::vector<std::string>& args)
{
    std::string self = NativePath(GetModuleFileNameA());
    if (self.empty()) return false;
    std::vector<std::string> nativeArgs;
    for (const std::string& a : args) nativeArgs.push_back(GbkToUtf8(a));
    std::vector<char*> argv = Argv(self, nativeArgs);
    ::execv(self.c_str(), argv.data());
    return false;
}

bool GetDiskFreeSpaceExA(const char* path, uint64_t* bytesAvailable)
{
    // A replacement query is asked before the argument checks, so it must handle null arguments
    // itself.
    if (FreeSpaceQuery q = g_freeSpace.load()) return q(path, bytesAvailable);
    if (!path || !bytesAvailable) return false;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. Widening both factors first avoids a 32-bit overflow.
    struct statvfs vfs;
    if (::statvfs(NativePath(path).c_str(), &vfs) != 0) return false;
    *bytesAvailable = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return true;
}

void SetFreeSpaceQuery(FreeSpaceQuery query) { g_freeSpace = query; }

bool SetCurrentThreadIdlePriority()
{
    sched_param param{};
    // SCHED_IDLE accepts no static priority other than 0.
    param.sched_priority = 0;
    return ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0;
}

uint32_t GetCurrentProcessId() { return uint32_t(::getpid()); }
