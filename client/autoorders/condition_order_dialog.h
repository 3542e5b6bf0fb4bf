// The condition-order dialog ("条件单设置"): enters a new condition order or
// changes one in the process-wide array. It fills one zeroed record from its
// fields and, on a 确定 that passes every check, appends it (or overwrites
// the edited order); nothing reaches the array before that. The caller saves
// the array and refreshes its list afterwards.
#pragma once
#include "autoorders/condition_orders.h"
#include "vcl/vcl.h"

#include <cstdint>
#include <string>

class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPPriceEdit;
class TXPRadioButton;
class TXPUpDown;
class TDateTimePicker;
struct CContractInfo;

class TSetConditionOrderDlg : public TForm {
public:
    explicit TSetConditionOrderDlg(TComponent* owner);
    ~TSetConditionOrderDlg() override;

    // A new order from the order panel: direction above 0 sells, else buys;
    // openClose 0 or less opens, 2 closes, anything else closes today.
    void InitNew(const CContractInfo* contract, int32_t direction, int32_t openClose, const char* priceText,
                 int32_t volume);
    // The order stays in the array and is overwritten on 确定.
    void InitModify(const CContractInfo* contract, ConditionOrder* order);

    // The summary line of the short layout.
    void UpdateSummary();
    // 高级 / 简化: the full and the short layout.
    void XPButton3Click(TObject* Sender);
    void XPRadioButton3Click(TObject* Sender);
    void XPRadioButton6Click(TObject* Sender);
    void XPCheckBox8Click(TObject* Sender);
    void XPPriceEdit1Change(TObject* Sender);
    void XPPriceEdit1Click(TObject* Sender);
    void XPPriceEdit1Exit(TObject* Sender);
    void XPListBox1Click(TObject* Sender);
    void XPEdit3Click(TObject* Sender);
    void XPEdit3Change(TObject* Sender);
    void XPEdit3Exit(TObject* Sender);
    void XPButtonVolumePickerClick(TObject* Sender);
    void FormMouseMove(TObject* Sender, TShiftState shift, int x, int y);
    void XPComboBox4DropDown(TObject* Sender);
    void XPComboBox4Change(TObject* Sender);
    void XPComboBox4Exit(TObject* Sender);
    // A price spin: direction +1 up, -1 down; the spin itself stays at 0.
    void XPUpDownP3ChangingEx(TObject* Sender, bool& allowChange, int newValue, int direction);
    // The focused price field steps once: down for a delta below 1. True
    // when a price field had the focus.
    bool FormMouseWheel(int delta);
    // 确定: checks and stores; the modal result is OK only when stored.
    void XPButton1Click(TObject* Sender);
    void Label46Click(TObject* Sender);

    const CContractInfo* contract = nullptr;
    ConditionOrder* editedOrder = nullptr;

    TLabel* Label4;  // 商品:
    TXPComboBox* XPComboBox4;
    TLabel* Label2;  // the summary line
    TBevel* Bevel3;
    TPanel* Panel4;
    TLabel* Label13;
    TXPRadioButton* XPRadioButton6;  // price condition
    TXPComboBox* XPComboBox1;        // 最新价, 买一价, 卖一价
    TLabel* Label7;
    TXPEdit* XPEdit2;  // tick count
    TXPUpDown* XPUpDown2;
    TLabel* Label8;
    TXPComboBox* XPComboBox2;  // >=, <=
    TXPPriceEdit* XPPriceEdit2;  // trigger price
    TXPUpDown* XPUpDownP2;
    TXPRadioButton* XPRadioButton7;  // 交易所开盘时
    TXPRadioButton* XPRadioButton8;  // 时间到达
    TDateTimePicker* DateTimePicker1;
    TLabel* Label5;
    TXPRadioButton* XPRadioButton9;  // 预埋，手动发出
    TLabel* Label3;
    TXPRadioButton* XPRadioButton1;  // 买入
    TXPRadioButton* XPRadioButton2;  // 卖出
    TLabel* Label1;
    TXPRadioButton* XPRadioButton3;  // 开仓
    TXPRadioButton* XPRadioButton4;  // 平今
    TXPRadioButton* XPRadioButton5;  // 平仓
    TPanel* Panel3;
    TLabel* Label6;
    TXPPriceEdit* XPPriceEdit1;  // order price
    TXPUpDown* XPUpDownP1;
    TXPListBox* XPListBox1;  // the price words
    TLabel* Label14;
    TXPEdit* XPEdit3;  // volume
    TXPUpDown* XPUpDown3;
    TPanel* PanelVolumePicker1;
    TXPButton* XPButtonVolumePicker[9];
    TLabel* Label9;
    TXPComboBox* XPComboBox3;  // 永久, 当日
    TXPCheckBox* XPCheckBox8;  // 如果
    TXPEdit* XPEdit14;
    TXPUpDown* XPUpDown14;
    TLabel* Label40;
    TXPCheckBox* XPCheckBox3;  // 并重新下单
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TXPPriceEdit* XPPriceEdit3;  // stop-loss
    TXPPriceEdit* XPPriceEdit4;  // floating stop
    TXPPriceEdit* XPPriceEdit5;  // take-profit
    TXPUpDown* XPUpDownP3;
    TXPUpDown* XPUpDownP4;
    TXPUpDown* XPUpDownP5;
    TXPButton* XPButton1;  // 确定
    TXPButton* XPButton2;  // 取消
    TXPButton* XPButton3;  // 高级 / 简化
    TLabel* Label46;       // 查看帮助
    TLabel* Label15;
    TLabel* Label16;
    TBevel* Bevel4;

protected:
    void WndProc(TMessage& message) override;

private:
    std::string PriceText(double value) const;
    TXPPriceEdit* FieldOfSpin(TObject* spin) const;
    bool Full() const;
    bool reopening = false;  // the contract list drops down again with a group's codes
};

// Shows the dialog modally as the openers do: the main window's modal flags
// are set while it shows. Returns the modal result.
TModalResult RunConditionOrderDialog(TSetConditionOrderDlg& dialog);

// The web page the dialogs' 查看帮助 opens: usersetting.ini [Trade] key, else
// the built-in address.
std::string AutoOrderHelpAddress(const char* key, const char* builtIn);
