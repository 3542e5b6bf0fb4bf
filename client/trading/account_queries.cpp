// The query page of the trade panel: funds, statements, position details,
// trade history, statistics and money history asked of the trading
// library under one shared interval, printing the answer, and changing the
// trade or fund password; and the small account-side handlers (disclaimer,
// remembered accounts, on-line account opening, column words).
#include "trading/trade_binding.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "trading/chart_links.h"

#include "foundation/modal_flags.h"
#include "foundation/packed_time_steps.h"
#include "foundation/string_helpers.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/dialogs.h"
#include "vcl/make_control.h"
#include "vcl/printers.h"
#include "views/view_print.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kUserSettings = "..\\cfg\\usersetting.ini";
const char* const kDateHint = "日期格式为YYYYMMDD，如20070801。";
const char* const kDayHint = "日期格式为YYYYMMDD，如20070801。不填日期则查询当日。";
const char* const kMonthHint = "月份格式为YYYYMM，如200708。不填月份则查询当月。";

// What a query tab asks, by its caption.
enum QueryKind { qkFunds, qkSettlement, qkPositionDetail, qkHistory, qkStatistics, qkMoneyHistory, qkPassword, qkNone };

// The page's own tabs, in their order on the page.
const struct {
    const char* caption;
    QueryKind kind;
} kQueryTabs[] = {{"资金状况", qkFunds},   {"结算单", qkSettlement},   {"持仓明细", qkPositionDetail},
                  {"历史成交", qkHistory}, {"交易统计", qkStatistics}, {"出入金", qkMoneyHistory},
                  {"修改密码", qkPassword}};

// Matches the whole caption. A caption outside the table gives qkNone, at which the page change
// and the query button both stop.
QueryKind KindOfCaption(const std::string& caption)
{
    for (const auto& t : kQueryTabs)
        if (caption == t.caption) return t.kind;
    return qkNone;
}

void ShowText(TLabel* label, const char* text, TColor colour)
{
    label->Font->Color = colour;
    label->Caption = text;
}

// The date days calendar days before yyyymmdd, as "%u%02u%02u".
std::string DaysBefore(int32_t yyyymmdd, int days)
{
    PACKTIME t = MakePackTime(uint32_t(yyyymmdd / 10000), uint32_t(yyyymmdd / 100 % 100), uint32_t(yyyymmdd % 100));
    // Stepping by single days leaves month and year ends to the calendar helper: six days before
    // 20070801 is 20070726.
    for (int i = 0; i < days; ++i) PackedTimePrevDay(&t);
    char text[16];
    // Packed times hold the year from bit 20 up, the month in the four bits from 16 and the day in
    // the five bits from 11.
    std::snprintf(text, sizeof text, "%u%02u%02u", unsigned(t >> 20), unsigned((t >> 16) & 0x0F),
                  unsigned((t >> 11) & 0x1F));
    return text;
}

std::string DayText(int32_t yyyymmdd)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u%02u%02u", unsigned(yyyymmdd / 10000), unsigned(yyyymmdd / 100 % 100),
                  unsigned(yyyymmdd % 100));
    return text;
}

// An edit's text, at most 15 characters (the date fields of the calls).
std::string DateField(TXPEdit* edit) { return std::string(AnsiString(edit->Text).c_str()).substr(0, 15); }

std::string ShortNameOfTradeSystem()
{
    char name[16] = {};
    const TradeLibraryCalls& lib = TradeLibrary();
    if (lib.GetShortNameOfTradeSystem) lib.GetShortNameOfTradeSystem(name);
    name[sizeof name - 1] = 0;
    return name;
}

// A password field's text as the call's copy: at most 63 characters.
struct PasswordCopy {
    explicit PasswordCopy(TXPEdit* edit)
    {
        const AnsiString text = edit->Text;
        // The array is zeroed before this body runs and the copy stops at 63 bytes, so the last
        // byte stays 0 and the text is ended at full length too.
        std::strncpy(bytes, text.c_str(), sizeof bytes - 1);
    }
    // Runs at the end of the owner's scope, on any normal way out of it, so the buffer does not
    // keep the password on the stack.
    ~PasswordCopy() { TSecretText::Wipe(bytes, sizeof bytes); }
    PasswordCopy(const PasswordCopy&) = delete;
    PasswordCopy& operator=(const PasswordCopy&) = delete;
    char bytes[64] = {};
};

}  // namespace

