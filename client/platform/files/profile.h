// INI profile functions with the Windows semantics the settings store relies
// on: a missing file, section or key gives the default; sections and keys are
// found without regard to letter case; return lengths tell a caller when a
// value or a list was cut; writing keeps the rest of the file byte for byte
// and creates the file on first write. File paths are system paths.
#pragma once
#include "platform/base/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A run of look-ups made together (a start-up check, a page load): while one
// is open on a thread, each settings file is checked for changes made behind
// the functions' back once, at its first use, and each path resolved once.
// Writes through these functions are seen at once, inside a run or not; a
// change made by another program is seen by the next run. Runs nest; a
// look-up outside any run is a run of its own. The handling of each window
// message is a run (messages.cpp); a run costs nothing until it looks up.
class ProfileBurst {
public:
    ProfileBurst();
    ~ProfileBurst();
    // The open run on this thread, if any, starts afresh: a message loop
    // turning inside a message's handling (a modal loop) ends what the run
    // trusts. A run also starts afresh once it is a second old.
    static void Renew();
    // The number of this thread's open run, 0 outside any; a run renewed or
    // begun afresh has a new number. What a caller derives from look-ups may
    // be kept while the number and FileChangesSoFar() stay the same.
    static uint64_t Current();
    // The working folder (native) as the open run on this thread asked it:
    // once a run and again after a change through the file functions (a
    // move of the working folder among them), as the paths the run finds
    // trust it. Null outside a run, or when it cannot be read.
    static const std::string* WorkingFolder();
    ProfileBurst(const ProfileBurst&) = delete;
    ProfileBurst& operator=(const ProfileBurst&) = delete;
};

// The largest settings file these functions take: a larger one is refused
// before it is read (errno EFBIG after the call); it reads as the defaults
// and is never written.
constexpr size_t kMostProfileBytes = size_t(16) << 20;

// Writes made together (one dialog's settings): while a batch is open on a
// thread, the writes of that thread change each file in memory only (its
// look-ups see them), and the end of the outermost batch replaces each
// changed file once, whole, so that a reader or a killed writer never
// leaves a mix of old and new keys. Batches nest; the outermost counts.
class ProfileBatch {
public:
    ProfileBatch();
    ~ProfileBatch();  // commits what Commit did not
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;
    // Writes the files changed so far (outermost batch only; an inner one
    // returns nothing and leaves them to it); the files, as the writes
    // named them, that could not be replaced: each keeps its old text.
    std::vector<std::string> Commit();
};

// Value of a key into buf (at most size - 1 characters and a zero); the number
// of characters copied, size - 1 when the value was cut. With key null: the
// section's key names; with section null: the file's section names; each name
// zero-terminated and the list ended by a second zero, the result size - 2 when
// the list was cut.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file);
DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR file);
// The value read as a number: its leading decimal (or 0x hexadecimal) number
// with sign, 0 when it starts with none; the default when the key is missing
// or its value empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// Writes key=value; a null value removes the key, a null key the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Removes every listed {section, key} of the file in one rewrite, as one
// step: a reader sees the file as it was or with all of them gone, never a
// part. Nothing is written when none of them is there.
BOOL DeletePrivateProfileKeys(LPCSTR file, const std::vector<std::pair<std::string, std::string>>& keys);
