// The program: the start-up environment first, then the program entry.
#include "app/program_entry.h"
#include "app/startup_unit.h"
#include "platform/base/font_config.h"
#include "platform/files/profile.h"
#include "platform/windows/app.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--crash-report") == 0) return ShowCrashReport(argv[2]);
    {
        // One run of settings look-ups: each file checked and each path
        // resolved once for the whole set-up, not at every look-up.
        ProfileBurst setUp;
        TUtilDataStaticInit();
    }
    // Read while the windowing system starts, which takes longer: the login
    // window's text is the first to need it. Started after the settings
    // set-up, not beside it: the two threads' memory mapping held each other
    // up there, and the windowing system's start alone covers the read.
    ReadFontConfigurationAhead();
    int code = WinMain(argc, argv);
    TUtilDataStaticExit();
    ShutdownApplication();
    return code;
}
