// The bank page of the trade panel: money between the futures account and
// the bank accounts bound to it, the balances of both sides and the
// transfer records. Most trading systems use the transfer page
// (XPTabControl3); "SSEFC" uses the money page (XPTabControl6), where money
// in and out are requests that come back in a list. The handlers check
// the input and send the requests; the answers arrive as trading events.
#include "trading/secret_text.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"

#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/make_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Colour carries the meaning on both pages: red for a refused input or a failed call, blue for a
// notice or a request under way.
void ShowText(TLabel* label, const char* text, TColor colour)
{
    label->Font->Color = colour;
    label->Caption = text;
}

// The format must hold exactly one int conversion, because code is the only argument passed on.
// Text beyond 95 bytes is cut off by snprintf, which still ends it with a zero.
void ShowCode(TLabel* label, const char* format, int code)
{
    char text[96];
    std::snprintf(text, sizeof text, format, code);
    ShowText(label, text, clRed);
}

// An edit's text as the call's copy (at most 63 characters), wiped when done.
struct FieldCopy {
    // The constructor copies straight away, so the edit can be cleared afterwards while the call
    // still reads from bytes.
    explicit FieldCopy(TEdit* edit)
    {
        const AnsiString text = edit->Text;
        std::strncpy(bytes, text.c_str(), sizeof bytes - 1);
    }
    // The wipe runs on each way out of the handler, including the early returns after a failed
    // check.
    ~FieldCopy() { TSecretText::Wipe(bytes, sizeof bytes); }
    // Copying is off, so a field's text stays in the one buffer that this object wipes.
    FieldCopy(const FieldCopy&) = delete;
    FieldCopy& operator=(const FieldCopy&) = delete;
    // The zero fill is what ends the text: strncpy writes at most 63 bytes and adds no terminator
    // when the source is longer, so byte 63 has to be zero already.
    char bytes[64] = {};
};

// A transfer amount: the text as a number; 0 when it is none or not finite.
double AmountOf(TEdit* edit)
{
    // The amount goes through FieldCopy like the passwords, so its buffer is wiped as well.
    const FieldCopy text(edit);
    const double amount = std::strtod(text.bytes, nullptr);
    // Overflowing input such as 1e999 parses to infinity and "nan" to a NaN; both become 0. A
    // negative number passes through here, so callers still have to test for an amount above zero.
    return std::isfinite(amount) ? amount : 0;
}

// Gives the day that the account queries take as their first argument. The text is empty when the
// library has no GetTradeDate.
std::string TradeDayText()
{
    char day[16] = {};
    const TradeLibraryCalls& lib = TradeLibrary();
    if (lib.GetTradeDate) lib.GetTradeDate(day);
    // The last byte is set to zero again after the call, so building the string stops inside the
    // buffer even if the library filled all 16 bytes.
    day[sizeof day - 1] = 0;
    return day;
}

// Takes the base class pointer so that one list can mix labels, edits, buttons and panels; the tab
// handlers use it to switch whole sets at once.
void SetVisible(std::initializer_list<TControl*> controls, bool visible)
{
    for (TControl* c : controls) c->Visible = visible;
}

// Text for the smallest withdrawal during trading hours. A minimum of 0 means there is none and
// gives an empty text, which also clears whatever the status label showed before. A minimum of 100
// gives a notice ending in "100元。".
std::string WithdrawNotice(intptr_t minimum)
{
    if (minimum == 0) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "交易期间，出金下限为%i元。", int(minimum));
    return text;
}

}  // namespace

// ---- building ----

