// The account's daily trade event log: opening, purging, the two writes,
// and the records composed here (disk space, quote snapshot, settings), and
// the trade-record page that shows the trading library's record texts.
#include "trading/trade_panel.h"

#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/file_helpers.h"
#include "foundation/packed_time.h"
#include "foundation/startup_env.h"
#include "foundation/string_helpers.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "platform/files/path.h"
#include "platform/system/process.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xptabcontrol.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Keeps one event log per account and day under the user folder. OpenTradeLog builds the file name
// from account and date, the two write methods pass a code and text to TradeLog, and the record
// methods compose "|"-separated fields that go out through WriteTradeLog. TradeLog is one shared
// object, so opening first closes the log that was open before. Opening, purging and the record
// page each test the account with PlainAccountName before they touch its folder. The record page
// reads text files from the same tradelog folder into XPMemo2.
void ErrorBox(const char* why, const std::string& path)
{
    char text[1024];
    std::snprintf(text, sizeof text, "无法创建日志，%s。\n\n%s", why, path.c_str());
    MessageBoxA(nullptr, text, kTradeLogErrorCaption, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The calendar date of a yyyymmdd number; false when it names none.
bool DateOf(int32_t v, CTime64& out)
{
    // Splits by decimal places: 20240315 gives year 2024, month 3, day 15. On false, out is left
    // as the caller had it.
    const int32_t year = v / 10000, month = (v % 10000) / 100, day = v % 100;
    if (v <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || year > 4095) return false;
    out = CTime64(short(year), uint8_t(month), uint8_t(day));
    return true;
}

// Quote values count thousandths, so a value of 12345 that ValidQuoteValue passes unchanged
// becomes 12.345.
double Price(int32_t quoteValue) { return ValidQuoteValue(quoteValue) * 0.001; }

}  // namespace

// Puts nothing between UserFolder and the account, so UserFolder has to end in a separator. The
// account is not tested here; callers do that before using the path on files.
std::string TTradePanel::AccountFolder(const char* account) const
{
    return std::string(UserFolder) + account + "\\";
}

// Closing comes first, so after a false return no earlier day's or account's log is still being
// written.
bool TTradePanel::OpenTradeLog(const char* account, int32_t date)
{
    CloseTradeLog();
    const std::string folder = AccountFolder(account ? account : "");
    char file[32];
    std::snprintf(file, sizeof file, "tradelog\\%i.phl", int(date));
    const std::string path = folder + file;
    // Only a plain name may become a folder: anything else could reach
    // outside the user folder.
    if (!PlainAccountName(account)) {
        ErrorBox("客户号不能用作文件夹名", path);
        return false;
    }
    // The account folder has to exist before its tradelog subfolder.
    MakeDirs(folder.c_str());
    MakeDirs((folder + "tradelog\\").c_str());
    std::string box;
    // A failed open may fill box with a finished message; an empty box selects the general text
    // instead.
    if (TradeLog.Open(NativePath(path).c_str(), &box, path.c_str())) return true;
    if (box.empty()) ErrorBox("日志库不可用", path);
    else MessageBoxA(nullptr, box.c_str(), kTradeLogErrorCaption, MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}

void TTradePanel::CloseTradeLog() { TradeLog.Close(); }

// Removes the logs of the logged-in investor that are more than 30 days older than date
// (yyyymmdd). With an unusable account or date it deletes nothing.
void TTradePanel::PurgeOldTradeLogs(int32_t date)
{
    char account[16] = {};
    TradeLibrary().GetInvestor(nullptr, account, nullptr);
    account[sizeof account - 1] = 0;
    CTime64 day;
    if (!PlainAccountName(account) || !DateOf(date, day)) return;
    namespace fs = std::filesystem;
    // With an error code the iterator's constructor does not throw for a missing folder; it yields
    // the end, and the loop does not run.
    std::error_code ec;
    for (const fs::directory_entry& e :
         fs::directory_iterator(NativePath(AccountFolder(account) + "tradelog\\"), ec)) {
        const std::string name = e.path().filename().string();
        // The length test keeps the position given to compare valid for names shorter than four
        // characters. Folders and files with other endings are left alone.
        if (e.is_directory(ec) || name.size() < 4 || name.compare(name.size() - 4, 4, ".phl") != 0) continue;
        int32_t v = 0;
        // Reads leading digits only. The bound on v stops the loop before the next step could
        // overflow: the largest result is 99999999 * 10 + 9, which fits 32 bits, and DateOf then
        // rejects it by its year.
        for (size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9' && v < 100000000; ++i)
            v = v * 10 + (name[i] - '0');
        CTime64 kept;
        bool old = true;  // a name that is no date goes
        if (DateOf(v, kept)) {
            // A log of 20240101 moves on to 20240131, so it is kept on that day and removed from
            // 20240201.
            for (int i = 0; i < 30; ++i) kept.NextDay();
            old = kept.value < day.value;
        }
        if (old) fs::remove(e.path(), ec);  // a file that cannot go stays
    }
}

void TTradePanel::WriteTradeLog(int code, const char* text) { TradeLog.Log(code, text); }

void TTradePanel::WriteTradeLogTexts(int code, const char* text1, const char* text2)
{
    TradeLog.Logs(code, text1, text2);
}

// Writes no record when the free space cannot be read.
void TTradePanel::LogDiskFree()
{
    uint64_t bytes = 0;
    if (!GetDiskFreeSpaceExA(NativePath(UserFolder).c_str(), &bytes)) return;
    // The "drive" is the user folder's first character ('/' for a path
    // from the root).
    char text[64];
    // Whole mebibytes, rounded down: 5368709120 bytes are written as 5120M.
    std::snprintf(text, sizeof text, "1|%c:|%iM", UserFolder[0], int32_t(bytes / 1048576));
    WriteTradeLog(3001, text);
}

// The version is packed in decimal: 70512345 splits into 7, 51 and 2345 and is written as
// "0|7.51.2345".
void TTradePanel::LogProgramVersion()
{
    const uint32_t v = ProgramVersion;
    char text[48];
    std::snprintf(text, sizeof text, "0|%u.%u.%u", v / 10000000, (v % 10000000) / 10000, v % 10000);
    WriteTradeLog(3002, text);
}

// The caller's buffer must hold at least 512 bytes, and the composed record is still in it after
// the call. A null code gives an empty first field.
void TTradePanel::LogQuoteSnapshot(const char* code, const STKREAL& q, const TICKSNAPSHOT& ticks, char* buffer)
{
    // Newest tick first: its last price, bid 1 and ask 1.
    double t[15];
    // Tick i fills t[3i] to t[3i+2], so the record lists the ticks one after another, each as
    // last, bid, ask.
    for (int i = 0; i < 5; ++i) {
        t[3 * i] = Price(ticks.last[i]);
        t[3 * i + 1] = Price(ticks.bid[i]);
        t[3 * i + 2] = Price(ticks.ask[i]);
    }
    std::snprintf(buffer, 512,
                  "%s|%.3f|%.3f|%d|%.3f|%d|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f",
                  code ? code : "", Price(q.last), Price(q.bids[0].price), int(q.bids[0].volume),
                  Price(q.asks[0].price), int(q.asks[0].volume), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8],
                  t[9], t[10], t[11], t[12], t[13], t[14]);
    WriteTradeLog(3003, buffer);
}

// Fields are known by position alone. The constant zeros hold places, so the format and the
// arguments must change together; OrderHedgeFlag is the one written as a character. TimeOutS and
// ReInputOrderS appear twice, after the L values and again after the P values.
void TTradePanel::LogTradeSettings()
{
    const TTradeSettings& s = TradeSettings;
    char text[512];
    std::snprintf(text, sizeof text,
                  "%i|%i|%i|%i|%i|%i|%i|%i|%i|%c|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|"
                  "%i|",
                  int(s.ExpressOrder), int(s.DirectCancelOrder), int(s.ResetToNow), int(s.ResetToOpen), 0,
                  int(s.Autopending1 != 0), 0, int(s.DefaultPrice), int(s.AutoAdjustPrice), s.OrderHedgeFlag, 0,
                  int(s.PriceOffset), int(s.TimeOut), int(s.ReInputOrder), 0, int(s.StopTriggerMethodL),
                  int(s.StopTrigger), int(s.StopLPrice), 0, int(s.TimeOutS), int(s.ReInputOrderS), 0,
                  int(s.StopTriggerMethodP), int(s.StopTriggerP), int(s.StopPPrice), 0, int(s.TimeOutS),
                  int(s.ReInputOrderS), 0, int(s.StopExpiredDefault), 0, 0, 0, 0);
    WriteTradeLog(3004, text);
}

// The memo is cleared before anything can return, so a bad account or a missing file leaves an
// empty page, not the previous tab's text.
void TTradePanel::XPTabControl5Change(TObject*)
{
    XPMemo2->Lines->Clear();
    if (XPMemo2->HandleAllocated() && XPMemo2->Visible) XPMemo2->SetFocus();
    const TradeLibraryCalls& lib = TradeLibrary();
    char day[16] = {}, account[16] = {};
    lib.GetTradeDate(day);
    lib.GetInvestor(nullptr, account, nullptr);
    // Both buffers are terminated by hand, so a call that fills one completely cannot make the
    // string reads below run past it.
    day[sizeof day - 1] = 0;
    account[sizeof account - 1] = 0;
    if (!PlainAccountName(account)) return;
    const int tab = XPTabControl5->TabIndex;
    std::string path = AccountFolder(account) + "tradelog\\" + day;
    // Tab 0 reads "traderec.txt", tab 1 "tradere0.txt", tab 2 "tradere1.txt", each with the trade
    // date directly in front of the name.
    if (tab <= 0) path += "traderec.txt";
    else path += std::string("tradere") + char('0' + tab - 1) + ".txt";
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return;  // the trading library may keep no record texts
    std::ostringstream text;
    text << in.rdbuf();
    XPMemo2->Lines->SetText(AnsiString(text.str().c_str()));
    XPMemo2->Lines->Add("");
}

void TTradePanel::XPTabControl5Resize(TObject*)
{
    // Keeps the memo's top left corner and leaves 14 pixels of the tab control's width and 36 of
    // its height for the border and tabs.
    XPMemo2->SetBounds(XPMemo2->Left, XPMemo2->Top, XPTabControl5->Width - 14, XPTabControl5->Height - 36);
}
