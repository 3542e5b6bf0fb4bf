// The start-up environment: what the process prepares before the program
// entry runs (working folder, user folder, synchronised settings, the
// user's default files) and the process-wide values it leaves behind.
#pragma once
#include "packtime.h"
#include "user_folder.h"

#include <cstdint>

extern PACKTIME CurrentPackTime;  // UTC now, to the minute; 0 before start-up
extern int32_t OnlineSrvMode;     // 0 customer service, 1 online support, 2 forum, 3 none
extern int32_t GrapPriceMode;
extern bool ResortTrade;
extern int32_t BeginMinute;       // start of night trading, minutes since midnight
extern uint32_t ProgramVersion;   // major x 10000000 + minor x 10000 + build

// Stores the UTC date and time to the minute in CurrentPackTime.
void UpdateCurrentPackTime();

class TUtilData {
public:
    // The start-up steps, in order.
    TUtilData();
    virtual ~TUtilData();

    // The steps, each usable on its own.
    static void SetWorkingFolderToProgramFolder();
    static void SettleUserFolder();
    static void CreateDefaultUserFiles();
    static void CheckDefaultPage();
    static void ReadProcessSwitches();
};
