/*
 * Collects the settlement statements of a date range, one trading day at a time, and then shows
 * the report. A button click fixes the range and finds the first day; from there OnSettlementInfo
 * drives the run: it parses a day, steps to the next and either loops on a cached file or leaves a
 * request with the trading library, whose answer returns through the installed hook. The day in
 * hand lives in the globals CurrentStatementDate and StatementDayIndex, so one run at a time is
 * possible. The last day and a failed request reach WndProc as posted messages, and both put the
 * button back.
 */
#include "statement_dialog.h"

#include "statement_cache.h"
#include "statement_parsers.h"
#include "statement_tables.h"
#include "trade_report.h"

#include "foundation/file_helpers.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/workday_mgr.h"
#include "platform/files/path.h"
#include "platform/windows/msgbox.h"
#include "trading/trade_binding.h"
#include "trading/trade_hooks.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>

TTongJiDlg* TongJiDlg = nullptr;
char CurrentStatementDate[16] = {};
int32_t StatementDayIndex = 0;

namespace {

// The market whose calendar says which days have a statement.
constexpr int16_t kCalendarMarketKey = 2000;

void FormatDate(char* out, size_t size, time_t t)
{
    struct tm local {};
    localtime_r(&t, &local);
    std::strftime(out, size, "%Y%m%d", &local);
}

bool HasText(const char* text, const char* part) { return text && std::strstr(text, part); }

bool NotPublished(const char* text) { return HasText(text, "未发布") || HasText(text, "未生成"); }

int TradeSystemKind()
{
    char shortName[16] = {};
    // A library without this function counts as kind 0, which ParseStatementFile takes for the
    // framed layout.
    return TraderDll.GetShortNameOfTradeSystem ? TraderDll.GetShortNameOfTradeSystem(shortName) : 0;
}

std::string Investor()
{
    char account[16] = {};
    if (TraderDll.GetInvestor) TraderDll.GetInvestor(nullptr, account, nullptr);
    // Ends the text even if the name fills all 16 bytes, so building the string stops inside the
    // buffer. Without GetInvestor the account is empty.
    account[sizeof account - 1] = 0;
    return account;
}

}  // namespace

TTongJiDlg::TTongJiDlg(TComponent* owner) : TForm(owner)
{
    Name = "TongJiDlg";
    Caption = "交易及账户报告";
    Position = poScreenCenter;
    BorderIcons = TBorderIcons{biSystemMenu, biMaximize};
    Width = 840;
    Height = 660;
    Color = clWhite;
    Font->Name = "宋体";
    Font->Height = -12;
    Panel1 = MakeControl<TPanel>(this, "Panel1", 0, 0, 840, 77);
    Panel1->Align = alTop;
    Panel1->Color = clWhite;
    Label1 = MakeControl<TLabel>(Panel1, "Label1", 16, 16, 64, 16, "时间范围:");
    XPRadioButton2 = MakeControl<TXPRadioButton>(Panel1, "XPRadioButton2", 84, 14, 80, 18, "最近一周");
    XPRadioButton2->Checked = true;
    XPRadioButton2->OnClick = [this](TObject* s) { XPRadioButton2Click(s); };
    XPRadioButton3 = MakeControl<TXPRadioButton>(Panel1, "XPRadioButton3", 170, 14, 80, 18, "最近一月");
    XPRadioButton3->OnClick = [this](TObject* s) { XPRadioButton3Click(s); };
    XPRadioButton4 = MakeControl<TXPRadioButton>(Panel1, "XPRadioButton4", 84, 44, 36, 18, "从");
    XPRadioButton4->OnClick = [this](TObject* s) { XPRadioButton4Click(s); };
    DateTimePicker1 = MakeControl<TDateTimePicker>(Panel1, "DateTimePicker1", 122, 42, 130, 22);
    DateTimePicker1->Kind = dtkDate;
    DateTimePicker1->DateFormat = dfLong;
    Label3 = MakeControl<TLabel>(Panel1, "Label3", 258, 46, 20, 16, "到");
    DateTimePicker2 = MakeControl<TDateTimePicker>(Panel1, "DateTimePicker2", 280, 42, 130, 22);
    DateTimePicker2->Kind = dtkDate;
    DateTimePicker2->DateFormat = dfLong;
    XPButton1 = MakeControl<TXPButton>(Panel1, "XPButton1", 440, 40, 120, 26, "生成报告");
    XPButton1->Default = true;
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    CppWebBrowser1 = MakeControl<TCppWebBrowser>(this, "CppWebBrowser1", 0, 77, 840, 583);
    CppWebBrowser1->Align = alClient;

    TradeDate.Clear();
    Statements().AccountName[0] = 0;
    Statements().AccountId[0] = 0;
    // Matches the radio button checked above, as a run reads RangeMode and not the buttons.
    RangeMode = 2;
    DateTimePicker2->Date = Date();
    // 30 days back, so the pickers start on a range of 31 days with both ends counted.
    DateTimePicker1->Date = TDateTime(DateTimePicker2->GetDate().Val() - 30);
}

