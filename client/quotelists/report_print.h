// Printing the quote list's image: the views' one-page black-and-white
// print (views/view_print.h) with the list's backgrounds printing white.
#pragma once
#include "views/view_print.h"

// The line printed above the list's image.
constexpr const char* kQuoteListPrintHeader = "澄岚智析 行情报价 %d年";

// Prints the w x h image of the window on the current printer as one page
// with a notice line above it; false when a context, bitmap or copy failed.
bool PrintWindowImage(HWND window, int w, int h);
