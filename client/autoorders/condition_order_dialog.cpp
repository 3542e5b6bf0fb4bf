/*
 * Builds and runs the dialog that creates a condition order or changes an existing one. InitNew or
 * InitModify fills the controls and should run before RunConditionOrderDialog shows them; the
 * event handlers then keep fields, pop-ups and layout in step. The member contract is the shared
 * result of the code field: the summary, the tick steps and the final check rely on it.
 * XPButton1Click reads the controls into a fresh ConditionOrder, checks it and stores it, and the
 * dialog closes with mrOk only after that succeeded. The Tag of XPButton3 holds the full or simple
 * layout, that of XPComboBox4 what its list shows.
 */
#include "autoorders/condition_order_dialog.h"

#include "autoorders/stop_lists.h"

#include "foundation/configure_mgr.h"
#include "foundation/modal_flags.h"
#include "foundation/packed_time.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/rich_links.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/comctrls_ext.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// A field that lost the focus asks, once the focus has settled, whether its
// pop-up (the price words, the volume picker) still has it.
constexpr UINT kCheckPopups = WM_USER + 1508;

// The position in this array links three things: the word, its number in kPriceWordKinds and its
// row in XPListBox1. A new word needs its place in both arrays, and the loops and index limits
// that assume four words must follow.
const char* const kOrderPriceWords[4] = {"对手价", "挂单价", "涨停价", "跌停价"};
// Pairs 对手价 with 1, 挂单价 with 3, 涨停价 with 5 and 跌停价 with 6. Kind 2 is missing because it stands for
// a typed number.
const uint8_t kPriceWordKinds[4] = {1, 3, 5, 6};
// Each number serves as caption and as Tag of one button in the volume picker.
const int kVolumePicks[9] = {1, 2, 3, 4, 5, 10, 15, 20, 50};
constexpr char kHelpKey[] = "ConditionOrderHelpURL";
constexpr char kHelpBuiltIn[] = "https://www.chenglan.example/help/conditionorder.html";

// Built anew on each call, so the path follows the current account. No separator is added between
// the folder and the file name.
std::string AccountIni() { return CurrentAccountFolder() + "Consign.ini"; }

// The text's first n bytes.
std::string Head(const AnsiString& text, size_t n) { return text.substr(0, std::min(text.size(), n)); }

// atof gives 0 for empty text and for a price word, so "3500.5" becomes 3500.5 and 对手价 becomes 0.
// Callers treat such a zero as no price given.
double Number(const AnsiString& text) { return std::atof(text.c_str()); }

// The order-price kind of a price word; 0 for any other text.
uint8_t PriceWordKind(const std::string& text)
{
    // The word must match exactly; a word with a blank behind it already counts as other text.
    for (int i = 0; i < 4; ++i)
        if (text == kOrderPriceWords[i]) return kPriceWordKinds[i];
    return 0;
}

// Returns null unless market, tables, index and divisor are all usable. A zero divisor also gives
// null, so a caller holding a quote may divide by it. The divisor means nothing when the result is
// null.
const STKREAL* LiveQuote(const STKPTR& stock, uint32_t& divisor)
{
    if (stock.market >= MarketCount) return nullptr;
    const TMarketData* m = MarketTable[stock.market];
    if (!m || !m->reals || !m->stocks || stock.index >= m->stockCount) return nullptr;
    divisor = m->stocks[stock.index].priceDivisor;
    return divisor ? &m->reals[stock.index] : nullptr;
}

