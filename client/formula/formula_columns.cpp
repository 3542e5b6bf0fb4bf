// Column evaluation: a variable's expression over a whole range of bars at
// once, operand by operand, instead of bar by bar. It gives the values of the
// bar-by-bar evaluation bit for bit and is used where that is certain: every
// operand is a constant, a parameter, an earlier variable or a call whose
// value at a bar does not depend on which other bars were evaluated (no
// whole-series built-ins, no self reference). Bar data columns, MA, SUM and
// EMA with constant periods run as tight loops; any other call is asked bar
// by bar in bar order, so its per-call-site state steps as usual.
#include "builtins.h"
#include "foundation/mem_heap.h"
#include "formula_columns.h"
#include "window_stats.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

bool columnsEnabled = true;

// A column over bars [from, end): a constant, or values (p[i - from]).
struct Column {
    const double* p = nullptr;
    double k = 0;
    bool constant = true;
    double At(uint32_t i, uint32_t from) const { return constant ? k : p[i - from]; }
};

// Room for one column, kept from pass to pass and grown without filling:
// whoever takes it writes every value it reads.
class ColumnRoom {
public:
    double* Ensure(size_t n)
    {
        if (room < n) {
            values.reset(new double[n]);
            room = n;
        }
        return values.get();
    }
    double* Data() const { return values.get(); }

private:
    std::unique_ptr<double[]> values;
    size_t room = 0;
};

// Scratch columns, taken and given back in stack order.
class Arena {
public:
    double* Take(size_t n)
    {
        if (used == buffers.size()) buffers.emplace_back();
        return buffers[used++].Ensure(n);
    }
    size_t Mark() const { return used; }
    void Release(size_t mark) { used = mark; }

private:
    std::vector<ColumnRoom> buffers;
    size_t used = 0;
};

Arena& TheArena()
{
    static Arena arena;
    return arena;
}

inline bool IsZero(double v) { return v == 0.0 || std::isnan(v); }

// One operator over two columns, the loop chosen once per column and
// operator (the same results as the bar-by-bar operators).
template <typename Op>
void Binary(Op op, const Column& l, const Column& r, double* res, uint32_t n)
{
    if (!l.constant && !r.constant) {
        for (uint32_t i = 0; i < n; ++i) res[i] = op(l.p[i], r.p[i]);
    } else if (l.constant && !r.constant) {
        const double a = l.k;
        for (uint32_t i = 0; i < n; ++i) res[i] = op(a, r.p[i]);
    } else if (!l.constant) {
        const double b = r.k;
        for (uint32_t i = 0; i < n; ++i) res[i] = op(l.p[i], b);
    } else {
        const double v = op(l.k, r.k);
        for (uint32_t i = 0; i < n; ++i) res[i] = v;
    }
}

// Comparisons by the evaluators' one rule; the operator is a constant of
// each loop.
template <uint8_t Op>
void Compare(const Column& l, const Column& r, double* res, uint32_t n)
{
    Binary([](double a, double b) { return FormulaCompare(Op, a, b); }, l, r, res, n);
}

void ApplyOperator(uint8_t op, const Column& l, const Column& r, double* res, uint32_t n)
{
    switch (op) {
    case OP_MUL: Binary([](double a, double b) { return a * b; }, l, r, res, n); break;
    case OP_DIV: Binary([](double a, double b) { return IsZero(b) ? 0.0 : a / b; }, l, r, res, n); break;
    case OP_ADD: Binary([](double a, double b) { return a + b; }, l, r, res, n); break;
    case OP_SUB: Binary([](double a, double b) { return a - b; }, l, r, res, n); break;
    case OP_AND: Binary([](double a, double b) { return IsZero(a) || IsZero(b) ? 0.0 : 1.0; }, l, r, res, n); break;
    case OP_OR: Binary([](double a, double b) { return !IsZero(a) || !IsZero(b) ? 1.0 : 0.0; }, l, r, res, n); break;
    case OP_LT: Compare<OP_LT>(l, r, res, n); break;
    case OP_GT: Compare<OP_GT>(l, r, res, n); break;
    case OP_LE: Compare<OP_LE>(l, r, res, n); break;
    case OP_GE: Compare<OP_GE>(l, r, res, n); break;
    case OP_EQ: Compare<OP_EQ>(l, r, res, n); break;
    case OP_NE: Compare<OP_NE>(l, r, res, n); break;
    default:
        for (uint32_t i = 0; i < n; ++i) res[i] = 0.0;
        break;
    }
}

bool CallIsColumnSafe(const CVmIndexExpressionFunction* f);

bool ExpressionIsColumnSafe(const CVmIndexExpression* e)
{
    if (!e || e->tokenCount == 0) return false;
    for (uint32_t i = 0; i < e->tokenCount; ++i) {
        const IndexToken& t = e->tokens[i];
        if (t.type == TOKEN_VARIABLE && t.index < 0) return false;
        if (t.type == TOKEN_CALL && (!e->callTable || !CallIsColumnSafe(e->callTable[t.index]))) return false;
    }
    return true;
}

bool CallIsColumnSafe(const CVmIndexExpressionFunction* f)
{
    if (!f->function) return true;  // 0 at every bar
    if (f->entryFlags & FUNC_WHOLE_SERIES) return false;
    // Arguments are evaluated by the routine itself at the bars it needs; a
    // whole-series call inside one would still see the same first bar.
    // A self reference inside an argument would read this pass's earlier
    // values, which a column writes only at its end.
    for (const CVmIndexFunctionParam* a = f->args; a; a = a->next)
        for (uint32_t i = 0; i < a->tokenCount; ++i) {
            const IndexToken& t = a->tokens[i];
            if (t.type == TOKEN_VARIABLE && t.index < 0) return false;
            if (t.type == TOKEN_CALL && a->callTable && !CallIsColumnSafe(a->callTable[t.index])) return false;
        }
    return true;
}

