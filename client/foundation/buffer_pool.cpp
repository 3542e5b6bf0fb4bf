#include "buffer_pool.h"

#include "platform/system/vmem.h"

namespace {

// A slot begins with the distance back to its block's header and the offset
// of the next free slot; the caller's buffer follows these two words.
struct SlotWords {
    uint32_t owner;
    uint32_t nextFree;
};
static_assert(sizeof(SlotWords) == 8);

inline char* Bytes(EBufferPoolBlock* b) { return reinterpret_cast<char*>(b); }
inline SlotWords* SlotAt(EBufferPoolBlock* b, uint32_t offset) { return reinterpret_cast<SlotWords*>(Bytes(b) + offset); }

}  // namespace

EBufferPool::EBufferPool(uint32_t size, uint32_t perBlock, uint32_t lanesWanted, bool pageAligned)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    pageSize = pageAligned ? info.dwPageSize : 0;

    uint64_t want = size;
    if (want == 0) {
        want = pageAligned ? uint64_t(pageSize) - 8 : 4088;
    } else if (pageAligned) {
        uint64_t pages = (want + 8 + pageSize - 1) / pageSize;
        want = pages * pageSize - 8;
    }
    // A size whose slot no longer fits the 32-bit fields gets no block at all
    // (NewBlock refuses it), rather than a wrapped, too small one.
    bufferSize = want > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(want);
    buffersPerBlock = perBlock;

    uint32_t n = lanesWanted == 0 ? info.dwNumberOfProcessors + 2 : lanesWanted;
    if (n > 2) n = 2;
    for (uint32_t i = 0; i < n; ++i) {
        EBufferPoolBlock* b = NewBlock();
        if (!b) break;
        lanes[i] = b;
        laneCount = i + 1;
    }
}

EBufferPool::~EBufferPool() { FreeAll(); }

EBufferPoolBlock* EBufferPool::GetBlock(int32_t i) const
{
    if (i < 0 || i >= blocks.GetCount()) return nullptr;
    return blocks.GetData()[i];
}

EBufferPoolBlock* EBufferPool::BlockOf(void* buffer)
{
    if (!buffer) return nullptr;
    auto* slot = reinterpret_cast<SlotWords*>(static_cast<char*>(buffer) - sizeof(SlotWords));
    return reinterpret_cast<EBufferPoolBlock*>(reinterpret_cast<char*>(slot) - slot->owner);
}

EBufferPoolBlock* EBufferPool::QueueEntry(uint32_t indexPlusOne) const
{
    return indexPlusOne ? GetBlock(int32_t(indexPlusOne - 1)) : nullptr;
}

EBufferPoolBlock* EBufferPool::NewBlock()
{
    if (buffersPerBlock == 0) return nullptr;
    // Every slot must be reachable by a 32-bit offset from the header.
    uint64_t slotsBytes = uint64_t(buffersPerBlock) * (uint64_t(bufferSize) + 8);
    if (slotsBytes + sizeof(EBufferPoolBlock) > 0xFFFFFFFFull) return nullptr;
    void* region = VirtualAlloc(nullptr, size_t(RegionSize()), MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    if (!region) return nullptr;
    auto* b = reinterpret_cast<EBufferPoolBlock*>(static_cast<char*>(region) + HeaderArea() - sizeof(EBufferPoolBlock));
    if (blocks.Add(b) < 0) {
        VirtualFree(region, 0, MEM_RELEASE);
        return nullptr;
    }
    // Pushed from the first slot to the last: the last slot is taken first.
    uint32_t stride = bufferSize + 8;
    uint32_t offset = sizeof(EBufferPoolBlock);
    b->freeHead = 0;
    for (uint32_t i = 0; i < buffersPerBlock; ++i, offset += stride) {
        SlotWords* s = SlotAt(b, offset);
        s->owner = offset;
        s->nextFree = b->freeHead;
        b->freeHead = offset;
    }
    b->bufferCount = buffersPerBlock;
    b->freeCount = buffersPerBlock;
    b->nextReuse = 0;
    return b;
}

void* EBufferPool::Alloc()
{
    if (laneCount == 0) return nullptr;
    for (uint32_t tries = 0; tries < laneCount; ++tries) {
        EBufferPoolBlock*& lane = lanes[nextLane++ % laneCount];
        EBufferPoolBlock* b = lane;
        if (b->freeHead == 0) continue;
        SlotWords* s = SlotAt(b, b->freeHead);
        b->freeHead = s->nextFree;
        s->nextFree = 0;
        --b->freeCount;
        if (b->freeHead == 0) {
            // The lane ran dry: hand it the oldest block with free buffers
            // again, else a fresh one; without either it keeps its empty block.
            if (reuseHead) {
                EBufferPoolBlock* next = reuseHead;
                reuseHead = QueueEntry(next->nextReuse);
                if (!reuseHead) reuseTail = nullptr;
                next->nextReuse = 0;
                lane = next;
            } else if (EBufferPoolBlock* fresh = NewBlock()) {
                lane = fresh;
            }
        }
        return s + 1;
    }
    return nullptr;
}

void EBufferPool::Free(void* buffer)
{
    if (!buffer) return;
    auto* s = static_cast<SlotWords*>(buffer) - 1;
    EBufferPoolBlock* b = BlockOf(buffer);
    s->nextFree = b->freeHead;
    b->freeHead = s->owner;
    if (b->freeCount == 0) {
        // Turned from empty to non-empty: queue it at the end.
        b->nextReuse = 0;
        int32_t index = -1;
        for (int32_t i = blocks.GetCount() - 1; i >= 0; --i)
            if (blocks.GetData()[i] == b) {
                index = i;
                break;
            }
        if (reuseTail) reuseTail->nextReuse = uint32_t(index + 1);
        else reuseHead = b;
        reuseTail = b;
    }
    ++b->freeCount;
}

void EBufferPool::ReleaseBlock(EBufferPoolBlock* block)
{
    if (!block) return;
    char* region = Bytes(block) + sizeof(EBufferPoolBlock) - HeaderArea();
    VirtualFree(region, size_t(RegionSize()), MEM_DECOMMIT);
    VirtualFree(region, 0, MEM_RELEASE);
}

void EBufferPool::FreeAll()
{
    for (int32_t i = 0; i < blocks.GetCount(); ++i) ReleaseBlock(blocks.GetData()[i]);
    blocks.SetCount(0);
    lanes[0] = lanes[1] = nullptr;
    reuseHead = reuseTail = nullptr;
    laneCount = 0;
}
