/*
 * Builds a fixed-size progress dialog whose bar runs to 1000; the code driving the run calls Reset
 * first, then SetPosition.
 */
#include "progress_form.h"

#include "vcl/make_control.h"

TVMProgressForm::TVMProgressForm(TComponent* owner) : TForm(owner)
{
    Name = "VMProgressForm";
    Caption = "当前进度";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{};
    Position = poOwnerFormCenter;
    FormStyle = fsStayOnTop;
    ClientWidth = 412;
    ClientHeight = 75;
    Font->Name = "宋体";
    Font->Size = 9;
    ProgressBar1 = MakeControl<TProgressBar>(this, "ProgressBar1", 12, 14, 388, 18);
    ProgressBar1->Max = 1000;
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 168, 42, 75, 25, "取消");
    // Makes the Escape key act as a click on this button.
    XPButton1->Cancel = true;
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
}

void TVMProgressForm::Reset()
{
    completed = false;
    ProgressBar1->Position = 0;
    Repaint();
}

void TVMProgressForm::SetPosition(int position)
{
    ProgressBar1->Position = position;
    // A later, lower position does not clear the flag; only Reset does.
    if (ProgressBar1->Position == ProgressBar1->Max) completed = true;
}

void TVMProgressForm::XPButton1Click(TObject*) { Close(); }
