// Built-ins that look at other bars: window statistics, recursive averages,
// references, crossings, condition-driven values, signal marks, stop and
// reverse, zigzag. Each call site keeps a state node for the pass while bars
// come one after another, so a pass costs O(bars) argument evaluations.
#include "builtins.h"
#include "foundation/buffer_pool.h"
#include "foundation/mem_heap.h"
#include "window_stats.h"

#include <cmath>
#include <cstring>

namespace {

// The zigzag points sit in their own allocation, which the node owns, so zigList is built with
// this function to free them when it lets a node go. Setting the pointer to null afterwards keeps
// a second release of the same node from freeing the block twice.
void ReleaseZig(FormulaStateHeader* n)
{
    auto* z = reinterpret_cast<ZigStateNode*>(n);
    if (z->points) MemFree(z->points);
    z->points = nullptr;
}
// Same duty as ReleaseZig for the bitmap that BitmapFunction allocates; both backsetList and
// filterList are built with it.
void ReleaseBits(FormulaStateHeader* n)
{
    auto* b = reinterpret_cast<BitmapStateNode*>(n);
    if (b->bits) MemFree(b->bits);
    b->bits = nullptr;
}

// File-wide lists, one per built-in, except that VAR shares varList with STD and VARP shares
// varpList with STDP. Sharing works because nodes are found by call site and the wide node holds
// raw values, not a finished statistic. The pool must match the node type the functions cast to:
// window, wide window or plain state. A list whose nodes own extra memory also needs a release
// function.
FormulaStateList maList(FormulaWindowPool), sumList(FormulaWindowPool), countList(FormulaWindowPool),
    wmaList(FormulaWindowPool), hhvList(FormulaWindowPool), llvList(FormulaWindowPool), crossList(FormulaWindowPool),
    longCrossList(FormulaWindowPool), avedevList(FormulaWideWindowPool), devsqList(FormulaWideWindowPool),
    varList(FormulaWideWindowPool), varpList(FormulaWideWindowPool), valueWhenList(FormulaStatePool),
    barsLastList(FormulaStatePool), barsSinceList(FormulaStatePool), smaList(FormulaStatePool),
    dmaList(FormulaStatePool), emaList(FormulaStatePool), sarList(FormulaStatePool), sarVemoList(FormulaStatePool),
    zigList(FormulaStatePool, ReleaseZig), backsetList(FormulaStatePool, ReleaseBits),
    filterList(FormulaStatePool, ReleaseBits);

// With barCount 0 this is true as well, so no node is kept for an empty series.
bool IsLastBar(const IndexCalcContext* c) { return c->current + 1 >= c->barCount; }

// The node of this call site for an incremental step at the current bar, or
// null (a stale node is dropped).
template <typename Node>
Node* StepNode(FormulaStateList& list, const IndexCalcContext* c, const void* site)
{
    list.Flush(c->passSerial);
    FormulaStateHeader* n = list.Find(site);
    if (!n) return nullptr;
    // The state fits only if it was left exactly one bar earlier. Asking twice for the same bar,
    // jumping ahead or going back all fail the test, and the caller then computes directly. Bar 0
    // is excluded because it has no predecessor, which also covers lastBar + 1 wrapping round to
    // 0.
    if (c->current != 0 && n->lastBar + 1 == c->current) return reinterpret_cast<Node*>(n);
    list.Remove(n);
    return nullptr;
}

// After a step or a direct computation: the node moves to the current bar,
// or goes away at the last bar.
void Finish(FormulaStateList& list, const IndexCalcContext* c, FormulaStateHeader* n)
{
    // The node may be gone when this returns, so callers write their state and copy the result out
    // of the node before calling it.
    if (!n) return;
    if (IsLastBar(c)) {
        list.Remove(n);
        return;
    }
    n->lastBar = c->current;
}

// A fresh node for a direct computation, linked in; null at the last bar or
// when the pool has none.
template <typename Node>
Node* NewNode(FormulaStateList& list, const IndexCalcContext* c, const void* site)
{
    // No later bar would step from a node made at the last bar, so none is taken. Callers must
    // therefore treat null as normal and still produce the value without a node.
    if (IsLastBar(c)) return nullptr;
    FormulaStateHeader* n = list.Take();
    if (!n) return nullptr;
    n->passSerial = c->passSerial;
    n->site = site;
    n->lastBar = c->current;
    // Direct computations fill the ring from slot 0, oldest value first, so the start has to be 0
    // here. Type-specific fields such as length, stored, running or last are left for the caller
    // to fill.
    n->ringStart = 0;
    list.Append(n);
    return reinterpret_cast<Node*>(n);
}

// NaN needs its own test because v < 0 is false for it, and it would otherwise reach the
// truncation to an integer.
bool IsNegativeOrNan(double v) { return std::isnan(v) || v < 0; }

// ---- Window statistics ---------------------------------------------------------------

enum WindowKind { W_MA, W_SUM, W_COUNT, W_WMA, W_HHV, W_LLV };

// What a value adds to the running double.
double Contribution(WindowKind k, double x, uint32_t bar)
{
    // A NaN compares unequal to 0 and so counts as a hit, the same as in the direct loop of
    // WindowFunction.
    if (k == W_COUNT) return x != 0 ? 1 : 0;
    if (k == W_WMA) return double(bar + 1) * x;
    return x;
}

// Turns the stored state into the result. When whole is true the window reaches back to bar 0 and
// running holds the answer; otherwise the m ring values are read from start, wrapping at capacity,
// and the running passed in has no effect on the result.
double WindowValue(WindowKind k, const double* ring, uint32_t start, uint32_t capacity, uint32_t m, double running,
                   uint32_t t, bool whole)
{
    switch (k) {
    case W_SUM:
    case W_COUNT:
    case W_MA: {
        // A window's sum is summed again over the stored values, oldest
        // first, exactly as the direct computation sums them: a running
        // add-and-subtract would drift from it in the last bits, and a
        // comparison such as C>MA(C,5) would then differ between a full and
        // an incremental pass.
        if (!whole) {
            running = 0;
            for (uint32_t i = 0; i < m; ++i) running += Contribution(k, ring[(start + i) % capacity], 0);
        }
        return k == W_MA ? running / double(m) : running;
    }
    case W_WMA: {
        // The weights 1 to m add up to m(m+1)/2. For values 10, 20, 30 the weighted sum is 10 + 40
        // + 90 = 140 and the divisor 6, giving 23.33.
        if (whole) return running / (double(m) * (double(m) + 1) / 2);
        double s = 0;
        for (uint32_t i = 0; i < m; ++i) s += double(i + 1) * ring[(start + i) % capacity];
        return s / (double(m) * (double(m) + 1) / 2);
    }
    case W_HHV:
    case W_LLV: {
        if (whole) return running;
        double r = ring[start % capacity];
        for (uint32_t i = 1; i < m; ++i) {
            double v = ring[(start + i) % capacity];
            if (k == W_HHV ? v > r : v < r) r = v;
        }
        return r;
    }
    }
    (void)t;
    return 0;
}

// Shared body of the six window built-ins. It first tries to step the node of the call site by one
// value, and otherwise evaluates the argument over the whole window and leaves a node for the next
// bar. N is evaluated at the current bar each time, so it may vary; N = 0 means all bars so far.
double WindowFunction(WindowKind k, FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    CVmIndexFunctionParam* x = a;
    double nValue = ArgValue(FormulaArg(a, 1), c);
    if (IsNegativeOrNan(nValue)) return 0;
    int32_t n = FormulaTrunc(nValue);
    uint32_t t = c->current;
    bool whole = n == 0;
    bool extreme = k == W_HHV || k == W_LLV;

    if (auto* node = StepNode<WindowStateNode>(list, c, a)) {
        if (node->length == uint32_t(n)) {
            double v = ArgValue(x, c);
            // With N = 0 the history can outgrow the ring, so new values go into running alone and
            // the ring stays unused. For WMA the weight is t + 1, which is the value's position
            // counted from bar 0.
            if (whole) {
                if (extreme)
                    node->running = (k == W_HHV ? v > node->running : v < node->running) ? v : node->running;
                else
                    node->running += Contribution(k, v, t);
                ++node->stored;
            } else if (node->stored < uint32_t(n)) {
                // The window is still filling, as it is near the start of the series when fewer
                // than N bars exist. The value goes behind the newest one and the start stays put.
                node->ring[(node->h.ringStart + node->stored) % WINDOW_RING] = v;
                ++node->stored;
                node->running += Contribution(k, v, 0);
            } else {
                // A full window slides: the oldest value drops out and the new one lands N - 1
                // slots after the new start. With N = 3 and values in slots 0 to 2, the start
                // becomes 1 and the new value goes to slot 3. The old value must be read before
                // the write, since with N = WINDOW_RING both use the same slot.
                double old = node->ring[node->h.ringStart];
                node->h.ringStart = (node->h.ringStart + 1) % WINDOW_RING;
                node->ring[(node->h.ringStart + uint32_t(n) - 1) % WINDOW_RING] = v;
                node->running += Contribution(k, v, 0) - Contribution(k, old, 0);
            }
            double r = WindowValue(k, node->ring, node->h.ringStart, WINDOW_RING, node->stored, node->running, t, whole);
            Finish(list, c, &node->h);
            return r;
        }
        list.Remove(&node->h);  // the window length changed: start again
    }

    // Direct computation over the window, filling a node when one is had.
    uint32_t first = whole ? 0 : (uint32_t(n) > t ? 0 : t - uint32_t(n) + 1);
    // The window is cut at bar 0. At t = 10 with N = 5 it covers bars 6 to 10, so m = 5; at t = 2
    // it covers bars 0 to 2, so m = 3 and an average divides by 3, not 5.
    uint32_t m = t - first + 1;
    // A finite window must fit the ring. N = 0 always qualifies because it needs just the running
    // value. A longer window gets no node and is evaluated in full at every bar.
    bool cacheable = whole || uint32_t(n) <= WINDOW_RING;
    WindowStateNode* node = cacheable ? NewNode<WindowStateNode>(list, c, a) : nullptr;
    double running = 0;
    double sum = 0, weighted = 0, ext = 0;
    uint32_t countNonZero = 0;
    for (uint32_t i = 0; i < m; ++i) {
        double v = ArgValueAt(x, c, first + i);
        if (node && !whole) node->ring[i] = v;
        sum += v;
        weighted += double(i + 1) * v;
        if (v != 0) ++countNonZero;
        // The first value seeds ext whatever its sign. For kinds other than HHV and LLV ext is
        // computed too but not used.
        if (i == 0 || (k == W_HHV ? v > ext : v < ext)) ext = v;
    }
    double r;
    switch (k) {
    case W_SUM:
        r = running = sum;
        break;
    case W_COUNT:
        r = running = countNonZero;
        break;
    case W_MA:
        running = sum;
        r = sum / double(m);
        break;
    case W_WMA:
        running = weighted;  // with n = 0 the weights are bar + 1
        r = weighted / (double(m) * (double(m) + 1) / 2);
        break;
    default:
        r = running = ext;
        break;
    }
    // Length is kept so that the next step can tell when N has changed, and stored so that it
    // knows whether the window is still filling.
    if (node) {
        node->length = uint32_t(n);
        node->stored = m;
        node->running = running;
    }
    return r;
}

// ---- Deviation and variance ---------------------------------------------------------

using StatKind = FormulaStatKind;
constexpr StatKind S_AVEDEV = STAT_AVEDEV, S_DEVSQ = STAT_DEVSQ, S_VAR = STAT_VAR, S_VARP = STAT_VARP,
                   S_STD = STAT_STD, S_STDP = STAT_STDP;

// Hands the statistic its values by age, with index 0 the oldest, so ring and plain array go
// through the same code in the same order. For a plain array capacity equals m and the modulo
// changes nothing.
double StatValue(StatKind k, const double* ring, uint32_t start, uint32_t capacity, uint32_t m)
{
    return FormulaStatValue(k, [ring, start, capacity](uint32_t i) { return ring[(start + i) % capacity]; }, m);
}

// Shared body of the deviation and variance built-ins, built like WindowFunction but with no
// running total: the ring holds the raw values and the statistic is worked out from all of them at
// each bar.
double StatFunction(StatKind k, FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double nValue = ArgValue(FormulaArg(a, 1), c);
    if (IsNegativeOrNan(nValue)) return 0;
    int32_t n = FormulaTrunc(nValue);
    uint32_t t = c->current;
    bool whole = n == 0;
    if (auto* node = StepNode<WideStateNode>(list, c, a)) {
        // Here N = 0 also needs its values in the ring, so a step is possible only while all bars
        // up to t fit. Beyond that the node is removed, and the direct computation below makes no
        // new one because m is then too large.
        bool fits = node->length == uint32_t(n) && (!whole || t + 1 <= WIDE_WINDOW_RING);
        if (fits) {
            double v = ArgValue(a, c);
            if (whole || node->stored < uint32_t(n)) {
                node->ring[(node->h.ringStart + node->stored) % WIDE_WINDOW_RING] = v;
                ++node->stored;
            } else {
                node->h.ringStart = (node->h.ringStart + 1) % WIDE_WINDOW_RING;
                node->ring[(node->h.ringStart + uint32_t(n) - 1) % WIDE_WINDOW_RING] = v;
            }
            double r = StatValue(k, node->ring, node->h.ringStart, WIDE_WINDOW_RING, node->stored);
            Finish(list, c, &node->h);
            return r;
        }
        list.Remove(&node->h);
    }
    uint32_t first = whole ? 0 : (uint32_t(n) > t ? 0 : t - uint32_t(n) + 1);
    uint32_t m = t - first + 1;
    bool cacheable = m <= WIDE_WINDOW_RING && (whole || uint32_t(n) <= WIDE_WINDOW_RING);
    // A null node means the window is too long, the pool is empty or this is the last bar. The
    // values then go to a temporary array, and if that cannot be had the result is 0.
    WideStateNode* node = cacheable ? NewNode<WideStateNode>(list, c, a) : nullptr;
    double r;
    if (node) {
        for (uint32_t i = 0; i < m; ++i) node->ring[i] = ArgValueAt(a, c, first + i);
        node->length = uint32_t(n);
        node->stored = m;
        r = StatValue(k, node->ring, 0, WIDE_WINDOW_RING, m);
    } else {
        // Without a node: the same sums, in the same order, from the bars.
        double* values = static_cast<double*>(MemAlloc(int32_t(m * sizeof(double))));
        if (!values) return 0;
        for (uint32_t i = 0; i < m; ++i) values[i] = ArgValueAt(a, c, first + i);
        r = StatValue(k, values, 0, m, m);
        MemFree(values);
    }
    return r;
}

}  // namespace

