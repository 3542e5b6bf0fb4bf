// A program tree for the shared series: a futures market, a night market and
// a market whose sessions outgrow a day, their instruments, today's tick and
// trend files and bar files written byte by byte at the offsets the layouts
// fix, the information client's requests recorded, and message-only windows
// that record the pool's notices.
#pragma once
#include "foundation/display_settings.h"
#include "marketdata/data_agent.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "platform/windows/window.h"
#include "time_fixture.h"

#include <functional>
#include <vector>

namespace series_fixture {
using namespace market_fixture;
using time_fixture::D;

// Six 32-bit fields, second first and year last. Both the tick and the trend file open with these
// 24 bytes.
inline std::string DateTimeBytes(const DATETIME& d)
{
    std::string b(24, '\0');
    const int32_t v[6] = {d.second, d.minute, d.hour, d.day, d.month, d.year};
    for (int i = 0; i < 6; ++i) Put32(b, size_t(i) * 4, uint32_t(v[i]));
    return b;
}

// Month starts at bit 23, day at 18, hour at 12, minute at 6, and the second fills the lowest six
// bits; the year is not stored. 4 September 09:31:05 packs to 76584901. Six bits for the hour
// leave room for night hours such as 33.
inline uint32_t SecTime(int month, int day, int hour, int minute, int second = 0)
{
    return uint32_t(month) << 23 | uint32_t(day) << 18 | uint32_t(hour) << 12 | uint32_t(minute) << 6 | uint32_t(second);
}

// A record has 21 bytes without padding, so the price sits at the odd offset 5. The volume is the
// running total, not the trade's size: totals of 10 and 15 load as trades of 10 and 5.
inline std::string Tick(uint32_t time, uint8_t side, int32_t price, double volume, uint32_t interest = 0)
{
    std::string b(21, '\0');
    Put32(b, 0, time);
    Put8(b, 4, side);
    Put32(b, 5, uint32_t(price));
    PutF64(b, 9, volume);
    Put32(b, 17, interest);
    return b;
}

// The header takes 28 bytes, so tick k starts at 28 + 21 * k.
inline std::string TickFile(const DATETIME& started, const std::vector<std::string>& ticks)
{
    std::string b = DateTimeBytes(started) + std::string(4, '\0');
    for (const std::string& t : ticks) b += t;
    return b;
}

// The order suits the brace lists in the tests, not the file, where interest and amount come
// before open. Fields left out stay zero, which is how a test leaves a gap.
struct Point {
    int32_t price = 0;
    double volume = 0;
    int32_t open = 0, high = 0, low = 0;
    double amount = 0;
    uint32_t interest = 0;
    int32_t average = 0;
};

inline std::string TrendPoint(const Point& p)
{
    std::string b(56, '\0');
    Put32(b, 0, uint32_t(p.price));
    PutF64(b, 4, p.volume);
    Put32(b, 12, p.interest);
    PutF64(b, 16, p.amount);
    Put32(b, 24, uint32_t(p.open));
    Put32(b, 28, uint32_t(p.high));
    Put32(b, 32, uint32_t(p.low));
    Put32(b, 52, uint32_t(p.average));
    return b;
}

// The header takes 49 bytes, so point k starts at 49 + 56 * k. The reference price is written
// twice, and the sold volume precedes the bought one: passing 5 and 6 loads a buyVolume of 6.
inline std::string TrendFile(const DATETIME& date, int32_t prevClose, const std::vector<Point>& points,
                             uint32_t averageBase = 0, float sell = 0, float buy = 0)
{
    std::string b = DateTimeBytes(date) + std::string(25, '\0');
    Put32(b, 25, uint32_t(prevClose));
    Put32(b, 29, uint32_t(prevClose));
    std::memcpy(&b[37], &sell, 4);
    std::memcpy(&b[41], &buy, 4);
    Put32(b, 45, averageBase);
    for (const Point& p : points) b += TrendPoint(p);
    return b;
}

// Close precedes open in the arguments as in the record, and the compiler cannot catch a swap. The
// volume is a double, the amount a 4-byte float.
inline std::string Bar(PACKTIME time, int32_t close, int32_t open, int32_t high, int32_t low, double volume,
                       float amount = 0)
{
    std::string b(48, '\0');
    Put32(b, 0, time);
    Put32(b, 4, uint32_t(close));
    Put32(b, 8, uint32_t(open));
    Put32(b, 12, uint32_t(high));
    Put32(b, 16, uint32_t(low));
    PutF64(b, 20, volume);
    std::memcpy(&b[32], &amount, 4);
    return b;
}

struct BarRequest {
    uint8_t market, endValue, period, older;
    uint16_t index;
    int32_t minutes;
    uint32_t requester;
};

// Bar requests keep their own requester; the three counters share one field, which holds the
// latest caller.
struct Recorded {
    std::vector<BarRequest> bars;
    int ticks = 0, recent = 0, trend = 0;
    uint32_t requester = 0;
};
inline Recorded recorded;

inline const InfoClientLink kRecordingLink = {
    nullptr, nullptr, nullptr, nullptr,
    [](const STKPTR&, uint32_t r) { ++recorded.ticks, recorded.requester = r; },
    [](const STKPTR&, int32_t, uint32_t r) { ++recorded.recent, recorded.requester = r; },
    [](const STKPTR&, uint32_t r) { ++recorded.trend, recorded.requester = r; },
    nullptr,
    nullptr,
    [](uint8_t m, uint16_t i, uint8_t e, uint8_t p, int32_t n, uint8_t o, uint32_t r) {
        // The callback's arguments arrive in another order than the members of BarRequest, so they
        // are rearranged here.
        recorded.bars.push_back({m, e, p, o, i, n, r});
    }};

// A notice as a window received it.
struct Notice {
    HWND window;
    WPARAM wParam;
    LPARAM index;
};
inline std::vector<Notice> notices;
// Runs inside a window's handler of the notice (null: none).
inline std::function<void(HWND, WPARAM, LPARAM)> onNotice;

// The notice is stored before onNotice runs, so a handler already finds it in the list. Other
// messages must reach DefWindowProcA, or creating the window would fail.
inline LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DATA_AGENT) {
        notices.push_back({hwnd, wParam, lParam});
        if (onNotice) onNotice(hwnd, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The class is registered once per process, because registering the same name again fails.
inline HWND MakeWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = NoticeProc;
        wc.lpszClassName = "SeriesTestWindow";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? CreateWindowExA(0, "SeriesTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)
                      : nullptr;
}

inline MarketSpec Futures()
{
    // 09:30-11:30 and 13:00-15:00: 240 minutes.
    MarketSpec m{2000, 1, "期货", "SF", 100, 900, 1500};
    // Bounds are hhmm numbers: 930 to 1130 is 120 minutes, not 200.
    m.types = {{100, "F", {{930, 1130}, {1300, 1500}}}};
    return m;
}

inline MarketSpec Night()
{
    // 21:00-23:00 and 09:00-10:00 of the next calendar day (hours 33-34).
    MarketSpec m{2001, 1, "夜盘", "NF", 100, 2100, 3500};
    // Both types last 180 minutes, so tests tell them apart by bar times rather than by count.
    m.types = {{100, "N", {{2100, 2300}, {3300, 3400}}}, {100, "L", {{2100, 2400}}}};
    return m;
}

inline MarketSpec Long()
{
    MarketSpec m{2002, 1, "长日", "LD", 100, 0, 2400};
    // Two full days make 2880 minutes, enough to overrun a one-day buffer.
    m.types = {{100, "W", {{0, 2400}, {0, 2400}}}};
    return m;
}

class SeriesTree : public time_fixture::TimeTree {
protected:
    // The name tables must be on disk before LoadNameTable reads them, and the markets must be
    // built before the pointers are taken. The recorder globals outlive a test and are therefore
    // cleared here.
    void SetUp() override
    {
        TimeTree::SetUp();
        testing_support::WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu01", "铜") + StockRecord(0, "al01", "铝"));
        testing_support::WriteBytes(DataFile("NF", "nametbl.vm"), StockRecord(0, "n1", "夜") + StockRecord(1, "n2", "夜二"));
        testing_support::WriteBytes(DataFile("LD", "nametbl.vm"), StockRecord(0, "w1", "长"));
        BuildMarkets({Futures(), Night(), Long()});
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i]->LoadNameTable();
        sf = MarketTable[0];
        nf = MarketTable[1];
        ld = MarketTable[2];
        // Wednesday 4 September 2024, 10:05, open.
        SetClock(sf, D(2024, 9, 4, 10, 5), 2);
        recorded = Recorded{};
        notices.clear();
        onNotice = nullptr;
        MaxDataRecords = 15000;
    }
    // The handler goes first because it may hold references to locals of the finished test. Agents
    // are freed while their windows still exist, and the bar switches are reset here so that a
    // failed assertion cannot leave them set.
    void TearDown() override
    {
        onNotice = nullptr;
        FreeAllDataAgents();
        BarsHistoryOnly = BarsCountHalved = false;
        for (HWND w : windows) DestroyWindow(w);
        TimeTree::TearDown();
    }
    // The trading day is updated last, after status and clock have changed. The tests use status 2
    // for open, 1 for closed and 0 for the time before the first status.
    static void SetClock(TMarketData* m, const DATETIME& clock, uint8_t status)
    {
        m->status = status;
        m->SetMarketTime(clock);
        m->UpdateTradingDay();
    }
    std::string File(const std::string& market, const std::string& folder, const std::string& name)
    {
        std::filesystem::create_directories(tree.Path("data/" + market + "/" + folder));
        return tree.Path("data/" + market + "/" + folder + "/" + name);
    }
    HWND Window()
    {
        windows.push_back(MakeWindow());
        return windows.back();
    }
    // Returns a copy, so it must be fetched again after each quote or reload. T has to match the
    // record type of the series; an unknown index gives an empty list.
    template <typename T>
    static std::vector<T> Records(int index)
    {
        const CDataAgent* a = GetDataAgent(index);
        if (!a) return {};
        const void* p = nullptr;
        int32_t n = 0;
        a->GetRecords(&p, &n);
        const T* r = static_cast<const T*>(p);
        return std::vector<T>(r, r + n);
    }
    // Counts from the start of the test, whichever series sent the notice.
    static int NoticesTo(HWND w, WPARAM wParam)
    {
        int n = 0;
        for (const Notice& x : notices) n += x.window == w && x.wParam == wParam;
        return n;
    }

    TMarketData* sf = nullptr;
    TMarketData* nf = nullptr;
    TMarketData* ld = nullptr;
    std::vector<HWND> windows;
};

}  // namespace series_fixture