void Warn(HWND owner, const char* text)
{
    MessageBoxA(owner, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

}  // namespace

std::string AutoOrderHelpAddress(const char* key, const char* builtIn)
{
    // The configured address wins; builtIn is what the lookup is given to fall back on.
    return ConfigureMgr::Instance()->GetString(7, "Trade", key, builtIn);
}

TSetConditionOrderDlg::TSetConditionOrderDlg(TComponent* owner) : TForm(owner)
{
    Name = "SetConditionOrderDlg";
    Caption = "条件单设置";
    BorderStyle = bsDialog;
    Color = clWhite;
    Position = poScreenCenter;
    ClientWidth = 453;
    ClientHeight = 478;

    Label4 = MakeControl<TLabel>(this, "Label4", 16, 16, 40, 16, "商品:");
    XPComboBox4 = MakeControl<TXPComboBox>(this, "XPComboBox4", 60, 12, 150, 22);
    XPComboBox4->Style = csDropDown;
    XPComboBox4->DropDownCount = 36;
    XPComboBox4->OnDropDown = Handler(this, &TSetConditionOrderDlg::XPComboBox4DropDown);
    XPComboBox4->OnChange = Handler(this, &TSetConditionOrderDlg::XPComboBox4Change);
    XPComboBox4->OnExit = Handler(this, &TSetConditionOrderDlg::XPComboBox4Exit);
    Label2 = MakeControl<TLabel>(this, "Label2", 16, 16, 420, 16, "");
    Bevel3 = MakeControl<TBevel>(this, "Bevel3", 12, 40, 429, 2);

    Panel4 = MakeControl<TPanel>(this, "Panel4", 8, 48, 437, 132);
    Panel4->BevelOuter = bvNone;
    Panel4->ParentColor = true;
    Panel4->OnMouseMove = Handler(this, &TSetConditionOrderDlg::FormMouseMove);
    Label13 = MakeControl<TLabel>(Panel4, "Label13", 8, 8, 40, 16, "条件:");
    XPRadioButton6 = MakeControl<TXPRadioButton>(Panel4, "XPRadioButton6", 52, 6, 18, 20, "");
    XPComboBox1 = MakeControl<TXPComboBox>(Panel4, "XPComboBox1", 72, 4, 70, 22);
    XPComboBox1->Style = csDropDownList;
    for (const char* s : {"最新价", "买一价", "卖一价"}) XPComboBox1->Items->Add(s);
    XPComboBox1->ItemIndex = 0;
    Label7 = MakeControl<TLabel>(Panel4, "Label7", 148, 8, 28, 16, "连续");
    XPEdit2 = MakeControl<TXPEdit>(Panel4, "XPEdit2", 178, 4, 24, 22);
    XPEdit2->Text = "2";
    XPUpDown2 = MakeControl<TXPUpDown>(Panel4, "XPUpDown2", 202, 4, 16, 22);
    // The same limits, 1 to 6, are applied again to the typed text in XPButton1Click, since the
    // edit field accepts other input.
    XPUpDown2->Min = 1;
    XPUpDown2->Max = 6;
    XPUpDown2->Associate = XPEdit2;
    XPUpDown2->Position = 2;
    Label8 = MakeControl<TLabel>(Panel4, "Label8", 222, 8, 16, 16, "笔");
    XPComboBox2 = MakeControl<TXPComboBox>(Panel4, "XPComboBox2", 242, 4, 44, 22);
    XPComboBox2->Style = csDropDownList;
    XPComboBox2->Items->Add(">=");
    XPComboBox2->Items->Add("<=");
    XPComboBox2->ItemIndex = 0;
    XPPriceEdit2 = MakeControl<TXPPriceEdit>(Panel4, "XPPriceEdit2", 290, 4, 80, 22);
    XPUpDownP2 = MakeControl<TXPUpDown>(Panel4, "XPUpDownP2", 370, 4, 16, 22);
    XPRadioButton7 = MakeControl<TXPRadioButton>(Panel4, "XPRadioButton7", 52, 34, 160, 20, "交易所开盘时");
    XPRadioButton8 = MakeControl<TXPRadioButton>(Panel4, "XPRadioButton8", 52, 60, 76, 20, "时间到达");
    DateTimePicker1 = MakeControl<TDateTimePicker>(Panel4, "DateTimePicker1", 132, 58, 90, 22);
    DateTimePicker1->Kind = dtkTime;
    {
        // The picker starts at 14:55:00 on today's date; InitModify replaces this when the order
        // has a trigger time of its own.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        now.wHour = 14;
        now.wMinute = 55;
        now.wSecond = 0;
        now.wMilliseconds = 0;
        DateTimePicker1->DateTime = SystemTimeToDateTime(now);
    }
    Label5 = MakeControl<TLabel>(Panel4, "Label5", 226, 62, 100, 16, "时（本机时间）");
    XPRadioButton9 = MakeControl<TXPRadioButton>(Panel4, "XPRadioButton9", 52, 86, 160, 20, "预埋，手动发出");
    // All four trigger choices share one handler, which looks at the buttons themselves and not at
    // the sender.
    for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7, XPRadioButton8, XPRadioButton9})
        r->OnClick = Handler(this, &TSetConditionOrderDlg::XPRadioButton6Click);

    Label3 = MakeControl<TLabel>(this, "Label3", 16, 190, 40, 16, "买卖:");
    // Radio buttons exclude one another within their parent. The side and the offset therefore
    // each have a panel of their own, otherwise choosing 卖出 would clear 开仓.
    TPanel* sides = MakeControl<TPanel>(this, "PanelSide", 56, 186, 160, 24);
    sides->BevelOuter = bvNone;
    sides->ParentColor = true;
    XPRadioButton1 = MakeControl<TXPRadioButton>(sides, "XPRadioButton1", 4, 2, 60, 20, "买入");
    XPRadioButton1->Font->Color = clRed;
    XPRadioButton2 = MakeControl<TXPRadioButton>(sides, "XPRadioButton2", 72, 2, 60, 20, "卖出");
    XPRadioButton2->Font->Color = clGreen;
    Label1 = MakeControl<TLabel>(this, "Label1", 230, 190, 40, 16, "开平:");
    TPanel* offsets = MakeControl<TPanel>(this, "PanelOffset", 270, 186, 180, 24);
    offsets->BevelOuter = bvNone;
    offsets->ParentColor = true;
    XPRadioButton3 = MakeControl<TXPRadioButton>(offsets, "XPRadioButton3", 4, 2, 54, 20, "开仓");
    XPRadioButton4 = MakeControl<TXPRadioButton>(offsets, "XPRadioButton4", 62, 2, 54, 20, "平今");
    XPRadioButton5 = MakeControl<TXPRadioButton>(offsets, "XPRadioButton5", 120, 2, 54, 20, "平仓");
    for (TXPRadioButton* r : {XPRadioButton3, XPRadioButton4, XPRadioButton5}) {
        r->Font->Color = TColor(RGB(92, 92, 92));
        r->OnClick = Handler(this, &TSetConditionOrderDlg::XPRadioButton3Click);
    }

    Panel3 = MakeControl<TPanel>(this, "Panel3", 8, 216, 437, 180);
    Panel3->BevelOuter = bvNone;
    Panel3->ParentColor = true;
    Panel3->OnMouseMove = Handler(this, &TSetConditionOrderDlg::FormMouseMove);
    Label6 = MakeControl<TLabel>(Panel3, "Label6", 8, 8, 40, 16, "价格:");
    XPPriceEdit1 = MakeControl<TXPPriceEdit>(Panel3, "XPPriceEdit1", 52, 4, 80, 22);
    XPPriceEdit1->OnChange = Handler(this, &TSetConditionOrderDlg::XPPriceEdit1Change);
    XPPriceEdit1->OnClick = Handler(this, &TSetConditionOrderDlg::XPPriceEdit1Click);
    XPPriceEdit1->OnExit = Handler(this, &TSetConditionOrderDlg::XPPriceEdit1Exit);
    XPUpDownP1 = MakeControl<TXPUpDown>(Panel3, "XPUpDownP1", 132, 4, 16, 22);
    Label14 = MakeControl<TLabel>(Panel3, "Label14", 160, 8, 40, 16, "数量:");
    XPEdit3 = MakeControl<TXPEdit>(Panel3, "XPEdit3", 204, 4, 60, 22);
    XPEdit3->Text = "1";
    XPUpDown3 = MakeControl<TXPUpDown>(Panel3, "XPUpDown3", 264, 4, 16, 22);
    XPUpDown3->Min = 1;
    XPUpDown3->Max = 9999;
    XPUpDown3->Associate = XPEdit3;
    XPUpDown3->Position = 1;
    XPEdit3->OnClick = Handler(this, &TSetConditionOrderDlg::XPEdit3Click);
    XPEdit3->OnChange = Handler(this, &TSetConditionOrderDlg::XPEdit3Change);
    XPEdit3->OnExit = Handler(this, &TSetConditionOrderDlg::XPEdit3Exit);
    Label9 = MakeControl<TLabel>(Panel3, "Label9", 296, 8, 40, 16, "有效:");
    XPComboBox3 = MakeControl<TXPComboBox>(Panel3, "XPComboBox3", 336, 4, 64, 22);
    XPComboBox3->Style = csDropDownList;
    XPComboBox3->Items->Add("永久");
    XPComboBox3->Items->Add("当日");
    XPComboBox3->ItemIndex = 0;
    XPCheckBox8 = MakeControl<TXPCheckBox>(Panel3, "XPCheckBox8", 52, 36, 50, 20, "如果");
    XPCheckBox8->OnClick = Handler(this, &TSetConditionOrderDlg::XPCheckBox8Click);
    XPEdit14 = MakeControl<TXPEdit>(Panel3, "XPEdit14", 104, 34, 44, 22);
    XPEdit14->Text = "5";
    XPUpDown14 = MakeControl<TXPUpDown>(Panel3, "XPUpDown14", 148, 34, 16, 22);
    XPUpDown14->Min = 1;
    XPUpDown14->Max = 32767;
    XPUpDown14->Associate = XPEdit14;
    XPUpDown14->Position = 5;
    Label40 = MakeControl<TLabel>(Panel3, "Label40", 168, 38, 110, 16, "秒内未成交则撤单");
    XPCheckBox3 = MakeControl<TXPCheckBox>(Panel3, "XPCheckBox3", 284, 36, 100, 20, "并重新下单");
    Label10 = MakeControl<TLabel>(Panel3, "Label10", 8, 70, 40, 16, "止损:");
    XPPriceEdit3 = MakeControl<TXPPriceEdit>(Panel3, "XPPriceEdit3", 52, 66, 80, 22);
    XPUpDownP3 = MakeControl<TXPUpDown>(Panel3, "XPUpDownP3", 132, 66, 16, 22);
    Label11 = MakeControl<TLabel>(Panel3, "Label11", 160, 70, 40, 16, "浮动:");
    XPPriceEdit4 = MakeControl<TXPPriceEdit>(Panel3, "XPPriceEdit4", 204, 66, 60, 22);
    XPUpDownP4 = MakeControl<TXPUpDown>(Panel3, "XPUpDownP4", 264, 66, 16, 22);
    Label12 = MakeControl<TLabel>(Panel3, "Label12", 296, 70, 40, 16, "止盈:");
    XPPriceEdit5 = MakeControl<TXPPriceEdit>(Panel3, "XPPriceEdit5", 336, 66, 64, 22);
    XPUpDownP5 = MakeControl<TXPUpDown>(Panel3, "XPUpDownP5", 400, 66, 16, 22);
    // The hidden pop-ups over the panel: the price words and the volumes.
    XPListBox1 = MakeControl<TXPListBox>(Panel3, "XPListBox1", 52, 26, 80, 68);
    // Filled from the word array, so that the row clicked in XPListBox1Click is also the index of
    // the word.
    for (const char* w : kOrderPriceWords) XPListBox1->Items->Add(w);
    XPListBox1->Visible = false;
    XPListBox1->OnClick = Handler(this, &TSetConditionOrderDlg::XPListBox1Click);
    PanelVolumePicker1 = MakeControl<TPanel>(Panel3, "PanelVolumePicker1", 204, 26, 120, 72);
    PanelVolumePicker1->Visible = false;
    for (int i = 0; i < 9; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "XPButtonVolumePicker%02d", i + 1);
        char caption[8];
        std::snprintf(caption, sizeof caption, "%d", kVolumePicks[i]);
        // Lays the buttons out three to a row. For i = 4 the column is 1 and the row is 1, which
        // gives left 41, top 25 and the volume 5.
        TXPButton* b = MakeControl<TXPButton>(PanelVolumePicker1, name, 2 + (i % 3) * 39, 2 + (i / 3) * 23, 37, 21,
                                              caption);
        b->Tag = kVolumePicks[i];
        b->OnClick = Handler(this, &TSetConditionOrderDlg::XPButtonVolumePickerClick);
        XPButtonVolumePicker[i] = b;
    }
    // These spin buttons are not tied to an edit field, as price steps depend on the contract's
    // tick. They only report a direction; the price is worked out in XPUpDownP3ChangingEx.
    for (TXPUpDown* spin : {XPUpDownP1, XPUpDownP2, XPUpDownP3, XPUpDownP4, XPUpDownP5}) {
        spin->Min = -1;
        spin->Max = 1;
        spin->Position = 0;
        spin->Wrap = false;
        spin->OnClick = [this, spin](TObject* s, TUDBtnType b) {
            bool allow = true;
            XPUpDownP3ChangingEx(s, allow, spin->Position, b == btNext ? 1 : -1);
            // The handler refuses the change each time, so the position returns to 0 and the next
            // click has room to move either way within -1 to 1.
            if (!allow) spin->Position = 0;
        };
    }

    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 200, 405, 75, 25, "确定");
    XPButton1->Default = true;
    XPButton1->ModalResult = mrOk;
    XPButton1->OnClick = Handler(this, &TSetConditionOrderDlg::XPButton1Click);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 283, 405, 75, 25, "取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
    XPButton3 = MakeControl<TXPButton>(this, "XPButton3", 366, 405, 75, 25, "高级");
    XPButton3->OnClick = Handler(this, &TSetConditionOrderDlg::XPButton3Click);
    Label46 = MakeControl<TLabel>(this, "Label46", 16, 411, 60, 16, "查看帮助");
    Label46->Font->Color = clBlue;
    Label46->Font->Style = TFontStyles() << fsUnderline;
    Label46->Cursor = crHandPoint;
    Label46->OnClick = Handler(this, &TSetConditionOrderDlg::Label46Click);
    Label15 = MakeControl<TLabel>(this, "Label15", 16, 365, 40, 16, "说明: ");
    Label16 = MakeControl<TLabel>(this, "Label16", 52, 365, 390, 32,
                                  "1. \"条件单\"需保持本软件登录状态，关闭、断开软件连接将导致\"条件单\"       设置失效");
    Label16->WordWrap = true;
    Bevel4 = MakeControl<TBevel>(this, "Bevel4", 12, 350, 429, 2);
    OnMouseMove = Handler(this, &TSetConditionOrderDlg::FormMouseMove);
    // The choices made at design, once every control their handlers touch is there.
    XPRadioButton6->Checked = true;
    XPRadioButton1->Checked = true;
    XPRadioButton3->Checked = true;
    // The wheel message is marked as handled only when a price field took it; otherwise it goes on
    // to the default handling.
    OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        if (FormMouseWheel(delta)) handled = true;
    };
}

