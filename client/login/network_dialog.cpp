/*
 * Lets the user edit the quote server list, time the servers and set the proxy, and saves on OK.
 * The entry dialog only collects and checks one server's text; the network dialog owns the table
 * and copies the fields in. The list box and the servers array run in parallel, index for index,
 * and the number of list items is the number of servers, so both must change together. A speed
 * test posts its results to the window, where they update single lines until the last result, the
 * timer or the user ends it.
 */
#include "network_dialog.h"

#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>


namespace {

void Label(TWinControl* parent, int x, int y, const char* text)
{
    auto* l = new TLabel(parent);
    l->Parent = parent;
    l->SetBounds(x, y, 200, 14);
    l->Caption = text;
}

// Copies at most size - 1 bytes and terminates the field, so size must be at least 1: with size
// 32, a text of 40 bytes is cut to 31.
void CopyField(char* dst, size_t size, const AnsiString& s)
{
    size_t n = std::min(size_t(s.Length()), size - 1);
    std::memcpy(dst, s.c_str(), n);
    dst[n] = '\0';
}

std::string ReadUser(const char* key, const char* def)
{
    char buf[256] = {};
    GetPrivateProfileStringA("ProxyServer", key, def, buf, sizeof buf, UserServerIni().c_str());
    return buf;
}

// Runs a dialog modally with the program's modal flag set.
TModalResult RunModal(TForm* form)
{
    ModalDialogScope modal;
    TModalResult r = form->ShowModal();
    return r;
}

}  // namespace