// A constant argument: a number or a parameter.
bool ConstantOf(const CVmIndexExpression* e, const IndexCalcContext* c, double* out)
{
    if (!e || e->tokenCount != 1) return false;
    const IndexToken& t = e->tokens[0];
    if (t.type == TOKEN_NUMBER) {
        *out = t.number;
        return true;
    }
    if (t.type == TOKEN_PARAM && c->index && t.index >= 0 && uint32_t(t.index) < c->index->paramCount) {
        *out = c->index->params[t.index].value;
        return true;
    }
    return false;
}

bool Evaluate(CVmIndexExpression* e, IndexCalcContext* base, uint32_t from, uint32_t end, Column& out,
              double* dest = nullptr);

double* FillPerBar(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* dest)
{
    double* col = dest ? dest : TheArena().Take(end - from);
    IndexCalcContext c = *base;
    for (uint32_t i = from; i < end; ++i) {
        c.current = i;
        col[i - from] = f->function(&c, f->args);
    }
    return col;
}

// EMA(X,N) with a constant N: the recursion of the routine, from the value an
// earlier pass remembered at the bar before the range, or from bar 0.
bool EmaColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    double nv;
    CVmIndexFunctionParam* x = f->args;
    if (!x || !ConstantOf(x->next, base, &nv) || !ExpressionIsColumnSafe(x)) return false;
    int32_t n = std::isnan(nv) || nv < 0 ? 0 : FormulaTrunc(nv);
    uint32_t epoch = base->index ? base->index->epoch : 0;
    double y = 0;
    uint32_t s0 = 0;
    if (epoch && from > 0 && x->memo.Find(epoch, from - 1, &y)) s0 = from;
    const double a = double(n) - 1, b = double(n) + 1;
    size_t mark = TheArena().Mark();
    if (x->tokenCount == 1 && x->tokens[0].type == TOKEN_CALL && x->callTable &&
        x->callTable[0]->function == Fn_CLOSE && base->bars && end <= base->barCount) {
        // EMA of the close, straight from the bars.
        const BARDATA* bars = base->bars;
        const double divisor = double(uint32_t(base->priceDivisor));
        for (uint32_t i = s0; i < end; ++i) {
            double v = double(bars[i].close) / divisor;
            y = i == 0 ? v : (2 * v + a * y) / b;
            if (i >= from) col[i - from] = y;
        }
    } else {
        Column xs;
        if (!Evaluate(x, base, s0, end, xs)) {
            TheArena().Release(mark);
            return false;
        }
        for (uint32_t i = s0; i < end; ++i) {
            double v = xs.At(i, s0);
            y = i == 0 ? v : (2 * v + a * y) / b;
            if (i >= from) col[i - from] = y;
        }
    }
    if (epoch)
        for (uint32_t i = end > FormulaBarMemo::SIZE ? end - FormulaBarMemo::SIZE : 0; i < end; ++i)
            if (i >= from) x->memo.Store(epoch, i, col[i - from]);
    TheArena().Release(mark);
    return true;
}


// A column's values over [first, end) as an array (a constant spread out).
const double* Values(const Column& c, uint32_t first, uint32_t end)
{
    if (!c.constant) return c.p;
    double* filled = TheArena().Take(end - first);
    for (uint32_t i = first; i < end; ++i) filled[i - first] = c.k;
    return filled;
}

// MA(X,n) and SUM(X,n) with a constant n > 0: each window summed oldest
// first, as the routine sums it.
bool WindowColumn(CVmIndexExpressionFunction* f, bool mean, IndexCalcContext* base, uint32_t from, uint32_t end,
                  double* col)
{
    double nv;
    CVmIndexFunctionParam* x = f->args;
    if (!x || !ConstantOf(x->next, base, &nv) || !ExpressionIsColumnSafe(x)) return false;
    if (std::isnan(nv) || nv < 0) {
        for (uint32_t i = from; i < end; ++i) col[i - from] = 0;
        return true;
    }
    int32_t n = FormulaTrunc(nv);
    if (n <= 0 || n > 4096) return false;
    uint32_t first = from + 1 > uint32_t(n) ? from + 1 - uint32_t(n) : 0;
    size_t mark = TheArena().Mark();
    Column xs;
    if (!Evaluate(x, base, first, end, xs)) {
        TheArena().Release(mark);
        return false;
    }
    const double* v = Values(xs, first, end);
    const uint32_t w = uint32_t(n);
    auto single = [&](uint32_t t) {
        uint32_t lo = t + 1 > w ? t + 1 - w : 0;
        double sum = 0;
        for (uint32_t i = lo; i <= t; ++i) sum += v[i - first];
        col[t - from] = mean ? sum / double(t - lo + 1) : sum;
    };
    uint32_t t = from;
    for (; t < end && t + 1 < w; ++t) single(t);
    // Full windows four at a time: four sums, each still oldest first, whose
    // additions overlap.
    const double dw = double(w);
    for (; t + 4 <= end; t += 4) {
        const double* p = v + (t + 1 - w - first);
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (uint32_t i = 0; i < w; ++i) {
            s0 += p[i];
            s1 += p[i + 1];
            s2 += p[i + 2];
            s3 += p[i + 3];
        }
        double* o = col + (t - from);
        o[0] = mean ? s0 / dw : s0;
        o[1] = mean ? s1 / dw : s1;
        o[2] = mean ? s2 / dw : s2;
        o[3] = mean ? s3 / dw : s3;
    }
    for (; t < end; ++t) single(t);
    TheArena().Release(mark);
    return true;
}

