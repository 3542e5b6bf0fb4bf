// The start-up clock check against an SNTP server of the test's own on the
// loopback address, with a clock and zone of the test's own in place of the
// system's, in a program tree of its own (the answer to the zone question is
// kept in the user's settings).
#include "foundation/clock_check.h"
#include "foundation/user_folder.h"
#include "platform/windows/app.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/system/sysclock.h"
#include "platform/testing.h"
#include "platform/net/winsock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::Readable;

namespace {

uint64_t Wire64(const uint8_t* b)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
    return v;
}

void PutWire64(uint8_t* b, uint64_t v)
{
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (56 - 8 * i));
}

// An SNTP server on 127.0.0.1: answers each request with a server clock that
// is `offsetSeconds` (whole seconds) ahead of the client's transmit time.
class FakeSntpServer {
public:
    struct Reply {
        int64_t offsetSeconds = 0;
        uint8_t mode = 4;
        uint8_t stratum = 2;
        bool wrongOriginate = false;
        bool zeroTransmit = false;
        int delayMs = 0;
    };

    explicit FakeSntpServer(std::initializer_list<Reply> replies) : replies(replies)
    {
        sock = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        SOCKADDR_IN a{};
        a.sin_family = WS_AF_INET;
        a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
        WsBind(sock, reinterpret_cast<SOCKADDR*>(&a), sizeof a);
        int n = sizeof a;
        WsGetSockName(sock, reinterpret_cast<SOCKADDR*>(&a), &n);
        port = WsNtohs(a.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    ~FakeSntpServer()
    {
        WsCloseSocket(sock);  // ends the blocked receive
        worker.join();
    }

    uint16_t port = 0;
    std::atomic<int> requests{0};
    std::vector<uint8_t> lastRequest;

private:
    void Serve()
    {
        for (;;) {
            uint8_t req[68];
            SOCKADDR_IN from{};
            int fromLength = sizeof from;
            int n = WsRecvFrom(sock, req, sizeof req, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength);
            if (n == SOCKET_ERROR) return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                lastRequest.assign(req, req + n);
            }
            ++requests;
            if (n < 48) continue;
            uint64_t t1 = Wire64(req + 40);
            for (const Reply& r : replies) {
                if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
                uint8_t out[48] = {};
                out[0] = uint8_t(0x18 | r.mode);  // version 3
                out[1] = r.stratum;
                uint64_t server = t1 + (uint64_t(r.offsetSeconds) << 32);  // wraps for negative offsets
                PutWire64(out + 24, r.wrongOriginate ? t1 + 1 : t1);
                PutWire64(out + 32, server);
                PutWire64(out + 40, r.zeroTransmit ? 0 : server);
                WsSendTo(sock, out, sizeof out, 0, reinterpret_cast<SOCKADDR*>(&from), fromLength);
            }
        }
    }

    std::vector<Reply> replies;
    SOCKET sock = INVALID_SOCKET;
    std::thread worker;
    std::mutex mutex;
};

// A clock in a zone of the test's choice, stopped or a fixed time behind the
// machine's; records what is set.
class FakeClock : public SystemClock {
public:
    bool ZoneBias(LONG* minutes) override
    {
        if (onZoneBias) onZoneBias();
        *minutes = bias;
        return true;
    }
    void UtcNow(SYSTEMTIME* out) override
    {
        if (!followsReal) {
            *out = now;
            return;
        }
        SYSTEMTIME real;
        GetSystemTime(&real);
        *out = NtpAdd(NtpTime::FromSystemTime(real), -secondsBehind).ToSystemTime();
    }
    bool SetUtc(const SYSTEMTIME& utc) override
    {
        setTo.push_back(utc);
        return setSucceeds;
    }
    bool SwitchZone(const char* name) override
    {
        switchedTo.push_back(name);
        return switchSucceeds;
    }

    LONG bias = -480;
    SYSTEMTIME now{2026, 3, 2, 10, 2, 0, 0, 250};
    // Instead of `now`: the machine's clock less secondsBehind, at each reading.
    bool followsReal = false;
    double secondsBehind = 0;
    std::function<void()> onZoneBias;  // run first whenever the zone is read
    bool setSucceeds = true;
    bool switchSucceeds = true;
    std::vector<SYSTEMTIME> setTo;
    std::vector<std::string> switchedTo;
};

// A port on 127.0.0.1 where nobody listens.
uint16_t DeadPort()
{
    SOCKET s = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
    WsBind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a);
    int n = sizeof a;
    WsGetSockName(s, reinterpret_cast<SOCKADDR*>(&a), &n);
    WsCloseSocket(s);
    return WsNtohs(a.sin_port);
}

