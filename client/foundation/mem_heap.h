// The process-wide guarded heap: every record and array of the system takes
// its memory here. Blocks are zero-filled and framed by the guard words "$$$$".
#pragma once
#include <cstddef>
#include <cstdint>

void* MemAlloc(int32_t n);
bool MemFree(void* p);
int32_t MemSize(const void* p);

void* GuardedHeapAlloc(int32_t n);
bool GuardedHeapFree(void* p);
int32_t GuardedHeapSize(const void* p);

// Entry blocks of the hash maps: one allocation of count x size bytes behind a
// link to the next block, put in front of the chain. Returns the block (whose
// entries start at BlockChainData) or null.
void* BlockChainAdd(void** head, int32_t count, int32_t size);
void BlockChainFree(void** head);
void* BlockChainData(void* block);

// Test seam: while set, a request the function answers true for is refused as
// if the process heap had no memory left.
using HeapRefusal = bool (*)(int32_t n);
void SetHeapRefusal(HeapRefusal refuse);
