// The trading and account report dialog ("交易及账户报告"): walks the trading
// days of a range, takes each day's settlement statement from the account's
// statement cache or asks the trading library for it, parses it into the
// statement tables and, with all days in, shows the report.
#pragma once
#include "marketdata/date_time.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/vcl.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Posted to the dialog: every day of the range is in (no parameters).
constexpr UINT StatementsCollected = WM_USER + 2500;
// Posted to the dialog: a statement request failed; wParam the library's
// text (handed back with TraderDllFree) or 0.
constexpr UINT StatementRequestFailed = WM_USER + 2501;

class TTongJiDlg : public TForm {
public:
    explicit TTongJiDlg(TComponent* owner);
    ~TTongJiDlg() override;

    // The trade panel's entry: shows the dialog modally, with TongJiDlg
    // pointing at it meanwhile.
    static void ShowStatementReport(TComponent* owner);

    void XPRadioButton2Click(TObject* sender);
    void XPRadioButton3Click(TObject* sender);
    void XPRadioButton4Click(TObject* sender);
    // 生成报告: starts a run.
    void XPButton1Click(TObject* sender);
    // A day's statement: the path of its text file, or a text of the
    // library saying it is not published ("未发布") or not generated
    // ("未生成"). Returns the result of the request it made for the next
    // day, else 0.
    int OnSettlementInfo(const char* path);
    // Replaces the date by the next trading day of the range, or by an
    // empty text when the range is done.
    void NextStatementDate(char* date);
    void LoadTradeDate();

    TPanel* Panel1;
    TLabel* Label1;
    TXPRadioButton* XPRadioButton2;
    TXPRadioButton* XPRadioButton3;
    TXPRadioButton* XPRadioButton4;
    TDateTimePicker* DateTimePicker1;
    TLabel* Label3;
    TDateTimePicker* DateTimePicker2;
    TXPButton* XPButton1;
    TCppWebBrowser* CppWebBrowser1;

    char EndDate[16] = {};
    char StartDate[16] = {};
    int32_t RangeMode = 2;  // 2 last week, 3 last month, 4 the two pickers
    int32_t DayCount = 0;
    DATETIME TradeDate;

    // The clock the ranges are counted from (a test fixes it).
    std::function<time_t()> clock = [] { return std::time(nullptr); };

protected:
    void WndProc(TMessage& message) override;
    // The report of the tables the run filled, shown in the browser.
    virtual void ShowTradeReport();

private:
    // Back to idle: the button enabled with its caption.
    void EndRun();
    // The cache file of a day, or "" when the account cannot name a folder.
    std::string CacheFile(const char* date) const;
    // Requests the day from the library; a refusal ends the run.
    int RequestDay(const char* date);
    std::string account;
    // Whether this run told the user of a cache file it could not write.
    bool cacheFailureTold = false;
};

// The open dialog, null when none.
extern TTongJiDlg* TongJiDlg;
// The day (yyyymmdd) whose statement is being handled; empty when none.
extern char CurrentStatementDate[16];
// How many days of the range the date walk has stepped over.
extern int32_t StatementDayIndex;

// The trade panel's statement events go to the open dialog.
struct TradeEventHooks;
void InstallStatementDialogHooks(TradeEventHooks& hooks);

// The working file a cached statement is expanded into before it is parsed.
constexpr const char* kStatementWorkingFile = "temp";