TSetConditionOrderDlg::~TSetConditionOrderDlg()
{
    // The focus leaves the fields as the windows go: no handler runs then.
    XPComboBox4->OnExit = nullptr;
    XPPriceEdit1->OnExit = nullptr;
    XPEdit3->OnExit = nullptr;
}

// A nonzero Tag means the full layout is showing; XPButton3Click is where it flips.
bool TSetConditionOrderDlg::Full() const { return XPButton3->Tag != 0; }

std::string TSetConditionOrderDlg::PriceText(double value) const
{
    // Two decimals are used while no contract is chosen or its stock data is not found.
    int decimals = 2;
    if (contract)
        if (const STKINFO* info = GetStockInfo(HandleOf(contract->stock)))
            decimals = int(PriceDecimals(info->priceDivisor));
    char format[16];
    // Makes the format first, so 2 decimals give "%.2f".
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    char text[64];
    // The small addition lifts values that binary storage holds just under a half step. 1.115 is
    // stored slightly below itself and would print as 1.11 with 2 decimals; with the addition it
    // prints as 1.12.
    std::snprintf(text, sizeof text, format, value + 0.00001);
    return text;
}

// An openClose of 0 or less selects 开仓, 2 selects 平仓 and other values 平今. A direction above 0
// selects 卖出. The contract may be null; the summary then says that the product cannot be traded.
void TSetConditionOrderDlg::InitNew(const CContractInfo* c, int32_t direction, int32_t openClose,
                                    const char* priceText, int32_t volume)
{
    contract = c;
    editedOrder = nullptr;
    XPComboBox4->Text = c ? std::string(c->code, strnlen(c->code, sizeof c->code)) : std::string();
    (openClose <= 0 ? XPRadioButton3 : openClose == 2 ? XPRadioButton5 : XPRadioButton4)->Checked = true;
    // The handler is called directly, here and below, so that the dependent controls are right
    // even if setting Checked raised no click because the button was already set.
    XPRadioButton3Click(nullptr);
    (direction > 0 ? XPRadioButton2 : XPRadioButton1)->Checked = true;
    UpdateSummary();

    XPRadioButton6->Checked = true;
    XPRadioButton6Click(nullptr);
    XPComboBox1->ItemIndex = 0;
    XPEdit2->Text = "2";
    XPUpDown2->Position = 2;
    XPComboBox2->ItemIndex = 0;
    XPPriceEdit2->Text = "";

    const int32_t full = GetPrivateProfileIntA("UI", "SetCO", 0, AccountIni().c_str());
    // XPButton3Click flips the Tag before it lays out the form, so the opposite of the wanted
    // state is set here. With SetCO = 1 the Tag becomes 0, the call turns it into 1, and the full
    // layout appears.
    XPButton3->Tag = full != 0 ? 0 : 1;
    XPButton3Click(nullptr);

    XPUpDown3->Position = volume;
    XPEdit3->Text = std::to_string(volume);
    XPPriceEdit1->Text = priceText ? priceText : "";
    // Must run before the visibility test below, because it shows or hides XPCheckBox8 according
    // to the price text just entered.
    XPPriceEdit1Change(nullptr);

    // True only in the full layout with 对手价 or 挂单价 as the price. Then the saved validity is
    // offered and the automatic cancel is switched on; otherwise the order defaults to 当日 with the
    // cancel off.
    const bool ifShown = Panel3->Visible && XPCheckBox8->Visible;
    if (ifShown) {
        const int32_t def = GetPrivateProfileIntA("Script", "COExpiredDefault", 0, kTradeDefaultsFile);
        // The value from the defaults file is used only where the account's own file has no entry.
        // Anything but 1 selects 永久.
        const int32_t index = GetPrivateProfileIntA("Script", "COExpiredDefault", def, AccountIni().c_str());
        XPComboBox3->ItemIndex = index == 1 ? 1 : 0;
    } else {
        XPComboBox3->ItemIndex = 1;
    }
    XPCheckBox8->Checked = ifShown;
    XPCheckBox8Click(nullptr);
    XPCheckBox3->Checked = true;
    XPEdit14->Text = "5";
    XPUpDown14->Position = 5;
}

