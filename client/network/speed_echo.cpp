// The speed echo of the server speed test: a few timed echoes on a client of
// its own, outside the request ring.
#include "normal_clnt.h"

#include "platform/files/profile.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// A UTC SYSTEMTIME in 100-nanosecond units since 1970.
int64_t Ticks100ns(const SYSTEMTIME& t)
{
    std::tm tm{};
    tm.tm_year = int(t.wYear) - 1900;
    tm.tm_mon = int(t.wMonth) - 1;
    tm.tm_mday = int(t.wDay);
    tm.tm_hour = int(t.wHour);
    tm.tm_min = int(t.wMinute);
    tm.tm_sec = int(t.wSecond);
    return (int64_t(timegm(&tm)) * 1000 + t.wMilliseconds) * 10000;
}

}  // namespace

int TNormalClnt::MeasureSpeed(const char* host, int port)
{
    if (!Create()) {
        SetError("网络初始化失败。");
        Close();
        return -1;
    }
    const int interval = int(GetPrivateProfileIntA("SpeedTest", "TestInterval", 1000, ".\\Server.ini"));
    if (ConnectServer(host, port, nullptr) != 0) {
        SetError("服务器连接失败。");
        Close();
        return -1;
    }
    const int exchanges = int(GetPrivateProfileIntA("SpeedTest", "SpeedTestCount", 5, ".\\Server.ini"));
    int64_t sum = 0;
    int done = 0;
    for (; done < exchanges; ++done) {
        NetRequest echo;
        echo.kind = kReqSpeedEcho;
        if (SendRequest(echo) < 0) break;
        if (!ReadFrameHead() || ReadFrameBody() < 0) break;
        if (head.type != kFrameSpeedEcho || bodyLength < 32) break;
        SYSTEMTIME sent{}, now{};
        std::memcpy(&sent, body, sizeof sent);
        GetSystemTime(&now);
        sum += Ticks100ns(now) - Ticks100ns(sent);
        for (int waited = 0; waited < interval && GetHandle() != INVALID_SOCKET; waited += 50) Sleep(50);
        if (GetHandle() == INVALID_SOCKET) {
            ++done;
            break;
        }
    }
    const bool complete = exchanges > 0 && done == exchanges;
    Close();
    if (!complete) return -1;
    // A server answering within the millisecond (loopback, the next room)
    // has still answered: 0 would read as "not tested" and show no result.
    return std::max(1, int(sum / exchanges / 10000));
}
