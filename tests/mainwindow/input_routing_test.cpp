// The application's message filter on the offscreen main window: keys typed
// through the harness's input path (the keyboard wizard, hot keys, the order
// panels' chains on the window's own trade panel, its handlers sending to a
// noting trading library), the wheel, system commands, clicks beside the
// floating trading panel and the hint tip.
#include "command_fixture.h"

#include "foundation/modal_flags.h"
#include "network/service_rights.h"
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "platform/windows/winmsg.h"
#include "quotelists/commodity_picker.h"
#include "quotelists/smart_kb.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/tooltip.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "vcl/make_control.h"
#include "views/page_files.h"

#include <map>

using namespace command_fixture;

namespace {

class Routing : public Commands {
protected:
    void TearDown() override
    {
        if (recorder >= 0) RemoveMessageFilter(recorder);
        OpenStockPicker = nullptr;
        Application->Hint = "";
        Commands::TearDown();
    }
    // Keys that passed the main window's filter, as "hwnd key".
    void RecordPassingKeys()
    {
        recorder = AddMessageFilter([this](MSG* m) {
            if (m->message == WM_KEYDOWN) passed.push_back({m->hwnd, m->wParam});
            return false;
        });
    }
    bool Passed(HWND window, WPARAM key) const
    {
        for (const auto& p : passed)
            if (p.first == window && p.second == key) return true;
        return false;
    }
    void Press(HWND window, int vk, bool ctrl = false)
    {
        wintest::PressKey(window, vk, false, ctrl);
        wintest::RunFor(5);
    }
    TSmartKB* Wizard() const { return TMFrame::KeyboardWizardForm(); }
    bool WizardUp() const { return Wizard() && Wizard()->HandleAllocated() && Wizard()->Visible; }
    // Runs fn once the wizard is up, after the characters that opened it
    // (posted to it before it showed) have reached its edit box.
    When OnWizard(std::function<void()> fn)
    {
        return When([this] { return WizardUp(); }, [fn = std::move(fn)] {
            ProcessMessages();
            fn();
        });
    }
    // Presses a key on the focus with a guard that closes a wizard that
    // opened; true when it opened.
    bool WizardOpensOn(HWND window, int vk, bool ctrl = false)
    {
        bool opened = false;
        When guard([this] { return WizardUp(); }, [&] {
            opened = true;
            Wizard()->ModalResult = mrCancel;
        });
        Press(window, vk, ctrl);
        wintest::RunFor(30);
        return opened;
    }
    LRESULT Send(HWND target, UINT msg, WPARAM wParam, bool* handled)
    {
        MSG m{};
        m.hwnd = target;
        m.message = msg;
        m.wParam = wParam;
        *handled = false;
        frame->AppMessage(m, *handled);
        return LRESULT(m.wParam);
    }

    int recorder = -1;
    std::vector<std::pair<HWND, WPARAM>> passed;
};

TEST_F(Routing, ALetterOnATrendChartOpensTheWizardAndTheInstrumentGoesToTheChart)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_KLINE});
    SpyView* trend = Current();
    trend->SetFocus();
    ASSERT_EQ(GetFocus(), trend->GetHandle());
    RECT wizardRect{}, frameRect{};
    std::string seeded;
    bool flagsWhileOpen = false;
    When act = OnWizard([&] {
        GetWindowRect(Wizard()->GetHandle(), &wizardRect);
        seeded = AnsiString(Wizard()->Edit1->Text).c_str();
        flagsWhileOpen = ModalDialogOpen && ModalDialogShowing;
        Wizard()->Edit1->SetFocus();
        wintest::TypeText(Wizard()->Edit1->GetHandle(), "001");
        wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_RETURN);
    });
    Press(trend->GetHandle(), 'C');
    GetWindowRect(frame->GetHandle(), &frameRect);
    EXPECT_EQ(seeded, "c");
    EXPECT_TRUE(flagsWhileOpen);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    EXPECT_EQ(wizardRect.right, frameRect.right - 3);
    EXPECT_EQ(wizardRect.bottom, frameRect.bottom - 19);
    ASSERT_FALSE(trend->notes.empty());
    EXPECT_EQ(trend->notes.back().substr(0, 4), "1/1/");
    EXPECT_EQ(trend->attr.blockId, GetBlockIdOfStock(Stock(0, 1)));
    EXPECT_EQ(spy->linkage, std::vector<LPARAM>{reinterpret_cast<LPARAM>(trend)});

    // A Chinese character typed on the chart starts the wizard whole, also
    // one whose lead byte is the lowest GBK has (0x81).
    for (const char* character : {"中", "丂"}) {
        seeded.clear();
        When typed = OnWizard([&] {
            seeded = AnsiString(Wizard()->Edit1->Text).c_str();
            wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_ESCAPE);
        });
        // A wizard opened a second time (on a lone byte) is closed by the guard.
        TTimer guard(nullptr);
        guard.Interval = 10;
        guard.OnTimer = [&](TObject*) {
            if (typed.Done() && WizardUp()) Wizard()->ModalResult = mrCancel;
        };
        trend->SetFocus();
        wintest::TypeText(trend->GetHandle(), character);
        EXPECT_TRUE(Until([&] { return typed.Done() && !WizardUp(); }, 60000));
        ProcessMessages();
        EXPECT_EQ(seeded, character);
    }
}