void TTradePanel::BuildBankPages()
{
    // The transfer page: PanelBank with the transfer controls, PanelBank1
    // with the notice for trading systems without bank transfers.
    XPTabControl3->Tabs->Clear();
    for (const char* s : {"银期转帐", "转帐查询"}) XPTabControl3->Tabs->Add(s);
    // The index is set before OnChange is bound below, so this assignment does not reach
    // XPTabControl3Change while the page's controls are still being made.
    XPTabControl3->TabIndex = 0;
    XPTabControl3->OnChange = Bind(&TTradePanel::XPTabControl3Change);
    XPTabControl3->OnResize = Bind(&TTradePanel::XPTabControl3Resize);
    PanelBank->SetBounds(3, 27, 594, 150);
    PanelBank->OnResize = Bind(&TTradePanel::PanelBankResize);
    PanelBank1 = MakeControl<TPanel>(XPTabControl3, "PanelBank1", 3, 27, 594, 150);
    PanelBank1->BevelOuter = bvNone;
    PanelBank1->Visible = false;
    // A control that already exists is moved by setting its Parent; from then on its bounds count
    // from that panel and it is hidden and shown with it.
    Label18->Parent = PanelBank1;
    Label18->SetBounds(16, 16, 560, 14);

    MakeControl<TLabel>(PanelBank, "LabelBankName", 8, 12, 60, 14, "转帐银行:");
    XPComboBoxBank->Parent = PanelBank;
    XPComboBoxBank->SetBounds(70, 8, 180, 22);
    XPComboBoxBank->OnChange = Bind(&TTradePanel::XPComboBoxBankChange);
    LabelBankFund = MakeControl<TLabel>(PanelBank, "LabelBankFund", 8, 40, 60, 14, "资金密码:");
    XPEditBank1 = MakeControl<TXPEdit>(PanelBank, "XPEditBank1", 70, 36, 120, 22);
    LabelBankPassword = MakeControl<TLabel>(PanelBank, "LabelBankPassword", 8, 68, 60, 14, "银行密码:");
    XPEditBank2 = MakeControl<TXPEdit>(PanelBank, "XPEditBank2", 70, 64, 120, 22);
    for (TXPEdit* e : {XPEditBank1, XPEditBank2}) {
        e->PasswordChar = '*';
        // The limit matches FieldCopy, which holds 63 characters and a closing zero. Raising it
        // here alone would let the copy cut a longer password without notice.
        e->MaxLength = 63;
    }
    LabelBankAmount = MakeControl<TLabel>(PanelBank, "LabelBankAmount", 8, 96, 60, 14, "转帐金额:");
    XPPriceEditBank2->SetBounds(70, 92, 120, 22);
    XPPriceEditBank2->MaxLength = 63;
    XPButtonBank1 = MakeControl<TXPButton>(PanelBank, "XPButtonBank1", 200, 36, 60, 22, "入金");
    XPButtonBank2 = MakeControl<TXPButton>(PanelBank, "XPButtonBank2", 200, 64, 60, 22, "出金");
    LabelBankFutures = MakeControl<TLabel>(PanelBank, "LabelBankFutures", 280, 12, 60, 14, "期货资金:");
    PanelBank2->SetBounds(340, 8, 120, 22);
    XPButtonBank4 = MakeControl<TXPButton>(PanelBank, "XPButtonBank4", 466, 8, 50, 22, "查询");
    LabelBankBalance = MakeControl<TLabel>(PanelBank, "LabelBankBalance", 280, 40, 60, 14, "银行资金:");
    PanelBank3->SetBounds(340, 36, 120, 22);
    XPButtonBank3 = MakeControl<TXPButton>(PanelBank, "XPButtonBank3", 466, 36, 50, 22, "查询");
    // Marks a balance as not yet queried; XPComboBoxBankChange puts the same text back for the
    // bank side.
    for (TPanel* p : {PanelBank2, PanelBank3}) p->Caption = "待查";
    LabelBankNotice->Parent = PanelBank;
    LabelBankNotice->SetBounds(8, 124, 500, 14);
    // The record controls overlap the transfer controls, since the two tabs share PanelBank. They
    // start hidden because tab 0 is the transfer tab, and XPTabControl3Change shows one set at a
    // time.
    XPButtonBankQuery = MakeControl<TXPButton>(PanelBank, "XPButtonBankQuery", 260, 8, 60, 22, "查询");
    XPMemoBank->Parent = PanelBank;
    XPMemoBank->SetBounds(8, 40, 578, 102);
    XPMemoBank->Visible = false;
    XPButtonBankQuery->Visible = false;
    XPButtonBank1->OnClick = Bind(&TTradePanel::XPButtonBank1Click);
    XPButtonBank2->OnClick = Bind(&TTradePanel::XPButtonBank2Click);
    XPButtonBank3->OnClick = Bind(&TTradePanel::XPButtonBank3Click);
    XPButtonBank4->OnClick = Bind(&TTradePanel::XPButtonBank4Click);
    XPButtonBankQuery->OnClick = Bind(&TTradePanel::XPButton53QueryClick);

    // The money page: Panel18, and Panel10 for trading systems without
    // transfers.
    XPTabControl6->Tabs->Clear();
    for (const char* s : {"出入金", "出入金查询"}) XPTabControl6->Tabs->Add(s);
    // Set before OnChange is bound, for the same reason as on the transfer page.
    XPTabControl6->TabIndex = 0;
    XPTabControl6->OnChange = Bind(&TTradePanel::XPTabControl6Change);
    XPTabControl6->OnResize = Bind(&TTradePanel::XPTabControl6Resize);
    Panel18 = MakeControl<TPanel>(XPTabControl6, "Panel18", 3, 27, 594, 150);
    Panel18->BevelOuter = bvNone;
    Panel18->OnResize = Bind(&TTradePanel::Panel18Resize);
    Panel10 = MakeControl<TPanel>(XPTabControl6, "Panel10", 3, 27, 594, 150);
    Panel10->BevelOuter = bvNone;
    Panel10->Visible = false;
    MakeControl<TLabel>(Panel10, "Label19", 16, 16, 400, 14, "请使用经纪商转账功能。");
    Label21 = MakeControl<TLabel>(Panel18, "Label21", 8, 12, 60, 14, "转帐金额:");
    XPPriceEdit1->Parent = Panel18;
    XPPriceEdit1->SetBounds(70, 8, 120, 22);
    XPPriceEdit1->MaxLength = 63;
    XPButton56 = MakeControl<TXPButton>(Panel18, "XPButton56", 200, 8, 60, 22, "入金");
    XPButton54 = MakeControl<TXPButton>(Panel18, "XPButton54", 264, 8, 60, 22, "出金");
    Label44 = MakeControl<TLabel>(Panel18, "Label44", 8, 40, 60, 14, "可取资金:");
    Panel20->Parent = Panel18;
    Panel20->SetBounds(70, 36, 120, 22);
    XPButton55 = MakeControl<TXPButton>(Panel18, "XPButton55", 200, 36, 60, 22, "查询");
    Label33 = MakeControl<TLabel>(Panel18, "Label33", 8, 68, 60, 14, "资金密码:");
    XPEdit4 = MakeControl<TXPEdit>(Panel18, "XPEdit4", 70, 64, 120, 22);
    Label43 = MakeControl<TLabel>(Panel18, "Label43", 200, 68, 60, 14, "银行密码:");
    XPEdit7->Parent = Panel18;
    XPEdit7->SetBounds(262, 64, 120, 22);
    for (TXPEdit* e : {XPEdit4, XPEdit7}) {
        e->PasswordChar = '*';
        e->MaxLength = 63;
    }
    Label45 = MakeControl<TLabel>(Panel18, "Label45", 8, 96, 60, 14, "银行资金:");
    Panel23->Parent = Panel18;
    Panel23->SetBounds(70, 92, 120, 22);
    XPButton49 = MakeControl<TXPButton>(Panel18, "XPButton49", 200, 92, 60, 22, "查询");
    for (TPanel* p : {Panel20, Panel23}) p->Caption = "待查";
    Label30->Parent = Panel18;
    Label30->SetBounds(8, 124, 500, 14);
    // The record controls lie over the amount row and the rows below it; XPTabControl6Change
    // decides which set is visible.
    XPButton53->Parent = Panel18;
    XPButton53->SetBounds(8, 8, 60, 22);
    XPButtonBankCancel = MakeControl<TXPButton>(Panel18, "XPButtonBankCancel", 72, 8, 60, 22, "撤销");
    LabelTransCancel = MakeControl<TLabel>(Panel18, "LabelTransCancel", 140, 12, 100, 14, "待处理才可撤");
    XPListViewInOut->Parent = Panel18;
    XPListViewInOut->SetBounds(8, 36, 578, 84);
    for (const char* c : {"序号", "出金/入金", "出入金类型", "出入金额", "支付方式", "状态", "申请人", "申请时间", "备注"}) {
        TListColumn* column = XPListViewInOut->Columns->Add();
        column->Caption = c;
        column->Width = 64;
    }
    XPListBox3 = MakeControl<TXPListBox>(Panel18, "XPListBox3", 0, 0, 10, 10);
    XPListBox3->Visible = false;
    XPButton54->OnClick = Bind(&TTradePanel::XPButton54Click);
    XPButton55->OnClick = Bind(&TTradePanel::XPButton55Click);
    XPButton56->OnClick = Bind(&TTradePanel::XPButton56Click);
    XPButton53->OnClick = Bind(&TTradePanel::XPButton53Click);
    XPButton49->OnClick = Bind(&TTradePanel::XPButtonBank3Click);
}

