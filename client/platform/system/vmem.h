// Virtual memory in whole pages, with the reserve / commit / decommit /
// release steps the system's allocators are written against, over mmap.
// Flag values are our own; only what the system uses.
#pragma once
#include "platform/base/wintypes.h"

#include <cstddef>

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD MEM_TOP_DOWN = 0x100000;

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READWRITE = 0x04;

// Reserves and/or commits pages. With a null address a new region is
// reserved (MEM_RESERVE, optionally with MEM_COMMIT); committing pages of an
// existing region needs MEM_COMMIT alone and an address inside it. Committed
// pages read as zero when first touched. MEM_TOP_DOWN is accepted and has no
// effect (the kernel chooses the address). Null on failure.
void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect);

// MEM_DECOMMIT gives back the pages of [address, address + size) and leaves
// them reserved (their contents are lost); MEM_RELEASE, with size 0 and the
// address VirtualAlloc returned, releases the whole region.
BOOL VirtualFree(void* address, size_t size, DWORD freeType);

struct SYSTEM_INFO {
    DWORD dwPageSize;
    DWORD dwAllocationGranularity;
    DWORD dwNumberOfProcessors;
};
void GetSystemInfo(SYSTEM_INFO* out);
