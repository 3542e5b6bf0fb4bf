// The per-product pages of the trade options dialog (tabs 3 to 7). A
// product is a run of neighbouring contracts with the same product key; its
// first contract stands for it in the rows and holds the values shown. Every
// change is written to the account's file and into the contract table at
// once.
#include "autoorders/stop_entry.h"
#include "foundation/save_notice.h"
#include "autoorders/trade_options_dialog.h"
#include "foundation/string_helpers.h"
#include "platform/canvas/colour_value.h"
#include "platform/canvas/gdi.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kSetRow = BgrColour(0xFFDAB9);  // light blue: the product has a value set
constexpr COLORREF kWhite = BgrColour(0xFFFFFF);
// The literals read blue, green, red: 0x0000FF is therefore red for the buy side, and 0x008000 is
// green for the sell side.
constexpr COLORREF kSellSide = BgrColour(0x008000);
constexpr COLORREF kBuySide = BgrColour(0x0000FF);

std::string KeyOf(const CContractInfo& c) { return ContractProductKey(&c); }

// The index of each product's first contract, in table order.
std::vector<int32_t> ProductStarts()
{
    std::vector<int32_t> starts;
    std::string last;
    // Only the preceding contract is compared, so a product counts once only while its contracts
    // stand together. Keys IF, IF, TF, IF give starts 0, 2 and 3, the last being a second run of
    // IF.
    for (int32_t i = 0; i < Contracts.Count(); ++i) {
        const std::string key = KeyOf(Contracts.Items()[i]);
        // The test for i == 0 is needed because last starts empty: a first contract with an empty
        // key would otherwise get no start.
        if (i == 0 || key != last) starts.push_back(i);
        last = key;
    }
    return starts;
}

// Pointers into one contract's own fields for one side, so writing through them changes the
// contract table directly. They hold only as long as that contract stays where it is in memory.
struct StopValues {
    int32_t* stop;
    int32_t* profit;
    int32_t* floating;
};
// Lets the callers treat buy and sell alike. The reference parameter matters: with a copy of the
// contract the returned pointers would dangle.
StopValues SideOf(CContractInfo& c, bool buy)
{
    if (buy) return {&c.buyStopLoss, &c.buyTakeProfit, &c.buyTrailStep};
    return {&c.sellStopLoss, &c.sellTakeProfit, &c.sellTrailStep};
}

// Builds the row from the table's present values. The list's stored strings and the draw handler
// both use it, so the two show the same layout.
std::string StopRowText(CContractInfo& c, bool buy)
{
    const StopValues v = SideOf(c, buy);
    char text[128];
    std::snprintf(text, sizeof text, " %2s    %s: 损%4u     盈%4u     浮%4u", KeyOf(c).c_str(), buy ? "买  " : "  卖",
                  uint32_t(*v.stop), uint32_t(*v.profit), uint32_t(*v.floating));
    return text;
}

// Returns a reference, so the same call serves for reading and for assigning. Every tab other than
// 4 and 5 falls through to the hedge field, so a caller must make sure that the tab is one of 4 to
// 6 before writing.
int32_t& VolumeField(CContractInfo& c, int tab)
{
    if (tab == 4) return c.defVol;
    if (tab == 5) return c.defCloseVol;
    return c.defHedge;
}

std::string ProductRowText(const CContractInfo& c, int tab)
{
    char text[64];
    const std::string key = KeyOf(c);
    if (tab == 6) {
        const char* const names[3] = {"投机", "保值", "套利"};
        // Guards the array index: a stored hedge kind outside 0 to 2, say 5, is shown as 投机. Only
        // the text is affected, the contract keeps its value.
        const int h = c.defHedge >= 0 && c.defHedge <= 2 ? c.defHedge : 0;
        std::snprintf(text, sizeof text, "%2s : %s", key.c_str(), names[h]);
    } else {
        std::snprintf(text, sizeof text, "%2s : %i", key.c_str(), tab == 4 ? c.defVol : c.defCloseVol);
    }
    return text;
}

// Indexed by tab - 4, so tab 5 gives "DefCloseVol". These are the section names as they go into
// the account's file, so their spelling is part of the file format.
const char* const kVolumeSections[3] = {"DefVol", "DefCloseVol", "DefaultHeage"};