// ---- the bank of a call ----

CVemoTransferBankField* TTradePanel::ChosenBank() const
{
    // The position in the combo box is used directly as the index into the bank array, so both
    // must keep the same order and be refilled together. The money page has no bank list of its
    // own and takes its bank from here too.
    EArray<CVemoTransferBankField>& banks = TradeBook::Instance().banks;
    const int index = XPComboBoxBank->ItemIndex;
    // An index of -1 (nothing selected) or one past the array gives null, which callers must test.
    // The pointer otherwise points into the array itself, so it should not be kept across a change
    // of the banks.
    if (index < 0 || index >= banks.GetCount()) return nullptr;
    return &banks.GetItems()[index];
}

// Picks the text sent beside the bank record: the account for trading system kind 1, the branch
// for any other kind. A library without GetShortNameOfTradeSystem counts as kind 0 and so gets the
// branch.
std::string TTradePanel::BankAccountArgument(const CVemoTransferBankField& bank) const
{
    const TradeLibraryCalls& lib = TradeLibrary();
    const int kind = lib.GetShortNameOfTradeSystem ? lib.GetShortNameOfTradeSystem(nullptr) : 0;
    // strnlen keeps the read inside the field, which has no closing zero if its text fills it
    // completely.
    if (kind == 1) return std::string(bank.account, strnlen(bank.account, sizeof bank.account));
    return std::string(bank.branch, strnlen(bank.branch, sizeof bank.branch));
}

