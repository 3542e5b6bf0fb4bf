// The display options dialog on offscreen windows, driven through the window
// input path over real settings files of a temporary program tree, with an
// indicator library of a few entries, skin folders and a recording program
// starter.
#include "alerts/quote_option_dialog.h"

#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/canvas/gdi.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "views/indicator_lookup.h"
#include "views/multi_view_child.h"
#include "views/view_helpers.h"
#include "views/view_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::ReadBytes;
using testing_support::Readable;
using testing_support::WriteBytes;

namespace {

// The main window as the dialog sees it: the display messages posted to it.
class MainProbe : public EWnd {
public:
    // Holds the lParam of each UM_DISPLAY_SETTINGS message in order of arrival. The tests compare
    // the whole vector, so a missing, repeated or reordered post fails as well as a wrong number.
    std::vector<LPARAM> displayPosts;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == UM_DISPLAY_SETTINGS) displayPosts.push_back(lParam);
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

// Answers the dialog's calls to the view host: the calls the tests care about are counted or
// answered from fields the test sets, and the rest do nothing. The counters run on from one dialog
// to the next within a test.
class OptionsHost : public ViewHost {
public:
    HWND main = nullptr;
    int pickAnswer = 0;
    STKPTR pick;
    int restyles = 0, repaints = 0, modalOn = 0;

    HWND MainWindowHandle() override { return main; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    int PickInstrument(HWND, uint16_t, const STKPTR&, STKPTR& chosen) override
    {
        if (pickAnswer == 1) chosen = pick;
        return pickAnswer;
    }
    void SetModalDialogFlags(bool on) override { modalOn += on ? 1 : 0; }
    void RestyleQuoteViews() override { ++restyles; }
    void RepaintChartPanels() override { ++repaints; }
};

// Tells the dialog where an indicator may stand, from the low two bits of its library flags: in
// these tests 2 passes as the main chart indicator, 1 as an overlay on it and 0 as a sub-chart
// indicator. A name the library does not know gives -1, which keeps it apart from 0, a valid
// placement.
int LibraryPlacement(const char* name)
{
    const CVmIndex* index = CVmIndexManager::GetInstance()->FindIndex(name);
    return index ? int(index->flags & 3) : -1;
}

std::string Text(const AnsiString& s) { return s.c_str(); }

void ClickControl(TControl* c) { wintest::Click(c->GetHandle(), c->Width / 2, c->Height / 2); }

// Replaces an edit's text as a user does: select all, delete, type.
void TypeInto(TEdit* edit, const std::string& gbk)
{
    HWND h = edit->GetHandle();
    wintest::PressKey(h, 'A', false, true);
    wintest::PressKey(h, VK_DELETE);
    if (!gbk.empty()) wintest::TypeText(h, gbk);
}

// Markets: 0 "上证" (key 1000, stock market): 000001 上证指数 (an index),
// 600000 浦发银行; 1 "上期" (key 2000, futures): cu2101 沪铜; 2 "现货"
// (key 3000): AG 白银 (a spot type).
class DisplayOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        DeleteAllMarkets();
        // From here settings are read and written in the user folder of the temporary tree, the
        // same one that WriteUser fills; the former folder name is kept in saved for TearDown.
        SetUserFolder("..\\user");
        AddMarket(0, 1000, 0, "上证", {10, 1});
        Add(0, "000001", "上证指数", 0);
        Add(0, "600000", "浦发银行", 1);
        AddMarket(1, 2000, 1, "上期", {100});
        Add(1, "cu2101", "沪铜", 0);
        AddMarket(2, 3000, 1, "现货", {204});
        Add(2, "AG", "白银", 0);
        MarketCount = 3;
        for (int i = 0; i < 3; ++i) MarketTable[i]->NameTableChanged();

