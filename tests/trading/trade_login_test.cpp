// The trading-system login page over the stand-in trading and trade-log
// libraries (real libraries in a temporary program tree, their journal read
// back): the checks before Initialize, what reaches it, its refusals, the
// saved accounts, lock and unlock with the soft keypad, the confirm button's
// walk and its abort of order scripts, and the password kept nowhere.
#include "panel_frame.h"
#include "test_support.h"

#include "foundation/user_folder.h"
#include "network/logger_binding.h"
#include "network/service_rights.h"
#include "platform/files/profile.h"
#include "platform/system/library.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Text(const AnsiString& s) { return s.c_str(); }

// Library calls the walk makes, answered by the case and journalled.
std::vector<std::string> calls;
// What the fakes below return. SetUp zeroes all three, so a query is accepted unless a case sets a
// number of its own, such as the 9 that ends up in the refusal text.
int brokerNoticeResult = 0, settlementResult = 0, confirmResult = 0;
int BrokerNotice()
{
    calls.push_back("QueryBrokerNotice");
    return brokerNoticeResult;
}
// Journals its arguments too, so a case can check them: an empty date with kind 1 and login 1 is
// recorded as "QuerySettlementInfo(,1,1)". The date must not be null, since a std::string is built
// from it.
int Settlement(const char* date, int kind, int login)
{
    calls.push_back("QuerySettlementInfo(" + std::string(date) + "," + std::to_string(kind) + "," +
                    std::to_string(login) + ")");
    return settlementResult;
}
int Confirm()
{
    calls.push_back("SettlementInfoConfirm");
    return confirmResult;
}
// Takes the place of the library's Initialize to return a number that has no text of its own. It
// writes nothing to the journal, so InitializeLines does not count it.
int InitializeFive(void*, unsigned, int, const char*, const char*, const char*, const char*) { return 5; }

// The script queue is reduced to a count: a case sets it above zero to have something to abort,
// and a count back at zero shows that ClearScriptQueue ran.
struct Scripts : TradeAutoOrders {
    int queued = 0;
    bool ScriptQueueEmpty() override { return queued == 0; }
    void ClearScriptQueue() override { queued = 0; }
    void ClearConditionOrders() override {}
    bool AnyAutoOrder() override { return false; }
};

// The trading events reach the test's window: their data goes back to the
// library as the dispatcher would give it back.
WNDPROC formProc = nullptr;
// Installed over the form's own window procedure in SetUp. The trading event ends here and never
// reaches the form, so a case moves the page along itself with SetTradeState; every other message
// is passed on to formProc.
LRESULT FreeingProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_USER + 1542) {
        // The library frees only what it handed out; values are refused.
        if (l && TraderDll.TraderDllFree) TraderDll.TraderDllFree(reinterpret_cast<void*>(l));
        return 0;
    }
    return CallWindowProcA(formProc, h, msg, w, l);
}

