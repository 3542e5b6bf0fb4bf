// The program's second start after a fault, as the crash handler makes it:
// "--crash-report <file>" shows the error report through the program entry
// (offscreen), looks at the window as a user would, tries to close it from
// its frame, then presses "关闭程序". What it saw goes, one "key=value" a
// line, to the file that CL_CRASH_PROBE_OUT names.
#include "alerts/error_report_dialog.h"
#include "app/program_entry.h"
#include "platform/testing.h"
#include "platform/windows/window.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TGlobalErrRptDlg* ShownReport()
{
    for (TCustomForm* form : Application->Forms())
        if (auto* d = dynamic_cast<TGlobalErrRptDlg*>(form); d && d->Visible && d->Modal()) return d;
    return nullptr;
}

void ClickCentre(TControl* c) { wintest::Click(c->GetHandle(), c->Width / 2, c->Height / 2); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--crash-report") != 0) return 2;
    wintest::UseOffscreenPlatform();
    std::string seen;
    int step = 0;
    TTimer timer(nullptr);
    timer.Interval = 10;
    timer.OnTimer = [&](TObject*) {
        TGlobalErrRptDlg* d = ShownReport();
        if (!d) return;  // the report is not up yet
        const HWND h = d->GetHandle();
        if (step == 0) {
            seen += "caption=" + std::string(d->Caption.c_str()) + "\n";
            seen += "memo=" + std::string(d->Memo1->Text.c_str()) + "\n";
            seen += "sysmenu=" + std::to_string((GetWindowLongA(h, GWL_STYLE) & WS_SYSMENU) != 0) + "\n";
            seen += "topmost=" + std::to_string((GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) + "\n";
            seen += "owner=" + std::to_string(GetWindow(h, GW_OWNER) != nullptr) + "\n";
            seen += "send=" + std::to_string(bool(d->XPButton1->Enabled)) + "\n";
            wintest::CloseByUser(h);
            ++step;
        } else {
            seen += "after_close=" + std::to_string(IsWindowVisible(h) != 0) + "\n";
            timer.Enabled = false;
            ClickCentre(d->XPButton2);
        }
    };
    const int rc = ShowCrashReport(argv[2]);
    seen += "closed=1\n";
    if (const char* out = std::getenv("CL_CRASH_PROBE_OUT")) {
        if (FILE* f = std::fopen(out, "wb")) {
            std::fwrite(seen.data(), 1, seen.size(), f);
            std::fclose(f);
        }
    }
    return rc;
}
