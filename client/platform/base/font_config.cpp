#include "platform/base/font_config.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

void ReadFontConfigurationAhead()
{
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            // Detached: the configuration is the library's own, kept for the
            // process; nothing waits for the thread, and a first text drawn
            // before it ends reads the configuration itself.
            std::thread([] { FcInit(); }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the first text reads it, as without this.
        }
    });
}