TEST_F(Routing, AHotKeyCodeTypedInTheWizardRunsItsCommand)
{
    StartPage({VIEW_KIND_KLINE});
    // Command 49 is typed "49" and Enter.
    HotKeyTable[48].id = 49;
    HotKeyTable[48].bits = HK_ENTER;
    std::strcpy(HotKeyTable[48].letters, "49");
    SpyView* kline = Current();
    kline->SetFocus();
    When act = OnWizard([&] {
        Wizard()->Edit1->SetFocus();
        wintest::TypeText(Wizard()->Edit1->GetHandle(), "9");
        wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_RETURN);
    });
    Press(kline->GetHandle(), '4');
    ASSERT_FALSE(kline->notes.empty());
    EXPECT_EQ(kline->notes.back(), "19/0/0");
}

TEST_F(Routing, AnInstrumentChosenOnAQuoteListGoesToTheTrendChartOrReplacesTheList)
{
    StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_TREND});
    frame->MenuItem94->Checked = true;
    auto choose = [&](const char* rest) {
        When act = OnWizard([&, rest] {
            Wizard()->Edit1->SetFocus();
            wintest::TypeText(Wizard()->Edit1->GetHandle(), rest);
            wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_RETURN);
        });
        Press(GetFocus(), 'C');
    };
    SpyView* trend = Find(VIEW_KIND_TREND);
    Current()->SetFocus();
    choose("003");
    EXPECT_EQ(page->current, trend);
    ASSERT_FALSE(trend->notes.empty());
    EXPECT_EQ(trend->notes.back().substr(0, 4), "1/3/");

    // Without a trend chart on the page the chart replaces the list.
    page->SetCurrentChild(Find(VIEW_KIND_QUOTELIST));
    trend->attr.viewKind = VIEW_KIND_TEXT;  // the page's trend chart is gone
    Current()->SetFocus();
    choose("004");
    ASSERT_EQ(CurrentKind(), VIEW_KIND_TREND);
    EXPECT_NE(page->current, trend);
    EXPECT_EQ(Current()->attr.stock, Stock(0, 4));
    // The chart that replaced the list takes the keys that follow (Esc to go
    // back among them).
    EXPECT_EQ(GetFocus(), Current()->GetHandle());
}

TEST_F(Routing, APageChosenInTheWizardOpens)
{
    // Three system pages: the delivered first page under other names.
    std::string bytes = testing_support::ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/vmpage0.ppg");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "系统" + std::to_string(i);
        std::memset(&bytes[8], 0, PAGE_NAME_SIZE);
        std::memcpy(&bytes[8], name.data(), name.size());
        testing_support::WriteBytes(tree.Path("cfg/vmpage" + std::to_string(i) + ".ppg"), bytes);
    }
    StartPage({VIEW_KIND_TREND});
    ASSERT_EQ(PageCount, 3);
    Current()->SetFocus();
    When act = OnWizard([&] {
        Wizard()->Edit1->SetFocus();
        wintest::TypeText(Wizard()->Edit1->GetHandle(), "2");
        wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_RETURN);
    });
    Press(GetFocus(), VK_OEM_PERIOD);
    EXPECT_EQ(frame->WizardPageIndex, 2);
    EXPECT_EQ(frame->PageWindow->pagePath, SystemPagePath(2));
}

