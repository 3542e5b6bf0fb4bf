// The start-up unit: builds the process-wide start-up objects once, in
// order, before the program entry runs, and destroys them at exit.
#pragma once

// CurrentPackTime = 0, then the time-zone manager, the trading calendar and
// the start-up environment (TUtilData); each step runs once.
void TUtilDataStaticInit();
// Destroys, each only if it was built: TUtilData, the calendar, the
// time-zone manager.
void TUtilDataStaticExit();
