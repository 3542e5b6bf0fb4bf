#include "autoorders/stop_order_dialog.h"
#include "foundation/save_notice.h"

#include "autoorders/condition_order_dialog.h"
#include "foundation/packed_time.h"
#include "foundation/stkinfo.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/listview.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "trading/price_text.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/rich_links.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

TSetStopOrderDlg* OpenStopOrderDialog = nullptr;

namespace {

constexpr char kHelpKey[] = "StopOrderHelpURL";
constexpr char kHelpBuiltIn[] = "https://www.chenglan.example/help/stoporder.html";
constexpr int kSpinWidth = 16;
// Focuses the editor just placed over a cell, once the list has had the
// press that opened it (the list takes the focus as the press ends).
constexpr UINT kFocusEditor = WM_USER + 1507;

// The volume spin's top: 0 when the entries cover more than the position,
// at most what a spin holds.
int SpinMaximum(int64_t lots) { return int(std::clamp<int64_t>(lots, 0, INT32_MAX)); }

// The list header's own procedure, under the flat painting.
WNDPROC HeaderPreviousProc = nullptr;

LRESULT StopDlgHeaderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT painted = 0;
    if (TXPListView::HandleHeaderPaint(hwnd, msg, wParam, &painted)) return painted;
    return HeaderPreviousProc ? CallWindowProcA(HeaderPreviousProc, hwnd, msg, wParam, lParam)
                              : DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* WarningText(int code)
{
    switch (code) {
    case 1: return "止损价必须低于该商品的最新价，请重新设置。  ";
    case 2: return "止损价必须高于该商品的最新价，请重新设置。  ";
    case 3: return "止盈价必须高于该商品的最新价，请重新设置。  ";
    case 4: return "止盈价必须低于该商品的最新价，请重新设置。  ";
    case 5: return "最新价为 0 时，浮动止损无效。  ";
    case 6: return "转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  ";
    case 8: return "订立成交，已自动添加止损止盈设置。  ";
    default: return nullptr;
    }
}

bool SamePosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b)
{
    return a.stock.market == b.stock.market && a.stock.index == b.stock.index && a.direction == b.direction &&
           a.hedge == b.hedge;
}

}  // namespace