TEST_F(Routing, WhereTheWizardDoesNotOpenAndWhatEnterEscAndSpaceDo)
{
    StartPage({VIEW_KIND_TREND});
    SpyView* trend = Current();
    auto* edit = MakeControl<TEdit>(frame->PagePanel, "ProbeEdit", 200, 2, 80, 20);
    wintest::RunFor(10);

    edit->SetFocus();
    EXPECT_FALSE(WizardOpensOn(edit->GetHandle(), 'A'));
    EXPECT_EQ(std::string(AnsiString(edit->Text).c_str()), "a");

    // The trading panel, on a control that is no edit box.
    frame->Panel7->Visible = true;
    wintest::RunFor(10);
    frame->XPButton39->SetFocus();
    ASSERT_EQ(GetFocus(), frame->XPButton39->GetHandle());
    EXPECT_FALSE(WizardOpensOn(frame->XPButton39->GetHandle(), 'A'));

    // On the chart: Ctrl with a letter never opens it; Enter and Esc are
    // swallowed, a space reaches the chart.
    trend->SetFocus();
    for (int letter : {'A', 'K', 'Z'}) EXPECT_FALSE(WizardOpensOn(trend->GetHandle(), letter, true)) << char(letter);
    trend->messages.clear();
    Press(trend->GetHandle(), VK_RETURN);
    Press(trend->GetHandle(), VK_ESCAPE);
    Press(trend->GetHandle(), VK_SPACE);
    std::vector<std::string> chars;
    for (const std::string& m : trend->messages)
        if (m.rfind(std::to_string(WM_CHAR) + " ", 0) == 0) chars.push_back(m);
    EXPECT_EQ(chars, std::vector<std::string>{std::to_string(WM_CHAR) + " 32"});

    // F5 runs its command in an edit box; a plain letter key does not.
    SetKey(49, HK_F1 << 4);
    SetKey(60, HK_CTRL);
    HotKeyTable[59].letters[0] = 'Q';
    edit->SetFocus();
    Press(edit->GetHandle(), VK_F1 + 4);
    ASSERT_FALSE(trend->notes.empty());
    EXPECT_EQ(trend->notes.back(), "19/0/0");
    Press(edit->GetHandle(), 'Q', true);
    wintest::RunFor(20);
    EXPECT_EQ(page->subWindows.GetCount(), 1);
    EXPECT_EQ(page->current, trend);  // Ctrl+Q (close) stayed in the edit box
}

TEST_F(Routing, TheWizardsInstrumentGoesToAnOpenPicker)
{
    StartPage({VIEW_KIND_TREND});
    SpyView* trend = Current();
    auto* picker = new TSelStockDlg(frame, -1, 0);
    OpenStockPicker = picker;
    trend->SetFocus();
    When act = OnWizard([&] {
        Wizard()->Edit1->SetFocus();
        wintest::TypeText(Wizard()->Edit1->GetHandle(), "002");
        wintest::PressKey(Wizard()->Edit1->GetHandle(), VK_RETURN);
    });
    Press(trend->GetHandle(), 'C');
    EXPECT_EQ(picker->chosen, Stock(0, 2));
    EXPECT_TRUE(trend->notes.empty());
    OpenStockPicker = nullptr;
    delete picker;
}

// What the order panels sent to the trading library, in call order:
// "order CODE DIRECTION OFFSET VOLUME", "cancel REF REASON", "openable CODE
// DIRECTION".
std::vector<std::string>& Sent()
{
    static std::vector<std::string> sent;
    return sent;
}

int RecordOrder(const char* code, const char*, double, int volume, char direction, char offset, char, char,
                char* ref, char*)
{
    Sent().push_back(std::string("order ") + code + " " + direction + " " + offset + " " + std::to_string(volume));
    std::snprintf(ref, 13, "%zu", Sent().size());
    return 0;
}

int RecordCancel(CVemoOrderField* order, const char* reason)
{
    Sent().push_back(std::string("cancel ") + order->ref + " " + reason);
    return 0;
}

int RecordOpenable(const char* code, const char*, double, char direction, char, char)
{
    Sent().push_back(std::string("openable ") + code + " " + direction);
    return 0;
}

int CloseTodayOnShfe(const char* exchange) { return std::strcmp(exchange, "SHFE") == 0 ? 1 : 0; }

