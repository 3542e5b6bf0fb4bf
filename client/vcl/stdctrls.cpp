// Standard controls of the class library.
#include "vcl/stdctrls.h"
#include "vcl/control_lines.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "vcl/forms.h"

#include <algorithm>
#include <stdexcept>

// ---- TControlItems ----

HWND TControlItems::Window() const { return owner_->HandleAllocated() ? owner_->GetHandle() : nullptr; }

// The items live in pending_ while the owner has no window and in the window itself afterwards.
// The methods here ask Window() first and pick the store, so no call has to update both.
int TControlItems::GetCount() const
{
    HWND h = Window();
    return h ? int(SendMessageA(h, m_.count, 0, 0)) : pending_.GetCount();
}

AnsiString TControlItems::Get(int index) const
{
    HWND h = Window();
    if (!h) return pending_.Get(index);
    CheckIndex(index);
    LRESULT n = SendMessageA(h, m_.getTextLen, WPARAM(index), 0);
    if (n < 0) return AnsiString();
    // The length leaves out the terminating zero that the window writes, hence the extra byte:
    // "abc" gives n = 3 and a buffer of 4. The resize then cuts it to the 3 characters copied, or
    // to nothing when the copy reports an error as a negative number.
    std::string buf(size_t(n) + 1, '\0');
    LRESULT got = SendMessageA(h, m_.getText, WPARAM(index), LPARAM(buf.data()));
    buf.resize(size_t(std::max<LRESULT>(got, 0)));
    return AnsiString(buf);
}

TObject* TControlItems::GetObject(int index) const
{
    HWND h = Window();
    if (!h) return pending_.GetObject(index);
    CheckIndex(index);
    return reinterpret_cast<TObject*>(SendMessageA(h, m_.getData, WPARAM(index), 0));
}

void TControlItems::PutObject(int index, TObject* object)
{
    HWND h = Window();
    if (!h) {
        pending_.PutObject(index, object);
        return;
    }
    CheckIndex(index);
    SendMessageA(h, m_.setData, WPARAM(index), reinterpret_cast<LPARAM>(object));
}

// The position is kept as given even in a sorted control, because the insert messages of list and
// combo boxes do not sort; the add messages do.
void TControlItems::Insert(int index, const AnsiString& s)
{
    HWND h = Window();
    if (!h) {
        pending_.Insert(index, s);
        return;
    }
    CheckIndex(index, true);
    SendMessageA(h, m_.insert, WPARAM(index), LPARAM(s.c_str()));
}

int TControlItems::Add(const AnsiString& s)
{
    HWND h = Window();
    if (!h) return pending_.Add(s);
    // In a sorted control the returned index is where the string landed, not necessarily the last
    // row; a negative one means the add failed.
    return int(SendMessageA(h, m_.add, 0, LPARAM(s.c_str())));
}

void TControlItems::Delete(int index)
{
    HWND h = Window();
    if (!h) {
        pending_.Delete(index);
        return;
    }
    CheckIndex(index);
    SendMessageA(h, m_.remove, WPARAM(index), 0);
}

void TControlItems::Clear()
{
    HWND h = Window();
    if (!h) pending_.Clear();
    else SendMessageA(h, m_.reset, 0, 0);
}

// Moves the strings and objects gathered before the window existed into it; the list and combo
// boxes call this from CreateWnd. The object is attached at the index the add returned, not at i,
// because sorting may place the string elsewhere: "b" then "a" puts the second string at 0, not 1.
// Emptying pending_ at the end keeps a second call from adding the rows twice.
void TControlItems::Flush()
{
    HWND h = Window();
    if (!h) return;
    for (int i = 0; i < pending_.GetCount(); ++i) {
        LRESULT at = SendMessageA(h, m_.add, 0, LPARAM(pending_.Get(i).c_str()));
        if (at >= 0) SendMessageA(h, m_.setData, WPARAM(at), reinterpret_cast<LPARAM>(pending_.GetObject(i)));
    }
    pending_.Clear();
}

