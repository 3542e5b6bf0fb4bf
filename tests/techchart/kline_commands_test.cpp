// The K-line chart's commands over real day files: the period with its
// count prompt answered by a script, the reload of cached files on a fake
// clock, the subscription list, the hot-key captions and the menu's items,
// overlays and the spread chart with their saved page, and the bar grid.
#include "later.h"
#include "stock_fixture.h"

#include "formula/index_dialogs.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/configure_mgr.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "platform/system/clock.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace tech_fixture;

namespace {


// The host with the chart commands' seams recorded.
class ChartHost : public page_harness::RecordingHost {
public:
    // The word and the number are joined into one string, so code 3 is kept as "press 3". Calls
    // later picks the entries out by their leading word.
    void PressPeriodButton(int32_t code) override { calls.push_back("press " + std::to_string(code)); }
    void CheckPriceScaleItem(int32_t tag) override { calls.push_back("scale " + std::to_string(tag)); }
    std::function<int(int, ViewHost::ChartPick&)> chartPicker;
    int PickChartInstrument(HWND, int mode, uint16_t, const STKPTR&, ViewHost::ChartPick& pick) override
    {
        // With no picker set, the answer is -1 and the pick stays as the caller passed it.
        return chartPicker ? chartPicker(mode, pick) : -1;
    }
};

std::string Cap(TMenuItem* m)
{
    // The caption is held in a local so that the pointer from c_str() stays valid until the
    // returned string has copied it.
    const AnsiString s = m->Caption;
    return s.c_str();
}

// The fake millisecond counter. It is a DWORD like the real one, so adding past 2^32 wraps, which
// the reload test relies on.
DWORD g_tick = 0;
DWORD FakeTick() { return g_tick; }

// Fixture for the commands that reach process-wide state. It puts its own host, tick source,
// market rights and MA-on-K switch in place before a chart opens and takes them back after each
// test, so that no test sees another's settings.
class KLineCommands : public StockTree {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it makes the harness that the next line reads.
        StockTree::SetUp();
        // This host shares the harness's main window, so notices posted by the chart still land in
        // the list that the overlay test reads from the harness.
        host.main = harness->host.main;
        SetViewHost(&host);
        // The rights table is global and the subscription test overwrites its entry 0, so it is
        // copied here and written back in TearDown.
        std::memcpy(savedRights, MarketRights, sizeof savedRights);
        savedMaOnK = g_MaOnK;
        g_MaOnK = 0;
        SetTickSource(FakeTick);
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        // The reload test can end early on a failed assertion and leave its client behind.
        // Deleting a null pointer does nothing, so the line also suits tests that never made one.
        delete CurrentNormalClnt;
        CurrentNormalClnt = nullptr;
        std::memcpy(MarketRights, savedRights, sizeof savedRights);
        g_MaOnK = savedMaOnK;
        StockTree::TearDown();
    }
    // Answers the count prompt: text, or Cancel when null.
    void Answer(const char* text)
    {
        // Must be called before SetPeriod. The count prompt is modal and SetPeriod does not return
        // until it closes, so the answer has to be waiting already. The test deletes the object
        // once the command has returned.
        answer = new Later([text] {
            // The prompt is created inside the command and the test has no pointer to it, so it is
            // looked up among the open forms. Requiring it to be visible skips a prompt that is
            // not on screen.
            for (int i = 0; i < Screen->FormCount; ++i)
                if (auto* dlg = dynamic_cast<TInputTextDlg*>(Screen->GetForm(i)); dlg && dlg->Visible) {
                    if (!text) {
                        wintest::Click(dlg->Button2->Handle, 5, 5);
                        return;
                    }
                    // The text goes in before the click, because the click ends the prompt.
                    dlg->Edit1->Text = text;
                    wintest::Click(dlg->Button1->Handle, 5, 5);
                    return;
                }
        });
    }
    std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Searching from position 0 only makes this a "starts with" test: "modal" finds both
        // "modal on" and "modal off", in the order they were recorded.
        for (const std::string& c : host.calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    void TwoCopperAndAluminium()
    {
        // Copper gets ten days from 1 August. Aluminium shares 2 August with it, but its 20 July
        // lies before copper's first bar, so only the overlay can bring that date onto the time
        // axis.
        DayFile("cu01", Days(Day(2024, 8, 1), 10));
        FlatDays("SF", "al01", {{Day(2024, 7, 20), 500}, {Day(2024, 8, 2), 500}});
    }

    ChartHost host;
    Later* answer = nullptr;
    MARKETRIGHT savedRights[96];
    int32_t savedMaOnK = 1;
};

TEST_F(KLineCommands, ThePeriodChangesOnlyForACountOfOneOrMore)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // 8 is the day period, whose menu item is N12. The refusals below are measured against it.
    ASSERT_EQ(v->attr.period, 8);
    // The remembered count starts at 1, so the 90 read back later can only have been stored by the
    // accepted prompt.
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "LastAnyMin", 1);
    host.calls.clear();
    v->SetPeriod(8);
    EXPECT_TRUE(host.calls.empty()) << "the current period again does nothing";

    const int32_t param = v->attr.periodParam;
    // Zero, a negative count, no digits, a number beyond the 32-bit limit of 2147483647, and
    // Cancel. The cast is needed because a braced list must deduce one element type, and a bare
    // nullptr is not a const char*.
    for (const char* text : {"0", "-3", "abc", "99999999999", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(text ? text : "Cancel");
        host.calls.clear();
        Answer(text);
        v->SetPeriod(3);
        delete answer;
        // A refused count leaves the period, its parameter and the menu check marks as they were.
        // The host is still told to press button 8 again.
        EXPECT_EQ(v->attr.period, 8);
        EXPECT_EQ(v->attr.periodParam, param);
        EXPECT_TRUE(v->N12->Checked);
        EXPECT_FALSE(v->N22->Checked);
        EXPECT_EQ(Calls("press"), (std::vector<std::string>{"press 8"})) << "the buttons are put back";
        // Exactly one pair each time: one prompt was opened, and the host was told when it ended,
        // after Cancel as well.
        EXPECT_EQ(Calls("modal"), (std::vector<std::string>{"modal on", "modal off"}));
    }
    host.calls.clear();
    // Leading digits are enough: the text after 90 is dropped and the count is taken as 90.
    Answer("90分");
    v->SetPeriod(3);
    delete answer;
    EXPECT_EQ(v->attr.period, 3);
    EXPECT_EQ(v->attr.periodParam, 90);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "LastAnyMin", 1), 90);
    EXPECT_TRUE(v->N22->Checked);
    EXPECT_FALSE(v->N12->Checked);
    EXPECT_EQ(Calls("press"), (std::vector<std::string>{"press 3"}));
    ASSERT_NE(GetDataAgent(v->barAgent), nullptr);
    // The expected agent parameter is worked out by the same conversion for period 3 and count 90.
    // The kind is filled in too but is not compared.
    uint8_t kind = 0;
    uint32_t p = 0;
    CycleToAgentKind(3, 90, &kind, &p);
    EXPECT_EQ(GetDataAgent(v->barAgent)->param, p) << "subscribed anew for 90 minutes";

    // No answer is prepared here, so period 9 has to be taken without a prompt; a modal dialog
    // would wait with nobody to close it.
    v->SetPeriod(9);
    EXPECT_EQ(v->attr.period, 9);
    EXPECT_TRUE(v->N13->Checked);
}

