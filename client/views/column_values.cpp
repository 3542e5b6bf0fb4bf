/*
 * Turns a column id and an instrument into a number, reading the market tables in place.
 * GetColumnValue resolves the market record first and then dispatches on the id; bond columns go
 * on to the bond records and the yield or net-basis helpers, and the option measures and strike to
 * function pointers held in one shared lookup. Until SetOptionMeasureLookup has filled that lookup
 * those columns report no value, while the expiry term falls back to the option data. Raw prices
 * are integers scaled by the instrument's price divisor.
 */
#include "column_values.h"

#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "foundation/packed_time_steps.h"

#include <cstring>

const char ColumnCaptions[COLUMN_COUNT][16] = {
    "序",       "名称",       "昨结",       "开盘",       "最高",       "最低",       "最新",       "成交量",
    "成交金额", "代码",       "涨跌",       "幅度%",      "振幅%",      "量比",       "强弱度",     "多空平衡",
    "多头获利", "多头停损",   "空头回补",   "空头停损",   "委比",       "快速涨跌%",  "换手率%",    "市盈率",
    "现手",     "买价",       "卖价",       "结算价",     "买量",       "卖量",       "仓差",       "时间",
    "买价/卖价", "买量/卖量", "前成一",     "前成二",     "前成三",     "前成四",     "前成五",     "涨停",
    "跌停",     "买均",       "卖均",       "总买",       "总卖",       "昨收",       "净资产",     "每股收益",
    "预计收益", "净利润",     "总股本",     "流通股本",   "总资产",     "总负债",     "流通市值",   "总市值",
    "市净率",   "权重%",      "贡献度",     "持仓量",     "盘中均价",   "昨持仓",     "利率%",      "利息",
    "全价",     "±BP",        "TF03净基差", "TF06净基差", "TF09净基差", "TF12净基差", "TF03收益%",  "TF06收益%",
    "TF09收益%", "TF12收益%", "内在价值",   "时间价值",   "期权到期日", "行权起始日", "行权终止日", "期权类型",
    "行权比例", "行权价格",   "杠杆比率",   "溢价率",     "历史波动率", "隐含波动率", "虚实度",     "真实杠杆率",
};

namespace {
constexpr int32_t NO_VALUE = INT32_MIN;
// Folds the missing-value marker into 0, so that one test against zero covers both an absent and a
// zero price.
inline int32_t V(int32_t raw) { return raw == NO_VALUE ? 0 : raw; }

// Quote fields the market record keeps without names of their own.
template <class T>
inline T At(const STKREAL& q, size_t offset)
{
    // Copied bytewise because the offsets below, such as 74 and 246, are not aligned for the types
    // read from them.
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + offset, sizeof(T));
    return v;
}
// Byte offsets into STKREAL. They are tied to the layout of that record, so a change to its fields
// must be carried over here.
constexpr size_t UPPER_LIMIT = 24, LOWER_LIMIT = 28, FAST_CHANGE = 74, QUOTE_TIME = 78, AVERAGE = 242,
                 REFERENCE_VOLUME = 246;

// Every pointer starts null; callers test the one they need before using it.
OptionMeasureLookup optionLookup;

// These market kinds get the open-interest change of column 30 and, in exchange, no volume ratio
// in column 13.
bool HasOpenInterest(uint8_t kind) { return kind == 1 || kind == 4 || kind == 5; }

const STKINFO* StatusBarIndexStock()
{
    // The fourth status-bar entry is always the third default: "300,1000,000300".
    uint8_t market = FindMarketIndex(1000);
    // A market index of 255 means that no market has the key.
    return market == 255 ? nullptr : FindStockInMarket("000300", market);
}

const STKREAL* QuoteOf(const STKINFO* info)
{
    TMarketData* m = GetMarket(info->market);
    // The index is checked against the stock count before an address into the quote array is
    // formed.
    return m && m->reals && info->index < m->stockCount ? &m->reals[info->index] : nullptr;
}

