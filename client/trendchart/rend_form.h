// The trend and tick chart view (kind 4097), least form: it holds its
// attributes and instrument list, switches between minutes and ticks (bit 3
// of its view flags) and answers the ten operations with the base's
// behaviour. The charts come with the trend-chart subsystem.
#pragma once
#include "foundation/packtime.h"
#include "views/multi_view_child.h"

class TRendForm : public TChildView {
public:
    TRendForm(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    bool IsTickMode() const { return (attr.viewFlags & VIEWFLAG_TREND_TICKS) != 0; }
    // Switches between the minute and the tick chart.
    void N16Click(TObject* sender);
    // Shift with Left/Right (ticks) or Down/Up (minutes): previous / next.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    // Shows the trading day of that date.
    void ShowDay(PACKTIME day) { shownDay = day; }

    // Code 1: shows the instrument and adopts the list the attributes in p2
    // carry (the sender added the reference).
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;

    HeldStockList stockList;
    PACKTIME shownDay = 0;
};
