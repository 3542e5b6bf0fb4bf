// The statement cache: one file per account and day holding the statement
// text as a 4-byte little-endian length followed by a zlib stream (level 1).
// A cache file is replaced whole, never written in place; an empty
// statement is not kept, and a cache file that is empty or cut short counts
// as missing, so that its day is asked for again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The longest statement the cache holds; a header asking for more is
// refused rather than trusted with a buffer.
constexpr uint32_t kStatementCacheCap = 64u << 20;

// The cache bytes of a statement (empty for an empty statement).
std::string CompressStatement(std::string_view text);
// The statement of cache bytes; false when they are empty, cut short,
// corrupt, or their length is 0 or lies above the cap.
bool ExpandStatement(std::string_view cache, std::string& text);

// What became of a statement file offered to the cache.
enum class StatementCaching {
    Kept,           // its cache file was written
    NothingToKeep,  // an empty statement: no cache file, the day is asked again
    NoSource,       // the statement file could not be read, or is above the cap
    NotSaved,       // the cache file could not be written; what stood there stays
};
// Writes the cache file (a system path) of the statement file at source.
StatementCaching CompressStatementFile(const char* source, const char* cachePath);
// Replaces target with the statement of the cache file (system paths). A
// cache file that cannot be expanded is deleted, so that the day is asked
// for again; false then, and target is left empty.
bool ExpandStatementFile(const char* cachePath, const char* target);
