// The ways into the stop-order dialog from the position list (a click in
// its stop or profit column, the 止损止盈 button), and the trade-log
// listings of the per-product automatic-stop settings.
#pragma once
#include "vcl/comctrls.h"

#include <cstdint>
#include <functional>

class TTradePanel;
class TSetStopOrderDlg;
struct InvestorPosition_Lite;

class TStopOrderEntry {
public:
    // Binds the position list's mouse-down (unbound when freed: the list
    // outlives this).
    explicit TStopOrderEntry(TTradePanel& panel);
    ~TStopOrderEntry();
    TStopOrderEntry(const TStopOrderEntry&) = delete;
    TStopOrderEntry& operator=(const TStopOrderEntry&) = delete;

    // Shows the dialog modally for a held position; its stops pause
    // meanwhile. Nothing for a missing or empty record.
    void OpenStopOrderDialog(InvestorPosition_Lite* position);
    void XPListView3MouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    void XPButton31Click(TObject* Sender = nullptr);

    // The stop columns of a position row (position array index).
    std::function<void(int32_t row)> updateStopColumns;

private:
    TTradePanel& panel;
};

// Records 3018 of the automatic-stop settings of every product of the
// contract table, then an empty one; nothing without an investor.
void LogAutoStopSettings();
// One record 3018: key, '2' for the buying side ('3' selling), the stop,
// take-profit and floating ticks.
void LogAutoStopSetting(const char* productKey, bool buy, uint32_t stop, uint32_t profit, uint32_t floating);
