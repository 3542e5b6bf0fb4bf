// The quote list's view operations: building its tabs and loading its
// first block, fonts and colours, the column table, the subscription, the
// menu captions with hot keys, the period buttons and printing.
#include "hotkey_menu_text.h"
#include "quotelist_services.h"
#include "report.h"
#include "report_columns.h"
#include "report_print.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "marketdata/options_data_center.h"
#include "platform/windows/msgbox.h"
#include "views/column_values.h"
#include "views/multi_view_main.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <strings.h>

namespace {

// The list's subscription key array holds each instrument once.
void AddKey(EArray<STKMS>* keys, const STKPTR& stock)
{
    // Stocks without a right to their market and type never reach the subscription.
    if (!HasMarketRight(stock.market, stock.type)) return;
    const STKMS key(stock.market, stock.index);
    // Compares against every key so far, which stays affordable because CollectSubscription caps
    // the visible rows.
    for (int32_t i = keys->GetCount() - 1; i >= 0; --i)
        if (keys->GetItems()[i].Equals(key)) return;
    keys->Add(key);
}

// Puts the previous font back into the DC, so the measured font is not left selected when the DC
// is released.
SIZE Extent(HDC dc, HFONT font, const char* text)
{
    SIZE size{0, 0};
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    SelectObject(dc, old);
    return size;
}

// The callers pass a negative height, which CreateFont takes as character height rather than cell
// height. The caller owns the returned font.
HFONT MakeFont(const ThemeFont& f, int height, const char* face)
{
    return CreateFontA(height, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face);
}

// A face name may fill its whole array without a terminating zero, so the length is bounded.
std::string FaceOf(const ThemeFont& f) { return std::string(f.faceName, strnlen(f.faceName, sizeof f.faceName)); }

// The caption a column's width is measured with in table k: some tables
// show a longer or another caption than the header table's.
const char* MeasureCaption(int32_t id, int32_t k, uint8_t blockKind)
{
    if (!IsReportColumnId(id)) return "";
    // The longer captions apply only to block kinds 3 and 5; other kinds in table 6 fall through
    // to the header caption.
    if (k == 6 && (blockKind == 3 || blockKind == 5)) {
        if (id == 2) return "昨收/昨结";
        if (id == 8) return "额/仓";
    }
    if ((k == 12 || k == 13) && (id == 2 || id == 8)) return id == 2 ? "昨收" : "成交金额";
    if (k == 7 && (id == 27 || id == 30)) return id == 27 ? "均价" : "订货差";
    if ((k == 1 || k == 4 || k == 10) && id == 2) return "昨收";
    // The check at the top keeps this index inside the array.
    return ColumnCaptions[id];
}

}  // namespace

