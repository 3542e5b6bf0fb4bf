// EArray: growable array of plain records, copied in and owned by the array,
// its memory from the guarded heap. When full it grows by its growth step and
// the step then becomes the new capacity: built with 64 it holds 64, 128, 256...
// Every access that may change the records or their order counts a version,
// so an index built over the array knows when it must be built again.
#pragma once
#include "mem_heap.h"

#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class EArray {
    static_assert(std::is_trivially_destructible_v<T>, "EArray never runs element destructors");

public:
    explicit EArray(int32_t growth = 0) : growBy(growth)
    {
        int32_t first = growth > 0 ? growth : 128;
        items = Allocate(first);
        if (items) capacity = first;
    }
    virtual ~EArray()
    {
        if (items) MemFree(items);
    }
    EArray(const EArray&) = delete;
    EArray& operator=(const EArray&) = delete;

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    int32_t GetGrowBy() const { return growBy; }
    T* GetData()
    {
        ++version;
        return items;
    }
    const T* GetData() const { return items; }
    T* GetItems()
    {
        ++version;
        return items;
    }
    const T* GetItems() const { return items; }
    // Changes with every access that may have written a record, moved one
    // or changed the count (a read through the const accessors keeps it).
    uint32_t Version() const { return version; }

    // Copies element i out; an index outside the array leaves out unchanged.
    void GetAt(int32_t i, T* out) const
    {
        if (i >= 0 && i < count) *out = items[i];
    }

    // Appends a copy; its index, or -1 (array unchanged) when it cannot grow.
    int32_t Add(const T& e)
    {
        if (count == capacity) {
            // A growth value of 0 or less would never add room: such an array
            // doubles (at least 128) instead, so no write passes the capacity.
            int32_t step = growBy > 0 ? growBy : (capacity > 128 ? capacity : 128);
            if (int64_t(capacity) + step > kMaxElements) return -1;
            if (!Regrow(capacity + step)) return -1;
            capacity += step;
            growBy = capacity;
        }
        CopyInto(items + count, e);
        ++version;
        return count++;
    }

    // Makes n the count, growing the buffer to n + growth when n exceeds the
    // capacity; on a refused growth n is cut to the capacity.
    int32_t SetCount(int32_t n)
    {
        ++version;
        if (n < 0) n = 0;
        if (n > capacity) {
            int64_t want = int64_t(n) + (growBy > 0 ? growBy : 0);
            if (want <= kMaxElements && Regrow(int32_t(want)))
                capacity = int32_t(want);
            else
                n = capacity;
        }
        count = n;
        return n;
    }

    void RemoveAt(int32_t i, int32_t k)
    {
        if (k <= 0 || i < 0 || i >= count) return;
        ++version;
        if (int64_t(i) + k < count) {
            std::memmove(static_cast<void*>(items + i), items + i + k, size_t(count - i - k) * sizeof(T));
            count -= k;
        } else {
            count = i;
        }
    }

    void RemoveTail(int32_t k)
    {
        if (k < 0) return;
        ++version;
        count = k < count ? count - k : 0;
    }

    void Clear()
    {
        ++version;
        count = 0;
    }

protected:
    static constexpr int64_t kMaxElements = INT32_MAX / int64_t(sizeof(T));

    static T* Allocate(int32_t n)
    {
        if (n <= 0 || n > kMaxElements) return nullptr;
        return static_cast<T*>(MemAlloc(int32_t(int64_t(n) * int64_t(sizeof(T)))));
    }

    static void CopyInto(T* slot, const T& e)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
            std::memcpy(static_cast<void*>(slot), &e, sizeof(T));
        else
            new (slot) T(e);
    }

    bool Regrow(int32_t newCapacity)
    {
        T* bigger = Allocate(newCapacity);
        if (!bigger) return false;
        if (items) {
            std::memcpy(static_cast<void*>(bigger), items, size_t(count) * sizeof(T));
            MemFree(items);
        }
        items = bigger;
        return true;
    }

    T* items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t growBy = 0;
    uint32_t version = 0;
};
