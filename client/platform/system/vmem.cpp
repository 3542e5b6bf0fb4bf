#include "platform/system/vmem.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Reserved regions by base address, so that MEM_RELEASE (given only the base)
// unmaps the whole region and a commit can be checked to lie inside one.
struct RegionMap {
    std::mutex lock;
    std::map<uintptr_t, size_t> regions;
};

// Made on first use and never destroyed. Process-wide objects (tables,
// arrays, maps of every room) give their blocks back from their destructors
// while the process ends, in an order nothing fixes; the map they give them
// back to must outlive every one of them, so it has no destructor to run.
RegionMap& Map()
{
    static RegionMap* const map = new RegionMap;
    return *map;
}

size_t PageSize()
{
    long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? size_t(n) : 4096;
}

size_t RoundUpToPages(size_t n)
{
    size_t page = PageSize();
    if (n > SIZE_MAX - page) return 0;
    return (n + page - 1) / page * page;
}

// The region holding [p, p + n), or regions.end(). Caller holds the lock.
std::map<uintptr_t, size_t>::iterator RegionOf(std::map<uintptr_t, size_t>& regions, uintptr_t p, size_t n)
{
    auto it = regions.upper_bound(p);
    if (it == regions.begin()) return regions.end();
    --it;
    if (p < it->first || n > it->second || p - it->first > it->second - n) return regions.end();
    return it;
}

int Protection(DWORD protect) { return protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_NONE; }

}  // namespace

void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect)
{
    if (size == 0) return nullptr;
    if (protect != PAGE_READWRITE && protect != PAGE_NOACCESS) return nullptr;
    if (!address) {
        if (!(allocationType & MEM_RESERVE)) return nullptr;
        size_t len = RoundUpToPages(size);
        if (len == 0) return nullptr;
        int prot = (allocationType & MEM_COMMIT) ? Protection(protect) : PROT_NONE;
        void* p = ::mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        RegionMap& map = Map();
        std::lock_guard<std::mutex> guard(map.lock);
        map.regions[uintptr_t(p)] = len;
        return p;
    }
    if (allocationType != MEM_COMMIT) return nullptr;
    size_t page = PageSize();
    uintptr_t first = uintptr_t(address) / page * page;
    uintptr_t end = uintptr_t(address) + size;
    if (end < uintptr_t(address)) return nullptr;
    size_t len = RoundUpToPages(end - first);
    RegionMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    if (len == 0 || RegionOf(map.regions, first, len) == map.regions.end()) return nullptr;
    if (::mprotect(reinterpret_cast<void*>(first), len, Protection(protect)) != 0) return nullptr;
    return reinterpret_cast<void*>(first);
}

BOOL VirtualFree(void* address, size_t size, DWORD freeType)
{
    if (!address) return FALSE;
    RegionMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    std::map<uintptr_t, size_t>& regions = map.regions;
    if (freeType == MEM_RELEASE) {
        auto it = regions.find(uintptr_t(address));
        if (size != 0 || it == regions.end()) return FALSE;
        if (::munmap(address, it->second) != 0) return FALSE;
        regions.erase(it);
        return TRUE;
    }
    if (freeType != MEM_DECOMMIT) return FALSE;
    size_t page = PageSize();
    uintptr_t first = uintptr_t(address) / page * page;
    uintptr_t end = uintptr_t(address) + size;
    if (end < uintptr_t(address)) return FALSE;
    auto it = RegionOf(regions, first, 1);
    if (it == regions.end()) return FALSE;
    // Size 0 decommits from the address to the end of the region.
    size_t len = size == 0 ? it->first + it->second - first : RoundUpToPages(end - first);
    if (len == 0 || RegionOf(regions, first, len) == regions.end()) return FALSE;
    // A fresh inaccessible mapping over the pages drops their contents and
    // keeps the address range reserved.
    void* p = ::mmap(reinterpret_cast<void*>(first), len, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p == MAP_FAILED ? FALSE : TRUE;
}

void GetSystemInfo(SYSTEM_INFO* out)
{
    if (!out) return;
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    out->dwPageSize = DWORD(PageSize());
    out->dwAllocationGranularity = DWORD(PageSize());
    out->dwNumberOfProcessors = cpus > 0 ? DWORD(cpus) : 1;
}
