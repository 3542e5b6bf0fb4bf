// Moving between the trade panel's pages: the navigation tree (docked
// panel), the tab strip (floating panel) and the function keys the main
// window maps onto the tree. A change is checked first (some items open a
// dialog, a web page or nothing and keep the page), then shown.
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "foundation/configure_mgr.h"
#include "foundation/modal_flags.h"
#include "network/service_rights.h"
#include "platform/files/profile.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xptabcontrol.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a position in the navigation tree or tab strip into a trade page in two steps: the
// Changing handlers ask CanLeaveTradePage, then the Change handlers call ShowTradePage. Both
// navigators share one numbering. Items that open a dialog or web page do their work in the first
// step and refuse the change, so the current page stays. After the settings dialog, old and new
// values are compared to decide what to rebuild. Positions from 10 on start a companion program
// described in the user settings file.
const char* const kUserSettings = "..\\cfg\\usersetting.ini";
const char* const kWebServiceProgram = "PageHost.exe";

// The values are positions among the tree's top nodes and the tabs, so their order must match
// both. Entries from niFirstCustom on are counted from 1 in the settings file.
enum NavigationItem : int {
    niTrade = 0,
    niOrders = 1,
    niTrades = 2,
    niPositions = 3,
    niConditionOrders = 4,
    niQuery = 5,
    niSettings = 6,
    niHelp = 7,
    niBank = 8,
    niStatistics = 9,
    niFirstCustom = 10,
};

// Both modal flags of the main window while a dialog of the panel runs:
// hot keys and key routing stay away from the panel.
class PanelDialogFlags {
public:
    // The earlier value is kept and put back, so a nested dialog that closes does not clear the
    // flag while the outer one is still open.
    PanelDialogFlags() : showing(ModalDialogShowing) { ModalDialogShowing = true; }
    ~PanelDialogFlags() { ModalDialogShowing = showing; }
    PanelDialogFlags(const PanelDialogFlags&) = delete;
    PanelDialogFlags& operator=(const PanelDialogFlags&) = delete;

private:
    ModalDialogScope open;
    bool showing;
};

// Gives "" when the library lacks the call; the bank item then takes the transfer page and custom
// items start nothing.
std::string ShortNameOfTradeSystem()
{
    char name[16] = {};
    const TradeLibraryCalls& lib = TradeLibrary();
    if (lib.GetShortNameOfTradeSystem) lib.GetShortNameOfTradeSystem(name);
    name[sizeof name - 1] = 0;
    return name;
}

}  // namespace

// A change to no node is left as the caller set it.
void TTradePanel::XPTreeView1Changing(TObject* Sender, TTreeNode* node, bool& AllowChange)
{
    if (!node) return;
    CanLeaveTradePage(Sender, node->GetParent(), node->GetIndex(), AllowChange);
}

void TTradePanel::XPTreeView1Change(TObject*, TTreeNode* node)
{
    if (!node) return;
    ShowTradePage(node->GetParent(), node->GetIndex());
}

void TTradePanel::XPTabControl1Changing(TObject* Sender, bool& AllowChange)
{
    // The selection has not moved yet, so the clicked tab is asked for; TabIndex is read only in
    // the Change handler.
    CanLeaveTradePage(Sender, nullptr, XPTabControl1->fGetTabClicking(), AllowChange);
    if (!AllowChange) XPTabControl1->Invalidate();
}

void TTradePanel::XPTabControl1Change(TObject*) { ShowTradePage(nullptr, XPTabControl1->TabIndex); }

// Sets AllowChange only to false, so an item without a rule keeps the caller's value. Child nodes
// have no page and pass unchecked.
void TTradePanel::CanLeaveTradePage(TObject*, TTreeNode* parent, int index, bool& AllowChange)
{
    if (parent) return;
    switch (index) {
    case niConditionOrders:
        if (!HasServiceRight(kRightConditionOrders)) {
            AllowChange = false;
            MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickTradeFocusControl();
        }
        break;
    case niBank: {
        // A configured web address replaces the built-in bank page; without one the change goes on
        // to that page.
        const AnsiString web = ConfigureMgr::Instance()->GetString(8, "Option", "BankSecuWeb", "");
        if (web.empty()) break;
        AllowChange = false;
        OpenWebPage(web.c_str());
        break;
    }
    case niStatistics:
        AllowChange = false;
        RunStatementReport();
        break;
    case niSettings:
        // The dialog runs inside the change check. Refusing the change keeps the selection on the
        // page shown before.
        AllowChange = false;
        RunTradeSettingsDialog();
        break;
    default: break;
    }
}