const char kClockQuestion[] = "系统时间误差大于5分钟，澄岚智析可能无法正常运行。是否自动调整？  ";
const char kClockDone[] = "调整系统时间成功，请退出并重新运行澄岚智析。  ";
const char kZoneQuestion[] = "时区设置为东8区（北京）时，澄岚智析才能正常运行。是否调整时区？  ";
const char kZoneFailed[] = "调整时区失败，澄岚智析可能无法正常运行。  ";
const char kZoneDone[] = "调整时区成功：澄岚智析已按东8区（北京）时间运行，无需重新启动。  ";

class ClockCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        // Boxes are shown by the user-interface thread; the test's thread is it.
        int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(InitApplication(&argc, argv));
        savedUser = UserFolder;
        SetUserFolder("..\\user");
        previous = SetSystemClock(&clock);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            std::lock_guard<std::mutex> lock(boxLock);
            boxes.push_back(c);
            return (c.flags & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
    }
    void TearDown() override
    {
        testing_support::FailOnMessageBox();
        SetTimeServerForTesting(nullptr, 0);
        SetSystemClock(previous);
        SetUserFolder(savedUser.c_str());
        WSACleanup();
    }
    void RunCheck(uint16_t port)
    {
        SetTimeServerForTesting("127.0.0.1", port);
        EXPECT_EQ(ClockCheckThread(nullptr), 0u);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(boxLock);
        std::vector<std::string> t;
        for (const auto& b : boxes) t.push_back(b.text);
        return t;
    }

public:
    testing_support::TempTree tree;
    std::string savedUser;
    FakeClock clock;
    SystemClock* previous = nullptr;
    std::mutex boxLock;
    std::vector<MessageBoxCall> boxes;
    int answer = IDNO;
};

}  // namespace

// ---- NtpTime ----

TEST(NtpTime, EpochsAndFractions)
{
    EXPECT_EQ(NtpTime::FromSystemTime(SYSTEMTIME{1900, 1, 1, 1, 0, 0, 0, 0}).value, 0u);
    NtpTime unix0 = NtpTime::FromSystemTime(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
    EXPECT_EQ(unix0.Seconds(), 2208988800u);
    EXPECT_EQ(unix0.Fraction(), 0u);
    struct {
        WORD ms;
        uint32_t fraction;
    } fractions[] = {{1, 4294967u}, {500, 2147483648u}, {999, 4290672329u}, {0, 0u}};
    for (auto f : fractions)
        EXPECT_EQ(NtpTime::FromSystemTime(SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, f.ms}).Fraction(), f.fraction) << f.ms;
}

TEST(NtpTime, CalendarAgreesWithTheCLibraryBothWays)
{
    // Dates across leap days, century years and the NTP era's end.
    const SYSTEMTIME dates[] = {
        {1900, 2, 0, 28, 23, 59, 59, 0}, {1900, 3, 0, 1, 0, 0, 0, 0},  {1999, 12, 0, 31, 23, 59, 59, 999},
        {2000, 2, 0, 29, 12, 0, 0, 500},  {2024, 2, 0, 29, 8, 30, 15, 1}, {2026, 3, 0, 10, 2, 0, 0, 250},
        {2036, 2, 0, 7, 6, 28, 15, 0},
    };
    for (const SYSTEMTIME& d : dates) {
        tm t{};
        t.tm_year = d.wYear - 1900;
        t.tm_mon = d.wMonth - 1;
        t.tm_mday = d.wDay;
        t.tm_hour = d.wHour;
        t.tm_min = d.wMinute;
        t.tm_sec = d.wSecond;
        int64_t expected = int64_t(timegm(&t)) + 2208988800LL;
        NtpTime n = NtpTime::FromSystemTime(d);
        EXPECT_EQ(n.Seconds(), uint32_t(expected)) << d.wYear << "-" << d.wMonth << "-" << d.wDay;
        SYSTEMTIME back = n.ToSystemTime();
        EXPECT_EQ(back.wYear, d.wYear);
        EXPECT_EQ(back.wMonth, d.wMonth);
        EXPECT_EQ(back.wDay, d.wDay);
        EXPECT_EQ(back.wHour, d.wHour);
        EXPECT_EQ(back.wMinute, d.wMinute);
        EXPECT_EQ(back.wSecond, d.wSecond);
        EXPECT_EQ(back.wMilliseconds, d.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, WORD(t.tm_wday)) << d.wYear << "-" << d.wMonth << "-" << d.wDay;
    }
    NtpTime last;
    last.value = 0x00000000FFFFFFFFull;  // 999.99... ms: never a 1000th millisecond
    EXPECT_EQ(last.ToSystemTime().wMilliseconds, 999);
    EXPECT_EQ(NtpTime{}.ToSystemTime().wDayOfWeek, 1);  // 1900-01-01 was a Monday
}