void TSetConditionOrderDlg::InitModify(const CContractInfo* c, ConditionOrder* order)
{
    contract = c;
    // The pointer is kept, not a copy, and must point into the array that ConditionOrders()
    // returns: XPButton1Click works out the row from it. A null order sets the two members and
    // leaves the controls as they are.
    editedOrder = order;
    if (!order) return;
    const ConditionOrder& o = *order;
    XPComboBox4->Text = std::string(o.Code, strnlen(o.Code, sizeof o.Code));
    XPUpDown3->Position = o.Volume;
    XPEdit3->Text = std::to_string(o.Volume);

    (o.OffsetFlag == '0' ? XPRadioButton3 : o.OffsetFlag == '1' ? XPRadioButton5 : XPRadioButton4)->Checked = true;
    // Flag '0' was mapped to 开仓, '1' to 平仓 and the rest to 平今; this call then shows or hides the
    // stop fields to match.
    XPRadioButton3Click(nullptr);
    (o.Direction == '0' ? XPRadioButton1 : XPRadioButton2)->Checked = true;
    UpdateSummary();

    // Read as unsigned, so a parked order's kind of -1 becomes 255 and falls into the range from
    // 128 up.
    const uint8_t kind = uint8_t(o.Kind);
    XPComboBox2->ItemIndex = 0;
    if (kind >= 128) {
        XPRadioButton9->Checked = true;
    } else if (kind == 2) {
        XPRadioButton7->Checked = true;
    } else if (kind == 3) {
        XPRadioButton8->Checked = true;
        // Only hour, minute and second come from the order. They are set on today's date, since
        // the picker wants a complete date and time.
        const CTime32 at = CTime32::FromValue(o.TriggerTime);
        SYSTEMTIME today{};
        GetLocalTime(&today);
        today.wHour = WORD(at.Hour());
        today.wMinute = WORD(at.Minute());
        today.wSecond = WORD(at.Second());
        today.wMilliseconds = 0;
        DateTimePicker1->DateTime = SystemTimeToDateTime(today);
    } else {
        XPRadioButton6->Checked = true;
        XPComboBox2->ItemIndex = kind == 1 ? 1 : 0;
    }
    XPRadioButton6Click(nullptr);

    // A source outside the three listed choices falls back to 最新价.
    XPComboBox1->ItemIndex = o.PriceSource <= 2 ? o.PriceSource : 0;
    XPEdit2->Text = std::to_string(o.TickCount);
    XPUpDown2->Position = o.TickCount;
    // Only kinds 0 and 1 compare with a price; for the others the field stays empty rather than
    // showing a zero.
    XPPriceEdit2->Text = kind <= 1 ? PriceText(o.TriggerPrice) : std::string();

    // An order with a stop, a profit price, an automatic cancel or a validity date opens in the
    // full layout, because the simple one hides the panel with those fields. The Tag is again set
    // to the opposite before the toggle.
    const bool full = PriceSet(o.StopPrice) || PriceSet(o.ProfitPrice) || o.CancelSeconds > 0 || o.ValidDate != 0;
    XPButton3->Tag = full ? 0 : 1;
    XPButton3Click(nullptr);
    XPComboBox3->ItemIndex = o.ValidDate != 0 ? 1 : 0;

    std::string price;
    // The reverse of PriceWordKind: kind 2 shows the number, the known words their text. An
    // unknown kind leaves the field empty.
    switch (o.PriceType) {
    case 2: price = PriceText(o.OrderPrice); break;
    case 1: price = kOrderPriceWords[0]; break;
    case 3: price = kOrderPriceWords[1]; break;
    case 5: price = kOrderPriceWords[2]; break;
    case 6: price = kOrderPriceWords[3]; break;
    default: break;
    }
    XPPriceEdit1->Text = price;
    XPPriceEdit1Change(nullptr);

    // The visibility was just settled by XPPriceEdit1Change. With a fixed price the cancel
    // controls are hidden and keep their values, which XPButton1Click then does not read.
    if (XPCheckBox8->Visible) {
        XPCheckBox8->Checked = o.CancelSeconds > 0;
        XPCheckBox8Click(nullptr);
        XPCheckBox3->Checked = o.Reorder != 0;
        // An order without automatic cancel shows 5 seconds, the same start value as a new one, in
        // case the user ticks the box.
        const int32_t seconds = o.CancelSeconds > 0 ? o.CancelSeconds : 5;
        XPEdit14->Text = std::to_string(seconds);
        XPUpDown14->Position = seconds;
    }
    if (PriceSet(o.StopPrice)) XPPriceEdit3->Text = PriceText(o.StopPrice);
    // The floating stop is shown only together with a stop price, matching the check on
    // confirming, which refuses one without the other.
    if (PriceSet(o.FloatStop) && PriceSet(o.StopPrice)) XPPriceEdit4->Text = PriceText(o.FloatStop);
    if (PriceSet(o.ProfitPrice)) XPPriceEdit5->Text = PriceText(o.ProfitPrice);
}

