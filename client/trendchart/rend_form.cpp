#include "rend_form.h"

#include "platform/windows/keys.h"
#include "views/multi_view_main.h"

TRendForm::TRendForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                     PageNode* node)
    : TDrawView(owner, attr, VIEW_KIND_TREND, record, history, node)
{
    if (IsTickMode()) FillSideTabs(0);
    UpdateHotKeyCaptions();
    // The last step of construction, in the final class.
    ApplyStyle();
}

void TRendForm::N16Click(TObject*)
{
    attr.viewFlags ^= VIEWFLAG_TREND_TICKS;
    TabsOption = IsTickMode() ? 0 : 1;
    ResetSidePanel();
}

void TRendForm::InstrumentChanged()
{
    LoadInstrumentSettings();
    ResetSidePanel();
}

void TRendForm::FormKeyDown(TObject*, WORD& key, TShiftState shift)
{
    if (!shift.Contains(ssShift)) return;
    int step = 0;
    if (IsTickMode())
        step = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
    else
        step = key == VK_DOWN ? -1 : key == VK_UP ? 1 : 0;
    STOCKLIST* list = StockListGet(stockList.list);
    if (!step || !list || list->count == 0) return;
    StockListBusy = 1;
    int32_t n = int32_t(list->count);
    stockList.position = ((stockList.position + step) % n + n) % n;
    attr.stockListIndex = stockList.position;
    attr.stock = list->items[stockList.position];
    key = 0;
    InstrumentChanged();
    StockListBusy = 0;
}

void RegisterTrendChartView()
{
    RegisterViewMaker(VIEW_KIND_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                          ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TRendForm(page, attr, record, history, node);
    });
}

int32_t TRendForm::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    if (code == NOTIFY_DATA) return TDrawView::Notify(code, stock, p1, p2);
    if (ShowNotifiedStock(this, stockList, code, stock, p1, p2)) InstrumentChanged();
    return 0;
}
