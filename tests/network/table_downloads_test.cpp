// The market set-up's downloads against the local server: a code table in
// pages with its short names, finance records, and the bond files merged by
// market key and code.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/user_folder.h"
#include "network/normal_clnt.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/profile.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace market_fixture;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The first exchange of a script: a type 3 request gets 31 zero bytes back. Connect puts it before
// the test's own answers because ConnectAndLogin runs first.
std::string Login() { return "on 3\nframe 3 " + netpeers::Hex(std::string(31, '\0')) + "\nend\n"; }
// One frame of an answer. A reply split over several packets has the same count in each and an
// index from 0; an empty body is written as a dash.
std::string Packet(int type, const std::string& body, int count = 1, int index = 0)
{
    return "frame " + std::to_string(type) + " " + (body.empty() ? std::string("-") : netpeers::Hex(body)) +
           " count=" + std::to_string(count) + " index=" + std::to_string(index) + "\n";
}
std::string On(int type, const std::string& packets) { return "on " + std::to_string(type) + "\n" + packets + "end\n"; }
std::string BodyOf(const std::string& hexFrame)
{
    std::string out;
    // The first 20 hex digits are the 10 bytes before the body, so they are skipped; the bound
    // also leaves out an odd last digit.
    for (size_t i = 20; i + 1 < hexFrame.size(); i += 2) out += char(std::stoi(hexFrame.substr(i, 2), nullptr, 16));
    return out;
}

// These 14 bytes are both the head of a page and the content of ntblhead.vm: stamp at 0, part at
// 4, two zero bytes at 6, then first, count and total at 8, 10 and 12.
std::string PageHead(uint32_t stamp, uint16_t part, uint16_t first, uint16_t count, uint16_t total)
{
    return U32(stamp) + U16(part) + U16(0) + U16(first) + U16(count) + U16(total);
}
// Bytes 0-51 of an instrument record, the code padded with blanks.
std::string Entry(const std::string& code, const std::string& name)
{
    std::string r = StockRecord(0, code + "   ", name).substr(0, 52);
    return r;
}
// The key in bytes 0-1 and the zero-padded code in 2-22 identify the record; `fill` from byte 23
// on tells two versions of the same bond apart.
std::string Keyed(size_t size, uint16_t key, const std::string& code, char fill)
{
    std::string r(size, fill);
    Put16(r, 0, key);
    std::memset(&r[2], 0, 21);
    PutText(r, 2, code, 21);
    return r;
}

class TableDownloads : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
    }
    // The server has to run before its port is known, and Server.ini has to hold that port before
    // the client connects.
    void Connect(const std::string& script)
    {
        server = std::make_unique<netpeers::LocalServer>(Login() + script, tree.Root());
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server->Port()).c_str(), ".\\Server.ini");
        client = std::make_unique<TNormalClnt>();
        ASSERT_EQ(client->ConnectAndLogin(nullptr), 0);
        link = std::make_unique<ClientExchange>(*client);
    }
    // `link` refers to the client, so it goes first, and the client is closed while the server
    // still exists. A test that failed before connecting has no client to close.
    void TearDown() override
    {
        if (client) client->Close();
        link.reset();
        client.reset();
        server.reset();
        MarketTree::TearDown();
    }
    std::unique_ptr<netpeers::LocalServer> server;
    std::unique_ptr<TNormalClnt> client;
    std::unique_ptr<ClientExchange> link;
};

