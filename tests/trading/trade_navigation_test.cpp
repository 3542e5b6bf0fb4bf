// The trade panel's navigation over a logged-in panel (the real stand-in
// library and the exchange): the tree's items and the pages they show, the
// condition-order right, the bank web page, the settings and statistics
// openers through their hooks, and the custom items' companion program, a
// real program in the program folder that records its arguments and input.
#include "dispatch_fixture.h"

#include "foundation/configure_mgr.h"
#include "foundation/modal_flags.h"
#include "network/service_rights.h"
#include "platform/base/gbk.h"
#include "platform/system/process.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace dispatch_fixture;

namespace {

class Navigation : public Dispatch {
protected:
    void LogIn(const std::string& system = "", const std::string& userSettings = "")
    {
        WriteBytes(tree.Path("cfg/usersetting.ini"), userSettings);
        Begin(STANDIN_TRADER, system);
        ASSERT_TRUE(LogInMapped()) << Readable(Text(Panel().Label10->Caption));
        tradingIni = ReadBytes(tree.Path("cfg/Trading.ini"));
        savedFlags = ServiceFlags[0];
        ServiceFlags[0] = 0x08;  // condition orders
        SetUrlOpener([this](const std::string& address) {
            opened.push_back(address);
            return true;
        });
    }
    void TearDown() override
    {
        ServiceFlags[0] = savedFlags;
        SetUrlOpener(nullptr);
        SetModuleFileNameOverride(nullptr);
        Dispatch::TearDown();
    }
    // Chooses a top-level tree item as a click does; the state after.
    int32_t Choose(int index)
    {
        Panel().XPTreeView1->Selected = Panel().XPTreeView1->Items->Item(index);
        return Panel().TradeState();
    }
    int SelectedIndex()
    {
        TTreeNode* node = Panel().XPTreeView1->Selected;
        return node ? node->GetIndex() : -1;
    }
    void SetBankWeb(const std::string& address)
    {
        WriteBytes(tree.Path("cfg/Trading.ini"), tradingIni + "BankSecuWeb=" + address + "\n");
    }

    uint8_t savedFlags = 0;
    std::string tradingIni;
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(Navigation, TreeItemsShowTheirPagesAndTheConditionOrdersNeedTheRight)
{
    LogIn();
    struct Case {
        int item;
        int32_t state;
    };
    for (const Case& c : {Case{1, tsPageOrders}, Case{2, tsPageTrades}, Case{3, tsPagePositions},
                          Case{4, tsPageConditionOrders}, Case{5, tsPageQuery}, Case{7, tsPageHelp},
                          Case{8, tsPageBank}, Case{0, tsPageTrade}}) {
        EXPECT_EQ(Choose(c.item), c.state) << c.item;
        EXPECT_EQ(SelectedIndex(), c.item);
    }
    EXPECT_TRUE(boxes.empty());

    // Without the right: one warning, the page and its item stay.
    ServiceFlags[0] = 0;
    EXPECT_EQ(Choose(4), tsPageTrade);
    EXPECT_EQ(boxes, std::vector<std::string>{"警告|您没有使用条件单的权限。  "});
    EXPECT_EQ(SelectedIndex(), 0);

    // The tab strip of the floating panel goes the same way.
    Panel().XPTabControl1->TabIndex = 2;
    Panel().XPTabControl1Change(Panel().XPTabControl1);
    EXPECT_EQ(Panel().TradeState(), tsPageTrades);
}

TEST_F(Navigation, AConfiguredBankAddressOpensInTheBrowserAndTheBankPageIsNeverShown)
{
    LogIn();
    SetBankWeb("https://bank.example/transfer");
    EXPECT_EQ(Choose(8), tsPageTrade);
    EXPECT_EQ(opened, std::vector<std::string>{"https://bank.example/transfer"});
    EXPECT_TRUE(boxes.empty());

    // Only web addresses: anything else is refused without opening.
    opened.clear();
    SetBankWeb("/usr/bin/xterm");
    EXPECT_EQ(Choose(8), tsPageTrade);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|无法启动浏览器。  "});
}

TEST_F(Navigation, TheSettingsAndStatisticsOpenersRaiseTheModalFlagsAndKeepThePage)
{
    LogIn();
    Choose(2);
    int statistics = 0;
    bool flagsUp = false;
    Panel().Hooks.showStatementReport = [&] {
        ++statistics;
        flagsUp = ModalDialogOpen && ModalDialogShowing;
    };
    EXPECT_EQ(Choose(9), tsPageTrades);
    EXPECT_EQ(statistics, 1);
    EXPECT_TRUE(flagsUp);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);

    // The options dialog switches the order panel from 0 to 1 (warned once)
    // and back (no warning); OK shows the trading page.
    int32_t nextMode = omKeyboard;
    Panel().Hooks.showTradeOptions = [&] {
        flagsUp = ModalDialogOpen && ModalDialogShowing;
        TradeSettings.OrderPanelMode = nextMode;
        return true;
    };
    TradeSettings.OrderPanelMode = omNormal;
    EXPECT_EQ(Choose(6), tsPageTrade);
    EXPECT_TRUE(flagsUp);
    EXPECT_TRUE(TradeSettings.KeyboardOrder);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "警告|您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ")
        << Readable(boxes[0]);
    nextMode = omNormal;
    Choose(6);
    EXPECT_FALSE(TradeSettings.KeyboardOrder);
    EXPECT_EQ(boxes.size(), 1u);
    // Cancelled: the page stays.
    Choose(3);
    Panel().Hooks.showTradeOptions = [] { return false; };
    EXPECT_EQ(Choose(6), tsPagePositions);
}

TEST_F(Navigation, ACustomItemStartsTheInstallFoldersProgramWithThePasswordOnItsInput)
{
    LogIn("ShortName=GNNT\n", "[treeView]\ntreeItem1=资讯:http://x\ntreeItem1T_M_ID=7\n");
    SetProgramStarter(nullptr);
    SetModuleFileNameOverride(tree.Path("bin/terminal").c_str());
    const int item = Panel().XPTreeView1->Items->GetCount() - 1;
    ASSERT_EQ(item, 10);
    EXPECT_EQ(Text(Panel().XPTreeView1->Items->Item(item)->Text), "资讯");

    // Missing: the box names the program.
    Choose(item);
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|PageHost.exe文件未找到或损坏  "});

    // The stand-in companion writes its arguments, then its input.
    const std::string args = tree.Path("args.txt"), input = tree.Path("input.txt");
    WriteBytes(tree.Path("bin/PageHost"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + ".part'\ncat > '" + input +
                                              "'\nmv '" + args + ".part' '" + args + "'\n");
    ASSERT_EQ(chmod(tree.Path("bin/PageHost").c_str(), 0755), 0);
    boxes.clear();
    Choose(0);
    Choose(item);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(WaitFor([&] { return Exists(args); }));
    EXPECT_EQ(ReadBytes(args), GbkToUtf8(std::string("-L资讯:http://x\n-U") + kAccount + "\n-M7\n"));
    EXPECT_EQ(ReadBytes(input), std::string(kPassword) + "\n");
}
