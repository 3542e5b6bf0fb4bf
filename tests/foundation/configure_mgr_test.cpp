// The settings store over a real program tree: defaults under ../cfg, the
// user's copies in the user folder, the snapshot under its backup folder
// (an older tree's under ../cfg/backup still read).
#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "platform/files/profile.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

using namespace testing_support;

namespace {
class SettingsTree : public ::testing::Test {
protected:
    void SetUp() override { SetUserFolder("..\\user"); }
    void TearDown() override { SetUserFolder(saved.c_str()); }
    void Defaults(const char* file, std::string_view text) { WriteBytes(tree.Path(std::string("cfg/") + file), text); }
    void Backup(const char* file, std::string_view text, const char* folder = "user/backup/")
    {
        std::filesystem::create_directories(tree.Path(folder));
        WriteBytes(tree.Path(std::string(folder) + file), text);
    }
    void User(const char* file, std::string_view text) { WriteBytes(tree.Path(std::string("user/") + file), text); }
    std::string UserFile(const char* file) { return ReadBytes(tree.Path(std::string("user/") + file)); }

    std::string saved = UserFolder;
    TempTree tree;
    ConfigureMgr* store = ConfigureMgr::Instance();
};
}  // namespace

TEST_F(SettingsTree, PathsByFileId)
{
    EXPECT_EQ(ConfigureMgr::GetDefaultPath(8), "..\\cfg\\Trading.ini");
    EXPECT_EQ(ConfigureMgr::GetBackupPath(0), "..\\user\\backup\\Setting.ini");
    EXPECT_EQ(ConfigureMgr::GetUserPath(7), "..\\user\\usersetting.ini");
    EXPECT_EQ(ConfigureMgr::GetFileName(9), "");
    EXPECT_EQ(ConfigureMgr::GetDefaultPath(9), "");
    EXPECT_EQ(ConfigureMgr::MakeCacheKey(8, "Option", "ContractMapByVMCode"),
              "..\\cfg\\Trading.ini\\Option\\ContractMapByVMCode");
}

TEST_F(SettingsTree, ReadsPreferANonEmptyUserValue)
{
    Defaults("Setting.ini", "[Parameter]\r\nStatusBar=1\r\nName=default\r\nWord=7\r\n");
    User("Setting.ini", "[Parameter]\r\nStatusBar=\r\nName=mine\r\nWord=abc\r\n");
    EXPECT_EQ(store->GetInt(4, "Parameter", "StatusBar", 9), 1);  // empty user value: default shows through
    EXPECT_EQ(store->GetString(4, "Parameter", "Name", "x"), "mine");
    EXPECT_EQ(store->GetString(4, "Parameter", "Name", "x", true), "default");
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 0);  // not a number: 0, not the default
    EXPECT_EQ(store->GetInt(4, "Parameter", "Missing", 9), 9);
    EXPECT_EQ(store->GetString(9, "Parameter", "Name", "beyond"), "beyond");
    EXPECT_EQ(store->GetInt(9, "Parameter", "Name", 3), 3);
}

// Numbers read in one run of look-ups are kept for the run only: a write of
// ours, another user folder or the next run reads the files again.
TEST_F(SettingsTree, NumbersKeptInARunFollowWritesFoldersAndTheNextRun)
{
    Defaults("Setting.ini", "[Parameter]\r\nWord=1\r\n");
    ProfileBurst outer;
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 1);
    EXPECT_EQ(store->GetInt(4, "Parameter", "Missing", 9), 9);
    EXPECT_EQ(store->GetInt(4, "Parameter", "Missing", 8), 8);  // a missing key keeps the caller's default
    store->SetInt(4, "Parameter", "Word", 2);
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 2);
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9, true), 1);  // the defaults alone
    // Another user folder in the same run has its own copy.
    std::filesystem::create_directories(tree.Path("other"));
    WriteBytes(tree.Path("other/Setting.ini"), "[Parameter]\r\nWord=5\r\n");
    SetUserFolder("..\\other");
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 5);
    SetUserFolder("..\\user");
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 2);
    // An edit behind our back shows at the next run.
    User("Setting.ini", "[Parameter]\r\nWord=3\r\n");
    ProfileBurst::Renew();
    EXPECT_EQ(store->GetInt(4, "Parameter", "Word", 9), 3);
}

