// The detail-panel list of an instrument: the list of its detail kind.
#pragma once
#include "foundation/display_settings.h"
#include "stkptr.h"

void LoadDetailItemsFor(const STKPTR& stock, uint8_t items[DETAIL_ITEM_ROOM], bool defaultsOnly);
void SaveDetailItemsFor(const STKPTR& stock, const uint8_t* items);
