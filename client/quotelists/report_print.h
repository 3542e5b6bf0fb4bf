// Printing a view's image in black and white, scaled into the page within
// margins of a twentieth, turned a quarter when the page and the view have
// opposite orientations.
#pragma once
#include "platform/canvas/gdi.h"

// Whether the image is turned: page and view both non-square and of
// opposite orientations.
bool PrintRotates(int pageWidth, int pageHeight, int viewWidth, int viewHeight);
// Whether a pixel of the view's image prints white: unreadable (CLR_INVALID)
// or one of the list's backgrounds (COLOR17, COLOR34, COLOR63, COLOR64),
// and when turning also the button face; every other pixel prints black.
bool PrintPixelIsWhite(COLORREF pixel, bool rotating);
// Prints the w x h image of the window on the current printer as one page
// with a notice line above it; false when a context, bitmap or copy failed.
bool PrintWindowImage(HWND window, int w, int h);
