// The real main window over a program tree with three markets, its page
// split into panes whose views add the instruments a test gives them, and a
// quote client logged in at the local server, which records every frame.
#pragma once
#include "../marketdata/market_fixture.h"
#include "options/data_center.h"
#include "../network/net_peers.h"

#include "foundation/user_folder.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "mainwindow/reconnect.h"
#include "mainwindow/subscription.h"
#include "mainwindow/view_kinds.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_agent.h"
#include "marketdata/stock_lookup.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "trading/trade_link.h"
#include "trading/trade_book.h"
#include "autoorders/stop_engine.h"
#include "alerts/alarm.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace frame_fixture {

// A working order of the book as the exchange returns it: reference 77, the
// exchange's number "  1234", two lots of C005, speculation.
inline void AddWorkingOrder(char direction = '0', char offset = '0')
{
    CVemoOrderField o{};
    std::snprintf(o.ref, sizeof o.ref, "77");
    std::snprintf(o.sysId, sizeof o.sysId, "  1234");
    std::snprintf(o.code, sizeof o.code, "C005");
    o.status = '3';
    o.request = '0';
    o.direction = direction;
    o.offset = offset;
    o.hedge = '1';
    o.volume = 2;
    TradeBook::Instance().orders.Add(o);
}

// A view that adds its instruments to the subscription as it stands and
// notes what the main window tells it.
class KeyView : public TChildView {
public:
    KeyView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        TakeViewAttributes(this, a, a ? a->viewKind : VIEW_KIND_QUOTELIST);
    }
    void CollectSubscription(EArray<STKMS>* list) override
    {
        countSeen = list->GetCount();
        for (const STKPTR& s : adds) AddInstrumentUnique(list, s);
    }
    int32_t Notify(int32_t code, STKPTR, int32_t a, intptr_t) override
    {
        notes.push_back(std::to_string(code) + "/" + std::to_string(a));
        return 0;
    }
    std::vector<STKPTR> adds;
    std::vector<std::string> notes;
    int32_t countSeen = -1;
};

inline TMultiViewChild* MakeKeyView(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n,
                                    uint8_t)
{
    return new KeyView(page, a, r, h, n);
}

// The fixture's tick clock; atomic, as network threads read it too.
inline std::atomic<DWORD>& Tick()
{
    static std::atomic<DWORD> tick{5000};
    return tick;
}
inline DWORD ReadTick() { return Tick(); }

// One subscription frame as the server received it.
struct SubFrame {
    std::vector<std::string> keys;  // "marketkey:index"
    int count = -1;
    int fresh = -1;
};

inline SubFrame ParseSubscription(const std::string& hex)
{
    auto byte = [&](size_t i) { return uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16)); };
    auto u16 = [&](size_t i) { return uint16_t(byte(i) | byte(i + 1) << 8); };
    SubFrame f;
    f.count = u16(10 + 1024);
    f.fresh = u16(10 + 1026);
    for (int i = 0; i < f.count && i < 256; ++i)
        f.keys.push_back(std::to_string(u16(10 + 4 * size_t(i))) + ":" + std::to_string(u16(12 + 4 * size_t(i))));
    return f;
}

constexpr uint16_t kFuturesKey = 2000, kNoRightKey = 2100, kBondKey = 2300;

// The fixture's markets, in table order: "SHFE" (C000 ... C319, with
// sessions), "DCE" (no right; M0 ... M9) and "CFFEX" (no right; the four
// default bond futures).
inline std::vector<market_fixture::MarketSpec> FuturesMarkets()
{
    using market_fixture::MarketSpec;
    MarketSpec futures{kFuturesKey, 1, "上期所", "SHFE", 400, 900, 1500};
    futures.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
    MarketSpec other{kNoRightKey, 1, "大商所", "DCE", 20, 900, 1500};
    other.types = {{100, "M", {}}};
    MarketSpec bonds{kBondKey, 1, "中金所", "CFFEX", 20, 900, 1500};
    bonds.types = {{100, "T", {}}};
    return {futures, other, bonds};
}

