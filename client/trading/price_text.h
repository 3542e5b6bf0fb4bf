// Flag and price texts of the trading lists, messages and log records.
#pragma once

// Cuts the zeros of a "%.3f" or "%.2f" price text in place: a whole ".000"
// or ".00", else the trailing zeros after a point ("12.500" -> "12.5",
// "12.000" -> "12", "-0.000" -> "0", "-0.50" -> "-0.5"). A text without a
// point is left as it is.
void TrimPriceZeros(char* text);

// "套利" for hedge '2', "保值" for '3', else "投机".
const char* HedgeFlagName(char hedge);
// The lists' hedge column: "  套" for '2', "  保" for '3', else "投".
const char* HedgeFlagTag(char hedge);
// "转让" for offset '1', "转今" for '3', else "订立".
const char* OffsetFlagName(char offset);
// The lists' direction column: "买　" for '0' or '2', "　卖" for '1' or '3',
// else "".
const char* DirectionText(char direction);
// The lists' offset column: "订　", "　转", "强转", "转今", "转昨" for
// '0'-'4', else "".
const char* OffsetText(char offset);
