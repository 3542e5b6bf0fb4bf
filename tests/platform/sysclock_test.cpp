// The system clock interface (zone bias from the session's zone, a clock
// that is never set, a zone switched for the program alone), the readiness
// wait of sockets, and message boxes asked for by a worker thread.
#include "platform/windows/app.h"
#include "platform/system/clock.h"
#include "platform/system/sysclock.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "platform/net/winsock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Sets TZ for the test and puts the old value back.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (had) ::setenv("TZ", saved.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had = false;
    std::string saved;
};

// The real clock, whatever the test main put in place.
struct RealClockScope {
    RealClockScope() : previous(SetSystemClock(nullptr)) {}
    ~RealClockScope() { SetSystemClock(previous); }
    SystemClock* previous;
};

}  // namespace

TEST(SystemClock, ZoneBiasIsTheStandardOffsetOfTheSessionsZone)
{
    RealClockScope real;
    struct Case {
        const char* tz;
        LONG bias;
    } cases[] = {
        {"CST-8", -480},                     // UTC+8 without daylight saving time
        {"JST-9", -540},                     // UTC+9
        {"UTC0", 0},
        {"EST5EDT,M3.2.0,M11.1.0", 300},     // daylight saving time is not part of the bias
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600},  // nor on the southern hemisphere
        {"IST-5:30", -330},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.tz);
        LONG bias = 12345;
        ASSERT_TRUE(GetSystemClock().ZoneBias(&bias)) << c.tz;
        EXPECT_EQ(bias, c.bias) << c.tz;
    }
}

