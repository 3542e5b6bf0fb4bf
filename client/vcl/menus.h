// Class library menus: TMenuItem (a tree of items), TMainMenu (a form's menu
// bar) and TPopupMenu (a context menu), over the system layer's menus.
//
// An item's tree lives in class objects; the system menu handles behind
// them are made and filled when first asked for (Handle, showing) and follow
// every later change at once, item by item, so an OnClick that changes a
// sub-menu while it opens shows the new items. A sub-menu about to open runs the OnClick of the item
// that holds it; a chosen item runs its OnClick from the WM_COMMAND the
// system posts, that is after Popup has returned.
//
// Items belong to their parent item: freeing an item frees its children and
// takes it out of its parent; Delete and Remove only take an item out.
#pragma once
#include "platform/windows/menu.h"
#include "vcl/controls.h"

class TMenu;
class TCustomForm;

// A key with shift bits, as menu items show and match them.
typedef WORD TShortCut;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);
// "Ctrl+Shift+F5", "Alt+X", "Del" ...; empty for none.
AnsiString ShortCutToText(TShortCut shortCut);

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment { paLeft, paRight, paCenter };

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    // ---- the tree ----
    int GetCount() const { return int(items_.size()); }
    TMenuItem* GetItem(int index) const;  // throws std::out_of_range
    TMenuItem* GetParent() const { return parent_; }
    // Appends; an item that has a parent is taken from it first.
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Take the item out without freeing it.
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees every child.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    // The child of that caption ("&" marks ignored), or null.
    TMenuItem* Find(const AnsiString& caption) const;
    bool IsLine() const { return caption_ == "-"; }
    int GetMenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    void SetMenuIndex(int index);
    // The menu whose tree this item belongs to, or null.
    TMenu* GetMenu() const;

    // ---- state ----
    AnsiString GetCaption() const { return caption_; }
    void SetCaption(AnsiString c);
    bool GetChecked() const { return checked_; }
    // Checking a radio item unchecks the radio items of its group among
    // its siblings.
    void SetChecked(bool c);
    bool GetRadioItem() const { return radioItem_; }
    void SetRadioItem(bool r);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int g);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool v);
    bool GetDefault() const { return default_; }
    void SetDefault(bool d);
    TMenuBreak GetBreak() const { return break_; }
    void SetBreak(TMenuBreak b);
    TShortCut GetShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut s);
    AnsiString GetHint() const { return hint_; }
    void SetHint(AnsiString h) { hint_ = std::move(h); }
    // The id of the item's WM_COMMAND, unique in the program.
    UINT GetCommand() const { return command_; }
    // The pop-up menu of the item's children (made when first asked for).
    HMENU GetHandle();

    // Runs OnClick (the user chose the item, or its sub-menu opens).
    virtual void Click();

    // Items[i], Count.
    class ItemList {
    public:
        explicit ItemList(TMenuItem* o) : o_(o) {}
        TMenuItem* operator[](int i) const { return o_->GetItem(i); }

    private:
        TMenuItem* o_;
    };
    ItemList Items{this};
    void SetNone(int) {}
    void SetNoCommand(UINT) {}
    void SetNoHandle(HMENU) {}
    HMENU GetHandleProp() const { return const_cast<TMenuItem*>(this)->GetHandle(); }
    Property<TMenuItem, int, &TMenuItem::GetCount, &TMenuItem::SetNone> Count{this};
    Property<TMenuItem, int, &TMenuItem::GetMenuIndex, &TMenuItem::SetMenuIndex> MenuIndex{this};
    Property<TMenuItem, UINT, &TMenuItem::GetCommand, &TMenuItem::SetNoCommand> Command{this};
    Property<TMenuItem, HMENU, &TMenuItem::GetHandleProp, &TMenuItem::SetNoHandle> Handle{this};
    StringProperty<TMenuItem, &TMenuItem::GetCaption, &TMenuItem::SetCaption> Caption{this};
    Property<TMenuItem, bool, &TMenuItem::GetChecked, &TMenuItem::SetChecked> Checked{this};
    Property<TMenuItem, bool, &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem> RadioItem{this};
    Property<TMenuItem, int, &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex> GroupIndex{this};
    Property<TMenuItem, bool, &TMenuItem::GetEnabled, &TMenuItem::SetEnabled> Enabled{this};
    Property<TMenuItem, bool, &TMenuItem::GetVisible, &TMenuItem::SetVisible> Visible{this};
    Property<TMenuItem, bool, &TMenuItem::GetDefault, &TMenuItem::SetDefault> Default{this};
    Property<TMenuItem, TMenuBreak, &TMenuItem::GetBreak, &TMenuItem::SetBreak> Break{this};
    Property<TMenuItem, TShortCut, &TMenuItem::GetShortCut, &TMenuItem::SetShortCut> ShortCut{this};
    StringProperty<TMenuItem, &TMenuItem::GetHint, &TMenuItem::SetHint> Hint{this};

    TNotifyEvent OnClick;