// ---- the transfer page ----

void TTradePanel::XPTabControl3Change(TObject*)
{
    // Without a QueryBank function the trading system offers no transfers here, so both tabs show
    // only the notice panel and the controls below stay untouched.
    if (!TraderDll.QueryBank) {
        PanelBank->Visible = false;
        PanelBank1->Visible = true;
        return;
    }
    const bool transfers = XPTabControl3->TabIndex == 0;
    // Coming back to the transfer tab replaces the last status text with the withdrawal notice.
    // The minimum is kept in PanelBank's Tag.
    if (transfers) ShowText(LabelBankNotice, WithdrawNotice(PanelBank->Tag).c_str(), clBlue);
    // XPComboBoxBank is in neither list, so it stays visible on both tabs: transfers and record
    // queries alike need a chosen bank.
    SetVisible({LabelBankNotice, LabelBankFund, LabelBankPassword, LabelBankAmount, LabelBankFutures, LabelBankBalance,
                XPEditBank1, XPEditBank2, XPPriceEditBank2, PanelBank2, PanelBank3, XPButtonBank1, XPButtonBank2,
                XPButtonBank3, XPButtonBank4},
               transfers);
    SetVisible({XPButtonBankQuery, XPMemoBank}, !transfers);
    PanelBank1->Visible = false;
    PanelBank->Visible = true;
}