TForm_AddSrv::TForm_AddSrv(TComponent* owner) : TForm(owner)
{
    Name = "Form_AddSrv";
    Caption = "新增服务器";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 252;
    ClientHeight = 224;
    Font->Name = "宋体";
    Font->Height = -12;

    Label(this, 12, 10, "服务器名称 ( 如: 电信主站 ):");
    Edit_Co = MakeControl<TEdit>(this, "Edit_Co", 12, 28, 226, 21);
    Edit_Co->MaxLength = 31;
    Label(this, 12, 58, "网络类型:");
    RadioButton1 = MakeControl<TRadioButton>(this, "RadioButton1", 80, 56, 60, 18, "电信");
    RadioButton2 = MakeControl<TRadioButton>(this, "RadioButton2", 150, 56, 60, 18, "网通");
    RadioButton1->Checked = true;
    Label(this, 12, 84, "服务器地址:");
    Edit_IP = MakeControl<TEdit>(this, "Edit_IP", 12, 102, 226, 21);
    Edit_IP->MaxLength = 253;
    Label(this, 12, 132, "服务器端口:");
    Edit1 = MakeControl<TEdit>(this, "Edit1", 12, 150, 100, 21);
    Edit1->MaxLength = 5;
    Edit1->Text = "13792";
    Button1 = MakeControl<TButton>(this, "Button1", 60, 188, 75, 25, "确定");
    Button1->Default = true;
    // Gets a handler and no ModalResult, because the input has to pass Button1Click before the
    // dialog may close.
    Button1->OnClick = Handler(this, &TForm_AddSrv::Button1Click);
    Button2 = MakeControl<TButton>(this, "Button2", 150, 188, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
}

// Accepts the entry only when name and address are filled in, and reports the first one missing.
// The port isn't checked here: the network dialog runs its text through ParsePortText.
void TForm_AddSrv::Button1Click(TObject*)
{
    const char* missing = nullptr;
    if (Edit_Co->Text.IsEmpty())
        missing = "服务器名称不能为空。  ";
    else if (Edit_IP->Text.IsEmpty())
        missing = "服务器地址不能为空。  ";
    if (missing) {
        MessageBoxA(Handle, missing, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        ModalResult = mrNone;
        return;
    }
    ModalResult = mrOk;
}

TQuoteNetworkDlg::TQuoteNetworkDlg(TComponent* owner) : TForm(owner)
{
    Name = "QuoteNetworkDlg";
    Caption = "网络设置";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 537;
    ClientHeight = 223;
    Font->Name = "宋体";
    Font->Height = -12;

    GroupBox1 = MakeControl<TGroupBox>(this, "GroupBox1", 8, 6, 250, 176, " 行情服务器 ");
    ListBox1 = MakeControl<TListBox>(GroupBox1, "ListBox1", 10, 20, 160, 146);
    ListBox1->ItemHeight = 12;
    Button5 = MakeControl<TButton>(GroupBox1, "Button5", 178, 20, 62, 24, "添加");
    XPButton1 = MakeControl<TXPButton>(GroupBox1, "XPButton1", 178, 52, 62, 24, "修改");
    Button7 = MakeControl<TButton>(GroupBox1, "Button7", 178, 84, 62, 24, "删除");
    XPButton4 = MakeControl<TXPButton>(GroupBox1, "XPButton4", 178, 116, 62, 24, "测速");

    GroupBox2 = MakeControl<TGroupBox>(this, "GroupBox2", 266, 6, 263, 176, " 代理服务器 ");
    CheckBox3 = MakeControl<TCheckBox>(GroupBox2, "CheckBox3", 10, 18, 120, 18, "使用代理服务器");
    XPCheckBox1 = MakeControl<TXPCheckBox>(GroupBox2, "XPCheckBox1", 140, 18, 110, 18, "使用绿色通道");
    // Hidden until FormCreate finds a server entry with a non-empty GC field.
    XPCheckBox1->Visible = false;
    XPRadioButton2 = MakeControl<TXPRadioButton>(GroupBox2, "XPRadioButton2", 10, 40, 60, 18, "HTTP");
    XPRadioButton3 = MakeControl<TXPRadioButton>(GroupBox2, "XPRadioButton3", 80, 40, 70, 18, "SOCKS 5");
    XPRadioButton4 = MakeControl<TXPRadioButton>(GroupBox2, "XPRadioButton4", 160, 40, 70, 18, "SOCKS 4");
    Label(GroupBox2, 10, 66, "地址:");
    Edit_proxy_add = MakeControl<TEdit>(GroupBox2, "Edit_proxy_add", 50, 62, 120, 21);
    Edit_proxy_add->MaxLength = 253;
    Label(GroupBox2, 176, 66, "端口:");
    Edit_proxy_port = MakeControl<TEdit>(GroupBox2, "Edit_proxy_port", 210, 62, 44, 21);
    Edit_proxy_port->MaxLength = 5;
    Edit_proxy_port->Text = "1080";
    CheckBox2 = MakeControl<TCheckBox>(GroupBox2, "CheckBox2", 10, 90, 140, 18, "代理需要身份验证");
    Label(GroupBox2, 10, 116, "用户:");
    Edit_Proxy_user = MakeControl<TEdit>(GroupBox2, "Edit_Proxy_user", 50, 112, 120, 21);
    Edit_Proxy_user->MaxLength = 32;
    Label(GroupBox2, 10, 144, "密码:");
    Edit_Proxy_Pass = MakeControl<TEdit>(GroupBox2, "Edit_Proxy_Pass", 50, 140, 120, 21);
    Edit_Proxy_Pass->MaxLength = 32;
    Edit_Proxy_Pass->PasswordChar = '*';

    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 360, 190, 75, 25, "确定");
    XPButton2->Default = true;
    XPButton3 = MakeControl<TXPButton>(this, "XPButton3", 446, 190, 75, 25, "取消");
    XPButton3->Cancel = true;
    XPButton3->ModalResult = mrCancel;
    Timer1 = new TTimer(this);
    Timer1->Enabled = false;

    OnCreate = Handler(this, &TQuoteNetworkDlg::FormCreate);
    OnShow = Handler(this, &TQuoteNetworkDlg::FormShow);
    OnClose = Handler(this, &TQuoteNetworkDlg::FormClose);
    Button5->OnClick = Handler(this, &TQuoteNetworkDlg::N2Click);
    XPButton1->OnClick = Handler(this, &TQuoteNetworkDlg::XPButton1Click);
    Button7->OnClick = Handler(this, &TQuoteNetworkDlg::N3Click);
    XPButton4->OnClick = Handler(this, &TQuoteNetworkDlg::XPButton4Click);
    CheckBox2->OnClick = Handler(this, &TQuoteNetworkDlg::CheckBox2Click);
    CheckBox3->OnClick = Handler(this, &TQuoteNetworkDlg::CheckBox3Click);
    XPRadioButton2->OnClick = Handler(this, &TQuoteNetworkDlg::XPRadioButton4Click);
    XPRadioButton3->OnClick = Handler(this, &TQuoteNetworkDlg::XPRadioButton4Click);
    XPRadioButton4->OnClick = Handler(this, &TQuoteNetworkDlg::XPRadioButton4Click);
    XPButton2->OnClick = Handler(this, &TQuoteNetworkDlg::XPButton2Click);
    Timer1->OnTimer = Handler(this, &TQuoteNetworkDlg::Timer1Timer);
    makeAddServerDialog = [](TComponent* o) { return NewForm<TForm_AddSrv>(o); };
}

// Loads servers, speeds and proxy settings into the controls. The list is filled with bare names
// first, because ServerCount counts its items and ShowItem needs both that count and an existing
// line to replace.
void TQuoteNetworkDlg::FormCreate(TObject*)
{
    // The setting is in seconds and the timer wants milliseconds: the default of 16 gives 16000.
    Timer1->Interval = UINT(GetPrivateProfileIntA("SpeedTest", "TestTimeout", 16, kInstallServerIni)) * 1000;
    int count = ReadServerList(servers);
    bool relay = false;
    for (int i = 0; i < count; ++i) {
        ListBox1->Items->Add(servers[i].company);
        relay = relay || servers[i].GC[0] != '\0';
    }
    XPCheckBox1->Visible = relay;
    ReadServerSpeeds(servers, count);
    for (int i = 0; i < count; ++i) ShowItem(i, false);

    const std::string user = UserServerIni();
    Edit_proxy_add->Text = ReadUser("Address", "").c_str();
    Edit_Proxy_user->Text = ReadUser("UserName", "").c_str();
    Edit_Proxy_Pass->Text = ReadUserPassword("ProxyServer").c_str();
    Edit_proxy_port->Text = std::to_string(GetPrivateProfileIntA("ProxyServer", "Port", kDefaultProxyPort, user.c_str())).c_str();
    CheckBox2->Checked = GetPrivateProfileIntA("ProxyServer", "CertUser", 1, user.c_str()) != 0;

    CheckBox2->Enabled = false;
    Edit_proxy_add->Enabled = false;
    Edit_proxy_port->Enabled = false;
    Edit_Proxy_user->Enabled = false;
    Edit_Proxy_Pass->Enabled = false;
    const int useProxy = int(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, user.c_str()));
    CheckBox3->Checked = useProxy != 0;
    CheckBox3Click(CheckBox3);
    // Overrides the HTTP default that CheckBox3Click may just have chosen. 1 is SOCKS 5, 2 is
    // SOCKS 4 and any other non-zero value is HTTP, matching the 1, 2 and 3 that XPButton2Click
    // writes.
    if (useProxy == 1)
        XPRadioButton3->Checked = true;
    else if (useProxy == 2)
        XPRadioButton4->Checked = true;
    else if (useProxy != 0)
        XPRadioButton2->Checked = true;
    XPCheckBox1->Checked = GetPrivateProfileIntA("ProxyServer", "DuvodOre", 0, user.c_str()) != 0;
}

