// The evaluator: fills every variable's per-bar buffer and every drawing's
// condition bits and value buffers, column by column (a variable over the
// whole range before the next one starts).
#include "foundation/mem_heap.h"
#include "formula_columns.h"
#include "formula_helpers.h"
#include "index_functions.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "vm_index.h"

#include <cmath>
#include <cstring>

namespace {

// Handed out by NextPassSerial and counted up each time, so two contexts that ask for a serial get
// different numbers.
int32_t passCounter = 1;

// An entry of the evaluation stack. While lazy is set, value means nothing and the token still has
// to be evaluated; with lazy null, value is the finished result of an operator.
struct Slot {
    double value;
    const IndexToken* lazy;  // an operand not evaluated yet
};
// The stack lies in storage allocated as tokens, so a slot must not be larger than a token: n
// slots then fit where n tokens fit.
static_assert(sizeof(Slot) <= sizeof(IndexToken));

// NaN counts as zero, hence as false in conditions and as a zero divisor. Without the second test
// a NaN would pass as true, because it compares unequal to 0.
inline bool IsZero(double v) { return v == 0.0 || std::isnan(v); }

// Counted in elements, not bytes; callers multiply it by the element size. A double buffer for
// 3000 bars needs 24000 bytes, which is rounded up to two steps of 16384, room for 4096 bars.
constexpr uint32_t GROWTH = 2048;

// A buffer of at least need bytes, grown in whole steps; keepBytes of the
// old contents carried over. Null when the heap refuses (old one kept).
bool EnsureBuffer(void** buffer, uint64_t need, uint64_t step, uint64_t keepBytes)
{
    // Room that suffices is left as it is, contents included, so a buffer does not shrink when the
    // series gets shorter.
    if (*buffer && uint64_t(MemSize(*buffer)) >= need) return true;
    uint64_t size = ((need + step - 1) / step) * step;
    // A need of zero still gets one step, so that success always means a non-null buffer.
    if (size == 0) size = step;
    // MemAlloc takes a signed 32-bit size; a larger request would change its value in the cast.
    if (size > 0x7FFFFFF0) return false;
    void* fresh = MemAlloc(int32_t(size));
    if (!fresh) return false;
    if (*buffer) {
        uint64_t old = uint64_t(MemSize(*buffer));
        // The old block is smaller than need here, or the first line would have returned. Capping
        // at its size therefore keeps the copy inside both blocks.
        uint64_t keep = keepBytes < old ? keepBytes : old;
        if (keep) std::memcpy(fresh, *buffer, size_t(keep));
        MemFree(*buffer);
    }
    *buffer = fresh;
    return true;
}

// Prepares the references of an expression and, by recursion, those nested in the arguments of its
// calls, since an argument is an expression itself. A null expression is accepted, so callers can
// pass optional conditions and arguments unchecked.
void ForEachReference(CVmIndexExpression* e, HWND window, uint8_t kind, uint32_t param)
{
    if (!e) return;
    for (CVmIndexRefother* r = e->references; r; r = r->next) r->Prepare(window, kind, param);
    for (CVmIndexExpressionFunction* f = e->calls; f; f = f->next)
        for (CVmIndexFunctionParam* a = f->args; a; a = a->next) ForEachReference(a, window, kind, param);
}

// Call sites remember values at the last bars between passes; those of bars
// an incremental pass computes again are forgotten before it starts.
void ForgetFrom(CVmIndexExpression* e, uint32_t bar)
{
    if (!e) return;
    for (CVmIndexExpressionFunction* f = e->calls; f; f = f->next)
        for (CVmIndexFunctionParam* a = f->args; a; a = a->next) {
            // Only the first argument's memo is cleared, but the recursion below goes into every
            // argument, because nested calls have memos of their own.
            if (a == f->args) a->memo.ForgetFrom(bar);
            ForgetFrom(a, bar);
        }
}

}  // namespace

int32_t NextPassSerial() { return passCounter++; }

// ---- Expressions ------------------------------------------------------------------

