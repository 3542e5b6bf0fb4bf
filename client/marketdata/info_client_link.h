// What the market tables ask of the information-server client. The client
// lives above the market tables (it fills them), so it registers these entry
// points when it is created and clears them when it goes; while none are
// registered the market tables work offline from their local files.
#pragma once
#include <cstdint>

struct InfoClientLink {
    // Downloads the market's code table into its records and name-table
    // files; the instruments loaded, 0 when unchanged or refused, below 0 on
    // a connection failure.
    int32_t (*downloadCodeTable)(uint8_t marketIndex);
    bool (*downloadFinanceData)(uint8_t marketIndex);
    bool (*downloadBondValues)(uint16_t marketKey);
    // Destroys the client and clears the process-wide client pointer.
    void (*dropClient)();
};

// Registers the current client's entry points; null: no client (offline).
void SetInfoClientLink(const InfoClientLink* link);
const InfoClientLink* GetInfoClientLink();
inline bool HasInfoClient() { return GetInfoClientLink() != nullptr; }
