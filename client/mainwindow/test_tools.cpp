// The testers' submenu "测试工具": simulated market events, the switches the
// bar series and the trend charts read, the fatal-error path, and the
// timing and latency recorders.
#include "mframe.h"
#include "timers.h"

#include "alerts/market_select_dialog.h"
#include "foundation/modal_flags.h"
#include "foundation/time_recorder.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/latency_log.h"
#include "network/realdata_clnt.h"

#include <csignal>
#include <string>

namespace {

// The new item gets the same owner as its parent. A null click is allowed and is used for the
// entries that only hold a submenu.
TMenuItem* Add(TMenuItem* parent, const char* name, const char* caption, TNotifyEvent click)
{
    auto* item = new TMenuItem(parent->GetOwner());
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

}  // namespace

void RaiseFatalError()
{
    // The same path as any unhandled fault: the crash handler writes its
    // report and ends the program.
    std::raise(SIGABRT);
}

// Must run before the handlers and the average-price getters below, since they read the items
// stored here. TestTool itself must already exist; it is left hidden at the end.
void TMFrame::BuildTestTools()
{
    O3 = Add(TestTool, "O3", "模拟市场开盘(&O)", [this](TObject* s) { O3Click(s); });
    N83 = Add(TestTool, "N83", "均价计算模式", nullptr);
    N84 = Add(N83, "N84", "服务端优先(&S)", [this](TObject* s) { N84Click(s); });
    N84->Checked = true;
    const char* const modes[3][2] = {{"N85", "采用金额(&O)"}, {"N86", "累计金额(&A)"}, {"N87", "累计笔数(&T)"}};
    for (int i = 0; i < 3; ++i) {
        // The array position matters: AveragePriceMenu returns it and AveragePriceMode maps it.
        // The three start disabled because N84 starts checked, the same pairing N84Click keeps up.
        AvgModes[i] = Add(N83, modes[i][0], modes[i][1], [this](TObject* s) { OnAvgCalcModeClick(s); });
        AvgModes[i]->RadioItem = true;
        AvgModes[i]->Enabled = false;
    }
    AvgModes[0]->Checked = true;
    E1 = Add(TestTool, "E1", "产生致命错误(&E)", [this](TObject* s) { E1Click(s); });
    KH1 = Add(TestTool, "KH1", "K线根数折半(&H)", [this](TObject* s) { KH1Click(s); });
    T2 = Add(TestTool, "T2", "K线仅历史数据(&K)", [this](TObject* s) { T2Click(s); });
    N111 = Add(TestTool, "N111", "市场时间-1", [this](TObject* s) { N111Click(s); });
    T3 = Add(TestTool, "T3", "程序计时(&T)", nullptr);
    S3 = Add(T3, "S3", "开始计时(&S)", [this](TObject* s) { S3Click(s); });
    T4 = Add(T3, "T4", "停止计时(&T)", [this](TObject* s) { T4Click(s); });
    V2 = Add(T3, "V2", "保存结果(&V)", [this](TObject* s) { V2Click(s); });
    D2 = Add(TestTool, "D2", "测速数据记录(&D)", nullptr);
    R4 = Add(D2, "R4", "重新记录(&R)", [this](TObject* s) { R4Click(s); });
    R4->Enabled = false;
    V3 = Add(D2, "V3", "保存结果(&V)", [this](TObject* s) { V3Click(s); });
    TestTool->Visible = false;
}

// Returns the chosen market's index, or -1 when the dialog is cancelled.
int TMFrame::ChooseMarket()
{
    // Only the second flag: keys still reach the dialog's list.
    const bool was = ModalDialogShowing;
    ModalDialogShowing = true;
    TMarketSelectDlg dialog(this);
    const bool ok = dialog.ShowModal() == mrOk;
    // The earlier value is put back rather than false, so a modal state that was already set
    // survives this dialog.
    ModalDialogShowing = was;
    return ok ? int(dialog.market) : -1;
}

void TMFrame::O3Click(TObject*)
{
    const int m = ChooseMarket();
    if (m < 0 || m >= MarketCount || !MarketTable[m]) return;
    MarketTable[m]->status = 2;
    // The market index sits in the second byte of the parameter: market 3 gives 0x10302. The
    // status is set first, so it is in place when the posted message is handled.
    PostMessageA(GetHandle(), WM_USER + 1002, WPARAM(3), LPARAM(0x10002 + m * 256));
    ReloadSoon = true;
}

void TMFrame::N111Click(TObject*)
{
    const int m = ChooseMarket();
    if (m < 0 || m >= MarketCount || !MarketTable[m]) return;
    // Works on a copy and passes the earlier day through SetMarketTime instead of changing the
    // market's clock in place.
    DATETIME time = MarketTable[m]->marketClock;
    time.PrevDay();
    MarketTable[m]->SetMarketTime(time);
    ReloadSoon = true;
}

void TMFrame::N84Click(TObject*)
{
    N84->Checked = !N84->Checked;
    // The modes can be chosen only while N84 is off; the chosen mark is kept meanwhile and counts
    // again once N84 is switched off.
    for (TMenuItem* item : AvgModes) item->Enabled = !N84->Checked;
}

void TMFrame::OnAvgCalcModeClick(TObject* Sender)
{
    if (N84->Checked) return;
    // Setting all three marks in one pass leaves exactly the sender checked.
    for (TMenuItem* item : AvgModes) item->Checked = item == Sender;
}

// Packs both settings into one number: the mode's position, plus 0x100 while N84 is checked. N84
// with the second mode gives 0x101, the third mode alone gives 2.
int32_t TMFrame::AveragePriceMenu()
{
    int32_t mode = N84->Checked ? 0x100 : 0;
    for (int32_t i = 0; i < 3; ++i)
        if (AvgModes[i]->Checked) return mode | i;
    return mode;
}

// Unlike AveragePriceMenu, N84 hides the mode here and gives -1. Otherwise the first, second and
// third modes give 1, 2 and 0, so the two results are not interchangeable.
int TMFrame::AveragePriceMode() const
{
    if (N84->Checked) return -1;
    if (AvgModes[0]->Checked) return 1;
    if (AvgModes[1]->Checked) return 2;
    return 0;
}

void TMFrame::E1Click(TObject*) { RaiseFatalError(); }

void TMFrame::KH1Click(TObject*)
{
    KH1->Checked = !KH1->Checked;
    // The flag is copied from the menu mark, so the two cannot drift apart here; T2Click does the
    // same for BarsHistoryOnly.
    BarsCountHalved = KH1->Checked;
}

void TMFrame::T2Click(TObject*)
{
    T2->Checked = !T2->Checked;
    BarsHistoryOnly = T2->Checked;
}

void TMFrame::S3Click(TObject*)
{
    // Cleared before starting, so a new run does not mix with earlier timings.
    TimeRecorder::Instance().Clear();
    TimeRecorder::Instance().Start();
}

void TMFrame::T4Click(TObject*) { TimeRecorder::Instance().Stop(); }

// The path is relative, so the result goes by the process's current directory.
void TMFrame::V2Click(TObject*) { TimeRecorder::Instance().SaveCsv(".\\SpeedTest"); }

void TMFrame::R4Click(TObject*)
{
    if (CurrentRealDataClnt) ClearLatencyLog();
}

void TMFrame::V3Click(TObject*)
{
    // Without a real-time client the command does nothing, as with R4Click.
    if (CurrentRealDataClnt) WriteLatencyLog();
}