// ---- building ----

void TTradePanel::BuildQueryPage()
{
    // Expects XPTabControl2, XPButtonCFMMC, Label1, Label22, Label27, XPComboBox2 and XPButton28
    // to exist already: they are placed or wired here, not made. The rest of the page is created
    // here.
    XPTabControl2->Align = alClient;
    // The page's own tabs; a broker's [chaxun] items come after them (the
    // first reset before a login adds those).
    XPTabControl2->Tabs->Clear();
    for (const auto& t : kQueryTabs) XPTabControl2->Tabs->Add(t.caption);
    XPTabControl2->TabIndex = 0;
    // Bound after TabIndex is set, because the change handler writes to the memo, labels and edits
    // that are made further down.
    XPTabControl2->OnChange = Bind(&TTradePanel::XPTabControl2Change);
    XPTabControl2->OnResize = Bind(&TTradePanel::XPTabControl2Resize);

    Panel17 = MakeControl<TPanel>(XPTabControl2, "Panel17", 4, 26, 589, 150);
    Panel17->BevelOuter = bvNone;
    Panel17->OnResize = Bind(&TTradePanel::Panel17Resize);
    Label6 = MakeControl<TLabel>(Panel17, "Label6", 4, 30, 140, 14, "查询日期:");
    XPEdit3 = MakeControl<TXPEdit>(Panel17, "XPEdit3", 4, 46, 140, 22);
    Label16 = MakeControl<TLabel>(Panel17, "Label16", 4, 72, 140, 14, "结束日期:");
    XPEdit11 = MakeControl<TXPEdit>(Panel17, "XPEdit11", 4, 88, 140, 22);
    for (TXPEdit* e : {XPEdit3, XPEdit11}) e->MaxLength = 15;
    XPRadioButton6 = MakeControl<TXPRadioButton>(Panel17, "XPRadioButton6", 4, 6, 68, 20, "日结单");
    XPRadioButton7 = MakeControl<TXPRadioButton>(Panel17, "XPRadioButton7", 76, 6, 68, 20, "月结单");
    XPRadioButton6->Checked = true;
    for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7}) {
        r->Visible = false;
        r->OnClick = Bind(&TTradePanel::XPRadioButton6Click);
    }
    XPButton27 = MakeControl<TXPButton>(Panel17, "XPButton27", 4, 114, 68, 22, "查询");
    XPButton27->OnClick = Bind(&TTradePanel::XPButton27Click);
    XPButton36 = MakeControl<TXPButton>(Panel17, "XPButton36", 76, 114, 68, 22, "打印");
    XPButton36->OnClick = Bind(&TTradePanel::XPButton36Click);
    XPButtonCFMMC->Parent = Panel17;
    XPButtonCFMMC->SetBounds(4, 140, 140, 22);
    XPButtonCFMMC->OnClick = Bind(&TTradePanel::XPButtonCFMMCClick);
    Label22->Parent = Panel17;
    Label22->SetBounds(4, 166, 146, 60);
    Label22->AutoSize = false;
    Label22->WordWrap = true;
    XPMemo3 = MakeControl<TXPMemo>(Panel17, "XPMemo3", 151, 1, 436, 148);
    XPMemo3->ReadOnly = true;
    XPMemo3->ScrollBars = ssBoth;

    Panel15 = MakeControl<TPanel>(XPTabControl2, "Panel15", 4, 26, 589, 150);
    Panel15->BevelOuter = bvNone;
    Panel15->Visible = false;
    struct Row {
        const char* name;
        const char* caption;
    };
    const Row rows[4] = {{"Label2", "密码类型:"}, {"Label3", "当前密码:"}, {"Label4", "新 密 码:"}, {"Label5", "确认新密码:"}};
    for (int i = 0; i < 4; ++i) MakeControl<TLabel>(Panel15, rows[i].name, 8, 12 + 28 * i, 80, 14, rows[i].caption);
    // A new parent makes the box anew: its items go in again.
    XPComboBox2->Parent = Panel15;
    XPComboBox2->SetBounds(92, 8, 150, 22);
    XPComboBox2->Visible = true;
    XPComboBox2->Items->Clear();
    // The order matters: the item index is handed to ChangePassword as the password type, 0 for
    // trade and 1 for fund.
    for (const char* s : {"交易密码", "资金密码"}) XPComboBox2->Items->Add(s);
    XPEdit8 = MakeControl<TXPEdit>(Panel15, "XPEdit8", 92, 36, 150, 22);
    XPEdit9 = MakeControl<TXPEdit>(Panel15, "XPEdit9", 92, 64, 150, 22);
    XPEdit10 = MakeControl<TXPEdit>(Panel15, "XPEdit10", 92, 92, 150, 22);
    for (TXPEdit* e : {XPEdit8, XPEdit9, XPEdit10}) {
        e->PasswordChar = '*';
        e->MaxLength = 63;
    }
    XPButton25 = MakeControl<TXPButton>(Panel15, "XPButton25", 92, 120, 70, 22, "修改");
    XPButton25->OnClick = Bind(&TTradePanel::XPButton25Click);

    Label1->OnClick = Bind(&TTradePanel::Label1Click);
    Label27->OnClick = Bind(&TTradePanel::Label27Click);
    XPButton28->OnClick = Bind(&TTradePanel::XPButton28Click);
}

