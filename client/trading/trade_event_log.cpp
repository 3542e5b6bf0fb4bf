/*
 * Writes trade events through the function slots of LoggerDll. Open obtains an integer handle, Log
 * and Logs pass it back with their events, and Close gives it up. One unowned pointer to the
 * registered account log is kept beside the class, so a registered log must be unregistered before
 * it is destroyed.
 */
#include "trade_event_log.h"

#include "network/logger_binding.h"

#include <cstdio>

const char* const kTradeLogErrorCaption = "错误";

bool TradeLoggingReady() { return LoadLoggerDll() == 1; }

namespace {
CTradeEventLog* accountLog = nullptr;
}

void SetAccountTradeLog(CTradeEventLog* log) { accountLog = log; }

CTradeEventLog* AccountTradeLog() { return accountLog; }

void WriteAccountTradeLog(int code, const char* text)
{
    if (accountLog) accountLog->Log(code, text);
}

CTradeEventLog::~CTradeEventLog() { Close(); }

bool CTradeEventLog::Open(const char* path, std::string* boxText, const char* shownPath)
{
    // An earlier handle is given back first; if opening then fails, the log stays closed.
    Close();
    // These failures leave the box text empty, unlike an error code from the library.
    if (!LoggerDll.Open || !path) {
        if (boxText) boxText->clear();
        return false;
    }
    int h = 0;
    int code = LoggerDll.Open(path, 1, &h);
    if (code == 0) {
        handle = h;
        open = true;
        return true;
    }
    if (boxText) {
        const char* why = LoggerDll.GetErrorMsg ? LoggerDll.GetErrorMsg(code) : nullptr;
        char text[1024];
        std::snprintf(text, sizeof text, "无法创建日志，%s。\n\n%s", why ? why : "", shownPath ? shownPath : path);
        *boxText = text;
    }
    return false;
}

void CTradeEventLog::Close()
{
    // The flag, not a handle of 0, marks the closed state, so a repeated Close does nothing.
    if (!open) return;
    if (LoggerDll.Close) LoggerDll.Close(handle);
    open = false;
    handle = 0;
}

void CTradeEventLog::Log(int code, const char* text)
{
    if (open && LoggerDll.Log) LoggerDll.Log(handle, code, text ? text : "", 0, 0);
}

void CTradeEventLog::Logs(int code, const char* first, const char* second)
{
    if (!open || !LoggerDll.Logs) return;
    const char* texts[2] = {first ? first : "", second ? second : ""};
    LoggerDll.Logs(handle, code, texts, 2, 0, 0);
}
