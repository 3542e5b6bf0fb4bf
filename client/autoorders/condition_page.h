// The condition-order page of the trade panel: the live orders (tab 0) with
// 修改, 删除, 立即下单 and 暂停 / 启用, the history of fired orders (tab 1)
// with 全部删除, and the 条件单 button of the order panels that starts a new
// order. The list shows rows from the highest array index down (newest at
// the top); each live item's data is its row.
#pragma once
#include <cstdint>

class TTradePanel;
class TObject;
class TListItem;
class TPanel;
class TXPButton;
class TImageList;
class TSetConditionOrderDlg;

class TConditionOrderPage {
public:
    // Builds the page's panel and buttons on the panel's condition-order
    // block and binds its handlers.
    explicit TConditionOrderPage(TTradePanel& panel);
    ~TConditionOrderPage();
    TConditionOrderPage(const TConditionOrderPage&) = delete;
    TConditionOrderPage& operator=(const TConditionOrderPage&) = delete;

    void XPTabControl4Change(TObject* Sender = nullptr);
    void XPTabControl4Resize(TObject* Sender = nullptr);
    void PanelConditionOrderResize(TObject* Sender = nullptr);
    void Button6Click(TObject* Sender = nullptr);       // 修改
    void Button5Click(TObject* Sender = nullptr);       // 删除 / 全部删除
    void XPButton29Click(TObject* Sender = nullptr);    // 立即下单
    void XPButtonCOPauseClick(TObject* Sender = nullptr);  // 暂停 / 启用
    void XPListViewConditionOrderSelectItem(TListItem* item, bool selected);
    void XPButton128Click(TObject* Sender = nullptr);   // 条件单

    TPanel* PanelConditionOrder;
    TXPButton* Button6;
    TXPButton* Button5;
    TXPButton* XPButton29;
    TXPButton* XPButtonCOPause;
    // The items' pictures: 0 an armed order, 1 a paused one.
    TImageList* ImageListCO;
    // The dialog while it shows (null otherwise).
    TSetConditionOrderDlg* OpenDialog = nullptr;

private:
    TTradePanel& panel;
    // The live row of a list item; -1 for none or a row outside the array.
    int32_t RowOf(TListItem* item) const;
    void FillHistory();
};
