// Keyboard order entry in the trading panel: the controls of its order
// panels by name, the handlers of the panel that the keys call, and the
// chains that move the focus between the fields with Enter and the arrows,
// step volumes and prices, and press order buttons with digits. The trading
// panel registers its controls and handlers; the main window's message
// filter runs the chains.
#pragma once
#include "platform/base/winhandles.h"

#include <cstdint>
#include <functional>

class TObject;
class TWinControl;
class TUpDown;

// The named controls the chains move between.
enum OrderControl : uint8_t {
    // Normal panel (UI mode 1).
    OC_Panel12,
    OC_ComboBox1,
    OC_ComboBox5,
    OC_XPEdit6,
    OC_XPEdit1,
    OC_XPEdit2,
    OC_OwnerDrawPanel1,
    OC_XPButton33,
    OC_XPButton34,
    OC_XPButton37,
    OC_XPButton32,
    OC_XPButton2,
    OC_XPButton35,
    OC_XPButton38,
    OC_XPButton39,
    OC_XPButton58,
    // Simple panel (UI mode 0).
    OC_Panel1012,
    OC_ComboBox1001,
    OC_ComboBox1002,
    OC_ComboBox1005,
    OC_XPEdit1001,
    OC_XPEdit1002,
    OC_XPButton1032,
    OC_XPButton1033,
    // Keyboard panel (UI mode 2).
    OC_PanelF22,
    OC_PanelF24,
    OC_XPComboBoxF1,
    OC_XPComboBoxF9,
    OC_XPComboBoxF10,
    OC_XPCheckBoxF4,
    OC_XPPriceEditF7,
    OC_XPEditF19,
    OC_XPButtonF53,
    OC_XPButtonF54,
    OC_XPButtonF55,
    // Quick-deal panel.
    OC_PanelQuickDeal,
    OC_XPComboBox8,
    OC_XPEdit12,
    OC_XPPriceEdit2,
    OC_XPButton42,
    OC_XPButton43,
    OC_XPButton44,
    OC_XPButton45,
    OC_XPButton46,
    OC_XPButton47,
    // Login panel.
    OC_Panel11,
    OC_XPComboBox1,
    OC_XPEdit5,
    OC_XPEditSK1,
    OC_COUNT
};

// The name of a control ("XPEdit1"), for registration by name.
const char* OrderControlName(OrderControl control);

// The up-downs of the volume edits, and those of the two price edits (the
// senders of their price handlers).
enum OrderUpDown : uint8_t {
    OU_UpDown1,
    OU_UpDown1001,
    OU_XPUpDownF13,
    OU_XPUpDown1,
    OU_XPUpDown3,
    OU_XPUpDown1003,
    OU_COUNT
};

// Direction of an up-down change as the price handlers take it.
enum OrderStepDirection : int32_t { kStepNone = 0, kStepUp = 1, kStepDown = 2 };

struct OrderPanelSet {
    TWinControl* controls[OC_COUNT] = {};
    TUpDown* upDowns[OU_COUNT] = {};
    // The price handlers (XPUpDown3ChangingEx, XPUpDown1003ChangingEx,
    // XPUpDownF12ChangingEx): one price tick in the step's sign.
    using PriceStep = std::function<void(TObject* sender, int32_t step, OrderStepDirection direction)>;
    PriceStep XPUpDown3ChangingEx, XPUpDown1003ChangingEx, XPUpDownF12ChangingEx;
    // The order handlers; sender is the button pressed.
    std::function<void(TObject*)> XPButton32Click, OnOrderCancelAllClick, XPButton128Click, XPButton39Click,
        ComboBox5Change, ComboBox1005Change;
    std::function<void()> UpdateSimpleOrderOffset;

    TWinControl* operator[](OrderControl c) const { return controls[c]; }
    // Registers a control under its name; false for a name no chain uses.
    bool Register(const char* name, TWinControl* control);
};

// The focus window is that control's own window.
bool FocusOn(const OrderPanelSet& set, OrderControl control, HWND focus);
// The focus window is the control's window or a descendant of it.
bool FocusInside(const OrderPanelSet& set, OrderControl control, HWND focus);

// Volume step on edit E with up-down U (direction -1 or +1): the edit's
// integer (0 for text that is no number) moved by the increment, kept in
// the up-down's range, written back to both. Returns the new value.
int32_t VolumeStep(TWinControl* edit, TUpDown* upDown, int32_t direction);

// The chains on a key press (virtual key in key; set to 0 when the key is
// consumed). uiMode is the trading panel's UI mode.
void RunNormalChain(OrderPanelSet& set, HWND focus, WPARAM& key);
void RunSimpleChain(OrderPanelSet& set, HWND focus, WPARAM& key);
void RunOrderDigits(OrderPanelSet& set, HWND focus, WPARAM& key, bool normalMode);
void RunKeyboardChain(OrderPanelSet& set, HWND focus, WPARAM& key);
void RunLoginChain(OrderPanelSet& set, HWND focus, WPARAM& key);
void RunQuickDealChain(OrderPanelSet& set, HWND focus, WPARAM& key, int32_t uiMode);