TEST_F(KLineCommands, AReloadDeletesThePeriodsCachedFilesOnceInTwoSeconds)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // The order matters, since the cases below refer to these by index: 0 to 2 are the one-, five-
    // and sixty-minute files, 3 is the trend and 4 the ticks.
    const std::vector<std::string> files = {File("SF", "min1", "cu01.m12"), File("SF", "min5", "cu01.mi2"),
                                            File("SF", "min60", "cu01.hr2"), File("SF", "trend", "cu01.tr4"),
                                            File("SF", "tick", "cu01.nt2")};
    auto lay = [&] {
        // One byte is enough, as only the existence of these files is tested.
        for (const std::string& f : files) testing_support::WriteBytes(f, "x");
    };
    auto kept = [&](const std::string& f) { return std::filesystem::exists(f); };
    const std::string day = File("SF", "day", "cu01.da2");
    // The last case deletes the day file, so its contents are kept and written afresh before each
    // reload.
    const std::string dayBytes = testing_support::ReadBytes(day);
    CurrentNormalClnt = new TNormalClnt;
    struct Case {
        uint8_t period;
        int32_t count;
        std::string gone;
    };
    g_tick = 0x10000;
    // The count chooses the base file. 120 is 2 x 60, so the sixty-minute file goes; 90 is no
    // multiple of 60 but is 18 x 5, so the five-minute file goes; 7 fits neither and takes the
    // one-minute file. Period 8 takes the day file.
    for (const Case& c : {Case{3, 90, files[1]}, Case{3, 120, files[2]}, Case{3, 7, files[0]}, Case{8, 1, day}}) {
        SCOPED_TRACE(c.count);
        lay();
        testing_support::WriteBytes(day, dayBytes);
        // The fields are set directly, not through SetPeriod, so that no count prompt opens.
        v->attr.period = c.period;
        v->attr.periodParam = c.count;
        // 5000 ms is past the two-second guard, so no case is held back by the one before it.
        g_tick += 5000;
        v->ReloadData();
        EXPECT_FALSE(kept(c.gone));
        EXPECT_FALSE(kept(files[3]));
        EXPECT_FALSE(kept(files[4]));
        // The minute files of the other bases must survive. In the day case none of the three
        // matches, so all of them are expected to stay.
        for (size_t i = 0; i < 3; ++i)
            if (files[i] != c.gone) {
                EXPECT_TRUE(kept(files[i])) << files[i];
            }
    }
    // Within 2000 ms of the last reload of the instrument, across the wrap
    // of the tick counter: nothing; 2000 ms on, or another instrument: again.
    v->attr.period = 4;
    // 1024 ms before the counter wraps, and far from the previous reload at 85536, so this reload
    // goes through.
    g_tick = 0xFFFFFC00u;
    lay();
    v->ReloadData();
    EXPECT_FALSE(kept(files[1]));
    lay();
    // The counter wraps to 975, yet the unsigned difference from the last reload is still 1999,
    // one short of the limit.
    g_tick += 1999;
    v->ReloadData();
    EXPECT_TRUE(kept(files[1]));
    // At exactly 2000 ms the reload works again. It also shows that the refused call at 1999 did
    // not restart the interval.
    g_tick += 1;
    v->ReloadData();
    EXPECT_FALSE(kept(files[1]));
    // The clock has not moved since copper's reload, so deleting this file proves that the guard
    // goes by instrument and not by time alone.
    const std::string other = File("SF", "min5", "al01.mi2");
    testing_support::WriteBytes(other, "x");
    TTechForm* w = Open(al, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(w, nullptr);
    w->attr.period = 4;
    w->ReloadData();
    EXPECT_FALSE(kept(other));
    // Without the information client nothing is deleted.
    delete CurrentNormalClnt;
    CurrentNormalClnt = nullptr;
    testing_support::WriteBytes(other, "x");
    // Ten seconds rule out the interval as the reason why the file stays.
    g_tick += 10000;
    w->ReloadData();
    EXPECT_TRUE(kept(other));
}