void TTradePanel::ShowTradePage(TTreeNode* parent, int index)
{
    if (parent || index < 0) return;
    // In this mode XPPushRadioButton4 is shown with the orders and hidden with the trade page; the
    // other pages leave it as it was.
    const bool quickHand = TradeSettings.OrderPanelMode == omQuickHand;
    switch (index) {
    case niTrade:
        SetTradeState(tsPageTrade);
        if (quickHand) XPPushRadioButton4->Visible = false;
        Panel7Resize(nullptr);
        break;
    case niOrders:
        SetTradeState(tsPageOrders);
        if (quickHand) XPPushRadioButton4->Visible = true;
        Panel7Resize(nullptr);
        break;
    case niTrades:
        SetTradeState(tsPageTrades);
        Panel7Resize(nullptr);
        break;
    case niPositions:
        SetTradeState(tsPagePositions);
        Panel7Resize(nullptr);
        break;
    case niConditionOrders:
        // The first tab is selected and its handler called directly, so the page opens with that
        // tab's contents prepared.
        XPTabControl4->TabIndex = 0;
        if (XPTabControl4->OnChange) XPTabControl4->OnChange(XPTabControl4);
        SetTradeState(tsPageConditionOrders);
        Panel7Resize(nullptr);
        break;
    case niQuery:
        if (XPTabControl2->TabIndex < 0) {
            // No query tabs configured: an empty page.
            for (TControl* c : std::initializer_list<TControl*>{Panel15, Panel17, XPEdit3, Label16, XPEdit11,
                                                                 XPRadioButton6, XPRadioButton7})
                c->Visible = false;
            Label6->Caption = "起始日期:";
        } else {
            XPTabControl2Change(nullptr);
        }
        SetTradeState(tsPageQuery);
        Panel7Resize(nullptr);
        break;
    case niHelp:
        SetTradeState(tsPageHelp);
        Panel7Resize(nullptr);
        break;
    case niBank:
        // Entries and results of an earlier visit are cleared before the page shows again.
        for (TEdit* e : std::initializer_list<TEdit*>{XPEditBank1, XPEditBank2, XPPriceEditBank2}) e->Text = "";
        PanelBank2->Caption = "待查";
        PanelBank3->Caption = "待查";
        // The page the layout shows: the money page for "SSEFC", else the
        // transfer page.
        if (ShortNameOfTradeSystem() == "SSEFC")
            XPTabControl6Change(nullptr);
        else
            XPTabControl3Change(nullptr);
        SetTradeState(tsPageBank);
        Panel7Resize(nullptr);
        break;
    // CanLeaveTradePage has already handled these two, so there is no page to show.
    case niSettings:
    case niStatistics: break;
    // The first custom item, index 10, becomes 1 and reads "treeItem1"; index 12 reads
    // "treeItem3".
    default: StartNavigationProgram(index - niFirstCustom + 1); break;
    }
}

void TTradePanel::RunStatementReport()
{
    PanelDialogFlags flags;
    if (Hooks.showStatementReport) Hooks.showStatementReport();
}

