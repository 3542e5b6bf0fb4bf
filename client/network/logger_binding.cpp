/*
 * Binds a run-time library into one shared function table. The module is found or loaded, its
 * version export is bound and called first, and the other entries follow only if the version
 * matches. A missing export or another version wipes the table through Refuse, so it is not left
 * half filled.
 */
#include "logger_binding.h"

#include "platform/system/library.h"

#include <cstring>

LoggerDllTable LoggerDll = {};
const char* const kLoggerDllName = "vmlogger.dll";

namespace {

template <class Fn>
bool Bind(HMODULE module, const char* name, Fn* slot)
{
    *slot = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return *slot != nullptr;
}

int Refuse()
{
    std::memset(&LoggerDll, 0, sizeof LoggerDll);
    return 0;
}

}  // namespace

int LoadLoggerDll()
{
    // A module already in the process is reused without raising its load count.
    HMODULE module = GetModuleHandleA(kLoggerDllName);
    if (!module) module = LoadLibraryA(kLoggerDllName);
    if (!module) return 0;

    if (!Bind(module, "GetDllVersion", &LoggerDll.GetDllVersion) || LoggerDll.GetDllVersion() != kLoggerDllVersion)
        return Refuse();
    bool complete = Bind(module, "Open", &LoggerDll.Open);
    complete = Bind(module, "Close", &LoggerDll.Close) && complete;
    complete = Bind(module, "GetErrorMsg", &LoggerDll.GetErrorMsg) && complete;
    complete = Bind(module, "Log", &LoggerDll.Log) && complete;
    complete = Bind(module, "Logs", &LoggerDll.Logs) && complete;
    if (!complete) return Refuse();
    return 1;
}