        probe.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        host.main = probe.window;
        SetViewHost(&host);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });

        CVmIndexManager* library = CVmIndexManager::GetInstance();
        // The library is a singleton, so it is emptied before and after each test; a leftover
        // indicator could make a name exist that a test expects to be missing.
        library->RemoveAll();
        CVmIndexGroup* group = library->AddGroup("常用");
        for (const auto& [name, flags] : std::vector<std::pair<const char*, uint32_t>>{
                 {"K", 2}, {"MA", 1}, {"BOLL", 1}, {"VOL", 0}, {"MACD", 0}, {"ABCDEFGHIJKLMNO", 0}}) {
            auto* index = new CVmIndex;
            // The copy is cut to the size of the name field. The last entry has 15 letters to try
            // the name length: a test types a sixteenth letter after it and the name still
            // matches.
            std::snprintf(index->name, sizeof index->name, "%s", name);
            index->flags = flags;
            library->AddIndex(group, index);
        }
        SetIndicatorLookup(LibraryPlacement);
    }
    void TearDown() override
    {
        // The dialog goes first, while the host, indicators and markets it was opened with still
        // exist.
        dialog.reset();
        SetIndicatorLookup(nullptr);
        CVmIndexManager::GetInstance()->RemoveAll();
        SetProgramStarter(nullptr);
        SetViewHost(nullptr);
        // Takes the place of the answerer set in SetUp, whose lambda holds a pointer to this
        // fixture and must not outlive it.
        testing_support::FailOnMessageBox();
        DeleteAllMarkets();
        SetUserFolder(saved.c_str());
    }

    void AddMarket(uint8_t at, uint16_t key, uint8_t kind, const char* name, std::vector<uint8_t> typeKinds)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        std::snprintf(info.name, sizeof info.name, "%s", name);
        info.capacity = 8;
        info.typeCount = uint8_t(typeKinds.size());
        for (size_t t = 0; t < typeKinds.size(); ++t) info.types[t].kind = typeKinds[t];
        MarketInfoTable[at] = info;
        MarketTable[at] = new TMarketData(at, info);
    }
    void Add(uint8_t market, const char* code, const char* name, uint8_t type)
    {
        TMarketData* m = MarketTable[market];
        STKINFO& s = m->stocks[m->stockCount];
        std::snprintf(s.code, sizeof s.code, "%s", code);
        std::snprintf(s.name, sizeof s.name, "%s", name);
        s.type = type;
        s.market = market;
        s.index = m->stockCount++;
        s.priceDivisor = 100;
        s.volumeUnit = 1;
    }

    // The dialog as its openers make it, shown.
    TQuoteOptionDlg& Open(int page, bool showList, int viewKind = 0, STKPTR stock = STKPTR::None())
    {
        // The new dialog is built before the assignment destroys the old one, so two exist for a
        // moment, and a reference returned by an earlier Open is dead after this line. A test that
        // needs the old one gone first calls dialog.reset() itself.
        dialog = std::make_unique<TQuoteOptionDlg>(nullptr);
        dialog->stock = stock;
        dialog->SelectPage(page);
        dialog->ArrangeForView(showList, viewKind);
        dialog->LoadPages(false);
        dialog->Show();
        return *dialog;
    }
    // "确定" by the mouse; the posted messages delivered.
    void PressOk()
    {
        ClickControl(dialog->OkButton);
        // The display messages are posted, not sent, so they reach the probe only when the queue
        // is run. Without this turn displayPosts would still be empty when the test looks.
        wintest::RunFor(0);
    }
    // File number 3 with section UI is the defui.ini that WriteUser writes. A default that cannot
    // be the expected value tells a key that was not stored from one that was.
    int DisplayInt(const char* key, int def) { return ConfigureMgr::Instance()->GetInt(3, "UI", key, def); }
    std::string DisplayText(const char* key, const char* def)
    {
        return Text(ConfigureMgr::Instance()->GetString(3, "UI", key, def));
    }
    void WriteUser(const char* file, const std::string& text) { WriteBytes(tree.Path(std::string("user/") + file), text); }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        // Each line of the detail list becomes its caption behind + when ticked or - when not, so
        // a single comparison checks place, caption and tick together, as in "+量比".
        for (int i = 0; i < dialog->DetailList->Items->Count; ++i)
            out.push_back(std::string(dialog->DetailList->Checked(i) ? "+" : "-") +
                          Text(dialog->DetailList->Items->Strings(i)));
        return out;
    }

    testing_support::TempTree tree;
    std::string saved = UserFolder;
    MainProbe probe;
    OptionsHost host;
    std::vector<std::string> boxes;
    std::unique_ptr<TQuoteOptionDlg> dialog;
};

// ---- openers and layout ----

TEST_F(DisplayOptions, FullDialogOkWithUnchangedValuesPostsTheFourChartMessagesInOrder)
{
    TQuoteOptionDlg& d = Open(0, true);
    EXPECT_EQ(Text(d.Caption), "参数设置");
    EXPECT_EQ(d.ClientWidth, 564);
    EXPECT_EQ(d.ClientHeight, 421);
    EXPECT_TRUE(d.PageList->Visible);
    EXPECT_TRUE(d.CancelButton->Visible);
    EXPECT_TRUE(d.Pages[0]->Visible);
    // Clicking a page in the list shows it alone.
    wintest::Click(d.PageList->GetHandle(), 20, d.PageList->ItemRect(2).top + 4);
    EXPECT_TRUE(d.Pages[2]->Visible);
    EXPECT_FALSE(d.Pages[0]->Visible);

    PressOk();
    EXPECT_EQ(d.ModalResult, mrOk);
    // One OK posts these four in a fixed order. The reduced dialogs show how they divide: 3, 2 and
    // 4 come with the K-line group, and 5 comes with the trend group.
    EXPECT_EQ(probe.displayPosts, (std::vector<LPARAM>{3, 5, 2, 4}));
    EXPECT_TRUE(boxes.empty());
    // The unchanged values read back as they were.
    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The fallback -1 matches none of the expected values, so a value found nowhere in the
    // settings fails here. ZoomLevel counts from 0: 16 is the list item reading "17(默认)".
    EXPECT_EQ(settings->GetInt(2, "Parameter", "ZoomLevel", -1), 16);
    EXPECT_EQ(settings->GetInt(2, "Parameter", "TickZoomLevel", -1), 3);
    EXPECT_EQ(settings->GetInt(2, "Parameter", "KLineMode", -1), 1);
    EXPECT_EQ(DisplayText("MainGraph", ""), "K,MA");
    EXPECT_EQ(DisplayText("SubGraph", ""), "VOL,MACD");
    EXPECT_EQ(DisplayInt("DefCycle", -1), 8);
    EXPECT_EQ(DisplayInt("Layout", -1), 1);
    EXPECT_EQ(DisplayInt("Property", -1), 0);
}

