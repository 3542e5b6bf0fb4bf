#include "platform/system/process.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

extern char** environ;

namespace {
std::mutex g_overrideLock;
std::string g_override;
bool g_overridden = false;
std::atomic<FreeSpaceQuery> g_freeSpace{nullptr};

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

std::string GetModuleFileNameA()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        if (g_overridden) return g_override;
    }
    char buf[PATH_MAX];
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

bool StartProgram(const char* path, const std::vector<std::string>& args)
{
    if (!path || !*path || PathTooLong(path)) return false;
    std::string native = NativePath(path);
    struct stat st;
    if (native.size() > 4 && native.compare(native.size() - 4, 4, ".exe") == 0) {
        std::string bare = NativePath(std::string(path, std::string(path).size() - 4));
        if (::stat(bare.c_str(), &st) == 0) native = bare;
    }
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        native = std::string(cwd) + "/" + native;
    }
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::vector<std::string> nativeArgs;
    for (const std::string& a : args) nativeArgs.push_back(GbkToUtf8(a));
    std::vector<char*> argv = Argv(native, nativeArgs);
    pid_t pid;
    return ::posix_spawn(&pid, native.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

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
    if (FreeSpaceQuery q = g_freeSpace.load()) return q(path, bytesAvailable);
    if (!path || !bytesAvailable) return false;
    struct statvfs vfs;
    if (::statvfs(NativePath(path).c_str(), &vfs) != 0) return false;
    *bytesAvailable = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return true;
}

void SetFreeSpaceQuery(FreeSpaceQuery query) { g_freeSpace = query; }
