#include "program_entry.h"

#include "alerts/error_report_dialog.h"
#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/packed_time.h"
#include "foundation/startup_env.h"
#include "mainwindow/mframe.h"
#include "network/net_messages.h"
#include "platform/windows/app.h"
#include "platform/windows/htmlview.h"
#include "platform/system/clock.h"
#include "platform/system/crash.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/msgbox.h"
#include "platform/system/process.h"
#include "platform/files/profile.h"
#include "platform/net/winsock.h"
#include "quotelists/drag_source.h"
#include "quotelists/msg_form.h"
#include "uitoolkit/skin_menu_hook.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#ifndef CL_VERSION_MAJOR
#define CL_VERSION_MAJOR 0
#define CL_VERSION_MINOR 0
#define CL_VERSION_BUILD 0
#endif

namespace {
constexpr uint64_t kLowDiskBytes = 52428800;  // 50 MB

int Fatal(const char* text)
{
    MessageBoxA(nullptr, text, "错误", MB_TOPMOST | MB_ICONERROR);
    return 0;
}

// An exception that reached the entry, shown as the application shows one.
void ShowException(const std::exception& e, const char* title)
{
    MessageBoxA(nullptr, e.what(), title, MB_OK | MB_ICONERROR);
}

std::string FileNameOf(const std::string& path)
{
    size_t cut = LastSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path)
{
    size_t cut = LastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Crash reports go to "dump" beside the program file, named after it.
void ArmCrashReports(const std::string& self)
{
    std::string name = FileNameOf(self);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    CrashReportSetup setup;
    setup.dumpFolder = FolderOf(self) + "\\dump";
    setup.baseName = name;
    setup.reporter = self;
    InstallCrashHandler(setup);
}
}  // namespace

bool ArmCrashReportsIfEnabled()
{
    std::string self = GetModuleFileNameA();
    if (self.empty() || ConfigureMgr::Instance()->GetInt(4, "Debug", "SaveCrashDump", 0) == 0) return false;
    // The report writer is present when its marker lies in the program folder.
    if (!FileExists((FolderOf(self) + "\\dbghelp.dll").c_str())) return false;
    ArmCrashReports(self);
    return true;
}

int ReadProgramVersion()
{
    ProgramVersion = uint32_t(CL_VERSION_MAJOR) * 10000000u + uint32_t(CL_VERSION_MINOR) * 10000u +
                     uint32_t(CL_VERSION_BUILD);
    return ProgramVersion != 0 ? 1 : 0;
}

void WarnLowDisk(const char* folder)
{
    uint64_t avail = 0;
    if (!GetDiskFreeSpaceExA(folder, &avail) || avail >= kLowDiskBytes) return;
    // The drive of a Windows path; on this system the first two characters
    // of the folder's full path likewise name where it lies.
    std::string full = folder;
    if (full.empty() || (full[0] != '/' && full[0] != '\\')) full = GetCurrentDirectoryA() + "/" + full;
    std::string text = full.substr(0, 2) + "盘剩余空间小于50M，可能无法正常运行。  ";
    MessageBoxA(nullptr, text.c_str(), "警告", MB_TOPMOST | MB_ICONWARNING);
}

void RemoveOldBrokerLogs()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    CTime64 today{short(now.wYear), uint8_t(now.wMonth), uint8_t(now.wDay)};
    for (const FindEntry& e : FindFiles(".\\ZORerazO2Z*.klg")) {
        if (e.isDirectory) continue;
        std::string upper = e.name;
        for (char& c : upper) c = char(std::toupper((unsigned char)c));
        size_t at = upper.find("ZORERAZO2Z");
        if (at == std::string::npos) continue;
        size_t from = at + 10, end = upper.find(".KLG", from);
        if (end == std::string::npos || end == from || end - from > 8) continue;
        std::string digits = upper.substr(from, end - from);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        long number = std::strtol(digits.c_str(), nullptr, 10);
        int y = int(number / 10000), m = int(number / 100 % 100), d = int(number % 100);
        // A name that holds no date is left alone.
        if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 4095) continue;
        CTime64 date{short(y), uint8_t(m), uint8_t(d)};
        for (int i = 0; i < 30; ++i) date.NextDay();
        if (date.value < today.value) DeleteFileA((".\\" + e.name).c_str());
    }
}