TSetStopOrderDlg::TSetStopOrderDlg(TComponent* owner) : TForm(owner)
{
    Name = "SetStopOrderDlg";
    Caption = "止损止盈设置";
    BorderStyle = bsDialog;
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    ClientWidth = 434;
    ClientHeight = 373;

    Label1 = MakeControl<TLabel>(this, "Label1", 12, 10, 410, 16, "");
    Label12 = MakeControl<TLabel>(this, "Label12", 12, 30, 410, 16, "修改结束之前，该商品的止损止盈功能已暂停。");
    Label12->Font->Color = clRed;
    XPListView1 = MakeControl<TXPListView>(this, "XPListView1", 12, 52, 410, 150);
    XPListView1->ViewStyle = vsReport;
    XPListView1->RowSelect = true;
    XPListView1->MultiSelect = true;
    XPListView1->ReadOnly = true;
    XPListView1->HideSelection = false;
    ImageList1 = new TImageList(this);
    ImageList1->Width = 1;
    ImageList1->Height = 20;
    XPListView1->SmallImages = ImageList1;
    const std::pair<const char*, int> columns[] = {{"设置时间", 108}, {"数量", 50},     {"止损价", 60},
                                                   {"浮动止损", 60}, {"止盈价", 60}, {"有效期", 50}};
    for (const auto& [caption, width] : columns) {
        TListColumn* c = XPListView1->Columns->Add();
        c->Caption = caption;
        c->Width = width;
    }
    XPListView1->OnMouseDown = Handler(this, &TSetStopOrderDlg::XPListView1MouseDown);

    Label13 = MakeControl<TLabel>(this, "Label13", 12, 212, 64, 16, "单位数量:");
    XPRadioButton1 = MakeControl<TXPRadioButton>(this, "XPRadioButton1", 80, 210, 56, 20, "自动");
    XPRadioButton2 = MakeControl<TXPRadioButton>(this, "XPRadioButton2", 140, 210, 56, 20, "1 手");
    XPRadioButton3 = MakeControl<TXPRadioButton>(this, "XPRadioButton3", 200, 210, 84, 20, "默认手数");
    XPRadioButton1->Checked = true;
    for (TXPRadioButton* r : {XPRadioButton1, XPRadioButton2, XPRadioButton3})
        r->OnClick = Handler(this, &TSetStopOrderDlg::XPRadioButton1Click);

    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 188, 338, 75, 25, "全部删除");
    XPButton1->OnClick = Handler(this, &TSetStopOrderDlg::XPButton1Click);
    XPButton4 = MakeControl<TXPButton>(this, "XPButton4", 268, 338, 75, 25, "保存");
    XPButton4->Default = true;
    XPButton4->ModalResult = mrOk;
    XPButton4->OnClick = Handler(this, &TSetStopOrderDlg::XPButton4Click);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 348, 338, 75, 25, "取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;

    Label8 = MakeControl<TLabel>(this, "Label8", 12, 236, 410, 28,
                                 "说明: 1. 直接点击“数量”、“止损价”、“浮动止损”、“止盈价”及          “有效期”进行修改。"
                                 "如不填价格则表示不使用该功能；");
    Label6 = MakeControl<TLabel>(this, "Label6", 12, 264, 410, 28,
                                 "      2. “止损止盈”由本软件在用户本机实现，如遇网络断线或软件被           "
                                 "关闭则失效；开盘前请确认止损设置，以免跳空开盘导致损失；");
    Label5 = MakeControl<TLabel>(this, "Label5", 12, 292, 410, 14, "      3. “止损止盈”不保证能以指定价成交；");
    Label14 = MakeControl<TLabel>(this, "Label14", 12, 306, 410, 14,
                                  "      4. 在“参数设置”界面中可设置该商品的“自动止损止盈”。");
    for (TLabel* l : {Label8, Label6}) l->WordWrap = true;
    Label10 = MakeControl<TLabel>(this, "Label10", 12, 343, 110, 16, "使用此功能前，请先");
    Label9 = MakeControl<TLabel>(this, "Label9", 124, 343, 60, 16, "查看帮助");
    Label9->Font->Color = clBlue;
    Label9->Font->Style = TFontStyles() << fsUnderline;
    Label9->Cursor = crHandPoint;
    Label9->OnClick = Handler(this, &TSetStopOrderDlg::Label9Click);

    // The cell editors, over the list, hidden until a cell is clicked.
    XPEdit1 = MakeControl<TXPEdit>(this, "XPEdit1", 0, 0, 40, 20);
    XPEdit1->Text = "1";
    XPUpDown4 = MakeControl<TXPUpDown>(this, "XPUpDown4", 0, 0, kSpinWidth, 20);
    XPUpDown4->Min = 0;
    XPUpDown4->Max = 32767;
    XPUpDown4->Associate = XPEdit1;
    XPUpDown4->Position = 1;
    XPPriceEdit1 = MakeControl<TXPPriceEdit>(this, "XPPriceEdit1", 0, 0, 44, 20);
    XPUpDown1 = MakeControl<TXPUpDown>(this, "XPUpDown1", 0, 0, kSpinWidth, 20);
    XPPriceEdit2 = MakeControl<TXPPriceEdit>(this, "XPPriceEdit2", 0, 0, 44, 20);
    XPUpDown2 = MakeControl<TXPUpDown>(this, "XPUpDown2", 0, 0, kSpinWidth, 20);
    XPPriceEdit3 = MakeControl<TXPPriceEdit>(this, "XPPriceEdit3", 0, 0, 44, 20);
    XPUpDown3 = MakeControl<TXPUpDown>(this, "XPUpDown3", 0, 0, kSpinWidth, 20);
    XPComboBox1 = MakeControl<TXPComboBox>(this, "XPComboBox1", 0, 0, 50, 20);
    XPComboBox1->Style = csDropDownList;
    XPComboBox1->Items->Add("永久");
    XPComboBox1->Items->Add("当日");
    for (TXPUpDown* spin : {XPUpDown1, XPUpDown2, XPUpDown3}) {
        spin->Min = -1;
        spin->Max = 1;
        spin->Position = 0;
        spin->Wrap = false;
        spin->OnClick = [this, spin](TObject* s, TUDBtnType b) {
            bool allow = true;
            const int direction = b == btNext ? 1 : -1;
            if (spin == XPUpDown2) XPUpDown2ChangingEx(s, allow, spin->Position, direction);
            else XPUpDown1ChangingEx(s, allow, spin->Position, direction);
            if (!allow) spin->Position = 0;
        };
    }
    for (TWinControl* editor : std::initializer_list<TWinControl*>{XPEdit1, XPPriceEdit1, XPPriceEdit2,
                                                                    XPPriceEdit3, XPComboBox1})
        editor->OnExit = Handler(this, &TSetStopOrderDlg::XPEdit1Exit);
    HideEditors();
    OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        if (WheelStep(delta)) handled = true;
    };

    XPComboBox1->ItemIndex = TradeSettings.StopExpiredDefault == 0 ? 0 : 1;
    FormCreate();
}

