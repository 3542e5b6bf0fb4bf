/*
 * Gives the views their shared fonts, colours, text drawing, number formats and block access. The
 * fonts are global handles built from the theme by RebuildViewFonts, which frees the previous set
 * first, so code must read the variables again after a rebuild. DrawAlignedText and DrawTextPair
 * rest on the same three steps: measure, test the fit, place. Stepping through a block goes
 * through ViewBlocks, while AppendStockToBlock changes a block record directly and saves it.
 */
#include "view_helpers.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "view_blocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

HFONT ViewFont03 = nullptr;
HFONT ViewFont04 = nullptr;
HFONT ViewFont05 = nullptr;
HFONT ViewFontZoomed = nullptr;

// The negative height asks GDI for the height of the characters without internal leading. The
// caller owns the font and has to delete it.
HFONT StyleFont(const ThemeFont& f, int32_t height, const char* face)
{
    return CreateFontA(-height, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET, 0, 0, 0,
                       FF_SWISS, face);
}

namespace {
constexpr int32_t NO_VALUE = INT32_MIN;
// INT32_MIN marks a missing value and is read as 0.
int32_t Valid(int32_t v) { return v == NO_VALUE ? 0 : v; }

COLORREF StyleColour(int index) { return COLORREF(uint32_t(ThemeColors[index])); }

// Steps around the block in a ring. With 5 members, one forward from member 4 is (4 + 1 + 5) % 5 =
// 0, and one back from member 0 is 4; adding the count keeps the dividend from going negative. An
// empty block, or one that does not hold the instrument, returns the current one unchanged.
STKPTR StepInBlock(uint16_t blockId, const STKPTR& current, int32_t step)
{
    ViewBlockDirectory& blocks = ViewBlocks();
    int32_t count = blocks.MemberCount(blockId);
    if (count <= 0) return current;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t market = 0;
        uint16_t index = 0;
        if (!blocks.MemberAt(blockId, i, market, index)) return current;
        if (market != current.market || index != current.index) continue;
        int32_t at = (i + step + count) % count;
        if (!blocks.MemberAt(blockId, at, market, index)) return current;
        return STKPTR(market, 0, index);
    }
    return current;
}

// Asks for 3 pixels of margin on each side, so a text 50 wide needs a cell of 56. Place relies on
// the same margin.
bool Fits(const RECT& r, int cx, int cy) { return r.right - r.left >= cx + 6 && r.bottom - r.top >= cy + 6; }

POINT Place(const RECT& r, int cx, int cy, int horizontal, int vertical)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = horizontal == 0 ? (w - cx) / 2 : horizontal == 2 ? w - cx - 3 : 3;
    int y = vertical == 0 ? (h - cy) / 2 : vertical == 2 ? h - cy - 3 : 3;
    return POINT{r.left + x, r.top + y};
}

SIZE Extent(HDC dc, const char* text)
{
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}
}  // namespace

void FreeViewFonts()
{
    // ViewFontZoomed may be the same handle as ViewFont05. The test keeps it from being deleted
    // twice and has to come before the loop.
    if (ViewFontZoomed && ViewFontZoomed != ViewFont05) DeleteObject(ViewFontZoomed);
    for (HFONT* f : {&ViewFont03, &ViewFont04, &ViewFont05})
        if (*f) DeleteObject(*f);
    ViewFont03 = ViewFont04 = ViewFont05 = ViewFontZoomed = nullptr;
}

void RebuildViewFonts()
{
    FreeViewFonts();
    int32_t zoom = ConfigureMgr::Instance()->GetInt(3, "UI", "BSZoom1", 6);
    ViewFont03 = StyleFont(ThemeFonts[2], ThemeFonts[2].size, ThemeFonts[2].faceName);
    ViewFont04 = StyleFont(ThemeFonts[3], ThemeFonts[3].size, ThemeFonts[3].faceName);
    const ThemeFont& f5 = ThemeFonts[4];
    ViewFont05 = StyleFont(f5, f5.size, f5.faceName);
    ViewFontZoomed = ViewFont05;
    if (zoom >= 1) {
        // System and Fixedsys are bitmap fonts that do not scale well, so Arial stands in for
        // them, 3 units larger. With a size of 12 and a zoom of 6 the height is 18, or 21 with
        // Arial. A zoom below 1 leaves the zoomed font equal to ViewFont05.
        bool replaced = strcasecmp(f5.faceName, "System") == 0 || strcasecmp(f5.faceName, "Fixedsys") == 0;
        ViewFontZoomed = StyleFont(f5, zoom + f5.size + (replaced ? 3 : 0), replaced ? "Arial" : f5.faceName);
    }
}

