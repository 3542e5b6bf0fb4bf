// The exchanges' option codes: which markets list options, how an option's
// alias (its trading code) splits into the underlying contract code, the
// side and the strike, and which instrument is its underlying. Pieces are
// {contract code, side, strike} for the futures rules; the index option
// rule gives every piece of its split. No pieces: the alias fits no rule.
// Trading codes are looked up with MapTradeCodeToStock, or through codes
// when a pass gives its own index of the same answers.
#pragma once
#include "stkptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKINFO;
class TradeCodeIndex;

using OptionPieces = std::vector<std::string>;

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
