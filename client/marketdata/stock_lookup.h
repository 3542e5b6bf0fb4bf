// Instrument lookups on the market tables: handle to record, code to record
// in one market or across markets, the broker's trading code to an
// instrument ("..\cfg\Trading.ini" mapping and rules), a contract's last
// trading day from its code, and the main stock indexes. Codes compare
// without regard to letter case; a miss answers null, false or 0.
#pragma once
#include "foundation/packtime.h"
#include "stkptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKINFO;
class TMarketData;

const STKINFO* GetStockInfo(const STKPTR& stock);
// The instrument's 21-byte alias (its trading code), or null.
const char* GetStockAlias(const STKPTR& stock);

const STKINFO* FindStockByCode(const char* code, TMarketData* market);
const STKINFO* FindStockInMarket(const char* code, uint8_t marketIndex);
// Searches the markets from marketIndex upward; on a hit marketIndex names
// the market where the code was found.
const STKINFO* FindStockFromMarket(const char* code, uint8_t& marketIndex);
// The given market first, then (when anyMarket) the others in index order.
bool ResolveStockCode(const char* code, uint8_t& marketIndex, STKPTR& stock, bool anyMarket);
const STKINFO* FindStockAnyMarket(const char* code, uint8_t& marketIndex, bool anyMarket);

// The instrument of a trading code in one market, by the market's mapping
// rules; null when none matches.
const STKINFO* MapTradeCodeToStock(const char* tradeCode, uint8_t marketIndex);
const STKINFO* MapTradeCodeAnyMarket(const char* tradeCode);
// What MapTradeCodeToStock reads of the settings: the market's matching
// rules (see MatchCodeByRules) and whether instrument codes match as well as
// aliases; and the trading code after the code mapping (at most 31 bytes).
struct TradeCodeRules {
    std::vector<int32_t> rules;
    bool byOwnCode = false;
};
TradeCodeRules ReadTradeCodeRules(uint8_t marketIndex);
std::string MappedTradeCode(const char* tradeCode);
// Rule 0: equal; rule 1: a 4-digit year-month against a 3-digit one
// (IF2409 / IF409); rule 2: against the month alone (IF2409 / IF09).
bool MatchCodeByRules(const char* candidate, const char* wanted, const std::vector<int32_t>& rules);

// The contract's last trading day by the rules of its market (the PACKTIME
// 0 for a code that names no year-month); stored in out and returned.
PACKTIME GetContractExpiryDate(PACKTIME& out, uint16_t marketKey, const char* code, bool option);

bool IsMainIndexCode(uint8_t marketIndex, const char* code);
