// EMap: hash map for keys that are pointers or 32-bit handles and values of
// one machine word. Entries are carved from blocks of blockSize entries and
// recycled through a free list; the blocks are given back only all together.
#pragma once
#include "mem_heap.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class K, class V>
class EMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>, "plain keys and values");

    struct Entry {
        Entry* next;
        uint32_t bucket;
        K key;
        V value;
    };

public:
    explicit EMap(int32_t blockSize = 10) : blockSize(blockSize > 0 ? blockSize : 10) {}
    ~EMap() { RemoveAll(); }
    EMap(const EMap&) = delete;
    EMap& operator=(const EMap&) = delete;

    int32_t GetCount() const { return count; }
    uint32_t GetBucketCount() const { return bucketCount; }
    // True while the map holds no memory (no buckets, no blocks).
    bool HoldsNoMemory() const { return buckets == nullptr && blocks == nullptr; }

    // Called only while the map is empty.
    void InitHashTable(uint32_t n, bool allocate = true)
    {
        if (buckets) MemFree(buckets);
        buckets = nullptr;
        if (n == 0) n = 17;
        if (allocate) buckets = AllocateBuckets(n);
        bucketCount = n;
    }

    bool Lookup(K key, V& out) const
    {
        if (!buckets) return false;
        for (Entry* e = buckets[BucketOf(key)]; e; e = e->next)
            if (e->key == key) {
                out = e->value;
                return true;
            }
        return false;
    }

    // The key's value, a missing key inserted first with value 0. When no
    // memory can be had the map is left unchanged and a scratch slot (reset to
    // 0, not stored in the map) is returned.
    V& operator[](K key)
    {
        uint32_t b = BucketOf(key);
        if (buckets)
            for (Entry* e = buckets[b]; e; e = e->next)
                if (e->key == key) return e->value;
        bool newBuckets = false;
        if (!buckets) {
            buckets = AllocateBuckets(bucketCount);
            if (!buckets) return Scratch();
            newBuckets = true;
        }
        if (!freeList && !AddBlock()) {
            if (newBuckets) {  // give back the buckets taken above
                MemFree(buckets);
                buckets = nullptr;
            }
            return Scratch();
        }
        Entry* e = freeList;
        freeList = e->next;
        ++count;
        std::memset(static_cast<void*>(e), 0, sizeof(Entry));
        e->bucket = b;
        e->key = key;
        e->next = buckets[b];
        buckets[b] = e;
        return e->value;
    }

    bool RemoveKey(K key)
    {
        if (!buckets) return false;
        Entry** link = &buckets[BucketOf(key)];
        for (Entry* e = *link; e; link = &e->next, e = e->next) {
            if (e->key == key) {
                *link = e->next;
                e->next = freeList;
                freeList = e;
                if (--count == 0) RemoveAll();
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        if (buckets) MemFree(buckets);
        buckets = nullptr;
        count = 0;
        freeList = nullptr;
        BlockChainFree(&blocks);
    }

    // Visits every entry (order unspecified).
    template <class F>
    void ForEach(F&& f) const
    {
        if (!buckets) return;
        for (uint32_t i = 0; i < bucketCount; ++i)
            for (Entry* e = buckets[i]; e; e = e->next) f(e->key, e->value);
    }

private:
    static uint32_t KeyBits(K key)
    {
        if constexpr (std::is_pointer_v<K>)
            return uint32_t(reinterpret_cast<uintptr_t>(key));
        else
            return uint32_t(key);
    }
    uint32_t BucketOf(K key) const { return (KeyBits(key) >> 4) % bucketCount; }

    static Entry** AllocateBuckets(uint32_t n)
    {
        if (uint64_t(n) * sizeof(Entry*) > uint64_t(INT32_MAX)) return nullptr;
        return static_cast<Entry**>(MemAlloc(int32_t(n * sizeof(Entry*))));
    }

    bool AddBlock()
    {
        void* block = BlockChainAdd(&blocks, blockSize, int32_t(sizeof(Entry)));
        if (!block) return false;
        // Pushed from the last to the first so the block's first entry comes out first.
        Entry* first = static_cast<Entry*>(BlockChainData(block));
        for (int32_t i = blockSize - 1; i >= 0; --i) {
            first[i].next = freeList;
            freeList = &first[i];
        }
        return true;
    }

    V& Scratch()
    {
        scratch = V{};
        return scratch;
    }

    Entry** buckets = nullptr;
    uint32_t bucketCount = 17;
    int32_t count = 0;
    Entry* freeList = nullptr;
    void* blocks = nullptr;
    int32_t blockSize;
    V scratch{};
};
