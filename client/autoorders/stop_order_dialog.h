// The stop-order dialog ("止损止盈设置") edits the stop-loss, floating-stop
// and take-profit entries of one held position on a private working copy.
// Only 保存 reaches the position: the copy is checked against the last
// price, becomes the position's list (shared by every record of its code,
// direction and hedge flag), and the list is sorted, cut to the position and
// written to its file. While the dialog is open the stop engine leaves that
// position alone, and fills on it are merged into the copy.
#pragma once
#include "autoorders/stop_lists.h"
#include "vcl/vcl.h"

#include <string>

class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPListView;
class TXPPriceEdit;
class TXPRadioButton;
class TXPUpDown;
class TImageList;

// The warnings the dialog posts to itself (lParam: the code).
constexpr UINT WM_STOPDLG_WARNING = WM_USER + 1506;

class TSetStopOrderDlg : public TForm {
public:
    explicit TSetStopOrderDlg(TComponent* owner);
    ~TSetStopOrderDlg() override;

    // Binds the dialog to the position: the working copy of its live
    // entries, the title, the rule 自动 and the refill.
    void SetPosition(InvestorPosition_Lite* position);
    // A fill changed the given record (entry: the automatic stop the same
    // fill added to the position, or null). False when the record is not the
    // dialog's position.
    bool SyncWithPosition(InvestorPosition_Lite* position, const StopOrder* autoEntry);

    // The refill: removes dead entries (with a sender), covers the uncovered
    // volume with empty entries by the lot rule and rebuilds the rows.
    void XPRadioButton1Click(TObject* Sender);
    void XPListView1MouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    // Commits the editor that loses the focus (all five editors).
    void XPEdit1Exit(TObject* Sender);
    // The price spins: direction +1 up, -1 down; the spin stays at 0.
    void XPUpDown1ChangingEx(TObject* Sender, bool& allowChange, int newValue, int direction);
    void XPUpDown2ChangingEx(TObject* Sender, bool& allowChange, int newValue, int direction);
    void XPButton4Click(TObject* Sender);  // 保存
    void XPButton1Click(TObject* Sender);  // 全部删除
    void Label9Click(TObject* Sender);     // 查看帮助
    void FormCreate();

    StopOrderPointer* workingList = nullptr;
    InvestorPosition_Lite* editedPosition = nullptr;
    double tick = 0;
    int32_t defaultLots = 0;

    TLabel* Label1;   // the title line
    TLabel* Label12;  // the pause note
    TXPListView* XPListView1;
    TImageList* ImageList1;
    TLabel* Label13;
    TXPRadioButton* XPRadioButton1;  // 自动
    TXPRadioButton* XPRadioButton2;  // 1 手
    TXPRadioButton* XPRadioButton3;  // 默认手数
    TXPButton* XPButton1;  // 全部删除
    TXPButton* XPButton4;  // 保存
    TXPButton* XPButton2;  // 取消
    TLabel* Label8;
    TLabel* Label6;
    TLabel* Label5;
    TLabel* Label14;
    TLabel* Label10;
    TLabel* Label9;  // 查看帮助
    TXPEdit* XPEdit1;  // volume
    TXPUpDown* XPUpDown4;
    TXPPriceEdit* XPPriceEdit1;  // stop price
    TXPUpDown* XPUpDown1;
    TXPPriceEdit* XPPriceEdit2;  // floating stop
    TXPUpDown* XPUpDown2;
    TXPPriceEdit* XPPriceEdit3;  // take-profit price
    TXPUpDown* XPUpDown3;
    TXPComboBox* XPComboBox1;  // 永久, 当日

protected:
    void WndProc(TMessage& message) override;

private:
    int32_t PositionTotal() const;
    double LastPrice() const;
    bool IsLong() const;
    std::string PriceText(double value) const;
    void FillRows();
    StopOrder* SelectedEntry(int* row = nullptr);
    // Hides the editors without committing what they hold.
    void CloseEditors();
    void HideEditors();
    void StepPrice(TXPPriceEdit* field, int direction, bool fromLast);
    void Warn(int code);
    bool WheelStep(int delta);
    void ClampVolumeSpin();
};

// The dialog while it is shown, else null (at most one is open).
extern TSetStopOrderDlg* OpenStopOrderDialog;