// The balance shown belongs to the bank chosen before, so it goes back to "not queried". The
// futures balance does not depend on the bank and stays.
void TTradePanel::XPComboBoxBankChange(TObject*) { PanelBank3->Caption = "待查"; }

namespace {

// 入金 (toFuture) or 出金 of the transfer page.
void TransferOnTransferPage(TTradePanel& p, CVemoTransferBankField* bank, const std::string& account, bool toFuture)
{
    const TraderTransferFn call = toFuture ? TraderDll.TransferBankToFuture : TraderDll.TransferFutureToBank;
    // Ends without a message when the library lacks the call or no bank is chosen. This test also
    // covers the empty account that the click handlers pass along with a null bank.
    if (!call || !bank) return;
    const double amount = AmountOf(p.XPPriceEditBank2);
    if (!(amount > 0)) {
        ShowText(p.LabelBankNotice, toFuture ? "请正确填写转帐金额。" : "请正确填写转帐金额", clRed);
        return;
    }
    // Both passwords are copied before the edits are emptied below; the call reads only these
    // copies.
    const FieldCopy fund(p.XPEditBank1), bankPassword(p.XPEditBank2);
    // Only the fund password is required here; an empty bank password is passed on as it is.
    if (!fund.bytes[0]) {
        ShowText(p.LabelBankNotice, "请填写资金密码", clRed);
        return;
    }
    // Emptied only after the checks have passed, so a refused input stays for correction. Clearing
    // before the call also means that a second click finds no amount and stops at the amount check
    // instead of sending the same transfer again.
    for (TEdit* e : std::initializer_list<TEdit*>{p.XPEditBank1, p.XPEditBank2, p.XPPriceEditBank2}) e->Text = "";
    const int r = call(bank, account.c_str(), fund.bytes, bankPassword.bytes, amount);
    // A result of 0 means only that the request went out, hence the text "in progress"; whether
    // the money moved is known when the trading event arrives.
    if (r != 0)
        ShowCode(p.LabelBankNotice, "转帐失败 (%i) ", r);
    else
        ShowText(p.LabelBankNotice, toFuture ? "正在执行转帐（银行转期货）..." : "正在执行转帐（期货转银行）...", clBlue);
}

// 入金 (toFuture) or 出金 of the money page.
void TransferOnMoneyPage(TTradePanel& p, CVemoTransferBankField* bank, const std::string& account, bool toFuture)
{
    const TraderTransferFn call = toFuture ? TraderDll.TransferBankToFuture : TraderDll.TransferFutureToBank;
    if (!call || !bank) return;
    const double amount = AmountOf(p.XPPriceEdit1);
    if (!(amount > 0)) {
        ShowText(p.Label30, toFuture ? "请正确填写转帐金额。" : "请正确填写转帐金额", clRed);
        return;
    }
    // Unlike the transfer page, no password is demanded: XPTabControl6Change keeps both password
    // edits hidden on either tab, so the user could not fill them in.
    const FieldCopy fund(p.XPEdit4), bankPassword(p.XPEdit7);
    for (TEdit* e : std::initializer_list<TEdit*>{p.XPEdit4, p.XPEdit7, p.XPPriceEdit1}) e->Text = "";
    const int r = call(bank, account.c_str(), fund.bytes, bankPassword.bytes, amount);
    if (r != 0)
        ShowCode(p.Label30, "转帐失败 (%i) ", r);
    else
        ShowText(p.Label30, toFuture ? "正在执行转帐（入金）..." : "正在执行转帐（出金）...", clBlue);
}

}  // namespace

void TTradePanel::XPButtonBank1Click(TObject*)
{
    CVemoTransferBankField* bank = ChosenBank();
    // BankAccountArgument takes a reference, so it may run only with a bank; without one an empty
    // text goes along and the transfer function returns at once.
    TransferOnTransferPage(*this, bank, bank ? BankAccountArgument(*bank) : std::string(), true);
}

