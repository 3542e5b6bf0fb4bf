// The quick-hand order panel (a one-line strip that sends straight to the
// trading library with the user's own keys), the quick-deal bar that mirrors
// the order panel while the trade panel floats, the order panel's hide
// button and the command strip's painting.
#include "trading/trade_panel.h"

#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"

#include "marketdata/market_data.h"
#include "platform/canvas/gdi.h"
#include "platform/system/clock.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "uitoolkit/antialias.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A price at or below this counts as not given. The tests are written as !(price > kPriceEpsilon),
// so a NaN falls on the "no price" side as well.
constexpr double kPriceEpsilon = 0.0001;

std::string Text(const AnsiString& s) { return s.c_str(); }

// The one-key slots: row 1 (counter price) keeps its points in slots 5 and
// 7, row 2 (queue price) in slots 6 and 8.
constexpr uint8_t kRowSlots[2][2] = {{5, 7}, {6, 8}};

// Puts the shortcut key of a slot before a word, so key B gives "B." and the word. A slot without
// a key gives the bare word.
std::string KeyedWord(uint8_t slot, const char* word)
{
    char key = 0;
    GetOptionShortcut(slot, &key, nullptr);
    if (!key) return word;
    char text[32];
    std::snprintf(text, sizeof text, "%c.%s", key, word);
    return text;
}

// The key of a slot as a one-character text for the labels, or an empty text when the slot has
// none.
std::string KeyText(uint8_t slot)
{
    char key = 0;
    GetOptionShortcut(slot, &key, nullptr);
    return key ? std::string(1, key) : std::string();
}

// Order colour 0 is white and 1 is blue-grey; every other value falls to the grey.
TColor StripColour(int32_t orderColor)
{
    return TColor(orderColor == 0 ? RGB(255, 255, 255) : orderColor == 1 ? RGB(205, 214, 238) : RGB(195, 193, 194));
}

// Sets a text without running the edit's OnChange, so a value set from code is not taken for
// typing: the points edits would otherwise write the shortcuts back. Callers that need the
// follow-up work do it themselves. A control that is not a TCustomEdit gets a plain assignment
// with its handler left attached.
void SetTextQuietly(TWinControl* edit, const std::string& text)
{
    auto* e = dynamic_cast<TCustomEdit*>(edit);
    if (!e) {
        edit->Text = text.c_str();
        return;
    }
    const auto change = e->OnChange;
    e->OnChange = nullptr;
    e->Text = text.c_str();
    e->OnChange = change;
}

// Creates a control on the parent at the given bounds. The caption is set only when one is given,
// so edits and spins can be made with the same call.
template <class T>
T* Make(TWinControl* parent, const char* name, int x, int y, int w, int h, const char* caption = nullptr)
{
    T* c = MakeControl<T>(parent, name, x, y, w, h);
    if (caption) c->Caption = caption;
    return c;
}

}  // namespace

