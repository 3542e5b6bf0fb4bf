// Built-ins whose value at a bar depends only on that bar, the instrument or
// the current argument values: bar data, time, instrument, arithmetic,
// mathematics, logic and colour; and the bond and contract-expiry data.
#include "builtins.h"
#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/system/clock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Does no checking of its own: callers test HasBar first, since without bars, or past the last
// one, this would read outside the series.
const BARDATA& Bar(const IndexCalcContext* c) { return c->bars[c->current]; }
// False both when there is no series and when the current position has run past its end; the bar
// data functions then give 0.
bool HasBar(const IndexCalcContext* c) { return c->bars && c->current < c->barCount; }
// Bars hold prices as integers scaled by the context's divisor: raw 123450 with divisor 1000 gives
// 123.45.
double Price(const IndexCalcContext* c, int32_t raw) { return double(raw) / double(uint32_t(c->priceDivisor)); }
// Same scaling with an explicit divisor, for the bond functions, which take it from an instrument
// instead of the context.
double PriceOf(int32_t raw, uint32_t divisor) { return double(raw) / double(divisor); }

TMarketData* MarketOf(const STKINFO* s)
{
    // The market number indexes MarketTable, so it is range-checked first. Callers treat a null
    // result as an unknown market.
    if (!s || s->market >= MarketCount) return nullptr;
    return MarketTable[s->market];
}

// The parameter pointer is itself the first argument; later ones hang off its next chain and are
// reached through Arg by a zero-based position.
double Arg0(IndexCalcContext* c, CVmIndexFunctionParam* a) { return ArgValue(a, c); }
double Arg(IndexCalcContext* c, CVmIndexFunctionParam* a, int k) { return ArgValue(FormulaArg(a, k), c); }

}  // namespace

// ---- Bar data ----------------------------------------------------------------

double Fn_CLOSE(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Price(c, Bar(c).close) : 0.0; }
double Fn_OPEN(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Price(c, Bar(c).open) : 0.0; }
double Fn_HIGH(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Price(c, Bar(c).high) : 0.0; }
double Fn_LOW(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Price(c, Bar(c).low) : 0.0; }
double Fn_SETTLE(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Price(c, Bar(c).settlement) : 0.0; }
double Fn_VOL(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? Bar(c).volume : 0.0; }

// For three market kinds the open interest stands in for the amount. With no instrument or an
// unknown market the kind is taken as 0, which gives the plain amount.
double Fn_AMOUNT(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    if (!HasBar(c)) return 0.0;
    TMarketData* m = MarketOf(c->stockInfo);
    uint8_t kind = m ? m->info.kind : 0;
    if (kind == 1 || kind == 4 || kind == 5) return double(Bar(c).openInterest);
    return double(Bar(c).amount);
}

// Positions are one-based for formulas: current 0 gives 1. The conversion comes before the
// addition, so the sum is done in floating point.
double Fn_BARPOS(IndexCalcContext* c, CVmIndexFunctionParam*) { return double(c->current) + 1; }

// Gives 1 on the first bar, 2 on the last and 0 between. The first-bar test comes first, so a
// series of a single bar gives 1, not 2.
double Fn_BARSTATUS(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    if (c->current == 0) return 1;
    return c->current + 1 == c->barCount ? 2 : 0;
}

double Fn_ISLASTBAR(IndexCalcContext* c, CVmIndexFunctionParam*) { return c->current + 1 == c->barCount ? 1 : 0; }
// The length of the whole series, so the result is the same at every bar; BARPOS is the one that
// moves with the current bar.
double Fn_DATACOUNT(IndexCalcContext* c, CVmIndexFunctionParam*) { return c->barCount; }
double Fn_BARSCOUNT(IndexCalcContext* c, CVmIndexFunctionParam*) { return c->barCount; }
// Compares the stored integers instead of scaled prices, so no rounding can blur equality. With a
// bar present exactly one of ISUP, ISEQUAL and ISDOWN is 1; without one all three are 0.
double Fn_ISUP(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) && Bar(c).open < Bar(c).close ? 1 : 0; }
double Fn_ISEQUAL(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    return HasBar(c) && Bar(c).close == Bar(c).open ? 1 : 0;
}
double Fn_ISDOWN(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) && Bar(c).close < Bar(c).open ? 1 : 0; }

