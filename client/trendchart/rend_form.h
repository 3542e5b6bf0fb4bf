// The trend and tick chart view (kind 4097), least form: on the chart view
// base it switches between minutes and ticks (bit 3 of its view flags),
// steps through its instrument list and answers the sub-window operations
// with the base's behaviour. The charts come with the trend-chart subsystem.
#pragma once
#include "foundation/packtime.h"
#include "views/draw_view.h"
#include "views/trend_chart_port.h"

class TRendForm : public TDrawView, public TrendChartPort {
public:
    TRendForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    bool IsTickMode() const override { return (attr.viewFlags & VIEWFLAG_TREND_TICKS) != 0; }
    // Switches between the minute and the tick chart; the tick chart offers
    // no price-volume page.
    void N16Click(TObject* sender) override;
    // Shift with Left/Right (ticks) or Down/Up (minutes): previous / next.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    // Shows the trading day of that date.
    void ShowDay(PACKTIME day) override { shownDay = day; }

    // Code 1: shows the instrument and adopts the list the attributes in p2
    // carry (the sender added the reference); code 0 goes to the base.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;

    PACKTIME shownDay = 0;

private:
    void InstrumentChanged();
};

class TEdit;
class TUpDown;
class TXPCheckBox;
class TXPButton;

// The big-order dialog of the chart's tick list: the least volume in lots,
// and whether the filter holds for every chart from now on.
class TBigAmount : public TForm {
public:
    explicit TBigAmount(TComponent* owner);
    TEdit* Edit1;
    TUpDown* UpDown1;
    TXPCheckBox* XPCheckBox1;
    TXPButton* Button1;
};

// Shows the dialog modal over the view; true on OK with the edit's number
// (limited to the up-down's range) and the box's state.
bool AskBigOrderThreshold(TDrawView* view, int32_t& threshold, bool& alwaysOn);

// Lets the page window make trend and tick chart views.
void RegisterTrendChartView();