// ---- More built-ins as loops over columns ------------------------------------------
// Each loop repeats its routine's arithmetic in the routine's order, so the
// values are the same doubles; arguments the routine evaluates lazily are
// evaluated at every bar here, which changes nothing for the column-safe
// expressions this runs on.

// The columns of a call's first `count` arguments over [from, end).
bool ArgColumns(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, Column* cols,
                int count)
{
    CVmIndexFunctionParam* a = f->args;
    for (int k = 0; k < count; ++k, a = a->next)
        if (!a || !Evaluate(a, base, from, end, cols[k])) return false;
    return true;
}

int ArgCount(const CVmIndexExpressionFunction* f)
{
    int n = 0;
    for (const CVmIndexFunctionParam* a = f->args; a; a = a->next) ++n;
    return n;
}

// Functions of the current bar's argument values only.
bool PureColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    IndexFunctionRoutine r = f->function;
    int n = ArgCount(f);
    const uint32_t len = end - from;
    Column a[3];
    if (r == Fn_ABS || r == Fn_NOT || r == Fn_SGN) {
        if (n != 1 || !ArgColumns(f, base, from, end, a, 1)) return false;
        for (uint32_t i = 0; i < len; ++i) {
            double x = a[0].At(from + i, from);
            col[i] = r == Fn_ABS ? std::fabs(x) : r == Fn_NOT ? (x == 0 ? 1 : 0) : (x == 0 ? 0 : x > 0 ? 1 : -1);
        }
        return true;
    }
    if (r == Fn_MAX || r == Fn_MIN) {
        if (n < 1) return false;
        size_t mark = TheArena().Mark();
        Column first;
        if (!Evaluate(f->args, base, from, end, first)) return false;
        for (uint32_t i = 0; i < len; ++i) col[i] = first.At(from + i, from);
        for (CVmIndexFunctionParam* p = f->args->next; p; p = p->next) {
            Column v;
            if (!Evaluate(p, base, from, end, v)) {
                TheArena().Release(mark);
                return false;
            }
            if (r == Fn_MAX) {
                for (uint32_t i = 0; i < len; ++i) {
                    double x = v.At(from + i, from);
                    if (!(col[i] >= x)) col[i] = x;
                }
            } else {
                for (uint32_t i = 0; i < len; ++i) {
                    double x = v.At(from + i, from);
                    if (col[i] > x) col[i] = x;
                }
            }
        }
        TheArena().Release(mark);
        return true;
    }
    if (r == Fn_IF || r == Fn_BETWEEN || r == Fn_RANGE) {
        if (n != 3) return false;
        size_t mark = TheArena().Mark();
        if (!ArgColumns(f, base, from, end, a, 3)) {
            TheArena().Release(mark);
            return false;
        }
        for (uint32_t i = 0; i < len; ++i) {
            double x = a[0].At(from + i, from), b = a[1].At(from + i, from), d = a[2].At(from + i, from);
            if (r == Fn_IF)
                col[i] = x != 0 ? b : d;
            else if (r == Fn_BETWEEN)
                col[i] = (b <= x && x <= d) || (d <= x && x <= b) ? 1 : 0;
            else
                col[i] = !(b <= x) ? 0 : (x <= d ? 1 : 0);
        }
        TheArena().Release(mark);
        return true;
    }
    return false;
}

// A constant count argument: false when it is not constant; *bad when it is
// negative or not a number (the routines give 0 then).
bool ConstantCount(const CVmIndexExpression* e, const IndexCalcContext* c, int32_t* n, bool* bad)
{
    double v;
    if (!ConstantOf(e, c, &v)) return false;
    *bad = std::isnan(v) || v < 0;
    *n = *bad ? 0 : FormulaTrunc(v);
    return true;
}

void Zeros(double* col, uint32_t len)
{
    for (uint32_t i = 0; i < len; ++i) col[i] = 0;
}

// REF(X,N) with a constant N.
bool RefColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    int32_t n;
    bool bad;
    if (!f->args || !ConstantCount(f->args->next, base, &n, &bad)) return false;
    if (bad) {
        Zeros(col, end - from);
        return true;
    }
    uint32_t back = uint32_t(n);
    uint32_t first = back >= from ? 0 : from - back;
    size_t mark = TheArena().Mark();
    Column x;
    if (!Evaluate(f->args, base, first, end, x)) return false;
    for (uint32_t t = from; t < end; ++t) col[t - from] = x.At(back >= t ? 0 : t - back, first);
    TheArena().Release(mark);
    return true;
}

