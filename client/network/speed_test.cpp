#include "speed_test.h"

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
    if (client) client->Close();
    MyThread::Stop();
    delete client;
    client = nullptr;
}

void NetSpeedTestThread::Run()
{
    // A stop that came before the measurement began still gets its answer.
    const int t = IsRunning() ? client->MeasureSpeed(entry.svraddr, entry.svrport) : -1;
    PostMessageA(window, kSpeedResultMessage, WPARAM(intptr_t(t)), LPARAM(index));
}

std::string SpeedTestItemText(const char* name, int t, bool testing, int width)
{
    const int pad = width - int(std::strlen(name));
    char pattern[64], text[160];
    if (testing) {
        std::snprintf(pattern, sizeof pattern, "%%s%%%ds  正在测试", pad);
        std::snprintf(text, sizeof text, pattern, name, "");
    } else if (t >= 2000 || t < 0) {
        std::snprintf(pattern, sizeof pattern, "%%s%%%ds  测试失败", pad);
        std::snprintf(text, sizeof text, pattern, name, "");
    } else if (t == 0) {
        return name;
    } else {
        const char* grade = t >= 100 ? "%%s%%%ddms    较慢" : t >= 50 ? "%%s%%%ddms    一般" : "%%s%%%ddms    很快";
        std::snprintf(pattern, sizeof pattern, grade, pad);
        std::snprintf(text, sizeof text, pattern, name, t);
    }
    return text;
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