// Gives each test its own program tree, user folder, bound library and panel. Much of what the
// tests touch is global (TraderDll, LoggerDll, ServiceFlags, TradeBook, TradeSettings, the message
// box answerer), so whatever SetUp or a test changes there has to be put back in TearDown, or it
// leaks into the next test.
class Login : public ::testing::Test {
public:
    void SetUp() override
    {
        saved = UserFolder;
        // Both binding tables start out null, so a pointer found set further on was bound during
        // this setup and is not left over from an earlier test.
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        // Only the first element spells out std::pair; the element type of the list is deduced
        // from it and the other braces are converted to it.
        for (auto [from, to] : {std::pair{STANDIN_TRADER, "BrokerTrader.so"}, {STANDIN_KERNEL, "KwKernel.so"},
                                {STANDIN_BROKER_SIDE, "ZORerazO2Z.so"}, {STANDIN_LOGGER_V1, "vmlogger.so"}})
            fs::copy_file(from, tree.Path("bin/") + to);
        // No exchange listens: the calls are journalled, and the login
        // itself goes no further than Initialize.
        WriteBytes(tree.Path("bin/BrokerTrader.ini"),
                   "[Exchange]\nAddress=127.0.0.1\nPort=1\n[Journal]\nFile=" + tree.Path("journal.txt") + "\n");
        // Both folders must point into the tree before the panel is made and its settings are
        // loaded, because the libraries and Consign.ini are looked for there.
        SetLibraryFolder(tree.Path("bin"));
        SetUserFolder((tree.Path("user") + "/").c_str());
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        calls.clear();
        brokerNoticeResult = settlementResult = confirmResult = 0;
        // Each box is recorded as "caption|text" and answered with the value `answer` holds at
        // that moment, so a test can change its reply between two clicks.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
        frame = std::make_unique<PanelFrame>();
        // The window must exist before it can be subclassed. The procedure that was there is kept
        // in formProc, which FreeingProc needs for all the messages it does not handle itself.
        formProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(frame->form->GetHandle(), GWLP_WNDPROC,
                                                                reinterpret_cast<LONG_PTR>(FreeingProc)));
        P().LoadTradeSettings(0);
        ASSERT_TRUE(TradingLibraryBound());
        frame->Drain();
    }
    void TearDown() override
    {
        // The installed object is a local of the test body and is already destroyed when TearDown
        // runs, so the pointer to it is dropped before anything else happens.
        InstallTradeAutoOrders(nullptr);
        // Finalize comes first, then the events still queued are collected, and only after that do
        // the window and the bindings go: the loop needs both the form's handle and TraderDllFree.
        if (TraderDll.Finalize) TraderDll.Finalize();
        MSG m;
        // PeekMessage takes the event off the queue without dispatching it, so FreeingProc does
        // not see it and its data has to be given back here.
        while (PeekMessageA(&m, frame->form->GetHandle(), WM_USER + 1542, WM_USER + 1542, PM_REMOVE))
            if (m.lParam && TraderDll.TraderDllFree) TraderDll.TraderDllFree(reinterpret_cast<void*>(m.lParam));
        frame.reset();
        wintest::RunFor(1);
        // The book is a singleton that outlives the panel. A lock or login stage left in it would
        // be met by the next test.
        TradeBook::Instance().Clear();
        TradeBook::Instance().locked = false;
        TradeBook::Instance().loginStage = 0;
        TradeSettings = TTradeSettings();
        SetLibraryFolder("");
        SetUserFolder(saved.c_str());
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        // The answerer installed in SetUp captures this fixture, so it has to be replaced before
        // the fixture is destroyed.
        FailOnMessageBox();
    }
    TTradePanel& P() { return *frame->panel; }
    std::string Status() { return Text(P().Label10->Caption); }
    std::string Journal() { return ReadBytes(tree.Path("journal.txt")); }
    std::vector<std::string> InitializeLines()
    {
        std::vector<std::string> out;
        std::istringstream in(Journal());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("TradeInitialize(", 0) == 0) out.push_back(line);
        return out;
    }
    // Fills the page as a user would leave it before pressing 登录.
    void Fill(const std::string& account, const std::string& password)
    {
        P().XPListBox1->ItemIndex = 0;
        P().XPComboBox1->Text = account.c_str();
        P().XPEdit5->Text = password.c_str();
        P().XPComboBoxSecurityType->ItemIndex = 0;
        // Copies the code that is valid now. A wrong code makes the page draw another, so a page
        // has to be filled again before the next attempt.
        P().XPEditSK1->Text = P().VerifyCode;
    }
    void PressLogin() { wintest::Click(P().XPButton5->GetHandle(), 5, 5); }
    // Finds a soft key by its exact caption, so the tests do not depend on where a key sits on the
    // keypad. Null when no key carries the caption.
    TXPButton* Key(const char* caption)
    {
        for (TXPButton* k : P().SoftKeys)
            if (Text(k->Caption) == caption) return k;
        return nullptr;
    }
    void TypeOnKeypad(const std::string& digits)
    {
        for (char d : digits) {
            const char caption[2] = {d, 0};
            TXPButton* key = Key(caption);
            // A fatal assertion returns from this helper only. The calling test goes on and then
            // fails at its own check of the field.
            ASSERT_NE(key, nullptr);
            wintest::Click(key->GetHandle(), 3, 3);
        }
    }
    // Reads one ini value. A missing file, section or key gives "", the default passed in, so a
    // test can also use it to show that a value was not written.
    std::string Key(const std::string& file, const char* section, const char* key)
    {
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
        return value;
    }

    TempTree tree;
    std::string saved;
    std::unique_ptr<PanelFrame> frame;
    std::vector<std::string> boxes;
    // The reply to every box until a test sets another one.
    int answer = IDYES;
};

}  // namespace