TEST(NtpTime, DifferencesAdditionsAndWireOrder)
{
    NtpTime a = NtpTime::FromSystemTime(SYSTEMTIME{2026, 3, 2, 10, 2, 0, 0, 0});
    NtpTime b = NtpTime::FromSystemTime(SYSTEMTIME{2026, 3, 2, 10, 2, 5, 0, 500});
    EXPECT_NEAR(NtpDiff(b, a), 300.5, 1e-6);
    EXPECT_NEAR(NtpDiff(a, b), -300.5, 1e-6);
    EXPECT_EQ(NtpDiff(a, a), 0.0);
    EXPECT_EQ(NtpAdd(a, 300.5).Seconds(), b.Seconds());
    EXPECT_NEAR(double(NtpAdd(a, 300.5).Fraction()), double(b.Fraction()), 2.0);
    EXPECT_EQ(NtpAdd(b, -300.5).Seconds(), a.Seconds());
    EXPECT_EQ(NtpAdd(a, -3600).Seconds(), a.Seconds() - 3600);
    EXPECT_NEAR(NtpDiff(NtpAdd(a, -1234.25), a), -1234.25, 1e-6);

    uint8_t wire[8];
    NtpTime t;
    t.value = 0x0123456789ABCDEFull;
    t.ToNetwork(wire);
    const uint8_t expected[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(wire, expected, 8), 0);
    EXPECT_EQ(NtpTime::FromNetwork(wire).value, t.value);
}

TEST(NtpReply, OnlyAValidAnswerToOurRequestCounts)
{
    NtpTime sent;
    sent.value = 0xE9A0B1C2'80000000ull;
    auto make = [&](uint8_t first, uint8_t stratum, uint64_t originate, uint64_t transmit) {
        std::vector<uint8_t> r(48, 0);
        r[0] = first;
        r[1] = stratum;
        PutWire64(r.data() + 24, originate);
        PutWire64(r.data() + 32, sent.value + (5ull << 32));
        PutWire64(r.data() + 40, transmit);
        return r;
    };
    uint64_t tx = sent.value + (6ull << 32);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool counts;
    } cases[] = {
        {"server reply", make(0x1C, 2, sent.value, tx), true},
        {"version 4, stratum 15", make(0x24, 15, sent.value, tx), true},
        {"mode 3 (a client)", make(0x1B, 2, sent.value, tx), false},
        {"mode 5 (broadcast)", make(0x1D, 2, sent.value, tx), false},
        {"stratum 0 (kiss-o'-death)", make(0x1C, 0, sent.value, tx), false},
        {"stratum 16 (unsynchronised)", make(0x1C, 16, sent.value, tx), false},
        {"other originate", make(0x1C, 2, sent.value + 1, tx), false},
        {"transmit zero", make(0x1C, 2, sent.value, 0), false},
    };
    for (const Case& c : cases) {
        NtpServerResponse r;
        EXPECT_EQ(DecodeNtpReply(c.bytes.data(), int(c.bytes.size()), sent, &r), c.counts) << c.what;
        if (c.counts) {
            EXPECT_EQ(r.originate.value, sent.value);
            EXPECT_EQ(r.receive.value, sent.value + (5ull << 32));
            EXPECT_EQ(r.transmit.value, tx);
        }
    }
    std::vector<uint8_t> good = make(0x1C, 2, sent.value, tx);
    NtpServerResponse r;
    EXPECT_FALSE(DecodeNtpReply(good.data(), 47, sent, &r));
    EXPECT_FALSE(DecodeNtpReply(nullptr, 48, sent, &r));
}

// ---- One exchange ----