// Builds three parts in turn: the quick-hand strip with its one-key rows, the quick-deal bar, and
// the hide button. Some controls exist already and are only moved to their new parent; the rest
// are made here. The strip's handlers are attached after its controls are set up, so the starting
// values do not run them.
void TTradePanel::BuildQuickHand()
{
    // The strip of the quick-hand panel.
    XPComboBoxF1->Font->Style = TFontStyles() << fsBold;
    XPComboBoxF1->DropDownCount = 12;
    XPComboBoxF9->Parent = PanelF24;
    XPComboBoxF10->Parent = PanelF24;
    XPComboBoxF9->SetBounds(104, 0, 64, 22);
    XPComboBoxF10->SetBounds(172, 0, 64, 22);
    XPComboBoxF10->Items->Clear();
    // The order matters because XPButtonF53Click reads the item index, not the text: 0 open, 1
    // close today, 2 close. LoadQuickHandKeys refills the list in the same order.
    for (const char* s : {"订立", "转今", "转让"}) XPComboBoxF10->Items->Add(s);
    LabelFPrice = Make<TLabel>(PanelF24, "LabelF61", 240, 4, 32, 14, "价格:");
    XPPriceEditF7 = Make<TXPPriceEdit>(PanelF24, "XPPriceEditF7", 274, 0, 70, 22);
    XPUpDownF12 = Make<TXPUpDown>(PanelF24, "XPUpDownF12", 344, 0, 16, 22);
    LabelFVolume = Make<TLabel>(PanelF24, "LabelF62", 368, 4, 32, 14, "数量:");
    XPEditF19->Parent = PanelF24;
    XPEditF19->SetBounds(402, 0, 50, 22);
    XPUpDownF13 = Make<TXPUpDown>(PanelF24, "XPUpDownF13", 452, 0, 16, 22);
    // The keys step the volume within the spin's range: at least 1.
    XPUpDownF13->Min = 1;
    XPUpDownF13->Max = 32767;
    XPButtonF53 = Make<TXPButton>(PanelF24, "XPButtonF53", 473, 0, 60, 22, "下单");
    XPCheckBoxF4 = Make<TXPCheckBox>(PanelF24, "XPCheckBoxF4", 538, 0, 120, 18, "屏蔽行情快捷键");
    // Ticked before OnClick is attached further down, so XPCheckBoxF4Click does not move the focus
    // while the panel is being built.
    XPCheckBoxF4->Checked = true;
    XPCheckBoxF5->Parent = PanelF24;
    XPCheckBoxF5->SetBounds(538, 20, 120, 18);
    // The same width that XPCheckBoxF5Click restores when the one-key layout is left; change both
    // together.
    PanelF24->Width = 681;
    // The one-key rows.
    struct Word {
        const char* name;
        const char* caption;
        int x, y;
    };
    static const Word kWords[] = {{"LabelF50", "卖价", 0, 4},   {"LabelF51", "买进", 32, 4},  {"LabelF52", "买价", 90, 4},
                                  {"LabelF53", "卖出", 122, 4}, {"LabelF54", "买价", 0, 28},  {"LabelF55", "买进", 32, 28},
                                  {"LabelF56", "卖价", 90, 28}, {"LabelF63", "卖出", 122, 28}};
    for (const Word& w : kWords) Make<TLabel>(PanelF25, w.name, w.x, w.y, 30, 14, w.caption);
    LabelF57 = Make<TLabel>(PanelF25, "LabelF57", 64, 4, 20, 14, "---");
    LabelF58 = Make<TLabel>(PanelF25, "LabelF58", 64, 28, 20, 14, "---");
    LabelF60 = Make<TLabel>(PanelF25, "LabelF60", 154, 4, 20, 14, "---");
    LabelF59 = Make<TLabel>(PanelF25, "LabelF59", 154, 28, 20, 14, "---");
    LabelF83 = Make<TLabel>(PanelF25, "LabelF83", 180, 4, 56, 14, "超价点数");
    LabelF84 = Make<TLabel>(PanelF25, "LabelF84", 180, 28, 56, 14, "超价点数");
    XPEditF20->Parent = PanelF25;
    XPEditF20->SetBounds(238, 0, 40, 22);
    XPUpDownF14 = Make<TXPUpDown>(PanelF25, "XPUpDownF14", 278, 0, 16, 22);
    XPEditF21->Parent = PanelF25;
    XPEditF21->SetBounds(238, 24, 40, 22);
    XPUpDownF15 = Make<TXPUpDown>(PanelF25, "XPUpDownF15", 278, 24, 16, 22);
    XPButtonF54 = Make<TXPButton>(PanelF29, "XPButtonF54", 92, 0, 50, 22, "查询");
    // The funds and openable-volume values, each after its caption.
    Make<TLabel>(PanelF29, "LabelF64", 0, 22, 58, 14, "可用资金:");
    Make<TLabel>(PanelF29, "LabelF67", 0, 36, 58, 14, "可    开:");
    LabelF65->SetBounds(60, 22, 90, 14);
    LabelF66->SetBounds(60, 36, 90, 14);

    XPComboBoxF1->OnChange = Bind(&TTradePanel::XPComboBoxF1Change);
    XPComboBoxF1->OnExit = Bind(&TTradePanel::XPComboBoxF1Exit);
    XPComboBoxF9->OnChange = Bind(&TTradePanel::XPComboBoxF9Change);
    // The lambda holds a copy of Self and calls the panel only while the pointer behind it is not
    // null. The other lambdas here do the same. The spin passes on a direction of 1 or -1, not a
    // price.
    XPUpDownF12->OnClick = [self = Self](TObject* s, TUDBtnType b) {
        if (*self) (*self)->XPUpDownF12ChangingEx(s, b == btNext ? 1 : -1);
    };
    // One handler serves the volume spin and both points spins; it tells them apart by the sender.
    for (TXPUpDown* u : {XPUpDownF13, XPUpDownF14, XPUpDownF15})
        u->OnClick = [self = Self](TObject* s, TUDBtnType b) {
            if (*self) (*self)->XPUpDownF14ChangingEx(s, b == btNext ? 1 : -1);
        };
    // Both points edits share one handler, which picks the row from the sender.
    XPEditF20->OnChange = Bind(&TTradePanel::XPEditF20Change);
    XPEditF21->OnChange = Bind(&TTradePanel::XPEditF20Change);
    LabelF83->OnDblClick = Bind(&TTradePanel::LabelF83DblClick);
    LabelF84->OnDblClick = Bind(&TTradePanel::LabelF84DblClick);
    XPCheckBoxF4->OnClick = Bind(&TTradePanel::XPCheckBoxF4Click);
    XPCheckBoxF5->OnClick = Bind(&TTradePanel::XPCheckBoxF5Click);
    XPButtonF53->OnClick = Bind(&TTradePanel::XPButtonF53Click);
    XPButtonF54->OnClick = Bind(&TTradePanel::XPButtonF54Click);
    // The mouse events keep the pressed state in the button's Tag, and the caption drawing reads
    // it from there, so the Tag of these two buttons must not carry anything else.
    for (TXPButton* b : {XPButtonF53, XPButtonF54}) {
        b->OnMouseDown = [self = Self](TObject* s, TMouseButton, TShiftState, int, int) {
            if (*self) (*self)->XPButtonF53MouseDown(s);
        };
        b->OnMouseUp = [self = Self](TObject* s, TMouseButton, TShiftState, int, int) {
            if (*self) (*self)->XPButtonF53MouseUp(s);
        };
        b->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButtonF54DrawCaption(s, dc, r);
        };
    }

    // The quick-deal bar: contract, volume, price and the six buttons.
    XPComboBox8->Visible = true;
    XPComboBox8->DropDownCount = 12;
    Make<TLabel>(PanelQuickDeal, "Label42", 104, 7, 32, 14, "数量:")->OnClick = Bind(&TTradePanel::Panel12Click);
    XPEdit12->Parent = PanelQuickDeal;
    XPEdit12->SetBounds(138, 3, 50, 22);
    XPUpDown1->Parent = PanelQuickDeal;
    XPUpDown1->SetBounds(188, 3, 16, 22);
    XPUpDown1->Min = 1;
    XPUpDown1->Max = 32767;
    Make<TLabel>(PanelQuickDeal, "Label43", 210, 7, 32, 14, "价格:")->OnClick = Bind(&TTradePanel::Panel12Click);
    XPPriceEdit2->Parent = PanelQuickDeal;
    XPPriceEdit2->SetBounds(244, 3, 70, 22);
    XPUpDown2 = Make<TXPUpDown>(PanelQuickDeal, "XPUpDown2", 314, 3, 16, 22);
    // The position rests at 0 with room for one step either way; the handler below uses the
    // direction of the click and not the position.
    XPUpDown2->Min = -1;
    XPUpDown2->Max = 1;
    XPUpDown2->Position = 0;
    // The tag says what the button sends and the column where it stands. The columns put behind
    // each opening button the two closes of the opposite side: buy open, sell close today, sell
    // close, then sell open, buy close today, buy close. Tag 1 in column 3, for example, stands at
    // 338 + 3 * 62 = 524.
    struct BarButton {
        TXPButton** button;
        const char* name;
        int tag, column;
    } const kBar[] = {{&XPButton42, "XPButton42", 0, 0}, {&XPButton45, "XPButton45", 3, 1},
                      {&XPButton47, "XPButton47", 5, 2}, {&XPButton43, "XPButton43", 1, 3},
                      {&XPButton44, "XPButton44", 2, 4}, {&XPButton46, "XPButton46", 4, 5}};
    for (const BarButton& b : kBar) {
        TXPButton* button = Make<TXPButton>(PanelQuickDeal, b.name, 338 + b.column * 62, 3, 60, 22);
        button->Tag = b.tag;
        button->OnClick = Bind(&TTradePanel::XPButton42Click);
        button->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButton42DrawCaption(s, dc, r);
        };
        *b.button = button;
    }
    XPComboBox8->OnChange = Bind(&TTradePanel::XPComboBox8Change);
    XPComboBox8->OnExit = Bind(&TTradePanel::XPComboBox8Exit);
    XPEdit12->OnChange = Bind(&TTradePanel::XPEdit12Change);
    XPPriceEdit2->OnChange = Bind(&TTradePanel::XPPriceEdit2Change);
    XPPriceEdit2->OnExit = Bind(&TTradePanel::XPPriceEdit2Exit);
    XPUpDown2->OnClick = [self = Self](TObject* s, TUDBtnType b) {
        if (*self) (*self)->XPUpDown2ChangingEx(s, b == btNext ? 1 : -1);
    };

    // The hide button and the command strip.
    XPButton48->Caption = "<";
    XPButton48->Hint = "隐藏";
    XPButton48->OnClick = Bind(&TTradePanel::XPButton48Click);
    XPButton48->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
        if (*self) (*self)->XPButton48DrawCaption(s, dc, r);
    };
}

