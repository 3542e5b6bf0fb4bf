/*
 * Turns the attribute and data records of page versions 5 and 7 to 16 into the current in-memory
 * records. UpgradeAttr and UpgradeData choose an entry point by version: an older record joins a
 * chain of steps (StepA1 to StepA5, StepD1 to StepD5D6) at the step that takes its form and runs
 * through the rest, so later steps are shared. Versions 15 and 16 bypass the chains. Stored block
 * names and instrument texts are turned back into ids and handles along the way, because they
 * outrank the stored numbers. Fields an old form lacks are zeroed, given a fixed value or read
 * from ConfigureMgr, so the result can depend on the settings at loading time.
 */
#include "page_upgrade.h"

#include "foundation/configure_mgr.h"
#include "view_blocks.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t SETTINGS_DEFUI = 3;

template <class T>
void Clear(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// Copies exactly sizeof record bytes, so the caller must have that many at bytes. Going through
// memcpy lets the source sit at any alignment, which a cast to the record type would not.
template <class T>
void Load(T& record, const uint8_t* bytes)
{
    std::memcpy(static_cast<void*>(&record), bytes, sizeof record);
}

// Stands in for the property of records stored without one; a missing setting gives 0.
uint32_t PropertyFromSettings()
{
    return uint32_t(ConfigureMgr::Instance()->GetInt(SETTINGS_DEFUI, "UI", "Property", 0));
}

// Block names to ids, for a quote list only: the blocks named by the first
// blockCount slots, in order; one id 0 when none is found. A count above
// the slots of the version is taken as the slot count.
// The records are packed and may sit at any address, so the ids are
// written byte by byte (entries of 2 or 4 bytes).
template <size_t IdSize>
uint32_t NamesToIds(int16_t kind, const char (*names)[16], uint32_t slots, void* blocks, uint32_t blockCount)
{
    // Other view kinds keep their count untouched, even one above the slots, so the later steps
    // still have to cap it.
    if (kind != VIEW_KIND_QUOTELIST) return blockCount;
    auto put = [blocks](uint32_t at, uint16_t id) {
        // The list initialiser zeroes the rest of a 4-byte entry: id 0x0102 becomes 02 01 00 00,
        // leaving nothing of the old upper half.
        uint8_t entry[IdSize] = {uint8_t(id & 0xFF), uint8_t(id >> 8)};
        std::memcpy(static_cast<uint8_t*>(blocks) + at * IdSize, entry, IdSize);
    };
    uint32_t count = std::min(blockCount, slots), found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A name may fill all 16 bytes without a terminator, hence the extra byte.
        char name[17];
        std::memcpy(name, names[i], 16);
        name[16] = 0;
        uint16_t id = 0;
        // Unknown names leave no gap: with three names of which the second is unknown, the first
        // and third ids land in entries 0 and 1 and the result is 2. Since found never passes i,
        // the writes stay within the slots.
        if (ViewBlocks().IdByName(name, id)) put(found++, id);
    }
    if (found == 0) {
        put(0, 0);
        found = 1;
    }
    return found;
}

// The instrument named by its stored text; the stored handle stays when the
// text names none.
void StockFromText(const char (&text)[32], uint8_t (&stock)[4])
{
    STKPTR found;
    if (ParseStockText(text, sizeof text, found)) std::memcpy(stock, static_cast<const void*>(&found), 4);
}

// One all-ones part is enough to end the list. The index is little-endian, so bytes FF FF give
// 65535 and match, while FF 00 is plain index 255 and does not.
bool IsEndHandle(const uint8_t (&s)[4])
{
    uint16_t index = uint16_t(s[2] | s[3] << 8);
    return s[0] == 255 || s[1] == 255 || index == 65535;
}

void MarkEnd(uint8_t (&s)[4])
{
    s[0] = 255;
    s[1] = 255;
    s[2] = 0xFF;
    s[3] = 0xFF;
}

// Overlay handles to their texts (before they are kept), up to the end
// marker.
void HandlesToTexts(uint8_t (*stocks)[4], char (*texts)[32])
{
    // Texts from the end marker onwards stay all zero, since the loop stops there.
    std::memset(texts, 0, 8 * 32);
    for (int i = 0; i < 8 && !IsEndHandle(stocks[i]); ++i) {
        STKPTR s;
        std::memcpy(static_cast<void*>(&s), stocks[i], 4);
        FormatStockText(s, texts[i], 32);
    }
}

