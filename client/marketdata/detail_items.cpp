/*
 * Passes only an instrument's detail kind on, so instruments of one kind share one list.
 */
#include "detail_items.h"

void LoadDetailItemsFor(const STKPTR& stock, uint8_t items[DETAIL_ITEM_ROOM], bool defaultsOnly)
{
    LoadDetailItems(stock.GetDetailKind(), items, defaultsOnly);
}

void SaveDetailItemsFor(const STKPTR& stock, const uint8_t* items) { SaveDetailItems(stock.GetDetailKind(), items); }
