/*
 * Guards each start-up step with its own flag, set before the step's work, so a repeated call
 * builds nothing twice. The exit function deletes in reverse order and leaves the flags set, so a
 * later init call would rebuild nothing.
 */
#include "startup_unit.h"

#include "foundation/startup_env.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/workday_mgr.h"

namespace {
TUtilData* utilData = nullptr;
bool packTimeDone = false;
bool referDone = false;
bool workdayDone = false;
bool utilDone = false;
}  // namespace

void TUtilDataStaticInit()
{
    if (!packTimeDone) {
        packTimeDone = true;
        CurrentPackTime = 0;
    }
    if (!referDone) {
        referDone = true;
        ReferMgr = new CReferMgr();
    }
    if (!workdayDone) {
        workdayDone = true;
        WorkdayMgr = new CWorkdayMgr();
    }
    if (!utilDone) {
        utilDone = true;
        utilData = new TUtilData();
    }
}

void TUtilDataStaticExit()
{
    delete utilData;
    utilData = nullptr;
    delete WorkdayMgr;
    WorkdayMgr = nullptr;
    delete ReferMgr;
    ReferMgr = nullptr;
}
