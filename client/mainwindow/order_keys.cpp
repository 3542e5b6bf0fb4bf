// The order panels' key chains as tables: for the focused control, what
// Enter and each arrow do.
#include "order_keys.h"

#include "platform/windows/keys.h"
#include "platform/windows/window.h"
#include "vcl/vcl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Indexed by OrderControl, so the names have to stand in the order of that enum. A name missing at
// the end would leave a null pointer, which Register would hand to strcmp.
const char* const kNames[OC_COUNT] = {
    "Panel12",       "ComboBox1",     "ComboBox5",      "XPEdit6",       "XPEdit1",       "XPEdit2",
    "OwnerDrawPanel1", "XPButton33",  "XPButton34",     "XPButton37",    "XPButton32",    "XPButton2",
    "XPButton35",    "XPButton38",    "XPButton39",     "XPButton58",    "Panel1012",     "ComboBox1001",
    "ComboBox1002",  "ComboBox1005",  "XPEdit1001",     "XPEdit1002",    "XPButton1032",  "XPButton1033",
    "PanelF22",      "PanelF24",      "XPComboBoxF1",   "XPComboBoxF9",  "XPComboBoxF10", "XPCheckBoxF4",
    "XPPriceEditF7", "XPEditF19",     "XPButtonF53",    "XPButtonF54",   "XPButtonF55",   "PanelQuickDeal",
    "XPComboBox8",   "XPEdit12",      "XPPriceEdit2",   "XPButton42",    "XPButton43",    "XPButton44",
    "XPButton45",    "XPButton46",    "XPButton47",     "Panel11",       "XPComboBox1",   "XPEdit5",
    "XPEditSK1",
};

// What a key does on a focused control.
enum ActKind : uint8_t {
    // The key stays as it is, so the code after the chain and the control itself can still handle
    // it. Consume is the opposite: nothing happens and the key is cleared.
    Pass,
    Consume,
    Focus,          // a
    FocusEnabled,   // a when enabled, else b
    // The four plain steps work on the edit, up-down and price handler that the chain puts into
    // its StepContext.
    VolumeMinus,
    VolumePlus,
    PriceMinus,
    PricePlus,
    // The four quick steps change the order panel's own volume or price and then copy the result
    // to the quick-deal bar.
    QuickVolumeUp,
    QuickVolumeDown,
    QuickPriceUp,
    QuickPriceDown,
};

// The meaning of a and b depends on kind; OC_COUNT fills the targets that a kind does not use.
struct Act {
    ActKind kind;
    OrderControl a;
    OrderControl b;
};

// Short forms that keep the tables readable: P passes the key, C swallows it, F moves the focus,
// FE moves it to the first target if that is enabled and otherwise to the second, and K wraps a
// step.
constexpr Act P{Pass, OC_COUNT, OC_COUNT};
constexpr Act C{Consume, OC_COUNT, OC_COUNT};
constexpr Act F(OrderControl a) { return Act{Focus, a, OC_COUNT}; }
constexpr Act FE(OrderControl a, OrderControl b) { return Act{FocusEnabled, a, b}; }
constexpr Act K(ActKind k) { return Act{k, OC_COUNT, OC_COUNT}; }

// One row: the control, whether the focus may be inside it (a combo box's
// edit field) rather than on it, then Enter, Left, Right, Up, Down. Every
// combo box of the panels takes typed text, so its focus is in its edit
// field once the user is in it: its row matches the focus inside it.
struct Row {
    OrderControl control;
    // True compares with FocusInside, false with FocusOn. A combo box with false here would stop
    // matching once its edit field has the focus.
    bool inside;
    Act enter, left, right, up, down;
};

