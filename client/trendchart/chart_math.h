// Small pieces shared by the trend chart's series: the memory box, buffers
// from the process heap, safe truncation and the grid interpolation.
#pragma once
#include "foundation/mem_heap.h"
#include "marketdata/market_data.h"
#include "platform/windows/msgbox.h"
#include "tick_data.h"

#include <algorithm>
#include <cstdint>

namespace trend_math {

inline const char* const kNoMemory = "内存不足，图形无法显示。";

inline void NoMemoryBox(const char* text = kNoMemory)
{
    MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// A buffer of count records from the process heap, reused while it is large
// enough; false (and a null buffer) when memory runs out.
template <typename T>
bool Ensure(T*& buffer, int32_t count)
{
    const int32_t size = count * int32_t(sizeof(T));
    if (buffer && MemSize(buffer) >= size) return true;
    MemFree(buffer);
    buffer = static_cast<T*>(MemAlloc(size));
    return buffer != nullptr;
}

// A buffer for a list that grows record by record: kept while it holds count
// records, else replaced by one with a third of slack (at least 120 records).
// On failure the old buffer stays as it was and false is returned.
template <typename T>
bool EnsureWithSlack(T*& buffer, int32_t count)
{
    if (count < 0) count = 0;
    const int64_t need = int64_t(count) * int64_t(sizeof(T));
    if (buffer && MemSize(buffer) >= need) return true;
    const int64_t records = std::max<int64_t>(int64_t(count) * 133 / 100, 120);
    const int64_t bytes = records * int64_t(sizeof(T));
    if (bytes > INT32_MAX) return false;
    T* fresh = static_cast<T*>(MemAlloc(int32_t(bytes)));
    if (!fresh) return false;
    MemFree(buffer);
    buffer = fresh;
    return true;
}

template <typename T>
void Release(T*& buffer)
{
    MemFree(buffer);
    buffer = nullptr;
}

inline TMarketData* MarketOf(const STKPTR& stock)
{
    return stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
}

inline int32_t Trunc(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

inline int32_t Height(const RECT& r) { return r.bottom - r.top; }

inline bool HasOpenInterest(const TMarketData* m, uint8_t type)
{
    return m && (m->info.kind == 1 || m->info.kind == 5) && !m->IsIndexType(type);
}

// The value at y between the rows that enclose it; rows of equal y give the
// upper row's value; -1 when no pair encloses y.
double RowsToValue(const GRIDROW* rows, int32_t n, int32_t y);

}  // namespace trend_math