class Frame : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        using namespace market_fixture;
        InitApplication(nullptr, nullptr);
        // Centres another suite loaded would add its status-bar entries here.
        DataCenter::FreeInstance();
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        LoginDialogRunner = [](int) { return 1; };
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
        SetUrlOpener([](const std::string&) { return true; });
        SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return true; });
        std::filesystem::copy(std::string(CL_SOURCE_DIR) + "/resources/bin/skin", tree.Path("bin/skin"),
                              std::filesystem::copy_options::recursive);
        // The shipped indicator library and its cipher key setting.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            std::filesystem::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f,
                                       tree.Path(std::string("cfg/") + f));
        // The instruments of FuturesMarkets().
        std::string names, english;
        for (int i = 0; i < 320; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "C%03d", i);
            names += StockRecord(0, code, "c");
            english += std::string(code) + std::string(21 - std::strlen(code), '\0');
        }
        testing_support::WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
        // The trading codes (aliases) are the codes themselves.
        testing_support::WriteBytes(DataFile("SHFE", "nametble.vm"), english);
        names.clear();
        english.clear();
        for (int i = 0; i < 10; ++i) {
            const std::string code = "M" + std::to_string(i);
            names += StockRecord(0, code, "m");
            english += code + std::string(21 - code.size(), '\0');
        }
        testing_support::WriteBytes(DataFile("DCE", "nametbl.vm"), names);
        testing_support::WriteBytes(DataFile("DCE", "nametble.vm"), english);
        names.clear();
        for (const char* c : {"040203", "040206", "040209", "040212"}) names += StockRecord(0, c, "t");
        testing_support::WriteBytes(DataFile("CFFEX", "nametbl.vm"), names);
        BuildMarkets(FuturesMarkets());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        LoadBondFuturesCodes();
        ClearLoginRights();
        MarketRights[0] = {kFuturesKey, 0xFFFFFFFF};
        Tick() = 5000;
        SetTickSource(ReadTick);
    }
    void TearDown() override
    {
        if (frame) {
            frame->Timer1->Enabled = false;
            frame->Timer2->Enabled = false;
        }
        delete frame;
        frame = nullptr;
        wintest::RunFor(5);
        InstallViewKinds();
        FreeAllDataAgents();
        // The data centres hold handles of this test's tables.
        DataCenter::FreeInstance();
        StopEngine::Instance().hooks = StopEngineHooks();
        TradeBook& book = TradeBook::Instance();
        book.Clear();
        StopTradeLink();
        book.locked = false;
        book.loginStage = 0;
        TradeSettings = TTradeSettings();
        TReconnection::DropClients();
        delete server;
        server = nullptr;
        LoginDialogRunner = nullptr;
        SetUrlOpener(nullptr);
        SetProgramStarter(nullptr);
        SetTickSource(nullptr);
        ClearLoginRights();
        SetUserFolder(savedUser.c_str());
        testing_support::FailOnMessageBox();
        NetNotifyWindow = nullptr;
        MarketTree::TearDown();
    }
    // The main window shown with its timers stopped (the tests tick them),
    // its page split into `panes` key views.
    void Start(int panes = 2, std::vector<int16_t> kinds = {VIEW_KIND_QUOTELIST})
    {
        frame = NewForm<TMFrame>(nullptr);
        for (int16_t k : {VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE}) RegisterViewMaker(k, MakeKeyView);
        frame->Show();
        frame->Timer1->Enabled = false;
        frame->Timer2->Enabled = false;
        page = frame->PageWindow;
        ASSERT_NE(page, nullptr);
        for (int split = 1; page->subWindows.GetCount() < panes && split < 8; ++split)
            page->Split(page->subWindows.GetItems()[0], 1 + split % 2);
        std::vector<PageNode*> nodes;
        for (int i = 0; i < page->subWindows.GetCount(); ++i) nodes.push_back(page->subWindows.GetItems()[i]->pageNode);
        ASSERT_EQ(int(nodes.size()), panes);
        for (size_t i = 0; i < nodes.size(); ++i) {
            VIEW_ATTR_15 a;
            a.viewKind = kinds[i % kinds.size()];
            a.stock = Stock(0, 0);
            page->ChangeView(nodes[i], &a, i == 0, 0, false);
        }
        wintest::RunFor(30);
        views.clear();
        for (int i = 0; i < page->subWindows.GetCount(); ++i) {
            auto* v = dynamic_cast<KeyView*>(page->subWindows.GetItems()[i]);
            ASSERT_NE(v, nullptr);
            views.push_back(v);
        }
    }
    // Both clients: the information client made but not connected, the
    // quote client logged in at the local server.
    void Connect(const std::string& script = "# frames are only recorded\n")
    {
        if (!server) server = new netpeers::LocalServer(script, tree.Root());
        WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(server->Port()).c_str(), ".\\Server.ini");
        CurrentNormalClnt = new TNormalClnt;
        auto* quote = new TRealDataClnt;
        CurrentRealDataClnt = quote;
        char user[16] = "u";
        ASSERT_EQ(quote->ConnectAndLogin(user), 1);
        // A new information client starts with no rights.
        ClearLoginRights();
        MarketRights[0] = {kFuturesKey, 0xFFFFFFFF};
    }
    // The same with the information client logged in at the same server
    // (its login answered) and reading its replies.
    void ConnectBoth()
    {
        server = new netpeers::LocalServer("on 3\nframe 3 " + netpeers::Hex(std::string(31, '\0')) + " count=1 index=0\nend\n",
                                           tree.Root());
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server->Port()).c_str(), ".\\Server.ini");
        auto* info = new TNormalClnt;
        ASSERT_EQ(info->ConnectAndLogin(nullptr), 0) << info->errorText;
        ASSERT_TRUE(info->StartAsync());
        Connect();
        delete CurrentNormalClnt;
        CurrentNormalClnt = info;
        // Both connections are in the server's log before a test reads it.
        ASSERT_TRUE(Until([&] { return LogHas("accept 0") && LogHas("accept 1"); }));
        ClearLoginRights();
        MarketRights[0] = {kFuturesKey, 0xFFFFFFFF};
    }
    // Frames of one type the server received on one connection (numbered
    // from 1 in the order of acceptance).
    std::vector<std::string> ReceivedOn(int connection, int type) const
    {
        std::vector<std::string> out;
        const std::string tag = "recv " + std::to_string(connection) + " ";
        for (const std::string& line : server->Log()) {
            if (line.rfind(tag, 0) != 0) continue;
            const std::string hex = line.substr(tag.size());
            if (hex.size() >= 4 && std::stoi(hex.substr(2, 2), nullptr, 16) == type) out.push_back(hex);
        }
        return out;
    }
    bool LogHas(const std::string& line) const
    {
        for (const std::string& l : server->Log())
            if (l == line) return true;
        return false;
    }
    static STKPTR Stock(uint8_t market, uint16_t index) { return STKPTR(market, 0, index); }
    static std::string Key(uint16_t marketKey, int index) { return std::to_string(marketKey) + ":" + std::to_string(index); }
    static std::vector<std::string> BondKeys()
    {
        return {Key(kBondKey, 0), Key(kBondKey, 1), Key(kBondKey, 2), Key(kBondKey, 3)};
    }
    // The subscription frames the server has had; waits for n of them.
    std::vector<SubFrame> Subscriptions(size_t n)
    {
        Until([&] { return server->Received(100).size() >= n; });
        std::vector<SubFrame> out;
        for (const std::string& hex : server->Received(100)) out.push_back(ParseSubscription(hex));
        return out;
    }
    // Whatever the client sent before is at the server once a heartbeat
    // sent after it has arrived.
    void Flush()
    {
        const size_t before = server->Received(1).size();
        CurrentRealDataClnt->SendHeartbeat();
        ASSERT_TRUE(Until([&] { return server->Received(1).size() > before; }));
    }
    static bool Until(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return wintest::RunUntil([](void* f) { return (*static_cast<const std::function<bool()>*>(f))(); },
                                 const_cast<std::function<bool()>*>(&done), timeoutMs);
    }

    TMFrame* frame = nullptr;
    TMultiViewMain* page = nullptr;
    std::vector<KeyView*> views;
    netpeers::LocalServer* server = nullptr;
    std::string savedUser;
    std::vector<std::string> boxes;
    int answer = IDOK;
};

}  // namespace frame_fixture
