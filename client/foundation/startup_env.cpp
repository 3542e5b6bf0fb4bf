/*
 * Prepares the process at start-up and holds the process-wide values this leaves behind. The
 * TUtilData constructor runs the steps in a fixed order: the working folder comes first because
 * the later paths are relative to it, then the user folder, whose settings and files the following
 * steps use. The steps share their results through globals such as UserFolder and CurrentPackTime,
 * and the destructor shuts the settings manager down.
 */
#include "startup_env.h"

#include "clock_check.h"
#include "configure_mgr.h"
#include "display_settings.h"
#include "file_helpers.h"
#include "platform/system/clock.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/msgbox.h"
#include "platform/system/process.h"
#include "platform/files/profile.h"
#include "platform/net/winsock.h"

#include <cstring>
#include <string>

PACKTIME CurrentPackTime = 0;
// These four starting values equal the defaults in ReadProcessSwitches, so a missing key changes
// nothing; 1200 minutes is 20:00.
int32_t OnlineSrvMode = 3;
int32_t GrapPriceMode = 0;
bool ResortTrade = true;
int32_t BeginMinute = 1200;
uint32_t ProgramVersion = 0;

namespace {
const char kUserPathIni[] = "..\\CFG\\UserPath.INI";
const char kUserPathIniWrite[] = "..\\cfg\\UserPath.ini";
const char kDefaultUserFolder[] = "..\\..\\VemoUser\\";
const char kDefaultPage[] = "..\\cfg\\vmpage0.ppg";
const char kBlocksContent[] = "[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n";

// Tests by really creating a file, which is deleted again. The folder must end with a separator,
// since the probe's name is simply appended.
bool CanWriteInto(const std::string& folder)
{
    std::string probe = folder + "___wt___.dat";
    int h = CreateFileA(probe.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (h < 0) return false;
    CloseHandle(h);
    DeleteFileA(probe.c_str());
    return true;
}
}  // namespace

// Seconds are dropped, and the value stands still until the next call.
void UpdateCurrentPackTime()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    CurrentPackTime = MakePackTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

void TUtilData::SetWorkingFolderToProgramFolder()
{
    std::string self = GetModuleFileNameA();
    size_t cut = LastSeparator(self);
    if (self.empty() || cut == std::string::npos) return;
    // A separator at position 0 is the root itself, so one character is kept instead of an empty
    // path.
    SetCurrentDirectoryA(self.substr(0, cut == 0 ? 1 : cut).c_str());
}

void TUtilData::SettleUserFolder()
{
    char configured[259] = {};
    GetPrivateProfileStringA("Path", "UserPath", "", configured, sizeof configured, kUserPathIni);
    // With no folder configured, the default is used and written back, so the next start finds it.
    if (!configured[0]) {
        SetUserFolder(kDefaultUserFolder);
        MakeDirs(UserFolder);
        WritePrivateProfileStringA("Path", "UserPath", UserFolder, kUserPathIniWrite);
        return;
    }
    SetUserFolder(configured);
    MakeDirs(UserFolder);
    if (CanWriteInto(UserFolder)) return;

    // Not writable: the folder of the same name two levels above the program.
    std::string folder = UserFolder;
    while (EndsWithSeparator(folder)) folder.pop_back();
    // Trailing separators are gone by now, so the last part is the folder's name: "D:\Data\Mine\"
    // leads to "..\..\Mine\".
    size_t cut = LastSeparator(folder);
    std::string name = cut == std::string::npos ? std::string() : folder.substr(cut + 1);
    std::string fallback = "..\\..\\" + name;
    // An empty name adds no second backslash, as the fallback already ends with one.
    if (!name.empty()) fallback += "\\";
    SetUserFolder(fallback.c_str());
    MakeDirs(UserFolder);
    WritePrivateProfileStringA("Path", "UserPath", UserFolder, kUserPathIniWrite);
}

void TUtilData::CreateDefaultUserFiles()
{
    std::string blocks = std::string(UserFolder) + "blocks.ini";
    // An existing file is never touched, as it may hold the user's own blocks.
    if (!FileExists(blocks.c_str())) {
        int32_t h = FileOpen(blocks.c_str(), "wb");
        if (h > 0) {
            // The - 1 keeps the string's terminating zero out of the file.
            FileWrite(h, kBlocksContent, 1, sizeof kBlocksContent - 1);
            FileTruncate(h, int32_t(sizeof kBlocksContent - 1));
            FileClose(h);
        }
    }

    std::string lp3 = std::string(UserFolder) + "LP3.DAT";
    // Zeroed first, so a missing or short file leaves an empty or terminated path.
    char page[260] = {};
    int32_t h = FileOpen(lp3.c_str(), "rb");
    if (h > 0) {
        FileRead(h, page, 1, sizeof page);
        FileClose(h);
    }
    page[sizeof page - 1] = 0;  // a path filling all 260 bytes has no terminator
    // The stored page is kept only while its file exists; otherwise the record is rewritten with
    // the default page.
    if (page[0] && FileExists(page)) return;
    char fresh[260] = {};
    std::memcpy(fresh, kDefaultPage, sizeof kDefaultPage);
    h = FileOpen(lp3.c_str(), "wb");
    if (h > 0) {
        // All 260 bytes are written, the path followed by zeros, which matches the size read
        // above.
        FileWrite(h, fresh, 1, sizeof fresh);
        FileTruncate(h, int32_t(sizeof fresh));
        FileClose(h);
    }
}

// Only warns; start-up goes on without the page.
void TUtilData::CheckDefaultPage()
{
    if (!FileExists(kDefaultPage))
        MessageBoxA(nullptr, "文件 Vmpage0.ppg 不存在，页面无法正常显示。  ", "错误", MB_TOPMOST | MB_ICONERROR);
}

void TUtilData::ReadProcessSwitches()
{
    OnlineSrvMode = ConfigureMgr::Instance()->GetInt(7, "Parameter", "OnlineSrvMode", 3);
    GrapPriceMode = int32_t(GetPrivateProfileIntA("Option", "GrapPriceMode", 0, "..\\cfg\\Trading.ini"));
    ResortTrade = GetPrivateProfileIntA("Option", "ResortTrade", 1, "..\\cfg\\NightTrade.ini") != 0;
    BeginMinute = int32_t(GetPrivateProfileIntA("Option", "BeginMinute", 1200, "..\\cfg\\NightTrade.ini"));
}

TUtilData::TUtilData()
{
    SetWorkingFolderToProgramFolder();
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);  // a failure only ends the clock check
    // The user's settings say whether the program runs in China time; that
    // is settled before anything reads the clock, the clock check included.
    SettleUserFolder();
    ApplySavedTimeZone();
    StartClockCheckThread();  // detached: nothing waits for it
    // The settings manager must be ready before ReadProcessSwitches asks it for OnlineSrvMode.
    ConfigureMgr::Instance()->Init();
    ConfigureMgr::Instance()->SyncUserFiles();
    CreateDefaultUserFiles();
    CheckDefaultPage();
    UpdateCurrentPackTime();
    LoadLastTheme();
    ReadProcessSwitches();
}

TUtilData::~TUtilData()
{
    ConfigureMgr::Instance()->Shutdown();
    FreeBarScratchBuffer();
}