TEST_F(KLineCommands, TheSubscriptionAddsTheChartAndItsOverlaysWithRightsAndRoom)
{
    TwoCopperAndAluminium();
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    v->AddOverlay(al, true, true);
    // Entry 0 decides for both instruments here: with all type bits set they may be listed, and
    // with the mask at 0 further down neither is.
    MarketRights[0].marketKey = 2000;
    MarketRights[0].typeMask = 0xFFFFFFFFu;
    EArray<STKMS> list;
    // Aluminium is in the list before the call, so the overlay has to be recognised as a duplicate
    // and only copper is added, at index 1.
    list.Add(STKMS(0, 1));
    v->CollectSubscription(&list);
    ASSERT_EQ(list.GetCount(), 2) << "aluminium is listed once";
    EXPECT_TRUE(list.GetItems()[1].Equals(STKMS(0, 0)));
    EArray<STKMS> full;
    // 256 instruments of another market, so nothing is a duplicate. What keeps copper and
    // aluminium out is the limit of 256 entries.
    for (int i = 0; i < 256; ++i) full.Add(STKMS(1, uint16_t(i)));
    v->CollectSubscription(&full);
    EXPECT_EQ(full.GetCount(), 256);
    MarketRights[0].typeMask = 0;
    EArray<STKMS> none;
    // A new, empty list: neither duplicates nor lack of room can explain the zero, only the
    // missing rights.
    v->CollectSubscription(&none);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(KLineCommands, CaptionsFollowTheHotKeysAndTheMenuHidesWhatDoesNotApply)
{
    TwoCopperAndAluminium();
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // Each pair is a command number and its key text: 10 belongs to N12, 67 to N29 and 70 to N27.
    host.hotKeys = {{10, "F5"}, {67, "CTRL+O"}, {70, "CTRL+V"}};
    v->UpdateHotKeyCaptions();
    EXPECT_EQ(Cap(v->N12), "日线      F5");
    EXPECT_EQ(Cap(v->N29), "商品叠加      CTRL+O");
    EXPECT_EQ(Cap(v->N27), "前复权      CTRL+V");
    host.hotKeys = {{10, "6"}};
    // The captions are built anew rather than extended: "6" replaces "F5", and a command that has
    // lost its key keeps only the padding.
    v->UpdateHotKeyCaptions();
    EXPECT_EQ(Cap(v->N12), "日线      6");
    EXPECT_EQ(Cap(v->N29), "商品叠加      ");

    // The popup handler is called directly, which sets the items' state without a menu that would
    // wait for a choice.
    v->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(v->L1->Visible);
    EXPECT_TRUE(v->P1->Visible);
    EXPECT_FALSE(v->D1->Visible);
    EXPECT_FALSE(v->PrepareContextMenu());
    EXPECT_TRUE(v->NZoneStat->Visible);
    // The second argument asks for relative coordinates. With false the overlay is absolute, which
    // checks R2.
    v->AddOverlay(al, false, true);
    v->PopupMenu1Popup(nullptr);
    EXPECT_TRUE(v->D1->Visible);
    EXPECT_TRUE(v->R2->Checked);
    EXPECT_FALSE(v->PrepareContextMenu());
    EXPECT_FALSE(v->NZoneStat->Visible) << "no interval statistics with overlays";
    // After the partner come the price field, 3 for the close, and the mode, 1 for the difference.
    // Entering spread mode takes away the overlay items shown a moment ago.
    v->SetSpread(al, 3, 1, true);
    v->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(v->P1->Visible) << "no percent axis in spread mode";
    EXPECT_FALSE(v->L1->Visible);
    EXPECT_FALSE(v->D1->Visible);
    v->panes[0]->selected = 1;
    EXPECT_TRUE(v->PrepareContextMenu()) << "a selected indicator has its own menu";
}

TEST_F(KLineCommands, OverlaysAreAddedOnceCycleTheirColoursAndShareTheCoordinates)
{
    TwoCopperAndAluminium();
    int32_t saved[THEME_COLOR_COUNT];
    std::copy(std::begin(ThemeColors), std::end(ThemeColors), saved);
    // Eight different colours in entries 3 to 10, with red running from 5 to 145 in steps of 20,
    // so two overlays can share a colour only by sharing an entry.
    for (int i = 0; i < 8; ++i) ThemeColors[3 + i] = int32_t(RGB(20 * i + 5, 7, 9));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    v->AddOverlay(al, true, true);
    v->AddOverlay(al, true, true);
    EXPECT_EQ(v->OverlayCount(), 1u) << "the same instrument twice";
    // The notice is posted, not sent, so the message loop has to run before it can be seen.
    wintest::RunFor(10);
    ASSERT_FALSE(harness->main.seen.empty());
    EXPECT_EQ(harness->main.seen.back(), UINT(WM_USER + 1602));
    for (const STKPTR& s : {STKPTR(1, 0, 0), STKPTR(1, 0, 1), STKPTR(2, 0, 0), pf, hg, odd, index300}) v->AddOverlay(s, true, true);
    ASSERT_EQ(v->OverlayCount(), 8u);
    // An overlay's colour is read from its first output variable. The fallback has its top byte
    // set, which no RGB value has, so a missing output cannot pass for a theme colour.
    auto colourOf = [](const COverlappedStock* o) {
        for (const CVmIndexVariable* var = o->index->variables; var; var = var->next)
            if (var->flags & VMVAR_OUTPUT) return var->color;
        return 0xFFFFFFFFu;
    };
    std::vector<const COverlappedStock*> chain;
    for (const COverlappedStock* o = v->overlays; o; o = o->next) chain.push_back(o);
    // Counting from 0, the overlay at position n takes entry 4 + n % 7: position 0 gives 4,
    // position 6 gives 10, and position 7 is back at 4.
    EXPECT_EQ(colourOf(chain[0]), ThemeColorValue(4));
    EXPECT_EQ(colourOf(chain[6]), ThemeColorValue(10));
    EXPECT_EQ(colourOf(chain[7]), ThemeColorValue(4)) << "the eighth takes COLOR05 again";
    EXPECT_NE(colourOf(chain[1]), colourOf(chain[0]));
    for (const COverlappedStock* o : chain) EXPECT_EQ(o->mode, 1);
    v->AddOverlay(cu, false, true);
    EXPECT_EQ(v->OverlayCount(), 9u) << "the chart's own instrument may be overlaid";
    for (const COverlappedStock* o = v->overlays; o; o = o->next) EXPECT_EQ(o->mode, 0) << "absolute for all";
    v->R1Click(v->R1);
    for (const COverlappedStock* o = v->overlays; o; o = o->next) EXPECT_EQ(o->mode, 1);
    // A second click on the same item does not toggle back to absolute.
    v->R1Click(v->R1);
    EXPECT_EQ(v->overlays->mode, 1) << "already relative";

    // The page keeps eight.
    v->StoreViewState(v->record);
    // The last of the eight saved places holds index300, the eighth overlay added. Copper, the
    // ninth, finds no room in the page.
    EXPECT_EQ(v->record->overlayStocks[7].market, 3);
    EXPECT_EQ(v->record->overlayStocks[7].index, 3);
    EXPECT_EQ(v->record->overlayFirst, 0);
    EXPECT_EQ(v->record->overlayFlag, 1);
    std::copy(std::begin(saved), std::end(saved), ThemeColors);
}

TEST_F(KLineCommands, AddingAnOverlayKeepsTheFirstShownDateWhileItIsOnTheAxis)
{
    TwoCopperAndAluminium();
    // Replaces the ten-day file with sixty days, so that the axis can be longer than the window.
    DayFile("cu01", Days(Day(2024, 8, 1), 60));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 28;  // a few slots only: the window is not the whole axis
    v->firstBar = 2;
    // The date is kept, not the slot number. Slot 2 is 3 August, and once 20 July joins at the
    // front the same date sits in slot 3.
    const PACKTIME shown = v->timeAxis[2];
    v->AddOverlay(al, true, true);
    ASSERT_EQ(v->timeAxisCount, 61u) << "aluminium's earlier day joins the axis";
    ASSERT_NE(v->firstBar, -1);
    EXPECT_EQ(v->timeAxis[v->firstBar], shown);
    // With the July day gone the axis is back to 60, and the first slot is found again from its
    // date.
    v->RemoveOverlays();
    EXPECT_EQ(v->timeAxisCount, 60u);
    EXPECT_EQ(v->timeAxis[v->firstBar], shown);
    // Following the newest bars, the chart keeps following them.
    v->firstBar = -1;
    v->AddOverlay(al, true, true);
    EXPECT_EQ(v->firstBar, -1);
}

TEST_F(KLineCommands, TheSpreadIsComputedAtEqualTimesAndLeftForAnOverlay)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 4));  // closes 100 .. 103
    // Equal times but one (7 August is not on the chart) and a price of 0.
    std::string b;
    // The first price given to Bar is the close, which the spread uses: 50, 0, 103 and 70 for
    // aluminium.
    b += Bar(Day(2024, 8, 1), 50, 50, 50, 50, 1);
    b += Bar(Day(2024, 8, 2), 0, 0, 0, 0, 1);
    b += Bar(Day(2024, 8, 4), 103, 1, 1, 1, 1);
    b += Bar(Day(2024, 8, 7), 70, 1, 1, 1, 1);
    testing_support::WriteBytes(File("SF", "day", "al01.da2"), b);
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    host.calls.clear();
    // Checked beforehand, so that finding it cleared later is an effect of entering spread mode.
    v->P1->Checked = true;
    v->SetSpread(al, 3, 0, true);
    ASSERT_TRUE(v->IsSpread());
    EXPECT_STREQ(v->panes[0]->name, "套利分析");
    EXPECT_TRUE(v->V1->Checked);
    EXPECT_FALSE(v->P1->Checked);
    EXPECT_EQ(Calls("scale"), (std::vector<std::string>{"scale 0"}));
    auto line = [&](int n) {
        std::vector<double> out;
        const CVmIndexVariable* var = v->panes[0]->GetVariable(n);
        // If the variable is missing the result is an empty vector, which fails the comparison
        // instead of crashing.
        for (uint32_t i = 0; var && i < 4; ++i) out.push_back(var->GetValue(i));
        return out;
    };
    // 100 / 50 is 2, the zero price gives 0, 3 August has no aluminium bar and gives 1, and 103 /
    // 103 is 1.
    EXPECT_EQ(line(0), (std::vector<double>{2.0, 0.0, 1.0, 1.0})) << "ratio; 0 for a price of 0; 1 off the axis";
    v->SetSpread(al, 3, 1, true);
    EXPECT_EQ(v->OverlayCount(), 1u);
    // In hundredths: (100 - 50) / 100 is 0.5 and (101 - 0) / 100 is 1.01. The day without a
    // partner gives 0, and equal closes do too.
    EXPECT_EQ(line(0), (std::vector<double>{0.5, 1.01, 0.0, 0.0})) << "difference";

    // Equal differences: the range opens to d + 0.0001.
    std::string same;
    for (PACKTIME t : Days(Day(2024, 8, 1), 4)) same += Bar(t, 100, 100, 100, 100, 1);
    testing_support::WriteBytes(File("SF", "day", "cu01.da2"), same);
    testing_support::WriteBytes(File("NF", "day", "n1.da2"), same);
    // The copper file was rewritten under an open chart, so the bars are loaded again before the
    // new spread is computed. All closes are now 100, with difference 0 and ratio 1 throughout.
    v->RefreshAllData();
    v->SetSpread(STKPTR(1, 0, 0), 3, 2, true);
    EXPECT_DOUBLE_EQ(v->spreadDiffLow, 0.0);
    EXPECT_DOUBLE_EQ(v->spreadDiffHigh, 0.0001);
    EXPECT_DOUBLE_EQ(v->spreadRatioLow, 1.0);
    EXPECT_DOUBLE_EQ(v->spreadRatioHigh, 1.0001);

    // Saved and reopened, still a spread on the close in mode 2.
    v->StoreViewState(v->record);
    TTechForm* again = Open(cu, 500, 300);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->IsSpread());
    EXPECT_EQ(again->overlays->mode, 2);
    EXPECT_EQ(again->spreadPriceField, 3);

    // An overlay leaves spread mode: the partner becomes it, "K" comes back.
    again->attr.paneIndicators[0][0] = 0;
    again->AddOverlay(al, true, true);
    EXPECT_FALSE(again->IsSpread());
    // The spread's partner was the NF instrument. Aluminium takes its place instead of joining it,
    // so the count stays at one.
    EXPECT_EQ(again->OverlayCount(), 1u);
    EXPECT_STREQ(again->panes[0]->name, "K");
    // The name was emptied just before, so the command itself must have written "K" back into the
    // page as well as into the pane.
    EXPECT_STREQ(again->attr.paneIndicators[0], "K");
    again->AddOverlay(pf, true, true);
    again->StoreViewState(again->record);
    TTechForm* third = Open(cu, 500, 300);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->OverlayCount(), 2u) << "a page saved with two overlays reopens so";
    EXPECT_FALSE(third->IsSpread());
}

