// The trade report page: five writers that put the head with the account
// summary, the trade statistics, the positions at the end of the range, the
// close records and the foot on the output stream, in this order. Every text
// taken from the statements is written HTML-escaped.
#pragma once
#include "autoorders/statement_tables.h"

#include <ostream>
#include <string>

// What the page says about the range besides the tables.
struct ReportRange {
    std::string startDate;  // yyyymmdd
    std::string endDate;    // yyyymmdd
    int tradeSystemKind = 0;
};

// Where the page finds the equity picture (relative to the page).
inline constexpr const char* kReportPictureSource = ".\\images\\Report_05.bmp";

void WriteReportHead(std::ostream& out, const StatementTables& t, const ReportRange& range);
// Only when there are trades.
void WriteTradeStatistics(std::ostream& out, const StatementTables& t);
// The framed layout's positions for kind 0, the other layouts' otherwise;
// nothing when that table is empty.
void WritePositions(std::ostream& out, const StatementTables& t, int tradeSystemKind);
// Only when there are close details.
void WriteCloseRecords(std::ostream& out, const StatementTables& t);
void WriteReportFoot(std::ostream& out);
