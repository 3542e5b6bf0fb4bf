// The pre-trading check list: after a login, before any automatic order may
// fire, the trade panel's page Panel21 lists every opening-trigger order,
// every stop entry of the positions and every active condition order; the
// user deletes single entries or all of them and confirms with 确认, which
// alone arms the automatic orders. Rows name their entries through a side
// table (item data = its index + 1; 0 a separator row), so no index limits
// what a row can name.
#pragma once
#include "vcl/comctrls.h"
#include "vcl/vcl.h"

#include <cstdint>
#include <functional>
#include <vector>

class TTradePanel;
class TListItem;
struct STKPTR;

// Whether any automatic order would need checking: a condition order that
// is neither parked nor paused, an order kept by the program (status 'p'),
// or a position with stop entries.
bool HasAutoOrders();

// What the list needs of the rooms beside and above it (the main window
// installs them); each left empty does nothing.
struct CheckListHooks {
    // The opening-trigger orders: their file, the order list, record 3005,
    // and the sending of those due (null: every exchange that is open).
    std::function<void()> savePendingOrders;
    std::function<void()> refillOrderList;
    std::function<void()> logPendingOrders;
    std::function<void(const char* exchange)> sendPendingOrders;
    // The stop columns of a position row.
    std::function<void(int32_t row)> updateStopColumns;
    // Shows the instrument in the active view (chart or quote list).
    std::function<void(const STKPTR& stock)> showContract;
    // The book changed (charts reload their trade marks).
    std::function<void()> bookChanged;
};

class TAutoOrderCheckList {
public:
    // Gives the page its columns and caption and binds its handlers.
    explicit TAutoOrderCheckList(TTradePanel& panel);
    // Unbinds the handlers: the controls outlive the list.
    ~TAutoOrderCheckList();
    TAutoOrderCheckList(const TAutoOrderCheckList&) = delete;
    TAutoOrderCheckList& operator=(const TAutoOrderCheckList&) = delete;

    void FillAutoOrderCheckList();
    void XPButton50Click(TObject* Sender = nullptr);  // 确认
    void XPButton51Click(TObject* Sender = nullptr);  // 全部删除
    void XPListView5MouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    void XPListView5ContextPopup(TObject* Sender, TPoint point, bool& handled);
    void XPListView5SelectItem(TObject* Sender, TListItem* item, bool selected);
    void XPListView5CustomDrawItem(TCustomListView* Sender, TListItem* item, TCustomDrawState state, bool& defaultDraw);

    // Deletes the entry a row names; false when it names none (a separator,
    // or an entry that is no longer there).
    bool DeleteRow(TListItem* item);

    CheckListHooks hooks;

private:
    enum Kind { kPending = 1, kStop = 2, kCondition = 3 };
    struct Entry {
        Kind kind;
        int32_t index;  // order, position or condition-order row
        int32_t sub;    // entry of the position's stop list
    };
    const Entry* EntryOf(const TListItem* item) const;
    void AddRow(const Entry* entry, const char* caption, const char* code, int32_t volume, const char* condition);
    TTradePanel& panel;
    std::vector<Entry> entries;
};