// The main window's own trade panel on its page 交易, its order panel in the
// mode a test shows; the keys run the handlers the window gives the chains.
// The panel trades one contract of the fixture's market (C005, a tick of 1,
// bid 2999 and ask 3001), straight out (no question), through a trading
// library that notes its calls; the book holds one working order.
class OrderKeys : public Routing {
protected:
    void SetUp() override
    {
        Routing::SetUp();
        Sent().clear();
        savedDll = TraderDll;
        TraderDll.OrderInsert = RecordOrder;
        TraderDll.OrderAction = RecordCancel;
        TraderDll.QueryMaxOrderVolume = RecordOpenable;
        TraderDll.ProcessCloseToday = CloseTodayOnShfe;
        StartPage({VIEW_KIND_TREND});
        frame->Panel7->Visible = true;
        TradeSettings.ExpressOrder = true;
        TradeSettings.ResetToNow = false;

        const STKINFO* info = GetStockInfo(kContract);
        ASSERT_NE(info, nullptr);
        STKREAL& quote = MarketTable[0]->reals[kContract.index];
        const int32_t divisor = int32_t(std::max<uint32_t>(info->priceDivisor, 1));
        quote.last = 3000 * divisor;
        quote.bids[0].price = 2999 * divisor;
        quote.asks[0].price = 3001 * divisor;
        CContractInfo c{};
        std::snprintf(c.code, sizeof c.code, "C005");
        std::snprintf(c.exchange, sizeof c.exchange, "SHFE");
        c.multiple = 10;
        c.defVol = 1;
        c.defCloseVol = 1;
        c.tick = 1;
        c.stock = StockHandleOf(kContract);
        ASSERT_TRUE(Contracts.Replace(&c, 1));

        frame_fixture::AddWorkingOrder();
        RecordPassingKeys();
    }
    void TearDown() override
    {
        TraderDll = savedDll;
        Contracts.Clear();
        Routing::TearDown();
    }
    TTradePanel& Panel() const { return *frame->TradePanel; }
    // The page 交易 with the order panel of the mode, holding the contract
    // at a typed price.
    void Show(TOrderPanelMode mode)
    {
        TradeSettings.OrderPanelMode = mode;
        TradeSettings.KeyboardOrder = mode == omKeyboard;
        Panel().SetTradeState(tsPageTrade);
        Panel().Panel7Resize(nullptr);
        wintest::RunFor(20);
        ASSERT_TRUE(Panel().SetOrderFromChart(kContract, 3000, 0));
        wintest::RunFor(10);
        passed.clear();
    }
    template <class T = TWinControl>
    T* Get(const std::string& name) const
    {
        for (int i = 0; i < OC_COUNT; ++i)
            if (name == OrderControlName(OrderControl(i))) return dynamic_cast<T*>(frame->OrderPanels.controls[i]);
        return nullptr;
    }
    std::string Text(const std::string& name) const { return AnsiString(Get(name)->Text).c_str(); }
    std::string FocusName() const
    {
        const HWND f = GetFocus();
        for (int i = 0; i < OC_COUNT; ++i) {
            TWinControl* c = frame->OrderPanels.controls[i];
            if (c && c->HandleAllocated() && c->GetHandle() == f) return OrderControlName(OrderControl(i));
        }
        // The edit field of a combo box.
        for (int i = 0; i < OC_COUNT; ++i) {
            TWinControl* c = frame->OrderPanels.controls[i];
            if (dynamic_cast<TComboBox*>(c) && c->HandleAllocated() && IsChild(c->GetHandle(), f))
                return OrderControlName(OrderControl(i));
        }
        return "?";
    }
    struct Step {
        const char* focus;
        int key;
        const char* after;  // the focus after the key
        bool passes;
    };
    void RunSteps(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            TWinControl* c = Get(s.focus);
            ASSERT_NE(c, nullptr) << s.focus;
            c->SetFocus();
            const HWND f = GetFocus();
            ASSERT_TRUE(f == c->GetHandle() || IsChild(c->GetHandle(), f)) << s.focus;
            passed.clear();
            Press(f, s.key);
            // A key that passes may move the focus the control's own way.
            if (s.after[0]) {
                EXPECT_EQ(FocusName(), s.after) << s.focus << " key " << s.key;
            }
            EXPECT_EQ(Passed(f, WPARAM(s.key)), s.passes) << s.focus << " key " << s.key;
        }
    }
    const STKPTR kContract = Stock(0, 5);
    TraderDllTable savedDll{};
};

