// The error report shown when the program met a fault it cannot recover
// from: where the report file lies, and that the program must close.
#pragma once
#include "platform/base/ansistring.h"

class TGlobalErrRptDlg {
public:
    int Init() { return 1; }
    void SetReportText(const char* text) { reportText = text ? text : ""; }
    const AnsiString& ReportText() const { return reportText; }
    // Shows the report modally; returns when the user closed it.
    void ShowModal();

private:
    AnsiString reportText;
};

// The dialog while it exists (created by the program entry after the main window).
extern TGlobalErrRptDlg* GlobalErrRptDlg;
