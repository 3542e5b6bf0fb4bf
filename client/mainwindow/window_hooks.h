// Window procedures the main window puts on controls of its trading panel
// (flat list-view headers, the empty-text prompt of the contract boxes, link
// clicks in the message page).
#pragma once
#include "platform/windows/window.h"

// The prompt an empty contract box shows, in grey.
constexpr char kContractPrompt[] = " 请选择商品";
constexpr COLORREF kContractPromptColour = 0x808080;

// Subclass one window; false when the window has no procedure to replace
// or holds one of these already. Each window keeps its own previous
// procedure.
bool HookListHeader(HWND header);
bool HookContractEdit(HWND edit);
bool HookLinkPanel(HWND panel);

LRESULT ListHeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ContractEditPromptProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditLinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