TEST_F(DisplayOptions, FromAKLineChartTheTrendGroupAndTheIndicatorEditsAreLeftOut)
{
    // NOPE is not in the library, so an OK that looked at the hidden indicator edits would bring
    // up a box. TickZoomLevel=5 is not the default 3, so overwriting it would be seen.
    WriteUser("defui.ini", "[UI]\nProperty=33800\nMainGraph=NOPE\n");  // 0x8408: 0x8 and 0x400 set
    WriteUser("clrfont.ini", "[Parameter]\nTickZoomLevel=5\n");
    TQuoteOptionDlg& d = Open(2, false, OPTION_VIEW_KLINE, STKPTR(1, 0, 0));
    EXPECT_FALSE(d.PageList->Visible);
    EXPECT_FALSE(d.TrendGroup->Visible);
    EXPECT_TRUE(d.KLineGroup->Visible);
    EXPECT_EQ(d.Width, d.Pages[2]->Left + d.Pages[2]->Width + 10);
    EXPECT_EQ(d.Pages[2]->Left, d.PageList->Left);
    EXPECT_EQ(d.OkButton->Left, d.PageList->Left + 286);
    EXPECT_EQ(d.CancelButton->Left, d.PageList->Left + 365);
    for (TControl* c : std::initializer_list<TControl*>{d.MainGraphEdit, d.SubGraphEdit, d.CycleBox})
        EXPECT_FALSE(c->Visible);
    // The trend settings are not taken from the hidden group.
    d.CloseCentreBox->Checked = true;
    d.TickZoomBox->ItemIndex = 0;

    PressOk();
    // The text after << is built only when the check fails, so front() is not called on an empty
    // vector here.
    EXPECT_TRUE(boxes.empty()) << Readable(boxes.front());  // the stored MainGraph is not checked
    EXPECT_EQ(probe.displayPosts, (std::vector<LPARAM>{3, 2, 4}));
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(2, "Parameter", "TickZoomLevel", 3), 5);
    EXPECT_EQ(DisplayInt("Property", 0) & 0x8, 0x8);
    EXPECT_EQ(DisplayInt("Property", 0) & 0x400, 0x400);
}

TEST_F(DisplayOptions, FromATrendChartTheKLineGroupIsLeftOutAndFromAQuoteListOnlyOkShows)
{
    TQuoteOptionDlg& trend = Open(2, false, OPTION_VIEW_TREND, STKPTR(1, 0, 0));
    EXPECT_FALSE(trend.KLineGroup->Visible);
    EXPECT_TRUE(trend.TrendGroup->Visible);
    PressOk();
    EXPECT_EQ(probe.displayPosts, (std::vector<LPARAM>{5}));

    // This Open destroys the first dialog, so trend must not be used below. The kind 8193 is
    // neither of the two chart kinds, and the dialog then shows no Cancel button.
    TQuoteOptionDlg& list = Open(1, false, 8193, STKPTR(0, 0, 1));
    EXPECT_TRUE(list.Pages[1]->Visible);
    EXPECT_FALSE(list.CancelButton->Visible);
    EXPECT_EQ(list.OkButton->Left, list.CancelButton->Left);
    EXPECT_EQ(list.OkButton->Left, list.PageList->Left + 365);
}

// ---- indicators ----

