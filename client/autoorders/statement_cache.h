// The statement cache: one file per account and day holding the statement
// text as a 4-byte little-endian length followed by a zlib stream (level 1);
// an empty statement is a file of no bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The longest statement the cache holds; a header asking for more is
// refused rather than trusted with a buffer.
constexpr uint32_t kStatementCacheCap = 64u << 20;

// The cache bytes of a statement (empty for an empty statement).
std::string CompressStatement(std::string_view text);
// The statement of cache bytes; false when they are cut short, corrupt, or
// their length lies above the cap.
bool ExpandStatement(std::string_view cache, std::string& text);

// Writes the cache file of the statement file at source; false when either
// file cannot be used or the statement is above the cap (nothing is kept).
bool CompressStatementFile(const char* source, const char* cachePath);
// Writes the statement of the cache file into target (created empty first).
// A cache file that cannot be expanded is deleted, so the day is asked for
// again; false then.
bool ExpandStatementFile(const char* cachePath, const char* target);
