// The main window with its menu actions traced and a page of spy views of
// every kind: the views answer as charts (both chart ports), quote lists
// and text views do, hold their instrument lists as the real ones, and note
// what reaches them.
#pragma once
#include "later.h"
#include "frame_fixture.h"

#include "foundation/display_settings.h"
#include "foundation/hotkeys.h"
#include "marketdata/blocks.h"
#include "marketdata/market_info.h"
#include "platform/windows/keys.h"
#include "vcl/menus.h"
#include "views/kline_chart_port.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace command_fixture {

using ::Later;

// Runs fn once, at the first look (every 10 ms of the event loop) at which
// ready() holds: a step that waits for a window or a peer, not for a time.
class When {
public:
    // The timer's callback captures this, so the object has to stay in place and outlive the wait.
    // If it is destroyed before ready() holds, fn does not run.
    When(std::function<bool()> ready, std::function<void()> fn)
        : timer_(nullptr), ready_(std::move(ready)), fn_(std::move(fn))
    {
        timer_.Interval = 10;
        timer_.OnTimer = [this](TObject*) {
            if (!ready_()) return;
            // The timer stops and done_ is set before fn_ runs: fn_ may run an event loop of its
            // own, such as a modal dialog's, and a further tick there would call it again.
            timer_.Enabled = false;
            done_ = true;
            fn_();
        };
    }
    bool Done() const { return done_; }

private:
    TTimer timer_;
    std::function<bool()> ready_;
    std::function<void()> fn_;
    bool done_ = false;
};

// Every call a spy view or the spy frame saw, in order.
inline std::vector<std::string>& Trace()
{
    // One list for the whole process, so it outlives a test. SetUp and StartPage both empty it.
    static std::vector<std::string> trace;
    return trace;
}

// Chart actions go to the shared Trace(), which shows their order across views, while
// notifications and window messages are kept per view in notes and messages.
class SpyView : public TChildView, public TrendChartPort, public KLineChartPort {
public:
    SpyView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        // Without attributes the view counts as a quote list.
        TakeViewAttributes(this, a, a ? a->viewKind : VIEW_KIND_QUOTELIST);
        // Charts and text views hold the reference their opener added.
        if (HoldsList() && attr.stockList) held.Adopt(attr.stockList, attr.stockListIndex);
        // The array index is the mode that ExRightsItem takes. The view owns the items, and
        // N25Click writes their captions to the trace, so tests compare these exact texts.
        for (int i = 0; i < 3; ++i) {
            exRights[i] = new TMenuItem(this);
            exRights[i]->Caption = i == 0 ? "不除权(&R)" : i == 1 ? "前复权      Ctrl+V" : "后复权      Ctrl+B";
        }
        exRights[0]->Checked = true;
    }
    // Decides who keeps a reference in held. A quote list does not: it builds a list from
    // rowStocks when asked.
    bool HoldsList() const
    {
        return attr.viewKind == VIEW_KIND_TREND || attr.viewKind == VIEW_KIND_KLINE || attr.viewKind == VIEW_KIND_TEXT;
    }
    // A note reads "code/index/p1", plus " p" and the period when attributes come along: index 12,
    // p1 0 and period 4 end in "/12/0 p4". The market is left out, so equal indexes of two markets
    // look alike. p2 is read as attributes for NOTIFY_SHOW_STOCK only.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override
    {
        std::string note = std::to_string(code) + "/" + std::to_string(stock.index) + "/" + std::to_string(p1);
        // The period the attributes of a shown instrument ask for.
        if (code == NOTIFY_SHOW_STOCK && p2) note += " p" + std::to_string(reinterpret_cast<VIEW_ATTR_15*>(p2)->period);
        notes.push_back(note);
        // Passing held lets a list that comes with the notification replace the one held before.
        if (HoldsList()) ShowNotifiedStock(this, held, code, stock, p1, p2);
        return 0;
    }
    // For a quote list each call creates a new list, which the receiver then has to keep or free.
    // With no rows the result is 0, though position is still set.
    uint32_t HandOverList(int32_t& position) override
    {
        if (attr.viewKind == VIEW_KIND_QUOTELIST) {
            position = rowPosition;
            return rowStocks.empty() ? 0 : StockListCreate(rowStocks.data(), uint32_t(rowStocks.size()));
        }
        return held.HandOver(position);
    }
    // TrendChartPort
    bool IsTickMode() const override { return (attr.viewFlags & VIEWFLAG_TREND_TICKS) != 0; }
    void N16Click(TObject*) override
    {
        // Flips the bit IsTickMode reads, so a command that checks the mode first sees the change:
        // 82 sent twice in tick mode traces a single N16.
        attr.viewFlags ^= VIEWFLAG_TREND_TICKS;
        Trace().push_back("N16");
    }
    void ShowDay(PACKTIME) override {}
    void N13Click(TObject*) override { Trace().push_back("trend N13"); }
    void HistoryRecall(TObject* sender) override
    {
        Trace().push_back("history " + std::to_string(static_cast<TMenuItem*>(sender)->Tag));
    }
    // KLineChartPort
    void SetPeriod(int32_t code) override
    {
        Trace().push_back("SetPeriod " + std::to_string(code));
        // Kept so that the next cycling step starts from this period. The attribute holds 8 bits,
        // while the trace shows the full code.
        attr.period = uint8_t(code);
    }
    void N29Click(TObject*) override { Trace().push_back("N29"); }
    void N20Click(TObject*) override { Trace().push_back("N20"); }
    void NLineClick(TObject*) override { Trace().push_back("NLine"); }
    // A mode outside 0 to 2 gives null instead of reading past the array.
    TMenuItem* ExRightsItem(int32_t mode) override { return mode >= 0 && mode < 3 ? exRights[mode] : nullptr; }
    void N25Click(TObject* sender) override
    {
        // Works as a radio group: the sender ends up checked and the other two unchecked. The
        // sender must be a menu item, as its caption is read below.
        for (TMenuItem* item : exRights) item->Checked = item == sender;
        Trace().push_back("N25 " + std::string(AnsiString(static_cast<TMenuItem*>(sender)->Caption).c_str()));
    }
    void N30Click(TObject*) override { Trace().push_back("N30"); }
    void N37Click(TObject*) override { Trace().push_back("N37 axis"); }
    void ApplyIndex(const char* name, int32_t flag) override
    {
        Trace().push_back("ApplyIndex " + std::string(name) + " " + std::to_string(flag));
    }
    AnalysisState GetAnalysisState() const override { return analysis; }
    void SetOverlayAxis(int32_t tag) override { Trace().push_back("overlay axis " + std::to_string(tag)); }
    void SetPriceScale(int32_t tag) override { Trace().push_back("scale " + std::to_string(tag)); }
    void ToggleSubChartInversion() override { Trace().push_back("sub-charts inverted"); }
    void ShowIntervalStatistics() override { Trace().push_back("interval statistics"); }
    void EditIndicatorParameters() override { Trace().push_back("indicator parameters"); }
    void EditReferenceLines() override { Trace().push_back("reference lines"); }
    AnalysisState analysis;

    HeldStockList held;
    std::vector<STKPTR> rowStocks;  // a quote list's rows
    int32_t rowPosition = 0;
    std::vector<std::string> notes;
    // Messages that reached the view: "msg wParam".
    std::vector<std::string> messages;
    TMenuItem* exRights[3] = {};