TEST_F(OrderKeys, NormalPanel)
{
    Show(omKeyboard);
    RunSteps({
        {"ComboBox1", VK_RETURN, "XPEdit1", false},
        {"ComboBox1", VK_LEFT, "ComboBox1", true},
        {"ComboBox1", VK_UP, "ComboBox1", false},
        {"ComboBox1", VK_DOWN, "XPEdit1", false},
        {"XPEdit1", VK_RETURN, "XPEdit2", false},
        {"XPEdit1", VK_UP, "ComboBox1", false},
        {"ComboBox5", VK_LEFT, "ComboBox5", false},
        {"ComboBox5", VK_DOWN, "XPEdit2", false},
        {"XPEdit2", VK_RETURN, "XPButton39", false},
        {"XPEdit6", VK_RIGHT, "XPEdit6", false},
        {"XPEdit6", VK_UP, "ComboBox1", false},
        {"XPButton33", VK_RETURN, "XPButton33", true},
        {"XPButton33", VK_LEFT, "XPButton33", false},
        {"XPButton33", VK_RIGHT, "XPButton34", false},
        {"XPButton33", VK_UP, "XPEdit2", false},
        {"XPButton33", VK_DOWN, "XPButton32", false},
        {"XPButton37", VK_RIGHT, "XPButton37", false},
        {"XPButton32", VK_LEFT, "XPButton32", false},
        {"XPButton2", VK_DOWN, "XPButton39", false},
        {"XPButton38", VK_DOWN, "XPButton38", false},
        {"XPButton39", VK_LEFT, "XPButton38", false},
        {"XPButton58", VK_RETURN, "XPButton58", true},
        {"XPButton58", VK_UP, "XPButton58", false},
    });
    // The market price type turns the price edit off, and the keys pass it
    // over.
    Get<TComboBox>("ComboBox5")->ItemIndex = 1;
    Panel().ComboBox5Change(nullptr);
    ASSERT_FALSE(Get("XPEdit2")->Enabled);
    RunSteps({{"XPEdit1", VK_RETURN, "ComboBox5", false},
              {"ComboBox5", VK_RETURN, "XPButton39", false},
              {"XPButton34", VK_UP, "ComboBox5", false}});
    Get<TComboBox>("ComboBox5")->ItemIndex = 0;
    Panel().ComboBox5Change(nullptr);

    // Volume and price steps on Left and Right: the volume within its
    // up-down's range, the price by the contract's tick.
    Get("XPEdit1")->Text = "5";
    Get("XPEdit2")->Text = "3000";
    RunSteps({{"XPEdit1", VK_RIGHT, "XPEdit1", false}, {"XPEdit2", VK_LEFT, "XPEdit2", false}});
    EXPECT_EQ(Text("XPEdit1"), "6");
    EXPECT_EQ(frame->OrderPanels.upDowns[OU_UpDown1]->Position, 6);
    EXPECT_EQ(std::atof(Text("XPEdit2").c_str()), 2999.0) << Text("XPEdit2");
    // Enter reached the buttons, which pressed themselves: 卖订立 sent its
    // order, 条件单 asked for its right.
    EXPECT_EQ(Sent(), std::vector<std::string>{"order C005 1 0 1"});
    EXPECT_EQ(boxes, std::vector<std::string>{"警告|您没有使用条件单的权限。  "});
}

TEST_F(OrderKeys, DigitsPressOrderButtonsOnlyInsideTheButtonPanel)
{
    Show(omKeyboard);
    // At the market price, with the price edit off as the price type leaves it.
    Get<TComboBox>("ComboBox5")->ItemIndex = 1;
    Panel().ComboBox5Change(nullptr);
    ASSERT_FALSE(Get("XPEdit2")->Enabled);
    RunSteps({
        {"XPButton33", '1', "XPButton33", false},
        {"XPButton34", VK_NUMPAD0 + 4, "XPButton34", false},
        {"XPButton38", '2', "XPButton38", false},
        {"XPButton38", '0', "XPButton38", false},
        {"XPButton38", '8', "XPButton38", false},
        {"XPButton38", VK_OEM_PERIOD, "XPButton38", false},
        {"XPButton38", '7', "XPButton38", true},
        {"XPButton38", VK_ADD, "ComboBox1", false},
        {"XPEdit1", VK_OEM_PLUS, "XPButton39", false},
        {"XPEdit1", '1', "XPEdit1", true},
        {"ComboBox5", '3', "ComboBox5", false},
        {"ComboBox5", '1', "ComboBox5", false},
        {"ComboBox5", '1', "ComboBox5", false},
    });
    // 1 buys to open (买订立), 4 sells to open (卖订立), 2 sells to close
    // today's (卖转今), 0 cancels the working order, . asks the openable
    // volume; 8 opens the condition order, which needs its right.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"order C005 0 0 1", "order C005 1 0 1", "order C005 1 3 1",
                                                 "cancel 77 手工撤单", "openable C005 0"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"警告|您没有使用条件单的权限。  "});
    // 1 on the price type chose the limit price: the price edit is on again.
    EXPECT_EQ(Get<TComboBox>("ComboBox5")->ItemIndex, 0);
    EXPECT_TRUE(Get("XPEdit2")->Enabled);

    // Without the normal panel in use the order keys pass.
    TradeSettings.KeyboardOrder = false;
    Sent().clear();
    RunSteps({{"XPButton33", '1', "XPButton33", true}});
    EXPECT_TRUE(Sent().empty());
}

TEST_F(OrderKeys, SimplePanel)
{
    Show(omNormal);
    RunSteps({
        {"ComboBox1001", VK_RETURN, "ComboBox1002", false},
        {"ComboBox1001", VK_LEFT, "ComboBox1001", false},
        {"ComboBox1002", VK_UP, "ComboBox1001", false},
        {"XPEdit1001", VK_DOWN, "ComboBox1005", false},
        {"ComboBox1005", VK_RETURN, "XPEdit1002", false},
        {"XPEdit1002", VK_UP, "ComboBox1005", false},
        {"XPButton1032", VK_DOWN, "XPButton1033", false},
        {"XPButton1032", VK_RETURN, "XPButton1032", true},
        {"XPButton1033", VK_DOWN, "XPButton1033", false},
        {"XPButton1033", '1', "XPButton1032", false},
        {"XPButton1032", '3', "XPButton1033", false},
        {"ComboBox1002", '3', "ComboBox1002", false},
    });
    // 3 on the offset chose 转让: the panel takes the close offset's colour.
    EXPECT_EQ(Get<TComboBox>("ComboBox1002")->ItemIndex, 2);
    EXPECT_EQ(Get("Panel1012")->Color, TColor(RGB(236, 233, 216)));
}

