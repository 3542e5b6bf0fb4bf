/*
 * Provides the formula engine's access to bar series and the small calculations for charts. Series
 * are reached through a table of three functions, by default thin wrappers around CDataAgent, and
 * both the overlays and the evaluator ask for the current table at each use. An overlay owns its
 * index and the rest of its chain, but its subscriptions must be given back through ReleaseData
 * before it is deleted, as the destructor does not do that. The searches expect time keys in
 * ascending order.
 */
#include "formula_helpers.h"

#include "marketdata/data_agent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The shared pool of bar series. Only bar series serve: other kinds hold
// trend or tick records.
int32_t AgentSubscribe(const STKPTR& stock, uint8_t kind, uint32_t param, HWND window, int32_t mode)
{
    return CDataAgent::Subscribe(stock, kind, param, reinterpret_cast<intptr_t>(window), uint8_t(mode));
}
void AgentUnsubscribe(int32_t agent, HWND window, int32_t mode)
{
    CDataAgent::Unsubscribe(agent, reinterpret_cast<intptr_t>(window), uint8_t(mode));
}
bool AgentRecords(int32_t agent, const BARDATA** records, uint32_t* count)
{
    CDataAgent* a = GetDataAgent(agent);
    // Refusing here leaves both outputs untouched, so callers must look at the result before using
    // them.
    if (!a || !a->IsBarKind()) return false;
    const void* buffer = nullptr;
    int32_t n = 0;
    a->GetRecords(&buffer, &n);
    *records = static_cast<const BARDATA*>(buffer);
    *count = n > 0 ? uint32_t(n) : 0;
    return true;
}
const FormulaSeriesSource agentSource{AgentSubscribe, AgentUnsubscribe, AgentRecords};

// Not null at any time: SetFormulaSeriesSource puts the default back when it is given null.
const FormulaSeriesSource* seriesSource = &agentSource;

// The binary search of the time keys: exact match or -1, with the early
// exits on a key that falls between two neighbours.
template <typename KeyAt>
int32_t FindExactKey(uint32_t count, uint32_t key, KeyAt keyAt)
{
    // Keys outside the range are settled at once. With keys 10, 20 and 40 and a search for 30, the
    // first middle key is 20 and its right neighbour 40 is already larger, so the search ends
    // after one step.
    if (count == 0 || key < keyAt(0) || key > keyAt(count - 1)) return -1;
    int64_t lo = 0, hi = int64_t(count) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t k = keyAt(uint32_t(mid));
        if (k == key) return int32_t(mid);
        if (key < k) {
            if (mid > 0 && key > keyAt(uint32_t(mid - 1))) return -1;
            hi = mid - 1;
        } else {
            if (mid + 1 < int64_t(count) && key < keyAt(uint32_t(mid + 1))) return -1;
            lo = mid + 1;
        }
    }
    return -1;
}
}  // namespace

void SetFormulaSeriesSource(const FormulaSeriesSource* source) { seriesSource = source ? source : &agentSource; }
const FormulaSeriesSource* GetFormulaSeriesSource() { return seriesSource; }

COverlappedStock::COverlappedStock() { std::memset(code, 0, sizeof(code)); stock = STKPTR(0); }

COverlappedStock::~COverlappedStock()
{
    // The next overlay's destructor deletes its own successor in turn, so deleting the head frees
    // the whole chain.
    delete index;
    delete next;
}

void COverlappedStock::ReleaseData(HWND window)
{
    if (next) next->ReleaseData(window);
    const FormulaSeriesSource* s = GetFormulaSeriesSource();
    if (barAgent != -1) {
        if (s) s->unsubscribe(barAgent, window, 0);
        // Marks the subscription as given back, so a second call does not release it twice.
        barAgent = -1;
    }
    if (trendAgent != -1) {
        if (s) s->unsubscribe(trendAgent, window, 0);
        trendAgent = -1;
    }
}