TSetStopOrderDlg::~TSetStopOrderDlg()
{
    // The focus leaves the editors as the windows go: nothing commits then.
    for (TWinControl* e : std::initializer_list<TWinControl*>{XPEdit1, XPPriceEdit1, XPPriceEdit2, XPPriceEdit3,
                                                               XPComboBox1})
        e->OnExit = nullptr;
    if (OpenStopOrderDialog == this) OpenStopOrderDialog = nullptr;
    // Without a successful save the copy still holds its one reference.
    if (workingList && workingList->refCount == 1) workingList->Release();
    delete workingList;
}

void TSetStopOrderDlg::FormCreate()
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(XPListView1->Handle, LVM_GETHEADER, 0, 0));
    if (!header) return;
    const LONG_PTR previous =
        SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StopDlgHeaderWndProc));
    if (reinterpret_cast<WNDPROC>(previous) != &StopDlgHeaderWndProc)
        HeaderPreviousProc = reinterpret_cast<WNDPROC>(previous);
}

void TSetStopOrderDlg::WndProc(TMessage& message)
{
    if (message.Msg == kFocusEditor) {
        for (TWinControl* e : std::initializer_list<TWinControl*>{XPEdit1, XPPriceEdit1, XPPriceEdit2, XPPriceEdit3,
                                                                   XPComboBox1})
            if (reinterpret_cast<LPARAM>(e) == message.LParam && e->Visible && e->CanFocus()) e->SetFocus();
        return;
    }
    if (message.Msg == WM_STOPDLG_WARNING)
        if (const char* text = WarningText(int(message.LParam)))
            MessageBoxA(Handle, text, "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    TForm::WndProc(message);
}

int32_t TSetStopOrderDlg::PositionTotal() const
{
    if (!editedPosition || !Positions) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        const InvestorPosition_Lite& p = static_cast<const EArray<InvestorPosition_Lite>&>(*Positions).GetItems()[i];
        if (p.volume > 0 && SamePosition(p, *editedPosition)) total += p.volume;
    }
    return total;
}

double TSetStopOrderDlg::LastPrice() const
{
    return editedPosition ? StockLastPrice(HandleOf(editedPosition->stock)) : 0;
}

bool TSetStopOrderDlg::IsLong() const { return editedPosition && editedPosition->direction == '2'; }

