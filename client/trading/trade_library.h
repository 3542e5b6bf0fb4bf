// The calls of the trading library that the trade panel's settings and log
// make: by default those of the bound library (TraderDll), a slot not bound
// answering like no library; a test installs a table of its own.
#pragma once
#include <cstdint>

struct TradeLibraryCalls {
    // 1 when the library is bound, else 0.
    int (*LoadTraderDll)();
    int (*GetServerCount)();
    // Fills the display name of server i (buffer of size bytes).
    int (*GetServerName)(int index, char* buffer, int size);
    // The kind of trading system; with a buffer (16 bytes) also its short name.
    int (*GetShortNameOfTradeSystem)(char* buffer);
    // The full name (256 bytes).
    int (*GetNameOfTradeSystem)(char* buffer);
    // Fills the buffers given (name, account of 16 bytes, password of 64).
    int (*GetInvestor)(char* name, char* account, char* password);
    // The trading date as 8 digits (16 bytes).
    int (*GetTradeDate)(char* buffer);
    // Non-zero when the exchange (any, for an empty code) closes today's
    // positions apart.
    int (*ProcessCloseToday)(const char* exchange);
    // Whether the library exports the margin-centre query.
    bool (*HasQueryCFMMC)();
};

// The process-wide table; InstallTradeLibrary(nullptr) restores the bound
// library's.
const TradeLibraryCalls& TradeLibrary();
void InstallTradeLibrary(const TradeLibraryCalls* calls);

// The library's trading date as yyyymmdd (0 when it gives none).
int32_t CurrentTradeDate();

// Whether the exchange distinguishes closing today's positions ("转今")
// from closing older ones ("转让"), as the library's ProcessCloseToday says.
bool ExchangeHasCloseToday(const char* exchange);

// Whether the last binding of the trading library succeeded.
bool TradingLibraryBound();
