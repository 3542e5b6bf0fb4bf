// The older forms of the two per-pane records that page files of earlier
// format versions hold, and the steps that turn each of them into the
// current attribute record and sub-window data record, one record version
// at a time. Nothing here is ever written: pages are always saved in the
// newest form.
//
// Instrument handles are kept as their four stored bytes (market, type,
// index): an upgrade copies them as they are and the page reader checks
// them afterwards.
#pragma once
#include "view_records.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The fields every attribute record up to version 14 starts with.
struct OldAttrHead {
    int16_t viewKind;
    uint8_t stock[4];
    uint8_t pad6[2];
    uint32_t columnCount;
    uint32_t fixedColumns;
    uint32_t sortColumn;
    uint8_t columns[64];
    uint32_t blockCount;
    uint32_t blockId;
};

struct VIEW_ATTR_5 {
    OldAttrHead head;
    uint32_t blocks[16];  // id in the low 16 bits
    uint32_t oldListWord;
    uint32_t paneCount;
    char paneIndicators[6][16];
    uint8_t period;
    uint8_t pad261[3];
    uint32_t viewFlags;
};

struct VIEW_ATTR_10 {
    VIEW_ATTR_5 v5;
    int32_t fontStep;
    int32_t periodParam;
};

struct VIEW_ATTR_11 {
    OldAttrHead head;
    uint16_t blocks[64];
    uint32_t oldListWord;
    uint32_t paneCount;
    char paneIndicators[6][16];
    uint8_t period;
    uint8_t pad325[3];
    uint32_t viewFlags;
    int32_t fontStep;
    int32_t periodParam;
};

struct VIEW_ATTR_12 {
    VIEW_ATTR_11 v11;
    char detailItems[32];
    uint32_t property;
};

struct VIEW_ATTR_13 {
    VIEW_ATTR_12 v12;
    char webAddress[128];
};

struct VIEW_ATTR_14 {
    VIEW_ATTR_13 v13;
    char detailItems64[64];
};

// File forms: the record, the names of its blocks and (from version 10) the
// instrument as "<market code> <instrument code>".
struct VIEW_ATTR_FILE_VERSION_7 {
    VIEW_ATTR_5 attr;
    char blockNames[16][16];
};

struct VIEW_ATTR_FILE_VERSION_8 {
    VIEW_ATTR_10 attr;
    char blockNames[16][16];
};

struct VIEW_ATTR_FILE_VERSION_10 {
    VIEW_ATTR_10 attr;
    char blockNames[16][16];
    char stockText[32];
};

struct VIEW_ATTR_FILE_VERSION_11 {
    VIEW_ATTR_11 attr;
    char blockNames[64][16];
    char stockText[32];
};

struct VIEW_ATTR_FILE_VERSION_12 {
    VIEW_ATTR_12 attr;
    char blockNames[64][16];
    char stockText[32];
};

struct VIEW_ATTR_FILE_VERSION_13 {
    VIEW_ATTR_13 attr;
    char blockNames[64][16];
    char stockText[32];
};

// A leading version-14 record that the reader skips, then a whole
// version-13 form, which the attributes are read from.
struct VIEW_ATTR_FILE_VERSION_14 {
    VIEW_ATTR_14 skipped;
    VIEW_ATTR_FILE_VERSION_13 v13;
};

// The chart state every data record up to version 10 holds, from the
// column count to the four flag bytes.
struct OldChartState64 {
    uint32_t columnCount;
    uint32_t fixedColumns;
    uint32_t sortColumn;
    uint8_t columns[64];
    uint32_t trendPaneCount;
    uint32_t klinePaneCount;
    char klinePaneIndicators[6][16];
    char overlayIndicators[8][16];
    uint8_t overlayStocks[8][4];
    uint32_t overlayMode;
    CVmIndexRefLine refLines[6][16];
    double paneParams[6][16];
    double overlayParams[8][16];
    uint8_t overlayFirst;
    uint8_t overlayFlag;
    uint8_t linked;
    uint8_t infoVisible;
};

struct MVCDATA_5 {
    uint32_t blockCount;
    uint32_t blockId;
    uint32_t blocks[16];  // id in the low 16 bits
    OldChartState64 chart;
    uint8_t unused3748[4];
};

struct MVCDATA_7 {
    MVCDATA_5 v5;
    float paneShares[5];
    uint8_t unused3772[4];
};

struct MVCDATA_8 {
    MVCDATA_7 v7;
    uint8_t unused3776[8];
};

struct MVCDATA_10 {
    MVCDATA_8 v8;
    char overlayTexts[8][32];
};

struct MVCDATA_11 {
    uint32_t blockCount;
    uint32_t blockId;
    uint16_t blocks[64];
    OldChartState64 chart;
    float paneShares[5];
    char overlayTexts[8][32];
};

