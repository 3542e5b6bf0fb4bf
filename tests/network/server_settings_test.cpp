// The two Server.ini files: the server list, the migration of credentials to
// the per-user copy, and passwords at rest.
#include "test_support.h"

#include "foundation/user_folder.h"
#include "network/server_settings.h"
#include "platform/files/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using testing_support::ReadBytes;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Reads a key straight from the named file, past the settings functions under test, so a check
// sees what is really stored. A missing key gives def; with the default "" it looks the same as an
// empty value, so a test that must tell them apart passes another def.
std::string Get(const char* section, const char* key, const std::string& file, const char* def = "")
{
    char buf[512] = {};
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file.c_str());
    return buf;
}

// The fixture is built anew for each test, so each one starts with its own tree. Files under bin/
// play the install copy and those under user/ the per-user copy; SetUp points the user folder
// there before the code under test asks for a path.
class ServerSettings : public ::testing::Test {
protected:
    void SetUp() override { SetUserFolder(tree.Path("user").c_str()); }
    TempTree tree;
};

TEST_F(ServerSettings, ListStopsAtTheFirstGapAndSavingDropsWhatFollows)
{
    WriteBytes(tree.Path("bin/server.ini"),
               "[RIGHT]\r\nsvraddr0=a.example\r\ncompany0=主站\r\nsvrport0=7000\r\nNetwork0=2\r\nlogin0=acct\r\n"
               "loginport0=9\r\nGC0=relay\r\nGCPort0=443\r\nSpeed0=120\r\nlastindex=1\r\n"
               "svraddr1=b.example\r\ncompany1=备站\r\nsvraddr2=c.example\r\ncompany2=三站\r\n"
               "svraddr3=d.example\r\ncompany3=\r\nsvraddr4=e.example\r\ncompany4=五站\r\n");
    ServerEntry table[kMaxServers];
    // Entries 0 to 2 have both address and company. Entry 3 has an address but an empty company,
    // which ends the list, so the complete entry 4 is not counted.
    ASSERT_EQ(ReadServerList(table), 3);
    EXPECT_STREQ(table[0].company, "主站");
    EXPECT_EQ(table[0].svrport, 7000);
    EXPECT_EQ(table[0].Network, 2);
    EXPECT_STREQ(table[0].login, "acct");
    EXPECT_EQ(table[0].loginport, 9);
    EXPECT_STREQ(table[0].GC, "relay");
    EXPECT_EQ(table[0].GCPort, 443);
    // Entry 1 gives only address and company, so its port and network have to come from the
    // defaults.
    EXPECT_EQ(table[1].svrport, kDefaultInfoPort);  // defaults
    EXPECT_EQ(table[1].Network, 1);
    // The slot after the last server has an empty address, although the file names d.example for
    // it.
    EXPECT_EQ(table[3].svraddr[0], '\0');
    ReadServerSpeeds(table, 3);
    EXPECT_EQ(table[0].speed, 120);

    // The list the user saves goes to the per-user copy, with the choice and
    // the times back to none; the install copy stays as delivered.
    const std::string install = ReadBytes(tree.Path("bin/server.ini"));
    // Only three entries are saved, so entries 3 and 4 of the install copy have no counterpart in
    // the user copy.
    WriteServerList(table, 3);
    EXPECT_EQ(ReadBytes(tree.Path("bin/server.ini")), install);
    const std::string user = UserServerIni();
    EXPECT_EQ(ServerListIni(), user);
    EXPECT_EQ(Get("RIGHT", "svraddr4", user), "");
    EXPECT_EQ(Get("RIGHT", "svrport0", user), "7000");
    // The install copy says 1 and the default is -1, so 0 can only come from the user copy.
    EXPECT_EQ(ReadServerStateInt("RIGHT", "lastindex", -1), 0);
    ServerEntry again[kMaxServers];
    EXPECT_EQ(ReadServerList(again), 3);
    EXPECT_STREQ(again[2].company, "三站");
    ReadServerSpeeds(again, 3);
    // The table held 120 when it was saved and the install copy still does; saving resets the
    // time.
    EXPECT_EQ(again[0].speed, 0);
}

// The fallback works key by key, not file by file: after the first case the user copy exists, yet
// dsAddr is still read from the install copy until it is written itself.
TEST_F(ServerSettings, StateIsWrittenToTheUserCopyAndReadFromTheInstallCopyUntilThen)
{
    WriteBytes(tree.Path("bin/server.ini"), "[RIGHT]\r\nlastindex=2\r\n[Server]\r\ndsAddr=old.example\r\n");
    const std::string install = ReadBytes(tree.Path("bin/server.ini"));
    struct Case {
        const char *section, *key, *before, *written;
    } cases[] = {
        {"RIGHT", "lastindex", "2", "0"},      // an older program's value, then the user's (even 0)
        {"Server", "dsAddr", "old.example", ""},  // an empty value is a value
        {"SpeedTest", "LastSpeedTestData", "", "20261218"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadServerStateText(c.section, c.key, ""), c.before);
        EXPECT_TRUE(WriteServerState(c.section, c.key, c.written));
        // The default differs from every written value, so an empty string that was stored cannot
        // pass for a missing key.
        EXPECT_EQ(ReadServerStateText(c.section, c.key, "default"), c.written);
        EXPECT_EQ(Get(c.section, c.key, UserServerIni(), "missing"), c.written);
    }
    EXPECT_EQ(ReadServerStateInt("RIGHT", "lastindex", 7), 0);
    EXPECT_EQ(ReadBytes(tree.Path("bin/server.ini")), install);
}

