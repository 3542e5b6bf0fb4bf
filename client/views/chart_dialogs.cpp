/*
 * Builds the big-order dialog in code and runs it for one question. AskBigOrderThreshold fills the
 * controls from its arguments, shows the form modally and writes the arguments back only on OK, so
 * any other way of closing leaves the caller's values untouched.
 */
#include "chart_dialogs.h"

#include "draw_view.h"
#include "foundation/configure_mgr.h"
#include "vcl/make_control.h"

#include <algorithm>
#include <cstdlib>
#include <string>

TBigAmount::TBigAmount(TComponent* owner) : TForm(owner)
{
    Name = "BigAmount";
    Caption = "大单提取";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 280;
    ClientHeight = 138;
    Font->Name = "宋体";
    Font->Height = -12;
    Label2 = MakeControl<TLabel>(this, "Label2", 12, 14, 256, 14, "现手大于等于以下标准时才在明细中显示:");
    Label2->AutoSize = false;
    Label1 = MakeControl<TLabel>(this, "Label1", 12, 44, 60, 14, "大单标准:");
    Edit1 = MakeControl<TXPEdit>(this, "Edit1", 76, 40, 120, 21);
    Edit1->Text = "0";
    UpDown1 = MakeControl<TUpDown>(this, "UpDown1", 196, 40, 16, 21);
    UpDown1->Min = 0;
    UpDown1->Max = 32767;
    UpDown1->Position = 0;
    UpDown1->Associate = Edit1;
    XPCheckBox1 = MakeControl<TXPCheckBox>(this, "XPCheckBox1", 12, 74, 200, 18, "大单提取功能始终有效");
    XPCheckBox1->Checked = ConfigureMgr::Instance()->GetInt(3, "UI", "BVEnabled", 0) != 0;
    Button1 = MakeControl<TXPButton>(this, "Button1", 198, 104, 70, 24, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    ActiveControl = Edit1;
}

bool AskBigOrderThreshold(TDrawView* view, int32_t& threshold, bool& alwaysOn)
{
    TBigAmount dialog(view);
    dialog.UpDown1->Position = std::clamp(threshold, 0, 32767);
    dialog.Edit1->Text = AnsiString(std::to_string(std::clamp(threshold, 0, 32767)).c_str());
    // Replaces the state the constructor read from the configuration with the caller's own.
    dialog.XPCheckBox1->Checked = alwaysOn;
    if (dialog.ShowModal() != mrOk) return false;
    const long typed = std::strtol(dialog.Edit1->Text.c_str(), nullptr, 10);
    // The edit takes free typing, so its text is read again and held to the range: "40000" gives
    // 32767, "-5" gives 0, and text without a leading number gives 0.
    threshold = int32_t(std::clamp<long>(typed, dialog.UpDown1->Min, dialog.UpDown1->Max));
    alwaysOn = dialog.XPCheckBox1->Checked;
    return true;
}