private:
    friend class TMenu;
    // The system menu behind the children follows every change of the tree
    // item by item once it has been filled; a menu made for a sub-menu is
    // filled when first handed out or shown.
    bool Live() const;
    int PositionOf(const TMenuItem* child) const;  // among the visible children
    static void Describe(TMenuItem* child, MENUITEMINFOA& info, std::string& text);
    void Show(TMenuItem* child, int position, bool insert);
    void Update(TMenuItem* child, bool visibilityChanged);
    void Notify();
    void Fill();
    void Refresh(bool deep);
    HMENU RawHandle();  // made when missing, not filled
    void Changed();  // this item's look changed: its parent's menu follows
    void TurnSiblingsOff();
    void ReleaseHandle();
    TMenuItem* FindCommand(UINT command);
    TMenuItem* FindHandle(HMENU handle);
    bool FindShortCut(TShortCut s);

    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // set on the root item of a menu
    std::vector<TMenuItem*> items_;
    AnsiString caption_;
    AnsiString hint_;
    bool checked_ = false;
    bool radioItem_ = false;
    int groupIndex_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    TMenuBreak break_ = mbNone;
    TShortCut shortCut_ = 0;
    UINT command_ = 0;
    HMENU handle_ = nullptr;
    bool stale_ = false;
    bool freeing_ = false;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    // The root item, whose children are the menu's items.
    TMenuItem* const Items;
    HMENU GetHandle() { return Items->GetHandle(); }
    // Runs the OnClick of the item with the command; false when it is not
    // one of this menu's.
    bool DispatchCommand(UINT command);
    // A sub-menu of this menu opens: its item's OnClick runs first.
    bool DispatchPopup(HMENU submenu);
    // The visible, enabled item with the shortcut runs its OnClick.
    bool IsShortCut(WORD key, TShiftState shift);
    TMenuItem* FindItem(UINT command);

protected:
    friend class TMenuItem;
    // The item tree changed.
    virtual void MenuChanged() {}
    virtual bool IsBar() const { return false; }
};

// A form's menu bar (TCustomForm::Menu).
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
    ~TMainMenu() override;
    // The form showing the bar, set by the form.
    void SetWindow(HWND hwnd);

protected:
    void MenuChanged() override;
    bool IsBar() const override { return true; }

private:
    HWND window_ = nullptr;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    // OnPopup, then shows the menu at a screen point and waits until it
    // closes; the chosen item's OnClick runs after this returns.
    virtual void Popup(int x, int y);

    bool GetAutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool a) { autoPopup_ = a; }
    TPopupAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment a) { alignment_ = a; }
    TComponent* GetPopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c) { popupComponent_ = c; }

    // Right-clicks on a control with this menu open it.
    Property<TPopupMenu, bool, &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup> AutoPopup{this};
    Property<TPopupMenu, TPopupAlignment, &TPopupMenu::GetAlignment, &TPopupMenu::SetAlignment> Alignment{this};
    Property<TPopupMenu, TComponent*, &TPopupMenu::GetPopupComponent, &TPopupMenu::SetPopupComponent>
        PopupComponent{this};

    TNotifyEvent OnPopup;

private:
    bool autoPopup_ = true;
    TPopupAlignment alignment_ = paLeft;
    TComponent* popupComponent_ = nullptr;
};

// Whether a key press is the shortcut of a menu item reachable from the
// control (the pop-up menus of it and its parents, then its form's menu
// bar); the item's OnClick has run when it is.
bool DispatchMenuShortCut(TControl* control, WORD key, TShiftState shift);
