// The downloads of every login against the local server: configuration
// files in one or more requests, the server's file list with its option
// files, the block files fetched only where they changed, and the update
// check starting a stand-in updater.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "network/config_downloads.h"
#include "network/login_downloads.h"
#include "network/normal_clnt.h"
#include "network/socket_window.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace market_fixture;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Login() { return "on 3\nframe 3 " + netpeers::Hex(std::string(31, '\0')) + "\nend\n"; }
std::string Packet(int type, const std::string& body, int count = 1, int index = 0)
{
    return "frame " + std::to_string(type) + " " + (body.empty() ? std::string("-") : netpeers::Hex(body)) +
           " count=" + std::to_string(count) + " index=" + std::to_string(index) + "\n";
}
std::string On(int type, const std::string& packets) { return "on " + std::to_string(type) + "\n" + packets + "end\n"; }

// The 48-byte head of a configuration-file packet.
std::string ConfigHead(const std::string& name, uint32_t full, uint32_t date)
{
    std::string h(48, '\0');
    std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 31));
    Put32(h, 32, full);
    Put32(h, 36, date);
    return h;
}

// A request body as the local server logged it (after the 10-byte head).
std::string BodyOf(const std::string& hexFrame)
{
    std::string out;
    for (size_t i = 20; i + 1 < hexFrame.size(); i += 2) out += char(std::stoi(hexFrame.substr(i, 2), nullptr, 16));
    return out;
}
uint32_t U32In(const std::string& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::string NameIn(const std::string& body) { return std::string(body.c_str()); }

time_t MtimeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

time_t Utc(int y, int mo, int d, int h)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    return timegm(&t);
}

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
class Recorder : public EWnd {
public:
    Recorder() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_LOGIN_PROGRESS) steps.push_back(int(lParam));
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<int> steps;
};

class LoginDownloads : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
    }
    bool LogIn(netpeers::LocalServer& server, TNormalClnt& client)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server.Port()).c_str(), ".\\Server.ini");
        return client.ConnectAndLogin(nullptr) == 0;
    }
    std::string Cfg(const std::string& name) { return tree.Path("cfg/" + name); }
    // Where the server's block files go: the user folder.
    std::string UserBlock(const std::string& name) { return tree.Path("user/Block/" + name); }
};

