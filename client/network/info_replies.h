// What the replies of the information server store and announce: the seams
// to the modules above the client (bar files, ranking views) and the folder
// ranking data are handed over in.
#pragma once
#include "platform/windows/winmsg.h"

#include <cstdint>
#include <string>

constexpr UINT WM_INFO_DATA = WM_USER + 1600;        // wParam: reply type << 16 | per type
constexpr UINT WM_CODE_TABLE_STAGE = WM_USER + 1601;  // wParam: market << 16 | stage
constexpr UINT WM_RANKING_READY = WM_USER + 1505;     // wParam: file number, lParam: hand-back value
constexpr UINT WM_SERVER_TEXT = WM_USER + 1509;       // the text is in the client's errorText

// Merges count server bars (46 bytes each) into a bar file. The history
// module's MergeBarFile does it unless another merger is set; setting null
// puts MergeBarFile back.
using BarFileMerger = bool (*)(const char* path, const uint8_t* bars, int32_t periodCode, int32_t count,
                               uint8_t marketIndex);
void SetBarFileMerger(BarFileMerger merger);

// The view of the main window whose stored window is `window` (view kind 0:
// any, 8193: quote lists); null when there is none. Set by the main window.
using RankingViewFinder = HWND (*)(intptr_t window, int viewKind);
// Repaints the rapid-change column of a quote-list view.
using RapidChangeRepaint = void (*)(HWND view);
void SetRankingViews(RankingViewFinder finder, RapidChangeRepaint repaint);

// The user's private folder of ranking files (owner only, ending with a
// backslash), made when missing; empty when it cannot be made safely.
// Views read "<folder><number>.tmp" and delete it after use.
std::string RankingFolder();
