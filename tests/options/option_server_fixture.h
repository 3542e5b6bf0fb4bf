// The local server's generated market as a peer of the options tests: the
// server in market mode logging the frames it receives, and a program
// tree logged in to it through the terminal's own information client with
// the option data built from what it served.
#pragma once
#include "market_login.h"
#include "net_peers.h"

#include "../marketdata/market_fixture.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/options_data_center.h"
#include "marketdata/user_market.h"
#include "network/info_replies.h"
#include "network/login_downloads.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "vcl/forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace option_server {

using testing_support::Readable;

// The local server in market mode at a fixed hour on free ports, logging
// every frame it receives.
class MarketServer {
public:
    explicit MarketServer(const std::string& folder) : log(folder + "/server.log")
    {
        const std::string accounts = folder + "/accounts.ini";
        testing_support::WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                             "--quote-port", "0", "--exit-on-stdin-eof", "--clock", "12:10", "--log",
                                             log});
        for (int k = 0; k < 2; ++k) {
            const std::string line = child.ReadLine(testing_support::kFaultOnlyMs);
            if (line.rfind("PORT ", 0) == 0) info = std::atoi(line.c_str() + 5);
            if (line.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(line.c_str() + 10);
        }
    }
    // The bodies (bytes) of the sort-data requests received, in order.
    std::vector<std::string> SortRequests() const
    {
        std::vector<std::string> out;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // "recv <id> <head hex><body hex>"; the head is 10 bytes, its
            // second the frame type ('e').
            if (line.rfind("recv ", 0) != 0) continue;
            const std::string hex = line.substr(line.find(' ', 5) + 1);
            if (hex.size() < 20 || hex.substr(2, 2) != "65") continue;
            std::string body;
            for (size_t i = 20; i + 1 < hex.size(); i += 2) body += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            out.push_back(body);
        }
        return out;
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    std::string log;
    netpeers::Child child;
};

inline uint16_t U16At(const std::string& b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

inline InfoClientLink kLink{};

class OptionServerTree : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        Application->Initialize();
        std::filesystem::create_directories(tree.Path("user"));
        SetUserFolder("..\\user");
        CreateSocketWindow();
        ResetRequestRing();
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(Readable(c.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        testing_support::FailOnMessageBox();
        info.Close();
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        setup.reset();
        ResetBlockTables(true);
        CUserMarketMgr::FreeInstance();
        OptionsDataCenter::GetCenter()->Clear();
        CalcCenter::FreeInstance();
        DataCenter::FreeInstance();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    bool LogIn(const MarketServer& server)
    {
        if (!LogInAndSetUpData(info, server.info, server.quote, kLink, setup) || !info.StartAsync()) return false;
        CurrentNormalClnt = &info;
        OptionsDataCenter::GetCenter()->Load(nullptr);
        LoadAllBlocks();
        return FindUserBlockGroup() != nullptr;
    }
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup;
    std::string savedUser = UserFolder;
    std::vector<std::string> boxes;
};

}  // namespace option_server
