// The K-line chart's commands: its period with the any-minute and any-day
// counts, the main window's period buttons and the hot keys in the menu
// captions, the ex-rights mode, overlay and spread pickers, the axis scale
// and inversion, zoom, the menu's preparation, the bar data grid, the reload
// of cached files and the subscription list of the real-time quotes.
#include "tech_form.h"

#include "line_toolbox.h"

#include "formula/formula_helpers.h"
#include "formula/index_dialogs.h"
#include "formula/index_manager_dlg.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/earray.h"
#include "marketdata/data_agent.h"
#include "marketdata/detail_items.h"
#include "marketdata/market_files.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/weights.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "vcl/grids.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kSettingIni = 4;
constexpr uint8_t kClrFontIni = 5;
// Posted to the main window with wParam 1 after a reload of files and 0 after an indicator was
// applied.
constexpr UINT kRebuildSubscription = WM_USER + 1602;
constexpr int32_t kSubscriptionRoom = 256;

// The reload throttle shared by every K-line chart of the process.
uint8_t g_lastReloadMarket = 255;
// The start values are the highest of their types, so a first reload is held back just for an
// instrument with that very pair.
uint16_t g_lastReloadIndex = 65535;
DWORD g_lastReloadTick = 0;

HWND MainWindowOf()
{
    // Callers that post a message test the result first: PostMessage with a null window would put
    // the message into the calling thread's own queue.
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

}  // namespace

// ---- periods ----

namespace {

// One period of the chart. The code is what attr.period holds, while the command is the number
// whose hot key is shown, and the two differ: 120 minutes has code 13 and command 8. The item is a
// pointer to member, so one table serves all chart forms. Each format must hold exactly one %s for
// the hot key text.
struct PeriodEntry {
    int32_t code;
    TMenuItem* TTechForm::*item;
    const char* format;
    int32_t command;
};

const PeriodEntry kPeriods[] = {
    {8, &TTechForm::N12, "日线      %s", 10},     {9, &TTechForm::N13, "周线      %s", 11},
    {10, &TTechForm::N14, "月线      %s", 12},     {11, &TTechForm::N17, "季线      %s", 13},
    {12, &TTechForm::N21, "任意天    %s", 15},     {1, &TTechForm::N16, "1分钟     %s", 2},
    {2, &TTechForm::N31, "3分钟     %s", 3},       {4, &TTechForm::N51, "5分钟     %s", 4},
    {5, &TTechForm::N151, "15分钟    %s", 5},      {6, &TTechForm::N301, "30分钟    %s", 6},
    {7, &TTechForm::N601, "60分钟    %s", 7},      {13, &TTechForm::N1201, "120分钟   %s", 8},
    {14, &TTechForm::N2401, "240分钟   %s", 9},    {3, &TTechForm::N22, "任意分    %s", 14},
};

// The leading decimal digits of the text: 0 without any, -1 when the
// number does not fit 32 bits.
int32_t LeadingCount(const char* text)
{
    // The wide type holds one digit more than the limit before the test, so the multiplication
    // cannot overflow. "15x" gives 15, " 5" gives 0 because of the blank, and "2147483648" gives
    // -1.
    int64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return -1;
    }
    return int32_t(value);
}

// The cached bar file of a period (any minutes: by the count).
int32_t BarFileOf(int32_t code, int32_t count)
{
    // The any-minute count picks the coarsest file that divides it: 7 needs one-minute bars, 45 is
    // a multiple of 5 and uses the five-minute file, and 120 is a multiple of 60 and uses the
    // hourly one. Codes 4 to 6 fall through to the five-minute file.
    if (code == 1 || code == 2 || (code == 3 && count % 5 != 0)) return BAR_FILE_MIN1;
    if (code >= 8 && code <= 12) return BAR_FILE_DAY;
    if (code == 7 || code == 13 || code == 14 || (code == 3 && count % 60 == 0)) return BAR_FILE_MIN60;
    return BAR_FILE_MIN5;
}

