// What the quote lists set up once for the running program: the block
// directory every view reads (names, ids and members from the block tables
// of the market data) and the selected-row settings of the lists.
#pragma once
#include "views/list_shared.h"

#include <cstdint>

// Installs the block directory and loads the selected-row settings.
void InstallQuoteListServices();
// The block directory over the block tables alone, for callers that need
// it without the settings.
void InstallBlockDirectory();