// The last row of each table is the "anything else" row (control
// OC_COUNT).
const Row kNormal[] = {
    {OC_ComboBox1, true, F(OC_XPEdit1), P, P, C, F(OC_XPEdit1)},
    {OC_XPEdit1, false, FE(OC_XPEdit2, OC_ComboBox5), K(VolumeMinus), K(VolumePlus), F(OC_ComboBox1),
     FE(OC_XPEdit2, OC_ComboBox5)},
    {OC_ComboBox5, true, FE(OC_XPEdit2, OC_XPButton39), C, C, F(OC_XPEdit1), FE(OC_XPEdit2, OC_XPButton39)},
    {OC_XPEdit2, false, F(OC_XPButton39), K(PriceMinus), K(PricePlus), F(OC_XPEdit1), F(OC_XPButton39)},
    {OC_XPEdit6, false, F(OC_ComboBox1), C, C, F(OC_ComboBox1), F(OC_ComboBox1)},
    {OC_XPButton33, false, P, C, F(OC_XPButton34), FE(OC_XPEdit2, OC_ComboBox5), F(OC_XPButton32)},
    {OC_XPButton34, false, P, F(OC_XPButton33), F(OC_XPButton37), FE(OC_XPEdit2, OC_ComboBox5), F(OC_XPButton2)},
    {OC_XPButton37, false, P, F(OC_XPButton34), C, FE(OC_XPEdit2, OC_ComboBox5), F(OC_XPButton35)},
    {OC_XPButton32, false, P, C, F(OC_XPButton2), F(OC_XPButton33), F(OC_XPButton38)},
    {OC_XPButton2, false, P, F(OC_XPButton32), F(OC_XPButton35), F(OC_XPButton34), F(OC_XPButton39)},
    {OC_XPButton35, false, P, F(OC_XPButton2), C, F(OC_XPButton37), F(OC_XPButton39)},
    {OC_XPButton38, false, P, C, F(OC_XPButton39), F(OC_XPButton32), C},
    {OC_XPButton39, false, P, F(OC_XPButton38), C, F(OC_XPButton2), C},
    {OC_COUNT, false, P, C, C, C, C},
};

// The price edit can be disabled, so the steps towards it name a fallback. From ComboBox1005,
// Enter goes to XPEdit1002 if enabled and otherwise straight to XPButton1032. Enter on a button
// passes, which leaves the press to the button.
const Row kSimple[] = {
    {OC_ComboBox1001, true, F(OC_ComboBox1002), C, C, C, F(OC_ComboBox1002)},
    {OC_ComboBox1002, true, F(OC_XPEdit1001), C, C, F(OC_ComboBox1001), F(OC_XPEdit1001)},
    {OC_XPEdit1001, false, F(OC_ComboBox1005), K(VolumeMinus), K(VolumePlus), F(OC_ComboBox1002),
     F(OC_ComboBox1005)},
    {OC_ComboBox1005, true, FE(OC_XPEdit1002, OC_XPButton1032), C, C, F(OC_XPEdit1001),
     FE(OC_XPEdit1002, OC_XPButton1032)},
    {OC_XPEdit1002, false, F(OC_XPButton1032), K(PriceMinus), K(PricePlus), F(OC_ComboBox1005), F(OC_XPButton1032)},
    {OC_XPButton1032, false, P, C, C, FE(OC_XPEdit1002, OC_ComboBox1005), F(OC_XPButton1033)},
    {OC_XPButton1033, false, P, C, C, F(OC_XPButton1032), C},
    {OC_COUNT, false, P, C, C, C, C},
};

// Up steps the price and the volume up here (the other panels step with
// Left and Right).
const Row kKeyboard[] = {
    {OC_XPComboBoxF1, true, F(OC_XPComboBoxF9), P, F(OC_XPComboBoxF9), P, P},
    {OC_XPComboBoxF9, true, F(OC_XPComboBoxF10), F(OC_XPComboBoxF1), F(OC_XPComboBoxF10), P, P},
    {OC_XPComboBoxF10, true, F(OC_XPPriceEditF7), F(OC_XPComboBoxF9), F(OC_XPPriceEditF7), P, P},
    {OC_XPPriceEditF7, false, F(OC_XPEditF19), F(OC_XPComboBoxF10), F(OC_XPEditF19), K(PricePlus), K(PriceMinus)},
    {OC_XPEditF19, false, F(OC_XPButtonF53), F(OC_XPPriceEditF7), F(OC_XPButtonF53), K(VolumePlus), K(VolumeMinus)},
    {OC_XPButtonF53, false, P, F(OC_XPEditF19), F(OC_XPButtonF54), P, P},
    // Left from "查询" depends on the input row; handled before the table.
    {OC_XPButtonF54, false, P, P, P, P, P},
    {OC_COUNT, false, P, P, P, P, P},
};

