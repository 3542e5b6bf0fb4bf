// Page files made byte by byte from the stored layout of each format
// version: where every field of the attribute and data records lies, node
// records, and the file header.
#pragma once
#include "../marketdata/market_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace page_bytes {

using market_fixture::Put16;
using market_fixture::Put32;
using market_fixture::Put8;
using market_fixture::PutText;

// Stands for a field the format version has no room for. Test for it before adding anything to it:
// NONE + 568 wraps round to 567, which looks like a real place.
constexpr size_t NONE = size_t(-1);

// Attribute places count from base, the d-places from the start of the data record. A place of 0
// does not mean absent, only NONE does, so LayoutOf has to set each one.
struct Layout {
    int version;
    size_t attrSize, dataSize;
    size_t base;  // where the attribute record read lies inside its file form
    bool wide;    // block ids u16[64]; else u32[16]
    size_t blockCount, blockId, blocks, paneCount, panes, period, fontStep, periodParam, detail, detailSize, property,
        web, names, stockText;
    bool dWide;
    size_t dColumnCount, dKlinePanes, dOverlayStocks, dShares, dLinked, dTexts, dProperty, dNames;
};

// The attribute fields' places, in the order of Layout.
inline void AttrPlaces(Layout& l, size_t attrSize, size_t base, bool wide, std::vector<size_t> at)
{
    l.attrSize = attrSize;
    l.base = base;
    l.wide = wide;
    // The table must follow the order in which LayoutOf lists its values. One of the 14 entries,
    // detailSize, is a length and not a place.
    size_t* fields[] = {&l.blockCount, &l.blockId,     &l.blocks,   &l.paneCount, &l.panes, &l.period, &l.fontStep,
                        &l.periodParam, &l.detail, &l.detailSize, &l.property, &l.web,   &l.names,  &l.stockText};
    for (size_t i = 0; i < at.size(); ++i) *fields[i] = at[i];
}

// Meant for versions 5 and 7 to 16; the number is not checked.
inline Layout LayoutOf(int v)
{
    Layout l{};
    l.version = v;
    if (v <= 10) {
        // The sizes follow from the last field: 16 names of 16 bytes from 276 end at 532, the size
        // for versions 8 and 9, and version 10 puts a 32-byte stock text there, which makes 564.
        AttrPlaces(l, v == 5 ? 268 : v == 7 ? 524 : v == 10 ? 564 : 532, 0, false,
                   {84, 88, 92, 160, 164, 260, v >= 8 ? 268 : NONE, v >= 8 ? 272 : NONE, NONE, 0, NONE, NONE,
                    v == 5 ? NONE : v == 7 ? 268 : 276, v == 10 ? 532 : NONE});
    } else if (v <= 14) {
        // Indexed by v - 11. In version 12 the 64 names of 16 bytes run from 376 to 1400, the text
        // takes 32 more, and the record ends at 1432.
        size_t sizes[] = {1396, 1432, 1560, 2128};
        size_t names[] = {340, 376, 504, 504};
        size_t texts[] = {1364, 1400, 1528, 1528};
        // Version 14 holds a 1560-byte version 13 form behind 568 other bytes, 2128 in all, so its
        // places equal version 13's and only base differs.
        AttrPlaces(l, sizes[v - 11], v == 14 ? 568 : 0, true,
                   {84, 88, 92, 224, 228, 324, 332, 336, v >= 12 ? 340 : NONE, 32, v >= 12 ? 372 : NONE,
                    v >= 13 ? 376 : NONE, names[v - 11], texts[v - 11]});
    } else {
        AttrPlaces(l, 1716, 0, true, {148, 152, 156, 284, 288, 384, 392, 396, 400, 128, 528, 532, 660, 1684});
    }
    if (v <= 10) {
        // Version 5 ends at 3752, exactly where version 7 begins its shares, hence the NONE for
        // dShares below.
        l.dataSize = v == 5 ? 3752 : v == 7 ? 3776 : v == 10 ? 4040 : 3784;
        l.dWide = false;
        l.dColumnCount = 72;
        l.dKlinePanes = 152;
        l.dOverlayStocks = 380;
        l.dShares = v >= 7 ? 3752 : NONE;
        l.dLinked = 3746;
        l.dTexts = v == 10 ? 3784 : NONE;
        l.dProperty = NONE;
        l.dNames = NONE;
    } else if (v <= 14) {
        l.dataSize = 4128;
        l.dWide = true;
        l.dColumnCount = 136;
        l.dKlinePanes = 216;
        l.dOverlayStocks = 444;
        l.dShares = 3812;
        l.dLinked = 3810;
        l.dTexts = 3832;
        l.dProperty = 4120;
        l.dNames = NONE;
    } else {
        l.dataSize = v == 15 ? 4160 : 5184;
        l.dWide = true;
        l.dColumnCount = 136;
        l.dKlinePanes = 280;
        l.dOverlayStocks = 508;
        l.dShares = 3876;
        l.dLinked = 3874;
        l.dTexts = 3896;
        l.dProperty = 4152;
        l.dNames = v == 16 ? 4160 : NONE;
    }
    return l;
}

