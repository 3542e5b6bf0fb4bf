/*
 * Builds the picker dialog, keeps its instrument list in step with the block tree, and leaves the
 * result in the chosen field for the caller to read after OK. A change in the tree refills the
 * list and runs the click handler for its first row, which copies that block member into chosen.
 * OK itself just ends the modal display. A choice can also come from outside: the functions at the
 * end write it into the published picker and run the same OK handler.
 */
#include "quotelists/commodity_picker.h"

#include "marketdata/blocks.h"
#include "marketdata/stock_lookup.h"
#include "foundation/modal_flags.h"
#include "quotelists/block_editors.h"
#include "quotelists/smart_kb.h"

#include <cstring>

TSelStockDlg* OpenStockPicker = nullptr;

namespace {

constexpr int kRowHeight = 16;
// Labels start at 4 and are 40 wide, so the first button begins at 44.
constexpr int kButtonsLeft = 44;

// The form owns the panel and the panel owns its label, so both go with the form and callers free
// nothing.
TPanel* MakeRow(TSelStockDlg* form, const char* name, int top, const char* label)
{
    auto* panel = new TPanel(form);
    panel->Name = name;
    panel->Parent = form;
    panel->BevelOuter = bvNone;
    panel->Caption = "";
    panel->SetBounds(0, top, 574, kRowHeight);
    auto* text = new TLabel(panel);
    text->Parent = panel;
    text->SetBounds(4, 1, 40, 14);  // up to where the buttons begin
    text->Caption = label;
    return panel;
}

TXPRadioButton* MakeRadio(TPanel* row, const char* name, int left, int width, const char* caption)
{
    auto* radio = new TXPRadioButton(row);
    radio->Name = name;
    radio->Parent = row;
    radio->SetBounds(left, 0, width, kRowHeight);
    radio->Caption = caption;
    return radio;
}

// Compares market and index and leaves the type out, since block members are matched by those two
// alone. A null block holds nothing, so the result of BlockOfNode can be passed in unchecked.
bool HoldsStock(const BLOCKINFO* block, const STKPTR& stock)
{
    if (!block) return false;
    for (uint16_t i = 0; i < block->memberCount; ++i)
        if (block->members[i].market == stock.market && block->members[i].index == stock.index) return true;
    return false;
}

}  // namespace

