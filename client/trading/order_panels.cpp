// The normal and the keyboard order panels: the contract chosen by product
// group, code or short name, the hedge, offset and price type, the price
// edit with its words and tick steps, the quick volumes, the openable-volume
// query, the default volume, the reset, the order buttons, and the price
// display that follows the contract's live quote.
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/chart_links.h"
#include "trading/trade_settings.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "platform/system/clock.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "platform/canvas/gdi.h"
#include "uitoolkit/antialias.h"
#include "uitoolkit/ownerdrawpanel.h"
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

namespace {

constexpr double kPriceEpsilon = 0.0001;
const char kExpressWarning[] = "警告: 按下买入或卖出将直接下单";
const char kUnknownContract[] = "指定的商品不存在或不可交易。";

// Works like InstrumentRecords but takes the handle form in which the book keeps the panel's
// contract. The outputs stay untouched when it returns false.
bool Records(const STKPTR& stock, const STKREAL** quote, const STKINFO** info)
{
    TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!market || stock.index >= market->stockCount || !market->reals || !market->stocks) return false;
    *quote = &market->reals[stock.index];
    *info = &market->stocks[stock.index];
    return true;
}

std::string Text(const AnsiString& s) { return s.c_str(); }

// A control without a window counts as not focused; HandleAllocated is asked first, so that
// GetHandle is not called on it.
bool HasFocus(TWinControl* c, HWND focus) { return focus && c->HandleAllocated() && c->GetHandle() == focus; }

// A price-word list is the drop-down of its price edit: it closes as soon as
// the focus is on neither of them, so it never stays open over 买入 to catch
// the click meant for the button. Checked once the focus has settled (a
// click on the list itself moves the focus there first).
void CloseWordListWhenFocusLeaves(const std::shared_ptr<TTradePanel*>& self, TXPListBox* list, TXPEdit* edit)
{
    // The call runs later from the queue, so it captures the shared Self cell and tests its
    // content before it touches the list. The other handlers bound with Self make the same test.
    PostCall([self, list, edit] {
        if (!*self || !list->Visible) return;
        const HWND focus = GetFocus();
        if (!HasFocus(list, focus) && !HasFocus(edit, focus)) list->Visible = false;
    });
}

// Keys on a price edit that end the word choice: Esc closes the list (and is
// spent on that when it was open), Tab closes it on the way out.
void CloseWordListOnKey(TXPListBox* list, WORD& key)
{
    // With the list closed both keys pass unchanged. When it was open, Esc is set to 0 and goes no
    // further, while Tab keeps its value and can still move the focus.
    if (!list->Visible || (key != VK_ESCAPE && key != VK_TAB)) return;
    list->Visible = false;
    if (key == VK_ESCAPE) key = 0;
}

// Sets a caption or text only when it differs (no repaint otherwise).
template <class C>
bool SetCaptionIfChanged(C* control, const std::string& text)
{
    if (Text(control->Caption) == text) return false;
    control->Caption = text.c_str();
    return true;
}

// The hint of the buy and sell buttons is also their painted price line (see
// XPButton1032DrawCaption), so a changed hint needs the explicit repaint.
bool SetHintIfChanged(TControl* control, const std::string& text)
{
    if (Text(control->Hint) == text) return false;
    control->Hint = text.c_str();
    control->Invalidate();
    return true;
}

// The box order differs from the flags: 0 投机 gives '1', 1 保值 gives '3', and the rest, including -1
// for no selection, gives '2'. PresetOrderHedge holds the reverse mapping, so change both
// together.
char HedgeFlagOfIndex(int index) { return index == 0 ? '1' : index == 1 ? '3' : '2'; }

// The drop-down's first stage: the product groups' labels.
void ListProductGroups(TXPComboBox* box)
{
    // The box's Tag tells ContractChange what the items are: 1 for product groups, 2 for the codes
    // of one group, 0 for plain text entry.
    box->Items->Clear();
    for (int32_t i = 0; ProductGroups && i < ProductGroups->GetCount(); ++i)
        box->Items->Add(ProductGroups->GetItems()[i].label);
    box->Tag = 1;
}

}  // namespace

// Compares the two spellings "IF"/"if" and "TF"/"tf", so a mixed "If" does not match.
bool TakesArbitrage(const char* code)
{
    return std::strncmp(code, "IF", 2) == 0 || std::strncmp(code, "if", 2) == 0 || std::strncmp(code, "TF", 2) == 0 ||
           std::strncmp(code, "tf", 2) == 0;
}

