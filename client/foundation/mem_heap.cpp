#include "mem_heap.h"

#include "platform/system/vmem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Layout of one heap block: the usable size (8 bytes), where it lives (4
// bytes, which also keep the caller's pointer 16-byte aligned, so records with
// 8-byte fields are aligned), the front guard, the caller's n bytes, the back
// guard.
//
// Blocks of kOwnPagesFrom bytes or more get pages of their own from the
// system instead of the malloc heap. Most of them are tables with room for
// far more records than they hold (members of a block, a market's arrays, a
// bar series); the system hands out such pages zero-filled on first touch, so
// the room never written costs no memory, where calloc would clear (and so
// keep resident) a reused heap chunk whole. Freeing gives the pages back at
// once. Smaller blocks, made and freed often, stay on the heap.
namespace {
constexpr size_t kHead = 16;
constexpr size_t kTail = 4;
constexpr size_t kOwnPagesFrom = 64 * 1024;
constexpr uint32_t kOnHeap = 0, kOwnPages = 1;
const char kGuard[4] = {'$', '$', '$', '$'};
std::atomic<HeapRefusal> g_refuse{nullptr};

inline char* BlockOf(const void* p) { return (char*)p - kHead; }
}  // namespace

void SetHeapRefusal(HeapRefusal refuse) { g_refuse = refuse; }

void* GuardedHeapAlloc(int32_t n)
{
    if (n < 0) return nullptr;
    if (HeapRefusal r = g_refuse.load(); r && r(n)) return nullptr;
    const size_t bytes = kHead + size_t(n) + kTail;
    const uint32_t where = bytes >= kOwnPagesFrom ? kOwnPages : kOnHeap;
    char* b = static_cast<char*>(where == kOwnPages ? VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)
                                                    : std::calloc(1, bytes));
    if (!b) return nullptr;
    uint64_t size = uint64_t(n);
    std::memcpy(b, &size, sizeof size);
    std::memcpy(b + sizeof size, &where, sizeof where);
    std::memcpy(b + kHead - 4, kGuard, 4);
    std::memcpy(b + kHead + size_t(n), kGuard, 4);
    return b + kHead;
}

bool GuardedHeapFree(void* p)
{
    if (!p) return false;
    char* b = BlockOf(p);
    uint32_t where;
    std::memcpy(&where, b + sizeof(uint64_t), sizeof where);
    if (where == kOwnPages) return VirtualFree(b, 0, MEM_RELEASE) != FALSE;
    std::free(b);
    return true;
}

int32_t GuardedHeapSize(const void* p)
{
    if (!p) return 0;
    uint64_t size;
    std::memcpy(&size, BlockOf(p), sizeof size);
    return int32_t(size);
}

void* MemAlloc(int32_t n) { return GuardedHeapAlloc(n); }
bool MemFree(void* p) { return GuardedHeapFree(p); }
int32_t MemSize(const void* p) { return GuardedHeapSize(p); }

namespace {
constexpr size_t kLink = 16;  // the link, padded so entries stay aligned
}

void* BlockChainAdd(void** head, int32_t count, int32_t size)
{
    if (count <= 0 || size <= 0 || int64_t(count) * size > INT32_MAX - int64_t(kLink)) return nullptr;
    void* block = MemAlloc(int32_t(int64_t(count) * size + int64_t(kLink)));
    if (!block) return nullptr;
    std::memcpy(block, head, sizeof(void*));
    *head = block;
    return block;
}

void BlockChainFree(void** head)
{
    void* b = *head;
    while (b) {
        void* next;
        std::memcpy(&next, b, sizeof next);
        MemFree(b);
        b = next;
    }
    *head = nullptr;
}

void* BlockChainData(void* block) { return static_cast<char*>(block) + kLink; }
