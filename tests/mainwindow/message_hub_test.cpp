// The main window's message hub on the real main window: pushed quotes from
// the local server fan out to the views (with the ring's change flags) and
// then to each stage in its fixed order; clock, market-state and restart
// events; the WM_USER table with its hand-over blocks freed; the lost
// connection's light; market refresh and re-initialisation; the drawn frame
// and its sizing answers.
#include "../marketdata/market_fixture.h"
#include "../network/net_peers.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "foundation/modal_flags.h"
#include "autoorders/stop_lists.h"
#include "autoorders/check_list.h"
#include "autoorders/statement_dialog.h"
#include "autoorders/stop_order_dialog.h"
#include "alerts/message_windows.h"
#include "autoorders/trade_options_dialog.h"
#include "later.h"
#include "autoorders/stop_engine.h"
#include "trading/contract_table.h"
#include "trading/trade_panel.h"
#include "foundation/configure_mgr.h"
#include "foundation/ewnd.h"
#include "foundation/mem_heap.h"
#include "platform/system/process.h"
#include "platform/system/clock.h"
#include "../trading/link_peer.h"
#include "foundation/user_folder.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "mainwindow/reconnect.h"
#include "mainwindow/view_kinds.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "network/realdata_clnt.h"
#include "options/data_center.h"
#include "quotelists/commodity_picker.h"
#include "platform/files/profile.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/screen.h"
#include "platform/windows/window.h"
#include "test_support.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"
#include "techchart/tech_form.h"
#include "trendchart/rend_form.h"
#include "foundation/startup_env.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "views/multi_view_child.h"
#include "views/draw_view.h"
#include "views/multi_view_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::Readable;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

// What happened, in order: views' notifications and the dispatch's stages.
std::vector<std::string> Trace;

// Gives the code text used in trace entries. A handle that resolves to no instrument becomes "-",
// so an entry such as "view8193 10 - 9 0" is a notification that carried no instrument.
std::string Code(const STKPTR& s)
{
    const STKINFO* i = GetStockInfo(s);
    return i ? std::string(i->code) : std::string("-");
}

// A view that notes what the main window tells it.
class RecView : public TChildView {
public:
    // The attributes go to the base as null and are taken over in the body by TakeViewAttributes.
    // The kind comes from them, so one class can stand in for every view kind; without attributes
    // the view counts as a quote list.
    RecView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        TakeViewAttributes(this, a, a ? a->viewKind : VIEW_KIND_QUOTELIST);
    }
    // Writes "view<kind> <code> <instrument> <a> <b>". The kinds used here have four digits, so
    // the code always starts after character 8; Views() and the substr(0, 8) checks depend on that
    // width. The base is not called, so a notification has no effect beyond the trace.
    int32_t Notify(int32_t code, STKPTR stock, int32_t a, intptr_t b) override
    {
        Trace.push_back("view" + std::to_string(attr.viewKind) + " " + std::to_string(code) + " " + Code(stock) + " " +
                        std::to_string(a) + " " + std::to_string(b));
        // For quote notifications the last argument holds the change flags, which the first test
        // compares with the ring's entries. The value stays until the next notification overwrites
        // it.
        lastFlags = b;
        return 0;
    }
    // Replaces the base without calling it: a restyle is seen in the trace and nothing is redrawn
    // for it.
    void ApplyStyle() override { Trace.push_back("style" + std::to_string(attr.viewKind)); }
    // The base runs first, so the entry means that the initialisation is done, not merely
    // requested.
    void InitView() override
    {
        TChildView::InitView();
        Trace.push_back("init" + std::to_string(attr.viewKind));
    }

protected:
    // Notes a chosen few messages and passes every message on to the base, noted or not. Entries
    // begin with "msg" or "formula" rather than "view", so Stages() returns them too and a test
    // that counts stages must keep them out.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_ACTIVATE || m.Msg == CM_DEACTIVATE || m.Msg == WM_NCMOUSEMOVE)
            Trace.push_back("msg" + std::to_string(m.Msg));
        if (m.Msg == UM_FORMULA_CHANGED || m.Msg == UM_FORMULA_PARAMS_CHANGED)
            Trace.push_back("formula" + std::to_string(attr.viewKind) + " " + std::to_string(m.Msg) + " " +
                            std::to_string(m.WParam) + " " + std::to_string(m.LParam));
        TChildView::WndProc(m);
    }

public:
    // Starts at -1 to tell a view that was never notified from one notified with flags 0.
    intptr_t lastFlags = -1;
};

// Has the shape RegisterViewMaker expects. The last argument is not used, so a view made through
// here behaves the same whatever the page passes in it.
TMultiViewChild* MakeRec(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n, uint8_t)
{
    return new RecView(page, a, r, h, n);
}