TTongJiDlg::~TTongJiDlg()
{
    // Only when the global still points here, so destroying one dialog does not cut off another.
    if (TongJiDlg == this) TongJiDlg = nullptr;
}

void TTongJiDlg::ShowStatementReport(TComponent* owner)
{
    TTongJiDlg* dialog = new TTongJiDlg(owner);
    // Set before ShowModal, because the hooks find the dialog through it while the modal loop
    // runs.
    TongJiDlg = dialog;
    dialog->ShowModal();
    // Cleared before the delete, so that no hook reaches a dialog that is going away.
    TongJiDlg = nullptr;
    delete dialog;
}

void TTongJiDlg::XPRadioButton2Click(TObject*) { RangeMode = 2; }
void TTongJiDlg::XPRadioButton3Click(TObject*) { RangeMode = 3; }
void TTongJiDlg::XPRadioButton4Click(TObject*) { RangeMode = 4; }

std::string TTongJiDlg::CacheFile(const char* date) const
{
    // The account names a folder: one that could not stays out of the cache.
    if (!PlainAccountName(account.c_str()) || !date || !*date) return {};
    // Account 123 and date 20240315 give 123\settle\20240315 below UserFolder; the folder itself
    // is made at the start of a run.
    return std::string(UserFolder) + account + "\\settle\\" + date;
}

void TTongJiDlg::EndRun()
{
    XPButton1->Caption = "生成报告";
    XPButton1->Enabled = true;
}

