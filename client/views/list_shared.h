// What the quote lists and the option board share: the selected-row
// settings, and the hook of their vertical scroll bars that tells when the
// user drags one (the subscription is rebuilt once, when the drag ends).
#pragma once
#include "foundation/emap.h"
#include "platform/windows/window.h"

#include <cstdint>

// defui.ini [UI] SelectedRowParam (bit 0 row background, bit 1 frame, bit 2
// highlight at the price limits) and BSZoom2; the scale of the selected
// row's height: 1 without zoom, else 2 until a view measures its fonts.
extern int32_t SelectedRowFlags;
extern int32_t SelectedRowZoom;
extern float SelectedRowScale;
void LoadSelectedRowSettings();

// The previous window procedures of the hooked scroll bars, and whether one
// of them is being dragged.
extern EMap<void*, WNDPROC> ScrollBarProcs;
extern uint8_t ListScrolling;
LRESULT ReportScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts the hook before the bar's window procedure; the bar, for the unhook.
HWND HookListScrollBar(HWND bar);
// Gives the bar its previous procedure back and drops its entry; null bar
// or one never hooked: nothing.
void UnhookListScrollBar(HWND bar);
