// The trade report page.
#include "autoorders/report_page.h"
#include "autoorders/report_statistics.h"
#include "foundation/string_helpers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace {

const char* const kGrey = "#f5f5f5";
const char* const kWhite = "#FFFFFF";
const char* const kYellow = "#f7f5be";
const char* const kBlue = "#ecf9ff";

// The array length comes from the type, so a plain pointer does not compile here. strnlen stops at
// the end mark or at N, which lets a field that fills its whole width without an end mark be read
// without running past it.
template <size_t N>
std::string Escaped(const char (&field)[N])
{
    return HtmlEscaped(std::string_view(field, strnlen(field, N)));
}

// A double in the stream's default format (six significant digits).
std::string General(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Fixed2(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// profit / divisor in the default format, "0.0" when there is nothing to divide by.
std::string Average(double profit, int32_t divisor) { return divisor ? General(profit / divisor) : "0.0"; }

void Line(std::ostream& out, std::string_view text) { out << text << '\n'; }

// The content goes out as it stands, because callers also pass ready markup such as &nbsp;. Text
// from a statement therefore has to go through Escaped before it gets here; the same holds for
// BoldCell.
void Cell(std::ostream& out, const char* colour, std::string_view content)
{
    out << "<td bgcolor=\"" << colour << "\">" << content << "</td>\n";
}
void EmptyCell(std::ostream& out, const char* colour) { Cell(out, colour, "&nbsp;"); }
void BoldCell(std::ostream& out, const char* colour, std::string_view content)
{
    out << "<td bgcolor=\"" << colour << "\"><strong>" << content << "</strong></td>\n";
}
// A profit in red when above 0, else in green.
void ProfitCell(std::ostream& out, const char* colour, double v)
{
    out << "<td bgcolor=\"" << colour << "\"><span class=\"" << (v > 0 ? "red" : "green") << "\">" << General(v)
        << "</span></td>\n";
}

// Leaves a div and the table open for SectionEnd to close; the title's own div is closed at once.
// Title and table tag are written unescaped, so they have to be literals or ready markup.
void SectionStart(std::ostream& out, const char* title, const char* tableTag)
{
    out << "<div class=\"report_contect_nav\">" << title << "</div>\n";
    Line(out, "<div class=\"report_contect_zi report_tab2\">");
    Line(out, tableTag);
}

void Headings(std::ostream& out, std::initializer_list<const char*> headings)
{
    Line(out, "<tr>");
    for (const char* h : headings) out << "<td bgcolor=\"#13658c\"><span class=\"write\">" << h << "</span></td>\n";
    Line(out, "</tr>");
}

// Closes a row before the table, because the section writers leave their total row open. A writer
// that closes its last row itself would put a second end tag on the page.
void SectionEnd(std::ostream& out)
{
    Line(out, "</tr>");
    Line(out, "</table>");
    Line(out, "</div>");
}

const char* const kPlainTable = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";

// One summary row: the value of the table's first entry, or 0 for an empty one.
struct SummaryRow {
    const char* label;
    const char* valueCell;       // opening of the value cell when there is a value
    const char* emptyValueCell;  // when the table is empty
    const char* valueEnd;
};

// The has flag is passed apart from the value so that an empty table and a true zero look
// different: no entry prints 0, while an entry of 0 prints 0.00. The row's valueEnd has to close
// whatever both opening cells open.
void Summary(std::ostream& out, const SummaryRow& row, bool has, double value)
{
    Line(out, "<tr>");
    Line(out, row.label);
    if (has) out << row.valueCell << Fixed2(value) << row.valueEnd << '\n';
    else out << row.emptyValueCell << '0' << row.valueEnd << '\n';
    Line(out, "</tr>");
}

// Amount tables hold the doubles themselves, other tables hold records with a value member. The
// choice is made at compile time, since the branch that reads .value would not compile for a
// double.
template <class T>
double First(const EArray<T>& table)
{
    if constexpr (std::is_same_v<T, double>) return table.GetCount() ? table.GetItems()[0] : 0;
    else return table.GetCount() ? table.GetItems()[0].value : 0;
}

// The seven rows of a contract's statistics after their label cells.
void GroupCells(std::ostream& out, const char* colour, const CloseGroup& g)
{
    Cell(out, colour, std::to_string(g.count));
    Cell(out, colour, std::to_string(g.volume));
    Cell(out, colour, General(g.profit));
    Cell(out, colour, Average(g.profit, g.count));
    Cell(out, colour, Average(g.profit, g.volume));
}

// A null sideCell or resultCell stands for an empty cell, which keeps the eight columns aligned. A
// cell that is given carries its own background in its markup, so that colour has to match the
// colour argument or the row shows two shades.
void GroupRow(std::ostream& out, const char* colour, const char* sideCell, const char* resultCell, const CloseGroup& g)
{
    Line(out, "<tr>");
    EmptyCell(out, colour);
    if (sideCell) Line(out, sideCell);
    else EmptyCell(out, colour);
    if (resultCell) Line(out, resultCell);
    else EmptyCell(out, colour);
    GroupCells(out, colour, g);
    Line(out, "</tr>");
}

// Writes seven rows: the contract's yellow total, then total, wins and losses of the long side and
// the same three of the short side. The name appears in the first row alone. The six lower rows
// alternate grey and white, and the literal cells repeat those colours, so moving a row means
// changing its literal too.
void ContractRows(std::ostream& out, const PingCangTongJi& e)
{
    Line(out, "<tr>");
    BoldCell(out, kYellow, Escaped(e.name));
    EmptyCell(out, kYellow);
    EmptyCell(out, kYellow);
    BoldCell(out, kYellow, std::to_string(e.total.count));
    BoldCell(out, kYellow, std::to_string(e.total.volume));
    BoldCell(out, kYellow, General(e.total.profit));
    BoldCell(out, kYellow, Average(e.total.profit, e.total.count));
    BoldCell(out, kYellow, Average(e.total.profit, e.total.volume));
    Line(out, "</tr>");
    GroupRow(out, kGrey, "<td bgcolor=\"#f5f5f5\"><span class=\"red\"><strong>多头</strong></span></td>", nullptr,
             e.longTotal);
    GroupRow(out, kWhite, nullptr, "<td bgcolor=\"#FFFFFF\"><span class=\"red\">盈利</span></td>", e.longWin);
    GroupRow(out, kGrey, nullptr, "<td bgcolor=\"#f5f5f5\"><span class=\"green\">亏损</span></td>", e.longLoss);
    GroupRow(out, kWhite, "<td bgcolor=\"#FFFFFF\"><span class=\"green\"><strong>空头</strong></span></td>", nullptr,
             e.shortTotal);
    GroupRow(out, kGrey, nullptr, "<td bgcolor=\"#f5f5f5\"><span class=\"red\">盈利</span></td>", e.shortWin);
    GroupRow(out, kWhite, nullptr, "<td bgcolor=\"#FFFFFF\"><span class=\"green\">亏损</span></td>", e.shortLoss);
}

// The lots of one side, or an empty text when the side holds none.
std::string Lots(int32_t v) { return v < 1 ? std::string() : std::to_string(v); }

// The content is built by the caller even when show is false, so its expression has to be valid
// for rows that end up showing an empty cell.
void CellOrEmpty(std::ostream& out, const char* colour, bool show, const std::string& content)
{
    if (show) Cell(out, colour, content);
    else EmptyCell(out, colour);
}

// Gives a position two rows under ten headings: a grey one with the opening data and a white one
// with the settlement price and the profit. Both rows have to fill ten cells, and the totals are
// added up in the same pass.
void LedgerPositions(std::ostream& out, const EArray<ChiCangMingXiJsd>& table)
{
    SectionStart(out, "期末持仓", kPlainTable);
    Headings(out, {"交易所", "商品", "买持", "卖持", "日期", "买均价", "卖均价", "持仓盈亏", "占用保证金", "投保"});
    double profit = 0, margin = 0;
    const ChiCangMingXiJsd* p = table.GetItems();
    for (int32_t i = 0, n = table.GetCount(); i < n; ++i) {
        const ChiCangMingXiJsd& r = p[i];
        // A lot count below 1 means that the side is not held. The two flags are tested on their
        // own, so a record with lots on both sides fills both halves, and a side without lots
        // shows neither count nor price.
        const bool buys = r.buyVolume >= 1, sells = r.sellVolume >= 1;
        Line(out, "<tr>");
        Cell(out, kGrey, Escaped(r.exchange));
        Cell(out, kGrey, Escaped(r.contract));
        CellOrEmpty(out, kGrey, buys, Lots(r.buyVolume));
        CellOrEmpty(out, kGrey, sells, Lots(r.sellVolume));
        Cell(out, kGrey, Escaped(r.date));
        CellOrEmpty(out, kGrey, buys, General(r.buyPrice));
        CellOrEmpty(out, kGrey, sells, General(r.sellPrice));
        EmptyCell(out, kGrey);
        Cell(out, kGrey, General(r.margin));
        Cell(out, kGrey, Escaped(r.hedge));
        Line(out, "</tr>");
        Line(out, "<tr>");
        // Four empty cells put the settlement label under the date heading. The settlement price
        // then follows in the buy column, the sell column or both, below the opening price it is
        // compared with.
        for (int k = 0; k < 4; ++k) EmptyCell(out, kWhite);
        Cell(out, kWhite, "期末结算价");
        CellOrEmpty(out, kWhite, buys, General(r.settlePrice));
        CellOrEmpty(out, kWhite, sells, General(r.settlePrice));
        ProfitCell(out, kWhite, r.positionProfit);
        EmptyCell(out, kWhite);
        EmptyCell(out, kWhite);
        Line(out, "</tr>");
        profit += r.positionProfit;
        margin += r.margin;
    }
    Line(out, "<tr>");
    BoldCell(out, kBlue, "合计");
    // The label and six empty cells take up seven columns, so the profit lands in the eighth and
    // the margin in the ninth, below their headings. Adding a heading means changing this count.
    for (int k = 0; k < 6; ++k) EmptyCell(out, kBlue);
    BoldCell(out, kBlue, General(profit));
    BoldCell(out, kBlue, General(margin));
    EmptyCell(out, kBlue);
    SectionEnd(out);
}

// Needs one row per position, as there is no settlement row here, and so alternates the colour by
// index: 0 is grey, 1 is white. Count and price of a side stand next to each other, unlike in
// LedgerPositions.
void FramedPositions(std::ostream& out, const EArray<ChiCangMingXi>& table)
{
    SectionStart(out, "期末持仓", kPlainTable);
    Headings(out, {"商品", "买持", "买均价", "卖持", "卖均价", "持仓盈亏", "占用保证金", "投保"});
    double profit = 0, margin = 0;
    const ChiCangMingXi* p = table.GetItems();
    for (int32_t i = 0, n = table.GetCount(); i < n; ++i) {
        const ChiCangMingXi& r = p[i];
        const char* colour = i % 2 ? kWhite : kGrey;
        const bool buys = r.buyVolume >= 1, sells = r.sellVolume >= 1;
        Line(out, "<tr>");
        Cell(out, colour, Escaped(r.contract));
        CellOrEmpty(out, colour, buys, Lots(r.buyVolume));
        CellOrEmpty(out, colour, buys, General(r.buyPrice));
        CellOrEmpty(out, colour, sells, Lots(r.sellVolume));
        CellOrEmpty(out, colour, sells, General(r.sellPrice));
        ProfitCell(out, colour, r.positionProfit);
        Cell(out, colour, General(r.margin));
        Cell(out, colour, Escaped(r.hedge));
        Line(out, "</tr>");
        profit += r.positionProfit;
        margin += r.margin;
    }
    Line(out, "<tr>");
    BoldCell(out, kBlue, "合计");
    // The label and four empty cells fill the first five of eight columns, which puts the profit
    // sixth and the margin seventh.
    for (int k = 0; k < 4; ++k) EmptyCell(out, kBlue);
    BoldCell(out, kBlue, General(profit));
    BoldCell(out, kBlue, General(margin));
    EmptyCell(out, kBlue);
    SectionEnd(out);
}

}  // namespace

// Leaves the body and two divs, report_main and report_contect, open for the sections that follow;
// WriteReportFoot closes them. The function reads its tables as they are, so the computed ones
// have to be filled before the call.
void WriteReportHead(std::ostream& out, const StatementTables& t, const ReportRange& range)
{
    Line(out, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    Line(out, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    Line(out, "<head>");
    Line(out, "<meta http-equiv=\"Content-Type\" content=\"text/html\" />");
    Line(out, "<title>交易及账户报告</title>");
    Line(out, "<link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\" />");
    Line(out, "</head>");
    Line(out, "<body>");
    Line(out, "<div class=\"report_main\">");
    Line(out, "<div class=\"report_bt\">交易账户报告</div>");
    Line(out, "<div class=\"report_contect\">");
    Line(out, "<div class=\"report_contect_title\">");
    Line(out, "<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">");
    Line(out, "<tr>");
    Line(out, "<td width=\"4%\"><br /></td>");
    out << "<td width=\"59%\">账号: " << Escaped(t.AccountId) << "<br/></td>\n";
    Line(out, "<td width=\"37%\">&nbsp;</td>");
    Line(out, "</tr>");
    Line(out, "<tr>");
    Line(out, "<td>&nbsp;</td>");
    out << "<td>姓名: " << Escaped(t.AccountName) << "</td>\n";
    out << "<td>统计区间: " << HtmlEscaped(range.startDate) << '-' << HtmlEscaped(range.endDate) << "</td>\n";
    Line(out, "</tr>");
    Line(out, "</table>");
    Line(out, "</div>");

    Line(out, "<div class=\"report_contect_nav\">账户概要</div>");
    Line(out, "<div class=\"report_contect_zi report_tab1\">");
    Line(out, kPlainTable);
    Line(out, "<tr>");
    // The outer table has a single row: this cell holds the nested summary table, and the cell
    // after it holds the picture. The first table end tag further down closes the nested table,
    // the second the outer one.
    Line(out, "<td width=\"41%\"><table width=\"95%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
              "style=\"background:#dcdcdc;\">");
    const char* wide = "<td width=\"39%\" bgcolor=\"#FFFFFF\">";
    const char* plain = "<td bgcolor=\"#FFFFFF\">";
    // The grey openings also start a font element, so they need the row end that closes it before
    // the cell. Paired with the plain cell end, the grey would not be closed.
    const char* grey = "<td width=\"39%\" bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">";
    const char* greyPlain = "<td bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">";
    Summary(out, {"<td width=\"61%\" bgcolor=\"#FFFFFF\">最初账户净值</td>", wide, wide, "</td>"},
            t.PriceBegin.GetCount() > 0, First(t.PriceBegin));
    Summary(out, {"<td bgcolor=\"#FFFFFF\">期末账户净值</td>", wide, plain, "</td>"}, t.PriceEnd.GetCount() > 0,
            First(t.PriceEnd));
    Summary(out, {"<td bgcolor=\"#FFFFFF\">可用资金</td>", wide, plain, "</td>"}, t.KeYongZiJin.GetCount() > 0,
            First(t.KeYongZiJin));
    Summary(out, {"<td bgcolor=\"#FFFFFF\">持仓占用保证金</td>", wide, plain, "</td>"}, t.BaoZhengJin.GetCount() > 0,
            First(t.BaoZhengJin));
    // ComputeMarkToMarketSummary has to run first, as it leaves the one entry read here. With last
    // equity 110, fees 2, first equity 100, deposits 5 and realised profit 3 the entry is 110 + 2
    // - 100 - 5 - 3 = 4, shown as 4.00.
    Summary(out, {"<td bgcolor=\"#FFFFFF\">盯市盈亏汇总</td>", wide, plain, "</td>"},
            t.DingShiYingKuiHuiZong.GetCount() > 0, First(t.DingShiYingKuiHuiZong));
    // This row and the two after it add up the whole table, where the rows above take the first
    // entry. SumOf gives 0 for an empty table, but the count test still decides between 0 and
    // 0.00.
    Summary(out, {"<td bgcolor=\"#FFFFFF\">转让盈亏</td>", plain, plain, "</td>"}, t.PingCangYingKui.GetCount() > 0,
            SumOf(t.PingCangYingKui));
    Summary(out, {"<td bgcolor=\"#FFFFFF\">手续费</td>", plain, plain, "</td>"}, t.ShouXuFei.GetCount() > 0,
            SumOf(t.ShouXuFei));
    Summary(out, {"<td bgcolor=\"#FFFFFF\">出入金</td>", plain, plain, "</td>"}, t.ChuRuJin.GetCount() > 0,
            SumOf(t.ChuRuJin));
    Summary(out,
            {"<td bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">持仓浮动盈亏</font></td>", grey, greyPlain,
             "</font></td>"},
            t.ChiCangYingKui.GetCount() > 0, First(t.ChiCangYingKui));
    Line(out, "</table>");
    Line(out, "</td>");
    out << "<td width=\"59%\" align=\"right\" valign=\"middle\"><img src=\"" << kReportPictureSource
        << "\"/> </td>\n";
    Line(out, "</tr>");
    Line(out, "</table>");
    Line(out, "</div>");
}

// The test looks at the trades, not at the statistics: a range with opening trades alone still
// gets the headings and a total row of zeros. BuildCloseStatistics has to run before this, because
// the rows come from the table it fills.
void WriteTradeStatistics(std::ostream& out, const StatementTables& t)
{
    if (t.ChengJiaoJiLu.GetCount() == 0) return;
    SectionStart(out, "交易统计",
                 "<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" id=\"table5\">");
    Headings(out, {"品种", "多空", "盈亏", "交易次数", "手数", "净利润", "平均每次利润", "平均每手利润"});
    // The braces set count, volume and profit to zero before the contracts are added. Adding
    // e.total alone is enough, since it already includes both sides; adding longTotal and
    // shortTotal as well would count closes twice.
    CloseGroup sum{};
    const PingCangTongJi* e = t.PingCangTongJi.GetItems();
    for (int32_t i = 0, n = t.PingCangTongJi.GetCount(); i < n; ++i) {
        ContractRows(out, e[i]);
        sum.count += e[i].total.count;
        sum.volume += e[i].total.volume;
        sum.profit += e[i].total.profit;
    }
    Line(out, "<tr>");
    BoldCell(out, kBlue, "总计");
    EmptyCell(out, kBlue);
    EmptyCell(out, kBlue);
    BoldCell(out, kBlue, std::to_string(sum.count));
    BoldCell(out, kBlue, std::to_string(sum.volume));
    BoldCell(out, kBlue, General(sum.profit));
    // The overall averages have two decimals, unlike those of the contract rows: a profit of 100
    // over 3 closes reads 33.33 here and 33.3333 there. The test below 1 also keeps a zero count
    // out of the division.
    BoldCell(out, kBlue, sum.count < 1 ? "0.00" : Fixed2(sum.profit / sum.count));
    BoldCell(out, kBlue, sum.volume < 1 ? "0.00" : Fixed2(sum.profit / sum.volume));
    SectionEnd(out);
}

// The kind selects the table before its count is looked at, so there is no fallback: with kind 0
// and an empty framed table nothing is written, even if the other table has entries.
void WritePositions(std::ostream& out, const StatementTables& t, int tradeSystemKind)
{
    if (tradeSystemKind == 0) {
        if (t.ChiCangMingXi.GetCount()) FramedPositions(out, t.ChiCangMingXi);
    } else if (t.ChiCangMingXiJsd.GetCount()) {
        LedgerPositions(out, t.ChiCangMingXiJsd);
    }
}

// Gives a close two rows, the opening in grey and the closing in white. Records are written in
// table order, so SortClosesByDate has to run first if the page is to be in date order.
void WriteCloseRecords(std::ostream& out, const StatementTables& t)
{
    if (t.PingCangMingXi.GetCount() == 0) return;
    SectionStart(out, "转让记录", kPlainTable);
    Headings(out, {"交易所", "商品", "手数", "日期", "买入", "昨结", "卖出", "转让盈亏"});
    double profit = 0;
    const PingCangMingXi* p = t.PingCangMingXi.GetItems();
    for (int32_t i = 0, n = t.PingCangMingXi.GetCount(); i < n; ++i) {
        const PingCangMingXi& r = p[i];
        // The direction is that of the closing trade. A closing buy ends a short position, so its
        // opening price belongs in the sell column and its closing price in the buy column. The
        // search compares bytes, so the literal and the field need the same encoding.
        const bool boughtBack = std::string_view(r.direction, strnlen(r.direction, sizeof r.direction)).find("买") !=
                                std::string_view::npos;
        // The previous settlement price means nothing for a close on its opening day.
        const bool sameDay = std::strncmp(r.closeDate, r.openDate, sizeof r.openDate) == 0;
        Line(out, "<tr>");
        Cell(out, kGrey, Escaped(r.exchange));
        Cell(out, kGrey, Escaped(r.contract));
        Cell(out, kGrey, std::to_string(r.volume));
        CellOrEmpty(out, kGrey, r.openDate[0] != 0, Escaped(r.openDate));
        // A long position opened at 3000 and closed at 3050 shows 3000 in the buy column of this
        // row and 3050 in the sell column of the next; a short one has the two columns swapped.
        CellOrEmpty(out, kGrey, !boughtBack, General(r.openPrice));
        EmptyCell(out, kGrey);
        CellOrEmpty(out, kGrey, boughtBack, General(r.openPrice));
        EmptyCell(out, kGrey);
        Line(out, "</tr>");
        Line(out, "<tr>");
        for (int k = 0; k < 3; ++k) EmptyCell(out, kWhite);
        Cell(out, kWhite, Escaped(r.closeDate));
        CellOrEmpty(out, kWhite, boughtBack, General(r.closePrice));
        CellOrEmpty(out, kWhite, !sameDay, General(r.prevSettle));
        CellOrEmpty(out, kWhite, !boughtBack, General(r.closePrice));
        ProfitCell(out, kWhite, r.closeProfit);
        Line(out, "</tr>");
        profit += r.closeProfit;
    }
    Line(out, "<tr>");
    BoldCell(out, kBlue, "合计");
    // The label and six empty cells bring the summed profit under the eighth and last heading.
    for (int k = 0; k < 6; ++k) EmptyCell(out, kBlue);
    BoldCell(out, kBlue, General(profit));
    SectionEnd(out);
}

void WriteReportFoot(std::ostream& out)
{
    Line(out, "<div class=\"report_contect_bot\">");
    Line(out, "<p class=\"report_contect_bot_sm\"><strong>报告说明:</strong></p>");
    Line(out, "<p>1.本报告仅供参考，所有数据应以结算单为准。 </p>");
    Line(out, "<p>2.【转让记录】及【交易统计】中的转让盈亏指一个持仓从订立起至转让止之间产生的盈亏；【 帐户概要】中的转让盈亏只计算持"
              "仓在选定范围内的盈亏。如前者与后者之间不相等也可能为正常情况。</p>");
    // Closes the foot's own div and then the two that WriteReportHead left open, so the count of
    // three depends on both functions.
    for (int k = 0; k < 3; ++k) Line(out, "</div>");
    Line(out, "</body>");
    Line(out, "</html>");
}