// An entry can exist without being filled; an empty code marks that state.
bool HasBondData(const BONDENTRY* b) { return b && b->info.code[0] != 0; }

struct Contract {
    const STKINFO* info;
    const STKREAL* quote;
    int32_t days;  // from today to the last trading day
};

// The bond-futures contract of the code with its days to expiry; false on
// any of the failures that make the net basis none.
bool FindContract(const STKINFO* bond, const STKREAL* bondQuote, const char* code, Contract& out)
{
    uint8_t market = FindMarketIndex(int16_t(BOND_FUTURES_MARKET_KEY));
    if (market == 255 || !code || !*code) return false;
    const STKINFO* info = FindStockInMarket(code, market);
    if (!info) return false;
    const STKREAL* quote = QuoteOf(info);
    if (!quote) return false;
    // Both the contract and the bond need a last or a base price, otherwise LastOrBase would put a
    // price of 0 into the basis.
    if (V(quote->last) == 0 && GetBasePrice(info) == 0) return false;
    if (V(bondQuote->last) == 0 && GetBasePrice(bond) == 0) return false;
    STKPTR handle(info);
    const char* alias = GetStockAlias(handle);
    PACKTIME expiry = 0;
    // The expiry is looked up by the alias when there is one and by the contract's own code
    // otherwise.
    GetContractExpiryDate(expiry, BOND_FUTURES_MARKET_KEY, alias && *alias ? alias : info->code, false);
    if (!PackedTimeIsValid(&expiry)) return false;
    // Written only once every check has passed, so a false result leaves the caller's contract
    // untouched.
    out = Contract{info, quote, DaysBetweenPackedDates(BondToday(), expiry)};
    return true;
}

double LastOrBase(const STKINFO* info, const STKREAL* quote)
{
    // Without a trade the base price stands in. A raw 101250 with a divisor of 1000 gives 101.25.
    int32_t last = V(quote->last);
    return double(last ? last : V(GetBasePrice(info))) / double(info->priceDivisor);
}
}  // namespace

void SetOptionMeasureLookup(const OptionMeasureLookup& lookup) { optionLookup = lookup; }

bool OptionTermOf(const STKPTR& stock, int32_t column, int32_t* out)
{
    if (column < 76 || column > 80 || !out) return false;
    // An installed answer is final: when it returns false the option data below are not consulted.
    if (optionLookup.term) return optionLookup.term(column, stock, out);
    if (column != 76) return false;
    // The expiry the option data hold, loaded or pushed.
    const OptionsData* d = OptionsDataCenter::GetCenter()->GetOptionsData(stock);
    PACKTIME expiry = 0;
    if (d) std::memcpy(&expiry, &d->expiryDate, sizeof expiry);
    if (!expiry) return false;
    *out = int32_t(expiry);
    return true;
}

bool OptionGreekOf(const STKPTR& stock, OptionGreek which, double* out)
{
    return out && optionLookup.greek && optionLookup.greek(which, stock, out);
}

void OptionShortName(const STKPTR& stock, char* out, size_t size)
{
    if (!out || size == 0) return;
    // Emptied first, so the caller has a valid string even when no lookup is installed.
    out[0] = 0;
    if (optionLookup.shortName) optionLookup.shortName(stock, out, size);
}

double CalcNetBasis(const STKINFO* bond, const STKREAL* quote, const BONDENTRY* record, const char* code, int32_t factor)
{
    if (factor == 0 || !bond || !quote || !record) return 0;
    Contract c;
    if (!FindContract(bond, quote, code, c)) return 0;
    double bondPrice = LastOrBase(bond, quote);
    double futuresPrice = LastOrBase(c.info, c.quote);
    // Bond price less converted futures price less the coupon accrued over the days left, today
    // included. With a bond at 100, futures at 98, factor 1020000, coupon 3.65 and 99 days: 100 -
    // 99.96 - 100 * 3.65 / 365 = -0.96.
    return bondPrice - futuresPrice * (double(factor) / 1e6) - double(c.days + 1) * double(record->info.couponRate) / 365.0;
}