// Overlay instruments found again by their texts; the first miss ends the
// list.
void TextsToHandles(uint8_t (*stocks)[4], char (*texts)[32])
{
    for (int i = 0; i < 8; ++i) {
        STKPTR found;
        if (!ParseStockText(texts[i], 32, found)) {
            // Only the missed slot is overwritten. Later slots keep their old bytes, so a reader
            // must stop at the first end marker as HandlesToTexts does.
            MarkEnd(stocks[i]);
            return;
        }
        std::memcpy(stocks[i], static_cast<const void*>(&found), 4);
    }
}

// ---- Attribute steps --------------------------------------------------------------

VIEW_ATTR_10 StepA1(const VIEW_ATTR_5& v5)
{
    VIEW_ATTR_10 r;
    Clear(r);
    r.v5 = v5;
    r.fontStep = 1;
    // Versions 5 and 7 have no such field. Quote lists get -1, the same value UpgradeAttr forces
    // on version 8 quote lists.
    r.periodParam = v5.head.viewKind == VIEW_KIND_QUOTELIST ? -1 : 1;
    return r;
}

// Moves from 16 block entries of 32 bits to 64 entries of 16 bits. oldListWord is not carried over
// and stays 0.
VIEW_ATTR_11 StepA2(const VIEW_ATTR_10& v10)
{
    VIEW_ATTR_11 r;
    Clear(r);
    const VIEW_ATTR_5& o = v10.v5;
    r.head = o.head;
    std::memset(r.head.pad6, 0, sizeof r.head.pad6);
    // The old record has only 16 entries, so a larger stored count would take in entries 16 to 63,
    // which are just the zeros from Clear.
    r.head.blockCount = std::min<uint32_t>(o.head.blockCount, 16);
    // Only the low half is the id: a stored 0x00030005 becomes 5.
    for (int i = 0; i < 16; ++i) r.blocks[i] = uint16_t(o.blocks[i] & 0xFFFF);
    r.paneCount = o.paneCount;
    std::memcpy(r.paneIndicators, o.paneIndicators, sizeof r.paneIndicators);
    r.period = o.period;
    r.viewFlags = o.viewFlags;
    r.fontStep = v10.fontStep;
    r.periodParam = v10.periodParam;
    return r;
}

// Reached only by versions up to 11; a version 12 or later record keeps its stored property.
// detailItems stays zeroed.
VIEW_ATTR_12 StepA3(const VIEW_ATTR_11& v11)
{
    VIEW_ATTR_12 r;
    Clear(r);
    r.v11 = v11;
    r.property = PropertyFromSettings();
    return r;
}

VIEW_ATTR_14 StepA4(const VIEW_ATTR_12& v12)
{
    VIEW_ATTR_14 r;
    Clear(r);
    r.v13.v12 = v12;
    AnsiString url = ConfigureMgr::Instance()->GetString(SETTINGS_DEFUI, "News", "WebURL1", "");
    ConfigureMgr::CopyToBuffer(r.v13.webAddress, sizeof r.v13.webAddress, url.c_str());
    // The 32 old bytes fill the first half of the 64-byte field and Clear has zeroed the second.
    // Versions 13 and 14 also come through here.
    std::memcpy(r.detailItems64, v12.detailItems, sizeof v12.detailItems);
    return r;
}

void StepA5(const VIEW_ATTR_14& v14, VIEW_ATTR_15& out)
{
    const VIEW_ATTR_12& v12 = v14.v13.v12;
    const VIEW_ATTR_11& v11 = v12.v11;
    // Must come first: the copies below may be shorter than their targets, and fields not assigned
    // here keep what Zero() gives them.
    out.Zero();
    out.viewKind = v11.head.viewKind;
    std::memcpy(static_cast<void*>(&out.stock), v11.head.stock, 4);
    out.columnCount = v11.head.columnCount;
    out.fixedColumns = v11.head.fixedColumns;
    out.sortColumn = v11.head.sortColumn;
    std::memcpy(out.columns, v11.head.columns, sizeof v11.head.columns);
    // Versions 11 to 14 can bring a count straight from the file here, because NamesToIds caps it
    // for quote lists only.
    out.blockCount = std::min<uint32_t>(v11.head.blockCount, 64);
    out.blockId = v11.head.blockId;
    std::memcpy(out.blocks, v11.blocks, sizeof v11.blocks);
    out.paneCount = v11.paneCount;
    std::memcpy(out.paneIndicators, v11.paneIndicators, sizeof out.paneIndicators);
    out.period = v11.period;
    out.viewFlags = v11.viewFlags;
    out.fontStep = v11.fontStep;
    out.periodParam = v11.periodParam;
    std::memcpy(out.detailItems, v14.detailItems64, sizeof v14.detailItems64);
    out.property = v12.property;
    std::memcpy(out.webAddress, v14.v13.webAddress, sizeof out.webAddress);
    // The address may come from a full buffer, so the last byte is forced to be the terminator.
    out.webAddress[sizeof out.webAddress - 1] = 0;
}

