// The program: the start-up environment first, then the program entry.
#include "app/program_entry.h"
#include "app/startup_unit.h"
#include "platform/base/font_config.h"
#include "platform/files/profile.h"
#include "platform/windows/app.h"

#include <cstring>

// Started before the program's own static set-up, the earliest point the
// program's code runs: the read overlaps all that comes after.
__attribute__((constructor(101))) static void StartFontConfigurationRead() { ReadFontConfigurationAhead(); }

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--crash-report") == 0) return ShowCrashReport(argv[2]);
    // Read while the settings and the windowing system start: the login
    // window's text is the first to need it (a second call does nothing).
    ReadFontConfigurationAhead();
    {
        // One run of settings look-ups: each file checked and each path
        // resolved once for the whole set-up, not at every look-up.
        ProfileBurst setUp;
        TUtilDataStaticInit();
    }
    int code = WinMain(argc, argv);
    TUtilDataStaticExit();
    ShutdownApplication();
    return code;
}