// The buttons are linked in the order 42, 45, 47, 43, 44, 46, the same order as kButtons in
// RunQuickDealChain; the two have to be changed together, or arrows and digits would disagree.
const Row kQuickDeal[] = {
    {OC_XPComboBox8, true, F(OC_XPEdit12), C, F(OC_XPEdit12), P, P},
    {OC_XPEdit12, false, FE(OC_XPPriceEdit2, OC_XPButton42), F(OC_XPComboBox8), FE(OC_XPPriceEdit2, OC_XPButton42),
     K(QuickVolumeUp), K(QuickVolumeDown)},
    {OC_XPPriceEdit2, false, F(OC_XPButton42), F(OC_XPEdit12), F(OC_XPButton42), K(QuickPriceUp), K(QuickPriceDown)},
    {OC_XPButton42, false, P, FE(OC_XPPriceEdit2, OC_XPEdit12), F(OC_XPButton45), C, C},
    {OC_XPButton45, false, P, F(OC_XPButton42), F(OC_XPButton47), C, C},
    {OC_XPButton47, false, P, F(OC_XPButton45), F(OC_XPButton43), C, C},
    {OC_XPButton43, false, P, F(OC_XPButton47), F(OC_XPButton44), C, C},
    {OC_XPButton44, false, P, F(OC_XPButton43), F(OC_XPButton46), C, C},
    {OC_XPButton46, false, P, F(OC_XPButton44), C, C, C},
    {OC_COUNT, false, P, C, C, C, C},
};

// Left and Right pass on the login panel.
const Row kLogin[] = {
    {OC_XPComboBox1, true, F(OC_XPEdit5), P, P, C, F(OC_XPEdit5)},
    {OC_XPEdit5, false, F(OC_XPEditSK1), P, P, F(OC_XPComboBox1), F(OC_XPEditSK1)},
    {OC_XPEditSK1, false, P, P, P, F(OC_XPEdit5), C},
    {OC_COUNT, false, P, P, P, C, C},
};

// A null control counts as disabled, so FocusEnabled falls back to its second target for a control
// that was not registered.
bool Enabled(TWinControl* c) { return c && c->Enabled; }

void GiveFocus(TWinControl* c)
{
    // A control without a window handle is skipped. The caller clears the key all the same, so a
    // move that could not be made is not retried by other key handling.
    if (c && c->HandleAllocated()) c->SetFocus();
}

// The panel's context for the steps of a table.
struct StepContext {
    // Either volume pointer may be null; the step is then left out, but the key is still consumed.
    TWinControl* volumeEdit;
    TUpDown* volumeUpDown;
    // Points at the handler in the set instead of copying it. Both the pointer and the handler may
    // be empty, so Carry tests the two.
    OrderPanelSet::PriceStep* price;
    TObject* priceSender;
    // Read by the quick steps alone: 1 picks the normal panel's controls, another value the simple
    // panel's.
    int32_t uiMode;
};

// Steps the volume on the order panel, within that panel's limits, and mirrors text and position
// into the bar. The bar's own up-down limits play no part. Without the panel's edit or up-down
// nothing changes.
void QuickVolume(OrderPanelSet& set, int32_t uiMode, int32_t direction)
{
    const bool normal = uiMode == 1;
    TWinControl* edit = set[normal ? OC_XPEdit1 : OC_XPEdit1001];
    TUpDown* upDown = set.upDowns[normal ? OU_UpDown1 : OU_UpDown1001];
    if (!edit || !upDown) return;
    const int32_t v = VolumeStep(edit, upDown, direction);
    if (TWinControl* quick = set[OC_XPEdit12]) quick->Text = edit->Text;
    if (TUpDown* quickUpDown = set.upDowns[OU_XPUpDown1]) quickUpDown->Position = v;
}

// Runs the order panel's price handler and then copies the text of its price edit to the bar. The
// copy has to come after the step, or the bar would show the previous price.
void QuickPrice(OrderPanelSet& set, int32_t uiMode, int32_t step)
{
    const bool normal = uiMode == 1;
    OrderPanelSet::PriceStep& handler = normal ? set.XPUpDown3ChangingEx : set.XPUpDown1003ChangingEx;
    // The step is the order panel's, which gives its own price edit the
    // focus; the key came from the bar, and the focus stays there.
    const HWND focus = GetFocus();
    if (handler) handler(nullptr, step, kStepNone);
    // The handler can move the focus or even destroy the window that had it, so the old window is
    // checked before it gets the focus back.
    if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
    TWinControl* from = set[normal ? OC_XPEdit2 : OC_XPEdit1002];
    if (TWinControl* quick = set[OC_XPPriceEdit2]; quick && from) quick->Text = from->Text;
}

