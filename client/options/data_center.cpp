#include "data_center.h"

#include "marketdata/options_data_center.h"

void DataCenter::Reload(HWND window)
{
    if (window) PostMessageA(window, WM_DATA_CENTRE_PROGRESS, 0, 0);
    // The option records are keyed by instrument handles of the old tables:
    // the centre is rebuilt whole (and posts 1 itself).
    OptionsDataCenter::GetCenter()->Load(window);
    if (window) PostMessageA(window, WM_DATA_CENTRE_PROGRESS, 2, 0);
}
