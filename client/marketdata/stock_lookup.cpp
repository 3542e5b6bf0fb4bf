/*
 * Turns handles, instrument codes and trading codes into records of the market table, and works
 * out a contract's last trading day from its code. Searches by instrument code end in
 * FindStockByCode; those that cross markets stop at the first hit. Trading codes go another way:
 * the settings store maps the code, then gives the rules by which aliases, and for some markets
 * own codes, are compared. Expiry dates start at the 1st of the contract month and walk the
 * calendar by the market key's rule.
 */
#include "stock_lookup.h"

#include "platform/base/gbk.h"

#include "code_index.h"
#include "date_time.h"
#include "foundation/configure_mgr.h"
#include "market_data.h"
#include "market_info.h"
#include "workday_mgr.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr uint8_t kTradingIni = 8;  // "Trading.ini" in the settings store
constexpr size_t kTradeCodeLimit = 31;

const TMarketData* MarketAt(uint8_t marketIndex)
{
    return marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longer code with its last 4 characters replaced by its last `keep`
// characters equals the shorter one; the lengths differ by 4 - keep.
bool MatchShortYear(const std::string& a, const std::string& b, size_t keep)
{
    // With keep 3, IF2409 becomes IF + 409 and equals IF409; with keep 2 it becomes IF + 09 and
    // equals IF09. Picking the longer text first keeps the unsigned length difference from
    // wrapping.
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() != 4 - keep || longer.size() < 4) return false;
    std::string cut = longer.substr(0, longer.size() - 4) + longer.substr(longer.size() - keep);
    return CodeEqualNoCase(cut.c_str(), shorter.c_str());
}
}  // namespace

const STKINFO* GetStockInfo(const STKPTR& stock)
{
    const TMarketData* m = MarketAt(stock.market);
    if (!m || !m->stocks || stock.index >= m->stockCount) return nullptr;
    // Points into the market's own array, not to a copy.
    return &m->stocks[stock.index];
}

const char* GetStockAlias(const STKPTR& stock)
{
    const TMarketData* m = MarketAt(stock.market);
    if (!m || !m->aliases || stock.index >= m->stockCount) return nullptr;
    return m->aliases[stock.index];
}

const STKINFO* FindStockByCode(const char* code, TMarketData* market)
{
    if (!market || !code || !code[0]) return nullptr;
    int32_t i = market->FindStockIndexByCode(code);
    return i >= 0 ? &market->stocks[i] : nullptr;
}

const STKINFO* FindStockInMarket(const char* code, uint8_t marketIndex)
{
    if (marketIndex >= MarketCount) return nullptr;
    return FindStockByCode(code, MarketTable[marketIndex]);
}

const STKINFO* FindStockFromMarket(const char* code, uint8_t& marketIndex)
{
    for (uint32_t i = marketIndex; i < MarketCount; ++i) {
        if (const STKINFO* s = FindStockInMarket(code, uint8_t(i))) {
            marketIndex = uint8_t(i);
            return s;
        }
    }
    return nullptr;
}

bool ResolveStockCode(const char* code, uint8_t& marketIndex, STKPTR& stock, bool anyMarket)
{
    const STKINFO* s = FindStockInMarket(code, marketIndex);
    uint8_t found = marketIndex;
    for (uint32_t i = 0; !s && anyMarket && i < MarketCount; ++i) {
        if (i == marketIndex) continue;
        s = FindStockInMarket(code, uint8_t(i));
        // found also moves on a miss, but is read only after a hit; marketIndex and stock stay
        // untouched when no market has the code.
        found = uint8_t(i);
    }
    if (!s) return false;
    // The record's own index must equal its position in the market's array, as the handle is built
    // from it.
    stock = STKPTR(found, 0, s->index);  // the type index is looked up again
    marketIndex = found;
    return true;
}

const STKINFO* FindStockAnyMarket(const char* code, uint8_t& marketIndex, bool anyMarket)
{
    STKPTR stock;
    if (!ResolveStockCode(code, marketIndex, stock, anyMarket)) return nullptr;
    return GetStockInfo(stock);
}

bool MatchCodeByRules(const char* candidate, const char* wanted, const std::vector<int32_t>& rules)
{
    if (!candidate || !wanted) return false;
    // Called for every instrument of a market per code asked: the texts are
    // copied only for a pair whose lengths a short year can explain.
    const size_t la = std::strlen(candidate), lb = std::strlen(wanted);
    const size_t apart = la > lb ? la - lb : lb - la;
    for (int32_t rule : rules) {
        if (rule == 0 && CodeEqualNoCase(candidate, wanted)) return true;
        // keep is how many of the last 4 characters survive, so the lengths must differ by 1 for
        // rule 1 and by 2 for rule 2. Other rule numbers get 0 and cannot match here.
        const size_t keep = rule == 1 ? 3 : rule == 2 ? 2 : 0;
        if (keep != 0 && apart == 4 - keep && MatchShortYear(candidate, wanted, keep)) return true;
    }
    return false;
}

