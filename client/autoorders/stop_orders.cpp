/*
 * Tests pushed quotes against the stop entries of the positions in that contract, and takes out
 * and sends those that are due. CheckStopOrders scales the quote to a price, passes over positions
 * that do not qualify, asks Due about each remaining entry, and saves a position's list once after
 * its due entries have gone.
 */
#include "autoorders/stop_orders.h"

#include "autoorders/stop_order_dialog.h"
#include "marketdata/market_data.h"
#include "trading/trade_book.h"

#include <cstring>

StopOrderEngine& StopOrderEngine::Instance()
{
    static StopOrderEngine engine;
    return engine;
}

namespace {

bool Due(const StopOrder& e, bool isLong, double last)
{
    // An unset price is passed over, so an entry with only a profit price cannot fire here. A long
    // stop at 3500 fires at 3500 or 3498.
    if (PriceSet(e.StopPrice) && (isLong ? last <= e.StopPrice : last >= e.StopPrice)) return true;
    return PriceSet(e.ProfitPrice) && (isLong ? last >= e.ProfitPrice : last <= e.ProfitPrice);
}

bool Edited(const InvestorPosition_Lite& p)
{
    const InvestorPosition_Lite* d = OpenStopOrderDialog ? OpenStopOrderDialog->position : nullptr;
    return d && d->direction == p.direction && d->hedge == p.hedge &&
           std::strncmp(d->code, p.code, sizeof p.code) == 0;
}

}  // namespace

void StopOrderEngine::CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info)
{
    // Runs for every pushed quote: the common case (no positions) costs one test.
    // Without a sender nothing fires: an entry taken out unsent would be lost.
    if (!Positions || Positions->GetCount() == 0 || !send || quote.last == 0 || info.priceDivisor == 0) return;
    const double last = double(quote.last) / double(info.priceDivisor);
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (!p.stops || p.stock.market != stock.market || p.stock.index != stock.index || Edited(p)) continue;
        bool fired = false;
        for (size_t k = 0; k < p.stops->entries.size();) {
            if (!Due(p.stops->entries[k], p.direction == '2', last)) {
                ++k;
                continue;
            }
            // Copied before the erase, which destroys the element. Afterwards k already stands at
            // the next entry, so it does not advance.
            const StopOrder entry = p.stops->entries[k];
            p.stops->entries.erase(p.stops->entries.begin() + ptrdiff_t(k));
            fired = true;
            if (send) send(p, entry);
        }
        if (fired) SavePositionStops(&p, true);
    }
}
