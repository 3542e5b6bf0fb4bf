#include "trading/trade_book.h"

#include "marketdata/market_data.h"

#include <cstring>

const char* const kPriceWords[5] = {"跌停价", "涨停价", "对手价", "挂单价", "最新价"};

TradeBook& TradeBook::Instance()
{
    static TradeBook book;
    return book;
}

void TradeBook::Clear()
{
    positions.clear();
    orders.clear();
    contract = STKPTR();
    orderPrice = 0;
}

namespace {

bool SameText(const char* field, size_t size, const char* wanted)
{
    if (!wanted || !*wanted) return false;
    return strnlen(field, size) == std::strlen(wanted) && std::strncmp(field, wanted, size) == 0;
}

bool Matches(const char (&accountField)[16], const char (&codeField)[31], const char* account, const char* code,
             const char* converted)
{
    if (account && *account && !SameText(accountField, sizeof accountField, account)) return false;
    return SameText(codeField, sizeof codeField, code) || SameText(codeField, sizeof codeField, converted);
}

}  // namespace

void TradeBook::FillChartTradeMarks(const char* account, const char* code, const char* convertedCode,
                                    POSITIONMARK* positionsOut, int positionRoom, ORDERMARK* ordersOut,
                                    int orderRoom) const
{
    int n = 0;
    for (const TradePosition& p : positions) {
        if (!positionsOut || n >= positionRoom) break;
        if (p.volume < 1 || !Matches(p.account, p.code, account, code, convertedCode)) continue;
        POSITIONMARK& m = positionsOut[n++];
        std::memset(&m, 0, sizeof m);
        std::memcpy(m.head, p.head, sizeof m.head);
        m.direction = p.direction;
        m.flag = p.flag;
        m.volume = p.volume;
        m.price = p.price;
        m.multiplier = p.multiplier;
    }
    n = 0;
    for (const WorkingOrder& o : orders) {
        if (!ordersOut || n >= orderRoom) break;
        if (o.volume < 1 || !Matches(o.account, o.code, account, code, convertedCode)) continue;
        ORDERMARK& m = ordersOut[n++];
        std::memset(&m, 0, sizeof m);
        std::memcpy(m.head, o.head, sizeof m.head);
        m.direction = o.direction;
        m.offset = o.offset;
        m.volume = o.volume;
        m.price = o.price;
    }
}

int PriceWordIndex(const char* text)
{
    if (!text) return -1;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(text, kPriceWords[i]) == 0) return i;
    return -1;
}

int32_t ResolvePriceWord(int word, const STKREAL& q, bool buy)
{
    switch (word) {
    case 0:
    case 1: return 0;  // the live record carries no limits: the trading library prices them
    case 2: return buy ? q.asks[0].price : q.bids[0].price;  // the other side's best
    case 3: return buy ? q.bids[0].price : q.asks[0].price;  // our side's best
    case 4: return q.last;
    default: return 0;
    }
}

const std::vector<std::string>& GetTradeLinkSubscriptions() { return TradeBook::Instance().linkSubscriptions; }
