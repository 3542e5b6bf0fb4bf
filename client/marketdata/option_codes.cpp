#include "option_codes.h"

#include "foundation/string_helpers.h"
#include "market_data.h"
#include "market_info.h"
#include "stock_lookup.h"
#include "trade_code_index.h"

#include <cctype>
#include <cstring>

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string AliasOf(const STKPTR& option)
{
    const char* alias = GetStockAlias(option);
    return alias ? std::string(alias) : std::string();
}

// The contract code in the first market of the pair that names it.
const STKINFO* FindContract(const std::string& code, int16_t firstKey, TradeCodeIndex* codes)
{
    for (int16_t key : {firstKey, int16_t(firstKey + 1)}) {
        const uint8_t m = FindMarketIndex(key);
        const STKINFO* s = codes ? codes->Find(code.c_str(), m) : MapTradeCodeToStock(code.c_str(), m);
        if (s) return s;
    }
    return nullptr;
}

OptionPieces Checked(OptionPieces pieces, int16_t firstKey, TradeCodeIndex* codes)
{
    if (pieces.size() != 3 || !FindContract(pieces[0], firstKey, codes)) return {};
    return pieces;
}

// "IO" or "HO" (any case) and a digit.
char IndexClassLetter(const std::string& first)
{
    if (first.size() < 3 || !IsDigit(first[2])) return 0;
    const char a = char(std::toupper((unsigned char)first[0])), b = char(std::toupper((unsigned char)first[1]));
    return b == 'O' && (a == 'I' || a == 'H') ? a : 0;
}
}  // namespace

bool MarketHasOptions(uint16_t marketKey)
{
    const TMarketData* m = FindMarketByKey(int16_t(marketKey));
    if (!m) return false;
    for (uint8_t t = 0; t < m->info.typeCount; ++t) {
        const uint8_t kind = m->TypeKind(t);
        if (kind == 110 || kind == 112) return true;
    }
    return false;
}

OptionPieces SplitAliasDashed(const STKPTR& option, TradeCodeIndex* codes)
{
    const std::string alias = AliasOf(option);
    if (alias.empty()) return {};
    OptionPieces pieces;
    SplitString(alias.c_str(), "-", pieces);
    return Checked(std::move(pieces), 2100, codes);
}

OptionPieces SplitAliasSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    const std::string alias = AliasOf(option);
    const size_t n = alias.size();
    if (n < 3) return {};
    for (size_t i = 2; i < n - 2; ++i) {
        const char c = alias[i];
        if ((c == 'C' || c == 'c' || c == 'P' || c == 'p') && IsDigit(alias[i - 1]) && IsDigit(alias[i + 1]))
            return Checked({alias.substr(0, i), alias.substr(i, 1), alias.substr(i + 1)}, 2200, codes);
    }
    return {};
}

OptionPieces SplitAliasSideFirst(const STKPTR& option, TradeCodeIndex* codes)
{
    const std::string alias = AliasOf(option);
    const size_t n = alias.size();
    if (n == 0) return {};
    const char first = alias[0];
    const char* side = first == 'C' || first == 'c' ? "C" : first == 'P' || first == 'p' ? "P" : nullptr;
    if (!side || n < 3) return {};
    for (size_t i = 2; i < n - 2; ++i) {
        if (IsDigit(alias[i]) && !IsDigit(alias[i + 1]))
            return Checked({alias.substr(i + 1), side, alias.substr(1, i)}, 2000, codes);
    }
    return {};
}

OptionPieces SplitIndexOptionAlias(const STKPTR& option)
{
    const std::string alias = AliasOf(option);
    if (alias.empty()) return {};
    OptionPieces pieces;
    SplitString(alias.c_str(), "-", pieces);
    if (pieces.empty() || !IndexClassLetter(pieces[0])) return {};
    return pieces;
}

const STKINFO* FindUnderlyingDashed(const STKPTR& option, TradeCodeIndex* codes)
{
    const OptionPieces p = SplitAliasDashed(option, codes);
    return p.size() < 3 ? nullptr : FindContract(p[0], 2100, codes);
}

const STKINFO* FindUnderlyingSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    const OptionPieces p = SplitAliasSideInside(option, codes);
    return p.size() < 3 ? nullptr : FindContract(p[0], 2200, codes);
}

const STKINFO* FindUnderlyingSideFirst(const STKPTR& option, TradeCodeIndex* codes)
{
    const OptionPieces p = SplitAliasSideFirst(option, codes);
    return p.size() < 3 ? nullptr : FindContract(p[0], 2000, codes);
}

const STKINFO* FindIndexUnderlying(const STKPTR& option)
{
    const OptionPieces p = SplitIndexOptionAlias(option);
    if (p.size() < 3) return nullptr;
    const char letter = IndexClassLetter(p[0]);
    if (!letter) return nullptr;
    return FindStockInMarket(letter == 'I' ? "000300" : "000016", FindMarketIndex(1000));
}
