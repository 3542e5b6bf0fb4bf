/*
 * Narrows the contracts of chosen option classes to those that meet the criteria, in two stages.
 * BuildCandidates goes through the series of the classes and ScreenSeries groups the survivors by
 * underlying; TestAllCandidates then compares their activity and premium and fills results, which
 * StoreResultBlock writes to a user block. The stages share the candidates map and append to it
 * and to results, so a new run starts with Clear. Quotes are read from the market tables at the
 * moment of each stage, so they must have arrived before it runs.
 */
#include "option_screening.h"

#include "calc_center.h"

#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstring>

namespace {

// Null when the market or index is out of range or the market has no quote table. The market
// number is checked before GetMarket is called and the index before the table is read.
const STKREAL* QuoteOf(const STKPTR& stock)
{
    const TMarketData* m = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!m || !m->reals || stock.index >= m->stockCount) return nullptr;
    return &m->reals[stock.index];
}

// A raw price over the instrument's divisor; 0 without one.
double Scaled(int32_t raw, const STKPTR& stock)
{
    const TMarketData* m = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!m || stock.index >= m->stockCount || !m->stocks[stock.index].priceDivisor) return 0;
    return double(raw) / double(m->stocks[stock.index].priceDivisor);
}

OptionsCalculator* TheCalculator()
{
    return static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

}  // namespace

// The moment comes in by value, so the caller's copy stays as it was. Other modes return it
// unchanged, which does no harm because ScreenSeries uses the limit only for modes 1 and 2.
PACKTIME ExpiryLimitOf(int32_t monthMode, PACKTIME now)
{
    const int months = monthMode == 1 ? 1 : monthMode == 2 ? 3 : 0;
    for (int k = 0; k < months; ++k) PackedDateAddMonth(&now);
    return now;
}

// Compares raw strikes without their divisors, so the order is meaningful only among options that
// share one. Equal strikes compare as not less, as a sort requires.
bool CompareStrike(const STKPTR& a, const STKPTR& b)
{
    const OptionsCalculator* calc = TheCalculator();
    return calc->GetStrike(a) < calc->GetStrike(b);
}

// The criteria stay as well. Without this call a second run would add its options to the previous
// candidates and results.
void OptionScreening::Clear()
{
    underlyingList.clear();
    candidates.clear();
    candidateCount = 0;
    results.clear();
}

void OptionScreening::FillClassList(bool indexClasses, bool futuresClasses)
{
    calc = TheCalculator();
    classList.clear();
    for (int32_t kind : {112, 110}) {
        // Skips the kind that was not ticked: 112 goes with the index classes, 110 with the
        // futures classes.
        if (kind == 112 ? !indexClasses : !futuresClasses) continue;
        for (const std::string& c : calc->GetClassesOfKind(kind)) classList.push_back(c);
    }
}

void OptionScreening::BuildUnderlyingList(const std::vector<std::string>& classes)
{
    calc = TheCalculator();
    underlyingList.clear();
    for (const std::string& c : classes)
        for (const std::string& month : calc->GetMonthsOfClass(c)) {
            const STKINFO* u = calc->GetSeriesUnderlying(c, month);
            if (!u) continue;
            const STKPTR handle(u);
            // Only the last entry is compared, so underlyings met in the order A, A, B, A give A,
            // B, A.
            if (!underlyingList.empty() && underlyingList.back().market == handle.market &&
                underlyingList.back().index == handle.index)
                continue;
            underlyingList.push_back(handle);
        }
}

// Unlike BuildUnderlyingList this does not empty its target first. Series that share an underlying
// end up in one candidates entry.
void OptionScreening::BuildCandidates(const std::vector<std::string>& classes)
{
    calc = TheCalculator();
    for (const std::string& c : classes)
        for (const std::string& month : calc->GetMonthsOfClass(c)) {
            const STKINFO* u = calc->GetSeriesUnderlying(c, month);
            if (!u) continue;
            // The centre's own list: nothing here changes the centre.
            ScreenSeries(calc->SeriesOptions(c, month), STKPTR(u));
        }
    // Recounted from the whole map. The 1 is for the underlying, which takes a position of its own
    // in CandidateItems, so an entry with 3 options counts 4.
    candidateCount = 0;
    for (const auto& [underlying, options] : candidates) candidateCount += 1 + int32_t(options.size());
}

