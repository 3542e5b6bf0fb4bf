#include "multi_view_main.h"

#include "multi_view_child.h"

TMultiViewMain::TMultiViewMain(TComponent* owner) : TForm(owner)
{
    BorderStyle = bsNone;
    Color = clBtnFace;
}

TMultiViewMain::~TMultiViewMain()
{
    // Each sub-window unlinks itself from the list as it goes.
    while (subWindows.GetCount() > 0) delete subWindows.GetItems()[subWindows.GetCount() - 1];
    for (ViewHistory* h : ownedHistories) delete h;
    for (MVCDATA_16* r : ownedRecords) delete r;
}

void TMultiViewMain::AdoptRecords(ViewHistory* history, MVCDATA_16* record)
{
    if (history) ownedHistories.push_back(history);
    if (record) ownedRecords.push_back(record);
}

void TMultiViewMain::SetCurrentChild(TMultiViewChild* child)
{
    if (child == current) return;
    TMultiViewChild* old = current;
    if (old) {
        old->active = 0;
        old->DoDeactivate();
    }
    current = child;
    if (child) {
        child->active = 1;
        child->DoActivate();
    }
    Invalidate();
    if (child && child->HandleAllocated()) ::SetFocus(child->Handle);
}