void TQuoteNetworkDlg::FormShow(TObject*)
{
    // SetSelected has to be called before the dialog is shown. An index outside the list, such as
    // the initial -1, is ignored.
    if (selected >= 0 && selected < ServerCount()) ListBox1->ItemIndex = selected;
}

// Keeps the selection even after a cancel, but saves the measured speeds only after OK, when
// XPButton2Click has already written the server list.
void TQuoteNetworkDlg::FormClose(TObject*, TCloseAction&)
{
    StopTest();
    selected = ListBox1->ItemIndex;
    if (ModalResult == mrOk) WriteServerSpeeds(servers, ServerCount());
}

void TQuoteNetworkDlg::CheckBox3Click(TObject*)
{
    const bool on = CheckBox3->Checked;
    CheckBox2->Enabled = on;
    Edit_proxy_add->Enabled = on;
    Edit_proxy_port->Enabled = on;
    XPRadioButton2->Enabled = on;
    XPRadioButton3->Enabled = on;
    XPRadioButton4->Enabled = on;
    Edit_Proxy_user->Enabled = CheckBox2->Checked;
    Edit_Proxy_Pass->Enabled = CheckBox2->Checked;
    if (on && !XPRadioButton2->Checked && !XPRadioButton3->Checked && !XPRadioButton4->Checked)
        XPRadioButton2->Checked = true;
    // Needed last, because user and password were enabled above by CheckBox2 alone. With the proxy
    // off and CheckBox2 ticked both fields would be open; this call disables them again.
    XPRadioButton4Click(XPRadioButton4);
}