TradeCodeRules ReadTradeCodeRules(uint8_t marketIndex)
{
    ConfigureMgr* store = ConfigureMgr::Instance();
    TradeCodeRules r;
    uint16_t key = GetMarketKey(marketIndex);
    char keyText[16];
    std::snprintf(keyText, sizeof keyText, "%d", int(key));
    const char* defaultRules = key == 2200 || key == 2201 ? "0,1" : "0";
    r.rules = store->GetIntList(kTradingIni, "MarketCodeMapRule", keyText, defaultRules, ",");
    for (int32_t k : store->GetIntList(kTradingIni, "Option", "ContractMapByVMCode", "", ","))
        if (k == int32_t(key)) r.byOwnCode = true;
    return r;
}

std::string MappedTradeCode(const char* tradeCode)
{
    // strnlen stops the read at 31 bytes, so a full field without a closing zero can be passed,
    // but not a null pointer. A code with no mapping comes back as given.
    std::string code(tradeCode, strnlen(tradeCode, kTradeCodeLimit));
    AnsiString mapped = ConfigureMgr::Instance()->GetStringCached(kTradingIni, "CodeMapping", code.c_str(), "");
    if (!mapped.empty()) code.assign(mapped.c_str(), strnlen(mapped.c_str(), kTradeCodeLimit));
    return code;
}

const STKINFO* MapTradeCodeToStock(const char* tradeCode, uint8_t marketIndex)
{
    if (!tradeCode || !tradeCode[0]) return nullptr;
    const TMarketData* m = MarketAt(marketIndex);
    if (!m || !m->aliases || !m->stocks) return nullptr;

    const std::string code = MappedTradeCode(tradeCode);
    const TradeCodeRules r = ReadTradeCodeRules(marketIndex);
    for (uint16_t i = 0; i < m->stockCount; ++i) {
        // The first instrument in table order wins. Its alias is tried before its own code, but an
        // own-code match on an earlier instrument still beats an alias match on a later one.
        if (MatchCodeByRules(m->aliases[i], code.c_str(), r.rules)) return &m->stocks[i];
        if (r.byOwnCode && MatchCodeByRules(m->stocks[i].code, code.c_str(), r.rules)) return &m->stocks[i];
    }
    return nullptr;
}

const STKINFO* MapTradeCodeAnyMarket(const char* tradeCode)
{
    if (!tradeCode || !tradeCode[0]) return nullptr;
    for (uint32_t i = 0; i < MarketCount; ++i)
        if (const STKINFO* s = MapTradeCodeToStock(tradeCode, uint8_t(i))) return s;
    return nullptr;
}

namespace {
// Calendar walks over the trading days of one market. Each is bounded: a
// calendar that lists every day as a holiday cannot make it run for ever.
constexpr int kWalkLimit = 800;

struct TradingDays {
    uint8_t market;
    bool Trades(const DATETIME& d) const { return GetWorkdayMgr().IsTradingDay(market, d); }

    void BackToTrading(DATETIME& d) const
    {
        // A day that already trades stays as it is. If the limit runs out, d is left on the last
        // day reached, with no sign to the caller.
        for (int i = 0; i < kWalkLimit && !Trades(d); ++i) d.PrevDay();
    }
    void ForwardToTrading(DATETIME& d) const
    {
        for (int i = 0; i < kWalkLimit && !Trades(d); ++i) d.NextDay();
    }
    // n trading days back from d (d itself not counted).
    void BackTradingDays(DATETIME& d, int n) const
    {
        // i counts calendar days, counted only trading days. From a Monday, n = 5 with no holidays
        // passes Friday to Tuesday and ends on the Monday before.
        for (int i = 0, counted = 0; i < kWalkLimit && counted < n; ++i) {
            d.PrevDay();
            if (Trades(d)) ++counted;
        }
    }
    // The n-th day of the month for which `pick` holds, counted from the last
    // day of the month before.
    template <typename Pick>
    DATETIME NthOfMonth(int32_t year, int32_t month, int n, Pick pick) const
    {
        DATETIME d;
        // The loop steps before it tests, so starting on the day before the 1st lets the 1st
        // itself count. Nothing stops the walk at the month's end: with fewer than n matches it
        // runs into the next month.
        d.SetDate(year, month, 1);
        d.PrevDay();
        for (int i = 0, counted = 0; i < kWalkLimit && counted < n; ++i) {
            d.NextDay();
            if (pick(d)) ++counted;
        }
        return d;
    }
    DATETIME NthTradingDay(int32_t year, int32_t month, int n) const
    {
        return NthOfMonth(year, month, n, [this](const DATETIME& d) { return Trades(d); });
    }
    DATETIME NthFriday(int32_t year, int32_t month, int n) const
    {
        // In a month that starts on a Monday the Fridays are the 5th, 12th and 19th, so n = 3
        // gives the 19th; if that is a holiday, the next trading day is taken.
        DATETIME d = NthOfMonth(year, month, n, [](const DATETIME& x) { return x.DayOfWeek() == 5; });
        ForwardToTrading(d);
        return d;
    }
};
}  // namespace