double CalcNetBasisAnnualised(const STKINFO* bond, const STKREAL* quote, const BONDENTRY* record, const char* code,
                              int32_t factor)
{
    if (!bond || !quote || !record) return 0;
    Contract c;
    if (!FindContract(bond, quote, code, c)) return 0;
    double n = CalcNetBasis(bond, quote, record, code, factor);
    // The sign is turned round, so a negative basis shows as a positive yearly figure: -0.96 over
    // 99 + 1 days gives 0.96 / 100 * 365 = 3.504. Counting today as a day makes the divisor 1 on
    // the last trading day.
    return -n / double(c.days + 1) * 365.0;
}

int32_t GetColumnValue(STKPTR stock, int32_t column, double* value)
{
    // The market, its table, the index and the quote array are checked in this order because each
    // step reads through the one before; the references below rely on all of them.
    if (stock.market >= MarketCount) return 0;
    TMarketData* m = MarketTable[stock.market];
    if (!m || stock.index >= m->stockCount || !m->reals) return 0;
    const STKINFO& info = m->stocks[stock.index];
    const STKREAL& q = m->reals[stock.index];
    const double div = double(info.priceDivisor);
    const uint8_t type = info.type;
    const int32_t last = V(q.last);
    const int32_t base = V(GetBasePrice(&info));

    if ((column == 10 || column == 11) && last == 0) return 0;
    // The base price is the divisor in columns 11 and 12, so a zero base has to leave before the
    // switch. *value is cleared here although the result says there is none.
    if ((column == 11 || column == 12 || column == 14) && base == 0) {
        *value = 0.0;
        return 0;
    }
    auto price = [&](int32_t raw) -> int32_t {
        // A raw 0 means no value and leaves *value as it was.
        if (raw == 0) return 0;
        *value = double(V(raw)) / div;
        return 1;
    };
    auto set = [&](double v) -> int32_t {
        *value = v;
        return 1;
    };
    const STKFINANCE* fin = m->finance ? &m->finance[stock.index] : nullptr;
    // The valuation columns 23 and 54 to 56 use the previous close until the first trade.
    const int32_t lastOrClose = last ? last : V(q.prevClose);
    const bool stockMarket = m->marketKey == 1000 || m->marketKey == 1001;

    switch (column) {
    case 2: return price(q.prevSettle);
    case 3: return price(q.open);
    case 4: return price(q.high);
    case 5: return price(q.low);
    case 6: return price(q.last);
    case 7: return set(q.volume);
    case 8: return set(q.amount);
    case 10: return set(double(last - base) / div);
    // A last of 10500 against a base of 10000 gives 500 * 100 / 10000 = 5.0; the price divisor
    // cancels out.
    case 11: return set(double(last - base) * 100.0 / double(base));
    case 12: {
        int32_t high = V(q.high), low = V(q.low);
        if (high == 0 || low == 0) return 0;
        return set(double(high - low) * 100.0 / double(base));
    }
    case 13: {
        if (HasOpenInterest(m->info.kind)) return 0;
        double reference = At<double>(q, REFERENCE_VOLUME);
        // Written as a negated comparison so that a NaN reference also ends in the neutral ratio
        // 1.0.
        if (!(reference > 0)) return set(1.0);
        const MKTTYPE& t = m->info.types[type < MARKET_TYPE_ROOM ? type : 0];
        // Compares the pace of today's volume with the reference for a full day. Volume 30000,
        // reference 48000, 240 minutes a day and 59 elapsed give 30000 * 240 / 48000 / 60 = 2.5.
        // The added minute avoids a division by zero at the open.
        return set(q.volume * double(t.minutesPerDay) / reference / double(t.elapsedMinutes + 1));
    }
    case 14: {
        if (!stockMarket || m->stockCount == 0) return 0;
        int32_t close = V(q.prevClose), firstClose = V(m->reals[0].prevClose), firstLast = V(m->reals[0].last);
        if (last == 0 || close == 0 || firstClose == 0) return 0;
        // Measures the move against that of the first instrument in the same market table: 10000
        // to 10300 is 3%, 3000 to 3030 is 1%, so the result is 2.0.
        return set(double(last - close) * 100.0 / double(close) - double(firstLast - firstClose) * 100.0 / double(firstClose));
    }
    case 20: {
        if (m->IsIndexType(type)) return 0;
        double b = 0, a = 0;
        for (int i = 0; i < 5; ++i) {
            b += double(q.bids[i].volume);
            a += double(q.asks[i].volume);
        }
        // With nothing on either side of the book there is no ratio, and the division below would
        // be by zero.
        if (b + a <= 0) return 0;
        // Runs from -100 to 100 for non-negative volumes: 600 bid against 400 asked gives 200 *
        // 100 / 1000 = 20.
        return set((b - a) * 100.0 / (b + a));
    }
    case 21: return set(double(At<float>(q, FAST_CHANGE)));
    case 22:
        if (!fin || fin->circulatingShares == 0) return 0;
        // The share count is held in units of 10000, so the percentage reduces to a factor of 100:
        // volume 500000 with 2000 units, or 20 million shares, gives 500000 / 200000 = 2.5.
        return set(q.volume / (double(fin->circulatingShares) * 100.0));
    case 23:
        if (!fin || lastOrClose == 0 || !(fin->forecastEarnings > 0)) return 0;
        return set(double(lastOrClose) / div / double(fin->forecastEarnings));
    case 24: return set(double(q.lastVolume));
    case 25:
    case 26:
        // Indices of the two stock markets have no bid or ask to show.
        if (stockMarket && m->IsIndexType(type)) return 0;
        return price(column == 25 ? q.bids[0].price : q.asks[0].price);
    case 27: return price(q.settlement);
    case 28:
    case 29:
        if (stockMarket && m->IsIndexType(type)) return 0;
        return set(double(column == 28 ? q.bids[0].volume : q.asks[0].volume));
    case 30:
        if (!HasOpenInterest(m->info.kind)) return 0;
        // The previous figure is read as unsigned before widening, so values above 2^31 stay
        // positive; the difference itself may be negative.
        return set(double(q.openInterest) - double(uint32_t(q.prevOpenInterest)));
    // Fills only four bytes, so the caller must copy them out again and not read *value as a
    // double.
    case 31: std::memcpy(value, reinterpret_cast<const uint8_t*>(&q) + QUOTE_TIME, 4); return 1;
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        if (!m->snapshots) return 0;
        // Columns 34 to 38 map to entries 0 to 4 of the snapshot.
        return price(m->snapshots[stock.index].last[column - 34]);
    case 39: return price(At<int32_t>(q, UPPER_LIMIT));
    case 40: return price(At<int32_t>(q, LOWER_LIMIT));
    case 45: return price(q.prevClose);
    case 46: return fin ? set(fin->netAssets) : 0;
    case 47: return fin ? set(fin->earningsPerShare) : 0;
    case 48: return fin ? set(fin->forecastEarnings) : 0;
    case 49: return fin ? set(double(fin->netProfit) * 10000.0) : 0;
    case 50: return fin ? set(double(fin->totalShares) * 10000.0) : 0;
    case 51: return fin ? set(double(fin->circulatingShares) * 10000.0) : 0;
    case 52: return fin ? set(double(fin->totalAssets) * 10000.0) : 0;
    case 53: return fin ? set(double(fin->totalLiabilities) * 10000.0) : 0;
    case 54:
    case 55:
        if (!fin || lastOrClose == 0) return 0;
        // A price of 12.50 with 2000 units of 10000 shares gives 250000000.
        return set(double(lastOrClose) / div * double(column == 54 ? fin->circulatingShares : fin->totalShares) * 10000.0);
    case 56:
        if (!fin || lastOrClose == 0 || !(fin->netAssets > 0)) return 0;
        return set(double(lastOrClose) / div / double(fin->netAssets));
    case 57:
        if (!fin || !(fin->indexWeight > 0)) return 0;
        return set(double(fin->indexWeight) * 100.0);
    case 58: {
        if (!fin) return 0;
        const STKINFO* index = StatusBarIndexStock();
        int32_t close = V(q.prevClose);
        if (!index || last == 0 || close == 0 || fin->indexWeight == 0) return 0;
        int32_t indexBase = GetBasePrice(index);
        if (indexBase == 0) return 0;
        // Index points contributed by this instrument: a base of 4000.00, a rise of 2% and a
        // weight of 0.05 give 4000 * 0.02 * 0.05 = 4.
        return set(double(indexBase) * double(last - close) / double(close) * double(fin->indexWeight) /
                   double(index->priceDivisor));
    }
    case 59: return set(double(q.openInterest));
    case 60: return set(double(V(At<int32_t>(q, AVERAGE))) / div);
    case 61: return set(double(uint32_t(q.prevOpenInterest)));
    case 62:
    case 63:
    case 64:
    case 65: {
        const BONDENTRY* bond = GetBondEntry(m, stock.index);
        const int32_t lastOrBase = last ? last : base;
        const double p = double(lastOrBase) / div;
        // Kind 102 takes its yield from the notional bond, which needs an entry but not a filled
        // one. Column 64 is settled inside this branch, while column 63 skips it because accrued
        // interest is read the same way for both kinds.
        if (column != 63 && m->TypeKind(type) == 102) {
            if (!bond || column == 64) {
                if (column == 64 && HasBondData(bond) && lastOrBase) return set(p + bond->accruedInterest);
                return 0;
            }
            if (column == 62) return set(CalcNotionalBondYield(bond, p) * 100.0);
            // Yields are fractions, so 10000 turns their difference into basis points: 0.0312
            // against 0.0307 gives 5. Without a trade both prices are the base and the change is
            // 0.
            return set((CalcNotionalBondYield(bond, p) - CalcNotionalBondYield(bond, double(base) / div)) * 10000.0);
        }
        if (!HasBondData(bond)) return 0;
        if (column == 63) return set(bond->accruedInterest);
        // Tested only after column 63, since accrued interest needs no price.
        if (lastOrBase == 0) return 0;
        if (column == 62) return set(CalcBondYieldToday(bond, p) * 100.0);
        if (column == 64) return set(p + bond->accruedInterest);
        return set((CalcBondYieldToday(bond, p) - CalcBondYieldToday(bond, double(base) / div)) * 10000.0);
    }
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73: {
        const BONDENTRY* bond = GetBondEntry(m, stock.index);
        if (!HasBondData(bond)) return 0;
        const BONDVALUE* values = GetBondValue(m, stock.index);
        // Both column groups address the same four contracts: 66 and 70 give slot 0, 69 and 73
        // give slot 3.
        int slot = column < 70 ? column - 66 : column - 70;
        int32_t factor = values ? values->conversionFactor[slot] : 0;
        const char* code = GetBondFuturesCode(slot);
        double v = column < 70 ? CalcNetBasis(&info, &q, bond, code, factor)
                               : CalcNetBasisAnnualised(&info, &q, bond, code, factor);
        // The helpers answer 0 for each failure, including a missing conversion factor in the
        // plain basis, so 0 is passed on as no value.
        return v != 0 ? set(v) : 0;
    }
    case 74:
    case 75:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87: return optionLookup.measure && optionLookup.measure(column, stock, value) ? 1 : 0;
    case 81: {
        // The strike comes unscaled, so 2800 with a divisor of 1000 shows as 2.8; 0 means there is
        // none.
        int32_t strike = optionLookup.strike ? optionLookup.strike(stock) : 0;
        return strike ? set(double(strike) / div) : 0;
    }
    // Captioned columns without a case end here, such as the name in column 1; the terms in 76 to
    // 80 are served by OptionTermOf instead.
    default: return 0;
    }
}