// Settles which login controls are usable. SOCKS 4 has no password login, so CheckBox2 is cleared
// and disabled for it; the tick isn't restored when the user changes back to another type.
void TQuoteNetworkDlg::XPRadioButton4Click(TObject*)
{
    if (XPRadioButton4->Checked && CheckBox2->Checked) CheckBox2->Checked = false;
    const bool auth = CheckBox3->Checked && !XPRadioButton4->Checked;
    CheckBox2->Enabled = auth;
    Edit_Proxy_user->Enabled = auth && CheckBox2->Checked;
    Edit_Proxy_Pass->Enabled = auth && CheckBox2->Checked;
}

// Can go by its own tick alone, because XPRadioButton4Click keeps the box disabled whenever a
// login isn't possible.
void TQuoteNetworkDlg::CheckBox2Click(TObject*)
{
    Edit_Proxy_user->Enabled = CheckBox2->Checked;
    Edit_Proxy_Pass->Enabled = CheckBox2->Checked;
}

// The caller still owns the dialog afterwards and has to read its fields before deleting it.
bool TQuoteNetworkDlg::ShowAddServer(TForm_AddSrv* dialog) { return RunModal(dialog) == mrOk; }

// Inserts a new server before the selected one, or at the top with no selection. With a full table
// the click does nothing.
void TQuoteNetworkDlg::N2Click(TObject*)
{
    const int count = ServerCount();
    if (count >= kMaxServers) return;
    int p = ListBox1->ItemIndex;
    if (p < 0) p = 0;
    TForm_AddSrv* dialog = makeAddServerDialog(this);
    if (!ShowAddServer(dialog)) {
        delete dialog;
        return;
    }
    ListBox1->Items->Insert(p, dialog->Edit_Co->Text);
    // Works from the end down so that no entry is overwritten before it is copied. With 3 servers
    // and p = 1, entry 2 goes to 3 and entry 1 to 2; slot 1 keeps its old contents, so the new
    // server inherits whatever isn't set below. The slot that drops out at the end holds no
    // server, since count is below kMaxServers.
    for (int i = kMaxServers - 1; i > p; --i) servers[i] = servers[i - 1];
    ServerEntry& e = servers[p];
    if (p >= count) e = ServerEntry{};  // beyond the last entry there is nothing to inherit
    CopyField(e.company, sizeof e.company, dialog->Edit_Co->Text);
    CopyField(e.svraddr, sizeof e.svraddr, dialog->Edit_IP->Text);
    e.svrport = ParsePortText(dialog->Edit1->Text.c_str(), kDefaultInfoPort);
    e.Network = dialog->RadioButton1->Checked ? 1 : 2;
    // The speed copied along belongs to the neighbouring server.
    e.speed = 0;
    delete dialog;
    ListBox1->ItemIndex = p;
}

// Edits the selected entry in place; fields the dialog doesn't offer, such as GC, keep their
// values. The line shows the bare name until ShowItem formats it again.
void TQuoteNetworkDlg::XPButton1Click(TObject*)
{
    const int i = ListBox1->ItemIndex;
    if (i < 0 || i >= ServerCount()) return;
    ServerEntry& e = servers[i];
    TForm_AddSrv* dialog = makeAddServerDialog(this);
    dialog->Caption = "修改服务器";
    dialog->Edit_Co->Text = e.company;
    dialog->Edit_IP->Text = e.svraddr;
    dialog->Edit1->Text = std::to_string(e.svrport).c_str();
    if (e.Network == 2) dialog->RadioButton2->Checked = true;
    if (ShowAddServer(dialog)) {
        ListBox1->Items->Strings(i, dialog->Edit_Co->Text);
        CopyField(e.company, sizeof e.company, dialog->Edit_Co->Text);
        CopyField(e.svraddr, sizeof e.svraddr, dialog->Edit_IP->Text);
        e.svrport = ParsePortText(dialog->Edit1->Text.c_str(), kDefaultInfoPort);
        e.Network = dialog->RadioButton1->Checked ? 1 : 2;
    }
    delete dialog;
}