// Each step returns a temporary that lives until the whole expression ends, so passing them on by
// reference is valid.
void FinishFrom11(const VIEW_ATTR_11& v11, VIEW_ATTR_15& out) { StepA5(StepA4(StepA3(v11)), out); }
void FinishFrom10(const VIEW_ATTR_10& v10, VIEW_ATTR_15& out) { FinishFrom11(StepA2(v10), out); }

// Steps F11-F13 on the version-11 part of a record.
template <class Form>
void NamesAndStock(Form& form, VIEW_ATTR_11& v11)
{
    // Forms 11 to 13 hold the version-11 part at different depths, so the caller passes it
    // separately; it must belong to the same form. This has to run before the chain copies the
    // part onwards.
    v11.head.blockCount = NamesToIds<2>(v11.head.viewKind, form.blockNames, 64, v11.blocks, v11.head.blockCount);
    StockFromText(form.stockText, v11.head.stock);
}

void AttrFrom13(VIEW_ATTR_FILE_VERSION_13 f, VIEW_ATTR_15& out)
{
    NamesAndStock(f, f.attr.v12.v11);
    // The version-13 address is not used: the upgrade of its version-12
    // part takes the settings' address.
    StepA5(StepA4(f.attr.v12), out);
}

// ---- Data steps --------------------------------------------------------------------

MVCDATA_7 StepD1(const MVCDATA_5& v5)
{
    MVCDATA_7 r;
    Clear(r);
    r.v5 = v5;
    return r;
}

// The records up to version 10 each begin with the whole previous one, so a shorter record is
// copied as a prefix of MVCDATA_10. size must not exceed that record; callers pass 3776 or 3784
// bytes, which end at or before overlayTexts.
MVCDATA_10 StepD2(const uint8_t* record, size_t size)
{
    MVCDATA_10 r;
    Clear(r);
    std::memcpy(static_cast<void*>(&r), record, size);
    // These versions stored handles only, so the texts are derived from them, the reverse of what
    // version 10 and later need.
    HandlesToTexts(r.v8.v7.v5.chart.overlayStocks, r.overlayTexts);
    return r;
}

MVCDATA_11 StepD3(const MVCDATA_10& v10)
{
    MVCDATA_11 r;
    Clear(r);
    const MVCDATA_5& o = v10.v8.v7.v5;
    r.blockCount = std::min<uint32_t>(o.blockCount, 16);
    r.blockId = o.blockId;
    for (int i = 0; i < 16; ++i) r.blocks[i] = uint16_t(o.blocks[i] & 0xFFFF);
    r.chart = o.chart;
    std::memcpy(r.paneShares, v10.v8.v7.paneShares, sizeof r.paneShares);
    std::memcpy(r.overlayTexts, v10.overlayTexts, sizeof r.overlayTexts);
    return r;
}

MVCDATA_12 StepD4(const MVCDATA_11& v11)
{
    MVCDATA_12 r;
    Clear(r);
    r.v11 = v11;
    r.property = PropertyFromSettings();
    return r;
}

// D5 and D6: into the current record, every field to its new place; the
// reserved word and the block names are not taken from the source.
void StepD5D6(const MVCDATA_12& v12, MVCDATA_16& out)
{
    const MVCDATA_11& o = v12.v11;
    const OldChartState64& c = o.chart;
    out.blockCount = std::min<uint32_t>(o.blockCount, 64);
    out.blockId = o.blockId;
    std::memcpy(out.blocks, o.blocks, sizeof out.blocks);
    out.columnCount = c.columnCount;
    out.fixedColumns = c.fixedColumns;
    out.sortColumn = c.sortColumn;
    // out arrives holding the defaults of a new record, so the columns are cleared before the old
    // 64 bytes are laid over them; otherwise defaults could remain behind a shorter list.
    std::memset(out.columns, 0, sizeof out.columns);
    std::memcpy(out.columns, c.columns, sizeof c.columns);
    out.trendPaneCount = c.trendPaneCount;
    out.klinePaneCount = c.klinePaneCount;
    std::memcpy(out.klinePaneIndicators, c.klinePaneIndicators, sizeof out.klinePaneIndicators);
    std::memcpy(out.overlayIndicators, c.overlayIndicators, sizeof out.overlayIndicators);
    std::memcpy(static_cast<void*>(out.overlayStocks), c.overlayStocks, sizeof out.overlayStocks);
    out.overlayMode = c.overlayMode;
    std::memcpy(static_cast<void*>(out.refLines), c.refLines, sizeof out.refLines);
    std::memcpy(out.paneParams, c.paneParams, sizeof out.paneParams);
    std::memcpy(out.overlayParams, c.overlayParams, sizeof out.overlayParams);
    out.overlayFirst = c.overlayFirst;
    out.overlayFlag = c.overlayFlag;
    out.linked = c.linked;
    out.infoVisible = c.infoVisible;
    std::memcpy(out.paneShares, o.paneShares, sizeof out.paneShares);
    std::memcpy(out.overlayTexts, o.overlayTexts, sizeof out.overlayTexts);
    out.property = v12.property;
    // Comes after blockCount and blocks are set, as the names belong to those entries.
    out.FillBlockNames();
}