int TTongJiDlg::RequestDay(const char* date)
{
    // A missing function counts as a refusal, so the run ends here too.
    const int r = TraderDll.QuerySettlementInfo ? TraderDll.QuerySettlementInfo(date, 1, 0) : 1;
    if (r != 0) {
        // A refused later day ends the run as a refused first one does,
        // rather than leaving the dialog waiting for an answer that never
        // comes.
        EndRun();
        MessageBoxA(HandleAllocated() ? GetHandle() : nullptr, "查询交易日失败，请稍后重试", "提示",
                    MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    }
    return r;
}

void TTongJiDlg::XPButton1Click(TObject*)
{
    // A run that failed part way leaves its parsed days in the tables. They are dropped here, and
    // the walk starts again from the first day.
    Statements().Clear();
    StatementDayIndex = 0;
    CurrentStatementDate[0] = 0;
    account = Investor();
    if (PlainAccountName(account.c_str())) MakeDirs((std::string(UserFolder) + account + "\\settle").c_str());

    const time_t now = clock();
    if (RangeMode == 2 || RangeMode == 3) {
        const bool week = RangeMode == 2;
        // Up to today: once the day is settled its statement is there, and
        // a report of the last week without today's trades and money is
        // short by them. Days without a statement yet end the walk.
        FormatDate(StartDate, sizeof StartDate, now - (week ? 604800 : 2592000));
        FormatDate(EndDate, sizeof EndDate, now);
        // Both ends count: 604800 seconds are 7 days, so a run on 20240315 starts at 20240308 and
        // has 8 days; 2592000 are 30 days, hence 31.
        DayCount = week ? 8 : 31;
    } else {
        // Day numbers with the time cut off, so the difference is in whole days. The same date in
        // both pickers gives 0, which passes the test below and makes a range of one day.
        const int64_t first = int64_t(DateTimePicker1->GetDate().Val());
        const int64_t last = int64_t(DateTimePicker2->GetDate().Val());
        if (last - first < 0) {
            MessageBoxA(GetHandle(), "开始日期必须早于结束日期。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return;
        }
        DayCount = int32_t(last - first + 1);
        unsigned short y = 0, m = 0, d = 0;
        DateTimePicker1->GetDate().DecodeDate(&y, &m, &d);
        std::snprintf(StartDate, sizeof StartDate, "%04d%02d%02d", y, m, d);
        DateTimePicker2->GetDate().DecodeDate(&y, &m, &d);
        std::snprintf(EndDate, sizeof EndDate, "%04d%02d%02d", y, m, d);
    }

    // Has to come before the first step of the walk, which stops at TradeDate.
    LoadTradeDate();
    NextStatementDate(CurrentStatementDate);
    if (!CurrentStatementDate[0]) {
        MessageBoxA(GetHandle(), "当前日期区间内没有结算信息", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    // Collecting from here on; a refused request or the last day ends it.
    XPButton1->Caption = "查询中，请稍候...";
    // Stays disabled until EndRun, as a second click would reset the globals this run is walking
    // on.
    XPButton1->Enabled = false;
    const std::string cache = CacheFile(CurrentStatementDate);
    cacheFailureTold = false;
    // A cached first day takes the same way as an answer of the library. A cache file that does
    // not expand falls through to the request.
    if (!cache.empty() && FileExists(cache.c_str()) && ExpandStatementFile(cache.c_str(), kStatementWorkingFile)) {
        OnSettlementInfo(kStatementWorkingFile);
        return;
    }
    RequestDay(CurrentStatementDate);
}

int TTongJiDlg::OnSettlementInfo(const char* path)
{
    if (account.empty()) account = Investor();
    std::string file = path ? path : "";
    for (;;) {
        const int kind = TradeSystemKind();
        if (NotPublished(file.c_str())) {
            // Nothing of that day is parsed or cached.
            file = kStatementWorkingFile;
        } else {
            // With no day set by the walk, the start of the range gives the cache file its name.
            if (!CurrentStatementDate[0]) std::snprintf(CurrentStatementDate, sizeof CurrentStatementDate, "%s", StartDate);
            ParseStatementFile(kind, NativePath(file).c_str(), Statements());
            // A day just read from the cache already has its file, so the FileExists test below
            // keeps it from being compressed again.
            const std::string cache = CacheFile(CurrentStatementDate);
            // A cache that cannot be written (a full disk) keeps whatever
            // stood there; the user hears of it once a run.
            if (!cache.empty() && !FileExists(cache.c_str()) &&
                CompressStatementFile(file.c_str(), cache.c_str()) == StatementCaching::NotSaved && !cacheFailureTold) {
                cacheFailureTold = true;
                TellSaveFailed(cache.c_str());
            }
        }
        NextStatementDate(CurrentStatementDate);
        if (!CurrentStatementDate[0]) {
            // Posted, not called, so the report is built only after this call has returned to the
            // library or to the click handler.
            if (HandleAllocated()) PostMessageA(GetHandle(), StatementsCollected, 0, 0);
            return 0;
        }
        if (!HandleAllocated()) return 0;
        // A cached day is read from the working file, never written into a
        // file the library named.
        const std::string cache = CacheFile(CurrentStatementDate);
        file = kStatementWorkingFile;
        if (!cache.empty() && FileExists(cache.c_str()) && ExpandStatementFile(cache.c_str(), file.c_str()))
            continue;
        // The loop ends here for now: the answer to this request comes in as a new call of
        // OnSettlementInfo, which carries on with the following day.
        return RequestDay(CurrentStatementDate);
    }
}

void TTongJiDlg::NextStatementDate(char* date)
{
    for (;;) {
        // The walk never passes the range's end, whatever the clock's
        // daylight-saving steps do to the day arithmetic.
        if (std::strcmp(date, EndDate) == 0 || StatementDayIndex >= DayCount) {
            StatementDayIndex = 0;
            date[0] = 0;
            return;
        }
        struct tm end {};
        if (std::sscanf(EndDate, "%4d%2d%2d", &end.tm_year, &end.tm_mon, &end.tm_mday) != 3) {
            StatementDayIndex = 0;
            date[0] = 0;
            return;
        }
        // struct tm counts years from 1900 and months from 0.
        end.tm_year -= 1900;
        end.tm_mon -= 1;
        end.tm_sec = 1;
        // Leaves it to mktime to find out whether daylight-saving time holds on that date.
        end.tm_isdst = -1;
        ++StatementDayIndex;
        // Counts back from the end: with EndDate 20240315 and DayCount 8 the first step has index
        // 1 and goes back 7 days to 20240308, the eighth goes back 0 and gives 20240315. Days
        // without trading use up an index too.
        const time_t day = std::mktime(&end) - time_t(DayCount - StatementDayIndex) * 86400;
        // The caller's buffer must hold 16 bytes, the size of CurrentStatementDate.
        FormatDate(date, 16, day);
        struct tm local {};
        localtime_r(&day, &local);
        DATETIME when;
        when.SetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // The trade date and later days are left out, even if the range runs further.
        if (when >= TradeDate) {
            StatementDayIndex = 0;
            date[0] = 0;
            return;
        }
        if (GetWorkdayMgr().IsTradingDay(FindMarketIndex(kCalendarMarketKey), when)) return;
    }
}

void TTongJiDlg::LoadTradeDate()
{
    for (int i = 0; i < MARKET_ROOM; ++i) {
        const TMarketData* market = MarketTable[i];
        if (market && market->info.kind == 1) {
            // The first market of kind 1 decides. With none in the table, TradeDate keeps the day
            // it had.
            TradeDate.Assign(market->GetTradeDate());
            break;
        }
    }
    // NextStatementDate compares days, so the time of day must not take part.
    TradeDate.ClearTime();
}

void TTongJiDlg::ShowTradeReport()
{
    // A page that cannot be written has said so in its box; the run ends
    // the same way.
    BuildReport(Statements(), {StartDate, EndDate, TradeSystemKind()}, CppWebBrowser1);
}

void TTongJiDlg::WndProc(TMessage& message)
{
    if (message.Msg == StatementsCollected) {
        // The report is built from the tables, so they are cleared after it, and the button comes
        // back last.
        ShowTradeReport();
        Statements().ClearAfterReport();
        EndRun();
    } else if (message.Msg == StatementRequestFailed) {
        char* libraryText = reinterpret_cast<char*>(message.WParam);
        // Copied first, because the library's buffer is freed on the next line while the box still
        // needs the text.
        const std::string text = libraryText ? libraryText : "查询结算单失败，系统内存不足。";
        if (libraryText && TraderDll.TraderDllFree) TraderDll.TraderDllFree(libraryText);
        MessageBoxA(GetHandle(), text.c_str(), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        EndRun();
    }
    TForm::WndProc(message);
}

void InstallStatementDialogHooks(TradeEventHooks& h)
{
    h.statementDialogOpen = [] { return TongJiDlg != nullptr; };
    h.onSettlementInfo = [](int, const char* text) {
        if (TongJiDlg) TongJiDlg->OnSettlementInfo(text ? text : "");
    };
    // The text has one owner at a time: after a successful post WndProc frees it, otherwise it is
    // freed here.
    h.postStatementFailure = [](const char* text) {
        // The dialog hands the text back once it has shown it; a text that
        // cannot reach it goes back at once.
        if (TongJiDlg && TongJiDlg->HandleAllocated() &&
            PostMessageA(TongJiDlg->GetHandle(), StatementRequestFailed, WPARAM(text), 0))
            return;
        if (text && TraderDll.TraderDllFree) TraderDll.TraderDllFree(const_cast<char*>(text));
    };
}