double Fn_MA(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_MA, maList, c, a); }
double Fn_SUM(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_SUM, sumList, c, a); }
double Fn_COUNT(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_COUNT, countList, c, a); }
double Fn_WMA(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_WMA, wmaList, c, a); }
double Fn_HHV(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_HHV, hhvList, c, a); }
double Fn_LLV(IndexCalcContext* c, CVmIndexFunctionParam* a) { return WindowFunction(W_LLV, llvList, c, a); }
double Fn_AVEDEV(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_AVEDEV, avedevList, c, a); }
double Fn_DEVSQ(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_DEVSQ, devsqList, c, a); }
double Fn_VAR(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_VAR, varList, c, a); }
double Fn_STD(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_STD, varList, c, a); }
double Fn_VARP(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_VARP, varpList, c, a); }
double Fn_STDP(IndexCalcContext* c, CVmIndexFunctionParam* a) { return StatFunction(S_STDP, varpList, c, a); }

// ---- Recursive averages -------------------------------------------------------------

namespace {

// One step of a recursive value from bar s - 1 to bar s.
using RecursiveStep = double (*)(double previous, IndexCalcContext* at, CVmIndexFunctionParam* a, const double* fixed);

// Only the last bars of a pass are remembered: an incremental pass starts
// two bars before the previous end.
uint32_t EpochOf(const IndexCalcContext* c)
{
    // Returns 0, meaning do not store, unless the bar is among the last SIZE bars of the series.
    // The sum is done in 64 bits so that a large bar number cannot wrap. Lookups use MemoEpochOf
    // instead, which has no such limit on the bar.
    return c->index && uint64_t(c->current) + FormulaBarMemo::SIZE >= c->barCount ? c->index->epoch : 0;
}
uint32_t MemoEpochOf(const IndexCalcContext* c) { return c->index ? c->index->epoch : 0; }

// Finds the value at the current bar from the nearest known start: the node left one bar earlier,
// then the memo of the bar before, and last a replay from bar 0. The first two cost one step, the
// replay costs a step per bar.
double Recursive(FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a, RecursiveStep step,
                 const double* fixed)
{
    uint32_t epoch = EpochOf(c);
    if (auto* node = StepNode<ValueStateNode>(list, c, a)) {
        node->last = step(node->last, c, a, fixed);
        // Copied out before Finish, which may remove the node.
        double r = node->last;
        if (epoch) a->memo.Store(epoch, c->current, r);
        Finish(list, c, &node->h);
        return r;
    }
    double y;
    double previous;
    uint32_t lookup = MemoEpochOf(c);
    if (lookup && c->current > 0 && a->memo.Find(lookup, c->current - 1, &previous)) {
        // Continues from the value an earlier pass left at the bar before.
        y = step(previous, c, a, fixed);
    } else {
        // The replay moves its own copy of the context through the bars, so the caller's current
        // bar stays as it is. The series is seeded with X at bar 0.
        IndexCalcContext at = *c;
        at.current = 0;
        y = ArgValue(a, &at);
        for (uint32_t s = 1; s <= c->current; ++s) {
            at.current = s;
            y = step(y, &at, a, fixed);
        }
    }
    if (epoch) a->memo.Store(epoch, c->current, y);
    if (auto* node = NewNode<ValueStateNode>(list, c, a)) node->last = y;
    return y;
}

// Weights X by 2/(N+1) and the previous value by the rest. With N = 9, a previous value of 10 and
// X = 20 the result is (40 + 80) / 10 = 12. N is read at the bar being stepped, so it may change
// along the series.
double EmaStep(double y, IndexCalcContext* at, CVmIndexFunctionParam* a, const double*)
{
    double nv = ArgValue(a->next, at);
    int32_t n = IsNegativeOrNan(nv) ? 0 : FormulaTrunc(nv);
    double x = ArgValue(a, at);
    return (2 * x + (double(n) - 1) * y) / (double(n) + 1);
}

// With N = 5, M = 1, a previous value of 10 and X = 20 the result is (20 + 40) / 5 = 12. N and M
// come from Fn_SMA, which has already ruled out N = 0.
double SmaStep(double y, IndexCalcContext* at, CVmIndexFunctionParam* a, const double* fixed)
{
    double n = fixed[0], m = fixed[1];
    return (m * ArgValue(a, at) + (n - m) * y) / n;
}

double DmaStep(double y, IndexCalcContext* at, CVmIndexFunctionParam* a, const double*)
{
    double f = ArgValue(a->next, at);
    // The factor is read per bar. One outside (0, 1], or NaN, leaves the average unchanged for
    // that bar; 0.25 with a previous value of 10 and X = 20 gives 12.5.
    if (f > 0 && f <= 1) return f * ArgValue(a, at) + (1 - f) * y;
    return y;
}

}  // namespace

