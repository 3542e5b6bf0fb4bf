// A program tree with markets, the user folder for the settings store, and
// the process's time-zone manager and calendar installed for the test.
#pragma once
#include "foundation/user_folder.h"
#include "market_fixture.h"
#include "marketdata/date_time.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/workday_mgr.h"

#include <cstdio>
#include <string>

namespace time_fixture {

// The time parts default to 0, so D(2014, 10, 7) is midnight at the start of that day.
inline DATETIME D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    DATETIME r;
    r.Set(y, mo, d, h, mi, s);
    return r;
}

inline std::string Show(const DATETIME& d)
{
    char b[48];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return b;
}

inline std::string ShowPack(PACKTIME t)
{
    char b[40];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u", PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t),
                  PackTimeHour(t), PackTimeMinute(t));
    return b;
}

class TimeTree : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        // The path is relative, like those in LoadCalendar, so it resolves against the working
        // directory.
        SetUserFolder("..\\user");
        ReferMgr = &refer;
        WorkdayMgr = &workday;
    }
    void TearDown() override
    {
        // The two globals point at members of this fixture, so they are cleared before the members
        // are destroyed and nothing later can follow a dangling pointer.
        ReferMgr = nullptr;
        WorkdayMgr = nullptr;
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    void Cfg(const std::string& name, const std::string& text) { testing_support::WriteBytes(tree.Path("cfg/" + name), text); }
    // Call it after Cfg has written the files, and again after a rewrite, since the calendar
    // answers from what the last load read.
    void LoadCalendar() { workday.Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini"); }

    // Initialised when the fixture is constructed, before SetUp replaces the folder, so TearDown
    // can put the earlier value back.
    std::string savedUser = UserFolder;
    CReferMgr refer;
    CWorkdayMgr workday;
};

}  // namespace time_fixture
