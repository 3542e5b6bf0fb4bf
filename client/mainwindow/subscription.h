// The program's one real-time subscription: the keys of every instrument
// that some part of the program needs live, at most 256, built in a fixed
// order of priority and handed to the quote client (TMFrame's
// RebuildSubscription in subscription.cpp).
#pragma once
#include "foundation/earray.h"
#include "marketdata/stkptr.h"
#include "network/realdata_clnt.h"

// Appends the instrument's key unless the list holds an equal one (searched
// from the end); true when it was appended.
bool AddInstrumentUnique(EArray<STKMS>* list, const STKPTR& stock);
// AddInstrumentUnique with the market's instrument of that code, when the
// market index is below the market count and the market has it.
bool AddCodeIfFound(EArray<STKMS>* list, uint8_t marketIndex, const char* code);
// The instrument a trading code names: each market of the contract-mapping
// list in its order; a five-character code that fails is tried once more
// with "1" after its first two characters in the same market.
STKPTR MapCodeToInstrument(const char* code);