// Runs in a fixed order: controls are moved and created, then filled, then laid out, and the
// edits' and boxes' change handlers are bound last, so that the filling does not run them. The
// layout methods use the controls made here and must not be called earlier.
void TTradePanel::BuildOrderPanels()
{
    // Each mode's controls live on its own panel, so that a page laid over
    // the order area (the broker's notice, the check list) hides them all.
    for (TControl* c : std::initializer_list<TControl*>{ComboBox1001, ComboBoxHedge2, XPEdit1002, Label1005})
        c->Parent = Panel1012;
    for (TControl* c : std::initializer_list<TControl*>{ComboBox1, ComboBoxHedge, OwnerDrawPanel1, Label9, XPEdit6})
        c->Parent = Panel12;
    Label9->Visible = true;
    XPEdit6->Visible = true;
    XPEdit6->ReadOnly = true;
    // Normal panel.
    XPUpDown1003 = MakeControl<TXPUpDown>(Panel1012, "XPUpDown1003", 300, 0, 16, 22);
    // The range -1 to 1 around 0 makes the up-down a pair of arrow buttons: it holds no price, and
    // OnClick below turns an arrow into a step of +1 or -1.
    XPUpDown1003->Min = -1;
    XPUpDown1003->Max = 1;
    XPUpDown1003->Position = 0;
    XPListBox1012 = MakeControl<TXPListBox>(Panel1012, "XPListBox1012", 230, 24, 80, 84);
    XPButton1002 = MakeControl<TXPButton>(Panel1012, "XPButton1002", 212, 26, 50, 22, "复  位");
    XPButton128 = MakeControl<TXPButton>(Panel1012, "XPButton128", 266, 26, 50, 22, "条件单");
    Panel22 = MakeControl<TPanel>(Panel1012, "Panel22", 168, 24, 96, 72);
    // Keyboard panel.
    XPUpDown3 = MakeControl<TXPUpDown>(Panel12, "XPUpDown3", 300, 0, 16, 22);
    XPUpDown3->Min = -1;
    XPUpDown3->Max = 1;
    XPUpDown3->Position = 0;
    XPListBox2 = MakeControl<TXPListBox>(Panel12, "XPListBox2", 84, 24, 80, 84);
    XPButton127 = MakeControl<TXPButton>(Panel12, "XPButton127", 240, 0, 50, 22, "价 格");
    XPButton127->Visible = false;
    Panel24 = MakeControl<TPanel>(Panel12, "Panel24", 168, 24, 96, 72);
    Label20 = MakeControl<TLabel>(Panel12, "Label20", 240, 26, 60, 20);
    Label36 = MakeControl<TLabel>(Panel12, "Label36", 240, 48, 60, 20);
    Label20->Font->Color = TColor(RGB(0, 128, 0));
    Label36->Font->Color = TColor(RGB(255, 0, 0));
    for (TLabel* l : {Label20, Label36}) {
        l->Font->Name = "Arial";
        l->Font->Height = 20;
        l->OnClick = Bind(&TTradePanel::Label20Click);
    }
    // The nine buttons of the keyboard panel: rows 1 and 2 the six order
    // buttons (Tag: the key that presses them), row 3 全部撤单, 查可开, 条件单.
    struct Key {
        // Address of the panel field that receives the new button, so that one loop can create all
        // six.
        TXPButton** button;
        const char* name;
        const char* caption;
        int tag, row, column;
    } keys[] = {{&XPButton32, "XPButton32", "买订立", 1, 2, 1}, {&XPButton2, "XPButton2", "卖转今", 2, 2, 2},
                {&XPButton35, "XPButton35", "卖转让", 3, 2, 3}, {&XPButton33, "XPButton33", "卖订立", 4, 1, 1},
                {&XPButton34, "XPButton34", "买转今", 5, 1, 2}, {&XPButton37, "XPButton37", "买转让", 6, 1, 3}};
    // A 3 x 3 grid over the panel as it stands.
    const int cw = OwnerDrawPanel1->Width / 3, rh = OwnerDrawPanel1->Height / 3;
    for (const Key& k : keys) {
        TXPButton* b = MakeControl<TXPButton>(OwnerDrawPanel1, k.name, (k.column - 1) * cw, (k.row - 1) * rh, cw - 2,
                                              rh - 1, k.caption);
        // The Tag does two jobs: XPButton32Click looks up side and offset by it, and
        // XPButton32DrawCaption paints it as the key digit. Keys 4 to 6 lie above 1 to 3, as on a
        // numeric keypad.
        b->Tag = k.tag;
        b->Font->Name = "宋体";
        b->Font->Height = 19;
        // Red marks the buying keys 1, 5 and 6, which must agree with the buy column of kKeys in
        // XPButton32Click.
        b->Font->Color = k.tag == 1 || k.tag == 5 || k.tag == 6 ? TColor(RGB(255, 0, 0)) : TColor(RGB(0, 128, 0));
        b->OnClick = Bind(&TTradePanel::XPButton32Click);
        b->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButton32DrawCaption(s, dc, r);
        };
        *k.button = b;
    }
    XPButton38 = MakeControl<TXPButton>(OwnerDrawPanel1, "XPButton38", 0, 2 * rh, cw - 2, rh - 1, "全部撤单");
    // Not a tip for the user: XPButton38DrawCaption takes the character after "^" as the key to
    // paint, here 0.
    XPButton38->Hint = "^0";
    XPButton39->SetBounds(cw, 2 * rh, cw - 2, rh - 1);
    XPButton39->Hint = "^.";
    XPButton58 = MakeControl<TXPButton>(OwnerDrawPanel1, "XPButton58", 2 * cw, 2 * rh, cw - 2, rh - 1, "条件单");
    XPButton58->Hint = "^8";
    // The panel's event is looked up at the moment of the click, so it may be assigned after the
    // panels were built, and a click without it does nothing.
    XPButton38->OnClick = [self = Self](TObject* s) {
        if (*self && (*self)->OnOrderCancelAllClick) (*self)->OnOrderCancelAllClick(s);
    };
    auto condition = [self = Self](TObject* s) {
        if (*self && (*self)->XPButton128Click) (*self)->XPButton128Click(s);
    };
    XPButton58->OnClick = condition;
    for (TXPButton* b : {XPButton38, XPButton39, XPButton58})
        b->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButton38DrawCaption(s, dc, r);
        };
    XPButton128->OnClick = condition;

    // Two items to begin with. 套利 is added or taken away as third item when the contract changes,
    // so the first two must keep their places.
    for (TXPComboBox* b : {ComboBoxHedge, ComboBoxHedge2}) {
        b->Items->Clear();
        b->Items->Add("投机");
        b->Items->Add("保值");
    }
    // Both the place and the text matter: this file takes item 1 as the market price, while
    // SendManualOrder compares with the text "3.市价".
    for (TXPComboBox* b : {ComboBox5, ComboBox1005}) {
        b->Items->Clear();
        b->Items->Add("1.限价");
        b->Items->Add("3.市价");
    }
    for (TXPListBox* l : {XPListBox1012, XPListBox2}) {
        // The items follow kPriceWords, so the list's ItemIndex is the word number that
        // OrderWordPrice expects.
        for (const char* w : kPriceWords) l->Items->Add(w);
        l->Visible = false;
    }
    static const char* const kVolumes[9] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
    // Lays the nine quick volumes out in a 3 x 3 grid. For i = 4 these are XPButton87 and
    // XPButton122 with volume 10 at (32, 24); i = 0 of the normal panel is XPButton80, outside the
    // numbering of the others.
    for (int i = 0; i < 9; ++i) {
        const std::string normal = i == 0 ? "XPButton80" : "XPButton" + std::to_string(83 + i);
        const std::string keyboard = "XPButton" + std::to_string(118 + i);
        TXPButton* a = MakeControl<TXPButton>(Panel22, normal.c_str(), (i % 3) * 32, (i / 3) * 24, 30, 22, kVolumes[i]);
        TXPButton* b = MakeControl<TXPButton>(Panel24, keyboard.c_str(), (i % 3) * 32, (i / 3) * 24, 30, 22, kVolumes[i]);
        // The handler takes the volume from the caption of the clicked button, so changing a
        // caption changes the volume it sets.
        a->OnClick = [self = Self](TObject* s) {
            if (*self) (*self)->XPButton80Click(s);
        };
        b->OnClick = [self = Self](TObject* s) {
            if (*self) (*self)->XPButton118Click(s);
        };
    }
    Panel22->Visible = false;
    Panel24->Visible = false;
    Panel1012->OnResize = [self = Self](TObject*) {
        if (*self) (*self)->ArrangeNormalPanel();
    };
    Panel12->OnResize = [self = Self](TObject*) {
        if (*self) (*self)->ArrangeKeyboardPanel();
    };
    // Called by hand because OnResize answers later size changes and would leave the first layout
    // undone.
    ArrangeNormalPanel();
    ArrangeKeyboardPanel();
    // SendManualOrder and FillDefaultOrderVolume clamp to this range, so Min and Max bound the
    // volumes in the edits as well as the arrows.
    for (TXPUpDown* u : {UpDown1, UpDown1001}) {
        u->Min = 1;
        u->Max = 32767;
        u->Position = 1;
    }

    ComboBox1001->DropDownCount = 12;
    ComboBox1->DropDownCount = 12;
    ComboBox1001->OnDropDown = Bind(&TTradePanel::ComboBox1001DropDown);
    ComboBox1001->OnChange = Bind(&TTradePanel::ComboBox1001Change);
    ComboBox1001->OnExit = Bind(&TTradePanel::ComboBox1001Exit);
    ComboBox1->OnDropDown = Bind(&TTradePanel::ComboBox1DropDown);
    ComboBox1->OnChange = Bind(&TTradePanel::ComboBox1Change);
    ComboBox1->OnExit = Bind(&TTradePanel::ComboBox1Exit);
    ComboBoxHedge2->OnChange = Bind(&TTradePanel::ComboBoxHedge2Change);
    ComboBoxHedge->OnChange = Bind(&TTradePanel::ComboBoxHedgeChange);
    ComboBox1002->OnChange = Bind(&TTradePanel::ComboBox1002YYChange);
    ComboBox1005->OnChange = Bind(&TTradePanel::ComboBox1005Change);
    ComboBox5->OnChange = Bind(&TTradePanel::ComboBox5Change);
    XPEdit1002->OnChange = Bind(&TTradePanel::XPEdit1002Change);
    XPEdit1002->OnExit = Bind(&TTradePanel::XPEdit1002Exit);
    XPEdit1002->OnClick = Bind(&TTradePanel::XPEdit1002Click);
    XPEdit1002->OnKeyDown = [self = Self](TObject*, WORD& key, TShiftState) {
        if (*self) CloseWordListOnKey((*self)->XPListBox1012, key);
    };
    XPEdit2->OnChange = Bind(&TTradePanel::XPEdit2Change);
    XPEdit2->OnExit = Bind(&TTradePanel::XPEdit2Exit);
    XPEdit2->OnClick = Bind(&TTradePanel::XPEdit2Click);
    XPEdit2->OnKeyDown = [self = Self](TObject*, WORD& key, TShiftState) {
        if (*self) CloseWordListOnKey((*self)->XPListBox2, key);
    };
    XPListBox1012->OnExit = [self = Self](TObject*) {
        if (*self) CloseWordListWhenFocusLeaves(self, (*self)->XPListBox1012, (*self)->XPEdit1002);
    };
    XPListBox2->OnExit = [self = Self](TObject*) {
        if (*self) CloseWordListWhenFocusLeaves(self, (*self)->XPListBox2, (*self)->XPEdit2);
    };
    // btNext is the up arrow and becomes +1; StepPrice looks at the sign alone.
    XPUpDown1003->OnClick = [self = Self](TObject* s, TUDBtnType b) {
        if (*self) (*self)->XPUpDown1003ChangingEx(s, b == btNext ? 1 : -1);
    };
    XPUpDown3->OnClick = [self = Self](TObject* s, TUDBtnType b) {
        if (*self) (*self)->XPUpDown3ChangingEx(s, b == btNext ? 1 : -1);
    };
    XPListBox1012->OnClick = Bind(&TTradePanel::XPListBox1012Click);
    XPListBox2->OnClick = Bind(&TTradePanel::XPListBox2Click);
    XPEdit1001->OnChange = Bind(&TTradePanel::XPEdit1001Change);
    XPEdit1001->OnClick = Bind(&TTradePanel::XPEdit1001Click);
    XPEdit1->OnChange = Bind(&TTradePanel::XPEdit1Change);
    XPEdit1->OnClick = Bind(&TTradePanel::XPEdit1Click);
    XPButton1026->OnClick = Bind(&TTradePanel::XPButton1026Click);
    XPButton39->OnClick = Bind(&TTradePanel::XPButton39Click);
    XPButton1032->OnClick = Bind(&TTradePanel::XPButton1032Click);
    // Both buttons share one handler, which tells buy from sell by comparing Sender with
    // XPButton1032.
    XPButton1033->OnClick = Bind(&TTradePanel::XPButton1032Click);
    for (TXPButton* b : {XPButton1032, XPButton1033})
        b->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButton1032DrawCaption(s, dc, r);
        };
    XPButton1032->Font->Color = TColor(RGB(255, 0, 0));
    XPButton1033->Font->Color = TColor(RGB(0, 128, 0));
    XPButton1002->OnClick = Bind(&TTradePanel::XPButton1002Click);
    XPButton127->OnClick = Bind(&TTradePanel::XPButton127Click);
    Panel1012->OnClick = Bind(&TTradePanel::Panel1012Click);
    Panel12->OnClick = Bind(&TTradePanel::Panel12Click);
    Panel1012->OnMouseMove = [self = Self](TObject* s, TShiftState, int, int) {
        if (*self) (*self)->Panel1012MouseMove(s);
    };
    // Both panels use the same handler, since it hides the pop-ups of either.
    Panel12->OnMouseMove = Panel1012->OnMouseMove;
    // The edit's word was written before its change handler was bound.
    TradeBook::Instance().priceWord = PriceWordIndex(AnsiString(XPEdit1002->Text).c_str());
}