void TTradePanel::XPButtonBank2Click(TObject*)
{
    CVemoTransferBankField* bank = ChosenBank();
    TransferOnTransferPage(*this, bank, bank ? BankAccountArgument(*bank) : std::string(), false);
}

void TTradePanel::XPButtonBank3Click(TObject*)
{
    CVemoTransferBankField* bank = ChosenBank();
    // The balance query needs a bank and, as tested below, the fund password, the same as a
    // transfer does.
    if (!TraderDll.QueryBankBalance || !bank) return;
    const FieldCopy fund(XPEditBank1), bankPassword(XPEditBank2);
    if (!fund.bytes[0]) {
        ShowText(LabelBankNotice, "请填写资金密码", clRed);
        return;
    }
    // The amount is emptied along with the passwords, so it has to be typed again after a balance
    // query.
    for (TEdit* e : std::initializer_list<TEdit*>{XPEditBank1, XPEditBank2, XPPriceEditBank2}) e->Text = "";
    // The temporary account string lives until the end of this full expression, so its c_str
    // pointer holds for the duration of the call, but not beyond it.
    const int r = TraderDll.QueryBankBalance(bank, BankAccountArgument(*bank).c_str(), fund.bytes, bankPassword.bytes);
    if (r != 0)
        ShowCode(LabelBankNotice, "查银行资金失败 (%i) ", r);
    else
        ShowText(LabelBankNotice, "正在查询银行资金...", clBlue);
}

void TTradePanel::XPButtonBank4Click(TObject*)
{
    // A missing library function is turned into kTraderInitFailed, so it is reported through the
    // same red error text as a failed call. No bank or password is needed for the futures side.
    const int r = TraderDll.QueryTradingAccount ? TraderDll.QueryTradingAccount(TradeDayText().c_str(), 0)
                                                : kTraderInitFailed;
    if (r != 0)
        ShowCode(LabelBankNotice, "查期货资金失败 (%i) ", r);
    else
        ShowText(LabelBankNotice, "正在查询期货资金...", clBlue);
}

// Serves XPButtonBankQuery on the record tab. Its messages go into the memo because
// LabelBankNotice is hidden on that tab.
void TTradePanel::XPButton53QueryClick(TObject*)
{
    // Too early a query only shows the waiting time and sends nothing. QueryInterval is in
    // milliseconds, so 5000 is shown as 5 seconds; the division drops any fraction.
    if (!QueryIntervalElapsed()) {
        char text[96];
        std::snprintf(text, sizeof text, "\r\n 为减轻对服务器的压力，两次查询之间应间隔 %u 秒。",
                      unsigned(QueryInterval / 1000));
        XPMemoBank->Lines->SetText(text);
        return;
    }
    // No request goes without a bank of the bank array.
    CVemoTransferBankField* bank = ChosenBank();
    if (!TraderDll.QueryBankTransferDetail || !bank) return;
    const int r = TraderDll.QueryBankTransferDetail(bank, BankAccountArgument(*bank).c_str());
    char text[64];
    if (r != 0)
        std::snprintf(text, sizeof text, "查询转帐记录失败 (%i) ", r);
    else
        std::snprintf(text, sizeof text, "正在查询转帐记录...");
    XPMemoBank->Lines->SetText(text);
}

// ---- the money page ----

void TTradePanel::XPTabControl6Change(TObject*)
{
    // Same rule as on the transfer page: without QueryBank only the panel with the notice is
    // shown.
    if (!TraderDll.QueryBank) {
        Panel18->Visible = false;
        Panel10->Visible = true;
        return;
    }
    const bool transfers = XPTabControl6->TabIndex == 0;
    // The withdrawal minimum is the one the bank answers store.
    if (transfers) ShowText(Label30, WithdrawNotice(PanelBank->Tag).c_str(), clBlue);
    SetVisible({Label21, Label44, XPPriceEdit1, XPButton54, XPButton56, XPButton55, Panel20}, transfers);
    // The password and bank balance controls are hidden on both tabs, so this page works with the
    // amount and the futures funds alone.
    SetVisible({Label43, Label33, Label45, XPEdit7, XPEdit4, XPButton49, Panel23}, false);
    SetVisible({XPButton53, XPButtonBankCancel, XPListViewInOut, LabelTransCancel}, !transfers);
    // The status line stays visible on both tabs, because the record query reports there as well.
    Label30->Visible = true;
    Panel10->Visible = false;
    Panel18->Visible = true;
}

