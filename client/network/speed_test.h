// The server speed test: one thread per listed server measures the server's
// echo delay on a client of its own and posts the result to the dialog.
#pragma once
#include "normal_clnt.h"
#include "server_settings.h"
#include "thread_wrappers.h"

#include "platform/windows/winmsg.h"

#include <memory>
#include <string>
#include <vector>

// wParam the time in ms (-1 failed), lParam the server's index in the list.
constexpr UINT kSpeedResultMessage = WM_USER + 1708;

class NetSpeedTestThread : public MyThread {
public:
    NetSpeedTestThread(HWND window, int index, const ServerEntry& entry);
    ~NetSpeedTestThread() override;
    // Closes the client's socket, so a measurement under way ends at once
    // with -1, waits for the thread and deletes the client.
    void Stop() override;
    // Measures and posts exactly one result.
    void Run() override;

private:
    TNormalClnt* client;
    HWND window;
    ServerEntry entry;
    int32_t index;
    std::atomic<bool> finished{false};
};

// The list text of the speed-test dialog for a time t: the name alone for
// 0, "正在测试" while testing, otherwise the time with its grade.
// `width` is 35, or 33 with more than 5 entries.
std::string SpeedTestItemText(const char* name, int t, bool testing, int width);
// The same for the network dialog's list: `width` 26, or 24 with more than
// 5 entries.
std::string NetworkItemText(const char* name, int t, bool testing, int width);

// The test state of a speed-test dialog over its server table.
class ServerSpeedTest {
public:
    ~ServerSpeedTest() { Stop(); }
    // Marks every entry as under test (speed -1) and starts one thread each;
    // the best starts as 2000 ms at `selected`.
    void Start(HWND window, ServerEntry* table, int count, int selected);
    // A posted result: clamps it (failed or 2000 and more give 2000), keeps
    // it in the entry and returns true when it is the best so far.
    bool OnResult(int t, int index);
    // Stops and deletes every thread; their results still come.
    void Stop();
    int Outstanding() const { return outstanding; }
    int BestIndex() const { return bestIndex; }
    int BestTime() const { return bestTime; }
    bool Running() const { return !threads.empty(); }

private:
    std::vector<std::unique_ptr<NetSpeedTestThread>> threads;
    ServerEntry* table = nullptr;
    int count = 0;
    int bestTime = 2000, bestIndex = -1, outstanding = 0;
};