TEST_F(ClockCheck, QuerySendsTheClientRequestAndComputesTheOffset)
{
    FakeSntpServer server({{-754}});
    NtpServerResponse r;
    ASSERT_TRUE(QueryTimeServer(2000, "127.0.0.1", &r, server.port)) << WSAGetLastError();
    EXPECT_DOUBLE_EQ(r.offset, -754.0);
    NtpTime now = NtpTime::FromSystemTime(clock.now);
    EXPECT_EQ(r.originate.value, now.value);
    EXPECT_EQ(r.destination.value, now.value);
    EXPECT_EQ(r.transmit.value, now.value - (754ull << 32));
    ASSERT_EQ(server.lastRequest.size(), 48u);
    EXPECT_EQ(server.lastRequest[0], 0x1B);
    for (int i = 1; i < 40; ++i) EXPECT_EQ(server.lastRequest[size_t(i)], 0) << i;
    EXPECT_EQ(Wire64(server.lastRequest.data() + 40), now.value);
}

TEST_F(ClockCheck, QueryIgnoresRepliesThatAreNoAnswerAndTimesOut)
{
    // Wrong originate, unsynchronised, a client's packet: none is an answer.
    FakeSntpServer bogus({{600, 4, 2, true}, {600, 4, 16}, {600, 3, 2}, {600, 4, 2, false, true}});
    NtpServerResponse r;
    DWORD start = GetTickCount();
    EXPECT_FALSE(QueryTimeServer(300, "127.0.0.1", &r, bogus.port));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_GE(GetTickCount() - start, 290u);

    // A forged reply ahead of the real one does not count; the real one does.
    FakeSntpServer forgedFirst({{600, 4, 2, true}, {10, 4, 2, false, false, 50}});
    ASSERT_TRUE(QueryTimeServer(2000, "127.0.0.1", &r, forgedFirst.port));
    EXPECT_DOUBLE_EQ(r.offset, 10.0);

    FakeSntpServer silent({});
    EXPECT_FALSE(QueryTimeServer(200, "127.0.0.1", &r, silent.port));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(silent.requests, 1);
}

TEST_F(ClockCheck, QueryFailuresKeepTheirCause)
{
    NtpServerResponse r;
    EXPECT_FALSE(QueryTimeServer(2000, "127.0.0.1", &r, DeadPort()));
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_FALSE(QueryTimeServer(2000, "no-such-host.invalid", &r, 123));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

// ---- The check ----

TEST_F(ClockCheck, InChinaTimeOnlyAnErrorFromFiveMinutesToUnderAnHourIsOffered)
{
    struct Case {
        int64_t offset;
        bool asked;
    } cases[] = {
        {4 * 60 + 59, false}, {5 * 60, true},   {59 * 60 + 59, true}, {61 * 60, false},
        {60 * 60, false},     {-10 * 60, true}, {10 * 60, true},      {-(4 * 60 + 59), false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        FakeSntpServer server({{c.offset}});
        RunCheck(server.port);
        EXPECT_EQ(server.requests, 1) << c.offset;
        std::vector<std::string> texts = Texts();
        if (c.asked) {
            ASSERT_EQ(texts.size(), 1u) << c.offset;
            EXPECT_EQ(texts[0], kClockQuestion) << Readable(texts[0]);
            EXPECT_EQ(boxes[0].caption, "提示");
            EXPECT_EQ(boxes[0].owner, nullptr);
            EXPECT_EQ(boxes[0].flags & (MB_TYPEMASK | MB_TOPMOST), MB_YESNO | MB_TOPMOST);
        } else {
            EXPECT_TRUE(texts.empty()) << c.offset << ": " << (texts.empty() ? "" : Readable(texts[0]));
        }
    }
    EXPECT_TRUE(clock.setTo.empty());  // every question was answered No
    EXPECT_TRUE(clock.switchedTo.empty());
}

TEST_F(ClockCheck, AYesSetsTheClockAndAdvisesARestart)
{
    answer = IDYES;
    FakeSntpServer server({{-725}});
    RunCheck(server.port);
    ASSERT_EQ(clock.setTo.size(), 1u);
    const SYSTEMTIME& st = clock.setTo[0];  // 2026-03-10 02:00:00.250 less 12:05
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 10);
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wMinute, 47);
    EXPECT_EQ(st.wSecond, 55);
    EXPECT_EQ(st.wMilliseconds, 250);
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], kClockDone) << Readable(texts[1]);
    EXPECT_EQ(boxes[1].caption, "提示");
    EXPECT_EQ(boxes[1].flags & (MB_TYPEMASK | MB_TOPMOST), MB_OK | MB_TOPMOST);
}