// ---- Instrument ----------------------------------------------------------------

double Fn_STKTYPE(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    // A missing instrument gets the same answer as a market the switch does not list.
    if (!c->stockInfo) return 5;
    switch (c->stockInfo->market) {
    case 0:
    case 1:
        // In these two markets the instrument's type decides: type 0 gives 0, any other type gives
        // 1.
        return c->stockInfo->type == 0 ? 0 : 1;
    case 3:
        return 7;
    case 4:
        return 6;
    default:
        return 5;
    }
}

// Maps the series kind, and for some kinds its parameter, to the period number formulas compare
// with. For example kind 6 with parameter 15 gives 3, while a parameter outside its list gives 11;
// an unlisted kind gives 50.
double Fn_DATAPERIOD(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    uint32_t p = c->seriesParam;
    switch (c->seriesKind) {
    case 1:
        return 0;
    case 3:
        return 12;
    case 5:
        return p == 1 ? 13 : p == 5 ? 14 : p == 15 ? 15 : p == 30 ? 16 : 17;
    case 6:
        return p == 1 ? 1 : p == 5 ? 2 : p == 15 ? 3 : p == 30 ? 4 : p == 60 ? 5 : 11;
    case 7:
        return p == 1 ? 6 : 10;
    case 8:
        return 7;
    case 9:
        return 8;
    case 10:
        return 10;
    case 11:
        return 9;
    default:
        return 50;
    }
}

double Fn_ISCONTRACT(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    char want[8];
    if (!a || !a->GetSingleText(want)) return 0;
    const char* code = c->instrumentBlock;
    // The length is bounded by the field's size, so a code that fills the field without a
    // terminator is still measured correctly.
    size_t codeLen = strnlen(code, sizeof(c->instrumentBlock));
    size_t n = std::strlen(want);
    if (n > codeLen || std::memcmp(code, want, n) != 0) return 0;
    char after = n < codeLen ? code[n] : 0;
    return after == 0 || (after >= '0' && after <= '9') ? 1 : 0;
}

// ---- Time ----------------------------------------------------------------------

double Fn_DATE(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    if (!HasBar(c)) return 0;
    PACKTIME t = Bar(c).time;
    // The date is packed as years since 1900, month and day: 15 March 2024 gives 124 * 10000 + 300
    // + 15 = 1240315.
    return (double(PackTimeYear(t)) - 1900) * 10000 + PackTimeMonth(t) * 100 + PackTimeDay(t);
}
double Fn_TIME(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    // Packed as HHMMSS with the seconds left at zero: 14:35 gives 143500.
    return HasBar(c) ? PackTimeHour(Bar(c).time) * 10000.0 + PackTimeMinute(Bar(c).time) * 100.0 : 0;
}
double Fn_TIME0(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    // The same time as seconds since midnight: 14:35 gives 50400 + 2100 = 52500.
    return HasBar(c) ? PackTimeHour(Bar(c).time) * 3600.0 + PackTimeMinute(Bar(c).time) * 60.0 : 0;
}
double Fn_YEAR(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeYear(Bar(c).time) : 0; }
double Fn_MONTH(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeMonth(Bar(c).time) : 0; }
double Fn_DAY(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeDay(Bar(c).time) : 0; }
double Fn_HOUR(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeHour(Bar(c).time) : 0; }
double Fn_MINUTE(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeMinute(Bar(c).time) : 0; }
double Fn_WEEKDAY(IndexCalcContext* c, CVmIndexFunctionParam*) { return HasBar(c) ? PackTimeDayOfWeek(Bar(c).time) : 0; }