void TQuoteNetworkDlg::N3Click(TObject*)
{
    const int i = ListBox1->ItemIndex;
    const int count = ServerCount();
    if (i < 0 || i >= count) return;
    if (MessageBoxA(Handle, "删除选中的服务器？  ", "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    // Closes the gap over the whole table; the last slot is then cleared, as it would otherwise
    // remain a second copy of the one before it.
    for (int k = i; k < kMaxServers - 1; ++k) servers[k] = servers[k + 1];
    servers[kMaxServers - 1] = ServerEntry{};
    ListBox1->Items->Delete(i);
    // The server that moved up takes the selection. With 3 servers, deleting index 1 selects 1
    // again, while deleting index 2 leaves nothing below it and selects 0.
    if (ServerCount() > 0) ListBox1->ItemIndex = i < ServerCount() ? i : 0;
}

// Rebuilds an existing line from the table. The width depends on the number of servers, 26 for
// five and 24 for six, so the list should be complete before lines are formatted.
void TQuoteNetworkDlg::ShowItem(int i, bool testing)
{
    const int width = ServerCount() > 5 ? 24 : 26;
    ListBox1->Items->Strings(i, NetworkItemText(servers[i].company, servers[i].speed, testing, width).c_str());
}

// Marks the lines as under test and starts the time limit. With an empty list no result would
// arrive to end the test, so it is stopped at once.
void TQuoteNetworkDlg::StartTest()
{
    const int count = ServerCount();
    test.Start(Handle, servers, count, ListBox1->ItemIndex);
    for (int i = 0; i < count; ++i) ShowItem(i, true);
    if (count > 0)
        Timer1->Enabled = true;
    else
        StopTest();
}

// The common end for button, timer, last result and closing. It is also called with no test
// running and must stay harmless then.
void TQuoteNetworkDlg::StopTest()
{
    Timer1->Enabled = false;
    test.Stop();
    XPButton4->Caption = "测速";
}

// Starts or stops: the first press finds nothing to stop and goes on to StartTest, while a press
// during a test ends it and returns as long as results are outstanding.
void TQuoteNetworkDlg::XPButton4Click(TObject*)
{
    StopTest();
    // As "停止": the stopped threads' results are still to come, and a new
    // test waits for them.
    if (test.Outstanding() > 0) return;
    StartTest();
    if (test.Running()) XPButton4->Caption = "停止";
}

// The first tick is the time limit; StopTest switches the timer off, so there is no second one.
void TQuoteNetworkDlg::Timer1Timer(TObject*) { StopTest(); }

void TQuoteNetworkDlg::WndProc(TMessage& m)
{
    if (m.Msg == kSpeedResultMessage) {
        const int i = int(m.LParam);
        // The cast through intptr_t keeps a negative value negative. OnResult comes before the
        // range check, so a result whose line was deleted meanwhile still reaches the test.
        const bool best = test.OnResult(int(intptr_t(m.WParam)), i);
        if (i >= 0 && i < ServerCount()) {
            ShowItem(i, false);
            if (best) ListBox1->ItemIndex = i;
        }
        if (test.Outstanding() == 0) StopTest();
    }
    TForm::WndProc(m);
}

// Saves the list and the proxy settings, then sets mrOk, upon which FormClose adds the speeds.
// With the proxy off, address, port and login are not written, so the file keeps them for the next
// time.
void TQuoteNetworkDlg::XPButton2Click(TObject*)
{
    WriteServerList(servers, ServerCount());
    const std::string user = UserServerIni();
    const char* f = user.c_str();
    WritePrivateProfileStringA("ProxyServer", "DuvodOre", XPCheckBox1->Checked ? "1" : "0", f);
    if (CheckBox3->Checked) {
        const char* mode = XPRadioButton3->Checked ? "1" : XPRadioButton4->Checked ? "2" : "3";
        WritePrivateProfileStringA("ProxyServer", "UseProxy", mode, f);
        // Limits each stored text to 127 bytes.
        auto cut = [](const AnsiString& s) { return std::string(s.c_str()).substr(0, 127); };
        WritePrivateProfileStringA("ProxyServer", "Address", cut(Edit_proxy_add->Text).c_str(), f);
        WritePrivateProfileStringA("ProxyServer", "UserName", cut(Edit_Proxy_user->Text).c_str(), f);
        WriteUserPassword("ProxyServer", cut(Edit_Proxy_Pass->Text));
        const uint16_t port = ParsePortText(Edit_proxy_port->Text.c_str(), kDefaultProxyPort);
        WritePrivateProfileStringA("ProxyServer", "Port", std::to_string(port).c_str(), f);
        WritePrivateProfileStringA("ProxyServer", "CertUser", CheckBox2->Checked ? "1" : "0", f);
    } else {
        WritePrivateProfileStringA("ProxyServer", "UseProxy", "0", f);
    }
    ModalResult = mrOk;
}
