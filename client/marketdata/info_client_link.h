// What the market tables ask of the information-server client. The client
// lives above the market tables (it fills them), so it registers these entry
// points when it is created and clears them when it goes; while none are
// registered the market tables work offline from their local files.
#pragma once
#include <cstdint>

struct DATETIME;
struct STKPTR;

struct InfoClientLink {
    // Downloads the market's code table into its records and name-table
    // files; the instruments loaded, 0 when unchanged or refused, below 0 on
    // a connection failure.
    int32_t (*downloadCodeTable)(uint8_t marketIndex);
    bool (*downloadFinanceData)(uint8_t marketIndex);
    bool (*downloadBondValues)(uint16_t marketKey);
    // Destroys the client and clears the process-wide client pointer.
    void (*dropClient)();
    // Download requests of the local files; the requester is the identity
    // the request ring keeps with the request (a bar series' serial).
    void (*requestTicks)(const STKPTR& stock, uint32_t requester);
    void (*requestRecentTicks)(const STKPTR& stock, int32_t count, uint32_t requester);
    void (*requestTrend)(const STKPTR& stock, uint32_t requester);
    void (*requestHistoryTrend)(const STKPTR& stock, const DATETIME& date, uint32_t requester);
    // Refreshes every market's status, server time and name-table stamp.
    void (*downloadMarketStates)();
    // Bars of a period (cycle code; custom minutes or days for cycles 3 and
    // 12): endValue asks for what is newer than the file, older for bars
    // before its first one.
    void (*requestBars)(uint8_t marketIndex, uint16_t stockIndex, uint8_t endValue, uint8_t period,
                        int32_t customMinutes, uint8_t older, uint32_t requester);
};

// Registers the current client's entry points; null: no client (offline).
void SetInfoClientLink(const InfoClientLink* link);
const InfoClientLink* GetInfoClientLink();
inline bool HasInfoClient() { return GetInfoClientLink() != nullptr; }
