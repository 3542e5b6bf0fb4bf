// The chart's context menu and the commands the chart base binds: another
// content for the sub-window, another instrument, a user block, a price
// alert, the side pages, the info window, linkage and printing.
#include "draw_view.h"

#include "foundation/display_settings.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "multi_view_main.h"
#include "view_helpers.h"
#include "view_host.h"
#include "view_print.h"
#include "platform/windows/msgbox.h"
#include "vcl/dialogs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Items appear in the order of these calls, since each is added to the parent as it is made.
// Without a click function OnClick stays unset, as for submenu heads and the "-" separators.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* name, const char* caption,
                std::function<void(TObject*)> click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->Caption = caption;
    if (click) item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

// The chart's backgrounds print white, everything drawn on them black.
bool ChartPixelIsWhite(COLORREF pixel, bool)
{
    // CLR_INVALID is GDI's failure value for a pixel read; counting it as background keeps it from
    // printing as black.
    if (pixel == CLR_INVALID) return true;
    if (pixel == COLORREF(GetSysColor(COLOR_BTNFACE))) return true;
    // The colour numbers count from 1 and the table from 0, so 1 reads ThemeColors[0] and 64 reads
    // ThemeColors[63]. Only an exact match is white; a blended shade prints black.
    for (int number : {1, 17, 34, 63, 64})
        if (pixel == COLORREF(uint32_t(ThemeColors[number - 1]))) return true;
    return false;
}

}  // namespace

// Creates the fixed items once and keeps their pointers. PopupMenu1Popup and UpdateHotKeyCaptions
// use those pointers without a null check, so this has to run before either of them.
void TDrawView::BuildContextMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = "PopupMenu1";
    PopupMenu1->AutoPopup = false;
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
    TMenuItem* root = PopupMenu1->Items;
    Back = Item(this, root, "Back", "后退          ESC", [this](TObject* s) { BackClick(s); });
    Changeform = Item(this, root, "Changeform", "变换画面(&G)");
    Repfm = Item(this, Changeform, "Repfm", "报价画面(&P)", [this](TObject* s) { RepfmClick(s); });
    TstlReptfm1 = Item(this, Changeform, "TstlReptfm1", "期权报价(&O)", [this](TObject* s) { TstlReptfmClick(s); });
    Tickfm = Item(this, Changeform, "Tickfm", "闪电图        0", [this](TObject* s) { TickfmClick(s); });
    Tickfm->Tag = 0;
    Minfm = Item(this, Changeform, "Minfm", "分时图(&M)", [this](TObject* s) { MinfmClick(s); });
    Minfm->Tag = 1;
    Keckfm = Item(this, Changeform, "Keckfm", "K线图         F5", [this](TObject* s) { KeckfmClick(s); });
    Newsfm = Item(this, Changeform, "Newsfm", "新闻资讯      F9", [this](TObject* s) { NewsfmClick(s); });
    Ndviewsp1 = Item(this, root, "Ndviewsp1", "-");
    Detailfm = Item(this, root, "Detailfm", "成交报表      F1", [this](TObject* s) { DetailfmClick(s); });
    Barfm = Item(this, root, "Barfm", "价量分布      F2", [this](TObject* s) { BarfmClick(s); });
    N2 = Item(this, root, "N2", "变更商品(&T)", [this](TObject* s) { N2Click(s); });
    // No click handler here: the item heads a submenu that PopupMenu1Popup fills with the user
    // blocks.
    AddBk = Item(this, root, "AddBk", "加入自选      Ctrl+Z");
    A2 = Item(this, root, "A2", "加入预警(&A)", [this](TObject* s) { A2Click(s); });
    Ndviewsp2 = Item(this, root, "Ndviewsp2", "-");
    Nanaly = Item(this, root, "Nanaly", "技术分析(&R)");
    N3 = Item(this, Nanaly, "N3", "变更参数(&P)");
    N3->Enabled = false;
    N6 = Item(this, root, "N6", "视图组合(&N)");
    N7 = Item(this, N6, "N7", "一图组合(&1)");
    N8 = Item(this, N6, "N8", "二图组合(&2)");
    N9 = Item(this, N6, "N9", "三图组合(&3)");
    N10 = Item(this, N6, "N10", "四图组合(&4)");
    // Radio items with the same group index exclude each other, so checking N9 below leaves the
    // other three clear.
    for (TMenuItem* combination : {N7, N8, N9, N10}) {
        combination->RadioItem = true;
        combination->GroupIndex = 1;
    }
    N9->Checked = true;
    Ndviewsp3 = Item(this, root, "Ndviewsp3", "-");
    N5 = Item(this, root, "N5", "信息窗口      Ctrl+L", [this](TObject* s) { N5Click(s); });
    dadantiqu = Item(this, root, "dadantiqu", "大单提取(&F)", [this](TObject* s) { dadantiquClick(s); });
    N4 = Item(this, root, "N4", "-");
    NSync = Item(this, root, "NSync", "联动(&S)", [this](TObject* s) { NSyncClick(s); });
    prt = Item(this, root, "prt", "打印(&P)", [this](TObject* s) { prtClick(s); });
    prt->Visible = false;
    // The host is looked up at the click, not when the menu is built; without one the click does
    // nothing.
    NProperty = Item(this, root, "NProperty", "属性(&O)", [this](TObject*) {
        // The chart page of the display options, reduced to this chart.
        if (ViewHost* host = GetViewHost()) host->OpenDisplayOptions(Handle, 2, attr.viewKind, attr.stock);
    });
}