struct MVCDATA_12 {
    MVCDATA_11 v11;
    uint8_t unused4088[32];
    uint32_t property;
    uint8_t reserved4124[4];
};

#pragma pack(pop)

static_assert(sizeof(OldAttrHead) == 92);
static_assert(sizeof(VIEW_ATTR_5) == 268);
static_assert(offsetof(VIEW_ATTR_5, blocks) == 92);
static_assert(offsetof(VIEW_ATTR_5, oldListWord) == 156);
static_assert(offsetof(VIEW_ATTR_5, paneCount) == 160);
static_assert(offsetof(VIEW_ATTR_5, paneIndicators) == 164);
static_assert(offsetof(VIEW_ATTR_5, period) == 260);
static_assert(offsetof(VIEW_ATTR_5, viewFlags) == 264);
static_assert(sizeof(VIEW_ATTR_10) == 276);
static_assert(offsetof(VIEW_ATTR_10, fontStep) == 268);
static_assert(offsetof(VIEW_ATTR_10, periodParam) == 272);
static_assert(sizeof(VIEW_ATTR_11) == 340);
static_assert(offsetof(VIEW_ATTR_11, oldListWord) == 220);
static_assert(offsetof(VIEW_ATTR_11, paneCount) == 224);
static_assert(offsetof(VIEW_ATTR_11, paneIndicators) == 228);
static_assert(offsetof(VIEW_ATTR_11, period) == 324);
static_assert(offsetof(VIEW_ATTR_11, viewFlags) == 328);
static_assert(offsetof(VIEW_ATTR_11, fontStep) == 332);
static_assert(offsetof(VIEW_ATTR_11, periodParam) == 336);
static_assert(sizeof(VIEW_ATTR_12) == 376);
static_assert(offsetof(VIEW_ATTR_12, detailItems) == 340);
static_assert(offsetof(VIEW_ATTR_12, property) == 372);
static_assert(sizeof(VIEW_ATTR_13) == 504);
static_assert(offsetof(VIEW_ATTR_13, webAddress) == 376);
static_assert(sizeof(VIEW_ATTR_14) == 568);
static_assert(offsetof(VIEW_ATTR_14, detailItems64) == 504);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_7) == 524);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_8) == 532);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_10) == 564);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_10, stockText) == 532);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_11) == 1396);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_11, stockText) == 1364);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_12) == 1432);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_12, blockNames) == 376);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_12, stockText) == 1400);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_13) == 1560);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_13, stockText) == 1528);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_14) == 2128);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_14, v13) == 568);
static_assert(sizeof(OldChartState64) == 3748 - 72);
static_assert(sizeof(MVCDATA_5) == 3752);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, trendPaneCount) == 148);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, overlayStocks) == 380);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, refLines) == 416);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, paneParams) == 1952);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, overlayParams) == 2720);
static_assert(offsetof(MVCDATA_5, chart) + offsetof(OldChartState64, overlayFirst) == 3744);
static_assert(sizeof(MVCDATA_7) == 3776);
static_assert(offsetof(MVCDATA_7, paneShares) == 3752);
static_assert(sizeof(MVCDATA_8) == 3784);
static_assert(sizeof(MVCDATA_10) == 4040);
static_assert(offsetof(MVCDATA_10, overlayTexts) == 3784);
static_assert(sizeof(MVCDATA_11) == 4088);
static_assert(offsetof(MVCDATA_11, chart) == 136);
static_assert(offsetof(MVCDATA_11, chart) + offsetof(OldChartState64, overlayFirst) == 3808);
static_assert(offsetof(MVCDATA_11, paneShares) == 3812);
static_assert(offsetof(MVCDATA_11, overlayTexts) == 3832);
static_assert(sizeof(MVCDATA_12) == 4128);
static_assert(offsetof(MVCDATA_12, property) == 4120);

// Format versions a page file may carry ("vmpage05", "vmpage07" ...
// "vmpage16"; there is no version 6).
constexpr int32_t PAGE_VERSION_OLDEST = 5;
constexpr int32_t PAGE_VERSION_NEWEST = 16;
bool IsPageVersion(int32_t version);
// Bytes of the attribute record and of the data record of a version; 0 for
// a version that does not exist.
uint32_t AttrRecordSize(int32_t version);
uint32_t DataRecordSize(int32_t version);

// The attribute record of a version (AttrRecordSize bytes at bytes) as the
// current record: the file form for 15 and 16, the upgrade chain for the
// older ones. False for a version that does not exist.
bool UpgradeAttr(int32_t version, const uint8_t* bytes, VIEW_ATTR_15& out);
// The data record of a version (DataRecordSize bytes) into out, which holds
// the defaults of a new record: every field but the reserved word from the
// stored record (or its upgrade), then the block names and the overlay
// instruments as the version asks.
bool UpgradeData(int32_t version, const uint8_t* bytes, MVCDATA_16& out);
