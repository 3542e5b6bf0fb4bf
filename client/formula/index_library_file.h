// The plain contents of the indicator library files and of indicator export
// files, and their enciphered file form built and read in memory (no plain
// copy ever reaches the disk).
//
// Library content: "VmIndex", i32 version 1, then group records to the end:
// char[32] name, entries (each begun by a non-zero marker byte), a 0 marker.
// Export content: "QiOutprt", i32 version 1, then group records to the end:
// a 0 marker, char[32] name, entries until the next 0 marker or the end.
// Entry: marker 1, char[16] name, char[32] password, i32 n + title, i32 p +
// p x 72-byte parameter records, i32 f + formula, i32 m + notes, u32 flags
// (little-endian, GBK texts without terminators).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CVmIndex;
class CVmIndexManager;

// The cipher's file form of plain (24-byte header, then the content
// enciphered in 8-byte blocks, the last one zero-padded) under a key text.
std::string EncipherIndexFile(const std::string& key, std::string_view plain);
// False when the header is not of that key or the body is shorter than the
// length it gives.
bool DecipherIndexFile(const std::string& key, std::string_view file, std::string* plain);

// Reads counted fields off a byte span; every count is checked against the
// bytes left, so a negative or oversize one reads as a short read.
class IndexContentReader {
public:
    IndexContentReader(const char* data, size_t size) : p(data), left(size) {}
    bool Take(void* out, size_t n);
    bool Skip(size_t n);
    bool TakeI32(int32_t* out);
    bool AtEnd() const { return left == 0; }

    enum class Entry { Read, NotCompiled, Short };
    // Reads one entry after its marker into index (emptied first). The
    // formula is compiled with the instrument check off; an entry whose
    // formula does not compile is passed over (its notes and flags too).
    Entry ReadEntry(CVmIndex* index);

private:
    const char* p;
    size_t left;
    std::string scratch;  // formula and notes texts, shared by the entries
};

// Reads library content into the library: groups appended as they stand, or
// with merge (the user file) entries joined to the first group of the same
// name. A short read keeps everything completed before it. False when the
// head or version is wrong (nothing added). notImported counts entries
// whose formulas did not compile.
bool ReadLibraryContent(std::string_view plain, CVmIndexManager* library, bool merge, int* notImported);
// The content of one library file: every group, with the system indicators
// (flag 8) when system is set, else the others.
std::string WriteLibraryContent(const CVmIndexManager& library, bool system);
// One entry in the common layout, appended to out.
void WriteIndexEntry(std::string* out, const CVmIndex& index);

// Export content. The reader hands each group name (31 characters at most)
// and each entry read to the callbacks; an entry callback returning false
// ends the reading. Returns the number of entries handed on, -1 for a wrong
// head, -2 for a wrong version.
int ReadExportContent(std::string_view plain, const std::function<void(const char* group)>& onGroup,
                      const std::function<bool(CVmIndex& entry)>& onEntry);
std::string WriteExportHead();
void WriteExportGroup(std::string* out, const char name[32]);