// The path is worked out anew on each call, so a write goes to the account that is current at that
// moment.
std::string AccountFileNow() { return AccountSettingsFile(CurrentInvestorId().c_str()); }

// Nothing is written, and no notice is shown, when there is no account file. A failed write shows
// the notice but is not reported back, so callers carry on and the contract table takes the new
// value either way.
void WriteValue(const char* section, const std::string& key, const char* value)
{
    const std::string file = AccountFileNow();
    if (!file.empty() && !WritePrivateProfileStringA(section, key.c_str(), value, file.c_str()))
        TellSaveFailed(file.c_str());
}

// Packs a plain number into the row's object slot. There is no object behind it, so it must never
// be dereferenced or freed. The two lists use it differently: XPListBox2 holds the contract index
// plus 1, with 0 for a blank row, while XPListBox1 holds the index itself, where 0 is the first
// contract.
TObject* RowObject(int32_t value) { return reinterpret_cast<TObject*>(intptr_t(value)); }
int32_t RowValue(TObject* object) { return int32_t(reinterpret_cast<intptr_t>(object)); }

void PaintRow(HDC dc, const TRect& rect, TOwnerDrawState state, COLORREF fill, const std::string& text)
{
    const bool selected = state.Contains(odSelected), focused = state.Contains(odFocused);
    COLORREF back = fill;
    // Selection overrides the row's own fill: the highlight colour while the list has the focus,
    // the button face when it has not. The text turns to the highlight text colour only in the
    // first case, to stay readable on either background.
    if (selected) back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    RECT r = rect;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (!text.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
        // DT_NOPREFIX keeps an ampersand in the text from being taken as an underline mark, and
        // DT_END_ELLIPSIS shortens text that is too wide for the row.
        DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (focused) DrawFocusRect(dc, &r);
}

// The box offers only yes and no, and callers go on only on IDYES, so a box that could not be
// shown counts as a refusal.
int Ask(const char* text)
{
    return MessageBoxA(nullptr, text, "确认", MB_YESNO | MB_ICONWARNING | MB_TOPMOST);
}

}  // namespace

