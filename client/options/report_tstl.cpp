#include "report_tstl.h"

#include "views/multi_view_main.h"

TReportTStl::TReportTStl(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                         PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    TakeViewAttributes(this, attr, VIEW_KIND_OPTIONBOARD);
    ApplyStyle();
    UpdateHotKeyCaptions();
}

uint32_t TReportTStl::GetStockList(int32_t& position)
{
    position = 0;
    if (contracts.empty()) return 0;
    for (size_t i = 0; i < contracts.size(); ++i)
        if (contracts[i] == attr.stock) position = int32_t(i);
    return StockListCreate(contracts.data(), uint32_t(contracts.size()));
}

void RegisterOptionBoardView()
{
    RegisterViewMaker(VIEW_KIND_OPTIONBOARD, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                                ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TReportTStl(page, attr, record, history, node);
    });
}