// Deletes the cached files of an instrument; codes from the server build a
// path only when they are plain file names.
void DeleteCachedFiles(const STKPTR& stock, int32_t code, int32_t count, bool trendAndTicks)
{
    const TMarketData* market = StockMarket(stock);
    const STKINFO* info = GetStockInfo(stock);
    if (!market || !info || !IsPlainFileCode(info->code)) return;
    auto remove = [](const std::string& path) {
        if (!path.empty()) DeleteFileA(path.c_str());
    };
    // Just the bar file behind the given period goes; the instrument's other bar files stay.
    remove(BarFilePath(*market, info->code, BarFileOf(code, count)));
    if (!trendAndTicks) return;
    remove(TrendFilePath(*market, info->code));
    remove(TickFilePath(*market, info->code, true));
}

}  // namespace

void TTechForm::N12Click(TObject* sender)
{
    // The menu item's Tag carries the period code; a sender of another type is ignored.
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) SetPeriod(int32_t(item->Tag));
}

void TTechForm::SetPeriod(int32_t code)
{
    if (code < 0 || code > 14) return;
    // Choosing the current period again does nothing, except for the any-minute and any-day
    // periods, where the user may want another count.
    if (code == attr.period && code != 3 && code != 12) return;
    if (code == 3 || code == 12) {
        const bool minutes = code == 3;
        ConfigureMgr* settings = ConfigureMgr::Instance();
        const char* key = minutes ? "LastAnyMin" : "LastAnyDay";
        int32_t count = 0;
        auto* dlg = new TInputTextDlg(this);
        dlg->Setup(minutes ? "任意分钟技术分析" : "任意天技术分析", minutes ? "请输入分钟数:" : "请输入天数:", nullptr, 0,
                   10);
        // Offers the last count used for this kind of period, or 1 when none is stored.
        dlg->Edit1->Text = AnsiString(std::to_string(settings->GetInt(kSettingIni, "Parameter", key, 1)).c_str());
        ViewHost* host = GetViewHost();
        // The flag has to be taken back after the dialog whatever the answer, so the result is
        // kept and judged later.
        if (host) host->SetModalDialogFlags(true);
        const bool ok = dlg->ShowModal() == mrOk;
        if (host) host->SetModalDialogFlags(false);
        // The dialog outlives ShowModal, so its text is copied out before the form is deleted.
        const AnsiString text = dlg->Edit1->Text;
        delete dlg;
        if (ok && !text.IsEmpty()) count = LeadingCount(text.c_str());
        // Cancel, an empty text, a text without leading digits, zero and a number too large all
        // end here. Nothing in attr has changed yet, so the buttons and menu marks are simply set
        // back to the period still in force.
        if (count < 1) {
            UpdatePeriodButtons();
            return;
        }
        attr.periodParam = count;
        settings->SetInt(kSettingIni, "Parameter", key, count);
    }
    attr.period = uint8_t(code);
    // Indicator parameters are loaded by period slot. They have to be in place before
    // ComputeIndicators runs, or the new bars would be computed with the previous period's values.
    const int8_t slot = int8_t(code);
    for (CVmIndex* head : panes)
        if (head) head->LoadParamValues(slot);
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->index) o->index->LoadParamValues(slot);
    // The order matters from here: the bars are loaded before the indicators are computed from
    // them, and the picture is rendered before it is presented.
    SubscribeData(0, true);
    LoadBars(true, true, 0);
    ComputeIndicators(nullptr, false);
    UpdatePeriodButtons();
    RenderChart();
    PresentChart(true);
}

void TTechForm::UpdatePeriodButtons()
{
    ViewHost* host = GetViewHost();
    // All buttons go up first, so a period outside 1 to 14 leaves none pressed; the menu marks
    // then stay as they were.
    if (host) host->ReleasePeriodButtons();
    if (attr.period < 1 || attr.period > 14) return;
    for (const PeriodEntry& p : kPeriods) (this->*p.item)->Checked = p.code == attr.period;
    if (host) host->PressPeriodButton(attr.period);
}

void TTechForm::UpdateHotKeyCaptions()
{
    ViewHost* host = GetViewHost();
    auto caption = [host](TMenuItem* item, const char* format, int32_t command) {
        // Without a host the key text stays empty and the caption keeps its plain name.
        char key[64] = {};
        if (host) host->CommandHotKeyText(command, key, sizeof key);
        char text[128];
        std::snprintf(text, sizeof text, format, key);
        item->Caption = text;
    };
    caption(N29, "商品叠加      %s", 67);
    caption(N20, "套利分析      %s", 68);
    caption(NLine, "画线工具      %s", 69);
    caption(N37, "启用          %s", 73);
    caption(N30, "指标管理      %s", 72);
    for (const PeriodEntry& p : kPeriods) caption(this->*p.item, p.format, p.command);
    caption(N27, "前复权      %s", 70);
    caption(N28, "后复权      %s", 71);
    TDrawView::UpdateHotKeyCaptions();
}

