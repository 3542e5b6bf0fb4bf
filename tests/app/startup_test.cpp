// Start-up and the program entry in a real program tree:
//   <root>/inst/bin (program folder), <root>/inst/cfg, user folders beside.
#include "app/program_entry.h"
#include "foundation/configure_mgr.h"
#include "foundation/ewnd.h"
#include "foundation/startup_env.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "platform/windows/app.h"
#include "platform/system/clock.h"
#include "platform/system/crash.h"
#include "platform/windows/msgbox.h"
#include "platform/system/process.h"
#include "platform/system/sysclock.h"
#include "platform/testing.h"
#include "platform/windows/winmsg.h"
#include "platform/net/winsock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
class ProgramTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(tree.Path("inst/bin"));
        fs::create_directories(tree.Path("inst/cfg"));
        WriteBytes(tree.Path("inst/cfg/vmpage0.ppg"), "page");
        // The shipped indicator library and its cipher key setting.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f, tree.Path(std::string("inst/cfg/") + f));
        SetModuleFileNameOverride((tree.Path("inst/bin/chenglan")).c_str());
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
        savedUser = UserFolder;
        // The user folder a started program has settled and made: what the
        // entry saves at its end goes there.
        fs::create_directories(tree.Path("inst/user"));
        SetUserFolder((tree.Path("inst/user") + "/").c_str());
        // The login window is not what these tests are about: it reports a login.
        LoginDialogRunner = [](int) { return 1; };
    }
    void TearDown() override
    {
        SetModuleFileNameOverride(nullptr);
        LoginDialogRunner = nullptr;
        testing_support::FailOnMessageBox();
        SetUserFolder(savedUser.c_str());
    }
    std::string Inst(const std::string& rel) { return tree.Path("inst/" + rel); }

    TempTree tree;
    std::vector<MessageBoxCall> boxes;
    std::string savedUser;
};

std::string Lp3Bytes(const char* path)
{
    std::string b(260, '\0');
    std::memcpy(b.data(), path, std::strlen(path));
    return b;
}

void FakeUtc(SYSTEMTIME* st) { *st = SYSTEMTIME{2026, 12, 1, 14, 23, 59, 30, 0}; }
void FakeLocal(SYSTEMTIME* st) { *st = SYSTEMTIME{2026, 12, 1, 14, 9, 0, 0, 0}; }
}  // namespace

