// The K-line chart view (kind 4098), least form: it holds its attributes and
// the instrument list they carry, steps through that list with Shift+Left
// and Shift+Right, and answers the ten operations with the base's behaviour.
// Bars, indicators and drawing come with the technical-chart subsystem.
#pragma once
#include "views/multi_view_child.h"

class TTechForm : public TChildView {
public:
    TTechForm(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    // Shift+Left / Shift+Right: the previous / next instrument of the list.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    // Height share of a pane.
    double GetPaneRatio(int32_t pane) const;

    // Code 1: shows the instrument and adopts the list the attributes in p2
    // carry (the sender added the reference).
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    uint32_t HandOverList(int32_t& position) override { return stockList.HandOver(position); }
    // The panes' height shares go into the sub-window record.
    void StoreViewState(MVCDATA_16* record) override;

    HeldStockList stockList;
};

// Lets the page window make K-line chart views.
void RegisterTechChartView();