// ---- data ----

void TTechForm::ReloadData()
{
    const DWORD now = GetTickCount();
    // A second reload of the same instrument within two seconds is dropped, even from another
    // chart. The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to
    // 0x00000100 it is 512 ms.
    if (attr.stock.market == g_lastReloadMarket && attr.stock.index == g_lastReloadIndex &&
        DWORD(now - g_lastReloadTick) < 2000)
        return;
    g_lastReloadMarket = attr.stock.market;
    g_lastReloadIndex = attr.stock.index;
    g_lastReloadTick = now;
    // The time stamp is already set here, so a call that stops at this test also counts for the
    // next two seconds.
    if (!CurrentNormalClnt || !GetStockInfo(attr.stock)) return;
    const int32_t code = attr.period, count = attr.periodParam;
    DeleteCachedFiles(attr.stock, code, count, true);
    // Codes 1 to 7, 13 and 14 are the minute periods. The main instrument loses its trend and tick
    // files in any period, the overlays just in these.
    const bool intraday = (code >= 1 && code <= 7) || code == 13 || code == 14;
    for (const COverlappedStock* o = overlays; o; o = o->next) DeleteCachedFiles(o->stock, code, count, intraday);
    SubscribeData(0, true);
    LoadBars(true, false, 2);
    ComputeIndicators(nullptr, false);
    RenderChart();
    PresentChart(true);
    // Posted, not sent, so the main window handles it after this method has returned.
    if (HWND main = MainWindowOf()) PostMessageA(main, kRebuildSubscription, 1, 0);
}

void TTechForm::RefreshAllData()
{
    // Unlike ReloadData this keeps the cached files and has no throttle.
    SubscribeData(1, true);
    LoadBars(true, false, 2);
    ComputeIndicators(nullptr, false);
    RenderChart();
    PresentChart(true);
    UpdateInfoWindow();
}

void TTechForm::CollectSubscription(EArray<STKMS>* list)
{
    TDrawView::CollectSubscription(list);
    if (!list) return;
    auto add = [list](const STKPTR& s) {
        // The limit counts what the base class has already put in the list. The chart's own
        // instrument is added before the overlays, so a list that fills up leaves out overlays
        // first.
        if (list->GetCount() >= kSubscriptionRoom) return;
        const STKINFO* info = GetStockInfo(s);
        if (!info || !HasMarketRight(s.market, info->type)) return;
        const STKMS key(s.market, s.index);
        // Skips an instrument that is already listed, such as one the base class added or the same
        // one overlaid twice.
        for (int32_t i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetItems()[i].Equals(key)) return;
        list->Add(key);
    };
    add(attr.stock);
    for (const COverlappedStock* o = overlays; o; o = o->next) add(o->stock);
}

void TTechForm::RestoreHistoryBlockIds()
{
    TDrawView::RestoreHistoryBlockIds();
    // The index is looked up again by code in the same market, before anything subscribes or loads
    // with it. When the code is not found, the old index stays.
    if (const STKINFO* found = FindStockInMarket(stockCode, attr.stock.market)) attr.stock.index = found->index;
    SubscribeData(0, true);
    LoadBars(true, true, 0);
    ComputeIndicators(nullptr, false);
    RenderChart();
    PresentChart(true);
    MsgPagePaint(MsgPage);
    UpdateInfoWindow();
}

// ---- ex-rights, overlays, spread ----

TMenuItem* TTechForm::ExRightsItem(int32_t mode)
{
    // By their captions, modes 1 and 2 are the forward and the backward adjustment. Another mode
    // gives null, which the caller has to expect.
    switch (mode) {
    case 0: return N25;
    case 1: return N27;
    case 2: return N28;
    default: return nullptr;
    }
}

