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

#include <cmath>
#include <cstring>
#include <memory>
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

// Scratch columns, taken and given back in stack order.
class Arena {
public:
    double* Take(size_t n)
    {
        if (used == buffers.size()) buffers.emplace_back();
        std::vector<double>& b = buffers[used++];
        if (b.size() < n) b.resize(n);
        return b.data();
    }
    size_t Mark() const { return used; }
    void Release(size_t mark) { used = mark; }

private:
    std::vector<std::vector<double>> buffers;
    size_t used = 0;
};

Arena& TheArena()
{
    static Arena arena;
    return arena;
}

inline bool IsZero(double v) { return v == 0.0 || std::isnan(v); }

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


// EMA(C,N) with a constant N starting at `from` (bar 0 or a remembered value
// at the bar before): such calls of one expression run side by side in one
// loop over the bars, their divisions overlapping.
struct CloseEma {
    uint32_t token;
    CVmIndexFunctionParam* x;
    double a, b, y;
    double* col;
};

bool AsCloseEma(CVmIndexExpressionFunction* f, IndexCalcContext* base, uint32_t from, uint32_t end, CloseEma& out)
{
    double nv;
    CVmIndexFunctionParam* x = f->args;
    if (f->function != Fn_EMA || !x || !ConstantOf(x->next, base, &nv)) return false;
    if (!(x->tokenCount == 1 && x->tokens[0].type == TOKEN_CALL && x->callTable &&
          x->callTable[0]->function == Fn_CLOSE && base->bars && end <= base->barCount))
        return false;
    uint32_t epoch = base->index ? base->index->epoch : 0;
    double y = 0;
    if (from > 0 && !(epoch && x->memo.Find(epoch, from - 1, &y))) return false;
    int32_t n = std::isnan(nv) || nv < 0 ? 0 : FormulaTrunc(nv);
    out.x = x;
    out.a = double(n) - 1;
    out.b = double(n) + 1;
    out.y = y;
    return true;
}

void RunCloseEmas(CloseEma* emas, int count, IndexCalcContext* base, uint32_t from, uint32_t end)
{
    const BARDATA* bars = base->bars;
    const double divisor = double(uint32_t(base->priceDivisor));
    for (uint32_t i = from; i < end; ++i) {
        double v = double(bars[i].close) / divisor;
        for (int j = 0; j < count; ++j) {
            CloseEma& e = emas[j];
            e.y = i == 0 ? v : (2 * v + e.a * e.y) / e.b;
            e.col[i - from] = e.y;
        }
    }
    uint32_t epoch = base->index ? base->index->epoch : 0;
    if (epoch)
        for (int j = 0; j < count; ++j)
            for (uint32_t i = end > FormulaBarMemo::SIZE ? end - FormulaBarMemo::SIZE : 0; i < end; ++i)
                if (i >= from) emas[j].x->memo.Store(epoch, i, emas[j].col[i - from]);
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
    for (uint32_t t = from; t < end; ++t) {
        uint32_t w = t + 1 > uint32_t(n) ? t + 1 - uint32_t(n) : 0;
        double sum = 0;
        for (uint32_t i = w; i <= t; ++i) sum += xs.At(i, first);
        col[t - from] = mean ? sum / double(t - w + 1) : sum;
    }
    TheArena().Release(mark);
    return true;
}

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
    auto barColumn = [&](auto field) {
        double* col = dest ? dest : TheArena().Take(end - from);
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
    if (r == Fn_EMA || r == Fn_MA || r == Fn_SUM) {
        double* col = dest ? dest : TheArena().Take(end - from);
        bool done = r == Fn_EMA ? EmaColumn(f, base, from, end, col) : WindowColumn(f, r == Fn_MA, base, from, end, col);
        if (done) {
            out.p = col;
            return true;
        }
    }
    out.p = FillPerBar(f, base, from, end, dest);
    return true;
}

bool Evaluate(CVmIndexExpression* e, IndexCalcContext* base, uint32_t from, uint32_t end, Column& out, double* dest)
{
    if (!ExpressionIsColumnSafe(e)) return false;
    std::vector<Column> stack;
    stack.reserve(e->tokenCount);
    size_t n = end - from;
    CloseEma emas[4];
    int emaCount = 0;
    for (uint32_t k = 0; k < e->tokenCount && emaCount < 4; ++k) {
        const IndexToken& t = e->tokens[k];
        if (t.type == TOKEN_CALL && AsCloseEma(e->callTable[t.index], base, from, end, emas[emaCount])) {
            emas[emaCount].token = k;
            emas[emaCount].col = TheArena().Take(n);
            ++emaCount;
        }
    }
    if (emaCount < 2) emaCount = 0;  // a single one runs as any EMA
    if (emaCount) RunCloseEmas(emas, emaCount, base, from, end);
    for (uint32_t k = 0; k < e->tokenCount; ++k) {
        const IndexToken& t = e->tokens[k];
        double* target = k + 1 == e->tokenCount ? dest : nullptr;
        Column col;
        switch (t.type) {
        case TOKEN_OPERATOR: {
            if (stack.size() < 2) return false;
            Column r = stack.back();
            stack.pop_back();
            Column l = stack.back();
            stack.pop_back();
            double* res = target ? target : TheArena().Take(n);
            col.constant = false;
            col.p = res;
            uint8_t op = t.op;
            for (uint32_t i = from; i < end; ++i) {
                double a = l.At(i, from), b = r.At(i, from), v;
                switch (op) {
                case OP_MUL: v = a * b; break;
                case OP_DIV: v = IsZero(b) ? 0.0 : a / b; break;
                case OP_ADD: v = a + b; break;
                case OP_SUB: v = a - b; break;
                case OP_AND: v = IsZero(a) || IsZero(b) ? 0.0 : 1.0; break;
                case OP_OR: v = !IsZero(a) || !IsZero(b) ? 1.0 : 0.0; break;
                case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE:
                    if (std::isnan(a) || std::isnan(b)) {
                        v = (op == OP_GT || op == OP_GE || op == OP_EQ) ? 1.0 : 0.0;
                    } else {
                        bool c = op == OP_LT ? a < b : op == OP_GT ? a > b : op == OP_LE ? a <= b
                                 : op == OP_GE ? a >= b : op == OP_EQ ? a == b : a != b;
                        v = c ? 1.0 : 0.0;
                    }
                    break;
                default: v = 0.0; break;
                }
                res[i - from] = v;
            }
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
        case TOKEN_CALL: {
            const CloseEma* ready = nullptr;
            for (int j = 0; j < emaCount; ++j)
                if (emas[j].token == k) ready = &emas[j];
            if (ready) {
                col.constant = false;
                col.p = ready->col;
            } else if (!CallColumn(e->callTable[t.index], base, from, end, col, target)) {
                return false;
            }
            break;
        }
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
        stack.push_back(col);
    }
    if (stack.size() != 1) return false;
    out = stack.back();
    return true;
}

}  // namespace

void SetFormulaColumnsEnabled(bool enabled) { columnsEnabled = enabled; }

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