TEST(SystemClock, TheRealClockIsNeverSet)
{
    RealClockScope real;
    SYSTEMTIME before;
    GetSystemClock().UtcNow(&before);
    SYSTEMTIME past{2001, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_FALSE(GetSystemClock().SetUtc(past));
    SYSTEMTIME after;
    GetSystemClock().UtcNow(&after);
    EXPECT_GE(after.wYear, before.wYear);
    EXPECT_GT(after.wYear, 2001);
}

namespace {
// Local time less UTC in minutes, read through the clock functions.
int LocalMinusUtcMinutes()
{
    for (;;) {
        SYSTEMTIME utc, local, again;
        GetSystemTime(&utc);
        GetLocalTime(&local);
        GetSystemTime(&again);
        if (again.wMinute != utc.wMinute) continue;  // a minute turned between the reads
        tm u{}, l{};
        u.tm_year = utc.wYear - 1900, u.tm_mon = utc.wMonth - 1, u.tm_mday = utc.wDay;
        u.tm_hour = utc.wHour, u.tm_min = utc.wMinute;
        l.tm_year = local.wYear - 1900, l.tm_mon = local.wMonth - 1, l.tm_mday = local.wDay;
        l.tm_hour = local.wHour, l.tm_min = local.wMinute;
        return int((::timegm(&l) - ::timegm(&u)) / 60);
    }
}
}  // namespace

TEST(SystemClock, AZoneSwitchChangesTheProgramsLocalTimeAtOnce)
{
    RealClockScope real;
    for (const char* start : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9"}) {
        ZoneScope zone(start);
        LONG before = 0;
        ASSERT_TRUE(GetSystemClock().ZoneBias(&before));
        // A zone the clock does not know changes nothing.
        EXPECT_FALSE(GetSystemClock().SwitchZone("Atlantis Standard Time")) << start;
        EXPECT_FALSE(GetSystemClock().SwitchZone(nullptr)) << start;
        LONG bias = 0;
        ASSERT_TRUE(GetSystemClock().ZoneBias(&bias));
        EXPECT_EQ(bias, before) << start;

        ASSERT_TRUE(GetSystemClock().SwitchZone("China Standard Time")) << start;
        ASSERT_TRUE(GetSystemClock().ZoneBias(&bias));
        EXPECT_EQ(bias, -480) << start;
        EXPECT_EQ(LocalMinusUtcMinutes(), 480) << start;  // no daylight saving time either
        // Another thread reads the same zone.
        int seen = 0;
        std::thread([&] { seen = LocalMinusUtcMinutes(); }).join();
        EXPECT_EQ(seen, 480) << start;
    }
}

TEST(SystemClock, UtcNowFollowsTheUtcTimeSource)
{
    RealClockScope real;
    SetUtcTimeSource([](SYSTEMTIME* st) { *st = SYSTEMTIME{2030, 6, 0, 9, 10, 11, 12, 13}; });
    SYSTEMTIME st;
    GetSystemClock().UtcNow(&st);
    SetUtcTimeSource(nullptr);
    EXPECT_EQ(st.wYear, 2030);
    EXPECT_EQ(st.wHour, 10);
    EXPECT_EQ(st.wMilliseconds, 13);
}

TEST(SystemClock, ATestClockStandsInAndIsPutBack)
{
    struct Fixed : SystemClock {
        bool ZoneBias(LONG* m) override { return *m = -540, true; }
        void UtcNow(SYSTEMTIME* out) override { *out = SYSTEMTIME{2020, 1, 3, 2, 0, 0, 0, 0}; }
        bool SetUtc(const SYSTEMTIME&) override { return true; }
        bool SwitchZone(const char*) override { return true; }
    } fixed;
    SystemClock* before = &GetSystemClock();
    SystemClock* previous = SetSystemClock(&fixed);
    EXPECT_EQ(previous, before);
    LONG bias = 0;
    EXPECT_TRUE(GetSystemClock().ZoneBias(&bias));
    EXPECT_EQ(bias, -540);
    EXPECT_TRUE(GetSystemClock().SetUtc(SYSTEMTIME{}));
    EXPECT_EQ(SetSystemClock(previous), &fixed);
    EXPECT_EQ(&GetSystemClock(), before);
}

namespace {
class WaitReadable : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        receiver = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        sender = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        ASSERT_NE(receiver, INVALID_SOCKET);
        SOCKADDR_IN a{};
        a.sin_family = WS_AF_INET;
        a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
        ASSERT_EQ(WsBind(receiver, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
        int n = sizeof a;
        ASSERT_EQ(WsGetSockName(receiver, reinterpret_cast<SOCKADDR*>(&a), &n), 0);
        ASSERT_EQ(WsConnect(sender, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
    }
    void TearDown() override
    {
        if (receiver != INVALID_SOCKET) WsCloseSocket(receiver);
        WsCloseSocket(sender);
        WSACleanup();
    }
    SOCKET receiver = INVALID_SOCKET, sender = INVALID_SOCKET;
};
}  // namespace

TEST_F(WaitReadable, TimesOutThenSeesADatagramWithoutTakingIt)
{
    DWORD start = GetTickCount();
    EXPECT_EQ(WsWaitReadable(receiver, 120), 0);
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 110u);
    EXPECT_LT(waited, DWORD(testing_support::kFaultOnlyMs));  // only a wait that ignores its time gets here
    EXPECT_EQ(WsWaitReadable(receiver, 0), 0);

    ASSERT_EQ(WsSend(sender, "abc", 3, 0), 3);
    EXPECT_EQ(WsWaitReadable(receiver, testing_support::kFaultOnlyMs), 1);
    EXPECT_EQ(WsWaitReadable(receiver, 0), 1);  // still there: the wait took nothing
    char b[8];
    EXPECT_EQ(WsRecv(receiver, b, sizeof b, 0), 3);
    EXPECT_EQ(WsWaitReadable(receiver, 0), 0);
}

namespace {
// Whether the thread is blocked in a wait for descriptors, as Linux tells:
// /proc's line for it opens with the number of the system call it is in
// ("running" when it is in none).
bool WaitingOnDescriptors(pid_t tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    if (!(f >> call)) return false;
    for (long wait : {long(SYS_ppoll), long(SYS_pselect6), long(SYS_epoll_pwait)})
        if (call == wait) return true;
#ifdef SYS_poll  // newer ports have only the forms above
    if (call == SYS_poll || call == SYS_select || call == SYS_epoll_wait) return true;
#endif
    return false;
}

// Until the condition holds or a minute is up; returns the condition.
template <typename F>
bool WaitFor(F condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::kFaultOnlyMs);
    while (!condition() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}
}  // namespace

TEST_F(WaitReadable, ACloseFromAnotherThreadEndsTheWait)
{
    if (!std::ifstream("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/syscall"))
        GTEST_SKIP() << "needs /proc to tell when the waiter is blocked";
    // The wait runs on a worker, and the socket is closed only once the
    // worker is blocked in it: a close before the wait has taken the socket
    // rightly gives WSAENOTSOCK instead. The worker's state is its own, so a
    // wait that never ends can be left behind.
    struct Waiter {
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        int result = 0, error = 0;
    };
    auto w = std::make_shared<Waiter>();
    std::thread worker([w, s = receiver] {
        w->tid = pid_t(::syscall(SYS_gettid));
        w->result = WsWaitReadable(s, -1);
        w->error = WSAGetLastError();
        w->done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return w->done || (w->tid != 0 && WaitingOnDescriptors(w->tid)); }));
    EXPECT_FALSE(w->done) << "the wait without limit ended by itself";
    EXPECT_EQ(WsCloseSocket(receiver), 0);
    receiver = INVALID_SOCKET;
    if (!WaitFor([&] { return w->done.load(); })) {
        worker.detach();
        FAIL() << "the close did not end the wait";
    }
    worker.join();
    EXPECT_EQ(w->result, SOCKET_ERROR);
    EXPECT_EQ(w->error, WSAEINTR);
    EXPECT_EQ(WsWaitReadable(12345678, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(ThreadBox, AWorkersBoxIsAnsweredOnTheUserInterfaceThread)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(InitApplication(&argc, argv));
    std::atomic<bool> onUi{false};
    std::string text, caption;
    UINT flags = 0;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        onUi = IsUserInterfaceThread() != FALSE;
        text = c.text;
        caption = c.caption;
        flags = c.flags;
        return IDYES;
    });
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MessageBoxA(nullptr, "question", "title", MB_YESNO | MB_TOPMOST); });
    bool answered = wintest::RunUntil([](void* a) { return static_cast<std::atomic<int>*>(a)->load() != -1; },
                                      &answer, 5000);
    worker.join();
    testing_support::FailOnMessageBox();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(onUi);
    EXPECT_EQ(text, "question");
    EXPECT_EQ(caption, "title");
    EXPECT_EQ(flags, MB_YESNO | MB_TOPMOST);
}
