// Stand-in for the trade-log library "vmlogger.dll" (vmlogger.so here): the
// exports the terminal binds, with the calls and results it expects. Each log
// is a text file; every record is one line:
//   <event code>|<text>[|<text>...]
// Built three times: version 1 (the one the terminal drives), version 2
// (refused), and version 1 without the "Logs" export (refused).
#include <cstdio>
#include <mutex>

#ifndef STANDIN_LOGGER_VERSION
#define STANDIN_LOGGER_VERSION 1
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxLogs = 16;
std::mutex lock;
std::FILE* logs[kMaxLogs + 1];  // handles 1..kMaxLogs

enum ErrorCode { kBadArguments = 1, kTooManyLogs = 2, kCannotCreate = 3 };

std::FILE* LogOf(int handle)
{
    return handle >= 1 && handle <= kMaxLogs ? logs[handle] : nullptr;
}

}  // namespace

EXPORT int GetDllVersion() { return STANDIN_LOGGER_VERSION; }

EXPORT int Open(const char* path, int mode, int* handle)
{
    if (!path || !*path || !handle || mode != 1) return kBadArguments;
    std::lock_guard<std::mutex> guard(lock);
    int free = 0;
    for (int h = 1; h <= kMaxLogs && !free; ++h)
        if (!logs[h]) free = h;
    if (!free) return kTooManyLogs;
    std::FILE* f = std::fopen(path, "ab");
    if (!f) return kCannotCreate;
    logs[free] = f;
    *handle = free;
    return 0;
}

EXPORT int Close(int handle)
{
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* f = LogOf(handle);
    if (!f) return -1;
    std::fclose(f);
    logs[handle] = nullptr;
    return 0;
}

EXPORT const char* GetErrorMsg(int code)
{
    switch (code) {
    case kBadArguments: return "参数错误";
    case kTooManyLogs: return "打开的日志过多";
    case kCannotCreate: return "无法创建文件";
    default: return "未知错误";
    }
}

EXPORT int Log(int handle, int code, const char* text, int, int)
{
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* f = LogOf(handle);
    if (!f) return -1;
    std::fprintf(f, "%d|%s\n", code, text ? text : "");
    std::fflush(f);
    return 0;
}

#ifndef STANDIN_LOGGER_WITHOUT_LOGS
EXPORT int Logs(int handle, int code, const char** texts, int count, int, int)
{
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* f = LogOf(handle);
    if (!f || count < 0 || (count > 0 && !texts)) return -1;
    std::fprintf(f, "%d", code);
    for (int i = 0; i < count; ++i) std::fprintf(f, "|%s", texts[i] ? texts[i] : "");
    std::fputc('\n', f);
    std::fflush(f);
    return 0;
}
#endif