TEST_F(OrderKeys, KeyboardPanelAndItsBlockingOfMarketKeys)
{
    Show(omQuickHand);
    auto* block = Get<TCheckBox>("XPCheckBoxF4");
    block->Checked = false;
    RunSteps({
        {"XPComboBoxF1", VK_RETURN, "XPComboBoxF9", false},
        {"XPComboBoxF1", VK_UP, "XPComboBoxF1", true},
        {"XPComboBoxF9", VK_LEFT, "XPComboBoxF1", false},
        {"XPComboBoxF10", VK_RIGHT, "XPPriceEditF7", false},
        {"XPPriceEditF7", VK_UP, "XPPriceEditF7", false},
        {"XPEditF19", VK_LEFT, "XPPriceEditF7", false},
        {"XPButtonF54", VK_RETURN, "XPButtonF54", true},
    });

    // "屏蔽行情快捷键": a letter on the chart is consumed, arrows and paging
    // keys reach it.
    block->Checked = true;
    SpyView* trend = Current();
    trend->SetFocus();
    passed.clear();
    EXPECT_FALSE(WizardOpensOn(trend->GetHandle(), 'A'));
    EXPECT_FALSE(Passed(trend->GetHandle(), 'A'));
    for (int key : {int('Z'), int('5'), int(VK_NUMPAD3), int(VK_SPACE)}) {
        Press(trend->GetHandle(), key);
        EXPECT_FALSE(Passed(trend->GetHandle(), WPARAM(key))) << key;
    }
    for (int key : {VK_RETURN, VK_ESCAPE, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT}) {
        Press(trend->GetHandle(), key);
        EXPECT_TRUE(Passed(trend->GetHandle(), WPARAM(key))) << key;
    }
    // Unchecked, the letter is the chart's again.
    block->Checked = false;
    trend->SetFocus();
    EXPECT_TRUE(WizardOpensOn(trend->GetHandle(), 'A'));
}

TEST_F(OrderKeys, LoginAndQuickDealPanels)
{
    // Floating, the panel shows its quick-deal bar.
    TradeSettings.QuickDeal = true;
    Show(omKeyboard);
    Panel().OnTradeFloatClick(nullptr);
    ASSERT_TRUE(Get("PanelQuickDeal")->Visible);
    // Before the login: the login page, with the dynamic password's field
    // a server that asks for one shows.
    Panel().SetTradeState(tsLogin);
    Panel().Panel7Resize(nullptr);
    Panel().XPEditSK1->Visible = true;
    wintest::RunFor(20);
    RunSteps({
        {"XPComboBox1", VK_RETURN, "XPEdit5", false},
        {"XPComboBox1", VK_UP, "XPComboBox1", false},
        {"XPEdit5", VK_DOWN, "XPEditSK1", false},
        {"XPEdit5", VK_LEFT, "XPEdit5", true},
        {"XPEditSK1", VK_DOWN, "XPEditSK1", false},
        {"XPEditSK1", VK_RETURN, "XPEditSK1", true},
        {"XPComboBox8", VK_RETURN, "XPEdit12", false},
        {"XPComboBox8", VK_LEFT, "XPComboBox8", false},
        {"XPEdit12", VK_RIGHT, "XPPriceEdit2", false},
        {"XPButton42", VK_LEFT, "XPPriceEdit2", false},
        {"XPButton47", VK_RIGHT, "XPButton43", false},
        {"XPButton46", VK_RIGHT, "XPButton46", false},
        {"XPButton46", VK_UP, "XPButton46", false},
        {"XPButton42", '6', "XPButton46", false},
        {"XPButton46", '3', "XPButton47", false},
    });
    // The quick volume step goes through the normal panel's volume.
    Get("XPEdit1")->Text = "x";
    RunSteps({{"XPEdit12", VK_UP, "XPEdit12", false}});
    EXPECT_EQ(Text("XPEdit12"), "1");
    EXPECT_EQ(Text("XPEdit1"), "1");
    EXPECT_EQ(frame->OrderPanels.upDowns[OU_XPUpDown1]->Position, 1);

    // Logged in and unlocked, the quick-deal keys still move the focus, and
    // the price steps through the normal panel's price.
    Panel().SetTradeState(tsPageTrade);
    Panel().Panel7Resize(nullptr);
    Get("XPEdit2")->Text = "3000";
    RunSteps({{"XPButton45", VK_RIGHT, "XPButton47", false}, {"XPPriceEdit2", VK_DOWN, "XPPriceEdit2", false}});
    EXPECT_EQ(std::atof(Text("XPEdit2").c_str()), 2999.0) << Text("XPEdit2");
    EXPECT_EQ(Text("XPPriceEdit2"), Text("XPEdit2"));
    EXPECT_TRUE(Sent().empty());
    // Locked, nothing.
    Panel().OnTradeLockClick(nullptr);
    ASSERT_TRUE(TradeBook::Instance().locked);
    RunSteps({{"XPButton45", VK_RIGHT, "", true}});
}

