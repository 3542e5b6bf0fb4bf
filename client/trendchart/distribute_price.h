// The price-volume page of the trend chart: the day's ticks summed into one
// bar per traded price (buy side and sell side), highest price first, and,
// for futures, the day's volume split by trade nature (positions opened,
// closed or exchanged, long or short). Counters are 64-bit: a stock's day
// counted in shares passes 2^32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TICKREC;
struct STKPTR;
struct VIEW_ATTR_15;

struct PriceBar {
    int32_t price;  // raw
    uint64_t sellVolume;  // side-2 ticks
    uint64_t buyVolume;   // side-1 ticks
    uint8_t relation;     // 1 above the reference price, 2 equal, 3 below
};

// Trade natures, in the order of natureVolume; the exchange parts of the
// four opening and closing natures follow at NATURE_EXCHANGE_PART + (n - 4).
enum TradeNatureIndex : int32_t {
    NATURE_LONG_EXCHANGE = 0,   // 多换
    NATURE_SHORT_EXCHANGE = 1,  // 空换
    NATURE_BOTH_OPEN = 2,       // 双开
    NATURE_BOTH_CLOSE = 3,      // 双平
    NATURE_LONG_OPEN = 4,       // 多开
    NATURE_SHORT_OPEN = 5,      // 空开
    NATURE_SHORT_CLOSE = 6,     // 空平
    NATURE_LONG_CLOSE = 7,      // 多平
    NATURE_EXCHANGE_PART = 8
};

class CDistributePrice {
public:
    CDistributePrice() = default;
    ~CDistributePrice();
    CDistributePrice(const CDistributePrice&) = delete;
    CDistributePrice& operator=(const CDistributePrice&) = delete;

    bool SetTicks(const TICKREC* records, int32_t count, const VIEW_ATTR_15& attr);
    // Rebuilds bars and counters from the copied ticks; the copy's open
    // interest becomes per-tick changes, so every call follows a SetTicks.
    void Compute(const VIEW_ATTR_15& attr);
    // Adds one tick to its price's bar; the tick's volume, truncated.
    uint64_t AddTick(const TICKREC& tick, int32_t reference);
    void GetMaxBarVolume(uint64_t* out) const { *out = maxBarVolume; }
    void ToIncrements(const STKPTR& stock);

    const std::vector<PriceBar>& GetBars() const { return bars; }
    uint64_t GetTotalVolume() const { return counters[0]; }
    // Nature n (TradeNatureIndex) of the last computation.
    uint64_t GetNatureVolume(int32_t n) const { return n >= 0 && n < 12 ? counters[1 + n] : 0; }
    // The total and the twelve natures as one run, the total first.
    const uint64_t* GetCounters() const { return counters; }
    int32_t GetTickCount() const { return tickCount; }

    uint32_t decimals = 0;
    float priceDivisor = 0;

private:
    std::vector<PriceBar> bars;
    size_t lastBar = 0;  // the bar the last tick went to
    uint64_t maxBarVolume = 0;
    uint64_t counters[13] = {};
    TICKREC* ticks = nullptr;
    int32_t tickCount = 0;
};
