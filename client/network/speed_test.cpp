#include "speed_test.h"

#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>

NetSpeedTestThread::NetSpeedTestThread(HWND w, int i, const ServerEntry& e)
    : client(new TNormalClnt), window(w), entry(e), index(i)
{
}

NetSpeedTestThread::~NetSpeedTestThread() { delete client; }

void NetSpeedTestThread::Stop()
{
    running = 0;
    // A socket made just after a close would not have been reached by it,
    // and a silent server would keep the wait going: close again until the
    // thread has reported.
    while (client && HasThread() && !finished) {
        client->Close();
        for (int i = 0; i < 10 && !finished; ++i) Sleep(2);
    }
    MyThread::Stop();
    delete client;
    client = nullptr;
}

void NetSpeedTestThread::Run()
{
    // A stop that came before the measurement began still gets its answer.
    const int t = IsRunning() ? client->MeasureSpeed(entry.svraddr, entry.svrport) : -1;
    PostMessageA(window, kSpeedResultMessage, WPARAM(intptr_t(t)), LPARAM(index));
    finished = true;
}

namespace {

// The list patterns of one dialog: testing, failed, slow, average, fast.
struct ItemPatterns {
    const char* testing;
    const char* failed;
    const char* slow;
    const char* average;
    const char* fast;
};

const ItemPatterns kSpeedTestPatterns = {"%%s%%%ds  正在测试", "%%s%%%ds  测试失败", "%%s%%%ddms    较慢",
                                         "%%s%%%ddms    一般", "%%s%%%ddms    很快"};
const ItemPatterns kNetworkPatterns = {"%%s%%%ds正在测试", "%%s%%%ds测试失败", "%%s%%%ddms  较慢", "%%s%%%ddms  一般",
                                       "%%s%%%ddms  很快"};

std::string ItemText(const ItemPatterns& p, const char* name, int t, bool testing, int width)
{
    // The pattern is formatted first with the room left after the name.
    const int pad = width - int(std::strlen(name));
    char pattern[64], text[160];
    if (testing || t >= 2000 || t < 0) {
        std::snprintf(pattern, sizeof pattern, testing ? p.testing : p.failed, pad);
        std::snprintf(text, sizeof text, pattern, name, "");
    } else if (t == 0) {
        return name;
    } else {
        std::snprintf(pattern, sizeof pattern, t >= 100 ? p.slow : t >= 50 ? p.average : p.fast, pad);
        std::snprintf(text, sizeof text, pattern, name, t);
    }
    return text;
}

}  // namespace

std::string SpeedTestItemText(const char* name, int t, bool testing, int width)
{
    return ItemText(kSpeedTestPatterns, name, t, testing, width);
}

std::string NetworkItemText(const char* name, int t, bool testing, int width)
{
    return ItemText(kNetworkPatterns, name, t, testing, width);
}

void ServerSpeedTest::Start(HWND window, ServerEntry* entries, int n, int selected)
{
    table = entries;
    count = n;
    bestTime = 2000;
    bestIndex = selected;
    outstanding = n;
    for (int i = 0; i < n; ++i) table[i].speed = -1;
    for (int i = 0; i < n; ++i) {
        threads.push_back(std::make_unique<NetSpeedTestThread>(window, i, table[i]));
        threads.back()->Start();
    }
}

bool ServerSpeedTest::OnResult(int t, int index)
{
    if (t >= 2000 || t < 0) t = 2000;
    if (index < 0 || index >= count) return false;
    table[index].speed = t;
    --outstanding;
    if (t < bestTime) {
        bestTime = t;
        bestIndex = index;
        return true;
    }
    return false;
}

void ServerSpeedTest::Stop()
{
    for (auto& t : threads) t->Stop();
    threads.clear();
}