// HHV, LLV and the deviation family over a constant window n > 0.
bool WindowScanColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    int32_t n;
    bool bad;
    if (!f->args || !ConstantCount(f->args->next, base, &n, &bad)) return false;
    if (bad) {
        Zeros(col, end - from);
        return true;
    }
    if (n <= 0) return false;  // the whole history: left to the running state
    IndexFunctionRoutine r = f->function;
    uint32_t w = uint32_t(n);
    uint32_t first = from + 1 > w ? from + 1 - w : 0;
    size_t mark = TheArena().Mark();
    Column xc;
    if (!Evaluate(f->args, base, first, end, xc)) return false;
    const double* x;
    if (xc.constant) {
        double* filled = TheArena().Take(end - first);
        for (uint32_t i = first; i < end; ++i) filled[i - first] = xc.k;
        x = filled;
    } else {
        x = xc.p;
    }
    for (uint32_t t = from; t < end; ++t) {
        uint32_t lo = t + 1 > w ? t + 1 - w : 0;
        const double* v = x + (lo - first);
        uint32_t m = t - lo + 1;
        double out;
        if (r == Fn_HHV) {
            out = v[0];
            for (uint32_t i = 1; i < m; ++i)
                if (v[i] > out) out = v[i];
        } else if (r == Fn_LLV) {
            out = v[0];
            for (uint32_t i = 1; i < m; ++i)
                if (v[i] < out) out = v[i];
        } else {
            FormulaStatKind k = r == Fn_AVEDEV ? STAT_AVEDEV : r == Fn_DEVSQ ? STAT_DEVSQ : r == Fn_VAR ? STAT_VAR
                                : r == Fn_STD ? STAT_STD : r == Fn_VARP ? STAT_VARP : STAT_STDP;
            if (m == w && t + 2 <= end && k != STAT_AVEDEV && k != STAT_DEVSQ) {
                // Two full windows side by side: their sums (each oldest
                // first) overlap.
                double sum0 = 0, sq0 = 0, sum1 = 0, sq1 = 0;
                for (uint32_t i = 0; i < m; ++i) {
                    double a = v[i], b = v[i + 1];
                    sum0 += a;
                    sq0 += a * a;
                    sum1 += b;
                    sq1 += b * b;
                }
                col[t - from] = FormulaVarianceValue(k, sum0, sq0, m);
                col[t + 1 - from] = FormulaVarianceValue(k, sum1, sq1, m);
                ++t;
                continue;
            }
            out = FormulaStatValue(k, [v](uint32_t i) { return v[i]; }, m);
        }
        col[t - from] = out;
    }
    TheArena().Release(mark);
    return true;
}

// COUNT(X,n) with a constant n > 0: the window's non-zero values, a whole
// number that a sliding count gives exactly.
bool CountColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    int32_t n;
    bool bad;
    if (!f->args || !ConstantCount(f->args->next, base, &n, &bad)) return false;
    if (bad) {
        Zeros(col, end - from);
        return true;
    }
    if (n <= 0) return false;
    uint32_t w = uint32_t(n);
    uint32_t first = from + 1 > w ? from + 1 - w : 0;
    size_t mark = TheArena().Mark();
    Column x;
    if (!Evaluate(f->args, base, first, end, x)) return false;
    uint32_t count = 0;
    for (uint32_t t = first; t < end; ++t) {
        if (x.At(t, first) != 0) ++count;
        if (t >= w && t - w >= first && x.At(t - w, first) != 0) --count;
        if (t >= from) col[t - from] = double(count);
    }
    TheArena().Release(mark);
    return true;
}

// The value a call site remembered at the bar before `from`, for a column
// that continues there; bar 0 needs none.
bool ContinueFrom(CVmIndexFunctionParam* x, const IndexCalcContext* base, uint32_t from, double* y)
{
    if (from == 0) return true;
    uint32_t epoch = base->index ? base->index->epoch : 0;
    return epoch && x->memo.Find(epoch, from - 1, y);
}

void Remember(CVmIndexFunctionParam* x, const IndexCalcContext* base, uint32_t from, uint32_t end, const double* col)
{
    uint32_t epoch = base->index ? base->index->epoch : 0;
    if (!epoch) return;
    for (uint32_t i = end > FormulaBarMemo::SIZE ? end - FormulaBarMemo::SIZE : 0; i < end; ++i)
        if (i >= from) x->memo.Store(epoch, i, col[i - from]);
}

// SMA(X,N,M) with constant N and M, DMA(X,A), BARSLAST(X): recursions from
// bar 0 or from the value remembered at the bar before the range.
bool RecursionColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    IndexFunctionRoutine r = f->function;
    CVmIndexFunctionParam* x = f->args;
    if (!x) return false;
    double y = 0;
    const uint32_t len = end - from;
    if (r == Fn_SMA) {
        double nv, m;
        if (!ConstantOf(x->next, base, &nv) || !x->next || !ConstantOf(x->next->next, base, &m)) return false;
        if (!(nv > 0)) {
            Zeros(col, len);
            return true;
        }
        int32_t n = FormulaTrunc(nv);
        if (n == 0 || !(m > 0) || m > n) {
            Zeros(col, len);
            return true;
        }
        if (!ContinueFrom(x, base, from, &y)) return false;
        size_t mark = TheArena().Mark();
        Column xs;
        if (!Evaluate(x, base, from, end, xs)) return false;
        const double nd = double(n), keep = nd - m;
        for (uint32_t t = from; t < end; ++t) {
            double v = xs.At(t, from);
            y = t == 0 ? v : (m * v + keep * y) / nd;
            col[t - from] = y;
        }
        TheArena().Release(mark);
        Remember(x, base, from, end, col);
        return true;
    }
    if (r == Fn_DMA) {
        if (!x->next || !ContinueFrom(x, base, from, &y)) return false;
        size_t mark = TheArena().Mark();
        Column xs, as;
        if (!Evaluate(x, base, from, end, xs) || !Evaluate(x->next, base, from, end, as)) {
            TheArena().Release(mark);
            return false;
        }
        for (uint32_t t = from; t < end; ++t) {
            double v = xs.At(t, from);
            if (t == 0) {
                y = v;
            } else {
                double a = as.At(t, from);
                if (a > 0 && a <= 1) y = a * v + (1 - a) * y;
            }
            col[t - from] = y;
        }
        TheArena().Release(mark);
        Remember(x, base, from, end, col);
        return true;
    }
    if (r == Fn_BARSLAST) {
        if (!ContinueFrom(x, base, from, &y)) return false;
        size_t mark = TheArena().Mark();
        Column xs;
        if (!Evaluate(x, base, from, end, xs)) return false;
        for (uint32_t t = from; t < end; ++t) {
            y = t == 0 ? 0.0 : (xs.At(t, from) != 0 ? 0.0 : y + 1);
            col[t - from] = y;
        }
        TheArena().Release(mark);
        Remember(x, base, from, end, col);
        return true;
    }
    return false;
}

