// The K-line chart view (kind 4098), least form: on the chart view base it
// steps through its instrument list with Shift+Left and Shift+Right and
// answers the sub-window operations with the base's behaviour. Bars,
// indicators and drawing come with the technical-chart subsystem.
#pragma once
#include "views/draw_view.h"

class TTechForm : public TDrawView {
public:
    TTechForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    // Shift+Left / Shift+Right: the previous / next instrument of the list.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    // Height share of a pane.
    double GetPaneRatio(int32_t pane) const;

    // Code 1: shows the instrument and adopts the list the attributes in p2
    // carry (the sender added the reference); code 0 goes to the base.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    // The panes' height shares go into the sub-window record.
    void StoreViewState(MVCDATA_16* record) override;

private:
    void InstrumentChanged();
};

// Lets the page window make K-line chart views.
void RegisterTechChartView();