// Texts are kept in a run the same way; the caller's default is part of
// what is kept, and a list of names (null key) is no value of an empty key.
TEST_F(SettingsTree, TextsKeptInARunFollowWritesFoldersAndTheNextRun)
{
    Defaults("defui.ini", "[UI]\r\nMainGraph=K\r\n=empty\r\n");
    HeldFileClock clock;  // the run lives until renewed, however slow the steps
    ProfileBurst outer;
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "K");
    EXPECT_EQ(store->GetString(3, "UI", "Missing", "x"), "x");
    EXPECT_EQ(store->GetString(3, "UI", "Missing", "y"), "y");
    EXPECT_EQ(store->GetString(3, "UI", "Missing", nullptr), "");
    const AnsiString names = store->GetString(3, "UI", nullptr, "");
    EXPECT_EQ(std::string(names.c_str(), names.size()), std::string("MainGraph\0\0", 11));
    EXPECT_EQ(store->GetString(3, "UI", "", ""), "empty");
    store->SetString(3, "UI", "MainGraph", "TREND");
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "TREND");
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x", true), "K");  // the defaults alone
    std::filesystem::create_directories(tree.Path("other"));
    WriteBytes(tree.Path("other/defui.ini"), "[UI]\r\nMainGraph=VOL\r\n");
    SetUserFolder("..\\other");
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "VOL");
    SetUserFolder("..\\user");
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "TREND");
    User("defui.ini", "[UI]\r\nMainGraph=MACD\r\n");  // behind our back
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "TREND");
    ProfileBurst::Renew();
    EXPECT_EQ(store->GetString(3, "UI", "MainGraph", "x"), "MACD");
}

TEST_F(SettingsTree, WritingTheDefaultRemovesTheUserKey)
{
    Defaults("Setting.ini", "[Parameter]\r\nDebug=1\r\nText=Abc\r\n");
    store->SetInt(4, "Parameter", "Debug", 2);
    store->SetInt(4, "Parameter", "NoDefault", 0);
    store->SetString(4, "Parameter", "Text", "abc");  // differs in case only: written
    EXPECT_EQ(UserFile("Setting.ini"), "[Parameter]\r\nDebug=2\r\nNoDefault=0\r\nText=abc\r\n");
    store->SetInt(4, "Parameter", "Debug", 1);
    store->SetString(4, "Parameter", "Text", "Abc");
    store->SetString(4, "Parameter", "Absent", "");  // equal to the missing default: nothing kept
    EXPECT_EQ(UserFile("Setting.ini"), "[Parameter]\r\nNoDefault=0\r\n");
    store->SetInt(9, "Parameter", "Debug", 5);  // no file behind id 9: nothing written
    EXPECT_EQ(UserFile("Setting.ini"), "[Parameter]\r\nNoDefault=0\r\n");
}

TEST_F(SettingsTree, LongValuesAndGbkRoundTrip)
{
    std::string longValue(5000, 'v');
    longValue[4999] = 'E';
    Defaults("defui.ini", "[UI]\r\nLong=" + longValue + "\r\n");
    EXPECT_EQ(store->GetString(6, "UI", "Long", ""), longValue);
    std::string exact1023(1023, 'q');  // exactly a full first buffer
    store->SetString(6, "UI", "Edge", exact1023.c_str());
    EXPECT_EQ(store->GetString(6, "UI", "Edge", ""), exact1023);

    store->SetString(7, "我的设置", "名称", "澄岚智析");
    EXPECT_EQ(UserFile("usersetting.ini"), "[我的设置]\r\n名称=澄岚智析\r\n");
    EXPECT_EQ(store->GetString(7, "我的设置", "名称", ""), "澄岚智析");
}

TEST_F(SettingsTree, SectionAndKeyNamesInFileOrder)
{
    Defaults("Trading.ini", "[B]\r\nz=1\r\na=2\r\n[A]\r\n[C]\r\nk=3\r\n");
    std::vector<std::string> names{"stale"};
    ConfigureMgr::GetSectionNames("..\\cfg\\Trading.ini", names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
    ConfigureMgr::GetKeyNames("..\\cfg\\Trading.ini", "b", names);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a"}));

    // Lists longer than the first 1024-byte buffer come back whole.
    std::string many = "[M]\r\n";
    for (int i = 0; i < 300; ++i) many += "key" + std::to_string(i) + "=1\r\n";
    Defaults("defui.ini", many);
    ConfigureMgr::GetKeyNames("..\\cfg\\defui.ini", "M", names);
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names.back(), "key299");
}