// Applies the tests that need no option quotes of activity: the strike window first, since it
// needs the whole series in order, then expiry, side and moneyness option by option. Survivors are
// added under the underlying; an underlying without a quote adds nothing.
void OptionScreening::ScreenSeries(const std::vector<STKPTR>& options, const STKPTR& underlying)
{
    if (!calc) calc = TheCalculator();
    const STKREAL* u = QuoteOf(underlying);
    if (!u) return;
    // Before the first trade the last price is 0, and the previous settlement stands in for it.
    const int32_t raw = u->last != 0 ? u->last : u->prevSettle;
    const OptionFilterCriteria& k = criteria;
    // The strike window and the in-the-money test have no meaning without a price; the other tests
    // go on without one.
    if ((k.atmLevels >= 0 || k.valueMode == 1) && raw == 0) return;
    // The underlying's price and the strikes in price units: each raw
    // figure over its own instrument's divisor (an index quoted in
    // hundredths carries options whose strikes are in tenths).
    const double price = Scaled(raw, underlying);

    // Each option's record once: its strike, side and expiry are read from
    // it (what the calculator's getters give; 0 and none without a record).
    const OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    // Handles are not copied here: copying one looks its type up again.
    struct Item {
        double strike;
        const STKPTR* option;
        const OptionsData* record;
    };
    // The items point into the caller's vector, so that vector must not change until this call
    // ends.
    std::vector<Item> items;
    items.reserve(options.size());
    // The records lie apart in memory: every one is asked for first and
    // read after, so their loads overlap instead of waiting one by one.
    // With the window on, each option's divisor too; a series' options
    // share their market, looked up once.
    const bool window = k.atmLevels >= 0;
    const TMarketData* m = nullptr;
    for (const STKPTR& o : options) {
        const OptionsData* d = center->GetOptionsData(o);
        if (d) __builtin_prefetch(&d->strike);
        if (window) {
            // The market is looked up again only when an option's market differs from the one in
            // hand.
            if (!m || m->marketIndex != o.market) m = o.market < MarketCount ? GetMarket(o.market) : nullptr;
            if (m && o.index < m->stockCount) __builtin_prefetch(&m->stocks[o.index].priceDivisor);
        }
        items.push_back({0, &o, d});
    }
    size_t begin = 0, end = items.size();
    if (window) {
        for (Item& item : items) {
            // Without a record the strike stays 0 and the item sorts to the low end.
            if (!item.record) continue;
            const STKPTR& o = *item.option;
            if (!m || m->marketIndex != o.market) m = o.market < MarketCount ? GetMarket(o.market) : nullptr;
            const uint32_t divisor = m && o.index < m->stockCount ? m->stocks[o.index].priceDivisor : 0;
            item.strike = divisor ? double(int32_t(item.record->strike)) / double(divisor) : 0.0;
        }
        // The window: the nearest distinct strike levels above and below
        // the price, and the price's own.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.strike < b.strike; });
        int32_t levels = 0;
        double seen = 0;
        // Walks upward and cuts at the first strike beyond the allowed levels. With the price at
        // 100, strikes 90, 95, 100, 105, 110 and atmLevels 1, 105 is level 1 and 110 level 2, so
        // end becomes 4. A call and a put at one strike count as one level.
        for (size_t i = 0; i < end; ++i) {
            const double strike = items[i].strike;
            if (strike <= price) continue;
            if (strike != seen) ++levels;
            seen = strike;
            if (levels > k.atmLevels) {
                end = i;
                break;
            }
        }
        levels = 0;
        seen = 0;
        // The same walk downward from end. In the example 95 is level 1 and 90 level 2, so begin
        // becomes 1 and 95, 100 and 105 remain. The decrement inside the test lets the unsigned
        // index stop at 0.
        for (size_t i = end; i-- > 0;) {
            const double strike = items[i].strike;
            if (strike >= price) continue;
            if (strike != seen) ++levels;
            seen = strike;
            if (levels > k.atmLevels) {
                begin = i + 1;
                break;
            }
        }
    }

    std::vector<const STKPTR*> collected;
    collected.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const Item& item = items[i];
        if (k.monthMode != 0) {
            // With an expiry limit on, an option without a record is dropped, as its date is
            // unknown.
            if ((k.monthMode != 1 && k.monthMode != 2) || !item.record || PACKTIME(item.record->expiryDate) > k.expiryLimit)
                continue;
        }
        if (k.sideMode == 3) return;
        const int32_t side = item.record ? int32_t(item.record->callPut) : 0;
        // Calls have a negative side and puts a positive one, so an unknown side of 0 passes only
        // when both sides are wanted.
        if ((k.sideMode == 1 && side >= 0) || (k.sideMode == 2 && side <= 0)) continue;
        if (k.valueMode == 1) {
            int32_t moneyness = 0;
            if (!calc->GetMoneyness(*item.option, &moneyness) || moneyness <= 0) continue;
        }
        collected.push_back(item.option);
    }
    // Leaving here keeps the map free of underlyings that have no options; indexing it below would
    // create an entry.
    if (collected.empty()) return;
    std::vector<STKPTR>& entry = candidates[underlying];
    entry.reserve(entry.size() + collected.size());
    for (const STKPTR* o : collected) entry.push_back(*o);
}

