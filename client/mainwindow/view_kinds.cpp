#include "view_kinds.h"

#include "options/report_tstl.h"
#include "quotelists/report.h"
#include "techchart/tech_form.h"
#include "trendchart/rend_form.h"

void InstallViewKinds()
{
    RegisterQuoteListViews();
    RegisterTechChartView();
    RegisterTrendChartView();
    RegisterOptionBoardView();
}