// Colour 20 is for a price above the reference, 18 for one below, and 19 for an equal or missing
// price.
COLORREF GetPriceColor(int32_t price, int32_t reference)
{
    price = Valid(price);
    reference = Valid(reference);
    if (price == 0 || price == reference) return StyleColour(19);
    return reference < price ? StyleColour(20) : StyleColour(18);
}

// Each pass carries the best remaining value up to slot p, so only the first topN places end up
// sorted. For 3, 9, 5 descending with topN 1 the result is 9, 3, 5. The keys move along with their
// values.
void SortStocksByKey(STKPTR* keys, double* values, int32_t count, int32_t topN, bool descending)
{
    for (int32_t p = 0; p < topN; ++p)
        for (int32_t i = count - 1; i >= p + 1; --i) {
            bool swap = descending ? values[i] > values[i - 1] : !(values[i] >= values[i - 1]);
            if (!swap) continue;
            std::swap(values[i], values[i - 1]);
            STKPTR k = keys[i];
            keys[i] = keys[i - 1];
            keys[i - 1] = k;
        }
}

STKPTR NextStockInBlock(uint16_t blockId, const STKPTR& current) { return StepInBlock(blockId, current, 1); }
STKPTR PrevStockInBlock(uint16_t blockId, const STKPTR& current) { return StepInBlock(blockId, current, -1); }

void DrawAlignedText(HDC dc, const RECT& rect, const char* text, int horizontal, int vertical)
{
    SIZE s = Extent(dc, text);
    if (!Fits(rect, s.cx, s.cy)) {
        TextOutA(dc, rect.left + 2, rect.top + 2, "***", 3);
        return;
    }
    POINT at = Place(rect, s.cx, s.cy, horizontal, vertical);
    TextOutA(dc, at.x, at.y, text, int(std::strlen(text)));
}

// The pair is measured and placed as one text, so either both parts appear or only the stars. The
// height comes from the first text, and the DC's text colour is put back after drawing.
void DrawTextPair(HDC dc, const RECT& rect, COLORREF colour1, COLORREF colour2, const char* text1, const char* text2,
                  int horizontal, int vertical)
{
    static const char separator[] = " / ";
    SIZE s1 = Extent(dc, text1), s2 = Extent(dc, text2), sep = Extent(dc, separator);
    int total = s1.cx + sep.cx + s2.cx;
    if (!Fits(rect, total, s1.cy)) {
        TextOutA(dc, rect.left + 2, rect.top + 2, "***", 3);
        return;
    }
    POINT at = Place(rect, total, s1.cy, horizontal, vertical);
    COLORREF old = SetTextColor(dc, colour1);
    TextOutA(dc, at.x, at.y, text1, int(std::strlen(text1)));
    SetTextColor(dc, StyleColour(46));
    TextOutA(dc, at.x + s1.cx, at.y, separator, 3);
    SetTextColor(dc, colour2);
    TextOutA(dc, at.x + s1.cx + sep.cx, at.y, text2, int(std::strlen(text2)));
    SetTextColor(dc, old);
}

// The unit is chosen by magnitude, so negative amounts scale alike: 123456789 gives 1.23亿 and its
// negative -1.23亿. belowFormat has to take exactly one double.
int FormatAmount(char* out, size_t size, double value, const char* belowFormat)
{
    if (!out || size == 0) return 0;
    const double magnitude = value < 0 ? -value : value;
    int n;
    if (magnitude >= 1e12)
        n = std::snprintf(out, size, "%.2f万亿", value / 1e12);
    else if (magnitude >= 1e8)
        n = std::snprintf(out, size, "%.2f亿", value / 1e8);
    else if (magnitude >= 1e4)
        n = std::snprintf(out, size, "%.2f万", value / 1e4);
    else
        n = std::snprintf(out, size, belowFormat ? belowFormat : "%.2f", value);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text would have had, so a cut text is reported by what
    // the buffer really holds.
    return int(std::min<size_t>(size_t(n), size - 1));
}