// A chart that notes when it saves and restores its history blocks, with
// the id block 乙 has at that moment.
class RecChart : public TDrawView {
public:
    // Derives from the drawing view rather than the plain child view, because the history block
    // calls it overrides belong to that class. The kind is read from the attributes, which
    // therefore must not be null here.
    RecChart(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TDrawView(page, a, a->viewKind, record, history, node)
    {
    }
    // The note is written before the base runs, so it shows the id block 乙 had when the save was
    // asked for.
    void SaveHistoryBlockNames() override
    {
        Note("save");
        TDrawView::SaveHistoryBlockNames();
    }
    void RestoreHistoryBlockIds() override
    {
        Note("restore");
        TDrawView::RestoreHistoryBlockIds();
    }

private:
    // Looks the block up afresh at each call, so the number in the entry tells which block table
    // was loaded at that moment. If no block 乙 exists the entry ends in -1; an id 2 on a K-line
    // save would read "save4098 2".
    void Note(const std::string& what)
    {
        const BLOCKINFO* b = FindBlockByName("乙");
        Trace.push_back(what + std::to_string(attr.viewKind) + " " + std::to_string(b ? int(b->blockId) : -1));
    }
};

TMultiViewChild* MakeChart(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n, uint8_t)
{
    return new RecChart(page, a, r, h, n);
}

// The main window with each stage of a pushed quote noted before it runs.
class HubFrame : public TMFrame {
public:
    // The overrides of the quote stages write their entry and then call the base, so the real work
    // is still done and whatever a stage sets off appears after its own entry. An entry proves
    // that the stage was entered, not what it achieved; the tests check the effects separately.
    explicit HubFrame(TComponent* owner) : TMFrame(owner) {}
    void CheckStopOrders(const STKPTR& s, const STKREAL& q, const STKINFO& i) override
    {
        Trace.push_back("stop " + Code(s));
        TMFrame::CheckStopOrders(s, q, i);
    }
    void FillOrderPrice(const STKPTR& s, const STKREAL& q) override
    {
        Trace.push_back("price " + Code(s));
        TMFrame::FillOrderPrice(s, q);
    }
    void CheckAlertQuote(const STKPTR& s, const STKREAL& q) override
    {
        Trace.push_back("alert " + Code(s));
        TMFrame::CheckAlertQuote(s, q);
    }
    void NotifySeriesOfQuote(const STKPTR& s, const STKREAL& q, uint32_t f) override
    {
        Trace.push_back("series " + Code(s));
        TMFrame::NotifySeriesOfQuote(s, q, f);
    }
    void InvalidateIndexPanel() override
    {
        Trace.push_back("index");
        TMFrame::InvalidateIndexPanel();
    }
    void UpdateQuoteStrip(const STKPTR& s) override
    {
        Trace.push_back("strip " + Code(s));
        TMFrame::UpdateQuoteStrip(s);
    }
    // Notes only the code it is asked about, in the spelling the caller used, and then lets the
    // base fill the mark arrays.
    void GetChartTradeMarks(const char* account, const char* code, const char* converted, POSITIONMARK* positions,
                            int positionRoom, ORDERMARK* orders, int orderRoom, const STKPTR& stock) override
    {
        Trace.push_back(std::string("marks ") + code);
        TMFrame::GetChartTradeMarks(account, code, converted, positions, positionRoom, orders, orderRoom, stock);
    }
    // Answers from the field instead of the base, so a test can switch between a bound and an
    // unbound trade library without having one.
    bool TradingBound() override { return bound; }
    // This and the next two overrides stop at the trace: no message window or notice opens that
    // would stay in the way of the following checks.
    void ShowRealtimeMessages(int kind) override { Trace.push_back("realtime " + std::to_string(kind)); }
    void ShowSystemMessages() override { Trace.push_back("system"); }
    void ShowUpdateNotice(bool upgraded) override { Trace.push_back(upgraded ? "upgraded" : "welcome"); }
    // The trade button and the menu item share this handler, so the sender is what tells them
    // apart. The base is not called and no trading program or panel starts.
    void N37Click(TObject* sender) override
    {
        Trace.push_back(sender == ToolButton17 ? "trade button" : "trade item");
    }
    bool bound = false;
};

// These helpers copy a value's bytes as they lie in memory, so the records come out in the
// little-endian order of the Windows platforms the program runs on, without padding between
// fields.
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string F64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Pads a code with zeros to a fixed field of 21 bytes: "CU1409" gets 15 of them. The code must not
// be longer than 21 characters, because the pad length is an unsigned subtraction that would wrap
// round.
std::string Code21(const std::string& c) { return c + std::string(21 - c.size(), '\0'); }
// The header packs the type into the low six bits and the body length into the upper ten. The body
// from Depth has 83 bytes, so its header is 1 | 83 << 6 = 5313. Ten bits hold lengths up to 1023;
// a longer body would lose its upper bits in the cast.
std::string Record(uint8_t type, const std::string& body) { return U16(uint16_t(type | body.size() << 6)) + body; }
// A one-level depth record of the quote server.
std::string Depth(const std::string& code, int32_t last, int32_t bid, int32_t ask)
{
    // 2000 is the number SetUp gives the SHFE market, so the record lands in MarketTable[0]. The
    // three prices are derived from last: 1004 gives 1014, 994 and 1004. All prices are whole
    // numbers, before any divisor is applied.
    std::string b = U16(2000) + U32(93001) + U32(uint32_t(last + 10)) + U32(uint32_t(last - 10)) + U32(uint32_t(last));
    b += F64(10) + U32(555) + F64(1000) + F32(2.0f) + Code21(code) + U32(4242);
    // The bid with its volume comes before the ask with its volume. The first test passes 1003 and
    // 1005 and expects the order price to be 1005, which shows that the second pair is the ask.
    b += U32(uint32_t(bid)) + U32(3) + U32(uint32_t(ask)) + U32(4);
    return Record(1, b);
}
std::string Info(const std::string& code)
{
    // The body has 71 bytes: 2 + 4 + 4 + 24 + 21 + 16. The code must sit in its 21-byte field at
    // offset 34, behind the 24 filler bytes, for the client to find the instrument.
    return Record(11, U16(2000) + U32(4000) + U32(0) + std::string(24, '\x01') + Code21(code) + std::string(16, '\0'));
}
// Builds one line of the local server's script: the frame type and the body as hex digits. Several
// records can be joined in one body, as the first test does.
std::string Frame(int type, const std::string& body)
{
    return "frame " + std::to_string(type) + " " + netpeers::Hex(body) + " \n";
}

// The fixture builds three small markets in a temporary tree, replaces everything that would open
// a dialog, a browser or a program, and gives the tests short ways to send the frame its messages
// and read the trace. The frame itself is made by Start, or by the test when it needs one that is
// not shown.
class Hub : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        using namespace market_fixture;
        InitApplication(nullptr, nullptr);
        // The user folder is a process-wide setting, so the old one is kept and put back in
        // TearDown; the tests write Version.ini and update.txt into the one below the tree.
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        // Answers 1 in place of the login dialog, so that no test stops at a modal window nobody
        // closes.
        LoginDialogRunner = [](int) { return 1; };
        // Each message box is recorded as "caption|text" and answered with OK at once. A test that
        // expects no box checks that boxes is empty.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
        // This and the program starter report success without starting anything; a test that wants
        // to count starts installs a starter of its own.
        SetUrlOpener([](const std::string&) { return true; });
        SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return true; });
        fs::copy(std::string(CL_SOURCE_DIR) + "/resources/bin/skin", tree.Path("bin/skin"), fs::copy_options::recursive);
        // The shipped indicator library and its cipher key setting.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f, tree.Path(std::string("cfg/") + f));
        // The order of the specs passed to BuildMarkets gives the market indexes used throughout:
        // SHFE 0, DCE 1, FX 2. The first number in StockRecord picks a type from the list, so
        // CU1409 is of type CU and IDX of type ZS.
        MarketSpec futures{2000, 1, "上期所", "SHFE", 10, 900, 1500};
        futures.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}, {10, "ZS", {}}};
        MarketSpec other{2100, 1, "大商所", "DCE", 10, 900, 1500};
        other.types = {{100, "M", {}}};
        MarketSpec foreign{3000, 4, "外盘", "FX", 10, 900, 1500};
        foreign.types = {{100, "F", {}}};
        WriteBytes(DataFile("SHFE", "nametbl.vm"),
                   StockRecord(0, "CU1409", "a") + StockRecord(1, "IDX", "b") + StockRecord(0, "AB1CDEF", "c"));
        // The second name table holds the lower-case spelling of the same instruments in the same
        // order. It is where the "cu1409" comes from that the trade link and the chart marks use.
        WriteBytes(DataFile("SHFE", "nametble.vm"), Code21("cu1409") + Code21("idx") + Code21("ab1cdef"));
        // CU409 exists in the second market on purpose: the trade link test needs a plain match
        // there to show that the inserted form in the first market is preferred.
        WriteBytes(DataFile("DCE", "nametbl.vm"), StockRecord(0, "CU409", "d"));
        WriteBytes(DataFile("DCE", "nametble.vm"), Code21("cu409"));
        WriteBytes(DataFile("FX", "nametbl.vm"), StockRecord(0, "GC", "e"));
        BuildMarkets({futures, other, foreign});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // The trace is a global that outlives a single test, so it has to be emptied for each one.
        Trace.clear();
    }
    // The frame goes first, while the settings it was running with still stand; then messages
    // already posted are pumped, and only after that are the globals put back. The base's TearDown
    // comes last because it ends what this fixture was built on.
    void TearDown() override
    {
        // A test that never made a frame leaves this null, which delete accepts.
        delete frame;
        frame = nullptr;
        wintest::RunFor(5);
        // Tests register their own makers for the view kinds; this puts the program's own back, so
        // the next frame does not create noting views by surprise.
        InstallViewKinds();
        // The engine is a singleton and its hooks refer to the deleted frame or to locals of the
        // test, so they are replaced by empty ones.
        StopEngine::Instance().hooks = StopEngineHooks();
        TradeBook::Instance().Clear();
        TradeSettings.OrderPanelMode = omNormal;
        TReconnection::DropClients();
        LoginDialogRunner = nullptr;
        SetUrlOpener(nullptr);
        SetProgramStarter(nullptr);
        ResetBlockTables(true);
        SetUserFolder(savedUser.c_str());
        // From here on a message box counts as a failure again; the answerer installed in SetUp
        // captured this fixture and must not outlive it.
        testing_support::FailOnMessageBox();
        NetNotifyWindow = nullptr;
        MarketTree::TearDown();
    }
    // The main window shown, every pane of its page a noting view of the
    // kinds given (cycled).
    void Start(std::vector<int16_t> kinds = {VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE, VIEW_KIND_TREND, VIEW_KIND_NEWS})
    {
        // A new frame has no page window yet, as the test without a page window checks; it exists
        // once the frame has been shown. The makers are therefore registered between creation and
        // Show.
        frame = NewForm<HubFrame>(nullptr);
        for (int16_t k : {VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE, VIEW_KIND_TREND, VIEW_KIND_NEWS}) RegisterViewMaker(k, MakeRec);
        frame->Show();
        // The one-second timer runs only when a test says so: on the real
        // clock it would tick the charts (a refresh each second) in the
        // middle of whatever a test counts, the more often the slower the
        // machine.
        frame->Timer1->Enabled = false;
        page = frame->PageWindow;
        ASSERT_NE(page, nullptr);
        // Four panes.
        for (int split = 1; page->subWindows.GetCount() < 4 && split < 8; ++split)
            page->Split(page->subWindows.GetItems()[0], 1 + split % 2);
        // The nodes are gathered before the first change, since ChangeView puts a new sub-window
        // into a node and the loop must not depend on the list it is altering.
        std::vector<PageNode*> nodes;
        for (int i = 0; i < page->subWindows.GetCount(); ++i) nodes.push_back(page->subWindows.GetItems()[i]->pageNode);
        ASSERT_EQ(nodes.size(), 4u);
        for (size_t i = 0; i < nodes.size(); ++i) {
            VIEW_ATTR_15 a;
            // The kinds repeat when there are fewer than four: {K-line, trend} gives K-line,
            // trend, K-line, trend, and a single kind fills all four panes.
            a.viewKind = kinds[i % kinds.size()];
            a.stock = Stock("CU1409");
            page->ChangeView(nodes[i], &a, i == 0, 0, false);
        }
        wintest::RunFor(30);  // the views' deferred initialisation
        views.clear();
        for (int i = 0; i < page->subWindows.GetCount(); ++i) {
            // Confirms that every pane holds a noting view that has finished its deferred
            // initialisation. Otherwise later init or notification entries could slip into a trace
            // that a test counts.
            auto* v = dynamic_cast<RecView*>(page->subWindows.GetItems()[i]);
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(v->initialised);
            views.push_back(v);
        }
        // Creating and initialising the views leaves entries of its own; they are dropped so that
        // each test starts from an empty trace.
        Trace.clear();
    }
    // Looks the code up in all markets and gives an empty handle for an unknown one. Handles are
    // looked up again for each use because tests reload or rebuild the tables.
    static STKPTR Stock(const char* code)
    {
        uint8_t m = 0;
        const STKINFO* s = FindStockAnyMarket(code, m, true);
        return s ? STKPTR(s) : STKPTR();
    }
    // The second sub-window shows a K-line chart of the instrument, the
    // third its trend chart.
    void ShowChartsOf(const char* code)
    {
        // Needs Start before it, and the makers for both kinds registered by the test, since
        // whatever is registered at this moment is what appears. The views list is not refilled,
        // so its entries 1 and 2 no longer stand for what the page shows.
        for (int i : {1, 2}) {
            VIEW_ATTR_15 a;
            a.viewKind = i == 1 ? VIEW_KIND_KLINE : VIEW_KIND_TREND;
            a.stock = Stock(code);
            page->ChangeView(views[size_t(i)]->pageNode, &a, false, 0, false);
        }
        wintest::RunFor(30);
    }
    // SendMessage returns after the frame has handled the message, so the trace is complete for
    // everything done directly; only work the frame posts to itself needs the message loop to run.
    LRESULT Send(UINT msg, WPARAM w, LPARAM l) { return SendMessageA(frame->GetHandle(), msg, w, l); }
    // A pushed record as the quote client hands it over.
    void Push(uint32_t sub, const STKPTR& stock, uint32_t flags)
    {
        // The kind 1 goes into the high word and the sub-kind into the low word. The entry lives
        // on this stack frame, which is enough because the send does not return before the handler
        // has finished with it.
        CHANGEENTRY e{stock, flags};
        Send(WM_NET_DATA_EVENT, WPARAM(1) << 16 | sub, LPARAM(&e));
    }
    // Drops the notifications of the views and keeps everything else in its order, including
    // "msg", "style" and "marks" entries if the test caused any.
    std::vector<std::string> Stages() const
    {
        std::vector<std::string> s;
        for (const std::string& t : Trace)
            if (t.rfind("view", 0) != 0) s.push_back(t);
        return s;
    }
    std::vector<std::string> Views(int code) const
    {
        std::vector<std::string> s;
        // The code is searched for with a space on both sides and must begin at position 8, right
        // after "view" and the four-digit kind. So 10 matches "view8193 10 - 9 0", while a 10
        // among the later arguments does not count.
        const std::string tag = " " + std::to_string(code) + " ";
        for (const std::string& t : Trace)
            if (t.rfind("view", 0) == 0 && t.find(tag) == 8) s.push_back(t);
        return s;
    }

    // Owned by the fixture and deleted in TearDown; page and the entries of views point into it
    // and are never deleted here.
    HubFrame* frame = nullptr;
    TMultiViewMain* page = nullptr;
    std::vector<RecView*> views;
    std::string savedUser;
    std::vector<std::string> boxes;
};

// A window subscribed to bar series, noting which told it.
struct AgentListener : EWnd {
    // A bare window without size or parent: it is there to have a handle that bar series can be
    // subscribed with.
    AgentListener() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // The message carries the index of the series in lParam, the same index Subscribe
        // returned, so a test can tell which of several subscriptions was told.
        if (msg == WM_DATA_AGENT) got.push_back(int(l));
        return EWnd::WindowProc(msg, w, l);
    }
    std::vector<int> got;
};

// Pumps messages until the condition holds or the time runs out, and returns false in the second
// case. RunUntil takes a plain function and a pointer, so the function object is passed through
// the pointer; it outlives the call because the wait ends before this returns.
bool Until(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return wintest::RunUntil([](void* f) { return (*static_cast<const std::function<bool()>*>(f))(); },
                             const_cast<std::function<bool()>*>(&done), timeoutMs);
}

}  // namespace

