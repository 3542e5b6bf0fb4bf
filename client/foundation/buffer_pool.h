// EBufferPool: fixed-size buffers cut from large blocks of virtual memory, so
// that code taking and returning many buffers of one size makes no heap call
// per buffer. Buffers are served round-robin from one or two lanes, each lane
// drawing on one block; a block that turns from full to having a free buffer
// again waits in a queue to serve the next lane that runs dry. Blocks are
// released only with the pool. No lock: one thread at a time.
#pragma once
#include "earray.h"

#include <cstdint>

// Header of one block of virtual memory. Offsets instead of pointers keep the
// header at 16 bytes and the word pair in front of each buffer at 8 bytes on a
// 64-bit system, so buffer sizes and page alignment are those of the layout:
// a slot of bufferSize + 8 bytes whose buffer starts 8 bytes in.
struct EBufferPoolBlock {
    uint32_t bufferCount;
    uint32_t freeCount;
    uint32_t freeHead;   // byte offset of the first free slot from the header, 0 = none
    uint32_t nextReuse;  // 1 + index in the pool's block list of the next queued block, 0 = none
};
static_assert(sizeof(EBufferPoolBlock) == 16);

class EBufferPool {
public:
    // bufferSize 0 gives a page less 8 bytes (page-aligned) or 4088 bytes;
    // a page-aligned size is raised to a whole number of pages less 8. lanes 0
    // means the processor count + 2; more than 2 lanes become 2.
    EBufferPool(uint32_t bufferSize, uint32_t buffersPerBlock, uint32_t lanes, bool pageAligned);
    virtual ~EBufferPool();
    EBufferPool(const EBufferPool&) = delete;
    EBufferPool& operator=(const EBufferPool&) = delete;

    // A buffer of GetBufferSize() bytes, or null when no memory can be had.
    void* Alloc();
    // Returns a buffer of this pool's Alloc; null is ignored.
    void Free(void* buffer);

    uint32_t GetBufferSize() const { return bufferSize; }
    uint32_t GetBuffersPerBlock() const { return buffersPerBlock; }
    uint32_t GetLaneCount() const { return laneCount; }
    uint32_t GetPageSize() const { return pageSize; }
    int32_t GetBlockCount() const { return blocks.GetCount(); }
    // Block i of every block the pool allocated, in allocation order.
    EBufferPoolBlock* GetBlock(int32_t i) const;
    // The block a buffer of this pool belongs to.
    static EBufferPoolBlock* BlockOf(void* buffer);

protected:
    EBufferPoolBlock* NewBlock();
    void ReleaseBlock(EBufferPoolBlock* block);
    void FreeAll();

    uint64_t HeaderArea() const { return pageSize ? pageSize : sizeof(EBufferPoolBlock); }
    uint64_t RegionSize() const { return HeaderArea() + uint64_t(buffersPerBlock) * (uint64_t(bufferSize) + 8); }
    EBufferPoolBlock* QueueEntry(uint32_t indexPlusOne) const;

    uint32_t pageSize = 0;
    uint32_t bufferSize = 0;
    uint32_t buffersPerBlock = 0;
    uint32_t laneCount = 0;
    uint32_t nextLane = 0;
    EBufferPoolBlock* reuseHead = nullptr;
    EBufferPoolBlock* reuseTail = nullptr;
    EBufferPoolBlock* lanes[2] = {nullptr, nullptr};
    EArray<EBufferPoolBlock*> blocks{16};
};