protected:
    // Notes the key messages and WM_USER + 1508 before the base class handles them, so they are
    // recorded whatever it does with them. LParam is not kept.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR || m.Msg == WM_USER + 1508)
            messages.push_back(std::to_string(m.Msg) + " " + std::to_string(m.WParam));
        TChildView::WndProc(m);
    }
};

// Has the signature RegisterViewMaker expects. The kind comes from the attributes, so one maker
// serves all kinds.
inline TMultiViewChild* MakeSpy(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n,
                                uint8_t)
{
    return new SpyView(page, a, r, h, n);
}

// Replaces menu handlers by trace entries, so a test can send commands such as exit without their
// effect. Tree navigation is traced and then still carried out.
class SpyFrame : public TMFrame {
public:
    using TMFrame::TMFrame;
    void N37Click(TObject*) override
    {
        Trace().push_back("trade panel");
        // The check mark leads and the panel follows it: with N37 unchecked beforehand, one call
        // shows Panel7 and the next hides it.
        N37->Checked = !N37->Checked;
        Panel7->Visible = N37->Checked;
    }
    void N55Click(TObject*) override { Trace().push_back("quote cycling"); }
    void MenuItem95Click(TObject*) override
    {
        Trace().push_back("full screen");
        if (MenuItem95) MenuItem95->Checked = !MenuItem95->Checked;
    }
    void ToolButton9Click(TObject*) override { Trace().push_back("refresh"); }
    void MenuItem109Click(TObject*) override { Trace().push_back("exit"); }
    void S1Click(TObject*) override { Trace().push_back("alert settings"); }
    void Y1Click(TObject*) override { Trace().push_back("period order"); }
    void MenuItem142Click(TObject* sender) override
    {
        Trace().push_back("outside program " + std::to_string(static_cast<TMenuItem*>(sender)->Tag));
    }
    void OnTradeHideClick(TObject*) override { Trace().push_back("hide trade panel"); }
    void XPTreeView1Change(TObject* sender, TTreeNode* node) override
    {
        Trace().push_back("navigation " + std::string(AnsiString(node->Text).c_str()));
        TMFrame::XPTreeView1Change(sender, node);
    }
    std::vector<LPARAM> linkage;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == UM_CHART_LINKAGE) linkage.push_back(m.LParam);
        TMFrame::WndProc(m);
    }
};

// The kinds StartPage gives to spies. A kind not listed would keep its own maker, and Current() or
// Find() would return null for its view.
constexpr int16_t kAllKinds[] = {VIEW_KIND_TREND, VIEW_KIND_KLINE,  VIEW_KIND_RANKING,      VIEW_KIND_QUOTELIST,
                                 VIEW_KIND_NEWS,  VIEW_KIND_TEXT,   VIEW_KIND_EXCHANGEINFO, VIEW_KIND_OPTIONBOARD};