int DecimalPlaces(double v)
{
    double a = std::fabs(v);
    // Written as a negated comparison so that NaN also gives 0.
    if (!(a >= 1e-7)) return 0;
    int n = 0;
    double b = a;
    while (n < 5) {
        double c = (b - std::floor(b)) + 3e-9;
        if (c < 1e-7) break;
        b = c * 10;
        ++n;
    }
    if (n > 0) return n;
    // Whole numbers count their trailing zeros as negative places: 1200 passes through 120 to 12
    // and gives -2. The lower limit of -8 ends the loop.
    while (n > -8 && std::fabs(a - std::floor(a * 0.1 + 3e-9) * 10) < 1e-7) {
        a = a * 0.1;
        --n;
    }
    return n;
}

// Scales the range to 1 up to 10, keeping the power of ten in s, then picks a fraction of it. A
// range of 250 becomes 2.5 with s 100 and gives step 50 without decimals; 0.12 becomes 1.2 with s
// 0.1 and gives 0.02 with two decimals. Either output may be null.
void ChooseAxisStep(double r, double* step, int* decimals)
{
    double s = 1;
    // Zero would never grow to 1 and infinity never fall below 10 in the loops, so such ranges
    // keep step 1.
    if (std::isfinite(r) && r > 0) {
        while (r < 1) {
            s *= 0.1;
            r *= 10;
        }
        while (r >= 10) {
            s *= 10;
            r *= 0.1;
        }
        if (r <= 1.4)
            s *= 0.2;
        else if (r <= 2.1)
            s *= 0.3;
        else if (r <= 4.9)
            s *= 0.5;
    }
    int d = 0;
    if (s < 0.0001)
        d = 5;
    else if (s < 0.001)
        d = 4;
    else if (s < 0.01)
        d = 3;
    else if (s < 0.1)
        d = 2;
    else if (s < 1)
        d = 1;
    if (step) *step = s;
    if (decimals) *decimals = d;
}

bool IsNearSegment(FormulaPoint p, FormulaPoint a, FormulaPoint b)
{
    auto between = [](int32_t v, int32_t x, int32_t y) { return x <= y ? (x <= v && v <= y) : (y <= v && v <= x); };
    // Also takes the case of two equal end points. The difference is formed in 64 bits because it
    // may not fit in 32.
    if (a.x == b.x) return std::llabs(int64_t(p.x) - a.x) < 3 && between(p.y, a.y, b.y);
    if (a.y == b.y) return std::llabs(int64_t(p.y) - a.y) < 3 && between(p.x, a.x, b.x);
    if (!between(p.x, a.x, b.x)) return false;
    auto sq = [](FormulaPoint u, FormulaPoint w) {
        double dx = double(u.x) - w.x, dy = double(u.y) - w.y;
        return dx * dx + dy * dy;
    };
    double g = sq(p, a), h = sq(a, b);
    double l = g - sq(p, b) + h;
    // l * l / (4 * h) is the squared length of the projection of a-p on the segment, so the
    // difference is the squared distance from the line. For a (0,0), b (10,10) and p (5,7): g 74,
    // h 200, l 240, and 74 - 72 = 2 is below 9, a hit. h is not zero because the x values differ.
    return g - l * l / (4 * h) < 9;
}

int32_t FindBarByTime(const BARDATA* bars, uint32_t count, uint32_t time)
{
    if (!bars) return -1;
    return FindExactKey(count, time, [bars](uint32_t i) { return bars[i].time; });
}

int32_t FindTimeIndex(const uint32_t* times, uint32_t count, uint32_t time)
{
    if (!times) return -1;
    return FindExactKey(count, time, [times](uint32_t i) { return times[i]; });
}

int32_t FindBarAtOrBefore(const BARDATA* bars, uint32_t count, uint32_t t)
{
    if (!bars || count == 0 || t < bars[0].time) return -1;
    // Settles a single record as well, and guarantees that the key lies before bars[hi] when the
    // search begins.
    if (t >= bars[count - 1].time) return int32_t(count - 1);
    uint32_t lo = 0, hi = count - 1;  // bars[lo].time <= t < bars[hi].time
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (bars[mid].time <= t)
            lo = mid;
        else
            hi = mid;
    }
    return int32_t(lo);
}
