// The main of every test executable. Windows use Qt's offscreen platform; a
// message box that no test expected fails the running test instead of
// waiting for a user. The windowing system starts only when a test uses it.
#include "platform/app.h"
#include "platform/msgbox.h"
#include "platform/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wintest::UseOffscreenPlatform();
    testing_support::FailOnMessageBox();
    int rc = RUN_ALL_TESTS();
    SetMessageBoxAnswerer(nullptr);
    ShutdownApplication();
    return rc;
}