// The default value is the end marker of an overlay list, so a pane that needs a real instrument
// must set all three fields.
struct Handle {
    uint8_t market = 255, type = 255;
    uint16_t index = 65535;
};

// What a pane holds; fields the version lacks are left out.
struct Pane {
    int16_t kind = 4098;
    Handle stock{0, 0, 1};
    std::string stockText;
    std::vector<uint16_t> blocks;
    std::vector<std::string> blockNames;
    uint32_t blockId = 0;
    uint32_t paneCount = 2;
    std::string pane0 = "MA";
    uint8_t period = 5;
    int32_t fontStep = 3;
    int32_t periodParam = 30;
    std::string detail;
    uint32_t property = 0x21;
    std::string web;
    uint32_t columnCount = 0;
    // Data record.
    std::vector<uint16_t> dBlocks;
    std::vector<std::string> dBlockNames;
    uint32_t klinePanes = 3;
    std::vector<Handle> overlays;  // the end marker follows
    std::vector<std::string> overlayTexts;
    float share0 = 0.25f;
    uint8_t linked = 1;
    uint32_t dProperty = 0x44;
};

inline void PutHandle(std::string& b, size_t at, const Handle& h)
{
    Put8(b, at, h.market);
    Put8(b, at + 1, h.type);
    Put16(b, at + 2, h.index);
}

inline void PutIf(std::string& b, size_t at, uint32_t v)
{
    if (at != NONE) Put32(b, at, v);
}

// The 20-byte node record.
inline std::string NodeRecord(uint32_t first, uint32_t second, bool leaf, uint32_t kind, float share)
{
    // Child places count from the start of the body, not of the file. A leaf carries 0 for both.
    std::string b(20, '\0');
    Put32(b, 0, first);
    Put32(b, 4, second);
    Put32(b, 8, leaf ? 1 : 0);
    Put32(b, 12, kind);
    std::memcpy(&b[16], &share, 4);
    return b;
}

