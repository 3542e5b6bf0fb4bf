// Menu handles and their items.
#include "platform/windows/menu.h"
#include "platform/base/gbk.h"
#include "platform/windows/screen.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Owns the menus; a handle is only a key into this table. Each Menu sits behind a unique_ptr, so a
// Menu* from Find stays good while other menus come and go, until its own entry is erased. An
// Item* is weaker: it points into the menu's items and dies with an insert or erase there.
std::unordered_map<HMENU, std::unique_ptr<menuimpl::Menu>> g_menus;
// Raised before use, so the first handle is 0x30010 and the next 0x30020. Numbers are not taken
// back, so the handle of a destroyed menu is not found instead of naming a newer menu.
uintptr_t g_nextMenu = 0x30000;

HMENU NewMenu(bool bar)
{
    auto m = std::make_unique<menuimpl::Menu>();
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu += 0x10);
    m->handle = h;
    // Decides later whether Changed and DestroyMenu treat the showing window as one with a menu
    // bar or as an open pop-up.
    m->bar = bar;
    g_menus[h] = std::move(m);
    return h;
}

// The item of a position or command id; for a command id the sub-menus are
// searched too and *owner becomes the menu that holds it.
menuimpl::Item* Locate(HMENU menu, UINT item, bool byPosition, menuimpl::Menu** owner, size_t* index,
                       int depth = 0)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    // A dead handle ends the search here, and the depth limit bounds the recursion.
    if (!m || depth > 32) return nullptr;
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        menuimpl::Item& it = m->items[i];
        // An item with a sub-menu is not matched by its id, only searched through. With duplicate
        // ids the first in depth-first order wins.
        if (!it.sub && it.id == item) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
        // owner and index are written only at the level that finds the item, so after a failed
        // search they still hold what the caller put there; Insert counts on this.
        if (it.sub)
            if (menuimpl::Item* found = Locate(it.sub, item, false, owner, index, depth + 1)) return found;
    }
    return nullptr;
}

// Whether inserting sub into menu would make a menu its own ancestor.
bool WouldLoop(HMENU menu, HMENU sub, int depth = 0)
{
    // Walks down from sub looking for menu. If A already holds B, inserting A into B calls
    // WouldLoop(B, A), meets B among A's items and refuses.
    if (menu == sub) return true;
    menuimpl::Menu* m = menuimpl::Find(sub);
    // Nesting beyond the limit counts as a loop, so the insert is refused; a dead handle has no
    // items and cannot loop.
    if (!m || depth > 32) return depth > 32;
    for (const menuimpl::Item& it : m->items)
        if (it.sub && WouldLoop(menu, it.sub, depth + 1)) return true;
    return false;
}

// Something about the menu changed: a window showing it lays it out again.
void Changed(HMENU menu)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    if (!m || !m->window || !IsWindow(m->window)) return;
    if (m->bar) DrawMenuBar(m->window);
    else InvalidateRect(m->window, nullptr, FALSE);
}

bool ItemFromFlags(UINT flags, UINT_PTR idNewItem, LPCSTR text, menuimpl::Item* item, HMENU menu)
{
    // idNewItem has two meanings: a menu handle with MF_POPUP, otherwise the command id. On false
    // the caller drops its local item, so no menu has changed.
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idNewItem);
        if (!menuimpl::Find(sub) || WouldLoop(menu, sub)) return false;
        item->sub = sub;
    } else {
        item->id = UINT(idNewItem);
    }
    if (flags & MF_SEPARATOR) item->type |= MFT_SEPARATOR;
    else item->text = text ? text : "";
    if (flags & MF_MENUBARBREAK) item->type |= MFT_MENUBARBREAK;
    if (flags & MF_MENUBREAK) item->type |= MFT_MENUBREAK;
    if (flags & MF_CHECKED) item->state |= MFS_CHECKED;
    // Both flags end in one state, which is why GetMenuState reports MF_GRAYED and MF_DISABLED
    // together.
    if (flags & (MF_GRAYED | MF_DISABLED)) item->state |= MFS_GRAYED;
    if (flags & MF_DEFAULT) item->state |= MFS_DEFAULT;
    return true;
}