// ---- Buttons ----

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner)
{
    // A click reaches these controls as BN_CLICKED, which WndProc turns into Click(); another
    // click from the mouse release would run the handlers twice.
    clickOnMouseUp_ = false;
    SetTabStop(true);
}

void TButtonControl::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_BUTTON;
    p.Style |= WS_TABSTOP;
}

// A button window reports to its parent, and CN_COMMAND is that report handed back to the control.
// The notification code is in the high word of WParam; codes other than a click go on to the base
// class.
void TButtonControl::WndProc(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(uintptr_t(m.WParam)) == BN_CLICKED) {
        Click();
        return;
    }
    TWinControl::WndProc(m);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::CreateParams(TCreateParams& p)
{
    TButtonControl::CreateParams(p);
    p.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool d)
{
    if (d == default_) return;
    default_ = d;
    // An existing window changes its style in place, with TRUE asking for a redraw; a window made
    // later gets it from CreateParams.
    if (HandleAllocated()) SendMessageA(GetHandle(), BM_SETSTYLE, d ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click()
{
    // The form's result is set before the base Click, so code run by the click can still replace
    // it. With mrNone the form is left alone.
    if (modalResult_ != mrNone)
        if (TCustomForm* form = GetParentForm()) form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

void TButton::WndProc(TMessage& m)
{
    switch (m.Msg) {
    // Return belongs to the default button and Escape to the cancel button. Result is set only
    // when this button took the key, so the sender can tell whether to go on looking.
    case CM_DIALOGKEY: {
        WORD key = WORD(m.WParam);
        bool mine = (key == VK_RETURN && default_) || (key == VK_ESCAPE && cancel_);
        if (mine && visible_ && enabled_ && CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    case WM_KEYDOWN:
        // Return on a focused button presses it.
        if (m.WParam == VK_RETURN) {
            // DoKeyDown sees the key first and may refuse it or change the variable, so Click runs
            // only if it is still Return afterwards. The message ends here either way.
            WORD key = VK_RETURN;
            if (DoKeyDown(key, KeyboardShiftState()) && key == VK_RETURN) Click();
            m.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TButtonControl::WndProc(m);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::CreateParams(TCreateParams& p)
{
    TButtonControl::CreateParams(p);
    p.Style |= BS_AUTOCHECKBOX;
}

void TCheckBox::CreateWnd()
{
    TButtonControl::CreateWnd();
    // A new button window starts unchecked, so the state set before it existed has to be sent to
    // it.
    SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::GetChecked() const
{
    if (handle_) return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

// BM_SETCHECK sends no BN_CLICKED, so Click is called here to give a change from code the same
// event as one by the user. Setting the present state again does nothing, which also stops a
// handler that sets the same value from recursing.
void TCheckBox::SetChecked(bool c)
{
    if (c == GetChecked()) return;
    checked_ = c;
    if (handle_) SendMessageA(handle_, BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0);
    Click();
}

void TCheckBox::WndProc(TMessage& m)
{
    // An automatic check box has already flipped itself when it sends BN_CLICKED. The new state is
    // copied before the base class calls Click, so checked_ is current while the handlers run.
    if (m.Msg == CN_COMMAND && HIWORD(uintptr_t(m.WParam)) == BN_CLICKED) checked_ = GetChecked();
    TButtonControl::WndProc(m);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::CreateParams(TCreateParams& p)
{
    TButtonControl::CreateParams(p);
    p.Style |= BS_AUTORADIOBUTTON;
}

void TRadioButton::CreateWnd()
{
    TButtonControl::CreateWnd();
    SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TRadioButton::GetChecked() const
{
    if (handle_) return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

// Checking a button unchecks the parent's other radio buttons, since BM_SETCHECK affects only the
// window it is sent to. With A checked, B.SetChecked(true) stores and sends B's state, then calls
// A.SetChecked(false), which returns before its own loop and Click, and finally raises one Click
// for B.
void TRadioButton::SetChecked(bool c)
{
    if (c == GetChecked()) return;
    checked_ = c;
    if (handle_) SendMessageA(handle_, BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!c) return;
    if (TWinControl* p = GetParent())
        for (int i = 0; i < p->ControlCount(); ++i)
            if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this) r->SetChecked(false);
    Click();
}

void TRadioButton::WndProc(TMessage& m)
{
    // On a user's click Windows itself clears the other automatic radio buttons of the group, so
    // their checked_ copies are read back too. A stale copy would show up as a second checked
    // button if CreateWnd restored from it.
    if (m.Msg == CN_COMMAND && HIWORD(uintptr_t(m.WParam)) == BN_CLICKED) {
        checked_ = GetChecked();
        if (TWinControl* p = GetParent())
            for (int i = 0; i < p->ControlCount(); ++i)
                if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this) r->checked_ = r->GetChecked();
    }
    TButtonControl::WndProc(m);
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 105); }

// Windows draws a group box as a kind of button, but deriving from TWinControl directly leaves out
// the tab stop and click handling of TButtonControl.
void TGroupBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_BUTTON;
    p.Style |= BS_GROUPBOX;
}

// ---- Edits ----

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner)
{
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
}

void TCustomEdit::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_EDIT;
    p.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
    if (passwordChar_) p.Style |= ES_PASSWORD;
    if (readOnly_) p.Style |= ES_READONLY;
    if (numbersOnly_) p.Style |= ES_NUMBER;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    // The limit is not a window style, so it has to be sent to each new window. Zero asks an edit
    // control for its largest limit.
    SendMessageA(handle_, EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomEdit::SetMaxLength(int n)
{
    maxLength_ = std::max(n, 0);
    if (handle_) SendMessageA(handle_, EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomEdit::SetPasswordChar(char c)
{
    passwordChar_ = c;
    if (handle_) SendMessageA(handle_, EM_SETPASSWORDCHAR, WPARAM(static_cast<unsigned char>(c)), 0);
}

void TCustomEdit::SetReadOnly(bool r)
{
    readOnly_ = r;
    if (handle_) SendMessageA(handle_, EM_SETREADONLY, r, 0);
}

void TCustomEdit::SetNumbersOnly(bool n)
{
    numbersOnly_ = n;
    if (!handle_) return;
    LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
    // This style has no message of its own, so its bit is changed in the live window and the other
    // bits are written back as read.
    SetWindowLongPtrA(handle_, GWL_STYLE, n ? (style | ES_NUMBER) : (style & ~LONG_PTR(ES_NUMBER)));
}

int TCustomEdit::GetSelStart() const
{
    DWORD s = 0, e = 0;
    // The offsets come back through the pointers because the packed return value has only 16 bits
    // for each.
    if (handle_) SendMessageA(handle_, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    return int(s);
}

int TCustomEdit::GetSelLength() const
{
    DWORD s = 0, e = 0;
    if (handle_) SendMessageA(handle_, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    return int(e - s);
}

// Start and end are set alike, which drops the selection, so the start must be set before the
// length: SetSelStart(2) and then SetSelLength(3) select from offset 2 up to, but not including,
// 5.
void TCustomEdit::SetSelStart(int s)
{
    if (HWND h = WindowForChange()) SendMessageA(h, EM_SETSEL, WPARAM(s), LPARAM(s));
}

void TCustomEdit::SetSelLength(int n)
{
    int s = GetSelStart();
    if (HWND h = WindowForChange()) SendMessageA(h, EM_SETSEL, WPARAM(s), LPARAM(s + n));
}

AnsiString TCustomEdit::GetSelText() const
{
    // The edit counts offsets from 0 and SubString from 1: a selection from 2 to 5 becomes
    // SubString(3, 3).
    return GetText().SubString(GetSelStart() + 1, GetSelLength());
}

void TCustomEdit::SetSelText(AnsiString s)
{
    // TRUE lets the user undo the replacement.
    if (HWND h = WindowForChange()) SendMessageA(h, EM_REPLACESEL, TRUE, LPARAM(s.c_str()));
}

void TCustomEdit::SelectAll()
{
    if (HWND h = WindowForChange()) SendMessageA(h, EM_SETSEL, 0, -1);
}

void TCustomEdit::WndProc(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(uintptr_t(m.WParam)) == EN_CHANGE) {
        if (OnChange) OnChange(this);
        return;
    }
    TWinControl::WndProc(m);
}

// Nothing is cached: counting, reading and editing lines each split the control's current text
// again, so typed changes are seen at once. The price is that a loop over Get splits the whole
// text for each line.
int TControlLines::GetCount() const { return int(Split().size()); }

AnsiString TControlLines::Get(int index) const
{
    auto lines = Split();
    if (index < 0 || index >= int(lines.size())) throw std::out_of_range("List index out of bounds");
    return lines[size_t(index)];
}

void TControlLines::Put(int index, const AnsiString& s)
{
    auto lines = Split();
    CheckIndex(index);
    lines[size_t(index)] = s;
    Join(lines);
}

// As in Put and Delete, the change is made on a copy of the lines after the index check, and Join
// then writes the whole text back.
void TControlLines::Insert(int index, const AnsiString& s)
{
    auto lines = Split();
    CheckIndex(index, true);
    lines.insert(lines.begin() + index, s);
    Join(lines);
}

void TControlLines::Delete(int index)
{
    auto lines = Split();
    CheckIndex(index);
    lines.erase(lines.begin() + index);
    Join(lines);
}

void TControlLines::Clear() { control_->SetText(AnsiString()); }

std::vector<AnsiString> TControlLines::Split() const
{
    TStringList l;
    l.SetText(control_->GetText());
    std::vector<AnsiString> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.Get(i));
    return out;
}

void TControlLines::Join(const std::vector<AnsiString>& lines)
{
    AnsiString t;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between lines only: "a" and "b" become "a\r\nb" in a memo, with none at the
        // end.
        if (i) t += lineBreak_;
        t += lines[i];
    }
    control_->SetText(t);
}

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), Lines(new TControlLines(this, "\r\n")) { SetBounds(0, 0, 185, 89); }

TMemo::~TMemo() { delete Lines; }

void TMemo::CreateParams(TCreateParams& p)
{
    TCustomEdit::CreateParams(p);
    // With ES_AUTOHSCROLL a multi-line edit scrolls sideways instead of wrapping, so the flag the
    // base class has just added is taken out again; the order of the two steps matters.
    p.Style &= ~ES_AUTOHSCROLL;
    p.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (wantReturns_) p.Style |= ES_WANTRETURN;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.Style |= WS_HSCROLL;
}

// ---- List box ----

namespace {
// Entries are matched to the fields by position, so both tables must keep the same order: add,
// insert, delete, reset, count, text, text length, get data, set data.
const TControlItems::Messages kListMessages{LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                            LB_GETTEXT,    LB_GETTEXTLEN,   LB_GETITEMDATA,  LB_SETITEMDATA};
const TControlItems::Messages kComboMessages{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                             CB_GETCOUNT,   CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_GETITEMDATA,
                                             CB_SETITEMDATA};
// A list box's items: replacing an item's text keeps the selection, so a
// list whose rows are rewritten in place (measured speeds, states) does not
// lose the user's choice.
class TListBoxItems : public TControlItems {
public:
    explicit TListBoxItems(TControl* owner) : TControlItems(owner, kListMessages), owner_(owner) {}
    void Put(int index, const AnsiString& s) override
    {
        if (!owner_->HandleAllocated()) {
            TControlItems::Put(index, s);
            return;
        }
        CheckIndex(index);
        HWND h = owner_->GetHandle();
        // The selection is read before the base class rewrites the row and put back afterwards.
        // LB_SETSEL works only in multi-select lists and LB_SETCURSEL only in single-select ones,
        // hence the two ways: the first restores this row's own flag, the second the current
        // index, or nothing if no row was selected.
        const bool multi = (GetWindowLongA(h, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        const LRESULT current = SendMessageA(h, LB_GETCURSEL, 0, 0);
        const bool itemSelected = SendMessageA(h, LB_GETSEL, WPARAM(index), 0) > 0;
        TControlItems::Put(index, s);
        if (multi) {
            if (itemSelected) SendMessageA(h, LB_SETSEL, TRUE, LPARAM(index));
        } else if (current >= 0) {
            SendMessageA(h, LB_SETCURSEL, WPARAM(current), 0);
        }
    }

private:
    TControl* owner_;
};
}  // namespace

TListBox::TListBox(TComponent* owner) : TWinControl(owner), Items(new TListBoxItems(this)), Canvas(new TCanvas)
{
    color_ = clWindow;
    clickOnMouseUp_ = false;
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox()
{
    Canvas->SetHandle(nullptr);
    delete Canvas;
    delete Items;
}

void TListBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_LISTBOX;
    // Without LBS_NOTIFY the window would not report LBN_SELCHANGE, which WndProc turns into
    // Click. LBS_HASSTRINGS makes an owner-drawn list keep its strings as well, so that Items can
    // read them back.
    p.Style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (sorted_) p.Style |= LBS_SORT;
    if (columns_ > 0) p.Style |= LBS_MULTICOLUMN;
    if (multiSelect_) p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (style_ == lbOwnerDrawFixed) p.Style |= LBS_OWNERDRAWFIXED;
    if (style_ == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::SetColumns(int c)
{
    columns_ = std::max(0, c);
    // A client width of 120 with 3 columns gives columns of 40 pixels; the lower bound of 1 covers
    // a list narrower than its column count.
    if (handle_ && columns_ > 0) SendMessageA(handle_, LB_SETCOLUMNWIDTH, WPARAM(std::max(1, GetClientWidth() / columns_)), 0);
}

void TListBox::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
    if (columns_ > 0) SendMessageA(handle_, LB_SETCOLUMNWIDTH, WPARAM(std::max(1, GetClientWidth() / columns_)), 0);
    // The rows must be in the window before a remembered index is applied, as an empty list has
    // nothing to select. SetItemIndex then resets pendingIndex_, since the window holds the
    // selection from there on.
    static_cast<TControlItems*>(Items)->Flush();
    if (pendingIndex_ >= 0) SetItemIndex(pendingIndex_);
}

int TListBox::GetItemIndex() const
{
    if (!handle_) return pendingIndex_;
    return int(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int i)
{
    if (!handle_) {
        pendingIndex_ = i;
        return;
    }
    pendingIndex_ = -1;
    // In a multi-select list, row -1 stands for all rows: everything is deselected first and then
    // row i alone is selected. A negative i clears the selection in both kinds of list.
    if (multiSelect_) {
        SendMessageA(handle_, LB_SETSEL, FALSE, -1);
        if (i >= 0) SendMessageA(handle_, LB_SETSEL, TRUE, i);
    } else {
        SendMessageA(handle_, LB_SETCURSEL, WPARAM(i), 0);
    }
}

void TListBox::SetItemHeight(int h)
{
    if (h <= 0) return;
    itemHeight_ = h;
    if (handle_) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(h, 0));
}

int TListBox::GetSelCount() const
{
    if (!handle_) return 0;
    // LB_GETSELCOUNT reports an error for a single-select list, so the count is taken from the
    // current index there.
    if (!multiSelect_) return GetItemIndex() >= 0 ? 1 : 0;
    return int(SendMessageA(handle_, LB_GETSELCOUNT, 0, 0));
}

int TListBox::GetTopIndex() const { return handle_ ? int(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0)) : 0; }

void TListBox::SetTopIndex(int i)
{
    if (HWND h = WindowForChange()) SendMessageA(h, LB_SETTOPINDEX, WPARAM(i), 0);
}

bool TListBox::Selected(int index) const
{
    return handle_ && SendMessageA(handle_, LB_GETSEL, WPARAM(index), 0) > 0;
}

// In a single-select list, turning a row off clears the selection only if that row holds it;
// another selected row stays selected.
void TListBox::Selected(int index, bool on)
{
    HWND h = WindowForChange();
    if (!h) return;
    if (multiSelect_) SendMessageA(h, LB_SETSEL, on, index);
    else if (on) SendMessageA(h, LB_SETCURSEL, WPARAM(index), 0);
    else if (GetItemIndex() == index) SendMessageA(h, LB_SETCURSEL, WPARAM(-1), 0);
}

TRect TListBox::ItemRect(int index) const
{
    RECT r{0, 0, 0, 0};
    if (handle_) SendMessageA(handle_, LB_GETITEMRECT, WPARAM(index), LPARAM(&r));
    return TRect(r);
}

int TListBox::ItemAtPos(const TPoint& p, bool existing) const
{
    if (!handle_) return -1;
    // The low word of the answer is the nearest row, and a non-zero high word says that the point
    // lies outside the list. Such a point gives -1 when existing is set, and otherwise the row
    // after the nearest one: 4 becomes 5.
    LRESULT r = SendMessageA(handle_, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    if (HIWORD(uintptr_t(r)) != 0) return existing ? -1 : int(LOWORD(uintptr_t(r))) + 1;
    return LOWORD(uintptr_t(r));
}

void TListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state)
{
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    Canvas->Brush->SetColor(state.Contains(odSelected) ? clHighlight : color_);
    Canvas->Font->Assign(*font_);
    if (state.Contains(odSelected)) Canvas->Font->SetColor(clHighlightText);
    Canvas->FillRect(rect);
    // An empty list with the focus is drawn with item -1, so the index is checked before its text
    // is fetched.
    if (index >= 0 && index < Items->GetCount()) Canvas->TextOut(rect.left + 2, rect.top, Items->Get(index));
}

void TListBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND:
        if (HIWORD(uintptr_t(m.WParam)) == LBN_SELCHANGE) Click();
        return;
    case CN_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        TOwnerDrawState state;
        if (di->itemState & ODS_SELECTED) state << odSelected;
        if (di->itemState & ODS_GRAYED) state << odGrayed;
        if (di->itemState & ODS_DISABLED) state << odDisabled;
        if (di->itemState & ODS_CHECKED) state << odChecked;
        if (di->itemState & ODS_FOCUS) state << odFocused;
        Canvas->SetHandle(di->hDC);
        Canvas->Font->Assign(*font_);
        // The same canvas serves row after row, so a fresh brush drops any style a handler left
        // behind before the colour is set.
        Canvas->Brush->Assign(TBrush());
        Canvas->Brush->SetColor(color_);
        DrawItem(int(di->itemID), TRect(di->rcItem), state);
        // The context is lent for this message only, so the canvas must not hold it afterwards.
        Canvas->SetHandle(nullptr);
        m.Result = 1;
        return;
    }
    default: break;
    }
    TWinControl::WndProc(m);
}

// ---- Combo box ----

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), Items(new TControlItems(this, kComboMessages))
{
    color_ = clWindow;
    clickOnMouseUp_ = false;
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() { delete Items; }

void TComboBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_COMBOBOX;
    p.Style |= WS_TABSTOP | WS_VSCROLL | (style_ == csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
    if (sorted_) p.Style |= CBS_SORT;
}

void TComboBox::CreateWnd()
{
    TWinControl::CreateWnd();
    // Flush comes first because the remembered index refers to these rows. A maxLength_ of zero is
    // not sent, which leaves the new window its own limit.
    static_cast<TControlItems*>(Items)->Flush();
    if (maxLength_) SendMessageA(handle_, CB_LIMITTEXT, WPARAM(maxLength_), 0);
    if (pendingIndex_ >= 0) SetItemIndex(pendingIndex_);
}

int TComboBox::GetItemIndex() const
{
    return handle_ ? int(SendMessageA(handle_, CB_GETCURSEL, 0, 0)) : pendingIndex_;
}

void TComboBox::SetItemIndex(int i)
{
    if (!handle_) {
        pendingIndex_ = i;
        return;
    }
    pendingIndex_ = -1;
    SendMessageA(handle_, CB_SETCURSEL, WPARAM(i), 0);
}

void TComboBox::SetMaxLength(int n)
{
    maxLength_ = std::max(n, 0);
    if (handle_) SendMessageA(handle_, CB_LIMITTEXT, WPARAM(maxLength_), 0);
}

bool TComboBox::GetDroppedDown() const { return handle_ && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0); }

void TComboBox::SetDroppedDown(bool d)
{
    if (handle_) SendMessageA(handle_, CB_SHOWDROPDOWN, d, 0);
}

void TComboBox::WndProc(TMessage& m)
{
    if (m.Msg == CN_COMMAND) {
        switch (HIWORD(uintptr_t(m.WParam))) {
        // Picking a row raises Click, OnSelect and OnChange in that order, while typing raises
        // OnChange alone.
        case CBN_SELCHANGE:
            Click();
            if (OnSelect) OnSelect(this);
            if (OnChange) OnChange(this);
            break;
        case CBN_EDITCHANGE:
            if (OnChange) OnChange(this);
            break;
        case CBN_DROPDOWN:
            if (OnDropDown) OnDropDown(this);
            break;
        default: break;
        }
        return;
    }
    TWinControl::WndProc(m);
}

// ---- Scroll bar ----

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 121, 17);
}

void TScrollBar::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_SCROLLBAR;
    if (kind_ == sbVertical) p.Style |= SBS_VERT;
}

void TScrollBar::CreateWnd()
{
    TWinControl::CreateWnd();
    Push();
}

// Range, page and position go in one message, so the window never judges the new position by an
// old range.
void TScrollBar::Push()
{
    if (!handle_) return;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, min_, max_, UINT(pageSize_), position_, 0};
    SendMessageA(handle_, SBM_SETSCROLLINFO, TRUE, LPARAM(&si));
}

// The highest position is max - page + 1: a range of 0 to 100 with a page of 10 ends at 91, so a
// request for 95 becomes 91. Without a page it is max itself. It is never below min, which
// std::clamp requires.
void TScrollBar::SetParams(int position, int min, int max)
{
    if (max < min) throw std::invalid_argument("Scroll bar property out of range");
    int top = pageSize_ > 0 ? std::max(min, max - pageSize_ + 1) : max;
    position = std::clamp(position, min, top);
    // This has to be worked out before position_ is overwritten. OnChange runs last, when fields
    // and window agree, and a request clamped back to the old position raises no event.
    bool changed = position != position_;
    min_ = min;
    max_ = max;
    position_ = position;
    Push();
    if (changed && OnChange) OnChange(this);
}

void TScrollBar::SetPosition(int p) { SetParams(p, min_, max_); }

// The page can be at most the whole range, 101 for 0 to 100. SetParams then pulls the position in:
// growing the page from 10 to 20 moves position 91 to 81.
void TScrollBar::SetPageSize(int p)
{
    pageSize_ = std::clamp(p, 0, std::max(0, max_ - min_ + 1));
    SetParams(position_, min_, max_);
}

void TScrollBar::WndProc(TMessage& m)
{
    if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
        int code = LOWORD(uintptr_t(m.WParam));
        int pos = position_;
        TScrollCode sc;
        switch (code) {
        case SB_LINEUP: sc = scLineUp; pos -= smallChange_; break;
        case SB_LINEDOWN: sc = scLineDown; pos += smallChange_; break;
        case SB_PAGEUP: sc = scPageUp; pos -= largeChange_; break;
        case SB_PAGEDOWN: sc = scPageDown; pos += largeChange_; break;
        // The message carries the thumb position in 16 bits; the cast to SHORT keeps negative
        // positions negative.
        case SB_THUMBPOSITION: sc = scPosition; pos = SHORT(HIWORD(uintptr_t(m.WParam))); break;
        case SB_THUMBTRACK: sc = scTrack; pos = SHORT(HIWORD(uintptr_t(m.WParam))); break;
        case SB_TOP: sc = scTop; pos = min_; break;
        case SB_BOTTOM: sc = scBottom; pos = max_; break;
        default: sc = scEndScroll; break;
        }
        // The position passed here is not yet clamped. With a range of 0 to 100, a page of 10 and
        // a small change of 1, a line down at 91 passes 92; SetPosition then returns it to 91
        // without an OnChange.
        if (OnScroll) OnScroll(this, sc, pos);
        SetPosition(pos);
        return;
    }
    TWinControl::WndProc(m);
    if ((m.Msg == SBM_SETSCROLLINFO || m.Msg == SBM_SETPOS || m.Msg == SBM_SETRANGE) && handle_) {
        // Code that set the window's bar directly (SetScrollInfo) moved it:
        // the properties follow, without events.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        // The query goes straight to the underlying window procedure instead of through this
        // WndProc again. The base class has handled the message by now, so the answer holds the
        // new values.
        if (CallWindowProcA(defProc_ ? defProc_ : DefWindowProcA, handle_, SBM_GETSCROLLINFO, 0, LPARAM(&si))) {
            min_ = si.nMin;
            max_ = si.nMax;
            pageSize_ = int(si.nPage);
            position_ = si.nPos;
        }
    }
}

// ---- Label ----

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner)
{
    clickOnMouseUp_ = true;
    SetBounds(0, 0, 65, 17);
}

void TLabel::CreateWnd()
{
    TGraphicControl::CreateWnd();
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (!autoSize_ || wordWrap_) return;
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    TCanvas c;
    c.SetHandle(dc);
    c.Font->Assign(*font_);
    TStringList lines;
    lines.SetText(text_.empty() ? AnsiString(" ") : text_);
    int w = 0, h = 0;
    for (int i = 0; i < lines.GetCount(); ++i) {
        TSize s = c.TextExtent(lines.Get(i).empty() ? AnsiString(" ") : lines.Get(i));
        w = std::max(w, int(s.cx));
        h += s.cy;
    }
    c.SetHandle(nullptr);
    DeleteDC(dc);
    // The space measured for an empty label was only there to keep one line of height.
    if (text_.empty()) w = 0;
    SetBounds(left_, top_, w, h);
}

void TLabel::SetText(AnsiString t)
{
    TGraphicControl::SetText(std::move(t));
    AdjustBounds();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TLabel::SetTransparent(bool t)
{
    transparent_ = t;
    Invalidate();
}

void TLabel::SetAutoSize(bool a)
{
    autoSize_ = a;
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout l)
{
    layout_ = l;
    Invalidate();
}

void TLabel::SetWordWrap(bool w)
{
    wordWrap_ = w;
    Invalidate();
}

void TLabel::Paint()
{
    TCanvas* c = Canvas;
    if (transparent_) {
        PaintParentBackground();
    } else {
        c->Brush->SetColor(color_);
        c->FillRect(GetClientRect());
    }
    // A clear brush keeps TextOut from filling a box behind the letters, which would cover the
    // parent's background on a transparent label.
    c->Brush->SetStyle(bsClear);
    c->Font->Assign(*font_);
    if (!enabled_) c->Font->SetColor(clGrayText);
    TStringList lines;
    lines.SetText(text_);
    // One height serves all lines, so blank ones keep their place and the total is a plain
    // product.
    int lineHeight = c->TextHeight("Wg");
    int total = lineHeight * lines.GetCount();
    // With a height of 40 and two lines of 13, the total is 26: centred text starts at 7 and
    // bottom text at 14. Text taller than the label gets a negative start in both cases.
    int y = layout_ == tlCenter ? (height_ - total) / 2 : layout_ == tlBottom ? height_ - total : 0;
    for (int i = 0; i < lines.GetCount(); ++i, y += lineHeight) {
        AnsiString s = lines.Get(i);
        int w = c->TextWidth(s);
        int x = alignment_ == taCenter ? (width_ - w) / 2 : alignment_ == taRightJustify ? width_ - w : 0;
        c->TextOut(x, y, s);
    }
}
