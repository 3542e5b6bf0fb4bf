// Menu items, main menus and pop-up menus of the class library.
#include "vcl/menus.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "vcl/forms.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace {

// Command ids of items: the low word of WM_COMMAND, unique among live items.
std::unordered_map<UINT, TMenuItem*> g_commands;
// Runs from 1 to 0xFFFF and wraps back to 1. 0 is kept out, as it means that an item has no
// command.
UINT g_nextCommand = 1;

// Hands out the next free id and records the item under it. The ids must fit the 16-bit low word
// of WM_COMMAND, so after a wrap those still held by live items are skipped. Returns 0 when all
// 65535 are taken.
UINT NewCommand(TMenuItem* item)
{
    for (UINT tries = 0; tries < 0xFFFF; ++tries) {
        UINT c = g_nextCommand;
        // 1 gives 2, and 65535 % 65535 + 1 gives 1, so the counter never lands on 0.
        g_nextCommand = g_nextCommand % 0xFFFF + 1;
        if (!g_commands.count(c)) {
            g_commands[c] = item;
            return c;
        }
    }
    return 0;
}

// The live pop-up menus and the window their menus report to.
std::set<TPopupMenu*> g_popupMenus;
HWND g_popupWindow = nullptr;

// Window procedure behind all pop-up menus. It doesn't know which menu a message is for, so it
// offers the id or handle to each live one until one claims it.
LRESULT PopupListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        // Walks a copy, because an OnClick may create or free pop-up menus and so change the set.
        // The count check skips those freed since the copy was made.
        for (TPopupMenu* p : std::set<TPopupMenu*>(g_popupMenus))
            if (g_popupMenus.count(p) && p->DispatchCommand(LOWORD(uintptr_t(wParam)))) return 0;
        return 0;
    case WM_INITMENUPOPUP:
        for (TPopupMenu* p : std::set<TPopupMenu*>(g_popupMenus))
            if (g_popupMenus.count(p) && p->DispatchPopup(reinterpret_cast<HMENU>(wParam))) return 0;
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Makes the message-only window on first use and again if it has been destroyed. Returns null when
// it can't be created, which Popup checks.
HWND PopupWindow()
{
    if (g_popupWindow && IsWindow(g_popupWindow)) return g_popupWindow;
    // The class is registered once per process; a failed attempt leaves this false, so the next
    // call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PopupListProc;
        wc.lpszClassName = "TPUtilWindow";
        registered = RegisterClassExA(&wc) != 0;
    }
    g_popupWindow = CreateWindowExA(0, "TPUtilWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return g_popupWindow;
}

// Display names for keys that ShortCutToText can't derive from the key code itself.
struct KeyName {
    WORD key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},  {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},      {VK_HOME, "Home"},   {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},   {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

}  // namespace

// ---- Shortcuts ----

TShortCut ShortCut(WORD key, TShiftState shift)
{
    // The high byte belongs to the shift bits, so a key code above 0xFF can't be packed. Ctrl with
    // 'C' (0x43) gives 0x4043.
    if (key & 0xFF00) return 0;
    TShortCut s = key;
    if (shift.Contains(ssShift)) s |= scShift;
    if (shift.Contains(ssCtrl)) s |= scCtrl;
    if (shift.Contains(ssAlt)) s |= scAlt;
    return s;
}

// The reverse of ShortCut: 0x4043 gives key 0x43 and a shift state holding just ssCtrl. Whatever
// the caller's shift held before is replaced.
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift)
{
    key = shortCut & 0xFF;
    shift = TShiftState();
    if (shortCut & scShift) shift << ssShift;
    if (shortCut & scCtrl) shift << ssCtrl;
    if (shortCut & scAlt) shift << ssAlt;
}

// Puts the modifiers in the fixed order Shift, Ctrl, Alt. 0x6074 has the Shift and Ctrl bits and
// key 0x74; 0x74 - VK_F1 (0x70) + 1 is 5, so the text is "Shift+Ctrl+F5".
AnsiString ShortCutToText(TShortCut shortCut)
{
    WORD key = shortCut & 0xFF;
    std::string name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) name = std::string(1, char(key));
    else if (key >= VK_F1 && key <= VK_F24) name = "F" + std::to_string(key - VK_F1 + 1);
    else
        for (const KeyName& k : kKeyNames)
            if (k.key == key) name = k.name;
    // A key without a name gives no text at all, even when shift bits are set.
    if (name.empty()) return AnsiString();
    std::string text;
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return AnsiString(text + name);
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { command_ = NewCommand(this); }

