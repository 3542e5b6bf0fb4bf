#include "mem_heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Layout of one heap block: the usable size (8 bytes), 4 bytes of padding, the
// front guard, the caller's n bytes, the back guard. The padding keeps the
// caller's pointer 16-byte aligned, so records with 8-byte fields are aligned.
namespace {
constexpr size_t kHead = 16;
constexpr size_t kTail = 4;
const char kGuard[4] = {'$', '$', '$', '$'};
std::atomic<HeapRefusal> g_refuse{nullptr};

inline char* BlockOf(const void* p) { return (char*)p - kHead; }
}  // namespace

void SetHeapRefusal(HeapRefusal refuse) { g_refuse = refuse; }

void* GuardedHeapAlloc(int32_t n)
{
    if (n < 0) return nullptr;
    if (HeapRefusal r = g_refuse.load(); r && r(n)) return nullptr;
    char* b = static_cast<char*>(std::calloc(1, kHead + size_t(n) + kTail));
    if (!b) return nullptr;
    uint64_t size = uint64_t(n);
    std::memcpy(b, &size, sizeof size);
    std::memcpy(b + kHead - 4, kGuard, 4);
    std::memcpy(b + kHead + size_t(n), kGuard, 4);
    return b + kHead;
}

bool GuardedHeapFree(void* p)
{
    if (!p) return false;
    std::free(BlockOf(p));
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
