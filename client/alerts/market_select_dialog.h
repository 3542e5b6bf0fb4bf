// "市场选择": every market of the market tables with its kind and state; the
// user picks one.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "vcl/forms.h"

#include <cstdint>

// The kind of a market description as the list shows it; "未知" beyond 8.
const char* MarketKindText(uint8_t kind);
// The state of a market (its status byte read as signed); "未知" beyond 2.
const char* MarketStateText(int8_t status);

class TMarketSelectDlg : public TForm {
public:
    explicit TMarketSelectDlg(TComponent* owner);

    void FormCreate(TObject* Sender);
    // Takes the selected row's market and ends with OK; without a selected
    // row the dialog stays.
    void XPButton1Click(TObject* Sender);
    void XPButton2Click(TObject* Sender);

    TXPListView* XPListView1;
    TXPButton* XPButton1;  // "确定"
    TXPButton* XPButton2;  // "取消"

    // The chosen market index; 0 until a choice was confirmed.
    uint8_t market = 0;
};
