// A program tree with two markets, a main window that records what it is
// sent, and an information client logged in at the local server, as the
// asynchronous requests and replies need them.
#pragma once
#include <atomic>

#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/service_rights.h"
#include "network/socket_window.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/testing.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace info_peer {

using namespace market_fixture;

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string payload;  // a copy of what lParam points at, where the receiver must free it
};

// A hidden window that keeps the messages of the information client.
class Recorder : public EWnd {
public:
    Recorder() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg >= WM_USER) {
            Message m{msg, wParam, lParam, {}};
            if (msg == WM_USER + 1601 && (wParam & 0xFFFF) == 1 && lParam) {
                auto* head = reinterpret_cast<uint8_t*>(lParam);
                m.payload.assign(reinterpret_cast<char*>(head), 14);
                delete[] head;
            }
            if (msg == WM_USER + 1600 && (wParam >> 16) == 31 && lParam)
                m.payload.assign(reinterpret_cast<char*>(lParam), 8);
            messages.push_back(m);
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<Message> Of(UINT msg) const
    {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.msg == msg) out.push_back(m);
        return out;
    }
    std::vector<Message> messages;
};

inline std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string F64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
inline std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Field(const std::string& text, size_t size)
{
    std::string b(size, '\0');
    std::memcpy(&b[0], text.data(), std::min(text.size(), size));
    return b;
}

inline std::string On(int type, const std::string& frames) { return "on " + std::to_string(type) + "\n" + frames + "end\n"; }
inline std::string Every(int type, const std::string& frames)
{
    return "every " + std::to_string(type) + "\n" + frames + "end\n";
}
inline std::string Frame(int type, const std::string& body, int count = 1, int index = 0)
{
    return "frame " + std::to_string(type) + " " + (body.empty() ? std::string("-") : netpeers::Hex(body)) +
           " count=" + std::to_string(count) + " index=" + std::to_string(index) + "\n";
}
inline std::string Login() { return On(3, Frame(3, std::string(31, '\0'))); }

// Atomic: the socket layer's watcher thread stamps the notices it posts with
// the tick while a test moves it on.
inline std::atomic<DWORD>& FakeTick()
{
    static std::atomic<DWORD> tick{1000};
    return tick;
}
inline DWORD ReadFakeTick() { return FakeTick().load(); }

// Markets: 0 "SHFE" (key 2000, kind 1, futures "CU", "AL", "ZN"), 1 "SSE"
// (key 1000, kind 0, with an alias table). Every right is granted.
class InfoPeer : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
        NetNotifyWindow = mainWindow.window;
        MarketSpec shfe{2000, 1, "上期所", "SHFE", 10, 900, 1500};
        shfe.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
        MarketSpec sse{1000, 0, "上交所", "SSE", 10, 930, 1500};
        sse.types = {{10, "IDX", {{930, 1130}, {1300, 1500}}}};
        BuildMarkets({shfe, sse});
        AddStocks(0, {"cu2501", "al2501", "zn2501"});
        GrantRights();
        ResetRequestRing();
        FakeTick() = 1000;
        SetTickSource(ReadFakeTick);
    }
    void TearDown() override
    {
        CurrentNormalClnt = nullptr;
        ResetRequestRing();
        SetTickSource(nullptr);
        NetNotifyWindow = nullptr;
        ClearLoginRights();
        MarketTree::TearDown();
    }
    static void GrantRights()
    {
        ClearLoginRights();
        MarketRights[0] = {2000, 0xFFFFFFFF};
        MarketRights[1] = {1000, 0xFFFFFFFF};
    }
    void AddStocks(uint8_t market, const std::vector<std::string>& codes)
    {
        TMarketData* m = MarketTable[market];
        for (size_t i = 0; i < codes.size(); ++i) {
            STKINFO& s = m->stocks[i];
            std::memset(&s, 0, sizeof s);
            std::strncpy(s.code, codes[i].c_str(), 20);
            s.market = market;
            s.index = uint16_t(i);
        }
        m->stockCount = uint16_t(codes.size());
        m->NameTableChanged();
    }
    // Logs the client in at the server and makes it the current client.
    void Connect(netpeers::LocalServer& server, TNormalClnt& client)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server.Port()).c_str(), ".\\Server.ini");
        ASSERT_EQ(client.ConnectAndLogin(nullptr), 0) << client.errorText;
        ASSERT_TRUE(client.StartAsync());
        CurrentNormalClnt = &client;
        GrantRights();  // the login answer carried none
    }
    // Runs the message loop until the server has received n frames of the type.
    static bool WaitReceived(const netpeers::LocalServer& server, int type, size_t n, int timeoutMs = 60000)
    {
        struct Ctx {
            const netpeers::LocalServer* s;
            int type;
            size_t n;
        } ctx{&server, type, n};
        return wintest::RunUntil(
            [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                return x->s->Received(x->type).size() >= x->n;
            },
            &ctx, timeoutMs);
    }
    bool WaitMessages(UINT msg, size_t n, int timeoutMs = 60000)
    {
        struct Ctx {
            Recorder* r;
            UINT msg;
            size_t n;
        } ctx{&mainWindow, msg, n};
        return wintest::RunUntil(
            [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                return x->r->Of(x->msg).size() >= x->n;
            },
            &ctx, timeoutMs);
    }

    Recorder mainWindow;
};

}  // namespace info_peer