TEST_F(DisplayOptions, IndicatorTextsAreCheckedAgainstTheLibrary)
{
    struct Case {
        const char* main;
        const char* sub;
        const char* box;  // "" when OK passes
        // These are what reads back with "K,MA" and "VOL,MACD" as defaults. With "K" and "ZZ" the
        // box complains about ZZ, yet "K" reads back: the main text is stored even though the
        // sub-chart text is refused. When the main text is refused, neither is stored.
        const char* storedMain;
        const char* storedSub;
    };
    const Case cases[] = {
        {"   ", "VOL", "主图指标不能为空。  ", "K,MA", "VOL,MACD"},
        {"MA,VOL", "VOL", "MA 不是主图指标。  ", "K,MA", "VOL,MACD"},
        {"KDJ", "VOL", "主图指标 KDJ 不存在。  ", "K,MA", "VOL,MACD"},
        {"K,VOL", "VOL", "VOL 不是主图叠加指标。  ", "K,MA", "VOL,MACD"},
        {"K,XX", "VOL", "主图叠加指标 XX 不存在。  ", "K,MA", "VOL,MACD"},
        {"K", "VOL, MA", "MA 不是副图指标。  ", "K", "VOL,MACD"},
        {"K", "ZZ", "副图指标 ZZ 不存在。  ", "K", "VOL,MACD"},
        {"k,,ma", "abcdefghijklmnoP", "", "k,,ma", "abcdefghijklmnoP"},
        // Blanks around a name do not count (the settings file keeps the
        // text without its outer blanks).
        {" K , BOLL ", "", "", "K , BOLL", "VOL,MACD"},
    };
    // The first main name must have placement 2 and the following ones 1: "K,VOL" fails on VOL,
    // which has 0, and "MA,VOL" already on MA, which has 1. In "k,,ma" the empty piece is skipped
    // and letter case does not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main + std::string(" / ") + c.sub);
        // Without this the next dialog would load the text stored by the previous case, and the
        // defaults would not read back.
        WriteUser("defui.ini", "");
        boxes.clear();
        TQuoteOptionDlg& d = Open(2, true);
        TypeInto(d.MainGraphEdit, c.main);
        TypeInto(d.SubGraphEdit, c.sub);
        PressOk();
        if (*c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(Readable(boxes[0]), Readable(std::string("错误|") + c.box));
            EXPECT_EQ(d.ModalResult, mrNone);
            EXPECT_TRUE(probe.displayPosts.empty());
            EXPECT_EQ(Text(d.MainGraphEdit->Text), c.main);  // the user's text stays
        } else {
            EXPECT_TRUE(boxes.empty()) << Readable(boxes[0]);
            EXPECT_EQ(d.ModalResult, mrOk);
        }
        EXPECT_EQ(DisplayText("MainGraph", "K,MA"), c.storedMain);
        // An empty text is stored empty: the default shows again.
        EXPECT_EQ(DisplayText("SubGraph", "VOL,MACD"), c.storedSub);
        probe.displayPosts.clear();
    }
}

// ---- the property word and the chart values ----

TEST_F(DisplayOptions, EachBoxSetsOrClearsItsOwnBitOfThePropertyWord)
{
    struct Box {
        TCheckBox* TQuoteOptionDlg::*box;
        int32_t bit;
    };
    const Box table[] = {
        {&TQuoteOptionDlg::TicksUpBox, 0x1},        {&TQuoteOptionDlg::InfoLeftBox, 0x4},
        {&TQuoteOptionDlg::CloseCentreBox, 0x8},    {&TQuoteOptionDlg::TodayOnlyBox, 0x10},
        {&TQuoteOptionDlg::NoAxisBox, 0x20},        {&TQuoteOptionDlg::AxisRightBox, 0x40},
        {&TQuoteOptionDlg::EnterCycleBox, 0x200},   {&TQuoteOptionDlg::TickAverageBox, 0x400},
        {&TQuoteOptionDlg::VolumeColourBox, 0x1000}, {&TQuoteOptionDlg::InterestRaisedBox, 0x2000},
        {&TQuoteOptionDlg::TradeLinesBox, 0x4000},
    };
    // Starting words: everything clear but an unknown bit, and everything set.
    for (int32_t start : {0x8000, 0xFFFF & ~0x180}) {
        for (const Box& b : table) {
            SCOPED_TRACE(std::to_string(start) + " bit " + std::to_string(b.bit));
            // TodayMinOnly, when stored, decides its box.
            WriteUser("defui.ini", "[UI]\nProperty=" + std::to_string(start) +
                                       "\nTodayMinOnly=" + ((start & 0x10) ? "1" : "0") + "\n");
            TQuoteOptionDlg& d = Open(2, true);
            ClickControl(d.*(b.box));
            PressOk();
            // Exclusive or gives the expected word in both directions: with bit 0x1, 0x8000
            // becomes 0x8001 and 0xFE7F becomes 0xFE7E. Any other bit that changed would fail too.
            EXPECT_EQ(DisplayInt("Property", -1), start ^ b.bit);
            // This box is stored twice, as bit 0x10 of Property and as TodayMinOnly, and both must
            // change together.
            if (b.bit == 0x10) {
                EXPECT_EQ(DisplayInt("TodayMinOnly", -1), (start & 0x10) ? 0 : 1);
            }
        }
    }
}