TEST_F(LoginDownloads, ConfigFileCurrentOrAssembledFromTwoRequests)
{
    // The local file: its size and hour (UTC) go out with the first request.
    WriteBytes(Cfg("holiday.ini"), "old holidays");
    SYSTEMTIME st{};
    st.wYear = 2026, st.wMonth = 12, st.wDay = 1, st.wHour = 8, st.wMinute = 30;
    ASSERT_TRUE(SetFileLastWriteTime("..\\cfg\\holiday.ini", st));

    std::string file;
    for (int i = 0; file.size() < 40000; ++i) file += std::to_string(i) + "\n";
    file.resize(40000);
    const uint32_t date = 2026121309;
    // The first reply carries 4 x 8144 bytes; the rest comes after asking again.
    std::string first;
    for (int p = 0; p < 4; ++p) first += Packet(206, ConfigHead("holiday.ini", 40000, date) + file.substr(p * 8144, 8144), 4, p);
    const std::string script = Login() + On(206, Packet(206, ConfigHead("holiday.ini", 0, 0))) + On(206, first) +
                               On(206, Packet(206, ConfigHead("holiday.ini", 40000, date) + file.substr(32576))) +
                               On(206, Packet(2, "no such file"));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);

    // Equal date: no data, the file stays as it was.
    const time_t before = MtimeOf(Cfg("holiday.ini"));
    EXPECT_TRUE(DownloadFile(link, "holiday.ini", "..\\cfg"));
    EXPECT_EQ(ReadBytes(Cfg("holiday.ini")), "old holidays");
    EXPECT_EQ(MtimeOf(Cfg("holiday.ini")), before);

    // A new version of 40000 bytes.
    EXPECT_TRUE(DownloadFile(link, "holiday.ini", "..\\cfg"));
    EXPECT_EQ(ReadBytes(Cfg("holiday.ini")), file);
    EXPECT_EQ(MtimeOf(Cfg("holiday.ini")), Utc(2026, 12, 13, 9));
    EXPECT_FALSE(Exists(tree.Path("bin/updt.tmp")));

    // Another reply: failure, nothing changed.
    EXPECT_FALSE(DownloadFile(link, "holiday.ini", "..\\cfg"));
    EXPECT_EQ(ReadBytes(Cfg("holiday.ini")), file);
    EXPECT_FALSE(Exists(tree.Path("bin/updt.tmp")));

    // Names that are no single plain file name are refused unsent.
    for (const char* bad : {"..\\Setting.ini", "sub/x.ini", "c:x.ini", ".hidden", "..", ""})
        EXPECT_FALSE(DownloadFile(link, bad, "..\\cfg")) << bad;

    const std::vector<std::string> sent = server.Received(206);
    ASSERT_EQ(sent.size(), 4u);
    const std::string b0 = BodyOf(sent[0]), b1 = BodyOf(sent[1]), b2 = BodyOf(sent[2]);
    EXPECT_EQ(NameIn(b0), "holiday.ini");
    EXPECT_EQ(U32In(b0, 32), 12u);
    EXPECT_EQ(U32In(b0, 36), 2026120108u);
    EXPECT_EQ(U32In(b0, 40), 0u);
    EXPECT_EQ(U32In(b0, 44), 32768u);
    // The follow-up asks for the rest of the version the server announced.
    EXPECT_EQ(U32In(b2, 32), 40000u);
    EXPECT_EQ(U32In(b2, 36), date);
    EXPECT_EQ(U32In(b2, 40), 32576u);
    EXPECT_EQ(U32In(b1, 40), 0u);
    client.Close();
}

TEST_F(LoginDownloads, ListedFilesWithOptionListsMovedAndUnsafeNamesSkipped)
{
    const std::string name31(31, 'n'), name32(32, 'm');
    WriteBytes(Cfg("sysdnlst.ini"), "[SYSCFG]\r\n1=holiday.ini\r\n2=SHFE_option.xml\r\n3=..\\evil.ini\r\n"
                                    "4=a/b.ini\r\n5=option.xml\r\n6=" + name32 + "\r\n7=" + name31 +
                                    "\r\n8=sysdnlst.ini\r\n9=c:x.ini\r\n10=.._option.xml\r\n11=DCE_OPTION.XML\r\n");
    auto serve = [](const std::string& name, const std::string& text) {
        return On(206, Packet(206, ConfigHead(name, uint32_t(text.size()), 2026121309) + text));
    };
    const std::string script = Login() + serve("holiday.ini", "H") + serve("SHFE_option.xml", "<shfe/>") +
                               serve("option.xml", "<cfg/>") + serve(name31, "31") +
                               On(206, Packet(206, ConfigHead("DCE_OPTION.XML", 0, 0)));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);
    Recorder progress;

    EXPECT_EQ(DownloadSystemFiles(link, progress.window, "..\\cfg\\sysdnlst.ini", 14), 1);
    std::vector<std::string> names;
    for (const std::string& f : server.Received(206)) names.push_back(NameIn(BodyOf(f)));
    EXPECT_EQ(names, (std::vector<std::string>{"holiday.ini", "SHFE_option.xml", "option.xml", name31, "DCE_OPTION.XML"}));
    EXPECT_EQ(ReadBytes(Cfg("holiday.ini")), "H");
    EXPECT_EQ(ReadBytes(tree.Path("data/SHFE/option.xml")), "<shfe/>");
    EXPECT_FALSE(Exists(Cfg("SHFE_option.xml")));
    EXPECT_EQ(ReadBytes(Cfg("option.xml")), "<cfg/>");
    EXPECT_EQ(ReadBytes(Cfg(name31)), "31");
    EXPECT_FALSE(Exists(tree.Path("data/DCE/option.xml")));
    EXPECT_FALSE(Exists(tree.Root() + "/evil.ini"));
    wintest::RunFor(50);
    EXPECT_EQ(progress.steps, (std::vector<int>{15, 16, 19, 21, 25}));
    client.Close();
}