TEST_F(OrderKeys, FunctionKeysChooseNavigationItemsInTheLoggedInPanelElseRunTheirHotKeys)
{
    Show(omKeyboard);
    // The panel's own navigation items: 交易, 当日委托, 当日成交, 持仓, 条件单,
    // 查询, 参数设置, 帮助及说明, ...
    TTreeView* tree = frame->XPTreeView1;
    tree->Selected = tree->Items->Item(0);
    SetKey(49, HK_F1 << 4);  // F5
    SpyView* trend = Current();
    frame->XPButton39->SetFocus();
    const uint8_t rights = ServiceFlags[0];
    ServiceFlags[0] = 0x08;  // the condition orders' right
    Press(GetFocus(), VK_F1 + 4);
    EXPECT_EQ(frame->TradePanel->TradeState(), tsPageConditionOrders);
    frame->XPButton39->SetFocus();
    Press(GetFocus(), VK_F1 + 8);  // F9: item 7
    EXPECT_EQ(frame->TradePanel->TradeState(), tsPageHelp);
    frame->XPTreeView1->SetFocus();
    Press(GetFocus(), VK_F1 + 6);  // F7: the selected item, already selected
    EXPECT_EQ(frame->TradePanel->TradeState(), tsPageHelp);
    ServiceFlags[0] = rights;
    EXPECT_EQ(Trace(), (std::vector<std::string>{"navigation 条件单", "navigation 帮助及说明"}));
    EXPECT_TRUE(trend->notes.empty());

    // Locked, F5 is the hot key again.
    TradeBook::Instance().locked = true;
    Trace().clear();
    Press(GetFocus(), VK_F1 + 4);
    EXPECT_TRUE(Trace().empty());
    ASSERT_FALSE(trend->notes.empty());
    EXPECT_EQ(trend->notes.back(), "19/0/0");
}

TEST(VolumeStep, StaysInTheUpDownsRangeAndTextThatIsNoNumberCountsAsZero)
{
    struct Case {
        const char* text;
        int direction, min, max, increment;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 1, 1, 100, 1, "1"}, {"abc", -1, 1, 100, 1, "1"}, {"", 1, 0, 100, 5, "5"},
        {"3", -1, 5, 100, 1, "5"},  {"99", 1, 1, 100, 5, "100"}, {"12x", 1, 0, 100, 1, "1"},
        {"-4", 1, -10, 10, 2, "-2"},
    };
    for (const Case& c : cases) {
        TEdit edit(nullptr);
        TUpDown upDown(nullptr);
        upDown.Min = c.min;
        upDown.Max = c.max;
        upDown.Increment = c.increment;
        edit.Text = c.text;
        const int32_t v = VolumeStep(&edit, &upDown, c.direction);
        EXPECT_EQ(std::string(AnsiString(edit.Text).c_str()), c.expected) << c.text;
        EXPECT_EQ(upDown.Position, v) << c.text;
    }
}