TEST_F(DisplayOptions, WheelCyclesAndWidthsAreStoredAsCodes)
{
    const int32_t wheelBits[3] = {0, 0x80, 0x100};
    for (int item = 0; item < 3; ++item) {
        // Both wheel bits start set, which no single button stands for, so OK has to clear the old
        // choice before setting its own: 0x181 becomes 0x1, 0x81 or 0x101 for items 0, 1 and 2.
        WriteUser("defui.ini", "[UI]\nProperty=" + std::to_string(0x80 | 0x100 | 0x1) + "\n");
        TQuoteOptionDlg& d = Open(1, true);
        ClickControl(d.WheelButtons[item]);
        PressOk();
        EXPECT_EQ(DisplayInt("Property", -1), 0x1 | wheelBits[item]) << item;
    }

    // Shown code -> item; an unknown code shows as 日线. Item -> stored code.
    const std::pair<int, int> shown[] = {{8, 0}, {9, 1}, {11, 3}, {1, 4}, {2, 5}, {4, 6}, {14, 11}, {3, 0}, {12, 0}};
    for (const auto& [code, item] : shown) {
        WriteUser("defui.ini", "[UI]\nDefCycle=" + std::to_string(code) + "\n");
        EXPECT_EQ(Open(2, true).CycleBox->ItemIndex, item) << code;
    }
    // The position is the list item and the value is the stored code: item 4 stores 1 and item 11
    // stores 14. The codes do not follow the order of the list, so an item number must not be
    // stored directly.
    const int codes[12] = {8, 9, 10, 11, 1, 2, 4, 5, 6, 7, 13, 14};
    for (int item = 0; item < 12; ++item) {
        TQuoteOptionDlg& d = Open(2, true);
        d.CycleBox->ItemIndex = item;
        PressOk();
        EXPECT_EQ(DisplayInt("DefCycle", -1), codes[item]) << item;
    }

    // Nothing selected stores the default widths.
    WriteUser("clrfont.ini", "[Parameter]\nZoomLevel=4\nTickZoomLevel=6\nKLineMode=0\n");
    TQuoteOptionDlg& d = Open(2, true);
    EXPECT_EQ(d.ZoomBox->ItemIndex, 4);
    EXPECT_EQ(Text(d.ZoomBox->Items->Strings(16)), "17(默认)");
    EXPECT_EQ(Text(d.TickZoomBox->Items->Strings(6)), " 7(最宽)");
    EXPECT_FALSE(d.HollowBox->Checked);
    // With -1 no item is selected. That is no usable width, so OK writes the defaults 16 and 3 in
    // its place.
    d.ZoomBox->ItemIndex = -1;
    d.TickZoomBox->ItemIndex = -1;
    ClickControl(d.HollowBox);
    PressOk();
    ConfigureMgr* s = ConfigureMgr::Instance();
    EXPECT_EQ(s->GetInt(2, "Parameter", "ZoomLevel", -1), 16);
    EXPECT_EQ(s->GetInt(2, "Parameter", "TickZoomLevel", -1), 3);
    EXPECT_EQ(s->GetInt(2, "Parameter", "KLineMode", -1), 1);
}

// ---- live settings ----

TEST_F(DisplayOptions, LiveSettingsAreStoredAndAppliedAtOnceAndKeptAfterCancel)
{
    ThemeFont savedFont = ThemeFonts[4];
    // A known font makes the heights below computable: zoom value plus size 12 plus 3. The edit
    // turns 250 into 100, which gives 115; 5 gives 20, and the restored default 6 gives 21. The
    // theme font named System comes out as Arial.
    ThemeFonts[4] = ThemeFont{FONTSTYLE_BOLD, "System", 12};
    TQuoteOptionDlg& d = Open(2, true);
    const int repaints = host.repaints;
    TypeInto(d.PanelZoomEdit, "250");
    EXPECT_EQ(Text(d.PanelZoomEdit->Text), "100");
    EXPECT_EQ(DisplayInt("BSZoom1", -1), 100);
    EXPECT_GT(host.repaints, repaints);
    LOGFONTA font{};
    ASSERT_GT(GetObjectA(ViewFontZoomed, sizeof font, &font), 0);
    EXPECT_EQ(std::abs(font.lfHeight), 100 + 12 + 3);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfWeight, 700);
    TypeInto(d.PanelZoomEdit, "5");
    ASSERT_GT(GetObjectA(ViewFontZoomed, sizeof font, &font), 0);
    EXPECT_EQ(std::abs(font.lfHeight), 5 + 12 + 3);

    d.SelectPage(1);
    const int restyles = host.restyles;
    // SelectedRowParam works as two bits: 1 is the background and 2 the frame. Ticking the frame
    // turns 1 into 3, and unticking the background then leaves 2.
    ClickControl(d.RowFrameBox);  // default 1: background only
    EXPECT_EQ(DisplayInt("SelectedRowParam", -1), 3);
    ClickControl(d.RowBackBox);
    EXPECT_EQ(DisplayInt("SelectedRowParam", -1), 2);
    TypeInto(d.RowZoomEdit, "7");
    EXPECT_EQ(DisplayInt("BSZoom2", -1), 7);
    EXPECT_GE(host.restyles, restyles + 3);

    ClickControl(d.CancelButton);
    EXPECT_EQ(d.ModalResult, mrCancel);
    EXPECT_EQ(DisplayInt("BSZoom1", -1), 5);
    EXPECT_EQ(DisplayInt("SelectedRowParam", -1), 2);
    EXPECT_EQ(DisplayInt("BSZoom2", -1), 7);

    // "恢复为初始值" stores and applies the defaults, cancelled or not.
    WriteUser("defui.ini", "[UI]\nBSZoom1=9\nBSZoom2=4\nSelectedRowParam=6\nLayout=0\n");
    TQuoteOptionDlg& again = Open(0, true);
    EXPECT_TRUE(again.LayoutLeft->Checked);
    ClickControl(again.RestoreButton);
    EXPECT_TRUE(again.LayoutTop->Checked);
    EXPECT_EQ(Text(again.PanelZoomEdit->Text), "6");
    ASSERT_GT(GetObjectA(ViewFontZoomed, sizeof font, &font), 0);
    EXPECT_EQ(std::abs(font.lfHeight), 6 + 12 + 3);
    ClickControl(again.CancelButton);
    EXPECT_EQ(DisplayInt("BSZoom1", -1), 6);
    EXPECT_EQ(DisplayInt("BSZoom2", -1), 0);
    EXPECT_EQ(DisplayInt("SelectedRowParam", -1), 1);
    EXPECT_EQ(DisplayInt("Layout", -1), 0);  // not live
    // The theme fonts are global, so the saved one is put back and the view fonts are rebuilt from
    // it for whatever runs next.
    ThemeFonts[4] = savedFont;
    RebuildViewFonts();
}