// ---- key displays ----

void TTradePanel::LoadQuickHandKeys()
{
    // Shows the stored keys, points and colour in the strip. Reading slots 5 and 6 is enough for
    // the points, because StorePoints writes the same number to both slots of a row. The texts are
    // set quietly so that loading does not store them again.
    int32_t points = 0;
    GetOptionShortcut(5, nullptr, &points);
    SetTextQuietly(XPEditF20, std::to_string(points));
    GetOptionShortcut(6, nullptr, &points);
    SetTextQuietly(XPEditF21, std::to_string(points));
    LabelF57->Caption = KeyText(5).c_str();
    LabelF58->Caption = KeyText(6).c_str();
    LabelF60->Caption = KeyText(7).c_str();
    LabelF59->Caption = KeyText(8).c_str();
    const TColor colour = StripColour(TradeSettings.OrderColor);
    for (TPanel* p : {PanelF24, PanelF25, PanelF29}) p->Color = colour;
    XPComboBoxF9->Items->Clear();
    XPComboBoxF9->Items->Add(KeyedWord(0, "买入").c_str());
    XPComboBoxF9->Items->Add(KeyedWord(1, "卖出").c_str());
    // The slots are taken in the order 2, 4, 3 to keep close today at index 1 and close at index
    // 2, as XPButtonF53Click expects.
    XPComboBoxF10->Items->Clear();
    XPComboBoxF10->Items->Add(KeyedWord(2, "订立").c_str());
    XPComboBoxF10->Items->Add(KeyedWord(4, "转今").c_str());
    XPComboBoxF10->Items->Add(KeyedWord(3, "转让").c_str());
    // Clearing the lists drops the selection, so buy and open are chosen again.
    XPComboBoxF9->ItemIndex = 0;
    XPComboBoxF10->ItemIndex = 0;
}

// ---- contract ----

void TTradePanel::XPComboBoxF1Change(TObject*)
{
    // Runs while the user types. A short name is replaced in the box by its contract code, and a
    // text that names no contract clears the order contract. A contract that is found is not taken
    // over yet; XPComboBoxF1Exit does that.
    char text[32];
    std::snprintf(text, sizeof text, "%.31s", Text(XPComboBoxF1->Text).c_str());
    for (int32_t i = 0; ShortNames && i < ShortNames->GetCount(); ++i) {
        const ShortContractName& s = ShortNames->GetItems()[i];
        if (strcasecmp(text, s.shortName) != 0) continue;
        // The handler is detached while the code replaces the short name, so this method does not
        // call itself. The loop goes on after a match: if two entries share a short name, the code
        // of the later one stays in the box.
        const auto change = XPComboBoxF1->OnChange;
        XPComboBoxF1->OnChange = nullptr;
        XPComboBoxF1->Text = s.code;
        XPComboBoxF1->OnChange = change;
        // The caret goes behind the code, as an End key would put it.
        if (XPComboBoxF1->HandleAllocated() && GetFocus() == XPComboBoxF1->GetHandle()) {
            SendMessageA(XPComboBoxF1->GetHandle(), WM_KEYDOWN, VK_END, 0);
            SendMessageA(XPComboBoxF1->GetHandle(), WM_KEYUP, VK_END, 0);
        }
    }
    // The lookup goes by what was typed: a short name takes effect when the
    // combo is left.
    if (text[0] && FindContractInfo(text)) return;
    // Without a valid contract the order contract is dropped, so no step or query based on it
    // works on the former one, and the volume goes back to 1.
    TradeBook::Instance().contract = STKPTR();
    SetTextQuietly(XPEditF19, "1");
}

// Takes the typed contract over as the order contract. A null Sender marks a call from code: the
// contract is still stored and synchronised, but the default volume, the price and the volume
// query are left alone.
void TTradePanel::XPComboBoxF1Exit(TObject* Sender)
{
    const bool userExit = Sender != nullptr;
    if (userExit) {
        // When the focus went to one of the three lists, nothing is taken over and the order
        // contract stays as it was.
        const HWND focus = GetFocus();
        for (TXPListView* list : {XPListView3, XPListView1, XPListView2})
            if (list->HandleAllocated() && focus == list->GetHandle()) return;
    }
    const std::string text = Text(XPComboBoxF1->Text);
    TradeBook& book = TradeBook::Instance();
    const CContractInfo* c = text.empty() ? nullptr : FindContractInfo(text.c_str());
    // An empty or unknown text clears the order contract and has the price filled again for no
    // contract.
    if (!c) {
        book.contract = STKPTR();
        FillOrderPrice(STKPTR(), nullptr);
        return;
    }
    const STKPTR stock = HandleOf(c->stock);
    // Leaving the box with the same contract keeps the volume and price the user has entered; only
    // a change of contract brings in its defaults.
    if (stock.market != book.contract.market || stock.index != book.contract.index) {
        book.contract = stock;
        if (userExit) {
            SetTextQuietly(XPEditF19, std::to_string(c->defVol));
            FillOrderPrice(STKPTR(), nullptr);
            // The openable volume matters only for an opening order. The null sender makes the
            // query silent and exempts it from the waiting time between two queries.
            if (XPComboBoxF10->ItemIndex == 0) XPButtonF54Click(nullptr);
        }
        if (TradeSettings.SyncContract && Hooks.syncContract) Hooks.syncContract(c->stock);
    }
    ShowContractPositions(stock);
}

