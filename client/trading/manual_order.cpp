/*
 * Turns order states and raw quotes into display texts and prices, and checks or moves prices by
 * the contract's tick. Units scales the integer quote values for both OrderWordPrice and
 * StepStartPrice. StepStartPrice gives a start value for StepPriceByTick, to be called with the
 * same tick and direction. Apart from the static buffer in RemoveSpaces, the functions keep no
 * state between calls.
 */
#include "trading/manual_order.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPriceEpsilon = 0.0001;

double Units(int32_t value, uint32_t divisor) { return double(ValidQuoteValue(value)) / double(divisor ? divisor : 1); }

}  // namespace

const char* GetOrderStatusText(const CVemoOrderField& o, char* out)
{
    const char* text = "未知";
    switch (o.status) {
    case '1':
        switch (o.request) {
        case '1': text = "部分成交，申请撤单"; break;
        case '2': text = "部分成交，申请修改"; break;
        case '5': text = "部分成交，拒绝撤单"; break;
        case '6': text = "部分成交，拒绝修改"; break;
        default: text = "部分成交"; break;
        }
        break;
    case '2': text = "部分成交 (NQ)"; break;
    case '3':
        switch (o.request) {
        case '0': text = "正在申报"; break;
        case '1': text = "未成交，申请撤单"; break;
        case '2': text = "未成交，申请修改"; break;
        case '3': text = "已申报，未成交"; break;
        case '5': text = "未成交，拒绝撤单"; break;
        case '6': text = "未成交，拒绝修改"; break;
        default: text = "未成交 (Q)"; break;
        }
        break;
    case '4': text = o.request == '4' ? "拒绝申报" : "未成交 (NQ)"; break;
    case '0': text = "已成交"; break;
    case '5': text = o.traded > 0 ? "部分成交，已撤单" : "未成交，已撤单"; break;
    case 'a': text = "正在申报"; break;
    case 'p': text = "等待申报"; break;
    default: break;
    }
    // The copy is unbounded, so out must have room for the longest text above and its terminator.
    std::strcpy(out, text);
    return out;
}

const char* RemoveSpaces(const char* text)
{
    // The next call overwrites this buffer, so the result has to be used or copied before then.
    // Text beyond 1023 kept characters is cut, and null gives an empty string.
    static char buffer[1024];
    size_t n = 0;
    for (const char* p = text ? text : ""; *p && n + 1 < sizeof buffer; ++p)
        if (*p != ' ') buffer[n++] = *p;
    buffer[n] = 0;
    return buffer;
}

int32_t QuoteUpperLimit(const STKREAL& q)
{
    int32_t v;
    std::memcpy(&v, q.field24, sizeof v);
    return v;
}

int32_t QuoteLowerLimit(const STKREAL& q)
{
    int32_t v;
    std::memcpy(&v, q.field24 + 4, sizeof v);
    return v;
}

double OrderWordPrice(int word, const STKREAL& q, uint32_t divisor, bool buy, bool useLastClose)
{
    const double close = Units(q.prevClose, divisor);
    const double ask = Units(q.asks[0].price, divisor), bid = Units(q.bids[0].price, divisor);
    double v = 0;
    switch (word) {
    case 0:
    case 1:
        // Word 0 takes the opposite side of the book, the ask for a buy and the bid for a sell;
        // word 1 takes the own side. The last close steps in only when both sides are empty, so a
        // buy with word 0, no ask and a bid of 10 gives 0.
        v = (word == 0) == buy ? ask : bid;
        if (useLastClose && ask <= 0 && bid <= 0) v = close;
        return v;
    case 2: v = Units(q.last, divisor); break;
    case 3: v = Units(QuoteUpperLimit(q), divisor); break;
    case 4: v = Units(QuoteLowerLimit(q), divisor); break;
    default: return 0;
    }
    if (useLastClose && v == 0) v = close;
    return v;
}

bool PriceOnTick(double price, double tick)
{
    if (!(tick > 0)) return true;
    // The small addition rescues quotients just under a whole number: 0.3 / 0.1 comes out slightly
    // below 3 and would otherwise floor to 2. A price of 10.03 on a tick of 0.05 floors to 200
    // ticks, misses by 0.03 and is refused.
    const double n = std::floor(price / tick + 0.0000001);
    return std::fabs(price - n * tick) <= kPriceEpsilon;
}

std::string TickMessage(double tick, int decimals)
{
    char format[64], text[128];
    // Formatted in two passes: with 2 decimals the first leaves "%.2f" in the text, and the second
    // puts the tick there.
    std::snprintf(format, sizeof format, "下单价格应为 %%.%if 的倍数。  ", decimals);
    std::snprintf(text, sizeof text, format, tick);
    return text;
}

double StepPriceByTick(double v, double t, bool up)
{
    if (!(t > 0)) return v;
    // The result is a whole number of ticks: with a tick of 0.05, 10.03 goes up to 10.05.
    // Downward, 10.05 gives 10.00, and the result never falls below one tick.
    if (up) return std::trunc((v + t) / t + 0.000001) * t;
    v = std::trunc((v - t) / t + 0.000001) * t;
    return v > t ? v : t;
}

double StepStartPrice(const char* text, const STKREAL& q, uint32_t divisor, double t, bool up)
{
    const double close = Units(q.prevClose, divisor);
    auto orClose = [&](double v) { return v == 0 ? close : v; };
    if (std::strcmp(text, "最新价") == 0) return orClose(Units(q.last, divisor));
    if (std::strcmp(text, "涨停价") == 0) return orClose(Units(QuoteUpperLimit(q), divisor));
    if (std::strcmp(text, "跌停价") == 0) return orClose(Units(QuoteLowerLimit(q), divisor));
    const double ask = Units(q.asks[0].price, divisor), bid = Units(q.bids[0].price, divisor);
    if (up) {
        // Starts one tick short so that the step that follows lands on the quote itself: an ask of
        // 10.05 gives 10.00, and stepping up returns 10.05. The bid is treated the same way for a
        // step down.
        if (ask != 0) return ask - t;
        return bid != 0 ? bid - t : 0;
    }
    if (bid != 0) return bid + t;
    return ask != 0 ? ask + t : 0;
}

std::string OrderPriceText(double price, int decimals)
{
    char text[64];
    // The small addition rounds up halves that are stored just below their value: 2.675 with 2
    // decimals prints 2.68, not 2.67.
    std::snprintf(text, sizeof text, "%.*f", decimals, price + 0.000001);
    return text;
}