std::string TSetStopOrderDlg::PriceText(double value) const
{
    int decimals = 2;
    if (editedPosition)
        if (const STKINFO* info = GetStockInfo(HandleOf(editedPosition->stock)))
            decimals = int(PriceDecimals(info->priceDivisor));
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void TSetStopOrderDlg::SetPosition(InvestorPosition_Lite* position)
{
    editedPosition = position;
    if (workingList && workingList->refCount == 1) workingList->Release();
    delete workingList;
    workingList = new StopOrderPointer(position ? position->stops : nullptr);
    if (position) {
        const std::string code(position->code, strnlen(position->code, sizeof position->code));
        char title[160];
        std::snprintf(title, sizeof title, "为 %s （%s,%s）设置止损止盈。", code.c_str(),
                      position->direction == '2' ? "买入" : "卖出", HedgeFlagName(position->hedge));
        Label1->Caption = title;
    }
    XPRadioButton1->Checked = true;
    XPRadioButton1Click(XPRadioButton1);
}

void TSetStopOrderDlg::XPRadioButton1Click(TObject* sender)
{
    if (!workingList) return;
    const int32_t total = PositionTotal();
    if (sender) workingList->RemoveEmpty(-1);
    // Entries beyond the position (a list not yet cut to it) leave nothing uncovered.
    int32_t uncovered = int32_t(std::max<int64_t>(0, total - workingList->GetTotalVolume()));
    if (defaultLots == 0) defaultLots = uncovered;
    const STKPTR stock = editedPosition ? HandleOf(editedPosition->stock) : STKPTR::None();
    const int32_t dayOnly = TradeSettings.StopExpiredDefault != 0 ? 1 : 0;
    while (uncovered > 0) {
        int32_t lots = XPRadioButton2->Checked ? 1 : XPRadioButton3->Checked ? defaultLots : uncovered;
        // A default below one lot splits nothing: the whole rest is one entry.
        if (lots < 1) lots = uncovered;
        lots = std::min(lots, uncovered);
        if (!workingList->AddStop(stock, lots, 0, 0, 0, 0, dayOnly)) break;
        uncovered -= lots;
    }
    FillRows();
}

void TSetStopOrderDlg::FillRows()
{
    XPListView1->Items->BeginUpdate();
    XPListView1->Items->Clear();
    for (size_t i = 0; workingList && i < workingList->entries.size(); ++i) {
        const StopOrder& e = workingList->entries[i];
        TListItem* item = XPListView1->Items->Add();
        const CTime32 at = CTime32::FromValue(e.SetTime);
        char text[64];
        std::snprintf(text, sizeof text, "%u-%02u-%02u %02u:%02u", at.Year(), at.Month(), at.Day(), at.Hour(),
                      at.Minute());
        item->Caption = text;
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        std::snprintf(text, sizeof text, "%i", e.Volume);
        item->SubItems->Add(text);
        const bool stop = PriceSet(e.StopPrice);
        item->SubItems->Add(stop ? PriceText(e.StopPrice) : std::string());
        item->SubItems->Add(stop && PriceSet(e.FloatStop) ? PriceText(e.FloatStop) : std::string());
        item->SubItems->Add(PriceSet(e.ProfitPrice) ? PriceText(e.ProfitPrice) : std::string());
        item->SubItems->Add(e.ValidDate != 0 ? "当日" : "永久");
    }
    XPListView1->Items->EndUpdate();
}

void TSetStopOrderDlg::HideEditors()
{
    for (TControl* c : std::initializer_list<TControl*>{XPEdit1, XPPriceEdit1, XPPriceEdit2, XPPriceEdit3,
                                                        XPComboBox1, XPUpDown4, XPUpDown1, XPUpDown2, XPUpDown3})
        c->Visible = false;
}

void TSetStopOrderDlg::CloseEditors()
{
    const std::initializer_list<TWinControl*> editors{XPEdit1, XPPriceEdit1, XPPriceEdit2, XPPriceEdit3,
                                                      XPComboBox1};
    for (TWinControl* e : editors) e->OnExit = nullptr;
    if (XPListView1->CanFocus()) XPListView1->SetFocus();
    HideEditors();
    for (TWinControl* e : editors) e->OnExit = Handler(this, &TSetStopOrderDlg::XPEdit1Exit);
}

StopOrder* TSetStopOrderDlg::SelectedEntry(int* row)
{
    TListItem* item = XPListView1->GetSelected();
    if (!item || !workingList) return nullptr;
    const intptr_t at = reinterpret_cast<intptr_t>(item->Data.Get());
    if (row) *row = int(at);
    // After a refused save the rows may outnumber the entries.
    if (at < 0 || size_t(at) >= workingList->entries.size()) return nullptr;
    return &workingList->entries[size_t(at)];
}

void TSetStopOrderDlg::ClampVolumeSpin()
{
    int row = -1;
    const StopOrder* e = SelectedEntry(&row);
    if (!e) return;
    const int32_t own = IsLiveStop(*e) ? e->Volume : 0;
    XPUpDown4->Max = SpinMaximum(own + int64_t(PositionTotal()) - workingList->GetActiveVolume());
}

void TSetStopOrderDlg::XPListView1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    HideEditors();
    TListItem* item = XPListView1->GetItemAt(x, y);
    if (!item || button != mbLeft || !workingList) return;
    const intptr_t at = reinterpret_cast<intptr_t>(item->Data.Get());
    if (at < 0 || size_t(at) >= workingList->entries.size()) return;
    HWND header = reinterpret_cast<HWND>(SendMessageA(XPListView1->Handle, LVM_GETHEADER, 0, 0));
    if (!header) return;
    int column = 0;
    RECT cell{};
    for (int c = 1; c <= 5 && !column; ++c) {
        RECT r{};
        if (SendMessageA(header, HDM_GETITEMRECT, WPARAM(c), reinterpret_cast<LPARAM>(&r)) && x >= r.left &&
            x < r.right) {
            column = c;
            cell = r;
        }
    }
    if (!column) return;
    XPListView1->Selected = item;
    const TRect rowRect = item->DisplayRect(drBounds);
    const TPoint topLeft = ScreenToClient(XPListView1->ClientToScreen(TPoint(cell.left, rowRect.top)));
    const int width = cell.right - cell.left, height = rowRect.bottom - rowRect.top;
    auto place = [&](TWinControl* editor, TControl* spin) {
        editor->SetBounds(topLeft.x, topLeft.y, spin ? width - kSpinWidth : width, height);
        if (spin) {
            spin->SetBounds(topLeft.x + width - kSpinWidth, topLeft.y, kSpinWidth, height);
            spin->Visible = true;
            spin->BringToFront();
        }
        editor->Visible = true;
        editor->BringToFront();
        PostMessageA(Handle, kFocusEditor, 0, reinterpret_cast<LPARAM>(editor));
    };
    const std::string text = item->SubItems->Strings(column - 1);
    switch (column) {
    case 1: {
        XPEdit1->Text = text;
        XPEdit1->Tag = item->GetIndex();
        const StopOrder& e = workingList->entries[size_t(at)];
        XPUpDown4->Max = SpinMaximum((IsLiveStop(e) ? e.Volume : 0) + int64_t(PositionTotal()) -
                                     workingList->GetActiveVolume());
        XPUpDown4->Position = std::atoi(text.c_str());
        place(XPEdit1, XPUpDown4);
        break;
    }
    case 2: XPPriceEdit1->Text = text; place(XPPriceEdit1, XPUpDown1); break;
    case 3: XPPriceEdit2->Text = text; place(XPPriceEdit2, XPUpDown2); break;
    case 4: XPPriceEdit3->Text = text; place(XPPriceEdit3, XPUpDown3); break;
    default:
        XPComboBox1->ItemIndex = text == "当日" ? 1 : 0;
        place(XPComboBox1, nullptr);
        break;
    }
}

