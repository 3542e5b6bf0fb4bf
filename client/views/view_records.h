// The records that describe a view and a sub-window, as views hold them and
// as page files store them byte for byte: the view attributes, their file
// form, the sub-window data record with its indicator reference lines, and
// the instrument lists a list view hands to the chart or text view it opens.
//
// The Windows records held a 4-byte pointer to the instrument list inside the
// attributes. Here that slot holds a handle into a registry of live lists
// (0 = none): the file layout keeps its four bytes, and a handle read back
// from an old file can never be taken for memory.
#pragma once
#include "foundation/earray.h"
#include "formula/vm_refline.h"
#include "marketdata/stkptr.h"

#include <cstddef>
#include <cstdint>

// View kinds; 0 is an empty sub-window.
constexpr int16_t VIEW_KIND_EMPTY = 0;
constexpr int16_t VIEW_KIND_TREND = 4097;
constexpr int16_t VIEW_KIND_KLINE = 4098;
constexpr int16_t VIEW_KIND_RANKING = 8192;
constexpr int16_t VIEW_KIND_QUOTELIST = 8193;
constexpr int16_t VIEW_KIND_NEWS = 8195;
constexpr int16_t VIEW_KIND_TEXT = 8196;
constexpr int16_t VIEW_KIND_EXCHANGEINFO = 8197;
constexpr int16_t VIEW_KIND_OPTIONBOARD = 8198;

// Bits of viewFlags the framework itself knows.
constexpr uint32_t VIEWFLAG_TREND_TICKS = 8;
constexpr uint32_t VIEWFLAG_TREND_TICKS_ONCE = 16;
// The one Property bit the framework changes: set when a view is switched.
constexpr uint32_t PROPERTY_SWITCHED = 0x8000;

#pragma pack(push, 1)

struct VIEW_ATTR_FILE_VERSION_15;

struct VIEW_ATTR_15 {
    int16_t viewKind;
    STKPTR stock;
    uint8_t pad6[2];
    uint32_t columnCount;   // quote list: at most 128
    uint32_t fixedColumns;  // quote list: columns that do not scroll
    uint32_t sortColumn;    // quote list: column id of the sort key, 0 = sequence
    uint8_t columns[128];   // quote list: column ids in display order
    uint32_t blockCount;    // entries of blocks in use
    uint32_t blockId;       // current block; charts step through its members
    // A quote list keeps up to 64 tabs; charts and text views never carry
    // tabs, so their last four entries hold the instrument list instead.
    union {
        uint16_t blocks[64];
        struct {
            uint16_t blocksHead[60];
            int32_t stockListIndex;  // position of stock in the list
            uint32_t stockList;      // StockList handle, 0 = none
        };
    };
    uint32_t paneCount;            // charts: main chart plus sub-charts, at most 6
    char paneIndicators[6][16];    // charts: pane 0 is the main chart
    uint8_t period;                // charts: period code 1-14
    uint8_t pad385[3];
    uint32_t viewFlags;
    int32_t fontStep;              // quote list: 1-10
    int32_t periodParam;           // charts: the N of an N-minute/N-day period; quote list: top row
    char detailItems[128];         // charts: item codes of the side panel's quote page
    uint32_t property;             // Property flags word
    char webAddress[128];          // news and web views; empty = the news source

    // Zero, the Property word and the default web address from the settings.
    VIEW_ATTR_15();
    VIEW_ATTR_15(const VIEW_ATTR_15& other) = default;
    VIEW_ATTR_15& operator=(const VIEW_ATTR_15& other) = default;

    void LoadPropertyFlags();
    void SavePropertyFlags() const;
    // Every byte zero (the instrument handle too).
    void Zero();

    void ToFileVersion(VIEW_ATTR_FILE_VERSION_15& out) const;
    void FromFileVersion(const VIEW_ATTR_FILE_VERSION_15& in);
};

// The attribute record as page files of versions 15 and 16 store it.
struct VIEW_ATTR_FILE_VERSION_15 {
    uint8_t attr[660];
    char blockNames[64][16];  // quote lists: the names of the blocks in blocks
    char stockText[32];       // "<market code> <instrument code>"
};

struct MVCDATA_16 {
    uint32_t blockCount;
    uint32_t blockId;
    uint16_t blocks[64];
    uint32_t columnCount;
    uint32_t fixedColumns;
    uint32_t sortColumn;
    uint8_t columns[128];
    uint32_t trendPaneCount;
    uint32_t klinePaneCount;
    char klinePaneIndicators[6][16];
    char overlayIndicators[8][16];  // an empty name ends the list
    STKPTR overlayStocks[8];        // a none handle ends the list
    uint32_t overlayMode;
    CVmIndexRefLine refLines[6][16];
    double paneParams[6][16];
    double overlayParams[8][16];
    uint8_t overlayFirst;
    uint8_t overlayFlag;
    uint8_t linked;
    uint8_t infoVisible;
    float paneShares[5];
    char overlayTexts[8][32];
    uint32_t property;
    uint8_t reserved4156[4];
    char blockNames[64][16];