// Creates two panels over the same rectangle, both hidden: Panel20 serves tab 3 and Panel19 is
// shared by tabs 4 to 7. On Panel19 the volume, hedge and short name controls also overlap
// (Label36 and Label44 stand at the same point), so only the current tab's set may be visible.
void TOptionDlg::BuildProductPages()
{
    Panel20 = MakeControl<TPanel>(this, "Panel20", 8, 38, 632, 366);
    Panel20->BevelOuter = bvNone;
    Panel20->Visible = false;
    TPanel* p = Panel20;
    XPListBox2 = MakeControl<TXPListBox>(p, "XPListBox2", 12, 6, 400, 290);
    XPListBox2->Style = lbOwnerDrawFixed;
    XPListBox2->OnClick = [this](TObject* s) { XPListBox2Click(s); };
    XPListBox2->OnDrawItem2 = [this](TObject* s, HDC dc, int i, const TRect& r, TOwnerDrawState st) {
        XPListBox2DrawItem(s, dc, i, r, st);
    };
    XPListBox2->OnHScroll = [this](TObject* s, UINT code, UINT pos) { XPListBox2HScroll(s, code, pos); };
    Label52 = MakeControl<TLabel>(p, "Label52", 430, 10, 80, 16, "------");
    Label53 = MakeControl<TLabel>(p, "Label53", 520, 10, 40, 16, "--");
    // The runs of spaces in the caption are the gaps in which the three edits below sit, at x 130,
    // 262 and 418. Changing the wording or the font means moving the edits too.
    Label17 = MakeControl<TLabel>(p, "Label17", 12, 306, 600, 16,
                                  "开仓后，以成交价调整         价位止损，调整         价位止盈。浮动止损为         价位。");
    NumberEdit(p, "XPEdit20", "XPUpDown10", 130, 303, 40, 0, 32767, XPEdit20, XPUpDown10);
    NumberEdit(p, "XPEdit22", "XPUpDown11", 262, 303, 40, 0, 32767, XPEdit22, XPUpDown11);
    NumberEdit(p, "XPEdit23", "XPUpDown12", 418, 303, 40, 0, 32767, XPEdit23, XPUpDown12);
    XPButton37 = MakeControl<TXPButton>(p, "XPButton37", 540, 300, 60, 25, "修改");
    XPButton37->OnClick = [this](TObject* s) { XPButton37Click(s); };
    Label54 = MakeControl<TLabel>(p, "Label54", 12, 338, 600, 16,
                                  "请先选择商品。数值填写完毕请按“修改”按钮。填 0 表示不使用此功能。");

    Panel19 = MakeControl<TPanel>(this, "Panel19", 8, 38, 632, 366);
    Panel19->BevelOuter = bvNone;
    Panel19->Visible = false;
    p = Panel19;
    XPListBox1 = MakeControl<TXPListBox>(p, "XPListBox1", 12, 6, 400, 290);
    XPListBox1->Style = lbOwnerDrawFixed;
    XPListBox1->OnClick = [this](TObject* s) { XPListBox1Click(s); };
    XPListBox1->OnDrawItem2 = [this](TObject* s, HDC dc, int i, const TRect& r, TOwnerDrawState st) {
        XPListBox1DrawItem(s, dc, i, r, st);
    };
    XPListBox1->OnHScroll = [this](TObject* s, UINT code, UINT pos) { XPListBox1HScroll(s, code, pos); };
    Label36 = MakeControl<TLabel>(p, "Label36", 12, 310, 64, 16, "默认手数:");
    NumberEdit(p, "XPEdit16", "XPUpDown8", 80, 306, 60, 1, 32767, XPEdit16, XPUpDown8);
    XPUpDown8->OnChanging = [this](TObject* s) { XPUpDown8ChangingEx(s); };
    XPComboBox9 = MakeControl<TXPComboBox>(p, "XPComboBox9", 82, 306, 80, 20);
    XPComboBox9->Style = csDropDownList;
    XPComboBox9->Visible = false;
    XPButton34 = MakeControl<TXPButton>(p, "XPButton34", 192, 304, 60, 25, "修改");
    XPButton34->OnClick = [this](TObject* s) { XPButton34Click(s); };
    Label44 = MakeControl<TLabel>(p, "Label44", 12, 310, 50, 16, "快捷健:");
    XPEdit17 = MakeControl<TXPEdit>(p, "XPEdit17", 64, 306, 60, 20);
    XPEdit17->MaxLength = 6;
    XPEdit17->OnChange = [this](TObject* s) { XPEdit17Change(s); };
    Label45 = MakeControl<TLabel>(p, "Label45", 134, 310, 40, 16, "代表:");
    XPEdit18 = MakeControl<TXPEdit>(p, "XPEdit18", 176, 306, 80, 20);
    XPEdit18->MaxLength = 6;
    XPButton35 = MakeControl<TXPButton>(p, "XPButton35", 330, 304, 60, 25, "删除");
    XPButton35->OnClick = [this](TObject* s) { XPButton35Click(s); };
}

void TOptionDlg::PrepareProductPages()
{
    XPListBox1->Items->Clear();
    XPListBox2->Items->Clear();
    // The height is raised relative to its present value, so this belongs once per dialog: a
    // second call would make the rows 16 taller instead of 8.
    XPListBox1->ItemHeight = XPListBox1->ItemHeight + 8;
    XPListBox2->ItemHeight = XPListBox2->ItemHeight + 8;
    SetUpDown(XPUpDown8, 1);
    // Must follow SetUpDown, which also puts the number into the edit. The edit is left blank
    // until a product is chosen.
    XPEdit16->Text = "";
    Label52->Caption = "------";
    Label53->Caption = "--";
    for (TUpDown* u : {XPUpDown10, XPUpDown11, XPUpDown12}) SetUpDown(u, 0);
    if (Contracts.Count() > 0) FillStopRows();
}

// Each product takes exactly four rows: buy, sell and two blanks. Product n (from 0) therefore
// starts at row 4n: the third has buy in row 8, sell in row 9 and blanks in 10 and 11. The click,
// change and draw handlers tell buy from sell by the row being even or odd, so the number of rows
// per product must stay even.
void TOptionDlg::FillStopRows()
{
    XPListBox2->Items->Clear();
    for (int32_t first : ProductStarts()) {
        CContractInfo& c = Contracts.Items()[first];
        // The index is stored plus 1 so that 0 stays free to mark the blank rows; otherwise the
        // first contract could not be told from a blank.
        XPListBox2->Items->AddObject(StopRowText(c, true).c_str(), RowObject(first + 1));
        XPListBox2->Items->AddObject(StopRowText(c, false).c_str(), RowObject(first + 1));
        XPListBox2->Items->AddObject("", RowObject(0));
        XPListBox2->Items->AddObject("", RowObject(0));
    }
}

