#include "trading/trade_library.h"

namespace {

int NotBound() { return 0; }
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
int NoCloseToday(const char*) { return 0; }
bool NoQuery() { return false; }

const TradeLibraryCalls kUnbound{NotBound, NotBound,   NoServer, NoText, NoText, NoInvestor,
                                 NoText,   NoCloseToday, NoQuery};
const TradeLibraryCalls* installed = &kUnbound;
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
    calls = *installed;
    calls.LoadTraderDll = LoadAndRemember;
    return calls;
}

void InstallTradeLibrary(const TradeLibraryCalls* calls)
{
    installed = calls ? calls : &kUnbound;
    bound = false;
}

bool TradingLibraryBound() { return bound; }
