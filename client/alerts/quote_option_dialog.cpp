/*
 * Builds the options dialog in code, fills its four pages from the settings store and writes them
 * back. The constructor only makes the controls; ArrangeForView then fits the form to the full
 * page list or to one view, and LoadPages fills it, in that order, because loading depends on the
 * chosen arrangement. The zoom and selected-row settings are stored and applied as soon as they
 * change, with loading_ holding them back during a load, while the indicators, property bits, skin
 * and status-bar rows wait for OkClick. The status-bar rows live in the global StatusBarRows,
 * which each new dialog points at its own controls.
 */
#include "quote_option_dialog.h"
#include "foundation/save_notice.h"

#include "foundation/configure_mgr.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "platform/files/profile.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"
#include "views/indicator_lookup.h"
#include "views/multi_view_child.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The control pointers in here belong to the dialog built last and are good only while it lives;
// BuildStatusPage replaces them.
StatusBarRow StatusBarRows[STATUS_BAR_ROW_COUNT];

namespace {

// Settings files of the store.
constexpr uint8_t kStatusFile = 4;   // Setting.ini
constexpr uint8_t kChartFile = 2;    // clrfont.ini
constexpr uint8_t kDisplayFile = 3;  // defui.ini

const char* const kPageNames[OPTION_PAGE_COUNT] = {"界面", "报价窗口", "走势图和K线图", "状态栏和工具栏"};
// Each row is "name,market key,code,kind": "沪,1000,000001,2" is the name 沪, the market with key
// 1000, the code 000001 and item 2 of the kind box, 成交金额. LoadStatusRow needs exactly these four
// pieces.
const char* const kRowDefaults[STATUS_BAR_ROW_COUNT] = {"沪,1000,000001,2", "深,1001,399001,2",
                                                        "300,1000,000300,2"};

struct Cycle {
    const char* text;
    int code;
};
// CycleBox is filled in this order, so its item index is an index into this table, while the
// settings hold the code: 15分钟 is item 7 and is stored as 5.
const Cycle kCycles[] = {{"日线", 8},   {"周线", 9},    {"月线", 10},   {"季线", 11},
                         {"1分钟", 1},  {"3分钟", 2},   {"5分钟", 4},   {"15分钟", 5},
                         {"30分钟", 6}, {"60分钟", 7},  {"120分钟", 13}, {"240分钟", 14}};

// Property bits of the views.
constexpr int32_t kTicksUp = 0x1, kInfoLeft = 0x4, kNoCloseCentre = 0x8, kTodayOnly = 0x10, kNoAxis = 0x20,
                  kAxisRight = 0x40, kWheelPage = 0x80, kWheelNext = 0x100, kNoEnterCycle = 0x200,
                  kNoTickAverage = 0x400, kVolumeColour = 0x1000, kInterestFlat = 0x2000, kNoTradeLines = 0x4000;

ConfigureMgr* Store() { return ConfigureMgr::Instance(); }

// Changes the one bit and leaves the rest as they are, so bits that no control here shows survive
// a save. WithBit(0x180, 0x80, false) gives 0x100.
int32_t WithBit(int32_t word, int32_t bit, bool on) { return on ? (word | bit) : (word & ~bit); }

// The message is only queued, so the caller does not wait for the main window; without a host or
// window nothing happens. The argument tells the main window which setting changed.
void PostToMain(LPARAM what)
{
    ViewHost* host = GetViewHost();
    if (HWND main = host ? host->MainWindowHandle() : nullptr) PostMessageA(main, UM_DISPLAY_SETTINGS, 0, what);
}

void ErrorBox(HWND owner, const char* text)
{
    MessageBoxA(owner, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The pieces of an indicator list: split at commas, each cut to 15 bytes
// (never inside a character), then trimmed of blanks; empty pieces kept.
std::vector<std::string> IndicatorPieces(const std::string& text)
{
    // There is at least one piece, even for an empty text, which is why CheckIndicators may read
    // pieces[0]. "VOL,,MACD" gives three, the middle one empty.
    std::vector<std::string> pieces;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        const std::string raw = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // The cut comes before the trim, so leading blanks count towards the 15 bytes.
        const std::string cut = raw.substr(0, GbkCutLength(raw, 15));
        pieces.push_back(std::string(AnsiString(cut.c_str()).Trim().c_str()));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return pieces;
}

std::string Formatted(const char* format, const std::string& name)
{
    char text[128];
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

int ParsedZoom(const AnsiString& text, bool* clamped)
{
    // Text without digits reads as 0 and is not reported as clamped, so an edit emptied while
    // typing is left empty; "150" gives 100 and clamped.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    *clamped = n > 100 || n < 0;
    return int(std::clamp<long>(n, 0, 100));
}

}  // namespace

bool StartColourTool(HWND owner, HWND mainWindow)
{
    char window[32], message[32], theme[32];
    // Window handles have only 32 significant bits, so the cast to int loses nothing; a null main
    // window goes out as "HWND:0".
    std::snprintf(window, sizeof window, "HWND:%d", int(reinterpret_cast<uintptr_t>(mainWindow)));
    std::snprintf(message, sizeof message, "MSG:%d", int(UM_DISPLAY_SETTINGS));
    std::snprintf(theme, sizeof theme, "THEME:%d", int(LastTheme));
    if (StartCompanionProgram(ProgramFolder() + "vmcolor.exe", {window, message, theme})) return true;
    ErrorBox(owner, "启动配置程序失败。  ");
    return false;
}

TQuoteOptionDlg::TQuoteOptionDlg(TComponent* owner) : TForm(owner)
{
    Caption = "参数设置";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 564;
    ClientHeight = 421;
    Font->Name = "宋体";
    Font->Size = 9;

    PageList = MakeControl<TListBox>(this, "PageList", 8, 8, 100, 370);
    for (const char* name : kPageNames) PageList->Items->Add(name);
    PageList->OnClick = [this](TObject*) { SelectPage(PageList->ItemIndex); };
    for (int i = 0; i < OPTION_PAGE_COUNT; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Panel%d", i + 1);
        Pages[i] = MakeControl<TPanel>(this, name, 116, 8, 440, 370);
        Pages[i]->BevelOuter = bvNone;
        Pages[i]->Visible = i == 0;
    }
    BuildInterfacePage();
    BuildQuotePage();
    BuildChartPage();
    BuildStatusPage();

    RestoreButton = MakeControl<TXPButton>(this, "RestoreButton", 8, 388, 90, 25, "恢复为初始值");
    ColourButton = MakeControl<TXPButton>(this, "ColourButton", 104, 388, 80, 25, "颜色和字体");
    OkButton = MakeControl<TXPButton>(this, "OkButton", 402, 388, 75, 25, "确定");
    CancelButton = MakeControl<TXPButton>(this, "CancelButton", 481, 388, 75, 25, "取消");
    // OkButton has no ModalResult of its own: OkClick sets it after the checks and the save,
    // whereas Cancel closes the form at once.
    OkButton->Default = true;
    CancelButton->Cancel = true;
    CancelButton->ModalResult = mrCancel;
    OkButton->OnClick = [this](TObject* s) { OkClick(s); };
    RestoreButton->OnClick = [this](TObject* s) { RestoreClick(s); };
    ColourButton->OnClick = [this](TObject* s) { ColourClick(s); };
    PageList->ItemIndex = 0;
}

void TQuoteOptionDlg::BuildInterfacePage()
{
    TPanel* p = Pages[0];
    LayoutGroup = MakeControl<TGroupBox>(p, "LayoutGroup", 8, 0, 424, 52, "界面布局:");
    LayoutLeft = MakeControl<TRadioButton>(LayoutGroup, "LayoutLeft", 12, 20, 120, 20, "工具栏靠左");
    LayoutTop = MakeControl<TRadioButton>(LayoutGroup, "LayoutTop", 150, 20, 120, 20, "工具栏靠上");
    LayoutLeft->OnClick = [this](TObject*) { RefillSkins(); };
    LayoutTop->OnClick = [this](TObject*) { RefillSkins(); };
    SkinGroup = MakeControl<TGroupBox>(p, "SkinGroup", 8, 60, 424, 300, "视觉效果:");
    SkinList = MakeControl<TListBox>(SkinGroup, "SkinList", 12, 20, 400, 268);
}

void TQuoteOptionDlg::BuildQuotePage()
{
    TPanel* p = Pages[1];
    WheelGroup = MakeControl<TGroupBox>(p, "WheelGroup", 8, 0, 424, 52, "滚动鼠标滚轮时:");
    const char* wheel[3] = {"滚动一行", "滚动一页", "滚动至下一品种"};
    // The index is the meaning: 0 a line, 1 a page, 2 the next instrument, as LoadPages and
    // OkClick read it.
    for (int i = 0; i < 3; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Wheel%d", i);
        WheelButtons[i] = MakeControl<TRadioButton>(WheelGroup, name, 12 + 130 * i, 20, 125, 20, wheel[i]);
    }
    MakeControl<TLabel>(p, "RowZoomLabel", 8, 66, 150, 16, "选中行买一卖一字体放大");
    RowZoomEdit = MakeControl<TEdit>(p, "RowZoomEdit", 160, 62, 40, 20);
    RowZoomEdit->NumbersOnly = true;
    RowZoomEdit->OnChange = [this](TObject*) { RowZoomChanged(); };
    MakeControl<TLabel>(p, "RowZoomUnit", 206, 66, 20, 16, "号");
    RowBackBox = MakeControl<TCheckBox>(p, "RowBackBox", 8, 92, 200, 20, "选中行带底色");
    RowFrameBox = MakeControl<TCheckBox>(p, "RowFrameBox", 8, 116, 200, 20, "选中行带边框");
    LimitHighlightBox = MakeControl<TCheckBox>(p, "LimitHighlightBox", 8, 140, 200, 20, "涨跌停时高亮显示");
    for (TCheckBox* box : {RowBackBox, RowFrameBox, LimitHighlightBox})
        box->OnClick = [this](TObject*) { RowStyleChanged(); };
}

void TQuoteOptionDlg::BuildChartPage()
{
    TPanel* p = Pages[2];
    InfoLeftBox = MakeControl<TCheckBox>(p, "InfoLeftBox", 0, 0, 200, 18, "将信息窗口置于左侧");
    TicksUpBox = MakeControl<TCheckBox>(p, "TicksUpBox", 210, 0, 220, 18, "成交明细由下至上显示");
    EnterCycleBox = MakeControl<TCheckBox>(p, "EnterCycleBox", 0, 20, 140, 18, "按下回车键时在报价、");
    EnterCycleLabel = MakeControl<TLabel>(p, "EnterCycleLabel", 140, 22, 66, 16, "走势、K线间循环");
    TradeLinesBox = MakeControl<TCheckBox>(p, "TradeLinesBox", 210, 20, 220, 18, "显示持仓线和委托线");
    MakeControl<TLabel>(p, "PanelZoomLabel", 0, 44, 100, 16, "买一卖一字体放大");
    PanelZoomEdit = MakeControl<TEdit>(p, "PanelZoomEdit", 104, 40, 40, 20);
    PanelZoomEdit->NumbersOnly = true;
    PanelZoomEdit->OnChange = [this](TObject*) { PanelZoomChanged(); };
    MakeControl<TLabel>(p, "PanelZoomUnit", 150, 44, 20, 16, "号");

    XPTabControl1 = MakeControl<TXPTabControl>(p, "XPTabControl1", 0, 66, 204, 304);
    XPTabControl1->Tabs->Add("数据项");
    XPTabControl1->OnChanging = [this](TObject* s, bool& allow) { XPTabControl1Changing(s, allow); };
    XPTabControl1->OnChange = [this](TObject* s) { XPTabControl1Change(s); };
    DetailList = MakeControl<TXPCheckListBox>(XPTabControl1, "DetailList", 4, 26, 196, 240);
    MoveUpButton = MakeControl<TXPButton>(XPTabControl1, "MoveUpButton", 4, 272, 60, 24, "上移");
    MoveDownButton = MakeControl<TXPButton>(XPTabControl1, "MoveDownButton", 70, 272, 60, 24, "下移");
    MoveUpButton->OnClick = [this](TObject* s) { MoveUpClick(s); };
    MoveDownButton->OnClick = [this](TObject* s) { MoveDownClick(s); };

    TrendGroup = MakeControl<TGroupBox>(p, "TrendGroup", 208, 62, 232, 118, "走势图");
    CloseCentreBox = MakeControl<TCheckBox>(TrendGroup, "CloseCentreBox", 8, 14, 216, 18, "分时图以昨收为中线");
    TickAverageBox = MakeControl<TCheckBox>(TrendGroup, "TickAverageBox", 8, 32, 216, 18, "闪电图中显示均线");
    VolumeColourBox = MakeControl<TCheckBox>(TrendGroup, "VolumeColourBox", 8, 50, 216, 18, "成交量线分红绿显示");
    InterestRaisedBox = MakeControl<TCheckBox>(TrendGroup, "InterestRaisedBox", 8, 68, 216, 18, "持仓量线抬高显示");
    MakeControl<TLabel>(TrendGroup, "TickZoomLabel", 8, 94, 80, 16, "Tick图宽窄:");
    TickZoomBox = MakeControl<TComboBox>(TrendGroup, "TickZoomBox", 92, 90, 130, 20);
    TickZoomBox->Style = csDropDownList;
    // The item index is what is stored as TickZoomLevel, so " 4(默认)" is level 3, the default in
    // LoadChartPage.
    for (const char* t : {" 1(最窄)", " 2", " 3", " 4(默认)", " 5", " 6", " 7(最宽)"}) TickZoomBox->Items->Add(t);

    KLineGroup = MakeControl<TGroupBox>(p, "KLineGroup", 208, 184, 232, 186, "K 线图");
    TodayOnlyBox = MakeControl<TCheckBox>(KLineGroup, "TodayOnlyBox", 8, 14, 216, 18, "分钟线只显示当日数据");
    NoAxisBox = MakeControl<TCheckBox>(KLineGroup, "NoAxisBox", 8, 32, 104, 18, "不显示坐标");
    AxisRightBox = MakeControl<TCheckBox>(KLineGroup, "AxisRightBox", 116, 32, 108, 18, "坐标置于右侧");
    HollowBox = MakeControl<TCheckBox>(KLineGroup, "HollowBox", 8, 50, 104, 18, "空心 K 线");
    SmoothBox = MakeControl<TCheckBox>(KLineGroup, "SmoothBox", 116, 50, 108, 18, "曲线平滑");
    MainGraphLabel = MakeControl<TLabel>(KLineGroup, "MainGraphLabel", 8, 76, 90, 16, "默认主图指标:");
    MainGraphEdit = MakeControl<TEdit>(KLineGroup, "MainGraphEdit", 100, 72, 124, 20);
    MainGraphEdit->MaxLength = 255;
    SubGraphLabel = MakeControl<TLabel>(KLineGroup, "SubGraphLabel", 8, 100, 90, 16, "默认副图指标:");
    SubGraphEdit = MakeControl<TEdit>(KLineGroup, "SubGraphEdit", 100, 96, 124, 20);
    SubGraphEdit->MaxLength = 255;
    CycleLabel = MakeControl<TLabel>(KLineGroup, "CycleLabel", 8, 124, 90, 16, "默认周期:");
    CycleBox = MakeControl<TComboBox>(KLineGroup, "CycleBox", 100, 120, 124, 20);
    CycleBox->Style = csDropDownList;
    for (const Cycle& c : kCycles) CycleBox->Items->Add(c.text);
    MakeControl<TLabel>(KLineGroup, "ZoomLabel", 8, 150, 90, 16, "K 线宽窄:");
    ZoomBox = MakeControl<TComboBox>(KLineGroup, "ZoomBox", 100, 146, 124, 20);
    ZoomBox->Style = csDropDownList;
    // Likewise the stored ZoomLevel is the item index, one less than the number shown: "17(默认)" is
    // level 16.
    for (int i = 1; i <= 29; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%2d%s", i, i == 1 ? "(最窄)" : i == 17 ? "(默认)" : i == 29 ? "(最宽)" : "");
        ZoomBox->Items->Add(text);
    }
}

void TQuoteOptionDlg::BuildStatusPage()
{
    TPanel* p = Pages[3];
    StatusGroup = MakeControl<TGroupBox>(p, "StatusGroup", 8, 0, 424, 130, "显示品种");
    MakeControl<TLabel>(StatusGroup, "NameHead", 90, 18, 60, 16, "名称");
    MakeControl<TLabel>(StatusGroup, "StockHead", 150, 18, 100, 16, "品种");
    MakeControl<TLabel>(StatusGroup, "KindHead", 320, 18, 60, 16, "量/额");
    for (int i = 0; i < STATUS_BAR_ROW_COUNT; ++i) {
        const int y = 38 + 28 * i;
        char name[32];
        std::snprintf(name, sizeof name, "显示品种%d：", i + 1);
        MakeControl<TLabel>(StatusGroup, (std::string("RowLabel") + char('1' + i)).c_str(), 8, y + 4, 80, 16, name);
        StatusBarRow& row = StatusBarRows[i];
        // Clears what an earlier dialog left in the global row, its instrument included.
        row = StatusBarRow{};
        row.nameEdit = MakeControl<TEdit>(StatusGroup, (std::string("NameEdit") + char('1' + i)).c_str(), 90, y, 56, 20);
        row.stockEdit = MakeControl<TEdit>(StatusGroup, (std::string("StockEdit") + char('1' + i)).c_str(), 150, y, 110, 20);
        row.stockEdit->ReadOnly = true;
        row.selectButton =
            MakeControl<TXPButton>(StatusGroup, (std::string("SelectButton") + char('1' + i)).c_str(), 264, y, 50, 20, "选择");
        row.kindBox = MakeControl<TComboBox>(StatusGroup, (std::string("KindBox") + char('1' + i)).c_str(), 320, y, 96, 20);
        row.kindBox->Style = csDropDownList;
        for (const char* k : {"成交量", "持仓量", "成交金额"}) row.kindBox->Items->Add(k);
        row.kindBox->Enabled = false;
        TEdit* edit = row.nameEdit;
        edit->OnChange = [this, edit](TObject*) { NameEditChanged(edit); };
        row.selectButton->OnClick = [this, i](TObject*) { SelectStockClick(i); };
    }
}

// ---- pages and layout ----

void TQuoteOptionDlg::SelectPage(int page)
{
    if (page < 0 || page >= OPTION_PAGE_COUNT) return;
    PageList->ItemIndex = page;
    for (int i = 0; i < OPTION_PAGE_COUNT; ++i) Pages[i]->Visible = i == page;
}

void TQuoteOptionDlg::ArrangeForView(bool showList, int viewKind)
{
    // LoadChartPage reads this flag, so the arrangement has to be set before the pages are loaded.
    listShown_ = showList;
    viewKind_ = viewKind;
    PageList->Visible = showList;
    if (!showList) {
        const int left = PageList->Left;
        for (TPanel* p : Pages) p->Left = left;
        // With the list at 8, Cancel ends at 8 + 365 + 75 = 448, the right edge of the panels
        // moved to 8 with a width of 440.
        OkButton->Left = left + 286;
        CancelButton->Left = left + 365;
        Width = Pages[2]->Left + Pages[2]->Width + 10;
        // Hiding a group does more than tidy the page: CheckIndicators and OkClick skip the
        // settings of a hidden group, so the other view's values stay as stored.
        if (viewKind == OPTION_VIEW_TREND) KLineGroup->Visible = false;
        if (viewKind == OPTION_VIEW_KLINE) TrendGroup->Visible = false;
    }
    // Reads the selected page, so the caller has to pick it with SelectPage first.
    if (PageList->ItemIndex == 1) {
        // The quote page's settings take effect at once: there is nothing
        // to cancel.
        OkButton->Left = CancelButton->Left;
        CancelButton->Visible = false;
    } else {
        CancelButton->Visible = true;
    }
}

void TQuoteOptionDlg::LoadPages(bool defaultsOnly)
{
    ConfigureMgr* s = Store();
    // Setting a control can run its change handler; without this flag RowStyleChanged would store
    // a mix of loaded and old boxes after the first of them.
    loading_ = true;
    // "界面"
    const int layout = s->GetInt(kDisplayFile, "UI", "Layout", 1, defaultsOnly);
    if (layout == 0) LayoutLeft->Checked = true;
    else LayoutTop->Checked = true;
    // Comes after the layout buttons, whose state picks the skin folder, and before the index,
    // which needs the filled list.
    RefillSkins();
    SkinList->ItemIndex = s->GetInt(kDisplayFile, "UI", "Skin", 1, defaultsOnly);

    // "报价窗口"
    const int32_t property = s->GetInt(kDisplayFile, "UI", "Property", 0, defaultsOnly);
    // The next-instrument bit wins when both are set: 0x180 picks button 2, 0x80 button 1, and
    // neither bit button 0.
    WheelButtons[(property & kWheelNext) ? 2 : (property & kWheelPage) ? 1 : 0]->Checked = true;
    const int32_t rows = s->GetInt(kDisplayFile, "UI", "SelectedRowParam", 1, defaultsOnly);
    RowBackBox->Checked = (rows & 1) != 0;
    RowFrameBox->Checked = (rows & 2) != 0;
    LimitHighlightBox->Checked = (rows & 4) != 0;
    RowZoomEdit->Text = IntToStr(s->GetInt(kDisplayFile, "UI", "BSZoom2", 0, defaultsOnly));

    LoadChartPage(defaultsOnly);
    for (int i = 0; i < STATUS_BAR_ROW_COUNT; ++i) LoadStatusRow(i, defaultsOnly);
    // Has to be cleared before the three calls that follow, which return at once while it is set.
    loading_ = false;

    // The live settings take what was loaded, stored and applied at once.
    PanelZoomChanged();
    RowZoomChanged();
    RowStyleChanged();
}

void TQuoteOptionDlg::LoadChartPage(bool defaultsOnly)
{
    ConfigureMgr* s = Store();
    RebuildDetailTabs(defaultsOnly);
    HollowBox->Checked = s->GetInt(kChartFile, "Parameter", "KLineMode", 1, defaultsOnly) != 0;
    SmoothBox->Checked = s->GetInt(kChartFile, "Parameter", "AntiAlias", 1, defaultsOnly) != 0;
    ZoomBox->ItemIndex = s->GetInt(kChartFile, "Parameter", "ZoomLevel", 16, defaultsOnly);
    TickZoomBox->ItemIndex = s->GetInt(kChartFile, "Parameter", "TickZoomLevel", 3, defaultsOnly);

    // Bits tested with == 0 say that a feature is off, so a Property of 0 ticks the close centre
    // line, Enter cycle, tick average, raised interest and trade line boxes and clears the others
    // read from it.
    const int32_t property = s->GetInt(kDisplayFile, "UI", "Property", 0, defaultsOnly);
    TicksUpBox->Checked = (property & kTicksUp) != 0;
    InfoLeftBox->Checked = (property & kInfoLeft) != 0;
    CloseCentreBox->Checked = (property & kNoCloseCentre) == 0;
    TodayOnlyBox->Checked = (property & kTodayOnly) != 0;
    NoAxisBox->Checked = (property & kNoAxis) != 0;
    AxisRightBox->Checked = (property & kAxisRight) != 0;
    EnterCycleBox->Checked = (property & kNoEnterCycle) == 0;
    TickAverageBox->Checked = (property & kNoTickAverage) == 0;
    VolumeColourBox->Checked = (property & kVolumeColour) != 0;
    InterestRaisedBox->Checked = (property & kInterestFlat) == 0;
    TradeLinesBox->Checked = (property & kNoTradeLines) == 0;
    // This separate key has the last word over the kTodayOnly bit read above; OkClick writes both
    // from the one box.
    TodayOnlyBox->Checked = s->GetInt(kDisplayFile, "UI", "TodayMinOnly", 0, defaultsOnly) != 0;

    // Opened for one view, these show the user's own values.
    const bool defaultsApply = listShown_ && defaultsOnly;
    const int cycle = s->GetInt(kDisplayFile, "UI", "DefCycle", 8, defaultsApply);
    // A code that is not in the table leaves 日线 selected.
    CycleBox->ItemIndex = 0;
    for (size_t i = 0; i < std::size(kCycles); ++i)
        if (kCycles[i].code == cycle) CycleBox->ItemIndex = int(i);
    MainGraphEdit->Text = s->GetString(kDisplayFile, "UI", "MainGraph", "K,MA", defaultsApply);
    SubGraphEdit->Text = s->GetString(kDisplayFile, "UI", "SubGraph", "VOL,MACD", defaultsApply);
    PanelZoomEdit->Text = IntToStr(s->GetInt(kDisplayFile, "UI", "BSZoom1", 6, defaultsApply));
    // Hiding these also keeps them from being stored: CheckIndicators and OkClick test whether the
    // edits and the cycle box are visible.
    if (!listShown_)
        for (TControl* c : std::initializer_list<TControl*>{MainGraphLabel, MainGraphEdit, SubGraphLabel, SubGraphEdit,
                                                             CycleLabel, CycleBox})
            c->Visible = false;
}

void TQuoteOptionDlg::RefillSkins()
{
    const int noted = SkinList->ItemIndex;
    SkinList->Items->Clear();
    const int layout = LayoutLeft->Checked ? 0 : 1;
    // Skin folders count up from 0 and the first without a NAME ends the list. A gap would hide
    // the folders after it, and the item index equals the folder number, which is what OkClick
    // stores.
    for (int n = 0;; ++n) {
        char path[64], name[32] = {};
        // Without the leading ".\\" the profile functions would look under the Windows folder
        // instead of the current one.
        std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\skin.ini", layout, n);
        GetPrivateProfileStringA("GENERAL", "NAME", "", name, sizeof name, path);
        if (!name[0]) break;
        SkinList->Items->Add(name);
    }
    const int count = SkinList->Items->Count;
    // With 2 skins a noted index of 3 falls back to 0, a noted -1 stays -1, and an empty list
    // gives -1.
    SkinList->ItemIndex = noted < count ? noted : (count > 0 ? 0 : -1);
}

// ---- live settings ----

void TQuoteOptionDlg::PanelZoomChanged()
{
    if (loading_) return;
    bool clamped = false;
    const int n = ParsedZoom(PanelZoomEdit->Text, &clamped);
    // Writing the text can run this handler again; that call finds the value in range, so it ends
    // there: 250 becomes "100" and 100 is not clamped.
    if (clamped) PanelZoomEdit->Text = IntToStr(n);
    Store()->SetInt(kDisplayFile, "UI", "BSZoom1", n);
    RebuildViewFonts();
    if (ViewHost* host = GetViewHost()) host->RepaintChartPanels();
}

void TQuoteOptionDlg::RowZoomChanged()
{
    if (loading_) return;
    bool clamped = false;
    const int n = ParsedZoom(RowZoomEdit->Text, &clamped);
    if (clamped) RowZoomEdit->Text = IntToStr(n);
    Store()->SetInt(kDisplayFile, "UI", "BSZoom2", n);
    if (ViewHost* host = GetViewHost()) host->RestyleQuoteViews();
}

void TQuoteOptionDlg::RowStyleChanged()
{
    if (loading_) return;
    // The same bits as LoadPages reads: background and limit highlight ticked give 1 | 4 = 5.
    const int32_t flags = (RowBackBox->Checked ? 1 : 0) | (RowFrameBox->Checked ? 2 : 0) |
                          (LimitHighlightBox->Checked ? 4 : 0);
    Store()->SetInt(kDisplayFile, "UI", "SelectedRowParam", flags);
    if (ViewHost* host = GetViewHost()) host->RestyleQuoteViews();
}

// ---- status-bar rows ----

void TQuoteOptionDlg::NameEditChanged(TEdit* edit)
{
    // A comma would split the stored row text, and a cut must not leave
    // half a character: both are taken out where they arise.
    const std::string text = edit->Text.c_str();
    // A byte-wise search for the comma is enough, because no second byte of a GBK character has
    // that value.
    std::string kept;
    int caret = edit->SelStart;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            // Each comma taken out before the caret moves it back by one: "a,b" with the caret at
            // 2 becomes "ab" with the caret at 1.
            if (int(i) < edit->SelStart) --caret;
            continue;
        }
        kept.push_back(text[i]);
    }
    kept.resize(GbkCutLength(kept, STATUS_ROW_NAME_BYTES));
    // Ends the round started by setting Text below, which can run this handler again on text that
    // is already in order.
    if (kept == text) return;
    edit->Text = kept.c_str();
    // Set after the text, which resets the caret, and held within the text because the cut may
    // have removed the place where it stood.
    edit->SelStart = std::min<int>(std::max(caret, 0), int(kept.size()));
}

void TQuoteOptionDlg::PutRowStock(int row, const STKINFO& info)
{
    if (row < 0 || row >= STATUS_BAR_ROW_COUNT) return;
    StatusBarRow& r = StatusBarRows[row];
    const char* market = info.market < MarketCount ? MarketInfoTable[info.market].name : "";
    char text[64];
    // The name fields may fill their arrays without a terminator, so each is measured with strnlen
    // and printed with that length.
    std::snprintf(text, sizeof text, "%.*s/%.*s", int(strnlen(market, sizeof MarketInfoTable[0].name)), market,
                  int(strnlen(info.name, sizeof info.name)), info.name);
    r.stockEdit->Text = text;
    r.stock = info;
    r.hasStock = true;
}

void TQuoteOptionDlg::LoadStatusRow(int row, bool defaultsOnly)
{
    char key[16];
    std::snprintf(key, sizeof key, "Stock%d", row + 1);
    const AnsiString text = Store()->GetString(kStatusFile, "StatusBar", key, kRowDefaults[row], defaultsOnly);
    std::vector<std::string> pieces;
    SplitString(text.c_str(), ",", pieces);
    // Any other number of pieces leaves the row as it is.
    if (pieces.size() != 4) return;
    StatusBarRow& r = StatusBarRows[row];
    r.nameEdit->Text = pieces[0].c_str();
    r.kindBox->Enabled = false;
    // Reset before the lookup: when the instrument is not found the row shows none, and
    // SaveStatusRow leaves the stored text alone.
    r.hasStock = false;
    r.stockEdit->Text = "";
    const uint8_t market = FindMarketIndex(int16_t(std::atoi(pieces[1].c_str())));
    const STKINFO* info = market != 255 ? FindStockInMarket(pieces[2].c_str(), market) : nullptr;
    if (!info) return;
    PutRowStock(row, *info);
    r.kindBox->Enabled = true;
    r.kindBox->ItemIndex = std::atoi(pieces[3].c_str());
}

void TQuoteOptionDlg::SaveStatusRow(int row)
{
    const StatusBarRow& r = StatusBarRows[row];
    // MarketInfoTable is read below, so the index must lie inside it; a row without an instrument
    // is not written, and its stored text stays.
    if (!r.hasStock || r.stock.market >= MarketCount) return;
    char key[16], text[128];
    std::snprintf(key, sizeof key, "Stock%d", row + 1);
    // Writes the four pieces LoadStatusRow splits. The market goes out as its key rather than its
    // table index, and the name holds no comma because NameEditChanged takes them out.
    std::snprintf(text, sizeof text, "%s,%d,%.*s,%d", r.nameEdit->Text.c_str(), int(MarketInfoTable[r.stock.market].key),
                  int(strnlen(r.stock.code, sizeof r.stock.code)), r.stock.code, int(r.kindBox->ItemIndex));
    Store()->SetString(kStatusFile, "StatusBar", key, text);
}

void TQuoteOptionDlg::SelectStockClick(int row)
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    STKPTR chosen;
    // The flags are on only while the picker is open, and are cleared before the answer is looked
    // at so that a cancel cannot leave them set.
    host->SetModalDialogFlags(true);
    const int answer = host->PickInstrument(GetHandle(), 0, STKPTR::None(), chosen);
    host->SetModalDialogFlags(false);
    if (answer != 1) return;
    if (const STKINFO* info = GetStockInfo(chosen)) PutRowStock(row, *info);
}