// Carries out an act; the key is cleared unless the act passes.
void Carry(OrderPanelSet& set, const Act& act, const StepContext& ctx, WPARAM& key)
{
    switch (act.kind) {
    case Pass: return;
    case Consume: break;
    case Focus: GiveFocus(set[act.a]); break;
    case FocusEnabled: GiveFocus(Enabled(set[act.a]) ? set[act.a] : set[act.b]); break;
    case VolumeMinus:
    case VolumePlus:
        if (ctx.volumeEdit && ctx.volumeUpDown)
            VolumeStep(ctx.volumeEdit, ctx.volumeUpDown, act.kind == VolumePlus ? 1 : -1);
        break;
    case PriceMinus:
    case PricePlus:
        // The handler decides how much one step is worth; the chain gives it just the sign, 1 or
        // -1.
        if (ctx.price && *ctx.price) (*ctx.price)(ctx.priceSender, act.kind == PricePlus ? 1 : -1, kStepNone);
        break;
    case QuickVolumeUp: QuickVolume(set, ctx.uiMode, 1); break;
    case QuickVolumeDown: QuickVolume(set, ctx.uiMode, -1); break;
    case QuickPriceUp: QuickPrice(set, ctx.uiMode, 1); break;
    case QuickPriceDown: QuickPrice(set, ctx.uiMode, -1); break;
    }
    // Reached by every kind but Pass, also when a control or handler was missing, so a key that
    // the table claims does not fall through to other handling.
    key = 0;
}

template <size_t N>
void RunTable(OrderPanelSet& set, const Row (&table)[N], HWND focus, WPARAM& key, const StepContext& ctx)
{
    // Starts at the last row, which then applies if no other row matches; the loop leaves that row
    // out of the search. The first match wins.
    const Row* row = &table[N - 1];
    for (size_t i = 0; i + 1 < N; ++i) {
        const Row& r = table[i];
        if (r.inside ? FocusInside(set, r.control, focus) : FocusOn(set, r.control, focus)) {
            row = &r;
            break;
        }
    }
    // Other keys leave without a change. For example, Down in XPEdit1 of the normal table goes to
    // XPEdit2, or to ComboBox5 if XPEdit2 is disabled.
    switch (key) {
    case VK_RETURN: Carry(set, row->enter, ctx, key); break;
    case VK_LEFT: Carry(set, row->left, ctx, key); break;
    case VK_RIGHT: Carry(set, row->right, ctx, key); break;
    case VK_UP: Carry(set, row->up, ctx, key); break;
    case VK_DOWN: Carry(set, row->down, ctx, key); break;
    default: break;
    }
}

// The digit of a main-keyboard or keypad digit key, -1 for another key.
int DigitOf(WPARAM key)
{
    // The virtual key codes of the main digits equal the characters '0' to '9', so '7' - '0' gives
    // 7. The keypad has its own run starting at VK_NUMPAD0.
    if (key >= '0' && key <= '9') return int(key - '0');
    if (key >= WPARAM(VK_NUMPAD0) && key <= WPARAM(VK_NUMPAD0 + 9)) return int(key - VK_NUMPAD0);
    return -1;
}

// Selects item of a combo box when another is selected and runs after.
void SelectItem(TWinControl* control, int item, const std::function<void()>& after)
{
    auto* box = dynamic_cast<TComboBox*>(control);
    // Setting ItemIndex from code raises no change event, so the change handler is run by hand
    // below. If the item is already selected, or the control is no combo box, neither happens.
    if (!box || box->ItemIndex == item) return;
    box->ItemIndex = item;
    if (after) after();
}

}  // namespace

// OC_COUNT, used as the "no control" value in the tables, gives an empty string instead of reading
// past the array.
const char* OrderControlName(OrderControl control) { return control < OC_COUNT ? kNames[control] : ""; }

// Stores the control in the slot whose name matches exactly, including case. A second control
// under the same name replaces the first; an unknown or null name changes nothing and gives false.
bool OrderPanelSet::Register(const char* name, TWinControl* control)
{
    for (int i = 0; i < OC_COUNT; ++i)
        if (name && std::strcmp(kNames[i], name) == 0) {
            controls[i] = control;
            return true;
        }
    return false;
}

bool FocusOn(const OrderPanelSet& set, OrderControl control, HWND focus)
{
    TWinControl* c = set[control];
    // HandleAllocated is asked first, because asking for the handle of a control that has no
    // window yet would create one.
    return c && focus && c->HandleAllocated() && c->GetHandle() == focus;
}