// Block files: one type whose index lists 23 blocks.
std::string BlockTypes(std::vector<uint8_t> ids)
{
    std::string b = U32(7);
    for (uint8_t id : ids) {
        std::string e(37, '\0');
        e[0] = char(id);
        b += e;
    }
    return b;
}
std::string BlockIndex(uint8_t id, uint32_t first, int n, uint32_t stamp)
{
    std::string b(9, '\0');
    b[0] = char(id);
    for (int i = 0; i < n; ++i) {
        std::string e(25, '\0');
        Put32(e, 0, first + uint32_t(i));
        Put32(e, 21, stamp);
        b += e;
    }
    return b;
}
std::string MemberFile(uint32_t number, uint16_t members, int held)
{
    std::string b(7, '\0');
    Put32(b, 1, number);
    Put16(b, 5, members);
    return b + std::string(size_t(23 * held), char('a' + number % 26));
}

TEST_F(LoginDownloads, ChangedBlocksGoInBatchesOfTenAndUnchangedOnesAreNotAsked)
{
    auto members = [](uint32_t from, uint32_t to) {
        std::string b;
        for (uint32_t n = from; n <= to; ++n) b += MemberFile(n, 1, 1);
        return b;
    };
    const std::string index = BlockIndex(5, 100, 23, 1);
    // The third answer comes in two packets and ends with a file that
    // announces more members than it holds.
    const std::string third = members(120, 121);
    const std::string script = Login() + On(113, Packet('q', BlockTypes({5}))) + On(114, Packet('r', index)) +
                               On(111, Packet('o', members(100, 109))) + On(111, Packet('o', members(110, 119))) +
                               On(111, Packet('o', third, 2, 0) + Packet('o', members(122, 122) + MemberFile(123, 3, 2), 2, 1)) +
                               // The next login: nothing changed.
                               On(113, Packet('q', BlockTypes({5}))) + On(114, Packet('r', index));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);

    ASSERT_TRUE(DownloadBlocks(link));
    const std::vector<std::string> batches = server.Received(111);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(BodyOf(batches[0]).size(), 70u);
    EXPECT_EQ(BodyOf(batches[1]).size(), 70u);
    const std::string last = BodyOf(batches[2]);
    ASSERT_EQ(last.size(), 21u);
    EXPECT_EQ(last.substr(0, 7), std::string("\x05", 1) + U32(120) + U16(0));
    EXPECT_EQ(BodyOf(batches[0]).substr(63, 7), std::string("\x05", 1) + U32(109) + U16(0));
    for (uint32_t n = 100; n <= 122; ++n) EXPECT_EQ(ReadBytes(UserBlock("" + std::to_string(n) + ".dat")), MemberFile(n, 1, 1)) << n;
    EXPECT_FALSE(Exists(UserBlock("123.dat")));
    EXPECT_EQ(ReadBytes(UserBlock("Block5.idx")), index);
    EXPECT_FALSE(Exists(UserBlock("Block5.idx.tmp")));
    EXPECT_EQ(ReadBytes(UserBlock("BlockType.idx")), BlockTypes({5}));

    // Again: the same index and every member file there; no member request.
    ASSERT_TRUE(DownloadBlocks(link));
    EXPECT_EQ(server.Received(111).size(), 3u);
    const std::vector<std::string> indexRequests = server.Received(114);
    ASSERT_EQ(indexRequests.size(), 2u);
    EXPECT_EQ(BodyOf(indexRequests[0]), std::string("\x05\0\0\0", 4));  // no local index yet
    EXPECT_EQ(BodyOf(indexRequests[1]), index.substr(0, 4));
    EXPECT_EQ(BodyOf(server.Received(113)[1]), U32(7));
    client.Close();
}

