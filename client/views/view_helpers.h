// Small routines every kind of view uses: the four shared view fonts, the
// price colour rule, stepping through a block's members, the partial sort of
// the rankings and text drawing into grid cells.
#pragma once
#include "marketdata/stkptr.h"
#include "platform/canvas/gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Shared view fonts, made only by RebuildViewFonts.
extern HFONT ViewFont03;      // the chart side panel's quote page
extern HFONT ViewFont04;      // labels and captions of side panels and data pages
extern HFONT ViewFont05;      // their numbers
extern HFONT ViewFontZoomed;  // FONT05 enlarged by defui.ini [UI] BSZoom1; ViewFont05 when below 1

void RebuildViewFonts();
void FreeViewFonts();

// The style colour of a raw price against its raw reference: COLOR20 for no
// price or an equal one, COLOR21 above, COLOR19 below.
COLORREF GetPriceColor(int32_t price, int32_t reference);

// After topN passes the first topN places hold the extremes in order; keys
// move with their values.
void SortStocksByKey(STKPTR* keys, double* values, int32_t count, int32_t topN, bool descending);

// The member after / before the current one in the block, wrapping; the
// current instrument when the block is missing, empty or does not hold it.
STKPTR NextStockInBlock(uint16_t blockId, const STKPTR& current);
STKPTR PrevStockInBlock(uint16_t blockId, const STKPTR& current);

// Text in a cell: horizontal mode 0 centred, 2 right, other left (3 px in);
// vertical mode 0 centred, 2 bottom, other top. "***" when it does not fit.
void DrawAlignedText(HDC dc, const RECT& rect, const char* text, int horizontal, int vertical);
// text1 " / " text2 in their colours (the separator in COLOR47).
void DrawTextPair(HDC dc, const RECT& rect, COLORREF colour1, COLORREF colour2, const char* text1, const char* text2,
                  int horizontal, int vertical);

// An amount in 万, 亿 or 万亿 with two decimals from 10^4, 10^8 and 10^12 of
// magnitude; below 10^4 in belowFormat (one double conversion, e.g. "%.2f"
// or "%.0f"). The list, the status bar and the chart quote page differ only
// in that format. Always zero-terminated; the length written.
int FormatAmount(char* out, size_t size, double value, const char* belowFormat);
// The decimals a price of this divisor shows (1: 0, 10: 1, 100: 2, ...; a
// divisor that is no power of ten shows as many as its digits after the 1).
int32_t PriceDecimals(uint32_t divisor);

struct TRENDDATA;
// Copies count minute points (source and destination may be the same) and
// turns their running volume and amount into each minute's own: a falling
// total, or one that is not a number, gives 0; the first point keeps its
// totals. The count copied, 0 for a count of 0 or less or a null array.
int32_t CumulativeToDelta(const STKPTR& stock, const TRENDDATA* source, int32_t count, TRENDDATA* destination);

class TMarketData;
// Theme colour number index (0-based) of the current scheme.
COLORREF ThemeColour(int index);
// The market an instrument handle names, or null.
TMarketData* StockMarket(const STKPTR& stock);
// The extent of a text drawn in a font on a device context.
SIZE FontTextSize(HDC dc, HFONT font, const char* text);
struct ThemeFont;
// A new font with the style of f, the character height and the face; the
// caller deletes it.
HFONT StyleFont(const ThemeFont& f, int32_t height, const char* face);
// A new font of the current scheme's style font FONTnn (number 1-17) that
// the caller deletes; null for another number.
HFONT CreateStyleFont(int number);

struct BLOCKINFO;
// Appends the instrument to the user block as its last member (position the
// old count, no row state) and saves the user blocks, unless the block holds
// it already, is full or has no member list. True when it was appended.
bool AppendStockToBlock(BLOCKINFO& block, const STKPTR& stock);
// The name stored for a block (at most 15 bytes, not zero-terminated when
// full); empty for none.
std::string BlockName(const BLOCKINFO* b);

// A new alert record (the alert file's 304 bytes) for the instrument: all
// zero, the instrument first, its five limits unset (all bits one). False
// when the instrument has no instrument record.
bool PrepareAlertRecord(const STKPTR& stock, uint8_t* record);
// The alert editor's text of the instrument: the code alone for option
// types and type kind 211, else "name(code)"; "&" doubled for the label.
std::string AlertLabel(const STKPTR& stock);
