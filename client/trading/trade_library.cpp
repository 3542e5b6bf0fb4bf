/*
 * Routes trading-library calls through a table of function pointers. The pointer installed selects
 * either kBinding, whose functions forward to the TraderDll slots, or a table given by the caller.
 * TradeLibrary hands out a copy whose load entry is replaced, so a load made through it records
 * its result in bound.
 */
#include "trading/trade_library.h"

#include "trading/trade_binding.h"

#include <cstdlib>
#include <initializer_list>

namespace {

int NoServer(int, char* buffer, int size)
{
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
}
int NoText(char* buffer)
{
    if (buffer) buffer[0] = 0;
    return 0;
}
int NoInvestor(char* name, char* account, char* password)
{
    for (char* b : {name, account, password})
        if (b) b[0] = 0;
    return 0;
}

// The bound library's slots; a slot not bound answers like no library.
int BoundServerCount() { return TraderDll.GetServerCount ? TraderDll.GetServerCount() : 0; }
int BoundServerName(int index, char* buffer, int size)
{
    return TraderDll.GetServerName ? TraderDll.GetServerName(index, buffer, size) : NoServer(index, buffer, size);
}
int BoundShortName(char* buffer)
{
    return TraderDll.GetShortNameOfTradeSystem ? TraderDll.GetShortNameOfTradeSystem(buffer) : NoText(buffer);
}
int BoundName(char* buffer)
{
    return TraderDll.GetNameOfTradeSystem ? TraderDll.GetNameOfTradeSystem(buffer) : NoText(buffer);
}
int BoundInvestor(char* name, char* account, char* password)
{
    return TraderDll.GetInvestor ? TraderDll.GetInvestor(name, account, password)
                                 : NoInvestor(name, account, password);
}
int BoundTradeDate(char* buffer) { return TraderDll.GetTradeDate ? TraderDll.GetTradeDate(buffer) : NoText(buffer); }
int BoundCloseToday(const char* exchange)
{
    return TraderDll.ProcessCloseToday ? TraderDll.ProcessCloseToday(exchange) : 0;
}
bool BoundCFMMC() { return TraderDll.QueryCFMMC != nullptr; }

// Entries are matched to the members of TradeLibraryCalls by position, so both must keep the same
// order.
const TradeLibraryCalls kBinding{LoadTraderDll,  BoundServerCount, BoundServerName, BoundShortName, BoundName,
                                 BoundInvestor,  BoundTradeDate,   BoundCloseToday, BoundCFMMC};
const TradeLibraryCalls* installed = &kBinding;
bool bound = false;

int LoadAndRemember()
{
    bound = installed->LoadTraderDll() == 1;
    return bound ? 1 : 0;
}

}  // namespace

const TradeLibraryCalls& TradeLibrary()
{
    // Every binding goes through here so that the answer is remembered.
    static TradeLibraryCalls calls;
    // The one static copy is refreshed here, so a reference kept across InstallTradeLibrary shows
    // the new table only after another call.
    calls = *installed;
    calls.LoadTraderDll = LoadAndRemember;
    return calls;
}

void InstallTradeLibrary(const TradeLibraryCalls* calls)
{
    // Only the pointer is kept; the caller's table must outlive its installation.
    installed = calls ? calls : &kBinding;
    bound = false;
}

bool TradingLibraryBound() { return installed == &kBinding ? TraderAvailable() : bound; }

bool ExchangeHasCloseToday(const char* exchange) { return TradeLibrary().ProcessCloseToday(exchange) != 0; }

int32_t CurrentTradeDate()
{
    char day[16] = {};
    TradeLibrary().GetTradeDate(day);
    // The forced terminator keeps atoi inside the buffer; "20240105" gives 20240105, an empty text
    // 0.
    day[sizeof day - 1] = 0;
    return int32_t(std::atoi(day));
}
