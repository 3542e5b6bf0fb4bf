// Printing a view's image in black and white on one page: margins of a
// twentieth, a header line with the year above the image, the image scaled
// to fit and turned a quarter when page and view have opposite
// orientations. Every view that prints its window uses it.
#pragma once
#include "platform/canvas/gdi.h"

class TPrintDialog;
class TPrinter;
class TStrings;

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

// Whether a pixel of a list view's image prints white: unreadable
// (CLR_INVALID) or one of the list backgrounds (COLOR17, COLOR34, COLOR63,
// COLOR64), and when turning also the button face; every other pixel
// prints black.
bool PrintPixelIsWhite(COLORREF pixel, bool rotating);

// The print operation of the list views (the quote list, the option
// board): the print dialog with the modal-dialog flags raised while it
// shows; on OK the window is repainted and its image printed as one page
// under the header (a format taking the year as %d). A failure tells the
// user "资源不足，无法打印。  ". True when a page was printed.
bool PrintListView(HWND window, TPrintDialog* dialog, const char* header, bool framed);

// Prints text lines on the running document of the printer in the canvas's
// font, from *y down at the left margin of 200 printer units, leaving 200
// at the bottom. A line advances y by (floor(its width / (page width - 200))
// + 1.2) times its height, truncated; lines are not wrapped. A line that
// does not fit starts a new page; one taller than a whole page is printed
// alone on a fresh page, clipped, and the next line starts another. With
// onePage the lines stop at the first that does not fit. False when lines
// were left out.
bool PrintTextLines(TPrinter* printer, TStrings* lines, int* y, bool onePage);