// ---- contract entry ----

void TTradePanel::ComboBox1001DropDown(TObject*) { ListProductGroups(ComboBox1001); }
void TTradePanel::ComboBox1DropDown(TObject*) { ListProductGroups(ComboBox1); }

void TTradePanel::ComboBox1001Change(TObject*) { ContractChange(false); }
void TTradePanel::ComboBox1Change(TObject*) { ContractChange(true); }

// Steps through the contract choice by the box's Tag. With 1 a product group was picked and its
// codes replace the groups; otherwise the text is taken as a code or short name. A known code
// moves the focus on, an unknown one clears the panel's contract.
void TTradePanel::ContractChange(bool keyboard)
{
    TXPComboBox* box = keyboard ? ComboBox1 : ComboBox1001;
    if (box->Tag == 1) {
        const int group = box->ItemIndex;
        // Without a valid group the box falls back to plain text entry, so that the next change is
        // read as a code.
        if (group < 0 || !ProductGroups || group >= ProductGroups->GetCount()) {
            box->Tag = 0;
            return;
        }
        const ContractNameList g = ProductGroups->GetItems()[group];
        box->Items->Clear();
        // The group's range includes both ends: first 10 and last 12 list three codes. Indices
        // outside the contract table are skipped.
        for (int32_t i = g.first; i <= g.last && i < Contracts.Count(); ++i)
            if (i >= 0) box->Items->Add(Contracts.Items()[i].code);
        box->Tag = 2;
        // Reopened with the drop-down handler away, so that the codes stay.
        const auto dropDown = box->OnDropDown;
        box->OnDropDown = nullptr;
        box->DroppedDown = false;
        box->DroppedDown = true;
        box->OnDropDown = dropDown;
        // A group is not a contract yet; the choice goes on when a code is picked from the
        // reopened list with Tag 2.
        return;
    }
    box->Tag = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%s", AnsiString(box->Text).c_str());
    bool replaced = false;
    // Short names are compared without regard to case. On the normal panel the loop runs on with
    // the text already replaced, so a later entry whose short name equals that code replaces it
    // again.
    for (int32_t i = 0; ShortNames && i < ShortNames->GetCount(); ++i) {
        const ShortContractName& s = ShortNames->GetItems()[i];
        if (strcasecmp(text, s.shortName) != 0) continue;
        std::snprintf(text, sizeof text, "%s", s.code);
        replaced = true;
        if (keyboard) break;  // the keyboard panel takes the first match only
    }
    if (replaced) {
        // The handler is taken off while the code is written, since the new text would otherwise
        // start ContractChange again from within.
        const auto change = box->OnChange;
        box->OnChange = nullptr;
        box->Text = text;
        box->OnChange = change;
    }
    if (text[0] && FindContractInfo(text)) {
        CopyOrderToQuickDeal(true, false, false);
        TXPEdit* volume = keyboard ? XPEdit1 : XPEdit1001;
        // Moving the focus takes it out of the contract box, and it is that box's exit handler,
        // ContractExit, which makes the code the panel's contract.
        if (volume->HandleAllocated() && volume->CanFocus()) volume->SetFocus();
        return;
    }
    // Must come before FillOrderPrice below, which reads the book's contract and clears the price
    // lines when there is none.
    TradeBook::Instance().contract = STKPTR();
    TXPEdit* volume = keyboard ? XPEdit1 : XPEdit1001;
    volume->Text = "1";
    (keyboard ? UpDown1 : UpDown1001)->Position = 1;
    CopyOrderToQuickDeal(true, true, false);
    FillOrderPrice(STKPTR(), nullptr);
    if (!keyboard) Label1005->Caption = "";
}

// A null Sender marks a call made by the program. It skips the focus test, the message box of the
// keyboard panel and the volume query that follow a user's exit.
void TTradePanel::ComboBox1001Exit(TObject* Sender) { ContractExit(false, Sender != nullptr); }
void TTradePanel::ComboBox1Exit(TObject* Sender) { ContractExit(true, Sender != nullptr); }

// An index beyond a box's items leaves that box as it is. Setting ItemIndex in code raises no
// change event, so the handler of the active panel is called by hand to take over the flag and the
// default volume.
void TTradePanel::SetHedgeIndex(int index)
{
    for (TXPComboBox* b : {ComboBoxHedge, ComboBoxHedge2})
        if (index >= 0 && index < b->Items->Count) b->ItemIndex = index;
    (TradeSettings.OrderPanelMode == omKeyboard ? static_cast<void>(ComboBoxHedgeChange(nullptr))
                                                : static_cast<void>(ComboBoxHedge2Change(nullptr)));
}

// Sets the hedge ahead of the contract, for an order started from a list row. The item lists are
// adapted to the code first, because 套利 has index 2 and can be selected only if the third item
// exists.
void TTradePanel::PresetOrderHedge(char hedge, const char* code)
{
    const int index = hedge == '2' ? 2 : hedge == '3' ? 1 : 0;
    // A list row's code takes the arbitrage item also for IH, in any case of
    // letters (the typed code knows only IF and TF).
    const bool arbitrage = code && (strncasecmp(code, "IF", 2) == 0 || strncasecmp(code, "IH", 2) == 0 ||
                                    strncasecmp(code, "TF", 2) == 0);
    for (TXPComboBox* b : {ComboBoxHedge, ComboBoxHedge2}) {
        if (arbitrage && b->Items->Count < 3) b->Items->Add("套利");
        if (!arbitrage)
            while (b->Items->Count > 2) b->Items->Delete(b->Items->Count - 1);
    }
    // A '2' for a code without arbitrage gives index 2 against two items and is not applied.
    if (index < ComboBoxHedge2->Items->Count) {
        ComboBoxHedge->ItemIndex = index;
        ComboBoxHedge2->ItemIndex = index;
    }
    (TradeSettings.OrderPanelMode == omKeyboard ? static_cast<void>(ComboBoxHedgeChange(nullptr))
                                                : static_cast<void>(ComboBoxHedge2Change(nullptr)));
    // The following contract confirmation keeps this hedge.
    ComboBoxHedge2->Tag = 1;
}

