#include "platform/ondemand/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace ondemand {
namespace {

// The library from the program's own folder (where the build lays it beside
// the program), else from the folders of the program's library search path
// (its run-time path names the build's program folder, for tests and tools
// run from elsewhere). The search path is read and tried here rather than
// left to dlopen: under AddressSanitizer dlopen is called from the
// sanitizer's run-time library, whose search path is not the program's.
std::vector<std::string> Folders()
{
    std::vector<std::string> out;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, size_t(n));
        out.push_back(exe.substr(0, exe.find_last_of('/') + 1));
    }
    void* self = ::dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (self && ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<std::max_align_t> room((size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        auto* info = reinterpret_cast<Dl_serinfo*>(room.data());
        *info = size;
        if (::dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && ::dlinfo(self, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                if (const char* dir = info->dls_serpath[i].dls_name; dir && *dir) out.push_back(std::string(dir) + "/");
    }
    return out;
}

void* Open(const char* file)
{
    for (const std::string& folder : Folders()) {
        const std::string path = folder + file;
        if (::access(path.c_str(), F_OK) != 0) continue;
        if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ::dlerror());
        return nullptr;
    }
    std::fprintf(stderr, "%s: not found beside the program nor on its library path\n", file);
    return nullptr;
}

template <typename Table>
const Table* Load(const char* file, const char* entry)
{
    void* h = Open(file);
    if (!h) return nullptr;
    auto get = reinterpret_cast<const Table* (*)()>(::dlsym(h, entry));
    const Table* table = get ? get() : nullptr;
    if (!table || table->version != kModuleVersion) {
        std::fprintf(stderr, "%s: not a library of this build of the program\n", file);
        return nullptr;  // kept loaded: nothing of it is called
    }
    return table;
}

}  // namespace

const PrintModule* Printing()
{
    static const PrintModule* const table = Load<PrintModule>("libclprint.so", "cl_print_module");
    return table;
}

const WebModule* Web()
{
    static const WebModule* const table = Load<WebModule>("libclweb.so", "cl_web_module");
    return table;
}

}  // namespace ondemand
