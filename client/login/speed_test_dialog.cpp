/*
 * Times the stored servers as soon as the dialog is shown and hands back the index of the selected
 * one. XPButton2Click starts the test, result messages update single lines and may move the
 * selection, and StopTest ends it after the last result, at the end of the countdown or on
 * closing. While the countdown runs the OK button is locked, and the speeds are saved only if the
 * dialog ends with OK.
 */
#include "speed_test_dialog.h"

#include "network_dialog.h"
#include "vcl/make_control.h"

#include "platform/files/profile.h"

#include <cstdio>

namespace {

void RedLabel(TWinControl* parent, int x, int y, int w, const char* text)
{
    auto* l = new TLabel(parent);
    l->Parent = parent;
    l->SetBounds(x, y, w, 14);
    l->Font->Color = clRed;
    l->Caption = text;
}

}  // namespace

TSrvSpdTestDlg::TSrvSpdTestDlg(TComponent* owner) : TForm(owner)
{
    Name = "SrvSpdTestDlg";
    Caption = "服务器测速";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 361;
    ClientHeight = 309;
    Font->Name = "宋体";
    Font->Height = -12;

    ListBox1 = MakeControl<TListBox>(this, "ListBox1", 8, 8, 345, 196);
    ListBox1->ItemHeight = 12;
    // Adjoining labels form one sentence: the first ends at 8 + 50 = 58, where the second begins,
    // and that one ends at 58 + 14 = 72.
    RedLabel(this, 8, 214, 50, "测试需要");
    RedLabel(this, 58, 214, 14, "８");
    RedLabel(this, 72, 214, 285, "秒钟左右，系统会自动选择最优的行情服务器！");
    RedLabel(this, 8, 232, 345, "用户也可以通过登录界面中的“配置”按钮随时进行自动优选或");
    RedLabel(this, 8, 250, 345, "者手动选择。");
    XPButton2 = MakeControl<TButton>(this, "XPButton2", 150, 274, 95, 25, "开始测速");
    XPButton1 = MakeControl<TButton>(this, "XPButton1", 258, 274, 95, 25, "确定");
    XPButton1->Default = true;
    XPButton1->ModalResult = mrOk;
    Timer1 = new TTimer(this);
    Timer1->Enabled = false;
    Timer1->Interval = 1000;

    OnCreate = Handler(this, &TSrvSpdTestDlg::FormCreate);
    OnShow = Handler(this, &TSrvSpdTestDlg::FormShow);
    OnClose = Handler(this, &TSrvSpdTestDlg::FormClose);
    XPButton2->OnClick = Handler(this, &TSrvSpdTestDlg::XPButton2Click);
    Timer1->OnTimer = Handler(this, &TSrvSpdTestDlg::Timer1Timer);
}

// The lines have to exist before ReadSpeeds, whose ShowItem calls replace them.
void TSrvSpdTestDlg::FormCreate(TObject*)
{
    const int count = ReadServerList(servers);
    for (int i = 0; i < count; ++i) ListBox1->Items->Add(servers[i].company);
    ReadSpeeds();
}

void TSrvSpdTestDlg::ShowItem(int i, bool testing)
{
    ListBox1->Items->Strings(i, SpeedTestItemText(servers[i].company, servers[i].speed, testing, Width()).c_str());
}

void TSrvSpdTestDlg::ReadSpeeds()
{
    ReadServerSpeeds(servers, ServerCount());
    for (int i = 0; i < ServerCount(); ++i) ShowItem(i, false);
}

void TSrvSpdTestDlg::WriteSpeeds()
{
    // Entries without a result (-1) keep what the file holds.
    WriteServerSpeeds(servers, ServerCount());
}

// Shows the seconds left on the OK button and locks it; at zero or below the button is usable
// again.
void TSrvSpdTestDlg::ShowCountdown(int n)
{
    if (n <= 0) {
        XPButton1->Caption = "确定";
        XPButton1->Enabled = true;
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "确定(%d)", n);
    XPButton1->Caption = text;
    XPButton1->Enabled = false;
}

void TSrvSpdTestDlg::StartTest()
{
    countdown = int(GetPrivateProfileIntA("SpeedTest", "TestTimeout", 16, kInstallServerIni));
    ShowCountdown(countdown);
    const int count = ServerCount();
    test.Start(Handle, servers, count, ListBox1->ItemIndex);
    for (int i = 0; i < count; ++i) ShowItem(i, true);
    if (count > 0)
        Timer1->Enabled = true;
    else
        StopTest();  // nothing to wait for: the OK button is usable at once
}

// Also runs before a test starts and on closing, so it resets both buttons whatever their state.
void TSrvSpdTestDlg::StopTest()
{
    Timer1->Enabled = false;
    test.Stop();
    countdown = 0;
    ShowCountdown(0);
    XPButton2->Enabled = true;
}

void TSrvSpdTestDlg::XPButton2Click(TObject*)
{
    StopTest();
    // Results of the last test still to come would be taken for the new one.
    if (test.Outstanding() > 0) return;
    StartTest();
    if (test.Running()) XPButton2->Enabled = false;
}

// Ticks once a second: from 16 it shows 15 down to 1, and the sixteenth tick ends the test.
void TSrvSpdTestDlg::Timer1Timer(TObject*)
{
    --countdown;
    if (countdown > 0)
        ShowCountdown(countdown);
    else
        StopTest();
}

void TSrvSpdTestDlg::FormShow(TObject*)
{
    // Set before the test starts, because StartTest passes the selected index on. An index outside
    // the list becomes -1, no selection.
    ListBox1->ItemIndex = selected >= 0 && selected < ServerCount() ? selected : -1;
    XPButton2Click(XPButton2);
}

void TSrvSpdTestDlg::FormClose(TObject*, TCloseAction&)
{
    StopTest();
    selected = ListBox1->ItemIndex;
    if (ModalResult == mrOk) WriteSpeeds();
}

void TSrvSpdTestDlg::WndProc(TMessage& m)
{
    if (m.Msg == kSpeedResultMessage) {
        const int i = int(m.LParam);
        // Comes before ShowItem, which reads the speed from the table, and outside the range
        // check, which protects only the list access.
        const bool best = test.OnResult(int(intptr_t(m.WParam)), i);
        if (i >= 0 && i < ServerCount()) {
            ShowItem(i, false);
            if (best) ListBox1->ItemIndex = i;
        }
        if (test.Outstanding() == 0) StopTest();
    }
    TForm::WndProc(m);
}

// Returns true only after OK; otherwise chosen is left untouched, and it may be null. The inner
// block ends the modal scope before the dialog is read and deleted.
bool ShowServerSpeedTest(HWND, int selected, int* chosen)
{
    auto* dialog = NewForm<TSrvSpdTestDlg>(Application);
    dialog->SetSelected(selected);
    TModalResult r;
    {
        ModalDialogScope modal;
        r = dialog->ShowModal();
    }
    if (r == mrOk && chosen) *chosen = dialog->GetSelected();
    delete dialog;
    return r == mrOk;
}
