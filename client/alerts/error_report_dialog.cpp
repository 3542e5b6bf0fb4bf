#include "error_report_dialog.h"

#include "platform/windows/window.h"
#include "vcl/make_control.h"

TGlobalErrRptDlg* GlobalErrRptDlg = nullptr;

namespace {
// The report path as text on the form's face: no frame.
class TFlatMemo : public TMemo {
public:
    explicit TFlatMemo(TComponent* owner) : TMemo(owner) {}

protected:
    void CreateParams(TCreateParams& p) override
    {
        TMemo::CreateParams(p);
        p.Style &= ~WS_BORDER;
        p.ExStyle &= ~WS_EX_CLIENTEDGE;
    }
};
}  // namespace

TGlobalErrRptDlg::TGlobalErrRptDlg(TComponent* owner) : TForm(owner)
{
    Caption = "程序运行出现错误";
    BorderStyle = bsDialog;
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    ClientWidth = 511;
    ClientHeight = 183;
    Font->Name = "宋体";
    Font->Size = 9;
    Label1 = MakeControl<TLabel>(this, "Label1", 15, 14, 481, 14,
                                 "澄岚智析 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。");
    Label2 = MakeControl<TLabel>(this, "Label2", 15, 40, 481, 14, "我们已经生成了一个错误报告文件。该文件位于：");
    Memo1 = MakeControl<TFlatMemo>(this, "Memo1", 15, 60, 481, 33);
    Memo1->ReadOnly = true;
    Memo1->ParentColor = true;
    Label3 = MakeControl<TLabel>(this, "Label3", 15, 104, 481, 14,
                                 "您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。");
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 310, 142, 89, 27, "发送报告");
    XPButton1->Enabled = false;
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 407, 142, 89, 27, "关闭程序");
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    // Nothing but "关闭程序" closes the report (no close box; Alt+F4 and the
    // like are refused).
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = ModalResult == mrOk; };
}

void TGlobalErrRptDlg::CreateParams(TCreateParams& p)
{
    TForm::CreateParams(p);
    // A caption without the system menu: no border icons at all.
    p.Style &= ~WS_SYSMENU;
    p.ExStyle |= WS_EX_TOPMOST;
    // Its own top-level window, usable while the main window is not.
    p.WndParent = nullptr;
}

void TGlobalErrRptDlg::SetReportText(const char* text) { Memo1->Text = text ? text : ""; }

void TGlobalErrRptDlg::XPButton2Click(TObject*) { ModalResult = mrOk; }
