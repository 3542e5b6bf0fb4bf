#include "trading/contract_table.h"

#include <strings.h>

#include <cstring>

std::vector<CContractInfo> ContractInfos;

CContractInfo* FindContractInfo(const char* code)
{
    if (!code || !*code) return nullptr;
    for (CContractInfo& c : ContractInfos)
        if (strncasecmp(c.code, code, sizeof c.code) == 0) return &c;
    return nullptr;
}
