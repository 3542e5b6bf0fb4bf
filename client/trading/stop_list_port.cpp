/*
 * Holds one pointer to the function table in use and hands it out by reference. It starts at a
 * table of neutral answers, so callers can call through it without a null check before another
 * table is installed.
 */
#include "trading/stop_list_port.h"

namespace {

// The port before the automatic orders install theirs: no position has a list.
const StopListPort kNoLists = {
    [](StopOrderPointer*) { return false; },
    [](StopOrderPointer* stops) { return stops; },
    [](const InvestorPosition_Lite&) { return int32_t(0); },
    [](InvestorPosition_Lite&) {},
    [](InvestorPosition_Lite&) { return false; },
    [](InvestorPosition_Lite&, const AutoStopEntry&) { return true; },
    [](InvestorPosition_Lite*, bool) { return false; },
    [](int32_t) { return false; },
    []() -> InvestorPosition_Lite* { return nullptr; },
    [](InvestorPosition_Lite*) {},
    [](InvestorPosition_Lite*, const AutoStopEntry*) {},
    [](const InvestorPosition_Lite&, double& stop, int32_t& stopVolume, double& profit, int32_t& profitVolume) {
        stop = profit = 0;
        stopVolume = profitVolume = 0;
    },
};

const StopListPort* installed = &kNoLists;

}  // namespace

const StopListPort& StopLists() { return *installed; }

// Only the pointer is kept, so the given table must outlive its use.
void InstallStopListPort(const StopListPort* port) { installed = port ? port : &kNoLists; }