TSelStockDlg::TSelStockDlg(TComponent* owner, int blockId, int layout) : TForm(owner)
{
    Name = "SelStockDlg";
    Caption = "选择商品";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 574;
    ClientHeight = 426;

    XPTreeView1 = new TXPTreeView(this);
    XPTreeView1->Name = "XPTreeView1";
    XPTreeView1->Parent = this;
    XPTreeView1->SetBounds(9, 10, 143, 306);
    XPTreeView1->ReadOnly = true;
    XPTreeView1->RowSelect = true;
    XPTreeView1->HideSelection = false;

    ListBox1 = new TXPListBox(this);
    ListBox1->Name = "ListBox1";
    ListBox1->Parent = this;
    ListBox1->SetBounds(156, 10, 409, 306);
    ListBox1->Style = lbOwnerDrawFixed;  // drawn by the list itself
    ListBox1->ItemHeight = 18;
    ListBox1->Columns = 4;

    Panel1 = MakeRow(this, "Panel1", 326, "坐标:");
    RadioButton1 = MakeRadio(Panel1, "RadioButton1", kButtonsLeft, 90, "绝对坐标");
    RadioButton2 = MakeRadio(Panel1, "RadioButton2", kButtonsLeft + 100, 90, "相对坐标");
    Panel2 = MakeRow(this, "Panel2", 348, "数据项:");
    RadioButton3 = MakeRadio(Panel2, "RadioButton3", kButtonsLeft, 70, "开盘价");
    RadioButton4 = MakeRadio(Panel2, "RadioButton4", kButtonsLeft + 80, 70, "最高价");
    RadioButton5 = MakeRadio(Panel2, "RadioButton5", kButtonsLeft + 160, 70, "最低价");
    RadioButton6 = MakeRadio(Panel2, "RadioButton6", kButtonsLeft + 240, 70, "收盘价");
    Panel3 = MakeRow(this, "Panel3", 370, "类型:");
    RadioButton7 = MakeRadio(Panel3, "RadioButton7", kButtonsLeft, 120, "差价（D1 - D2）");
    RadioButton8 = MakeRadio(Panel3, "RadioButton8", kButtonsLeft + 130, 120, "比价（D1 / D2）");
    RadioButton9 = MakeRadio(Panel3, "RadioButton9", kButtonsLeft + 260, 100, "差价及比价");
    // Each row gets its default whatever the layout, so a caller that reads a hidden row still
    // finds one button checked.
    RadioButton2->Checked = true;
    RadioButton6->Checked = true;
    RadioButton7->Checked = true;

    Label4 = new TLabel(this);
    Label4->Name = "Label4";
    Label4->Parent = this;
    Label4->SetBounds(9, 398, 200, 14);
    Label4->Caption = "提示: 可以使用智能键盘";

    Button1 = new TXPButton(this);
    Button1->Name = "Button1";
    Button1->Parent = this;
    Button1->SetBounds(412, 393, 75, 24);
    Button1->Caption = "确定";
    Button1->Default = true;
    Button2 = new TXPButton(this);
    Button2->Name = "Button2";
    Button2->Parent = this;
    Button2->SetBounds(490, 393, 75, 24);
    Button2->Caption = "取消";
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    // A double click on the list shares the OK handler. The cancel button needs no handler because
    // its ModalResult closes the dialog.
    XPTreeView1->OnChange = Handler(this, &TSelStockDlg::XPTreeView1Change);
    ListBox1->OnClick = Handler(this, &TSelStockDlg::ListBox1Click);
    ListBox1->OnDblClick = Handler(this, &TSelStockDlg::Button1Click);
    Button1->OnClick = Handler(this, &TSelStockDlg::Button1Click);

    // The rows of the layout; the hint line goes below what is shown.
    int hintTop;
    // With rows at 326 and 16 high, layout 1 puts the hint at 326 + 16 + 14 = 356. Layout 2 moves
    // Panel2 up to 326 and Panel3 to 347, which gives 379. Layout 3 gives 340, and the default,
    // measured from the tree's bottom at 316, gives 330.
    switch (layout) {
    case 1:
        Panel2->Visible = false;
        Panel3->Visible = false;
        hintTop = Panel1->Top + Panel1->Height + 14;
        break;
    case 2:
        Panel1->Visible = false;
        Panel2->Top = Panel1->Top;
        Panel3->Top = Panel2->Top + Panel2->Height + 5;
        hintTop = Panel3->Top + Panel3->Height + 16;
        break;
    case 3:
        Panel1->Visible = false;
        Panel2->Visible = false;
        Panel3->Visible = false;
        hintTop = Panel1->Top + 14;
        break;
    default:
        Panel1->Visible = false;
        Panel2->Visible = false;
        Panel3->Visible = false;
        hintTop = XPTreeView1->Top + XPTreeView1->Height + 14;
        break;
    }
    Label4->Top = hintTop;
    Button1->Top = hintTop - 4;
    Button2->Top = hintTop - 4;
    // Height includes the caption and frame, so the 40 has to cover them as well as the bottom
    // margin. Layout 2 has its buttons at 375 and ends up 375 + 24 + 40 = 439 high.
    Height = Button1->Top + Button1->Height + 40;

    FillMarketTree(blockId);
}