double Fn_EMA(IndexCalcContext* c, CVmIndexFunctionParam* a) { return Recursive(emaList, c, a, EmaStep, nullptr); }

double Fn_SMA(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double nv = ArgValue(FormulaArg(a, 1), c), m = ArgValue(FormulaArg(a, 2), c);
    // Written as a negated test so that NaN is refused too. A fraction such as 0.5 passes here but
    // truncates to 0, which the next check catches before it can become a divisor. M may not
    // exceed N, or the previous value would get a negative weight.
    if (!(nv > 0)) return 0;
    int32_t n = FormulaTrunc(nv);
    if (n == 0 || !(m > 0) || m > n) return 0;
    double fixed[2] = {double(n), m};
    return Recursive(smaList, c, a, SmaStep, fixed);
}

double Fn_DMA(IndexCalcContext* c, CVmIndexFunctionParam* a) { return Recursive(dmaList, c, a, DmaStep, nullptr); }

// ---- References ----------------------------------------------------------------------

double Fn_REF(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double nv = ArgValue(FormulaArg(a, 1), c);
    if (IsNegativeOrNan(nv)) return 0;
    uint32_t n = uint32_t(FormulaTrunc(nv));
    // A reference to before the series is held at bar 0: at bar 3 with N = 5 the value of bar 0 is
    // returned, and the subtraction cannot wrap.
    return ArgValueAt(a, c, n >= c->current ? 0 : c->current - n);
}

