// Binding of the trade-log library "vmlogger.dll", loaded at run time. Trade
// events are written through it; the trading set-up binds it before it loads
// the trading library.
#pragma once

// The library's exports, as its callers pass them.
typedef int (*LoggerGetDllVersionFn)();
// path of the log file, mode (callers pass 1), where to store the log handle;
// 0 when opened, else an error code for GetErrorMsg.
typedef int (*LoggerOpenFn)(const char* path, int mode, int* handle);
typedef int (*LoggerCloseFn)(int handle);
typedef const char* (*LoggerGetErrorMsgFn)(int code);
typedef int (*LoggerLogFn)(int handle, int code, const char* text, int reserved1, int reserved2);
typedef int (*LoggerLogsFn)(int handle, int code, const char** texts, int count, int reserved1, int reserved2);

// The process-wide table of the bound entries; every entry is null until the
// library is bound, and all are null again after a failed binding.
struct LoggerDllTable {
    LoggerGetDllVersionFn GetDllVersion;
    LoggerOpenFn Open;
    LoggerCloseFn Close;
    LoggerGetErrorMsgFn GetErrorMsg;
    LoggerLogFn Log;
    LoggerLogsFn Logs;
};
extern LoggerDllTable LoggerDll;

// The library's name in the program folder.
extern const char* const kLoggerDllName;
// The only library version this system can drive.
constexpr int kLoggerDllVersion = 1;

// 1 when the library is bound (the table is complete), 0 otherwise. Shows
// nothing; the library stays loaded for the life of the process.
int LoadLoggerDll();
