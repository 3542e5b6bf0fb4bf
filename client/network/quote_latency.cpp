#include "quote_latency.h"

#include "foundation/file_helpers.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quote_latency {
namespace {

// One bucket per microsecond up to 20 ms: finer than the goal of a
// millisecond, and a stream slower than that is plain without percentiles.
constexpr int kBuckets = 20000;

struct Histogram {
    std::array<uint32_t, kBuckets + 1> counts{};  // the last: kBuckets us or more
    uint64_t count = 0;
    int64_t maxNs = 0;
};

Histogram& Times()
{
    static Histogram* h = new Histogram;  // outlives the writer at exit
    return *h;
}

int64_t NowNs()
{
    int64_t t = 0;
    QueryPerformanceCounter(&t);  // nanoseconds of a monotonic clock
    return t;
}

std::string& ExitFile()
{
    static std::string* path = new std::string;  // outlives the writer at exit
    return *path;
}

// The environment decides at start-up; the summary goes out at exit.
struct AtExit {
    AtExit() { StartFromEnvironment(std::getenv("CL_QUOTE_LATENCY")); }
    ~AtExit() { WriteAtExit(); }
};
AtExit g_atExit;

}  // namespace

namespace detail {
bool g_on = false;
int64_t g_received = 0;

void Stamp() { g_received = NowNs(); }

void Add()
{
    if (!g_received) return;  // the ring filled outside a read (a test feeding bodies)
    const int64_t ns = NowNs() - g_received;
    Histogram& h = Times();
    const int64_t us = ns < 0 ? 0 : ns / 1000;
    ++h.counts[size_t(us < kBuckets ? us : kBuckets)];
    ++h.count;
    if (ns > h.maxNs) h.maxNs = ns;
}
}  // namespace detail

void Enable(bool on)
{
    detail::g_on = on;
    detail::g_received = 0;
}

void StartFromEnvironment(const char* file)
{
    ExitFile() = file ? file : "";
    Enable(!ExitFile().empty());
}

bool WriteAtExit()
{
    if (ExitFile().empty() || !Times().count) return false;
    return AppendSummary(ExitFile().c_str());
}

void Reset()
{
    Times() = Histogram{};
    detail::g_received = 0;
}

Summary Summarize()
{
    const Histogram& h = Times();
    Summary s;
    s.count = h.count;
    if (!h.count) return s;
    s.max = double(h.maxNs) / 1000.0;
    // The smallest time at or below which the given share of records lie
    // (nearest rank), as the upper end of its microsecond bucket.
    auto rank = [&](double share) {
        uint64_t want = uint64_t(share * double(h.count) + 0.999999);
        if (want < 1) want = 1;
        uint64_t seen = 0;
        for (int b = 0; b <= kBuckets; ++b) {
            seen += h.counts[size_t(b)];
            if (seen >= want) return b == kBuckets ? s.max : std::min(double(b + 1), s.max);
        }
        return s.max;
    };
    s.p50 = rank(0.50);
    s.p99 = rank(0.99);
    return s;
}

std::string SummaryLine(const Summary& s)
{
    char line[160];
    std::snprintf(line, sizeof line, "quote latency: %llu records, p50 %.0f us, p99 %.0f us, max %.0f us",
                  static_cast<unsigned long long>(s.count), s.p50, s.p99, s.max);
    return line;
}

bool AppendSummary(const char* path)
{
    const std::string line = SummaryLine(Summarize()) + "\n";
    const int32_t f = FileOpen(path, "ab");
    if (f < 0) return false;
    const bool ok = FileWrite(f, line.data(), 1, uint32_t(line.size())) == line.size();
    FileClose(f);
    return ok;
}

}  // namespace quote_latency
