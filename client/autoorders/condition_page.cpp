/*
 * Puts the account's condition orders and the history of fired ones into a single list on the
 * trade panel, and turns the buttons around it into changes of the process-wide order array. The
 * current tab decides what the list holds: tab 0 is filled from the array, tab 1 from the history
 * file, and the same buttons are relabelled, moved or hidden to suit. On tab 0 an item carries the
 * array row it shows, and the handlers go from the selected item through that row to the order.
 * Modifying, deleting and creating change the array, save it and then refill the list, while
 * pausing saves and updates the items in place. Refilling matters because removing an order shifts
 * the rows above it.
 */
#include "autoorders/condition_page.h"

#include "autoorders/condition_order_dialog.h"
#include "autoorders/condition_orders.h"
#include "autoorders/script_queue.h"
#include "foundation/packed_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kHistoryMagic[6] = {'V', 'M', 'D', 'D', '1', '3'};
constexpr DWORD kRecord = DWORD(sizeof(ConditionOrder_Save_14));
// The history shows the newest 100; past 150 the file keeps only those.
constexpr int32_t kHistoryShown = 100;
// The gap between the two limits keeps the file from being rewritten at each viewing: after a trim
// leaves 100 records, 51 more firings are needed before 151 exceeds the limit again.
constexpr int32_t kHistoryKept = 150;

void Box(const char* text, const char* caption, UINT icon) { MessageBoxA(nullptr, text, caption, MB_OK | icon | MB_TOPMOST); }

