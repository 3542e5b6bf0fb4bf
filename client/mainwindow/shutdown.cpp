// Closing the main window: the question first, then the shut-down that
// stops the links and threads, writes back the window's settings, the
// trading panel's layout and the last page, and frees what hangs off the
// main window in a fixed order.
#include "mframe.h"
#include "techchart/line_toolbox.h"

#include "reconnect.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "marketdata/block_tree.h"
#include "marketdata/blocks.h"
#include "marketdata/data_io.h"
#include "options/data_center.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/socket_window.h"
#include "options/calc_center.h"
#include "platform/base/gbk.h"
#include "platform/files/profile.h"
#include "platform/system/process.h"
#include "platform/windows/msgbox.h"
#include "quotelists/report_columns.h"
#include "trading/trade_link.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "uitoolkit/tooltip.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/page_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

void WriteInt(const char* key, int value, const std::string& file)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    WritePrivateProfileStringA("UI", key, text, file.c_str());
}

}  // namespace

void TMFrame::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = true;
    if (QuitWithoutAsking) return;
    const std::string path = PageWindow ? PageWindow->pagePath : std::string();
    // A delivered page is never written back, so leaving one (the default
    // page, or a system page such as the one a first start opens) offers to
    // keep its changes under a name; on any other page the question is only
    // whether to quit.
    if (!path.empty() && !IsProtectedPagePath(path.c_str())) {
        CanClose = MessageBoxA(GetHandle(), "退出ravevuri？  ", "确认",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) == IDYES;
        return;
    }
    const int answer = MessageBoxA(GetHandle(), "对默认页面所作的修改不会被保存，是否另存当前页面？  ", "确认",
                                   MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3 | MB_TOPMOST);
    if (answer == IDCANCEL) {
        CanClose = false;
        return;
    }
    if (answer != IDYES || !PageWindow) return;
    for (int32_t i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
        TMultiViewChild* child = PageWindow->subWindows.GetItems()[i];
        if (child && child->attr.viewKind == 0) {
            MessageBoxA(GetHandle(), "请先指定空白窗口的内容。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            CanClose = false;
            return;
        }
    }
    PageWindow->SavePage(1);
}

void TMFrame::WriteTradePanelLayout(const char* account)
{
    if (!PlainAccountName(account)) return;
    const std::string own = std::string(UserFolder) + account + "\\Consign.ini";
    if (!TradeSettings.FloatUI) {
        const int height = std::max(int(Panel7->Height), int(Splitter2->MinSize));
        WriteInt("WndHeight", height, own);
        WriteInt("WndHeight", height, std::string(UserFolder) + "Consign.ini");
    } else {
        char pos[64];
        std::snprintf(pos, sizeof pos, "%i,%i,%i,%i", int(Panel7->Left), int(Panel7->Top), int(Panel7->Width),
                      int(Panel7->Height));
        WritePrivateProfileStringA("UI", "FloatPos", pos, own.c_str());
    }
    WritePrivateProfileStringA("UI", "HideTradePanel", TradePanel->XPButton48->Tag ? "1" : "0", own.c_str());
    WriteInt("PPercent", TradePanel->PositionSplitRatio, own);
    WriteInt("PPercentWidth", TradePanel->PositionSplitRatioWidth, own);
    WriteInt("OrderTag", int(XPListView1->Tag), own);
}