TEST_F(Hub, QuotesFromTheServerReachViewsThenStopsPriceAlertsSeriesIndexAndStripInOrder)
{
    Start();
    const STKPTR cu = Stock("CU1409");
    ASSERT_FALSE(cu.IsNone());
    // The order price and the strip stages need something to act on: the instrument being traded,
    // the word 对手价 in the price field, the index store and a visible strip. With the last two
    // missing, the index and strip entries do not appear, as the next test shows.
    frame->TradeInstrument = cu;
    frame->XPEdit1002->Text = "对手价";
    frame->IndexStore[0] = cu;
    frame->DrawGrid1->Visible = true;
    ASSERT_NE(Alarm, nullptr);
    // The upper limit in price units: the quote's 1005 over the divisor
    // 100 reaches 10.
    ALARMREC alert = NewAlarm(cu);
    alert.upper = 10.0f;
    Alarm->alerts.push_back(alert);
    // A long position in it whose take-profit at 10 the quote reaches.
    std::vector<double> fired;
    // Direction '2' is the long side here. The take-profit task it leads to has to close the
    // position, so the hook below expects the opposite direction '1'.
    InvestorPosition_Lite held{};
    std::snprintf(held.code, sizeof held.code, "CU1409");
    held.direction = '2';
    held.hedge = '1';
    held.volume = 1;
    held.stock = StockHandleOf(cu);
    ASSERT_GE(Positions->Add(held), 0);
    // The stop is attached to the position just added, with 10 as the take-profit. The zeros leave
    // the other limits unused.
    ASSERT_TRUE(AddPositionStop(Positions->GetItems()[0], 1, 0, 0, 10, 0, 0));
    // Armed, with the stop right and the contract tradeable: the engine
    // queues the take-profit as a task of 1 lot that sells.
    CContractInfo contract{};
    std::snprintf(contract.code, sizeof contract.code, "CU1409");
    contract.multiple = 5;
    contract.tick = 0.01;
    contract.stock = held.stock;
    ASSERT_TRUE(Contracts.Replace(&contract, 1));
    // Put back whatever way the test ends.
    struct Restore {
        uint8_t flag = ServiceFlags[0];
        ~Restore()
        {
            ServiceFlags[0] = flag;
            Contracts.Clear();
        }
    } restore;
    ServiceFlags[0] |= 0x04;
    frame->TradePanel->AutoOrdersArmed = true;
    // Takes the task instead of the real queue, so no order is sent. Returning true tells the
    // engine that the task was accepted.
    StopEngine::Instance().hooks.addTask = [&](const OrderScript& task) {
        EXPECT_EQ(task.Direction, '1');
        EXPECT_EQ(task.Volume, 1);
        // The number is a fixed marker and not the price of the task; comparing the list with {10}
        // later counts that the hook ran exactly once.
        fired.push_back(10);
        return true;
    };

    // The server pushes a quote and then the instrument's record.
    netpeers::LocalServer server("on 103\n" + Frame(8, Depth("CU1409", 1004, 1003, 1005) + Info("CU1409")) + "end\n",
                                 tree.Root());
    // The client reads its server from Server.ini in the working folder. The port is the one the
    // local server listens on, so it can only be written after the server exists.
    WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(server.Port()).c_str(), ".\\Server.ini");
    auto* client = new TRealDataClnt;
    CurrentRealDataClnt = client;
    char user[16] = "u";
    ASSERT_EQ(client->ConnectAndLogin(user), 1);
    // The strip is the last stage of a record. Its second entry therefore means that both records
    // have passed through all views and stages.
    ASSERT_TRUE(Until([] { return std::count(Trace.begin(), Trace.end(), "strip CU1409") == 2; }));
    // Activation messages of the alert window coming up are not the quotes'.
    std::erase_if(Trace, [](const std::string& t) { return t.rfind("msg", 0) == 0; });

    // Each record: every view last to first, then the stages; the
    // instrument record skips the stop orders.
    const size_t n = views.size();
    std::string all;
    for (const std::string& t : Trace) all += t + "\n";
    // With four views this is 19 entries: 4 views and 6 stages for the quote, then 4 views and 5
    // stages for the instrument record.
    ASSERT_EQ(Trace.size(), 2 * n + 6 + 5) << all;
    // The frame notifies from the last sub-window to the first, so entry 0 belongs to views[3] and
    // entry 3 to views[0].
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Trace[i].substr(0, 8), "view" + std::to_string(views[n - 1 - i]->attr.viewKind));
    const std::vector<std::string> quote{"stop CU1409", "price CU1409", "alert CU1409", "series CU1409", "index",
                                         "strip CU1409"};
    EXPECT_EQ(std::vector<std::string>(Trace.begin() + long(n), Trace.begin() + long(n) + 6), quote);
    const std::vector<std::string> info{"price CU1409", "alert CU1409", "series CU1409", "index", "strip CU1409"};
    EXPECT_EQ(std::vector<std::string>(Trace.end() - 5, Trace.end()), info);

    // The views got the change flags of the ring's entries.
    const CHANGEENTRY* ring = ChangeRing();
    // The ring's index points at the next slot to write, so the newest entry is one before it.
    // Adding the size before the modulo keeps the result in range when the index is 0, which gives
    // kChangeRingSize - 1. The entry before that one is the quote.
    const int last = (ChangeRingIndex() + kChangeRingSize - 1) % kChangeRingSize;
    const int first = (last + kChangeRingSize - 1) % kChangeRingSize;
    ASSERT_EQ(ring[first].stock, cu);
    EXPECT_NE(ring[first].flags, 0u);
    EXPECT_EQ(Trace[0], "view" + std::to_string(views[n - 1]->attr.viewKind) + " 0 CU1409 0 " +
                            std::to_string(ring[first].flags));
    // views[0] was told last of all, so what it remembers are the flags of the instrument record
    // and not those of the quote.
    EXPECT_EQ(views[0]->lastFlags, intptr_t(ring[last].flags));

    // What the stages did: the take-profit fired once, the order price
    // is the ask, the alert fired and its window came up.
    EXPECT_EQ(fired, std::vector<double>{10});

    // The order price keeps the whole-number form of the quote: the ask 1005, not 10.05.
    EXPECT_EQ(TradeBook::Instance().orderPrice, 1005);
    EXPECT_EQ(+Alarm->alerts[0].triggered, 1);
    ASSERT_TRUE(Until([] { return AlarmWindow != nullptr; }));
    EXPECT_EQ(AlarmWindow->rowStocks.size(), 1u);
    client->Close();
}

TEST_F(Hub, PriceWordsUiModesAlertSwitchAndUnknownHandles)
{
    Start();
    const STKPTR cu = Stock("CU1409"), idx = Stock("IDX");
    frame->TradeInstrument = cu;
    frame->DrawGrid1->Visible = false;
    TradeBook& book = TradeBook::Instance();
    // Last price and ask are set to different values, so the resulting order price shows which of
    // the two was taken.
    MarketTable[0]->reals[cu.index].last = 990;
    MarketTable[0]->reals[cu.index].asks[0].price = 995;
    struct Case {
        int mode;
        const char* text;
        bool alerts;
        std::vector<std::string> stages;
        int32_t price;
    } cases[] = {
        {omNormal, "12.5", true, {"stop CU1409", "alert CU1409", "series CU1409"}, 7},
        {omNormal, "对手价", true, {"stop CU1409", "price CU1409", "alert CU1409", "series CU1409"}, 995},
        {omNormal, "最新价", false, {"stop CU1409", "price CU1409", "series CU1409"}, 990},
        {omKeyboard, "12.5", true, {"stop CU1409", "price CU1409", "alert CU1409", "series CU1409"}, 990},
        {omArbitrage, "", true, {"stop CU1409", "price CU1409", "alert CU1409", "series CU1409"}, 990},
    };
    for (const Case& c : cases) {
        TradeSettings.OrderPanelMode = c.mode;
        // 7 is neither the last price nor the ask. If it is still there after the push, the order
        // price was left alone, as with a typed number in normal mode.
        book.orderPrice = 7;
        frame->XPEdit1002->Text = c.text;
        // The menu item switches the alert stage alone; the stages before and after it run either
        // way, as the third case shows.
        frame->O1->Checked = c.alerts;
        Trace.clear();
        Push(kEventQuote, cu, 1);
        // In normal mode a typed number skips the price stage, 对手价 takes the ask 995 and 最新价 the
        // last price 990. In the keyboard and arbitrage modes the text does not matter: the stage
        // runs and takes 990.
        EXPECT_EQ(Stages(), c.stages) << c.mode << " " << Readable(c.text);
        EXPECT_EQ(book.orderPrice, c.price) << c.mode << " " << Readable(c.text);
        EXPECT_EQ(Views(0).size(), views.size());
        EXPECT_EQ(std::string(frame->XPEdit1002->Text), c.text);  // a typed number stays
    }
    // Another instrument leaves the order price alone; a handle outside the
    // tables reaches only the views; other kinds and sub-kinds nothing.
    Trace.clear();
    Push(kEventQuote, idx, 1);
    EXPECT_EQ(Stages(), (std::vector<std::string>{"stop IDX", "alert IDX", "series IDX"}));
    Trace.clear();
    // Index 999 lies outside the table of market 0. The views are still told, but no stage may
    // look the instrument up. The three sends after it add nothing, so the trace holds one entry
    // per view in all.
    Push(kEventQuote, STKPTR(0, 0, 999), 1);
    Push(7, cu, 1);
    Send(WM_NET_DATA_EVENT, 1, 0);
    Send(WM_NET_DATA_EVENT, WPARAM(3) << 16 | 5, 0);
    EXPECT_EQ(Trace.size(), views.size());
    EXPECT_TRUE(Stages().empty());
}

TEST_F(Hub, ClockMarketStateAndRestartEvents)
{
    Start();
    ASSERT_NE(Alarm, nullptr);
    for (int i = 0; i < 3; ++i) {
        ALARMREC a{};
        a.stock = Stock("CU1409");
        a.triggered = 1;
        // Fills the times with something other than zero, so that the zero found after the reset
        // was really written.
        std::memset(a.triggerTimes, 7, sizeof a.triggerTimes);
        Alarm->alerts.push_back(a);
    }
    const int rebuilds = frame->SubscriptionRebuilds;
    // The value is a minute of the day: 15:59 is 15 * 60 + 59 = 959, one minute before the daily
    // reset.
    Send(WM_NET_DATA_EVENT, kEventClock, 15 * 60 + 59);
    EXPECT_EQ(frame->ServerMinute, 959);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds);
    // 16:00 is minute 960. Reaching it clears the triggered marks and times of all alerts and
    // rebuilds the subscription once.
    Send(WM_NET_DATA_EVENT, kEventClock, 16 * 60);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
    for (const ALARMREC& a : Alarm->alerts) {
        EXPECT_EQ(+a.triggered, 0);
        EXPECT_EQ(+a.triggerTimes[15], 0);
    }
    Alarm->alerts[0].triggered = 1;
    // Minute 961 is past the reset, so a mark set after 16:00 must survive and no second rebuild
    // may follow.
    Send(WM_NET_DATA_EVENT, kEventClock, 16 * 60 + 1);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
    EXPECT_EQ(+Alarm->alerts[0].triggered, 1);

    // Market states: 2 is handled with the flag clear (a futures market:
    // its code table reload is scheduled), 3 only with the flag set; a
    // market index beyond the tables is ignored.
    MarketTable[0]->reals[0].last = 5;
    MarketTable[0]->newDay = 0;
    // lParam holds the market index above the low byte and the state in the low byte. State 3 with
    // newDay clear does nothing, so the price 5 stays and no reload is pending.
    Send(WM_NET_DATA_EVENT, kEventMarketState, 0 << 8 | 3);
    EXPECT_EQ(+MarketTable[0]->reals[0].last, 5);
    EXPECT_FALSE(frame->MarketReloadPending[0]);
    Send(WM_NET_DATA_EVENT, kEventMarketState, 0 << 8 | 2);
    EXPECT_EQ(+MarketTable[0]->reals[0].last, 0);
    EXPECT_TRUE(frame->MarketReloadPending[0]);
    MarketTable[2]->newDay = 1;
    const int before = frame->SubscriptionRebuilds;
    // 2 << 8 | 3 is 515: market 2 in state 3. With its flag set the state is acted on and the flag
    // cleared; the foreign market gets no delayed reload.
    Send(WM_NET_DATA_EVENT, kEventMarketState, 2 << 8 | 3);
    EXPECT_EQ(MarketTable[2]->newDay, 0);
    EXPECT_FALSE(frame->MarketReloadPending[2]);
    EXPECT_EQ(frame->SubscriptionRebuilds, before + 1);  // a foreign market subscribes again at once
    // Only three markets exist, so 77 and 255 must be turned away before they are used as an
    // index.
    Send(WM_NET_DATA_EVENT, kEventMarketState, 77 << 8 | 2);
    Send(WM_NET_DATA_EVENT, kEventMarketState, 255 << 8 | 2);

    // The restart order: only its own sub-kind.
    Send(WM_NET_DATA_EVENT, WPARAM(2) << 16 | 12231, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(frame->RestartRequested);
    // The restart closes the frame. Hiding it instead keeps the object alive for the checks below
    // and for TearDown, which deletes it.
    frame->OnClose = [](TObject*, TCloseAction& a) { a = caHide; };
    Send(WM_NET_DATA_EVENT, WPARAM(2) << 16 | kEventRestart, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "提示|因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。");
    EXPECT_TRUE(frame->RestartRequested);
    EXPECT_TRUE(frame->QuitWithoutAsking);
}

TEST_F(Hub, EveryLostConnectionTurnsTheLightOffAndFreesTheNotice)
{
    Start();
    ASSERT_NE(frame->reconnection, nullptr);
    for (WPARAM w : {WPARAM(0), WPARAM(1), WPARAM(2), WPARAM(7)}) {
        // The light is switched on again in each round, so that every value of w has to turn it
        // off by itself.
        frame->Panel5->Tag = 1;
        frame->Panel5->Hint = "已联机";
        LPARAM notice = 0;
        if (w == 2) {
            // The notice is a block of 148 bytes with its text at offset 20. It must come from
            // MemAlloc because the handler releases it; zeroing the block first ends the text.
            auto* n = static_cast<char*>(MemAlloc(148));
            std::memset(n, 0, 148);
            std::strcpy(n + 20, "另一处登录");
            notice = LPARAM(n);
        }
        Send(WM_NET_CONNECTION_LOST, w, notice);  // the sanitizer checks that the notice was freed
        EXPECT_EQ(frame->Panel5->Tag, 0) << w;
        EXPECT_EQ(std::string(frame->Panel5->Hint), "未联机") << w;
    }
    // Four losses give two boxes. The network error stands before the notice of w = 2, so it came
    // from 0 or 1, and 7, sent last, shows nothing.
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|网络故障，与服务器的连接已断开。是否重新连接？  ", "提示|另一处登录"}));
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, -1);
}