TEST_F(TableDownloads, CodeTableInPagesHeldToTheCapacityWithShortNames)
{
    // Room for three instruments against a table of four, so the last one, zn01, must be dropped.
    MarketSpec spec{2000, 1, "上期所", "SF", 3, 900, 1500};
    spec.types = {{100, "F", {{900, 1500}}}};
    std::string stamp(14, '\0');
    Put32(stamp, 0, 0xABCD);
    Put16(stamp, 4, 7);
    // The stored head has to be there before the download, because its stamp and part go out in
    // the first request.
    WriteBytes(DataFile("SF", "ntblhead.vm"), stamp);
    BuildMarkets({spec});
    TMarketData* m = MarketTable[0];
    ASSERT_NE(m->aliases, nullptr);

    // Both packets of the second page repeat this head, and each brings one of the page's two
    // entries.
    const std::string page2 = PageHead(0x2222, 3, 2, 2, 4);
    const std::string script =
        On('3', Packet('3', PageHead(0x1111, 2, 0, 2, 4) + Entry("cu01", "铜1") + Entry("cu02", "铜2"))) +
        On('3', Packet('3', page2 + Entry("al01", "铝1"), 2, 0) + Packet('3', page2 + Entry("zn01", "锌1"), 2, 1)) +
        On('"', Packet('"', std::string(6, '\0') + std::string("cu02\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21) +
                                std::string("沪铜二\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21) + std::string(21, 'Z') +
                                std::string(21, 'z')));
    Connect(script);
    EXPECT_EQ(DownloadCodeTable(*link, 0), 3);
    ASSERT_EQ(+m->stockCount, 3);
    EXPECT_STREQ(m->stocks[0].code, "cu01");
    EXPECT_STREQ(m->stocks[2].code, "al01");
    EXPECT_EQ(+m->stocks[2].index, 2);
    EXPECT_EQ(+m->stocks[2].market, 0);
    EXPECT_EQ(m->FindStockIndexByCode("al01"), 2);
    // The short name was matched by its code: the answer held just cu02, which sits in slot 1, so
    // slot 0 stays empty.
    EXPECT_STREQ(m->aliases[1], "沪铜二");
    EXPECT_STREQ(m->aliases[0], "");

    const std::string table = ReadBytes(tree.Path("data/SF/nametbl.vm"));
    ASSERT_EQ(table.size(), 3u * 55);
    EXPECT_EQ(table.substr(55 + 2, 5), std::string("cu02\0", 5));
    // The head of the last page becomes the stored head, replacing 0xABCD and 7.
    EXPECT_EQ(ReadBytes(tree.Path("data/SF/ntblhead.vm")), page2);
    EXPECT_EQ(ReadBytes(tree.Path("data/SF/nametble.vm")).size(), 3u * 21);

    const std::vector<std::string> pages = server->Received('3');
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(BodyOf(pages[0]), U32(0xABCD) + U16(7) + U16(2000) + U16(0) + U16(3) + U16(0));
    // The second request carries on from the first answer: its stamp 0x1111 and part 2, the market
    // key, first = 0 + 2 entries received, the capacity 3 and the announced total 4.
    EXPECT_EQ(BodyOf(pages[1]), U32(0x1111) + U16(2) + U16(2000) + U16(2) + U16(3) + U16(4));
    EXPECT_EQ(BodyOf(server->Received('"').at(0)), U16(2000) + U32(0));
}

TEST_F(TableDownloads, CodeTableCurrentRefusedOrCut)
{
    MarketSpec spec{2000, 1, "上期所", "SF", 3, 900, 1500};
    spec.types = {{100, "F", {{900, 1500}}}};
    WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu01", "a"));
    BuildMarkets({spec});
    TMarketData* m = MarketTable[0];
    m->LoadNameTable();
    ASSERT_EQ(+m->stockCount, 1);
    const std::string before = ReadBytes(tree.Path("data/SF/nametbl.vm"));

    // Three downloads in turn: a total of 0 means the table is current, a type 2 packet refuses
    // with a text, and the third brings one of two entries before the close.
    Connect(On('3', Packet('3', PageHead(1, 0, 0, 0, 0))) + On('3', Packet(2, "代码表暂不可用")) +
            // Half a table, then the connection ends.
            On('3', Packet('3', PageHead(1, 0, 0, 1, 2) + Entry("xx01", "x"))) + On('3', "close\n"));
    EXPECT_EQ(DownloadCodeTable(*link, 0), 0);
    EXPECT_EQ(DownloadCodeTable(*link, 0), 0);
    EXPECT_STREQ(client->errorText, "代码表暂不可用");
    // The cut download is the one reported as an error; the refusal above returned 0 as well. The
    // single entry received must reach neither the memory table nor the file.
    EXPECT_EQ(DownloadCodeTable(*link, 0), -1);
    EXPECT_EQ(+m->stockCount, 1);
    EXPECT_STREQ(m->stocks[0].code, "cu01");
    EXPECT_EQ(ReadBytes(tree.Path("data/SF/nametbl.vm")), before);
}

TEST_F(TableDownloads, FinanceRecordsByInstrumentIndex)
{
    MarketSpec spec{1000, 2, "上证", "SH", 3, 930, 1500};
    spec.types = {{1, "A", {{930, 1500}}}};
    BuildMarkets({spec});
    TMarketData* m = MarketTable[0];
    ASSERT_NE(m->finance, nullptr);
    m->marketClock.Set(2026, 12, 14, 10, 30, 0);
    // A record is the index and eight consecutive floats, so first = 10 gives 10 to 17: netAssets
    // takes the first and totalLiabilities the eighth. indexWeight gets none of them and stays 0.
    auto record = [](uint16_t index, float first) {
        std::string r = U16(index);
        for (int i = 0; i < 8; ++i) {
            float v = first + float(i);
            r.append(reinterpret_cast<const char*>(&v), 4);
        }
        return r;
    };
    // The 9-byte head is in the first packet alone; the second starts with a record. Index 3 lies
    // past the capacity of 3 (0 to 2) and must be ignored.
    Connect(On(14, Packet(14, std::string(9, '\0') + record(1, 10.0f) + record(3, 99.0f), 2, 0) +
                       Packet(14, record(0, 20.0f), 2, 1)));
    EXPECT_EQ(DownloadFinanceData(*link, 0), 0);
    EXPECT_EQ(float(m->finance[1].netAssets), 10.0f);
    EXPECT_EQ(float(m->finance[1].totalLiabilities), 17.0f);
    EXPECT_EQ(float(m->finance[1].indexWeight), 0.0f);
    EXPECT_EQ(float(m->finance[0].netAssets), 20.0f);
    EXPECT_EQ(float(m->finance[2].netAssets), 0.0f);
    EXPECT_EQ(BodyOf(server->Received(14).at(0)), std::string("\x01", 1) + U16(1000) + U32(MakePackTime(2026, 12, 14, 10, 30)) + U16(0));
}

TEST_F(TableDownloads, BondFilesMergeByMarketKeyAndCode)
{
    WriteBytes(tree.Path("cfg/BondsInfo.dat"), "stale");
    const std::string valueA1 = Keyed(59, 2000, "T2503", 'a'), valueX = Keyed(59, 3000, "X01", 'x');
    WriteBytes(tree.Path("cfg/BondValue.dat"), valueA1 + valueX);
    const std::string infoA = Keyed(117, 2000, "T2503", '1'), infoB = Keyed(117, 2000, "T2506", '2'),
                      infoA2 = Keyed(117, 2000, "T2503", '3');
    const std::string valueA2 = Keyed(59, 2000, "T2503", 'b'), valueC = Keyed(59, 2000, "T2509", 'c');
    Connect(On('y', Packet('y', std::string(28, '\0') + infoA + infoB, 2, 0) +
                        Packet('y', std::string(28, '\0') + infoA2, 2, 1)) +
            On('{', Packet('{', std::string(24, '\0') + valueA2 + valueC)));
    EXPECT_TRUE(DownloadBondsInfo(*link));
    // infoA2 takes the place of infoA instead of being appended, and the stale content is gone:
    // this download rebuilds the file.
    EXPECT_EQ(ReadBytes(tree.Path("cfg/BondsInfo.dat")), infoA2 + infoB);
    EXPECT_TRUE(DownloadBondValues(*link, 2000));
    // Values are merged into the existing file instead: T2503 is replaced in place, X01 of market
    // 3000 stays, and the new T2509 goes to the end.
    EXPECT_EQ(ReadBytes(tree.Path("cfg/BondValue.dat")), valueA2 + valueX + valueC);
    EXPECT_EQ(BodyOf(server->Received('{').at(0)), std::string("\x01", 1) + U16(2000) + std::string(21, '\0'));
    EXPECT_EQ(BodyOf(server->Received('y').at(0)), std::string(28, '\0'));

    // Switched off: nothing asked, nothing touched.
    WritePrivateProfileStringA("Parameter", "EnableBonds", "0", "..\\cfg\\Setting.ini");
    EXPECT_TRUE(DownloadBondsInfo(*link));
    EXPECT_TRUE(DownloadBondValues(*link, 2000));
    EXPECT_EQ(server->Received('y').size(), 1u);
    EXPECT_EQ(server->Received('{').size(), 1u);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/BondValue.dat")), valueA2 + valueX + valueC);
}

}  // namespace
