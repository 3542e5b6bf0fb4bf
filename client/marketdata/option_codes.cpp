#include "option_codes.h"

#include "foundation/string_helpers.h"
#include "market_data.h"
#include "market_info.h"
#include "stock_lookup.h"
#include "trade_code_index.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string AliasOf(const STKPTR& option)
{
    const char* alias = GetStockAlias(option);
    return alias ? std::string(alias) : std::string();
}

// The alias cut at '-' as SplitString cuts it. An alias of plain ASCII
// without quotes or backslashes (every exchange's) is cut directly: the
// general splitter copies byte by byte, and the chains cut every option.
void SplitAtDashes(const std::string& alias, OptionPieces& out)
{
    for (const char c : alias)
        if ((unsigned char)c >= 0x80 || c == '"' || c == '\'' || c == '\\') {
            SplitString(alias.c_str(), "-", out);
            return;
        }
    // An option's alias has three or four pieces: one allocation.
    out.reserve(4);
    size_t start = 0;
    for (size_t i = 0; i <= alias.size(); ++i)
        if (i == alias.size() || alias[i] == '-') {
            if (i > start) out.emplace_back(alias, start, i - start);
            start = i + 1;
        }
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

// The pieces when there are three and the contract is found (into found).
OptionPieces Checked(OptionPieces pieces, int16_t firstKey, TradeCodeIndex* codes, const STKINFO** found = nullptr)
{
    const STKINFO* contract = pieces.size() == 3 ? FindContract(pieces[0], firstKey, codes) : nullptr;
    if (found) *found = contract;
    if (!contract) return {};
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

namespace {
OptionPieces Dashed(const STKPTR& option, TradeCodeIndex* codes, const STKINFO** found)
{
    const std::string alias = AliasOf(option);
    // Three pieces need two dashes.
    if (std::count(alias.begin(), alias.end(), '-') < 2) return {};
    OptionPieces pieces;
    SplitAtDashes(alias, pieces);
    return Checked(std::move(pieces), 2100, codes, found);
}

OptionPieces SideInside(const STKPTR& option, TradeCodeIndex* codes, const STKINFO** found)
{
    const std::string alias = AliasOf(option);
    const size_t n = alias.size();
    if (n < 3) return {};
    for (size_t i = 2; i < n - 2; ++i) {
        const char c = alias[i];
        if ((c == 'C' || c == 'c' || c == 'P' || c == 'p') && IsDigit(alias[i - 1]) && IsDigit(alias[i + 1]))
            return Checked({alias.substr(0, i), alias.substr(i, 1), alias.substr(i + 1)}, 2200, codes, found);
    }
    return {};
}

OptionPieces SideFirst(const STKPTR& option, TradeCodeIndex* codes, const STKINFO** found)
{
    const std::string alias = AliasOf(option);
    const size_t n = alias.size();
    if (n == 0) return {};
    const char first = alias[0];
    const char* side = first == 'C' || first == 'c' ? "C" : first == 'P' || first == 'p' ? "P" : nullptr;
    if (!side || n < 3) return {};
    for (size_t i = 2; i < n - 2; ++i) {
        if (IsDigit(alias[i]) && !IsDigit(alias[i + 1]))
            return Checked({alias.substr(i + 1), side, alias.substr(1, i)}, 2000, codes, found);
    }
    return {};
}
}  // namespace

OptionPieces SplitAliasDashed(const STKPTR& option, TradeCodeIndex* codes) { return Dashed(option, codes, nullptr); }

OptionPieces SplitAliasSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    return SideInside(option, codes, nullptr);
}

OptionPieces SplitAliasSideFirst(const STKPTR& option, TradeCodeIndex* codes) { return SideFirst(option, codes, nullptr); }

OptionPieces SplitIndexOptionAlias(const STKPTR& option)
{
    const std::string alias = AliasOf(option);
    if (alias.empty()) return {};
    OptionPieces pieces;
    SplitAtDashes(alias, pieces);
    if (pieces.empty() || !IndexClassLetter(pieces[0])) return {};
    return pieces;
}

// The finders take the contract the splitter found for piece 0.
const STKINFO* FindUnderlyingDashed(const STKPTR& option, TradeCodeIndex* codes)
{
    const STKINFO* found = nullptr;
    Dashed(option, codes, &found);
    return found;
}

const STKINFO* FindUnderlyingSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    const STKINFO* found = nullptr;
    SideInside(option, codes, &found);
    return found;
}

const STKINFO* FindUnderlyingSideFirst(const STKPTR& option, TradeCodeIndex* codes)
{
    const STKINFO* found = nullptr;
    SideFirst(option, codes, &found);
    return found;
}

const STKINFO* FindIndexUnderlying(const STKPTR& option)
{
    const OptionPieces p = SplitIndexOptionAlias(option);
    if (p.size() < 3) return nullptr;
    const char letter = IndexClassLetter(p[0]);
    if (!letter) return nullptr;
    return FindStockInMarket(letter == 'I' ? "000300" : "000016", FindMarketIndex(1000));
}
