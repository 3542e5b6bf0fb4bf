// Printing the quote list's image: the views' one-page black-and-white
// print (views/view_print.h) with the list's backgrounds printing white.
#pragma once
#include "views/view_print.h"

// Whether a pixel of the view's image prints white: unreadable (CLR_INVALID)
// or one of the list's backgrounds (COLOR17, COLOR34, COLOR63, COLOR64),
// and when turning also the button face; every other pixel prints black.
bool PrintPixelIsWhite(COLORREF pixel, bool rotating);
// Prints the w x h image of the window on the current printer as one page
// with a notice line above it; false when a context, bitmap or copy failed.
bool PrintWindowImage(HWND window, int w, int h);