void TTradePanel::XPComboBoxF9Change(TObject*) { FillOrderPrice(STKPTR(), nullptr); }

// Ticking or unticking gives the focus back to the contract box. In the one-key layout that box is
// disabled, so CanFocus fails and the focus stays where it is.
void TTradePanel::XPCheckBoxF4Click(TObject*)
{
    if (XPComboBoxF1->HandleAllocated() && XPComboBoxF1->CanFocus()) XPComboBoxF1->SetFocus();
}

// ---- stepping ----

void TTradePanel::XPUpDownF12ChangingEx(TObject*, int32_t direction)
{
    // Moves the strip's price by one tick of the order contract. It goes by the contract stored in
    // the book, not by the text in the box, so a code that is still being typed has no effect
    // until the box is left.
    const STKPTR stock = TradeBook::Instance().contract;
    if (stock.IsNone()) return;
    const CContractInfo* c = nullptr;
    // The loop ends at the first contract with the same market and index, since c is part of its
    // condition.
    for (int32_t i = 0; i < Contracts.Count() && !c; ++i) {
        const STKPTR h = HandleOf(Contracts.Items()[i].stock);
        if (h.market == stock.market && h.index == stock.index) c = &Contracts.Items()[i];
    }
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    if (!c || !InstrumentRecords(c->stock, &quote, &info)) return;
    double v = std::atof(Text(XPPriceEditF7->Text).c_str());
    // An empty or zero price starts from the price OrderWordPrice gives, and the same click then
    // moves that price by a tick. The second test skips the step when that price is missing too.
    if (!(v > kPriceEpsilon)) v = OrderWordPrice(2, *quote, info->priceDivisor, true, false);
    if (v > kPriceEpsilon) v = StepPriceByTick(v, c->tick, direction > 0);
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", PriceDecimals(info->priceDivisor), v + 0.00001);
    XPPriceEditF7->Text = out;
}

// Stores the points of a row under the current account, in both of the row's slots. Row 1 with 3
// points, for example, writes 3 to slots 6 and 8.
void TTradePanel::StorePoints(int row, int32_t points)
{
    const std::string account = Investor();
    for (uint8_t slot : kRowSlots[row]) {
        char key = 0;
        // A slot is written with key and points together, so the key is read first and handed
        // back; otherwise changing the points would erase the shortcut.
        GetOptionShortcut(slot, &key, nullptr);
        // A file that cannot be written shows no message: the panel keeps
        // the new value.
        SetOptionShortcut(account.c_str(), slot, key, points);
    }
}

// Steps the number in the edit beside the clicked spin, starting from the edit's text and not from
// the spin's position. Text that is not a number counts as 0.
void TTradePanel::XPUpDownF14ChangingEx(TObject* Sender, int32_t direction)
{
    TXPEdit* edit = Sender == XPUpDownF13 ? XPEditF19 : Sender == XPUpDownF14 ? XPEditF20
                    : Sender == XPUpDownF15 ? XPEditF21 : nullptr;
    if (!edit) return;
    int32_t value = std::atoi(Text(edit->Text).c_str()) + (direction > 0 ? 1 : -1);
    // A volume of 1 stepped down gives 0 and is lifted back to 1. Points have no such floor: 0
    // stepped down becomes -1.
    if (edit == XPEditF19) value = std::max(value, int32_t(1));
    SetTextQuietly(edit, std::to_string(value));
    // The quiet text change runs no handler, so the points are stored here by hand. The volume is
    // not stored.
    if (edit != XPEditF19) StorePoints(edit == XPEditF21 ? 1 : 0, value);
}

// Stores points as they are typed, at every change of the text. An emptied edit counts as 0, which
// is then stored for both slots of the row.
void TTradePanel::XPEditF20Change(TObject* Sender)
{
    const int row = Sender == XPEditF21 ? 1 : 0;
    StorePoints(row, std::atoi(Text((row ? XPEditF21 : XPEditF20)->Text).c_str()));
}

// A double-click on the caption sets the first row's points to 0, on screen and in the stored
// shortcuts. The store is called directly because the quiet change does not reach XPEditF20Change.
void TTradePanel::LabelF83DblClick(TObject*)
{
    SetTextQuietly(XPEditF20, "0");
    StorePoints(0, 0);
}

// The same for the second row, which is row index 1 and slots 6 and 8.
void TTradePanel::LabelF84DblClick(TObject*)
{
    SetTextQuietly(XPEditF21, "0");
    StorePoints(1, 0);
}

// ---- one-key layout ----

