// The time-cycle table: nine rows of square roots of Fibonacci seeds times
// four planetary factors give day offsets from a base date; the table shows
// the dates they reach.
#pragma once
#include "platform/base/winhandles.h"

#include <cstdint>

extern const double TimeCycleSeeds[9];  // Fibonacci numbers
extern const double TimeCycleFactors[4];  // Sun, Moon, Mer2, Mer1

// The date number (year x 10000 + month x 100 + day) plus
// sqrt(seed[row]) x factor[column]; whole hundreds of days in the day part
// are carried aside for FormatDateNumber. A row outside 0..8 counts as 0,
// a column outside 0..3 as 0.
double TimeCycleProject(int32_t dateNumber, int32_t row, int32_t column);
// The date number, its day part taken with the days TimeCycleProject carried
// aside (then cleared) and rolled into real months, as "yy-mm-dd"; buffer of
// at least 16 bytes.
void FormatDateNumber(char* text, int32_t dateNumber);
// The table with its top-left corner at (left, top) in FONT10 and the
// chart's colours; its rectangle.
RECT DrawTimeCycleTable(HDC dc, int left, int top, int32_t dateNumber);