double Fn_REFX(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double nv = ArgValue(FormulaArg(a, 1), c);
    if (IsNegativeOrNan(nv) || c->barCount == 0) return 0;
    // Looks forward N bars and stops at the last one. The sum is made in 64 bits so that a large N
    // cannot wrap back into the series, and the check for an empty series protects barCount - 1.
    uint64_t target = uint64_t(c->current) + uint32_t(FormulaTrunc(nv));
    return ArgValueAt(a, c, target >= c->barCount ? c->barCount - 1 : uint32_t(target));
}

// ---- Condition-driven values -------------------------------------------------------------

namespace {

// The condition-driven functions: a step from the state at bar t - 1, and a
// direct computation; the state is remembered per bar like the recursive
// averages.
template <typename Step, typename Direct, typename Value>
double ConditionFunction(FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a, Step step,
                         Direct direct, Value value)
{
    uint32_t epoch = EpochOf(c);
    double state;
    auto* node = StepNode<ValueStateNode>(list, c, a);
    double previous;
    if (node) {
        state = step(node->last);
    } else if (MemoEpochOf(c) && c->current > 0 && a->memo.Find(MemoEpochOf(c), c->current - 1, &previous)) {
        state = step(previous);
    } else {
        state = direct();
    }
    if (epoch) a->memo.Store(epoch, c->current, state);
    if (node) {
        node->last = state;
        Finish(list, c, &node->h);
    } else if (auto* fresh = NewNode<ValueStateNode>(list, c, a)) {
        fresh->last = state;
    }
    return value(state);
}

double Same(double v) { return v; }

}  // namespace

double Fn_VALUEWHEN(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    CVmIndexFunctionParam* value = FormulaArg(a, 1);
    // The second argument is evaluated only at a bar where the condition holds; otherwise the last
    // value is carried on. The direct search runs backwards and stops at the nearest hit, and
    // gives 0 when there is none.
    return ConditionFunction(
        valueWhenList, c, a, [&](double last) { return ArgValue(a, c) != 0 ? ArgValue(value, c) : last; },
        [&] {
            // The counter is signed and 64 bits wide so that it can go below 0 and end the loop
            // after bar 0.
            for (int64_t s = c->current; s >= 0; --s)
                if (ArgValueAt(a, c, uint32_t(s)) != 0) return ArgValueAt(value, c, uint32_t(s));
            return 0.0;
        },
        Same);
}

double Fn_BARSLAST(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t t = c->current;
    return ConditionFunction(
        barsLastList, c, a, [&](double last) { return ArgValue(a, c) != 0 ? 0.0 : last + 1; },
        [&] {
            // Bar 0 is not tested, since a hit there and no hit at all both give t. With the last
            // hit at bar 3, bar 7 gives 4, and the step to bar 8 adds 1 unless the condition holds
            // there.
            for (uint32_t s = t; s >= 1; --s)
                if (ArgValueAt(a, c, s) != 0) return double(t - s);
            return double(t);
        },
        Same);
}

// The first bar where X holds counts 0 (bar 0 included); before it 0. The
// state is the bar of the first hit, -1 before it.
double Fn_BARSSINCE(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t t = c->current;
    // Storing the bar of the hit rather than the distance means the state no longer changes once
    // found; the distance is taken at the end. A hit at bar 3 gives 4 at bar 7.
    return ConditionFunction(
        barsSinceList, c, a, [&](double hit) { return hit < 0 && ArgValue(a, c) != 0 ? double(t) : hit; },
        [&] {
            for (uint32_t s = 0; s <= t; ++s)
                if (ArgValueAt(a, c, s) != 0) return double(s);
            return -1.0;
        },
        [&](double hit) { return hit < 0 ? 0.0 : double(t) - hit; });
}

