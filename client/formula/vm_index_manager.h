// The indicator library: the process-wide list of named groups, each a chain
// of CVmIndex records (only their source side: name, password, title,
// parameters, formula text, notes, flags), numbered from 0 over the whole
// library in group order, then chain order. It is loaded once at start from
// the enciphered system and user library files and written back to both, as
// a whole, on a save thread after a dialog changed it.
#pragma once

#include "foundation/critical_section.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

// The three system indicators that only users holding the premium right may
// change (compared without regard to ASCII case).
extern const char* const PremiumIndicatorNames[3];

// The name of a changed indicator as a message carries it to the charts: its
// 16 bytes by value in the two message parameters, so that a second notice
// posted before the first was handled cannot change the first one's name.
// The name read back is always zero-terminated.
void IndexNameToParams(const char* name, uintptr_t* wParam, intptr_t* lParam);
void IndexNameFromParams(uintptr_t wParam, intptr_t lParam, char name[VMINDEX_NAME_SIZE + 1]);

class CVmIndexGroup {
public:
    CVmIndexGroup() = default;
    // Destroys the groups after this one, then its own chain.
    ~CVmIndexGroup();
    CVmIndexGroup(const CVmIndexGroup&) = delete;
    CVmIndexGroup& operator=(const CVmIndexGroup&) = delete;

    // Appends one indicator (its next link is cleared) and counts it.
    void Add(CVmIndex* index);
    // Makes the chain (possibly null) the group's chain and counts it.
    void Reset(CVmIndex* first);

    char name[32] = {};              // zero-terminated, 31 characters at most
    CVmIndex* firstIndex = nullptr;  // owned chain through CVmIndex::next
    uint32_t count = 0;              // always the length of the chain
    CVmIndexGroup* next = nullptr;   // owned
};

class CVmIndexManager {
public:
    CVmIndexManager();
    ~CVmIndexManager();
    CVmIndexManager(const CVmIndexManager&) = delete;
    CVmIndexManager& operator=(const CVmIndexManager&) = delete;

    // The process-wide library (IndexLibrary), made on first use.
    static CVmIndexManager* GetInstance();

    CVmIndexGroup* GetFirstGroup() const { return firstGroup; }
    // Appends an empty group with the name (cut to 31 bytes) and returns it.
    CVmIndexGroup* AddGroup(const char* name);
    // Appends the group at the end of the list and takes it over.
    void AddGroup(CVmIndexGroup* group);
    // Takes the group out of the list (not freed; its next link cleared);
    // false when it is not in the list.
    bool UnlinkGroup(CVmIndexGroup* group);
    // The group whose chain holds the indicator, or null.
    CVmIndexGroup* GroupOf(const CVmIndex* index) const;
    // Appends an indicator to the end of the group's chain; the library owns it.
    void AddIndex(CVmIndexGroup* group, CVmIndex* index);
    // The n-th indicator in walking order (whole groups skipped by their
    // count), or null when n is negative or not below the total.
    CVmIndex* GetIndexAt(int32_t n) const;
    int32_t GetIndexCount() const;
    // The library's own indicator of that name (ASCII case ignored), the
    // first in group order, then chain order; null when none.
    CVmIndex* FindIndex(const char* name) const;
    // Fills target with a compiled copy of the named indicator (its next link
    // untouched); false, with the error "指标未定义" and nothing else changed,
    // for an unknown name.
    bool GetIndex(const char* name, CVmIndex* target) const;
    // The first group of that name, or null.
    CVmIndexGroup* FindGroup(const char* name) const;
    // Frees every group and indicator.
    void RemoveAll();
    void Clear() { RemoveAll(); }

    // Reads the cipher keys from the settings, then the system library
    // ("..\cfg\VmIndexS.dat") and the user library ("vmindexu.dat" in the user
    // folder), by the merge rules. True when the user file was read (also
    // when cut short); false after an error box and when there is no usable
    // user file.
    bool Load();
    // Writes both library files whole (each replaced in one step, so a
    // killed save leaves the old file). Failures are reported by a box on the
    // user-interface thread. Call with the lock held.
    bool Save();
    // Starts a thread that takes the lock and saves; false when no thread
    // could be started.
    bool SaveInBackground();
    static uint32_t SaveThreadProc(CVmIndexManager* manager);

    // Serialises changing the library with saving it; may be entered again
    // by the thread holding it.
    ECriticalSection lock;

private:
    CVmIndexGroup* firstGroup = nullptr;
};

// The library and export cipher keys, read from the installation's settings
// ("..\cfg\VmIndex.ini" [Cipher] LibraryKey, ExportKey) by
// CVmIndexManager::Load; empty when the setting is missing. Never shown or
// logged.
void LoadIndexCipherKeys();
const std::string& IndexLibraryKey();
const std::string& IndexExportKey();