// CROSS(A,B): A above B now, and below it at the last earlier bar (of at
// most 511) where the two differ.
bool CrossColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, double* col)
{
    if (ArgCount(f) != 2) return false;
    uint32_t first = from > CROSS_RING - 1 ? from - (CROSS_RING - 1) : 0;
    size_t mark = TheArena().Mark();
    Column a, b;
    if (!Evaluate(f->args, base, first, end, a) || !Evaluate(f->args->next, base, first, end, b)) {
        TheArena().Release(mark);
        return false;
    }
    for (uint32_t t = from; t < end; ++t) {
        double r = 0;
        if (a.At(t, first) > b.At(t, first)) {
            uint32_t reach = t < CROSS_RING - 1 ? t : CROSS_RING - 1;
            for (uint32_t back = 1; back <= reach; ++back) {
                double va = a.At(t - back, first), vb = b.At(t - back, first);
                if (va != vb) {
                    r = va < vb ? 1.0 : 0.0;
                    break;
                }
            }
        }
        col[t - from] = r;
    }
    TheArena().Release(mark);
    return true;
}

// Calls of the same built-in with the same arguments give the same column:
// within one evaluation pass the first one's column serves the others (the
// window of LLV(L,9) written twice, STD(C,20) in two lines).
class CallCache {
public:
    void Reset()
    {
        index.clear();
        used = 0;
    }
    const double* Find(const std::string& key) const
    {
        auto it = index.find(key);
        return it == index.end() ? nullptr : store[it->second].Data();
    }
    // Room for the column of a key not held yet, to be filled by the caller.
    double* Reserve(const std::string& key, size_t n)
    {
        if (used == store.size()) store.emplace_back();
        double* column = store[used].Ensure(n);
        index.emplace(key, used++);
        return column;
    }
    // Forgets the last reserved key (its column could not be computed).
    void Unreserve(const std::string& key)
    {
        auto it = index.find(key);
        if (it == index.end()) return;
        if (it->second + 1 == used) --used;  // else its room stays unused until the pass ends
        index.erase(it);
    }

private:
    std::unordered_map<std::string, size_t> index;
    std::vector<ColumnRoom> store;
    size_t used = 0;
};

CallCache& TheCallCache()
{
    static CallCache cache;
    return cache;
}