// ---- Crossings -------------------------------------------------------------------------------

namespace {

// Values of A and B over the last bars (oldest first in the ring); returns
// the node or fills the caller's arrays when no node can be had.
struct CrossWindow {
    const double* a;
    const double* b;
    uint32_t start;
    uint32_t stored;  // bars up to and including the current one
    // Counts back from the current bar, so back = 0 is the newest value. The caller must keep back
    // below stored, or the index leaves the recorded bars.
    double va(uint32_t back) const { return a[(start + stored - 1 - back) % CROSS_RING]; }
    double vb(uint32_t back) const { return b[(start + stored - 1 - back) % CROSS_RING]; }
};

// Keeps the last CROSS_RING pairs of A and B for a call site and lets decide judge them. Both
// arrays share one start and one count, so a slot always holds A and B of the same bar. At most
// CROSS_RING bars are evaluated when there is no node to step from.
template <typename Decide>
double CrossFunction(FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a, Decide decide)
{
    CVmIndexFunctionParam* bArg = FormulaArg(a, 1);
    if (auto* node = StepNode<CrossStateNode>(list, c, a)) {
        double va = ArgValue(a, c), vb = ArgValue(bArg, c);
        if (node->stored < CROSS_RING) {
            node->a[(node->h.ringStart + node->stored) % CROSS_RING] = va;
            node->b[(node->h.ringStart + node->stored) % CROSS_RING] = vb;
            ++node->stored;
        } else {
            node->h.ringStart = (node->h.ringStart + 1) % CROSS_RING;
            node->a[(node->h.ringStart + CROSS_RING - 1) % CROSS_RING] = va;
            node->b[(node->h.ringStart + CROSS_RING - 1) % CROSS_RING] = vb;
        }
        double r = decide(CrossWindow{node->a, node->b, node->h.ringStart, node->stored});
        Finish(list, c, &node->h);
        return r;
    }
    uint32_t t = c->current;
    uint32_t first = t + 1 > CROSS_RING ? t + 1 - CROSS_RING : 0;
    uint32_t m = t - first + 1;
    CrossStateNode* node = NewNode<CrossStateNode>(list, c, a);
    // Used when NewNode gives nothing, for example at the last bar, so the decision still sees the
    // same window.
    double scratchA[CROSS_RING], scratchB[CROSS_RING];
    double* ra = node ? node->a : scratchA;
    double* rb = node ? node->b : scratchB;
    for (uint32_t i = 0; i < m; ++i) {
        ra[i] = ArgValueAt(a, c, first + i);
        rb[i] = ArgValueAt(bArg, c, first + i);
    }
    if (node) node->stored = m;
    return decide(CrossWindow{ra, rb, 0, m});
}

}  // namespace

double Fn_CROSS(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    return CrossFunction(crossList, c, a, [](const CrossWindow& w) {
        // A must be above B now. Bars where both are equal are then passed over until one differs,
        // and A must have been below there. With B at 2 and A running 1, 2, 2, 3 the last bar is a
        // crossing; with A running 3, 2, 2, 3 it is not.
        if (!(w.va(0) > w.vb(0))) return 0.0;
        for (uint32_t back = 1; back < w.stored && back <= 511; ++back) {
            if (w.va(back) != w.vb(back)) return w.va(back) < w.vb(back) ? 1.0 : 0.0;
        }
        return 0.0;
    });
}

// Equal A and B at bar t - N give 0; LONGCROSS(A,B,0) is 0.
double Fn_LONGCROSS(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t n = FormulaTruncUnsigned(ArgValue(FormulaArg(a, 2), c));
    if (n > 511) n = 511;
    uint32_t t = c->current;
    return CrossFunction(longCrossList, c, a, [n, t](const CrossWindow& w) {
        // N is read at each bar and is not part of the node, so it may vary. Bar t - N must lie
        // inside the recorded window, which is why N has to be less than stored.
        if (t < n || n == 0 || n >= w.stored) return 0.0;
        if (!(w.va(0) > w.vb(0))) return 0.0;
        // With N = 3, A must be at or below B one and two bars back and strictly below it three
        // bars back. The negated comparison also rejects NaN.
        for (uint32_t back = 1; back < n; ++back)
            if (!(w.va(back) <= w.vb(back))) return 0.0;
        return w.va(n) < w.vb(n) ? 1.0 : 0.0;
    });
}

// ---- Whole-series signal marks ------------------------------------------------------------

namespace {

// Works out the marks for the entire series at the first bar asked for in a pass, then answers
// later bars from the bitmap. N is therefore read once, at that first bar, and holds for all bars.
// StepNode is not used because the bits do not depend on the order in which bars are asked for.
template <typename Mark>
double BitmapFunction(FormulaStateList& list, IndexCalcContext* c, CVmIndexFunctionParam* a, Mark mark)
{
    if (c->barCount == 0) return 0;
    list.Flush(c->passSerial);
    auto* node = reinterpret_cast<BitmapStateNode*>(list.Find(a));
    if (!node) {
        int32_t k = FormulaRound(ArgValue(FormulaArg(a, 1), c));
        FormulaStateHeader* h = list.Take();
        // One bit per bar, rounded up to whole bytes: 10 bars take 2 bytes.
        uint8_t* bits = h ? static_cast<uint8_t*>(MemAlloc(int32_t((c->barCount + 7) / 8))) : nullptr;
        if (!h || !bits) {
            // The node is not linked yet, so it goes back through FreeNode and not Remove. The
            // failure is reported at the bar and the result is 0.
            if (h) list.FreeNode(h);
            FormulaOutOfMemoryAtBar(c);
            return 0;
        }
        node = reinterpret_cast<BitmapStateNode*>(h);
        node->bits = bits;
        h->passSerial = c->passSerial;
        h->site = a;
        list.Append(h);
        mark(bits, k);
    }
    uint32_t t = c->current;
    // Bar 10 is bit 2 of byte 1, the same layout that SetBit writes.
    double r = t < c->barCount && (node->bits[t >> 3] >> (t & 7)) & 1 ? 1 : 0;
    if (IsLastBar(c)) list.Remove(&node->h);
    return r;
}

void SetBit(uint8_t* bits, uint32_t i) { bits[i >> 3] = uint8_t(bits[i >> 3] | (1u << (i & 7))); }

}  // namespace