void TMFrame::FormClose(TObject*, TCloseAction&)
{
    if (ClosedDown) return;
    ClosedDown = true;
    // Whatever of the user's files cannot be saved on the way out is told once.
    SaveAction action;
    ConfigureMgr* settings = ConfigureMgr::Instance();

    // 1-2. Timers; the customer-service client.
    Timer1->Enabled = false;
    Timer2->Enabled = false;
    CloseServiceClient();

    // 3-4. The local trade link ends (its terminal told); the automatic
    // orders are disarmed with the trading panel and the condition orders
    // emptied (their file stays as the account left it).
    StopTradeLink();
    TradeBook::Instance().loginStage = 0;
    if (TradePanel) TradePanel->AutoOrdersArmed = false;
    if (TradeAutoOrders* orders = InstalledTradeAutoOrders()) orders->ClearConditionOrders();

    // 5-6. The trading library, its contract table, and the panel's layout
    // for its account. The table goes here, with the login it belongs to,
    // not with the process's own tear-down.
    const std::string investor = TradingInvestor();
    FinalizeTrading();
    Contracts.Clear();
    if (!investor.empty() && Panel7->Visible) WriteTradePanelLayout(investor.c_str());

    // 7-10. The ticker, the reconnection, both clients.
    FreeNewsTicker();
    if (reconnection) reconnection->ReconnectCountdown = -1;
    delete reconnection;
    reconnection = nullptr;
    if (CurrentRealDataClnt && TradePanel->TradeLogOpen()) WriteTradeLog(3072, "1|0|");
    TReconnection::DropClients();

    // 11. The keyboard wizard.
    FreeKeyboardWizard();

    // 12. The drawing-tool palette.
    if (LineToolBox) {
        SendMessageA(LineToolBox->Handle, WM_CLOSE, 0, 0);
        delete LineToolBox;
        LineToolBox = nullptr;
    }

    // 13. The window's settings, in their order.
    settings->SetInt(4, "Parameter", "TickFirst", T1->Checked ? 1 : 0);
    settings->SetInt(4, "Parameter", "TrendFirst", MenuItem94->Checked ? 1 : 0);
    const bool floatingLoggedIn = TradeBook::Instance().loginStage > 10 && TradeSettings.FloatUI;
    settings->SetInt(4, "Parameter", "Directbysell", N37->Checked || floatingLoggedIn ? 1 : 0);
    settings->SetInt(4, "Parameter", "LastTheme", LastTheme);
    settings->SetInt(4, "Parameter", "QuoteBoard", Q1->Checked ? 1 : 0);
    settings->SetInt(4, "Parameter", "QuoteCol", QuoteStripColumns());
    settings->SetString(4, "Parameter", "QuoteBlock", QuoteRowBlock ? QuoteRowBlock->name : "");
    {
        const int state = FullScreen ? 1 : WindowState != wsNormal ? 2 : 0;
        char pos[80];
        std::snprintf(pos, sizeof pos, "%d,%d,%d,%d,%d", state, int(Left), int(Top), int(Width), int(Height));
        settings->SetString(4, "Parameter", "WndPos", pos);
    }

    // 14. The quote-list column tables and the option board's.
    SaveReportTableDefs();
    SaveOptionTableDefs();

    // 15-16. The alert window; the alert engine writes its file as it goes.
    delete AlartForm;
    AlartForm = nullptr;
    delete AlarmWindow;
    AlarmWindow = nullptr;
    delete Alarm;
    Alarm = nullptr;

    // 17. The last page, then the page itself (saved by its own close when
    // auto-save is on).
    if (PageWindow) {
        if (!PageWindow->pagePath.empty()) WriteLastPage(PageWindow->pagePath.c_str());
        TCloseAction pageAction = caHide;
        PageWindow->FormClose(PageWindow, pageAction);
        delete PageWindow;
        PageWindow = nullptr;
    }

    // 19. The hint handler and the message filter.
    RemoveInputHandlers();

    // 20. The calculation and data centres, the block tree.
    // The calculators read the centres: they go first.
    CalcCenter::GetInstance()->Clear();
    DataCenter::GetInstance()->Clear();
    CalcCenter::FreeInstance();
    DataCenter::FreeInstance();
    Calculator = nullptr;
    CBlockTreeMgr::FreeInstance();

    // 21-22. The tip; the market tables save their files as they go.
    delete ToolTip;
    ToolTip = nullptr;
    delete DataIO;
    DataIO = nullptr;
    delete BlockGroup;
    BlockGroup = nullptr;

    // 23-25. The menu bar's window; the column tables; the socket window.
    if (MenuBar && MenuBar->window) MenuBar->Destroy();
    FreeReportTableDefs();
    FreeOptionColumnTable();
    DeleteSocketWindow();
}

void TMFrame::CloseServiceClient()
{
    const std::string path = ResolveProgramPath("..\\qmrclient\\qmrclient.exe");
    for (int pid : FindOwnProcessesOf(path)) AskProcessToEnd(pid);
}