// The text depends on the current tab, so the rows must be filled again when the tab changes among
// 4, 5 and 6. There are no blank rows here, and the plain contract index is stored.
void TOptionDlg::FillProductRows()
{
    XPListBox1->Items->Clear();
    for (int32_t first : ProductStarts())
        XPListBox1->Items->AddObject(ProductRowText(Contracts.Items()[first], Tab()).c_str(), RowObject(first));
}

// Rows follow the order of ShortNames one to one and carry no object: the row number itself is the
// index that the click and delete handlers use. Anything that changes the table must keep the list
// in step.
void TOptionDlg::FillShortNameRows()
{
    XPListBox1->Items->Clear();
    const ShortContractName* s = ShortNames->GetItems();
    for (int32_t i = 0; i < ShortNames->GetCount(); ++i) {
        char text[64];
        // The lengths are bounded by the field sizes, so a name or code that fills its whole array
        // without a terminating zero is still printed correctly.
        std::snprintf(text, sizeof text, "%.*s = %.*s", int(strnlen(s[i].shortName, sizeof s[i].shortName)),
                      s[i].shortName, int(strnlen(s[i].code, sizeof s[i].code)), s[i].code);
        XPListBox1->Items->Add(text);
    }
}

void TOptionDlg::XPListBox2Click(TObject*)
{
    const int row = XPListBox2->ItemIndex;
    const int32_t k = row >= 0 ? RowValue(XPListBox2->Items->Objects(row)) : 0;
    // A blank row (0) or a number beyond the table leaves the labels and edits as they were, still
    // showing the product chosen before.
    if (k > 0 && k <= Contracts.Count()) {
        CContractInfo& c = Contracts.Items()[k - 1];
        const bool buy = row % 2 == 0;
        Label52->Caption = KeyOf(c).c_str();
        Label53->Caption = buy ? "买" : "卖";
        Label53->Font->Color = TColor(buy ? kBuySide : kSellSide);
        const StopValues v = SideOf(c, buy);
        SetUpDown(XPUpDown10, *v.stop);
        SetUpDown(XPUpDown11, *v.profit);
        SetUpDown(XPUpDown12, *v.floating);
    }
    XPListBox2->Invalidate();
}