// A negative rounded N skips nothing: every signal is kept.
double Fn_FILTER(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    return BitmapFunction(filterList, c, a, [c, a](uint8_t* bits, int32_t k) {
        // After a kept signal the next N bars are not looked at. With N = 2 and signals at bars 4
        // to 7, bar 4 is kept, 5 and 6 are passed over and 7 is kept. The 64-bit counter keeps the
        // jump from wrapping near the end.
        uint64_t skip = k > 0 ? uint64_t(k) : 0;
        for (uint64_t j = 0; j < c->barCount;) {
            if (ArgValueAt(a, c, uint32_t(j)) != 0) {
                SetBit(bits, uint32_t(j));
                j += skip + 1;
            } else {
                ++j;
            }
        }
    });
}

double Fn_BACKSET(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    return BitmapFunction(backsetList, c, a, [c, a](uint8_t* bits, int32_t k) {
        for (uint32_t j = 0; j < c->barCount; ++j) {
            if (ArgValueAt(a, c, j) == 0 || k <= 0) continue;
            // Marks N bars ending at the signal, cut at bar 0: a signal at bar 7 with N = 3 sets
            // bars 5, 6 and 7, and one at bar 1 sets bars 0 and 1. Later signals change earlier
            // marks, hence the need for the whole series up front.
            uint32_t low = uint32_t(k) - 1 >= j ? 0 : j - (uint32_t(k) - 1);
            for (uint32_t i = low; i <= j; ++i) SetBit(bits, i);
        }
    });
}

// ---- Stop and reverse ------------------------------------------------------------------------

namespace {

struct SarInputs {
    uint32_t t, d, e, recentFrom;
    double startAf, stepAf, capAf;
};

// Bars store prices as integers, and the divisor turns them into real prices: 12345 with a divisor
// of 1000 is 12.345. The SAR functions compare and average in these units.
double Hi(const IndexCalcContext* c, uint32_t i) { return double(c->bars[i].high) / double(uint32_t(c->priceDivisor)); }
double Lo(const IndexCalcContext* c, uint32_t i) { return double(c->bars[i].low) / double(uint32_t(c->priceDivisor)); }
double Cl(const IndexCalcContext* c, uint32_t i) { return double(c->bars[i].close) / double(uint32_t(c->priceDivisor)); }
double Op(const IndexCalcContext* c, uint32_t i) { return double(c->bars[i].open) / double(uint32_t(c->priceDivisor)); }
// Both ends are included. The first bar seeds the result, so from must be a valid bar.
double HighestHigh(const IndexCalcContext* c, uint32_t from, uint32_t to)
{
    double r = Hi(c, from);
    for (uint32_t i = from + 1; i <= to; ++i) r = Hi(c, i) > r ? Hi(c, i) : r;
    return r;
}
double LowestLow(const IndexCalcContext* c, uint32_t from, uint32_t to)
{
    double r = Lo(c, from);
    for (uint32_t i = from + 1; i <= to; ++i) r = Lo(c, i) < r ? Lo(c, i) : r;
    return r;
}

// Reads the parameters and bar ranges for both SAR built-ins; false means the result is 0. N, step
// and cap are evaluated at the current bar.
bool SarSetup(IndexCalcContext* c, CVmIndexFunctionParam* a, SarInputs& in)
{
    if (!c->bars || c->current >= c->barCount) return false;
    double nv = ArgValue(a, c);
    if (!(nv > 0)) return false;
    int32_t n = FormulaTrunc(nv);
    if (n <= 0) return false;
    double s = ArgValue(FormulaArg(a, 1), c), m = ArgValue(FormulaArg(a, 2), c);
    uint32_t t = c->current;
    in.t = t;
    // d to e are the N bars before the current one, and recentFrom to t the N bars ending with it.
    // At t = 10 with N = 4 these are bars 6 to 9 and 7 to 10. Near the start the ranges shrink,
    // and at t = 0 they all become bar 0.
    in.d = uint32_t(n) >= t ? 0 : t - uint32_t(n);
    in.e = t == 0 ? 0 : t - 1;
    in.recentFrom = in.d + 1 < t ? in.d + 1 : t;
    // The factors are given in percent: a step of 2 and a cap of 20 become 0.02 and 0.2. The start
    // is the smaller of the two, so it never begins above the cap.
    in.startAf = (s < m ? s : m) * 0.01;
    in.stepAf = s * 0.01;
    in.capAf = m * 0.01;
    return true;
}

double Raise(double af, const SarInputs& in)
{
    double r = af + in.stepAf;
    return r > in.capAf ? in.capAf : r;
}

}  // namespace

