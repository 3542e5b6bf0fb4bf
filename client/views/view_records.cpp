/*
 * Converts view records between their running form, which uses block ids and instrument handles,
 * and a stored form that adds names and codes, so that both can be looked up again. VIEW_ATTR_15
 * does this in ToFileVersion and FromFileVersion, MVCDATA_16 in separate steps for blocks and
 * overlays. Both rely on FormatStockText and ParseStockText, and reading back finds only blocks
 * and markets known at that moment. The rest is a registry that hands out numbers for
 * reference-counted instrument lists.
 */
#include "view_records.h"

#include "foundation/configure_mgr.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "view_blocks.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {
constexpr uint8_t SETTINGS_DEFUI = 3;

// A text of a fixed field that may fill it without a terminator.
template <size_t N>
void CopyField(char (&out)[N + 1], const char* field)
{
    std::memcpy(out, field, N);
    out[N] = 0;
}

// Block ids found again by name, in order; one id 0 when none is found.
void ResolveNames(const char (*names)[16], uint32_t count, uint16_t* blocks, uint32_t& blockCount)
{
    if (count > 64) count = 64;
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char name[17];
        CopyField<16>(name, names[i]);
        uint16_t id = 0;
        // Ids close up over names not found: of three names with the second unknown, places 0 and
        // 1 are filled and the count becomes 2.
        if (ViewBlocks().IdByName(name, id)) blocks[found++] = id;
    }
    if (found == 0) {
        blocks[0] = 0;
        found = 1;
    }
    blockCount = found;
}

void WriteNames(const uint16_t* blocks, uint32_t count, char (*names)[16])
{
    if (count > 64) count = 64;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = ViewBlocks().NameById(blocks[i]);
        // A block without a name leaves its field untouched, so callers clear the fields first.
        // Longer names are cut to 15 bytes.
        if (name) std::snprintf(names[i], 16, "%s", name);
    }
}

// One of the three marks is enough to end the overlay list.
bool IsOverlayEnd(const STKPTR& s) { return s.market == 255 || s.type == 255 || s.index == 65535; }
}  // namespace

VIEW_ATTR_15::VIEW_ATTR_15()
{
    // Must come first, as it would wipe the flags and the address set below.
    Zero();
    LoadPropertyFlags();
    AnsiString url = ConfigureMgr::Instance()->GetString(SETTINGS_DEFUI, "News", "WebURL1", "");
    ConfigureMgr::CopyToBuffer(webAddress, sizeof(webAddress), url.c_str());
}

// Overwrites the object as raw bytes, so the record must stay plain data without virtual functions
// or owning members.
void VIEW_ATTR_15::Zero() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void VIEW_ATTR_15::LoadPropertyFlags()
{
    property = uint32_t(ConfigureMgr::Instance()->GetInt(SETTINGS_DEFUI, "UI", "Property", 0));
}

void VIEW_ATTR_15::SavePropertyFlags() const
{
    ConfigureMgr::Instance()->SetInt(SETTINGS_DEFUI, "UI", "Property", int32_t(property));
}

void VIEW_ATTR_15::ToFileVersion(VIEW_ATTR_FILE_VERSION_15& out) const
{
    // Names and text that cannot be written below stay zero, since both writers leave their field
    // alone on failure.
    std::memset(&out, 0, sizeof(out));
    std::memcpy(out.attr, static_cast<const void*>(this), sizeof(out.attr));
    if (viewKind == VIEW_KIND_QUOTELIST) WriteNames(blocks, blockCount, out.blockNames);
    FormatStockText(stock, out.stockText, sizeof(out.stockText));
}

void VIEW_ATTR_15::FromFileVersion(const VIEW_ATTR_FILE_VERSION_15& in)
{
    STKPTR stored;
    // Replaces the whole record, viewKind included, so the tests below go by the stored kind.
    std::memcpy(static_cast<void*>(this), in.attr, sizeof(in.attr));
    if (viewKind == VIEW_KIND_QUOTELIST) ResolveNames(in.blockNames, blockCount, blocks, blockCount);
    // When the text names no known instrument, the handle copied from the stored record stays.
    if (ParseStockText(in.stockText, sizeof(in.stockText), stored)) stock = stored;
    // Charts and text views carry an instrument list in the last block
    // entries; a handle read from a file names no list of this run.
    if (viewKind == VIEW_KIND_TREND || viewKind == VIEW_KIND_KLINE || viewKind == VIEW_KIND_TEXT) {
        stockListIndex = 0;
        stockList = 0;
    }
}

MVCDATA_16::MVCDATA_16()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    overlayStocks[0].market = 255;
    overlayStocks[0].type = 255;
    overlayStocks[0].index = 65535;
    for (auto& pane : refLines) pane[0].MarkEnd();
    // The record is packed and may sit at any address: the parameter sets are
    // reached by byte position, never through a reference to a double.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(this);
    // Only the first of each 16 values becomes all one bits, which is a NaN; the other 15 stay 0.
    // Set 2 starts at byte 2 * 16 * 8 = 256.
    for (size_t i = 0; i < 6; ++i) std::memset(bytes + offsetof(MVCDATA_16, paneParams) + i * 16 * sizeof(double), 0xFF, sizeof(double));
    for (size_t i = 0; i < 8; ++i)
        std::memset(bytes + offsetof(MVCDATA_16, overlayParams) + i * 16 * sizeof(double), 0xFF, sizeof(double));
    property = uint32_t(ConfigureMgr::Instance()->GetInt(SETTINGS_DEFUI, "UI", "Property", 0));
}

