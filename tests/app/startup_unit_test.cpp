// The start-up unit in a real program tree: it builds the time-zone
// manager, the calendar and the start-up environment once, and takes them
// down again at exit.
#include "app/startup_unit.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/workday_mgr.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/system/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
void FakeUtc(SYSTEMTIME* st) { *st = SYSTEMTIME{2024, 9, 5, 20, 7, 30, 0, 0}; }
}  // namespace

TEST(StartupUnit, BuildsTheManagersOnceAndTakesThemDown)
{
    TempTree tree;
    std::string savedUser = UserFolder;
    fs::create_directories(tree.Path("inst/bin"));
    fs::create_directories(tree.Path("inst/cfg"));
    WriteBytes(tree.Path("inst/cfg/vmpage0.ppg"), "page");
    SetModuleFileNameOverride(tree.Path("inst/bin/chenglan").c_str());
    SetUtcTimeSource(FakeUtc);
    ASSERT_EQ(ReferMgr, nullptr);
    ASSERT_EQ(WorkdayMgr, nullptr);

    TUtilDataStaticInit();
    CReferMgr* refer = ReferMgr;
    CWorkdayMgr* calendar = WorkdayMgr;
    ASSERT_NE(refer, nullptr);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(refer->GetReferCount(), 1);  // built, not loaded: the market set-up loads it
    EXPECT_EQ(&GetReferMgr(), refer);
    EXPECT_EQ(&GetWorkdayMgr(), calendar);
    EXPECT_EQ(CurrentPackTime, MakePackTime(2024, 9, 20, 7, 30));  // the environment ran after them
    EXPECT_EQ(fs::current_path(), fs::path(tree.Path("inst/bin")));

    TUtilDataStaticInit();  // each step runs once
    EXPECT_EQ(ReferMgr, refer);
    EXPECT_EQ(WorkdayMgr, calendar);

    TUtilDataStaticExit();
    EXPECT_EQ(ReferMgr, nullptr);
    EXPECT_EQ(WorkdayMgr, nullptr);
    EXPECT_NE(&GetReferMgr(), nullptr);  // callers still get an empty manager

    SetUtcTimeSource(nullptr);
    SetModuleFileNameOverride(nullptr);
    SetUserFolder(savedUser.c_str());
}