// Reads the local clock, not the bar, so it gives a value even without bars; the form matches
// DATE, so the two can be compared.
double Fn_CURRENTDATE(IndexCalcContext*, CVmIndexFunctionParam*)
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return (double(st.wYear) - 1900) * 10000 + st.wMonth * 100 + st.wDay;
}

double Fn_CURRENTTIME(IndexCalcContext*, CVmIndexFunctionParam*)
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    // Same HHMMSS form as TIME, but with real seconds, so it seldom equals a bar's time exactly.
    return st.wHour * 10000.0 + st.wMinute * 100.0 + st.wSecond;
}

// Turns seconds since midnight into HHMMSS: 52500 splits into 14 hours, 35 minutes and 0 seconds,
// giving 143500. Any fraction is dropped first.
double Fn_T0TOTIME(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t s = FormulaTruncUnsigned(Arg0(c, a));
    return double(s / 3600) * 10000 + double(s % 3600 / 60) * 100 + s % 60;
}

// The inverse of T0TOTIME: 143500 splits into 14, 35 and 0, giving 52500. The digit pairs are not
// checked to be a valid time.
double Fn_TIMETOT0(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t t = FormulaTruncUnsigned(Arg0(c, a));
    return double(t / 10000) * 3600 + double(t % 10000 / 100) * 60 + t % 100;
}

// ---- Arithmetic and mathematics ---------------------------------------------------

double Fn_ABS(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::fabs(Arg0(c, a)); }
double Fn_CEILING(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::ceil(Arg0(c, a)); }
double Fn_FLOOR(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::floor(Arg0(c, a)); }
double Fn_INTPART(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    // Rounds toward zero, unlike FLOOR: -2.7 gives -2, where FLOOR gives -3.
    return x >= 0 ? std::floor(x) : std::ceil(x);
}
double Fn_FRACPART(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    // Keeps the sign of the argument, so INTPART and FRACPART add up to it: -2.7 gives about -0.7.
    return x >= 0 ? x - std::floor(x) : x - std::ceil(x);
}
// Subtracting from zero turns 0 into plain 0, where a unary minus would give negative zero.
double Fn_REVERSE(IndexCalcContext* c, CVmIndexFunctionParam* a) { return 0 - Arg0(c, a); }
double Fn_SGN(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    return x == 0 ? 0 : x > 0 ? 1 : -1;
}
double Fn_MOD(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg(c, a, 0), y = Arg(c, a, 1);
    // A zero divisor gives 0 instead of NaN. The sign follows the first argument: -7 and 3 give
    // -1.
    return y == 0 ? 0 : std::fmod(x, y);
}
double Fn_MAX(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double r = ArgValue(a, c);
    // Takes any number of arguments by walking the chain; a single argument is returned as it is.
    for (CVmIndexFunctionParam* p = a ? a->next : nullptr; p; p = p->next) {
        double v = ArgValue(p, c);
        if (!(r >= v)) r = v;
    }
    return r;
}
double Fn_MIN(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double r = ArgValue(a, c);
    for (CVmIndexFunctionParam* p = a ? a->next : nullptr; p; p = p->next) {
        double v = ArgValue(p, c);
        if (r > v) r = v;
    }
    return r;
}
double Fn_SIN(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::sin(Arg0(c, a)); }
double Fn_COS(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::cos(Arg0(c, a)); }
double Fn_TAN(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::tan(Arg0(c, a)); }
// Angles are in radians here as in the other trigonometric functions. An argument outside -1 to 1
// gives NaN, as it does for ACOS.
double Fn_ASIN(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::asin(Arg0(c, a)); }
double Fn_ACOS(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::acos(Arg0(c, a)); }
double Fn_ATAN(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::atan(Arg0(c, a)); }
double Fn_EXP(IndexCalcContext* c, CVmIndexFunctionParam* a) { return std::exp(Arg0(c, a)); }
double Fn_SQRT(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    // Negative input gives 0, so a formula carries on with a number instead of NaN.
    return x > 0 ? std::sqrt(x) : 0;
}
double Fn_LN(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    // Zero and negative input give 0 instead of minus infinity or NaN; LOG, the base-10 logarithm,
    // follows the same rule.
    return x > 0 ? std::log(x) : 0;
}
double Fn_LOG(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg0(c, a);
    return x > 0 ? std::log10(x) : 0;
}
double Fn_POW(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg(c, a, 0), y = Arg(c, a, 1);
    // Zero to a negative power gives 0 instead of infinity. A negative base with a fractional
    // exponent still gives NaN.
    return x == 0 && y < 0 ? 0 : std::pow(x, y);
}