void TTechForm::N25Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (item != N25 && item != N27 && item != N28) return;
    // The mode is taken before the marks move and compared afterwards, so a click on the item
    // already marked does not load the bars again.
    const int32_t before = ExRightsMode();
    N25->Checked = item == N25;
    N27->Checked = item == N27;
    N28->Checked = item == N28;
    if (ExRightsMode() == before) return;
    LoadBars(true, false, 2);
    ComputeIndicators(nullptr, false);
    RenderChart();
    PresentChart(true);
    UpdateInfoWindow();
}

void TTechForm::N29Click(TObject*)
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    ViewHost::ChartPick pick;
    // The second argument tells the picker its purpose, 1 for an overlay and 2 for a spread. A
    // result other than 1 leaves the chart alone.
    if (host->PickChartInstrument(Handle, 1, uint16_t(attr.blockId), attr.stock, pick) != 1) return;
    AddOverlay(pick.stock, pick.relative != 0, true);
}

void TTechForm::N20Click(TObject*)
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    ViewHost::ChartPick pick;
    if (host->PickChartInstrument(Handle, 2, uint16_t(attr.blockId), attr.stock, pick) != 1) return;
    // The mode is limited before it is narrowed to a byte; otherwise -1 would turn into 255.
    SetSpread(pick.stock, pick.priceField, uint8_t(std::clamp(pick.spreadMode, 0, 2)), true);
}

void TTechForm::R1Click(TObject* sender)
{
    if (!overlays || IsSpread()) return;
    const bool absolute = sender == R2;
    // Goes on just when the click asks for the other mode. With mode 1 in force a click on R2
    // passes and sets 0, while a click on R1 stops here.
    if (absolute != (overlays->mode == 1)) return;
    const uint8_t mode = overlays->mode ? 0 : 1;
    // The first overlay's mode stands for all, so the whole list changes together.
    for (COverlappedStock* o = overlays; o; o = o->next) o->mode = mode;
    RenderChart();
    PresentChart(true);
}

// ---- axis, zoom, tools ----

void TTechForm::V1Click(TObject* sender)
{
    // A sender other than P1 or L1 counts as V1, so exactly one of the three marks is set.
    const int32_t tag = sender == P1 ? 1 : sender == L1 ? 2 : 0;
    V1->Checked = tag == 0;
    P1->Checked = tag == 1;
    L1->Checked = tag == 2;
    percentAxis = tag == 1;
    if (ViewHost* host = GetViewHost()) host->CheckPriceScaleItem(tag);
    RenderChart();
    PresentChart(true);
}

void TTechForm::N37Click(TObject*)
{
    N37->Checked = !N37->Checked;
    invertAxis = N37->Checked;
    RenderChart();
    PresentChart(true);
}

void TTechForm::N39Click(TObject*)
{
    g_ReverseSub = !g_ReverseSub;
    N39->Checked = g_ReverseSub;
    ConfigureMgr::Instance()->SetInt(kClrFontIni, "Parameter", "ReverseSub", g_ReverseSub ? 1 : 0);
    // With inversion off there is nothing to redraw, so the user is asked about enabling it, and
    // N37Click then does the redraw itself. With inversion on, the changed setting shows at once.
    if (!N37->Checked && N39->Checked) {
        if (MessageBoxA(Handle, "坐标反转尚未启用。是否现在启用？  ", "提示", MB_YESNO | MB_ICONQUESTION) == IDYES)
            N37Click(N37);
    } else if (N37->Checked) {
        RenderChart();
        PresentChart(true);
    }
}

void TTechForm::NLineClick(TObject*)
{
    // The drawing-tool palette belongs to the main window: its button's
    // handler shows or hides it.
    if (LineToolHost* host = GetLineToolHost()) host->ToggleDrawingTools();
}

void TTechForm::N30Click(TObject*) { RunIndexManager(this, MainWindowOf()); }

void TTechForm::SetZoomLevel(uint32_t level)
{
    // A negative level converted to unsigned becomes very large and is refused here too.
    if (level >= uint32_t(KLINE_ZOOM_LEVELS) || level == zoomLevel) return;
    zoomLevel = level;
    RenderChart();
    PresentChart(true);
}

