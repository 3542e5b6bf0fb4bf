// The class library's check list box: a list box whose items each carry a
// check box (unchecked, checked or grayed) drawn at their left. A click on
// the box, or the space bar on the focused item, turns the state over and
// raises OnClickCheck; states set by code raise nothing. Item states follow
// their items when others are inserted or deleted.
#pragma once
#include "vcl/stdctrls.h"

#include <vector>

class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* owner);

    bool Checked(int index) const { return State(index) == cbChecked; }
    void Checked(int index, bool on) { State(index, on ? cbChecked : cbUnchecked); }
    TCheckBoxState State(int index) const;
    void State(int index, TCheckBoxState state);
    bool ItemEnabled(int index) const;
    void ItemEnabled(int index, bool on);
    // A user's click goes round through grayed as well.
    bool GetAllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool a) { allowGrayed_ = a; }
    void WndProc(TMessage& message) override;

    Property<TCheckListBox, bool, &TCheckListBox::GetAllowGrayed, &TCheckListBox::SetAllowGrayed> AllowGrayed{this};
    TNotifyEvent OnClickCheck;

    // Width of the check-box column at the left of each item.
    static constexpr int kBoxColumn = 16;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;

private:
    struct ItemState {
        TCheckBoxState state = cbUnchecked;
        bool enabled = true;
    };
    ItemState& At(int index);
    void Toggle(int index);
    std::vector<ItemState> states_;
    bool allowGrayed_ = false;
};