TEST_F(LoginDownloads, ChangedStampsMissingFilesAndAFailingType)
{
    // The old index: blocks 1-3 with stamp 1, and an old member file of
    // block 2 that is too short.
    std::filesystem::create_directories(tree.Path("cfg/Block"));
    WriteBytes(Cfg("Block/BlockType.idx"), BlockTypes({7, 8}));
    WriteBytes(Cfg("Block/1.dat"), MemberFile(1, 1, 1));
    WriteBytes(Cfg("Block/2.dat"), "short");
    WriteBytes(Cfg("Block/3.dat"), MemberFile(3, 1, 1));
    WriteBytes(Cfg("Block/5.dat"), MemberFile(5, 1, 1));
    WriteBytes(Cfg("Block/Block7.idx"), BlockIndex(7, 1, 3, 1) + BlockIndex(7, 5, 1, 1).substr(9));
    // New index: block 1 as it was; 2 as it was but its file short; 3 with
    // a new stamp; 4 new; 5 as it was, last, so the three go out with the
    // final flush.
    const std::string fresh = BlockIndex(7, 1, 2, 1) + BlockIndex(7, 3, 1, 2).substr(9) +
                              BlockIndex(7, 4, 1, 1).substr(9) + BlockIndex(7, 5, 1, 1).substr(9);
    const std::string script = Login() + On(113, Packet(2, "unchanged")) + On(114, Packet('r', fresh)) +
                               On(111, Packet('o', MemberFile(2, 1, 1) + MemberFile(3, 1, 1) + MemberFile(4, 1, 1))) +
                               On(114, Packet(2, "refused"));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);

    // Type 8's index is refused: the download fails after type 7.
    EXPECT_FALSE(DownloadBlocks(link));
    const std::vector<std::string> batches = server.Received(111);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(BodyOf(batches[0]), std::string("\x07", 1) + U32(2) + U16(0) + std::string("\x07", 1) + U32(3) + U16(0) +
                                      std::string("\x07", 1) + U32(4) + U16(0));
    // The newer copies in the user folder; the delivered ones stay as they were.
    EXPECT_EQ(ReadBytes(UserBlock("Block7.idx")), fresh);
    EXPECT_EQ(ReadBytes(UserBlock("2.dat")), MemberFile(2, 1, 1));
    EXPECT_FALSE(Exists(UserBlock("1.dat")));
    EXPECT_EQ(ReadBytes(Cfg("Block/Block7.idx")), BlockIndex(7, 1, 3, 1) + BlockIndex(7, 5, 1, 1).substr(9));
    EXPECT_EQ(ReadBytes(Cfg("Block/2.dat")), "short");
    // The block type list was not replaced by the refusal.
    EXPECT_EQ(ReadBytes(Cfg("Block/BlockType.idx")), BlockTypes({7, 8}));
    EXPECT_FALSE(Exists(UserBlock("BlockType.idx")));
    EXPECT_EQ(server.Received(114).size(), 2u);
    EXPECT_FALSE(Exists(UserBlock("Block8.idx")));
    client.Close();
}