void TTechForm::ApplyViewOptions()
{
    // The old flags and detail items are kept so that just the parts that differ are rebuilt after
    // the reload of the settings.
    const uint32_t before = attr.property;
    char detail[sizeof attr.detailItems];
    std::memcpy(detail, attr.detailItems, sizeof detail);
    attr.LoadPropertyFlags();
    uint8_t items[DETAIL_ITEM_ROOM] = {};
    LoadDetailItemsFor(attr.stock, items, false);
    std::memset(attr.detailItems, 0, sizeof attr.detailItems);
    // The two arrays may differ in size; the shorter length is copied and the rest stays zero from
    // the line before.
    std::memcpy(attr.detailItems, items, std::min(sizeof attr.detailItems, sizeof items));
    Panel1->Align = (attr.property & 0x04) ? alLeft : alRight;
    // Exclusive or leaves the bits that changed: from 0x05 to 0x45 it gives 0x40, which lays the
    // form out again but loads no data.
    const uint32_t changed = before ^ attr.property;
    if (changed & (0x04 | 0x20 | 0x40)) {
        chartRect = RECT{};
        FormResize(this);
    }
    if (changed & 0x10) RefreshAllData();
    if (std::memcmp(detail, attr.detailItems, sizeof detail) != 0) MsgPage->Invalidate();
    if (changed & 0x01) {
        LayoutTickGrid(true);
        StringGrid1->Repaint();
    }
    if (changed & 0x4000) {
        RenderChart();
        PresentChart(true);
    }
}

void TTechForm::InfoWindowToggled()
{
    const bool visible = Panel1->Visible;
    const int side = visible ? Panel1->Width : 0;
    // Leaves when the chart already has the width that the panel's state calls for.
    if (ClientWidth - side == chartRect.right - chartRect.left) return;
    // A hidden panel takes no room, wherever it is aligned.
    const int left = visible && Panel1->Align == alLeft ? side : 0;
    // With a client width of 1000 and a panel of 200, a left panel gives a chart from 200 to 1000
    // and a right one a chart from 0 to 800.
    chartRect = RECT{left, 0, ClientWidth - side + left, ClientHeight};
    // Just the sides of the panes move; their heights stay.
    for (RECT& pane : paneRects) {
        pane.left = chartRect.left;
        pane.right = chartRect.right;
    }
    HDC dc = ::GetDC(Handle);
    // Sized by the right edge, not by the chart's width, because the panes use client coordinates
    // that start left of the chart when the panel is there. The minimum of 1 avoids an empty
    // bitmap.
    offscreen.Create(dc, std::max<int>(chartRect.right, 1), std::max<int>(chartRect.bottom, 1));
    ::ReleaseDC(Handle, dc);
    // With bit 0x40 set the small panel sits in the last axisWidth pixels of the chart, otherwise
    // just inside its left edge.
    const int panelLeft = (attr.property & 0x40) ? chartRect.right - axisWidth + 1 : chartRect.left + 1;
    Panel2->SetBounds(panelLeft, chartRect.top + KLINE_TITLE_HEIGHT + KLINE_LEGEND_HEIGHT, Panel2->Width,
                      Panel2->Height);
    RenderChart();
}

// ---- menus ----

bool TTechForm::PrepareContextMenu()
{
    // Looks for a selected indicator in the main pane's head, then on the overlays, then in the
    // rest of the main pane when there are no overlays, and last in the sub-panes. ShowContextMenu
    // picks the menu from the answer.
    bool selected = panes[0] && panes[0]->selected;
    if (!selected)
        for (const COverlappedStock* o = overlays; o; o = o->next) {
            // The search of the overlays ends at the first one without an indicator.
            if (!o->index) break;
            if (o->index->selected) {
                selected = true;
                break;
            }
        }
    if (!selected && !overlays && panes[0])
        for (const CVmIndex* i = panes[0]->next; i && !selected; i = i->next) selected = i->selected;
    for (uint32_t p = 1; !selected && p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p)
        for (const CVmIndex* i = panes[p]; i && !selected; i = i->next) selected = i->selected;
    if (selected) return true;
    NZoneStat->Visible = !overlays;
    return false;
}

void TTechForm::ShowContextMenu(int x, int y)
{
    if (PrepareContextMenu())
        PopupMenu2->Popup(x, y);
    else
        PopupMenu3->Popup(x, y);
}