// Applies the settings dialog's result. Values are noted beforehand because the dialog changes
// TradeSettings directly, and the steps after it depend on what differs.
void TTradePanel::RunTradeSettingsDialog()
{
    const int32_t modeBefore = TradeSettings.OrderPanelMode;
    const bool floatBefore = TradeSettings.FloatUI, quickDealBefore = TradeSettings.QuickDeal;
    bool ok = false;
    {
        // The block ends the flags with the dialog, before the panel is laid out and further
        // messages appear.
        PanelDialogFlags flags;
        if (Hooks.showTradeOptions) ok = Hooks.showTradeOptions();
    }
    if (ok) {
        // The panel is laid out in the chosen arrangement; the trading page
        // shows with the next layout.
        if (!TradeSettings.Left) {
            Panel7Resize(nullptr);
        } else if (TWinControl* host = PanelHost()) {
            // The host is made one pixel higher because a change of size is what makes it lay
            // itself out again.
            host->Height = host->Height + 1;
        }
        SetTradeState(tsPageTrade);
        // The number and the displayed word describe the same choice and must change together: 1
        // goes with the first word, 0 with the second.
        NormalPriceWord = KeyboardPriceWord = TradeSettings.DefaultPrice != 0 ? 1 : 0;
        const char* word = TradeSettings.DefaultPrice != 0 ? "挂单价" : "对手价";
        XPEdit1002->Text = word;
        XPEdit2->Text = word;
    }
    LogTradeSettings();

    const int32_t mode = TradeSettings.OrderPanelMode;
    // Entries are carried over only between the normal and keyboard arrangements; a change from or
    // to another mode skips this.
    const bool switched = modeBefore != mode && (modeBefore == omNormal || modeBefore == omKeyboard) &&
                          (mode == omNormal || mode == omKeyboard);
    if (switched) {
        if (mode == omKeyboard) {
            // Emptied first, so the field stays blank when the book's contract is not in the
            // table.
            ComboBox1->Text = "";
            const TradeBook& book = TradeBook::Instance();
            if (const CContractInfo* c = Contracts.FindByHandle(StockHandleOf(book.contract)))
                ComboBox1->Text = c->code;
            FillDefaultOrderVolume(1);
            XPEdit2->Text = "";
            ComboBox5->ItemIndex = 0;
            ComboBox5Change(ComboBox5);
        } else {
            ComboBox1001->Text = ComboBox1->Text;
            XPButton1002Click(XPButton1002);
        }
        CopyOrderToQuickDeal(true, true, true);
        Panel7Resize(nullptr);
    }

    const bool keyboard = mode == omKeyboard;
    // Compared with the flag, not with the earlier mode, so a flag that had got out of step is
    // also brought in line. The buttons are redrawn either way; the warning comes only when the
    // keys become active.
    if (keyboard != TradeSettings.KeyboardOrder) {
        TradeSettings.KeyboardOrder = keyboard;
        for (TXPButton* b : {XPButton32, XPButton2, XPButton35, XPButton33, XPButton34, XPButton37, XPButton38,
                             XPButton58})
            b->Invalidate();
        if (keyboard)
            MessageBoxA(nullptr,
                        "您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ",
                        "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }

    if (TradeSettings.FloatUI != floatBefore) {
        // The float button's handler toggles and stores the flag itself.
        TradeSettings.FloatUI = floatBefore;
        OnTradeFloatClick(XPButtonCmdFloat);
        PanelQuickDeal->Visible = TradeSettings.FloatUI && TradeSettings.QuickDeal;
    } else if (TradeSettings.QuickDeal != quickDealBefore) {
        PanelQuickDeal->Visible = TradeSettings.FloatUI && TradeSettings.QuickDeal;
    }
    Label1005->Caption = "";
    ClickTradeFocusControl();
}

// Starts the program for a custom item counted from 1. False means it did not start, silently for
// a trading system without a defined command line, otherwise with a message.
bool TTradePanel::StartNavigationProgram(int item)
{
    char key[48];
    std::snprintf(key, sizeof key, "treeItem%i", item);
    // Room for 512 characters and the terminator; longer values are cut.
    char value[513] = {};
    GetPrivateProfileStringA("treeView", key, "", value, sizeof value, kUserSettings);
    std::snprintf(key, sizeof key, "treeItem%iT_M_ID", item);
    // The id has its own key, such as "treeItem1T_M_ID", and is -1 when absent.
    const int id = int(GetPrivateProfileIntA("treeView", key, -1, kUserSettings));

    // The program is the install folder's own, started with its arguments
    // as a list; the trade password goes on its standard input, never on a
    // command line every local user can read.
    const std::string name = ShortNameOfTradeSystem();
    std::vector<std::string> args;
    std::string input;
    if (name == "GNNT" || name == "ZHENGDA") {
        args = {std::string("-L") + value, "-U" + LoginAccount, "-M" + std::to_string(id)};
        // The newline ends the password so the program can read it as one line. Without a held
        // password the input stays empty.
        if (LoginPassword) input = std::string(LoginPassword->c_str()) + "\n";
    } else if (name == "SSEFC") {
        args = {value};
    } else {
        // No command line is defined for other trading systems.
        return false;
    }
    // An empty result means no program was found inside the folder, and it is then reported like a
    // failed start.
    const std::string program = ResolveProgramInside(kWebServiceProgram, ProgramFolder());
    const bool started = !program.empty() && StartCompanionProgramWithInput(program, args, input);
    // Wiped before the message box, which would otherwise keep the password in memory until the
    // user closes it.
    if (!input.empty()) TSecretText::Wipe(input.data(), input.size());
    if (!started) {
        char text[96];
        std::snprintf(text, sizeof text, "%s文件未找到或损坏  ", kWebServiceProgram);
        MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    return started;
}
