// The commodity picker ("选择商品"): one instrument picked from the tree of
// blocks and the chosen block's instrument list, with up to three rows of
// radio buttons (coordinates, data item, spread type) that the caller reads
// after OK. While a picker is published as the open one, an instrument
// chosen in the keyboard wizard goes straight into it and closes it with OK.
#pragma once
#include "marketdata/stkptr.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/vcl.h"

class TSmartKB;

class TSelStockDlg : public TForm {
public:
    // layout: 1 overlay on the K-line chart, 2 spread or ratio chart, 3
    // overlay on the intraday chart, anything else none of the rows.
    TSelStockDlg(TComponent* owner, int blockId, int layout);

    TXPTreeView* XPTreeView1;
    TXPListBox* ListBox1;
    TLabel* Label4;  // the hint line
    TXPButton* Button1;  // 确定
    TXPButton* Button2;  // 取消
    // The three rows, each on a panel of its own so that its buttons form
    // one group.
    TPanel* Panel1;  // 坐标
    TPanel* Panel2;  // 数据项
    TPanel* Panel3;  // 类型
    TXPRadioButton* RadioButton1;  // 绝对坐标
    TXPRadioButton* RadioButton2;  // 相对坐标
    TXPRadioButton* RadioButton3;  // 开盘价
    TXPRadioButton* RadioButton4;  // 最高价
    TXPRadioButton* RadioButton5;  // 最低价
    TXPRadioButton* RadioButton6;  // 收盘价
    TXPRadioButton* RadioButton7;  // 差价（D1 - D2）
    TXPRadioButton* RadioButton8;  // 比价（D1 / D2）
    TXPRadioButton* RadioButton9;  // 差价及比价

    void FillMarketTree(int blockId);
    void SelectStock(const STKPTR& stock);
    void XPTreeView1Change(TObject* sender, TTreeNode* node);
    void ListBox1Click(TObject* sender);
    void Button1Click(TObject* sender);

    // Cleared to all-zero fields when the tree is filled.
    STKPTR chosen;
};

// The picker being shown, or null; set by its callers around the modal
// display (the spread chart's picker is never published).
extern TSelStockDlg* OpenStockPicker;

// Shows the picker modally as the open one, with the program's modal-dialog
// flag set, and withdraws it afterwards.
TModalResult ShowPublishedPicker(TSelStockDlg* picker);

// The keyboard wizard's instrument choice handed to the open picker: its
// chosen instrument is set and its OK handler run. False (nothing done)
// when no picker is open or the wizard chose no instrument.
bool GiveWizardChoiceToPicker(const TSmartKB& wizard);
bool GiveStockToPicker(const STKPTR& stock);