void TTechForm::PopupMenu1Popup(TObject*)
{
    const bool table = DrawGrid1->Visible;
    Nanaly->Visible = !table;
    PaneCountMenu->Visible = !table;
    if (!table)
        for (const PeriodEntry& p : kPeriods) (this->*p.item)->Checked = p.code == attr.period;
    EraseIdx->Visible = false;
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        // The first pane with a selected indicator decides. Its item is shown unless the selection
        // is the main pane's head, which can be replaced but not erased.
        const CVmIndex* hit = nullptr;
        for (const CVmIndex* i = panes[p]; i && !hit; i = i->next)
            if (i->selected) hit = i;
        if (hit) {
            EraseIdx->Visible = hit != panes[0];
            break;
        }
    }
    D1->Visible = overlays && !IsSpread();
    if (D1->Visible) {
        R1->Checked = overlays->mode == 1;
        R2->Checked = overlays->mode != 1;
    }
    ViewHost* host = GetViewHost();
    NLine->Checked = host && host->DrawingToolsShown();
    P1->Visible = !IsSpread();
    L1->Visible = false;
    // The indicator library again, group by group, after the last separator.
    int32_t last = -1;
    // Finds the last separator; what follows it is the part rebuilt at each opening. Without a
    // separator the value stays -1 and the whole menu is cleared.
    for (int32_t i = 0; i < Nanaly->Count; ++i)
        if (Nanaly->Items[i]->IsLine()) last = i;
    // Works from the end so that the remaining positions stay valid. With a separator at 12 and 20
    // items, items 19 down to 13 go. Remove just detaches an item, so it is deleted separately.
    while (Nanaly->Count > last + 1) {
        TMenuItem* old = Nanaly->Items[Nanaly->Count - 1];
        Nanaly->Remove(old);
        delete old;
    }
    for (const CVmIndexGroup* g = CVmIndexManager::GetInstance()->GetFirstGroup(); g; g = g->next) {
        auto* group = new TMenuItem(this);
        group->Caption = g->name;
        Nanaly->Add(group);
        for (const CVmIndex* i = g->firstIndex; i; i = i->next) {
            char caption[160];
            // The name takes at most 15 bytes in a field of 16, so RefreshIndex can read it back
            // from the caption's start. The title is cut to 111 bytes, and both fit the buffer.
            std::snprintf(caption, sizeof caption, "%-16.15s%.111s", i->name, i->title);
            auto* item = new TMenuItem(this);
            item->Caption = caption;
            item->OnClick = [this](TObject* s) { RefreshIndex(s); };
            group->Add(item);
        }
    }
}

void TTechForm::RefreshIndex(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    const AnsiString caption = item->Caption;
    // Takes the name field that PopupMenu1Popup put at the caption's start and trims its padding:
    // "MA" followed by 13 blanks becomes "MA". A blank field applies nothing.
    std::string name(caption.c_str(), std::min<size_t>(std::strlen(caption.c_str()), 15));
    const size_t start = name.find_first_not_of(' ');
    const size_t end = name.find_last_not_of(' ');
    name = start == std::string::npos ? std::string() : name.substr(start, end - start + 1);
    if (!name.empty()) ApplyIndex(name.c_str(), 1);
}

// ---- the bar data grid ----