// Each case starts from a page that would pass and spoils one thing, so the text shown belongs to
// that check alone.
TEST_F(Login, ChecksBeforeInitializeRefuseWithTheirTextsAndCallNothing)
{
    struct Case {
        const char* name;
        std::function<void(Login&)> set;
        const char* status;
    };
    // The code with a blank in front holds the right digits and is still refused, so the input is
    // not trimmed before it is compared. The two cases about rights rely on SetUp having zeroed
    // ServiceFlags.
    const Case cases[] = {
        {"no server", [](Login& t) { t.P().XPListBox1->ItemIndex = -1; }, "请先选择交易服务器。"},
        {"no account", [](Login& t) { t.P().XPComboBox1->Text = ""; }, "登录失败。请填写用户号及交易密码。"},
        {"no password", [](Login& t) { t.P().XPEdit5->Text = ""; }, "登录失败。请填写用户号及交易密码。"},
        {"code with a blank",
         [](Login& t) { t.P().XPEditSK1->Text = (std::string(" ") + t.P().VerifyCode).c_str(); },
         "请填入正确的验证码。"},
        {"dynamic password empty",
         [](Login& t) {
             // With the second security type the same field holds a dynamic password, so leaving
             // it empty gives a different text from a wrong picture code.
             t.P().XPComboBoxSecurityType->ItemIndex = 1;
             t.P().XPEditSK1->Text = "";
         },
         "请填入正确的动态密码。"},
        {"quick hand without the right", [](Login& t) { t.P().XPRadioButtonUI[2]->Checked = true; },
         "登录失败，您没有使用“快单手”的权限。"},
        {"arbitrage without the right", [](Login& t) { t.P().XPRadioButtonUI[3]->Checked = true; },
         "登录失败，您没有使用“套利”的权限。"},
        {"no library", [](Login&) { TraderDll.Initialize = nullptr; }, "登录失败，请重新安装本软件。"},
    };
    // Kept because the last case sets the pointer to null; it is put back after every case.
    const auto initialize = TraderDll.Initialize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill("8800001", "secret");
        // Fill does not touch the page style buttons, and an earlier case may have left the third
        // or fourth checked, so the choice is reset by hand.
        for (TXPRadioButton* r : P().XPRadioButtonUI) r->Checked = false;
        P().XPRadioButtonUI[0]->Checked = true;
        c.set(*this);
        // Set beforehand so that the check after the press shows that a refusal ends the automatic
        // re-login.
        P().AutoRelogin = true;
        PressLogin();
        EXPECT_EQ(Readable(Status()), Readable(c.status));
        EXPECT_FALSE(P().AutoRelogin);
        EXPECT_TRUE(P().XPButton5->Enabled);
        EXPECT_TRUE(P().XPComboBox1->Enabled);
        TraderDll.Initialize = initialize;
    }
    EXPECT_TRUE(InitializeLines().empty());
    EXPECT_FALSE(P().HoldsLoginPassword());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Login, AWrongCodeDrawsANewOne)
{
    Fill("8800001", "secret");
    const HBITMAP before = P().VerifyBitmap;
    const std::string code = P().VerifyCode;
    ASSERT_EQ(code.size(), 4u);
    for (char c : code) EXPECT_TRUE(c >= '0' && c <= '9');
    // One digit too many: for a code of 4821 the field holds 48210. A right beginning is not
    // enough, the whole text has to match.
    P().XPEditSK1->Text = (code + "0").c_str();
    PressLogin();
    EXPECT_EQ(Readable(Status()), Readable("请填入正确的验证码。"));
    EXPECT_NE(P().VerifyBitmap, before);
    EXPECT_TRUE(InitializeLines().empty());
}

