/*
 * Connects lower modules to the indicator library and the main window's page by handing them
 * functions to call. One finds an indicator by name and the other finds the window waiting for a
 * ranking reply, so those modules need not know the main window.
 */
#include "login_seams.h"

#include "mframe.h"

#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "network/info_replies.h"
#include "options/option_lookup.h"
#include "platform/base/gbk.h"
#include "platform/windows/window.h"
#include "quotelists/report.h"
#include "views/indicator_lookup.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_records.h"

#include <cstring>

namespace {

// Returns the low two bits of the indicator's flags, 0 to 3, or -1 for an empty or unknown name.
// The first match in group order wins.
int LibraryPlacement(const char* name)
{
    if (!name || !*name) return -1;
    std::string_view wanted(name, strnlen(name, VMINDEX_NAME_SIZE));
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    for (CVmIndexGroup* g = library->GetFirstGroup(); g; g = g->next)
        for (CVmIndex* ix = g->firstIndex; ix; ix = ix->next)
            if (GbkEqualNoCase(std::string_view(ix->name, strnlen(ix->name, sizeof ix->name)), wanted))
                return int(ix->flags & 3);
    return -1;
}

// The views of the open page from the last to the first: the one whose
// request tag is the ranking reply's tag, of the kind asked (0: any).
HWND FindRankingView(intptr_t tag, int viewKind)
{
    TMultiViewMain* page = MFrame ? MFrame->PageWindow : nullptr;
    if (!page) return nullptr;
    EArray<TMultiViewChild*>& views = page->subWindows;
    for (int32_t i = views.GetCount() - 1; i >= 0; --i) {
        TMultiViewChild* v = views.GetItems()[i];
        // The tag is checked before the kind, and empty slots are skipped.
        if (!v || intptr_t(v->requestTag) != tag) continue;
        if (viewKind != 0 && v->attr.viewKind != viewKind) continue;
        return v->HandleAllocated() ? HWND(v->Handle) : nullptr;
    }
    return nullptr;
}

}  // namespace

void InstallLoginSeams()
{
    SetIndicatorLookup(LibraryPlacement);
    InstallOptionMeasures();
    SetRankingViews(FindRankingView, RepaintReportRapidChange);
}
