// The application's message filter and hint handler: keyboard order entry,
// hot keys, the keyboard wizard on typed characters, the wheel, clicks
// beside the floating trading panel, and the main window's own hint tip.
#include "mframe.h"

#include "foundation/hotkeys.h"
#include "foundation/modal_flags.h"
#include "marketdata/blocks.h"
#include "platform/base/gbk.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/windows/window.h"
#include "foundation/user_folder.h"
#include "quotelists/commodity_picker.h"
#include "quotelists/report.h"
#include "quotelists/smart_kb.h"
#include "trading/trade_book.h"
#include "uitoolkit/tooltip.h"
#include "views/draw_view.h"
#include "views/kline_chart_port.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/page_files.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The system command that starts the screen saver (SC_SCREENSAVE); the
// window system here never sends it, a program may.
constexpr WPARAM kScreenSaveCommand = 0xF140;

// The pages the keyboard wizard offers, refreshed before each run.
std::vector<SmartKBPage> WizardPages;

bool Inside(TWinControl* control, HWND window)
{
    // The handle is read only after HandleAllocated, and a null window, which GetFocus returns
    // when no window of this thread has the focus, counts as inside nothing.
    if (!control || !window || !control->HandleAllocated()) return false;
    HWND h = control->GetHandle();
    return h == window || IsChild(h, window);
}

// A window that answers for lines is an edit box.
bool IsEditBox(HWND window) { return window && SendMessageA(window, EM_GETLINECOUNT, 0, 0) >= 1; }

// The keys that KeyDown still lets through outside the trading panel while the OC_XPCheckBoxF4 box
// blocks the others.
bool IsNavigationKey(WPARAM key)
{
    switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: return true;
    default: return false;
    }
}

// Posted rather than sent, so the pair comes back through the message filter, where KeyDown sees
// it like a typed key before the target window does.
void PostKeyPair(HWND window, WPARAM key)
{
    PostMessageA(window, WM_KEYDOWN, key, 0);
    PostMessageA(window, WM_KEYUP, key, 0);
}

// The trading panel's navigation keys: F1-F6 items 0-5, F7 the selected
// item, F8 item 6, F9 item 7.
TTreeNode* NavigationItem(TTreeView* tree, WPARAM key)
{
    int item = -1;
    if (key >= WPARAM(VK_F1) && key <= WPARAM(VK_F1 + 5))
        item = int(key - VK_F1);
    else if (key == WPARAM(VK_F1 + 6))
        return tree->Selected;
    else if (key == WPARAM(VK_F1 + 7))
        item = 6;
    else if (key == WPARAM(VK_F1 + 8))
        item = 7;
    // Other keys leave item at -1, and a short tree may lack the item: F8 asks for item 6, which a
    // tree of six items (0-5) does not have. Both give null, and the key stays free for the later
    // handlers.
    if (item < 0 || item >= tree->Items->Count) return nullptr;
    return tree->Items->Item(item);
}

}  // namespace

void TMFrame::InstallInputHandlers()
{
    // Both handlers capture this window, so RemoveInputHandlers must run before the window is
    // destroyed.
    Application->OnMessage = [this](MSG& m, bool& handled) { AppMessage(m, handled); };
    Application->OnHint = [this](TObject* s) { AppHint(s); };
}

void TMFrame::RemoveInputHandlers()
{
    Application->OnMessage = nullptr;
    Application->OnHint = nullptr;
}