void TSetStopOrderDlg::Warn(int code)
{
    PostMessageA(Handle, WM_STOPDLG_WARNING, 0, LPARAM(code));
}

void TSetStopOrderDlg::XPEdit1Exit(TObject* sender)
{
    int row = -1;
    StopOrder* e = SelectedEntry(&row);
    TListItem* item = XPListView1->GetSelected();
    if (!e || !item) {
        HideEditors();
        return;
    }
    auto setCell = [item](int column, const std::string& text) {
        while (item->SubItems->GetCount() < column) item->SubItems->Add("");
        item->SubItems->Put(column - 1, text);
    };
    const double last = LastPrice();
    const bool isLong = IsLong();
    if (sender == XPEdit1) {
        const std::string text = XPEdit1->Text;
        const int32_t volume = std::atoi(text.c_str());
        e->Volume = volume;
        setCell(1, text);
        workingList->RemoveEmpty(volume > 0 ? row : -1);
        XPRadioButton1Click(nullptr);
        XPEdit1->Visible = false;
        XPUpDown4->Visible = false;
        return;
    }
    if (sender == XPPriceEdit1 || sender == XPPriceEdit3) {
        const bool stop = sender == XPPriceEdit1;
        TXPPriceEdit* field = stop ? XPPriceEdit1 : XPPriceEdit3;
        const std::string text = field->Text;
        const double v = std::atof(text.c_str());
        // A stop must lie on the losing side of the market, a take-profit
        // on the winning side.
        const bool wrong = PriceSet(v) && last != 0 &&
                           (stop ? (isLong ? v >= last : v <= last) : (isLong ? v <= last : v >= last));
        double& price = stop ? e->StopPrice : e->ProfitPrice;
        if (wrong) {
            Warn(stop ? (isLong ? 1 : 2) : (isLong ? 3 : 4));
            price = 0;
            setCell(stop ? 2 : 4, "");
        } else {
            price = v;
            setCell(stop ? 2 : 4, text);
        }
        field->Visible = false;
        (stop ? XPUpDown1 : XPUpDown3)->Visible = false;
        return;
    }
    if (sender == XPPriceEdit2) {
        const std::string text = XPPriceEdit2->Text;
        const double v = std::atof(text.c_str());
        if (PriceSet(v) && last != 0) e->FloatBase = last;
        if (PriceSet(v) && last == 0) {
            Warn(5);
            e->FloatStop = 0;
            setCell(3, "");
        } else {
            e->FloatStop = v;
            setCell(3, text);
        }
        XPPriceEdit2->Visible = false;
        XPUpDown2->Visible = false;
        return;
    }
    if (sender == XPComboBox1) {
        const bool day = XPComboBox1->ItemIndex == 1;
        e->ValidDate = day ? CurrentTradeDate() : 0;
        setCell(5, day ? "当日" : "永久");
        XPComboBox1->Visible = false;
    }
}

