/*
 * Keeps the orders, trades and positions of the account in memory and converts the trading
 * library's records into the book's own. Positions live in a global array beside the TradeBook
 * singleton, and Clear empties both. Orders are found by ref through orderIndex, which is only a
 * hint: the orders array is open to other code, so FindOrder checks each hit against it and
 * rebuilds the index when it has gone stale.
 */
#include "trading/trade_book.h"
#include "trading/book_order.h"
#include "trading/manual_order.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "trading/stop_list_port.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// The order is fixed: an index into this array is the case number in ResolvePriceWord.
const char* const kPriceWords[5] = {"对手价", "挂单价", "最新价", "涨停价", "跌停价"};

TradeBook& TradeBook::Instance()
{
    static TradeBook book;
    return book;
}

EArray<ContractNameList>* ProductGroups = nullptr;
EArray<ShortContractName>* ShortNames = nullptr;
EArray<OptionShortcut>* OptionShortcuts = nullptr;
EArray<InvestorPosition_Lite>* Positions = nullptr;

void TradeBookStaticInit()
{
    // Positions is allocated last, so when it is set the other three exist as well and a repeated
    // call changes nothing.
    if (Positions) return;
    ProductGroups = new EArray<ContractNameList>(64);
    ShortNames = new EArray<ShortContractName>(32);
    OptionShortcuts = new EArray<OptionShortcut>(16);
    Positions = new EArray<InvestorPosition_Lite>(16);
}

void TradeBookStaticExit()
{
    delete Positions;
    delete OptionShortcuts;
    delete ShortNames;
    delete ProductGroups;
    Positions = nullptr;
    OptionShortcuts = nullptr;
    ShortNames = nullptr;
    ProductGroups = nullptr;
}

namespace {

// The array pointers start as null constants, so arrays made by an earlier call from another
// file's static start-up are kept.
struct TradeBookStatics {
    TradeBookStatics() { TradeBookStaticInit(); }
    ~TradeBookStatics() { TradeBookStaticExit(); }
} tradeBookStatics;

// Copies a text field bounded by the target's width; the last byte is 0.
template <size_t N, size_t M>
void CopyText(char (&target)[N], const char (&source)[M])
{
    static_assert(N >= M);
    // A source as wide as the target may fill it without a terminator; N - 1 then keeps room for
    // the 0. With both 8 wide and 8 characters given, 7 are copied.
    const size_t n = strnlen(source, M < N ? M : N - 1);
    std::memcpy(target, source, n);
    std::memset(target + n, 0, N - n);
}

// An empty source leaves the target as it was, so an update without the field does not erase a
// known value.
template <size_t N, size_t M>
void CopyTextIfGiven(char (&target)[N], const char (&source)[M])
{
    if (source[0]) CopyText(target, source);
}

}  // namespace

void ReleaseAllPositionStops()
{
    if (!Positions) return;
    InvestorPosition_Lite* p = Positions->GetItems();
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        if (!p[i].stops) continue;
        StopLists().release(p[i].stops);
        p[i].stops = nullptr;
    }
}

void TradeBook::Clear()
{
    orders.Clear();
    trades.Clear();
    // Must run before the positions are cleared: the records hold the only pointers through which
    // the book can give its list references back.
    ReleaseAllPositionStops();
    if (Positions) Positions->Clear();
    receivingInstruments.clear();
    instruments.clear();
    account.clear();
    contract = STKPTR();
    orderPrice = 0;
}

void CopyOrderFields(CVemoOrderField& t, const TradeLibraryOrderRecord& s)
{
    CopyText(t.ref, s.ref);
    CopyText(t.sysId, s.sysId);
    CopyText(t.code, s.code);
    t.direction = s.direction;
    t.offset = s.offset;
    t.hedge = s.hedge;
    t.volume = s.volume;
    t.request = s.request;
    t.status = s.status;
    t.queuedTick = s.queuedTick;
    t.traded = s.traded;
    t.kept192 = s.kept192;
    std::memcpy(t.kept40, s.kept40, sizeof t.kept40);
    std::memcpy(t.kept48, s.kept48, sizeof t.kept48);
    // Price and type move together or not at all. An order at 3500 updated by a record with price
    // 0 and a type other than '1' keeps 3500 and its old type.
    if (s.price > 0 || (s.price == 0 && s.priceType == '1')) {
        t.price = s.price;
        t.priceType = s.priceType;
    }
    CopyTextIfGiven(t.exchange, s.exchange);
    CopyTextIfGiven(t.tradeId, s.tradeId);
    CopyTextIfGiven(t.insertTime, s.insertTime);
    CopyTextIfGiven(t.cancelTime, s.cancelTime);
    CopyTextIfGiven(t.remark, s.remark);
    t.left = 0;
}

int32_t AddOrder(EArray<CVemoOrderField>& orders, const TradeLibraryOrderRecord& source)
{
    // Zeroed first, because CopyOrderFields skips fields the source does not give.
    CVemoOrderField order{};
    CopyOrderFields(order, source);
    return orders.Add(order);
}

bool IsOrderWorking(const CVemoOrderField& o)
{
    // '0' and '5' are finished; '4' is finished only when request is '4' too. Any other status,
    // including 'p', counts as working.
    switch (o.status) {
    case '0':
    case '5': return false;
    case '4': return o.request != '4';
    default: return true;
    }
}