void TSetConditionOrderDlg::UpdateSummary()
{
    if (!contract) {
        Label2->Caption = "指定的商品不可交易";
        return;
    }
    char text[160];
    // The length is bounded by the array, as a code that fills it has no closing zero.
    const std::string code(contract->code, strnlen(contract->code, sizeof contract->code));
    // Shows the raw start of the fields, at most 15 bytes each, before any limits are applied. The
    // code rb2501 with price 3500 and volume 2 reads "rb2501，价格 3500，数量 2". Text that is no number
    // shows as volume 0.
    std::snprintf(text, sizeof text, "%s，价格 %s，数量 %i", code.c_str(), Head(XPPriceEdit1->Text, 15).c_str(),
                  std::atoi(Head(XPEdit3->Text, 15).c_str()));
    Label2->Caption = text;
}

void TSetConditionOrderDlg::XPButton3Click(TObject*)
{
    // Flips the state first and lays out the form for the new one, so a caller wanting a certain
    // layout must set the opposite Tag beforehand, as InitNew and InitModify do.
    XPButton3->Tag = XPButton3->Tag ? 0 : 1;
    // The time trigger can be switched off by configuration; a missing setting counts as 1, that
    // is, allowed.
    if (ConfigureMgr::Instance()->GetInt(8, "Option", "AllowConOrdTime", 1) == 0) XPRadioButton8->Enabled = false;
    int buttonsTop;
    if (Full()) {
        XPButton3->Caption = "简化";
        Bevel3->Visible = false;
        Label2->Visible = false;
        Label4->Visible = true;
        XPComboBox4->Visible = true;
        Panel3->Visible = true;
        buttonsTop = 405;
        Label46->Top = 411;
        Height = 473;
    } else {
        XPButton3->Caption = "高级";
        Bevel3->Visible = true;
        Label2->Visible = true;
        Label4->Visible = false;
        XPComboBox4->Visible = false;
        Panel3->Visible = false;
        buttonsTop = 292;
        Label46->Top = 297;
        // The summary line appears only in this layout and is brought up to date as it becomes
        // visible.
        UpdateSummary();
        Height = 359;
    }
    XPButton1->Top = buttonsTop;
    XPButton2->Top = buttonsTop;
    XPButton3->Top = buttonsTop;
    // The note and the line above it hang on the button row: with buttons at 405 they stand at 365
    // and 350, with buttons at 292 at 252 and 237.
    Label16->Top = buttonsTop - 40;
    Label15->Top = buttonsTop - 40;
    Bevel4->Top = buttonsTop - 55;
}

void TSetConditionOrderDlg::XPRadioButton3Click(TObject*)
{
    // Stop, floating stop and profit apply to opening orders only. Hiding the fields does not
    // clear their text, so XPButton1Click reads them only when 开仓 is chosen.
    const bool open = XPRadioButton3->Checked;
    for (TControl* c : std::initializer_list<TControl*>{Label10, Label11, Label12, XPPriceEdit3, XPPriceEdit4,
                                                        XPPriceEdit5, XPUpDownP3, XPUpDownP4, XPUpDownP5})
        c->Visible = open;
}

void TSetConditionOrderDlg::XPRadioButton6Click(TObject*)
{
    // Only the controls of the chosen trigger can be edited. The others keep their values, so
    // switching back and forth loses no input.
    const bool price = XPRadioButton6->Checked;
    for (TControl* c : std::initializer_list<TControl*>{XPComboBox1, XPEdit2, XPUpDown2, XPComboBox2, XPPriceEdit2,
                                                        XPUpDownP2})
        c->Enabled = price;
    DateTimePicker1->Enabled = XPRadioButton8->Checked;
}

void TSetConditionOrderDlg::XPCheckBox8Click(TObject*)
{
    const bool on = XPCheckBox8->Checked;
    for (TControl* c : std::initializer_list<TControl*>{XPEdit14, XPUpDown14, XPCheckBox3, Label40}) c->Enabled = on;
}

void TSetConditionOrderDlg::XPPriceEdit1Change(TObject*)
{
    XPListBox1->Visible = false;
    const std::string text = XPPriceEdit1->Text;
    // Only 对手价 and 挂单价 offer the automatic cancel; XPButton1Click applies the same limit through
    // the kinds 1 and 3. Both places must agree, or a hidden tick box would take effect.
    const bool offer = text == kOrderPriceWords[0] || text == kOrderPriceWords[1];
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox8, XPEdit14, XPUpDown14, Label40, XPCheckBox3})
        c->Visible = offer;
    UpdateSummary();
}

void TSetConditionOrderDlg::XPPriceEdit1Click(TObject*)
{
    // Placed under the field at each opening and raised above its neighbours, since it shares the
    // panel with the controls it covers.
    XPListBox1->Left = XPPriceEdit1->Left;
    XPListBox1->Top = XPPriceEdit1->Top + XPPriceEdit1->Height;
    XPListBox1->Visible = true;
    XPListBox1->BringToFront();
}

void TSetConditionOrderDlg::XPListBox1Click(TObject*)
{
    const int i = XPListBox1->ItemIndex;
    // No selection (-1) and row 0 both give the first word. Setting the text can run
    // XPPriceEdit1Change, which also hides the list.
    XPPriceEdit1->Text = i >= 1 && i <= 3 ? kOrderPriceWords[i] : kOrderPriceWords[0];
    XPListBox1->Visible = false;
}