// Settings move when the user copy has no version or a lower one than the install copy. The
// version stored is at least 1: 0 against none moves and stores 1, after which 0 against 1 stays
// put, so the move does not repeat.
TEST_F(ServerSettings, MigrationByVersion)
{
    struct Case {
        const char* install;  // [Server] and [ProxyServer] Version of the install copy
        const char* user;     // ... of the per-user copy, "" for none
        bool moves;
        const char* storedVersion;
    };
    const Case cases[] = {
        {"0", "", true, "1"}, {"0", "1", false, "1"}, {"1", "1", false, "1"},
        {"3", "1", true, "3"}, {"3", "3", false, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.install) + "/" + c.user);
        const std::string user = UserServerIni();
        // Both files are written again for each case, so no case builds on the result of the one
        // before.
        WriteBytes(tree.Path("bin/Server.ini"), std::string("[Server]\r\nVersion=") + c.install +
                                                     "\r\nUserName=bob\r\nPassword=old-plain\r\n"
                                                     "[ProxyServer]\r\nVersion=" + c.install +
                                                     "\r\nUseProxy=1\r\nAddress=proxy.lan\r\nPort=1081\r\n");
        // Without a version the user copy still holds carol, which shows that a move replaces an
        // existing name.
        std::string userText = "[Server]\r\nUserName=carol\r\n";
        if (*c.user) userText = std::string("[Server]\r\nVersion=") + c.user + "\r\nUserName=carol\r\n[ProxyServer]\r\nVersion=" +
                                c.user + "\r\n";
        WriteBytes(tree.Path("user/Server.ini"), userText);

        MigrateServerSettings();
        EXPECT_EQ(Get("Server", "Version", user), c.storedVersion);
        EXPECT_EQ(Get("ProxyServer", "Version", user), c.storedVersion);
        if (c.moves) {
            EXPECT_EQ(Get("Server", "UserName", user), "bob");
            // The install copy has no SavePass; the move itself sets it to 1. In the same way
            // CertUser below becomes 0.
            EXPECT_EQ(Get("Server", "SavePass", user), "1");
            // A moved password is protected at once.
            EXPECT_TRUE(IsProtectedPassword(Get("Server", "Password", user)));
            EXPECT_EQ(ReadUserPassword("Server"), "old-plain");
            EXPECT_EQ(Get("ProxyServer", "Address", user), "proxy.lan");
            EXPECT_EQ(Get("ProxyServer", "CertUser", user), "0");
            EXPECT_EQ(ReadUserPassword("ProxyServer"), "0");  // missing in the install copy
        }
        // The install copy is only read: it stays as delivered.
        EXPECT_EQ(Get("Server", "UserName", ".\\server.ini"), "bob");
        if (!c.moves) {
            EXPECT_EQ(Get("Server", "UserName", user), "carol");
        }
    }
}

TEST_F(ServerSettings, PasswordsAtRest)
{
    WriteUserPassword("Server", "s3cret-口令");
    const std::string stored = Get("Server", "Password", UserServerIni());
    EXPECT_TRUE(IsProtectedPassword(stored));
    // The search covers the raw bytes of the whole file, so the password may not appear under
    // another key either.
    EXPECT_EQ(ReadBytes(tree.Path("user/Server.ini")).find("s3cret"), std::string::npos);
    EXPECT_EQ(ReadUserPassword("Server"), "s3cret-口令");
    // Each writing uses a new nonce.
    EXPECT_NE(ProtectPassword("same"), ProtectPassword("same"));
    // The key is the user's own.
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("user/Server.key").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Values that cannot be turned back are plain passwords of older files.
    for (const char* old : {"plain-old", "enc1:not-base64!", "enc1:AAAA"}) {
        WritePrivateProfileStringA("Server", "Password", old, UserServerIni().c_str());
        EXPECT_EQ(ReadUserPassword("Server"), old);
    }
    // A changed byte fails the check instead of giving another password.
    std::string tampered = stored;
    // Choosing between A and B makes sure the character really changes, whatever it was.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectPassword(tampered), tampered);
    // Another user's key cannot read it.
    TempTree other;
    // The key lives in the user folder, so changing the folder changes the key. The protected text
    // is kept in stored, because UserServerIni() now leads elsewhere.
    SetUserFolder(other.Path("user").c_str());
    EXPECT_EQ(UnprotectPassword(stored), stored);
}

// The range has to be checked before the value is narrowed to 16 bits: 70000 would otherwise wrap
// to 4464 and -1 to 65535. Digits at the start count even with other text behind them, so "80x"
// gives 80.
TEST(ServerPorts, TypedPortsOutsideTheRangeTakeTheDefault)
{
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"13792", 13792}, {"65535", 65535}, {"70000", kDefaultInfoPort}, {"0", kDefaultInfoPort},
                 {"", kDefaultInfoPort}, {"abc", kDefaultInfoPort}, {"-1", kDefaultInfoPort}, {"80x", 80}};
    for (const auto& c : cases) EXPECT_EQ(ParsePortText(c.text, kDefaultInfoPort), c.port) << c.text;
}

}  // namespace