void TTradePanel::XPCheckBoxF5Click(TObject*)
{
    // Switches the strip between the normal layout and the one-key layout. Going back to normal
    // only enables, shows and places controls; entering the one-key layout also fills the strip
    // from the active view.
    const bool oneKey = XPCheckBoxF5->Checked;
    // Ticked before the box is disabled below, so it stays ticked for as long as the one-key
    // layout lasts. Leaving the layout does not untick it.
    if (oneKey) XPCheckBoxF4->Checked = true;
    // The contract and the volume stay visible in the one-key layout but cannot be edited there.
    for (TWinControl* c : std::initializer_list<TWinControl*>{XPComboBoxF1, XPComboBoxF9, XPComboBoxF10, XPEditF19,
                                                               XPUpDownF13, XPCheckBoxF4})
        c->Enabled = !oneKey;
    for (TWinControl* c : std::initializer_list<TWinControl*>{XPPriceEditF7, XPEditF20, XPEditF21})
        c->Enabled = !oneKey;
    PanelF25->Visible = oneKey;
    for (TControl* c : std::initializer_list<TControl*>{XPComboBoxF9, XPComboBoxF10, LabelFPrice, XPPriceEditF7,
                                                         XPUpDownF12, XPButtonF53})
        c->Visible = !oneKey;
    if (!oneKey) {
        // Each position is computed from the control before it, so the order of these lines
        // matters. With the sizes from BuildQuickHand the spin ends at 344 + 16, which puts the
        // label at 368, the edit at 402, its spin at 452, the button at 473 and the check box at
        // 538.
        LabelFVolume->Left = XPUpDownF12->Left + XPUpDownF12->Width + 8;
        XPEditF19->Left = LabelFVolume->Left + LabelFVolume->Width + 2;
        XPUpDownF13->Left = XPEditF19->Left + XPEditF19->Width;
        XPButtonF53->Left = XPUpDownF13->Left + XPUpDownF13->Width + 5;
        XPCheckBoxF4->Left = XPButtonF53->Left + XPButtonF53->Width + 5;
        XPCheckBoxF5->Left = XPCheckBoxF4->Left;
        PanelF24->Width = 681;
        if (XPComboBoxF1->HandleAllocated() && XPComboBoxF1->CanFocus()) XPComboBoxF1->SetFocus();
        return;
    }
    LabelF57->Caption = KeyText(5).c_str();
    LabelF58->Caption = KeyText(6).c_str();
    LabelF60->Caption = KeyText(7).c_str();
    LabelF59->Caption = KeyText(8).c_str();
    // The volume moves into the place of the hidden side box, whose Left is still valid. From 104
    // this gives the label at 106, the edit at 140, the spin at 190, the check box at 211 and a
    // panel width of 336.
    LabelFVolume->Left = XPComboBoxF9->Left + 2;
    XPEditF19->Left = LabelFVolume->Left + LabelFVolume->Width + 2;
    XPUpDownF13->Left = XPEditF19->Left + XPEditF19->Width;
    XPCheckBoxF4->Left = XPUpDownF13->Left + XPUpDownF13->Width + 5;
    XPCheckBoxF5->Left = XPCheckBoxF4->Left;
    PanelF24->Width = XPCheckBoxF4->Left + XPCheckBoxF4->Width + 5;
    // The active view's instrument fills the strip; the order contract
    // stays as it is.
    if (!Hooks.activeInstrument) return;
    StockHandle shown{};
    if (!Hooks.activeInstrument(shown)) return;
    const CContractInfo* c = nullptr;
    const STKPTR wanted = HandleOf(shown);
    for (int32_t i = 0; i < Contracts.Count() && !c; ++i) {
        const STKPTR h = HandleOf(Contracts.Items()[i].stock);
        if (h.market == wanted.market && h.index == wanted.index) c = &Contracts.Items()[i];
    }
    // The active view shows something that is no known contract: the box is emptied and the other
    // fields keep their values.
    if (!c) {
        SetTextQuietly(XPComboBoxF1, "");
        return;
    }
    // The strip starts from a buy to open, shown in red. The price is then fetched for a buy to
    // match, and the volume is the contract's default.
    XPComboBoxF9->ItemIndex = 0;
    XPComboBoxF9->Font->Color = TColor(RGB(255, 0, 0));
    XPComboBoxF10->ItemIndex = 0;
    SetTextQuietly(XPComboBoxF1, c->code);
    ResetQuickHandPrice(*c, true);
    SetTextQuietly(XPEditF19, std::to_string(c->defVol));
    if (XPCheckBoxF4->Checked && XPComboBoxF1->HandleAllocated() && XPComboBoxF1->CanFocus()) {
        XPComboBoxF1->SetFocus();
    }
}

// Puts the contract's default price into the strip. With DefaultPrice 0 a buy takes ask 1 and a
// sell bid 1; with another value the two are exchanged. Without quote records the field keeps its
// text.
void TTradePanel::ResetQuickHandPrice(const CContractInfo& contract, bool buy)
{
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    if (!InstrumentRecords(contract.stock, &quote, &info)) return;
    // Ask 1 for a buy (bid 1 with the queue price as the default).
    const bool ask = (TradeSettings.DefaultPrice == 0) == buy;
    // The quote holds prices as whole numbers in units of one over the divisor: 30006 with a
    // divisor of 10 prints as 3000.6 with one decimal. The small addend below the line keeps a
    // divisor of 0 from dividing by zero.
    const int32_t raw = ask ? quote->asks[0].price : quote->bids[0].price;
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", PriceDecimals(info->priceDivisor),
                  (double(raw) + 0.000001) / (double(info->priceDivisor) + 0.000001));
    SetTextQuietly(XPPriceEditF7, out);
}

// ---- sending and the openable volume ----

