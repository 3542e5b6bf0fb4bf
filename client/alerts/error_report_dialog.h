// The error report shown when the program met a fault it cannot recover
// from: where the report file lies, and that the program must close. It is
// an ownerless top-level window that stays on top and has no close box:
// only "关闭程序" ends it.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

class TGlobalErrRptDlg : public TForm {
public:
    explicit TGlobalErrRptDlg(TComponent* owner);

    int Init() { return 1; }
    // The report text (the report file's path) shown in the memo.
    void SetReportText(const char* text);
    void XPButton2Click(TObject* Sender);

    TLabel* Label1;
    TLabel* Label2;
    TMemo* Memo1;
    TLabel* Label3;
    TXPButton* XPButton1;  // "发送报告", never enabled
    TXPButton* XPButton2;  // "关闭程序"

protected:
    void CreateParams(TCreateParams& params) override;
};

// The dialog while it exists (created by the program entry after the main window).
extern TGlobalErrRptDlg* GlobalErrRptDlg;