template <typename T>
void AppendBytes(std::string& key, const T& v)
{
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool AppendCallKey(std::string& key, const CVmIndexExpressionFunction* f, const IndexCalcContext* c);

// What an expression computes, written out; false for what must not be
// shared (cross-instrument values).
bool AppendExpressionKey(std::string& key, const CVmIndexExpression* e, const IndexCalcContext* c)
{
    for (uint32_t i = 0; i < e->tokenCount; ++i) {
        const IndexToken& t = e->tokens[i];
        key.push_back(char(t.type));
        switch (t.type) {
        case TOKEN_OPERATOR:
            key.push_back(char(t.op));
            break;
        case TOKEN_NUMBER:
            AppendBytes(key, t.number);
            break;
        case TOKEN_PARAM:
        case TOKEN_VARIABLE:
            AppendBytes(key, t.index);
            break;
        case TOKEN_CALL:
            if (!e->callTable || !AppendCallKey(key, e->callTable[t.index], c)) return false;
            break;
        case TOKEN_TEXT:
            key.append(t.text, sizeof t.text);
            break;
        default:
            return false;
        }
    }
    key.push_back(';');
    return true;
}

bool AppendCallKey(std::string& key, const CVmIndexExpressionFunction* f, const IndexCalcContext* c)
{
    AppendBytes(key, f->function);
    key.push_back('(');
    for (const CVmIndexFunctionParam* a = f->args; a; a = a->next)
        if (!AppendExpressionKey(key, a, c)) return false;
    key.push_back(')');
    return true;
}

bool RemembersValues(IndexFunctionRoutine r) { return r == Fn_EMA || r == Fn_SMA || r == Fn_DMA || r == Fn_BARSLAST; }

// dest: where the column may be written (the variable's own buffer for the
// expression's last token), or null for scratch.
bool CallColumn(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, Column& out,
                double* dest)
{
    out.constant = false;
    if (!f->function) {
        out.constant = true;
        out.k = 0;
        return true;
    }
    IndexFunctionRoutine r = f->function;
    const BARDATA* bars = base->bars;
    double divisor = double(uint32_t(base->priceDivisor));
    // A bar field's column, converted once per pass and range.
    auto barColumn = [&](auto field) {
        std::string key;
        AppendBytes(key, r);
        AppendBytes(key, from);
        AppendBytes(key, end);
        const double* hit = TheCallCache().Find(key);
        if (hit && !dest) {
            out.p = hit;
            return true;
        }
        double* col = dest ? dest : TheCallCache().Reserve(key, end - from);
        if (hit)
            std::memcpy(col, hit, size_t(end - from) * sizeof(double));
        else
            for (uint32_t i = from; i < end; ++i) col[i - from] = field(bars[i]);
        out.p = col;
        return true;
    };
    if (bars && end <= base->barCount) {
        if (r == Fn_CLOSE) return barColumn([divisor](const BARDATA& b) { return double(b.close) / divisor; });
        if (r == Fn_OPEN) return barColumn([divisor](const BARDATA& b) { return double(b.open) / divisor; });
        if (r == Fn_HIGH) return barColumn([divisor](const BARDATA& b) { return double(b.high) / divisor; });
        if (r == Fn_LOW) return barColumn([divisor](const BARDATA& b) { return double(b.low) / divisor; });
        if (r == Fn_VOL) return barColumn([](const BARDATA& b) { return b.volume; });
    }
    bool (*loop)(CVmIndexExpressionFunction*, IndexCalcContext*, uint32_t, uint32_t, double*) = nullptr;
    if (r == Fn_EMA)
        loop = EmaColumn;
    else if (r == Fn_MA)
        loop = [](CVmIndexExpressionFunction* g, IndexCalcContext* b, uint32_t s, uint32_t e, double* c) {
            return WindowColumn(g, true, b, s, e, c);
        };
    else if (r == Fn_SUM)
        loop = [](CVmIndexExpressionFunction* g, IndexCalcContext* b, uint32_t s, uint32_t e, double* c) {
            return WindowColumn(g, false, b, s, e, c);
        };
    else if (r == Fn_ABS || r == Fn_NOT || r == Fn_SGN || r == Fn_MAX || r == Fn_MIN || r == Fn_IF ||
             r == Fn_BETWEEN || r == Fn_RANGE)
        loop = PureColumn;
    else if (r == Fn_REF)
        loop = RefColumn;
    else if (r == Fn_HHV || r == Fn_LLV || r == Fn_STD || r == Fn_STDP || r == Fn_VAR || r == Fn_VARP ||
             r == Fn_AVEDEV || r == Fn_DEVSQ)
        loop = WindowScanColumn;
    else if (r == Fn_COUNT)
        loop = CountColumn;
    else if (r == Fn_SMA || r == Fn_DMA || r == Fn_BARSLAST)
        loop = RecursionColumn;
    else if (r == Fn_CROSS)
        loop = CrossColumn;
    if (loop) {
        std::string key;
        bool shared = AppendCallKey(key, f, base);
        if (shared) {
            AppendBytes(key, from);
            AppendBytes(key, end);
            if (const double* hit = TheCallCache().Find(key)) {
                if (RemembersValues(r)) Remember(f->args, base, from, end, hit);
                if (dest) {
                    std::memcpy(dest, hit, size_t(end - from) * sizeof(double));
                    out.p = dest;
                } else {
                    out.p = hit;
                }
                return true;
            }
        }
        size_t mark = TheArena().Mark();
        double* col = dest ? dest : shared ? TheCallCache().Reserve(key, end - from) : TheArena().Take(end - from);
        if (loop(f, base, from, end, col)) {
            if (shared && dest) std::memcpy(TheCallCache().Reserve(key, end - from), col, size_t(end - from) * sizeof(double));
            out.p = col;
            return true;
        }
        if (shared && !dest) TheCallCache().Unreserve(key);
        TheArena().Release(mark);
    }
    out.p = FillPerBar(f, base, from, end, dest);
    return true;
}

bool Evaluate(CVmIndexExpression* e, IndexCalcContext* base, uint32_t from, uint32_t end, Column& out, double* dest)
{
    if (!ExpressionIsColumnSafe(e)) return false;
    // Operands waiting for their operator; a call's arguments are mostly a
    // few tokens, kept off the heap.
    Column small[16];
    std::vector<Column> large;
    Column* stack = small;
    if (e->tokenCount > 16) {
        large.resize(e->tokenCount);
        stack = large.data();
    }
    uint32_t depth = 0;
    size_t n = end - from;
    for (uint32_t k = 0; k < e->tokenCount; ++k) {
        const IndexToken& t = e->tokens[k];
        double* target = k + 1 == e->tokenCount ? dest : nullptr;
        Column col;
        switch (t.type) {
        case TOKEN_OPERATOR: {
            if (depth < 2) return false;
            Column r = stack[--depth];
            Column l = stack[--depth];
            double* res = target ? target : TheArena().Take(n);
            col.constant = false;
            col.p = res;
            ApplyOperator(t.op, l, r, res, uint32_t(n));
            break;
        }
        case TOKEN_NUMBER:
            col.k = t.number;
            break;
        case TOKEN_PARAM:
            col.k = base->index && t.index >= 0 && uint32_t(t.index) < base->index->paramCount
                        ? base->index->params[t.index].value
                        : 0.0;
            break;
        case TOKEN_VARIABLE: {
            CVmIndexVariable* v = base->index ? base->index->GetVariable(t.index) : nullptr;
            if (v && !v->IsRecordKind() && v->values && v->valueRoom >= end) {
                col.constant = false;
                col.p = static_cast<const double*>(v->values) + from;
            }
            break;
        }
        case TOKEN_CALL:
            if (!CallColumn(e->callTable[t.index], base, from, end, col, target)) return false;
            break;
        case TOKEN_REFERENCE: {
            double* res = TheArena().Take(n);
            IndexCalcContext c = *base;
            for (uint32_t i = from; i < end; ++i) {
                c.current = i;
                res[i - from] = e->referenceTable ? e->referenceTable[t.index]->Value(&c) : 0.0;
            }
            col.constant = false;
            col.p = res;
            break;
        }
        default:
            break;  // quoted text: 0
        }
        stack[depth++] = col;
    }
    if (depth != 1) return false;
    out = stack[0];
    return true;
}

}  // namespace