TEST_F(ClockCheck, AClockThatCannotBeSetShowsNothingMore)
{
    answer = IDYES;
    clock.setSucceeds = false;  // as on this system: the clock is never set
    FakeSntpServer server({{900}});
    RunCheck(server.port);
    EXPECT_EQ(clock.setTo.size(), 1u);
    EXPECT_EQ(Texts(), std::vector<std::string>{kClockQuestion});
}

TEST_F(ClockCheck, NoAnswerInChinaTimeShowsNothing)
{
    RunCheck(DeadPort());
    EXPECT_TRUE(Texts().empty());
    FakeSntpServer forged({{900, 4, 2, true}});
    SetTimeServerForTesting("127.0.0.1", forged.port);
    // The check's own wait is five seconds; a forged answer changes nothing.
    EXPECT_EQ(ClockCheckThread(nullptr), 0u);
    EXPECT_EQ(forged.requests, 1);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ClockCheck, AnotherZoneIsOfferedChinaTimeAndNoIsTheEnd)
{
    clock.bias = -540;  // UTC+9
    FakeSntpServer server({{900}});
    RunCheck(server.port);
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], kZoneQuestion) << Readable(texts[0]);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].flags & (MB_TYPEMASK | MB_TOPMOST), MB_YESNO | MB_TOPMOST);
    EXPECT_EQ(server.requests, 0);  // no network traffic
    EXPECT_TRUE(clock.switchedTo.empty());
}

TEST_F(ClockCheck, AZoneThatCannotBeSwitchedGivesTheWarning)
{
    clock.bias = 0;
    clock.switchSucceeds = false;  // as on this system
    answer = IDYES;
    FakeSntpServer server({{900}});
    RunCheck(server.port);
    EXPECT_EQ(clock.switchedTo, std::vector<std::string>{"China Standard Time"});
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], kZoneFailed) << Readable(texts[1]);
    EXPECT_EQ(boxes[1].caption, "警告");
    EXPECT_EQ(boxes[1].flags & (MB_TYPEMASK | MB_ICONMASK | MB_TOPMOST), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    EXPECT_EQ(server.requests, 0);
    EXPECT_TRUE(clock.setTo.empty());
}

TEST_F(ClockCheck, ASwitchedZoneSetsTheClockWhateverTheErrorAndSaysNoRestartIsNeeded)
{
    clock.bias = 300;  // UTC-5
    answer = IDYES;
    {
        FakeSntpServer server({{2}});  // nearly right: set all the same
        RunCheck(server.port);
        ASSERT_EQ(clock.setTo.size(), 1u);
        EXPECT_EQ(clock.setTo[0].wSecond, 2);
        EXPECT_EQ(Texts(), (std::vector<std::string>{kZoneQuestion, kZoneDone}));
        EXPECT_EQ(boxes[1].caption, "提示");
    }
    boxes.clear();
    clock.setTo.clear();
    RunCheck(DeadPort());  // no server: the advice still comes
    EXPECT_TRUE(clock.setTo.empty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kZoneQuestion, kZoneDone}));
}

TEST_F(ClockCheck, TheStartedThreadAsksOnTheUserInterfaceThreadWithoutDelayingTheStart)
{
    clock.bias = -540;
    std::atomic<bool> onUi{false};
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        onUi = IsUserInterfaceThread() != FALSE;
        std::lock_guard<std::mutex> lock(boxLock);
        boxes.push_back(c);
        return IDNO;
    });
    // The check's first step, reading the zone, is held until the start has
    // returned. A start that waited for any part of the check (or ran it
    // itself) would be held with it, and get back only once the hold gives up.
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool released = false, gaveUp = false;
    clock.onZoneBias = [&] {
        std::unique_lock<std::mutex> lock(holdLock);
        if (!holdChanged.wait_for(lock, std::chrono::milliseconds(testing_support::kFaultOnlyMs), [&] { return released; })) gaveUp = true;
    };
    StartClockCheckThread();
    {
        std::lock_guard<std::mutex> lock(holdLock);
        EXPECT_FALSE(gaveUp) << "the start waited for the check";
        released = true;
    }
    holdChanged.notify_all();
    ASSERT_EQ(SavedZoneChoice(), ZoneChoice::NotAsked);
    bool asked = wintest::RunUntil(
        [](void* self) {
            auto* t = static_cast<ClockCheck*>(self);
            std::lock_guard<std::mutex> lock(t->boxLock);
            return !t->boxes.empty();
        },
        this, testing_support::kFaultOnlyMs);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(onUi);
    EXPECT_EQ(Texts(), std::vector<std::string>{kZoneQuestion});
    // The thread keeps the No in the user's settings, then ends: the question
    // is settled as it leaves, after its last use of the test's clock.
    EXPECT_TRUE(wintest::RunUntil([](void*) { return SavedZoneChoice() == ZoneChoice::OwnZone; }, nullptr, testing_support::kFaultOnlyMs));
    EXPECT_TRUE(wintest::RunUntil([](void*) { return !ClockQuestionPending(); }, nullptr, testing_support::kFaultOnlyMs));
}