TEST_F(Hub, TradeLinkCodesMapInTheirMarketWithTheOneInsertedFormFirst)
{
    Start({VIEW_KIND_KLINE});
    TMultiViewChild* current = page->current;
    ASSERT_NE(current, nullptr);
    struct Case {
        const char* code;
        const char* shown;
    } cases[] = {
        {"cu409", "CU1409"},   // the inserted form in the first market beats the plain form in the next
        {"CU1409", "CU1409"},  // found as it is
        {"ab1cdef", "AB1CDEF"},
        {"abcdef", nullptr},   // six characters are never rewritten
        {"zz409", nullptr},
    };
    for (const Case& c : cases) {
        // The link hands over a copy of its own (freed by the handler).
        auto* record = static_cast<char*>(MemAlloc(int32_t(kTradeLinkCodeBytes)));
        // The code begins at offset 12 of the record, and the zeros around it end the text. Like
        // the notice of a lost connection, the block is allocated with MemAlloc because the
        // receiver frees it.
        std::memset(record, 0, kTradeLinkCodeBytes);
        std::memcpy(record + 12, c.code, std::strlen(c.code));
        Trace.clear();
        // wParam 1 hands over a code to show; with 0 the same message reports a change of the
        // trade book, which another test covers.
        Send(UM_TRADE_SYNC, 1, LPARAM(record));
        // A code that maps to nothing must leave the view as it is: no notification at all, not
        // one with an empty instrument.
        if (!c.shown) {
            EXPECT_TRUE(Trace.empty()) << c.code;
            continue;
        }
        // All four panes are K-line charts, so a single entry proves that only the active one was
        // told.
        ASSERT_EQ(Trace.size(), 1u) << c.code;
        // "view4098 1 " has 11 characters and the blank after the code is one more, hence 12 plus
        // the length of the code. For CU1409 that makes the 18 used below. For cu409 the expected
        // code is the form with the 1 inserted.
        EXPECT_EQ(Trace[0].substr(0, 12 + std::strlen(c.shown)), "view4098 1 " + std::string(c.shown) + " ") << c.code;
    }
    // A contract confirmed in the order panel reaches the active view the
    // same way, through the hook the main window installs.
    ASSERT_TRUE(frame->TradePanel->Hooks.syncContract);
    Trace.clear();
    frame->TradePanel->Hooks.syncContract(StockHandleOf(Stock("CU1409")));
    ASSERT_EQ(Trace.size(), 1u);
    EXPECT_EQ(Trace[0].substr(0, 18), "view4098 1 CU1409 ");
    // And a row picked in the automatic orders' check list.
    ASSERT_TRUE(frame->CheckList->hooks.showContract);
    Trace.clear();
    frame->CheckList->hooks.showContract(Stock("CU1409"));
    ASSERT_EQ(Trace.size(), 1u);
    EXPECT_EQ(Trace[0].substr(0, 18), "view4098 1 CU1409 ");
}

TEST_F(Hub, TheTradeNavigationOpensTheOptionsAndReportDialogs)
{
    Start({VIEW_KIND_KLINE});
    TradeEventHooks& h = frame->TradePanel->Hooks;
    ASSERT_TRUE(h.showTradeOptions);
    ASSERT_TRUE(h.showStatementReport);
    // The options dialog: Esc keeps the layout, OK hands the chosen one over.
    auto options = [] {
        for (int i = Screen->FormCount - 1; i >= 0; --i)
            if (auto* d = dynamic_cast<TOptionDlg*>(Screen->GetForm(i))) return d;
        return static_cast<TOptionDlg*>(nullptr);
    };
    TradeSettings.LayOut1 = 0;
    TradeSettings.Left = false;
    std::string caption;
    {
        // The helper acts while the modal dialog is running: showTradeOptions blocks, and setting
        // ModalResult from inside its message loop is what ends it. The scope ends the helper
        // before the next dialog opens.
        Later esc([&] {
            if (TOptionDlg* d = options()) {
                caption = AnsiString(d->Caption).c_str();
                // A choice is made before the dialog is cancelled; LayOut1 staying 0 then shows
                // that the choice was discarded and not merely missing.
                d->XPComboBox4->ItemIndex = 2;
                d->ModalResult = mrCancel;
            }
        });
        EXPECT_FALSE(h.showTradeOptions());
    }
    EXPECT_EQ(caption, "交易参数设置");
    EXPECT_EQ(TradeSettings.LayOut1, 0);
    {
        Later ok([&] {
            if (TOptionDlg* d = options()) {
                d->XPComboBox4->ItemIndex = 2;
                d->XPRadioButton2->Checked = true;
                // The click handler is run as well as the check being set, so the dialog takes the
                // new side into account as it would after a real click. Left turns from false to
                // true with it.
                d->XPRadioButton2Click(d->XPRadioButton2);
                d->ModalResult = mrOk;
            }
        });
        EXPECT_TRUE(h.showTradeOptions());
    }
    EXPECT_EQ(TradeSettings.LayOut1, 2);
    EXPECT_TRUE(TradeSettings.Left);
    // The report dialog registers itself while it shows.
    bool open = false;
    {
        Later close([&] {
            // Asked while the dialog is up; after it has closed the same question must give false,
            // which shows that the registration is withdrawn.
            open = h.statementDialogOpen && h.statementDialogOpen();
            for (int i = Screen->FormCount - 1; i >= 0; --i)
                if (auto* d = dynamic_cast<TTongJiDlg*>(Screen->GetForm(i))) d->ModalResult = mrCancel;
        });
        h.showStatementReport();
    }
    EXPECT_TRUE(open);
    EXPECT_FALSE(h.statementDialogOpen());

    // The disclaimer label without a notice runs the main menu's 免责条款.
    ASSERT_TRUE(h.showDisclaimer);
    h.showDisclaimer();
    ASSERT_NE(frame->SysMsgDlg, nullptr);
    EXPECT_EQ(std::string(AnsiString(frame->SysMsgDlg->Caption).c_str()), "免责公告");

    // A refresh closes an open stop dialog unsaved.
    ASSERT_TRUE(h.closeStopOrderDialog);
    h.closeStopOrderDialog();  // none open: nothing
    // The test builds this dialog itself, so it also sets and clears the global pointer by which
    // the hook finds it. The pointer has to be null again before the unique_ptr deletes the
    // dialog.
    std::unique_ptr<TSetStopOrderDlg> stops(new TSetStopOrderDlg(frame));
    OpenStopOrderDialog = stops.get();
    TModalResult result = mrNone;
    {
        Later refresh([&] { h.closeStopOrderDialog(); });
        result = stops->ShowModal();
    }
    EXPECT_EQ(result, mrCancel);
    OpenStopOrderDialog = nullptr;
}

TEST_F(Hub, TheStopEngineWritesProfitColumnsOnlyWhileThePositionsAreShown)
{
    Start({VIEW_KIND_KLINE});
    // A reference into the engine's hooks and not a copy: the function the main window installed
    // is the one being called. It must follow the button's check at the time of the call.
    const auto& shown = StopEngine::Instance().hooks.positionsShown;
    ASSERT_TRUE(shown);
    TXPPushRadioButton* positions = frame->TradePanel->XPPushRadioButton1;
    positions->Checked = true;
    EXPECT_TRUE(shown());
    positions->Checked = false;
    EXPECT_FALSE(shown());
}

TEST_F(Hub, TheLinkedTerminalsPicksShowAndItsContractsGetTheirQuotesAtOnce)
{
    Start({VIEW_KIND_KLINE});
    // A still clock: no heartbeat comes between.
    SetTickSource([]() -> DWORD { return 5000; });
    // Declared before the link is started, so it also stops the link when an assertion leaves
    // early. The peer is declared later and therefore goes first. The link is stopped before the
    // real clock comes back.
    struct Restore {
        ~Restore()
        {
            StopTradeLink();
            SetTickSource(nullptr);
        }
    } restore;
    ASSERT_TRUE(link_peer::StartLink(frame->GetHandle()));
    link_peer::Peer terminal;
    terminal.Send(link_peer::Login(500));
    // The login must be accepted before picks and lists are sent; the reply's tag confirms it.
    ASSERT_EQ(link_peer::Tag(terminal.Receive()), "ACP|");
    // A pick switches the active chart (the short form first).
    Trace.clear();
    terminal.Send(link_peer::Pick("cu409"));
    // The pick arrives over a connection, so unlike the direct sends it has to be waited for.
    ASSERT_TRUE(link_peer::WaitFor([&] { return !Trace.empty(); }));
    EXPECT_EQ(Trace[0].substr(0, 18), "view4098 1 CU1409 ");
    // A list: each contract that maps gets its quote at once, and the
    // subscription is rebuilt.
    const int rebuilds = frame->SubscriptionRebuilds;
    // zz409 maps to no instrument and is passed over; CU1409 is found and answered. One quote for
    // two codes is therefore the right result.
    terminal.Send(link_peer::Subscriptions({"zz409", "CU1409"}));
    const link_peer::Bytes quote = terminal.Await();
    ASSERT_EQ(link_peer::Tag(quote), "QTE|");
    // The code follows the first 8 bytes of the reply, in the lower-case spelling of the second
    // name table.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(quote.data() + 8)), "cu1409");
    ASSERT_TRUE(link_peer::WaitFor([&] { return frame->SubscriptionRebuilds > rebuilds; }));
    EXPECT_TRUE(terminal.Sync(500).empty());  // one quote only
}

TEST_F(Hub, ServerDataReachesTheRightAgentsAndViews)
{
    Start({VIEW_KIND_KLINE, VIEW_KIND_TREND});
    const STKPTR cu = Stock("CU1409");
    AgentListener listener;
    struct Agent {
        uint8_t kind;
        uint32_t param;
        int index;
    } agents[] = {{6, 5, -1}, {6, 1, -1}, {6, 60, -1}, {7, 1, -1}};
    // Four series of one instrument that differ in kind and parameter only; the index returned for
    // each is how the listener's messages are matched to them.
    for (Agent& a : agents) {
        a.index = CDataAgent::Subscribe(cu, a.kind, a.param, intptr_t(listener.window), 0);
        ASSERT_GE(a.index, 0);
    }
    struct Case {
        uint8_t lowByte;
        int agent;
    } cases[] = {{4, 0}, {1, 1}, {7, 2}, {9, 3}, {0, 3}};
    for (const Case& c : cases) {
        listener.got.clear();
        // The high word is the sub-kind 12, the low byte selects the series and the byte above it
        // is 100. Low byte 4 goes to the series (6, 5), 1 to (6, 1), 7 to (6, 60), and both 9 and
        // 0 to (7, 1).
        Send(WM_INFO_DATA, WPARAM(12) << 16 | WPARAM(c.lowByte) | WPARAM(100) << 8, LPARAM(cu.Packed()));
        // The list must hold exactly one index, so a notice that also reached one of the other
        // three series would fail here.
        EXPECT_EQ(listener.got, std::vector<int>{agents[c.agent].index}) << int(c.lowByte);
    }
    // The subscriptions hold the listener's window, which is destroyed at the end of this test, so
    // they are withdrawn first.
    for (Agent& a : agents) CDataAgent::Unsubscribe(a.index, intptr_t(listener.window), 0);

    // Sub-kind 18 to the K-line views, 31 to the trend views.
    Trace.clear();
    Send(WM_INFO_DATA, WPARAM(18) << 16, LPARAM(cu.Packed()));
    // Sub-kind 31 passes a pointer to instrument and day, where 18 passes the packed handle
    // itself. The day comes back as the notification's third value.
    struct {
        int32_t stock;
        uint32_t day;
    } note{cu.Packed(), 0x7EA4321};
    Send(WM_INFO_DATA, WPARAM(31) << 16, LPARAM(&note));
    Send(WM_INFO_DATA, WPARAM(99) << 16, LPARAM(cu.Packed()));
    // Accepts nothing but code 17 at K-line views and code 18 at trend views; sub-kind 99 must
    // leave no entry.
    for (const std::string& t : Trace)
        EXPECT_TRUE(t == "view4098 17 CU1409 0 0" || t == "view4097 18 CU1409 " + std::to_string(0x7EA4321) + " 0") << t;
    EXPECT_FALSE(Trace.empty());
}