TEST_F(SettingsTree, FirstStartWithoutSnapshotTakesOneAndKeepsUserValues)
{
    Defaults("Trading.ini", "[P]\r\nA=1\r\n");
    User("Trading.ini", "[P]\r\nA=1\r\n");
    store->SyncUserFiles();
    EXPECT_EQ(UserFile("Trading.ini"), "[P]\r\nA=1\r\n");
    EXPECT_EQ(ReadBytes(tree.Path("user/backup/Trading.ini")), "[P]\r\nA=1\r\n");

    // A file behind two ids (Setting.ini: 0 and 4) is passed twice: the
    // second pass finds the fresh snapshot and drops the redundant value.
    Defaults("Setting.ini", "[P]\r\nA=1\r\n");
    User("Setting.ini", "[P]\r\nA=1\r\nB=2\r\n");
    store->SyncUserFiles();
    EXPECT_EQ(UserFile("Setting.ini"), "[P]\r\nB=2\r\n");
}

TEST_F(SettingsTree, ChangedDefaultDropsUserValueAndRefreshesSnapshot)
{
    // The snapshot in the user folder, or one an older tree kept in the
    // program folder (read, never written: the new one goes to the user
    // folder).
    const std::string older = "[Chart]\r\nKLineMode=1\r\nMaOnK=1\r\nAntiAlias=0\r\n";
    for (const char* folder : {"user/backup/", "cfg/backup/"}) {
        SCOPED_TRACE(folder);
        std::filesystem::remove_all(tree.Path("user/backup"));
        Defaults("clrfont.ini", "[Chart]\r\nKLineMode=2\r\nMaOnK=1\r\nAntiAlias=0\r\n");
        Backup("clrfont.ini", older, folder);
        User("clrfont.ini", "[Chart]\r\nKLineMode=3\r\nMaOnK=1\r\nAntiAlias=1\r\nOwn=5\r\n");
        store->SyncUserFiles();
        // KLineMode: default changed 1 -> 2, the user's 3 gives way; MaOnK: redundant.
        EXPECT_EQ(UserFile("clrfont.ini"), "[Chart]\r\nAntiAlias=1\r\nOwn=5\r\n");
        EXPECT_EQ(ReadBytes(tree.Path("user/backup/clrfont.ini")), "[Chart]\r\nKLineMode=2\r\nMaOnK=1\r\nAntiAlias=0\r\n");
        EXPECT_EQ(store->GetInt(5, "Chart", "KLineMode", 0), 2);
    }
    EXPECT_EQ(ReadBytes(tree.Path("cfg/backup/clrfont.ini")), older);
}

TEST_F(SettingsTree, UnchangedDefaultKeepsSnapshotAndDropsRedundantUserValue)
{
    Defaults("defui.ini", "[UI]\r\nSkin=1\r\n");
    Backup("defui.ini", "[UI]\r\nSkin=1\r\nExtra=old\r\n");  // keys only in the snapshot are never examined
    User("defui.ini", "[UI]\r\nSkin=1\r\n");
    store->SyncUserFiles();
    EXPECT_EQ(UserFile("defui.ini"), "[UI]\r\n");
    EXPECT_EQ(ReadBytes(tree.Path("user/backup/defui.ini")), "[UI]\r\nSkin=1\r\nExtra=old\r\n");
}

TEST_F(SettingsTree, ListsAndCaches)
{
    Defaults("Trading.ini", "[Option]\r\nMarkets=1, 2,,x3 ,-4\r\nQuoted='a,b',c\r\nName=first\r\n");
    EXPECT_EQ(store->GetStringList(8, "Option", "Quoted", "", ","), (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(store->GetIntList(8, "Option", "Markets", "", ","), (std::vector<int32_t>{1, 2, 0, -4}));
    EXPECT_TRUE(store->IntListContains(8, "Option", "Markets", "", -4, ","));
    EXPECT_FALSE(store->IntListContains(8, "Option", "Markets", "", 3, ","));

    EXPECT_EQ(store->GetStringCached(8, "Option", "Name", "d1"), "first");
    Defaults("Trading.ini", "[Option]\r\nName=second\r\n");
    EXPECT_EQ(store->GetStringCached(8, "Option", "Name", "d2"), "first");  // cached for the process
    EXPECT_EQ(store->GetStringCached(8, "Option", "Missing", "d1"), "d1");
    EXPECT_EQ(store->GetStringCached(8, "Option", "Missing", "d2"), "d1");
}

TEST(ConfigureMgrBuffer, CopyToBufferCutsAndTerminates)
{
    char buf[4] = {'x', 'x', 'x', 'x'};
    ConfigureMgr::CopyToBuffer(buf, 4, "0123456789");
    EXPECT_STREQ(buf, "012");
    char big[16];
    ConfigureMgr::CopyToBuffer(big, sizeof big, "abc");
    EXPECT_STREQ(big, "abc");
}

TEST_F(SettingsTree, InitCreatesTheFolders)
{
    SetUserFolder("..\\NewUser\\Sub");
    store->Init();
    EXPECT_TRUE(Exists(tree.Path("NewUser/Sub")));
    EXPECT_TRUE(Exists(tree.Path("NewUser/Sub/backup")));
}

namespace {
// An installation change over files whose user copies hold 500 redundant
// keys each besides the user's own values.
struct ManyRedundantKeys {
    std::string defaults, backup, user, synced;
    ManyRedundantKeys()
    {
        defaults = backup = user = "[Many]\r\n";
        synced = "[Many]\r\n";
        for (int i = 0; i < 500; ++i) {
            std::string line = "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
            defaults += line;
            backup += line;
            user += line;
        }
        defaults += "Changed=new\r\n";
        backup += "Changed=old\r\n";
        user += "Changed=mine\r\nOwn1=a\r\n";
        synced += "Own1=a\r\n";
        user += "[Own]\r\nOwn2=b\r\n";
        synced += "[Own]\r\nOwn2=b\r\n";
    }
};

// Renames into the watched folder, by file name: each is one replacement of
// a settings file.
std::map<std::string, int> CountRenames(int fd)
{
    std::map<std::string, int> n;
    alignas(inotify_event) char buf[65536];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        for (char* p = buf; p < buf + got;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && e->len) ++n[e->name];
            p += sizeof(inotify_event) + e->len;
        }
    }
    return n;
}
}  // namespace

