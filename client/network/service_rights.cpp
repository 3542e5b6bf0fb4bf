/*
 * Holds the rights and session values of a login in process-wide tables and answers questions
 * about them. ApplyLoginInfo fills the tables from one login answer; the Has functions only read
 * them, and find nothing granted while they are still zero.
 */
#include "service_rights.h"

#include "marketdata/file_replace.h"
#include "marketdata/market_info.h"

#include <cstring>

MARKETRIGHT MarketRights[96];
uint8_t FunctionRights[128];
uint8_t ServiceFlags[100];
uint32_t LoginSessionId;
uint32_t AccountEndDate;

bool HasMarketRight(uint8_t marketIndex, uint8_t typeIndex)
{
    if (marketIndex >= 128 || typeIndex >= 32) return false;
    // The first entry with this key decides, even if a later one repeats it. Type 3 tests bit 28
    // of its mask.
    uint16_t key = GetMarketKey(marketIndex);
    for (const MARKETRIGHT& r : MarketRights) {
        if (r.marketKey == key) return (r.typeMask >> (31 - typeIndex)) & 1u;
    }
    return false;
}

bool HasFunctionRight(uint32_t n)
{
    if (n == 0 || n > 128) return false;
    // Right 10 is byte 1, mask 0x40.
    return FunctionRights[(n - 1) / 8] & (0x80u >> ((n - 1) % 8));
}

bool HasServiceRight(uint32_t n)
{
    if (n == 0 || n > sizeof ServiceFlags * 8) return false;
    // Bits run the other way here: right 20 is byte 2, mask 0x08.
    return ServiceFlags[(n - 1) / 8] & (1u << ((n - 1) % 8));
}

void ClearLoginRights()
{
    std::memset(MarketRights, 0, sizeof MarketRights);
    std::memset(FunctionRights, 0, sizeof FunctionRights);
}

void ApplyLoginInfo(const LOGININFO& info)
{
    std::memcpy(MarketRights, info.marketRights, sizeof MarketRights);
    // The function table is 128 bytes wide and takes the bytes that follow
    // the 16 rights as well; only the rights are ever read.
    std::memcpy(FunctionRights, info.functionRights, sizeof FunctionRights);
    std::memcpy(ServiceFlags, info.serviceFlags, sizeof ServiceFlags);
    LoginSessionId = info.sessionId;
    AccountEndDate = info.accountEndDate;
}

bool WriteLoginInfoFile(const LOGININFO& info)
{
    // The id is zeroed in a copy, so the caller's record keeps it.
    LOGININFO copy = info;
    copy.sessionId = 0;
    return ReplaceFileContents("..\\cfg\\dsinfo.dat", &copy, sizeof copy);
}
