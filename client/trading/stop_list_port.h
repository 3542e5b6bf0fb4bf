// The stop lists the positions of the book carry belong to the automatic
// orders, which build on the book. The book reaches them only through this
// port, which the automatic orders install at start-up; until then every
// call answers as for a position without a list.
#pragma once
#include <cstdint>

struct InvestorPosition_Lite;
struct StopOrderPointer;

// The values of one stop entry an opening fill asks for; dayOnly 1 makes a
// day entry. All zero: the fill made none.
struct AutoStopEntry {
    int32_t volume = 0;
    double stop = 0, floatStep = 0, profit = 0, floatBase = 0;
    int32_t dayOnly = 0;
};

struct StopListPort {
    // Drops one reference; true when it was the last (the list is freed).
    bool (*release)(StopOrderPointer* stops);
    StopOrderPointer* (*addRef)(StopOrderPointer* stops);
    int32_t (*count)(const InvestorPosition_Lite& position);
    void (*sort)(InvestorPosition_Lite& position);
    // True when the list was cut to the position's volume.
    bool (*fit)(InvestorPosition_Lite& position);
    // Adds one entry (creating and sharing the list when the position has
    // none); false when memory ran out.
    bool (*add)(InvestorPosition_Lite& position, const AutoStopEntry& entry);
    // Writes the position's file (all positions for null); true when any
    // file could not be written completely.
    bool (*save)(InvestorPosition_Lite* position, bool log);
    // Rebuilds every list from the account's files; true when memory ran out.
    bool (*load)(int32_t tradeDate);
    // The stop-order dialog: the position it edits (null while it is
    // closed), its re-pointing after records moved, and the news of a
    // change to that position (entry null for a closing fill).
    InvestorPosition_Lite* (*dialogPosition)();
    void (*pointDialogAt)(InvestorPosition_Lite* position);
    void (*syncDialog)(InvestorPosition_Lite* position, const AutoStopEntry* entry);
    // The best stop-loss and take-profit prices of the list with their
    // summed volumes (all 0 without a list).
    void (*summary)(const InvestorPosition_Lite& position, double& stop, int32_t& stopVolume, double& profit,
                    int32_t& profitVolume);
};

// The installed port; InstallStopListPort(nullptr) puts back the one that
// knows no lists.
const StopListPort& StopLists();
void InstallStopListPort(const StopListPort* port);
