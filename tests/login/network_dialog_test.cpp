// The server-list and proxy dialog on the offscreen platform: adding,
// changing and deleting servers through the real modal dialogs, the proxy
// controls' enabling rules, and what saving writes.
#include "test_support.h"

#include "foundation/user_folder.h"
#include "login/network_dialog.h"
#include "platform/windows/msgbox.h"
#include "platform/files/profile.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Runs fn from the message loop every few milliseconds until it returns
// true (so a step waits for the window it needs, however slow the machine).
class When {
public:
    explicit When(std::function<bool()> fn) : timer(nullptr), fn(std::move(fn))
    {
        timer.Interval = 10;
        // A step may run a modal loop of its own, inside which the timer
        // goes on firing: steps count themselves before they act.
        timer.OnTimer = [this](TObject*) {
            if (this->fn()) timer.Enabled = false;
        };
    }

private:
    TTimer timer;
    std::function<bool()> fn;
};

bool Showing(TForm* f) { return f && IsWindowVisible(f->Handle) && f->Modal(); }

std::string Get(const char* section, const char* key, const std::string& file)
{
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file.c_str());
    return buf;
}

void Click(TControl* c) { wintest::Click(c->Handle, 5, 5); }

class NetworkDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserFolder(tree.Path("user").c_str());
        WriteBytes(tree.Path("bin/Server.ini"),
                   "[RIGHT]\r\nsvraddr0=a.example\r\ncompany0=一站\r\nsvraddr1=b.example\r\ncompany1=二站\r\n"
                   "svraddr2=c.example\r\ncompany2=三站\r\nlogin2=acct.example\r\nloginport2=8000\r\nGC2=relay.example\r\n"
                   "GCPort2=443\r\nSpeed2=35\r\n");
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return answer;
        });
    }
    void TearDown() override { testing_support::FailOnMessageBox(); }

    TempTree tree;
    std::vector<std::string> boxes;
    int answer = IDYES;
};