void TSetStopOrderDlg::StepPrice(TXPPriceEdit* field, int direction, bool fromLast)
{
    // Without the contract's tick (not in the table) there is no step.
    if (!(tick > 0)) return;
    double v = std::atof(std::string(field->Text).c_str());
    if (fromLast && v < 0.01) {
        const double last = LastPrice();
        v = last != 0 ? (direction > 0 ? last - tick : last + tick) : 0;
    }
    v = std::trunc((direction > 0 ? v + tick : v - tick) / tick + 0.000001) * tick;
    field->Text = PriceText(v + 0.00001);
    if (field->CanFocus()) field->SetFocus();
}

void TSetStopOrderDlg::XPUpDown1ChangingEx(TObject* sender, bool& allowChange, int, int direction)
{
    allowChange = false;
    StepPrice(sender == XPUpDown3 ? XPPriceEdit3 : XPPriceEdit1, direction, true);
}

void TSetStopOrderDlg::XPUpDown2ChangingEx(TObject*, bool& allowChange, int, int direction)
{
    allowChange = false;
    StepPrice(XPPriceEdit2, direction, false);
}

bool TSetStopOrderDlg::WheelStep(int delta)
{
    const HWND focus = GetFocus();
    if (!focus) return false;
    auto holds = [focus](TWinControl* a, TWinControl* b) {
        return (a->HandleAllocated() && a->Handle == focus) || (b->HandleAllocated() && b->Handle == focus);
    };
    const int direction = delta > 0 ? 1 : -1;
    bool allow = true;
    if (holds(XPPriceEdit1, XPUpDown1)) XPUpDown1ChangingEx(XPUpDown1, allow, 0, direction);
    else if (holds(XPPriceEdit3, XPUpDown3)) XPUpDown1ChangingEx(XPUpDown3, allow, 0, direction);
    else if (holds(XPPriceEdit2, XPUpDown2)) XPUpDown2ChangingEx(XPUpDown2, allow, 0, direction);
    else return false;
    return true;
}

