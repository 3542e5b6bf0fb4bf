// The trade report.
#include "autoorders/trade_report.h"
#include "autoorders/equity_chart.h"
#include "autoorders/report_statistics.h"
#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "vcl/comctrls_ext.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

std::vector<EquityPoint> EquitySeries(const EArray<StatementEquity>& table)
{
    std::vector<EquityPoint> points;
    points.reserve(size_t(table.GetCount()));
    const StatementEquity* e = table.GetItems();
    for (int32_t i = 0, n = table.GetCount(); i < n; ++i)
        points.push_back({std::string(e[i].date, strnlen(e[i].date, sizeof e[i].date)), e[i].value});
    return points;
}

void PageFailed()
{
    MessageBoxA(nullptr, "创建交易成交报告出错，请检查磁盘空间是否足够", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

}  // namespace

std::string ReportPageText(const StatementTables& t, const ReportRange& range)
{
    std::ostringstream page;
    WriteReportHead(page, t, range);
    WriteTradeStatistics(page, t);
    WritePositions(page, t, range.tradeSystemKind);
    WriteCloseRecords(page, t);
    WriteReportFoot(page);
    return page.str();
}

bool BuildReport(StatementTables& t, const ReportRange& range, TCppWebBrowser* browser)
{
    SortClosesByDate(t);
    BuildCloseStatistics(t, range.tradeSystemKind);
    ComputeMarkToMarketSummary(t);
    // Everything the report writes goes to the user folder (the program
    // folder may be read-only); only the delivered template is read from
    // the program folder. The page finds its picture beside it.
    const std::string pictures = ConfigureMgr::MakeUserPath(kReportPictureFolder).c_str();
    MakeDirs(pictures.c_str());
    DrawEquityChart(EquitySeries(t.PriceBegin), kReportTemplate, ConfigureMgr::MakeUserPath(kReportPicture).c_str());

    const std::string page = ReportPageText(t, range);
    const std::string pagePath = ConfigureMgr::MakeUserPath(kReportPage).c_str();
    std::string copy = ConfigureMgr::MakeUserPath(kReportCopy).c_str();
    if (copy[0] != '\\' && copy[0] != '/') copy = GetCurrentDirectoryA() + "\\" + copy;  // the viewer wants it whole
    // The page's style sheet is delivered with the program: a copy goes
    // beside the page (a sheet that cannot be copied only leaves the page
    // plainer).
    if (FileExists(kReportStyleSheet))
        CopyFileA(kReportStyleSheet, ConfigureMgr::MakeUserPath(kReportStyleSheet).c_str(), FALSE);
    // The copy is what the viewer shows: a copy that cannot be made fails the
    // report as the page does, rather than showing an older report.
    if (!ReplaceFileBytesA(pagePath.c_str(), page.data(), page.size()) ||
        !CopyFileA(pagePath.c_str(), copy.c_str(), FALSE)) {
        PageFailed();
        return false;
    }
    if (browser) browser->Navigate(copy.c_str());
    return true;
}
