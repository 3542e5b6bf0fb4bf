/*
 * Compares the machine's clock and time zone with what the program needs, on a thread of its own,
 * and offers corrections through message boxes. ClockCheckThread first takes the zone bias, which
 * decides between the clock branch and the zone branch; both use QueryTimeServer for an offset and
 * NtpAdd plus SetClockFromNtp to apply it. Timestamps travel as 64-bit NtpTime values in UTC and
 * become calendar fields only at the system clock. The pending flag is shared with whoever polls
 * ClockQuestionPending, and the test server with its setter, under a lock. ApplySavedTimeZone has
 * to run before the thread starts, or a saved Yes would be asked again.
 */
#include "clock_check.h"

#include "configure_mgr.h"
#include "platform/system/sysclock.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/winmsg.h"
#include "platform/system/clock.h"
#include "platform/net/winsock.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo32Less1 = 4294967295.0;
constexpr uint32_t kSecondsPerDay = 86400;

// Days from 1900-01-01 to a Gregorian date (day 0 is 1900-01-01).
int64_t DaysFrom1900(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end of its year and needs no
    // special case. 1900-01-01 becomes year 1899: era 4, yoe 299, doy 306, doe 109513, and 4 *
    // 146097 + 109513 - 693901 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 693901;  // 693901: days from 0000-03-01 to 1900-01-01
}

// The Gregorian date of a day number (day 0 is 1900-01-01).
void DateOfDay(int64_t days, int* y, unsigned* m, unsigned* d)
{
    int64_t z = days + 693901;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far in the 400-year era before dividing by 365;
    // otherwise the last days of a leap cycle would land in the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0: doy 306 gives (1530 + 2) / 153 = 10, which is January, and the
    // day comes out as 1.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int(int64_t(yoe) + era * 400 + (*m <= 2));
}

const char kPublicTimeServer[] = "cn.pool.ntp.org";

constexpr uint8_t kSettingFile = 4;  // "Setting.ini"
const char kChoiceSection[] = "ClockCheck";
const char kChoiceKey[] = "ChinaZone";

std::atomic<bool> g_questionPending{false};

// The zone is settled: a user-interface loop waiting for it is woken.
void EndQuestion()
{
    // The exchange lets just the first call after a start post the wake-up, since the UTC+8 path
    // gets here twice: once by its own call and once through QuestionSettled.
    if (g_questionPending.exchange(false)) PostMessageA(nullptr, WM_NULL, 0, 0);
}

struct QuestionSettled {
    ~QuestionSettled() { EndQuestion(); }
};

// Guards host and port together, so the check can't pair a new host with an old port.
std::mutex g_serverLock;
std::string g_testHost;
uint16_t g_testPort = 0;

bool ShowQuestion(const char* text)
{
    return MessageBoxA(nullptr, text, "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
}

void ShowNotice(const char* text, const char* caption, UINT icon)
{
    MessageBoxA(nullptr, text, caption, MB_OK | icon | MB_TOPMOST);
}

}  // namespace

// ---- NtpTime ----

NtpTime NtpTime::FromSystemTime(const SYSTEMTIME& utc)
{
    int64_t days = DaysFrom1900(utc.wYear, utc.wMonth, utc.wDay);
    uint64_t seconds = uint64_t(((days * 24 + utc.wHour) * 60 + utc.wMinute) * 60 + utc.wSecond);
    // The cap keeps the fraction below 2^32. 1000 ms would give exactly 2^32, which the OR below
    // would mix into the seconds; 500 ms gives 2^31.
    uint64_t ms = utc.wMilliseconds > 999 ? 999 : utc.wMilliseconds;
    // The nearest whole number of 2^-32 s to the milliseconds.
    uint64_t fraction = ((ms << 32) + 500) / 1000;
    NtpTime t;
    t.value = (uint64_t(uint32_t(seconds)) << 32) | fraction;
    return t;
}

SYSTEMTIME NtpTime::ToSystemTime() const
{
    uint32_t s = Seconds();
    uint32_t days = s / kSecondsPerDay;
    int y;
    unsigned m, d;
    DateOfDay(days, &y, &m, &d);
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wDayOfWeek = WORD((days + 1) % 7);  // 1900-01-01 was a Monday
    st.wHour = WORD(s / 3600 % 24);
    st.wMinute = WORD(s / 60 % 60);
    st.wSecond = WORD(s % 60);
    // Fractions from 999.5 ms on would round to a 1000th millisecond, which no
    // calendar time has.
    double ms = double(Fraction()) * 1000.0 / kTwo32Less1 + 0.5;
    st.wMilliseconds = WORD(ms >= 999 ? 999 : unsigned(ms));
    return st;
}

NtpTime NtpTime::Now()
{
    SYSTEMTIME st;
    GetSystemClock().UtcNow(&st);
    return FromSystemTime(st);
}

NtpTime NtpTime::FromNetwork(const uint8_t* b)
{
    NtpTime t;
    for (int i = 0; i < 8; ++i) t.value = (t.value << 8) | b[i];
    return t;
}

