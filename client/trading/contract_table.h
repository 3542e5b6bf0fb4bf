// The table of the contracts the logged-in account may trade, and the
// lookup every trading routine finds a contract with. Least form: the table
// is filled by whoever has the account's instrument list.
#pragma once
#include "trading/trade_records.h"

#include <vector>

// The table in the order of the market tables.
extern std::vector<CContractInfo> ContractInfos;

// The first contract whose code equals code ignoring letter case; null for
// none (and for a null or empty code).
CContractInfo* FindContractInfo(const char* code);
