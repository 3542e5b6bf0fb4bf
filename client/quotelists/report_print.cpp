/*
 * Forwards to the views' print overload, fixing the header and white-pixel test.
 */
#include "report_print.h"

bool PrintWindowImage(HWND window, int w, int h)
{
    return PrintWindowImage(window, w, h, kQuoteListPrintHeader, PrintPixelIsWhite, true);
}
