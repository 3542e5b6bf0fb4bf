/*
 * Edits the shared CycleOrder through a check list in which each row carries its period code along
 * with its text and tick. The constructor fills the rows from CycleOrder, the two move buttons
 * swap neighbouring rows through Exchange, and only the confirm button writes the rows back and
 * saves them. Until then the changes live in the list alone, so cancelling needs no undo.
 */
#include "cycle_order_dialog.h"

#include "foundation/display_settings.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdint>

namespace {
// Indexed by period code, so the position of a text here is its meaning and must not change.
const char* const kPeriodTexts[CYCLE_PERIOD_COUNT] = {"闪电图", "1分钟", "3分钟", "任意分", "5分钟",
                                                      "15分钟", "30分钟", "60分钟", "日线",   "周线",
                                                      "月线",   "季线",   "任意天", "120分钟", "240分钟"};

// The code itself is stored in the row's object slot as a pointer value. It must never be
// dereferenced, and code 0 is simply a null pointer.
TObject* CodeObject(int code) { return reinterpret_cast<TObject*>(intptr_t(code)); }
int ObjectCode(TObject* o) { return int(reinterpret_cast<intptr_t>(o)); }
}  // namespace

const char* CyclePeriodText(int code)
{
    return code >= 0 && code < CYCLE_PERIOD_COUNT ? kPeriodTexts[code] : nullptr;
}

TCycleOrder::TCycleOrder(TComponent* owner) : TForm(owner)
{
    Caption = "周期循环次序";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 345;
    ClientHeight = 252;
    Font->Name = "宋体";
    Font->Size = 9;
    Label1 = MakeControl<TLabel>(this, "Label1", 12, 10, 321, 30,
                                 "按下 F8 键后，周期将按以下次序（由上至下）循环。其中未勾选的周期将被跳过。");
    Label1->WordWrap = true;
    XPCheckListBox1 = MakeControl<TXPCheckListBox>(this, "XPCheckListBox1", 12, 46, 230, 196);
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 256, 46, 77, 25, "上移");
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 256, 80, 77, 25, "下移");
    XPButton3 = MakeControl<TXPButton>(this, "XPButton3", 256, 183, 77, 25, "确定");
    XPButton4 = MakeControl<TXPButton>(this, "XPButton4", 256, 217, 77, 25, "取消");
    XPButton3->Default = true;
    XPButton4->Cancel = true;
    // Cancel closes the dialog by itself. The confirm button gets no result here because its
    // handler may refuse.
    XPButton4->ModalResult = mrCancel;
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    XPButton3->OnClick = [this](TObject* s) { XPButton3Click(s); };

    for (int i = 0; i < CYCLE_PERIOD_COUNT; ++i) {
        const int code = CycleOrder.code[i];
        // A stored code without a text gets no row, so the list can be shorter than CycleOrder.
        if (!CyclePeriodText(code)) continue;
        const int index = XPCheckListBox1->Items->AddObject(CyclePeriodText(code), CodeObject(code));
        XPCheckListBox1->Checked(index, CycleOrder.visible[i]);
    }
}

// Swaps text, code and tick together; a row that lost its code would be stored as another period.
// Row a is saved first because it is overwritten first.
void TCycleOrder::Exchange(int a, int b)
{
    TStrings* items = XPCheckListBox1->Items;
    const AnsiString text = items->Strings(a);
    TObject* object = items->Objects(a);
    const bool ticked = XPCheckListBox1->Checked(a);
    const bool selected = XPCheckListBox1->Selected(a);
    items->Strings(a, items->Strings(b));
    items->Objects(a, items->Objects(b));
    XPCheckListBox1->Checked(a, XPCheckListBox1->Checked(b));
    items->Strings(b, text);
    items->Objects(b, object);
    XPCheckListBox1->Checked(b, ticked);
    // The selection moves with the item.
    if (selected) XPCheckListBox1->ItemIndex = b;
}

void TCycleOrder::XPButton1Click(TObject*)
{
    const int count = XPCheckListBox1->Items->Count;
    // Walking downwards moves a row one place only: row 3 goes to 2, already passed. The opposite
    // direction would meet it again and carry it to the top. A selected row 0 stays.
    for (int i = 1; i < count; ++i)
        if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i - 1)) Exchange(i, i - 1);
}

void TCycleOrder::XPButton2Click(TObject*)
{
    const int count = XPCheckListBox1->Items->Count;
    // Runs from the bottom for the same reason, starting at the last row that has one below it.
    for (int i = count - 2; i >= 0; --i)
        if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i + 1)) Exchange(i, i + 1);
}

void TCycleOrder::XPButton3Click(TObject*)
{
    const int count = XPCheckListBox1->Items->Count;
    int ticked = 0;
    for (int i = 0; i < count; ++i) ticked += XPCheckListBox1->Checked(i) ? 1 : 0;
    // Stepping needs at least two periods to alternate between. Refusing here leaves CycleOrder
    // untouched and the dialog open.
    if (ticked < 2) {
        MessageBoxA(GetHandle(), "请至少勾选 2 种周期，以实现周期的循环。  ", "错误",
                    MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // Unticked rows are stored too, so they keep their place in the order for the next time.
    for (int i = 0; i < count && i < CYCLE_PERIOD_COUNT; ++i) {
        CycleOrder.code[i] = uint8_t(ObjectCode(XPCheckListBox1->Items->Objects(i)));
        CycleOrder.visible[i] = XPCheckListBox1->Checked(i);
    }
    SaveCycleOrder();
    ModalResult = mrOk;
}