// ---- status-bar rows and skins ----

TEST_F(DisplayOptions, StatusBarRowsLoadChooseAndSaveAndSurviveARestart)
{
    // A row is stored as name, market key, stock code and a kind number. Stock3 has all four;
    // Stock1 lacks the last and is not loaded, yet OK later leaves its text in the file as it was.
    WriteUser("Setting.ini", "[StatusBar]\nStock1=沪,1000,000001\nStock3=浦发,1000,600000,1\n");
    Open(3, true);
    StatusBarRow* rows = StatusBarRows;
    // Three pieces: the row stays empty.
    EXPECT_EQ(Text(rows[0].nameEdit->Text), "");
    EXPECT_FALSE(rows[0].hasStock);
    // The default of row 2 names a market this tree does not have.
    EXPECT_EQ(Text(rows[1].nameEdit->Text), "深");
    EXPECT_EQ(Text(rows[1].stockEdit->Text), "");
    // The kind list can be used with a stock of the stock market: 浦发银行 enables it, while an empty
    // row and the futures contract 沪铜 leave it disabled.
    EXPECT_FALSE(rows[1].kindBox->Enabled);
    EXPECT_EQ(Text(rows[2].stockEdit->Text), "上证/浦发银行");
    EXPECT_TRUE(rows[2].kindBox->Enabled);
    EXPECT_EQ(rows[2].kindBox->ItemIndex, 1);

    // "选择" with the picker answered.
    host.pickAnswer = 1;
    host.pick = STKPTR(1, 0, 0);
    ClickControl(rows[1].selectButton);
    EXPECT_EQ(host.modalOn, 1);
    EXPECT_EQ(Text(rows[1].stockEdit->Text), "上期/沪铜");
    EXPECT_FALSE(rows[1].kindBox->Enabled);
    host.pickAnswer = 0;
    ClickControl(rows[2].selectButton);
    EXPECT_EQ(Text(rows[2].stockEdit->Text), "上证/浦发银行");

    // Names: a comma is refused, and the 4-byte cut keeps whole characters.
    const std::pair<const char*, const char*> names[] = {
        {"a,b", "ab"}, {"中文字", "中文"}, {"a中文", "a中"}, {"abcdef", "abcd"}, {",", ""}};
    // The limit counts bytes, and a Chinese character takes two. "a中文" is five bytes; a cut at
    // four would split 文, so "a中" with three bytes remains.
    for (const auto& [typed, kept] : names) {
        TypeInto(rows[1].nameEdit, typed);
        EXPECT_EQ(Readable(Text(rows[1].nameEdit->Text)), Readable(kept)) << Readable(typed);
    }
    TypeInto(rows[1].nameEdit, "铜,");
    TypeInto(rows[2].nameEdit, "浦发");
    PressOk();
    const std::string file = tree.Path("user/Setting.ini");
    // Reads the user's Setting.ini directly by its path, so the checks see what was written to
    // that file and no value from elsewhere.
    auto stored = [&](const char* key) {
        return Text(ConfigureMgr::ReadProfileString("StatusBar", key, "", file.c_str()));
    };
    EXPECT_EQ(stored("Stock1"), "沪,1000,000001");
    EXPECT_EQ(stored("Stock2"), "铜,2000,cu2101,-1");
    EXPECT_EQ(stored("Stock3"), "浦发,1000,600000,1");

    // A fresh start reads the rows back from the user's file.
    dialog.reset();
    TQuoteOptionDlg& next = Open(3, true);
    EXPECT_EQ(Text(StatusBarRows[1].stockEdit->Text), "上期/沪铜");
    EXPECT_EQ(Text(StatusBarRows[1].nameEdit->Text), "铜");
    EXPECT_EQ(StatusBarRows[1].kindBox->ItemIndex, -1);
    EXPECT_EQ(Text(next.StatusGroup->Caption), "显示品种");
}