bool FocusInside(const OrderPanelSet& set, OrderControl control, HWND focus)
{
    TWinControl* c = set[control];
    if (!c || !focus || !c->HandleAllocated()) return false;
    HWND h = c->GetHandle();
    // True for the control itself as well as for a window at any depth inside it.
    return h == focus || IsChild(h, focus);
}

// Reads the number, adds direction times Increment, limits it and writes it to both controls. With
// "7", direction 1 and Increment 5, the result is 12; with a Max of 10 it becomes 10. The caller
// has to make sure that neither pointer is null.
int32_t VolumeStep(TWinControl* edit, TUpDown* upDown, int32_t direction)
{
    const std::string text = AnsiString(edit->Text).c_str();
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // Text that is no number counts as 0.
    if (end == text.c_str() || *end != 0) parsed = 0;
    // The text may hold a number beyond 32 bits. It is limited first and the step is added in 64
    // bits, so the sum cannot overflow before Max and Min are applied.
    int64_t v = int64_t(std::clamp<long>(parsed, INT32_MIN, INT32_MAX));
    v += int64_t(direction) * upDown->Increment;
    v = std::min<int64_t>(v, upDown->Max);
    // Applied after Max, so Min wins if the two limits contradict each other.
    if (v < upDown->Min) v = upDown->Min;
    edit->Text = AnsiString(std::to_string(v).c_str());
    upDown->Position = int(v);
    return int32_t(v);
}

// Binds the shared table code to the normal panel: its volume edit and up-down, and XPUpDown3 as
// both the price handler and its sender. key becomes 0 if the chain used it.
void RunNormalChain(OrderPanelSet& set, HWND focus, WPARAM& key)
{
    const StepContext ctx{set[OC_XPEdit1], set.upDowns[OU_UpDown1], &set.XPUpDown3ChangingEx,
                          set.upDowns[OU_XPUpDown3], 1};
    RunTable(set, kNormal, focus, key, ctx);
}

void RunSimpleChain(OrderPanelSet& set, HWND focus, WPARAM& key)
{
    const StepContext ctx{set[OC_XPEdit1001], set.upDowns[OU_UpDown1001], &set.XPUpDown1003ChangingEx,
                          set.upDowns[OU_XPUpDown1003], 0};
    RunTable(set, kSimple, focus, key, ctx);
}