TEST_F(Routing, TheWheelPagesListsAndChartsAndStepsPriceEdits)
{
    StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE, VIEW_KIND_TREND});
    SetActiveWindow(frame->GetHandle());
    ASSERT_EQ(GetActiveWindow(), frame->GetHandle());
    SpyView* list = Find(VIEW_KIND_QUOTELIST);
    struct Case {
        uint32_t property;
        bool up;
        WPARAM key;
    };
    for (const Case& c : {Case{0, true, VK_UP}, Case{0, false, VK_DOWN}, Case{0x80, true, VK_PRIOR},
                          Case{0x100, false, VK_NEXT}}) {
        page->SetCurrentChild(list);
        list->attr.property = c.property;
        list->messages.clear();
        frame->WheelSettleTick = 0;
        bool handled = false;
        Send(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, c.up ? 120 : -120), &handled);
        EXPECT_TRUE(handled);
        EXPECT_NE(frame->WheelSettleTick, 0u);
        wintest::RunFor(10);
        EXPECT_EQ(list->messages, std::vector<std::string>{"256 " + std::to_string(c.key)}) << c.property;
    }

    // Charts page unless a side page fills them.
    struct ChartCase {
        int16_t kind;
        uint32_t flags;
        bool pages;
    };
    for (const ChartCase& c : {ChartCase{VIEW_KIND_KLINE, 0, true}, ChartCase{VIEW_KIND_KLINE, 2, false},
                               ChartCase{VIEW_KIND_KLINE, 4, false}, ChartCase{VIEW_KIND_TREND, 4, false},
                               ChartCase{VIEW_KIND_TREND, 2, true}}) {
        SpyView* chart = Find(c.kind);
        page->SetCurrentChild(chart);
        chart->attr.viewFlags = c.flags;
        chart->messages.clear();
        bool handled = false;
        Send(chart->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), &handled);
        wintest::RunFor(10);
        EXPECT_EQ(handled, c.pages) << c.kind << " " << c.flags;
        EXPECT_EQ(!chart->messages.empty(), c.pages) << c.kind << " " << c.flags;
    }

    // Over the simple panel's price edit: one step, and the edit has it too.
    frame->Panel7->Visible = true;
    wintest::RunFor(10);
    frame->OrderPanels.XPUpDown1003ChangingEx = [](TObject*, int32_t step, OrderStepDirection d) {
        Trace().push_back("price " + std::to_string(step) + " " + std::to_string(int(d)));
    };
    frame->XPEdit1002->SetFocus();
    bool handled = true;
    Send(frame->XPEdit1002->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), &handled);
    Send(frame->XPEdit1002->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"price 1 1", "price -1 2"}));
}

TEST_F(Routing, SystemCommandsAndClicksBesideTheFloatingTradingPanel)
{
    StartPage({VIEW_KIND_TREND});
    frame->MenuItem95 = new TMenuItem(frame);
    frame->MenuItem95->Checked = true;
    bool handled = true;
    Send(frame->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, &handled);
    EXPECT_FALSE(handled);
    Send(frame->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, &handled);
    EXPECT_EQ(Trace(), std::vector<std::string>{"full screen"});  // left full screen once
    Send(frame->GetHandle(), WM_SYSCOMMAND, 0xF140, &handled);  // the screen saver
    EXPECT_TRUE(handled);

    Trace().clear();
    frame->Panel7->Align = alNone;
    frame->Panel7->Visible = true;
    Send(frame->XPButton39->GetHandle(), WM_LBUTTONDOWN, 0, &handled);
    EXPECT_TRUE(Trace().empty());
    Send(Current()->GetHandle(), WM_RBUTTONDOWN, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(Trace(), std::vector<std::string>{"hide trade panel"});
    TradeSettings.FloatUIAutoHide = false;
    Send(Current()->GetHandle(), WM_LBUTTONDOWN, 0, &handled);
    TradeSettings.FloatUIAutoHide = true;
    frame->Panel7->Align = alBottom;
    Send(Current()->GetHandle(), WM_LBUTTONDOWN, 0, &handled);
    EXPECT_EQ(Trace().size(), 1u);
}

TEST_F(Routing, HintsShowTheirFirst63CharactersAboveTheCursorNearTheBottom)
{
    StartPage({VIEW_KIND_TREND});
    Application->Hint = "^0";
    frame->AppHint(nullptr);
    EXPECT_EQ(frame->ToolTip, nullptr);

    RECT r{};
    GetWindowRect(frame->GetHandle(), &r);
    SetCursorPos(r.left + 100, r.top + 100);
    Application->Hint = std::string(100, 'h').c_str();
    frame->AppHint(nullptr);
    ASSERT_NE(frame->ToolTip, nullptr);
    EXPECT_EQ(std::string(frame->ToolTip->text), std::string(63, 'h'));
    RECT tip{};
    GetWindowRect(frame->ToolTip->window, &tip);
    EXPECT_TRUE(IsWindowVisible(frame->ToolTip->window));
    EXPECT_EQ(tip.top, r.top + 100 + 21);
    EXPECT_EQ(tip.left, r.left + 100);

    // Near the bottom edge the tip goes above the cursor.
    SetCursorPos(r.left + 100, r.bottom - 10);
    Application->Hint = "数据刷新 F5";
    frame->AppHint(nullptr);
    GetWindowRect(frame->ToolTip->window, &tip);
    EXPECT_EQ(tip.top, r.bottom - 10 + 21 - (tip.bottom - tip.top) - 32);
    EXPECT_LT(tip.bottom, r.bottom - 10);
}

}  // namespace