    // The defaults: no overlays, no reference lines, no saved parameters and
    // the Property word from the settings.
    MVCDATA_16();

    void FillBlockNames();
    void ResolveBlockNames();
    // 1: handles to texts (before writing); 0: texts to handles (after reading).
    void OverlayTexts(int direction);
};

#pragma pack(pop)

static_assert(sizeof(VIEW_ATTR_15) == 660);
static_assert(offsetof(VIEW_ATTR_15, stock) == 2);
static_assert(offsetof(VIEW_ATTR_15, columnCount) == 8);
static_assert(offsetof(VIEW_ATTR_15, fixedColumns) == 12);
static_assert(offsetof(VIEW_ATTR_15, sortColumn) == 16);
static_assert(offsetof(VIEW_ATTR_15, columns) == 20);
static_assert(offsetof(VIEW_ATTR_15, blockCount) == 148);
static_assert(offsetof(VIEW_ATTR_15, blockId) == 152);
static_assert(offsetof(VIEW_ATTR_15, blocks) == 156);
static_assert(offsetof(VIEW_ATTR_15, stockListIndex) == 276);
static_assert(offsetof(VIEW_ATTR_15, stockList) == 280);
static_assert(offsetof(VIEW_ATTR_15, paneCount) == 284);
static_assert(offsetof(VIEW_ATTR_15, paneIndicators) == 288);
static_assert(offsetof(VIEW_ATTR_15, period) == 384);
static_assert(offsetof(VIEW_ATTR_15, viewFlags) == 388);
static_assert(offsetof(VIEW_ATTR_15, fontStep) == 392);
static_assert(offsetof(VIEW_ATTR_15, periodParam) == 396);
static_assert(offsetof(VIEW_ATTR_15, detailItems) == 400);
static_assert(offsetof(VIEW_ATTR_15, property) == 528);
static_assert(offsetof(VIEW_ATTR_15, webAddress) == 532);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_15) == 1716);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_15, blockNames) == 660);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_15, stockText) == 1684);
static_assert(sizeof(MVCDATA_16) == 5184);
static_assert(offsetof(MVCDATA_16, blocks) == 8);
static_assert(offsetof(MVCDATA_16, columnCount) == 136);
static_assert(offsetof(MVCDATA_16, columns) == 148);
static_assert(offsetof(MVCDATA_16, trendPaneCount) == 276);
static_assert(offsetof(MVCDATA_16, klinePaneCount) == 280);
static_assert(offsetof(MVCDATA_16, klinePaneIndicators) == 284);
static_assert(offsetof(MVCDATA_16, overlayIndicators) == 380);
static_assert(offsetof(MVCDATA_16, overlayStocks) == 508);
static_assert(offsetof(MVCDATA_16, overlayMode) == 540);
static_assert(offsetof(MVCDATA_16, refLines) == 544);
static_assert(offsetof(MVCDATA_16, paneParams) == 2080);
static_assert(offsetof(MVCDATA_16, overlayParams) == 2848);
static_assert(offsetof(MVCDATA_16, overlayFirst) == 3872);
static_assert(offsetof(MVCDATA_16, linked) == 3874);
static_assert(offsetof(MVCDATA_16, paneShares) == 3876);
static_assert(offsetof(MVCDATA_16, overlayTexts) == 3896);
static_assert(offsetof(MVCDATA_16, property) == 4152);
static_assert(offsetof(MVCDATA_16, blockNames) == 4160);
// The older data record is the first 4160 bytes.
constexpr size_t MVCDATA_15_SIZE = 4160;

// The views a sub-window showed before, oldest first.
using ViewHistory = EArray<VIEW_ATTR_15>;
constexpr int32_t VIEW_HISTORY_STEP = 20;

// "<market code> <instrument code>" of an existing instrument into a field
// of size bytes; false (field untouched) when the handle names none.
bool FormatStockText(const STKPTR& stock, char* field, size_t size);
// The instrument named by such a text, split at its first blank, both parts
// compared without regard to case; false when there is no blank or no such
// market or instrument. The text is read within size bytes.
bool ParseStockText(const char* text, size_t size, STKPTR& out);

// Instrument lists handed from a list view to the chart or text view it
// opens. A list starts with no reference; every hand-over to a view adds
// one and the view that lets it go removes one; below 1 it is freed.
struct STOCKLIST {
    STKPTR* items;  // the handles, right after the head
    uint32_t count;
    uint32_t refCount;
};

// A new list holding a copy of count handles; its handle, 0 when no memory.
uint32_t StockListCreate(const STKPTR* items, uint32_t count);
// The live list of a handle; null for 0 and for a handle already freed.
STOCKLIST* StockListGet(uint32_t handle);
// Adds one reference; a handle that names no live list is ignored.
void StockListAddRef(uint32_t handle);
// Removes one reference and frees the list below 1; a handle that names no
// live list is ignored, so a stale copy of a handle never frees twice.
void StockListRelease(uint32_t handle);
// Lists alive now (for diagnostics and tests).
uint32_t StockListLiveCount();