double CVmIndexExpression::TokenValue(const IndexToken& t, IndexCalcContext* c)
{
    // A token that cannot be resolved, such as a parameter number out of range or a missing table,
    // reads as 0 instead of stopping the formula.
    switch (t.type) {
    case TOKEN_NUMBER:
        return t.number;
    case TOKEN_PARAM:
        // The parameter is read from the index at each evaluation, so a changed value counts from
        // the next calculation on without touching the tokens.
        return c->index && t.index >= 0 && uint32_t(t.index) < c->index->paramCount ? c->index->params[t.index].value
                                                                                      : 0.0;
    case TOKEN_CALL:
        return callTable && t.index >= 0 ? callTable[t.index]->Call(c) : 0.0;
    case TOKEN_VARIABLE: {
        // Asked for the bar c->current. Calculate fills the variables in list order, so those
        // earlier in the list already hold this pass's values when a later one reads them.
        CVmIndexVariable* v = c->index ? c->index->GetVariable(t.index) : nullptr;
        return v ? v->GetValue(c->current) : 0.0;
    }
    case TOKEN_REFERENCE:
        return referenceTable && t.index >= 0 ? referenceTable[t.index]->Value(c) : 0.0;
    default:
        return 0.0;
    }
}

// Evaluates the tokens in postfix order for the bar c->current. For 2 3 4 * + the three numbers
// are pushed, * takes 4 and 3 and pushes 12, and + takes 12 and 2 and leaves 14. An empty
// expression gives 0, and a single token is resolved without the stack.
double CVmIndexExpression::Evaluate(IndexCalcContext* c)
{
    uint32_t n = tokenCount;
    if (n == 0) return 0.0;
    if (n == 1) return TokenValue(tokens[0], c);
    // A stack machine in the working half of the token array. Operands stay
    // unevaluated until their operator takes them, so division and AND/OR
    // skip an operand exactly where the reduction order says.
    Slot* stack = reinterpret_cast<Slot*>(tokens + tokenRoom);
    uint32_t top = 0;
    // Resolves a slot when its operator asks for it. A lazy token is evaluated anew on each
    // request, so the cases below ask once per operand at most.
    auto value = [&](const Slot& s) { return s.lazy ? TokenValue(*s.lazy, c) : s.value; };
    for (uint32_t i = 0; i < n; ++i) {
        const IndexToken& t = tokens[i];
        if (t.type != TOKEN_OPERATOR) {
            // Only the token's address is pushed; calls and references behind it do not run yet.
            stack[top++] = Slot{0.0, &t};
            continue;
        }
        // An operator with fewer than two operands means a malformed expression, which ends with 0
        // before the stack could run below its start.
        if (top < 2) return 0.0;
        // The right operand was pushed last and so comes off first; swapping these two lines would
        // reverse subtraction, division and the ordered comparisons.
        Slot r = stack[--top];
        Slot l = stack[--top];
        double result = 0.0;
        switch (t.op) {
        case OP_MUL: {
            // The left value is taken in a statement of its own because C++ does not fix the order
            // in which the operands of * are evaluated, and calls can remember values between
            // evaluations. The other arithmetic cases do the same.
            double a = value(l);
            result = a * value(r);
            break;
        }
        case OP_DIV: {
            // The divisor goes first: if it is zero or NaN the result is 0 and the left operand is
            // not evaluated.
            double b = value(r);
            result = IsZero(b) ? 0.0 : value(l) / b;
            break;
        }
        case OP_ADD: {
            double a = value(l);
            result = a + value(r);
            break;
        }
        case OP_SUB: {
            double a = value(l);
            result = a - value(r);
            break;
        }
        case OP_LT:
        case OP_GT:
        case OP_LE:
        case OP_GE:
        case OP_EQ:
        case OP_NE: {
            double a = value(l);
            result = FormulaCompare(t.op, a, value(r));
            break;
        }
        case OP_AND:
            // The right operand is evaluated only when the left one is true. The result is exactly
            // 1 or 0, so 3 AND 2 gives 1.
            result = IsZero(value(l)) ? 0.0 : (IsZero(value(r)) ? 0.0 : 1.0);
            break;
        case OP_OR:
            // A true left operand decides the result and the right one is not evaluated.
            result = !IsZero(value(l)) ? 1.0 : (IsZero(value(r)) ? 0.0 : 1.0);
            break;
        default:
            result = 0.0;
            break;
        }
        stack[top++] = Slot{result, nullptr};
    }
    // The last slot can still be lazy if no operator followed it, so it goes through value() as
    // well.
    return top ? value(stack[top - 1]) : 0.0;
}

