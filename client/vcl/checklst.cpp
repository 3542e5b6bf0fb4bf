/*
 * Gives each item of an owner-drawn list box a check state and an enabled flag. These live in
 * states_, parallel to the items: WndProc keeps the two in step by following the list box
 * messages, and At fills any shortfall with defaults. User input runs from WndProc to Toggle,
 * which ends in OnClickCheck, while states set by code stop at State and its repaint.
 */
#include "vcl/checklst.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"

#include <algorithm>
#include <stdexcept>

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner)
{
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(16);
}

void TCheckListBox::CreateParams(TCreateParams& p)
{
    TListBox::CreateParams(p);
    // Always drawn here: the boxes are part of each item.
    p.Style &= ~LBS_OWNERDRAWVARIABLE;
    p.Style |= LBS_OWNERDRAWFIXED;
}

void TCheckListBox::CreateWnd()
{
    // Items kept before the window come back one by one (each add below
    // makes room for its state); their states are then put back.
    std::vector<ItemState> kept = states_;
    // Without this, the adds during CreateWnd would insert new entries among the old ones and push
    // them out of place.
    states_.clear();
    TListBox::CreateWnd();
    for (size_t i = 0; i < kept.size() && i < states_.size(); ++i) states_[i] = kept[i];
}

TCheckListBox::ItemState& TCheckListBox::At(int index)
{
    int n = Items->GetCount();
    if (index < 0 || index >= n) throw std::out_of_range("TCheckListBox: index out of range");
    // Growing may move the vector, so a reference from an earlier call must not be kept across a
    // change in the item count. It also means that the const getters, which cast const away, can
    // enlarge states_.
    if (int(states_.size()) < n) states_.resize(size_t(n));
    return states_[size_t(index)];
}

TCheckBoxState TCheckListBox::State(int index) const { return const_cast<TCheckListBox*>(this)->At(index).state; }

void TCheckListBox::State(int index, TCheckBoxState state)
{
    At(index).state = state;
    if (HandleAllocated()) {
        TRect r = ItemRect(index);
        // No erase is needed, as DrawItem fills the whole item rectangle.
        InvalidateRect(GetHandle(), &r, FALSE);
    }
}

bool TCheckListBox::ItemEnabled(int index) const { return const_cast<TCheckListBox*>(this)->At(index).enabled; }

void TCheckListBox::ItemEnabled(int index, bool on)
{
    At(index).enabled = on;
    if (HandleAllocated()) {
        TRect r = ItemRect(index);
        InvalidateRect(GetHandle(), &r, FALSE);
    }
}

void TCheckListBox::Toggle(int index)
{
    ItemState& s = At(index);
    if (!s.enabled) return;
    switch (s.state) {
    case cbUnchecked: s.state = cbChecked; break;
    case cbChecked: s.state = allowGrayed_ ? cbGrayed : cbUnchecked; break;
    // Code can set grayed even when allowGrayed_ is false; a click then leads back to unchecked.
    case cbGrayed: s.state = cbUnchecked; break;
    }
    // The value is already stored; this call is for the repaint.
    State(index, s.state);
    // Raised last, when the new state can be read and s is no longer used, since a handler may
    // change the items.
    if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state)
{
    bool selected = state.Contains(odSelected);
    Canvas->Brush->SetColor(selected ? clHighlight : color_);
    Canvas->FillRect(rect);
    // An empty list can still be asked to draw, with index -1; the background is then all there
    // is.
    if (index < 0 || index >= Items->GetCount()) return;
    const ItemState& s = At(index);
    // The box: a 13-pixel square with a dark frame, white inside (grey
    // when grayed or disabled) and a tick when checked.
    int top = rect.top + (rect.Height() - 13) / 2;
    // In an item 16 high the box starts (16 - 13) / 2 = 1 pixel down. It ends before x 15 and the
    // text starts at 18.
    TRect box(rect.left + 2, top, rect.left + 15, top + 13);
    Canvas->Brush->SetColor(s.state == cbGrayed || !s.enabled ? clBtnFace : clWhite);
    Canvas->FillRect(box);
    Canvas->Brush->SetColor(clBtnShadow);
    Canvas->FrameRect(box);
    if (s.state != cbUnchecked) {
        Canvas->Pen->SetColor(s.state == cbGrayed || !s.enabled ? clGray : clBlack);
        // Three strokes, each a pixel lower, make the tick thick.
        for (int k = 0; k < 3; ++k) {
            Canvas->MoveTo(box.left + 3, box.top + 5 + k);
            Canvas->LineTo(box.left + 5, box.top + 7 + k);
            Canvas->LineTo(box.left + 10, box.top + 2 + k);
        }
    }
    // The frame left the shadow colour in the brush, which would otherwise show behind the text.
    Canvas->Brush->SetColor(selected ? clHighlight : color_);
    Canvas->Font->Assign(*Font);
    if (selected) Canvas->Font->SetColor(clHighlightText);
    else if (!s.enabled) Canvas->Font->SetColor(clGrayText);
    Canvas->TextOut(rect.left + kBoxColumn + 2, rect.top + (rect.Height() - Canvas->TextHeight("Wg")) / 2,
                    Items->Get(index));
}

void TCheckListBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        TListBox::WndProc(m);
        // The base class runs first because its result is the index where the item landed, which a
        // sorted list chooses itself; a negative result is a failure and adds nothing.
        if (m.Result >= 0 && m.Result <= LRESULT(states_.size())) states_.insert(states_.begin() + m.Result, ItemState{});
        return;
    case LB_DELETESTRING:
        TListBox::WndProc(m);
        if (m.Result >= 0 && size_t(m.WParam) < states_.size()) states_.erase(states_.begin() + int(m.WParam));
        return;
    case LB_RESETCONTENT:
        TListBox::WndProc(m);
        states_.clear();
        return;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, so both messages must toggle.
    case WM_LBUTTONDBLCLK: {
        TListBox::WndProc(m);
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        int i = ItemAtPos(TPoint(x, y), true);
        if (i >= 0 && x < kBoxColumn + 2) Toggle(i);
        return;
    }
    case WM_CHAR:
        if (m.WParam == ' ') {
            int i = GetItemIndex();
            if (i >= 0) Toggle(i);
            m.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TListBox::WndProc(m);
}
