// The server speed-test dialog ("服务器测速"): measures every listed server
// at once when it opens, selects the fastest and, on OK, keeps the times in
// the install Server.ini.
#pragma once
#include "network/server_settings.h"
#include "network/speed_test.h"

#include "vcl/vcl.h"

class TSrvSpdTestDlg : public TForm {
public:
    explicit TSrvSpdTestDlg(TComponent* owner);

    void SetSelected(int index) { selected = index; }
    int GetSelected() const { return selected; }

    ServerEntry servers[kMaxServers];
    int ServerCount() const { return ListBox1->Items->Count; }
    int Countdown() const { return countdown; }
    const ServerSpeedTest& Test() const { return test; }

    TListBox* ListBox1;
    TButton* XPButton2;  // "开始测速"
    TButton* XPButton1;  // "确定"
    TTimer* Timer1;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void XPButton2Click(TObject* sender);
    void Timer1Timer(TObject* sender);
    void WndProc(TMessage& message) override;

    // The OK button: "确定" and usable for n <= 0, else "确定(n)" and disabled.
    void ShowCountdown(int n);

private:
    void ReadSpeeds();
    void WriteSpeeds();
    void StartTest();
    void StopTest();
    void ShowItem(int i, bool testing);
    int Width() const { return ServerCount() > 5 ? 33 : 35; }

    ServerSpeedTest test;
    int countdown = 0;
    int selected = -1;
};

// The login window's speed test (the form of its ServerSpeedTestDialog hook):
// shows the dialog modally, with the modal flag set and `selected` selected;
// true when it closed with OK, *chosen then holding the server it selected.
// The dialog is centred on the screen and belongs to the application; the
// owner window is not needed for that.
bool ShowServerSpeedTest(HWND owner, int selected, int* chosen);
