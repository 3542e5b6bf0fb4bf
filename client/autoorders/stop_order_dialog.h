// The stop-order dialog ("止损止盈设置") edits a private copy of one
// position's stop list and writes it back on 保存. Least form: the copy, the
// position it belongs to and the write-back, without the window; while one
// is open the main window keeps it in OpenStopOrderDialog.
#pragma once
#include "autoorders/stop_lists.h"

class TSetStopOrderDlg {
public:
    // Remembers the position and copies its list.
    void Fill(InvestorPosition_Lite* position);
    // A fill changed the position the dialog edits: the entry an opening
    // fill made is added to the copy (null or a zero volume: none), and the
    // copy is sorted and cut to the position's new volume.
    static void SyncWithPosition(TSetStopOrderDlg* dialog, InvestorPosition_Lite* position, const StopOrder* entry);
    // 保存: the copy becomes the position's list, which is sorted, fitted,
    // saved and listed into the trade event log.
    void Save();

    InvestorPosition_Lite* position = nullptr;
    StopOrderPointer copy;
    double tick = 0;
    int32_t closeVolume = 0;
};

// The dialog while it is shown, else null.
extern TSetStopOrderDlg* OpenStopOrderDialog;