bool TTechForm::BarCellText(int32_t column, int32_t row, char* text, size_t size, int32_t* colour) const
{
    if (!text || size == 0 || column < 0 || column > 6 || row < 0) return false;
    // From here on a false result leaves an empty text. Row 0 is the heading, and row r shows
    // bars[r - 1].
    text[0] = 0;
    const TMarketData* market = StockMarket(attr.stock);
    const uint8_t kind = market ? market->info.kind : 0;
    if (row == 0) {
        static const char* const heads[6] = {"时间", "开", "高", "低", "收", "成交量"};
        const char* head = column < 6                    ? heads[column]
                           : (kind == 1 || kind == 4)    ? "持仓量"
                           : kind == 5                   ? "订货量"
                                                         : "成交额(万)";
        std::snprintf(text, size, "%s", head);
        // Colours are theme numbers counted from 1; DrawBarCell subtracts 1 to index ThemeColors.
        if (colour) *colour = 22;
        return true;
    }
    if (uint32_t(row - 1) >= barCount || !bars) return false;
    const BARDATA& bar = bars[row - 1];
    if (colour) *colour = 31;
    switch (column) {
    case 0:
        // Codes 8 to 12 are the day-based periods and show the bar's own date. Minute bars are
        // first converted from market time when the converter exists.
        if (attr.period >= 8 && attr.period <= 12) {
            std::snprintf(text, size, "%02d-%02d-%02d", int(PackTimeYear(bar.time) % 100), int(PackTimeMonth(bar.time)),
                          int(PackTimeDay(bar.time)));
        } else {
            const PACKTIME t = ReferMgr ? ReferMgr->MarketTimeToRefer(attr.stock.market, bar.time) : bar.time;
            std::snprintf(text, size, "%02d-%02d %02d:%02d", int(PackTimeMonth(t)), int(PackTimeDay(t)),
                          int(PackTimeHour(t)), int(PackTimeMinute(t)));
        }
        return true;
    case 1:
    case 2:
    case 3:
    case 4: {
        const int32_t raw = column == 1 ? bar.open : column == 2 ? bar.high : column == 3 ? bar.low : bar.close;
        // A missing or zero divisor counts as 1. A raw price of 12345 with divisor 100 and two
        // decimals is shown as 123.45, left-aligned in eight places.
        const double divisor = stockInfo && stockInfo->priceDivisor ? double(stockInfo->priceDivisor) : 1.0;
        const int decimals = stockInfo ? std::clamp<int>(stockInfo->serverByte, 0, 9) : 2;
        char format[16];
        // Builds the format for the decimals: 2 gives "%-8.2f".
        std::snprintf(format, sizeof format, "%%-8.%df", decimals);
        std::snprintf(text, size, format, double(raw) / divisor);
        if (colour) {
            // The first bar has no predecessor and takes the neutral colour. Later prices are
            // compared with the previous bar's close, bars[row - 2]: 21 when above, 19 when below,
            // 20 when equal.
            if (row == 1)
                *colour = 20;
            else
                *colour = raw > bars[row - 2].close ? 21 : raw < bars[row - 2].close ? 19 : 20;
        }
        return true;
    }
    case 5: std::snprintf(text, size, "%8.0f", bar.volume); return true;
    default:
        // Kinds 1, 4 and 5 show the open interest even when it is zero, and other kinds except 0
        // and 6 just when it is positive. Kinds 0 and 6 show the amount in ten-thousands, so
        // 1234567 becomes 123.46.
        if (kind == 1 || kind == 4 || kind == 5 || (bar.openInterest > 0 && kind != 0 && kind != 6))
            std::snprintf(text, size, "%u", bar.openInterest);
        else if (kind == 0 || kind == 6)
            std::snprintf(text, size, "%8.2f", double(bar.amount) * 0.0001);
        else
            std::snprintf(text, size, "%8.0f", double(bar.amount));
        return true;
    }
}

void TTechForm::DrawBarCell(HDC dc, int32_t column, int32_t row, const RECT& rect)
{
    const int32_t current = DrawGrid1->Row;
    // The current row wins over the heading, and the heading over the alternating fills of even
    // and odd rows.
    const int32_t fill = row == current ? 64 : row == 0 ? 34 : row % 2 == 0 ? 63 : 17;
    RECT r = rect;
    r.right += 1;
    // The mask clears the top byte, which a plain RGB COLORREF must have as zero.
    HBRUSH brush = CreateSolidBrush(COLORREF(uint32_t(ThemeColors[fill - 1])) & 0xFFFFFF);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    char text[64];
    int32_t colour = 31;
    // The background is already painted, so rows past the last bar come out filled but without
    // text.
    if (!BarCellText(column, row, text, sizeof text, &colour)) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(uint32_t(ThemeColors[colour - 1])) & 0xFFFFFF);
    DrawAlignedText(dc, rect, text, column == 0 ? 0 : 2, 0);
}

// ---- indicators ----