// A leaf's node record with its attribute and data records.
inline std::string Leaf(const Layout& l, const Pane& p, uint32_t kind = 1, float share = 1.0f)
{
    std::string a(l.attrSize, '\0');
    size_t o = l.base;
    Put16(a, o + 0, uint16_t(p.kind));
    PutHandle(a, o + 2, p.stock);
    // The count comes from the list itself; a test that wants a false count patches the finished
    // file. At most 16 narrow or 64 wide ids fit before they run into the next field.
    Put32(a, o + l.blockCount, uint32_t(p.blocks.size()));
    Put32(a, o + l.blockId, p.blockId);
    for (size_t i = 0; i < p.blocks.size(); ++i) {
        if (l.wide)
            Put16(a, o + l.blocks + 2 * i, p.blocks[i]);
        else
            Put32(a, o + l.blocks + 4 * i, p.blocks[i]);
    }
    Put32(a, o + 8, p.columnCount);
    // Column i gets the value i + 1, so three columns hold 1, 2, 3 and a shifted read shows up.
    for (uint32_t i = 0; i < p.columnCount; ++i) Put8(a, o + 20 + i, uint8_t(i + 1));
    Put32(a, o + l.paneCount, p.paneCount);
    PutText(a, o + l.panes, p.pane0, 16);
    Put8(a, o + l.period, p.period);
    if (l.fontStep != NONE) Put32(a, o + l.fontStep, uint32_t(p.fontStep));
    if (l.periodParam != NONE) Put32(a, o + l.periodParam, uint32_t(p.periodParam));
    if (l.detail != NONE) PutText(a, o + l.detail, p.detail, l.detailSize);
    PutIf(a, l.property == NONE ? NONE : o + l.property, p.property);
    if (l.web != NONE) PutText(a, o + l.web, p.web, 128);
    if (l.names != NONE)
        for (size_t i = 0; i < p.blockNames.size(); ++i) PutText(a, o + l.names + 16 * i, p.blockNames[i], 16);
    if (l.stockText != NONE) PutText(a, o + l.stockText, p.stockText, 32);

    std::string d(l.dataSize, '\0');
    Put32(d, 0, uint32_t(p.dBlocks.size()));
    for (size_t i = 0; i < p.dBlocks.size(); ++i) {
        if (l.dWide)
            Put16(d, 8 + 2 * i, p.dBlocks[i]);
        else
            Put32(d, 8 + 4 * i, p.dBlocks[i]);
    }
    Put32(d, l.dKlinePanes, p.klinePanes);
    size_t n = 0;
    for (; n < p.overlays.size(); ++n) PutHandle(d, l.dOverlayStocks + 4 * n, p.overlays[n]);
    // A zeroed slot would read as instrument 0 of market 0, so the list needs a marker unless all
    // 8 slots are in use.
    if (n < 8) PutHandle(d, l.dOverlayStocks + 4 * n, Handle{});
    if (l.dShares != NONE) std::memcpy(&d[l.dShares], &p.share0, 4);
    Put8(d, l.dLinked, p.linked);
    if (l.dTexts != NONE)
        for (size_t i = 0; i < p.overlayTexts.size(); ++i) PutText(d, l.dTexts + 32 * i, p.overlayTexts[i], 32);
    PutIf(d, l.dProperty, p.dProperty);
    if (l.dNames != NONE)
        for (size_t i = 0; i < p.dBlockNames.size(); ++i) PutText(d, l.dNames + 16 * i, p.dBlockNames[i], 16);
    return NodeRecord(0, 0, true, kind, share) + a + d;
}

// "vmpageNN", the 64-byte name, the body length and the body.
inline std::string File(int version, const std::string& name, const std::string& body)
{
    char magic[9];
    std::snprintf(magic, sizeof magic, "vmpage%02d", version);
    // The header is 8 + 64 + 4 = 76 bytes, and the length at 72 counts the body only.
    std::string b(76, '\0');
    std::memcpy(&b[0], magic, 8);
    PutText(b, 8, name, 64);
    Put32(b, 72, uint32_t(body.size()));
    return b + body;
}

// Two panes side by side under an inner top node.
inline std::string SideBySide(const Layout& l, const Pane& left, const Pane& right)
{
    std::string first = Leaf(l, left, 1, 0.4f);
    std::string second = Leaf(l, right, 2, 0.6f);
    // The first child follows this 20-byte node directly. With version 16 leaves of 6920 bytes the
    // second one starts at 20 + 6920 = 6940.
    return NodeRecord(20, uint32_t(20 + first.size()), false, 1, 1.0f) + first + second;
}

}  // namespace page_bytes