TEST_F(NetworkDialog, AddingInFrontOfAnEntryInheritsItsServersAndSavingWritesTheList)
{
    auto* dlg = NewForm<TQuoteNetworkDlg>(Application);
    ASSERT_EQ(dlg->ServerCount(), 3);
    EXPECT_TRUE(dlg->XPCheckBox1->Visible);  // an entry has a relay server
    dlg->SetSelected(2);
    TForm_AddSrv* add = nullptr;
    dlg->makeAddServerDialog = [&](TComponent* owner) { return add = NewForm<TForm_AddSrv>(owner); };

    bool stayedOpen = false;
    int step = 0;
    When script([&] {
        if (step == 0 && Showing(dlg)) {
            ++step;
            Click(dlg->Button5);  // runs the entry dialog's own modal loop
        } else if (step == 1 && Showing(add)) {
            ++step;
            Click(add->Button1);  // no name yet: refused, the dialog stays
            stayedOpen = IsWindowVisible(add->Handle) != 0;
            add->Edit_Co->Text = "新站";
            add->Edit_IP->Text = "10.1.1.1";
            add->Edit1->Text = "70000";
            add->RadioButton2->Checked = true;
            Click(add->Button1);
        } else if (step == 2 && dlg->ServerCount() == 4) {
            ++step;
            Click(dlg->XPButton2);
        }
        return step == 3;
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes, std::vector<std::string>{"服务器名称不能为空。  "});

    ASSERT_EQ(dlg->ServerCount(), 4);
    EXPECT_EQ(std::string(dlg->ListBox1->Items->Strings(2).c_str()), "新站");
    const ServerEntry& added = dlg->servers[2];
    EXPECT_STREQ(added.svraddr, "10.1.1.1");
    EXPECT_EQ(added.svrport, kDefaultInfoPort);  // 70000 is no port
    EXPECT_EQ(added.Network, 2);
    EXPECT_STREQ(added.login, "acct.example");
    EXPECT_EQ(added.loginport, 8000);
    EXPECT_STREQ(added.GC, "relay.example");
    EXPECT_EQ(added.GCPort, 443);
    EXPECT_STREQ(dlg->servers[3].company, "三站");
    EXPECT_EQ(dlg->GetSelected(), 2);

    ServerEntry saved[kMaxServers];
    ASSERT_EQ(ReadServerList(saved), 4);
    EXPECT_STREQ(saved[2].company, "新站");
    EXPECT_STREQ(saved[3].svraddr, "c.example");
    EXPECT_EQ(Get("RIGHT", "Speed3", UserServerIni()), "35");  // the times follow their servers
    EXPECT_EQ(Get("RIGHT", "Speed2", UserServerIni()), "0");
    EXPECT_EQ(Get("ProxyServer", "UseProxy", UserServerIni()), "0");
    delete dlg;
}

TEST_F(NetworkDialog, ChangingAndDeletingServers)
{
    auto* dlg = NewForm<TQuoteNetworkDlg>(Application);
    TForm_AddSrv* edit = nullptr;
    dlg->makeAddServerDialog = [&](TComponent* owner) { return edit = NewForm<TForm_AddSrv>(owner); };
    dlg->ListBox1->ItemIndex = 1;
    std::string shownName, caption;
    When change([&] {
        if (!Showing(edit)) return false;
        shownName = edit->Edit_Co->Text.c_str();
        caption = edit->Caption.c_str();
        edit->Edit_Co->Text = "二站新";
        Click(edit->Button1);
        return true;
    });
    dlg->XPButton1Click(dlg->XPButton1);
    EXPECT_EQ(shownName, "二站");
    EXPECT_EQ(caption, "修改服务器");
    EXPECT_STREQ(dlg->servers[1].company, "二站新");
    EXPECT_EQ(std::string(dlg->ListBox1->Items->Strings(1).c_str()), "二站新");

    answer = IDNO;
    dlg->ListBox1->ItemIndex = 2;
    dlg->N3Click(dlg->Button7);
    EXPECT_EQ(dlg->ServerCount(), 3);
    answer = IDYES;
    dlg->N3Click(dlg->Button7);
    ASSERT_EQ(dlg->ServerCount(), 2);
    EXPECT_EQ(dlg->ListBox1->ItemIndex, 0);  // index 2 is gone
    EXPECT_EQ(boxes, (std::vector<std::string>{"删除选中的服务器？  ", "删除选中的服务器？  "}));
    EXPECT_EQ(dlg->servers[2].svraddr[0], '\0');
    delete dlg;
}

TEST_F(NetworkDialog, ProxyControlsAndSaving)
{
    const std::string user = UserServerIni();
    WriteBytes(tree.Path("user/Server.ini"), "[ProxyServer]\r\nUseProxy=2\r\nAddress=proxy.lan\r\nPort=1081\r\n"
                                             "CertUser=1\r\nUserName=pu\r\n");
    WriteUserPassword("ProxyServer", "pp");
    auto* dlg = NewForm<TQuoteNetworkDlg>(Application);
    EXPECT_TRUE(dlg->CheckBox3->Checked);
    EXPECT_TRUE(dlg->XPRadioButton4->Checked);
    EXPECT_FALSE(dlg->CheckBox2->Checked);  // SOCKS 4 has no user name
    EXPECT_FALSE(dlg->CheckBox2->Enabled);
    EXPECT_FALSE(dlg->Edit_Proxy_user->Enabled);
    EXPECT_EQ(std::string(dlg->Edit_proxy_port->Text.c_str()), "1081");
    EXPECT_EQ(std::string(dlg->Edit_Proxy_Pass->Text.c_str()), "pp");

    // The toolkit's radio buttons take a click as the stock ones do: the
    // clicked one checks, its siblings uncheck, the handler runs.
    dlg->Show();
    Click(dlg->XPRadioButton3);  // SOCKS 5
    EXPECT_TRUE(dlg->XPRadioButton3->Checked);
    EXPECT_FALSE(dlg->XPRadioButton4->Checked);
    EXPECT_FALSE(dlg->XPRadioButton2->Checked);
    EXPECT_TRUE(dlg->CheckBox2->Enabled);
    dlg->CheckBox2->Checked = true;
    EXPECT_TRUE(dlg->Edit_Proxy_user->Enabled);
    dlg->Edit_Proxy_Pass->Text = "new-pass";
    dlg->XPButton2Click(dlg->XPButton2);
    EXPECT_EQ(Get("ProxyServer", "UseProxy", user), "1");
    EXPECT_EQ(Get("ProxyServer", "CertUser", user), "1");
    EXPECT_EQ(ReadUserPassword("ProxyServer"), "new-pass");
    EXPECT_EQ(testing_support::ReadBytes(tree.Path("user/Server.ini")).find("new-pass"), std::string::npos);

    // With the proxy off only UseProxy changes.
    dlg->CheckBox3->Checked = false;
    EXPECT_FALSE(dlg->Edit_proxy_add->Enabled);
    dlg->Edit_proxy_add->Text = "ignored";
    dlg->XPButton2Click(dlg->XPButton2);
    EXPECT_EQ(Get("ProxyServer", "UseProxy", user), "0");
    EXPECT_EQ(Get("ProxyServer", "Address", user), "proxy.lan");
    EXPECT_EQ(ReadUserPassword("ProxyServer"), "new-pass");
    delete dlg;
}

}  // namespace