// ---- Cross-instrument references -----------------------------------------------

void CVmIndexRefother::Prepare(HWND window, uint8_t seriesKind, uint32_t seriesParam)
{
    const FormulaSeriesSource* source = GetFormulaSeriesSource();
    // Put aside because agent and subscriber are overwritten below, while the release at the end
    // must name the very pair that was subscribed.
    int32_t old = agent;
    HWND oldWindow = subscriber;
    agent = -1;
    // With an empty code, or one that is not found, agent stays -1 and Value reads 0.
    if (code[0]) {
        const STKINFO* info;
        // 255 stands for a market not known yet. The code is looked up without one, and the market
        // found is stored, so the next Prepare searches that market only.
        if (market == 255) {
            uint8_t m = 0;
            info = FindStockFromMarket(code, m);
            if (info) market = m;
        } else {
            info = FindStockInMarket(code, market);
        }
        if (info) {
            stock = STKPTR(info->market, 0, info->index);
            priceDivisor = int32_t(info->priceDivisor);
            subscriber = window;
            agent = source ? source->subscribe(stock, seriesKind, seriesParam, window, 0) : -1;
        } else {
            stock = STKPTR();
        }
    }
    // Released after the new subscription has been made, and also when the new lookup failed, so a
    // reference does not hold on to a series it no longer reads.
    if (old != -1 && source) source->unsubscribe(old, oldWindow, 0);
}

// Calls the function on the other instrument's series at the bar that matches the current one by
// time. If that series has bars at times 10, 20 and 40 and the current bar is at 30, the bar at 20
// is used. A current bar older than its first record gives 0, as do a missing subscription,
// function or record buffer.
double CVmIndexRefother::Value(IndexCalcContext* c)
{
    const FormulaSeriesSource* source = GetFormulaSeriesSource();
    if (agent == -1 || !function || !source || !c->bars || c->current >= c->barCount) return 0.0;
    const BARDATA* records = nullptr;
    uint32_t count = 0;
    if (!source->getRecords(agent, &records, &count) || !records) return 0.0;
    int32_t at = FindBarAtOrBefore(records, count, c->bars[c->current].time);
    if (at < 0) return 0.0;
    IndexCalcContext other{};
    other.seriesKind = c->seriesKind;
    other.seriesParam = c->seriesParam;
    // Copies the full size of the block, so code must be at least that long; the next line makes
    // sure the text ends within it.
    std::memcpy(other.instrumentBlock, code, sizeof(other.instrumentBlock));
    other.instrumentBlock[31] = 0;
    other.stockInfo = GetStockInfo(stock);
    other.bars = records;
    other.barCount = count;
    other.current = uint32_t(at);
    other.priceDivisor = priceDivisor;
    // Parameters and variables remain those of the calling index; only the bars and the instrument
    // change.
    other.index = c->index;
    // This context walks over different bars than the caller's, so it does not share the caller's
    // serial.
    other.passSerial = NextPassSerial();
    // The function gets no argument list, so only functions that work without arguments fit here.
    return function(&other, nullptr);
}

// ---- Variables and drawings ----------------------------------------------------------