TEST_F(KLineCommands, TheBarGridShowsOpenInterestOrTheAmountInTenThousands)
{
    std::string b = Bar(Day(2024, 8, 1), 1234, 1200, 1250, 1190, 5000, 1234567.0f);
    // One record serves both charts: the futures chart shows the 777 stored at offset 28, the
    // share chart shows the amount.
    Put32(b, 28, 777);
    testing_support::WriteBytes(File("SF", "day", "cu01.da2"), b);
    testing_support::WriteBytes(File("SH", "day", "600000.da2"), b);
    char text[64];
    int32_t colour = 0;
    TTechForm* futures = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(futures, nullptr);
    // The first index chooses the field. The second is 0 for its heading and n for the nth bar, so
    // 1 is the first bar.
    ASSERT_TRUE(futures->BarCellText(6, 0, text, sizeof text, &colour));
    EXPECT_STREQ(text, "持仓量");
    ASSERT_TRUE(futures->BarCellText(6, 1, text, sizeof text, &colour));
    EXPECT_STREQ(text, "777");
    TTechForm* share = Open(pf, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(share->BarCellText(6, 0, text, sizeof text, &colour));
    EXPECT_STREQ(text, "成交额(万)");
    ASSERT_TRUE(share->BarCellText(6, 1, text, sizeof text, &colour));
    // 1234567 / 10000 is 123.4567, rounded to two places and padded on the left to eight
    // characters.
    EXPECT_STREQ(text, "  123.46");
    ASSERT_TRUE(share->BarCellText(4, 1, text, sizeof text, &colour));
    EXPECT_STREQ(text, "12.34   ");
    EXPECT_EQ(colour, 20) << "the first bar has no close before it";
    ASSERT_TRUE(share->BarCellText(0, 1, text, sizeof text, &colour));
    EXPECT_STREQ(text, "24-08-01");
    EXPECT_FALSE(share->BarCellText(1, 2, text, sizeof text, &colour)) << "no second bar";

    HDC dc = wintest::CreateRecordingDC(200, 40);
    share->DrawBarCell(dc, 6, 1, RECT{0, 0, 20, 18});
    bool stars = false;
    for (const std::string& line : wintest::RecordedDrawing(dc)) stars |= line.find("\"***\"") != std::string::npos;
    EXPECT_TRUE(stars) << "a cell too small shows ***";
    DeleteDC(dc);
}

TEST_F(KLineCommands, DisplayOptionsLayTheChartOutAgain)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 10));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // Bit 0x40 moves the axis to the right. It is added to the present options so that the others
    // stay, and ApplyViewOptions has to be called for the stored value to take effect.
    ConfigureMgr::Instance()->SetInt(6, "UI", "Property", int32_t(v->attr.property | 0x40));
    v->ApplyViewOptions();
    EXPECT_TRUE(v->AxisAtRight());
    EXPECT_EQ(v->InnerLeft(), v->chartRect.left);
    EXPECT_EQ(v->InnerRight(), v->chartRect.right - v->axisWidth);
    ConfigureMgr::Instance()->SetInt(6, "UI", "Property", int32_t(v->attr.property | 0x04));
    v->ApplyViewOptions();
    EXPECT_EQ(v->Panel1->Align, alLeft);

    // The side panel shown at the left and hidden again.
    v->N5Click(nullptr);
    ASSERT_TRUE(v->Panel1->Visible);
    const int side = v->Panel1->Width;
    // The panel takes its width from the chart's left side only; the right edge stays at the full
    // 500, and the panes follow the chart rectangle.
    EXPECT_EQ(v->chartRect.left, side);
    EXPECT_EQ(v->chartRect.right, 500);
    EXPECT_EQ(v->paneRects[0].left, side);
    v->N5Click(nullptr);
    EXPECT_EQ(v->chartRect.left, 0);
    EXPECT_EQ(v->chartRect.right, 500);
    EXPECT_EQ(v->paneRects[0].right, 500);
}

}  // namespace