// Applies the three edits to the selected side of a product: checks them, changes the first
// contract, writes the key, renews the row and then copies the values to the product's other
// contracts. With a null sender the refusals are silent, and nothing is changed in those cases
// either.
void TOptionDlg::XPButton37Click(TObject* Sender)
{
    const int row = XPListBox2->ItemIndex;
    const int32_t k = row >= 0 ? RowValue(XPListBox2->Items->Objects(row)) : 0;
    if (k <= 0 || k > Contracts.Count()) {
        if (Sender) MessageBoxA(nullptr, "请先选择商品。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    const int32_t c = k - 1;
    const bool buy = row % 2 == 0;
    const int stop = Clamped(XPEdit20, XPUpDown10);
    const int profit = Clamped(XPEdit22, XPUpDown11);
    const int floating = Clamped(XPEdit23, XPUpDown12);
    // A trailing step needs a stop to work on. Stop 0, profit 10, floating 5 is refused, while 0,
    // 10, 0 passes as a take-profit alone.
    if (stop == 0 && floating != 0) {
        if (Sender)
            MessageBoxA(nullptr, "浮动止损必须与止损配合使用，请填写止损数值。  ", "错误",
                        MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    CContractInfo* items = Contracts.Items();
    const StopValues v = SideOf(items[c], buy);
    // Unchanged values end here without a write or a log entry, so 确定 straight after 修改 does not
    // save the same setting twice. Only the product's first contract is compared.
    if (*v.stop == stop && *v.profit == profit && *v.floating == floating) return;
    *v.stop = stop;
    *v.profit = profit;
    *v.floating = floating;
    const std::string key = KeyOf(items[c]);
    char value[48];
    // The order in the file is stop, profit, floating: a stop of 5, a profit of 10 and a step of 2
    // are stored as "5,10,2".
    std::snprintf(value, sizeof value, "%u,%u,%u", uint32_t(stop), uint32_t(profit), uint32_t(floating));
    WriteValue(buy ? "AutoBuyStop" : "AutoSellStop", key, value);
    XPListBox2->Items->Strings(row, StopRowText(items[c], buy).c_str());
    // Puts the contract number back after the text is replaced, since the row is useless to the
    // handlers without it.
    XPListBox2->Items->Objects(row, RowObject(k));
    // The row holds the product's first contract, so going forward until the key changes reaches
    // the rest of its run.
    for (int32_t i = c + 1; i < Contracts.Count() && KeyOf(items[i]) == key; ++i) {
        const StopValues o = SideOf(items[i], buy);
        *o.stop = stop;
        *o.profit = profit;
        *o.floating = floating;
    }
    // Every change is logged, that of a product with a single contract too.
    LogAutoStopSetting(key.c_str(), buy, uint32_t(stop), uint32_t(profit), uint32_t(floating));
}

void TOptionDlg::XPListBox2DrawItem(TObject*, HDC dc, int index, const TRect& rect, TOwnerDrawState state)
{
    if (index < 0 || index >= XPListBox2->Items->Count) return;
    const int32_t k = RowValue(XPListBox2->Items->Objects(index));
    if (k <= 0 || k > Contracts.Count()) {
        PaintRow(dc, rect, state, kWhite, std::string());
        return;
    }
    CContractInfo& c = Contracts.Items()[k - 1];
    const bool buy = index % 2 == 0;
    const StopValues v = SideOf(c, buy);
    // Text and colour come from the contract table, not from the list's strings, so a repaint
    // shows the present values. The floating value need not be tested for the colour: the change
    // button accepts it only together with a stop.
    PaintRow(dc, rect, state, *v.stop != 0 || *v.profit != 0 ? kSetRow : kWhite, StopRowText(c, buy));
}

void TOptionDlg::XPListBox1Click(TObject*)
{
    const int row = XPListBox1->ItemIndex;
    const int tab = Tab();
    if (row >= 0 && (tab == 4 || tab == 5)) {
        const int32_t c = RowValue(XPListBox1->Items->Objects(row));
        if (c >= 0 && c < Contracts.Count()) {
            const TNotifyEvent changing = XPUpDown8->OnChanging;
            // The handler is taken off while the value is set from code, because it would move the
            // focus from the list into XPEdit16. It is put back right after.
            XPUpDown8->OnChanging = nullptr;
            SetUpDown(XPUpDown8, VolumeField(Contracts.Items()[c], tab));
            XPUpDown8->OnChanging = changing;
        }
    } else if (row >= 0 && tab == 6) {
        const int32_t c = RowValue(XPListBox1->Items->Objects(row));
        if (c >= 0 && c < Contracts.Count()) {
            const std::string key = KeyOf(Contracts.Items()[c]);
            // Rebuilt for each product because the choices depend on its key. The order of adding
            // must match the stored values, 0 投机, 1 保值, 2 套利, since the item index is what gets
            // saved.
            XPComboBox9->Items->Clear();
            XPComboBox9->Items->Add("投机");
            if (!OnlySpeculation) {
                XPComboBox9->Items->Add("保值");
                if (strcasecmp(key.c_str(), "IF") == 0 || strcasecmp(key.c_str(), "TF") == 0)
                    XPComboBox9->Items->Add("套利");
            }
            const int32_t h = Contracts.Items()[c].defHedge;
            // A stored kind that this product's list does not offer is shown as the first choice:
            // with two entries, a stored 2 selects 投机. The table keeps the 2 until the change
            // button is pressed.
            XPComboBox9->ItemIndex = h >= 0 && h < XPComboBox9->Items->Count ? h : 0;
        }
    } else if (row >= 0 && tab == 7 && row < ShortNames->GetCount()) {
        const ShortContractName& s = ShortNames->GetItems()[row];
        XPEdit17->Text = std::string(s.shortName, strnlen(s.shortName, sizeof s.shortName)).c_str();
        XPEdit18->Text = std::string(s.code, strnlen(s.code, sizeof s.code)).c_str();
        XPEdit17Change(XPEdit17);
    }
    XPListBox1->Invalidate();
}

// On tab 7 it adds a short name or replaces the code of an existing one; on tabs 4 to 6 it sets
// the selected product's volume or hedge kind. Both ways save at once.
void TOptionDlg::XPButton34Click(TObject*)
{
    const int tab = Tab();
    if (tab == 7) {
        const std::string name = AnsiString(XPEdit17->Text).c_str();
        const std::string code = AnsiString(XPEdit18->Text).c_str();
        if (name.empty()) {
            MessageBoxA(nullptr, "请输入快捷键。  ", "确认", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return;
        }
        if (code.empty()) {
            MessageBoxA(nullptr, "请输入被代表的字符串。  ", "确认", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return;
        }
        const std::string account = CurrentInvestorId();
        ShortContractName* items = ShortNames->GetItems();
        for (int32_t i = 0; i < ShortNames->GetCount(); ++i) {
            const std::string have(items[i].shortName, strnlen(items[i].shortName, sizeof items[i].shortName));
            // Names match regardless of case, so entering "a" when "A" exists changes that entry's
            // code and keeps the name as first written.
            if (strcasecmp(have.c_str(), name.c_str()) != 0) continue;
            // Clears the whole field first, so a shorter code leaves no bytes of the longer one
            // behind its terminator.
            std::memset(items[i].code, 0, sizeof items[i].code);
            std::snprintf(items[i].code, sizeof items[i].code, "%s", code.c_str());
            FillShortNameRows();
            SaveShortContractNames(account.c_str());
            return;
        }
        ShortContractName added{};
        std::snprintf(added.shortName, sizeof added.shortName, "%s", name.c_str());
        std::snprintf(added.code, sizeof added.code, "%s", code.c_str());
        // A negative result means that the entry was not added. Leaving here keeps the file
        // untouched and the typed text in the edits for another try.
        if (ShortNames->Add(added) < 0) {
            MessageBoxA(nullptr, "内存不足，无法添加快捷键。  ", "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
        SaveShortContractNames(account.c_str());
        XPEdit17->Text = "";
        XPEdit18->Text = "";
        FillShortNameRows();
        return;
    }
    // Protects what follows: tab - 4 indexes kVolumeSections, and VolumeField would take any other
    // tab for the hedge page.
    if (tab < 4 || tab > 6) return;
    int v;
    if (tab == 6) {
        v = XPComboBox9->ItemIndex;
        if (v < 0) return;
    } else {
        v = Clamped(XPEdit16, XPUpDown8);
    }
    const int row = XPListBox1->ItemIndex;
    if (row < 0) return;
    const int32_t c = RowValue(XPListBox1->Items->Objects(row));
    if (c < 0 || c >= Contracts.Count()) return;
    CContractInfo* items = Contracts.Items();
    if (VolumeField(items[c], tab) == v) return;
    const std::string key = KeyOf(items[c]);
    char value[16];
    std::snprintf(value, sizeof value, "%i", v);
    WriteValue(kVolumeSections[tab - 4], key, value);
    VolumeField(items[c], tab) = v;
    // The stored string has to be renewed here, because on tabs 5 and 6 the draw handler paints
    // that string and not the table's value.
    XPListBox1->Items->Strings(row, ProductRowText(items[c], tab).c_str());
    XPListBox1->Items->Objects(row, RowObject(c));
    for (int32_t i = c + 1; i < Contracts.Count() && KeyOf(items[i]) == key; ++i) VolumeField(items[i], tab) = v;
}

void TOptionDlg::XPButton35Click(TObject*)
{
    const int row = XPListBox1->ItemIndex;
    if (Tab() != 7 || row < 0 || row >= ShortNames->GetCount()) return;
    if (MessageBoxA(nullptr, "删除选中的快捷键?  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    // A reference into the table itself, so the name is compared before RemoveAt shifts or drops
    // the entry.
    const ShortContractName& s = ShortNames->GetItems()[row];
    const std::string have(s.shortName, strnlen(s.shortName, sizeof s.shortName));
    // The edits are emptied only when they show the name being deleted; an entry typed for
    // something else is kept.
    if (strcasecmp(have.c_str(), AnsiString(XPEdit17->Text).c_str()) == 0) {
        XPEdit17->Text = "";
        XPEdit18->Text = "";
        XPEdit17Change(XPEdit17);
    }
    ShortNames->RemoveAt(row, 1);
    SaveShortContractNames(CurrentInvestorId().c_str());
    // Removing the same position from the list keeps row numbers equal to table indexes without
    // filling the list again.
    XPListBox1->Items->Delete(row);
}

void TOptionDlg::XPEdit17Change(TObject*)
{
    // XPButton34 is shared with tabs 4 to 6, so its caption may follow the typed name only on tab
    // 7.
    if (Tab() != 7) return;
    const std::string typed = AnsiString(XPEdit17->Text).c_str();
    bool known = false;
    const ShortContractName* s = ShortNames->GetItems();
    for (int32_t i = 0; i < ShortNames->GetCount() && !known; ++i) {
        const std::string have(s[i].shortName, strnlen(s[i].shortName, sizeof s[i].shortName));
        known = strcasecmp(have.c_str(), typed.c_str()) == 0;
    }
    // Uses the same comparison without regard to case as the button's handler, so the caption
    // tells beforehand whether a press will replace or add.
    XPButton34->Caption = known ? "修改" : "添加";
}

void TOptionDlg::XPUpDown8ChangingEx(TObject*)
{
    // In the VCL, focusing a hidden or disabled control raises an exception, hence the test first.
    if (XPEdit16->CanFocus()) XPEdit16->SetFocus();
}

void TOptionDlg::XPListBox1DrawItem(TObject*, HDC dc, int index, const TRect& rect, TOwnerDrawState state)
{
    if (index < 0 || index >= XPListBox1->Items->Count) return;
    if (Tab() == 4) {
        const int32_t c = RowValue(XPListBox1->Items->Objects(index));
        if (c >= 0 && c < Contracts.Count()) {
            const CContractInfo& info = Contracts.Items()[c];
            // Only the opening volume page marks rows, and 1 counts as not set: a volume of 1
            // stays white, 2 is coloured. The other tabs paint the list's string on white.
            PaintRow(dc, rect, state, info.defVol > 1 ? kSetRow : kWhite, ProductRowText(info, 4));
            return;
        }
    }
    std::string text = AnsiString(XPListBox1->Items->Strings(index)).c_str();
    if (text.size() > 127) text.resize(127);
    PaintRow(dc, rect, state, kWhite, text);
}

// Resets the current product page for all products after a confirmation. The tables are filled
// again only after the block holding SettingsSave has closed.
void TOptionDlg::XPButton5Click(TObject*)
{
    const int tab = Tab();
    CContractInfo* items = Contracts.Items();
    switch (tab) {
    case 3:
        if (Ask("删除所有品种的自动止损止盈设置，是否确认？  ") != IDYES) return;
        {
        // Every product's key in one replacement of the file.
        SettingsSave save;
        // Goes through every contract, not just the first of each product, so all fields are reset
        // wherever they stand. A product's key is then written once per contract, each time with
        // the same value.
        for (int32_t i = 0; i < Contracts.Count(); ++i) {
            for (bool buy : {true, false}) {
                const StopValues v = SideOf(items[i], buy);
                *v.stop = *v.profit = *v.floating = 0;
                WriteValue(buy ? "AutoBuyStop" : "AutoSellStop", KeyOf(items[i]), "0,0,0");
            }
        }
        }
        FillStopRows();
        return;
    case 4:
    case 5:
    case 6: {
        const char* const questions[3] = {"将所有品种的默认开仓手数恢复为 1，是否确认？  ",
                                          "将所有品种的默认转让手数恢复为 0，是否确认？  ",
                                          "将所有品种的默认投保标记恢复为 投机，是否确认？  "};
        if (Ask(questions[tab - 4]) != IDYES) return;
        // The neutral value differs by page: 1 for the opening volume, 0 for the closing volume
        // and for the hedge kind, where 0 is 投机.
        const int v = tab == 4 ? 1 : 0;
        {
        SettingsSave save;
        for (int32_t i = 0; i < Contracts.Count(); ++i) {
            VolumeField(items[i], tab) = v;
            WriteValue(kVolumeSections[tab - 4], KeyOf(items[i]), v ? "1" : "0");
        }
        }
        FillProductRows();
        return;
    }
    // The general pages and the short names are left alone, without a question.
    default: return;
    }
}