// ---- Recursions side by side ------------------------------------------------------------

namespace {

bool UsesOnlyVariablesBefore(const CVmIndexExpression* e, int32_t limit)
{
    for (uint32_t i = 0; i < e->tokenCount; ++i) {
        const IndexToken& t = e->tokens[i];
        if (t.type == TOKEN_VARIABLE && (t.index < 0 || t.index >= limit)) return false;
        if (t.type == TOKEN_CALL && e->callTable)
            for (const CVmIndexFunctionParam* a = e->callTable[t.index]->args; a; a = a->next)
                if (!UsesOnlyVariablesBefore(a, limit)) return false;
    }
    return true;
}

// y = (p x + q y) / r from bar 0 or from the remembered value: EMA(X,N)
// with p = 2, q = n - 1, r = n + 1; SMA(X,N,M) with p = m, q = n - m, r = n.
// A chain may also run over the sum or difference of two chains of the same
// set held by a variable computed between them (MACD's DEA = EMA(DIF,9) with
// DIF = EMA(C,12) - EMA(C,26)): its input is formed in the loop from their
// values at the bar, with the operator's own arithmetic, so the three
// recursions overlap in one pass.
struct Chain {
    CVmIndexExpressionFunction* call;
    std::string key;
    double p, q, r, y;
    Column x;
    double* out;
    std::string sourceKey[2];  // the two chains of a derived input, else empty
    uint8_t op = 0;            // OP_ADD or OP_SUB for a derived input
    int source[2] = {-1, -1};
};

// The two calls of a variable whose expression is CALL CALL +/-, keyed as
// the chains are; false for any other variable.
bool SumOfTwoCalls(const CVmIndexVariable* v, IndexCalcContext* base, uint32_t from, uint32_t end, Chain& ch)
{
    const CVmIndexExpression* e = v ? v->expression : nullptr;
    if (!e || v->IsRecordKind() || e->tokenCount != 3 || !e->callTable) return false;
    const IndexToken* t = e->tokens;
    if (t[0].type != TOKEN_CALL || t[1].type != TOKEN_CALL || t[2].type != TOKEN_OPERATOR) return false;
    if (t[2].op != OP_ADD && t[2].op != OP_SUB) return false;
    for (int k = 0; k < 2; ++k) {
        ch.sourceKey[k].clear();
        if (!AppendCallKey(ch.sourceKey[k], e->callTable[t[k].index], base)) return false;
        AppendBytes(ch.sourceKey[k], from);
        AppendBytes(ch.sourceKey[k], end);
    }
    ch.op = t[2].op;
    return true;
}

// derivedFrom: the first variable a derived input may name (those before it
// are computed already); the input's variable must come before `limit`.
bool AsChain(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, int32_t limit,
             int32_t derivedFrom, Chain& ch)
{
    IndexFunctionRoutine r = f->function;
    CVmIndexFunctionParam* x = f->args;
    if ((r != Fn_EMA && r != Fn_SMA) || !x || !x->next) return false;
    double nv;
    if (!ConstantOf(x->next, base, &nv)) return false;
    if (r == Fn_EMA) {
        int32_t n = std::isnan(nv) || nv < 0 ? 0 : FormulaTrunc(nv);
        ch.p = 2;
        ch.q = double(n) - 1;
        ch.r = double(n) + 1;
    } else {
        double m;
        if (!ConstantOf(x->next->next, base, &m) || !(nv > 0)) return false;
        int32_t n = FormulaTrunc(nv);
        if (n == 0 || !(m > 0) || m > n) return false;
        ch.p = m;
        ch.q = double(n) - m;
        ch.r = double(n);
    }
    ch.sourceKey[0].clear();
    ch.sourceKey[1].clear();
    ch.source[0] = ch.source[1] = -1;
    if (!ExpressionIsColumnSafe(x)) return false;
    if (!UsesOnlyVariablesBefore(x, derivedFrom)) {
        const IndexToken& t = x->tokens[0];
        if (x->tokenCount != 1 || t.type != TOKEN_VARIABLE || t.index < derivedFrom || t.index >= limit ||
            !base->index || !SumOfTwoCalls(base->index->GetVariable(t.index), base, from, end, ch))
            return false;
    }
    ch.key.clear();
    if (!AppendCallKey(ch.key, f, base)) return false;
    AppendBytes(ch.key, from);
    AppendBytes(ch.key, end);
    if (TheCallCache().Find(ch.key)) return false;
    ch.y = 0;
    if (!ContinueFrom(x, base, from, &ch.y)) return false;
    ch.call = f;
    return true;
}

constexpr int MAX_CHAINS = 16;
constexpr int LOOKAHEAD_VARIABLES = 8;

struct ChainSet {
    int count;
    bool first;  // the range starts at bar 0
    double y[MAX_CHAINS], p[MAX_CHAINS], q[MAX_CHAINS], r[MAX_CHAINS];
    const double* x[MAX_CHAINS];  // null for a derived input
    double* out[MAX_CHAINS];
    int a[MAX_CHAINS], b[MAX_CHAINS];  // a derived input's chains, both before it
    bool sum[MAX_CHAINS];
};

// K chains (0: any number) stepped together; with K fixed the values stay in
// registers.
template <int K>
void RunChains(ChainSet& s, uint32_t len)
{
    constexpr int fixed = K;
    const int n = fixed ? fixed : s.count;
    double y[MAX_CHAINS], p[MAX_CHAINS], q[MAX_CHAINS], r[MAX_CHAINS];
    for (int j = 0; j < n; ++j) {
        y[j] = s.y[j];
        p[j] = s.p[j];
        q[j] = s.q[j];
        r[j] = s.r[j];
    }
    // The input at bar i: its column, or its two chains' values at bar i.
    auto input = [&](int j, uint32_t i) {
        if (s.x[j]) return s.x[j][i];
        return s.sum[j] ? y[s.a[j]] + y[s.b[j]] : y[s.a[j]] - y[s.b[j]];
    };
    uint32_t i = 0;
    if (s.first && len > 0) {
        for (int j = 0; j < n; ++j) s.out[j][0] = y[j] = input(j, 0);
        i = 1;
    }
    for (; i < len; ++i)
        for (int j = 0; j < (fixed ? fixed : n); ++j) {
            y[j] = (p[j] * input(j, i) + q[j] * y[j]) / r[j];
            s.out[j][i] = y[j];
        }
}

}  // namespace