TEST_F(SettingsTree, InstallationChangeRewritesEachUserFileOnce)
{
    ManyRedundantKeys f;
    for (const char* file : {"Setting.ini", "clrfont.ini"}) {  // behind two and three ids
        Defaults(file, f.defaults);
        Backup(file, f.backup);
        User(file, f.user);
    }
    int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, tree.Path("user").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    store->SyncUserFiles();
    std::map<std::string, int> renames = CountRenames(fd);
    close(fd);
    EXPECT_EQ(renames, (std::map<std::string, int>{{"Setting.ini", 1}, {"clrfont.ini", 1}}));
    EXPECT_EQ(UserFile("Setting.ini"), f.synced);
    EXPECT_EQ(UserFile("clrfont.ini"), f.synced);
}

TEST_F(SettingsTree, KilledDuringSyncLeavesTheUserFileWholeOrSynced)
{
    ManyRedundantKeys f;
    auto reset = [&] {
        Defaults("Trading.ini", f.defaults);
        Backup("Trading.ini", f.backup);
        User("Trading.ini", f.user);
    };
    auto runChild = [&](long killAfterUs) {
        pid_t child = fork();
        if (child == 0) {
            store->SyncUserFiles();
            _exit(0);
        }
        if (child > 0 && killAfterUs >= 0) {
            usleep(useconds_t(killAfterUs));
            kill(child, SIGKILL);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child;
    };
    // How long a whole synchronisation takes here.
    reset();
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    ASSERT_TRUE(runChild(-1));
    clock_gettime(CLOCK_MONOTONIC, &t1);
    ASSERT_EQ(UserFile("Trading.ini"), f.synced);
    long whole = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;

    // Kills land from the start to past the end of the work; each leaves the
    // user's copy as it was or fully synchronised, with the user's own values.
    for (int step = 0; step <= 12; ++step) {
        reset();
        ASSERT_TRUE(runChild(whole * step / 8));
        std::string now = UserFile("Trading.ini");
        EXPECT_TRUE(now == f.user || now == f.synced) << "killed at " << step << "/8: " << now.size() << " bytes";
    }
}

// A file found missing is remembered so, yet a write through the store, or
// a copy made behind its back, is read by the next look-up.
TEST_F(SettingsTree, AWriteAfterAMissingFileIsRead)
{
    EXPECT_EQ(store->GetInt(6, "UI", "Skin", 5), 5);
    EXPECT_EQ(store->GetString(6, "UI", "Name", "none"), "none");
    store->SetInt(6, "UI", "Skin", 3);
    store->SetString(6, "UI", "Name", "dark");
    EXPECT_EQ(store->GetInt(6, "UI", "Skin", 5), 3);
    EXPECT_EQ(store->GetString(6, "UI", "Name", "none"), "dark");
    EXPECT_EQ(store->GetInt(8, "Option", "Lots", 1), 1);
    Defaults("Trading.ini", "[Option]\r\nLots=4\r\n");
    EXPECT_EQ(store->GetInt(8, "Option", "Lots", 1), 4);
    store->SetInt(8, "Option", "Lots", 4);  // the default again: no user copy needed
    EXPECT_FALSE(Exists(tree.Path("user/Trading.ini")));
    EXPECT_EQ(store->GetInt(8, "Option", "Lots", 1), 4);
}