// The stable sort leaves instruments that compare equal in their present order, so sorting again
// does not shuffle them. CompareRelated must return false for equal items, as any ordering given
// to the standard sort must.
void TDrawView::SortRelatedList()
{
    if (RelatedList.empty()) return;
    std::stable_sort(RelatedList.begin(), RelatedList.end(),
                     [this](const STKPTR& a, const STKPTR& b) { return CompareRelated(a, b); });
}

// Runs as the menu opens and brings the linkage check, the visible items and the block submenu in
// line with the current instrument and BlockTable.
void TDrawView::PopupMenu1Popup(TObject*)
{
    NSync->Checked = linked != 0;
    Minfm->Visible = true;
    const TMarketData* market = StockMarket(attr.stock);
    // An instrument whose market is not found counts as no index, so its tick chart and big-order
    // items stay visible.
    const bool index = market && market->IsIndexType(attr.stock.type);
    Tickfm->Visible = !index;
    dadantiqu->Visible = !index;

    // Emptied first, or every opening would append the same blocks again.
    AddBk->Clear();
    for (int i = 0; i < BLOCK_ROOM; ++i) {
        const BLOCKINFO& block = BlockTable[i];
        if (!block.inUse || block.kind <= BLOCK_USER_MARKET) continue;
        char caption[BLOCK_NAME_SIZE + 1] = {};
        // A stored name may fill all BLOCK_NAME_SIZE bytes without a terminator, so strnlen bounds
        // the read and the caption has one byte more for the ending zero.
        std::snprintf(caption, sizeof caption, "%s", std::string(block.name, strnlen(block.name, BLOCK_NAME_SIZE)).c_str());
        auto* item = new TMenuItem(nullptr);
        item->Caption = caption;
        // The tag is the slot in BlockTable, not the blockId; AddToUserBlock passes it on as the
        // index.
        item->Tag = i;
        item->OnClick = [this](TObject* s) { AddToUserBlock(s); };
        AddBk->Add(item);
    }
}

void TDrawView::AddToUserBlock(TObject* sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) AddStockToBlock(int32_t(item->Tag));
}

// An index outside 0 to BLOCK_ROOM - 1 is ignored. The broadcast comes after the append, so a view
// that rereads the block on the notice finds it already updated.
void TDrawView::AddStockToBlock(int32_t blockIndex)
{
    if (blockIndex < 0 || blockIndex >= BLOCK_ROOM) return;
    BLOCKINFO& block = BlockTable[blockIndex];
    const STKPTR stock = attr.stock;
    AppendStockToBlock(block, stock);
    if (ViewHost* host = GetViewHost()) host->BroadcastToViews(NOTIFY_BLOCK_CHANGED, stock, block.blockId, 0);
}

// Posted rather than sent, so the click handler returns before the container acts. The message
// carries this view's bare pointer, so the view must still exist when the container takes it from
// the queue.
void TDrawView::PostToViewContainer(UINT message)
{
    if (container && container->HandleAllocated())
        PostMessageA(container->Handle, message, 0, reinterpret_cast<LPARAM>(this));
}

// Acts as if Esc (27) had been pressed: the key goes to the active control when that has a window,
// otherwise to the chart itself.
void TDrawView::BackClick(TObject*)
{
    TWinControl* active = ActiveControl;
    HWND target = active && active->HandleAllocated() ? active->Handle : Handle;
    PostMessageA(target, WM_KEYDOWN, 27, 0);
}

// With a sender, as from the menu, this opens the quote list. A call with null chooses by
// instrument: an option with property bit 0x8000 clear goes to the option board, while an option
// with the bit set, or any other instrument, goes to the quote list.
void TDrawView::RepfmClick(TObject* sender)
{
    if (sender) {
        PostToViewContainer(WM_VIEW_SHOW_QUOTELIST);
        return;
    }
    const bool option = OptionsDataCenter::GetCenter()->IsOption(attr.stock);
    PostToViewContainer(!(attr.property & 0x8000) && option ? WM_VIEW_SHOW_OPTIONBOARD : WM_VIEW_SHOW_QUOTELIST);
}