void NtpTime::ToNetwork(uint8_t* b) const
{
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(value >> (56 - 8 * i));
}

double NtpDiff(NtpTime a, NtpTime b)
{
    // Subtracts as integers, larger minus smaller, and converts afterwards: a double's 53 bits
    // can't hold a whole 64-bit timestamp, so converting first would lose the low fraction bits.
    uint64_t d = a.value >= b.value ? a.value - b.value : b.value - a.value;
    double s = double(uint32_t(d >> 32)) + double(uint32_t(d)) / kTwo32Less1;
    return a.value < b.value ? -s : s;
}

NtpTime NtpAdd(NtpTime t, double seconds)
{
    // Infinity and NaN have no integer form, so the time is returned unmoved.
    if (!std::isfinite(seconds)) return t;
    double magnitude = std::fabs(seconds);
    // Differences of two timestamps stay below 2^32 s; more would only wrap.
    if (magnitude >= kTwo32) magnitude = std::fmod(magnitude, kTwo32);
    double whole = std::floor(magnitude);
    // Whole seconds go to the upper half and the rest to the lower. For -1.5 the amount is 1 s
    // plus 2147483647 units, taken off t below.
    uint64_t amount = (uint64_t(whole) << 32) + uint64_t((magnitude - whole) * kTwo32Less1);
    if (seconds >= 0) t.value += amount;
    else t.value -= amount;
    return t;
}

// ---- Replies ----

bool DecodeNtpReply(const uint8_t* data, int length, NtpTime sent, NtpServerResponse* out)
{
    // 48 bytes cover every field read below, the last being the transmit time at bytes 40 to 47.
    // `out` stays untouched unless the reply is accepted.
    if (!data || length < kNtpRequestSize) return false;
    int mode = data[0] & 0x07;
    int stratum = data[1];
    if (mode != 4 || stratum < 1 || stratum > 15) return false;
    NtpTime originate = NtpTime::FromNetwork(data + 24);
    NtpTime transmit = NtpTime::FromNetwork(data + 40);
    if (!(originate == sent) || transmit.value == 0) return false;
    out->originate = originate;
    out->receive = NtpTime::FromNetwork(data + 32);
    out->transmit = transmit;
    return true;
}

// ---- CNtpSocket ----

bool CNtpSocket::Create()
{
    // Creating again on the same object must not leak the earlier socket.
    Close();
    handle = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    return handle != INVALID_SOCKET;
}

bool CNtpSocket::Connect(const char* host, uint16_t port)
{
    if (!host) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    uint32_t address = WsInetAddr(host);
    if (address == WS_INADDR_NONE && !WsGetHostByName(host, &address)) return false;
    SOCKADDR_IN to{};
    to.sin_family = WS_AF_INET;
    to.sin_port = WsHtons(port);
    to.sin_addr.s_addr = address;
    // Connecting a datagram socket sends nothing; it fixes the peer, so Send and Receive need no
    // address.
    return WsConnect(handle, reinterpret_cast<const SOCKADDR*>(&to), sizeof to) == 0;
}

bool CNtpSocket::Send(const void* data, int length) { return WsSend(handle, data, length, 0) != SOCKET_ERROR; }

int CNtpSocket::Receive(void* buffer, int size) { return WsRecv(handle, buffer, size, 0); }

bool CNtpSocket::IsReadable(DWORD timeoutMs, bool* readable)
{
    // The wait takes an int, so longer times are capped rather than turned negative.
    int r = WsWaitReadable(handle, timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : int(timeoutMs));
    if (r == SOCKET_ERROR) return false;
    *readable = r > 0;
    return true;
}

void CNtpSocket::Close()
{
    if (handle == -1) return;
    int error = WSAGetLastError();  // a close keeps the error that led to it
    WsCloseSocket(handle);
    WSASetLastError(error);
    handle = -1;
}

// ---- The exchange ----

bool QueryTimeServer(DWORD timeoutMs, const char* host, NtpServerResponse* out, uint16_t port)
{
    CNtpSocket sock;
    if (!sock.Create() || !sock.Connect(host, port)) return false;

    uint8_t request[kNtpRequestSize] = {};
    request[0] = 0x1B;  // leap indicator 0, version 3, mode 3 (client)
    NtpTime sent = NtpTime::Now();
    // Goes into the transmit field. The server copies it to the originate field at byte 24, where
    // DecodeNtpReply compares it with `sent`, so the same value must be kept for both.
    sent.ToNetwork(request + 40);
    if (!sock.Send(request, sizeof request)) return false;

    DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps. Stray datagrams use up the
        // same budget: after 2000 ms of a 5000 ms limit, the next wait is at most 3000 ms.
        DWORD elapsed = GetTickCount() - start;
        bool readable = false;
        if (elapsed >= timeoutMs || !sock.IsReadable(timeoutMs - elapsed, &readable) || !readable) {
            WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        NtpServerResponse r;
        // Taken before the read and the decoding, so their time doesn't count as network delay.
        r.destination = NtpTime::Now();
        uint8_t reply[kNtpReplyBuffer] = {};
        int n = sock.Receive(reply, sizeof reply);
        if (n == SOCKET_ERROR) return false;
        if (!DecodeNtpReply(reply, n, sent, &r)) continue;  // not an answer to our request
        // Averaging cancels the travel time when both legs take equally long. Sent at 0 s,
        // received and answered at 301 s by the server's clock, back at 2 s: (301 + 299) / 2 =
        // 300.
        r.offset = (NtpDiff(r.receive, r.originate) + NtpDiff(r.transmit, r.destination)) / 2;
        *out = r;
        return true;
    }
}