Trade_Lite MakeTrade(const TradeLibraryTradeRecord& s)
{
    Trade_Lite t{};
    CopyText(t.code, s.code);
    t.direction = s.direction;
    t.offset = s.offset;
    t.hedge = s.hedge;
    CopyText(t.ref, s.ref);
    CopyText(t.sysId, s.sysId);
    CopyText(t.tradeId, s.tradeId);
    CopyText(t.time, s.time);
    t.price = s.price;
    t.volume = s.volume;
    return t;
}

STKPTR HandleOf(const StockHandle& s) { return STKPTR(s.market, s.type, s.index); }

StockHandle StockHandleOf(const STKPTR& s)
{
    StockHandle h;
    h.market = s.market;
    h.type = s.type;
    h.index = s.index;
    return h;
}

InvestorPosition_Lite MakePosition(const TradeLibraryPositionRecord& r)
{
    InvestorPosition_Lite p{};
    CopyText(p.code, r.code);
    p.direction = r.direction;
    p.hedge = r.hedge;
    p.volume = r.volume;
    p.openPrice = p.openPriceBefore = r.amountA;
    p.holdPrice = p.holdPriceBefore = r.amountB;
    p.stops = nullptr;
    p.stock = StockHandle();
    const uint32_t markets = GetContractMapMarketCount();
    // The first market in the map's order that knows the code wins; if none does, the handle stays
    // at its default.
    for (uint32_t k = 0; k < markets; ++k) {
        const STKINFO* hit = MapTradeCodeToStock(p.code, uint8_t(GetContractMapMarket(k)));
        if (!hit) continue;
        p.stock = StockHandleOf(STKPTR(hit));
        break;
    }
    return p;
}

int32_t AddPosition(const InvestorPosition_Lite& position)
{
    if (!Positions) return -1;
    InvestorPosition_Lite copy = position;
    // Market 255 with index 65535 marks a position without a stock, so no type is looked up for
    // it.
    if (!(position.stock.market == 255 && position.stock.index == 65535))
        copy.stock.type = STKPTR::LookUpType(position.stock.market, position.stock.index);
    return Positions->Add(copy);
}

int PriceWordIndex(const char* text)
{
    if (!text) return -1;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(text, kPriceWords[i]) == 0) return i;
    return -1;
}

// With best bid 99 and best ask 100, word 0 gives 100 for a buy and 99 for a sell, and word 1 the
// reverse. The -1 PriceWordIndex returns for unknown text ends in 0.
int32_t ResolvePriceWord(int word, const STKREAL& q, bool buy)
{
    switch (word) {
    case 0: return buy ? q.asks[0].price : q.bids[0].price;  // the other side's best
    case 1: return buy ? q.bids[0].price : q.asks[0].price;  // our side's best
    case 2: return q.last;
    case 3: return QuoteUpperLimit(q);
    case 4: return QuoteLowerLimit(q);
    default: return 0;
    }
}


namespace {

// Bounded by the field's width, since a ref may fill it without a terminator.
std::string RefText(const char* ref) { return std::string(ref, strnlen(ref, sizeof(CVemoOrderField::ref))); }

}  // namespace

void TradeBook::IndexOrders()
{
    orderIndex.clear();
    orderIndex.reserve(size_t(orders.GetCount()));
    const CVemoOrderField* o = orders.GetData();
    for (int32_t i = 0; i < orders.GetCount(); ++i) orderIndex.emplace(RefText(o[i].ref), i);  // the first one stays
}

int32_t TradeBook::FindOrder(const char* ref)
{
    const std::string key = RefText(ref);
    const CVemoOrderField* o = orders.GetData();
    const int32_t n = orders.GetCount();
    // A hit is trusted only when the array still holds that order there.
    const auto hit = orderIndex.find(key);
    // The bound is tested before the row is read, because the array may have shrunk since the
    // index was built.
    if (hit != orderIndex.end() && hit->second < n && RefText(o[hit->second].ref) == key) return hit->second;
    // A miss or a stale hit: the array was changed behind the index (sorted,
    // emptied, added to elsewhere) when the order is there after all.
    for (int32_t i = 0; i < n; ++i)
        if (RefText(o[i].ref) == key) {
            // Rebuilt so that the next lookups hit again; a ref that is not in the book costs a
            // full scan every time.
            IndexOrders();
            return i;
        }
    return -1;
}

int32_t TradeBook::AddOrder(const CVemoOrderField& source)
{
    const int32_t at = ::AddOrder(orders, source);
    // The key is read from the stored row. A ref already indexed keeps its earlier entry.
    if (at >= 0) orderIndex.emplace(RefText(orders.GetData()[at].ref), at);
    return at;
}

void TradeBook::SortOrders()
{
    CVemoOrderField* o = orders.GetItems();
    // Stable, so orders whose refs compare equal keep their relative order.
    std::stable_sort(o, o + orders.GetCount(), [](const CVemoOrderField& a, const CVemoOrderField& b) {
        return CompareOrdersByRef(a.ref, b.ref) < 0;
    });
    // Sorting moves rows, so the stored row numbers must be built anew.
    IndexOrders();
}

bool HasPendingOrders()
{
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    // Narrower than IsOrderWorking: only status 'p' counts here.
    for (int32_t i = 0; i < orders.GetCount(); ++i)
        if (orders.GetData()[i].status == 'p') return true;
    return false;
}
