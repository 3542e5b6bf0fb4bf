// The alert pop-up ("预警系统"): one row per triggered alert with its time,
// the instrument's current price and the reason. Made on first use, only
// hidden when closed, and freed by the main window at shut-down; it has no
// owner, so it stays up while the user works in the main window.
#pragma once
#include "marketdata/stkptr.h"
#include "vcl/forms.h"

#include <vector>

struct AlarmData;
class TStringGrid;
class TPanel;
class TLabel;
class TXPButton;

class TAlarmWin : public TForm {
public:
    TAlarmWin();

    // Row count 1, then a row for each triggered alert, the last alert of
    // the list first; one empty data row when none is.
    void RefreshList();
    // A row: name, trigger time, live price, reason.
    void AddRow(const AlarmData& alert, const char* reason);

    void XPButton1Click(TObject* Sender);  // 查看走势
    void XPButton2Click(TObject* Sender);  // 设置
    void XPButton3Click(TObject* Sender);  // 关闭
    void XPButton4Click(TObject* Sender);  // 中止声音
    void FormActivate(TObject* Sender);

    TStringGrid* AlarmGrid;
    TPanel* Panel1;
    TLabel* Label1;
    TXPButton* XPButton4;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TXPButton* XPButton3;

    // The instrument of each data row, in row order.
    std::vector<STKPTR> rowStocks;
};

// The reason text of an alert's lowest set trigger bit ("" for none).
const char* AlarmReason(uint32_t flags);

// Refreshes the pop-up, or makes it, then shows it.
void ShowAlarmWindow();

// The pop-up once made.
extern TAlarmWin* AlarmWindow;