bool Ask(const char* text) { return MessageBoxA(nullptr, text, "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES; }

// Callers may pass a control that is null, has no window handle yet or cannot take the focus now;
// the call then does nothing.
void Focus(TWinControl* c)
{
    if (c && c->HandleAllocated() && c->CanFocus()) c->SetFocus();
}

// Returns the items in list order as bare pointers, so they hold only until the list is cleared or
// an item is deleted. The pause handler can walk them because it edits items without removing one.
std::vector<TListItem*> SelectedItems(TListView* list)
{
    std::vector<TListItem*> items;
    for (int i = 0; i < list->Items->Count; ++i)
        if (TListItem* item = list->Items->Item(i); item->Selected) items.push_back(item);
    return items;
}

// Returns null when nothing is selected at or after the given index, also when that index is past
// the end. The deleting and firing loops call it afresh after each removal instead of keeping item
// pointers.
TListItem* FirstSelected(TListView* list, int from = 0)
{
    for (int i = from; i < list->Items->Count; ++i)
        if (TListItem* item = list->Items->Item(i); item->Selected) return item;
    return nullptr;
}

// The number of price decimals of an instrument (2 without its record).
int DecimalsOf(const STKPTR& stock)
{
    TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!market || stock.index >= market->stockCount || !market->stocks) return 2;
    return PriceDecimals(market->stocks[stock.index].priceDivisor);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cuts the result to 255 bytes plus the terminator. The attribute on the declaration lets the
// compiler check the arguments against the format string.
std::string Format(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Price(double value, int decimals) { return Format("%.*f", decimals, value); }

// The texts of columns 1 to 7 of an order: condition, order price, volume,
// protective prices, auto cancel, re-order, validity.
std::vector<std::string> ColumnTexts(const ConditionOrder_Save_14& o, int n)
{
    // A code may fill all 32 bytes of the field and then has no terminator; the extra zero byte
    // here ends the string in that case.
    char code[33] = {};
    std::memcpy(code, o.Code, sizeof o.Code);
    std::vector<std::string> t;
    // Kind also tells which member of the union is valid: TriggerPrice for 0 and 1, TriggerTime
    // for 3. Reading the other one would show meaningless numbers.
    if (o.Kind == 0 || o.Kind == 1) {
        static const char* const kSources[3] = {"最新价", "买一价", "卖一价"};
        const std::string ticks = o.TickCount > 1 ? Format(" 连续%i笔 ", int(o.TickCount)) : std::string();
        // The price source comes straight from a stored byte, so it is capped at 2 to stay inside
        // the table; a larger value is shown as the ask price.
        t.push_back(Format("%s %s%s%s %s", code, kSources[std::min<int>(o.PriceSource, 2)], ticks.c_str(),
                           o.Kind == 0 ? ">=" : "<=", Price(o.TriggerPrice, n).c_str()));
    } else if (o.Kind == 2) {
        t.push_back(Format("%s 开盘时", code));
    } else if (o.Kind == 3) {
        const CTime32 at = CTime32::FromValue(o.TriggerTime);
        t.push_back(Format("%s 时间到达 %02u:%02u:%02u", code, unsigned(at.Hour()), unsigned(at.Minute()),
                           unsigned(at.Second())));
    } else {
        // Reached by negative kinds and also by any value above 3.
        t.push_back(Format("%s 预埋", code));
    }
    switch (o.PriceType) {
    case 2: t.push_back(Price(o.OrderPrice, n)); break;
    case 3: t.push_back("挂单价"); break;
    case 5: t.push_back("涨停价"); break;
    case 6: t.push_back("跌停价"); break;
    // Price type 1 and any value not listed above land here. A buy with TickAdjust 2 reads "对手价
    // 向上调整2个价位", the same sell "向下"; with 0 the adjustment is left out.
    default:
        t.push_back(o.TickAdjust == 0 ? std::string("对手价")
                                      : Format("%s %s调整%i个价位", "对手价", o.Direction == '0' ? "向上" : "向下",
                                               int(o.TickAdjust)));
    }
    t.push_back(Format("%s%s %i手", o.Direction == '0' ? "买" : "卖",
                       o.OffsetFlag == '0' ? "订立" : o.OffsetFlag == '1' ? "转让" : "转今", int(o.Volume)));
    // The order of the three numbers is stop, floating stop, profit, as in the column's caption.
    // With no decimals, a stop of 3500 alone gives "3500 / 0 / 0". The floating stop is not
    // tested, so by itself it leaves the column blank.
    t.push_back(o.StopPrice > 0.0001 || o.ProfitPrice > 0.0001
                    ? Price(o.StopPrice, n) + " / " + Price(o.FloatStop, n) + " / " + Price(o.ProfitPrice, n)
                    : std::string());
    // Both branches add two texts. The position in the vector is the position of the list column,
    // so a missing entry would shift the validity one column to the left.
    if (o.CancelSeconds < 1) {
        t.push_back("");
        t.push_back("");
    } else {
        t.push_back(Format("%i秒", int(o.CancelSeconds)));
        t.push_back(o.Reorder ? "√" : "×");
    }
    // Must remain the last entry: the history overwrites the final text with the way the order was
    // fired.
    t.push_back(o.ValidDate != 0 ? "当日" : "永久");
    return t;
}

// A width of 0 and a null caption leave the present value alone, which lets both tabs adjust just
// the columns that differ. A column the list does not have is ignored.
void SetColumn(TListView* list, int column, int width, const char* caption)
{
    if (column >= list->Columns->Count) return;
    if (width > 0) list->Columns->Items(column)->Width = width;
    if (caption) list->Columns->Items(column)->Caption = caption;
}

// Reads at the current file position and moves past the record. A read error and a record cut
// short at the end of the file both give false, which ends the caller's loop.
bool ReadRecord(int f, ConditionOrder_Save_14& record)
{
    DWORD got = 0;
    return ReadFile(f, &record, kRecord, &got) && got == kRecord;
}

// The two state pictures on a white key: a green disc for an armed order,
// two orange bars for a paused one.
void AddStatePictures(TImageList* list)
{
    // The order of adding fixes the image indexes the list items use: 0 for a running order, 1 for
    // a paused one. One bitmap serves for both pictures and is cleared to the key colour in
    // between.
    TBitmap b;
    b.Width = list->Width;
    b.Height = list->Height;
    const int w = b.Width, h = b.Height;
    TCanvas* c = b.Canvas;
    c->Brush->Color = clWhite;
    c->FillRect(TRect(0, 0, w, h));
    c->Brush->Color = TColor(RGB(0, 160, 0));
    c->Pen->Color = TColor(RGB(0, 110, 0));
    c->Ellipse(2, 2, w - 2, h - 2);
    list->AddMasked(&b, clWhite);
    c->Brush->Color = clWhite;
    c->FillRect(TRect(0, 0, w, h));
    c->Brush->Color = TColor(RGB(240, 140, 0));
    // Both bars are 4 pixels wide and 3 away from the side edges: in a picture 16 wide they span 3
    // to 7 and 9 to 13.
    c->FillRect(TRect(3, 2, 7, h - 2));
    c->FillRect(TRect(w - 7, 2, w - 3, h - 2));
    list->AddMasked(&b, clWhite);
}

}  // namespace

TConditionOrderPage::TConditionOrderPage(TTradePanel& panel) : panel(panel)
{
    TXPTabControl* tabs = panel.XPTabControl4;
    // The history tab is added only when the control has fewer than two tabs, so that building the
    // page again on the same panel does not add another.
    if (tabs->Tabs->Count < 2) tabs->Tabs->Add("历史记录");
    PanelConditionOrder = MakeControl<TPanel>(tabs, "PanelConditionOrder", 5, 26, 290, 60);
    PanelConditionOrder->BevelOuter = bvNone;
    PanelConditionOrder->BevelInner = bvNone;
    TXPListView* list = panel.XPListViewConditionOrder;
    // The list belongs to the trade panel and is moved into this page's own panel, so that it and
    // the buttons are placed together. Its alignment is switched off because
    // PanelConditionOrderResize sets the bounds itself.
    list->Parent = PanelConditionOrder;
    list->Align = alNone;
    list->SetMultiSelect(true);
    list->RowSelect = true;
    ImageListCO = new TImageList(PanelConditionOrder);
    ImageListCO->Name = "ImageListCO";
    AddStatePictures(ImageListCO);
    list->SmallImages = ImageListCO;
    // Eight columns: the first takes an item's caption, the other seven take the texts of
    // ColumnTexts in order. Columns that already exist are kept.
    if (list->Columns->Count == 0)
        for (const char* c : {"状态", "条件", "下单价格", "下单数量", "止损 / 浮动 / 止盈", "自动撤单", "重新下单", "有效期"}) {
            TListColumn* column = list->Columns->Add();
            column->Caption = c;
            column->Width = 80;
        }
    XPButtonCOPause = MakeControl<TXPButton>(PanelConditionOrder, "XPButtonCOPause", 1, 2, 70, 24, "暂停");
    Button6 = MakeControl<TXPButton>(PanelConditionOrder, "Button6", 73, 2, 70, 24, "修改");
    Button5 = MakeControl<TXPButton>(PanelConditionOrder, "Button5", 145, 2, 76, 24, "删除");
    XPButton29 = MakeControl<TXPButton>(PanelConditionOrder, "XPButton29", 223, 2, 76, 24, "立即下单");
    XPButtonCOPause->OnClick = [this](TObject* s) { XPButtonCOPauseClick(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    XPButton29->OnClick = [this](TObject* s) { XPButton29Click(s); };
    list->OnSelectItem = [this](TObject*, TListItem* item, bool on) { XPListViewConditionOrderSelectItem(item, on); };
    tabs->OnChange = [this](TObject* s) { XPTabControl4Change(s); };
    tabs->OnResize = [this](TObject* s) { XPTabControl4Resize(s); };
    PanelConditionOrder->OnResize = [this](TObject* s) { PanelConditionOrderResize(s); };
    panel.XPButton128Click = [this](TObject* s) { XPButton128Click(s); };
    // Gives the controls their first layout at once instead of waiting for a resize event.
    XPTabControl4Resize();
}

TConditionOrderPage::~TConditionOrderPage()
{
    // These handlers captured this page but sit on the trade panel and its controls, which the
    // page only refers to. Left in place, a later click or resize would call into a destroyed
    // object.
    panel.XPListViewConditionOrder->OnSelectItem = nullptr;
    panel.XPTabControl4->OnChange = nullptr;
    panel.XPTabControl4->OnResize = nullptr;
    panel.XPButton128Click = nullptr;
}

void TConditionOrderPage::XPTabControl4Resize(TObject*)
{
    // Leaves 5 pixels free on either side and 2 at the bottom: a tab control 300 wide gives a
    // panel 290 wide. The lower bound of 0 covers a control too small for these margins.
    PanelConditionOrder->SetBounds(5, 26, std::max(0, int(panel.XPTabControl4->Width) - 10),
                                   std::max(0, int(panel.XPTabControl4->Height) - 28));
    PanelConditionOrderResize();
}

void TConditionOrderPage::PanelConditionOrderResize(TObject*)
{
    // The buttons' row on top, the list below it.
    panel.XPListViewConditionOrder->SetBounds(3, 28, std::max(0, int(PanelConditionOrder->Width) - 6),
                                              std::max(0, int(PanelConditionOrder->Height) - 30));
}

// Gives the array row behind a list item, or -1 for a null item, on the history tab, or when the
// row is no longer in the array. The range check proves that a row exists, not that it still holds
// the order shown, so the list has to be refilled once rows below an item have been removed.
int32_t TConditionOrderPage::RowOf(TListItem* item) const
{
    if (!item || panel.XPTabControl4->TabIndex != 0) return -1;
    const intptr_t row = reinterpret_cast<intptr_t>(item->GetData());
    return row >= 0 && row < ConditionOrders().GetCount() ? int32_t(row) : -1;
}

// Rebuilds the list for the current tab. The other handlers also call it directly after changing
// the array; old item pointers are invalid afterwards and the selection is gone.
void TConditionOrderPage::XPTabControl4Change(TObject*)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    if (panel.XPTabControl4->TabIndex == 1) {
        FillHistory();
        return;
    }
    // A refilled list has no selection, so the button goes back to its pausing role; Tag 1 would
    // mean that it resumes.
    XPButtonCOPause->Tag = 0;
    XPButtonCOPause->Caption = "暂停";
    XPButtonCOPause->Visible = true;
    Button6->Left = 73;
    Button6->Visible = true;
    Button5->Caption = "删除";
    Button5->Left = 145;
    Button5->Visible = true;
    XPButton29->Caption = "立即下单";
    XPButton29->Left = 223;
    XPButton29->Visible = true;
    list->Items->BeginUpdate();
    list->Items->Clear();
    SetColumn(list, 0, 60, "状态");
    SetColumn(list, 1, 206, nullptr);
    SetColumn(list, 4, 162, nullptr);
    SetColumn(list, 7, 0, "有效期");
    EArray<ConditionOrder>& orders = ConditionOrders();
    // Runs from the highest row down, which puts the newest order on top. With three orders the
    // items carry rows 2, 1, 0, an order the delete and fire loops depend on.
    for (int32_t row = orders.GetCount() - 1; row >= 0; --row) {
        const ConditionOrder& o = orders.GetItems()[row];
        TListItem* item = list->Items->Add();
        const bool paused = o.Flags & kConditionPaused;
        item->Caption = paused ? "暂停" : "正常";
        item->ImageIndex = paused ? 1 : 0;
        item->SetData(reinterpret_cast<void*>(intptr_t(row)));
        for (const std::string& text : ColumnTexts(o, DecimalsOf(o.Stock))) item->SubItems->Add(text.c_str());
    }
    list->Items->EndUpdate();
}

// Fills the list from the history file and, on the way, shortens a file that has grown too long. A
// missing folder or file, or a wrong header, leaves the list empty; every such exit has to end the
// update begun on the list.
void TConditionOrderPage::FillHistory()
{
    TXPListView* list = panel.XPListViewConditionOrder;
    XPButtonCOPause->Visible = false;
    Button6->Visible = false;
    XPButton29->Visible = false;
    // The one button left on this tab changes its meaning; Button5Click looks at the tab index to
    // tell the two uses apart.
    Button5->Caption = "全部删除";
    Button5->Left = 1;
    list->Items->BeginUpdate();
    list->Items->Clear();
    SetColumn(list, 0, 132, "触发时间");
    SetColumn(list, 1, 210, nullptr);
    SetColumn(list, 4, 168, nullptr);
    SetColumn(list, 7, 0, "触发方式");
    const std::string folder = CurrentAccountFolder();
    const std::string path = folder + "Dealed.dat";
    const int f = folder.empty() ? -1 : CreateFileA(path.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (f <= 0) {
        list->Items->EndUpdate();
        return;
    }
    char magic[6] = {};
    DWORD got = 0;
    const DWORD size = GetFileSize(f);
    if (!ReadFile(f, magic, sizeof magic, &got) || got != sizeof magic ||
        std::memcmp(magic, kHistoryMagic, sizeof magic) != 0 || size == INVALID_FILE_SIZE) {
        CloseHandle(f);
        list->Items->EndUpdate();
        return;
    }
    // Six bytes of header come first, and the division drops an incomplete record at the end. A
    // file of 19334 bytes gives 19328 / 128 = 151 records.
    const int32_t n = int32_t((size - 6) / kRecord);
    // Past the limit the kept records go to a new file that then replaces
    // the history whole, so that a failure midway loses nothing.
    const std::string trimmed = folder + "Dealed2.dat";
    int out = -1;
    if (n > kHistoryKept) {
        out = CreateFileA(trimmed.c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
        DWORD done = 0;
        // When the new file cannot be created or its header not written, out stays at or below 0:
        // the history is still shown and the old file is left as it is.
        if (out > 0 && (!WriteFile(out, kHistoryMagic, sizeof kHistoryMagic, &done) || done != sizeof kHistoryMagic)) {
            CloseHandle(out);
            DeleteFileA(trimmed.c_str());
            out = -1;
        }
    }
    const int32_t first = std::max(0, n - kHistoryShown);
    bool copied = out > 0;
    // Skips the header and the older records. With 151 records, first is 51 and reading starts at
    // byte 6 + 51 * 128 = 6534.
    SetFilePointer(f, LONG(6 + DWORD(first) * kRecord), FILE_BEGIN);
    ConditionOrder_Save_14 record;
    for (int32_t i = first; i < n && ReadRecord(f, record); ++i) {
        if (out > 0) {
            DWORD done = 0;
            // After one failed write nothing more is written, but the loop goes on, so the list is
            // still filled.
            copied = copied && WriteFile(out, &record, kRecord, &done) && done == kRecord;
        }
        // The file runs from oldest to newest; inserting at the top turns that round.
        TListItem* item = list->Items->Insert(0);
        item->ImageIndex = -1;
        const SYSTEMTIME& t = record.Time;
        char caption[64];
        std::snprintf(caption, sizeof caption, "%u-%02u-%02u %02u:%02u:%02u", unsigned(t.wYear), unsigned(t.wMonth),
                      unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
        item->Caption = caption;
        // A stored record has no mapped instrument, so prices in the history are shown with two
        // decimals.
        std::vector<std::string> texts = ColumnTexts(record, 2);
        texts.back() = record.Flags & kConditionFiredByHand ? "手动" : "自动";
        for (const std::string& text : texts) item->SubItems->Add(text.c_str());
    }
    // The history file is closed before the replacement below is moved over its name.
    CloseHandle(f);
    if (out > 0) {
        // The flush stands first so that it runs even after a failed write. The old history is
        // replaced only if the header, the record writes and the flush all succeeded; otherwise
        // the new file is deleted.
        copied = FlushFileBuffers(out) && copied;
        CloseHandle(out);
        if (!copied || !MoveFileExA(trimmed.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
            DeleteFileA(trimmed.c_str());
    }
    list->Items->EndUpdate();
}

void TConditionOrderPage::Button6Click(TObject*)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    if (!HasServiceRight(kRightConditionOrders)) {
        Box("您没有使用条件单的权限。  ", "警告", MB_ICONWARNING);
        return;
    }
    TListItem* item = FirstSelected(list);
    if (!item) {
        if (list->Items->Count > 0) Box("请先选中要修改的条件单。  ", "提示", MB_ICONINFORMATION);
        Focus(list);
        return;
    }
    const int32_t row = RowOf(item);
    if (row < 0) return;
    // Refilling creates new items, so the place in the list is remembered in order to select the
    // same line again after OK.
    const int position = item->GetIndex();
    const STKPTR stock = ConditionOrders().GetItems()[row].Stock;
    const CContractInfo* contract = nullptr;
    // Looks for the contract by its mapped instrument, not by the code text. Without a match in
    // the contract table the click ends without opening the dialog.
    for (int32_t i = 0; i < Contracts.Count() && !contract; ++i) {
        const STKPTR h = HandleOf(Contracts.Items()[i].stock);
        if (h.market == stock.market && h.index == stock.index) contract = &Contracts.Items()[i];
    }
    if (!contract) return;
    auto* dialog = new TSetConditionOrderDlg(nullptr);
    ConditionOrder& order = ConditionOrders().GetItems()[row];
    dialog->InitModify(contract, &order);
    // Paused while the dialog shows: no trigger fires it meanwhile.
    const uint8_t flags = order.Flags;
    order.Flags |= kConditionPaused;
    OpenDialog = dialog;
    const TModalResult result = RunConditionOrderDialog(*dialog);
    OpenDialog = nullptr;
    delete dialog;
    // The former flags come back after OK and after cancel alike, and before saving, so the
    // temporary pause does not reach the disk. The row is tested again because the array may have
    // become shorter while the dialog was open.
    if (row < ConditionOrders().GetCount()) ConditionOrders().GetItems()[row].Flags = flags;
    if (result == mrOk) {
        SaveConditionOrders();
        XPTabControl4Change();
        if (position < list->Items->Count) list->Items->Item(position)->Selected = true;
    }
    Focus(list);
}

void TConditionOrderPage::Button5Click(TObject*)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    // On the history tab the whole file goes at once, without a question and whatever is selected;
    // without an account folder only the list is cleared.
    if (panel.XPTabControl4->TabIndex == 1) {
        const std::string folder = CurrentAccountFolder();
        if (!folder.empty()) DeleteFileA((folder + "Dealed.dat").c_str());
        list->Items->Clear();
        return;
    }
    if (!FirstSelected(list)) {
        if (list->Items->Count > 0)
            Box("请先选中要删除的条件单，按住 Ctrl 键可进行多选。  ", "提示", MB_ICONINFORMATION);
        Focus(list);
        return;
    }
    const bool yes = Ask("删除选中的条件单？  ");
    Focus(Button5);
    if (!yes) return;
    // The list shows the rows from the highest down: deleting the first
    // selected item's row leaves the rows of the items after it valid.
    while (TListItem* item = FirstSelected(list)) {
        // With items for rows 2, 1, 0 and the first and last selected, row 2 goes first and row 0
        // stays correct; the other way round, row 2 would have become row 1. The item is deleted
        // even without a valid row, otherwise the loop would find it again endlessly.
        const int32_t row = RowOf(item);
        if (row >= 0) ConditionOrders().RemoveAt(row, 1);
        item->Delete();
    }
    WriteAccountTradeLog(3010, "2|手动");
    SaveConditionOrders();
    XPTabControl4Change();
}

void TConditionOrderPage::XPButton29Click(TObject*)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    if (!FirstSelected(list)) {
        if (list->Items->Count > 0)
            Box("请先选中要立即发出的条件单。按住 Ctrl 键可进行多选。  ", "提示", MB_ICONINFORMATION);
        Focus(list);
        return;
    }
    const bool yes = Ask("立即触发选中的条件单，根据其设定的参数（买卖、订转、投保、数量、价格）下单？  ");
    Focus(XPButton29);
    if (!yes) return;
    TListItem* item = FirstSelected(list);
    while (item) {
        const int32_t row = RowOf(item);
        // The null contract marks a firing by hand. False means the order is still in the array,
        // so its item stays as well.
        if (row >= 0 && FireConditionOrder(row, nullptr)) {
            // Fired: the row left the array and the item goes; the items
            // after it show lower rows, which stay valid.
            item->Delete();
            item = FirstSelected(list);
        } else {
            // Starts behind the order that stayed; searching from the top would return the same
            // item for ever.
            item = FirstSelected(list, item->GetIndex() + 1);
        }
    }
    XPTabControl4Change();
    // The runner is started once, after the whole selection has been queued. The start function
    // may be unset, hence the test.
    if (!ScriptQueueEmpty() && AutoOrderQueue().start) AutoOrderQueue().start();
}

void TConditionOrderPage::XPButtonCOPauseClick(TObject*)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    // The button's Tag, kept up to date by the selection handler, decides the direction for the
    // whole selection: if only some of the orders are paused it is 0 and all of them become
    // paused.
    const bool resume = XPButtonCOPause->Tag == 1;
    const std::vector<TListItem*> items = SelectedItems(list);
    if (items.empty()) {
        if (list->Items->Count > 0)
            Box(resume ? "请先选中要启用的条件单，按住 Ctrl 键可进行多选。  "
                       : "请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  ",
                "提示", MB_ICONINFORMATION);
        Focus(list);
        return;
    }
    for (TListItem* item : items) {
        const int32_t row = RowOf(item);
        if (row < 0) continue;
        uint8_t& flags = ConditionOrders().GetItems()[row].Flags;
        // Only the pause bit is touched; the other flag bits keep their values.
        flags = resume ? uint8_t(flags & ~kConditionPaused) : uint8_t(flags | kConditionPaused);
        const bool paused = flags & kConditionPaused;
        item->ImageIndex = paused ? 1 : 0;
        item->Caption = paused ? "暂停" : "正常";
    }
    WriteAccountTradeLog(3010, resume ? "6|" : "5|");
    SaveConditionOrders();
    // The items were not rebuilt and the selection stands, so the button's caption must be worked
    // out again. A null item makes the call stop before it loads a contract.
    XPListViewConditionOrderSelectItem(nullptr, false);
}

void TConditionOrderPage::XPListViewConditionOrderSelectItem(TListItem* item, bool selected)
{
    TXPListView* list = panel.XPListViewConditionOrder;
    if (XPButtonCOPause->Visible) {
        // Becomes true only if at least one selected item has a valid row and none of those orders
        // is running. One paused and one running order therefore leave the button on "暂停", and so
        // does an empty selection.
        bool allPaused = false;
        for (TListItem* s : SelectedItems(list)) {
            const int32_t row = RowOf(s);
            if (row < 0) continue;
            allPaused = true;
            if (!(ConditionOrders().GetItems()[row].Flags & kConditionPaused)) {
                allPaused = false;
                break;
            }
        }
        XPButtonCOPause->Tag = allPaused ? 1 : 0;
        XPButtonCOPause->Caption = allPaused ? "启用" : "暂停";
    }
    // A live order selected loads its contract into the order panel,
    // whatever its pause state; a history item carries no row.
    const int32_t row = selected ? RowOf(item) : -1;
    if (row < 0) return;
    char code[33] = {};
    std::memcpy(code, ConditionOrders().GetItems()[row].Code, sizeof code - 1);
    const bool normal = TradeSettings.OrderPanelMode == omNormal;
    TXPComboBox* box = normal ? panel.ComboBox1001 : panel.ComboBox1;
    // The text is assigned only if it differs, but the exit handler below runs either way, as if
    // the user had left the box.
    if (std::string(AnsiString(box->Text).c_str()) != code) box->Text = code;
    if (normal) panel.ComboBox1001Exit(nullptr);
    else panel.ComboBox1Exit(nullptr);
}

// Makes a new condition order from what is entered in the order panel. Contract and price are
// checked before the dialog opens; the direction, offset and volume are handed on as starting
// values without a check here.
void TConditionOrderPage::XPButton128Click(TObject*)
{
    if (!HasServiceRight(kRightConditionOrders)) {
        Box("您没有使用条件单的权限。  ", "警告", MB_ICONWARNING);
        return;
    }
    TTradePanel& p = panel;
    const bool normal = TradeSettings.OrderPanelMode == omNormal;
    TXPComboBox* contractBox = normal ? p.ComboBox1001 : p.ComboBox1;
    TXPEdit* volumeEdit = normal ? p.XPEdit1001 : p.XPEdit1;
    TXPEdit* priceEdit = normal ? p.XPEdit1002 : p.XPEdit2;
    TPanel* orderPanel = normal ? p.Panel1012 : p.Panel12;
    auto enabled = [](std::initializer_list<TXPButton*> buttons) {
        for (TXPButton* b : buttons)
            if (b->Enabled) return true;
        return false;
    };
    // -1 stands for not chosen yet and is passed on to the dialog like that.
    int32_t direction = -1, offset = -1;
    if (normal) {
        if (!p.XPButton1032->Enabled) direction = 1;
        else if (!p.XPButton1033->Enabled) direction = 0;
        offset = p.ComboBox1002->ItemIndex;
    } else {
        if (TradeSettings.OrderPanelMode == omKeyboard) {
            // The choice is read from which buttons are disabled; a group counts when all its
            // buttons are. If XPButton37 alone is still enabled, the second group gives direction
            // 0, and the next test, which does not include that button, gives offset 2.
            if (!enabled({p.XPButton32, p.XPButton34, p.XPButton37})) direction = 1;
            else if (!enabled({p.XPButton33, p.XPButton2, p.XPButton35})) direction = 0;
        }
        if (!enabled({p.XPButton33, p.XPButton32, p.XPButton34, p.XPButton2})) offset = 2;
        else if (!enabled({p.XPButton33, p.XPButton32, p.XPButton37, p.XPButton35})) offset = 1;
    }
    auto refuse = [&](const std::string& text) {
        Box(text.c_str(), "提示", MB_ICONWARNING);
        // The panel's click puts the focus into its price field.
        if (priceEdit->HandleAllocated()) orderPanel->Tag = intptr_t(priceEdit->GetHandle());
        if (normal) p.Panel1012Click(nullptr);
        else p.Panel12Click(nullptr);
    };
    const std::string code = AnsiString(contractBox->Text).c_str();
    const std::string priceText = AnsiString(priceEdit->Text).c_str();
    if (code.empty()) return refuse("请先选择商品。  ");
    const double price = std::atof(priceText.c_str());
    static const char* const kWords[4] = {"对手价", "挂单价", "涨停价", "跌停价"};
    const bool word = std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return priceText == w; });
    // Text that is not a number converts to 0 and passes only if it is one of the four price
    // words. The negated comparison also refuses a NaN.
    if (!(price > 0.0001) && !word) return refuse("请填入正确的下单价格。  ");
    const CContractInfo* contract = FindContractInfo(code.c_str());
    if (!contract) return refuse("指定的商品不存在或不可交易。  ");
    if (price > 0.0001 && contract->tick > 0) {
        // The small addition offsets rounding in the division. With a tick of 0.2, 3500.2 gives
        // 17501 ticks and passes; without it a quotient just under 17501 would be cut to 17500 and
        // look 0.2 off. 3500.3 also gives 17501 ticks, is 0.1 off and is refused.
        const double q = std::floor(price / contract->tick + 0.0000001);
        if (std::fabs(price - q * contract->tick) > 0.0001)
            return refuse(Format("下单价格应为 %.*f 的倍数。  ", DecimalsOf(HandleOf(contract->stock)), contract->tick));
    }
    auto* dialog = new TSetConditionOrderDlg(nullptr);
    // The price goes over as text, since it may be a word that has no number.
    dialog->InitNew(contract, direction, offset, priceText.c_str(),
                    int32_t(std::atoi(AnsiString(volumeEdit->Text).c_str())));
    OpenDialog = dialog;
    const TModalResult result = RunConditionOrderDialog(*dialog);
    OpenDialog = nullptr;
    delete dialog;
    // After a cancel nothing is saved and the order panel keeps its entries for another try.
    if (result != mrOk) return;
    SaveConditionOrders();
    // The panel is reset as after an order.
    if (normal) {
        p.XPButton1032->Enabled = true;
        p.XPButton1033->Enabled = true;
        if (TradeSettings.ResetToOpen) {
            p.ComboBox1002->ItemIndex = 0;
            p.ComboBox1002YYChange(nullptr);
        }
    } else {
        for (TXPButton* b : {p.XPButton32, p.XPButton2, p.XPButton35, p.XPButton33, p.XPButton34, p.XPButton37})
            b->Enabled = true;
    }
    TXPComboBox* priceType = normal ? p.ComboBox1005 : p.ComboBox5;
    if (TradeSettings.ResetToNow && priceType->ItemIndex == 0) {
        // Index into the price words: 1 is the queue price, 0 the opponent price. The same index
        // is stored for the current panel mode, so it has to match the text in the field.
        const int32_t wordIndex = TradeSettings.DefaultPrice != 0 ? 1 : 0;
        priceEdit->Text = kWords[wordIndex];
        (normal ? p.NormalPriceWord : p.KeyboardPriceWord) = wordIndex;
        p.FillOrderPrice(STKPTR(), nullptr);
    }
    // The tab is switched first because the refill looks at the tab index; the explicit refill
    // brings in the new order even if this tab was already showing.
    p.XPTabControl4->TabIndex = 0;
    XPTabControl4Change();
    p.SetTradeState(tsPageConditionOrders);
    p.Panel7Resize(nullptr);
    Focus(p.XPListViewConditionOrder);
}