// Runs after a chain may have used the key, hence the test for 0. What a digit does depends first
// on the focused control: combo boxes take it as a choice, and the two simple-mode buttons as a
// move between them. Elsewhere it works as an order key, and just in normal mode inside the order
// buttons.
void RunOrderDigits(OrderPanelSet& set, HWND focus, WPARAM& key, bool normalMode)
{
    if (key == 0) return;
    const bool inButtons = normalMode && FocusInside(set, OC_OwnerDrawPanel1, focus);
    // An order key: the handler runs only from inside the order buttons.
    auto order = [&](const std::function<void(TObject*)>& handler, OrderControl button) {
        // Outside the order buttons the key is left alone, so a digit typed into an edit still
        // reaches it.
        if (!inButtons) return;
        if (handler) handler(set[button]);
        // Cleared even if no handler is set, since the key belongs to the order buttons once the
        // focus is inside them.
        key = 0;
    };
    auto on = [&](OrderControl c) { return FocusOn(set, c, focus); };
    // A combo box: the focus on it or in its edit field.
    auto in = [&](OrderControl c) { return FocusInside(set, c, focus); };
    const int digit = DigitOf(key);
    switch (digit) {
    case 0: order(set.OnOrderCancelAllClick, OC_XPButton38); return;
    case 1:
        if (in(OC_ComboBox5)) {
            SelectItem(set[OC_ComboBox5], 0, [&] {
                if (set.ComboBox5Change) set.ComboBox5Change(set[OC_ComboBox5]);
            });
            key = 0;
        } else if (in(OC_ComboBox1005)) {
            SelectItem(set[OC_ComboBox1005], 0, [&] {
                if (set.ComboBox1005Change) set.ComboBox1005Change(set[OC_ComboBox1005]);
            });
            key = 0;
        } else if (in(OC_ComboBox1002)) {
            // The combo box item is digit - 1: 1, 2 and 3 pick items 0, 1 and 2.
            SelectItem(set[OC_ComboBox1002], 0, set.UpdateSimpleOrderOffset);
            key = 0;
        } else if (on(OC_XPButton1033)) {
            GiveFocus(set[OC_XPButton1032]);
            key = 0;
        } else {
            // Digits 1 to 6 run the same click handler; the button passed as sender is what
            // distinguishes them.
            order(set.XPButton32Click, OC_XPButton32);
        }
        return;
    case 2:
        if (in(OC_ComboBox1002)) {
            SelectItem(set[OC_ComboBox1002], 1, set.UpdateSimpleOrderOffset);
            key = 0;
        } else {
            order(set.XPButton32Click, OC_XPButton2);
        }
        return;
    case 3:
        if (in(OC_ComboBox5) || in(OC_ComboBox1005)) {
            key = 0;  // the price type stays
        } else if (in(OC_ComboBox1002)) {
            SelectItem(set[OC_ComboBox1002], 2, set.UpdateSimpleOrderOffset);
            key = 0;
        } else if (on(OC_XPButton1032)) {
            GiveFocus(set[OC_XPButton1033]);
            key = 0;
        } else {
            order(set.XPButton32Click, OC_XPButton35);
        }
        return;
    case 4: order(set.XPButton32Click, OC_XPButton33); return;
    case 5: order(set.XPButton32Click, OC_XPButton34); return;
    case 6: order(set.XPButton32Click, OC_XPButton37); return;
    case 8: order(set.XPButton128Click, OC_XPButton58); return;
    // Digits 7 and 9 have no case; they match neither test below and pass on unchanged.
    default: break;
    }
    if (key == WPARAM(VK_ADD) || key == WPARAM(VK_OEM_PLUS)) {
        if (!normalMode) return;
        // Toggles between entry and buttons: from inside the order buttons to ComboBox1, from
        // elsewhere to XPButton39.
        GiveFocus(set[inButtons ? OC_ComboBox1 : OC_XPButton39]);
        key = 0;
    } else if (key == WPARAM(VK_DECIMAL) || key == WPARAM(VK_OEM_PERIOD)) {
        order(set.XPButton39Click, OC_XPButton39);
    }
}

void RunKeyboardChain(OrderPanelSet& set, HWND focus, WPARAM& key)
{
    // A table row has fixed targets, but this one depends on whether PanelF24 is showing, so it is
    // decided here and the table is skipped.
    if (key == WPARAM(VK_LEFT) && FocusOn(set, OC_XPButtonF54, focus)) {
        TWinControl* row = set[OC_PanelF24];
        GiveFocus(row && row->Visible ? set[OC_XPButtonF53] : set[OC_XPButtonF55]);
        key = 0;
        return;
    }
    // The volume goes through XPEditF19 and XPUpDownF13. The price handler gets a null sender, so
    // it has to work from the step alone.
    const StepContext ctx{set[OC_XPEditF19], set.upDowns[OU_XPUpDownF13], &set.XPUpDownF12ChangingEx, nullptr, 2};
    RunTable(set, kKeyboard, focus, key, ctx);
}

void RunLoginChain(OrderPanelSet& set, HWND focus, WPARAM& key)
{
    // The login table has no step acts, so it needs no edits, up-downs or handler.
    const StepContext ctx{nullptr, nullptr, nullptr, nullptr, 0};
    RunTable(set, kLogin, focus, key, ctx);
}

void RunQuickDealChain(OrderPanelSet& set, HWND focus, WPARAM& key, int32_t uiMode)
{
    // Digits 1-6 on one of the six buttons move to the button of that digit.
    static const OrderControl kButtons[6] = {OC_XPButton42, OC_XPButton45, OC_XPButton47,
                                             OC_XPButton43, OC_XPButton44, OC_XPButton46};
    const int digit = DigitOf(key);
    if (digit >= 1 && digit <= 6) {
        for (OrderControl b : kButtons)
            if (FocusOn(set, b, focus)) {
                // Digit 3 goes to kButtons[2], which is XPButton47, whichever of the six buttons
                // has the focus now.
                GiveFocus(set[kButtons[digit - 1]]);
                key = 0;
                return;
            }
        // A digit while the focus is in one of the bar's edits leaves with the key intact, so it
        // is typed as text.
        return;
    }
    // The volume and price pointers stay null because this table uses the quick steps, which find
    // their controls through uiMode.
    const StepContext ctx{nullptr, nullptr, nullptr, nullptr, uiMode};
    RunTable(set, kQuickDeal, focus, key, ctx);
}
