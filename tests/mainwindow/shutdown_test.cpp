// Closing the main window: which question it asks and what its answers do,
// and what the shut-down writes (Setting.ini keys in order, the last-page
// file, the trading panel's layout for a plain account id only) in a
// temporary program tree.
#include "frame_fixture.h"
#include "../trading/exchange_peer.h"

#include "autoorders/condition_orders.h"
#include "foundation/configure_mgr.h"
#include "network/socket_window.h"
#include "techchart/line_toolbox.h"
#include "platform/files/path.h"
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"

#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using testing_support::ReadBytes;
using testing_support::Readable;
namespace fs = std::filesystem;

namespace {

// The main window with a trading account of the test's choosing.
class AccountFrame : public TMFrame {
public:
    using TMFrame::TMFrame;
    std::string TradingInvestor() override { return investor; }
    void FinalizeTrading() override { ++finalised; }
    std::string investor;
    int finalised = 0;
};

class ShutDown : public frame_fixture::Frame {
protected:
    void StartAccount()
    {
        frame = account = NewForm<AccountFrame>(nullptr);
        for (int16_t k : {VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE})
            RegisterViewMaker(k, frame_fixture::MakeKeyView);
        frame->Show();
        frame->Timer1->Enabled = false;
        frame->Timer2->Enabled = false;
        page = frame->PageWindow;
        ASSERT_NE(page, nullptr);
    }
    // Closes as the window system does; the quit message the close posts is
    // taken off the queue again.
    void CloseFrame()
    {
        frame->Close();
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // Frees the window of one case so that the next starts afresh.
    void TearDownFrame()
    {
        frame->Timer1->Enabled = false;
        frame->Timer2->Enabled = false;
        delete frame;
        frame = nullptr;
        account = nullptr;
        page = nullptr;
        views.clear();
        wintest::RunFor(5);
        TReconnection::DropClients();
    }
    std::string User(const std::string& name) { return tree.Path("user/" + name); }
    AccountFrame* account = nullptr;
};

TEST_F(ShutDown, TheQuestionDependsOnThePageAndItsAnswerDecides)
{
    struct Case {
        const char* name;
        const char* path;
        int answer;
        bool emptyPane;
        bool quitWithoutAsking;
        std::vector<std::string> boxes;
        bool closed;
    };
    const std::string save = "确认|对默认页面所作的修改不会被保存，是否另存当前页面？  ";
    const std::string exit = "确认|退出ravevuri？  ";
    const std::vector<Case> cases = {
        {"default page, Cancel", "..\\Cfg\\Default.ppg", IDCANCEL, false, false, {save}, false},
        {"no path, No", "", IDNO, false, false, {save}, true},
        {"Default, Yes with an empty pane", "Default", IDYES, true, false,
         {save, "提示|请先指定空白窗口的内容。  "}, false},
        {"default in another case, Yes with an empty pane", "..\\CFG\\default.PPG", IDYES, true, false,
         {save, "提示|请先指定空白窗口的内容。  "}, false},
        {"system page, Cancel", "..\\cfg\\vmpage0.ppg", IDCANCEL, false, false, {save}, false},
        {"user page, No", "..\\user\\vmpage3.ppg", IDNO, false, false, {exit}, false},
        {"user page, Yes", "..\\user\\vmpage3.ppg", IDYES, false, false, {exit}, true},
        {"ended by the login", "..\\Cfg\\Default.ppg", IDCANCEL, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(2);
        page->pagePath = c.path;
        if (c.emptyPane) views[1]->attr.viewKind = 0;
        frame->QuitWithoutAsking = c.quitWithoutAsking;
        boxes.clear();
        answer = c.answer;
        CloseFrame();
        std::vector<std::string> shown;
        for (const std::string& b : boxes) shown.push_back(Readable(b));
        std::vector<std::string> wanted;
        for (const std::string& b : c.boxes) wanted.push_back(Readable(b));
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(frame->ClosedDown, c.closed);
        EXPECT_EQ(frame->PageWindow != nullptr, !c.closed);
        if (c.emptyPane && !c.closed) views[1]->attr.viewKind = VIEW_KIND_QUOTELIST;
        TearDownFrame();
    }
}

TEST_F(ShutDown, WritesTheWindowKeysInOrderAndTheLastPageOfExactly260Bytes)
{
    Start(1);
    frame->T1->Checked = false;
    frame->MenuItem94->Checked = true;
    frame->Q1->Checked = true;
    frame->WindowState = wsMaximized;
    const std::string longPath = "..\\user\\" + std::string(300, 'p') + ".ppg";
    page->pagePath = longPath;
    frame->LineBtnClick(nullptr);
    ASSERT_NE(frame->LineToolBox, nullptr);
    const HWND palette = frame->LineToolBox->Handle;
    ASSERT_NE(GetSocketWindow(), nullptr);
    const HWND sockets = GetSocketWindow()->window;
    ASSERT_TRUE(IsWindow(sockets));
    answer = IDYES;
    CloseFrame();
    ASSERT_TRUE(frame->ClosedDown);

    const std::string setting = ReadBytes(User("Setting.ini"));
    // An empty QuoteBlock equals its default and is dropped by the store.
    size_t at = 0;
    for (const char* key : {"TickFirst=0", "TrendFirst=1", "Directbysell=0", "LastTheme=", "QuoteBoard=1",
                            "QuoteCol=", "WndPos=2,"}) {
        const size_t found = setting.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " after " << at << " in\n" << setting;
        at = found;
    }
    const std::string last = ReadBytes(User("LP3.DAT"));
    ASSERT_EQ(last.size(), 260u);
    EXPECT_EQ(last.substr(0, 259), longPath.substr(0, 259));
    EXPECT_EQ(last[259], '\0');
    // Nothing hangs off the main window any more.
    EXPECT_EQ(frame->PageWindow, nullptr);
    EXPECT_EQ(frame->BlockGroup, nullptr);
    EXPECT_EQ(TMFrame::KeyboardWizardForm(), nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    EXPECT_FALSE(frame->Timer1->Enabled);
    EXPECT_EQ(frame->LineToolBox, nullptr);
    EXPECT_FALSE(IsWindow(palette));
    // The socket window is gone and the socket layer no longer posts to it.
    EXPECT_EQ(GetSocketWindow(), nullptr);
    EXPECT_FALSE(IsWindow(sockets));
    EXPECT_EQ(GetSocketWindowTarget(), nullptr);
}

TEST_F(ShutDown, FullScreenIsStateOneAndAnEmptyPagePathWritesNoLastPage)
{
    Start(1);
    frame->FullScreen = true;
    page->pagePath.clear();
    answer = IDNO;
    CloseFrame();
    ASSERT_TRUE(frame->ClosedDown);
    const std::string setting = ReadBytes(User("Setting.ini"));
    EXPECT_NE(setting.find("WndPos=1,"), std::string::npos) << setting;
    EXPECT_FALSE(fs::exists(User("LP3.DAT")));
}

TEST_F(ShutDown, TradingPanelLayoutGoesOnlyToAPlainAccountsFolder)
{
    struct Case {
        const char* investor;
        bool floating;
        bool visible;
        bool accountFile;
        bool userFile;
    };
    const Case cases[] = {
        {"acc_1", false, true, true, true},   // docked: the height in both files
        {"acc_1", true, true, true, false},   // floating: only the account's
        {"", false, true, false, false},      // no account logged in
        {"acc_1", false, false, false, false},  // panel hidden
        {"../x", false, true, false, false},  // not a folder name: nothing
        {"a b", false, true, false, false},
        {"1234567890123456", false, true, false, false},  // 16 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.investor) + (c.floating ? " floating" : " docked"));
        fs::create_directories(User("acc_1"));
        fs::create_directories(tree.Path("x"));
        StartAccount();
        account->investor = c.investor;
        TradeSettings.FloatUI = c.floating;
        account->Panel7->Visible = c.visible;
        account->Panel7->Height = 100;  // below the splitter's minimum
        account->TradePanel->XPButton48->Tag = 1;
        page->pagePath = "..\\user\\vmpage3.ppg";
        answer = IDYES;
        CloseFrame();
        EXPECT_EQ(account->finalised, 1);
        const std::string own = User("acc_1/Consign.ini");
        EXPECT_EQ(fs::exists(own), c.accountFile);
        EXPECT_EQ(fs::exists(User("Consign.ini")), c.userFile);
        EXPECT_FALSE(fs::exists(tree.Path("x/Consign.ini")));
        if (c.accountFile) {
            const std::string text = ReadBytes(own);
            if (c.floating) {
                EXPECT_NE(text.find("FloatPos="), std::string::npos) << text;
                EXPECT_EQ(text.find("WndHeight="), std::string::npos) << text;
            } else {
                EXPECT_NE(text.find("WndHeight=218"), std::string::npos) << text;
            }
            for (const char* key : {"HideTradePanel=1", "PPercent=500000", "PPercentWidth=500000", "OrderTag=0"})
                EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
        }
        TearDownFrame();
        fs::remove_all(User("acc_1"));
        fs::remove(User("Consign.ini"));
    }
    TradeSettings.FloatUI = false;
}

}  // namespace

TEST_F(ShutDown, WithTheRealLibraryLoggedInTheCloseFinalizesItAndKeepsTheAccountsLayout)
{
    const char account[] = "8800001", password[] = "Typed-Pass-42";
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Start(account, password));
    InstallStandIns(tree, exchange.port);
    SetLibraryFolder(tree.Path("bin"));
    Start();
    ASSERT_TRUE(TradingLibraryBound());
    TTradePanel& panel = *frame->TradePanel;
    // The menu item opens the panel (its check mark may start set).
    for (int i = 0; i < 2 && !frame->Panel7->Visible; ++i) frame->N37Click(frame->N37);
    ASSERT_TRUE(frame->Panel7->Visible);
    panel.XPComboBox1->Text = account;
    panel.XPEdit5->Text = password;
    panel.XPEditSK1->Text = panel.VerifyCode;
    panel.XPButton5Click();
    // Logged in: the library names the investor and the after-login step
    // opened the account's folder.
    ASSERT_TRUE(WaitFor([&] { return panel.Investor() == account && fs::exists(User(account)); }));
    // The login's tables: a contract table large enough to take pages of its
    // own (what the process's tear-down once gave back after the platform's
    // memory map was gone) and a condition order.
    std::vector<CContractInfo> table(1000);
    for (size_t i = 0; i < table.size(); ++i) std::snprintf(table[i].code, sizeof table[i].code, "c%zu", i);
    ASSERT_TRUE(Contracts.Replace(table.data(), int32_t(table.size())));
    ConditionOrder order;
    std::memset(static_cast<void*>(&order), 0, sizeof order);
    ASSERT_GE(ConditionOrders().Add(order), 0);
    page->pagePath = "..\\user\\vmpage3.ppg";
    answer = IDYES;
    CloseFrame();
    // The close empties both with the login they belong to.
    EXPECT_EQ(Contracts.Count(), 0);
    EXPECT_EQ(Contracts.Items(), nullptr);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    // An event the library posted before it was finalised and still in the
    // queue reaches a main window whose tables are gone: it changes nothing
    // and shows nothing (a password change's success would show its box).
    boxes.clear();
    panel.PostTradeEvent(kTradeEventPassword, 0, 0);
    ProcessMessages();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0]));
    const std::vector<std::string> lines = Lines(ReadBytes(tree.Path("journal.txt")));
    int login = -1, finalized = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("TradeInitialize(", 0) == 0) login = int(i);
        if (lines[i].rfind("TradeFinalize()", 0) == 0) finalized = int(i);
    }
    EXPECT_GE(login, 0);
    EXPECT_GT(finalized, login) << "the close ends the library's session";
    const std::string layout = ReadBytes(User(std::string(account) + "/Consign.ini"));
    EXPECT_NE(layout.find("WndHeight="), std::string::npos) << layout;
    EXPECT_NE(layout.find("OrderTag="), std::string::npos) << layout;
    delete frame;
    frame = nullptr;
    wintest::RunFor(5);
    SetLibraryFolder("");
    std::memset(&TraderDll, 0, sizeof TraderDll);
    std::memset(&LoggerDll, 0, sizeof LoggerDll);
}
