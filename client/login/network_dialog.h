// The server-list and proxy dialog ("网络设置") and the dialog that enters one
// server ("新增服务器" / "修改服务器").
#pragma once
#include "network/server_settings.h"
#include "network/speed_test.h"

#include "foundation/modal_flags.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/vcl.h"

class TForm_AddSrv : public TForm {
public:
    explicit TForm_AddSrv(TComponent* owner);

    TEdit* Edit_Co;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TEdit* Edit_IP;
    TEdit* Edit1;
    TButton* Button1;
    TButton* Button2;

    void Button1Click(TObject* sender);
};

class TQuoteNetworkDlg : public TForm {
public:
    explicit TQuoteNetworkDlg(TComponent* owner);

    void SetSelected(int index) { selected = index; }
    int GetSelected() const { return selected; }

    // The server table (32 entries) and its number of servers (list items).
    ServerEntry servers[kMaxServers];
    int ServerCount() const { return ListBox1->Items->Count; }

    TGroupBox* GroupBox1;
    TListBox* ListBox1;
    TButton* Button5;
    TXPButton* XPButton1;
    TButton* Button7;
    TXPButton* XPButton4;
    TGroupBox* GroupBox2;
    TCheckBox* CheckBox3;
    TXPCheckBox* XPCheckBox1;
    TXPRadioButton* XPRadioButton2;  // HTTP
    TXPRadioButton* XPRadioButton3;  // SOCKS 5
    TXPRadioButton* XPRadioButton4;  // SOCKS 4
    TEdit* Edit_proxy_add;
    TEdit* Edit_proxy_port;
    TCheckBox* CheckBox2;
    TEdit* Edit_Proxy_user;
    TEdit* Edit_Proxy_Pass;
    TXPButton* XPButton2;
    TXPButton* XPButton3;
    TTimer* Timer1;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void N2Click(TObject* sender);
    void XPButton1Click(TObject* sender);
    void N3Click(TObject* sender);
    void XPButton4Click(TObject* sender);
    void CheckBox2Click(TObject* sender);
    void CheckBox3Click(TObject* sender);
    void XPRadioButton4Click(TObject* sender);
    void XPButton2Click(TObject* sender);
    void Timer1Timer(TObject* sender);
    // The speed test's results (WM_USER+1708).
    void WndProc(TMessage& message) override;
    const ServerSpeedTest& Test() const { return test; }

    // Makes the server entry dialog; tests replace it to answer it.
    std::function<TForm_AddSrv*(TComponent* owner)> makeAddServerDialog;

private:
    bool ShowAddServer(TForm_AddSrv* dialog);
    void StartTest();
    void StopTest();
    void ShowItem(int i, bool testing);
    int selected = -1;
    ServerSpeedTest test;
};
