// What the quote lists set up once for the running program: the block
// directory every view reads (names, ids and members from the block tables
// of the market data) and the selected-row settings of the lists.
#pragma once
#include <cstdint>

// Installs the block directory and loads the selected-row settings.
void InstallQuoteListServices();
// The block directory over the block tables alone, for callers that need
// it without the settings.
void InstallBlockDirectory();

// defui.ini [UI] SelectedRowParam (bit 0 row background, bit 1 frame, bit 2
// highlight at the price limits) and BSZoom2; the scale of the selected
// row's height: 1 without zoom, else 2 until a list measures its fonts.
extern int32_t SelectedRowFlags;
extern int32_t SelectedRowZoom;
extern float SelectedRowScale;
void LoadSelectedRowSettings();
