/*
 * Maps DLL-style library calls onto dlopen, dlsym and dlclose. LibraryPath turns a name into a
 * native path, based on the program folder or a folder set by SetLibraryFolder; loading and handle
 * look-up both go through it, so a name leads them to the same file. The folder setting is guarded
 * by a mutex, while reference counts are left to the dynamic loader.
 */
#include "platform/system/library.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"
#include "platform/system/process.h"

#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex folderLock;
std::string folderOverride;

// The folder libraries load from, as a system path (GBK) ending in '/'.
std::string LibraryFolder()
{
    {
        std::lock_guard<std::mutex> guard(folderLock);
        if (!folderOverride.empty()) return Utf8ToGbk(folderOverride) + "/";
    }
    // Runs after the lock is released. The cut keeps the slash: "/opt/app/prog" gives "/opt/app/".
    std::string exe = GetModuleFileNameA();
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

bool EndsWithDll(const std::string& s)
{
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    // Folds ASCII letters only, independent of the locale.
    for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".dll";
}

}  // namespace

std::string LibraryPath(LPCSTR name)
{
    if (!name || !*name) return {};
    std::string n(name);
    if (EndsWithDll(n)) n.replace(n.size() - 4, 4, ".so");
    bool absolute = n[0] == '/' || n[0] == '\\';
    std::string full = absolute ? n : LibraryFolder() + n;
    return NativePath(full);
}

HMODULE LoadLibraryA(LPCSTR name)
{
    std::string path = LibraryPath(name);
    // dlopen searches the system's library folders for a name without a slash, so a path that
    // isn't absolute is refused here.
    if (path.empty() || path[0] != '/') return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    // No name: the program itself, which is always loaded.
    if (!name) {
        // Opened once and kept, so repeated calls add no references.
        static void* const self = ::dlopen(nullptr, RTLD_NOW);
        return self;
    }
    std::string path = LibraryPath(name);
    if (path.empty() || path[0] != '/') return nullptr;
    // RTLD_NOLOAD yields a handle only if the library is already in the process.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // RTLD_NOLOAD still counts a reference; give it back at once, as the
    // module stays loaded by its earlier LoadLibraryA.
    if (h) ::dlclose(h);
    return h;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name) return nullptr;
    void* sym = ::dlsym(module, name);
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) return FALSE;
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}

void SetLibraryFolder(const std::string& nativeFolder)
{
    std::lock_guard<std::mutex> guard(folderLock);
    // Trailing slashes are dropped because LibraryFolder adds one; a lone "/" is kept, so the root
    // doesn't turn into the empty text that means no override.
    folderOverride = nativeFolder;
    while (folderOverride.size() > 1 && folderOverride.back() == '/') folderOverride.pop_back();
}