void TSetConditionOrderDlg::XPPriceEdit1Exit(TObject*)
{
    // Posted rather than checked here, because the focus has not reached its new window while this
    // handler runs.
    PostMessageA(Handle, kCheckPopups, 0, 0);
    const std::string text = XPPriceEdit1->Text;
    // A number above 0.0001 or an exact price word stays. Empty text, "0" or "abc" is replaced by
    // 挂单价 if DefaultPrice is nonzero and by 对手价 if it is 0.
    if (Number(text) > 0.0001 || PriceWordKind(text) != 0) return;
    XPPriceEdit1->Text = TradeSettings.DefaultPrice != 0 ? kOrderPriceWords[1] : kOrderPriceWords[0];
}

void TSetConditionOrderDlg::XPEdit3Click(TObject*)
{
    PanelVolumePicker1->Left = XPEdit3->Left;
    PanelVolumePicker1->Top = XPEdit3->Top + XPEdit3->Height;
    PanelVolumePicker1->Visible = true;
    PanelVolumePicker1->BringToFront();
}

void TSetConditionOrderDlg::XPButtonVolumePickerClick(TObject* sender)
{
    // The button's Tag is the volume, so one handler serves all nine buttons.
    if (auto* b = dynamic_cast<TComponent*>(sender)) XPEdit3->Text = std::to_string(b->Tag);
    PanelVolumePicker1->Visible = false;
}

void TSetConditionOrderDlg::XPEdit3Change(TObject*)
{
    // Once the user types a volume the picker is no longer needed and would only cover the panel.
    PanelVolumePicker1->Visible = false;
    UpdateSummary();
}

void TSetConditionOrderDlg::XPEdit3Exit(TObject*) { PostMessageA(Handle, kCheckPopups, 0, 0); }

void TSetConditionOrderDlg::WndProc(TMessage& message)
{
    // Only the message posted by the two exit handlers is dealt with here; the rest must reach the
    // base class or the form would stop working.
    if (message.Msg != kCheckPopups) {
        TForm::WndProc(message);
        return;
    }
    const HWND focus = GetFocus();
    // The focus may be on the control or on a window inside it, such as a button of the volume
    // picker. HandleAllocated is asked first so that the test does not itself create a window.
    auto holds = [focus](TWinControl* c) {
        return focus && c->HandleAllocated() && (focus == c->Handle || IsChild(c->Handle, focus));
    };
    // A pop-up stays while the focus is in it or in the field it belongs to. Without the first
    // test it would vanish before the click on it could be handled.
    if (!holds(XPListBox1) && !holds(XPPriceEdit1)) XPListBox1->Visible = false;
    if (!holds(PanelVolumePicker1) && !holds(XPEdit3)) PanelVolumePicker1->Visible = false;
}

void TSetConditionOrderDlg::FormMouseMove(TObject*, TShiftState, int, int)
{
    // Moving the mouse over the form or its two large panels, outside the pop-ups, closes both.
    XPListBox1->Visible = false;
    PanelVolumePicker1->Visible = false;
}

void TSetConditionOrderDlg::XPComboBox4DropDown(TObject*)
{
    // XPComboBox4Change opens the list itself to show a group's contracts. Without this return the
    // reopening would replace them with the groups again.
    if (reopening) return;
    XPComboBox4->Items->Clear();
    if (ProductGroups)
        for (int32_t i = 0; i < ProductGroups->GetCount(); ++i) {
            const ContractNameList& g = ProductGroups->GetItems()[i];
            XPComboBox4->Items->Add(std::string(g.label, strnlen(g.label, sizeof g.label)));
        }
    // Tag 1 says that the list holds product groups, so the next choice picks a group; 2 says it
    // holds contract codes, and 0 that the text is typed or a contract was taken.
    XPComboBox4->Tag = 1;
}

void TSetConditionOrderDlg::XPComboBox4Change(TObject*)
{
    if (XPComboBox4->Tag == 1) {
        const int selected = XPComboBox4->ItemIndex;
        // A change without a valid group, for instance typing while the groups are listed, ends
        // the group step. This call leaves the contract as it was.
        if (selected < 0 || !ProductGroups || selected >= ProductGroups->GetCount()) {
            XPComboBox4->Tag = 0;
            return;
        }
        const ContractNameList g = ProductGroups->GetItems()[selected];
        XPComboBox4->Items->Clear();
        // Both ends of the group's range are included and held within the contract table: first 10
        // and last 14 list five codes, fewer if the table ends earlier.
        for (int32_t i = std::max(0, g.first); i <= g.last && i < Contracts.Count(); ++i) {
            const CContractInfo& c = Contracts.Items()[i];
            XPComboBox4->Items->Add(std::string(c.code, strnlen(c.code, sizeof c.code)));
        }
        XPComboBox4->Tag = 2;
        // Set only around the reopening, so that the next opening by the user starts with the
        // groups again.
        reopening = true;
        XPComboBox4->DroppedDown = true;
        reopening = false;
        return;
    }
    XPComboBox4->Tag = 0;
    // From here on the text counts as a contract code or a short name, whether typed or picked. At
    // most 31 bytes of it are looked at.
    std::string text = Head(XPComboBox4->Text, 31);
    if (text.empty()) {
        contract = nullptr;
        return;
    }
    if (ShortNames)
        for (int32_t i = 0; i < ShortNames->GetCount(); ++i) {
            const ShortContractName& s = ShortNames->GetItems()[i];
            const std::string key(s.shortName, strnlen(s.shortName, sizeof s.shortName));
            // Short names match as a whole and without regard to case. An empty table entry is
            // skipped, and the first match is replaced by its full code.
            if (key.empty() || strcasecmp(key.c_str(), text.c_str()) != 0) continue;
            text.assign(s.code, strnlen(s.code, sizeof s.code));
            // A new text leaves the caret at its end.
            XPComboBox4->Text = text;
            break;
        }
    // A text that names no contract leaves null here, which XPButton1Click refuses and the spin
    // buttons ignore.
    contract = FindContractInfo(text.c_str());
}

// The summary waits until the field is left, so it does not flicker through half-typed codes.
void TSetConditionOrderDlg::XPComboBox4Exit(TObject*) { UpdateSummary(); }

TXPPriceEdit* TSetConditionOrderDlg::FieldOfSpin(TObject* spin) const
{
    if (spin == XPUpDownP1) return XPPriceEdit1;
    if (spin == XPUpDownP2) return XPPriceEdit2;
    if (spin == XPUpDownP3) return XPPriceEdit3;
    if (spin == XPUpDownP4) return XPPriceEdit4;
    if (spin == XPUpDownP5) return XPPriceEdit5;
    return nullptr;
}