// ---- the page ----

void TTradePanel::XPTabControl2Change(TObject*)
{
    // Lays the page out for the chosen tab. The old answer goes first, for an unknown caption too;
    // after that such a tab leaves the panels and fields as the previous one set them.
    XPMemo3->Lines->Clear();
    const int tab = XPTabControl2->TabIndex;
    // Index 1 is the settlement tab in kQueryTabs, so this test has to change with the order of
    // that table.
    XPButtonCFMMC->Visible = tab == 1 && TraderDll.QueryCFMMC != nullptr;
    const std::string caption = tab >= 0 && tab < XPTabControl2->Tabs->GetCount()
                                    ? std::string(AnsiString(XPTabControl2->Tabs->Get(tab)).c_str())
                                    : std::string();
    const QueryKind kind = KindOfCaption(caption);
    if (kind == qkNone) return;
    if (kind == qkPassword) {
        Panel17->Visible = false;
        Panel15->Visible = true;
        if (Panel15->HandleAllocated() && Panel15->CanFocus()) Panel15->SetFocus();
        return;
    }
    const int32_t day = CurrentTradeDate();
    const char* hint = kDateHint;
    switch (kind) {
    case qkFunds:
        Label6->Caption = "查询日期:";
        XPEdit3->Text = DayText(day).c_str();
        Label6->Visible = true;
        XPEdit3->Visible = true;
        for (TControl* c : std::initializer_list<TControl*>{Label16, XPEdit11, XPRadioButton6, XPRadioButton7})
            c->Visible = false;
        break;
    case qkSettlement:
        // A settlement takes its day or month from the second field, so XPButton27Click sends end
        // for this tab and leaves start unused. The field starts empty, which the hint explains as
        // the current day.
        Label16->Caption = "查询日期:";
        XPEdit11->Text = "";
        Label16->Visible = true;
        XPEdit11->Visible = true;
        Label6->Visible = false;
        XPEdit3->Visible = false;
        for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7}) {
            r->Top = 6;
            r->Visible = true;
        }
        XPRadioButton6->Checked = true;
        hint = kDayHint;
        break;
    case qkPositionDetail:
        for (TControl* c : std::initializer_list<TControl*>{Label6, XPEdit3, Label16, XPEdit11, XPRadioButton6,
                                                             XPRadioButton7})
            c->Visible = false;
        hint = "";
        break;
    default:  // history, statistics, money history
        Label6->Caption = "起始日期:";
        // Both ends count: six days back from 20070807 is 20070801, a span of seven dates.
        // Statistics and money history reach back 30 days.
        XPEdit3->Text = DaysBefore(day, kind == qkHistory ? 6 : 30).c_str();
        Label16->Caption = "结束日期:";
        XPEdit11->Text = DayText(day).c_str();
        for (TControl* c : std::initializer_list<TControl*>{Label6, XPEdit3, Label16, XPEdit11}) c->Visible = true;
        XPRadioButton6->Visible = false;
        XPRadioButton7->Visible = false;
        break;
    }
    Panel15->Visible = false;
    ShowText(Label22, hint, clBlue);
    Panel17->Visible = true;
}

