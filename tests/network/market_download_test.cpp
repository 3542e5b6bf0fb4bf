// The two blocking downloads of every login against the local server: the
// market description file and the market states.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/user_folder.h"
#include "network/normal_clnt.h"
#include "network/socket_window.h"
#include "platform/files/profile.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace market_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Runs a real client against a scripted loopback server and checks what two blocking downloads
// return and leave behind. The helpers build the server's script: little strings of raw integers
// become record bodies, and the bodies become hex frames answered to a given request type. A test
// builds its local files first, then the server, then logs in, since the server's port must be
// known before it is written to Server.ini. Market states end up in MarketTable, while the market
// description ends up in cfg/mkinfo.cfg under the test's tree.
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Login() { return "on 3\nframe 3 " + netpeers::Hex(std::string(31, '\0')) + "\nend\n"; }
// An empty body is written as "-", so the script line keeps its field. The count and index go out
// as given, so the caller must number a reply's packets from 0 and give them the same count.
std::string Packet(int type, const std::string& body, int count, int index)
{
    return "frame " + std::to_string(type) + " " + (body.empty() ? std::string("-") : netpeers::Hex(body)) + " count=" + std::to_string(count) +
           " index=" + std::to_string(index) + "\n";
}

class MarketDownloads : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
    }
    // Logs a client in at a local server that then answers as `script` says.
    bool LogIn(netpeers::LocalServer& server, TNormalClnt& client)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        // The port differs from server to server, so it is rewritten at each login; a second
        // server in one test works for the same reason.
        WritePrivateProfileStringA("Server", "Port", std::to_string(server.Port()).c_str(), ".\\Server.ini");
        return client.ConnectAndLogin(nullptr) == 0;
    }
};

// Packed without padding, a record takes 2+1+4+4+4+2+2 = 19 bytes, with the key at 0, status at 2,
// date at 3, time at 7 and the stamps and count from 11.
std::string StateRecord(uint16_t key, uint8_t status, uint32_t date, uint32_t time, uint32_t stamp, uint16_t stamp2,
                        uint16_t count)
{
    return U16(key) + std::string(1, char(status)) + U32(date) + U32(time) + U32(stamp) + U16(stamp2) + U16(count);
}