void CVmIndexVariable::Compute(IndexCalcContext* base, uint32_t start, uint32_t end, int32_t position)
{
    // Fills values[start..end) and leaves earlier elements alone, apart from the run-up that
    // ComputeTowers restores. SizeBuffers must have made room for end elements before.
    if (start >= end || !values) return;
    switch (kind) {
    case VMKIND_KSTICK:
    case VMKIND_BARSTICK:
        // For these kinds the buffer holds bar records, not doubles, so the bars are copied as
        // they are and the expression is not used.
        std::memcpy(static_cast<BARDATA*>(values) + start, base->bars + start, size_t(end - start) * sizeof(BARDATA));
        return;
    case VMKIND_TOWERSTICK:
        ComputeTowers(base, start, end);
        return;
    case VMKIND_POINTFIGURE:
        return;
    default:
        break;
    }
    if (!expression) return;
    IndexCalcContext c = *base;
    // The copy's bar count is cut to end, so functions called from here do not see bars beyond the
    // range.
    c.barCount = end;
    c.passSerial = NextPassSerial();
    double* out = static_cast<double*>(values);
    // A negative position tells that the variable's place in the list is not given, and the
    // prefetch is left out.
    if (position >= 0) PrefetchRecursions(this, position, &c, start, end);
    // First choice is the whole column in one go. When that declines, the loops below work bar by
    // bar and write every element from start on.
    if (ComputeColumn(expression, &c, start, end, out)) return;
    if (expression->tokenCount == 1 && expression->tokens[0].type == TOKEN_CALL && expression->callTable) {
        // A lone call: straight to its routine.
        CVmIndexExpressionFunction* f = expression->callTable[expression->tokens[0].index];
        if (!f->function) {
            // The zeros must be written out: SizeBuffers does not clear variable buffers, so
            // numbers of an earlier pass would otherwise remain.
            for (uint32_t i = start; i < end; ++i) out[i] = 0.0;
            return;
        }
        // Bars are taken in ascending order, here and in the loop below, so a call that remembers
        // earlier bars meets them in sequence.
        for (uint32_t i = start; i < end; ++i) {
            c.current = i;
            out[i] = f->function(&c, f->args);
        }
        return;
    }
    for (uint32_t i = start; i < end; ++i) {
        c.current = i;
        out[i] = expression->Evaluate(&c);
    }
}

// Builds the tower records, each from the close and the record before it. States 1, 2 and 6 leave
// a rising tower and 3, 4 and 5 a falling one; 3 and 6 are the turns. Since a record depends on
// its predecessor, the walk begins up to 32 bars before start.
void CVmIndexVariable::ComputeTowers(const IndexCalcContext* base, uint32_t start, uint32_t end)
{
    TowerRecord* t = static_cast<TowerRecord*>(values);
    const BARDATA* bars = base->bars;
    // For start 100 the walk begins at bar 68 and 32 records are saved; for start 10 it begins at
    // bar 0 and 10 are saved.
    uint32_t w = start - (start < 32 ? start : 32);
    TowerRecord saved[32];
    uint32_t savedCount = start - w;
    // The run-up writes over records before start. They are put back at the end, so only the range
    // asked for changes.
    std::memcpy(saved, t + w, savedCount * sizeof(TowerRecord));
    for (uint32_t i = w; i < end; ++i) {
        int32_t close = bars[i].close;
        TowerRecord& r = t[i];
        // The first bar of the walk has no predecessor and takes its block from its own open and
        // close. Equal prices give state 0, with both blocks flat at that price.
        if (i == w) {
            int32_t open = bars[i].open;
            if (close > open) {
                r.state = 1;
                r.upperTop = close;
                r.upperBottom = open;
            } else if (close < open) {
                r.state = 4;
                r.lowerBottom = close;
                r.lowerTop = open;
            } else {
                r.state = 0;
                r.upperTop = r.lowerBottom = close;
                r.upperBottom = r.lowerTop = open;
            }
            continue;
        }
        const TowerRecord p = t[i - 1];
        if (p.state == 0 && i - 1 != w) continue;  // only the first bar may stand unchanged
        auto upNew = [&] {
            r.state = 1;
            r.upperTop = close;
            r.upperBottom = p.upperTop;
        };
        auto turnDown = [&] {
            r.state = 3;
            r.upperTop = p.upperTop;
            r.upperBottom = p.upperBottom;
            r.lowerBottom = close;
            r.lowerTop = p.upperBottom;
        };
        auto downNew = [&] {
            r.state = 4;
            r.lowerBottom = close;
            r.lowerTop = p.lowerBottom;
        };
        auto turnUp = [&] {
            r.state = 6;
            r.lowerBottom = p.lowerTop;
            r.lowerTop = p.lowerBottom;
            r.upperTop = close;
            r.upperBottom = p.lowerTop;
        };
        switch (p.state) {
        case 0:
        case 1:
        case 2:
        case 6:
            // With a previous upper block from 10 to 12, a close of 13 adds a block from 12 to 13.
            // A close of 9 turns down, keeping 10 to 12 and adding a lower block from 9 to 10. A
            // close of 11 gives state 2 with the block 11 to 12, so that afterwards a close of 10
            // already turns down.
            if (p.state == 6 && close < p.upperBottom)
                turnDown();
            else if (close > p.upperTop)
                upNew();
            else if (close < p.upperBottom)
                turnDown();
            else {
                r.state = 2;
                r.upperTop = p.upperTop;
                r.upperBottom = close;
            }
            break;
        case 3:
        case 4:
        case 5: {
            // After a turn down both fields hold the same price, because turnDown writes the old
            // upperBottom into each. With a falling block from 10 to 12, a close of 9 adds a block
            // from 9 to 10, a close of 13 turns up, and 11 gives state 5 with the block 10 to 11.
            int32_t top = p.state == 3 ? p.upperBottom : p.lowerTop;
            if ((p.state == 3 || p.state == 5) && close > top)
                turnUp();
            else if (close < p.lowerBottom)
                downNew();
            else if (close > top)
                turnUp();
            else {
                r.state = 5;
                r.lowerBottom = p.lowerBottom;
                r.lowerTop = close;
            }
            break;
        }
        default:
            break;
        }
    }
    std::memcpy(t + w, saved, savedCount * sizeof(TowerRecord));
}