// The order matters: the tabs are rebuilt from attr, the saved block's tab is selected, the column
// table is applied, and only then can the saved stock be looked up among the rows.
void TReport::InitView()
{
    RegisterDropTarget();
    VIEW_ATTR_15& a = attr;
    // A saved count may exceed the array and would make the loop below read past it.
    a.blockCount = std::min<uint32_t>(a.blockCount, REPORT_TAB_ROOM);
    Tabs->Tabs->Clear();
    FTabCount = 0;
    // Only a block that is found advances i. With 4, 99, 7 and no block 99, the 7 moves into slot
    // 1 and is tested there next.
    for (uint32_t i = 0; i < a.blockCount;) {
        if (FindBlockById(int16_t(a.blocks[i]))) {
            AddTab(a.blocks[i]);
            ++i;
            continue;
        }
        // A block deleted since the page was saved leaves the tabs.
        std::memmove(a.blocks + i, a.blocks + i + 1, sizeof(uint16_t) * (REPORT_TAB_ROOM - 1 - i));
        a.blocks[REPORT_TAB_ROOM - 1] = 0;
        --a.blockCount;
    }
    a.blockCount = uint32_t(FTabCount);

    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t columns = int32_t(std::min<uint32_t>(a.columnCount, REPORT_TABLE_COLUMNS));
    g.ColCount = std::max(columns, 1);
    g.FixedCols = std::clamp(int32_t(a.fixedColumns), 0, g.ColCount - 1);
    // Kept aside because ApplyColumnTable overwrites attr.sortColumn with the table's default.
    const uint32_t sort = a.sortColumn;

    int32_t tab = -1;
    for (int32_t i = 0; i < FTabCount && tab < 0; ++i)
        if (FTabBlockIds[i] == a.blockId) tab = i;
    // If the saved block is no longer among the tabs, the first tab is opened instead.
    if (tab < 0 && FTabCount > 0) tab = 0;
    if (tab >= 0) Tabs->TabIndex = tab;

    ApplyColumnTable();
    // The saved sort column comes back only if the table still contains it.
    if (sort != 0)
        for (uint32_t i = 0; i < std::min<uint32_t>(a.columnCount, REPORT_TABLE_COLUMNS); ++i)
            if (a.columns[i] == sort) a.sortColumn = sort;

    // The current instrument a third down the grid, unless the page's
    // remembered top row also shows it there or above.
    const int32_t j = FindRow(a.stock);
    if (j >= 0) {
        const int32_t visible = VisibleRows();
        int32_t top = 1;
        // With 200 rows, 30 visible and the stock in grid row 100, top is 100 - 10 = 90, and the
        // upper limit of 171 keeps the last page full. A remembered top row is accepted from 70 to
        // 90.
        if (FDataRows > visible) top = std::clamp((j + 1) - visible / 3, 1, FDataRows - visible + 1);
        const int32_t hint = a.periodParam;
        if (hint >= std::max(1, j + 1 - visible) && hint <= top) top = hint;
        MakeCurrentRow(j + 1);
        g.TopRow = top;
    } else {
        MakeCurrentRow(1);
        g.TopRow = 1;
    }
    // The saved stock may be missing from the block, so attr.stock is taken from the row that
    // really became current.
    if (FDataRows > 0) a.stock = RowStock(g.Row - 1);
    // A view in the background must not change the contract in the order panel.
    if (active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(a.stock, 1);

    ++FRequestSeq;
    SortRows(true);
    g.Invalidate();
    PostRebuildSubscription();
}

// Rebuilds the fonts first, because the row scale, the column widths and the row height are all
// measured with them.
void TReport::ApplyStyle()
{
    DeleteFonts();
    // A larger step means larger text, since heights are negative: size 12 at step 3 gives 1 - 12
    // - 3 = -14.
    const int32_t level = std::clamp(attr.fontStep, 1, 10);
    const ThemeFont& text = ThemeFonts[11];
    const ThemeFont& number = ThemeFonts[12];
    const ThemeFont& header = ThemeFonts[13];
    const std::string numberFace = FaceOf(number);
    // These two are bitmap faces that do not scale smoothly, so the enlarged row uses Arial, 3
    // units larger.
    const bool fixedFace = strcasecmp(numberFace.c_str(), "System") == 0 || strcasecmp(numberFace.c_str(), "Fixedsys") == 0;
    FTextFont = MakeFont(text, 1 - text.size - level, FaceOf(text).c_str());
    FZoomFont = MakeFont(number, 1 - number.size - level - SelectedRowZoom - (fixedFace ? 3 : 0),
                         fixedFace ? "Arial" : numberFace.c_str());
    FNumberFont = MakeFont(number, 1 - number.size - level, numberFace.c_str());
    FHeaderFont = MakeFont(header, 1 - header.size - level, FaceOf(header).c_str());

    SelectedRowScale = 1.0f;
    if (SelectedRowZoom > 0) {
        HDC dc = GetDC(Handle);
        const int others = std::max({Extent(dc, FTextFont, "字").cy, Extent(dc, FHeaderFont, "字").cy,
                                     Extent(dc, FNumberFont, "8").cy});
        // Ratio of the enlarged row's height to a normal one; the 6 is the same margin that
        // ApplyColumnTable adds to DefaultRowHeight. With text heights of 20 and 16 it is 28 / 22,
        // about 1.27.
        SelectedRowScale = float(Extent(dc, FZoomFont, "8").cy + 8) / float(others + 6);
        ReleaseDC(Handle, dc);
    }

    if (FBlock) ApplyColumnTable();
    UpdateHorzScroll();

    const COLORREF back = COLORREF(uint32_t(ThemeColors[16]));
    Panel3->Color = TColor(back);
    DrawGrid1->Color = TColor(back);
    DrawGrid1->FixedColor = TColor(COLORREF(uint32_t(ThemeColors[33])));
    DrawGrid1->Canvas->Pen->Color = TColor(COLORREF(uint32_t(ThemeColors[25])));
    DrawGrid1->Invalidate();
    // The default height may just have changed, so the current row's enlarged height is worked out
    // again.
    if (DrawGrid1->Row >= 1 && DrawGrid1->Row < DrawGrid1->RowCount)
        DrawGrid1->RowHeights[DrawGrid1->Row] = int(float(DrawGrid1->DefaultRowHeight) * SelectedRowScale);
    TMultiViewChild::ApplyStyle();
}

// Copies the column scheme chosen for the loaded block into attr and sizes the grid from it.
// Without a loaded block, tables or a valid market, everything stays as it was.
void TReport::ApplyColumnTable()
{
    if (!FBlock || !ReportColumnTables || FBlock->market >= MarketCount || !MarketTable[FBlock->market]) return;
    const int32_t k = SelectColumnTable(FBlock);
    const ReportColumnTableSet& t = *ReportColumnTables;
    // A stored count outside the arrays is cut to their size.
    const int32_t n = std::clamp(t.count[k], 0, REPORT_TABLE_COLUMNS);
    attr.columnCount = uint32_t(n);
    for (int32_t i = 0; i < n; ++i) {
        // Ids outside the column table are blank columns, never an index.
        const int32_t id = t.ids[k][i];
        attr.columns[i] = IsReportColumnId(id) ? uint8_t(id) : uint8_t(0xFF);
    }
    TMsgDrawGrid& g = *DrawGrid1;
    g.ColCount = std::max(n, 1);

    HDC dc = GetDC(Handle);
    const SIZE wideHeader = Extent(dc, FHeaderFont, "字"), wideName = Extent(dc, FTextFont, "字");
    const SIZE digit = Extent(dc, FNumberFont, "8"), zoomDigit = Extent(dc, FZoomFont, "8");
    ReleaseDC(Handle, dc);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = attr.columns[i];
        const int32_t w = std::max(t.widths[k][i], 0);
        int32_t value = w * digit.cx;
        // These columns are measured with the larger digit of the enlarged row, so their values
        // still fit when the row is selected.
        if (id == 25 || id == 26 || id == 28 || id == 29) value = w * zoomDigit.cx;
        // The width counts half-width characters, two to a wide one, rounded up: 7 and 8 both give
        // 4 wide characters.
        if (id == 1) value = ((w + 1) / 2) * wideName.cx;
        const int32_t caption = int32_t(std::strlen(MeasureCaption(id, k, FBlock->kind)));
        // The caption length is in bytes. Four bytes give (4 + 3) / 2 = 3 wide characters, which
        // leaves one to spare for a caption of two double-byte characters.
        const int32_t headerWidth = ((caption + 3) / 2) * wideHeader.cx;
        g.ColWidths[i] = std::max(value, headerWidth) + 6;
    }
    attr.sortColumn = uint32_t(std::max(t.sortColumn[k], 0));
    // At least one column stays scrollable, and a table without columns gives 0.
    attr.fixedColumns = uint32_t(std::clamp(t.fixedColumns[k], 0, std::max(n - 1, 0)));
    g.FixedCols = int(attr.fixedColumns);
    g.DefaultRowHeight = std::max({wideHeader.cy, wideName.cy, digit.cy}) + 6;
}

