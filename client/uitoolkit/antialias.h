// Anti-aliased drawing: Xiaolin Wu's line (16-bit error accumulator, 8-bit
// coverage) on a device context and on a DIB bitmap, and the helper library
// for anti-aliased text and picture conversion.
#pragma once
#include "dibbitmap.h"

// The same line in two forms: the first reads and writes pixels of the
// context (GetPixel / SetPixel), the second those of the bitmap. The end
// points get the full colour; the pixels between are blended with their
// background by coverage.
void DrawAntialiasedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour);
void DrawAntialiasedLineOnDib(EDibBitmap* dib, int x0, int y0, int x1, int y1, COLORREF colour);

// The helper library "gpwrappr.dll": a library of that name in the program
// folder is bound when present (its exports DrawLineAntialiasing,
// TextOutAntialiasing and ConvertBitmap, each that is missing stays absent);
// without one, the platform's own functions of the same meaning are bound.
// Binding is tried on every call until something is bound; nothing is
// unloaded.
bool IsGdiPlusWrapperLoaded();
void LoadGdiPlusWrapper();
// Like TextOutA, anti-aliased; TextOutA when nothing is bound. Returns the
// callee's result.
int TextOutAntialiased(HDC dc, int x, int y, LPCSTR text, int length);
// Writes the BMP file source as destination (".png", ".jpg"); false when the
// conversion fails or nothing is bound.
bool ConvertBitmapGdiPlus(LPCSTR source, LPCSTR destination);
// Test seam: forgets the binding, so the next call binds again.
void UnbindGdiPlusWrapper();