// Works in two steps: the condition bits of the range first, then the value buffers, of which some
// are filled only where a bit is set. The bits must therefore be complete before fill runs.
void CVmIndexDraw::ComputeValues(IndexCalcContext* base, uint32_t start, uint32_t end)
{
    if (start >= end || kind == DRAW_BKBMP || kind == DRAW_GBK) return;
    // Each expression gets a context with a new serial, because each one walks the bars from start
    // again.
    auto context = [&] {
        IndexCalcContext c = *base;
        c.barCount = end;
        c.passSerial = NextPassSerial();
        return c;
    };
    // Bar 10 is bit 2 of byte 1. Bits are only ever set here, so SizeBuffers must have cleared
    // those from start on.
    auto setBit = [&](uint32_t i) { bits[i >> 3] = uint8_t(bits[i >> 3] | (1u << (i & 7))); };
    // Kind 15 has a condition too but is not listed: there the condition counts only in one of two
    // states, which the switch handles.
    bool condKinds = kind == 1 || kind == 2 || kind == 3 || kind == 7 || kind == 8 || kind == 9 || kind == 12 ||
                     kind == 13 || kind == 16 || kind == 17;
    if (condKinds) {
        if (!bits || !cond) return;
        IndexCalcContext c = context();
        for (uint32_t i = start; i < end; ++i) {
            c.current = i;
            if (!IsZero(cond->Evaluate(&c))) setBit(i);
        }
    }
    // Value buffer k from argument k: every bar, or where the bit is set.
    auto fill = [&](int k, bool onlySet) {
        if (!values[k] || !args[k]) return;
        IndexCalcContext c = context();
        for (uint32_t i = start; i < end; ++i) {
            // Bars without the bit are not evaluated and keep the zero that SizeBuffers wrote.
            if (onlySet && !GetBit(i)) continue;
            c.current = i;
            values[k][i] = args[k]->Evaluate(&c);
        }
    };
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 13:
        fill(0, true);
        break;
    case 12:
        // The value is computed at every bar although the kind has condition bits, so
        // WritesEveryBar names it too.
        fill(0, false);
        break;
    case 7:
        for (int k = 0; k < 3; ++k) fill(k, true);
        break;
    case 8:
        fill(0, false);
        fill(1, false);
        break;
    case 9:
    case 16:
        for (int k = 0; k < 4; ++k) fill(k, true);
        break;
    case 10:
    case 14:
        for (int k = 0; k < 4; ++k) fill(k, false);
        break;
    // Alternates between two conditions. State 0 waits for cond, state 1 for args[1]. If cond
    // holds at bars 3, 4 and 9 and args[1] at bars 3 and 6, bits are set at 3, 6 and 9: bars 3 and
    // 9 get values[0], bar 6 gets values[2] and values[3]. A bar never does both.
    case 15: {
        if (!bits || !values[0] || !values[2] || !values[3] || !cond) break;
        IndexCalcContext c = context();
        int state = 0;
        for (uint32_t i = start; i < end; ++i) {
            c.current = i;
            if (state == 0) {
                if (!IsZero(cond->Evaluate(&c))) {
                    setBit(i);
                    values[0][i] = args[0] ? args[0]->Evaluate(&c) : 0.0;
                    state = 1;
                }
            } else if (args[1] && !IsZero(args[1]->Evaluate(&c))) {
                setBit(i);
                values[2][i] = args[2] ? args[2]->Evaluate(&c) : 0.0;
                values[3][i] = args[3] ? args[3]->Evaluate(&c) : 0.0;
                state = 0;
            }
        }
        break;
    }
    default:
        break;
    }
}

