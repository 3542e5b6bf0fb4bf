/*
 * Holds the main window's handle and the saved command line for the whole process. Posting only
 * queues a message, while sending waits for its result; without a window they give false and 0.
 */
#include "net_messages.h"

HWND NetNotifyWindow = nullptr;

namespace {
std::vector<std::string>& Args()
{
    static std::vector<std::string> args;
    return args;
}
}  // namespace

bool PostToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return NetNotifyWindow && PostMessageA(NetNotifyWindow, msg, wParam, lParam);
}

LRESULT SendToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return NetNotifyWindow ? SendMessageA(NetNotifyWindow, msg, wParam, lParam) : 0;
}

void SetNetCommandLine(const std::vector<std::string>& args) { Args() = args; }
const std::vector<std::string>& NetCommandLine() { return Args(); }