void TSetConditionOrderDlg::XPUpDownP3ChangingEx(TObject* sender, bool& allowChange, int, int direction)
{
    // Refused in all cases: the spin button's own position is of no use, and the new price is
    // written straight into the field.
    allowChange = false;
    TXPPriceEdit* field = FieldOfSpin(sender);
    // Without a tradeable contract there is no tick to step by.
    if (!field || !contract || !(contract->tick > 0)) return;
    const double tick = contract->tick;
    double v = Number(field->Text);
    // An empty field starts from the quote, one tick short of it, so that the step below lands on
    // it: the first click up gives the ask, the first click down the bid. If that side has no
    // price the other is used, and without either the start is 0. XPPriceEdit4 is left out and
    // steps from 0.
    if (!PriceSet(v) && field != XPPriceEdit4) {
        uint32_t divisor = 0;
        const STKREAL* q = LiveQuote(HandleOf(contract->stock), divisor);
        const double bid = q ? double(q->bids[0].price) / divisor : 0;
        const double ask = q ? double(q->asks[0].price) / divisor : 0;
        if (direction > 0)
            v = ask != 0 ? ask - tick : bid != 0 ? bid - tick : 0;
        else
            v = bid != 0 ? bid + tick : ask != 0 ? ask + tick : 0;
    }
    // The result is cut to a whole number of ticks. With tick 5 and 3502 in the field, a step up
    // gives 3507 / 5 = 701.4, cut to 701, so 3505. The small addition keeps a quotient such as
    // 700.9999999 from dropping to 700.
    v = std::trunc((direction > 0 ? v + tick : v - tick) / tick + 0.000001) * tick;
    // Stepping down stops at 0; prices below it cannot be reached with the buttons or the wheel.
    if (v < 0) v = 0;
    field->Text = PriceText(v);
    // The field takes the focus so that the mouse wheel, which looks for the focused price field,
    // goes on from there.
    if (field->CanFocus()) field->SetFocus();
}

bool TSetConditionOrderDlg::FormMouseWheel(int delta)
{
    const HWND focus = GetFocus();
    const std::pair<TXPPriceEdit*, TXPUpDown*> fields[] = {{XPPriceEdit1, XPUpDownP1},
                                                           {XPPriceEdit2, XPUpDownP2},
                                                           {XPPriceEdit3, XPUpDownP3},
                                                           {XPPriceEdit4, XPUpDownP4},
                                                           {XPPriceEdit5, XPUpDownP5}};
    for (const auto& [field, spin] : fields) {
        // The wheel works on the price field that has the focus, wherever the mouse stands. The
        // matching spin button is passed on, since XPUpDownP3ChangingEx finds the field through
        // it.
        if (!focus || !field->HandleAllocated() || focus != field->Handle) continue;
        bool allow = true;
        // One message is one tick, however large delta is; only its sign counts.
        XPUpDownP3ChangingEx(spin, allow, 0, delta < 1 ? -1 : 1);
        return true;
    }
    return false;
}