// Serves both radio buttons; the daily one alone decides between the two forms. The field is
// emptied because a day has eight digits and a month six, so an old entry would not fit the new
// form.
void TTradePanel::XPRadioButton6Click(TObject*)
{
    XPEdit11->Text = "";
    const bool daily = XPRadioButton6->Checked;
    Label16->Caption = daily ? "查询日期:" : "查询月份:";
    ShowText(Label22, daily ? kDayHint : kMonthHint, clBlue);
}

// Lets a query through when QueryInterval milliseconds have passed since the last one let through.
// A refusal leaves LastQueryTick alone, so pressing again too soon does not lengthen the wait.
bool TTradePanel::QueryIntervalElapsed()
{
    DWORD now = GetTickCount();
    // Zero in LastQueryTick means that nothing was asked yet, so a real tick count of 0 is stored
    // as 1.
    if (now == 0) now = 1;
    if (LastQueryTick != 0 && !IsTickElapsed(LastQueryTick, now, uint32_t(QueryInterval))) return false;
    LastQueryTick = now;
    return true;
}

// Checks the interval, the trading hours and the dates in turn, then sends the request. The
// interval is taken up first, so a press refused later for its dates counts as a query too. After
// a result of 0 the label shows progress; nothing here fills the memo with the answer.
void TTradePanel::XPButton27Click(TObject*)
{
    if (!QueryIntervalElapsed()) {
        char text[96];
        std::snprintf(text, sizeof text, "为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", unsigned(QueryInterval / 1000));
        ShowText(Label22, text, clRed);
        return;
    }
    XPMemo3->Lines->Clear();
    // The request follows the tab's caption, as the page's layout does, so
    // the query sent is the one shown whatever order the tabs have.
    const int tab = XPTabControl2->TabIndex;
    const QueryKind kind = tab >= 0 && tab < XPTabControl2->Tabs->GetCount()
                               ? KindOfCaption(AnsiString(XPTabControl2->Tabs->Get(tab)).c_str())
                               : qkNone;
    std::string start = DateField(XPEdit3), end = DateField(XPEdit11);
    if (kind == qkHistory || kind == qkStatistics) {
        if (IsFuturesTradingTime()) {
            ShowText(Label22, kind == qkHistory ? "交易时段内不允许查询历史成交。" : "交易时段内不允许查询交易统计。",
                     clRed);
            return;
        }
    }
    if (kind == qkHistory) {
        const int32_t day = CurrentTradeDate();
        // Year, month and day in that order let dates compare as plain numbers. With a trade date
        // of 20070801 an end of 20070815 becomes 20070801, in the edit too, so the user sees what
        // is sent. Empty text reads as 0 and passes.
        if (std::atoi(end.c_str()) > day) {
            end = DayText(day);
            XPEdit11->Text = end.c_str();
        }
        if (std::atoi(start.c_str()) > day) {
            start = DayText(day);
            XPEdit3->Text = start.c_str();
        }
    }
    // Comes after the cut to the trade date: for history, two future dates both become that date
    // and pass as equal.
    if ((kind == qkHistory || kind == qkStatistics || kind == qkMoneyHistory) &&
        std::atoi(start.c_str()) > std::atoi(end.c_str())) {
        ShowText(Label22, "查询失败，起始日期应小于等于结束日期。", clRed);
        return;
    }
    // Stays as it is when the library lacks the call, so a missing function is reported like a
    // failed one.
    int r = kTraderInitFailed;
    const char* failure = nullptr;
    const char* progress = nullptr;
    switch (kind) {
    case qkFunds:
        if (TraderDll.QueryTradingAccount) r = TraderDll.QueryTradingAccount(start.c_str(), 0);
        failure = "查询资金状况失败 (%i) ";
        progress = "正在查询资金状况...";
        break;
    case qkSettlement:
        // The second argument is 2 for a monthly statement and 1 for a daily one.
        if (TraderDll.QuerySettlementInfo)
            r = TraderDll.QuerySettlementInfo(end.c_str(), XPRadioButton7->Checked ? 2 : 1, 0);
        failure = "查询结算单失败 (%i) ";
        progress = "正在查询结算单...";
        break;
    case qkPositionDetail:
        if (TraderDll.QueryInvestorPositionDetail) r = TraderDll.QueryInvestorPositionDetail();
        failure = "查询持仓明细失败 (%i) ";
        progress = "正在查询持仓明细...";
        break;
    case qkHistory:
        if (TraderDll.QueryTrade) r = TraderDll.QueryTrade(start.c_str(), end.c_str(), 0);
        failure = "查询历史成交失败 (%i) ";
        progress = "正在查询历史成交...";
        break;
    case qkStatistics:
        if (TraderDll.QueryTradeStatistics) r = TraderDll.QueryTradeStatistics(start.c_str(), end.c_str());
        failure = "查询交易统计失败 (%i) ";
        progress = "正在查询交易统计...";
        break;
    case qkMoneyHistory:
        if (TraderDll.QueryMoneyHistory) r = TraderDll.QueryMoneyHistory(start.c_str(), end.c_str());
        failure = "查询出入金失败 (%i) ";
        progress = "正在查询出入金...";
        break;
    // Leaving here keeps the lines below from formatting with a null failure or showing a null
    // progress text.
    default: return;
    }
    if (r != 0) {
        char text[96];
        std::snprintf(text, sizeof text, failure, r);
        ShowText(Label22, text, clRed);
    } else {
        ShowText(Label22, progress, clBlue);
    }
}