// Clears chosen before filling, so it stays all zero when the block selected at the end is missing
// or empty. A negative blockId skips the search and leaves the selection as FillBlockTree left it.
void TSelStockDlg::FillMarketTree(int blockId)
{
    std::memset(static_cast<void*>(&chosen), 0, sizeof chosen);
    FillBlockTree(XPTreeView1);
    if (blockId >= 0) {
        TTreeNode* last = nullptr;
        // The loop runs to the end on purpose: when several nodes carry the same block id, the
        // last one is selected.
        for (int i = 0; i < XPTreeView1->Items->Count; ++i) {
            TTreeNode* node = XPTreeView1->Items->Item(i);
            if (const BLOCKINFO* block = BlockOfNode(node); block && block->blockId == blockId) last = node;
        }
        if (last) XPTreeView1->Selected = last;
    }
    XPTreeView1Change(XPTreeView1, XPTreeView1->Selected);
}

// Moves the tree to the first node whose block holds the instrument. Nothing happens when no block
// is selected, when the current block already holds it, or when no node does. Only the block is
// looked for; the list then starts at that block's first row.
void TSelStockDlg::SelectStock(const STKPTR& stock)
{
    const BLOCKINFO* current = BlockOfNode(XPTreeView1->Selected);
    if (!current || HoldsStock(current, stock)) return;
    for (int i = 0; i < XPTreeView1->Items->Count; ++i) {
        TTreeNode* node = XPTreeView1->Items->Item(i);
        if (!HoldsStock(BlockOfNode(node), stock)) continue;
        XPTreeView1->FullCollapse();
        XPTreeView1->Selected = node;
        // Callers run this before the dialog's windows exist, when the tree
        // reports no change: the list is filled here.
        XPTreeView1Change(XPTreeView1, node);
        return;
    }
}

// Ignores both arguments and reads the tree's current selection, which is why it can also be
// called directly.
void TSelStockDlg::XPTreeView1Change(TObject*, TTreeNode*)
{
    ListBox1->Clear();
    const BLOCKINFO* block = BlockOfNode(XPTreeView1->Selected);
    if (!block) return;
    for (uint16_t i = 0; i < block->memberCount; ++i) {
        const STKINFO* info = GetStockInfo(block->members[i].ToStkPtr());
        // An unknown instrument still gets an empty row, because ListBox1Click uses the row number
        // as the index into the block's members.
        ListBox1->Items->Add(info ? StockNameText(*info).c_str() : "");
    }
    if (block->memberCount == 0) return;
    ListBox1->ItemIndex = 0;
    // Run by hand so that chosen follows the first row without waiting for a click.
    ListBox1Click(ListBox1);
}

void TSelStockDlg::ListBox1Click(TObject*)
{
    const BLOCKINFO* block = BlockOfNode(XPTreeView1->Selected);
    int row = ListBox1->ItemIndex;
    // The row is -1 when nothing is selected; chosen then keeps its value.
    if (!block || row < 0 || row >= block->memberCount) return;
    const BLKSTKPTR& member = block->members[row];
    chosen = STKPTR(uint8_t(member.market), 0, member.index);  // the type is looked up again
}

void TSelStockDlg::Button1Click(TObject*) { ModalResult = mrOk; }

// The earlier pointer is saved and put back rather than set to null, so a picker opened on top of
// another gives the published place back to it.
TModalResult ShowPublishedPicker(TSelStockDlg* picker)
{
    TSelStockDlg* previous = OpenStockPicker;
    OpenStockPicker = picker;
    TModalResult r;
    {
        // The inner braces end the modal flag before the earlier picker is published again.
        ModalDialogScope modal;
        r = picker->ShowModal();
    }
    OpenStockPicker = previous;
    return r;
}

// The instrument is stored before the OK handler runs, since the caller reads chosen once
// ShowModal returns. The handler ignores its sender, so null will do.
bool GiveStockToPicker(const STKPTR& stock)
{
    if (!OpenStockPicker) return false;
    OpenStockPicker->chosen = stock;
    OpenStockPicker->Button1Click(nullptr);
    return true;
}

bool GiveWizardChoiceToPicker(const TSmartKB& wizard)
{
    // The item kind is tested first because resultAttr.stock is meaningful just for an instrument
    // choice.
    if (!wizard.chosen || wizard.itemKind != SKB_STOCK) return false;
    return GiveStockToPicker(wizard.resultAttr.stock);
}