TEST_F(LoginDownloads, NewerVersionStartsTheUpdaterFromTheProgramFolder)
{
    // A stand-in updater that notes how it was started.
    const std::string updater = tree.Path("bin/update");
    WriteBytes(updater, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/updater.txt.part\"\n"
                        "mv \"$(dirname \"$0\")/updater.txt.part\" \"$(dirname \"$0\")/updater.txt\"\n");
    ::chmod(updater.c_str(), 0755);
    WriteBytes(tree.Path("bin/version.txt"), "100\r\n");
    const std::string script = Login() + On(70, Packet('F', U32(100))) + On(70, Packet('F', U32(99))) +
                               On(70, Packet(2, "busy")) + On(70, Packet('F', U32(101)));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);

    EXPECT_EQ(CheckForUpdate(link), 0);  // equal
    EXPECT_EQ(CheckForUpdate(link), 0);  // older
    EXPECT_EQ(CheckForUpdate(link), 0);  // no answer of that kind
    EXPECT_FALSE(Exists(tree.Path("bin/updater.txt")));
    EXPECT_EQ(CheckForUpdate(link), 1);
    for (int i = 0; i < 6000 && !Exists(tree.Path("bin/updater.txt")); ++i) ::usleep(10000);  // a minute at most
    const std::string bin = std::filesystem::canonical(tree.Path("bin")).string();
    EXPECT_EQ(ReadBytes(tree.Path("bin/updater.txt")), bin + "/update\n-Silently\n-runbyvemo\n");
    EXPECT_EQ(BodyOf(server.Received(70).at(0)), U32(0));
    client.Close();

    // Without an updater in the program folder: 2.
    std::filesystem::remove(updater);
    netpeers::LocalServer again(Login() + On(70, Packet('F', U32(200))), tree.Root());
    TNormalClnt second;
    ASSERT_TRUE(LogIn(again, second));
    ClientExchange link2(second);
    EXPECT_EQ(CheckForUpdate(link2), 2);
    second.Close();
}

TEST_F(LoginDownloads, LoginDownloadsReportTheirStepsAndFailOnlyOnTheMarketDescriptions)
{
    WriteBytes(Cfg("sysdnlst.ini"), "[SYSCFG]\r\n3=forex.ini\r\n");
    // Market descriptions current, the list current, its one file current,
    // block types refused.
    const std::string current = Packet(206, ConfigHead("x", 0, 0));
    const std::string script = Login() + On(60, Packet(60, "")) + On(206, current) + On(206, current) +
                               On(113, Packet(2, "none")) +
                               On('y', Packet('y', std::string(28, '\0') + std::string(117, 'b')));
    netpeers::LocalServer server(script, tree.Root());
    TNormalClnt client;
    ASSERT_TRUE(LogIn(server, client));
    ClientExchange link(client);
    Recorder progress;
    std::string error;
    EXPECT_EQ(DownloadConfigFiles(link, progress.window, &error), 0);
    wintest::RunFor(50);
    EXPECT_EQ(progress.steps, (std::vector<int>{1, 2, 17, 12, 13}));
    std::vector<std::string> names;
    for (const std::string& f : server.Received(206)) names.push_back(NameIn(BodyOf(f)));
    EXPECT_EQ(names, (std::vector<std::string>{"sysdnlst.ini", "forex.ini"}));
    EXPECT_EQ(ReadBytes(Cfg("BondsInfo.dat")), std::string(117, 'b'));
    client.Close();

    // Without a list the fixed files are fetched in their steps; a lost
    // connection during the market descriptions fails the login downloads.
    std::filesystem::remove(Cfg("sysdnlst.ini"));
    std::string fixed = Login() + On(60, Packet(60, ""));
    for (int i = 0; i < 10; ++i) fixed += On(206, current);
    fixed += On(113, Packet(2, "none")) + On('y', Packet(2, "none"));
    netpeers::LocalServer listless(fixed, tree.Root());
    TNormalClnt second;
    ASSERT_TRUE(LogIn(listless, second));
    ClientExchange link2(second);
    Recorder progress2;
    EXPECT_EQ(DownloadConfigFiles(link2, progress2.window, &error), 0);
    wintest::RunFor(50);
    EXPECT_EQ(progress2.steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(listless.Received(206).size(), 10u);
    second.Close();

    netpeers::LocalServer closing(Login() + On(60, "close\n"), tree.Root());
    TNormalClnt third;
    ASSERT_TRUE(LogIn(closing, third));
    ClientExchange link3(third);
    EXPECT_EQ(DownloadConfigFiles(link3, nullptr, &error), 2);
    EXPECT_EQ(error, "市场信息下载失败");
    third.Close();
}

}  // namespace
