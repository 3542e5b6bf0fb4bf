// The main of every test executable. Windows use Qt's offscreen platform; a
// message box that no test expected fails the running test instead of
// waiting for a user. The windowing system starts only when a test uses it.
#include "platform/windows/app.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/system/sysclock.h"
#include "platform/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {
// The machine's zone and clock are not the tests' business: the start-up
// clock check (started by every start-up a test runs) finds no zone here and
// asks nothing. Tests of the check put a clock of their own in place.
class NoZoneClock : public SystemClock {
public:
    bool ZoneBias(LONG*) override { return false; }
    void UtcNow(SYSTEMTIME* out) override { GetSystemTime(out); }
    bool SetUtc(const SYSTEMTIME&) override { return false; }
    bool SwitchZone(const char*) override { return false; }
};
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wintest::UseOffscreenPlatform();
    testing_support::FailOnMessageBox();
    static NoZoneClock noZone;
    SetSystemClock(&noZone);
    int rc = RUN_ALL_TESTS();
    SetMessageBoxAnswerer(nullptr);
    ShutdownApplication();
    return rc;
}