void TTradePanel::XPButtonCFMMCClick(TObject*)
{
    if (!TraderDll.QueryCFMMC) return;
    const int r = TraderDll.QueryCFMMC();
    if (r == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "查监控中心结算单失败 (%i)", r);
    ShowText(Label22, text, clRed);
}

// ---- printing ----

void TTradePanel::XPButton36Click(TObject*)
{
    TPrintDialog dialog(nullptr);
    bool chosen;
    {
        // The print dialog keeps the alert window's chart button idle.
        const bool was = ModalDialogShowing;
        ModalDialogShowing = true;
        chosen = dialog.Execute();
        ModalDialogShowing = was;
    }
    if (chosen) PrintQueryMemo();
}

bool TTradePanel::PrintQueryMemo()
{
    TPrinter* printer = Printer();
    try {
        printer->BeginDoc();
    } catch (const EPrinter&) {
        return false;
    }
    TCanvas* canvas = printer->Canvas;
    canvas->Font->Name = "宋体";
    canvas->Font->Size = 9;
    canvas->Font->Color = clBlack;
    int y = 200;
    PrintTextLines(printer, XPMemo3->Lines, &y, false);
    printer->EndDoc();
    return true;
}

// ---- the password change ----

void TTradePanel::XPButton25Click(TObject*)
{
    // The focus is moved last, so that the user ends up in the current password field after the
    // message.
    auto refuse = [this](const char* text) {
        MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        ClickTradeFocusControl();
        if (XPEdit8->HandleAllocated() && XPEdit8->CanFocus()) XPEdit8->SetFocus();
    };
    // The setting counts as 1 when absent, so a file without it permits the change; 0 bars it.
    if (GetPrivateProfileIntA("UI", "ChangeP", 1, kTradeDefaultsFile) == 0) return refuse("修改密码失败。  ");
    const int kind = XPComboBox2->ItemIndex;
    if (kind != 0 && kind != 1) return refuse("请选择要修改的密码的类型。  ");
    if (XPEdit8->Text.IsEmpty()) return refuse("请输入当前密码。  ");
    if (XPEdit9->Text.IsEmpty()) return refuse("请输入新密码。  ");
    if (std::string(AnsiString(XPEdit9->Text).c_str()) != AnsiString(XPEdit10->Text).c_str()) {
        XPEdit9->Text = "";
        XPEdit10->Text = "";
        return refuse("两次输入的新密码不一致，请重新输入。  ");
    }
    int r = kTraderInitFailed;
    {
        // The copies are taken before the edits are emptied, or the call would get empty text. The
        // block closes before the result is handled, so both buffers are wiped by the time a
        // message box waits for the user.
        PasswordCopy current(XPEdit8), next(XPEdit9);
        for (TXPEdit* e : {XPEdit8, XPEdit9, XPEdit10}) e->Text = "";
        if (TraderDll.ChangePassword) r = TraderDll.ChangePassword(kind, current.bytes, next.bytes);
    }
    if (r == 0) {
        ClickTradeFocusControl();
        if (XPEdit8->HandleAllocated() && XPEdit8->CanFocus()) XPEdit8->SetFocus();
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "修改密码失败 (%i) 。  ", r);
    refuse(text);
}