TEST_F(Hub, BlocksLinkageStylesAndHandedOverBlocks)
{
    Start({VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE, VIEW_KIND_TREND, VIEW_KIND_KLINE});
    frame->DrawGrid1->Visible = true;
    frame->QuoteRowBlockId = 5;
    // A block the strip does not show: only the quote lists hear of it.
    int rebuilds = frame->SubscriptionRebuilds;
    // Block 9 is not the strip's block 5, so the strip keeps its block and the subscription is not
    // rebuilt.
    Send(UM_BLOCK_CHANGED, 9, 0);
    EXPECT_EQ(frame->QuoteRowBlockId, 5);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds);
    EXPECT_EQ(Trace, std::vector<std::string>{"view8193 10 - 9 0"});
    Trace.clear();
    // Now the strip's own block has changed: it lets go of the block, and the subscription is
    // rebuilt because the strip's instruments are no longer wanted.
    Send(UM_BLOCK_CHANGED, 5, 0);
    EXPECT_EQ(frame->QuoteRowBlockId, -1);
    EXPECT_EQ(frame->QuoteRowBlock, nullptr);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
    EXPECT_EQ(Trace, std::vector<std::string>{"view8193 10 - 5 0"});

    // Chart linkage: only from a linked sender, never back to it, only to
    // linked charts.
    RecView* sender = views[1];  // a K-line chart
    sender->attr.stock = Stock("IDX");
    sender->attr.blockId = 3;
    for (RecView* v : views) v->linked = 1;
    // Views 0, 1 and 2 end up linked. The quote list is linked but no chart, the second K-line
    // chart is a chart but not linked, so only the trend chart may follow.
    views[3]->linked = 0;
    sender->linked = 0;
    Trace.clear();
    Send(UM_CHART_LINKAGE, 0, LPARAM(sender));
    // The frame pointer stands for a sender that is not in the page's list, which must be turned
    // away before its fields are read as a view's.
    Send(UM_CHART_LINKAGE, 0, LPARAM(frame));  // not a sub-window of the page
    EXPECT_TRUE(Trace.empty());
    sender->linked = 1;
    Send(UM_CHART_LINKAGE, 0, LPARAM(sender));
    // Code 1 with the sender's instrument and block 3 reaches views[2] alone, and nothing comes
    // back to the sender.
    EXPECT_EQ(Trace, std::vector<std::string>{"view4097 1 IDX 3 0"});

    // Display settings: 4 restyles the K-line charts only, 0 every view.
    Trace.clear();
    Send(UM_DISPLAY_SETTINGS, 0, 4);
    EXPECT_EQ(Trace, (std::vector<std::string>{"style4098", "style4098"}));
    Trace.clear();
    Send(UM_DISPLAY_SETTINGS, 0, 0);
    // Again from the last pane to the first: K-line, trend, K-line, quote list.
    EXPECT_EQ(Trace, (std::vector<std::string>{"style4098", "style4097", "style4098", "style8193"}));

    // Hand-over blocks are freed with or without a client (the sanitizer's
    // leak check), and a market index beyond the tables is not asked for.
    for (WPARAM market : {WPARAM(0), WPARAM(200)})
        Send(WM_CODE_TABLE_STAGE, market << 16 | 1, LPARAM(new uint8_t[14]()));
    // A zero lParam means that no block was handed over, and the handler has to cope with that.
    Send(WM_CODE_TABLE_STAGE, 1, 0);
    Send(WM_CODE_TABLE_STAGE, 9, 0);
    Send(WM_USER + 1103, 0, 0);
    Send(WM_USER + 1604, 0, 0);

    // Headlines go to the ticker, in order, and are freed with the window.
    for (const char* text : {"第一条", "第二条"}) {
        // The text starts behind a 12-byte head. Here the record stays with the sender, unlike the
        // hand-over blocks: the string is gone before the ticker is read below, so the frame must
        // have made its own copy.
        std::string record(12, '\0');
        record += text;
        record += '\0';
        Send(UM_NEWS_HEADLINE, 0, LPARAM(record.data()));
    }
    ASSERT_NE(frame->NewsTicker, nullptr);
    EXPECT_STREQ(frame->NewsTicker->text, "第一条");
    EXPECT_GT(frame->NewsTicker->width, 0);
    ASSERT_NE(frame->NewsTicker->next, nullptr);
    EXPECT_STREQ(frame->NewsTicker->next->text, "第二条");
    EXPECT_EQ(frame->NewsTicker->next->next, nullptr);

    rebuilds = frame->SubscriptionRebuilds;
    Send(WM_REBUILD_SUBSCRIPTION, 1, 0);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
}

TEST_F(Hub, ActivationGoesToTheCurrentViewAndTheAlertWindowIsMadeOnce)
{
    Start();
    ASSERT_NE(page->current, nullptr);
    Trace.clear();
    bool activated = false, deactivated = false;
    frame->OnActivate = [&](TObject*) { activated = true; };
    frame->OnDeactivate = [&](TObject*) { deactivated = true; };
    EXPECT_EQ(Send(WM_ACTIVATE, WA_ACTIVE, 0), 1);
    EXPECT_EQ(Send(WM_ACTIVATE, WA_INACTIVE, 0), 1);
    Send(WM_NCMOUSEMOVE, HTCAPTION, 0);
    // Lets anything the frame passed on by posting arrive before the trace is compared.
    wintest::RunFor(5);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(deactivated);
    EXPECT_EQ(Trace, (std::vector<std::string>{"msg" + std::to_string(CM_ACTIVATE),
                                                "msg" + std::to_string(CM_DEACTIVATE),
                                                "msg" + std::to_string(WM_NCMOUSEMOVE)}));
    // The handlers refer to locals of this test, while the frame lives on until TearDown and can
    // still be deactivated there.
    frame->OnActivate = nullptr;
    frame->OnDeactivate = nullptr;

    ASSERT_NE(Alarm, nullptr);
    ALARMREC a{};
    a.stock = Stock("CU1409");
    a.triggered = 1;
    Alarm->alerts.push_back(a);
    Send(UM_ALERT_FIRED, 0, 0);
    TAlarmWin* window = AlarmWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rowStocks.size(), 1u);
    // A second alert must refill the window that is already open: the same pointer, now with two
    // rows.
    Alarm->alerts.push_back(a);
    Send(UM_ALERT_FIRED, 0, 0);
    EXPECT_EQ(AlarmWindow, window);
    EXPECT_EQ(window->rowStocks.size(), 2u);
}

TEST_F(Hub, FrameHitTestSizesAndLines)
{
    Start();
    HWND h = frame->GetHandle();
    // The frame answers for its sizing edges only while it is not maximised, so it is restored and
    // given a known place first.
    ShowWindow(h, SW_RESTORE);
    SetWindowPos(h, nullptr, 10, 10, 800, 600, SWP_NOZORDER);
    ASSERT_FALSE(IsZoomed(h));
    const int W = frame->Width, H = frame->Height;
    // The message wants screen coordinates packed into two 16-bit halves. The casts through
    // uint16_t keep a negative x from running into the half that holds y.
    auto hit = [&](int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(h, &p);
        return Send(WM_NCHITTEST, 0, LPARAM(uint16_t(p.x) | uint32_t(uint16_t(p.y)) << 16));
    };
    // The sizing edge is the last four pixels on the right and at the bottom: W - 4 and H - 4 are
    // still in it, W - 5 and H - 5 are not.
    EXPECT_EQ(hit(W - 4, H - 4), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(W - 1, 10), HTRIGHT);
    EXPECT_EQ(hit(10, H - 4), HTBOTTOM);
    EXPECT_EQ(hit(W - 5, H - 5), HTCLIENT);  // default processing
    ShowWindow(h, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(h));
    EXPECT_EQ(hit(W - 4, H - 4), HTCLIENT);  // maximised: default processing everywhere

    // The restored rectangle is centred once; the smallest size drops after
    // one restore through the system menu.
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    MINMAXINFO info{};
    Send(WM_GETMINMAXINFO, 0, LPARAM(&info));
    EXPECT_TRUE(frame->PlacementSet);
    // The restored window is 640 by 460 and centred in the work area. On one 1920 wide starting at
    // 0, left would be (1920 - 640) >> 1 = 640.
    const int left = work.left + ((work.right - work.left - 640) >> 1), top = work.top + ((work.bottom - work.top - 460) >> 1);
    EXPECT_EQ(frame->RestoredBounds.left, left);
    EXPECT_EQ(frame->RestoredBounds.top, top);
    EXPECT_EQ(frame->RestoredBounds.right - left, 640);
    // The maximised window starts at -2 and is 4 larger than the work area in both directions, so
    // two pixels on each side lie outside it.
    EXPECT_EQ(info.ptMaxPosition.x, -2);
    EXPECT_EQ(info.ptMaxSize.x, work.right - work.left + 4);
    EXPECT_EQ(info.ptMaxSize.y, work.bottom - work.top + 4);
    // The smallest width is 640 until RestoredOnce is set and 250 afterwards. Whether the
    // ShowWindow above already set it is left open here; after SC_RESTORE it has to be 250.
    EXPECT_EQ(info.ptMinTrackSize.x, frame->RestoredOnce ? 250 : 640);
    Send(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(frame->RestoredOnce);
    Send(WM_GETMINMAXINFO, 0, LPARAM(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 250);
    EXPECT_EQ(info.ptMinTrackSize.y, 275);

    // The three frame lines in the skin's colours.
    frame->FrameColorOuter = RGB(10, 20, 30);
    frame->FrameColorMiddle = RGB(200, 100, 50);
    frame->FrameColorInner = RGB(1, 2, 3);
    Send(WM_NCPAINT, 1, 0);
    HDC dc = GetWindowDC(h);
    // The three points lie on the first, second and third line from the edge: (0, 0), (1, 5) by
    // its x and (5, 2) by its y. The colours differ, so a swapped pair would show.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 1, 5), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dc, 5, 2), RGB(1, 2, 3));
    ReleaseDC(h, dc);
}

TEST_F(Hub, ReinitialisingKeepsTheStripBlockByNameAndTheAlertsOfKey2000)
{
    // The block file must be in place before Start, since the frame loads the blocks when it comes
    // up.
    WriteBytes(tree.Path("cfg/blocks.ini"), "[FileInfo]\nVersion=1\n[甲]\nI1=SHFE CU1409\n[乙]\nI1=SHFE IDX\n");
    Start();
    frame->DrawGrid1->Visible = true;
    frame->QuoteRowBlock = FindBlockByName("乙");
    ASSERT_NE(frame->QuoteRowBlock, nullptr);
    // The strip keeps both a pointer and an id. A reload makes both out of date, so the frame must
    // find the block again by its name.
    frame->QuoteRowBlockId = frame->QuoteRowBlock->blockId;
    const int oldId = frame->QuoteRowBlockId;
    ASSERT_NE(Alarm, nullptr);
    ALARMREC a{};
    a.stock = Stock("CU1409");
    a.upper = 1234;
    Alarm->alerts.assign(2, a);
    MarketTable[0]->reals[0].last = 9;
    // The server's new table brings a block before the strip's.
    WriteBytes(tree.Path("cfg/blocks.ini"), "[FileInfo]\nVersion=1\n[新]\nI1=SHFE IDX\n[甲]\nI1=SHFE CU1409\n[乙]\nI1=SHFE IDX\n");
    const int rebuilds = frame->SubscriptionRebuilds;
    Trace.clear();
    // Sub-kind 51 orders the re-initialisation of the market whose index is in lParam, here SHFE.
    Send(WM_INFO_DATA, WPARAM(51) << 16, 0);
    ASSERT_NE(frame->QuoteRowBlock, nullptr);
    EXPECT_STREQ(frame->QuoteRowBlock->name, "乙");
    // 新 now stands first and moves the ids along, so keeping the old id would have put another
    // block in the strip.
    EXPECT_NE(frame->QuoteRowBlockId, oldId);
    EXPECT_EQ(frame->QuoteRowBlockId, frame->QuoteRowBlock->blockId);
    EXPECT_EQ(+MarketTable[0]->reals[0].last, 0);
    ASSERT_EQ(Alarm->alerts.size(), 2u);
    EXPECT_EQ(+Alarm->alerts[1].upper, 1234);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
    EXPECT_EQ(Views(10).size(), 1u);  // the quote list

    // A market beyond the tables changes nothing.
    Send(WM_INFO_DATA, WPARAM(51) << 16, 3);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);

    // Opening: the index store reloads only for a market it holds.
    frame->IndexStore[0] = Stock("IDX");
    const int loads = frame->IndexStoreLoads;
    // IDX is in market 0 and it is the instrument the store holds, so market 1 causes no load and
    // market 0 causes one.
    frame->ReloadIndexStoreForMarket(1);
    EXPECT_EQ(frame->IndexStoreLoads, loads);
    frame->ReloadIndexStoreForMarket(0);
    EXPECT_EQ(frame->IndexStoreLoads, loads + 1);
}

TEST_F(Hub, ReinitialisingAMarketWithOptionsLoadsTheOptionDataAgain)
{
    // This test's tables: DCE lists an option on its soybean meal future.
    using namespace market_fixture;
    // Frees the option centres when the test ends in any way, since they are kept in a singleton
    // and were filled from this test's tables.
    struct FreeCentres {
        ~FreeCentres() { DataCenter::FreeInstance(); }
    } freeCentres;
    // SetUp's three markets are thrown away and two built in their place, so DCE stays at index 1
    // and index 2 no longer exists.
    DeleteAllMarkets();
    MarketSpec futures{2000, 1, "上期所", "SHFE", 10, 900, 1500};
    futures.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}, {10, "ZS", {}}};
    MarketSpec dce{2100, 1, "大商所", "DCE", 10, 900, 1500};
    dce.types = {{100, "M", {}}, {110, "MO", {}}};
    WriteBytes(DataFile("DCE", "nametbl.vm"), StockRecord(0, "m2601", "豆粕") + StockRecord(1, "m2601-C-3000", "豆粕购"));
    WriteBytes(DataFile("DCE", "nametble.vm"), Code21("m2601") + Code21("m2601-C-3000"));
    BuildMarkets({futures, dce});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    Start();
    OptionsDataCenter* centre = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
    ASSERT_EQ(centre, OptionsDataCenter::GetCenter());
    const STKPTR option = Stock("m2601-C-3000"), future = Stock("m2601"), copper = Stock("CU1409");
    ASSERT_FALSE(option.IsNone() || future.IsNone() || copper.IsNone());
    // A record the tables do not give lasts until the option data load again.
    centre->AddRecord(copper, 2000, 110);
    Send(WM_INFO_DATA, WPARAM(51) << 16, 0);  // SHFE: no options
    EXPECT_NE(centre->GetOptionsData(copper), nullptr);
    EXPECT_EQ(centre->GetOptionsData(option), nullptr);
    // DCE has the option type, so the centre starts over: the mark is gone, the listed option
    // appears, and its record leads to the soybean meal future.
    Send(WM_INFO_DATA, WPARAM(51) << 16, 1);
    EXPECT_EQ(centre->GetOptionsData(copper), nullptr);
    ASSERT_NE(centre->GetOptionsData(option), nullptr);
    EXPECT_EQ(centre->GetUnderlyingRecord(option), GetStockInfo(future));
}

