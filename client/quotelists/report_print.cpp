#include "report_print.h"

#include "foundation/display_settings.h"

bool PrintPixelIsWhite(COLORREF pixel, bool rotating)
{
    if (pixel == CLR_INVALID) return true;
    for (int entry : {16, 33, 62, 63})
        if (pixel == COLORREF(uint32_t(ThemeColors[entry]))) return true;
    return rotating && pixel == COLORREF(GetSysColor(COLOR_BTNFACE));
}

bool PrintWindowImage(HWND window, int w, int h)
{
    return PrintWindowImage(window, w, h, "澄岚智析 行情报价 %d年", PrintPixelIsWhite, true);
}