void TSetStopOrderDlg::XPButton4Click(TObject*)
{
    if (!workingList || !editedPosition) {
        ModalResult = mrNone;
        return;
    }
    // Enter presses 保存 with a cell editor still open: what it holds is
    // committed as leaving it would, and no later exit reaches the list.
    for (TWinControl* e : std::initializer_list<TWinControl*>{XPEdit1, XPPriceEdit1, XPPriceEdit2, XPPriceEdit3,
                                                              XPComboBox1})
        if (e->Visible) XPEdit1Exit(e);
    CloseEditors();
    // A floating stop trails a stop price; alone it would be dropped.
    for (const StopOrder& e : workingList->entries)
        if (e.Volume > 0 && PriceSet(e.FloatStop) && !PriceSet(e.StopPrice)) {
            MessageBoxA(Handle, "浮动止损必须与止损配合使用，请填写止损数值。  ", "警告",
                        MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ModalResult = mrNone;
            return;
        }
    workingList->RemoveEmpty(-1);
    const double last = LastPrice();
    const bool isLong = IsLong();
    bool wrong = false;
    if (last != 0)
        for (StopOrder& e : workingList->entries) {
            const bool stop = PriceSet(e.StopPrice), profit = PriceSet(e.ProfitPrice);
            if (isLong ? (stop && e.StopPrice >= last) || (profit && e.ProfitPrice <= last)
                       : (stop && e.StopPrice <= last) || (profit && e.ProfitPrice >= last))
                wrong = true;
            if (PriceSet(e.FloatStop)) {
                if (stop) e.FloatBase = last;
                else e.FloatStop = 0;
            }
        }
    if (wrong) {
        MessageBoxA(Handle,
                    isLong ? "止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  "
                           : "止损止盈设置有误：\n\n止损价必须高于该商品的最新价，止盈价必须低于该商品的最新价。  ",
                    "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        ModalResult = mrNone;
        // The rows follow the list again, so each row has its entry.
        CloseEditors();
        XPRadioButton1Click(nullptr);
        return;
    }
    StopOrderPointer* holder = EnsurePositionStops(*editedPosition);
    if (!holder) {
        ModalResult = mrNone;
        return;
    }
    // What is in force and on disk, and what was entered: a list that
    // could not be saved puts the old one back in force and keeps the
    // dialog open with the entries (the user was told).
    const StopOrderPointer inForce(holder), entered(workingList);
    holder->Assign(workingList);
    workingList->Release();
    WriteAccountTradeLog(3009, "1|");
    SortPositionStops(*editedPosition);
    FitPositionStops(*editedPosition);
    SaveAction action;
    // A position whose code names no file has nothing to keep on disk.
    if (SavePositionStops(editedPosition, true) && !PositionStopFile(*editedPosition).empty()) {
        holder->Assign(&inForce);
        workingList->refCount = 1;
        workingList->Assign(&entered);
        ModalResult = mrNone;
        CloseEditors();
        XPRadioButton1Click(nullptr);
        return;
    }
    ModalResult = mrOk;
}

void TSetStopOrderDlg::XPButton1Click(TObject*)
{
    if (MessageBoxA(Handle, "删除所有的止损止盈设置？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    if (!workingList) return;
    CloseEditors();
    workingList->Release();
    workingList->refCount = 1;
    XPRadioButton1Click(nullptr);
}

void TSetStopOrderDlg::Label9Click(TObject*)
{
    OpenWebAddress(Handle, AutoOrderHelpAddress(kHelpKey, kHelpBuiltIn).c_str());
}

bool TSetStopOrderDlg::SyncWithPosition(InvestorPosition_Lite* position, const StopOrder* autoEntry)
{
    if (!position || !editedPosition || !SamePosition(*position, *editedPosition)) return false;
    if (!workingList) return true;
    const STKPTR stock = HandleOf(position->stock);
    const char direction = position->direction, hedge = position->hedge;
    if (workingList->FitToPosition(stock, direction, hedge)) {
        if (workingList->entries.empty()) {
            PostMessageA(Handle, WM_CLOSE, 0, 0);
        } else {
            CloseEditors();
            XPRadioButton1Click(this);
            Warn(6);
        }
        return true;
    }
    const int32_t total = PositionTotal();
    if (total <= 0) {
        PostMessageA(Handle, WM_CLOSE, 0, 0);
    } else if (workingList->GetTotalVolume() > total) {
        CloseEditors();
        XPRadioButton1Click(this);
    } else if (autoEntry && autoEntry->Volume > 0) {
        workingList->AddStop(stock, autoEntry->Volume, autoEntry->StopPrice, autoEntry->FloatStop,
                             autoEntry->ProfitPrice, autoEntry->FloatBase, autoEntry->ValidDate);
        workingList->Sort(direction);
        workingList->FitToPosition(stock, direction, hedge);
        CloseEditors();
        XPRadioButton1Click(this);
        Warn(8);
    } else if (XPEdit1->Visible && SelectedEntry()) {
        ClampVolumeSpin();
        const int limit = XPUpDown4->Max;
        if (std::atoi(std::string(XPEdit1->Text).c_str()) > limit) {
            XPEdit1->Text = std::to_string(limit);
            XPUpDown4->Position = limit;
        }
    }
    return true;
}