bool SetClockFromNtp(NtpTime t) { return GetSystemClock().SetUtc(t.ToSystemTime()); }

bool SwitchToChinaTimeZone() { return GetSystemClock().SwitchZone("China Standard Time"); }

ZoneChoice SavedZoneChoice()
{
    // -1 stands for a missing key; it and numbers other than 0 and 1 read as not asked.
    switch (ConfigureMgr::Instance()->GetInt(kSettingFile, kChoiceSection, kChoiceKey, -1)) {
    case 1: return ZoneChoice::ChinaTime;
    case 0: return ZoneChoice::OwnZone;
    default: return ZoneChoice::NotAsked;
    }
}

void SaveZoneChoice(bool chinaTime)
{
    ConfigureMgr::Instance()->SetInt(kSettingFile, kChoiceSection, kChoiceKey, chinaTime ? 1 : 0);
}

void ApplySavedTimeZone()
{
    if (SavedZoneChoice() == ZoneChoice::ChinaTime) SwitchToChinaTimeZone();
}

// ---- The check ----

void SetTimeServerForTesting(const char* host, uint16_t port)
{
    std::lock_guard<std::mutex> lock(g_serverLock);
    g_testHost = host ? host : "";
    g_testPort = port;
}

bool ClockQuestionPending() { return g_questionPending.load(); }

DWORD ClockCheckThread(void*)
{
    // Declared first, so it is destroyed on every return and after the closing box; a waiting
    // login is released whichever way the check ends.
    QuestionSettled settled;
    std::string host;
    uint16_t port;
    {
        std::lock_guard<std::mutex> lock(g_serverLock);
        host = g_testHost.empty() ? kPublicTimeServer : g_testHost;
        port = g_testHost.empty() ? kNtpPort : g_testPort;
    }
    LONG bias = 0;
    if (!GetSystemClock().ZoneBias(&bias)) return 0;  // no zone to judge by

    NtpServerResponse response;
    if (bias == kChinaZoneBias) {
        EndQuestion();  // the zone is right; the clock question may come later
        if (!QueryTimeServer(kNtpWaitMs, host.c_str(), &response, port)) return 0;
        double error = std::fabs(response.offset);
        // 300 s is acted on, 299.9 s is not, and neither is 3600 s.
        if (error < kClockActFrom || error >= kClockActBelow) return 0;
        if (!ShowQuestion("系统时间误差大于5分钟，澄岚智析可能无法正常运行。是否自动调整？  ")) return 0;
        // Adds the offset to a fresh reading, because the question may have stood open for minutes
        // since the exchange.
        if (SetClockFromNtp(NtpAdd(NtpTime::Now(), response.offset)))
            ShowNotice("调整系统时间成功，请退出并重新运行澄岚智析。  ", "提示", MB_ICONINFORMATION);
        return 0;
    }

    // A No is not asked again; a Yes made start-up switch already, so the
    // zone is only offered when neither was given.
    if (SavedZoneChoice() == ZoneChoice::OwnZone) return 0;
    if (!ShowQuestion("时区设置为东8区（北京）时，澄岚智析才能正常运行。是否调整时区？  ")) {
        SaveZoneChoice(false);
        return 0;
    }
    // A failed switch saves nothing, so the next start can ask again.
    if (!SwitchToChinaTimeZone()) {
        ShowNotice("调整时区失败，澄岚智析可能无法正常运行。  ", "警告", MB_ICONWARNING);
        return 0;
    }
    SaveZoneChoice(true);
    // Unlike the UTC+8 branch, this applies an offset of any size and asks no second question.
    // Timestamps are UTC, so the zone switch doesn't affect it.
    if (QueryTimeServer(kNtpWaitMs, host.c_str(), &response, port))
        SetClockFromNtp(NtpAdd(NtpTime::Now(), response.offset));
    // The zone switched is the program's own, and at once: no restart.
    ShowNotice("调整时区成功：澄岚智析已按东8区（北京）时间运行，无需重新启动。  ", "提示", MB_ICONINFORMATION);
    return 0;
}

void StartClockCheckThread()
{
    // Set before the thread exists: a quick check could otherwise clear the flag first, and
    // setting it afterwards would leave it pending for good.
    g_questionPending = true;
    try {
        std::thread(ClockCheckThread, nullptr).detach();
    } catch (...) {
        // No thread: start-up goes on without the check.
        g_questionPending = false;
    }
}