void TTechForm::ApplyIndex(const char* given, int32_t flag)
{
    // The zeroed buffer and the copy of at most 15 bytes keep the name terminated; a null name
    // becomes empty and ends the call below.
    char name[16] = {};
    std::strncpy(name, given ? given : "", sizeof name - 1);
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    const CVmIndex* known = name[0] ? library->FindIndex(name) : nullptr;
    if (!known) return;
    for (const char* premium : PremiumIndicatorNames)
        if (GbkEqualNoCase(name, premium) && !HasServiceRight(kRightPremiumIndicators)) {
            MessageBoxA(Handle, "您没有使用此指标的权限。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
    // With flag 0 the chains change, but computing and drawing are left to the caller.
    const bool compute = flag != 0;
    const int8_t slot = int8_t(attr.period);
    auto recolour = [](CVmIndex* head) {
        // Line colours run on through the chain: each indicator returns the number at which the
        // next one starts, so the whole chain is coloured again after a change.
        int32_t next = 3;
        for (CVmIndex* i = head; i; i = i->next) next = i->AssignLineColors(next);
    };
    // Placement 1 appends to the main pane's chain, 2 replaces the main pane's head, and 0 goes to
    // the active sub-pane.
    const uint32_t placement = known->flags & VMINDEX_PLACEMENT_MASK;
    bool changed = false;
    if (placement == 1) {
        CVmIndex* head = panes[0];
        bool present = false;
        for (CVmIndex* i = head ? head->next : nullptr; i && !present; i = i->next)
            present = GbkEqualNoCase(i->name, name);
        if (head && !present) {
            // Remembers the averages on the K chart, so that a later return to K brings them back
            // through the call further down.
            if (GbkEqualNoCase(name, "MA") && GbkEqualNoCase(head->name, "K")) {
                g_MaOnK = 1;
                ConfigureMgr::Instance()->SetInt(kClrFontIni, "Parameter", "MaOnK", 1);
            }
            auto* added = new CVmIndex();
            // The new indicator joins the chain just when the library filled it, and then belongs
            // to the chain; otherwise it is deleted here.
            if (library->GetIndex(name, added)) {
                added->LoadParamValues(slot);
                CVmIndex* tail = head;
                while (tail->next) tail = tail->next;
                tail->next = added;
                if (compute) Compute(added, false, false);
                recolour(head);
                changed = true;
            } else {
                delete added;
            }
        }
    } else if (placement == 2) {
        CVmIndex* head = panes[0];
        if (!IsSpread() && !(head && GbkEqualNoCase(head->name, name))) {
            CopyGbkCut(attr.paneIndicators[0], sizeof attr.paneIndicators[0], name);
            if (head) {
                // The chain is detached while the library overwrites the head, then hung back
                // whether or not that worked, so the indicators added behind it survive the
                // change.
                CVmIndex* chain = head->next;
                head->next = nullptr;
                if (library->GetIndex(name, head)) {
                    head->LoadParamValues(slot);
                    if (compute) Compute(head, false, false);
                }
                head->next = chain;
                recolour(head);
            }
            // The inner call's name is not K, so it cannot come back to this line.
            if (g_MaOnK && GbkEqualNoCase(name, "K")) ApplyIndex("MA", flag);
            // The overlays show the same indicator as the main pane, so each gets its own copy,
            // computed on its own data.
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (o->index && library->GetIndex(name, o->index)) {
                    o->index->LoadParamValues(slot);
                    if (compute) ComputeOnOverlay(o, false, false);
                }
            ColourOverlays();
            changed = true;
        }
    } else if (placement == 0 && activePane != 0 && activePane < attr.paneCount && panes[activePane]) {
        CVmIndex* head = panes[activePane];
        if (!GbkEqualNoCase(head->name, name)) {
            CopyGbkCut(attr.paneIndicators[activePane], sizeof attr.paneIndicators[activePane], name);
            // Same detaching as for the main pane's head: the chain behind it is kept while the
            // head is filled anew.
            CVmIndex* chain = head->next;
            head->next = nullptr;
            if (library->GetIndex(name, head)) {
                head->LoadParamValues(slot);
                if (compute) Compute(head, false, false);
            }
            head->next = chain;
            recolour(head);
            changed = true;
        }
    } else if (placement == 0 && activePane == 0 && attr.paneCount == 1) {
        // With just the main pane on show, a first sub-pane is opened for the indicator. With
        // several panes and the main one active, nothing changes.
        OpenFirstSubPane(name, compute);
        changed = true;
    }
    if (changed && compute) {
        RenderChart();
        PresentChart(true);
    }
    // Posted even when the indicator was already in place, but not after an unknown name or a
    // refused right, which return earlier.
    if (HWND main = MainWindowOf()) PostMessageA(main, kRebuildSubscription, 0, 0);
}