void OptionScreening::TestAllCandidates()
{
    calc = TheCalculator();
    for (const auto& [underlying, options] : candidates) TestActivity(options, underlying);
}

// An option passes when it clears each test that is switched on. One without a quote is skipped,
// and an underlying without a quote skips the whole entry.
void OptionScreening::TestActivity(const std::vector<STKPTR>& options, const STKPTR& underlying)
{
    if (!calc) calc = TheCalculator();
    const STKREAL* u = QuoteOf(underlying);
    if (!u) return;
    const OptionFilterCriteria& k = criteria;
    // With a ratio of 0.5 and an underlying volume of 20000 the bar is 10000. The comparison below
    // is strict: 10000 fails and 10001 passes.
    const double volumeBar = double(k.volumeRatio) * double(u->volume);
    const double interestBar = double(k.openInterestRatio) * double(u->openInterest);
    for (const STKPTR& o : options) {
        const STKREAL* q = QuoteOf(o);
        if (!q) continue;
        if (k.volumeRatio >= -1 && !(double(q->volume) > volumeBar)) continue;
        if (k.openInterestRatio >= -1 && !(double(q->openInterest) > interestBar)) continue;
        if (k.valueMode == 2) {
            double rate = 0;
            // An option whose premium rate cannot be calculated is dropped. The limit itself is
            // excluded: at a limit of 5, a rate of 4 stays and 5 goes.
            if (!calc->CalcPremiumRate(o, &rate) || !(rate < double(k.premiumLimit))) continue;
        }
        results.push_back(o);
    }
}

// Counts positions through the map and skips whole entries that end before first. With one entry
// of two options and another of one, the underlyings sit at positions 0 and 3; first 2 and count 2
// give the second option of the first entry, then the second underlying.
std::vector<STKPTR> OptionScreening::CandidateItems(int32_t first, int32_t count) const
{
    std::vector<STKPTR> out;
    if (first < 0 || count <= 0) return out;
    int32_t at = 0;
    const int32_t end = first + count;
    for (const auto& [underlying, options] : candidates) {
        if (at >= end) break;
        const int32_t size = 1 + int32_t(options.size());
        if (at + size <= first) {
            at += size;
            continue;
        }
        if (at >= first) out.push_back(underlying);
        ++at;
        for (const STKPTR& o : options) {
            if (at >= end) break;
            if (at >= first) out.push_back(o);
            ++at;
        }
    }
    return out;
}

bool OptionScreening::StoreResultBlock(const char* name, int32_t blockId)
{
    if (results.empty()) return false;
    ViewHost* host = GetViewHost();
    // A new block is set up empty here, then takes the same path as an existing one from the
    // lookup below.
    if (blockId < 0) {
        BLKGROUP* group = FindUserBlockGroup();
        if (!group) return false;
        BLOCKINFO* block = NewUserBlock();
        if (!block) return false;
        // Clearing the name first leaves zeros after a shorter one.
        std::memset(block->name, 0, sizeof block->name);
        CopyGbkCut(block->name, sizeof block->name, name);
        block->kind = BLOCK_USER;
        block->memberCount = 0;
        block->inUse = 1;
        block->shown = 1;
        std::memset(block->members, 0, sizeof(BLKSTKPTR) * BLOCK_MEMBER_ROOM);
        block->groupId = group->groupId;
        block->position = group->blockCount;
        if (group->blockCount < BLOCK_ROOM) group->blockIds[group->blockCount++] = block->blockId;
        blockId = block->blockId;
        if (host) host->BuildUserBlockMenu();
    }
    BLOCKINFO* block = FindBlockById(int16_t(blockId));
    if (!block || !block->members) return false;
    // An empty block takes its market and type from the first result; a block that has members
    // keeps its own.
    if (block->memberCount == 0) {
        block->market = results.front().market;
        block->type = results.front().type;
    }
    for (const STKPTR& r : results) {
        // Results beyond the block's capacity are left out, and the call still succeeds.
        if (block->memberCount >= BLOCK_MEMBER_ROOM) break;
        bool present = false;
        // A member counts as present when market and index match, so storing the same results
        // twice adds nothing.
        for (uint16_t i = 0; i < block->memberCount && !present; ++i)
            present = block->members[i].market == r.market && block->members[i].index == r.index;
        if (present) continue;
        BLKSTKPTR& m = block->members[block->memberCount];
        m.market = r.market;
        m.type = r.type;
        m.index = r.index;
        m.position = block->memberCount;
        m.rowState = 0;
        m.rowData = 0;
        ++block->memberCount;
    }
    // Saved once, after all members are in, and before the views are told to refresh.
    SaveUserBlocks();
    if (host) {
        host->BuildUserBlockMenu();
        host->BroadcastToViews(10, STKPTR(0, 0, 0), block->blockId, 0);
    }
    return true;
}
