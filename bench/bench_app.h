// The application every benchmark that makes windows needs: started once,
// on the offscreen platform, through the platform's own start.
#pragma once
#include "platform/testing.h"
#include "platform/windows/app.h"

inline void StartBenchApplication()
{
    static const bool started = (wintest::UseOffscreenPlatform(), EnsureApplication() != FALSE);
    (void)started;
}
