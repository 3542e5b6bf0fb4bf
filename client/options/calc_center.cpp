/*
 * Hands out one shared calculator per type id and implements the price and text lookups the
 * calculators have in common. GetCalculator makes an object on the first request and returns that
 * same object later; the registry owns it, so such a pointer ends with Clear or FreeInstance. The
 * price lookups read the live market tables at each call, so nothing is cached here.
 */
#include "calc_center.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"

#include <cstring>

namespace {
CalcCenter* g_center = nullptr;
}  // namespace

CalcCenter* CalcCenter::GetInstance()
{
    if (!g_center) g_center = new CalcCenter();
    return g_center;
}

void CalcCenter::FreeInstance()
{
    delete g_center;
    g_center = nullptr;
}

CommonCalculator* CalcCenter::GetCalculator(int8_t id)
{
    // A negative id sign-extends to a large key, which is never stored because the switch returns
    // null first.
    uint32_t key = uint32_t(int32_t(id));
    auto it = calculators.find(key);
    if (it != calculators.end() && it->second) return it->second;
    CommonCalculator* c = nullptr;
    switch (id) {
    case 0: c = new CommonCalculator(); break;
    case 1: c = new OptionsCalculator(); break;
    case 2: c = new ArbitrageCalculator(); break;
    default: return nullptr;
    }
    calculators[key] = c;
    return c;
}

void CalcCenter::Clear()
{
    for (auto& [id, c] : calculators) {
        delete c;
        c = nullptr;
    }
    calculators.clear();
}

bool CommonCalculator::SplitString(const char* text, const char* separators, std::vector<std::string>& out) const
{
    return ::SplitString(text, separators, out);
}

int32_t CommonCalculator::GetLastPrice(const STKPTR& stock) const
{
    // The market number is checked before it is used to fetch a table.
    const TMarketData* m = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!m || !m->reals || stock.index >= m->stockCount) return 0;
    const int32_t last = m->reals[stock.index].last;
    return last != 0 ? last : GetBasePriceOfStock(stock);
}

int32_t CommonCalculator::GetLastPrice(const STKINFO* stock) const
{
    return stock ? GetLastPrice(STKPTR(stock->market, 0, stock->index)) : 0;
}

bool OptionsCalculator::HasOptions(const STKPTR& stock) const
{
    return OptionsDataCenter::GetCenter()->HasOptions(stock);
}