// ---- account-side handlers ----

void TTradePanel::Label27Click(TObject*)
{
    char title[32] = {};
    GetPrivateProfileStringA("UserInfo", "TradeAD", "", title, sizeof title, kUserSettings);
    // An empty or absent title brings up the disclaimer, any other text the notice under that
    // title; a hook that is not set is passed over.
    if (!title[0]) {
        if (Hooks.showDisclaimer) Hooks.showDisclaimer();
    } else if (Hooks.showTradeNotice) {
        Hooks.showTradeNotice(title);
    }
}

void TTradePanel::Label1Click(TObject*)
{
    if (MessageBoxA(nullptr, "确认清空记录的所有zez账号？", "提示", MB_YESNOCANCEL) != IDYES) return;
    const std::string file = LoginSettingsFile();
    const std::string section = ShortNameOfTradeSystem();
    // Read before the count is rewritten below. A section without a count gives -1 and the loop
    // does not run; a count of 3 removes Account0 to Account2.
    const int count = int(GetPrivateProfileIntA(section.c_str(), "AccountCount", -1, file.c_str()));
    // A null value makes the profile call delete the key instead of storing an empty one.
    WritePrivateProfileStringA(section.c_str(), "Account", nullptr, file.c_str());
    for (int i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Account%d", i);
        WritePrivateProfileStringA(section.c_str(), key, nullptr, file.c_str());
    }
    WritePrivateProfileStringA(section.c_str(), "AccountCount", "0", file.c_str());
    XPComboBox1->Items->Clear();
    XPComboBox1->Text = "";
}

void TTradePanel::XPButton28Click(TObject*)
{
    char web[1024] = {};
    GetPrivateProfileStringA("OpenAccountOnNet", "web", "", web, sizeof web, kUserSettings);
    ShellOpen(web);
}

// ---- column words by trading system ----

namespace {

// The position columns' words: those of "ZHENGDA" and "SSEFC", and those
// of every other trading system.
struct ColumnWords {
    const char* volume;
    const char* available;
    const char* averagePrice;
};
// Asks the library on each call, so the words follow the trading system it names at that time. The
// names must match exactly, case included; an empty name gets the general words.
ColumnWords WordsOfTradeSystem()
{
    const std::string name = ShortNameOfTradeSystem();
    if (name == "ZHENGDA" || name == "SSEFC") return {"购货量", "可用", "订立均价"};
    return {"订货量", "可转", "订货均价"};
}

}  // namespace

std::string TTradePanel::VolumeCaption() const { return WordsOfTradeSystem().volume; }
std::string TTradePanel::AvailableCaption() const { return WordsOfTradeSystem().available; }
std::string TTradePanel::AveragePriceCaption() const { return WordsOfTradeSystem().averagePrice; }

// ---- layout ----

void TTradePanel::Panel17Resize(TObject*)
{
    // 153 is the memo's left of 151 plus 2 at the right: a panel 589 wide gives 436, the width it
    // was built with. The floor of 0 keeps a very small panel from giving a negative size.
    XPMemo3->SetBounds(XPMemo3->Left, XPMemo3->Top, std::max(Panel17->Width - 153, 0), std::max(Panel17->Height - 2, 0));
}

void TTradePanel::XPTabControl2Resize(TObject*)
{
    // Sizes the hidden panel too, so it fits when its tab is chosen. The height leaves the 26
    // pixels above the panels and 3 below: 179 gives 150.
    for (TPanel* p : {Panel17, Panel15})
        p->SetBounds(p->Left, p->Top, std::max(XPTabControl2->Width - 11, 0), std::max(XPTabControl2->Height - 29, 0));
}