TEST_F(ProgramTree, FreshTreeGetsDefaultUserFolderAndFiles)
{
    SetUtcTimeSource(FakeUtc);
    CurrentPackTime = 0;
    TUtilData startup;
    SetUtcTimeSource(nullptr);

    EXPECT_EQ(fs::current_path(), fs::path(Inst("bin")));
    EXPECT_STREQ(UserFolder, "..\\..\\VemoUser\\");
    EXPECT_TRUE(fs::is_directory(tree.Path("VemoUser")));
    EXPECT_EQ(ReadBytes(Inst("cfg/UserPath.ini")), "[Path]\r\nUserPath=..\\..\\VemoUser\\\r\n");
    std::string blocks = ReadBytes(tree.Path("VemoUser/blocks.ini"));
    EXPECT_EQ(blocks.size(), 37u);
    EXPECT_EQ(blocks, "[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n");
    EXPECT_EQ(ReadBytes(tree.Path("VemoUser/LP3.DAT")), Lp3Bytes("..\\cfg\\vmpage0.ppg"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CurrentPackTime, MakePackTime(2026, 12, 14, 23, 59));  // UTC, not local
    EXPECT_EQ(OnlineSrvMode, 3);
    EXPECT_EQ(BeginMinute, 1200);
    EXPECT_TRUE(ResortTrade);
}

TEST_F(ProgramTree, ProcessSwitchesComeEachFromItsOwnFile)
{
    // Each file also holds the other file's keys with other values: a switch
    // read from the wrong file shows.
    WriteBytes(Inst("cfg/NightTrade.ini"), "[Option]\r\nBeginMinute=1230\r\nResortTrade=0\r\nGrapPriceMode=7\r\n");
    WriteBytes(Inst("cfg/Trading.ini"), "[Option]\r\nGrapPriceMode=2\r\nBeginMinute=999\r\nResortTrade=1\r\n");
    TUtilData startup;
    EXPECT_EQ(BeginMinute, 1230);
    EXPECT_FALSE(ResortTrade);
    EXPECT_EQ(GrapPriceMode, 2);

    // Without the files the defaults come back.
    fs::remove(Inst("cfg/NightTrade.ini"));
    fs::remove(Inst("cfg/Trading.ini"));
    TUtilData::ReadProcessSwitches();
    EXPECT_EQ(BeginMinute, 1200);
    EXPECT_TRUE(ResortTrade);
    EXPECT_EQ(GrapPriceMode, 0);
}

TEST_F(ProgramTree, ConfiguredFoldersWritableAndNot)
{
    fs::current_path(Inst("bin"));
    std::string mine = tree.Path("profiles/Mine");
    std::string ini = "[Path]\r\nUserPath=" + mine + "\r\n";
    WriteBytes(Inst("cfg/UserPath.INI"), ini);
    TUtilData::SettleUserFolder();
    EXPECT_EQ(std::string(UserFolder), mine + "\\");
    EXPECT_TRUE(fs::is_directory(mine));
    EXPECT_EQ(ReadBytes(Inst("cfg/UserPath.INI")), ini);  // not rewritten

    // A folder that cannot be written (its parent is a file) falls back to its
    // namesake two levels above the program folder, written back.
    WriteBytes(tree.Path("blocker"), "x");
    WriteBytes(Inst("cfg/UserPath.INI"), "[Path]\r\nUserPath=" + tree.Path("blocker/Mine") + "\\\r\n");
    TUtilData::SettleUserFolder();
    EXPECT_STREQ(UserFolder, "..\\..\\Mine\\");
    EXPECT_TRUE(fs::is_directory(tree.Path("Mine")));
    EXPECT_EQ(ReadBytes(Inst("cfg/UserPath.INI")), "[Path]\r\nUserPath=..\\..\\Mine\\\r\n");
}

// scripts/run names a per-user folder outside the tree by its absolute path,
// with a closing '/': start-up uses it as written and makes the user's files
// there, not beside the tree.
TEST_F(ProgramTree, AnAbsoluteFolderOutsideTheTreeHoldsTheUsersFiles)
{
    std::string home = tree.Path("home/.local/share/chenglan/");
    std::string ini = "[Path]\r\nUserPath=" + home + "\r\nRunUserPath=" + home + "\r\n";
    WriteBytes(Inst("cfg/UserPath.INI"), ini);
    TUtilData startup;
    EXPECT_EQ(std::string(UserFolder), home);
    EXPECT_EQ(ReadBytes(Inst("cfg/UserPath.INI")), ini);  // not rewritten
    EXPECT_EQ(ReadBytes(home + "LP3.DAT"), Lp3Bytes("..\\cfg\\vmpage0.ppg"));
    EXPECT_EQ(ReadBytes(home + "blocks.ini").size(), 37u);
    EXPECT_FALSE(fs::exists(tree.Path("VemoUser")));
}

TEST_F(ProgramTree, DefaultUserFilesKeepWhatIsValid)
{
    fs::current_path(Inst("bin"));
    fs::create_directories(tree.Path("u"));
    SetUserFolder("..\\..\\u");
    WriteBytes(tree.Path("u/blocks.ini"), "[mine]\r\n");
    WriteBytes(Inst("cfg/other.ppg"), "p");
    WriteBytes(tree.Path("u/LP3.DAT"), Lp3Bytes("..\\cfg\\other.ppg"));
    TUtilData::CreateDefaultUserFiles();
    EXPECT_EQ(ReadBytes(tree.Path("u/blocks.ini")), "[mine]\r\n");
    EXPECT_EQ(ReadBytes(tree.Path("u/LP3.DAT")), Lp3Bytes("..\\cfg\\other.ppg"));

    fs::create_directories(Inst("cfg/folder.ppg"));  // a folder is no page
    for (std::string content : {std::string("..\\cfg\\gone.ppg"), std::string(), std::string(400, 'x'),
                                std::string("..\\cfg\\folder.ppg")}) {
        WriteBytes(tree.Path("u/LP3.DAT"), content);
        TUtilData::CreateDefaultUserFiles();
        EXPECT_EQ(ReadBytes(tree.Path("u/LP3.DAT")), Lp3Bytes("..\\cfg\\vmpage0.ppg")) << content.size();
    }
}

namespace {
// The real clock's zone switch, noted in order with the clock check's first
// look at the zone; the zone reads as unknown, so the check ends there.
class NotingClock : public SystemClock {
public:
    explicit NotingClock(SystemClock& real) : real(real) {}
    bool ZoneBias(LONG*) override
    {
        Note("bias");
        return false;
    }
    void UtcNow(SYSTEMTIME* out) override { real.UtcNow(out); }
    bool SetUtc(const SYSTEMTIME&) override { return false; }
    bool SwitchZone(const char* name) override
    {
        Note(std::string("switch ") + name);
        return real.SwitchZone(name);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }

private:
    void Note(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(e);
    }
    SystemClock& real;
    std::mutex m;
    std::vector<std::string> events;
};

// Local time less UTC in minutes, read through the clock functions.
int LocalMinusUtcMinutes()
{
    for (;;) {
        SYSTEMTIME u, l, again;
        GetSystemTime(&u);
        GetLocalTime(&l);
        GetSystemTime(&again);
        if (again.wMinute != u.wMinute) continue;
        tm a{}, b{};
        a.tm_year = u.wYear - 1900, a.tm_mon = u.wMonth - 1, a.tm_mday = u.wDay, a.tm_hour = u.wHour, a.tm_min = u.wMinute;
        b.tm_year = l.wYear - 1900, b.tm_mon = l.wMonth - 1, b.tm_mday = l.wDay, b.tm_hour = l.wHour, b.tm_min = l.wMinute;
        return int((::timegm(&b) - ::timegm(&a)) / 60);
    }
}
}  // namespace

TEST_F(ProgramTree, AnEarlierYesToChinaTimeIsAppliedBeforeTheClockCheckLooks)
{
    struct Case {
        const char* settings;  // the user's Setting.ini
        int offset;            // minutes east of UTC afterwards
    } cases[] = {
        {nullptr, 0},
        {"[ClockCheck]\r\nChinaZone=0\r\n", 0},
        {"[ClockCheck]\r\nChinaZone=1\r\n", 480},
    };
    ASSERT_TRUE(InitApplication(nullptr, nullptr));
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    SystemClock* previous = SetSystemClock(nullptr);
    for (const Case& c : cases) {
        ::setenv("TZ", "UTC0", 1);  // a machine in UTC
        ::tzset();
        fs::remove_all(tree.Path("VemoUser"));
        if (c.settings) {
            fs::create_directories(tree.Path("VemoUser"));
            WriteBytes(tree.Path("VemoUser/Setting.ini"), c.settings);
        }
        NotingClock clock(GetSystemClock());
        SetSystemClock(&clock);
        {
            TUtilData startup;
            EXPECT_EQ(LocalMinusUtcMinutes(), c.offset) << (c.settings ? c.settings : "no settings");
        }
        // The detached check has looked at the zone (and ended) before the
        // clock goes.
        ASSERT_TRUE(wintest::RunUntil(
            [](void* p) { return !static_cast<NotingClock*>(p)->Events().empty() &&
                                 static_cast<NotingClock*>(p)->Events().back() == "bias"; },
            &clock, 60000));
        std::vector<std::string> expected{"bias"};
        if (c.offset) expected.insert(expected.begin(), "switch China Standard Time");
        EXPECT_EQ(clock.Events(), expected);
        SetSystemClock(nullptr);
    }
    SetSystemClock(previous);
    if (oldTz) ::setenv("TZ", savedTz.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramTree, MissingDefaultPageGivesOneErrorBox)
{
    fs::current_path(Inst("bin"));
    TUtilData::CheckDefaultPage();
    EXPECT_TRUE(boxes.empty());
    fs::remove(Inst("cfg/vmpage0.ppg"));
    TUtilData::CheckDefaultPage();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "文件 Vmpage0.ppg 不存在，页面无法正常显示。  ");
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_TRUE(boxes[0].flags & MB_TOPMOST);
    fs::create_directories(Inst("cfg/vmpage0.ppg"));  // a folder in the page's place
    TUtilData::CheckDefaultPage();
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ProgramTree, AProgramFolderThatCannotBeWrittenStillStarts)
{
    // Nothing can be created where a folder stands: a start that tried to
    // write into the program folder would stop here with an error box.
    fs::create_directories(Inst("bin/___wt___.dat"));
    fs::create_directories(Inst("bin/update"));
    WriteBytes(Inst("bin/update/update.ini"), "[Update]\r\nResult=1\r\n");
    std::string out = Inst("bin/copier-args.txt");
    WriteBytes(Inst("bin/filecopy.exe"), "#!/bin/sh\necho \"$@\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    fs::permissions(Inst("bin/filecopy.exe"), fs::perms::owner_all);
    EXPECT_EQ(WinMain(0, nullptr), 0);
    EXPECT_TRUE(boxes.empty());
    for (int i = 0; i < 6000 && !Exists(out); ++i) usleep(10000);
    EXPECT_EQ(ReadBytes(out), "-start:chenglan\n");
}

TEST_F(ProgramTree, PendingUpdateStartsTheCopierAndReturns)
{
    fs::create_directories(Inst("bin/update"));
    WriteBytes(Inst("bin/update/update.ini"), "[Update]\r\nResult=1\r\n");
    std::string out = Inst("bin/copier-args.txt");
    WriteBytes(Inst("bin/filecopy.exe"), "#!/bin/sh\necho \"$@\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    fs::permissions(Inst("bin/filecopy.exe"), fs::perms::owner_all);
    EXPECT_EQ(WinMain(0, nullptr), 0);
    EXPECT_EQ(MFrame, nullptr);
    // The copier runs on its own: waited for however slowly it starts.
    for (int i = 0; i < 6000 && !Exists(out); ++i) usleep(10000);
    EXPECT_EQ(ReadBytes(out), "-start:chenglan\n");
    EXPECT_TRUE(boxes.empty());
}

namespace {
int g_topLevelCreated = 0;
std::string g_title;
LRESULT CountTopLevel(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (c->message == WM_SHOWWINDOW && GetParent(c->hwnd) == nullptr) {
        ++g_topLevelCreated;
        char title[64] = {};
        GetWindowTextA(c->hwnd, title, sizeof title);
        g_title = title;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TEST_F(ProgramTree, WithoutCopierTheProgramStartsNormally)
{
    fs::create_directories(Inst("bin/update"));
    WriteBytes(Inst("bin/update/update.ini"), "[Update]\r\nResult=1\r\n");
    wintest::Image icon;
    icon.width = icon.height = 16;
    icon.pixels.assign(256, 0xFFCC2020u);
    ASSERT_TRUE(wintest::SavePng(icon, Inst("bin/vemoico.ico")));
    InitApplication(nullptr, nullptr);
    EXPECT_FALSE(HasApplicationIcon());
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountTopLevel, nullptr, 0);
    PostQuitMessage(0);  // the loop ends as soon as it starts
    while (WSACleanup() == 0) {
    }  // the socket layer not started before the entry
    EXPECT_EQ(WinMain(0, nullptr), 0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(WSACleanup(), 0);  // the entry started it
    EXPECT_EQ(g_topLevelCreated, 1);  // the main window was shown
    EXPECT_EQ(g_title, "澄岚智析");
    EXPECT_EQ(MFrame, nullptr);       // and freed after the loop
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(ProgramVersion, 10000001u);
    EXPECT_TRUE(HasApplicationIcon());  // ".\vemoico.ico" became the icon
}

TEST_F(ProgramTree, UnreadableIconIsIgnored)
{
    WriteBytes(Inst("bin/vemoico.ico"), "not a picture");
    InitApplication(nullptr, nullptr);
    // The icon belongs to the process: another test may have set one.
    const bool before = HasApplicationIcon();
    PostQuitMessage(0);
    EXPECT_EQ(WinMain(0, nullptr), 0);
    EXPECT_EQ(HasApplicationIcon(), before);
    EXPECT_TRUE(boxes.empty());
}

namespace {
// A window whose handler fails on one message.
class FailingWindow : public EWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_USER + 77) throw std::runtime_error("handler failed");
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};
}  // namespace

TEST_F(ProgramTree, AnExceptionEscapingTheLoopIsShownAndTheEntryGoesOn)
{
    InitApplication(nullptr, nullptr);
    FailingWindow failing;
    ASSERT_TRUE(failing.Create(0, 0, 0, 0, 0, 0, nullptr));
    PostMessageA(failing.window, WM_USER + 77, 0, 0);  // ends the loop by an exception
    EXPECT_EQ(WinMain(0, nullptr), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "handler failed");
    EXPECT_EQ(boxes[0].caption, "澄岚智析");
    EXPECT_EQ(MFrame, nullptr);  // the entry went on past the loop
}

TEST_F(ProgramTree, OldBrokerLogsGoAfterThirtyDays)
{
    fs::current_path(Inst("bin"));
    SetLocalTimeSource(FakeLocal);  // 2026-12-14
    WriteBytes(Inst("bin/ZORerazO2Z20261114.klg"), "30 days");
    WriteBytes(Inst("bin/zorerazo2z20261113.KLG"), "31 days");
    WriteBytes(Inst("bin/ZORerazO2Z20261213.klg"), "yesterday");
    WriteBytes(Inst("bin/ZORerazO2Zabc.klg"), "no date");
    fs::create_directories(Inst("bin/ZORerazO2Z20200101.klg"));  // a folder stays
    RemoveOldBrokerLogs();
    SetLocalTimeSource(nullptr);
    EXPECT_TRUE(Exists(Inst("bin/ZORerazO2Z20261114.klg")));
    EXPECT_FALSE(Exists(Inst("bin/zorerazo2z20261113.KLG")));
    EXPECT_TRUE(Exists(Inst("bin/ZORerazO2Z20261213.klg")));
    EXPECT_TRUE(Exists(Inst("bin/ZORerazO2Zabc.klg")));
    EXPECT_TRUE(Exists(Inst("bin/ZORerazO2Z20200101.klg")));
}

TEST_F(ProgramTree, LowDiskWarnsPerFolder)
{
    fs::current_path(Inst("bin"));
    SetFreeSpaceQuery([](const char*, uint64_t* n) {
        *n = 40ull << 20;
        return true;
    });
    WarnLowDisk(".");
    WarnLowDisk(".");
    SetFreeSpaceQuery([](const char*, uint64_t* n) {
        *n = 50ull << 20;
        return true;
    });
    WarnLowDisk(".");
    SetFreeSpaceQuery(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].text, tree.Root().substr(0, 2) + "盘剩余空间小于50M，可能无法正常运行。  ");
}

namespace {
// Runs the crash path in a child: arm (or not), then a fault. Returns the
// child's wait status.
int CrashChild(const std::string& bin, bool marker)
{
    pid_t pid = fork();
    if (pid == 0) {
        SetModuleFileNameOverride((bin + "/chenglan").c_str());
        fs::current_path(bin);
        if (marker) WriteBytes(bin + "/dbghelp.dll", "");
        WriteBytes(bin + "/../cfg/Setting.ini", "[Debug]\r\nSaveCrashDump=1\r\n");
        ArmCrashReportsIfEnabled();
        raise(SIGILL);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}
}  // namespace

TEST_F(ProgramTree, ArmedCrashWritesTheReportAndExitsWithTheFaultsCode)
{
    SetUserFolder("..\\user");
    int status = CrashChild(Inst("bin"), true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), CrashExitCode(SIGILL));
    std::vector<std::string> dumps;
    for (const auto& e : fs::directory_iterator(Inst("bin/dump"))) dumps.push_back(e.path().filename().string());
    ASSERT_EQ(dumps.size(), 1u);
    // "chenglan_" and the local time as 14 digits.
    const std::string& dump = dumps[0];
    EXPECT_TRUE(dump.size() == 27 && dump.rfind("chenglan_", 0) == 0 && dump.substr(23) == ".dmp" &&
                std::all_of(dump.begin() + 9, dump.begin() + 23, [](char c) { return c >= '0' && c <= '9'; }))
        << dump;
    EXPECT_NE(ReadBytes(Inst("bin/dump/" + dumps[0])).find("fatal signal 4"), std::string::npos);
}

TEST_F(ProgramTree, UnarmedCrashWritesNothing)
{
    SetUserFolder("..\\user");
    int status = CrashChild(Inst("bin"), false);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(Exists(Inst("bin/dump")));
}
