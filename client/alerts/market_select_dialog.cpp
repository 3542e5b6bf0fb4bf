/*
 * Lists the loaded markets and hands the chosen index back in the market member. The rows are
 * filled once, when the form's OnCreate runs, each carrying its market index as item data; the OK
 * handler reads that index rather than the row position. The caller should look at market only
 * after an mrOk result.
 */
#include "market_select_dialog.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "vcl/make_control.h"

#include <cstring>
#include <string>

const char* MarketKindText(uint8_t kind)
{
    // Indexed by kind; the bound below follows the array, so an added text widens the range by
    // itself.
    static const char* const kTexts[] = {"国内股票", "国内期货", "外汇",   "全球指数", "国外期货",
                                         "现货电子交易", "香港股票", "板块指数", "债券"};
    return kind < sizeof kTexts / sizeof kTexts[0] ? kTexts[kind] : "未知";
}

const char* MarketStateText(int8_t status)
{
    // The status is signed here, so a stored byte of 255 arrives as -1 and falls to the default.
    switch (status) {
    case 0: return "休眠";
    case 1: return "初始化";
    case 2: return "转码";
    default: return "未知";
    }
}

TMarketSelectDlg::TMarketSelectDlg(TComponent* owner) : TForm(owner)
{
    Caption = "市场选择";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 304;
    ClientHeight = 259;
    Font->Name = "宋体";
    Font->Size = 9;
    XPListView1 = MakeControl<TXPListView>(this, "XPListView1", 8, 8, 288, 206);
    XPListView1->ViewStyle = vsReport;
    XPListView1->GridLines = true;
    XPListView1->RowSelect = true;
    XPListView1->ReadOnly = true;
    XPListView1->ShowColumnHeaders = false;
    XPListView1->HideSelection = false;
    XPListView1->Font->Name = "宋体";
    XPListView1->Font->Size = 10;
    // The first column shows a row's Caption, the others its SubItems in the order FormCreate adds
    // them. The widths sum to 269 of the list's 288 pixels.
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"序号", 39}, {"名称", 118}, {"类型", 64}, {"状态", 48}};
    for (const auto& c : columns) {
        TListColumn* column = XPListView1->Columns->Add();
        column->Caption = c.caption;
        column->Width = c.width;
    }
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 140, 226, 75, 25, "确定");
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 221, 226, 75, 25, "取消");
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void TMarketSelectDlg::FormCreate(TObject*)
{
    XPListView1->Items->Clear();
    for (int i = 0; i < MarketCount; ++i) {
        const TMarketData* m = MarketTable[i];
        // Empty slots get no row, so row and market numbers can differ: with slot 1 empty, the
        // second row is market 2. Hence the index in Data.
        if (!m) continue;
        TListItem* row = XPListView1->Items->Add();
        row->Data = reinterpret_cast<void*>(intptr_t(i));
        row->Caption = std::to_string(i).c_str();
        row->SubItems->Add(AnsiString(m->info.name, strnlen(m->info.name, sizeof m->info.name)));
        row->SubItems->Add(MarketKindText(m->info.kind));
        row->SubItems->Add(MarketStateText(int8_t(m->status)));
    }
}

void TMarketSelectDlg::XPButton1Click(TObject*)
{
    TListItem* row = XPListView1->Selected;
    // Nothing selected: the dialog stays open and market keeps its value.
    if (!row) return;
    market = uint8_t(reinterpret_cast<intptr_t>(row->GetData()));
    ModalResult = mrOk;
}

void TMarketSelectDlg::XPButton2Click(TObject*) { ModalResult = mrCancel; }