TEST_F(Hub, ReinitialisingCarriesTheChartsBlocksByNameAndRefillsAnOpenPicker)
{
    WriteBytes(tree.Path("cfg/blocks.ini"), "[FileInfo]\nVersion=1\n[甲]\nI1=SHFE CU1409\n[乙]\nI1=SHFE IDX\n");
    Start({VIEW_KIND_QUOTELIST});
    // Registered after Start, so the four quote lists stay noting views and only the two charts
    // opened below use the new maker.
    RegisterViewMaker(VIEW_KIND_KLINE, MakeChart);
    RegisterViewMaker(VIEW_KIND_TREND, MakeChart);
    // A K-line chart in the re-initialised market, a trend chart in another.
    VIEW_ATTR_15 k;
    k.viewKind = VIEW_KIND_KLINE;
    k.stock = Stock("CU1409");
    page->ChangeView(views[1]->pageNode, &k, false, 0, false);
    VIEW_ATTR_15 t;
    t.viewKind = VIEW_KIND_TREND;
    t.stock = Stock("GC");
    page->ChangeView(views[2]->pageNode, &t, false, 0, false);
    wintest::RunFor(30);
    const int oldId = FindBlockByName("乙")->blockId;

    auto* picker = new TSelStockDlg(frame, -1, 0);
    picker->chosen = Stock("CU1409");
    // The frame finds an open picker through this global. The test made the picker without showing
    // it, so it sets the pointer itself and clears it again before the delete.
    OpenStockPicker = picker;
    auto hasNode = [&](const char* text) {
        for (int i = 0; i < picker->XPTreeView1->Items->Count; ++i)
            if (std::string(AnsiString(picker->XPTreeView1->Items->Item(i)->Text).c_str()) == text) return true;
        return false;
    };
    EXPECT_FALSE(hasNode("新"));

    // The new table brings a block before 乙: its id changes in the reload.
    WriteBytes(tree.Path("cfg/blocks.ini"), "[FileInfo]\nVersion=1\n[新]\nI1=SHFE IDX\n[甲]\nI1=SHFE CU1409\n[乙]\nI1=SHFE IDX\n");
    Trace.clear();
    Send(WM_INFO_DATA, WPARAM(51) << 16, 0);
    const int newId = FindBlockByName("乙")->blockId;
    ASSERT_NE(newId, oldId);
    std::vector<std::string> charts;
    for (const std::string& e : Trace)
        if (e.rfind("save", 0) == 0 || e.rfind("restore", 0) == 0) charts.push_back(e);
    // Every chart saves the names before the reload and finds the ids after.
    const std::string o = " " + std::to_string(oldId), n = " " + std::to_string(newId);
    // All saves come before the first restore, because the reload lies between them: the old ids
    // are lost with it and only the names carry over. Within each half the trend chart in the
    // later pane is first.
    EXPECT_EQ(charts, (std::vector<std::string>{"save4097" + o, "save4098" + o, "restore4097" + n, "restore4098" + n}));
    // The chosen instrument is compared byte by byte with zeros: a handle into the reloaded table
    // may not be kept.
    const uint8_t zeros[sizeof(STKPTR)] = {};
    EXPECT_EQ(std::memcmp(&picker->chosen, zeros, sizeof zeros), 0);
    EXPECT_TRUE(hasNode("新"));
    OpenStockPicker = nullptr;
    delete picker;

    // A market opening: only the charts of that market reload.
    Trace.clear();
    frame->RefreshMarket(0);
    // The K-line chart shows CU1409 of market 0 and is restored once; the trend chart shows GC of
    // market 2 and must stay untouched.
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "restore4098" + n), 1);
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "restore4097" + n), 0);
}

TEST_F(Hub, TheTradeButtonRunsWhenBoundAndTheMenuBarButtonsRunTheirActions)
{
    Start();
    const int32_t savedMode = OnlineSrvMode;
    OnlineSrvMode = 1;  // the online-support program, which starts from the program folder only
    // The program folder is derived from the module's file name, so this moves it into the
    // temporary tree. The empty file is enough for the program to be found, as the starter below
    // only notes the path.
    SetModuleFileNameOverride(tree.Path("bin/vemo").c_str());
    WriteBytes(tree.Path("bin/netservice"), "");
    std::vector<std::string> started;
    SetProgramStarter([&](const std::string& path, const std::vector<std::string>&) {
        started.push_back(path);
        return true;
    });
    struct Case {
        UINT msg;
        WPARAM w;
        bool bound;
        std::vector<std::string> trace;
        size_t programs;
    } cases[] = {
        {UM_OPEN_TRADE_PANEL, 0, false, {}, 0},                // no library: nothing
        {UM_OPEN_TRADE_PANEL, 0, true, {"trade button"}, 0},
        {UM_MENUBAR_BUTTON, 1, false, {"trade button"}, 0},
        {UM_MENUBAR_BUTTON, 2, true, {}, 0},
        {UM_MENUBAR_BUTTON, 0, true, {}, 1},                   // the customer service
    };
    // Opening the trade panel depends on the library being bound, while menu bar button 1 runs the
    // trade action even when it is not. Button 2 does nothing here and button 0 starts one
    // program.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.w));
        Trace.clear();
        started.clear();
        frame->bound = c.bound;
        Send(c.msg, c.w, 0);
        EXPECT_EQ(Trace, c.trace);
        EXPECT_EQ(started.size(), c.programs);
    }
    // Both settings are global; the next test must see the real module name and the old support
    // mode again.
    SetModuleFileNameOverride(nullptr);
    OnlineSrvMode = savedMode;
}

TEST_F(Hub, ABookChangeMakesEveryChartReadItsMarksAgain)
{
    Start({VIEW_KIND_QUOTELIST});
    RegisterViewMaker(VIEW_KIND_KLINE, MakeChart);
    RegisterViewMaker(VIEW_KIND_TREND, MakeChart);
    ShowChartsOf("CU1409");
    Trace.clear();
    Send(UM_TRADE_SYNC, 0, 0);
    // One entry for each of the two charts; the quote lists in the other panes do not ask for
    // marks. The code is the lower-case spelling, which is the one the trade side uses.
    EXPECT_EQ(Trace, (std::vector<std::string>{"marks cu1409", "marks cu1409"}));
}

TEST_F(Hub, ZoomAndTickZoomFromClrfontReachOnlyTheirCharts)
{
    Start({VIEW_KIND_QUOTELIST});
    RegisterTechChartView();
    RegisterTrendChartView();
    ShowChartsOf("CU1409");
    TTechForm* kline = nullptr;
    TRendForm* trend = nullptr;
    for (int i = 0; i < page->subWindows.GetCount(); ++i) {
        if (auto* k = dynamic_cast<TTechForm*>(page->subWindows.GetItems()[i])) kline = k;
        if (auto* t = dynamic_cast<TRendForm*>(page->subWindows.GetItems()[i])) trend = t;
    }
    ASSERT_NE(kline, nullptr);
    ASSERT_NE(trend, nullptr);
    ConfigureMgr::Instance()->SetInt(2, "Parameter", "ZoomLevel", 5);
    ConfigureMgr::Instance()->SetInt(2, "Parameter", "TickZoomLevel", 4);
    // If a chart already had the configured level, the checks below would pass without anything
    // being applied; the same goes for the tick zoom.
    ASSERT_NE(kline->zoomLevel, 5u);
    const float tickZoom = trend->TickChart.zoom;
    ASSERT_NE(tickZoom, 3.0f);
    // lParam 3 applies the K-line zoom and 5 the tick zoom. The configuration already holds both,
    // so each check also shows that the other kind of chart did not take its value too early.
    Send(UM_DISPLAY_SETTINGS, 0, 3);
    EXPECT_EQ(kline->zoomLevel, 5u);
    EXPECT_EQ(trend->TickChart.zoom, tickZoom);
    Send(UM_DISPLAY_SETTINGS, 0, 5);
    EXPECT_EQ(trend->TickChart.zoom, 3.0f);  // level 4
}