void MVCDATA_16::FillBlockNames()
{
    std::memset(blockNames, 0, sizeof(blockNames));
    WriteNames(blocks, blockCount, blockNames);
}

void MVCDATA_16::ResolveBlockNames() { ResolveNames(blockNames, blockCount, blocks, blockCount); }

void MVCDATA_16::OverlayTexts(int direction)
{
    // Direction 1 writes texts from the handles; any other value reads the handles back from the
    // texts.
    if (direction == 1) {
        std::memset(overlayTexts, 0, sizeof(overlayTexts));
        for (int i = 0; i < 8 && !IsOverlayEnd(overlayStocks[i]); ++i)
            FormatStockText(overlayStocks[i], overlayTexts[i], sizeof(overlayTexts[i]));
        return;
    }
    for (int i = 0; i < 8; ++i) {
        STKPTR found;
        if (ParseStockText(overlayTexts[i], sizeof(overlayTexts[i]), found)) {
            overlayStocks[i] = found;
        } else {
            // The first text that cannot be resolved ends the list: if the third fails, overlays 0
            // and 1 remain, entry 2 becomes the end mark and later texts are not read.
            overlayStocks[i].market = 255;
            overlayStocks[i].type = 255;
            overlayStocks[i].index = 65535;
            break;
        }
    }
}

bool FormatStockText(const STKPTR& stock, char* field, size_t size)
{
    const STKINFO* info = GetStockInfo(stock);
    TMarketData* market = info ? GetMarket(stock.market) : nullptr;
    // The field is written only after this test, so a failure leaves its old contents.
    if (!info || !market || size == 0) return false;
    char marketCode[sizeof(market->info.code) + 1];
    CopyField<sizeof(market->info.code)>(marketCode, market->info.code);
    char code[sizeof(info->code) + 1];
    CopyField<sizeof(info->code)>(code, info->code);
    std::memset(field, 0, size);
    std::snprintf(field, size, "%s %s", marketCode, code);
    return true;
}

bool ParseStockText(const char* text, size_t size, STKPTR& out)
{
    size_t len = strnlen(text, size);
    // Splits at the first blank, so "AB 123" gives market "AB" and code "123". A market code must
    // hold no blank, while an instrument code may.
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', len));
    if (!blank) return false;
    std::string marketCode(text, size_t(blank - text));
    std::string code(blank + 1, len - size_t(blank - text) - 1);
    TMarketData* market = FindMarketByCode(marketCode.c_str());
    if (!market) return false;
    const STKINFO* info = FindStockByCode(code.c_str(), market);
    if (!info) return false;
    // Set only on success; callers keep their own value when false is returned.
    out = STKPTR(info);
    return true;
}

// The registry of instrument lists. User-interface thread only.
namespace {
struct StockListRegistry {
    std::unordered_map<uint32_t, STOCKLIST*> lists;
    uint32_t next = 1;
};

StockListRegistry& Registry()
{
    static StockListRegistry registry;
    return registry;
}
}  // namespace

uint32_t StockListCreate(const STKPTR* items, uint32_t count)
{
    // Keeps the byte size within the int32_t that MemAlloc is given.
    if (count > (uint32_t(INT32_MAX) - sizeof(STOCKLIST)) / sizeof(STKPTR)) return 0;
    auto* list = static_cast<STOCKLIST*>(MemAlloc(int32_t(sizeof(STOCKLIST) + count * sizeof(STKPTR))));
    if (!list) return 0;
    // The items lie directly behind the header in one allocation, so a single MemFree releases
    // both and items must never be freed alone.
    list->items = reinterpret_cast<STKPTR*>(list + 1);
    list->count = count;
    // A new list has no holder yet: the creator calls StockListAddRef to keep it, and a release
    // before that frees it.
    list->refCount = 0;
    if (count) std::memcpy(static_cast<void*>(list->items), items, count * sizeof(STKPTR));
    // Handle 0 stands for no list, and once the counter has wrapped, numbers still in use are
    // passed over.
    StockListRegistry& r = Registry();
    while (r.next == 0 || r.lists.count(r.next)) ++r.next;
    uint32_t handle = r.next++;
    r.lists[handle] = list;
    return handle;
}

// The pointer is borrowed and ends with the release that frees the list, so keep the handle and
// look it up again.
STOCKLIST* StockListGet(uint32_t handle)
{
    if (handle == 0) return nullptr;
    auto& lists = Registry().lists;
    auto it = lists.find(handle);
    return it == lists.end() ? nullptr : it->second;
}

void StockListAddRef(uint32_t handle)
{
    if (STOCKLIST* list = StockListGet(handle)) ++list->refCount;
}

void StockListRelease(uint32_t handle)
{
    STOCKLIST* list = StockListGet(handle);
    if (!list) return;
    // After two AddRef calls the first release leaves 1 and the second frees the list; the test
    // stops a count of 0 from going lower.
    if (list->refCount > 0) --list->refCount;
    if (list->refCount < 1) {
        // The entry goes before the memory, so no lookup can return a freed list.
        Registry().lists.erase(handle);
        MemFree(list);
    }
}

uint32_t StockListLiveCount() { return uint32_t(Registry().lists.size()); }
