// The trade-event log of an account, written through the trade-log library,
// and the check that the trading set-up makes before it loads the trading
// library.
#pragma once
#include <string>

// True when the trade-log library is bound, so the trading library may be
// loaded; the trading set-up loads it only then.
bool TradeLoggingReady();

// Caption of the box that reports a log that cannot be opened.
extern const char* const kTradeLogErrorCaption;

class CTradeEventLog {
public:
    CTradeEventLog() = default;
    ~CTradeEventLog();
    CTradeEventLog(const CTradeEventLog&) = delete;
    CTradeEventLog& operator=(const CTradeEventLog&) = delete;

    // Opens (or continues) the log file at path. On failure fills boxText
    // with the text to show, captioned kTradeLogErrorCaption: the library's
    // description of the error and the path (shownPath when given: the
    // path as the user knows it).
    bool Open(const char* path, std::string* boxText, const char* shownPath = nullptr);
    void Close();
    bool IsOpen() const { return open; }

    // One event with one text, and one event with two texts.
    void Log(int code, const char* text);
    void Logs(int code, const char* first, const char* second);

private:
    int handle = 0;
    bool open = false;
};

// The log of the logged-in account that the book keeping and the automatic
// orders write to: the trade panel's, registered while the panel exists.
// Writing while none is registered (or it is closed) writes nothing.
void SetAccountTradeLog(CTradeEventLog* log);
CTradeEventLog* AccountTradeLog();
void WriteAccountTradeLog(int code, const char* text);