// Gathers the keys for the visible rows first and then for the underlyings of option rows. Adds
// nothing while another sub-window is maximised.
void TReport::CollectSubscription(EArray<STKMS>* keys)
{
    if (!keys || OtherSubWindowMaximised()) return;
    const int32_t top = DrawGrid1->TopRow;
    const int32_t last = top + VisibleRows();  // a partly shown row counts
    // Grid row i is data row i - 1. The limit of 256 applies to this loop alone; underlyings are
    // added on top of it.
    for (int32_t i = top; i <= last && i <= FDataRows && keys->GetCount() < 256; ++i) AddKey(keys, RowStock(i - 1));

    // Option rows show values of their underlyings, in or out of view.
    std::set<STKPTR> underlyings;
    OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    for (int32_t i = 0; i < FDataRows; ++i) {
        const STKPTR stock = RowStock(i);
        const TMarketData* market = stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
        if (!market || !market->IsOptionType(stock.type)) continue;
        // The set merges the many options of one underlying before AddKey makes its linear search.
        if (const STKINFO* under = options->GetUnderlyingRecord(stock)) underlyings.insert(STKPTR(under));
    }
    for (const STKPTR& u : underlyings) AddKey(keys, u);
}

void TReport::UpdateHotKeyCaptions()
{
    struct Caption {
        const char* item;
        int command;
        const char* format;
    };
    static const Caption captions[] = {{"N6", 44, "新闻资讯      %s"},
                                       {"N1", 63, "添加板块      %s"},
                                       {"N3", 64, "关闭板块      %s"},
                                       {"A1", 65, "加入自选      %s"},
                                       {"N8", 81, "加入预警      %s"}};
    for (const Caption& c : captions) {
        char keys[HOTKEY_MENU_TEXT_SIZE];
        HotKeyToText(HotKeyOfCommand(c.command), keys);
        char text[96];
        // Without a hot key this caption shows the menu accelerator A instead of trailing blanks.
        if (c.command == 81 && !keys[0])
            std::snprintf(text, sizeof text, "加入预警(&A)");
        else
            std::snprintf(text, sizeof text, c.format, keys);
        if (ViewMenuItem* item = PopupMenu1.Find(c.item)) item->caption = text;
    }
    TChildView::UpdateHotKeyCaptions();
}

void TReport::PublishStock()
{
    if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
}

void TReport::UpdatePeriodButtons()
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    // The period buttons are released before the quote list button is pressed, so the new state is
    // the last one set.
    host->ReleasePeriodButtons();
    host->PressQuoteListButton();
}

void TReport::ReloadPropertyFlags() { attr.LoadPropertyFlags(); }

void TReport::PrintView() { PrintListView(Handle, PrintDialog1, kQuoteListPrintHeader, true); }
