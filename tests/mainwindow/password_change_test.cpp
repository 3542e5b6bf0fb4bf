// "修改密码(&P)" through its three ways: the stand-in account library
// straight to the account server, the library's request caught on the
// loopback relay and forwarded through tinyproxy, and the information
// server's own request when no library is loaded; with the answers'
// texts, the missing export, no connection and an answer that never ends.
#include "later.h"
#include "frame_fixture.h"

#include "login/account_check.h"
#include "login/change_diag.h"
#include "network/server_settings.h"
#include "platform/system/library.h"

#include <filesystem>

using namespace frame_fixture;
namespace fs = std::filesystem;

namespace {


std::string Digest(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    return hex;
}

// The line is 60 bytes long, and that length also tells the scripted servers how much to read
// before they answer.
const std::string kRequestLine = "BIModifyAccountPW|alice|" + Digest("pa55word") + "|" + Digest("n3wpass") + "|8\n";

class PasswordChange : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        // Limits the relay's wait to three seconds, so a case in which no complete answer comes
        // ends soon.
        AccountRelayTimeoutMs = 3000;
    }
    void TearDown() override
    {
        // The library is released before the base class takes down the tree its file was copied
        // into.
        UnbindAccountLibrary();
        SetLibraryFolder("");
        Frame::TearDown();
    }
    void StartLoggedIn()
    {
        Start();
        // Fills in the credentials a login would leave behind, without connecting. The first test
        // shows that they alone are not enough to change a password.
        std::strcpy(frame->QuoteUser, "alice");
        std::strcpy(frame->QuotePassword, "pa55word");
    }
    // Copies the library under the name the program looks for and binds it. A failed ASSERT leaves
    // just this helper, so the calling test would go on.
    void InstallLibrary(const std::string& from = STANDIN_ACCOUNT_LIB)
    {
        fs::copy_file(from, tree.Path("bin/RODivazodIde.so"), fs::copy_options::overwrite_existing);
        SetLibraryFolder(tree.Path("bin"));
        BindAccountLibrary();
        ASSERT_NE(GetModuleHandleA(".\\RODivazodIde.dll"), nullptr);
    }
    void AccountServerAt(int port)
    {
        WritePrivateProfileStringA("Server", "LoginServer", "127.0.0.1", ".\\SERVER.INI");
        WritePrivateProfileStringA("Server", "LoginPort", std::to_string(port).c_str(), ".\\SERVER.INI");
    }
    // Runs the command, the dialog answered with the old and new password.
    void Change(bool ok = true)
    {
        Later act([&] {
            auto* dialog = dynamic_cast<TChangeDiag*>(frame->FindComponent("ChangeDiag"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(std::string(AnsiString(dialog->Edit1->Text)), "alice");
            dialog->Edit2->Text = "pa55word";
            dialog->Edit3->Text = "n3wpass";
            dialog->Edit4->Text = "n3wpass";
            wintest::Click((ok ? dialog->Button1 : dialog->Button2)->GetHandle(), 5, 5);
        });
        boxes.clear();
        frame->N73Click(frame->N73);
    }
};

}  // namespace

TEST_F(PasswordChange, WithoutAConnectionTheUserIsToldToLogInFirst)
{
    StartLoggedIn();
    frame->N73Click(frame->N73);
    EXPECT_EQ(boxes, std::vector<std::string>{"提示|登录成功后才能修改密码。  "});
}

TEST_F(PasswordChange, WithoutTheLibraryTheInformationServerGetsTheRequest)
{
    StartLoggedIn();
    ConnectBoth();
    // Counting from here and expecting exactly one more request afterwards also proves that the
    // cancelled dialog sent nothing.
    const size_t before = server->Received(30).size();
    Change(false);  // cancelled: nothing is sent
    Change();
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(Until([&] { return server->Received(30).size() == before + 1; }));
    // Leaves time for a second, unwanted request to arrive before the count is checked again.
    wintest::RunFor(30);
    EXPECT_EQ(server->Received(30).size(), before + 1);
    // The new password sits at byte 28 of the request's body (the server's
    // log masks its letters).
    const std::string hex = server->Received(30).back();
    // Two hex digits stand for one byte and ten bytes come before the body, so the field starts at
    // digit 2 * 38 = 76. Its 16 digits are 8 bytes: the seven masked characters and the closing
    // zero.
    EXPECT_EQ(hex.substr(2 * (10 + 28), 16), netpeers::Hex(std::string("*******\0", 8)));
}

TEST_F(PasswordChange, DirectlyTheLibraryAsksTheAccountServerAndItsAnswerIsShown)
{
    StartLoggedIn();
    Connect();
    InstallLibrary();
    // The number between the bars decides: -1 shows the text as a failure, 0 shows the fixed
    // success message and ignores the text, and 2 shows success with the text.
    struct Case {
        const char* reply;
        const char* box;
    } cases[] = {
        {"x|-1|bad\n", "修改密码失败|bad"},
        {"x|0|whatever it says\n", "提示|修改密码成功，下次登录请使用新密码。  "},
        {"x|2|mind the expiry\n", "修改密码成功|mind the expiry"},
    };
    for (const Case& c : cases) {
        // A new server takes a new port, so it has to be running before its port is written to the
        // settings.
        netpeers::ScriptedProxy server({{int(kRequestLine.size()), "", 0}, {0, c.reply, 0}}, 0);
        AccountServerAt(server.Port());
        Change();
        EXPECT_EQ(server.Received(), kRequestLine);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.reply;
    }
}

TEST_F(PasswordChange, ThroughAProxyTheCaughtLineIsForwardedAndTheAnswerDecides)
{
    netpeers::Tinyproxy proxy(tree.Root(), "", "");
    ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start";
    StartLoggedIn();
    Connect();
    InstallLibrary();
    const std::string user = UserServerIni();
    WritePrivateProfileStringA("ProxyServer", "UseProxy", "3", user.c_str());
    WritePrivateProfileStringA("ProxyServer", "Address", "127.0.0.1", user.c_str());
    WritePrivateProfileStringA("ProxyServer", "Port", std::to_string(proxy.Port()).c_str(), user.c_str());
    struct Case {
        std::string reply;
        std::string box;
    } cases[] = {
        {"x|-1|bad\n", "修改密码失败|bad"},
        {"x| 0 |ignored\n", "提示|修改密码成功，下次登录请使用新密码。  "},
        {"x|5|the line feed ends the line\n", "修改密码成功|the line feed ends the line"},
        // 512 bytes and no line feed: the buffer never overflows.
        {std::string(512, 'r'), "错误|网络初始化失败(9)，无法修改密码。  "},
    };
    for (const Case& c : cases) {
        netpeers::ScriptedProxy server({{int(kRequestLine.size()), "", 0}, {0, c.reply, 0}}, 0);
        AccountServerAt(server.Port());
        Change();
        EXPECT_EQ(server.Received(), kRequestLine) << "the library's line, forwarded unchanged";
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.reply.substr(0, 20);
    }
    // Nobody listens where the line should go.
    AccountServerAt(netpeers::FreePort());
    Change();
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|网络初始化失败(7)，无法修改密码。  "});
}

TEST_F(PasswordChange, ALibraryWithoutTheEntryIsNamedWrong)
{
    StartLoggedIn();
    Connect();
    // A real library that loads but lacks the expected export, so the bind succeeds and the
    // failure appears when the command looks for its entry.
    InstallLibrary("/usr/lib/x86_64-linux-gnu/libz.so.1");
    Change();
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|RODivazodIde.dll 不正确，无法修改密码。  "});
}
