// The trade report: once every statement of the range is parsed into the
// statement tables, the report sorts the closes, computes the statistics and
// the mark-to-market total, draws the equity curve, writes the page
// "toji.txt" in the user folder, copies it to "toji.html" beside it and
// shows that in the viewer.
#pragma once
#include "autoorders/report_page.h"
#include "autoorders/statement_tables.h"

class TCppWebBrowser;

// The page, the copy the viewer shows and the drawn picture, in the user
// folder; the delivered template the picture is drawn on, in the program
// folder (the working folder).
inline constexpr const char* kReportPage = "toji.txt";
inline constexpr const char* kReportCopy = "toji.html";
inline constexpr const char* kReportPictureFolder = "images";
inline constexpr const char* kReportPicture = "images\\Report_05.bmp";
inline constexpr const char* kReportTemplate = "images\\Sample.bmp";
inline constexpr const char* kReportStyleSheet = "style.css";  // delivered, copied beside the page

// Builds and shows the report (browser may be null: nothing is shown). When
// the page cannot be written, says so in a box ("提示") and returns false;
// a template that cannot be read only leaves the picture out.
bool BuildReport(StatementTables& t, const ReportRange& range, TCppWebBrowser* browser);

// The whole page as the writers put it, for the tables as they stand.
std::string ReportPageText(const StatementTables& t, const ReportRange& range);