// ---- buttons ----

bool TQuoteOptionDlg::CheckIndicators()
{
    ConfigureMgr* s = Store();
    const bool kline = KLineGroup->Visible;
    if (kline && MainGraphEdit->Visible) {
        const std::string text = MainGraphEdit->Text.c_str();
        const std::vector<std::string> pieces = IndicatorPieces(text);
        std::string error;
        // The list has to open with a main chart indicator, and the later pieces are overlays laid
        // on it: in "K,MA" K is checked as the first and MA as the second kind.
        if (pieces[0].empty()) error = "主图指标不能为空。  ";
        else if (IndicatorPlacement(pieces[0].c_str()) < 0) error = Formatted("主图指标 %s 不存在。  ", pieces[0]);
        else if (IndicatorPlacement(pieces[0].c_str()) != INDICATOR_MAINCHART)
            error = Formatted("%s 不是主图指标。  ", pieces[0]);
        for (size_t i = 1; error.empty() && i < pieces.size(); ++i) {
            if (pieces[i].empty()) continue;
            const int placement = IndicatorPlacement(pieces[i].c_str());
            if (placement < 0) error = Formatted("主图叠加指标 %s 不存在。  ", pieces[i]);
            else if (placement != INDICATOR_OVERLAY) error = Formatted("%s 不是主图叠加指标。  ", pieces[i]);
        }
        if (!error.empty()) {
            ErrorBox(GetHandle(), error.c_str());
            return false;
        }
        s->SetString(kDisplayFile, "UI", "MainGraph", text.c_str());
    }
    if (kline && SubGraphEdit->Visible) {
        const std::string text = SubGraphEdit->Text.c_str();
        // Unlike the main list, this one may be empty.
        for (const std::string& piece : IndicatorPieces(text)) {
            if (piece.empty()) continue;
            const int placement = IndicatorPlacement(piece.c_str());
            std::string error;
            if (placement < 0) error = Formatted("副图指标 %s 不存在。  ", piece);
            else if (placement != INDICATOR_SUBCHART) error = Formatted("%s 不是副图指标。  ", piece);
            if (!error.empty()) {
                ErrorBox(GetHandle(), error.c_str());
                return false;
            }
        }
        s->SetString(kDisplayFile, "UI", "SubGraph", text.c_str());
    }
    return true;
}