TEST_F(DisplayOptions, SkinListEndsAtTheFirstMissingNameAndKeepsOrResetsTheSelection)
{
    for (const char* folder : {"bin/skin/1/0", "bin/skin/1/1", "bin/skin/1/3", "bin/skin/0/0"})
        std::filesystem::create_directories(tree.Path(folder));
    WriteBytes(tree.Path("bin/skin/1/0/skin.ini"), "[GENERAL]\nNAME=经典\n");
    WriteBytes(tree.Path("bin/skin/1/1/skin.ini"), "[GENERAL]\nNAME=深蓝\n");
    // The folders are named by layout, then skin number. Skin 2 is missing under layout 1, so the
    // listing stops after 0 and 1 and does not get to 3.
    WriteBytes(tree.Path("bin/skin/1/3/skin.ini"), "[GENERAL]\nNAME=不列出\n");
    WriteBytes(tree.Path("bin/skin/0/0/skin.ini"), "[GENERAL]\nNAME=左侧\n");
    WriteUser("defui.ini", "[UI]\nLayout=1\nSkin=1\n");
    TQuoteOptionDlg& d = Open(0, true);
    ASSERT_EQ(d.SkinList->Items->Count, 2);
    EXPECT_EQ(Text(d.SkinList->Items->Strings(1)), "深蓝");
    EXPECT_EQ(d.SkinList->ItemIndex, 1);
    ClickControl(d.LayoutLeft);
    // The selected item 1 does not exist in the one-item list of this layout, so the selection
    // falls to 0. Going back to the other layout keeps 0; the former 1 is not remembered.
    ASSERT_EQ(d.SkinList->Items->Count, 1);
    EXPECT_EQ(d.SkinList->ItemIndex, 0);
    ClickControl(d.LayoutTop);
    EXPECT_EQ(d.SkinList->ItemIndex, 0);
    wintest::Click(d.SkinList->GetHandle(), 10, d.SkinList->ItemRect(1).top + 3);
    ClickControl(d.LayoutLeft);
    PressOk();
    EXPECT_EQ(DisplayInt("Layout", -1), 0);
    EXPECT_EQ(DisplayInt("Skin", -1), 0);

    // A layout without skins: an empty list, and -1 stored.
    std::filesystem::remove_all(tree.Path("bin/skin/0"));
    // The stored layout is 0, so the test switches away and back to have the list built anew by a
    // layout change.
    ClickControl(Open(0, true).LayoutTop);
    ClickControl(dialog->LayoutLeft);
    EXPECT_EQ(dialog->SkinList->Items->Count, 0);
    PressOk();
    EXPECT_EQ(DisplayInt("Skin", 5), -1);
}

// ---- detail items ----