namespace {

// Offers a key to the handlers in a fixed order: the trading panel's tree, the order panels, the
// function keys, then the other hot keys. A key that one of them has used becomes 0, and the later
// steps test for that.
void KeyDown(TMFrame& f, MSG& msg, bool& handled)
{
    // handled stays false here, so the open dialog or picker gets its keys untouched.
    if (ModalDialogOpen || OpenStockPicker) return;
    // A reference into the message itself: writing 0 here changes what later readers of msg see.
    WPARAM& key = msg.wParam;
    const HWND focus = GetFocus();
    TradeBook& book = TradeBook::Instance();
    OrderPanelSet& set = f.OrderPanels;
    const bool loggedIn = book.loginStage >= 12;
    const bool inTradePanel = Inside(f.Panel7, focus);

    if (!book.locked && inTradePanel && loggedIn && f.XPTreeView1) {
        if (TTreeNode* node = NavigationItem(f.XPTreeView1, key)) {
            key = 0;
            // The key is used up even if its item is already selected, as with F7, but the page is
            // then not switched again. Otherwise XPTreeView1Changing may refuse through allow
            // before XPTreeView1Change runs.
            if (node != f.XPTreeView1->Selected) {
                bool allow = true;
                f.XPTreeView1Changing(f.XPTreeView1, node, allow);
                if (allow) f.XPTreeView1Change(f.XPTreeView1, node);
            }
        }
    }

    const int32_t mode = TradeSettings.OrderPanelMode;
    bool panelKeys = false;
    if (key != 0 && !book.locked && loggedIn) {
        if ((mode == omKeyboard && FocusInside(set, OC_Panel12, focus)) ||
            (mode == omNormal && FocusInside(set, OC_Panel1012, focus))) {
            // Notes that the focus was in an order panel, so that the quick-deal chain below does
            // not treat the same key a second time.
            panelKeys = true;
            if (mode == omKeyboard)
                RunNormalChain(set, focus, key);
            else
                RunSimpleChain(set, focus, key);
            RunOrderDigits(set, focus, key, TradeSettings.KeyboardOrder);
        } else if (mode == omQuickHand) {
            auto* block = dynamic_cast<TCheckBox*>(set[OC_XPCheckBoxF4]);
            // A missing control, or one that is not a check box, counts as not blocking. When the
            // box is checked, the keyboard chain runs wherever the focus is, not only inside
            // OC_PanelF22.
            const bool blocking = block && block->Checked;
            if (blocking || FocusInside(set, OC_PanelF22, focus)) {
                panelKeys = true;
                RunKeyboardChain(set, focus, key);
                // Market keys are blocked outside the trading panel.
                if (key != 0 && !IsNavigationKey(key) && blocking && !inTradePanel) key = 0;
            }
        }
        // The quick-deal keys serve a logged-in panel as well.
        if (!panelKeys && key != 0 && (mode == omNormal || mode == omKeyboard) &&
            FocusInside(set, OC_PanelQuickDeal, focus))
            RunQuickDealChain(set, focus, key, mode);
    } else if (key != 0) {
        // Reached when the book is locked or loginStage is below 12. The login panel takes keys in
        // both cases; the quick-deal panel takes them only when the book is not locked.
        if (FocusInside(set, OC_Panel11, focus))
            RunLoginChain(set, focus, key);
        else if (!book.locked && (mode == omNormal || mode == omKeyboard) && FocusInside(set, OC_PanelQuickDeal, focus))
            RunQuickDealChain(set, focus, key, mode);
    }

    // Function keys run their command everywhere.
    if (key >= WPARAM(VK_F1) && key <= WPARAM(VK_F12))
        if (const int command = MatchHotKey(int(key))) {
            // This comes before the edit box and trading panel exits below, so a function key
            // works there too, while other hot keys are matched only after those exits.
            f.ExecuteCommand(command);
            key = 0;
        }
    if (key == 0) handled = true;
    // A key nobody has used belongs to the edit box that has the focus, so typing there never
    // starts a hot key other than a function key.
    if (!handled && IsEditBox(focus)) return;
    if (!handled && inTradePanel) return;
    if (handled) {
        // A key used above also closes a keyboard wizard that is still showing. The close is sent,
        // not posted, so it is done before this returns.
        if (TSmartKB* wizard = TMFrame::KeyboardWizardForm(); wizard && wizard->HandleAllocated() && wizard->Visible)
            SendMessageA(wizard->GetHandle(), WM_CLOSE, 0, 0);
        return;
    }
    if (const int command = MatchHotKey(int(key))) {
        f.ExecuteCommand(command);
        key = 0;
        handled = true;
    }
}

// Aligns a trend chart's tick mode with "闪电图优先(&T)".
void AlignTickMode(TMFrame& f, TMultiViewChild* view)
{
    auto* trend = dynamic_cast<TrendChartPort*>(view);
    // N16Click is called only when the chart's mode and the menu's check mark differ; a view that
    // is not a trend chart is left alone.
    if (trend && trend->IsTickMode() != bool(f.T1->Checked)) trend->N16Click(nullptr);
}

// Acts on the wizard's choice; false leaves the character unhandled.
bool ActOnWizard(TMFrame& f, TSmartKB& wizard)
{
    // Closing the wizard without a choice still uses up the character that opened it.
    if (!wizard.chosen) return true;
    TMultiViewMain* page = f.PageWindow;
    TMultiViewChild* current = page ? page->current : nullptr;
    VIEW_ATTR_15& result = wizard.resultAttr;
    switch (wizard.itemKind) {
    case SKB_STOCK: {
        if (OpenStockPicker) {
            GiveWizardChoiceToPicker(wizard);
            return true;
        }
        const STKPTR stock = result.stock;
        // CharTyped stores the current view's kind here before the wizard runs. It must be read
        // now, because the new chart's kind overwrites the field below.
        const int16_t kept = result.viewKind;
        if (current && (kept == VIEW_KIND_TREND || kept == VIEW_KIND_KLINE || kept == VIEW_KIND_TEXT ||
                        kept == VIEW_KIND_EXCHANGEINFO)) {
            const uint16_t block = GetBlockIdOfStock(stock);
            // The block is set before Notify, so the view already holds the new stock's block when
            // it is told to show the stock.
            current->attr.blockId = block;
            current->Notify(NOTIFY_SHOW_STOCK, stock, int32_t(block), 0);
            if (kept == VIEW_KIND_TREND || kept == VIEW_KIND_KLINE)
                SendMessageA(f.GetHandle(), UM_CHART_LINKAGE, 0, reinterpret_cast<LPARAM>(current));
            return false;
        }
        const int16_t kind = f.MenuItem94->Checked ? VIEW_KIND_TREND : VIEW_KIND_KLINE;
        result.viewKind = kind;
        if (!InitViewAttr(kind, &result)) return false;
        // Written after InitViewAttr, which works on this same record, so the stock and block hold
        // whatever it fills in.
        result.stock = stock;
        result.blockId = GetBlockIdOfStock(stock);
        if (!page) return true;
        page->ShowStockInLinkedViews(&result, page->maximised != nullptr);
        if (TMultiViewChild* view = page->FindView(kind, false)) {
            view->Activate();
            // With another view maximised, activating this one is not enough, so the page is also
            // asked to maximise it.
            if (page->maximised && page->maximised != view)
                PostMessageA(page->GetHandle(), WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(view));
            if (kind == VIEW_KIND_TREND) AlignTickMode(f, view);
        } else if (current && current->pageNode) {
            // No view of this kind is open, so the current view is replaced at its place in the
            // page. Without a current view or a place for it, only the linked views were updated.
            TMultiViewChild* fresh = page->ChangeView(current->pageNode, &result, true, 1, true);
            auto* trend = dynamic_cast<TrendChartPort*>(fresh);
            // Unlike AlignTickMode this goes one way only: it takes a new chart out of tick mode
            // when the menu item is unchecked, and never puts one into it.
            if (kind == VIEW_KIND_TREND && trend && !f.T1->Checked && trend->IsTickMode()) trend->N16Click(nullptr);
        }
        return true;
    }
    case SKB_FORMULA:
        if (current && current->attr.viewKind == VIEW_KIND_KLINE)
            if (auto* kline = dynamic_cast<KLineChartPort*>(current)) {
                // One byte longer than the field and zeroed, so the name stays terminated even if
                // it fills the whole field.
                char name[sizeof result.paneIndicators[0] + 1] = {};
                std::memcpy(name, result.paneIndicators[0], sizeof result.paneIndicators[0]);
                kline->ApplyIndex(name, 1);
            }
        return true;
    default:
        if (wizard.resultKind == 2) {
            f.WizardPageIndex = wizard.resultValue;
            f.OpenPageClick(nullptr);
        } else if (wizard.resultKind == 3 && wizard.resultValue >= 0 && wizard.resultValue < HOTKEY_ROOM) {
            f.ExecuteCommand(HotKeyTable[wizard.resultValue].id);
        }
        return true;
    }
}

// Opens the keyboard wizard on a character typed outside edit boxes and the trading panel, passes
// that character on to it and then acts on the choice.
void CharTyped(TMFrame& f, MSG& msg, bool& handled)
{
    if (ModalDialogOpen) return;
    const HWND focus = GetFocus();
    if (IsEditBox(focus) || Inside(f.Panel7, focus)) return;
    const WPARAM c = msg.wParam;
    // With Ctrl held, letters arrive as the codes 1 to 26, Ctrl+C as 3 for example. They are
    // shortcuts, not text for the wizard.
    if (c >= 1 && c <= 26 && GetKeyState(VK_CONTROL) < 0) return;
    if (c == 13 || c == 27) {
        handled = true;
        return;
    }
    if (c == 32) return;
    TSmartKB* wizard = TMFrame::KeyboardWizardForm();
    if (!wizard || (wizard->HandleAllocated() && wizard->Visible)) return;
    // A Chinese character comes as two bytes: the wizard opens on the
    // second with both, so that its first character is whole.
    static WPARAM pendingLead = 0;
    // Kept between calls, because the two bytes come as separate messages. With D6 D0, the first
    // call stores D6 and reports it handled; the second finds it as lead and opens the wizard with
    // both.
    static HWND pendingWindow = nullptr;
    WPARAM lead = 0;
    // A stored byte counts only if the next one goes to the same window; otherwise it is dropped
    // by the reset below.
    if (pendingLead && pendingWindow == msg.hwnd) lead = pendingLead;
    pendingLead = 0;
    // The test of lead matters because a second byte can lie in the same range: D0 after D6 would
    // otherwise be stored as the start of another character.
    if (!lead && c >= 0x81 && c <= 0xFE) {
        pendingLead = c;
        pendingWindow = msg.hwnd;
        handled = true;
        return;
    }

    // At the main window's bottom-right corner, the character already typed.
    RECT frame{};
    GetWindowRect(f.GetHandle(), &frame);
    wizard->Left = frame.right - wizard->Width - 3;
    wizard->Top = frame.bottom - wizard->Height - 19;
    wizard->Edit1->Text = "";
    // Posted, so the bytes wait in the queue until the wizard's modal loop delivers them to the
    // edit, which was emptied just before. The lead must go first.
    if (lead) PostMessageA(wizard->Edit1->GetHandle(), WM_CHAR, lead, msg.lParam);
    PostMessageA(wizard->Edit1->GetHandle(), WM_CHAR, c, msg.lParam);
    TMultiViewMain* page = f.PageWindow;
    if (page && page->current) wizard->resultAttr.viewKind = page->current->attr.viewKind;
    WizardPages.clear();
    for (int32_t i = 0; PageTable && i < PageCount; ++i) WizardPages.push_back({PageTable[i].name, PageTable[i].path});
    // The searcher is given the address of the list, which therefore lives at file level and not
    // in this function.
    wizard->Searcher().SetPages(&WizardPages);
    // The form is used again for each run, so a choice left from the last one must be cleared, or
    // closing the wizard would repeat it.
    wizard->chosen = false;
    f.SetModalDialogFlags(true);
    wizard->ShowModal();
    f.SetModalDialogFlags(false);
    if (ActOnWizard(f, *wizard)) handled = true;
}

void Wheel(TMFrame& f, MSG& msg, bool& handled)
{
    const HWND focus = GetFocus();
    // The high word is signed: 0xFF88 is -120, a turn down. Only the sign counts, so each message
    // makes one step however large the turn.
    const bool up = short(HIWORD(msg.wParam)) > 0;
    OrderPanelSet& set = f.OrderPanels;
    const int32_t step = up ? 1 : -1;
    const OrderStepDirection direction = up ? kStepUp : kStepDown;
    // Over a price edit the wheel steps the price and still reaches the edit.
    if (FocusOn(set, OC_XPEdit1002, focus)) {
        if (set.XPUpDown1003ChangingEx) set.XPUpDown1003ChangingEx(set.upDowns[OU_XPUpDown1003], step, direction);
        return;
    }
    if (FocusOn(set, OC_XPEdit2, focus)) {
        if (set.XPUpDown3ChangingEx) set.XPUpDown3ChangingEx(set.upDowns[OU_XPUpDown3], step, direction);
        return;
    }
    TMultiViewMain* page = f.PageWindow;
    TMultiViewChild* current = page ? page->current : nullptr;
    if (!current || !current->HandleAllocated()) return;
    const HWND active = GetActiveWindow();
    // The wheel moves a view only while the main window or that view is the active window, so
    // other windows of the program do not scroll the page behind them.
    if (active != f.GetHandle() && active != current->GetHandle()) return;
    if (Inside(f.Panel7, focus)) return;
    const WPARAM pageKey = up ? VK_PRIOR : VK_NEXT;
    const uint32_t flags = current->attr.viewFlags;
    switch (current->attr.viewKind) {
    case VIEW_KIND_KLINE:
    case VIEW_KIND_TREND: {
        auto* chart = dynamic_cast<TDrawView*>(current);
        // A side page filling the view takes no paging.
        const uint32_t sidePage = current->attr.viewKind == VIEW_KIND_KLINE ? 6u : 4u;
        // The masks differ by kind: viewFlags of 2 stops paging in a K-line view (2 & 6) but not
        // in a trend view (2 & 4). handled stays false then.
        if ((chart && chart->TickBrowse) || (flags & sidePage)) return;
        PostKeyPair(current->GetHandle(), pageKey);
        handled = true;
        return;
    }
    case VIEW_KIND_QUOTELIST: {
        f.WheelSettleTick = GetTickCount();
        // GetTickCount wraps round to 0 after about 49.7 days, so a true 0 is stored as 1 and the
        // field is never zero after a turn.
        if (f.WheelSettleTick == 0) f.WheelSettleTick = 1;
        f.WakeTimer2();
        ListScrolling = 1;
        // Either of the two bits is enough to page; without them the wheel moves by one row.
        const bool paging = (current->attr.property & 0x180u) != 0;
        const WPARAM key = paging ? pageKey : (up ? VK_UP : VK_DOWN);
        // The keys go to the report's own grid when it has a window, and otherwise to the view
        // itself.
        HWND grid = current->GetHandle();
        if (auto* list = dynamic_cast<TReport*>(current); list && list->DrawGrid1 && list->DrawGrid1->HandleAllocated())
            grid = list->DrawGrid1->GetHandle();
        PostKeyPair(grid, key);
        handled = true;
        return;
    }
    default: return;
    }
}

}  // namespace