// Counts the powers of ten in the divisor: 1000 gives 3, while 1 and 0 give 0.
int32_t PriceDecimals(uint32_t divisor)
{
    int32_t d = 0;
    for (uint32_t v = divisor; v >= 10 && d < 9; v /= 10) ++d;
    return d;
}

// Running totals of 100, 150, 150, 400 become 100, 50, 0, 250. The first point keeps its total,
// and a total that falls counts as 0. memmove lets source and destination be the same array.
int32_t CumulativeToDelta(const STKPTR&, const TRENDDATA* source, int32_t count, TRENDDATA* destination)
{
    if (!source || !destination || count <= 0) return 0;
    std::memmove(static_cast<void*>(destination), source, size_t(count) * sizeof(TRENDDATA));
    // Backwards, so each step still reads its predecessor's running total.
    for (int32_t i = count - 1; i >= 1; --i) {
        const TRENDDATA& before = destination[i - 1];
        TRENDDATA& point = destination[i];
        const double volume = point.volume - before.volume, amount = point.amount - before.amount;
        point.volume = volume > 0 ? volume : 0;
        point.amount = amount > 0 ? amount : 0;
    }
    return count;
}

COLORREF ThemeColour(int index) { return COLORREF(uint32_t(ThemeColors[index])); }

// Null when the market index lies beyond the loaded markets, so callers have to test the result.
TMarketData* StockMarket(const STKPTR& stock) { return stock.market < MarketCount ? MarketTable[stock.market] : nullptr; }

HFONT CreateStyleFont(int number)
{
    if (number < 1 || number > THEME_FONT_COUNT) return nullptr;
    const ThemeFont& f = ThemeFonts[number - 1];
    return StyleFont(f, f.size, f.faceName);
}

// Puts the DC's font back, so it can be called in the middle of painting.
SIZE FontTextSize(HDC dc, HFONT font, const char* text)
{
    SIZE size{0, 0};
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    SelectObject(dc, old);
    return size;
}

std::string BlockName(const BLOCKINFO* b) { return b ? std::string(b->name, strnlen(b->name, sizeof b->name)) : std::string(); }

// Refuses a block without a member array, a full one, and an instrument already listed; market and
// index decide that, not the type. The new member is filled in before the count grows, and its
// position equals its slot.
bool AppendStockToBlock(BLOCKINFO& block, const STKPTR& stock)
{
    if (!block.members || block.memberCount >= BLOCK_MEMBER_ROOM) return false;
    for (uint16_t i = 0; i < block.memberCount; ++i)
        if (block.members[i].market == stock.market && block.members[i].index == stock.index) return false;
    BLKSTKPTR& member = block.members[block.memberCount];
    member.market = stock.market;
    member.type = stock.type;
    member.index = stock.index;
    member.position = block.memberCount;
    member.rowState = 0;
    member.rowData = 0;
    ++block.memberCount;
    SaveUserBlocks();
    return true;
}

// The record must have room for 304 bytes and is cleared even when the instrument is unknown.
// Bytes 0 to 3 take the packed instrument, and bytes 8 to 27 have all bits set.
bool PrepareAlertRecord(const STKPTR& stock, uint8_t* record)
{
    std::memset(record, 0, 304);
    if (!GetStockInfo(stock)) return false;
    const int32_t handle = STKPTR(stock).Packed();
    std::memcpy(record, &handle, sizeof handle);
    // The five limits after the instrument and the trigger bits.
    std::memset(record + 8, 0xFF, 20);
    return true;
}

std::string AlertLabel(const STKPTR& stock)
{
    const STKINFO* info = GetStockInfo(stock);
    const TMarketData* market = StockMarket(stock);
    if (!info) return std::string();
    // The code and name fields may fill their arrays without a terminating zero, so the length is
    // bounded by the array.
    const std::string code(info->code, strnlen(info->code, sizeof info->code));
    const std::string name(info->name, strnlen(info->name, sizeof info->name));
    std::string text = market && (market->IsOptionType(info->type) || market->IsType211(info->type))
                           ? code
                           : name + "(" + code + ")";
    // A label would take "&" for an accelerator.
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '&') label += '&';
    }
    return label;
}