void TTradePanel::XPButton54Click(TObject*)
{
    CVemoTransferBankField* bank = ChosenBank();
    TransferOnMoneyPage(*this, bank, bank ? BankAccountArgument(*bank) : std::string(), false);
}

void TTradePanel::XPButton56Click(TObject*)
{
    CVemoTransferBankField* bank = ChosenBank();
    TransferOnMoneyPage(*this, bank, bank ? BankAccountArgument(*bank) : std::string(), true);
}

void TTradePanel::XPButton55Click(TObject*)
{
    // The same request as XPButtonBank4Click sends; only the label that shows the outcome differs.
    const int r = TraderDll.QueryTradingAccount ? TraderDll.QueryTradingAccount(TradeDayText().c_str(), 0)
                                                : kTraderInitFailed;
    if (r != 0)
        ShowCode(Label30, "查资金失败 (%i) ", r);
    else
        ShowText(Label30, "正在查询资金...", clBlue);
}

void TTradePanel::XPButton53Click(TObject*)
{
    // The money page shows its texts in its own status line: the record
    // memo belongs to the transfer page.
    if (!QueryIntervalElapsed()) {
        char text[96];
        std::snprintf(text, sizeof text, "为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", unsigned(QueryInterval / 1000));
        ShowText(Label30, text, clRed);
        return;
    }
    CVemoTransferBankField* bank = ChosenBank();
    if (!TraderDll.QueryBankTransferDetail || !bank) return;
    // The old rows and the stored records go only once a request can really be made, so a click
    // refused above leaves the list as it was. Clearing comes before the call so that an answer
    // arriving quickly is not erased; if the call fails, the list stays empty.
    XPListViewInOut->Items->Clear();
    TradeBook::Instance().transfers.Clear();
    const int r = TraderDll.QueryBankTransferDetail(bank, BankAccountArgument(*bank).c_str());
    if (r != 0)
        ShowCode(Label30, "查询转帐记录失败 (%i) ", r);
    else
        ShowText(Label30, "正在查询转帐记录...", clBlue);
}

// ---- layout ----

void TTradePanel::XPTabControl3Resize(TObject*)
{
    // The margins match the built positions: 3 left and 3 right make 6, 27 for the tabs and 3
    // below make 30. A tab control of 600 by 180 thus gives panels of 594 by 150. The lower limit
    // of 0 keeps a very small window from producing negative sizes.
    for (TPanel* p : {PanelBank, PanelBank1})
        p->SetBounds(p->Left, p->Top, std::max(XPTabControl3->Width - 6, 0), std::max(XPTabControl3->Height - 30, 0));
}

void TTradePanel::PanelBankResize(TObject*)
{
    // Keeps the built margins: a panel of 594 by 150 gives a memo of 578 by 102, which leaves 8 on
    // each side and below, and 40 above for the bank row.
    XPMemoBank->SetBounds(XPMemoBank->Left, XPMemoBank->Top, std::max(PanelBank->Width - 16, 0),
                          std::max(PanelBank->Height - 48, 0));
}

void TTradePanel::XPTabControl6Resize(TObject*)
{
    // Both panels are sized together, hidden or not, so whichever one the tab handler shows next
    // already fits.
    for (TPanel* p : {Panel18, Panel10})
        p->SetBounds(p->Left, p->Top, std::max(XPTabControl6->Width - 6, 0), std::max(XPTabControl6->Height - 30, 0));
}

void TTradePanel::Panel18Resize(TObject*)
{
    XPListViewInOut->SetBounds(XPListViewInOut->Left, XPListViewInOut->Top, std::max(Panel18->Width - 16, 0),
                               std::max(Panel18->Height - 16, 0));
}