// Leaves the parent first, while the parent can still work out this item's position, then frees
// the children and last the system menu. freeing_ is set up front so that the children's removals
// don't update a menu that is about to go.
TMenuItem::~TMenuItem()
{
    freeing_ = true;
    if (parent_) parent_->Remove(this);
    Clear();
    ReleaseHandle();
    if (command_) g_commands.erase(command_);
}

TMenuItem* TMenuItem::GetItem(int index) const
{
    if (index < 0 || index >= int(items_.size())) throw std::out_of_range("Menu index out of range");
    return items_[size_t(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(int(items_.size()), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
    // An item with menu_ set is the root of a menu, owned by that TMenu, and can't become a child.
    if (!item || item == this || item->menu_) return;
    // Walks up from this item: if the new child is one of its ancestors, the tree would become a
    // loop and the parent walks would never end.
    for (TMenuItem* a = this; a; a = a->parent_)
        if (a == item) throw std::invalid_argument("A menu item cannot hold itself");
    if (item->parent_) item->parent_->Remove(item);
    // Clamped after the removal above, which shortens the list when the item was already here.
    // With A, B, C, Insert(3, A) leaves two items, clamps to 2 and gives B, C, A.
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // A menu not filled yet needs nothing here; Fill will pick the item up from items_.
    if (Live() && item->visible_) Show(item, PositionOf(item), true);
    if (items_.size() == 1 && parent_) parent_->Update(this, false);  // now holds a sub-menu
    Notify();
}

void TMenuItem::Delete(int index) { Remove(GetItem(index)); }

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    // Taken before the erase, as PositionOf needs the item in the list. A hidden item has no entry
    // in the system menu, hence -1.
    int at = item->visible_ ? PositionOf(item) : -1;
    items_.erase(it);
    item->parent_ = nullptr;
    // Set while the whole item or all its children are being freed. The system menu is then
    // emptied or refilled in one go by the caller.
    if (freeing_) return;
    if (Live() && at >= 0) RemoveMenu(handle_, UINT(at), MF_BYPOSITION);
    if (items_.empty() && parent_) parent_->Update(this, false);  // no sub-menu any more
    Notify();
}

// Each deleted child takes itself out of items_ through Remove, which is what ends the loop.
void TMenuItem::Clear()
{
    // Called from the destructor, this is already true and stays so, which skips the rebuild
    // below.
    bool was = freeing_;
    freeing_ = true;  // one rebuild at the end, not one per child
    while (!items_.empty()) delete items_.back();
    freeing_ = was;
    if (!freeing_) {
        if (Live()) Fill();
        if (parent_) parent_->Update(this, false);
        Notify();
    }
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

// Compares captions, case included, with the accelerator marks taken out: "&File" matches "File",
// and "&&" counts as one real "&". Looks at direct children only and returns the first match.
TMenuItem* TMenuItem::Find(const AnsiString& caption) const
{
    auto plain = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != '&' || (i + 1 < s.size() && s[i + 1] == '&' && (++i, true))) out += s[i];
        return out;
    };
    std::string wanted = plain(caption);
    for (TMenuItem* c : items_)
        if (plain(c->caption_) == wanted) return c;
    return nullptr;
}

// The index is the final place, counted with hidden items: in A, B, C, moving A to 2 gives B, C,
// A. The parent's menu is refilled as a whole.
void TMenuItem::SetMenuIndex(int index)
{
    if (!parent_) return;
    TMenuItem* p = parent_;
    int old = p->IndexOf(this);
    index = std::clamp(index, 0, int(p->items_.size()) - 1);
    if (old == index) return;
    p->items_.erase(p->items_.begin() + old);
    p->items_.insert(p->items_.begin() + index, this);
    if (p->Live()) p->Fill();
    p->Notify();
}

// Only the root carries menu_, so the walk goes to the top. A tree not attached to a menu gives
// null.
TMenu* TMenuItem::GetMenu() const
{
    const TMenuItem* root = this;
    while (root->parent_) root = root->parent_;
    return root->menu_;
}

void TMenuItem::SetCaption(AnsiString c)
{
    if (c == caption_) return;
    caption_ = std::move(c);
    Changed();
}

void TMenuItem::SetChecked(bool c)
{
    if (c == checked_) return;
    checked_ = c;
    if (c && radioItem_) TurnSiblingsOff();
    Changed();
}

// Writes checked_ directly and updates each sibling's entry itself. Called whenever a checked item
// becomes a radio item or changes group too, so that a group keeps a single check.
void TMenuItem::TurnSiblingsOff()
{
    if (!parent_) return;
    for (TMenuItem* s : parent_->items_)
        if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_ && s->checked_) {
            s->checked_ = false;
            parent_->Update(s, false);
        }
}