bool Insert(HMENU menu, UINT position, bool byPosition, menuimpl::Item item)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    if (!m) return false;
    // The end is the default place: an unknown command id leaves it as it is, and the item is
    // appended to menu itself.
    size_t at = m->items.size();
    menuimpl::Menu* owner = m;
    if (byPosition) {
        // Clamped to the item count: position 9 in a menu of 3 items gives 3, which appends.
        at = std::min<size_t>(position, m->items.size());
    } else if (position != UINT(-1)) {
        size_t index = 0;
        // The id may be found in a sub-menu; owner then moves to that menu, and both the insertion
        // and the redraw below must go there.
        if (Locate(menu, position, false, &owner, &index)) at = index;
    }
    owner->items.insert(owner->items.begin() + ptrdiff_t(at), std::move(item));
    Changed(owner->handle);
    return true;
}

// Applies the members fMask names; false when a sub-menu is not a menu.
bool Apply(HMENU menu, const MENUITEMINFOA* info, menuimpl::Item* item)
{
    // Checked before any member is written, so a refusal leaves the item untouched. A null
    // hSubMenu is accepted and detaches the sub-menu without destroying it.
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu && (!menuimpl::Find(info->hSubMenu) || WouldLoop(menu, info->hSubMenu))) return false;
        item->sub = info->hSubMenu;
    }
    // Type and state are replaced, not merged: a flag the caller leaves out is cleared, and bits
    // outside the mask are dropped.
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) item->type = info->fType & (MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_RADIOCHECK | MFT_SEPARATOR);
    if (info->fMask & MIIM_STATE) item->state = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT);
    if (info->fMask & MIIM_ID) item->id = info->wID;
    if (info->fMask & MIIM_DATA) item->data = info->dwItemData;
    // MIIM_STRING sets the text in any case, MIIM_TYPE only when the new type is not a separator.
    // A null pointer gives an empty text.
    if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(info->fType & MFT_SEPARATOR)))
        item->text = info->dwTypeData ? info->dwTypeData : "";
    return true;
}

}  // namespace

