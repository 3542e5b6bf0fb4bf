// Price texts of the trading lists, messages and log records.
#pragma once

// Cuts the zeros after a decimal point from the end of text, and the point
// when nothing is left after it ("3500.000" -> "3500", "0.500" -> "0.5").
// A text without a point is left as it is.
void TrimPriceZeros(char* text);
