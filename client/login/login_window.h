// The login window ("连接至服务器"): server choice, user name and password,
// the progress of the login thread as one status line, automatic moves to
// the next server by measured speed, and offline browsing. Modal results:
// 1 logged in, 2 quit, 3 offline browsing (start-up only).
#pragma once
#include "account_check.h"
#include "network/server_settings.h"

#include "platform/windows/winmsg.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xpimgedit.h"
#include "vcl/vcl.h"

#include <deque>
#include <functional>
#include <string>

class LoginThread;

// Progress and outcome of a login, posted to the login window. A text in
// wParam is allocated with new char[] by the sender and freed here.
constexpr UINT WM_LOGIN_FAILED = WM_USER + 1701;        // wParam text or 0, lParam code
constexpr UINT WM_LOGIN_MARKET = WM_USER + 1702;        // wParam market count, lParam market index
constexpr UINT WM_LOGIN_DONE = WM_USER + 1703;
constexpr UINT WM_LOGIN_VERSION = WM_USER + 1706;       // wParam 0 checking, 1 update, 2 updater failed
constexpr UINT WM_LOGIN_ACCEPTED = WM_USER + 1709;      // the information server accepted the login
constexpr UINT WM_LOGIN_CLOSE_CLIENTS = WM_USER + 1710;
constexpr UINT WM_LOGIN_NEXT_SERVER = WM_USER + 1711;
constexpr UINT WM_LOGIN_DATA_CENTRES = WM_USER + 1712;  // wParam 0 reload, 1 option data

// Set by whoever may switch servers again after "最后一台服务器": a new
// retry cycle starts at the next switch.
extern bool RebuildRetryOnSwitch;

// The server speed-test dialog, shown modally by the speed-test button with
// the selected index; true when it closed with OK, *chosen then holding the
// server it picked (ShowServerSpeedTest; tests put another in). Unset: the
// button does nothing.
extern std::function<bool(HWND owner, int selected, int* chosen)> ServerSpeedTestDialog;
// The web-news probe each login start runs on a detached thread of its own
// (WebNewsProbe; tests put another routine in).
extern int (*LoginNewsProbe)();
// Chooses the information-text (F10) server for the network line of the
// server a login starts with (installed by the main window; unset: none).
extern int (*LoginSelectF10Server)(int network);

// The list text of a server: name, then the measured time and its grade in a
// column of 27 (25 when more than 5 servers are listed) bytes.
std::string FormatServerItem(const char* name, int timeMs, bool manyServers);
// The text of a configuration step of WM_USER+1707.
std::string ConfigStepText(int step);
// Calendar days from a yyyymmdd date to today (yyyymmdd): 0 when the date
// is not earlier, -1 when it is no valid date.
int DaysSince(int yyyymmdd, int today);

class TClientRight : public TForm {
public:
    // mode 0: start-up; 1: connecting again from the running program.
    TClientRight(TComponent* owner, int mode);
    ~TClientRight() override;

    TImage* Image2;
    TPanel* Panel2;
    TLabel* Label6;
    TXPListBox* ListBox1;
    TLabel* LabelTest;
    TLabel* LabelOption;
    TLabel* LabelOffline;
    TLabel* LabelQuit;
    TLabel* Label1;
    TLabel* Label2;
    TXPImgEdit* Edit1;
    TXPImgEdit* Edit2;
    TXPCheckBox* CheckBox1;
    TXPCheckBox* CheckBox4;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TXPButton* XPButton3;
    TXPButton* XPButton4;
    TXPButton* XPButton5;
    TTimer* Timer1;
    TTimer* Timer2;
    TTimer* Timer3;
    TImageList* ImageList1;
    TImageList* ImageList2;
    TImageList* ImageList3;
    TImageList* ImageList4;
    TImageList* ImageList5;
    TImageList* ImageList6;

    // Handlers.
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void Button1Click(TObject* sender);
    void Edit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void ListBox1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void Edit1Enter(TObject*) {}
    void Edit1Exit(TObject*) {}
    void CheckBox1Click(TObject* sender);
    void CheckBox4Click(TObject* sender);
    void Label1Click(TObject* sender);
    void Label2Click(TObject* sender);
    void Button4Click(TObject* sender);
    void XPButton3Click(TObject* sender);
    void Button5Click(TObject* sender);
    void LabelTestClick(TObject* sender);
    void LabelOptionClick(TObject* sender);
    void LabelOfflineClick(TObject* sender);
    void LabelQuitClick(TObject* sender);
    void XPButton4Click(TObject* sender);
    void Image2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void Timer1Timer(TObject* sender);
    void Timer2Timer(TObject* sender);
    void Timer3Timer(TObject* sender);

    void WndProc(TMessage& message) override;

    void LoadSkin();
    void SelectServer(int index);
    void ReadSpeeds();
    void SetStatus(const std::string& text);
    void EnableControls(bool on);
    void BuildRetryQueue(int chosen);
    void ResetTriedCounts();
    int NextRetryServer();
    // The servers listed (at most 32, up to the first without address or name).
    int ServerCount() const;

    // The window's own state.
    ServerEntry servers[kMaxServers];
    bool remember = false;
    char userName[32] = {};
    char password[32] = {};
    int chosenIndex = 0;
    std::string statusText;
    int dotCount = 0;
    std::deque<int> retryQueue;
    LoginThread* loginThread = nullptr;
    const uint8_t mode;
    // The window's handle as the login thread posts to it (taken on the
    // user-interface thread before the thread starts).
    HWND threadTarget = nullptr;
    BIVerifyAccountProc verifyAccount = nullptr;

private:
    void FillServerList();
    void StartLogin(bool byUser);
    void NextServer();
    void GiveUp();
    void StopLoginThread();
    void DrawFrame();
    // Runs a dialog of this window modally with the program's modal flag set.
    TModalResult RunModal(TForm* form);
};