// Sees each queued message before it is dispatched. Setting handled keeps the message from its
// window; leaving it false lets the normal processing follow.
void TMFrame::AppMessage(MSG& msg, bool& handled)
{
    switch (msg.message) {
    case WM_KEYDOWN: KeyDown(*this, msg, handled); return;
    case WM_SYSKEYDOWN:
        if (ModalDialogOpen || OpenStockPicker) return;
        // Alt combinations are matched without the edit box and trading panel exits of KeyDown, so
        // they work from those places too.
        if (const int command = MatchHotKey(int(msg.wParam))) {
            ExecuteCommand(command);
            handled = true;
        }
        return;
    case WM_CHAR: CharTyped(*this, msg, handled); return;
    case WM_SYSCOMMAND:
        // The checked menu item is clicked first, and the size command then still goes on to the
        // window, since only the screen saver command is reported as handled.
        if ((msg.wParam == SC_MINIMIZE || msg.wParam == SC_MAXIMIZE || msg.wParam == SC_RESTORE) && MenuItem95 &&
            MenuItem95->Checked)
            MenuItem95Click(MenuItem95);
        handled = msg.wParam == kScreenSaveCommand;
        return;
    case WM_MOUSEMOVE:
        // The other sub-windows erase their cross-hairs.
        if (PageWindow)
            for (int32_t i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
                TMultiViewChild* w = PageWindow->subWindows.GetItems()[i];
                if (w && w->HandleAllocated() && w->GetHandle() != msg.hwnd)
                    PostMessageA(w->GetHandle(), WM_NCMOUSEMOVE, 0, 0);
            }
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // A panel aligned to the bottom is docked, not floating, and is never hidden by a click
        // beside it.
        if (!TradeSettings.FloatUIAutoHide || !Panel7->Visible || Panel7->Align == alBottom || !HandleAllocated()) return;
        const HWND target = msg.hwnd;
        if (Inside(Panel7, target)) return;
        // Clicks in other top-level windows do not hide the panel. handled stays false, so the
        // click also does its usual work.
        if (target == GetHandle() || IsChild(GetHandle(), target)) OnTradeHideClick(nullptr);
        return;
    }
    case WM_MOUSEWHEEL: Wheel(*this, msg, handled); return;
    default: return;
    }
}