namespace menuimpl {

Menu* Find(HMENU menu)
{
    auto it = g_menus.find(menu);
    return it == g_menus.end() ? nullptr : it->second.get();
}

// Splits an item's text into label, shortcut text and mnemonic position: "&Open\tCtrl+O" gives
// "Open", "Ctrl+O" and 0.
Label SplitLabel(const std::string& text)
{
    Label l;
    size_t tab = text.find('\t');
    std::string head = text.substr(0, tab);
    if (tab != std::string::npos) l.keys = text.substr(tab + 1);
    for (size_t i = 0; i < head.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        // The second byte may itself lie in the lead-byte range, so both are taken at once;
        // otherwise the scan would fall out of step with the characters.
        if (IsGbkLeadByte(c) && i + 1 < head.size()) {  // a GBK character: two bytes
            l.text += head.substr(i, 2);
            ++i;
            continue;
        }
        // "&&" stands for a plain "&", and the first single "&" sets the mnemonic as a byte offset
        // into the finished label: "A&&B&C" becomes "A&BC" with offset 3. A lone "&" at the very
        // end is kept as text.
        if (c == '&' && i + 1 < head.size()) {
            ++i;
            if (head[i] != '&' && l.mnemonicAt < 0) l.mnemonicAt = int(l.text.size());
            unsigned char n = static_cast<unsigned char>(head[i]);
            if (IsGbkLeadByte(n) && i + 1 < head.size()) {
                l.text += head.substr(i, 2);
                ++i;
            } else {
                l.text += head[i];
            }
            continue;
        }
        l.text += head[i];
    }
    return l;
}

char Mnemonic(const std::string& text)
{
    Label l = SplitLabel(text);
    if (l.mnemonicAt < 0) return 0;
    unsigned char c = static_cast<unsigned char>(l.text[size_t(l.mnemonicAt)]);
    // A mnemonic on a GBK character gives its lead byte, which is no key letter, so it counts as
    // none.
    if (c >= 0x80) return 0;
    return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Both fonts are made on the first call and shared from then on, so callers must not delete them.
HFONT MenuFont(bool bold)
{
    // "SimSun" in GBK: the face the system's menus are set in.
    static HFONT normal = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xCB\xCE\xCC\xE5");
    static HFONT heavy = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xCB\xCE\xCC\xE5");
    return bold ? heavy : normal;
}

}  // namespace menuimpl

HMENU CreateMenu() { return NewMenu(true); }

HMENU CreatePopupMenu() { return NewMenu(false); }

BOOL IsMenu(HMENU menu) { return menuimpl::Find(menu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU menu)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    if (!m) return FALSE;
    if (m->window && IsWindow(m->window)) {
        if (m->bar) SetMenu(m->window, nullptr);
        else EndMenu();
    }
    // Looked up again because closing the window calls out of this function, and m would dangle if
    // the menu was destroyed meanwhile. Being gone already counts as success.
    m = menuimpl::Find(menu);
    if (!m) return TRUE;
    // The handles are copied first because the erase frees m. Erasing before the recursion also
    // means that a menu reached a second time is simply not found.
    std::vector<HMENU> subs;
    for (const menuimpl::Item& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    g_menus.erase(menu);
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    // The largest position is clamped to the end by Insert.
    return InsertMenuA(menu, UINT(-1), flags | MF_BYPOSITION, idNewItem, text);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (!menuimpl::Find(menu)) return FALSE;
    menuimpl::Item item;
    if (!ItemFromFlags(flags, idNewItem, text, &item, menu)) return FALSE;
    return Insert(menu, position, (flags & MF_BYPOSITION) != 0, std::move(item)) ? TRUE : FALSE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info)
{
    if (!info || info->cbSize == 0 || !menuimpl::Find(menu)) return FALSE;
    menuimpl::Item it;
    if (!Apply(menu, info, &it)) return FALSE;
    // -1 names no command here; taken as a position it appends.
    if (!byPosition && item == UINT(-1)) byPosition = TRUE;
    return Insert(menu, item, byPosition, std::move(it)) ? TRUE : FALSE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info)
{
    if (!info) return FALSE;
    menuimpl::Item* it = Locate(menu, item, byPosition, nullptr, nullptr);
    if (!it) return FALSE;
    UINT mask = info->fMask;
    if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->type;
    if (mask & MIIM_STATE) info->fState = it->state;
    if (mask & MIIM_ID) info->wID = it->id;
    if (mask & MIIM_SUBMENU) info->hSubMenu = it->sub;
    if (mask & MIIM_DATA) info->dwItemData = it->data;
    if (mask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            // Leaves room for the closing zero: a 10-byte text with cch 5 copies 4 bytes and sets
            // cch to 4.
            size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, it->text.data(), n);
            info->dwTypeData[n] = 0;
            info->cch = UINT(n);
        } else {
            // The length excludes the closing zero, so a buffer for the whole text needs one byte
            // more.
            info->cch = UINT(it->text.size());
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info)
{
    if (!info) return FALSE;
    menuimpl::Menu* owner = nullptr;
    menuimpl::Item* it = Locate(menu, item, byPosition, &owner, nullptr);
    if (!it) return FALSE;
    // Edited as a copy, so a refused sub-menu leaves the item as it was. The loop check takes the
    // owner, since an item found by id may sit in a sub-menu.
    menuimpl::Item changed = *it;
    if (!Apply(owner->handle, info, &changed)) return FALSE;
    *it = std::move(changed);
    Changed(owner->handle);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    menuimpl::Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) return FALSE;
    // A sub-menu of this item stays in the table; whoever holds its handle must reuse or destroy
    // it.
    owner->items.erase(owner->items.begin() + ptrdiff_t(index));
    Changed(owner->handle);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    menuimpl::Menu* owner = nullptr;
    size_t index = 0;
    menuimpl::Item* it = Locate(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index);
    if (!it) return FALSE;
    // Read before the erase, which invalidates the item pointer; the sub-menu is destroyed only
    // once no item here refers to it.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + ptrdiff_t(index));
    Changed(owner->handle);
    if (sub) DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    if (position < 0) return UINT(-1);
    menuimpl::Item* it = Locate(menu, UINT(position), true, nullptr, nullptr);
    return it && !it->sub ? it->id : UINT(-1);
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (position < 0) return nullptr;
    menuimpl::Item* it = Locate(menu, UINT(position), true, nullptr, nullptr);
    return it ? it->sub : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    menuimpl::Item* it = Locate(menu, item, (flags & MF_BYPOSITION) != 0, nullptr, nullptr);
    if (!it) return UINT(-1);
    UINT s = 0;
    if (it->state & MFS_CHECKED) s |= MF_CHECKED;
    if (it->state & MFS_GRAYED) s |= MF_GRAYED | MF_DISABLED;
    if (it->state & MFS_DEFAULT) s |= MF_DEFAULT;
    if (it->type & MFT_SEPARATOR) s |= MF_SEPARATOR;
    if (it->type & MFT_MENUBARBREAK) s |= MF_MENUBARBREAK;
    if (it->type & MFT_MENUBREAK) s |= MF_MENUBREAK;
    // The count is capped to fit one byte: 3 items give 0x0310. It shares bits with other flags (8
    // items set the bit of MF_SEPARATOR), so callers must test MF_POPUP first.
    if (it->sub) s |= MF_POPUP | (UINT(std::min(GetMenuItemCount(it->sub), 255)) << 8);
    return s;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    menuimpl::Menu* owner = nullptr;
    menuimpl::Item* it = Locate(menu, item, (check & MF_BYPOSITION) != 0, &owner, nullptr);
    if (!it) return DWORD(-1);
    DWORD old = (it->state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
    // MF_UNCHECKED is 0 and cannot be tested for, so a missing MF_CHECKED means uncheck.
    if (check & MF_CHECKED) it->state |= MFS_CHECKED;
    else it->state &= ~MFS_CHECKED;
    Changed(owner->handle);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    menuimpl::Menu* owner = nullptr;
    menuimpl::Item* it = Locate(menu, item, (enable & MF_BYPOSITION) != 0, &owner, nullptr);
    if (!it) return BOOL(-1);
    // The result is the former state, not success: 0 for an item that was enabled, 3 for a grayed
    // one.
    BOOL old = (it->state & MFS_GRAYED) ? BOOL(MF_GRAYED | MF_DISABLED) : BOOL(MF_ENABLED);
    if (enable & (MF_GRAYED | MF_DISABLED)) it->state |= MFS_GRAYED;
    else it->state &= ~MFS_GRAYED;
    Changed(owner->handle);
    return old;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    menuimpl::Item* it = Locate(menu, item, (flags & MF_BYPOSITION) != 0, nullptr, nullptr);
    if (!it) return 0;
    if (!buffer || size <= 0) return int(it->text.size());
    // With size 1 only the closing zero fits, and the result is 0.
    size_t n = std::min<size_t>(it->text.size(), size_t(size) - 1);
    std::memcpy(buffer, it->text.data(), n);
    buffer[n] = 0;
    return int(n);
}

BOOL SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT)
{
    // Each setting is written through this pointer, as a BOOL or a DWORD depending on the action,
    // so the caller's variable must match.
    if (!pvParam) return FALSE;
    switch (action) {
    case SPI_GETMENUANIMATION: *static_cast<BOOL*>(pvParam) = FALSE; return TRUE;
    case SPI_GETMENUSHOWDELAY: *static_cast<DWORD*>(pvParam) = 300; return TRUE;
    default: return winimpl::ScreenParameter(action, pvParam);
    }
}