void FinishFrom10(const MVCDATA_10& v10, MVCDATA_16& out) { StepD5D6(StepD4(StepD3(v10)), out); }

// Views the handles as the four-byte entries TextsToHandles works on, which requires an STKPTR to
// be exactly 4 bytes.
uint8_t (*Overlays(MVCDATA_16& d))[4] { return reinterpret_cast<uint8_t(*)[4]>(static_cast<void*>(d.overlayStocks)); }
}  // namespace

// Raising PAGE_VERSION_NEWEST makes a version pass here at once, so the two size functions and the
// two upgrade functions need a case for it too; without one they give 0 and false.
bool IsPageVersion(int32_t version)
{
    return version == 5 || (version >= 7 && version <= PAGE_VERSION_NEWEST);
}

uint32_t AttrRecordSize(int32_t version)
{
    switch (version) {
    case 5: return sizeof(VIEW_ATTR_5);
    case 7: return sizeof(VIEW_ATTR_FILE_VERSION_7);
    case 8:
    case 9: return sizeof(VIEW_ATTR_FILE_VERSION_8);
    case 10: return sizeof(VIEW_ATTR_FILE_VERSION_10);
    case 11: return sizeof(VIEW_ATTR_FILE_VERSION_11);
    case 12: return sizeof(VIEW_ATTR_FILE_VERSION_12);
    case 13: return sizeof(VIEW_ATTR_FILE_VERSION_13);
    case 14: return sizeof(VIEW_ATTR_FILE_VERSION_14);
    case 15:
    case 16: return sizeof(VIEW_ATTR_FILE_VERSION_15);
    default: return 0;
    }
}

uint32_t DataRecordSize(int32_t version)
{
    switch (version) {
    case 5: return sizeof(MVCDATA_5);
    case 7: return sizeof(MVCDATA_7);
    case 8:
    case 9: return sizeof(MVCDATA_8);
    case 10: return sizeof(MVCDATA_10);
    // Version 11 files already use the MVCDATA_12 layout of 4128 bytes; MVCDATA_11 is only a step
    // between versions 10 and 12. Their data property is therefore the stored one, though the
    // version 11 attribute record takes its property from the settings.
    case 11:
    case 12:
    case 13:
    case 14: return sizeof(MVCDATA_12);
    case 15: return uint32_t(MVCDATA_15_SIZE);
    case 16: return sizeof(MVCDATA_16);
    default: return 0;
    }
}