void TTradePanel::XPButtonF53Click(TObject*)
{
    // Sends the strip's order straight to the library, going by the fields on the strip and not by
    // the book's order contract. The steps are check, log, send, log the outcome, then reset the
    // fields.
    const std::string text = Text(XPComboBoxF1->Text);
    const CContractInfo* contract = text.empty() ? nullptr : FindContractInfo(text.c_str());
    // The text must be the contract's own code, ignoring case. Anything else that the lookup might
    // accept ends here without a message.
    if (!contract || strcasecmp(contract->code, text.c_str()) != 0) return;
    const int offsetItem = XPComboBoxF10->ItemIndex;
    // The list order differs from the offset codes: index 0 gives '0' (open), index 2 gives '1'
    // (close), and index 1 gives '3' (close today).
    const char offset = offsetItem == 0 ? '0' : offsetItem == 2 ? '1' : '3';
    const bool buy = XPComboBoxF9->ItemIndex == 0;
    const char direction = buy ? '0' : '1';
    // An empty or non-numeric text converts to 0, and the check below then refuses the order.
    const int32_t volume = std::atoi(Text(XPEditF19->Text).c_str());
    const double price = std::atof(Text(XPPriceEditF7->Text).c_str());
    // A price of 0, off the tick, or no lot would reach the exchange as a
    // plainly wrong order: refused here with the price message.
    if (!(price > kPriceEpsilon) || !PriceOnTick(price, contract->tick) || volume < 1) {
        MessageBoxA(nullptr, "请填入正确的价格。", "下单出错", MB_OK | MB_ICONERROR | MB_TOPMOST);
        ClickOrderEntry();
        return;
    }
    const char hedge = TradeSettings.OrderHedgeFlag;
    // Written before the order is sent, so an attempt leaves a record even if the call fails. The
    // outcome follows as record 3012, with "0|" and the reference on success or "1||" and the
    // answer text on failure.
    char record[512];
    std::snprintf(record, sizeof record, "%s|%c|%c|%c|%.3f|%i|手动", contract->code, direction, offset, hedge, price,
                  volume);
    WriteTradeLog(3011, record);
    char answer[1024] = "";
    char ref[16] = {};
    const int r = TraderDll.OrderInsert
                      ? TraderDll.OrderInsert(contract->code, contract->exchange, price, volume, direction, offset,
                                              hedge, '2', ref, answer)
                      : -1;
    // The library fills this buffer, so the last byte is set to zero before the text is logged and
    // shown; a full buffer then still ends inside the array.
    answer[sizeof answer - 1] = 0;
    if (r == 0) {
        WriteTradeLogTexts(3012, "0|", ref);
    } else {
        WriteTradeLogTexts(3012, "1||", answer);
        MessageBoxA(nullptr, answer, "下单出错", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    // The resets follow the settings whether or not the order was accepted. The price is fetched
    // for the side that was just sent.
    if (TradeSettings.ResetToNow) ResetQuickHandPrice(*contract, buy);
    if (TradeSettings.ResetToOpen) XPComboBoxF10->ItemIndex = 0;
}

// Asks the library how much can be opened at the strip's price. A null Sender marks an automatic
// call, which skips the waiting time and shows no messages. With a closing offset or an empty
// contract box nothing is asked.
void TTradePanel::XPButtonF54Click(TObject* Sender)
{
    const std::string text = Text(XPComboBoxF1->Text);
    if (XPComboBoxF10->ItemIndex != 0 || text.empty()) return;
    const uint32_t now = GetTickCount();
    // The waiting time holds for a repeat of the same code; another contract can be queried at
    // once. The difference is unsigned and so stays right when the tick counter wraps: from
    // 0xFFFFFFFB to 5 is 10 ms.
    if (Sender && now - LastVolumeQueryTick < uint32_t(QueryInterval) &&
        strcasecmp(LastVolumeQueryCode, text.c_str()) == 0) {
        char message[96];
        std::snprintf(message, sizeof message, "两次查询之间应间隔 %u 秒。", unsigned(QueryInterval / 1000));
        MessageBoxA(nullptr, message, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        ClickOrderEntry();
        return;
    }
    // Noted before the contract and price are checked, so an attempt that ends at one of those
    // checks also starts the waiting time, as does an automatic query.
    LastVolumeQueryTick = now;
    std::snprintf(LastVolumeQueryCode, sizeof LastVolumeQueryCode, "%s", text.c_str());
    const CContractInfo* c = FindContractInfo(text.c_str());
    if (!c) return;
    double price = std::atof(Text(XPPriceEditF7->Text).c_str());
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    // Without a typed price the query uses ask 1. The price field itself is not changed.
    if (!(price > kPriceEpsilon) && InstrumentRecords(c->stock, &quote, &info) && info->priceDivisor)
        price = double(quote->asks[0].price) / info->priceDivisor;
    if (!(price > kPriceEpsilon)) {
        if (Sender) {
            MessageBoxA(nullptr, "请填入正确的价格。", "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickOrderEntry();
        }
        return;
    }
    const int r = TraderDll.QueryMaxOrderVolume
                      ? TraderDll.QueryMaxOrderVolume(c->code, c->exchange, price, '1', '0', TradeSettings.OrderHedgeFlag)
                      : -1;
    // The call returns only a status. Once it is accepted, the former values are blanked so that
    // they are not read as belonging to the new query.
    if (r == 0) {
        LabelF65->Caption = "";
        LabelF66->Caption = "";
    } else if (Sender) {
        char message[64];
        std::snprintf(message, sizeof message, "查询可开数量失败 (%i) ", r);
        MessageBoxA(nullptr, message, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        ClickOrderEntry();
    }
}

// Tag 1 marks the button as held down; XPButtonF54DrawCaption picks the darker background from it.
void TTradePanel::XPButtonF53MouseDown(TObject* Sender)
{
    if (auto* b = dynamic_cast<TXPButton*>(Sender)) b->Tag = 1;
}

void TTradePanel::XPButtonF53MouseUp(TObject* Sender)
{
    if (auto* b = dynamic_cast<TXPButton*>(Sender)) b->Tag = 0;
}

// Draws the send and query buttons in the strip's colour. It works on the whole client area and
// ignores the rectangle passed in. With order colour 0 no background is painted, only the caption.
void TTradePanel::XPButtonF54DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b || !b->HandleAllocated()) return;
    RECT r{};
    GetClientRect(b->GetHandle(), &r);
    const bool pressed = b->Tag == 1;
    const int32_t colour = TradeSettings.OrderColor;
    if (colour == 1 || colour == 2) {
        const COLORREF back = colour == 1 ? (pressed ? RGB(220, 226, 243) : RGB(236, 239, 249))
                                          : (pressed ? RGB(211, 209, 210) : RGB(216, 214, 215));
        HBRUSH brush = CreateSolidBrush(back);
        // Two pixels wider on each side than the client area, so the fill reaches right up to the
        // edges.
        RECT around{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
        FillRect(dc, &around, brush);
        DeleteObject(brush);
    }
    // The sign of the height is turned: a VCL height of -12 becomes 12, which GDI reads as the
    // height of the character cell.
    HFONT font = CreateFontA(-int(b->Font->Height), 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0,
                             AnsiString(b->Font->Name).c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    std::string caption = Text(b->Caption);
    DrawTextA(dc, caption.c_str(), int(caption.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The former font goes back into the device context first, because a GDI font must not be
    // deleted while it is selected.
    SelectObject(dc, old);
    DeleteObject(font);
}

// ---- the quick-deal bar ----

void TTradePanel::XPComboBox8Change(TObject*)
{
    // The quick-deal bar's counterpart of XPComboBoxF1Change, run while the user types. What is
    // entered here is passed on to the order panel, which the bar mirrors.
    char text[32];
    std::snprintf(text, sizeof text, "%.31s", Text(XPComboBox8->Text).c_str());
    for (int32_t i = 0; ShortNames && i < ShortNames->GetCount(); ++i) {
        const ShortContractName& s = ShortNames->GetItems()[i];
        if (strcasecmp(text, s.shortName) != 0) continue;
        // The match also replaces the local text, so the lookup below finds the contract by its
        // code at once, without waiting for the box to be left.
        std::snprintf(text, sizeof text, "%s", s.code);
        SetTextQuietly(XPComboBox8, text);
    }
    const int32_t mode = TradeSettings.OrderPanelMode;
    if (text[0] && FindContractInfo(text)) {
        CopyQuickDealToOrder(true, false, false);
        // A complete code moves the focus on to the volume, except in keyboard mode, where it
        // stays in the box.
        if (mode != omKeyboard && XPEdit12->CanFocus()) XPEdit12->SetFocus();
        return;
    }
    // No such contract: the order contract is dropped, the volume goes back to 1 on the bar and
    // its spin, and both fields are copied to the order panel before the price is filled again.
    TradeBook::Instance().contract = STKPTR();
    SetTextQuietly(XPEdit12, "1");
    XPUpDown1->Position = 1;
    CopyQuickDealToOrder(true, true, false);
    FillOrderPrice(STKPTR(), nullptr);
    // In normal mode with ExpressOrder on, the label warns that a press on buy or sell sends the
    // order directly.
    if (mode == omNormal && TradeSettings.ExpressOrder) {
        Label1005->Font->Color = TColor(RGB(255, 0, 0));
        Label1005->Caption = "警告: 按下买入或卖出将直接下单";
    }
}

// The bar does not evaluate the contract itself. It hands the text to the order panel, runs the
// exit handler of the panel's current mode, and copies contract, volume and price back. The copy
// back must come last, or the bar would show the values from before the handler ran.
void TTradePanel::XPComboBox8Exit(TObject*)
{
    CopyQuickDealToOrder(true, false, false);
    const int32_t mode = TradeSettings.OrderPanelMode;
    if (mode == omNormal) ComboBox1001Exit(nullptr);
    else if (mode == omKeyboard) ComboBox1Exit(nullptr);
    CopyOrderToQuickDeal(true, true, true);
}

// The three flags of the copy calls stand for contract, volume and price, in that order; here only
// the volume goes to the order panel.
void TTradePanel::XPEdit12Change(TObject*) { CopyQuickDealToOrder(false, true, false); }

void TTradePanel::XPPriceEdit2Change(TObject*) { CopyQuickDealToOrder(false, false, true); }

// The same round trip for the price: all fields go to the order panel, its own exit handler for
// the current mode works on them, and only the price comes back.
void TTradePanel::XPPriceEdit2Exit(TObject*)
{
    CopyQuickDealToOrder(true, true, true);
    if (TradeSettings.OrderPanelMode == omKeyboard) XPEdit2Exit(nullptr);
    else XPEdit1002Exit(nullptr);
    CopyOrderToQuickDeal(false, false, true);
}

// Steps the price through the order panel's own spin handler, so both panels follow the same
// stepping. The fields are copied over first, because the step has to start from what the bar
// shows.
void TTradePanel::XPUpDown2ChangingEx(TObject*, int32_t direction)
{
    CopyQuickDealToOrder(true, true, true);
    if (TradeSettings.OrderPanelMode == omKeyboard) XPUpDown3ChangingEx(XPUpDown3, direction);
    else XPUpDown1003ChangingEx(XPUpDown1003, direction);
    CopyOrderToQuickDeal(false, false, true);
}

// Handles all six buttons of the bar; the button's Tag says which order it stands for. A sender
// that is no button or has a tag outside 0 to 5 is ignored, which also keeps the index into
// kOffsets in range.
void TTradePanel::XPButton42Click(TObject* Sender)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b || b->Tag < 0 || b->Tag > 5) return;
    // Tag: 0 buy open, 1 sell open, 2 buy close today, 3 sell close today,
    // 4 buy close, 5 sell close.
    static const char kOffsets[3] = {'0', '3', '1'};
    const int tag = int(b->Tag);
    // SendManualOrder is given only side and offset, so contract, volume and price must be in the
    // order panel before the call.
    CopyQuickDealToOrder(true, true, true);
    // An even tag is a buy, and half the tag picks the offset. Tag 3 is a sell with kOffsets[1] =
    // '3', close today; tag 4 is a buy with kOffsets[2] = '1', close. The resets inside run only
    // when the call reports success.
    if (SendManualOrder(tag % 2 == 0 ? 1 : 0, kOffsets[tag / 2], 0)) {
        if (TradeSettings.ResetToNow && XPPriceEdit2->Enabled) {
            static const char* const kWords[5] = {"对手价", "挂单价", "最新价", "涨停价", "跌停价"};
            // The clamp keeps the index inside the five words, so a stored 7 would give the last
            // one. The text is set quietly and therefore copied to the order panel by hand on the
            // next line.
            SetTextQuietly(XPPriceEdit2, kWords[std::clamp(NormalPriceWord, 0, 4)]);
            CopyQuickDealToOrder(false, false, true);
            FillOrderPrice(STKPTR(), nullptr);
        }
        const int state = TradeState();
        // With ResetUI on, the panel returns to the trade page unless it already shows that page
        // or the orders page.
        if (TradeSettings.ResetUI && state != tsPageTrade && state != tsPageOrders) {
            SetTradeState(tsPageTrade);
            Panel7Resize(nullptr);
        }
    }
    // A bar used while the trade panel is hidden shows it once the order
    // is on its way.
    if (!PanelShown() && Hooks.togglePanel) Hooks.togglePanel();
}

// Draws the caption in two colours: the first character for the side and the rest for the offset.
// Tag 2, buy close today, is red followed by blue.
void TTradePanel::XPButton42DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b || !b->HandleAllocated() || b->Tag < 0 || b->Tag > 5) return;
    static const char* const kCaptions[6] = {"买订立", "卖订立", "买转今", "卖转今", "买转让", "卖转让"};
    const int tag = int(b->Tag);
    const COLORREF side = tag % 2 == 0 ? RGB(255, 0, 0) : RGB(0, 128, 0);
    const COLORREF offset = tag / 2 == 0 ? RGB(255, 0, 0) : tag / 2 == 1 ? RGB(0, 0, 255) : RGB(0, 128, 0);
    RECT r{};
    GetClientRect(b->GetHandle(), &r);
    HFONT font = CreateFontA(14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const char* caption = kCaptions[tag];
    SIZE whole{}, first{};
    GetTextExtentPoint32A(dc, caption, int(std::strlen(caption)), &whole);
    // One double-byte character, then the other two.
    const int firstBytes = int(std::strlen("买"));
    GetTextExtentPoint32A(dc, caption, firstBytes, &first);
    // Centres the caption as a whole: one 42 pixels wide in a button 60 pixels wide starts at 9.
    // The second part then begins where the measured first character ends.
    const int x = r.left + (r.right - r.left - whole.cx) / 2, y = r.top + (r.bottom - r.top - whole.cy) / 2;
    SetTextColor(dc, side);
    TextOutAntialiased(dc, x, y, caption, firstBytes);
    SetTextColor(dc, offset);
    TextOutAntialiased(dc, x + first.cx, y, caption + firstBytes, int(std::strlen(caption)) - firstBytes);
    SelectObject(dc, old);
    DeleteObject(font);
}

// ---- hide button and command strip ----

void TTradePanel::XPButton48Click(TObject* Sender)
{
    // Tag 1 means the order panel is hidden. The tag is switched before the layout is redone, and
    // the button is repainted because its arrow points by the tag.
    XPButton48->Tag = XPButton48->Tag ? 0 : 1;
    Panel7Resize(nullptr);
    XPButton48->Invalidate();
    // A call from code (null Sender) or one that shows the panel again leaves the focus where it
    // is.
    if (!Sender || XPButton48->Tag == 0) return;
    // Hidden by the user: the page's list takes the focus.
    const int state = TradeState();
    TXPListView* list = state == tsPageOrders ? XPListView1 : state == tsPageTrades ? XPListView2
                        : (state == tsPageTrade || state == tsPagePositions) ? XPListView3 : nullptr;
    if (list && list->HandleAllocated() && list->CanFocus()) list->SetFocus();
}

// Draws the arrow of the hide button dot by dot around the centre of the client area, in greys
// that soften the black edge.
void TTradePanel::XPButton48DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b || !b->HandleAllocated()) return;
    RECT r{};
    GetClientRect(b->GetHandle(), &r);
    const int c = (r.left + r.right) / 2, m = (r.top + r.bottom) / 2;
    // Left-pointing while the order panel shows; the hidden panel's button
    // mirrors it.
    const int sign = b->Tag ? -1 : 1;
    const COLORREF light = RGB(192, 192, 192), mid = RGB(128, 128, 128), black = RGB(0, 0, 0),
                   pale = RGB(216, 216, 216);
    struct Dot {
        int dx, dy;
        COLORREF colour;
    };
    // Offsets from the centre, listed column by column. Only the horizontal offset is mirrored:
    // the dot {-2, -1} is drawn at c - 2 while the panel shows and at c + 2 while it is hidden.
    const Dot dots[] = {
        {-2, -1, light}, {-2, 0, light},                                                          // c - 2
        {-1, -1, black}, {-1, 0, black}, {-1, -2, light}, {-1, 1, light},                         // c - 1
        {0, -2, black},  {0, 1, black},  {0, -3, light},  {0, 2, light}, {0, -1, mid}, {0, 0, mid},  // c
        {1, -3, black},  {1, 2, black},  {1, -4, light},  {1, 3, light}, {1, -2, mid}, {1, 1, mid},  // c + 1
        {2, -4, pale},   {2, 3, pale},   {2, -3, mid},    {2, 2, mid},                              // c + 2
    };
    for (const Dot& d : dots) SetPixel(dc, c + sign * d.dx, m + d.dy, d.colour);
}

// Copies up to length bytes of the text from a byte position; the destination must have room for
// length + 1 bytes. It is zeroed first, so the copy ends with a zero byte, and a position outside
// the text gives an empty row.
void TTradePanel::strncopy(char* destination, const char* text, int length, int position)
{
    std::memset(destination, 0, size_t(std::max(length, 0)) + 1);
    const int size = int(std::strlen(text));
    // A text of exactly four bytes (a two-character name) is spread over
    // three rows: a blank between its characters.
    if (size == 4 && position == 2) {
        destination[0] = ' ';
        return;
    }
    // The third row of a four-byte name shows its second character, which starts at byte 2.
    if (size == 4 && position == 4) position = 2;
    if (position < 0 || position >= size || length <= 0) return;
    // The size is limited to what is left of the text, so the copy does not read past its end.
    std::memcpy(destination, text + position, size_t(std::min(length, size - position)));
}

// Paints the command strip: a white ground and the name from Label14 written downwards, one
// character to a row. Without a rectangle from the caller the panel's client area is used; an
// empty name leaves the strip white.
void TTradePanel::PanelCmdBtnDraw(TObject* Sender, HDC dc, RECT* rect)
{
    auto* panel = dynamic_cast<TWinControl*>(Sender);
    RECT r{};
    if (rect) r = *rect;
    else if (panel && panel->HandleAllocated()) GetClientRect(panel->GetHandle(), &r);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    const std::string name = Text(Label14->Caption);
    if (name.empty()) return;
    // One double-byte character a row (a four-byte name: three rows).
    std::vector<std::string> rows;
    // A four-byte name runs over positions 0, 2 and 4 as if it had six bytes, and strncopy turns
    // the middle one into the blank row.
    const int end = name.size() == 4 ? 6 : int(name.size());
    for (int position = 0; position < end; position += 2) {
        // Two bytes for one character and one for the closing zero.
        char row[3];
        strncopy(row, name.c_str(), 2, position);
        rows.push_back(row);
    }
    const int bottom = r.bottom - (TradeSettings.Left ? 36 : 18);
    HFONT font = CreateFontA(14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(64, 64, 64));
    // The rows are placed upwards from the bottom margin, so the name ends at the same height
    // whatever its length. With a strip 200 high, a margin of 18 and three rows, the first starts
    // at 182 - 42 = 140.
    int y = bottom - int(rows.size()) * 14;
    for (const std::string& row : rows) {
        // The blank row is not drawn but still takes its 14 pixels.
        if (row != " ") TextOutA(dc, r.left + 4, y, row.c_str(), int(row.size()));
        y += 14;
    }
    SelectObject(dc, old);
    DeleteObject(font);
}
