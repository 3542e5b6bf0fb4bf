// Printing a view's image in black and white on one page: margins of a
// twentieth, a header line with the year above the image, the image scaled
// to fit and turned a quarter when page and view have opposite
// orientations. Every view that prints its window uses it.
#pragma once
#include "platform/canvas/gdi.h"

// Whether the image is turned: page and view both non-square and of
// opposite orientations.
bool PrintRotates(int pageWidth, int pageHeight, int viewWidth, int viewHeight);

// The size of the printed image in the printable area pw x ph for a view of
// w x h: scaled by the smaller ratio, one pixel less each way; turned it
// is h-wide.
struct PrintFit {
    bool turned;
    int width, height;
};
PrintFit FitPrintImage(int pw, int ph, int w, int h);

// Prints the w x h image of the window as one page on the current printer:
// the header (a format taking the year as %d) at (mx, my - 56) in "宋体" of
// height 48, then the image, a pixel printing white when white() says so
// and black otherwise; framed draws a black frame around it. False when a
// context, bitmap or copy failed (the document is dropped then).
bool PrintWindowImage(HWND window, int w, int h, const char* header, bool (*white)(COLORREF pixel, bool turned),
                      bool framed);