void TMenuItem::SetRadioItem(bool r)
{
    if (r == radioItem_) return;
    radioItem_ = r;
    if (r && checked_) TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetGroupIndex(int g)
{
    if (g == groupIndex_) return;
    groupIndex_ = g;
    if (radioItem_ && checked_) TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetEnabled(bool e)
{
    if (e == enabled_) return;
    enabled_ = e;
    Changed();
}

void TMenuItem::SetVisible(bool v)
{
    if (v == visible_) return;
    visible_ = v;
    // visible_ is already changed, but PositionOf doesn't count the item itself, so the same
    // position serves for inserting and for removing its entry.
    if (parent_) parent_->Update(this, true);
}

void TMenuItem::SetDefault(bool d)
{
    if (d == default_) return;
    default_ = d;
    Changed();
}

void TMenuItem::SetBreak(TMenuBreak b)
{
    if (b == break_) return;
    break_ = b;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut s)
{
    if (s == shortCut_) return;
    shortCut_ = s;
    Changed();
}

// Fills this menu and all sub-menus below it before handing the handle out.
HMENU TMenuItem::GetHandle()
{
    Refresh(true);
    return handle_;
}

HMENU TMenuItem::RawHandle()
{
    // The system destroys a window's menu along with the window, so a stored handle may have died.
    // A new one starts empty and is marked stale for the next Refresh.
    if (!handle_ || !IsMenu(handle_)) {
        handle_ = (menu_ && menu_->IsBar()) ? CreateMenu() : CreatePopupMenu();
        stale_ = true;
    }
    return handle_;
}

// Filling this level makes the handles of its sub-menus through Describe but leaves them empty;
// the deep pass then fills them.
void TMenuItem::Refresh(bool deep)
{
    RawHandle();
    if (stale_) Fill();
    if (deep)
        for (TMenuItem* c : items_)
            if (!c->items_.empty()) c->Refresh(true);
}

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

void TMenuItem::Changed()
{
    if (parent_) parent_->Update(this, false);
}

// True when the system menu mirrors items_, the condition for changing single entries by position.
bool TMenuItem::Live() const { return handle_ && !stale_ && IsMenu(handle_); }

// Hidden children have no entry, so with A, hidden B and C, the position of C is 1, not 2.
int TMenuItem::PositionOf(const TMenuItem* child) const
{
    int n = 0;
    for (const TMenuItem* c : items_) {
        if (c == child) break;
        if (c->visible_) ++n;
    }
    return n;
}

// Translates an item into the system's record. The record points into text, so the caller must
// keep that string alive and unchanged until the system call is done.
void TMenuItem::Describe(TMenuItem* c, MENUITEMINFOA& mi, std::string& text)
{
    mi = MENUITEMINFOA{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    if (c->IsLine()) mi.fType |= MFT_SEPARATOR;
    if (c->break_ == mbBreak) mi.fType |= MFT_MENUBREAK;
    if (c->break_ == mbBarBreak) mi.fType |= MFT_MENUBARBREAK;
    if (c->radioItem_) mi.fType |= MFT_RADIOCHECK;
    if (c->checked_) mi.fState |= MFS_CHECKED;
    if (!c->enabled_) mi.fState |= MFS_GRAYED;
    if (c->default_) mi.fState |= MFS_DEFAULT;
    mi.wID = c->command_;
    // Only the handle is needed here, so the sub-menu is made but not filled.
    mi.hSubMenu = c->items_.empty() ? nullptr : c->RawHandle();
    mi.dwItemData = ULONG_PTR(c->GetTag());
    text = c->caption_;
    // The system shows what follows the tab in a column of its own.
    if (AnsiString keys = ShortCutToText(c->shortCut_); !keys.empty()) text += "\t" + keys;
    mi.dwTypeData = text.data();
}

void TMenuItem::Show(TMenuItem* c, int position, bool insert)
{
    MENUITEMINFOA mi;
    std::string text;
    Describe(c, mi, text);
    if (insert) InsertMenuItemA(handle_, UINT(position), TRUE, &mi);
    else SetMenuItemInfoA(handle_, UINT(position), TRUE, &mi);
}

// Brings one child's entry in line with its state. A hidden child whose look changed has no entry
// to rewrite, and a menu that isn't live will read the new state when filled.
void TMenuItem::Update(TMenuItem* c, bool visibilityChanged)
{
    if (Live()) {
        int at = PositionOf(c);
        if (!visibilityChanged) {
            if (c->visible_) Show(c, at, false);
        } else if (c->visible_) {
            Show(c, at, true);
        } else {
            RemoveMenu(handle_, UINT(at), MF_BYPOSITION);
        }
    }
    Notify();
}

void TMenuItem::Notify()
{
    // Only the top level shows without being opened (a menu bar).
    if (menu_) menu_->MenuChanged();
}

void TMenuItem::Fill()
{
    stale_ = false;
    // The children's own menus stay theirs: taken out, never destroyed here.
    while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
    int n = 0;
    for (TMenuItem* c : items_)
        if (c->visible_) Show(c, n++, true);
}

// DestroyMenu also destroys attached sub-menus, whose handles belong to other items, so the
// entries are taken out first.
void TMenuItem::ReleaseHandle()
{
    if (!handle_) return;
    HMENU h = handle_;
    handle_ = nullptr;
    if (!IsMenu(h)) return;
    while (GetMenuItemCount(h) > 0) RemoveMenu(h, 0, MF_BYPOSITION);
    DestroyMenu(h);
}

// The command table covers all menus in the program, so the item found counts only if this item is
// among its ancestors or is the item itself.
TMenuItem* TMenuItem::FindCommand(UINT command)
{
    auto it = g_commands.find(command);
    if (it == g_commands.end()) return nullptr;
    for (TMenuItem* a = it->second; a; a = a->parent_)
        if (a == this) return it->second;
    return nullptr;
}

TMenuItem* TMenuItem::FindHandle(HMENU handle)
{
    if (handle_ == handle) return this;
    for (TMenuItem* c : items_)
        if (TMenuItem* f = c->FindHandle(handle)) return f;
    return nullptr;
}

bool TMenuItem::FindShortCut(TShortCut s)
{
    // Depth first, in item order; the first match ends the search. True means the key is used up,
    // even when a disabled item on the way kept the chosen OnClick from running.
    for (TMenuItem* c : std::vector<TMenuItem*>(items_)) {
        if (c->shortCut_ == s) {
            // As when the user opens the menus down to it: every enclosing
            // item's OnClick first; a disabled one stops it.
            std::vector<TMenuItem*> chain;
            for (TMenuItem* a = c; a && a->parent_; a = a->parent_) chain.insert(chain.begin(), a);
            for (TMenuItem* a : chain) {
                if (!a->enabled_) return true;
                a->Click();
            }
            return true;
        }
        if (c->FindShortCut(s)) return true;
    }
    return false;
}

// ---- TMenu ----

TMenu::TMenu(TComponent* owner) : TComponent(owner), Items(new TMenuItem(nullptr)) { Items->menu_ = this; }

TMenu::~TMenu()
{
    // Detached first, so that nothing done while freeing the items can call back into a menu
    // already partly destroyed.
    Items->menu_ = nullptr;
    delete Items;
}

TMenuItem* TMenu::FindItem(UINT command) { return Items->FindCommand(command); }

bool TMenu::DispatchCommand(UINT command)
{
    TMenuItem* item = FindItem(command);
    // The root has a command id too but is no item the user can choose.
    if (!item || item == Items) return false;
    item->Click();
    return true;
}

bool TMenu::DispatchPopup(HMENU submenu)
{
    // Items without a system menu hold a null handle, so a null argument would match one of them.
    if (!submenu) return false;
    // Looked up a second time after the click, since the handler may have freed the item or its
    // sub-menu.
    TMenuItem* item = Items->FindHandle(submenu);
    if (!item) return false;
    if (item != Items) item->Click();
    // What the handler changed shows now.
    if ((item = Items->FindHandle(submenu))) item->Refresh(true);
    return true;
}

bool TMenu::IsShortCut(WORD key, TShiftState shift)
{
    TShortCut s = ShortCut(key, shift);
    // Items without a shortcut hold 0, so searching for 0 would match them. Shift, Ctrl and Alt
    // pressed alone are no shortcuts either.
    if (!s || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
    return Items->FindShortCut(s);
}

// ---- TMainMenu ----

TMainMenu::~TMainMenu()
{
    // Must happen before the base destructor destroys the menu handle. The bar is taken off only
    // if the window still shows this one.
    if (window_ && IsWindow(window_) && ::GetMenu(window_) == Items->GetHandle()) ::SetMenu(window_, nullptr);
}

void TMainMenu::SetWindow(HWND hwnd)
{
    // The previous window loses the bar, as a menu handle should serve one window at a time.
    // Passing null just detaches.
    if (window_ && window_ != hwnd && IsWindow(window_)) ::SetMenu(window_, nullptr);
    window_ = hwnd;
    if (hwnd) ::SetMenu(hwnd, GetHandle());
}

void TMainMenu::MenuChanged()
{
    // The system doesn't repaint a bar by itself when its entries change.
    if (window_ && IsWindow(window_)) DrawMenuBar(window_);
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) { g_popupMenus.insert(this); }

TPopupMenu::~TPopupMenu() { g_popupMenus.erase(this); }

// OnPopup runs before GetHandle, so items it adds or changes are in the menu shown. The choice
// arrives as a WM_COMMAND at the shared window and reaches the item through PopupListProc.
void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup) OnPopup(this);
    HWND owner = PopupWindow();
    if (!owner) return;
    UINT flags = TPM_RIGHTBUTTON;
    if (alignment_ == paRight) flags |= TPM_RIGHTALIGN;
    else if (alignment_ == paCenter) flags |= TPM_CENTERALIGN;
    TrackPopupMenu(GetHandle(), flags, x, y, 0, owner, nullptr);
}

// ---- Controls and forms ----

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    if (menu == popupMenu_) return;
    // Keeps the free notification matched to the current menu; it is what lets Notification clear
    // the pointer when the menu is freed first.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = menu;
    if (popupMenu_) popupMenu_->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

// OnContextPopup comes first and can stop the menu by setting handled. False means that nothing
// was done with the message: no menu is set or AutoPopup is off.
bool TControl::ContextMenuMessage(TMessage& m)
{
    // Read as signed values, since screens left of or above the main one have negative
    // coordinates.
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    // The system sends -1, -1 when the menu is asked for by key. The handler then gets (-1, -1)
    // and the menu opens at the control's top left corner.
    bool keyboard = x == -1 && y == -1;
    TPoint pos = keyboard ? TPoint(-1, -1) : ScreenToClient(TPoint(x, y));
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, pos, handled);
    if (handled) {
        m.Result = 1;
        return true;
    }
    TPopupMenu* menu = popupMenu_;
    if (!menu || !menu->GetAutoPopup()) return false;
    // Set before Popup so that OnPopup can already tell which control the menu is for.
    menu->SetPopupComponent(this);
    TPoint at = keyboard ? ClientToScreen(TPoint(0, 0)) : TPoint(x, y);
    menu->Popup(at.x, at.y);
    m.Result = 1;
    return true;
}

// The nearest menu wins: the control's own pop-up menu, then those of its parents outwards, and
// the form's menu bar last. A menu that returns false has run no OnClick, so going on up the
// parents is sound.
bool DispatchMenuShortCut(TControl* control, WORD key, TShiftState shift)
{
    if (!control) return false;
    for (TControl* c = control; c; c = c->GetParent())
        if (TPopupMenu* p = c->GetPopupMenu())
            if (p->IsShortCut(key, shift)) return true;
    TCustomForm* form = control->GetParentForm();
    return form && form->GetMenu() && form->GetMenu()->IsShortCut(key, shift);
}