void TQuoteOptionDlg::OkClick(TObject*)
{
    // All the dialog's keys go to each file in one replacement; a file that
    // could not be saved keeps the dialog open with what was chosen.
    SettingsSave save;
    // Stores the indicator lists itself as they pass, so it runs inside the scope of save, before
    // the other settings.
    if (!CheckIndicators()) {
        ModalResult = mrNone;
        return;
    }
    ConfigureMgr* s = Store();
    // Visible is the group's own flag: it stays true while another page is selected, so the chart
    // settings are stored whichever page is open, and is false only when ArrangeForView hid the
    // group.
    const bool kline = KLineGroup->Visible;
    const bool trend = TrendGroup->Visible;
    if (CycleBox->Visible) {
        const int i = CycleBox->ItemIndex;
        s->SetInt(kDisplayFile, "UI", "DefCycle", i >= 0 && i < int(std::size(kCycles)) ? kCycles[i].code : 8);
    }
    if (kline) {
        s->SetInt(kChartFile, "Parameter", "ZoomLevel", ZoomBox->ItemIndex < 0 ? 16 : ZoomBox->ItemIndex);
        PostToMain(3);
    }
    if (trend) {
        s->SetInt(kChartFile, "Parameter", "TickZoomLevel", TickZoomBox->ItemIndex < 0 ? 3 : TickZoomBox->ItemIndex);
        PostToMain(5);
    }
    // Read afresh so that bits without a control here, and those of a hidden group, go back as
    // they were.
    int32_t property = s->GetInt(kDisplayFile, "UI", "Property", 0);
    if (kline) {
        s->SetInt(kChartFile, "Parameter", "KLineMode", HollowBox->Checked ? 1 : 0);
        PostToMain(2);
        s->SetInt(kChartFile, "Parameter", "AntiAlias", SmoothBox->Checked ? 1 : 0);
        PostToMain(4);
        s->SetInt(kDisplayFile, "UI", "TodayMinOnly", TodayOnlyBox->Checked ? 1 : 0);
        property = WithBit(property, kTodayOnly, TodayOnlyBox->Checked);
        property = WithBit(property, kNoAxis, NoAxisBox->Checked);
        property = WithBit(property, kAxisRight, AxisRightBox->Checked);
    }
    if (trend) {
        // The box says the feature is on and the bit says it is off, hence the negation, the
        // reverse of the test in LoadChartPage.
        property = WithBit(property, kNoCloseCentre, !CloseCentreBox->Checked);
        property = WithBit(property, kNoTickAverage, !TickAverageBox->Checked);
        property = WithBit(property, kVolumeColour, VolumeColourBox->Checked);
        property = WithBit(property, kInterestFlat, !InterestRaisedBox->Checked);
    }
    property = WithBit(property, kTicksUp, TicksUpBox->Checked);
    property = WithBit(property, kNoEnterCycle, !EnterCycleBox->Checked);
    property = WithBit(property, kInfoLeft, InfoLeftBox->Checked);
    property = WithBit(property, kNoTradeLines, !TradeLinesBox->Checked);
    s->SetInt(kDisplayFile, "UI", "Property", property);
    SaveDetailLists();
    // Both wheel bits are written from the buttons, so at most one of them is set: button 2 clears
    // 0x80 and sets 0x100, button 0 clears both.
    property = WithBit(property, kWheelPage, WheelButtons[1]->Checked);
    property = WithBit(property, kWheelNext, WheelButtons[2]->Checked);
    s->SetInt(kDisplayFile, "UI", "Property", property);
    // The item index is the skin's folder number, and the layout below its parent folder, as
    // RefillSkins builds the path.
    s->SetInt(kDisplayFile, "UI", "Skin", SkinList->ItemIndex);
    s->SetInt(kDisplayFile, "UI", "Layout", LayoutLeft->Checked ? 0 : 1);
    for (int i = 0; i < STATUS_BAR_ROW_COUNT; ++i) SaveStatusRow(i);
    if (!save.Done()) {
        ModalResult = mrNone;
        return;
    }
    ModalResult = mrOk;
}

// The selected-row zoom and style go back to their defaults at once, because LoadPages stores and
// applies them, and Cancel does not undo that; the skin, layout and property bits wait for OK.
void TQuoteOptionDlg::RestoreClick(TObject*) { LoadPages(true); }

void TQuoteOptionDlg::ColourClick(TObject*)
{
    ViewHost* host = GetViewHost();
    // The result needs no look: StartColourTool shows its own error box.
    StartColourTool(GetHandle(), host ? host->MainWindowHandle() : nullptr);
}
