#include "rend_form.h"

#include "platform/windows/keys.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/make_control.h"
#include "vcl/stdctrls.h"

#include <algorithm>
#include <cstdlib>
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

TBigAmount::TBigAmount(TComponent* owner) : TForm(owner)
{
    Name = "BigAmount";
    Caption = "大单提取";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 214;
    ClientHeight = 96;
    Color = clBtnFace;
    Font->Name = "Tahoma";
    Font->Height = -12;
    Edit1 = MakeControl<TXPEdit>(this, "Edit1", 12, 12, 120, 22);
    UpDown1 = MakeControl<TUpDown>(this, "UpDown1", 132, 12, 16, 22);
    UpDown1->Min = 0;
    UpDown1->Max = 32767;
    UpDown1->Associate = Edit1;
    XPCheckBox1 = MakeControl<TXPCheckBox>(this, "XPCheckBox1", 12, 42, 190, 18, "大单提取功能始终有效");
    Button1 = MakeControl<TXPButton>(this, "Button1", 136, 66, 66, 23, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    ActiveControl = Edit1;
}

bool AskBigOrderThreshold(TDrawView* view, int32_t& threshold, bool& alwaysOn)
{
    TBigAmount dialog(view);
    dialog.UpDown1->Position = std::clamp(threshold, 0, 32767);
    dialog.Edit1->Text = AnsiString(std::to_string(threshold).c_str());
    dialog.XPCheckBox1->Checked = alwaysOn;
    if (dialog.ShowModal() != mrOk) return false;
    const long typed = std::strtol(dialog.Edit1->Text.c_str(), nullptr, 10);
    threshold = int32_t(std::clamp<long>(typed, dialog.UpDown1->Min, dialog.UpDown1->Max));
    alwaysOn = dialog.XPCheckBox1->Checked;
    return true;
}

void RegisterTrendChartView()
{
    TDrawView::BigOrderDialog = AskBigOrderThreshold;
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