// ---- CVmIndex::Calculate -------------------------------------------------------------

namespace {

// Kinds whose value buffer k is written at every bar of a pass (the others
// write only where their condition holds and read zero elsewhere).
bool WritesEveryBar(uint8_t kind, int k)
{
    // Must agree with the fill(k, false) calls of ComputeValues. A buffer named here is not
    // cleared, so if it were written only at some bars, the others would show numbers of an
    // earlier pass.
    switch (kind) {
    case 12: return k == 0;
    case 8: return k <= 1;
    case 10:
    case 14: return true;
    default: return false;
    }
}

}  // namespace

// Buffers are kept from pass to pass and grow only when the series does; a
// pass clears only what it reads before writing (condition bits and the
// value buffers written where a condition holds) and only up to the bars it
// computes: nothing reads beyond them.
bool CVmIndex::SizeBuffers(uint32_t barCount, uint32_t start, bool incremental)
{
    // A full pass writes everything again, so nothing is carried over and clearing begins at bar
    // 0.
    if (!incremental) start = 0;
    for (CVmIndexVariable* v = variables; v; v = v->next) {
        uint64_t elem = CVmIndexVariable::ElementSize(v->kind);
        // The elements before start are carried over when the buffer moves, because an incremental
        // pass does not compute them again.
        if (!EnsureBuffer(&v->values, uint64_t(barCount) * elem, GROWTH * elem, uint64_t(start) * elem)) return false;
        v->valueRoom = uint32_t(uint64_t(MemSize(v->values)) / elem);
    }
    for (CVmIndexDraw* d = draws; d; d = d->next) {
        if (d->kind == DRAW_BKBMP || d->kind == DRAW_GBK) continue;
        if (d->HasCondition()) {
            void* b = d->bits;
            const uint64_t bytes = (uint64_t(barCount) + 7) / 8;
            // The byte that contains start is carried over too, as its lower bits can belong to
            // earlier bars.
            if (!EnsureBuffer(&b, bytes, 256, start / 8 + 1)) return false;
            d->bits = static_cast<uint8_t*>(b);
            // Clear the bits from start on, keeping those before it.
            uint32_t byte = start / 8;
            if (byte < bytes) {
                // For start 10 the byte is 1 and the mask 3, which keeps the bits of bars 8 and 9
                // and clears the rest of the byte.
                d->bits[byte] = uint8_t(d->bits[byte] & ((1u << (start & 7)) - 1));
                std::memset(d->bits + byte + 1, 0, size_t(bytes - byte - 1));
            }
        }
        for (int k = 0; k < 4; ++k) {
            if (!d->HasValues(k)) continue;
            void* b = d->values[k];
            if (!EnsureBuffer(&b, uint64_t(barCount) * 8, GROWTH * 8, uint64_t(start) * 8)) return false;
            d->values[k] = static_cast<double*>(b);
            if (!WritesEveryBar(d->kind, k) && start < barCount)
                std::memset(d->values[k] + start, 0, size_t(barCount - start) * 8);
        }
    }
    return true;
}

