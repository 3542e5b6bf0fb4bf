// The local server's demonstration exchange on free ports, with one trading
// account, and the stand-in trading and trade-log libraries copied into a
// temporary program tree's bin folder, journalling to the tree.
#pragma once
#include "../network/net_peers.h"
#include "platform/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct ExchangePeer {
    // accountLines: extra lines of the account's section (Name=..., BankAccount=...);
    // clock: the market day's time to start at (HH:MM), else the real time.
    bool Start(const std::string& account, const std::string& password, const std::string& accountLines = "",
               const std::string& clock = "")
    {
        char folder[] = "/tmp/cl-exchange-XXXXXX";
        if (!mkdtemp(folder)) return false;
        this->folder = folder;
        testing_support::WriteBytes(this->folder + "/LocalServer.ini",
                                    "[Accounts]\r\ndemo=secret1\r\n[TradeAccounts]\r\n" + account + "=" + password +
                                        "\r\n[TradeAccount " + account + "]\r\nName=测试客户\r\nFunds=100000000\r\n" +
                                        accountLines);
        std::vector<std::string> args{"--market", "--accounts", this->folder + "/LocalServer.ini", "--seed", "5",
                                      "--port", "0", "--trade-port", "0", "--log", this->folder + "/server.log",
                                      "--exit-on-stdin-eof"};
        if (!clock.empty()) args.insert(args.end(), {"--clock", clock});
        if (!server.Start(LOCAL_SERVER, args))
            return false;
        for (int k = 0; k < 4 && !port; ++k) {
            const std::string line = server.ReadLine(60000);
            if (line.rfind("TRADEPORT ", 0) == 0) port = std::atoi(line.c_str() + 10);
        }
        return port > 0;
    }
    // A control line ("settle", "fail settlement TEXT", ...); true on "CONTROL ok".
    bool Control(const std::string& line)
    {
        if (!server.WriteLine(line)) return false;
        for (int k = 0; k < 8; ++k) {
            const std::string answer = server.ReadLine(60000);
            if (answer.rfind("CONTROL ", 0) == 0) return answer == "CONTROL ok";
        }
        return false;
    }
    ~ExchangePeer()
    {
        server.Stop();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }

    netpeers::Child server;
    std::string folder;
    int port = 0;
};

// The stand-in's settings: the exchange's port, [System] lines (Kind=...,
// Servers=..., CloseToday=...), the journal at tree/journal.txt. Any request
// gives up only after a minute, the tests' own bound; systemLines may give
// an [Exchange] section of its own, whose values win.
inline void WriteStandInSettings(const testing_support::TempTree& tree, int port, const std::string& systemLines = "")
{
    testing_support::WriteBytes(tree.Path("bin/BrokerTrader.ini"),
                                "[Exchange]\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\n[System]\n" +
                                    systemLines + "\n[Exchange]\nReplyWaitMs=60000\n[Journal]\nFile=" +
                                    tree.Path("journal.txt") + "\n");
}

// Copies the stand-in libraries into tree/bin ("BrokerTrader.so" from
// trader) and writes their settings. Only before the libraries are loaded:
// a loaded library's file is never replaced.
inline void InstallStandIns(const testing_support::TempTree& tree, int port, const char* trader = STANDIN_TRADER,
                            const std::string& systemLines = "")
{
    namespace fs = std::filesystem;
    fs::create_directories(tree.Path("bin"));
    fs::create_directories(tree.Path("user"));
    for (auto [from, to] : {std::pair{trader, "BrokerTrader.so"}, {STANDIN_KERNEL, "KwKernel.so"},
                            {STANDIN_BROKER_SIDE, "ZORerazO2Z.so"}, {STANDIN_LOGGER_V1, "vmlogger.so"}})
        if (!fs::exists(tree.Path("bin/") + to)) fs::copy_file(from, tree.Path("bin/") + to);
    WriteStandInSettings(tree, port, systemLines);
}

// Runs the message loop until done() holds, for up to a minute (the
// exchange answers through the library's reader thread and posted events):
// a fault that keeps the event from coming fails the test within that.
inline bool WaitFor(std::function<bool()> done)
{
    return wintest::RunUntil([](void* c) { return (*static_cast<std::function<bool()>*>(c))(); }, &done,
                             testing_support::kFaultOnlyMs);
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The codes of the events the stand-in's journal says it posted, in its order.
inline std::vector<int> PostedCodes(const std::string& journal)
{
    std::vector<int> codes;
    for (const std::string& line : Lines(journal))
        if (line.rfind("event ", 0) == 0 && line.find(" status ") != std::string::npos)
            codes.push_back(std::atoi(line.c_str() + 6));
    return codes;
}
