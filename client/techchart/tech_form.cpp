#include "tech_form.h"

#include "platform/windows/keys.h"
#include "views/multi_view_main.h"

#include <algorithm>

TTechForm::TTechForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                     PageNode* node)
    : TDrawView(owner, attr, VIEW_KIND_KLINE, record, history, node)
{
    UpdateHotKeyCaptions();
    // The last step of construction, in the final class.
    ApplyStyle();
}

void TTechForm::InstrumentChanged()
{
    LoadInstrumentSettings();
    ResetSidePanel();
}

void TTechForm::FormKeyDown(TObject*, WORD& key, TShiftState shift)
{
    if (!shift.Contains(ssShift) && (key == VK_UP || key == VK_DOWN)) {
        MoveTickRow(key);
        return;
    }
    if (!shift.Contains(ssShift) || (key != VK_LEFT && key != VK_RIGHT)) return;
    STOCKLIST* list = StockListGet(stockList.list);
    if (!list || list->count == 0) return;
    StockListBusy = 1;
    int32_t n = int32_t(list->count);
    int32_t at = ((stockList.position + (key == VK_RIGHT ? 1 : -1)) % n + n) % n;
    stockList.position = at;
    attr.stockListIndex = at;
    attr.stock = list->items[at];
    key = 0;
    InstrumentChanged();
    StockListBusy = 0;
}

double TTechForm::GetPaneRatio(int32_t pane) const
{
    return attr.paneCount > 0 && pane >= 0 && uint32_t(pane) < attr.paneCount ? 1.0 / attr.paneCount : 0.0;
}

void TTechForm::StoreViewState(MVCDATA_16* record)
{
    uint32_t panes = std::min<uint32_t>(attr.paneCount, 5);
    for (uint32_t i = 0; i < panes; ++i) record->paneShares[i] = float(GetPaneRatio(int32_t(i)));
}

void RegisterTechChartView()
{
    RegisterViewMaker(VIEW_KIND_KLINE, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                          ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TTechForm(page, attr, record, history, node);
    });
}

int32_t TTechForm::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    if (code == NOTIFY_DATA) return TDrawView::Notify(code, stock, p1, p2);
    if (ShowNotifiedStock(this, stockList, code, stock, p1, p2)) InstrumentChanged();
    return 0;
}