TEST_F(DisplayOptions, DetailItemsShowPerKindDropUnknownIdsAndSaveTheTickedOrder)
{
    // The caption of an id depends on the kind: 12 is 量比 here, 仓差 for futures and 订货差 for spot. Id
    // 22 has no caption for kind 1, so it drops out of the stored list "22,12,1".
    EXPECT_STREQ(DetailItemCaption(12, 1), "量比");
    EXPECT_EQ(DetailItemCaption(22, 1), nullptr);
    WriteUser("defui.ini", "[UI]\nDetailItem31=22,12,1\n");
    TQuoteOptionDlg& d = Open(2, true);
    ASSERT_EQ(d.XPTabControl1->Tabs->Count, 9);
    EXPECT_EQ(Text(d.XPTabControl1->Tabs->Strings(6)), "现货");
    // The futures tab first, with the default list.
    EXPECT_EQ(Lines().front(), "+卖五");
    EXPECT_EQ(Lines().size(), DetailItemMasterOrder().size());

    // The tabs by the mouse; id 12 reads per kind, ticked or not.
    auto tab = [&](int i) {
        const TRect r = d.XPTabControl1->TabRect(i);
        wintest::Click(d.XPTabControl1->GetHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_EQ(d.XPTabControl1->TabIndex, i);
    };
    auto line = [&](const char* text) {
        for (const std::string& l : Lines())
            if (l.substr(1) == text) return l;
        return std::string();
    };
    EXPECT_EQ(line("仓差"), "+仓差");
    // Untick every line of the futures tab before leaving it.
    for (int i = 0; i < d.DetailList->Items->Count; ++i) d.DetailList->Checked(i, false);
    tab(1);
    // The ids of the stored list come first, ticked and in stored order; the others follow
    // unticked, so the line count still equals the master order.
    EXPECT_EQ(Lines()[0], "+量比");
    EXPECT_EQ(Lines()[1], "+最新");
    EXPECT_EQ(Lines()[2], "-均价");
    EXPECT_EQ(Lines().size(), DetailItemMasterOrder().size());
    // Up on the first line and down on the last change nothing; a move
    // changes the stored order.
    d.DetailList->ItemIndex = 0;
    ClickControl(d.MoveUpButton);
    EXPECT_EQ(Lines()[0], "+量比");
    d.DetailList->ItemIndex = d.DetailList->Items->Count - 1;
    const std::string last = Lines().back();
    ClickControl(d.MoveDownButton);
    EXPECT_EQ(Lines().back(), last);
    d.DetailList->ItemIndex = 1;
    ClickControl(d.MoveUpButton);
    EXPECT_EQ(Lines()[0], "+最新");
    EXPECT_EQ(d.DetailList->ItemIndex, 0);
    // The spot tab lies beyond the tabs shown: reached through the change
    // handlers as the tab scroller does.
    bool allow = false;
    // The flag starts false so that the handler has to grant the change. Changing is called before
    // TabIndex moves and Change after it, as in a real tab change.
    d.XPTabControl1Changing(nullptr, allow);
    EXPECT_TRUE(allow);
    d.XPTabControl1->TabIndex = 6;
    d.XPTabControl1Change(nullptr);
    EXPECT_EQ(line("订货差"), "+订货差");
    EXPECT_EQ(line("现价"), "+现价");
    tab(1);
    EXPECT_EQ(Lines()[0], "+最新");  // kept while the dialog is open
    PressOk();
    // After the move the ticked lines are 最新 and 量比, ids 1 and 12; the dropped 22 is not written
    // back.
    EXPECT_EQ(DisplayText("DetailItem31", ""), "1,12");
    EXPECT_EQ(DisplayText("DetailItem30", "default"), "default");  // stored empty

    // The next opening shows the default list for the futures again.
    TQuoteOptionDlg& next = Open(2, true);
    EXPECT_EQ(Lines().front(), "+卖五");
    EXPECT_EQ(next.XPTabControl1->TabIndex, 0);
}

TEST_F(DisplayOptions, ReducedDetailEditorKeepsTheViewKindsTabAndLocksAStockIndex)
{
    // An index of a stock market: the single tab 股票, locked.
    TQuoteOptionDlg& index = Open(2, false, OPTION_VIEW_KLINE, STKPTR(0, 0, 0));
    ASSERT_EQ(index.XPTabControl1->Tabs->Count, 1);
    EXPECT_EQ(Text(index.XPTabControl1->Tabs->Strings(0)), "股票");
    EXPECT_FALSE(index.DetailList->Enabled);
    EXPECT_FALSE(index.MoveUpButton->Enabled);
    EXPECT_FALSE(index.MoveDownButton->Enabled);

    // A spot instrument: its tab alone, editable; OK saves that kind only.
    TQuoteOptionDlg& spot = Open(2, false, OPTION_VIEW_TREND, STKPTR(2, 0, 0));
    ASSERT_EQ(spot.XPTabControl1->Tabs->Count, 1);
    EXPECT_EQ(Text(spot.XPTabControl1->Tabs->Strings(0)), "现货");
    EXPECT_TRUE(spot.DetailList->Enabled);
    // The first two lines stay ticked, and their ids 31 and 30 form the stored text. The number in
    // the key is 30 plus the tab's place in the full dialog: 30 futures, 31 stocks, 36 spot.
    for (int i = 2; i < spot.DetailList->Items->Count; ++i) spot.DetailList->Checked(i, false);
    PressOk();
    EXPECT_EQ(DisplayText("DetailItem36", ""), "31,30");
    EXPECT_EQ(DisplayText("DetailItem31", "none"), "none");
}

// ---- the colour tool ----

TEST_F(DisplayOptions, ColourButtonStartsTheToolWithTheMainWindowAndTheTheme)
{
    std::vector<std::string> started;
    bool succeed = true;
    // The starter records the path and then each argument in one flat list. It returns succeed as
    // it stands at the time of the call, so the test can make a later start fail.
    SetProgramStarter([&](const std::string& path, const std::vector<std::string>& args) {
        started.push_back(path);
        for (const std::string& a : args) started.push_back(a);
        return succeed;
    });
    TQuoteOptionDlg& d = Open(0, true);
    ClickControl(d.ColourButton);
    const std::string window = "HWND:" + std::to_string(int(reinterpret_cast<uintptr_t>(probe.window)));
    EXPECT_EQ(started, (std::vector<std::string>{ProgramFolder() + "vmcolor.exe", window, "MSG:2128",
                                                 "THEME:" + std::to_string(LastTheme)}));
    EXPECT_TRUE(boxes.empty());
    succeed = false;
    ClickControl(d.ColourButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0]), Readable("错误|启动配置程序失败。  "));
    EXPECT_EQ(d.ModalResult, mrNone);
}

}  // namespace

// Mended: settings that could not be saved were dropped without a word and
// the dialog closed as if saved. The user is told once, the display file
// keeps all its old keys (they go in one replacement), and the dialog stays
// open with what was chosen.
TEST_F(DisplayOptions, AnOkThatCannotSaveKeepsTheFileTellsTheUserOnceAndStaysOpen)
{
    const std::string file = tree.Path("user/defui.ini");
    WriteUser("defui.ini", "[UI]\r\nLayout=0\r\nSkin=0\r\nDefCycle=1\r\n");
    for (const char* fault : testing_support::kSaveFaults) {
        SCOPED_TRACE(fault);
        Open(0, true);
        dialog->LayoutLeft->Checked = false;
        const std::string before = ReadBytes(file);  // with what opening stored
        boxes.clear();
        {
            // The fault lasts for this block only, so the file can be read normally afterwards.
            // When Met() is false the fault could not be brought about, and the case is skipped.
            testing_support::SaveFault met(fault, file);
            if (!met.Met()) continue;
            PressOk();
        }
        EXPECT_EQ(dialog->ModalResult, mrNone);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("错误|保存文件失败：", 0), 0u) << Readable(boxes[0]);
        EXPECT_EQ(ReadBytes(file), before);
    }
    Open(0, true);
    dialog->LayoutLeft->Checked = false;
    PressOk();
    EXPECT_EQ(dialog->ModalResult, mrOk);
    EXPECT_EQ(DisplayInt("Layout", -1), 1);
}