void PrefetchRecursions(CVmIndexVariable* variable, int32_t position, IndexCalcContext* base, uint32_t start,
                        uint32_t end)
{
    if (!columnsEnabled || start >= end) return;
    Chain chains[MAX_CHAINS];
    int count = 0;
    int k = 0;
    for (CVmIndexVariable* v = variable; v && k < LOOKAHEAD_VARIABLES && count < MAX_CHAINS; v = v->next, ++k) {
        CVmIndexExpression* e = v->expression;
        if (!e || v->IsRecordKind() || !e->callTable) continue;
        for (uint32_t i = 0; i < e->tokenCount && count < MAX_CHAINS; ++i) {
            const IndexToken& t = e->tokens[i];
            if (t.type != TOKEN_CALL) continue;
            Chain& ch = chains[count];
            if (!AsChain(e->callTable[t.index], base, start, end, position + k, position, ch)) continue;
            bool repeated = false;
            for (int j = 0; j < count; ++j) repeated = repeated || chains[j].key == ch.key;
            if (!repeated) ++count;
        }
    }
    if (count < 2) return;
    size_t mark = TheArena().Mark();
    const uint32_t len = end - start;
    int ready = 0;
    for (int j = 0; j < count; ++j) {
        Chain& ch = chains[j];
        if (!ch.sourceKey[0].empty()) {
            // Derived: both chains must be ready before it.
            for (int k = 0; k < 2; ++k)
                for (int m = 0; m < ready && ch.source[k] < 0; ++m)
                    if (chains[m].key == ch.sourceKey[k]) ch.source[k] = m;
            if (ch.source[0] < 0 || ch.source[1] < 0) continue;
            ch.x.p = nullptr;
        } else {
            if (!Evaluate(ch.call->args, base, start, end, ch.x)) continue;
            ch.x.p = Values(ch.x, start, end);
        }
        ch.out = TheArena().Take(len);
        if (ready != j) std::swap(chains[ready], chains[j]);
        ++ready;
    }
    if (ready >= 2) {
        ChainSet set;
        set.count = ready;
        set.first = start == 0;
        for (int j = 0; j < ready; ++j) {
            set.y[j] = chains[j].y;
            set.p[j] = chains[j].p;
            set.q[j] = chains[j].q;
            set.r[j] = chains[j].r;
            set.x[j] = chains[j].x.p;
            set.a[j] = chains[j].source[0];
            set.b[j] = chains[j].source[1];
            set.sum[j] = chains[j].op == OP_ADD;
            set.out[j] = TheCallCache().Reserve(chains[j].key, len);
        }
        switch (ready) {
        case 2: RunChains<2>(set, len); break;
        case 3: RunChains<3>(set, len); break;
        case 4: RunChains<4>(set, len); break;
        case 5: RunChains<5>(set, len); break;
        case 6: RunChains<6>(set, len); break;
        case 7: RunChains<7>(set, len); break;
        case 8: RunChains<8>(set, len); break;
        default: RunChains<0>(set, len); break;
        }
        for (int j = 0; j < ready; ++j) Remember(chains[j].call->args, base, start, end, set.out[j]);
    }
    TheArena().Release(mark);
}

void SetFormulaColumnsEnabled(bool enabled) { columnsEnabled = enabled; }

void ResetFormulaColumnPass() { TheCallCache().Reset(); }

bool ComputeColumn(CVmIndexExpression* e, IndexCalcContext* base, uint32_t start, uint32_t end, double* out)
{
    if (!columnsEnabled || start >= end || !ExpressionIsColumnSafe(e)) return false;
    size_t mark = TheArena().Mark();
    Column col;
    bool ok = Evaluate(e, base, start, end, col, out + start);
    if (ok) {
        if (col.constant) {
            for (uint32_t i = start; i < end; ++i) out[i] = col.k;
        } else if (col.p != out + start) {
            std::memmove(out + start, col.p, size_t(end - start) * sizeof(double));
        }
    }
    TheArena().Release(mark);
    return ok;
}