// A small state machine moved on once per bar. State 2 is a stop trailing below the price and -2
// one above it; -1 and 1 mark the bar where the stop was broken downwards or upwards. After such a
// bar the next one takes its stop from the extreme of the previous N bars.
double Fn_SAR(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    SarInputs in;
    if (!SarSetup(c, a, in)) return 0;
    uint32_t t = in.t;
    double stop = 0;
    int32_t state = 0;
    double af = in.startAf, ep = 0;
    auto* node = StepNode<SarStateNode>(sarList, c, a);
    bool stepped = false;
    if (node) {
        stepped = true;
        af = node->factor;
        ep = node->extreme;
        switch (node->state) {
        case 1:
            stop = LowestLow(c, in.d, in.e);
            if (Lo(c, t) >= stop) {
                state = 2;
                af = in.startAf;
                ep = HighestHigh(c, in.recentFrom, t);
            } else {
                state = -1;
            }
            break;
        case -1:
            stop = HighestHigh(c, in.d, in.e);
            if (Hi(c, t) > stop) {
                state = 1;
            } else {
                state = -2;
                af = in.startAf;
                ep = LowestLow(c, in.recentFrom, t);
            }
            break;
        case 2:
            // The stop moves towards the extreme point by the factor: from 10 with an extreme of
            // 12 and a factor of 0.02 it goes to 10.04.
            stop = node->last + (ep - node->last) * af;
            if (stop <= Lo(c, t)) {
                state = 2;
                // The new high is compared with the extreme of the bar before, so this test must
                // come before ep is replaced. A new extreme raises the factor up to the cap.
                if (Hi(c, t) > ep) af = Raise(af, in);
                ep = HighestHigh(c, in.recentFrom, t);
            } else {
                state = -1;
            }
            break;
        case -2:
            stop = node->last + (ep - node->last) * af;
            if (Hi(c, t) > stop) {
                state = 1;
            } else {
                state = -2;
                if (Lo(c, t) < ep) af = Raise(af, in);
                ep = LowestLow(c, in.recentFrom, t);
            }
            break;
        default:
            // A state outside the four known ones cannot be continued, so the node is dropped and
            // the bar is seeded as if it were the first.
            sarList.Remove(&node->h);
            node = nullptr;
            stepped = false;
            break;
        }
    }
    if (!stepped) {
        af = in.startAf;
        // With no earlier state the direction comes from the N bars before: a last close below the
        // first open means falling, so the stop starts at their highest high, otherwise at their
        // lowest low. The current bar may break that stop at once.
        if (Cl(c, in.e) < Op(c, in.d)) {
            stop = HighestHigh(c, in.d, in.e);
            if (Hi(c, t) > stop) {
                state = 1;
            } else {
                state = -2;
                ep = LowestLow(c, in.recentFrom, t);
            }
        } else {
            stop = LowestLow(c, in.d, in.e);
            if (Lo(c, t) >= stop) {
                state = 2;
                ep = HighestHigh(c, in.recentFrom, t);
            } else {
                state = -1;
            }
        }
        node = NewNode<SarStateNode>(sarList, c, a);
    }
    if (node) {
        node->state = state;
        node->extreme = ep;
        node->factor = af;
        node->last = stop;
        // Only a stepped node needs Finish, since NewNode has already set the bar of a fresh one.
        // The fields are written first because Finish may remove the node.
        if (stepped) Finish(sarList, c, &node->h);
    }
    return stop;
}

// Uses the same states and node type as Fn_SAR but its own list, and tests the stop against the
// close instead of the high or low.
double Fn_SAR_VEMO(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    SarInputs in;
    if (!SarSetup(c, a, in)) return 0;
    uint32_t t = in.t;
    double h = HighestHigh(c, in.d, in.e), l = LowestLow(c, in.d, in.e);
    double stop = 0, af = in.startAf;
    int32_t state = 0;
    auto* node = StepNode<SarStateNode>(sarVemoList, c, a);
    bool stepped = node && node->state >= -2 && node->state <= 2 && node->state != 0;
    if (node && !stepped) {
        sarVemoList.Remove(&node->h);
        node = nullptr;
    }
    if (stepped) {
        switch (node->state) {
        case 1:
            // The first stop after an upward break lies a fraction af above the lowest low: with a
            // low of 10, a high of 12 and 0.02 it is 10.04.
            stop = l + af * (h - l);
            state = Cl(c, t) >= stop ? 2 : -1;
            break;
        case -1:
            stop = h;
            state = Cl(c, t) > stop ? 1 : -2;
            break;
        case 2:
            af = node->factor;
            // The factor grows when the high passes that of the bar before, and it is raised
            // before it is used, so the new factor already applies to this bar's stop.
            if (t > 0 && Hi(c, t) > Hi(c, t - 1)) af = Raise(af, in);
            stop = node->last + af * (h - node->last);
            state = Cl(c, t) >= stop ? 2 : -1;
            break;
        default:  // -2
            af = node->factor;
            if (t > 0 && Lo(c, t) < Lo(c, t - 1)) af = Raise(af, in);
            stop = node->last + af * (h - node->last);
            state = Cl(c, t) > stop ? 1 : -2;
            break;
        }
    } else {
        if (Cl(c, in.e) < Op(c, in.d)) {
            stop = h;
            state = Cl(c, t) > stop ? 1 : -2;
        } else {
            stop = l + af * (h - l);
            state = Cl(c, t) >= stop ? 2 : -1;
        }
        node = NewNode<SarStateNode>(sarVemoList, c, a);
    }
    if (node) {
        node->state = state;
        node->factor = af;
        node->last = stop;
        if (stepped) Finish(sarVemoList, c, &node->h);
    }
    return stop;
}

// ---- Zigzag ------------------------------------------------------------------------------------

namespace {

// Builds the turning points; with points null only counts them.
uint32_t BuildZig(const IndexCalcContext* c, uint32_t k, double p, ZigPoint* points)
{
    const BARDATA* bars = c->bars;
    uint32_t count = c->barCount;
    auto price = [&](uint32_t i) -> int32_t {
        switch (k) {
        case 0:
            return bars[i].open;
        case 1:
            return bars[i].high;
        case 2:
            return bars[i].low;
        default:
            return bars[i].close;
        }
    };
    uint32_t n = 0;
    auto append = [&](uint32_t bar, int32_t v) {
        if (points) points[n] = ZigPoint{bar, v};
        ++n;
    };
    auto replaceLast = [&](uint32_t bar, int32_t v) {
        if (points) points[n - 1] = ZigPoint{bar, v};
    };
    if (count <= 2) {
        for (uint32_t i = 0; i < count; ++i) append(i, k == 4 ? bars[i].close : price(i));
        return n;
    }
    bool k4 = k == 4;
    // The first two bars form the first leg whatever its size. For kind 4 a falling close pairs
    // the high of bar 0 with the low of bar 1, and otherwise the low with the high.
    bool down01 = bars[1].close < bars[0].close;
    append(0, k4 ? (down01 ? bars[0].high : bars[0].low) : price(0));
    append(1, k4 ? (down01 ? bars[1].low : bars[1].high) : price(1));
    uint32_t prev = 0, ext = 1;
    for (uint32_t i = 2; i < count; ++i) {
        // The direction of the leg is read from the closes of its two ends, whichever price kind
        // is chosen.
        bool rising = bars[prev].close <= bars[ext].close;
        double pe, pi;
        if (rising) {
            pe = k4 ? bars[ext].high : price(ext);
            pi = k4 ? bars[i].low : price(i);
            // A fall from the top by at least the fraction p makes a new point: from 100 with p =
            // 0.05, a price of 95 is enough. This is tested before the extension, so a wide bar
            // that does both counts as a reversal.
            if ((pe - pi) / pe >= p) {
                append(i, int32_t(pi));
                prev = ext;
                ext = i;
                continue;
            }
        } else {
            pe = k4 ? bars[ext].low : price(ext);
            pi = k4 ? bars[i].high : price(i);
            if ((pi - pe) / pe >= p) {
                append(i, int32_t(pi));
                prev = ext;
                ext = i;
                continue;
            }
        }
        // An equal price also counts as extending, so a flat top or bottom moves to its latest
        // bar.
        bool extends = rising ? (k4 ? bars[i].high >= bars[ext].high : price(i) >= price(ext))
                              : (k4 ? bars[i].low <= bars[ext].low : price(i) <= price(ext));
        int32_t extremeSide = k4 ? (rising ? bars[i].high : bars[i].low) : price(i);
        if (extends) {
            replaceLast(i, extremeSide);
            ext = i;
        } else if (i + 1 == count) {
            append(i, k4 ? (rising ? bars[i].low : bars[i].high) : price(i));
        }
    }
    return n;
}

}  // namespace