// ---- Logic and colour ---------------------------------------------------------------

double Fn_NOT(IndexCalcContext* c, CVmIndexFunctionParam* a) { return Arg0(c, a) == 0 ? 1 : 0; }
double Fn_IF(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    // Any nonzero condition counts as true, and only the chosen branch is evaluated at this bar.
    return Arg(c, a, 0) != 0 ? Arg(c, a, 1) : Arg(c, a, 2);
}
double Fn_RANGE(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg(c, a, 0), lo = Arg(c, a, 1);
    // Both bounds are inclusive and must come in ascending order: 5 with bounds 10 and 1 gives 0.
    // The upper bound is not evaluated once the lower one fails.
    if (!(lo <= x)) return 0;
    return x <= Arg(c, a, 2) ? 1 : 0;
}
double Fn_BETWEEN(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    double x = Arg(c, a, 0), b = Arg(c, a, 1), d = Arg(c, a, 2);
    // Accepts the bounds in either order, inclusive: 5 with bounds 10 and 1 gives 1, where RANGE
    // gives 0.
    return (b <= x && x <= d) || (d <= x && x <= b) ? 1 : 0;
}
// Packs the channels with red in the low byte, the Windows COLORREF layout: 255, 128, 0 gives 128
// * 256 + 255 = 33023. Each channel keeps only its low eight bits, so 256 wraps to 0 and is not
// clamped.
double Fn_COLORRGB(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    uint32_t r = uint32_t(FormulaRound(Arg(c, a, 0))) & 255;
    uint32_t g = uint32_t(FormulaRound(Arg(c, a, 1))) & 255;
    uint32_t b = uint32_t(FormulaRound(Arg(c, a, 2))) & 255;
    return double(b * 65536 + g * 256 + r);
}

// ---- Bonds and contract expiry ----------------------------------------------------

