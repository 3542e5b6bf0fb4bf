// The ex-rights records of a share: its weight file "weight\<code>.wgt" in
// the market's data folder holds 36-byte records in ascending date order and
// nothing else; a partial record at the end is not read. The market tables
// keep the file (the information client refreshes it); charts only read it.
#pragma once
#include "market_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct WEIGHTREC {
    uint32_t date;         // PACKTIME of the ex-rights date
    uint32_t bonus;        // bonus shares per 10, units of 0.0001 share
    uint32_t rights;       // rights shares per 10, units of 0.0001 share
    uint32_t rightsPrice;  // raw price units
    uint32_t dividend;     // cash dividend per 10 shares, raw price units
    uint32_t transfer;     // transferred shares per 10, units of 0.0001 share
    uint32_t totalCapital;  // 10 000 shares
    uint32_t floatCapital;  // 10 000 shares
    uint32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(WEIGHTREC) == 36);
static_assert(offsetof(WEIGHTREC, rightsPrice) == 12 && offsetof(WEIGHTREC, dividend) == 16 &&
              offsetof(WEIGHTREC, transfer) == 20 && offsetof(WEIGHTREC, totalCapital) == 24 &&
              offsetof(WEIGHTREC, floatCapital) == 28);

// Codes that come from a server and name a file of the data folder: only
// letters, digits, '.', '_' and '-', no "..", not empty, and within an
// instrument code's field.
bool IsPlainFileCode(const char* code);

// "<data folder>\weight\<code>.wgt"; empty when the code is not plain.
std::string WeightFilePathOf(const TMarketData& market, const char* code);

// Reads every whole record of the file into block (MemAlloc; grown to room
// for the records and 31 more when it is missing or too small) and sets
// count to the records read. A missing or unreadable file is no records
// (count 0, true); false only when the block cannot be allocated.
bool ReadWeightFile(const char* path, WEIGHTREC** block, uint32_t& count);