TEST_F(Hub, SystemMessagesOpenTheirWindowsAndTheVersionNoteIsWrittenOncePerVersion)
{
    Start();
    const uint32_t savedVersion = ProgramVersion;
    ProgramVersion = 20107;  // 0.2.107
    // Sends sub-kind 120 with the kind in the low word and returns a copy of the trace, so each
    // call gives the entries of that one message.
    auto note = [&](uint32_t kind) {
        Trace.clear();
        Send(WM_INFO_DATA, WPARAM(120) << 16 | kind, 0);
        return Trace;
    };
    const std::string versions = tree.Path("user/Version.ini"), update = tree.Path("user/update.txt");
    auto stored = [&] { return GetPrivateProfileIntA("General", "AppVersion", 0, versions.c_str()); };
    EXPECT_EQ(note(2), std::vector<std::string>{"realtime 2"});
    EXPECT_EQ(note(3), std::vector<std::string>{"realtime 3"});
    EXPECT_TRUE(note(4).empty());

    // The first run: welcome, the version stored.
    ASSERT_FALSE(fs::exists(versions));
    // Kind 1 compares the running version with the stored one. With none stored it shows the
    // welcome, stores the version and writes update.txt.
    EXPECT_EQ(note(1), std::vector<std::string>{"welcome"});
    EXPECT_EQ(stored(), 20107u);
    std::string text = testing_support::ReadBytes(update);
    EXPECT_EQ(text.rfind("URL:", 0), 0u) << text;
    EXPECT_NE(text.find("20107\r\n"), std::string::npos);
    EXPECT_NE(text.find("欢迎使用"), std::string::npos);
    EXPECT_NE(text.find(" 0.2.107 "), std::string::npos);
    // The same version again: the system messages, nothing written.
    fs::remove(update);
    EXPECT_EQ(note(1), std::vector<std::string>{"system"});
    EXPECT_FALSE(fs::exists(update));
    // A newer program: the upgrade notice.
    ProgramVersion = 10000000 + 30000 + 5;  // 1.3.5
    EXPECT_EQ(note(1), std::vector<std::string>{"upgraded"});
    EXPECT_EQ(stored(), 10030005u);
    text = testing_support::ReadBytes(update);
    EXPECT_NE(text.find("软件更新提示"), std::string::npos);
    EXPECT_NE(text.find(" 1.3.5 "), std::string::npos);
    // The version an older program kept in the program folder still counts:
    // the same version there brings the system messages, nothing written.
    fs::remove(versions);
    fs::remove(update);
    // With no file in the user folder, the one in cfg decides. It holds the running version, so
    // this counts as neither a first run nor an upgrade.
    testing_support::WriteBytes(tree.Path("cfg/Version.ini"), "[General]\r\nAppVersion=10030005\r\n");
    EXPECT_EQ(note(1), std::vector<std::string>{"system"});
    EXPECT_FALSE(fs::exists(update));
    EXPECT_FALSE(fs::exists(versions));
    ProgramVersion = savedVersion;
}

TEST_F(Hub, RefreshingWithoutAPageWindowOnlyClearsAndReloadsTheSeries)
{
    // Made but not shown, so there is no page window, and RefreshMarket has to do without any view
    // to tell.
    frame = NewForm<HubFrame>(nullptr);
    ASSERT_EQ(frame->PageWindow, nullptr);
    const STKPTR cu = Stock("CU1409");
    MarketTable[0]->reals[cu.index].last = 77;
    AgentListener listener;
    const int agent = CDataAgent::Subscribe(cu, 7, 1, intptr_t(listener.window), 0);
    ASSERT_GE(agent, 0);
    // Subscribing may already have told the listener; only what the refresh causes is to count.
    listener.got.clear();
    frame->RefreshMarket(0);
    EXPECT_EQ(+MarketTable[0]->reals[cu.index].last, 0);
    ASSERT_FALSE(listener.got.empty());  // the series reloaded
    const size_t told = listener.got.size();
    // Market 1 does not hold the subscribed instrument, and -1 and 3 lie just outside the valid
    // range 0 to 2 on either side.
    frame->RefreshMarket(1);
    frame->RefreshMarket(-1);
    frame->RefreshMarket(3);
    EXPECT_EQ(listener.got.size(), told);
    CDataAgent::Unsubscribe(agent, intptr_t(listener.window), 0);
}

TEST_F(Hub, FormulaChangesInitialisingChartsBoxesAndTradeMarks)
{
    Start({VIEW_KIND_KLINE, VIEW_KIND_TREND, VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE});
    Send(UM_FORMULA_CHANGED, 3, 4);
    Send(UM_FORMULA_PARAMS_CHANGED, 5, 6);
    const std::string a = "formula4098 " + std::to_string(UM_FORMULA_CHANGED) + " 3 4";
    const std::string b = "formula4098 " + std::to_string(UM_FORMULA_PARAMS_CHANGED) + " 5 6";
    // The two K-line charts get each message with both parameters unchanged; the trend chart and
    // the quote list get none.
    EXPECT_EQ(Trace, (std::vector<std::string>{a, a, b, b}));

    // The current chart is initialised again; a current quote list is not.
    Trace.clear();
    page->SetCurrentChild(views[0]);
    Send(UM_INIT_CURRENT_CHART, 0, 0);
    EXPECT_EQ(Trace, std::vector<std::string>{"init4098"});
    Trace.clear();
    page->SetCurrentChild(views[2]);
    Send(UM_INIT_CURRENT_CHART, 0, 0);
    EXPECT_TRUE(Trace.empty());

    Send(UM_OVERLAY_REFUSED, 0, 0);
    Send(WM_SERVER_TEXT, 0, 0);  // no information client: nothing to show
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|叠加品种后时间轴大于1天，无法完成叠加。"});

    // The charts' marks come from the trade panel's side through the view
    // host: logged in, the positions of the contract table's instrument.
    InvestorPosition_Lite p{};
    std::strcpy(p.code, "cu1409");
    p.direction = '2';
    p.volume = 2;
    p.openPrice = 71;
    p.stock = StockHandleOf(Stock("CU1409"));
    ASSERT_EQ(AddPosition(p), 0);
    // The position gives the volume and the price, the contract table the multiplier. Both name
    // the same instrument handle, which ties them together.
    CContractInfo contract{};
    std::strcpy(contract.code, "cu1409");
    contract.stock = p.stock;
    contract.multiple = 5;
    ASSERT_TRUE(Contracts.Replace(&contract, 1));
    // Stage 12 counts as logged in here; it is set back to 0 at the end because the trade book is
    // shared by all tests.
    TradeBook::Instance().loginStage = 12;
    // The arrays start out zeroed and have room for two, so a volume of 0 in the second slot shows
    // that one position gave one mark.
    POSITIONMARK marks[2]{};
    ORDERMARK orders[2]{};
    ASSERT_EQ(GetViewHost(), static_cast<ViewHost*>(frame));
    GetViewHost()->GetChartTradeMarks("", "cu1409", "", marks, 2, orders, 2, Stock("CU1409"));
    EXPECT_EQ(marks[0].volume, 2);
    // The mark's price is in thousandths: the opening price 71 becomes 71000.
    EXPECT_EQ(marks[0].price, 71000);
    EXPECT_EQ(marks[0].multiplier, 5);
    EXPECT_EQ(marks[1].volume, 0);
    EXPECT_EQ(orders[0].volume, 0);
    // The order panel takes a contract of the table only; the main window
    // follows its contract.
    EXPECT_FALSE(frame->SetOrderContract(Stock("IDX"), 1));
    EXPECT_TRUE(frame->TradeInstrument.IsNone());
    // CU1409 is in the contract table, so the panel accepts it, the main window takes it over as
    // its instrument, and the price 71230.5 is written with two decimals.
    GetViewHost()->SetOrderFromChart(Stock("CU1409"), 71230.5, 0);
    EXPECT_EQ(frame->TradeInstrument, Stock("CU1409"));
    EXPECT_EQ(std::string(frame->TradePanel->XPEdit1002->Text.c_str()), "71230.50");
    TradeBook::Instance().loginStage = 0;
    Contracts.Clear();
}

TEST_F(Hub, TheSoftKeyboardStaysWhileItsKeysOrTheEditHaveTheFocus)
{
    Start();
    // The panels are made visible first, because their controls have to be able to take the focus;
    // the ASSERT in the loop confirms that they did.
    frame->Panel7->Visible = true;
    frame->PanelSoftKey->Visible = true;
    struct Case {
        HWND focus;
        bool stays;
    } cases[] = {
        {frame->SoftKeys[3]->GetHandle(), true},
        {frame->SoftKeys[10]->GetHandle(), true},
        {frame->XPEdit5->GetHandle(), true},
        {frame->XPButton39->GetHandle(), false},
    };
    for (const Case& c : cases) {
        frame->PanelSoftKey->Visible = true;
        SetFocus(c.focus);
        ASSERT_EQ(GetFocus(), c.focus);
        // lParam names the edit that lost the focus. What decides is where the focus is now: on
        // one of the soft keys or the edit itself the keyboard stays, anywhere else it closes.
        Send(UM_TRADE_FOCUS_LOST, 0, LPARAM(frame->XPEdit5));
        EXPECT_EQ(frame->PanelSoftKey->Visible, c.stays);
    }
    // Another control's focus message changes nothing.
    frame->PanelSoftKey->Visible = true;
    // The focus is still on XPButton39, which closed the keyboard a moment ago; it stays open now
    // because the message names Panel7 and not the edit.
    Send(UM_TRADE_FOCUS_LOST, 0, LPARAM(frame->Panel7));
    EXPECT_TRUE(frame->PanelSoftKey->Visible);
}

TEST_F(Hub, AnOpenedTrendViewFollowsTheTickFirstItem)
{
    Start({VIEW_KIND_QUOTELIST});
    RegisterTrendChartView();  // the real trend chart
    // Without a linked view to reuse, the request has to be met in the current sub-window, which
    // is what the checks look at.
    for (RecView* v : views) v->linked = 0;
    struct Case {
        bool tickFirst;
        uint32_t flags;
        bool ticks;
    } cases[] = {{true, 0, true}, {true, VIEWFLAG_TREND_TICKS, true}, {false, VIEWFLAG_TREND_TICKS, false}, {false, 0, false}};
    for (const Case& c : cases) {
        frame->T1->Checked = c.tickFirst;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = Stock("CU1409");
        a.viewFlags = c.flags;
        // The attributes are passed by pointer and live until the send returns. The menu item
        // overrides their tick flag both ways: it adds ticks where the flag is missing and drops
        // them where it is set.
        Send(WM_NET_DATA_EVENT, kEventOpenView, LPARAM(&a));
        ASSERT_NE(page->current, nullptr);
        auto* trend = dynamic_cast<TRendForm*>(page->current);
        ASSERT_NE(trend, nullptr);
        EXPECT_EQ(trend->IsTickMode(), c.ticks) << c.tickFirst << " " << c.flags;
        EXPECT_EQ(trend->attr.stock, Stock("CU1409"));
    }
    TMultiViewChild* current = page->current;
    // A request without attributes must be ignored and not read.
    Send(WM_NET_DATA_EVENT, kEventOpenView, 0);
    Send(WM_NET_DATA_EVENT, 1, 0);  // kind 0 sub-kind 1: nothing
    EXPECT_EQ(page->current, current);
}

// The chart switch (F5) and both 走势图 buttons on the real charts. From a
// K-line chart 走势图 opens the trend chart as "闪电图优先(&T)" says; on a
// tick chart it leaves for the minute chart with its own button alone
// pressed; F5 brings the trend chart back as it was left.
TEST_F(Hub, TheTrendButtonLeavesTheTickChartAndTheChartSwitchKeepsTheModeLeft)
{
    Start({VIEW_KIND_QUOTELIST});
    RegisterTechChartView();
    RegisterTrendChartView();
    for (RecView* v : views) v->linked = 0;
    // Checks the chart and its buttons together: exactly the button of the mode shown may be down.
    // The message tells which of the three conditions failed.
    auto trendShown = [&](bool tick) {
        auto* trend = dynamic_cast<TRendForm*>(page->current);
        if (!trend) return ::testing::AssertionFailure() << "no trend chart";
        if (trend->IsTickMode() != tick) return ::testing::AssertionFailure() << "tick mode " << trend->IsTickMode();
        if (bool(frame->CycleTick->Down) != tick || bool(frame->CycleTrend->Down) == tick)
            return ::testing::AssertionFailure() << "buttons tick " << bool(frame->CycleTick->Down) << " trend "
                                                 << bool(frame->CycleTrend->Down);
        return ::testing::AssertionSuccess();
    };
    auto klineShown = [&] { return dynamic_cast<TTechForm*>(page->current) != nullptr; };
    // The chart is replaced or initialised through the message loop, so every action gets a little
    // time before its result is checked.
    auto run = [&](auto&& action) {
        action();
        wintest::RunFor(30);
    };
    // Puts the current pane back to a K-line chart, so each combination of button and menu item
    // starts from the same state.
    auto fromKLine = [&] {
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_KLINE;
        a.stock = Stock("CU1409");
        run([&] { page->ChangeView(page->current->pageNode, &a, false, 0, false); });
        return klineShown();
    };
    // Two buttons times two settings of the menu item. The setting matters for the first step
    // only; all later steps must come out the same in the four rounds.
    for (const bool tickFirst : {true, false})
        for (TToolButton* button : {frame->ToolButton2, frame->CycleTrend}) {
            SCOPED_TRACE(std::string(button->Name.c_str()) + (tickFirst ? " tick first" : " minute first"));
            frame->T1->Checked = tickFirst;
            ASSERT_NE(page->current, nullptr);
            ASSERT_TRUE(fromKLine());
            run([&] { button->Click(); });
            EXPECT_TRUE(trendShown(tickFirst)) << "走势图 from the K-line";
            // The tick chart is chosen directly here, so the next step tests leaving it, whatever
            // the menu item opened before.
            run([&] { frame->CycleTick->Click(); });
            ASSERT_TRUE(trendShown(true)) << "闪电图";
            run([&] { button->Click(); });
            EXPECT_TRUE(trendShown(false)) << "走势图 on the tick chart";
            run([&] { button->Click(); });
            EXPECT_TRUE(trendShown(false)) << "走势图 again";
            run([&] { frame->ExecuteCommand(36); });  // F5
            EXPECT_TRUE(klineShown()) << "F5 from the minute chart";
            run([&] { frame->ExecuteCommand(36); });
            EXPECT_TRUE(trendShown(false)) << "F5 back to the minute chart";
            run([&] { frame->CycleTick->Click(); });
            run([&] { frame->ExecuteCommand(36); });
            EXPECT_TRUE(klineShown()) << "F5 from the tick chart";
            // K-line, F5, 走势图: the minute chart whatever the item says.
            run([&] { frame->ExecuteCommand(36); });
            EXPECT_TRUE(trendShown(true)) << "F5 back to the tick chart";
            run([&] { button->Click(); });
            EXPECT_TRUE(trendShown(false)) << "K-line, F5, 走势图";
        }
}