TEST_F(MarketDownloads, MarketStatesFromTwoPacketsInOrder)
{
    MarketSpec a{2000, 1, "上期所", "SHFE", 10, 900, 1500};
    a.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
    MarketSpec b{3000, 1, "大商所", "DCE", 10, 900, 1500};
    b.types = {{100, "M", {{900, 1130}, {1330, 1500}}}};
    BuildMarkets({a, b});
    // The name-table stamp of SHFE matches its record; DCE has none.
    std::string stamp(14, '\0');
    // These three values sit at offsets 0, 4 and 12 of the local name-table head and equal the
    // stamp, stamp2 and count of the last SHFE record below.
    Put32(stamp, 0, 0xABCD);
    Put16(stamp, 4, 7);
    Put16(stamp, 12, 42);
    WriteBytes(DataFile("SHFE", "ntblhead.vm"), stamp);
    // Keys 9999 and 9998 belong to no market built here, so the download must step over them and
    // still reach the records behind them.
    std::string first = StateRecord(9999, 2, 20261214, 100000, 0, 0, 0) + StateRecord(2000, 1, 20261213, 93000, 0, 0, 0);
    std::string second = StateRecord(3000, 5, 20261214, 150000, 1, 2, 3) + StateRecord(2000, 2, 20261214, 101500, 0xABCD, 7, 42) +
                         StateRecord(9998, 2, 1, 1, 0, 0, 0);
    ASSERT_EQ(first.size(), 38u);
    ASSERT_EQ(second.size(), 57u);
    netpeers::LocalServer server(Login() + "on 61\n" + Packet(61, first, 2, 0) + Packet(61, second, 2, 1) + "end\n",
                                 tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    // The result counts records received, not markets updated: 2 + 3 = 5, including the two
    // unknown keys and the repeated 2000.
    EXPECT_EQ(client.DownloadMarketStates(true), 5);
    TMarketData* shfe = MarketTable[0];
    TMarketData* dce = MarketTable[1];
    // The later record of a market wins.
    EXPECT_EQ(shfe->status, 2);
    // The time is a decimal HHMMSS, so 101500 gives hour 10 and minute 15; the first packet's
    // 93000 would have given 9 and 30.
    EXPECT_EQ(shfe->marketClock.hour, 10);
    EXPECT_EQ(shfe->marketClock.minute, 15);
    EXPECT_EQ(shfe->nameTableStale, 0);
    EXPECT_EQ(dce->status, 5);
    EXPECT_EQ(dce->marketClock.day, 14);
    EXPECT_EQ(dce->nameTableStale, 1);
    // The request is a bare 10-byte head: 3d is type 61, and the zero length at bytes 4 and 5 says
    // that no body follows.
    EXPECT_EQ(server.Received(61).at(0), "263d0100000001000000");
    client.Close();
}

TEST_F(MarketDownloads, MarketStatesFailures)
{
    BuildMarkets({MarketSpec{2000, 1, "上期所", "SHFE", 10, 900, 1500}});
    struct Case {
        const char* what;
        std::string answer;
        int result;
    };
    // The 18-byte body is one byte short of a record and fails with -1, as a closed connection
    // does, whereas a reply of another type gives 0.
    const Case cases[] = {
        {"one record in a packet of its own", Packet(61, StateRecord(2000, 2, 20261214, 90000, 0, 0, 0), 1, 0), 1},
        {"a packet with no whole record", Packet(61, std::string(18, '\0'), 1, 0), -1},
        {"another reply", Packet(62, "x", 1, 0), 0},
        {"the connection closes", "close\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netpeers::LocalServer server(Login() + "on 61\n" + c.answer + "end\n", tree.Root());
        TNormalClnt client;
        ASSERT_TRUE(LogIn(server, client));
        EXPECT_EQ(client.DownloadMarketStates(false), c.result);
        client.Close();
    }
}

TEST_F(MarketDownloads, MarketDescriptionFileIsBuiltFromTheStream)
{
    // The local file's stamp goes out with the request.
    std::string local(223114, '\0');
    std::memcpy(&local[0], "OLDSTAMP", 8);
    WriteBytes(tree.Path("cfg/mkinfo.cfg"), local);

    // On the wire a market head is 54 bytes, with the number of type records that follow it at
    // offset 37.
    auto marketHead = [](uint16_t key, uint16_t types) {
        std::string h(54, '\0');
        Put16(h, 0, key);
        PutText(h, 3, "市场", 21);
        Put16(h, 37, types);
        return h;
    };
    auto type = [](char c) { return std::string(54, c); };
    // The first packet holds the 8-byte stamp, the market count and all of market 2000; the second
    // starts exactly at the next market's head.
    std::string stream = std::string("NEWSTAMP") + U16(2) + marketHead(2000, 2) + type('a') + type('b');
    std::string rest = marketHead(3000, 1) + type('c');
    netpeers::LocalServer server(Login() + "on 60\n" + Packet(60, stream, 2, 0) + Packet(60, rest, 2, 1) + "end\n",
                                 tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    EXPECT_EQ(client.DownloadMarketInfo(), 2);
    // Here the length field is 0800, little-endian 8, and the body is the first 8 bytes of the
    // local file.
    EXPECT_EQ(server.Received(60).at(0), "263c0100080001000000" + netpeers::Hex(std::string("OLDSTAMP")));

    const std::string file = ReadBytes(tree.Path("cfg/mkinfo.cfg"));
    ASSERT_EQ(file.size(), 223114u);
    EXPECT_EQ(file.substr(0, 8), "NEWSTAMP");
    EXPECT_EQ(file.substr(8, 2), U16(2));
    // Markets start after the 8-byte stamp and 2-byte count, in fixed slots of 1743 bytes. The
    // file size leaves room for 128 of them: 10 + 128 * 1743 = 223114.
    const std::string m0 = file.substr(10, 1743), m1 = file.substr(10 + 1743, 1743);
    // The head's first 43 bytes stay; the types' slots begin at 43.
    EXPECT_EQ(m0.substr(0, 43), marketHead(2000, 2).substr(0, 43));
    // Each type keeps 49 bytes and 4 zero bytes of its 53-byte slot.
    EXPECT_EQ(m0.substr(43, 53), std::string(49, 'a') + std::string(4, '\0'));
    EXPECT_EQ(m0.substr(96, 53), std::string(49, 'b') + std::string(4, '\0'));
    // The mark follows room for 32 type slots, 43 + 32 * 53 = 1739, however few types the market
    // has.
    EXPECT_EQ(m0.substr(1739, 3), std::string("vm\0", 3));
    EXPECT_EQ(m1.substr(0, 2), U16(3000));
    EXPECT_EQ(m1.substr(43, 49), std::string(49, 'c'));
    client.Close();

    // A reply without a new description: the local file is current.
    netpeers::LocalServer same(Login() + "on 60\n" + Packet(60, "", 1, 0) + "end\n", tree.Root());
    // This half relies on the file the first download wrote: a result of 0 must leave its NEWSTAMP
    // in place.
    TNormalClnt again;
    ASSERT_TRUE(LogIn(same, again));
    EXPECT_EQ(again.DownloadMarketInfo(), 0);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/mkinfo.cfg")).substr(0, 8), "NEWSTAMP");
    again.Close();
}

}  // namespace