void CVmIndex::Calculate(HWND subscriber, const void* instrumentBlock, uint8_t seriesKind, uint32_t seriesParam,
                         const STKINFO* stockInfo, const BARDATA* bars, uint32_t barCount, bool withChain,
                         bool incremental)
{
    // An incremental pass goes on where the last one ended, which holds for
    // bars added at the end or a last bar changed. Older bars put before the
    // series (a page of history) or a shorter series move every bar to
    // another index: evaluated in full, or the values kept before the end
    // would be those of other bars.
    if (incremental && computedBars > 0 &&
        (!bars || barCount < computedBars || bars[0].time != computedFirstTime))
        incremental = false;
    // An index flagged for the whole series sits out incremental passes and keeps the results of
    // its last full pass; the chain below still goes on.
    if (!(incremental && (flags & VMINDEX_WHOLE_SERIES))) {
        if (!incremental) {
            // References are subscribed in full passes only; an incremental pass reads through the
            // subscriptions it finds.
            for (CVmIndexVariable* v = variables; v; v = v->next) ForEachReference(v->expression, subscriber, seriesKind, seriesParam);
            for (CVmIndexDraw* d = draws; d; d = d->next) {
                ForEachReference(d->cond, subscriber, seriesKind, seriesParam);
                for (auto* a : d->args) ForEachReference(a, subscriber, seriesKind, seriesParam);
            }
        }
        if (!incremental) ++epoch;
        lastStockInfo = stockInfo;
        // The last two computed bars are done again, since the last one may have changed. After
        // 100 bars the pass starts at index 98; after two or fewer it starts at 0.
        uint32_t start = incremental && computedBars > 2 ? computedBars - 2 : 0;
        // Stays 0 if one of the returns below is taken, so the next incremental pass starts from
        // bar 0 and does not rely on buffers that were not filled.
        computedBars = 0;
        if (incremental) {
            for (CVmIndexVariable* v = variables; v; v = v->next) ForgetFrom(v->expression, start);
            for (CVmIndexDraw* d = draws; d; d = d->next) {
                ForgetFrom(d->cond, start);
                for (auto* a : d->args) ForgetFrom(a, start);
            }
        }
        // The price divisor is read from stockInfo below. Returning here, or when memory runs out,
        // also leaves the rest of the chain uncalculated.
        if (!stockInfo) return;
        if (!bars) barCount = 0;
        if (!SizeBuffers(barCount, start, incremental)) {
            MessageBoxA(nullptr, "内存不足，无法计算指标。  ", "错误", MB_ICONERROR);
            return;
        }
        computedBars = barCount;
        // Compared by the next incremental pass to notice that older bars were put in front.
        computedFirstTime = barCount > 0 ? bars[0].time : 0;
        IndexCalcContext base{};
        base.seriesKind = seriesKind;
        base.seriesParam = seriesParam;
        if (instrumentBlock) std::memcpy(base.instrumentBlock, instrumentBlock, sizeof(base.instrumentBlock));
        base.stockInfo = stockInfo;
        base.bars = bars;
        base.barCount = barCount;
        base.priceDivisor = int32_t(stockInfo->priceDivisor);
        base.index = this;
        if (start < barCount) {
            ResetFormulaColumnPass();
            int32_t position = 0;
            // List order matters because a variable may read earlier ones. The drawings follow
            // after the loop, as their conditions and arguments may read variables.
            for (CVmIndexVariable* v = variables; v; v = v->next, ++position) {
                // Set only while this variable is being computed, and null again afterwards.
                currentVariable = v;
                v->Compute(&base, start, barCount, position);
                currentVariable = nullptr;
            }
            ResetFormulaColumnPass();
            for (CVmIndexDraw* d = draws; d; d = d->next) d->ComputeValues(&base, start, barCount);
        }
    }
    // The next index gets the incremental flag as decided here, so once this index falls back to a
    // full pass, the ones after it do so too.
    if (withChain && next)
        next->Calculate(subscriber, instrumentBlock, seriesKind, seriesParam, stockInfo, bars, barCount, true,
                        incremental);
}