TEST_F(ClockCheck, TheZoneQuestionIsSettledBeforeTheLoginTheClockQuestionIsNotWaitedFor)
{
    // Whether the start-up login window would still wait, seen at each box.
    std::vector<bool> pendingAtBox;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        std::lock_guard<std::mutex> lock(boxLock);
        boxes.push_back(c);
        pendingAtBox.push_back(ClockQuestionPending());
        return (c.flags & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    });

    // Another zone, Yes: the question and the closing box both come while the
    // login waits; then it may show.
    clock.bias = -540;
    answer = IDYES;
    {
        FakeSntpServer server({{0}});
        SetTimeServerForTesting("127.0.0.1", server.port);
        StartClockCheckThread();
        EXPECT_TRUE(ClockQuestionPending());
        ASSERT_TRUE(wintest::RunUntil([](void*) { return !ClockQuestionPending(); }, nullptr, testing_support::kFaultOnlyMs));
        EXPECT_EQ(Texts(), (std::vector<std::string>{kZoneQuestion, kZoneDone}));
        EXPECT_EQ(pendingAtBox, (std::vector<bool>{true, true}));
    }

    // China time: settled at once; the clock question needs the time
    // server's answer and comes whenever that does, the login not waiting.
    boxes.clear();
    pendingAtBox.clear();
    clock.bias = -480;
    answer = IDNO;
    {
        FakeSntpServer server({{600}});
        SetTimeServerForTesting("127.0.0.1", server.port);
        StartClockCheckThread();
        ASSERT_TRUE(wintest::RunUntil(
            [](void* self) {
                auto* t = static_cast<ClockCheck*>(self);
                std::lock_guard<std::mutex> lock(t->boxLock);
                return !t->boxes.empty();
            },
            this, testing_support::kFaultOnlyMs));
        // Answered No: the thread ends without another box or socket.
        EXPECT_EQ(Texts(), std::vector<std::string>{kClockQuestion});
        EXPECT_EQ(pendingAtBox, std::vector<bool>{false});
        EXPECT_FALSE(ClockQuestionPending());
    }
}