TEST_F(Hub, ThePopUpsTrendButtonShowsTheAlertsInstrumentInTheTrendChart)
{
    Start({VIEW_KIND_QUOTELIST});
    RegisterTrendChartView();  // the real trend chart
    for (RecView* v : views) v->linked = 0;
    ASSERT_NE(Alarm, nullptr);
    ALARMREC a = NewAlarm(Stock("CU1409"));
    a.up = 1;
    a.flags = ALARM_UP;
    Alarm->alerts.push_back(a);
    ShowAlarmWindow();
    ASSERT_NE(AlarmWindow, nullptr);
    // Row 0 of the grid is its heading, so 1 is the first alert.
    AlarmWindow->AlarmGrid->Row = 1;

    // While a modal dialog is open the button does nothing.
    ModalDialogOpen = true;
    // The handler is called directly, since a modal dialog is only pretended through the flag. The
    // window staying visible and the page staying without a trend chart show that it gave up at
    // once.
    AlarmWindow->XPButton1Click(nullptr);
    ModalDialogOpen = false;
    EXPECT_TRUE(AlarmWindow->Visible);
    EXPECT_EQ(dynamic_cast<TRendForm*>(page->current), nullptr);

    // No trend view yet: the current sub-window becomes one, the minute
    // chart while "闪电图优先(&T)" is off.
    frame->T1->Checked = false;
    // A real click this time, through the button's window, so the connection from button to
    // handler is tested too.
    wintest::Click(AlarmWindow->XPButton1->GetHandle(), 5, 5);
    auto* trend = dynamic_cast<TRendForm*>(page->current);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->attr.stock, Stock("CU1409"));
    EXPECT_FALSE(trend->IsTickMode());
    EXPECT_FALSE(AlarmWindow->Visible);

    // A linked trend view shown: with the item on it switches to the tick
    // chart.
    trend->linked = 1;
    frame->T1->Checked = true;
    ShowAlarmWindow();
    AlarmWindow->AlarmGrid->Row = 1;
    wintest::Click(AlarmWindow->XPButton1->GetHandle(), 5, 5);
    EXPECT_EQ(page->current, trend);
    EXPECT_EQ(trend->attr.stock, Stock("CU1409"));
    EXPECT_TRUE(trend->IsTickMode());
    Alarm->alerts.clear();
}

TEST_F(Hub, ResizingNarrowsTheStripToTheColumnsThatFit)
{
    Start();
    frame->DrawGrid1->Visible = true;
    frame->DrawGrid1->DefaultColWidth = 100;
    frame->DrawGrid1->ColCount = 9;
    ShowWindow(frame->GetHandle(), SW_RESTORE);
    const int rebuilds = frame->SubscriptionRebuilds;
    SetWindowPos(frame->GetHandle(), nullptr, 0, 0, 650, 500, SWP_NOZORDER | SWP_NOMOVE);
    // 150 pixels are kept for other things and the rest is divided by the column width: a frame
    // 650 wide leaves (650 - 150) / 100 = 5 of the 9 columns. The actual width is read back, in
    // case the system adjusted it.
    EXPECT_EQ(frame->DrawGrid1->ColCount, (frame->Width - 150) / 100);
    EXPECT_GT(frame->SubscriptionRebuilds, rebuilds);
}

TEST_F(Hub, PushButtonCaptionsStandOneCharacterALine)
{
    Start({VIEW_KIND_QUOTELIST});
    // Each caption drawn into a white picture: its ink lies in one
    // character-wide column, in one band of rows per character, grey by the
    // button's check.
    struct Case {
        TXPPushRadioButton* button;
        bool checked;
        int characters;
    } cases[] = {{frame->TradePanel->XPPushRadioButton3, true, 2},
                 {frame->TradePanel->XPPushRadioButton4, false, 2},
                 {frame->TradePanel->XPPushRadioButton1, true, 3}};
    for (const Case& c : cases) {
        c.button->Checked = c.checked;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 30, 80);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 30, 80};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
        // The button's rectangle is 22 wide and 72 high and stays clear of the bitmap's edges, so
        // ink that strays outside it would still be seen.
        RECT r{4, 4, 26, 76};
        frame->XPPushRadioButton1DrawCaption(c.button, dc, &r);
        wintest::Image image;
        ASSERT_TRUE(wintest::GrabDC(dc, &image));
        // The bitmap has to leave the device context before it is deleted; the picture was copied
        // out just above.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        const COLORREF ink = c.checked ? RGB(64, 64, 64) : RGB(160, 160, 160);
        // The bounds start inside out, so the first ink pixel found sets all four. If no pixel had
        // the expected colour, inkRight would stay -1 and the height check would fail.
        int inkLeft = 30, inkRight = -1, inkTop = 80, inkBottom = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 30; ++x)
                if (image.Colour(x, y) == ink) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
        // x = 4 + (22 - 12) / 2 = 9: a column one character wide from there,
        // one character a line from y0 + 5 (y0 = 4 + (72 - 26) / 2 = 27) down.
        EXPECT_GE(inkLeft, 9);
        EXPECT_LE(inkRight, 9 + 12);
        EXPECT_GE(inkTop, 32);
        EXPECT_LE(inkTop, 35);
        // Two characters must cover at least 18 rows and three at least 30, which a caption on a
        // single line cannot reach. The upper limits of 30 and 45 rows keep the lines close
        // together.
        EXPECT_GE(inkBottom - inkTop, (c.characters - 1) * 12 + 6) << Readable(AnsiString(c.button->Caption).c_str());
        EXPECT_LT(inkBottom - inkTop, c.characters * 15);
    }
}

TEST_F(Hub, QueuedRebuildRequestsAreOneRebuildAndAFullOneWinsWhereverItStands)
{
    Start({VIEW_KIND_QUOTELIST});
    MSG m;
    // Requests left over from Start would be merged into the first case, so the queue is emptied
    // before anything is counted.
    while (PeekMessageA(&m, frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, WM_REBUILD_SUBSCRIPTION, PM_REMOVE)) {
    }
    // The request handled first, then the ones queued behind it (wParam 0:
    // incremental, anything else: full).
    struct Case {
        std::vector<WPARAM> requests;
        bool incremental;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},
        {{1, 0, 0}, false},
        {{0, 1, 0}, false},
        {{0, 0, 2}, false},
    };
    for (const Case& c : cases) {
        const int before = frame->SubscriptionRebuilds;
        for (size_t i = 1; i < c.requests.size(); ++i)
            PostMessageA(frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, c.requests[i], 0);
        // The rest of the requests are already queued when the first is sent, so its handler finds
        // them waiting. It has to look through all of them: one full request among them makes the
        // whole rebuild full.
        SendMessageA(frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, c.requests[0], 0);
        EXPECT_EQ(frame->SubscriptionRebuilds, before + 1);
        EXPECT_EQ(frame->LastRebuildIncremental, c.incremental) << "first request " << c.requests[0];
        // Nothing may be left behind, or the message loop would run a second rebuild for the same
        // burst.
        EXPECT_FALSE(PeekMessageA(&m, frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, WM_REBUILD_SUBSCRIPTION, PM_NOREMOVE));
    }
}

TEST_F(Hub, ABurstOfTradePanelLayoutsIsOneSubscriptionRebuild)
{
    Start({VIEW_KIND_QUOTELIST});
    MSG m;
    while (PeekMessageA(&m, frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, WM_REBUILD_SUBSCRIPTION, PM_REMOVE)) {
    }
    const int before = frame->SubscriptionRebuilds;
    for (int i = 0; i < 3; ++i) frame->TradePanel->Panel7Resize(nullptr);
    // RunUntil takes a function without captures, so the frame and the count to get past are
    // handed over in this struct. The later wait uses it again with a new count.
    struct Wait {
        HubFrame* frame;
        int before;
    } wait{frame, before};
    ASSERT_TRUE(wintest::RunUntil(
        [](void* w) {
            auto* c = static_cast<Wait*>(w);
            return c->frame->SubscriptionRebuilds > c->before;
        },
        &wait, 10000));
    // Counted after the wait together with an empty queue: the three layouts led to one rebuild
    // and no further one is on its way.
    EXPECT_EQ(frame->SubscriptionRebuilds, before + 1);
    EXPECT_FALSE(PeekMessageA(&m, frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, WM_REBUILD_SUBSCRIPTION, PM_NOREMOVE));

    // A quit waiting behind the burst (the program closing) is not taken
    // along: the message loop still gets it, with its code.
    PostMessageA(frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, 0, 0);
    PostQuitMessage(7);
    // PeekMessage can return WM_QUIT whatever message range it is given, so a handler that
    // collects its own queued requests may pick up the quit as well and then has to post it again.
    SendMessageA(frame->GetHandle(), WM_REBUILD_SUBSCRIPTION, 0, 0);
    EXPECT_EQ(frame->SubscriptionRebuilds, before + 2);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(7));

    // The book's request after positions came or went, as the main window
    // installs it, is one more rebuild.
    ASSERT_NE(PositionHooks().rebuildSubscription, nullptr);
    PositionHooks().rebuildSubscription();
    // The sent request above was the second rebuild, so the wait has to get past that count and
    // not the first one.
    wait.before = before + 2;
    ASSERT_TRUE(wintest::RunUntil(
        [](void* w) {
            auto* c = static_cast<Wait*>(w);
            return c->frame->SubscriptionRebuilds > c->before;
        },
        &wait, 10000));
    EXPECT_EQ(frame->SubscriptionRebuilds, before + 3);
}

TEST_F(Hub, TheOrderButtonsLoseTheirColourOnlyWhenTheFocusLeftThem)
{
    Start({VIEW_KIND_QUOTELIST});
    frame->Panel7->Visible = true;
    frame->OwnerDrawPanel1->Visible = true;
    // The enter handler is called directly to give the buttons their colour; it is read back and
    // not assumed.
    frame->TradePanel->OwnerDrawPanel1Enter(nullptr);
    const TColor entered = frame->OwnerDrawPanel1->Color;
    // The message says that XPButton39 lost the focus, yet the focus is on it. The handler must
    // trust the real focus and leave the colour alone.
    frame->XPButton39->SetFocus();
    ASSERT_EQ(GetFocus(), frame->XPButton39->GetHandle());
    Send(UM_TRADE_FOCUS_LOST, 0, LPARAM(frame->XPButton39));
    EXPECT_EQ(frame->OwnerDrawPanel1->Color, entered);
    ::SetFocus(frame->WorkArea->GetHandle());
    Send(UM_TRADE_FOCUS_LOST, 0, LPARAM(frame->XPButton39));
    // The focus now lies in the work area, outside the order buttons, so the same message turns
    // the panel white.
    EXPECT_EQ(frame->OwnerDrawPanel1->Color, TColor(0xFFFFFF));
}
