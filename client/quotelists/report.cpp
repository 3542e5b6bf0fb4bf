#include "report.h"

#include <cstring>

TReport::TReport(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                 PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    TakeViewAttributes(this, attr, VIEW_KIND_QUOTELIST);
    const MVCDATA_16& r = *this->record;
    if (r.blockCount > 0 && r.blockCount <= 64) {
        this->attr.blockCount = r.blockCount;
        std::memcpy(this->attr.blocks, r.blocks, sizeof(r.blocks));
    }
    if (r.columnCount > 0 && r.columnCount <= 128) {
        this->attr.columnCount = r.columnCount;
        std::memcpy(this->attr.columns, r.columns, sizeof(r.columns));
        this->attr.fixedColumns = r.fixedColumns;
        this->attr.sortColumn = r.sortColumn;
    }
    ApplyStyle();
    UpdateHotKeyCaptions();
}

void TReport::GotoStock(const STKPTR& stock)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == stock) {
            currentRow = int32_t(i) + 1;
            return;
        }
}

uint32_t TReport::HandOverList(int32_t& position)
{
    position = 0;
    if (rows.empty()) return 0;
    position = currentRow - 1;
    return StockListCreate(rows.data(), uint32_t(rows.size()));
}

void TReport::StoreViewState(MVCDATA_16*) { attr.periodParam = topRow; }

TInteSort::TInteSort(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                     PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    TakeViewAttributes(this, attr, VIEW_KIND_RANKING);
    ApplyStyle();
}
