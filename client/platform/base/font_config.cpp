#include "platform/base/font_config.h"

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// Kept for the process (never destroyed): a read-ahead still under way at
// exit must find them whole.
struct ReadAhead {
    std::mutex lock;
    std::condition_variable done;
    bool reading = false;
};

ReadAhead& State()
{
    static ReadAhead* state = new ReadAhead;
    return *state;
}
}  // namespace

void ReadFontConfigurationAhead()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ReadAhead& s = State();
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.reading = true;
        }
        try {
            // Detached: the configuration is the library's own, kept for the
            // process; whoever needs it first waits for it here.
            std::thread([&s] {
                FcInit();
                std::lock_guard<std::mutex> hold(s.lock);
                s.reading = false;
                s.done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the first text reads it, as without this.
            std::lock_guard<std::mutex> hold(s.lock);
            s.reading = false;
        }
    });
}

void AwaitFontConfiguration()
{
    // The library does not wait for a read under way: a second reader reads
    // it all again beside the first, and the later copy is thrown away.
    ReadAhead& s = State();
    std::unique_lock<std::mutex> hold(s.lock);
    s.done.wait(hold, [&s] { return !s.reading; });
}