namespace {

// The instrument a code argument names: '' the context's own, else a code
// looked up across the markets. Null for anything else.
const STKINFO* ResolveCodeArg(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    char code[8];
    if (!a || !a->GetSingleText(code)) return nullptr;
    if (!code[0]) return c->stockInfo;
    // The lookup needs somewhere to put the market, but it is not used here: later steps take the
    // market from the instrument itself.
    uint8_t m = 0;
    return FindStockAnyMarket(code, m, true);
}

BONDENTRY* PresentBond(const STKINFO* s)
{
    TMarketData* m = MarketOf(s);
    if (!m) return nullptr;
    BONDENTRY* e = GetBondEntry(m, s->index);
    // A slot can exist without holding a bond; an empty code marks it as such, and callers see
    // null.
    return e && e->info.code[0] ? e : nullptr;
}

// Decides by the type's kind within its market; an unknown market gives false. Callers use it to
// pick the notional yield and the contract expiry over the bond's own figures.
bool IsBondFutures(const STKINFO* s)
{
    TMarketData* m = MarketOf(s);
    return m && m->TypeKind(s->type) == 102;
}

const char* ContractCode(const STKINFO* s)
{
    TMarketData* m = MarketOf(s);
    // The alias table is indexed by the instrument's position in its market, so the position is
    // checked against the capacity first.
    if (!m || !m->aliases || s->index >= m->capacity) return nullptr;
    return m->aliases[s->index];
}

PACKTIME ExpiryOf(const STKINFO* s)
{
    const char* code = ContractCode(s);
    if (!code || !code[0]) return 0;
    // Starts at zero so that a lookup that fills nothing in reads as no expiry, which callers test
    // for.
    PACKTIME out = 0;
    // MarketOf cannot be null here: ContractCode gave a code only after finding the market.
    GetContractExpiryDate(out, uint16_t(MarketOf(s)->marketKey), code, false);
    return out;
}

double BondInfo(IndexCalcContext* c, const STKINFO* s, int32_t index)
{
    BONDENTRY* bond = PresentBond(s);
    if (!bond) return 0;
    const BONDINFO& b = bond->info;
    // A divisor of zero is replaced by 1, leaving the raw price unscaled instead of dividing by
    // zero.
    uint32_t divisor = s->priceDivisor ? s->priceDivisor : 1;
    // A lambda, so the price is worked out only for the indices that need it; without a bar it is
    // 0.
    auto price = [&] { return HasBar(c) ? PriceOf(SelectSettleOrClose(&Bar(c), s), divisor) : 0.0; };
    switch (index) {
    case 2:
        return b.issueDate;
    case 3:
        return b.valueDate;
    case 4:
        return b.maturityDate;
    case 5:
        return b.term;
    case 6:
        return b.issuePrice;
    case 7:
        return b.faceValue;
    case 8:
        return b.couponRate;
    case 9:
        return bond->daysToMaturity;
    case 10:
        return b.interestKind;
    case 11:
        return b.paymentsPerYear;
    case 20:
        // The price with accrued interest added; index 21 gives it without.
        return price() + bond->accruedInterest;
    case 21:
        return price();
    case 22:
        return (IsBondFutures(s) ? CalcNotionalBondYield(bond, price()) : CalcBondYieldToday(bond, price())) * 100;
    // The calculated yield is scaled by 100: 0.025 comes out as 2.5. BONDYIELD scales the same
    // way.
    case 23:
    case 24: {
        // One call computes both figures; the index only picks which of them is returned.
        double duration = 0, convexity = 0;
        CalcBondDurationConvexity(bond, price(), IsBondFutures(s), &duration, &convexity);
        return index == 23 ? duration : convexity;
    }
    case 25: {
        double bpv;
        // Read at a fixed byte offset, so the result depends on the exact layout of BONDENTRY. The
        // copy is used because that offset is not aligned for a double.
        std::memcpy(&bpv, reinterpret_cast<const uint8_t*>(bond) + 165, sizeof(bpv));
        return bpv;
    }
    case 33:
    case 34:
    case 35:
    case 40:
    case 41:
    case 42:
    case 43: {
        BONDVALUE* v = GetBondValue(MarketOf(s), s->index);
        if (!v) return 0;
        // Indices 33 to 35 map to values 0 to 2, and 40 to 43 map to conversion factors 0 to 3,
        // which are stored in millionths: 1034500 gives 1.0345.
        if (index <= 35) return v->values[index - 33];
        return v->conversionFactor[index - 40] * 0.000001;
    }
    default:
        return 0;
    }
}

}  // namespace

double Fn_BONDYIELD(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    const STKINFO* s = c->stockInfo;
    if (!s || !HasBar(c)) return 0;
    // Uses the bar's close, whereas the yield from BONDSINFO starts from the settlement or close
    // that SelectSettleOrClose picks.
    double price = PriceOf(Bar(c).close, s->priceDivisor ? s->priceDivisor : 1);
    BONDENTRY* bond = PresentBond(s);
    if (IsBondFutures(s)) return CalcNotionalBondYield(bond, price) * 100;
    return bond ? CalcBondYieldToday(bond, price) * 100 : 0;
}

double Fn_BONDSINFO(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    int32_t index = FormulaTrunc(Arg0(c, a));
    return c->stockInfo ? BondInfo(c, c->stockInfo, index) : 0;
}

double Fn_BONDSINFO2(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    // Here the code comes first and the index second, while BONDSINFO has the index as its only
    // argument.
    int32_t index = FormulaTrunc(Arg(c, a, 1));
    const STKINFO* s = ResolveCodeArg(c, a);
    return s ? BondInfo(c, s, index) : 0;
}