class Commands : public frame_fixture::Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        Trace().clear();
        // The key table and the cycle order are global, so both are saved here and put back in
        // TearDown to keep tests independent.
        std::memcpy(savedHotKeys, HotKeyTable, sizeof savedHotKeys);
        savedCycle = CycleOrder;
        // No hot key unless a test gives one.
        for (HotKeyItem& item : HotKeyTable) {
            item.bits = 0;
            std::memset(item.letters, 0, sizeof item.letters);
        }
    }
    void TearDown() override
    {
        std::memcpy(HotKeyTable, savedHotKeys, sizeof savedHotKeys);
        CycleOrder = savedCycle;
        // Only a second pointer to frame, so it is cleared and not deleted.
        spy = nullptr;
        Frame::TearDown();
    }
    // The spy frame shown with the page's panes of these kinds, the first
    // current.
    // made: the frame to show (null: a spy frame).
    void StartPage(std::vector<int16_t> kinds, TMFrame* (*made)() = nullptr)
    {
        // Registered before the frame is made, for views created along with it, and again
        // afterwards, in case making the frame registers other makers.
        for (int16_t k : kAllKinds) RegisterViewMaker(k, MakeSpy);
        if (made) {
            frame = made();
        } else {
            spy = NewForm<SpyFrame>(nullptr);
            frame = spy;
        }
        for (int16_t k : kAllKinds) RegisterViewMaker(k, MakeSpy);
        frame->Show();
        // Stopped so that the frame's periodic work adds nothing to what a test records.
        frame->Timer1->Enabled = false;
        frame->Timer2->Enabled = false;
        page = frame->PageWindow;
        ASSERT_NE(page, nullptr);
        const int panes = int(kinds.size());
        // Splits the first pane in alternating directions (2, 1, 2, ...) until there are enough.
        // From one pane, three take two splits. The limit of seven ends the loop if a split adds
        // no pane.
        for (int split = 1; page->subWindows.GetCount() < panes && split < 8; ++split)
            page->Split(page->subWindows.GetItems()[0], 1 + split % 2);
        ASSERT_EQ(page->subWindows.GetCount(), panes);
        // The nodes are collected first because ChangeView replaces the views in the sub-windows
        // read here.
        std::vector<PageNode*> nodes;
        for (int i = 0; i < panes; ++i) nodes.push_back(page->subWindows.GetItems()[i]->pageNode);
        // Goes backwards so that the first pane is changed last and ends as the current one.
        for (int i = panes - 1; i >= 0; --i) {
            VIEW_ATTR_15 a;
            InitViewAttr(kinds[size_t(i)], &a);
            // Each pane gets its own instrument: pane 0 shows index 10 of market 0, pane 1 index
            // 11.
            a.stock = Stock(0, uint16_t(10 + i));
            page->ChangeView(nodes[size_t(i)], &a, i == 0, 0, false);
        }
        // Linked, as the panes of a delivered page are.
        for (int i = 0; i < panes; ++i) page->subWindows.GetItems()[i]->linked = 1;
        // Lets messages posted during the setup arrive before the trace is emptied, so a test
        // starts with its own calls only. The views' notes and messages are not cleared.
        wintest::RunFor(30);
        Trace().clear();
    }
    // Null when no view is current or when the current one is a real view.
    SpyView* Current() const { return dynamic_cast<SpyView*>(page->current); }
    SpyView* Find(int16_t kind) const { return dynamic_cast<SpyView*>(page->FindView(kind, true)); }
    int16_t CurrentKind() const { return page->current ? page->current->attr.viewKind : int16_t(-1); }
    // Gives a command one key (bits, typed letters none).
    static void SetKey(int command, uint32_t bits)
    {
        // Commands count from 1 and slots from 0: command 10 uses slot 9. Function keys are
        // successive bits, so HK_F1 << 4 is F5. The letters stay as SetUp cleared them.
        HotKeyTable[command - 1].id = uint16_t(command);
        HotKeyTable[command - 1].bits = bits;
    }
    static void SetCycle(const std::vector<int>& slotsInCycle)
    {
        // Slot i gets code i and is hidden, then the given slots are shown: {1, 5, 9} cycles
        // through the periods 1, 5 and 9, and {} leaves an empty cycle. Slots must be below
        // CYCLE_PERIOD_COUNT.
        for (int i = 0; i < CYCLE_PERIOD_COUNT; ++i) {
            CycleOrder.code[i] = uint8_t(i);
            CycleOrder.visible[i] = false;
        }
        for (int s : slotsInCycle) CycleOrder.visible[s] = true;
    }

    // Stays null when StartPage is given its own maker; frame is set in both cases.
    SpyFrame* spy = nullptr;
    HotKeyItem savedHotKeys[HOTKEY_ROOM];
    CycleOrderTable savedCycle{};
};

}  // namespace command_fixture
