// Class library standard controls over the standard windows of controls.h:
// buttons, check boxes, radio buttons, edits, memos, list boxes, combo boxes,
// scroll bars, group boxes, and the label (a control that paints itself).
#pragma once
#include "vcl/controls.h"
#include "vcl/strings.h"

// ---- Items of list controls -----------------------------------------------------

// The items of a list box or combo box: each operation is the control's
// window message; before the window exists they are kept and handed over
// when it is made.
class TControlItems : public TStrings {
public:
    // A list box and a combo box use different message numbers for the same operation, so the
    // control hands over its own set and the item code serves both. All nine fields are UINT, so
    // two numbers swapped in an initialiser still compile.
    struct Messages {
        UINT add, insert, remove, reset, count, getText, getTextLen, getData, setData;
    };
    // The message table is copied, so a temporary will do. The owner is kept as a plain pointer
    // and must stay alive as long as the items are used.
    TControlItems(TControl* owner, const Messages& m) : owner_(owner), m_(m) {}
    int GetCount() const override;
    AnsiString Get(int index) const override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const AnsiString& s) override;
    // The inherited Add inserts at the end and returns the old count. A control that sorts its own
    // items may place the text elsewhere, so adding has its own message, and callers must use the
    // returned index, as the inherited AddObject does when it attaches the object.
    int Add(const AnsiString& s) override;
    // Put is not overridden here, so changing a text runs the inherited version: read the object,
    // delete the item, insert the new text, attach the object again. The control sees a removal
    // and an insertion, not an edit.
    void Delete(int index) override;
    void Clear() override;
    // The window now exists: kept items go to it.
    void Flush();

private:
    HWND Window() const;
    TControl* owner_;
    Messages m_;
    // A new TStringList is unsorted, and an unsorted one keeps repeated texts and the order in
    // which they were put in.
    TStringList pending_;
};

// ---- Buttons ------------------------------------------------------------------------

class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* owner);
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    // Check boxes and radio buttons inherit this answer as well, so they claim Enter just as a
    // push button does.
    bool WantsKey(WORD key) const override { return key == VK_RETURN_KEY; }
    // The same value as the Win32 VK_RETURN. WantsKey may use it before this line because member
    // function bodies are compiled with the whole class known.
    static constexpr WORD VK_RETURN_KEY = 0x0D;
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner);
    // Sets the form's ModalResult (when non-zero), then OnClick.
    void Click() override;
    bool GetDefault() const { return default_; }
    void SetDefault(bool d);
    bool GetCancel() const { return cancel_; }
    // Only the flag changes; no style or message goes to the window, so the call works the same
    // before and after the window is made.
    void SetCancel(bool c) { cancel_ = c; }
    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }
    void WndProc(TMessage& message) override;

    // The accessors are fixed as template arguments. A derived class that merely hides SetDefault
    // with its own version does not change what assigning to Default calls.
    Property<TButton, bool, &TButton::GetDefault, &TButton::SetDefault> Default{this};
    Property<TButton, bool, &TButton::GetCancel, &TButton::SetCancel> Cancel{this};
    Property<TButton, TModalResult, &TButton::GetModalResult, &TButton::SetModalResult> ModalResult{this};

protected:
    void CreateParams(TCreateParams& params) override;

private:
    bool default_ = false;
    bool cancel_ = false;
    // Starting at 0 means that a plain button leaves the form's ModalResult alone when clicked.
    TModalResult modalResult_ = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* owner);
    bool GetChecked() const;
    // Changing the check by code runs OnClick, as the class library does.
    void SetChecked(bool c);
    TCheckBoxState GetState() const { return GetChecked() ? cbChecked : cbUnchecked; }
    // State is a two-way view of the check: anything other than cbChecked, cbGrayed included,
    // unchecks the box, and GetState answers only cbChecked or cbUnchecked.
    void SetState(TCheckBoxState s) { SetChecked(s == cbChecked); }
    void WndProc(TMessage& message) override;

    Property<TCheckBox, bool, &TCheckBox::GetChecked, &TCheckBox::SetChecked> Checked{this};
    Property<TCheckBox, TCheckBoxState, &TCheckBox::GetState, &TCheckBox::SetState> State{this};

protected:
    void CreateParams(TCreateParams& params) override;
    // A Win32 button window starts unchecked and no window style says otherwise, so a check set
    // before the window exists can only be applied once it has been created.
    void CreateWnd() override;
    bool checked_ = false;
};

class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* owner);
    bool GetChecked() const;
    // Checking one unchecks its siblings and runs OnClick.
    void SetChecked(bool c);
    void WndProc(TMessage& message) override;

    Property<TRadioButton, bool, &TRadioButton::GetChecked, &TRadioButton::SetChecked> Checked{this};

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool checked_ = false;
};