TEST_F(ClockCheck, TheZoneAnswerIsKeptSoTheQuestionComesOnce)
{
    struct Case {
        const char* what;
        int answer;
        bool switches;
        ZoneChoice kept;
        const char* file;  // the user's Setting.ini afterwards
    } cases[] = {
        {"No", IDNO, true, ZoneChoice::OwnZone, "[ClockCheck]\r\nChinaZone=0\r\n"},
        {"Yes", IDYES, true, ZoneChoice::ChinaTime, "[ClockCheck]\r\nChinaZone=1\r\n"},
        {"Yes, but the switch fails", IDYES, false, ZoneChoice::NotAsked, nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(tree.Path("user/Setting.ini"));
        boxes.clear();
        clock.switchedTo.clear();
        clock.bias = 0;
        clock.switchSucceeds = c.switches;
        answer = c.answer;
        RunCheck(DeadPort());
        EXPECT_EQ(Texts().front(), kZoneQuestion) << c.what;
        EXPECT_EQ(SavedZoneChoice(), c.kept) << c.what;
        if (c.file) EXPECT_EQ(testing_support::ReadBytes(tree.Path("user/Setting.ini")), c.file) << c.what;
        else EXPECT_FALSE(testing_support::Exists(tree.Path("user/Setting.ini"))) << c.what;
    }

    // A No is never asked again: no question, no switch, no traffic.
    SaveZoneChoice(false);
    boxes.clear();
    clock.switchedTo.clear();
    FakeSntpServer server({{900}});
    RunCheck(server.port);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(clock.switchedTo.empty());
    EXPECT_EQ(server.requests, 0);
}

TEST_F(ClockCheck, StartUpSwitchesToChinaTimeOnlyAfterAYes)
{
    ApplySavedTimeZone();  // not asked yet
    SaveZoneChoice(false);
    ApplySavedTimeZone();
    EXPECT_TRUE(clock.switchedTo.empty());
    SaveZoneChoice(true);
    ApplySavedTimeZone();
    EXPECT_EQ(clock.switchedTo, std::vector<std::string>{"China Standard Time"});
    EXPECT_TRUE(Texts().empty());
}

// ---- Against a real SNTP server: Debian's chrony on the loopback address ----

namespace {
// chronyd serving its own clock on 127.0.0.1:port without touching the
// system's clock; stopped on destruction.
class Chronyd {
public:
    static constexpr const char* kPath = "/usr/sbin/chronyd";

    Chronyd(const std::string& folder, uint16_t port)
    {
        std::string conf = folder + "/chrony.conf";
        testing_support::WriteBytes(conf, "port " + std::to_string(port) +
                                              "\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\n"
                                              "cmdport 0\npidfile " + folder + "/chronyd.pid\n");
        std::string log = folder + "/chronyd.log";
        pid = ::fork();
        if (pid == 0) {
            std::FILE* out = std::freopen(log.c_str(), "w", stderr);
            (void)out;
            // -x: never adjust the clock; -U: no root needed; -d: stay in front.
            if (::geteuid() == 0)
                ::execl(kPath, kPath, "-d", "-x", "-U", "-u", "root", "-f", conf.c_str(), (char*)nullptr);
            else
                ::execl(kPath, kPath, "-d", "-x", "-U", "-f", conf.c_str(), (char*)nullptr);
            ::_exit(127);
        }
    }
    ~Chronyd()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    pid_t pid = -1;
};
}  // namespace

TEST_F(ClockCheck, ChronyOnLoopbackAnswersAndAClockTenMinutesSlowIsOffered)
{
    if (::access(Chronyd::kPath, X_OK) != 0) GTEST_SKIP() << "Debian's chrony is not installed";
    testing_support::TempTree tree;
    uint16_t port = DeadPort();
    Chronyd chronyd(tree.Root(), port);
    ASSERT_GT(chronyd.pid, 0);

    NtpServerResponse r;
    bool answered = false;
    // Until chronyd has started (a refused query fails at once), however
    // long a loaded machine takes to start it.
    for (int i = 0; i < 200 && !answered; ++i) {
        answered = QueryTimeServer(200, "127.0.0.1", &r, port);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(answered) << testing_support::ReadBytes(tree.Path("chronyd.log"));

    // Our clock stands ten minutes behind the machine's, which chrony serves,
    // at every reading. The offset is then ten minutes but for the uneven
    // halves of the round trip, which the machine's clock bounds however
    // long a stall makes it (the small rest: millisecond clock readings).
    clock.followsReal = true;
    clock.secondsBehind = 600;
    auto realNow = [] {
        SYSTEMTIME t;
        GetSystemTime(&t);
        return NtpTime::FromSystemTime(t);
    };
    NtpTime before = realNow();
    ASSERT_TRUE(QueryTimeServer(testing_support::kFaultOnlyMs, "127.0.0.1", &r, port));
    NtpTime after = realNow();
    EXPECT_NEAR(r.offset, 600.0, NtpDiff(after, before) / 2 + 0.1);

    // The clock is set to chrony's time during the check, within the same
    // bounds of the machine's clock read around it.
    answer = IDYES;
    before = realNow();
    RunCheck(port);
    after = realNow();
    EXPECT_EQ(Texts(), (std::vector<std::string>{kClockQuestion, kClockDone}));
    ASSERT_EQ(clock.setTo.size(), 1u);
    NtpTime set = NtpTime::FromSystemTime(clock.setTo[0]);
    const double slack = NtpDiff(after, before) / 2 + 0.1;
    EXPECT_GE(NtpDiff(set, before), -slack);
    EXPECT_LE(NtpDiff(set, after), slack);
}
