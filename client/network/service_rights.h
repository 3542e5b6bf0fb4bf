// What the information server's login grants: the rights to markets and
// instrument types, the numbered function rights, the service flags, and the
// login answer record in which the login assembles them.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MARKETRIGHT {
    uint16_t marketKey;
    uint32_t typeMask;  // type 0 is bit 31
};
// The login answer as the login assembles it, and as "..\cfg\dsinfo.dat".
struct LOGININFO {
    uint32_t value0;
    MARKETRIGHT marketRights[96];
    uint8_t functionRights[16];
    uint32_t list32[50];
    uint16_t list16[50];
    uint8_t serviceFlags[100];
    uint8_t redirectAddress[4];  // network byte order; zero when not redirected
    uint32_t sessionId;
    int16_t value1004;
    uint32_t accountEndDate;  // yyyymmdd
};
#pragma pack(pop)
static_assert(sizeof(MARKETRIGHT) == 6);
static_assert(sizeof(LOGININFO) == 1010);
static_assert(offsetof(LOGININFO, marketRights) == 4 && offsetof(LOGININFO, functionRights) == 580 &&
              offsetof(LOGININFO, list32) == 596 && offsetof(LOGININFO, list16) == 796 &&
              offsetof(LOGININFO, serviceFlags) == 896 && offsetof(LOGININFO, redirectAddress) == 996 &&
              offsetof(LOGININFO, sessionId) == 1000 && offsetof(LOGININFO, value1004) == 1004 &&
              offsetof(LOGININFO, accountEndDate) == 1006);

// Process-wide copies, filled by a successful information login.
extern MARKETRIGHT MarketRights[96];
extern uint8_t FunctionRights[128];  // the first 16 bytes carry the 128 rights
extern uint8_t ServiceFlags[100];
extern uint32_t LoginSessionId;
extern uint32_t AccountEndDate;

// Rights numbered from 1 in the service flags, least significant bit first.
constexpr int kRightStopOrders = 3;
constexpr int kRightConditionOrders = 4;
constexpr int kRightQuickOrderPanel = 5;
constexpr int kRightArbitrage = 6;
constexpr int kRightPremiumIndicators = 20;

// Whether the instrument type of the market may be shown and subscribed.
bool HasMarketRight(uint8_t marketIndex, uint8_t typeIndex);
// Function right n (1..128), most significant bit first.
bool HasFunctionRight(uint32_t n);
// Service right n (1..800) of the service flags block.
bool HasServiceRight(uint32_t n);

// A new information client starts with no market or function rights.
void ClearLoginRights();
// Takes the tables, the session id and the end date from a login answer.
void ApplyLoginInfo(const LOGININFO& info);
// Writes "..\cfg\dsinfo.dat" with the session id zeroed: the file is
// install-wide and the id opens the quote login. False when it cannot be made.
bool WriteLoginInfoFile(const LOGININFO& info);