// In Win32 a group box is one of the BUTTON styles, yet this class derives from TWinControl
// directly and so does not inherit the claim on Enter made by TButtonControl.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
};

// ---- Edits ------------------------------------------------------------------------------

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);

    // GBK bytes (0: no limit).
    int GetMaxLength() const { return maxLength_; }
    // A Chinese character takes two bytes in GBK, so a limit of 10 holds ten ASCII letters or five
    // Chinese characters.
    void SetMaxLength(int n);
    char GetPasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    // Only digits may be typed (the edit style of numeric fields).
    bool GetNumbersOnly() const { return numbersOnly_; }
    // The Win32 style filters typing alone: pasted text or text set by code can still hold other
    // characters, so parse the text with that in mind. A minus sign or decimal point is not a
    // digit and cannot be typed either.
    void SetNumbersOnly(bool n);
    // Byte positions in the GBK text.
    int GetSelStart() const;
    // With two Chinese characters followed by "ab", the letter a is at position 4, not 2. A
    // position between the two bytes of one character would split it.
    void SetSelStart(int s);
    int GetSelLength() const;
    // The length counts from SelStart, so choose the start first and the length second.
    void SetSelLength(int n);
    AnsiString GetSelText() const;
    void SetSelText(AnsiString s);
    void SelectAll();
    void Clear() { SetText(AnsiString()); }
    void WndProc(TMessage& message) override;

    Property<TCustomEdit, int, &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength> MaxLength{this};
    Property<TCustomEdit, char, &TCustomEdit::GetPasswordChar, &TCustomEdit::SetPasswordChar> PasswordChar{this};
    Property<TCustomEdit, bool, &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly> ReadOnly{this};
    Property<TCustomEdit, bool, &TCustomEdit::GetNumbersOnly, &TCustomEdit::SetNumbersOnly> NumbersOnly{this};
    Property<TCustomEdit, int, &TCustomEdit::GetSelStart, &TCustomEdit::SetSelStart> SelStart{this};
    Property<TCustomEdit, int, &TCustomEdit::GetSelLength, &TCustomEdit::SetSelLength> SelLength{this};
    StringProperty<TCustomEdit, &TCustomEdit::GetSelText, &TCustomEdit::SetSelText> SelText{this};
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    int maxLength_ = 0;
    // 0 shows the text as it is; any other value is the character drawn in place of each one
    // typed.
    char passwordChar_ = 0;
    bool readOnly_ = false;
    bool numbersOnly_ = false;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    // The pointer is fixed for the life of the memo. To replace the content, assign to the list it
    // points to, with Assign or Text, rather than to Lines itself.
    TStrings* const Lines;
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    // Only stored. Scroll bars of an edit are window styles, so choose them before the window is
    // made.
    void SetScrollBars(TScrollStyle s) { scrollBars_ = s; }
    bool GetWantReturns() const { return wantReturns_; }
    void SetWantReturns(bool w) { wantReturns_ = w; }

    Property<TMemo, TScrollStyle, &TMemo::GetScrollBars, &TMemo::SetScrollBars> ScrollBars{this};
    Property<TMemo, bool, &TMemo::GetWantReturns, &TMemo::SetWantReturns> WantReturns{this};

protected:
    void CreateParams(TCreateParams& params) override;
    // This replaces the inherited answer rather than adding to it: with WantReturns off, the memo
    // claims no key here. The flag is read at each call, so a change counts from the next key on.
    bool WantsKey(WORD key) const override { return key == 0x0D && wantReturns_; }

private:
    TScrollStyle scrollBars_ = ssNone;
    bool wantReturns_ = true;
};

// ---- Lists -------------------------------------------------------------------------------

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
// The order matters: each value is the bit number of the matching Win32 ODS_ flag. odFocused is 4
// and ODS_FOCUS is 0x10, which is 1 << 4; odComboBoxEdit is 12 and ODS_COMBOBOXEDIT is 0x1000. The
// two reserved names hold places 10 and 11, without which the last value would shift.
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive,
                           odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit };
typedef Set<TOwnerDrawStateItem> TOwnerDrawState;
// An event with no handler is an empty std::function, and calling that throws, so test it before
// the call.
typedef std::function<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)> TDrawItemEvent;

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;
    TStrings* const Items;

    int GetItemIndex() const;
    void SetItemIndex(int i);
    int GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int h);
    TListBoxStyle GetStyle() const { return style_; }
    // This setter and those of MultiSelect, ExtendedSelect and Sorted below only store their
    // value. Win32 takes all four as list box styles at creation, so set them before the window is
    // made.
    void SetStyle(TListBoxStyle s) { style_ = s; }
    bool GetMultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool m) { multiSelect_ = m; }
    bool GetExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool e) { extendedSelect_ = e; }
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool s) { sorted_ = s; }
    // Above 0: items run down the list and on into that many columns
    // across the client width (set before the window is made).
    int GetColumns() const { return columns_; }
    void SetColumns(int c);
    int GetSelCount() const;
    // Property needs a setter even for a value that can only be read. This one ignores its
    // argument, so assigning to SelCount compiles and changes nothing.
    void SetSelCountNone(int) {}
    int GetTopIndex() const;
    void SetTopIndex(int i);
    bool Selected(int index) const;
    // A Property carries no index, so the flag of an item is a pair of overloads, one to read and
    // one to write, like Strings and Objects of TStrings.
    void Selected(int index, bool on);
    TRect ItemRect(int index) const;
    // The item at a point of the client area, -1 when none (existing only).
    int ItemAtPos(const TPoint& p, bool existing) const;
    void Clear() { Items->Clear(); }
    void WndProc(TMessage& message) override;

    Property<TListBox, int, &TListBox::GetItemIndex, &TListBox::SetItemIndex> ItemIndex{this};
    Property<TListBox, int, &TListBox::GetItemHeight, &TListBox::SetItemHeight> ItemHeight{this};
    Property<TListBox, TListBoxStyle, &TListBox::GetStyle, &TListBox::SetStyle> Style{this};
    Property<TListBox, bool, &TListBox::GetMultiSelect, &TListBox::SetMultiSelect> MultiSelect{this};
    Property<TListBox, bool, &TListBox::GetExtendedSelect, &TListBox::SetExtendedSelect> ExtendedSelect{this};
    Property<TListBox, bool, &TListBox::GetSorted, &TListBox::SetSorted> Sorted{this};
    Property<TListBox, int, &TListBox::GetColumns, &TListBox::SetColumns> Columns{this};
    Property<TListBox, int, &TListBox::GetSelCount, &TListBox::SetSelCountNone> SelCount{this};
    Property<TListBox, int, &TListBox::GetTopIndex, &TListBox::SetTopIndex> TopIndex{this};
    // OnDrawItem passes no canvas, so a handler draws on this one. Its Control argument is a plain
    // TWinControl, so the handler must cast it or already know the list box to get here.
    TCanvas* const Canvas;
    TDrawItemEvent OnDrawItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    // Owner drawing: the default fills the item and draws its text.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);

private:
    int itemHeight_ = 13;
    TListBoxStyle style_ = lbStandard;
    bool multiSelect_ = false;
    // Starts true while multiSelect_ starts false, so turning on MultiSelect alone leaves both
    // flags set.
    bool extendedSelect_ = true;
    bool sorted_ = false;
    int columns_ = 0;
    // -1 stands for no item, as in the Win32 list box messages; 0 would be the first item.
    int pendingIndex_ = -1;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    TStrings* const Items;

    int GetItemIndex() const;
    void SetItemIndex(int i);
    TComboBoxStyle GetStyle() const { return style_; }
    // Only stored, as is Sorted. Both correspond to combo box styles that Win32 fixes at creation,
    // so set them first.
    void SetStyle(TComboBoxStyle s) { style_ = s; }
    int GetMaxLength() const { return maxLength_; }
    // The limit concerns the edit field; a csDropDownList combo box has none, so there it
    // restricts nothing.
    void SetMaxLength(int n);
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool s) { sorted_ = s; }
    int GetDropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int n) { dropDownCount_ = n; }
    bool GetDroppedDown() const;
    void SetDroppedDown(bool d);
    void Clear() { Items->Clear(); }
    void WndProc(TMessage& message) override;

    Property<TComboBox, int, &TComboBox::GetItemIndex, &TComboBox::SetItemIndex> ItemIndex{this};
    Property<TComboBox, TComboBoxStyle, &TComboBox::GetStyle, &TComboBox::SetStyle> Style{this};
    Property<TComboBox, int, &TComboBox::GetMaxLength, &TComboBox::SetMaxLength> MaxLength{this};
    Property<TComboBox, bool, &TComboBox::GetSorted, &TComboBox::SetSorted> Sorted{this};
    Property<TComboBox, int, &TComboBox::GetDropDownCount, &TComboBox::SetDropDownCount> DropDownCount{this};
    Property<TComboBox, bool, &TComboBox::GetDroppedDown, &TComboBox::SetDroppedDown> DroppedDown{this};
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    TComboBoxStyle style_ = csDropDown;
    int maxLength_ = 0;
    bool sorted_ = false;
    int dropDownCount_ = 8;
    int pendingIndex_ = -1;
};

