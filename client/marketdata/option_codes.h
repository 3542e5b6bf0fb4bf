// The exchanges' option codes: which markets list options, how an option's
// alias (its trading code) splits into the underlying contract code, the
// side and the strike, and which instrument is its underlying. Pieces are
// {contract code, side, strike} for the futures rules; the index option
// rule gives every piece of its split. No pieces: the alias fits no rule.
// Trading codes are looked up with MapTradeCodeToStock, or through codes
// when a pass gives its own index of the same answers.
#pragma once
#include "stkptr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct STKINFO;
class TradeCodeIndex;

using OptionPieces = std::vector<std::string>;

// The pieces of one alias without copies: views into the alias (which must
// outlive them), or into texts of their own where an alias with quotes or
// double-byte characters went through the general splitter. The passes over
// every option cut each alias through these; the functions below that give
// OptionPieces copy them out.
class AliasPieces {
public:
    AliasPieces() = default;
    // The views may point into the pieces' own texts: never copied.
    AliasPieces(const AliasPieces&) = delete;
    AliasPieces& operator=(const AliasPieces&) = delete;

    size_t size() const { return count; }
    std::string_view operator[](size_t i) const { return at[i]; }
    OptionPieces Texts() const { return OptionPieces(at, at + count); }

    // An alias of 20 bytes has at most 10 pieces between dashes.
    static constexpr size_t kMost = 11;
    void Clear()
    {
        count = 0;
        owned.clear();
    }
    void Add(std::string_view piece)
    {
        if (count < kMost) at[count++] = piece;
    }
    // Takes over the general splitter's pieces.
    void Own(OptionPieces pieces);

private:
    std::string_view at[kMost];
    size_t count = 0;
    OptionPieces owned;
};

// The forms of the futures option rules on the alias itself: true, with the
// three pieces in out and the contract in *contract, when the alias fits and
// the contract is found.
bool CutAliasDashed(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes);
bool CutAliasSideInside(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes);
bool CutAliasSideFirst(std::string_view alias, AliasPieces& out, const STKINFO** contract, TradeCodeIndex* codes);
// Every piece of an index option's alias; false (out empty) when it is not one.
bool CutIndexOptionAlias(std::string_view alias, AliasPieces& out);
// The index an index option of this first piece is written on (its class
// letter is checked by CutIndexOptionAlias).
const STKINFO* IndexOfClass(std::string_view firstPiece);
// The alias of the table entry as a view; empty for none.
std::string_view AliasView(const STKPTR& stock);

// The market with the key exists and has a type of kind 110 or 112.
bool MarketHasOptions(uint16_t marketKey);

// "m1905-C-2800": contract, side, strike at '-' (market keys 2100, 2101).
OptionPieces SplitAliasDashed(const STKPTR& option, TradeCodeIndex* codes = nullptr);
// "SR905C5000": the side letter between digits (market keys 2200, 2201).
OptionPieces SplitAliasSideInside(const STKPTR& option, TradeCodeIndex* codes = nullptr);
// "C2800m1905": side, strike, then the contract (market keys 2000, 2001).
OptionPieces SplitAliasSideFirst(const STKPTR& option, TradeCodeIndex* codes = nullptr);
// "IO1505-C-3800": the pieces at '-' when the first begins "IO" or "HO" and a
// digit.
OptionPieces SplitIndexOptionAlias(const STKPTR& option);

const STKINFO* FindUnderlyingDashed(const STKPTR& option, TradeCodeIndex* codes = nullptr);
const STKINFO* FindUnderlyingSideInside(const STKPTR& option, TradeCodeIndex* codes = nullptr);
const STKINFO* FindUnderlyingSideFirst(const STKPTR& option, TradeCodeIndex* codes = nullptr);
// "000300" (IO) or "000016" (HO) of the market of key 1000.
const STKINFO* FindIndexUnderlying(const STKPTR& option);