double Fn_EXPIREDATE(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    const STKINFO* s = ResolveCodeArg(c, a);
    if (!s) return 0;
    // A bond answers with its own maturity date, already in the form returned. Bond futures are
    // kept out of this branch so that they go on to their contract's expiry.
    if (BONDENTRY* bond = PresentBond(s); bond && !IsBondFutures(s)) return bond->info.maturityDate;
    PACKTIME e = ExpiryOf(s);
    return e ? PackTimeToYmd(e) : 0;
}

double Fn_DAYSTOEXPIRED(IndexCalcContext* c, CVmIndexFunctionParam* a)
{
    const STKINFO* s = ResolveCodeArg(c, a);
    if (!s) return 0;
    if (BONDENTRY* bond = PresentBond(s); bond && !IsBondFutures(s)) return bond->daysToMaturity;
    PACKTIME e = ExpiryOf(s);
    if (!e) return 0;
    // The added 1 counts the expiry day itself, so a contract expiring today has 1 day left. A
    // bond's stored day count above is returned without this addition.
    return DaysBetweenPackedDates(BondToday(), PackTimeDate(e)) + 1;
}

namespace {

// The expiry of the contract month a bar belongs to; 0 when none.
PACKTIME HistoricalExpiry(IndexCalcContext* c)
{
    const STKINFO* s = c->stockInfo;
    if (!s || !HasBar(c)) return 0;
    const char* code = ContractCode(s);
    if (!code) return 0;
    // Bounds the scan of the alias, which may not be terminated within that length.
    size_t n = strnlen(code, 21);
    if (n < 4) return 0;
    size_t letters = 0;
    while (letters < n && !(code[letters] >= '0' && code[letters] <= '9')) ++letters;
    // The code must be one to three letters followed by a digit; anything else has no contract
    // month to work from.
    if (letters < 1 || letters > 3 || letters >= n) return 0;
    // The last two characters are the contract month: IF2406 gives 6.
    int32_t m = (code[n - 2] - '0') * 10 + (code[n - 1] - '0');
    uint16_t key = uint16_t(MarketOf(s)->marketKey);
    PACKTIME e0 = 0;
    // Only the day of the month of this expiry is used below, to decide whether a bar in the
    // contract month falls after it.
    GetContractExpiryDate(e0, key, code, false);
    PACKTIME t = Bar(c).time;
    int32_t year = int32_t(PackTimeYear(t)), month = int32_t(PackTimeMonth(t)), day = int32_t(PackTimeDay(t));
    // The rebuilt code carries the year as an offset from 2000, so earlier bars cannot be
    // expressed.
    if (year < 2000) return 0;
    // Picks the first such contract month not yet expired at the bar. For IF2406, a bar in March
    // 2023 stays in 2023 and builds IF2306; a bar in July 2023 is past June, so it moves to 2024
    // and builds IF2406.
    int32_t contractYear = year + ((m < month || (m == month && day > int32_t(PackTimeDay(e0)))) ? 1 : 0);
    char built[40];
    std::snprintf(built, sizeof(built), "%.*s%02d%c%c", int(letters), code, contractYear - 2000, code[n - 2], code[n - 1]);
    PACKTIME e = 0;
    GetContractExpiryDate(e, key, built, false);
    return e;
}

}  // namespace

double Fn_HISEXPDATE(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    PACKTIME e = HistoricalExpiry(c);
    return e ? PackTimeToYmd(e) : 0;
}

double Fn_HISEXPDAYS(IndexCalcContext* c, CVmIndexFunctionParam*)
{
    PACKTIME e = HistoricalExpiry(c);
    if (!e) return 0;
    // Counts from the bar's date, not from today, with the expiry day included. A nonzero expiry
    // also means HistoricalExpiry found a current bar, so reading it again needs no check.
    return DaysBetweenPackedDates(PackTimeDate(Bar(c).time), PackTimeDate(e)) + 1;
}