int ShowCrashReport(const char* reportFile)
{
    InitApplication(nullptr, nullptr);
    TGlobalErrRptDlg dialog(nullptr);
    dialog.Init();
    dialog.SetReportText(reportFile);
    dialog.ShowModal();
    return 0;
}

int WinMain(int argc, char** argv)
{
    // Start-up is one run of settings look-ups: each settings file checked
    // and each path resolved once, not at every look-up (a modal loop on the
    // way, such as the login window's, renews it at each turn).
    auto startUp = std::make_unique<ProfileBurst>();

    // 1. Crash reports.
    ArmCrashReportsIfEnabled();
    std::string self = GetModuleFileNameA();

    // 2, 3. The program folder is the working folder.
    if (self.empty() || FolderOf(self).empty()) return Fatal("安装路径太深，无法正常运行。  ");
    SetCurrentDirectoryA(FolderOf(self).c_str());

    // 4. The program folder is not written after installation (it may be
    // read-only): everything the program writes goes to the user folder.

    // 5. A pending update is copied into place by the file copier.
    if (GetPrivateProfileIntA("Update", "Result", 0, ".\\update\\update.ini") == 1 &&
        FileExists(".\\filecopy.exe")) {
        if (StartProgram(".\\filecopy.exe", {"-start:" + FileNameOf(self)})) return 0;
    }

    // The command line switches of the network clients ("/d", "/latency").
    SetNetCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));

    // 6. The socket layer.
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) return Fatal("网络初始化失败，无法运行。  ");

    // 7. Free space of the program folder and of the user folder.
    WarnLowDisk(".");
    WarnLowDisk(UserFolder);

    // 8. Old daily logs of the broker interface.
    RemoveOldBrokerLogs();

    // 9. The program's version.
    if (!ReadProgramVersion()) return Fatal("文件版本信息获取失败，无法运行 ");

    // 10. The drag source of the quote lists.
    if (!ReportViewDropSource) ReportViewDropSource = new CReportViewDropSource();

    // 11. The application, the main window and the error report; an
    // exception here is shown and the entry goes on to the loop.
    AnsiString title = "澄岚智析";
    TMFrame* frame = nullptr;
    try {
        InitApplication(&argc, argv);
        title = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", "澄岚智析");
        // The icon is optional: a missing or unreadable file changes nothing.
        if (FileExists(".\\vemoico.ico")) SetApplicationIcon(".\\vemoico.ico");
        InstallSkinMenuHook();
        // Every page view (the system message, the notices, web news) shows
        // the information server's pages itself, fetched by the HTTP client.
        SetHtmlViewFetcher([](const std::string& url, std::string* body) { return WebPageFetch(url, body); });
        Application->Title = title;
        // The login window shows first; the main window is made behind it.
        frame = TMFrame::CreateBehindLogin();
        // A login that ends the program has asked the window to close.
        if (!frame->QuitWithoutAsking) frame->Show();
        GlobalErrRptDlg = new TGlobalErrRptDlg(nullptr);
        SetCrashReporterReady(true);
    } catch (const std::exception& e) {
        ShowException(e, title.c_str());
    }

    startUp.reset();

    // 12. The message loop (none without a main window). With crash reports
    // on, an escaping exception must reach the crash handler, so the loop
    // then runs without a handler of its own.
    if (frame) {
        if (ConfigureMgr::Instance()->GetInt(4, "Debug", "SaveCrashDump", 0) != 0) {
            RunMessageLoop();
        } else {
            try {
                RunMessageLoop();
            } catch (const std::exception& e) {
                ShowException(e, title.c_str());
            }
        }
    }

    // 13. After the loop.
    bool restart = frame && frame->RestartRequested;
    SetCrashReporterReady(false);
    delete GlobalErrRptDlg;
    GlobalErrRptDlg = nullptr;
    delete frame;
    if (ReportViewDropSource) ReportViewDropSource->Release();
    ReportViewDropSource = nullptr;
    RemoveSkinMenuHook();

    // 14. The restart the server ordered.
    if (restart) RestartProgram({});
    return 0;
}