// Builds the points once per pass, at the first bar asked for, and draws straight lines between
// them for the other bars. Price kind and percentage are read at that first bar and hold for the
// pass.
double Fn_ZIG(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    if (c->barCount == 0 || !c->bars) return 0;
    zigList.Flush(c->passSerial);
    auto* node = reinterpret_cast<ZigStateNode*>(zigList.Find(a));
    if (!node) {
        uint32_t k = uint32_t(FormulaRound(ArgValue(a, c)));
        // The cast turns a negative kind into a very large number, so this one test covers both
        // sides and falls back to the close.
        if (k > 4) k = 3;
        double p = ArgValue(FormulaArg(a, 1), c) * 0.01;
        FormulaStateHeader* h = zigList.Take();
        // The first run only counts, so that the array can be allocated at its exact size. The
        // second run has to see the same bars and parameters to fill the same number of points.
        uint32_t count = h ? BuildZig(c, k, p, nullptr) : 0;
        ZigPoint* points = h && count ? static_cast<ZigPoint*>(MemAlloc(int32_t(count * sizeof(ZigPoint)))) : nullptr;
        if (!h || !points) {
            if (h) zigList.FreeNode(h);
            FormulaOutOfMemoryAtBar(c);
            return 0;
        }
        BuildZig(c, k, p, points);
        node = reinterpret_cast<ZigStateNode*>(h);
        node->points = points;
        node->pointCount = count;
        h->passSerial = c->passSerial;
        h->site = a;
        zigList.Append(h);
    }
    const ZigPoint* pts = node->points;
    uint32_t n = node->pointCount;
    uint32_t t = c->current;
    double v;
    if (t <= pts[0].bar) {
        v = pts[0].price;
    } else if (t >= pts[n - 1].bar) {
        v = pts[n - 1].price;
    } else {
        uint32_t lo = 0, hi = n - 1;  // pts[lo].bar < t < pts[hi].bar, or equal found
        v = 0;
        bool exact = false;
        // Halves the range until the two points around t are neighbours. The ends were handled
        // above, so t lies strictly between the first and the last point and the bars of lo and hi
        // always differ.
        while (hi - lo > 1) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (pts[mid].bar == t) {
                v = pts[mid].price;
                exact = true;
                break;
            }
            if (pts[mid].bar < t)
                lo = mid;
            else
                hi = mid;
        }
        // Linear between the neighbours: from 1000 at bar 4 to 1200 at bar 8, bar 5 gives 1050.
        // The points hold integer prices, so the divisor is applied once at the end.
        if (!exact)
            v = pts[lo].price +
                double(t - pts[lo].bar) * (double(pts[hi].price) - pts[lo].price) / double(pts[hi].bar - pts[lo].bar);
    }
    if (IsLastBar(c)) zigList.Remove(&node->h);
    return v / double(uint32_t(c->priceDivisor));
}

// ---- State lists --------------------------------------------------------------------------------

FormulaStateList* FormulaStateListOf(IndexFunctionRoutine r)
{
    struct Pair {
        IndexFunctionRoutine routine;
        FormulaStateList* list;
    };
    static const Pair pairs[] = {
        {Fn_MA, &maList},           {Fn_SUM, &sumList},         {Fn_COUNT, &countList},     {Fn_WMA, &wmaList},
        {Fn_HHV, &hhvList},         {Fn_LLV, &llvList},         {Fn_CROSS, &crossList},     {Fn_LONGCROSS, &longCrossList},
        {Fn_AVEDEV, &avedevList},   {Fn_DEVSQ, &devsqList},     {Fn_VAR, &varList},         {Fn_STD, &varList},
        {Fn_VARP, &varpList},       {Fn_STDP, &varpList},       {Fn_VALUEWHEN, &valueWhenList},
        {Fn_BARSLAST, &barsLastList}, {Fn_BARSSINCE, &barsSinceList}, {Fn_SMA, &smaList}, {Fn_DMA, &dmaList},
        {Fn_EMA, &emaList},         {Fn_SAR, &sarList},         {Fn_SAR_VEMO, &sarVemoList}, {Fn_ZIG, &zigList},
        {Fn_BACKSET, &backsetList}, {Fn_FILTER, &filterList},
    };
    for (const Pair& p : pairs)
        if (p.routine == r) return p.list;
    return nullptr;
}

// Names each list once, including the two shared ones, so it covers the same set as the table
// above.
void ClearFormulaStateLists()
{
    for (FormulaStateList* l : {&maList, &sumList, &countList, &wmaList, &hhvList, &llvList, &crossList, &longCrossList,
                                &avedevList, &devsqList, &varList, &varpList, &valueWhenList, &barsLastList,
                                &barsSinceList, &smaList, &dmaList, &emaList, &sarList, &sarVemoList, &zigList,
                                &backsetList, &filterList})
        l->Clear();
}
