#include "view_kinds.h"

#include "alerts/sel_news_types.h"
#include "options/report_tstl.h"
#include "quotelists/msg_form.h"
#include "quotelists/report.h"
#include "techchart/tech_form.h"
#include "trendchart/rend_form.h"
#include "views/view_host.h"

#include <cstring>

void InstallViewKinds()
{
    RegisterQuoteListViews();
    RegisterTechChartView();
    RegisterTrendChartView();
    RegisterOptionBoardView();
    // The dialogs the news views bring up: the web-page address asked for by
    // the page window's web command, and the alerts room's type picker.
    ViewHost::WebAddressDialog = AskNewsWebAddress;
    ShowNewsTypePicker = [](TComponent* owner, NewsTypeChoice* choice) {
        auto* picker = new TSelNewsTypes(owner);
        const bool ok = picker->ShowModal() == TModalResult(1);
        choice->changed = picker->changed != 0;
        std::memcpy(choice->chosen, picker->ids, sizeof choice->chosen);
        delete picker;
        return ok;
    };
}
