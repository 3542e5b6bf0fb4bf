// Merging bars downloaded from the information server into a bar file, and
// the market time a bar file keeps as its last-write time.
#pragma once
#include "foundation/packtime.h"

#include <cstdint>
#include <string>

struct BARDATA;

// A bar as the bar reply carries it.
constexpr int32_t SERVER_BAR_SIZE = 46;

// Turns a server bar into a file bar: the time from bytes 2-5, the fields
// from bytes 6-45, and the volume not covered by the server's value.
void ServerBarToBar(const uint8_t* server, BARDATA* bar);

// Merges count server bars into the bar file (file codes 8-12 are day
// files: the bars keep their dates only). The bars are taken in order and
// a bar not later than the one before it is dropped; a bar of year 0 drops
// the whole reply. At most MaxDataRecords of the file's last bars are kept;
// where times are equal the new bar wins. The file is replaced as a whole
// and then dated with the market clock (in UTC). False, with the file as it
// was, when nothing was merged.
bool MergeBarFile(const char* fileName, const uint8_t* serverBars, int32_t fileCode, int32_t count, uint8_t market);

// The market clock of a market (night hours folded, with its Friday rule) as
// a PACKTIME, and that time in UTC; 0 for a market that does not exist.
PACKTIME MarketClockPackTime(uint8_t market);
PACKTIME MarketClockUtcPackTime(uint8_t market);

// A file's last-write time (UTC) as a PACKTIME, 0 for a missing file; and
// setting it from a UTC PACKTIME (seconds 0).
PACKTIME FileTimeUtc(const std::string& path);
bool SetFileTimeUtc(const std::string& path, PACKTIME utc);