PACKTIME GetContractExpiryDate(PACKTIME& out, uint16_t marketKey, const char* code, bool option)
{
    out = 0;
    if (!code) return out;
    const char* p = code;
    while (*p && !IsDigit(*p)) ++p;
    // A year-month needs four digits; fewer name no contract month.
    if (p - code >= 3 || !IsDigit(p[0]) || !IsDigit(p[1]) || !IsDigit(p[2]) || !IsDigit(p[3])) return out;
    // IF2409 gives year 2000 + 2 x 10 + 4 = 2024 and month 0 x 10 + 9 = 9. Characters after the
    // fourth digit are not read.
    int32_t year = 2000 + (p[0] - '0') * 10 + (p[1] - '0');
    int32_t month = (p[2] - '0') * 10 + (p[3] - '0');

    DATETIME d;
    d.SetDate(year, month, 1);
    if (!d.IsValid()) return out = d.ToPackTime();

    TradingDays days{FindMarketIndex(int16_t(marketKey))};
    switch (marketKey) {
    case 2000:
    case 2001:
        if (option) {
            // d is the 1st and not counted, so this is the fifth-last trading day of the month
            // before the contract month.
            days.BackTradingDays(d, 5);
        } else if (GbkStartsWithNoCase(code, "FU")) {
            d.PrevDay();
            days.BackToTrading(d);
        } else {
            d.day = 15;
            days.ForwardToTrading(d);
        }
        break;
    case 2100:
    case 2101:
        if (option) {
            d.PrevMonth();
            d = days.NthTradingDay(d.year, d.month, 15);
        } else {
            d = days.NthTradingDay(year, month, 10);
        }
        break;
    case 2200:
    case 2201:
        if (option) {
            // For 2409 the steps are 1 September, 1 August, 31 July, then further back if 31 July
            // does not trade.
            d.PrevMonth();
            d.PrevDay();  // the last day of the month two months before
            days.BackToTrading(d);
        } else {
            d = days.NthTradingDay(year, month, GbkStartsWithNoCase(code, "TC") ? 5 : 10);
        }
        break;
    case 2300:
    case 2301:
        if ((option && (GbkStartsWithNoCase(code, "IO") || GbkStartsWithNoCase(code, "HO"))) ||
            (!option && (GbkStartsWithNoCase(code, "IF") || GbkStartsWithNoCase(code, "IH")))) {
            d = days.NthFriday(year, month, 3);
        } else if (!option && GbkStartsWithNoCase(code, "TF")) {
            d = days.NthFriday(year, month, 2);
        } else {
            d.PrevDay();
            days.ForwardToTrading(d);
        }
        break;
    // For a market key not listed the answer is the 1st of the contract month, without a look at
    // the calendar.
    default:
        break;
    }
    d.ClearTime();
    return out = d.ToPackTime();
}

bool IsMainIndexCode(uint8_t marketIndex, const char* code)
{
    if (!code) return false;
    static const struct {
        const char* code;
        uint16_t key;
    } kMainIndexes[] = {{"000001", 1000}, {"000002", 1000}, {"000003", 1000}, {"000300", 1000},
                        {"399001", 1001}, {"399002", 1001}, {"399003", 1001}, {"399005", 1001},
                        {"399006", 1001}};
    uint16_t key = GetMarketKey(marketIndex);
    // The code alone does not decide: 000001 counts only in the market with key 1000. Each code
    // stands once in the table, so the first match settles the answer.
    for (const auto& m : kMainIndexes)
        if (std::strcmp(m.code, code) == 0) return m.key == key && marketIndex < MarketCount;
    return false;
}