void TMFrame::AppHint(TObject*)
{
    const AnsiString hint = Application->Hint;
    // "^0" and the like name a trading button's key; they are not shown.
    if (!hint.IsEmpty() && hint.c_str()[0] == '^') return;
    if (!HandleAllocated()) return;
    // Made at the first hint to be shown, since it needs the main window's handle.
    if (!ToolTip) ToolTip = new EToolTip(GetHandle());
    POINT p{0, 0};
    GetCursorPos(&p);
    p.y += 21;
    char text[64];
    CopyGbkCut(text, sizeof text, hint.c_str());
    // Measured after the text was cut to the buffer, so the placing below fits what is really
    // shown.
    const SIZE size = ToolTip->MeasureText(text);
    RECT frame{};
    GetWindowRect(GetHandle(), &frame);
    // A tip that would pass the window's bottom moves above the pointer. With the pointer at 700,
    // a height of 20 and the bottom at 730, 721 + 20 is too low, so the top becomes 721 - 20 - 32
    // = 669.
    if (p.y + size.cy > frame.bottom) p.y = std::max<LONG>(0, p.y - size.cy - 32);
    if (p.x + size.cx > frame.right) p.x = std::max<LONG>(0, frame.right - size.cx);
    ::ScreenToClient(GetHandle(), &p);
    // The limits above are in screen coordinates, so the point is converted to the window's own
    // only after them.
    ToolTip->ShowTip(p, text, nullptr);
}