void TSetConditionOrderDlg::XPButton1Click(TObject*)
{
    // The button carries mrOk, which would close the dialog whatever the checks say. Clearing it
    // first means that each early return below keeps the dialog open with the user's input.
    ModalResult = mrNone;
    if (!contract) {
        Warn(Handle, "指定的商品不可交易。  ");
        if (XPComboBox4->CanFocus()) XPComboBox4->SetFocus();
        return;
    }
    ConditionOrder o;
    // What is not assigned below stays zero, such as the stop prices of a closing order or the
    // trigger price of a parked one.
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    std::snprintf(o.Code, sizeof o.Code, "%.*s", int(strnlen(contract->code, sizeof contract->code)), contract->code);
    o.Stock = HandleOf(contract->stock);
    o.Direction = XPRadioButton1->Checked ? '0' : '1';
    const bool open = XPRadioButton3->Checked;
    // 平今 has no test of its own: if neither 开仓 nor 平仓 is checked the flag is '3'.
    o.OffsetFlag = open ? '0' : XPRadioButton5->Checked ? '1' : '3';
    o.Hedge = TradeSettings.OrderHedgeFlag;
    // Text that is no number counts as 0 and becomes 1, and 20000 becomes 9999. The value used is
    // written back, so the field shows what the order holds.
    const int32_t volume = std::clamp(std::atoi(Head(XPEdit3->Text, 15).c_str()), 1, 9999);
    o.Volume = volume;
    XPUpDown3->Position = volume;
    XPEdit3->Text = std::to_string(volume);

    const bool priceCondition = XPRadioButton6->Checked;
    if (priceCondition) {
        // An index of -1, nothing selected, is taken as the first choice; the same goes for the
        // comparison and the validity below.
        o.PriceSource = uint8_t(std::max(0, XPComboBox1->ItemIndex.Get()));
        const int32_t ticks = std::clamp(std::atoi(Head(XPEdit2->Text, 15).c_str()), 1, 6);
        o.TickCount = uint8_t(ticks);
        XPUpDown2->Position = ticks;
        XPEdit2->Text = std::to_string(ticks);
        // The row of the comparison box is the kind itself: 0 for >= and 1 for <=. The order of
        // its items must not change.
        o.Kind = int8_t(std::max(0, XPComboBox2->ItemIndex.Get()));
        o.TriggerPrice = Number(XPPriceEdit2->Text);
    } else if (XPRadioButton8->Checked) {
        o.TriggerPrice = 0;
        o.TriggerTime = CTime32(DateTimeToSystemTime(DateTimePicker1->DateTime)).value;
        o.Kind = 3;
    } else if (XPRadioButton7->Checked) {
        o.Kind = 2;
    } else {
        o.Kind = int8_t(-1);  // 255: parked
    }

    const std::string priceText = Head(XPPriceEdit1->Text, 15);
    // A price word decides the kind and leaves OrderPrice at zero. Other text is taken as a number
    // with kind 2.
    o.PriceType = PriceWordKind(priceText);
    if (o.PriceType == 0) {
        o.PriceType = 2;
        o.OrderPrice = Number(priceText);
    }
    // -1 means no automatic cancel; InitModify regards only values above 0 as one. The tick box
    // counts only for the kinds 1 and 3, as it is hidden for the others and may still be checked.
    o.CancelSeconds = -1;
    if ((o.PriceType == 1 || o.PriceType == 3) && XPCheckBox8->Checked) {
        const int32_t seconds = std::clamp(std::atoi(Head(XPEdit14->Text, 15).c_str()), 1, 32767);
        o.CancelSeconds = seconds;
        XPUpDown14->Position = seconds;
        XPEdit14->Text = std::to_string(seconds);
        o.Reorder = XPCheckBox3->Checked ? 1 : 0;
    }
    if (open) {
        o.StopPrice = Number(XPPriceEdit3->Text);
        o.ProfitPrice = Number(XPPriceEdit5->Text);
        o.FloatStop = Number(XPPriceEdit4->Text);
    }
    const int32_t validity = std::max(0, XPComboBox3->ItemIndex.Get());
    // 永久 is stored as date 0, 当日 as the current trade date. InitModify tells them apart by whether
    // the date is zero.
    o.ValidDate = validity == 1 ? CurrentTradeDate() : 0;
    WritePrivateProfileStringA("Script", "COExpiredDefault", std::to_string(validity).c_str(), AccountIni().c_str());

    const bool buy = o.Direction == '0';
    // Returns nothing, so the checks below can warn, move the focus and leave the handler in one
    // statement.
    auto refuse = [this](const char* text, TWinControl* field) {
        Warn(Handle, text);
        if (field->CanFocus()) field->SetFocus();
    };
    const bool stop = PriceSet(o.StopPrice), profit = PriceSet(o.ProfitPrice);
    if (priceCondition && !PriceSet(o.TriggerPrice)) return refuse("请指定条件价格。  ", XPPriceEdit2);
    // For a buy the stop must lie below the trigger and the profit above it; for a sell it is the
    // other way round. Buying at trigger 3500 accepts stop 3490 with profit 3520, while a stop of
    // 3500 is refused because equal prices fail too.
    if (priceCondition && (stop || profit)) {
        const double t = o.TriggerPrice;
        if (buy) {
            if (stop && o.StopPrice >= t) return refuse("止损价应小于触发价格。  ", XPPriceEdit3);
            if (profit && o.ProfitPrice <= t) return refuse("止盈价应大于触发价格。  ", XPPriceEdit5);
        } else {
            if (stop && o.StopPrice <= t) return refuse("止损价应大于触发价格。  ", XPPriceEdit3);
            if (profit && o.ProfitPrice >= t) return refuse("止盈价应小于触发价格。  ", XPPriceEdit5);
        }
    }
    // The same order of prices is required around a typed order price. The price words have no
    // number to compare with at this point, so they are left out.
    if (o.PriceType == 2 && (stop || profit)) {
        const double p = o.OrderPrice;
        if (buy) {
            if (stop && o.StopPrice >= p) return refuse("止损价应小于下单价格。  ", XPPriceEdit3);
            if (profit && o.ProfitPrice <= p) return refuse("止盈价应大于下单价格。  ", XPPriceEdit5);
        } else {
            if (stop && o.StopPrice <= p) return refuse("止损价应大于下单价格。  ", XPPriceEdit3);
            if (profit && o.ProfitPrice >= p) return refuse("止盈价应小于下单价格。  ", XPPriceEdit5);
        }
    }
    // Needed on its own: with a time trigger and a price word neither block above has run, and
    // this is the only comparison the two prices get.
    if (stop && profit) {
        if (buy && o.StopPrice >= o.ProfitPrice) return refuse("止损价应小于止盈价。  ", XPPriceEdit3);
        if (!buy && o.StopPrice <= o.ProfitPrice) return refuse("止损价应大于止盈价。  ", XPPriceEdit3);
    }
    if (PriceSet(o.FloatStop) && !stop)
        return refuse("浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ", XPPriceEdit4);

    const double tick = contract->tick;
    // Without a known tick there is nothing to measure against, and the multiples are not checked.
    if (tick > 0) {
        int decimals = 2;
        if (const STKINFO* info = GetStockInfo(o.Stock)) decimals = int(PriceDecimals(info->priceDivisor));
        // Each text is a format for a format: with 2 decimals "%%.%if" first becomes "%.2f", and
        // the second snprintf puts the tick there. Another percent sign in a text would have to
        // survive both passes.
        const struct {
            double value;
            const char* text;
            TXPPriceEdit* field;
        } multiples[] = {
            {o.StopPrice,
             "止损价不是 %%.%if 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改止损价，请点击“取消”。  ",
             XPPriceEdit3},
            {o.FloatStop,
             "浮动止损不是 %%.%if 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改浮动止损，请点击“取消”。  ",
             XPPriceEdit4},
            {o.ProfitPrice,
             "止盈价不是 %%.%if 的倍数。如启用了“止盈时以止盈价下单”功能，下单可能失败。  \r\n如需修改止盈价，请点击“取消”。  ",
             XPPriceEdit5},
        };
        for (const auto& m : multiples) {
            if (!PriceSet(m.value)) continue;
            // Compares the value with the nearest multiple at or below it. With tick 0.2, 10.3
            // gives 51 ticks or 10.2, which is 0.1 off and brings the question; 10.4 gives 52
            // ticks and passes. The small addition and the 0.0001 margin absorb rounding errors.
            if (std::fabs(m.value - std::floor(m.value / tick + 0.0000001) * tick) <= 0.0001) continue;
            char format[256];
            std::snprintf(format, sizeof format, m.text, decimals);
            char text[256];
            std::snprintf(text, sizeof text, format, tick);
            // Only a question, unlike the refusals above: OK keeps the price and goes on to the
            // next one, while any other answer returns to the field.
            if (MessageBoxA(Handle, text, "提示", MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST) != IDOK) {
                if (m.field->CanFocus()) m.field->SetFocus();
                return;
            }
        }
    }

    if (editedOrder) {
        EArray<ConditionOrder>& orders = ConditionOrders();
        // The row follows from the pointer's distance to the start of the array. If it no longer
        // lies within the array, nothing is stored and the dialog stays open.
        const ptrdiff_t row = editedOrder - orders.GetItems();
        if (row < 0 || row >= orders.GetCount() || !StoreConditionOrder(o, int32_t(row))) return;
    } else if (!StoreConditionOrder(o)) {
        return;
    }
    // The layout is remembered only after the order is stored; InitNew reads it for the next new
    // order.
    WritePrivateProfileStringA("UI", "SetCO", XPButton3->Tag ? "1" : "0", AccountIni().c_str());
    ModalResult = mrOk;
}

void TSetConditionOrderDlg::Label46Click(TObject*)
{
    OpenWebAddress(Handle, AutoOrderHelpAddress(kHelpKey, kHelpBuiltIn).c_str());
}

TModalResult RunConditionOrderDialog(TSetConditionOrderDlg& dialog)
{
    ModalDialogScope open;
    // The earlier value is put back after the dialog, so a call made while another modal dialog is
    // showing does not clear that one's flag.
    const bool showing = ModalDialogShowing;
    ModalDialogShowing = true;
    const TModalResult result = dialog.ShowModal();
    ModalDialogShowing = showing;
    return result;
}
