#include "error_report_dialog.h"

#include "platform/windows/msgbox.h"

TGlobalErrRptDlg* GlobalErrRptDlg = nullptr;

void TGlobalErrRptDlg::ShowModal()
{
    AnsiString text = "澄岚智析 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。\n\n"
                      "我们已经生成了一个错误报告文件。该文件位于：\n";
    text += reportText;
    text += "\n\n您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。";
    MessageBoxA(nullptr, text.c_str(), "程序运行出现错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}