TEST_F(Login, LongAccountAndKeypadPasswordReachInitializeCutAndTheWalkStarts)
{
    // An account longer than an account folder name never gets as far: the
    // day's log cannot be opened for it and says so.
    Fill(std::string(31, 'A') + "B", "secret");
    P().AutoRelogin = true;
    PressLogin();
    // The single box is the message about the log. It is cleared below so that the later check for
    // no boxes covers only the second login.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(InitializeLines().empty());
    EXPECT_FALSE(P().AutoRelogin);
    EXPECT_TRUE(P().XPButton5->Enabled);
    boxes.clear();

    const std::string password = "123456789012345678901234567890123456789012345678";  // 48
    Fill("8800001", "");
    wintest::Click(P().ImageSoftKey->GetHandle(), 3, 3);
    ASSERT_TRUE(P().PanelSoftKey->Visible);
    TypeOnKeypad(password);
    // The field takes all 48 digits, so the cut seen below happens at login and not while typing.
    ASSERT_EQ(Text(P().XPEdit5->Text), password);
    PressLogin();
    const std::vector<std::string> lines = InitializeLines();
    ASSERT_EQ(lines.size(), 1u) << Journal();
    // The journal gives the password only as a length: 48 digits were typed and 47 reached the
    // library, while the account arrives whole.
    EXPECT_NE(lines[0].find("\"8800001\", password(47 chars), extra(0 chars)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(") = 0"), std::string::npos) << lines[0];
    EXPECT_EQ(Readable(Status()), Readable("正在连接服务器..."));
    // The controls wait disabled for the library's events; the field is empty.
    for (TControl* c : std::initializer_list<TControl*>{P().XPListBox1, P().XPComboBox1, P().XPEdit5, P().XPEditSK1,
                                                        P().XPButton5, P().XPCheckBox1, P().XPComboBoxSecurityType})
        EXPECT_FALSE(c->Enabled) << Text(c->Name);
    EXPECT_EQ(Text(P().XPEdit5->Text), "");
    // The panel holds the password as cut, not as typed: the first 47 digits match and all 48 do
    // not. Any later comparison, such as unlocking, is against the shortened text.
    EXPECT_TRUE(P().PasswordMatches(password.substr(0, 47).c_str()));
    EXPECT_FALSE(P().PasswordMatches(password.c_str()));
    EXPECT_EQ(P().LoginAccount, "8800001");
    EXPECT_TRUE(boxes.empty());
    // A login that gets this far saves its choices in the user folder; the two zeros are the
    // security type and server indexes that Fill selected.
    EXPECT_EQ(Key(tree.Path("user/Consign.ini"), "UI", "SecType"), "0");
    EXPECT_EQ(Key(tree.Path("user/Consign.ini"), "DEMO", "server"), "0");
    EXPECT_EQ(Key(tree.Path("user/Consign.ini"), "Script", "SimpleUI"), "1");
    EXPECT_EQ(Key(tree.Path("cfg/Consign.ini"), "Script", "SimpleUI"), "");  // the program folder is only read
}

TEST_F(Login, InitializeRefusalsShowTheirTextsAndGiveTheControlsBack)
{
    struct Case {
        const char* name;
        const char* status;
    };
    // Without the broker-side library the stand-in refuses with 0x7FFFFFFA.
    fs::remove(tree.Path("bin/ZORerazO2Z.so"));
    Fill("8800001", "secret");
    PressLogin();
    EXPECT_EQ(Readable(Status()), Readable("登录失败，文件 ZORerazO2Z.dll 丢失或不正确。"));
    ASSERT_EQ(InitializeLines().size(), 1u);
    // 0x7FFFFFFA in decimal, as the journal prints it: 2147483647 - 5 = 2147483642.
    EXPECT_NE(InitializeLines()[0].find(" = 2147483642"), std::string::npos) << InitializeLines()[0];

    // From here on the refusal comes from the replacement, which shows what the page does with a
    // number it does not know.
    TraderDll.Initialize = InitializeFive;
    Fill("8800001", "secret");
    PressLogin();
    EXPECT_EQ(Readable(Status()), Readable("登录失败，未知错误。"));
    for (TControl* c : std::initializer_list<TControl*>{P().XPListBox1, P().XPComboBox1, P().XPEdit5, P().XPEditSK1,
                                                        P().XPButton5, P().XPCheckBox1, P().Label1})
        EXPECT_TRUE(c->Enabled) << Text(c->Name);
    EXPECT_TRUE(P().XPEditSK1->Visible);
    EXPECT_TRUE(P().LabelSK1->Visible);
    EXPECT_EQ(GetFocus(), P().XPEdit5->GetHandle());
    // These two numbers are not produced by the logins above, so their texts are asked of the
    // function directly.
    EXPECT_EQ(std::string(InitializeFailureText(0x7FFFFFFB)), "登录失败，交易初始化失败。");
    EXPECT_EQ(std::string(InitializeFailureText(0x7FFFFFFE)), "登录失败。内存不足，交易无法初始化。");
}

TEST_F(Login, LoggingInWithTheThirdSavedAccountRewritesTheFirstThreeOnly)
{
    const std::string file = tree.Path("user/Consign.ini");
    WriteBytes(file, "[DEMO]\r\nSaveAccount=1\r\nAccountCount=4\r\nAccount0=a0\r\nAccount1=a1\r\nAccount2=a2\r\n"
                     "Account3=a3\r\n");
    // SetUp has already loaded the settings, at a time when this file did not exist, so they are
    // loaded again to fill the account list.
    P().LoadTradeSettings(0);
    ASSERT_EQ(P().XPComboBox1->Items->GetCount(), 4);
    Fill("A2", "secret");  // the saved list is looked up ignoring case
    PressLogin();
    ASSERT_EQ(InitializeLines().size(), 1u);
    // The list was a0, a1, a2, a3 and the login matches a2 at index 2. That account moves to the
    // front in the spelling just typed, a0 and a1 each move down one place into the gap, and a3
    // behind it stays. Nothing is added, so the count is still 4.
    EXPECT_EQ(Key(file, "DEMO", "Account0"), "A2");
    EXPECT_EQ(Key(file, "DEMO", "Account1"), "a0");
    EXPECT_EQ(Key(file, "DEMO", "Account2"), "a1");
    EXPECT_EQ(Key(file, "DEMO", "Account3"), "a3");
    EXPECT_EQ(Key(file, "DEMO", "AccountCount"), "4");
    EXPECT_EQ(Key(file, "DEMO", "SaveAccount"), "1");
}

TEST_F(Login, LockAndUnlockWithTheKeypad)
{
    Fill("8800001", "");
    wintest::Click(P().ImageSoftKey->GetHandle(), 3, 3);
    TypeOnKeypad("2468");
    PressLogin();
    ASSERT_EQ(InitializeLines().size(), 1u);
    P().SetTradeState(15);
    // Locking goes back to the login page, state 0, and turns the login button into the unlock
    // button. PressLogin below therefore compares the password with the one held since the login.
    P().OnTradeLockClick(P().XPButtonCmdLock);
    EXPECT_TRUE(P().TradeLocked);
    EXPECT_EQ(P().TradeState(), 0);
    EXPECT_TRUE(P().Panel11->Visible);
    EXPECT_EQ(Readable(Status()), Readable("交易已锁定，请输入交易密码解锁。"));
    EXPECT_EQ(Text(P().XPButton5->Caption), "解锁");
    // Unlocking asks for the password only, so the code field is hidden.
    EXPECT_FALSE(P().XPEditSK1->Visible);

    // A wrong password keeps it locked; the other controls stay disabled.
    TypeOnKeypad("2467");
    PressLogin();
    EXPECT_EQ(Readable(Status()), Readable("交易密码错误。"));
    EXPECT_TRUE(P().TradeLocked);
    EXPECT_FALSE(P().XPComboBox1->Enabled);
    EXPECT_EQ(P().TradeState(), 0);
    // The right one opens the trade page, not the page before the lock.
    TypeOnKeypad("2468");
    // The keypad appends to the field, so "2468" can match here only if the refused attempt left
    // the field empty.
    PressLogin();
    EXPECT_FALSE(P().TradeLocked);
    EXPECT_EQ(P().TradeState(), 12);
    // Still the one call from the first login: unlocking does not go to the library again.
    EXPECT_EQ(InitializeLines().size(), 1u);

    // The keypad: 63 characters at most; 退格 on an empty text does nothing.
    P().XPEdit5->Enabled = true;
    P().XPEdit5->Text = std::string(62, '1').c_str();
    // With 62 characters in the field, the 2 becomes the 63rd and the 3 is dropped.
    TypeOnKeypad("23");
    EXPECT_EQ(Text(P().XPEdit5->Text), std::string(62, '1') + "2");
    P().XPEdit5->Text = "";
    wintest::Click(Key("←退格")->GetHandle(), 3, 3);
    EXPECT_EQ(Text(P().XPEdit5->Text), "");
    P().XPEdit5->Text = "12";
    wintest::Click(Key("←退格")->GetHandle(), 3, 3);
    EXPECT_EQ(Text(P().XPEdit5->Text), "1");
    // A disabled field takes no keys.
    P().XPEdit5->Enabled = false;
    TypeOnKeypad("5");
    EXPECT_EQ(Text(P().XPEdit5->Text), "1");
}

// One button serves the whole walk and acts by the current state: 2 shows the note as state 7, 7
// queries the notice, 8 queries the statement and 1 confirms it. While a call is under way the
// state is 0. No library events arrive here, so the test sets each following state itself.
TEST_F(Login, ConfirmWalksThroughTheNoteTheNoticeAndTheStatement)
{
    // Only these three calls are replaced; with results of 0 each counts as accepted and the walk
    // goes on.
    TraderDll.QueryBrokerNotice = BrokerNotice;
    TraderDll.QuerySettlementInfo = Settlement;
    TraderDll.SettlementInfoConfirm = Confirm;
    WriteBytes(tree.Path("cfg/brokernote.txt"), "风险提示");
    // Investor page: the local note asks 认可 / 不认可.
    P().SetTradeState(2);
    P().XPButton19Click();
    EXPECT_EQ(P().TradeState(), 7);
    EXPECT_EQ(Text(P().XPButton19->Caption), "认可");
    EXPECT_EQ(Text(P().XPButton18->Caption), "不认可");
    EXPECT_NE(Text(P().XPRichEdit1->Text).find("风险提示"), std::string::npos);
    EXPECT_TRUE(P().Panel13->Visible);
    // 认可: the notice query.
    P().XPButton19Click();
    EXPECT_EQ(calls, std::vector<std::string>{"QueryBrokerNotice"});
    EXPECT_EQ(P().TradeState(), 0);
    EXPECT_EQ(Readable(Status()), Readable("正在查询系统通知..."));
    EXPECT_EQ(Text(P().XPButton19->Caption), "确认");

    // During an automatic re-login the note is not shown.
    calls.clear();
    // The note file is still there, so it is the flag alone that makes the button go from state 2
    // straight to the query.
    P().AutoRelogin = true;
    P().SetTradeState(2);
    P().XPButton19Click();
    EXPECT_EQ(calls, std::vector<std::string>{"QueryBrokerNotice"});
    P().AutoRelogin = false;

    // The notice page: a statement to confirm is asked for...
    calls.clear();
    // The Tag tells the button whether a statement is waiting: 1 here leads to the query, while
    // 0x10001 further down, the same value with bit 16 added, skips it.
    P().XPRichEdit1->Tag = 1;
    P().SetTradeState(8);
    P().XPButton19Click();
    EXPECT_EQ(calls, std::vector<std::string>{"QuerySettlementInfo(,1,1)"});
    EXPECT_EQ(Readable(Status()), Readable("正在查询结算单..."));
    // ...and confirmed from its page.
    calls.clear();
    P().SetTradeState(1);
    P().XPButton19Click();
    EXPECT_EQ(calls, std::vector<std::string>{"SettlementInfoConfirm"});
    EXPECT_EQ(Readable(Status()), Readable("确认结算单..."));
    EXPECT_EQ(P().TradeState(), 0);

    // No statement to confirm: the confirmed event is posted at once.
    calls.clear();
    frame->Drain(WM_USER + 1542);
    P().XPRichEdit1->Tag = 0x10001;  // already confirmed
    P().SetTradeState(8);
    P().XPButton19Click();
    EXPECT_TRUE(calls.empty());
    MSG posted;
    // Taken from the queue by hand, before FreeingProc could swallow it. Finding it there also
    // shows that the event was posted and not sent directly.
    ASSERT_TRUE(PeekMessageA(&posted, frame->form->GetHandle(), WM_USER + 1542, WM_USER + 1542, PM_REMOVE));
    EXPECT_EQ(posted.wParam, WPARAM(5));
    // Pages outside the walk: the button does nothing.
    for (int state : {0, 3, 12, 16}) {
        // The calls were cleared before the previous step, so one check after the loop covers all
        // four states.
        P().SetTradeState(state);
        P().XPButton19Click();
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(Login, RefusedStatementQueryClosesResetsAndShowsTheNumber)
{
    TraderDll.QuerySettlementInfo = Settlement;
    settlementResult = 9;
    // A real login comes first, so that there is a held password and a library session for the
    // refusal to close.
    Fill("8800001", "secret");
    PressLogin();
    P().XPRichEdit1->Tag = 1;
    P().SetTradeState(8);
    P().XPButton19Click();
    // The library's number is part of the text, and the text is still shown after the reset has
    // given the login button back.
    EXPECT_EQ(Readable(Status()), Readable("查询结算单失败 (9) "));
    EXPECT_EQ(P().TradeState(), 0);
    EXPECT_TRUE(P().XPButton5->Enabled);
    EXPECT_FALSE(P().HoldsLoginPassword());
    EXPECT_NE(Journal().find("TradeFinalize() = 0"), std::string::npos);
}

TEST_F(Login, NotAcceptingTheNoteClosesTheTradingSystem)
{
    WriteBytes(tree.Path("cfg/brokernote.txt"), "风险提示");
    Fill("8800001", "secret");
    PressLogin();
    // Checked first, so that finding no password after the close means it was dropped and not that
    // it was never held.
    ASSERT_TRUE(P().HoldsLoginPassword());
    P().SetTradeState(2);
    P().Panel7Resize();
    P().XPButton19Click();
    ASSERT_EQ(P().TradeState(), 7);
    // On the note page, state 7, this button carries 不认可.
    wintest::Click(P().XPButton18->GetHandle(), 3, 3);
    EXPECT_TRUE(boxes.empty());  // below the logged-in states nothing is asked
    EXPECT_EQ(P().TradeState(), 0);
    EXPECT_FALSE(P().HoldsLoginPassword());
    EXPECT_EQ(frame->host.toggles.size(), 1u);
}

TEST_F(Login, ConfirmWhileScriptsRunReturnsToThePageOrAbortsTheQueue)
{
    Scripts scripts;
    InstallTradeAutoOrders(&scripts);
    // The abort is written to the trade log, so the logger library and the log of this account and
    // day must be open before the button is pressed.
    ASSERT_EQ(LoadLoggerDll(), 1);
    ASSERT_TRUE(P().OpenTradeLog("8800001", 20240131));
    struct Case {
        intptr_t back;
        int expected;
    };
    // The panel's Tag holds the page to return to. 15 and 12 are taken as they are, while 13 and 0
    // both lead to 12. The queue is empty here, so no question is asked.
    for (Case c : {Case{15, 15}, Case{13, 12}, Case{12, 12}, Case{0, 12}}) {
        SCOPED_TRACE(c.back);
        P().SetTradeState(20);
        frame->panel7->Tag = c.back;
        P().XPButton19Click();
        EXPECT_EQ(P().TradeState(), c.expected);
        // The page to return to is used once; left in place it would also decide the next return.
        EXPECT_EQ(frame->panel7->Tag, 0);
    }
    EXPECT_TRUE(boxes.empty());

    // A queue: the question; No keeps everything.
    scripts.queued = 2;
    P().SetTradeState(20);
    frame->panel7->Tag = 15;
    answer = IDNO;
    P().XPButton19Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"确认|中止所有的任务吗？  "});
    EXPECT_EQ(scripts.queued, 2);
    EXPECT_EQ(P().TradeState(), 20);
    answer = IDYES;
    // The Tag is not set again: the No above kept it along with the queue, so this press still
    // returns to page 15.
    P().XPButton19Click();
    EXPECT_EQ(scripts.queued, 0);
    EXPECT_EQ(P().TradeState(), 15);
    // Closed before the file is read back, so that the log is complete.
    P().CloseTradeLog();
    // One line only: neither the returns with an empty queue nor the No left an entry.
    EXPECT_EQ(ReadBytes(tree.Path("user/8800001/tradelog/20240131.phl")), "3015|0||1|用户中止了所有任务\n");
}

TEST_F(Login, ThePasswordIsInNoFileAfterALoginAndACloseAndItsBufferIsWiped)
{
    const std::string password = "80736251";
    Fill("8800001", password);
    PressLogin();
    ASSERT_EQ(InitializeLines().size(), 1u);
    ASSERT_TRUE(P().PasswordMatches(password.c_str()));
    // Unlike the note page in the test above, this state counts as logged in, so closing asks
    // first.
    P().SetTradeState(12);
    P().Panel7Resize();
    wintest::Click(P().XPButtonCmdClose->GetHandle(), 3, 3);
    EXPECT_EQ(boxes, std::vector<std::string>{"确认|关闭交易系统？  "});
    EXPECT_FALSE(P().HoldsLoginPassword());
    EXPECT_FALSE(P().PasswordMatches(password.c_str()));
    EXPECT_EQ(P().TradeState(), 0);
    // Walks the whole tree, so settings, journal and any log written by the login are all
    // searched. The copied libraries are left out.
    for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".so") continue;
        EXPECT_EQ(ReadBytes(entry.path().string()).find(password), std::string::npos) << entry.path();
    }
    // The holder zeroes its bytes as it goes.
    alignas(TSecretText) unsigned char room[sizeof(TSecretText)];
    // Built in a local buffer so that the storage outlives the object and can still be looked at
    // once the destructor has run.
    auto* secret = new (room) TSecretText(password.c_str());
    // Worked out while the object is alive, because Bytes() may not be called after the
    // destructor.
    const size_t offset = size_t(secret->Bytes() - reinterpret_cast<const char*>(room));
    ASSERT_EQ(std::string(secret->Bytes()), password);
    secret->~TSecretText();
    // Both strings are made with an explicit length, so all kRoom bytes are compared and not just
    // those up to the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room) + offset, TSecretText::kRoom),
              std::string(TSecretText::kRoom, '\0'));
}