void TDrawView::TstlReptfmClick(TObject*) { PostToViewContainer(WM_VIEW_SHOW_OPTIONBOARD); }
void TDrawView::TickfmClick(TObject*) { PostToViewContainer(WM_VIEW_SHOW_TICK); }
void TDrawView::MinfmClick(TObject*) { PostToViewContainer(WM_VIEW_SHOW_MINUTE); }
void TDrawView::KeckfmClick(TObject*) { PostToViewContainer(WM_VIEW_SHOW_KLINE); }
void TDrawView::NewsfmClick(TObject*) { PostToViewContainer(WM_VIEW_SHOW_NEWS); }
// 28 and 30 are also the command numbers under which UpdateHotKeyCaptions asks for the keys of
// these two items.
void TDrawView::DetailfmClick(TObject*) { SwitchSidePage(28); }
void TDrawView::BarfmClick(TObject*) { SwitchSidePage(30); }

void TDrawView::N2Click(TObject*)
{
    if (StockPickerOpen) return;
    ViewHost* host = GetViewHost();
    if (!host) return;
    // Set only after the host check, so the early returns cannot leave it standing. It is cleared
    // before Notify, which may therefore lead to another picker.
    StockPickerOpen = true;
    STKPTR chosen;
    const int answer = host->PickInstrument(Handle, attr.blockId, attr.stock, chosen);
    StockPickerOpen = false;
    // The chart changes only on answer 1 with a real instrument; any other result leaves it as it
    // was.
    if (answer == 1 && !chosen.IsNone()) Notify(NOTIFY_SHOW_STOCK, chosen, chosen.market, 0);
}

void TDrawView::A2Click(TObject*)
{
    ViewHost* host = GetViewHost();
    if (!host || !host->AlertEngineExists()) return;
    uint8_t record[ALERT_RECORD_SIZE] = {};
    // The record is prepared before the modal flags are set, so a failure here can return without
    // having to clear them.
    if (!StockMarket(attr.stock) || !PrepareAlertRecord(attr.stock, record)) return;
    const std::string label = AlertLabel(attr.stock);

    host->SetModalDialogFlags(true);
    const int edited = host->EditAlert(Handle, record, label.c_str());
    // The buffer handed to EditAlert is the one then added. A negative result from AddAlert counts
    // as failure, and the main window is asked to rebuild its subscription only after a success.
    if (edited == 1 && host->AddAlert(record) >= 0)
        if (HWND main = host->MainWindowHandle()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
    host->SetModalDialogFlags(false);
}

// Flips the linkage and copies it to the record if there is one. Only switching off is reported to
// the host. The menu's check mark follows at the next popup, which reads linked.
void TDrawView::NSyncClick(TObject*)
{
    const bool wasOn = linked != 0;
    linked = wasOn ? 0 : 1;
    if (record) record->linked = linked;
    if (wasOn)
        if (ViewHost* host = GetViewHost()) host->UncheckLinkage();
}

void TDrawView::prtClick(TObject*) { PrintView(); }

void TDrawView::UpdateHotKeyCaptions()
{
    ViewHost* host = GetViewHost();
    struct Caption {
        TMenuItem* item;
        const char* format;
        int command;
    };
    const Caption captions[] = {{Tickfm, "闪电图        %s", 1},   {Keckfm, "K线图         %s", 36},
                                {Newsfm, "新闻资讯      %s", 44},  {Detailfm, "成交报表      %s", 28},
                                {Barfm, "价量分布      %s", 30},   {AddBk, "加入自选      %s", 65},
                                {A2, "加入预警      %s", 81},      {N5, "信息窗口      %s", 66}};
    for (const Caption& c : captions) {
        char key[64] = {};
        // Without a host, or when the host writes no text, key stays empty and %s adds nothing to
        // the caption.
        if (host) host->CommandHotKeyText(c.command, key, sizeof key);
        char text[128];
        // With no key assigned, A2 gets back its caption with the &A menu letter; with one, the
        // key text takes that place.
        if (c.item == A2 && !key[0])
            std::snprintf(text, sizeof text, "加入预警(&A)");
        else
            std::snprintf(text, sizeof text, c.format, key);
        c.item->Caption = text;
    }
    TChildView::UpdateHotKeyCaptions();
}

void TDrawView::PrintView()
{
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    TPrintDialog dialog(this);
    const bool chosen = dialog.Execute();
    // Cleared before the result is looked at, so a cancelled dialog does not leave the flags set.
    if (host) host->SetModalDialogFlags(false);
    if (!chosen) return;
    RECT r{};
    ::GetWindowRect(Handle, &r);
    // The window rectangle includes the frame, so the printed size is that of the whole window,
    // not just the client area.
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The chart class renders for printing on this paint, and renders its
    // off-screen chart again at the next one.
    PrintState = 3;
    // Invalidate alone would leave the paint waiting in the queue; UpdateWindow carries it out
    // now, while PrintState is still 3.
    Invalidate();
    ::UpdateWindow(Handle);
    PrintState = 2;
    try {
        if (!PrintWindowImage(Handle, w, h, "澄岚智析 图表 %d年", ChartPixelIsWhite, false))
            MessageBoxA(Handle, "系统资源不足，打印失败。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    } catch (const std::exception&) {
        MessageBoxA(Handle, "准备打印时出现错误。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    // Reached after a failed print too, since the handler above does not return. This is the paint
    // that brings the screen picture back.
    Invalidate();
    ::UpdateWindow(Handle);
}
