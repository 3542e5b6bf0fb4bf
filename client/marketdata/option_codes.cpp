#include "option_codes.h"

#include "alias_text.h"
#include "foundation/string_helpers.h"
#include "market_data.h"
#include "market_info.h"
#include "stock_lookup.h"
#include "trade_code_index.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a byte of an alias means to the cut at '-': 1 a dash, 2 a byte only
// the general splitter reads as it should (quotes, a backslash, a byte of
// double-byte text), 0 any other.
constexpr std::array<uint8_t, 256> kDashCut = [] {
    std::array<uint8_t, 256> t{};
    t['-'] = 1;
    t['"'] = t['\''] = t['\\'] = 2;
    for (size_t c = 0x80; c < t.size(); ++c) t[c] = 2;
    return t;
}();

// The alias cut at '-' as SplitString cuts it. An alias of plain ASCII
// without quotes or backslashes (every exchange's) is cut in place, one
// table look a byte: the general splitter copies byte by byte, and the
// chains cut every option.
void SplitAtDashes(std::string_view alias, AliasPieces& out)
{
    out.Clear();
    size_t start = 0;
    for (size_t i = 0; i < alias.size(); ++i) {
        const uint8_t cut = kDashCut[(unsigned char)alias[i]];
        if (!cut) continue;
        if (cut == 2) {
            OptionPieces pieces;
            SplitString(std::string(alias).c_str(), "-", pieces);
            out.Own(std::move(pieces));
            return;
        }
        if (i > start) out.Add(alias.substr(start, i - start));
        start = i + 1;
    }
    if (start < alias.size()) out.Add(alias.substr(start));
}

// The contract code in the first market of the pair that names it.
const STKINFO* FindContract(std::string_view code, int16_t firstKey, TradeCodeIndex* codes)
{
    if (codes) return codes->FindInKeyPair(code, firstKey);
    const std::string text(code);
    for (int16_t key : {firstKey, int16_t(firstKey + 1)})
        if (const STKINFO* s = MapTradeCodeToStock(text.c_str(), FindMarketIndex(key))) return s;
    return nullptr;
}

// True when there are three pieces and the contract is found (into found);
// otherwise the pieces are emptied.
bool Checked(AliasPieces& pieces, int16_t firstKey, TradeCodeIndex* codes, const STKINFO** found)
{
    const STKINFO* contract = pieces.size() == 3 ? FindContract(pieces[0], firstKey, codes) : nullptr;
    if (found) *found = contract;
    if (!contract) pieces.Clear();
    return contract != nullptr;
}

// "IO" or "HO" (any case) and a digit.
char IndexClassLetter(std::string_view first)
{
    if (first.size() < 3 || !IsDigit(first[2])) return 0;
    // Clearing bit 5 makes 'i', 'h' and 'o' capitals and no other byte one
    // of the three (in any locale: every index option is asked).
    const char a = char(first[0] & ~0x20), b = char(first[1] & ~0x20);
    return b == 'O' && (a == 'I' || a == 'H') ? a : 0;
}

OptionPieces Texts(bool fits, const AliasPieces& pieces) { return fits ? pieces.Texts() : OptionPieces(); }
}  // namespace

void AliasPieces::Own(OptionPieces pieces)
{
    Clear();
    owned = std::move(pieces);
    for (const std::string& p : owned) Add(p);
}

std::string_view AliasView(const STKPTR& stock)
{
    const char* alias = GetStockAlias(stock);
    return alias ? AliasText(alias) : std::string_view();
}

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

bool CutAliasDashed(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes)
{
    // Three pieces need dashes (the splitters only ever end a piece at
    // one): the chains try this rule first on every futures option, and the
    // other exchanges' codes have none. Whether there are two is left to
    // the cut, which meets every dash anyway.
    if (alias.empty() || !std::memchr(alias.data(), '-', alias.size())) {
        out.Clear();
        if (contract) *contract = nullptr;
        return false;
    }
    SplitAtDashes(alias, out);
    return Checked(out, 2100, codes, contract);
}

bool CutAliasSideInside(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes)
{
    out.Clear();
    if (contract) *contract = nullptr;
    const size_t n = alias.size();
    if (n < 3) return false;
    for (size_t i = 2; i < n - 2; ++i) {
        // Bit 5 folds 'C' and 'P' onto 'c' and 'p', and no other byte.
        const char folded = char(alias[i] | 0x20);
        if ((folded == 'c' || folded == 'p') && IsDigit(alias[i - 1]) && IsDigit(alias[i + 1])) {
            out.Add(alias.substr(0, i));
            out.Add(alias.substr(i, 1));
            out.Add(alias.substr(i + 1));
            return Checked(out, 2200, codes, contract);
        }
    }
    return false;
}

bool CutAliasSideFirst(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes)
{
    out.Clear();
    if (contract) *contract = nullptr;
    const size_t n = alias.size();
    if (n == 0) return false;
    const char first = alias[0];
    const char* side = first == 'C' || first == 'c' ? "C" : first == 'P' || first == 'p' ? "P" : nullptr;
    if (!side || n < 3) return false;
    for (size_t i = 2; i < n - 2; ++i) {
        if (IsDigit(alias[i]) && !IsDigit(alias[i + 1])) {
            out.Add(alias.substr(i + 1));
            out.Add(side);
            out.Add(alias.substr(1, i));
            return Checked(out, 2000, codes, contract);
        }
    }
    return false;
}

bool CutIndexOptionAlias(std::string_view alias, AliasPieces& out)
{
    out.Clear();
    if (alias.empty()) return false;
    SplitAtDashes(alias, out);
    if (out.size() == 0 || !IndexClassLetter(out[0])) {
        out.Clear();
        return false;
    }
    return true;
}

const STKINFO* IndexOfClass(std::string_view firstPiece)
{
    const char letter = IndexClassLetter(firstPiece);
    if (!letter) return nullptr;
    return FindStockInMarket(letter == 'I' ? "000300" : "000016", FindMarketIndex(1000));
}

OptionPieces SplitAliasDashed(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    return Texts(CutAliasDashed(AliasView(option), p, nullptr, codes), p);
}

OptionPieces SplitAliasSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    return Texts(CutAliasSideInside(AliasView(option), p, nullptr, codes), p);
}

OptionPieces SplitAliasSideFirst(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    return Texts(CutAliasSideFirst(AliasView(option), p, nullptr, codes), p);
}

OptionPieces SplitIndexOptionAlias(const STKPTR& option)
{
    AliasPieces p;
    return Texts(CutIndexOptionAlias(AliasView(option), p), p);
}

// The finders take the contract the splitter found for piece 0.
const STKINFO* FindUnderlyingDashed(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    const STKINFO* found = nullptr;
    CutAliasDashed(AliasView(option), p, &found, codes);
    return found;
}

const STKINFO* FindUnderlyingSideInside(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    const STKINFO* found = nullptr;
    CutAliasSideInside(AliasView(option), p, &found, codes);
    return found;
}

const STKINFO* FindUnderlyingSideFirst(const STKPTR& option, TradeCodeIndex* codes)
{
    AliasPieces p;
    const STKINFO* found = nullptr;
    CutAliasSideFirst(AliasView(option), p, &found, codes);
    return found;
}

const STKINFO* FindIndexUnderlying(const STKPTR& option)
{
    AliasPieces p;
    if (!CutIndexOptionAlias(AliasView(option), p) || p.size() < 3) return nullptr;
    return IndexOfClass(p[0]);
}