// Makes the text of the contract box the panel's contract. Unknown text clears it, a new contract
// resets hedge, price and volume, and the contract already shown gets just its positions
// refreshed.
void TTradePanel::ContractExit(bool keyboard, bool userExit)
{
    TXPComboBox* box = keyboard ? ComboBox1 : ComboBox1001;
    box->Tag = 0;
    // When the user goes on to one of the three lists the text is not confirmed, though the box's
    // Tag is already back at 0.
    if (userExit) {
        const HWND focus = GetFocus();
        for (TXPListView* list : {XPListView3, XPListView1, XPListView2})
            if (list->HandleAllocated() && focus == list->GetHandle()) return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s", AnsiString(box->Text).c_str());
    TradeBook& book = TradeBook::Instance();
    CContractInfo* c = text[0] ? FindContractInfo(text) : nullptr;
    // Also the way for an empty box, but the user is told just when there was text: by a message
    // box on the keyboard panel after an exit of their own, by the red hint on the normal panel.
    if (!c) {
        book.contract = STKPTR();
        FillOrderPrice(STKPTR(), nullptr);
        if (keyboard) {
            Label9->Caption = "可 开: ";
            LabelF66->Caption = "";
            if (text[0] && userExit) {
                MessageBoxA(nullptr, "指定的商品不存在或不可交易。  ", "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
                ClickTradeFocusControl();
            }
        } else if (text[0] && Panel1012->Visible) {
            ShowHint(kUnknownContract, true);
        } else {
            Label1005->Caption = "";
        }
        return;
    }
    const STKPTR stock = HandleOf(c->stock);
    if (stock.market != book.contract.market || stock.index != book.contract.index) {
        // Zero means no preset hedge is waiting. The items are adapted before the default is
        // tested, since the test depends on how many there are: a defHedge of 2 passes only with
        // 套利 in the list.
        if (ComboBoxHedge2->Tag == 0) {
            const bool arbitrage = TakesArbitrage(c->code);
            for (TXPComboBox* b : {ComboBoxHedge, ComboBoxHedge2}) {
                if (arbitrage && b->Items->Count < 3) b->Items->Add("套利");
                if (!arbitrage)
                    while (b->Items->Count > 2) b->Items->Delete(b->Items->Count - 1);
            }
            if (c->defHedge >= 0 && c->defHedge < ComboBoxHedge2->Items->Count) SetHedgeIndex(c->defHedge);
        }
        ComboBoxHedge2->Tag = 0;
        if (keyboard) {
            for (TXPButton* b : {XPButton32, XPButton2, XPButton35, XPButton33, XPButton34, XPButton37})
                b->Enabled = true;
        } else {
            XPButton1032->Enabled = true;
            XPButton1033->Enabled = true;
        }
        // Has to precede the FillOrderPrice calls below, which drop a handle that differs from the
        // book's contract.
        book.contract = stock;
        if (keyboard) {
            Label9->Caption = "可 开: ";
            LabelF66->Caption = "";
            // Emptying the edit drops a price typed for the previous contract; FillOrderPrice then
            // writes the chosen price word into it, or 市价 for a market order.
            XPEdit2->Text = "";
            FillOrderPrice(STKPTR(), nullptr);
            // The null Sender lets this query pass without the interval test that a button click
            // has to meet.
            if (userExit) QueryOpenableVolume(nullptr, '0');
        } else if (userExit) {
            // Puts offset, price word and price type back to their defaults, so it comes before
            // the price lines and the query that depend on them.
            XPButton1002Click(nullptr);
            FillOrderPrice(stock, nullptr);
            Label1005->Caption = "";
            if (ComboBox1002->ItemIndex != 0) ShowClosableHint();
            else QueryOpenableVolume(XPButton1026, '0');
        } else {
            // For a call by the program the chosen offset stays and no query is sent; the price is
            // dropped and the closable volume is shown when the offset is not plain opening.
            XPEdit1002->Text = "";
            FillOrderPrice(stock, nullptr);
            Label1005->Caption = "";
            if (ComboBox1002->ItemIndex != 0) ShowClosableHint();
        }
        if (TradeSettings.SyncContract && Hooks.syncContract) Hooks.syncContract(c->stock);
        FillDefaultOrderVolume(2);
    }
    // Outside the comparison above, so that leaving the box with an unchanged contract still
    // refreshes its positions.
    ShowContractPositions(stock);
}

// ---- hedge, offset, price type ----

void TTradePanel::ComboBoxHedge2Change(TObject*)
{
    const int index = ComboBoxHedge2->ItemIndex;
    const char flag = HedgeFlagOfIndex(index);
    // An unchanged flag ends the handler here, so choosing the same hedge again does not overwrite
    // a volume the user has typed.
    if (flag == TradeSettings.OrderHedgeFlag) return;
    TradeSettings.OrderHedgeFlag = flag;
    // Keeps the keyboard panel's box in step. Its handler does the same in return, and both write
    // the one flag that the order uses.
    if (index < ComboBoxHedge->Items->Count) ComboBoxHedge->ItemIndex = index;
    FillDefaultOrderVolume(2);
}

void TTradePanel::ComboBoxHedgeChange(TObject*)
{
    const int index = ComboBoxHedge->ItemIndex;
    const char flag = HedgeFlagOfIndex(index);
    if (flag == TradeSettings.OrderHedgeFlag) return;
    TradeSettings.OrderHedgeFlag = flag;
    if (index < ComboBoxHedge2->Items->Count) ComboBoxHedge2->ItemIndex = index;
    FillDefaultOrderVolume(2);
}

void TTradePanel::ComboBox1002YYChange(TObject*)
{
    UpdateSimpleOrderOffset();
    FillDefaultOrderVolume(1);
}

// Adapts the normal panel to the offset item: 1 and 2 close a position, 0, 3 and 4 open one.
// Setting the item in code does not run it, so the code that does so calls it afterwards.
void TTradePanel::UpdateSimpleOrderOffset()
{
    // Both buttons are enabled first because items 3 and 4 disable one of them; without this the
    // lock would outlast a change of the item.
    XPButton1032->Enabled = true;
    XPButton1033->Enabled = true;
    const int index = ComboBox1002->ItemIndex;
    if (index == 1 || index == 2) {
        Panel1012->Color = index == 1 ? TColor(RGB(223, 236, 252)) : TColor(RGB(236, 233, 216));
        // The openable volume has no meaning for a closing order, so the query button goes and the
        // closable volume takes the hint line.
        XPButton1026->Visible = false;
        Label1005->Caption = "";
        ShowClosableHint();
        return;
    }
    Panel1012->Color = TColor(0xFFFFFF);
    if (TradeSettings.ExpressOrder) ShowHint(kExpressWarning, true);
    XPButton1026->Visible = true;
    // Item 3 leaves buying alone and item 4 selling alone.
    if (index == 3) XPButton1033->Enabled = false;
    if (index == 4) XPButton1032->Enabled = false;
}

void TTradePanel::ComboBox1005Change(TObject*)
{
    // Disabled at 市价, where no price may be typed. FillOrderPrice then writes 市价 into the edit, or
    // the chosen word once the type is back at the limit price.
    XPEdit1002->Enabled = ComboBox1005->ItemIndex != 1;
    FillOrderPrice(TradeBook::Instance().contract, nullptr);
}

void TTradePanel::ComboBox5Change(TObject*)
{
    XPEdit2->Enabled = ComboBox5->ItemIndex != 1;
    FillOrderPrice(STKPTR(), nullptr);
}

// ---- price edit ----

namespace {
constexpr int kRow = 28;     // one row of boxes and edits
constexpr int kMargin = 4;
}  // namespace

// Lays the panel out in rows from its present width, taken as at least 200. At 200 a button is
// (200 - 12) / 2 = 94 wide, with buy from 4 to 98 and sell from 102 to 196; the rows start at 4,
// 32, 60, 102 and 152.
void TTradePanel::ArrangeNormalPanel()
{
    const int W = std::max(int(Panel1012->Width), 200);
    const int half = (W - 3 * kMargin) / 2;
    ComboBox1001->SetBounds(kMargin, kMargin, W - 90, 22);
    ComboBoxHedge2->SetBounds(W - 82, kMargin, 78, 22);
    const int y1 = kMargin + kRow;
    ComboBox1002->SetBounds(kMargin, y1, 80, 22);
    ComboBox1005->SetBounds(88, y1, 80, 22);
    XPEdit1001->SetBounds(172, y1, W - 192, 22);
    UpDown1001->SetBounds(W - 20, y1, 16, 22);
    const int y2 = y1 + kRow;
    XPEdit1002->SetBounds(kMargin, y2, W - 28, 22);
    XPUpDown1003->SetBounds(W - 20, y2, 16, 22);
    Label1005->SetBounds(kMargin, y2 + 24, W - 8, 14);
    const int y3 = y2 + 42;
    XPButton1032->SetBounds(kMargin, y3, half, 44);
    XPButton1033->SetBounds(2 * kMargin + half, y3, half, 44);
    const int y4 = y3 + 50;
    XPButton1026->SetBounds(kMargin, y4, 84, 22);
    XPButton1002->SetBounds(92, y4, 60, 22);
    XPButton128->SetBounds(156, y4, 60, 22);
    // The pop-ups open under the edit they fill.
    XPListBox1012->SetBounds(kMargin, y2 + 24, 100, 84);
    // At width 200 the smaller value is 100, which keeps the 96 wide pop-up inside the panel with
    // the margin of 4 to its right.
    Panel22->SetBounds(std::min(172, W - 100), y1 + 24, 96, 72);
}

// Gives the three upper rows fixed heights and what is left to the button grid. Width and height
// count as at least 200 and 150, so that the computed sizes stay positive.
void TTradePanel::ArrangeKeyboardPanel()
{
    const int W = std::max(int(Panel12->Width), 200), H = std::max(int(Panel12->Height), 150);
    ComboBox1->SetBounds(kMargin, kMargin, W - 90, 22);
    ComboBoxHedge->SetBounds(W - 82, kMargin, 78, 22);
    const int y1 = kMargin + kRow;
    ComboBox5->SetBounds(kMargin, y1, 72, 22);
    XPEdit2->SetBounds(80, y1, 84, 22);
    XPUpDown3->SetBounds(164, y1, 16, 22);
    // Takes the same rectangle as the price edit, so the two must not be visible together.
    XPButton127->SetBounds(80, y1, 84, 22);
    XPEdit1->SetBounds(186, y1, W - 206, 22);
    UpDown1->SetBounds(W - 20, y1, 16, 22);
    const int y2 = y1 + kRow;
    Label9->SetBounds(kMargin, y2 + 4, 40, 14);
    XPEdit6->SetBounds(46, y2, 70, 22);
    Label20->SetBounds(124, y2, (W - 128) / 2, 22);
    Label36->SetBounds(124 + (W - 128) / 2, y2, (W - 128) / 2, 22);
    XPListBox2->SetBounds(80, y1 + 24, 84, 84);
    Panel24->SetBounds(std::min(186, W - 100), y1 + 24, 96, 72);
    // The nine buttons in a 3 x 3 grid over the rest of the panel.
    const int top = y2 + kRow;
    // At height 150 the grid starts at 88 and 58 would be left, so the minimum of 60 applies; a
    // third of that gives rows of 20. The button sizes are read from this panel afterwards, so it
    // has to be placed first.
    OwnerDrawPanel1->SetBounds(kMargin, top, W - 2 * kMargin, std::max(H - top - kMargin, 60));
    const int cw = OwnerDrawPanel1->Width / 3, rh = OwnerDrawPanel1->Height / 3;
    TXPButton* grid[3][3] = {{XPButton33, XPButton34, XPButton37},
                             {XPButton32, XPButton2, XPButton35},
                             {XPButton38, XPButton39, XPButton58}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) grid[r][c]->SetBounds(c * cw + 1, r * rh + 1, cw - 2, rh - 2);
}

// Unlike XPEdit2Change this does not call FillOrderPrice, so the edit can stand empty while a
// price is typed; the word comes back when the edit is left.
void TTradePanel::XPEdit1002Change(TObject*)
{
    // Typing a price is no word choice: the list gives way.
    if (XPListBox1012->Visible && PriceWordIndex(AnsiString(XPEdit1002->Text).c_str()) < 0)
        XPListBox1012->Visible = false;
    TradeBook::Instance().priceWord = PriceWordIndex(AnsiString(XPEdit1002->Text).c_str());
    CopyOrderToQuickDeal(false, false, true);
    RefreshPriceHints();
}

// FillOrderPrice may write the chosen word into this edit and so raise the handler again. The
// second pass finds the text equal to the word and writes nothing, which ends the recursion.
void TTradePanel::XPEdit2Change(TObject*)
{
    if (XPListBox2->Visible && PriceWordIndex(AnsiString(XPEdit2->Text).c_str()) < 0) XPListBox2->Visible = false;
    CopyOrderToQuickDeal(false, false, true);
    FillOrderPrice(TradeBook::Instance().contract, nullptr);
}

void TTradePanel::XPEdit1002Exit(TObject*)
{
    CloseWordListWhenFocusLeaves(Self, XPListBox1012, XPEdit1002);
    // A typed number stays. Other text, including a half-deleted word, is replaced below by the
    // word last chosen, or by nothing when there is no contract.
    if (std::atof(AnsiString(XPEdit1002->Text).c_str()) > kPriceEpsilon) return;
    const bool none = TradeBook::Instance().contract.market >= MarketCount;
    // NormalPriceWord can also come from the DefaultPrice setting, so it is clamped to the five
    // words before it is used as an index.
    XPEdit1002->Text = none ? "" : kPriceWords[std::clamp(NormalPriceWord, 0, 4)];
}

void TTradePanel::XPEdit2Exit(TObject*)
{
    CloseWordListWhenFocusLeaves(Self, XPListBox2, XPEdit2);
    if (std::atof(AnsiString(XPEdit2->Text).c_str()) > kPriceEpsilon) return;
    const bool none = TradeBook::Instance().contract.market >= MarketCount;
    XPEdit2->Text = none ? "" : kPriceWords[std::clamp(KeyboardPriceWord, 0, 4)];
}

void TTradePanel::XPEdit1002Click(TObject*) { XPListBox1012->Visible = true; }
void TTradePanel::XPEdit2Click(TObject*) { XPListBox2->Visible = true; }
void TTradePanel::XPButton127Click(TObject*) { XPListBox2->Visible = true; }

// Remembers the word as well as showing it: XPEdit1002Exit, FillOrderPrice and AfterSend go back
// to NormalPriceWord after the edit's text has changed.
void TTradePanel::XPListBox1012Click(TObject*)
{
    const int i = XPListBox1012->ItemIndex;
    if (i < 0 || i > 4) return;
    NormalPriceWord = i;
    XPEdit1002->Text = kPriceWords[i];
    XPListBox1012->Visible = false;
}

void TTradePanel::XPListBox2Click(TObject*)
{
    const int i = XPListBox2->ItemIndex;
    if (i < 0 || i > 4) return;
    // Must be set before the text: writing the edit runs XPEdit2Change and through it
    // FillOrderPrice, which would put the old word back if it still found the old number here.
    KeyboardPriceWord = i;
    XPEdit2->Text = kPriceWords[i];
    XPListBox2->Visible = false;
}

// Hides the quick volumes and word lists as soon as the mouse moves over the bare panel. The
// controls on the panel take their own mouse moves, so a pop-up stays open while the mouse is
// inside it.
void TTradePanel::Panel1012MouseMove(TObject*)
{
    for (TWinControl* c : std::initializer_list<TWinControl*>{Panel22, Panel24, XPListBox1012, XPListBox2})
        if (c->Visible) c->Visible = false;
}

// Serves both price labels of the keyboard panel and copies the clicked price into the edit.
// Blanks in front are cut off, and a label that is empty or shows 0 leaves the edit alone.
void TTradePanel::Label20Click(TObject* Sender)
{
    auto* label = dynamic_cast<TLabel*>(Sender);
    if (!label) return;
    std::string text = Text(label->Caption);
    text.erase(0, text.find_first_not_of(' '));
    if (std::atof(text.c_str()) > kPriceEpsilon) XPEdit2->Text = text.c_str();
}

// Works out the price lines of the buy and sell buttons from the text just edited. They end up
// empty for a market order, without a contract or its market records, and for text that is neither
// a number nor a word.
void TTradePanel::RefreshPriceHints()
{
    const STKPTR stock = TradeBook::Instance().contract;
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    std::string buy, sell;
    if (stock.market < MarketCount && ComboBox1005->ItemIndex != 1 && Contracts.FindByHandle(StockHandleOf(stock)) &&
        Records(stock, &quote, &info)) {
        const int decimals = PriceDecimals(info->priceDivisor);
        const std::string text = Text(XPEdit1002->Text);
        const double typed = std::atof(text.c_str());
        const int word = PriceWordIndex(text.c_str());
        if (typed > kPriceEpsilon) {
            // The "^" marks a price line and is removed again when the button is painted. A typed
            // price is the same for both sides; a word is worked out once for buying and once for
            // selling.
            buy = sell = "^" + OrderPriceText(typed, decimals);
        } else if (word >= 0) {
            buy = "^" + OrderPriceText(OrderWordPrice(word, *quote, info->priceDivisor, true, TradeSettings.UseLastClose),
                                       decimals);
            sell = "^" + OrderPriceText(
                             OrderWordPrice(word, *quote, info->priceDivisor, false, TradeSettings.UseLastClose), decimals);
        }
    }
    SetHintIfChanged(XPButton1032, buy);
    SetHintIfChanged(XPButton1033, sell);
}

// ---- tick steps ----

void TTradePanel::XPUpDown1003ChangingEx(TObject*, int32_t direction) { StepPrice(false, direction); }
void TTradePanel::XPUpDown3ChangingEx(TObject*, int32_t direction) { StepPrice(true, direction); }

// Moves the price by one tick, either from the typed number or from the start that StepStartPrice
// finds for a word. The tick comes from the code in the box and the quote from the book's
// contract, so nothing happens unless both are known.
void TTradePanel::StepPrice(bool keyboard, int32_t direction)
{
    TXPEdit* edit = keyboard ? XPEdit2 : XPEdit1002;
    TXPComboBox* box = keyboard ? ComboBox1 : ComboBox1001;
    TXPComboBox* type = keyboard ? ComboBox5 : ComboBox1005;
    const STKPTR stock = TradeBook::Instance().contract;
    if (stock.IsNone() || type->ItemIndex == 1) return;
    const CContractInfo* c = FindContractInfo(AnsiString(box->Text).c_str());
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    if (!c || !Records(stock, &quote, &info)) return;
    const bool up = direction > 0;
    const double t = c->tick;
    const std::string text = Text(edit->Text);
    double v = std::atof(text.c_str());
    if (!(v > kPriceEpsilon)) v = StepStartPrice(text.c_str(), *quote, info->priceDivisor, t, up);
    // The step works from prices above 0.0001. If no start was found v stays at or below that, and
    // the edit gets the focus but keeps its text.
    if (v > kPriceEpsilon) v = StepPriceByTick(v, t, up);
    if (edit->HandleAllocated() && edit->CanFocus()) edit->SetFocus();
    if (!(v > kPriceEpsilon)) return;
    char out[64];
    // The small addition settles values at or just under a rounding edge: 0.125 with two decimals
    // would print as 0.12, and 0.12501 prints as 0.13.
    std::snprintf(out, sizeof out, "%.*f", PriceDecimals(info->priceDivisor), v + 0.00001);
    edit->Text = out;
    edit->SelStart = int(std::strlen(out));
}

// ---- volume ----

void TTradePanel::XPEdit1001Change(TObject*)
{
    // A change of the volume, typed or picked, ends the quick choice, so the pop-up closes here.
    Panel22->Visible = false;
    CopyOrderToQuickDeal(false, true, false);
}

void TTradePanel::XPEdit1Change(TObject*)
{
    Panel24->Visible = false;
    CopyOrderToQuickDeal(false, true, false);
}

void TTradePanel::XPEdit1001Click(TObject*) { Panel22->Visible = true; }
void TTradePanel::XPEdit1Click(TObject*) { Panel24->Visible = true; }

void TTradePanel::XPButton80Click(TObject* Sender)
{
    if (auto* b = dynamic_cast<TXPButton*>(Sender)) XPEdit1001->Text = b->Caption;
    // The up-down keeps a number of its own; without this its next arrow click would count from
    // the old position.
    UpDown1001->Position = std::atoi(AnsiString(XPEdit1001->Text).c_str());
    Panel22->Visible = false;
}

void TTradePanel::XPButton118Click(TObject* Sender)
{
    if (auto* b = dynamic_cast<TXPButton*>(Sender)) XPEdit1->Text = b->Caption;
    UpDown1->Position = std::atoi(AnsiString(XPEdit1->Text).c_str());
    Panel24->Visible = false;
}

// Picks the volume to offer, by the reason of the call: 3 uses the selected position row, 4 the
// selected order row, and 1 or 2 the free position when closing and the contract's default when
// opening. An unknown contract and the quick-hand panel get 1.
void TTradePanel::FillDefaultOrderVolume(int reason)
{
    const int mode = TradeSettings.OrderPanelMode;
    const bool keyboard = mode == omKeyboard;
    TXPEdit* edit = keyboard ? XPEdit1 : mode == omQuickHand ? XPEditF19 : XPEdit1001;
    TXPUpDown* upDown = keyboard ? UpDown1 : mode == omQuickHand ? nullptr : UpDown1001;
    TXPComboBox* box = keyboard ? ComboBox1 : mode == omQuickHand ? XPComboBoxF1 : ComboBox1001;
    TXPComboBox* hedgeBox = mode == omNormal || mode == omArbitrage ? ComboBoxHedge2 : ComboBoxHedge;
    const char hedge = HedgeFlagOfIndex(hedgeBox->ItemIndex);
    const CContractInfo* c = FindContractInfo(AnsiString(box->Text).c_str());
    int32_t volume = 1;
    if (c && mode != omQuickHand && reason >= 1 && reason <= 4) {
        const int32_t def = c->defVol, close = c->defCloseVol;
        // The closing default also serves as upper bound, with 0 for no bound: a default of 5
        // turns 8 into 5 and leaves 3, while a default of 0 leaves 8.
        auto cap = [close](int32_t n) { return close == 0 || close >= n ? n : close; };
        const int offset = ComboBox1002->ItemIndex;
        // The offset box belongs to the normal panel. The keyboard panel has an offset on each
        // order button, so its offset is not known yet at this point.
        const bool closing = !keyboard && (offset == 1 || offset == 2);
        const int32_t fallback = closing ? close : def;
        auto fromPosition = [&]() {
            const int row = XPListView3->GetItemIndex();
            if (!Positions || row < 0 || row >= Positions->GetCount()) return fallback == close && closing ? close : def;
            const InvestorPosition_Lite& p = Positions->GetItems()[row];
            const int32_t n = p.volume - p.frozen;
            // A selected row of another contract, or one with nothing free, gives the closing
            // default and not the row's number.
            return strcasecmp(p.code, c->code) == 0 && n > 0 ? cap(n) : close;
        };
        auto fromOrder = [&]() {
            const int row = XPListView1->GetItemIndex();
            EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
            if (!TradeSettings.ClickOrderToClose || row < 0 || row >= orders.GetCount()) return fallback;
            const CVemoOrderField& o = orders.GetItems()[row];
            // Accepts an opening order of this contract that has status '0', or status '5' with
            // part of it traded; for other orders there is no new position to close and the
            // default stands.
            if (o.offset != '0' || !(o.status == '0' || (o.status == '5' && o.traded > 0)) ||
                strcasecmp(o.code, c->code) != 0)
                return fallback;
            // A buy that opened left a position of direction '2', a sell one of direction '3'.
            const char side = o.direction == '0' ? '2' : '3';
            // Asks for the position of part 2 first, and for the other part when nothing there is
            // free.
            int32_t n = GetClosableVolume(o.code, side, o.hedge, 2, true);
            if (n <= 0) n = GetClosableVolume(o.code, side, o.hedge, 0, true);
            return n > 0 ? cap(n) : fallback;
        };
        if (keyboard || closing) {
            if (reason == 3) volume = fromPosition();
            else if (reason == 4) volume = fromOrder();
            else if (keyboard) volume = def;
            else {
                // Side 0 with matchDirection false takes the first row of the contract and hedge
                // in either direction, as it is not known yet whether the user will buy or sell.
                const int32_t n = GetClosableVolume(c->code, 0, hedge, offset == 1 ? 2 : 0, false);
                volume = n > 0 ? cap(n) : close;
            }
        } else {
            volume = def;
        }
    }
    // Catches a contract default of 0 and a position that yields nothing.
    if (volume <= 0) volume = 1;
    // The edit shows what its up-down can hold (a default above the
    // up-down's maximum would be a volume the panel cannot step from).
    if (upDown && upDown->Min <= upDown->Max) volume = std::clamp<int32_t>(volume, upDown->Min, upDown->Max);
    edit->Text = std::to_string(volume).c_str();
    if (upDown) upDown->Position = volume;
}

// ---- openable volume ----

void TTradePanel::XPButton1026Click(TObject* Sender) { QueryOpenableVolume(Sender ? Sender : XPButton1026, '0'); }
void TTradePanel::XPButton39Click(TObject* Sender) { QueryOpenableVolume(Sender ? Sender : XPButton39, '0'); }

// Sends a query for the volume that can be opened at the panel's present price. It runs for the
// normal and the keyboard panel; problems go to the hint line of the first and to a message box on
// the second.
void TTradePanel::QueryOpenableVolume(TObject* Sender, char side)
{
    const int mode = TradeSettings.OrderPanelMode;
    if (mode != omKeyboard && mode != omNormal) return;
    const bool keyboard = mode == omKeyboard;
    if (!keyboard) {
        const int offset = ComboBox1002->ItemIndex;
        // On the normal panel the question makes sense for the opening items 0, 3 and 4 alone.
        if (offset != 0 && offset != 3 && offset != 4) return;
    }
    TXPComboBox* box = keyboard ? ComboBox1 : ComboBox1001;
    const std::string code = Text(box->Text);
    if (code.empty()) return;
    uint32_t now = GetTickCount();
    // LastVolumeQueryTick of 0 stands for no query so far, so a tick count that happens to be 0 is
    // stored as 1.
    if (now == 0) now = 1;
    // The limit holds for a repeated query of the same code; another code goes through at once.
    // With QueryInterval at 3000 the message names 3 seconds.
    if (Sender && LastVolumeQueryTick != 0 && !IsTickElapsed(LastVolumeQueryTick, now, uint32_t(QueryInterval)) &&
        strcasecmp(code.c_str(), LastVolumeQueryCode) == 0) {
        char text[160];
        if (keyboard) {
            std::snprintf(text, sizeof text, "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。  ",
                          unsigned(QueryInterval / 1000));
            MessageBoxA(nullptr, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickTradeFocusControl();
        } else {
            std::snprintf(text, sizeof text, "两次查询之间应间隔 %u 秒。", unsigned(QueryInterval / 1000));
            ShowHint(text, true);
        }
        return;
    }
    // Noted before contract and price are checked, so an attempt that stops at either check starts
    // the interval too.
    LastVolumeQueryTick = now;
    std::snprintf(LastVolumeQueryCode, sizeof LastVolumeQueryCode, "%s", code.c_str());
    const CContractInfo* c = FindContractInfo(code.c_str());
    if (!c) return;
    double price = 0;
    TXPComboBox* type = keyboard ? ComboBox5 : ComboBox1005;
    TXPEdit* edit = keyboard ? XPEdit2 : XPEdit1002;
    const bool market = type->ItemIndex == 1;
    if (!market) {
        const std::string text = Text(edit->Text);
        price = std::atof(text.c_str());
        if (!(price > kPriceEpsilon)) {
            price = 0;
            const STKREAL* quote = nullptr;
            const STKINFO* info = nullptr;
            int word = -1;
            for (int i = 0; i < 5 && word < 0; ++i)
                if (std::strncmp(text.c_str(), kPriceWords[i], 6) == 0) word = i;
            if (word >= 0 && Records(HandleOf(c->stock), &quote, &info))
                price = OrderWordPrice(word, *quote, info->priceDivisor, side == '0', TradeSettings.UseLastClose);
        }
        if (!(price > kPriceEpsilon)) {
            if (keyboard) {
                MessageBoxA(nullptr, "请填入正确的价格。  ", "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
                if (edit->HandleAllocated() && edit->CanFocus()) edit->SetFocus();
            } else {
                ShowHint("请填入正确的价格。", true);
            }
            return;
        }
    }
    // A library without this function gives -1, which then takes the same path as a refused query
    // and shows as its code.
    const int r = TraderDll.QueryMaxOrderVolume
                      ? TraderDll.QueryMaxOrderVolume(c->code, c->exchange, price, side, '0', TradeSettings.OrderHedgeFlag)
                      : -1;
    char text[96];
    if (r != 0) {
        if (keyboard) {
            std::snprintf(text, sizeof text, "查询可开数量失败(%i)。  ", r);
            MessageBoxA(nullptr, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickTradeFocusControl();
        } else {
            std::snprintf(text, sizeof text, "查询可开数量失败 (%i) ", r);
            ShowHint(text, true);
        }
    } else if (side == '0' && !keyboard) {
        ShowHint("正在查询可开数量...", false);
    }
}

// ---- reset and sending ----

void TTradePanel::XPButton1002Click(TObject*)
{
    XPButton1032->Enabled = true;
    XPButton1033->Enabled = true;
    // The item is set in code, which raises no change event, so the method that adapts the panel
    // to it is called next.
    ComboBox1002->ItemIndex = 0;
    UpdateSimpleOrderOffset();
    XPEdit1002->Text = TradeSettings.DefaultPrice != 0 ? "挂单价" : "对手价";
    // Has to be set before ComboBox1005Change, which leads to FillOrderPrice: that writes the word
    // of this number into the edit.
    NormalPriceWord = TradeSettings.DefaultPrice;
    ComboBox1005->ItemIndex = 0;
    ComboBox1005Change(nullptr);
    if (const CContractInfo* c = FindContractInfo(AnsiString(ComboBox1001->Text).c_str()))
        if (c->defHedge >= 0 && c->defHedge < ComboBoxHedge2->Items->Count) SetHedgeIndex(c->defHedge);
    if (TradeSettings.ExpressOrder) ShowHint(kExpressWarning, true);
    FillDefaultOrderVolume(2);
}

// Turns the chosen offset item into the order's offset and sends it. When SendManualOrder returns
// false the handler ends at once, so price, volume and offset stay for another try.
void TTradePanel::XPButton1032Click(TObject* Sender)
{
    if (TradeSettings.OrderPanelMode == omArbitrage && XPPushRadioButton2 && !XPPushRadioButton2->Checked)
        XPPushRadioButton2->Checked = true;
    const bool buy = Sender == XPButton1032;
    // One flag for each item of the offset box: item 1 is '3' (转今), item 2 is '1' (转让), and 0, 3
    // and 4 open with '0'. With no item selected the clamp below turns -1 into 0.
    static const char kOffsets[5] = {'0', '3', '1', '0', '0'};
    const int index = std::clamp(int(ComboBox1002->ItemIndex), 0, 4);
    if (!SendManualOrder(buy ? 1 : 0, kOffsets[index], 0)) return;
    XPButton1032->Enabled = true;
    XPButton1033->Enabled = true;
    if (TradeSettings.ResetToOpen) {
        ComboBox1002->ItemIndex = 0;
        UpdateSimpleOrderOffset();
        FillDefaultOrderVolume(2);
    }
    AfterSend(false);
}

void TTradePanel::XPButton32Click(TObject* Sender)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b) return;
    // Side and offset by the key number on the button.
    static const struct {
        int buy;
        char offset;
    } kKeys[7] = {{0, 0}, {1, '0'}, {0, '3'}, {0, '1'}, {0, '0'}, {1, '3'}, {1, '1'}};
    const intptr_t tag = b->Tag;
    if (tag < 1 || tag > 6) return;
    if (!SendManualOrder(kKeys[tag].buy, kKeys[tag].offset, 0)) return;
    for (TXPButton* k : {XPButton32, XPButton2, XPButton35, XPButton33, XPButton34, XPButton37}) k->Enabled = true;
    AfterSend(true);
}

// Clears up after a sent or kept order. ResetToNow replaces a typed limit price with the word last
// chosen; ResetUI goes back to the trade page unless that page or the orders page is already open.
void TTradePanel::AfterSend(bool keyboard)
{
    TXPComboBox* type = keyboard ? ComboBox5 : ComboBox1005;
    if (TradeSettings.ResetToNow && type->ItemIndex == 0) {
        TXPEdit* edit = keyboard ? XPEdit2 : XPEdit1002;
        edit->Text = kPriceWords[std::clamp(keyboard ? KeyboardPriceWord : NormalPriceWord, 0, 4)];
        // The empty handle stands for the panel's own contract, so this refreshes the price lines
        // whatever contract that is.
        FillOrderPrice(STKPTR(), nullptr);
    }
    const int state = TradeState();
    if (TradeSettings.ResetUI && state != tsPageTrade && state != tsPageOrders) {
        SetTradeState(tsPageTrade);
        Panel7Resize(nullptr);
    }
}

// ---- focus ----

void TTradePanel::Panel1012Click(TObject*)
{
    // The Tag names the window to focus: the price edit after a price error.
    TWinControl* target = ComboBox1001;
    if (Panel1012->Tag != 0 && XPEdit1002->HandleAllocated() && HWND(intptr_t(Panel1012->Tag)) == XPEdit1002->GetHandle())
        target = XPEdit1002;
    if (target->HandleAllocated() && target->CanFocus()) target->SetFocus();
    Panel1012->Tag = 0;
    // Ends a group or code choice left half done, so that the next change of the box is read as
    // typed text.
    ComboBox1001->Tag = 0;
}

void TTradePanel::Panel12Click(TObject*)
{
    TWinControl* target = ComboBox1;
    if (Panel12->Tag != 0 && XPEdit2->HandleAllocated() && HWND(intptr_t(Panel12->Tag)) == XPEdit2->GetHandle())
        target = XPEdit2;
    if (target->HandleAllocated() && target->CanFocus()) target->SetFocus();
    Panel12->Tag = 0;
    ComboBox1->Tag = 0;
}

// ---- the price display ----

void TTradePanel::FillOrderPrice(const STKPTR& stock, const STKREAL* quote)
{
    if (Contracts.Count() == 0) return;
    const STKPTR current = TradeBook::Instance().contract;
    // Only the panel's contract (or an empty handle, the panels' own calls).
    if (!stock.IsNone() && (stock.market != current.market || stock.index != current.index)) return;
    const int mode = TradeSettings.OrderPanelMode;
    const STKINFO* info = nullptr;
    const STKREAL* table = nullptr;
    // The records are needed even when a quote was passed in, because the price divisor comes from
    // info.
    const bool known = current.market < MarketCount && Records(current, &table, &info);
    if (!quote) quote = table;
    // Old prices are removed here, so that the panel does not go on showing those of the previous
    // contract.
    if (!known || !quote) {
        if (mode == omNormal || mode == omArbitrage) {
            SetHintIfChanged(XPButton1032, "");
            SetHintIfChanged(XPButton1033, "");
        } else if (mode == omKeyboard) {
            SetCaptionIfChanged(Label36, "");
            SetCaptionIfChanged(Label20, "");
        }
        return;
    }
    const uint32_t divisor = info->priceDivisor;
    const int decimals = PriceDecimals(divisor);
    // Notes that the edit was rewritten, so that the copy to the quick deal at the end is made
    // just in that case and not for each new quote.
    bool edited = false;
    const bool useClose = TradeSettings.UseLastClose;
    if (mode == omNormal || mode == omArbitrage) {
        if (ComboBox1005->ItemIndex == 1) {
            // Compared before writing, since an assignment for each quote would set off the edit's
            // change handler again and again.
            if (Text(XPEdit1002->Text) != "市价") {
                XPEdit1002->Text = "市价";
                edited = true;
            }
            SetHintIfChanged(XPButton1032, "");
            SetHintIfChanged(XPButton1033, "");
        } else {
            // A typed number is left as it is, whatever the quote does; it is just repeated on
            // both buttons.
            const double typed = std::atof(AnsiString(XPEdit1002->Text).c_str());
            if (typed > kPriceEpsilon) {
                const std::string t = "^" + OrderPriceText(typed, decimals);
                SetHintIfChanged(XPButton1032, t);
                SetHintIfChanged(XPButton1033, t);
            } else {
                // The word comes from NormalPriceWord and not from the edit, so other text found
                // there is replaced by the chosen word.
                const int word = std::clamp(NormalPriceWord, 0, 4);
                if (Text(XPEdit1002->Text) != kPriceWords[word]) {
                    XPEdit1002->Text = kPriceWords[word];
                    edited = true;
                }
                SetHintIfChanged(XPButton1032,
                                 "^" + OrderPriceText(OrderWordPrice(word, *quote, divisor, true, useClose), decimals));
                SetHintIfChanged(XPButton1033,
                                 "^" + OrderPriceText(OrderWordPrice(word, *quote, divisor, false, useClose), decimals));
            }
        }
    } else if (mode == omKeyboard) {
        const std::string text = Text(XPEdit2->Text);
        const double typed = std::atof(text.c_str());
        // Label36 shows the price for buying and Label20 the one for selling. A typed price and
        // the words 最新价, 涨停价 and 跌停价 are equal on both sides; for other text the labels show 对手价,
        // which is ask 1 for a buy and bid 1 for a sell.
        double ask, bid;
        if (typed > kPriceEpsilon) {
            ask = bid = typed;
        } else if (text == "最新价" || text == "涨停价" || text == "跌停价") {
            const int word = PriceWordIndex(text.c_str());
            ask = bid = OrderWordPrice(word, *quote, divisor, true, useClose);
        } else {
            ask = OrderWordPrice(0, *quote, divisor, true, useClose);
            bid = OrderWordPrice(0, *quote, divisor, false, useClose);
        }
        SetCaptionIfChanged(Label36, OrderPriceText(ask, decimals));
        SetCaptionIfChanged(Label20, OrderPriceText(bid, decimals));
        // Comes after the labels. Writing the edit runs XPEdit2Change and so this method once
        // more, and that inner call sets the labels again for the new text.
        if (ComboBox5->ItemIndex == 1) {
            if (text != "市价") {
                XPEdit2->Text = "市价";
                edited = true;
            }
        } else if (!(typed > kPriceEpsilon)) {
            const char* word = kPriceWords[std::clamp(KeyboardPriceWord, 0, 4)];
            if (text != word) {
                XPEdit2->Text = word;
                edited = true;
            }
        }
    }
    if (edited) CopyOrderToQuickDeal(false, false, true);
}

// Does the panel's timed work. The two hooks are optional and are tested before the call; the
// estimated positions are refreshed between them.
void TTradePanel::TradeTimerTick()
{
    if (Hooks.checkOrderScriptTimeouts) Hooks.checkOrderScriptTimeouts();
    RefreshEstimatedPositions();
    if (Hooks.triggerTimeConditionOrders) Hooks.triggerTimeConditionOrders();
}

// ---- drawing ----

namespace {

constexpr COLORREF kDisabledGrey = RGB(172, 168, 153);

// The caller owns the font and has to delete it, as with CaptionFont.
HFONT SystemFont(bool underline)
{
    return CreateFontA(16, 0, 0, 0, 400, 0, underline ? 1 : 0, 0, 1, 0, 0, 0, 0, "System");
}

// The button's caption font (its own face and height).
HFONT CaptionFont(TXPButton* b)
{
    // A negative height asks for the height of the characters and a positive one for that of the
    // whole cell, so a Font->Height of 19 is passed as -19.
    return CreateFontA(-int(b->Font->Height), 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 0, 0,
                       AnsiString(b->Font->Name).c_str());
}

COLORREF TextColour(TXPButton* b) { return b->Enabled ? COLORREF(b->Font->Color) : kDisabledGrey; }

// The key digit at the left of a button and its caption: beside it (order
// buttons) or centred (the other three).
void DrawKeyAndCaption(TXPButton* b, HDC dc, const char* key, const std::string& caption, bool centred)
{
    RECT r{};
    GetClientRect(b->GetHandle(), &r);
    const bool keyboard = TradeSettings.KeyboardOrder;
    SetBkMode(dc, TRANSPARENT);
    if (keyboard) {
        HFONT font = SystemFont(true);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, b->Enabled ? RGB(0, 0, 0) : kDisabledGrey);
        RECT k{r.left + 3, r.top, r.right, r.bottom};
        DrawTextA(dc, key, -1, &k, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // The old font goes back before the delete, because a font that is still selected into the
        // device context must not be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HFONT font = CaptionFont(b);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, TextColour(b));
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &size);
    const int left = centred ? (r.right - r.left - size.cx) / 2 + (keyboard ? 12 : 0) : (keyboard ? 12 : 6);
    TextOutAntialiased(dc, r.left + left, r.top + (r.bottom - r.top - size.cy) / 2, caption.c_str(),
                       int(caption.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

void TTradePanel::XPButton32DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b) return;
    const char key[2] = {char('0' + b->Tag), 0};
    // The caption's first three characters (double-byte).
    const std::string caption = Text(b->Caption).substr(0, 6);
    DrawKeyAndCaption(b, dc, key, caption, false);
}

void TTradePanel::XPButton38DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b) return;
    const std::string hint = Text(b->Hint);
    const size_t at = hint.find('^');
    // "^0" gives the key 0. Without "^", or with nothing behind it, the string is empty and no key
    // is painted.
    const char key[2] = {at != std::string::npos && at + 1 < hint.size() ? hint[at + 1] : char(0), 0};
    DrawKeyAndCaption(b, dc, key, Text(b->Caption), true);
}

// Splits the button into a price line above and the caption below, with a grey rule between them.
// The price is read from the hint, which RefreshPriceHints and FillOrderPrice keep up to date.
void TTradePanel::XPButton1032DrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b) return;
    RECT r{};
    GetClientRect(b->GetHandle(), &r);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = TextColour(b);
    const int height = r.bottom - r.top;
    // At a height of 44 the price area ends at 44 * 5 / 14 = 15; the rule is then drawn at 17 and
    // the caption begins at 22.
    const int hintBottom = r.top + height * 5 / 14;
    // The price line: the hint after its "^".
    std::string price = Text(b->Hint);
    if (!price.empty() && price[0] == '^') price.erase(0, 1);
    HFONT font = SystemFont(false);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT area{r.left, r.top, r.right, hintBottom};
    // Set against the lower edge, so that the price stands close to the rule; a price too wide for
    // the button ends in dots.
    DrawTextA(dc, price.c_str(), int(price.size()), &area, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(font);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, r.left + 2, hintBottom + 2, nullptr);
    LineTo(dc, r.right - 2, hintBottom + 2);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    font = CaptionFont(b);
    old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    const std::string caption = Text(b->Caption);
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &size);
    TextOutAntialiased(dc, r.left + (r.right - r.left - size.cx) / 2, hintBottom + 7, caption.c_str(),
                       int(caption.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}
