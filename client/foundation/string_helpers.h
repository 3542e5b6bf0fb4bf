// Copies of strings into fixed character buffers, in-place trimming and small
// text and number helpers of the base library.
#pragma once
#include "platform/base/ansistring.h"

#include <cstdint>

// At most size - 1 characters and a zero; the number copied; nothing written
// when size <= 0.
int32_t AnsiToBuffer(const AnsiString& s, char* buffer, int32_t size);
// One shared 512-character buffer, overwritten by each call (one thread only).
char* AnsiToStaticBuffer(const AnsiString& s);

// Remove leading or trailing characters 1-32 and 127; GBK bytes stay.
void TrimLeftInPlace(char* s);
void TrimRightInPlace(char* s);
void TrimInPlace(char* s);

// Every "&" becomes "&&", so menu and tab captions show it literally.
void DoubleAmpersands(AnsiString& s);

// Brings b / a within a factor of 0.5 to 5 of c by powers of ten.
double ScaleToUnitRange(double a, double b, double c);

// True when now - start >= interval on the wrapping millisecond counter.
inline bool IsTickElapsed(uint32_t start, uint32_t now, uint32_t interval) { return uint32_t(now - start) >= interval; }
inline int32_t CompareUInt(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
