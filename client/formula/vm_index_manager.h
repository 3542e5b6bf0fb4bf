// The indicator library as the rest of the program walks it: groups of
// indicators, each group a chain of CVmIndex records, numbered from 0 over
// the whole library in group order, then chain order.
#pragma once

#include <cstddef>
#include <cstdint>

class CVmIndex;

// The name (16 bytes, ended by a zero only when shorter) and the description
// (the text shown beside "描述:") of an indicator, for callers that do not
// see the whole record.
constexpr size_t VMINDEX_NAME_SIZE = 16;
constexpr size_t VMINDEX_DESCRIPTION_SIZE = 512;
const char* GetVmIndexName(const CVmIndex* index);
const char* GetVmIndexDescription(const CVmIndex* index);
// The next indicator of a group's chain, or null.
CVmIndex* NextVmIndex(const CVmIndex* index);

class CVmIndexGroup {
public:
    char name[16] = {};
    CVmIndex* firstIndex = nullptr;  // owned chain through CVmIndex::next
    CVmIndexGroup* next = nullptr;
};

class CVmIndexManager {
public:
    CVmIndexManager() = default;
    ~CVmIndexManager();
    CVmIndexManager(const CVmIndexManager&) = delete;
    CVmIndexManager& operator=(const CVmIndexManager&) = delete;

    // The process-wide library, made on first use.
    static CVmIndexManager* GetInstance();

    CVmIndexGroup* GetFirstGroup() const { return firstGroup; }
    // Appends an empty group with the name (cut to 15 bytes) and returns it.
    CVmIndexGroup* AddGroup(const char* name);
    // Appends an indicator to the end of the group's chain; the library owns it.
    void AddIndex(CVmIndexGroup* group, CVmIndex* index);
    // The n-th indicator in walking order, or null.
    CVmIndex* GetIndexAt(int32_t n) const;
    int32_t GetIndexCount() const;
    // Frees every group and indicator.
    void Clear();
    // Loads the system and the user indicator library. The library files
    // are not read yet: the library keeps what it holds.
    void Load();

private:
    CVmIndexGroup* firstGroup = nullptr;
};