// ---- Scroll bar --------------------------------------------------------------------------

enum TScrollBarKind { sbHorizontal, sbVertical };
// The order is that of the Win32 SB_ codes, from SB_LINEUP at 0 to SB_ENDSCROLL at 8, so keep it
// when adding a value.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
// ScrollPos is a reference: a handler that assigns to it changes the position in the caller's
// hands.
typedef std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)> TScrollEvent;

class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);
    int GetPosition() const { return position_; }
    void SetPosition(int p);
    int GetMin() const { return min_; }
    // Position and range travel together through SetParams. To move from 0..100 to 200..300,
    // setting Min first calls SetParams(0, 200, 100), a range upside down for a moment; one call
    // of SetParams(200, 200, 300) avoids that step.
    void SetMin(int m) { SetParams(position_, m, max_); }
    int GetMax() const { return max_; }
    void SetMax(int m) { SetParams(position_, min_, m); }
    int GetPageSize() const { return pageSize_; }
    // In Win32 the page gives the thumb its size and also shortens its travel: with a range of 0
    // to 100 and a page of 10, the last position the thumb can reach is 100 - 10 + 1 = 91.
    void SetPageSize(int p);
    int GetSmallChange() const { return smallChange_; }
    void SetSmallChange(int s) { smallChange_ = s; }
    int GetLargeChange() const { return largeChange_; }
    void SetLargeChange(int l) { largeChange_ = l; }
    TScrollBarKind GetKind() const { return kind_; }
    // Only stored. The direction of a scroll bar window is a creation style, so set it before the
    // window is made.
    void SetKind(TScrollBarKind k) { kind_ = k; }
    void SetParams(int position, int min, int max);
    void WndProc(TMessage& message) override;

    Property<TScrollBar, int, &TScrollBar::GetPosition, &TScrollBar::SetPosition> Position{this};
    Property<TScrollBar, int, &TScrollBar::GetMin, &TScrollBar::SetMin> Min{this};
    Property<TScrollBar, int, &TScrollBar::GetMax, &TScrollBar::SetMax> Max{this};
    Property<TScrollBar, int, &TScrollBar::GetPageSize, &TScrollBar::SetPageSize> PageSize{this};
    Property<TScrollBar, int, &TScrollBar::GetSmallChange, &TScrollBar::SetSmallChange> SmallChange{this};
    Property<TScrollBar, int, &TScrollBar::GetLargeChange, &TScrollBar::SetLargeChange> LargeChange{this};
    Property<TScrollBar, TScrollBarKind, &TScrollBar::GetKind, &TScrollBar::SetKind> Kind{this};
    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void Push();
    // SetLargeChange leaves pageSize_ alone, so a bar that should page by its visible amount needs
    // both values set.
    int position_ = 0, min_ = 0, max_ = 100, pageSize_ = 0, smallChange_ = 1, largeChange_ = 1;
    TScrollBarKind kind_ = sbHorizontal;
};

// ---- Label -------------------------------------------------------------------------------

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text that paints itself; AutoSize makes it as large as its text.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    void SetText(AnsiString t) override;
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool t);
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);
    TAlignment GetAlignment() const { return alignment_; }
    // TAlignment counts left, right, centre, while the Win32 DT_ flags are left 0, centre 1, right
    // 2. Map the value for drawing; a cast would swap right and centre.
    void SetAlignment(TAlignment a);
    TTextLayout GetLayout() const { return layout_; }
    // The layout shows only when the label is taller than its text, so with AutoSize on it makes
    // no visible difference.
    void SetLayout(TTextLayout l);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w);

    Property<TLabel, bool, &TLabel::GetTransparent, &TLabel::SetTransparent> Transparent{this};
    Property<TLabel, bool, &TLabel::GetAutoSize, &TLabel::SetAutoSize> AutoSize{this};
    Property<TLabel, TAlignment, &TLabel::GetAlignment, &TLabel::SetAlignment> Alignment{this};
    Property<TLabel, TTextLayout, &TLabel::GetLayout, &TLabel::SetLayout> Layout{this};
    Property<TLabel, bool, &TLabel::GetWordWrap, &TLabel::SetWordWrap> WordWrap{this};

protected:
    void Paint() override;
    void FontChanged() override;
    void CreateWnd() override;

private:
    // The size of an AutoSize label follows from its text, font and wrapping, so a change to any
    // of these can make the present bounds wrong.
    void AdjustBounds();
    bool transparent_ = false;
    // On from the start, so code that wants a fixed size must turn it off.
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
};