// bytes must hold AttrRecordSize(version) bytes. An unknown version returns false before out is
// touched.
bool UpgradeAttr(int32_t version, const uint8_t* bytes, VIEW_ATTR_15& out)
{
    switch (version) {
    case 5: {
        VIEW_ATTR_5 v5;
        Load(v5, bytes);
        // This version stored ids, not names: a quote list without any shows
        // block 0, as a later version's list whose names are all unknown.
        if (v5.head.viewKind == VIEW_KIND_QUOTELIST && v5.head.blockCount == 0) {
            v5.blocks[0] = 0;
            v5.head.blockCount = 1;
        }
        FinishFrom10(StepA1(v5), out);
        return true;
    }
    case 7: {
        VIEW_ATTR_FILE_VERSION_7 f;
        Load(f, bytes);
        // The 16 slots here are 32-bit entries, hence the 4; StepA2 narrows them afterwards.
        f.attr.head.blockCount = NamesToIds<4>(f.attr.head.viewKind, f.blockNames, 16, f.attr.blocks, f.attr.head.blockCount);
        FinishFrom10(StepA1(f.attr), out);
        return true;
    }
    case 8:
    case 9: {
        VIEW_ATTR_FILE_VERSION_8 f;
        Load(f, bytes);
        f.attr.v5.head.blockCount = NamesToIds<4>(f.attr.v5.head.viewKind, f.blockNames, 16, f.attr.v5.blocks, f.attr.v5.head.blockCount);
        // Version 8 kept no top row for quote lists; version 9 does.
        if (version == 8 && f.attr.v5.head.viewKind == VIEW_KIND_QUOTELIST) f.attr.periodParam = -1;
        FinishFrom10(f.attr, out);
        return true;
    }
    case 10: {
        VIEW_ATTR_FILE_VERSION_10 f;
        Load(f, bytes);
        f.attr.v5.head.blockCount = NamesToIds<4>(f.attr.v5.head.viewKind, f.blockNames, 16, f.attr.v5.blocks, f.attr.v5.head.blockCount);
        StockFromText(f.stockText, f.attr.v5.head.stock);
        FinishFrom10(f.attr, out);
        return true;
    }
    case 11: {
        VIEW_ATTR_FILE_VERSION_11 f;
        Load(f, bytes);
        NamesAndStock(f, f.attr);
        FinishFrom11(f.attr, out);
        return true;
    }
    case 12: {
        VIEW_ATTR_FILE_VERSION_12 f;
        Load(f, bytes);
        NamesAndStock(f, f.attr.v11);
        StepA5(StepA4(f.attr), out);
        return true;
    }
    case 13: {
        VIEW_ATTR_FILE_VERSION_13 f;
        Load(f, bytes);
        AttrFrom13(f, out);
        return true;
    }
    case 14: {
        VIEW_ATTR_FILE_VERSION_13 f;
        // Starts 568 bytes in, past the leading record, so that record's 64-byte detail items are
        // not used and the 32-byte ones are widened instead.
        Load(f, bytes + offsetof(VIEW_ATTR_FILE_VERSION_14, v13));
        AttrFrom13(f, out);
        return true;
    }
    case 15:
    case 16: {
        VIEW_ATTR_FILE_VERSION_15 f;
        Load(f, bytes);
        out.FromFileVersion(f);
        return true;
    }
    default: return false;
    }
}

// Relies on out being filled with defaults beforehand, as the reserved word is never taken from
// the file and keeps its value.
bool UpgradeData(int32_t version, const uint8_t* bytes, MVCDATA_16& out)
{
    switch (version) {
    case 5: {
        MVCDATA_5 v5;
        Load(v5, bytes);
        MVCDATA_7 v7 = StepD1(v5);
        // StepD1 has only lengthened the record, so version 5 now takes the version 7 route; the
        // local v7 must outlive this read.
        FinishFrom10(StepD2(reinterpret_cast<const uint8_t*>(&v7), sizeof v7), out);
        return true;
    }
    case 7: FinishFrom10(StepD2(bytes, sizeof(MVCDATA_7)), out); return true;
    case 8:
    case 9: FinishFrom10(StepD2(bytes, sizeof(MVCDATA_8)), out); return true;
    case 10: {
        MVCDATA_10 v10;
        Load(v10, bytes);
        // The stored texts decide the handles, and this must happen before the chain copies both
        // into out.
        TextsToHandles(v10.v8.v7.v5.chart.overlayStocks, v10.overlayTexts);
        FinishFrom10(v10, out);
        return true;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
        MVCDATA_12 v12;
        Load(v12, bytes);
        StepD5D6(v12, out);
        TextsToHandles(Overlays(out), out.overlayTexts);
        return true;
    }
    case 15: {
        // Every field of the shorter record but its reserved word.
        std::memcpy(static_cast<void*>(&out), bytes, offsetof(MVCDATA_16, reserved4156));
        // The count comes raw from the file and is capped before FillBlockNames works with it.
        out.blockCount = std::min<uint32_t>(out.blockCount, 64);
        out.FillBlockNames();
        TextsToHandles(Overlays(out), out.overlayTexts);
        return true;
    }
    case 16: {
        std::memcpy(static_cast<void*>(&out), bytes, offsetof(MVCDATA_16, reserved4156));
        // Copied apart from the main block because the reserved word lies between them. Only
        // version 16 takes its block names from the file, so they must be in place before
        // ResolveBlockNames runs; older records get theirs from FillBlockNames.
        std::memcpy(out.blockNames, bytes + offsetof(MVCDATA_16, blockNames), sizeof out.blockNames);
        out.ResolveBlockNames();
        out.OverlayTexts(0);
        return true;
    }
    default: return false;
    }
}
