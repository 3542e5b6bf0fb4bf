/*
 * Turns one day's settlement statement, a text in one of four layouts, into rows and sums of the
 * StatementTables. ParseStatementFile picks the parser by the kind of trade system, and the ledger
 * parser hands over to the floating one when it meets that heading. Each parser takes trimmed
 * lines from a LineReader, opens and closes its Sections on heading and total lines, and gives
 * rows to helpers that split them. The tables carry over between statements: fees and the like are
 * appended, while closing figures replace the earlier ones, so statements have to come in date
 * order.
 */
#include "statement_parsers.h"

#include "statement_text.h"

#include "foundation/string_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// So many empty lines in a row end a statement (also how its end is found).
constexpr int kEmptyLinesEnd = 50;

// Which section of the statement the lines belong to. Every parse starts
// with all of them closed.
struct Sections {
    bool trades = false;
    bool closes = false;
    bool positions = false;
    bool funds = false;
    // Set by the column heading of the account table: the next line that is not a ruler holds the
    // account.
    bool accountNext = false;
    // Set when another table with the same column heading comes first, so that this one heading is
    // passed over.
    bool accountHeading = false;
};

// The next non-empty line, trimmed; false when the statement has ended.
class LineReader {
public:
    LineReader(std::istream& in, bool dotIsBlank) : in_(in), dotIsBlank_(dotIsBlank) {}
    bool Next(std::string& line)
    {
        while (std::getline(in_, line)) {
            // The line loses its leading dot, and one with nothing else on it then counts as
            // empty.
            if (dotIsBlank_ && !line.empty() && line[0] == '.') line[0] = ' ';
            TrimInPlace(line.data());
            // The trimming shortens the text inside the buffer but cannot change the string's
            // size. Without this step a line of blanks would not test as empty.
            line.resize(std::strlen(line.c_str()));
            if (line.empty()) {
                // The 50th empty line in a row ends the statement. After 49 a line of text still
                // goes through and starts the count again.
                if (++empties_ >= kEmptyLinesEnd) return false;
                continue;
            }
            empties_ = 0;
            return true;
        }
        return false;
    }

private:
    std::istream& in_;
    bool dotIsBlank_;
    int empties_ = 0;
};

bool StartsWith(std::string_view line, std::string_view head) { return line.substr(0, head.size()) == head; }
bool Contains(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// Converts as far as strtod gets: "12.5%" gives 12.5, and an empty or wordy column gives 0, so a
// missing figure does not stop a row.
double Number(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }
int32_t Whole(std::string_view text) { return LeadingDecimal(std::string(text).c_str()); }

// Parts of a line split at runs of blanks, each trimmed.
std::vector<std::string> SplitBlanks(std::string_view line)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // A run of blanks is one gap: "手 续 费  12.50" gives the parts 手, 续, 费 and 12.50. Labels written
    // with blanks inside therefore take up several parts.
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) {
            std::string part(line.substr(start, i - start));
            TrimInPlace(part.data());
            part.resize(std::strlen(part.c_str()));
            if (!part.empty()) parts.push_back(std::move(part));
        }
    }
    return parts;
}

// The columns of a framed row: the texts between its vertical bars.
std::vector<std::string_view> FramedColumns(std::string_view row)
{
    // Text before the first bar is dropped, and what follows the last bar counts as a column:
    // "|a|b|" gives a, b and an empty one. The views point into the row, so it has to outlive
    // them.
    std::vector<std::string_view> columns;
    size_t bar = row.find('|');
    while (bar != std::string_view::npos) {
        size_t next = row.find('|', bar + 1);
        columns.push_back(row.substr(bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1));
        bar = next;
    }
    return columns;
}

// Reads a "|"-separated row field by field as a scan format would: it
// stops at the first field that is empty or does not convert, leaving the
// rest as they are. Texts are cut to their fields.
class RowScan {
public:
    // Keeps a pointer into the row, which must stay alive and unchanged while the scan runs.
    explicit RowScan(const std::string& row) : p_(row.c_str()) {}
    template <size_t N>
    void Text(char (&field)[N])
    {
        // After TextStart, p_ stands on the closing bar or at the end of the row, so the field
        // runs from start to p_.
        if (const char* start = TextStart()) CopyField(field, std::string_view(start, size_t(p_ - start)));
    }
    // Passes over a field that is not kept. It has to hold text as well, since an empty one ends
    // the scan.
    void SkipText() { TextStart(); }
    void Num(double& value)
    {
        if (!Separator()) return;
        char* end = nullptr;
        double v = std::strtod(p_, &end);
        // Nothing converted: value keeps what the caller put in, and so do the fields after it.
        if (end == p_) return Fail();
        value = v;
        // p_ stays right behind the number. In "12.5%|3" that is the "%", so the next field finds
        // no bar and the 3 is not read.
        p_ = end;
    }
    void Whole(int32_t& value)
    {
        if (!Separator()) return;
        char* end = nullptr;
        long long v = std::strtoll(p_, &end, 10);
        if (end == p_) return Fail();
        // A number outside the 32-bit range is held at the limit instead of wrapping: 3000000000
        // becomes 2147483647.
        value = int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
        p_ = end;
    }

private:
    const char* TextStart()
    {
        if (!Separator()) return nullptr;
        const char* start = p_;
        while (*p_ && *p_ != '|') ++p_;
        // A text needs at least one character. In "a||7" the second field fails and the 7 is not
        // read.
        if (p_ == start) {
            Fail();
            return nullptr;
        }
        return start;
    }
    // Every field but the first follows a "|".
    bool Separator()
    {
        if (!ok_) return false;
        if (first_) {
            first_ = false;
            return true;
        }
        if (*p_ != '|') {
            Fail();
            return false;
        }
        ++p_;
        return true;
    }
    // Final for this scan: nothing sets ok_ again, so later calls give up in Separator.
    void Fail() { ok_ = false; }
    const char* p_;
    bool first_ = true;
    bool ok_ = true;
};

// "label%s" at the start of text: the word after the label (blanks
// before it skipped) into field; nothing when the label or the word is
// missing.
template <size_t N>
void ReadLabelled(std::string_view text, std::string_view label, char (&field)[N])
{
    // With the label "客户号:" the text "客户号: 1001 " gives 1001. A label further along in the text
    // does not count, so callers cut the text to start at it.
    if (!StartsWith(text, label)) return;
    size_t i = label.size();
    while (i < text.size() && std::strchr(" \t\r\n\v\f", text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !std::strchr(" \t\r\n\v\f", text[i])) ++i;
    if (i > start) CopyField(field, text.substr(start, i - start));
}

// The account line of the framed and dated-row layouts: "客户号<colon>id
// 客户名称<colon>name"; false when the line holds no name (it is then done).
bool ReadAccountLine(std::string_view line, std::string_view colon, StatementTables& t)
{
    // The name is looked for first because it cuts the line in two: the customer number is then
    // read from the part before it, which has to begin with its own label.
    size_t at = line.find("客户名称");
    if (at == std::string_view::npos) return false;
    ReadLabelled(line.substr(at), std::string("客户名称") + std::string(colon), t.AccountName);
    ReadLabelled(line.substr(0, at), std::string("客户号") + std::string(colon), t.AccountId);
    return true;
}

void AddEquity(EArray<StatementEquity>& table, const char* date, double value)
{
    StatementEquity e{};
    CopyField(e.date, date);
    e.value = value;
    table.Add(e);
}
// For figures where the latest day counts, such as the closing equity: what earlier statements
// left is dropped.
void SetOnly(EArray<StatementEquity>& table, const char* date, double value)
{
    table.Clear();
    AddEquity(table, date, value);
}
void SetOnly(EArray<double>& table, double value)
{
    table.Clear();
    table.Add(value);
}
void AddToOnly(EArray<double>& table, double value)
{
    // An empty table stays empty and the value is lost, so a parser that sums this way has to put
    // in an entry of 0 first.
    if (table.GetCount() > 0) table.GetData()[0] += value;
}

// Whether a part is an amount as a whole (a label is not; 0.50 and 0.00
// are): the labelled sums of the framed layout take the first amount after
// their label, however small. Reading labels as amounts below 1.0 away
// would drop a fee of 0.50 and keep an earlier day's margin when the day
// holds nothing.
bool IsAmount(const std::string& part)
{
    if (part.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    // "12.5%" fails because strtod stops before the end; "inf" and "nan" convert as a whole and
    // are turned away by isfinite.
    return end == part.c_str() + part.size() && std::isfinite(v);
}

// The first amount from index from on, before a part that starts with
// stop; its index, or -1.
int FirstAmount(const std::vector<std::string>& parts, size_t from, std::string_view stop)
{
    for (size_t i = from; i < parts.size(); ++i) {
        // Tested before the amount, so that a figure behind the next label is not taken for this
        // one's.
        if (!stop.empty() && StartsWith(parts[i], stop)) return -1;
        if (IsAmount(parts[i])) return int(i);
    }
    return -1;
}

// The column at i, or empty past the last.
template <class Columns>
std::string_view At(const Columns& columns, size_t i)
{
    // A row shorter than its layout reads as if filled up with empty columns, which Number turns
    // into 0.
    return i < columns.size() ? std::string_view(columns[i]) : std::string_view();
}

// ---- framed layout ----

void FramedTrade(const std::string& line, const char* date, StatementTables& t)
{
    // Held in a local because the columns are views into it. With the blanks gone, the padding of
    // the frame does not get into the fields.
    std::string row = CopyWithoutSpaces(line);
    auto c = FramedColumns(row);
    ChengJiaoJiLu r{};
    CopyField(r.date, date);
    CopyField(r.column1, At(c, 0));
    CopyField(r.column2, At(c, 1));
    // The contract stands in two columns: "cu" and "2405" become "cu2405".
    CopyField(r.contract, std::string(At(c, 2)) + std::string(At(c, 3)));
    CopyField(r.direction, At(c, 4));
    CopyField(r.mark, At(c, 5));
    r.price = Number(At(c, 6));
    r.volume = Whole(At(c, 7));
    r.amount = Number(At(c, 8));
    CopyField(r.openClose, At(c, 9));
    r.fee = Number(At(c, 10));
    r.closeProfit = Number(At(c, 11));
    CopyField(r.tradeNo, At(c, 12));
    t.ChengJiaoJiLu.Add(r);
}

void FramedClose(const std::string& line, StatementTables& t)
{
    std::string row = CopyWithoutSpaces(line);
    auto c = FramedColumns(row);
    // The statement's date is not passed in, so r.date stays empty; the row brings its own closing
    // and opening dates.
    PingCangMingXi r{};
    CopyField(r.closeDate, At(c, 0));
    CopyField(r.exchange, At(c, 1));
    CopyField(r.contract, std::string(At(c, 2)) + std::string(At(c, 3)));
    CopyField(r.openDate, At(c, 4));
    CopyField(r.direction, At(c, 5));
    r.volume = Whole(At(c, 6));
    r.openPrice = Number(At(c, 7));
    r.prevSettle = Number(At(c, 8));
    r.closePrice = Number(At(c, 9));
    r.closeProfit = Number(At(c, 10));
    t.PingCangMingXi.Add(r);
}

void FramedPosition(const std::string& line, StatementTables& t)
{
    std::string row = CopyWithoutSpaces(line);
    auto c = FramedColumns(row);
    ChiCangMingXi r{};
    CopyField(r.contract, std::string(At(c, 0)) + std::string(At(c, 1)));
    r.buyVolume = Whole(At(c, 2));
    r.buyPrice = Number(At(c, 3));
    r.sellVolume = Whole(At(c, 4));
    r.sellPrice = Number(At(c, 5));
    // Columns 6 and 7 are not kept.
    r.positionProfit = Number(At(c, 8));
    r.margin = Number(At(c, 9));
    CopyField(r.hedge, At(c, 10));
    t.ChiCangMingXi.Add(r);
}

// ---- dated-row layout ----

void DatedTrade(const std::vector<std::string>& p, const char* date, StatementTables& t)
{
    // Much the same fields as in FramedTrade but in another order, with openClose ahead of the
    // amount and mark behind the fee. The parts are counted between blanks, so an empty column
    // would shift the ones after it; a row needs text in each.
    ChengJiaoJiLu r{};
    CopyField(r.date, date);
    CopyField(r.column1, At(p, 0));
    CopyField(r.column2, At(p, 1));
    CopyField(r.contract, std::string(At(p, 2)) + std::string(At(p, 3)));
    CopyField(r.direction, At(p, 4));
    r.price = Number(At(p, 5));
    r.volume = Whole(At(p, 6));
    CopyField(r.openClose, At(p, 7));
    r.amount = Number(At(p, 8));
    r.fee = Number(At(p, 9));
    CopyField(r.mark, At(p, 10));
    r.closeProfit = Number(At(p, 11));
    t.ChengJiaoJiLu.Add(r);
}

void DatedClose(const std::vector<std::string>& p, const char* date, StatementTables& t)
{
    PingCangMingXi r{};
    CopyField(r.date, date);
    CopyField(r.closeDate, At(p, 0));
    CopyField(r.exchange, At(p, 1));
    CopyField(r.contract, std::string(At(p, 2)) + std::string(At(p, 3)));
    // Column 4 is not kept.
    CopyField(r.direction, At(p, 5));
    r.closePrice = Number(At(p, 6));
    CopyField(r.openDate, At(p, 7));
    r.openPrice = Number(At(p, 8));
    r.volume = Whole(At(p, 9));
    r.prevSettle = Number(At(p, 10));  // with its decimals
    r.closeProfit = Number(At(p, 11));
    t.PingCangMingXi.Add(r);
}

void DatedPosition(const std::vector<std::string>& p, const char* date, StatementTables& t)
{
    ChiCangMingXiJsd r{};
    CopyField(r.date, date);
    // The exchange stands in front here, so the contract is in columns 1 and 2, one further on
    // than in the framed row. Column 7 is not kept.
    CopyField(r.exchange, At(p, 0));
    CopyField(r.contract, std::string(At(p, 1)) + std::string(At(p, 2)));
    r.buyVolume = Whole(At(p, 3));
    r.buyPrice = Number(At(p, 4));
    r.sellVolume = Whole(At(p, 5));
    r.sellPrice = Number(At(p, 6));
    r.settlePrice = Number(At(p, 8));
    r.positionProfit = Number(At(p, 9));
    r.extra = Number(At(p, 10));
    r.margin = Number(At(p, 11));
    CopyField(r.hedge, At(p, 12));
    t.ChiCangMingXiJsd.Add(r);
    // Joins the entry that ParseDatedRowStatement set to 0 at its start, so the sum covers the
    // positions of this statement alone.
    AddToOnly(t.ChiCangYingKui, r.positionProfit);
}

// "label:%lf..." after the blanks are removed: the numbers read in order
// until one does not convert; how many were read.
int ReadLabelledNumbers(const std::string& text, const std::vector<std::string_view>& labels, double* out)
{
    const char* p = text.c_str();
    int n = 0;
    for (std::string_view label : labels) {
        // The labels must follow in order: in "手续费:12.50保证金占用:8000.00" strtod stops where the
        // second label begins, and p is right for the next comparison. A label out of place ends
        // the reading. The array out needs room for one number per label.
        if (std::strncmp(p, label.data(), label.size()) != 0) break;
        p += label.size();
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) break;
        out[n++] = v;
        p = end;
    }
    return n;
}

// ---- ledger and floating layouts ----

void ReadAccountRow(const std::string& row, char* date, size_t dateSize, StatementTables& t)
{
    char statementDate[12] = {};
    RowScan scan(row);
    scan.Text(t.AccountId);
    scan.Text(t.AccountName);
    scan.Text(statementDate);
    // The caller's date changes only if the row had one. Rows added afterwards are stamped with
    // it, so the account row has to come before them.
    if (statementDate[0]) CopyField(date, dateSize, statementDate);
}

void LedgerPosition(const std::string& row, bool nineColumns, const char* date, StatementTables& t, double& sum)
{
    ChiCangMingXiJsd r{};
    CopyField(r.date, date);
    RowScan scan(row);
    // The nine-column row begins with the contract; the other form has one more field ahead of it.
    if (!nineColumns) scan.SkipText();
    double notKept = 0;
    scan.Text(r.contract);
    scan.Whole(r.buyVolume);
    scan.Num(r.buyPrice);
    scan.Whole(r.sellVolume);
    scan.Num(r.sellPrice);
    scan.Num(r.settlePrice);
    // Read only to move the scan on to the next field.
    scan.Num(notKept);
    scan.Num(r.positionProfit);
    scan.Num(r.margin);
    // The row is added even if the scan stopped early; the fields it did not reach are 0 or empty
    // from r{}.
    t.ChiCangMingXiJsd.Add(r);
    sum += r.positionProfit;
}

void FloatingFunds(const std::string& line, const char* date, StatementTables& t)
{
    struct Label {
        const char* text;
        int effect;
    };
    // The order matters: the opening equity is handled ahead of the closing one. The other way
    // round, a line with both would put the closing equity into the empty PriceBegin, and the
    // opening one would then be left out.
    static const Label labels[] = {{"上日帐面资金:", 0}, {"期末权益:", 1}, {"期间入金:", 2}, {"期间出金:", 3},
                                   {"期间手续费:", 4}, {"持仓保证金:", 5}, {"浮动转让盈亏:", 6}, {"可用资金:", 7}};
    for (const Label& label : labels) {
        size_t at = line.find(label.text);
        if (at == std::string::npos) continue;
        // A line can hold several labels, and each is looked for on its own. Blanks and bars
        // between a label and its number are skipped; a label without a number changes nothing.
        const char* p = line.c_str() + at + std::strlen(label.text);
        while (*p == ' ' || *p == '|') ++p;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) continue;
        switch (label.effect) {
        case 0:
            if (t.PriceBegin.GetCount() == 0) AddEquity(t.PriceBegin, date, v);
            break;
        case 1:
            SetOnly(t.PriceEnd, date, v);
            // A day's closing equity is where the next day starts, so PriceBegin grows by it.
            AddEquity(t.PriceBegin, date, v);
            break;
        case 2:
            if (v != 0) t.ChuRuJin.Add(v);
            break;
        case 3:
            // Money paid out is stored as a negative, 500 as -500, in the same table as money paid
            // in; zero sums are left out.
            if (v != 0) t.ChuRuJin.Add(-v);
            break;
        case 4: t.ShouXuFei.Add(v); break;
        case 5: SetOnly(t.BaoZhengJin, v); break;
        case 6: t.PingCangYingKui.Add(v); break;
        case 7: SetOnly(t.KeYongZiJin, v); break;
        }
    }
}

}  // namespace

// Rows are split at their bars, sums are found by the label that begins their line. Headings,
// rulers and total lines are dropped by a continue, while other lines run on through the tests
// below. The date line has to stand above the trades, since FramedTrade stamps them with the date
// read so far.
void ParseFramedStatement(std::istream& in, StatementTables& t)
{
    Sections s;
    char date[12] = {};
    LineReader reader(in, false);
    std::string line;
    while (reader.Next(line)) {
        if (Contains(line, "客户号") && !ReadAccountLine(line, "：", t)) continue;
        if (StartsWith(line, "成交")) {
            s.trades = true;
            continue;
        }
        if (s.trades) {
            // The total line closes the section. Until it comes, a line that is neither column
            // heading nor ruler is taken for a trade.
            if (StartsWith(line, "|共")) {
                s.trades = false;
                continue;
            }
            if (Contains(line, "成交日期") || StartsWith(line, "-")) continue;
            FramedTrade(line, date, t);
        }
        if (StartsWith(line, "转让明")) {
            s.closes = true;
            continue;
        }
        if (s.closes) {
            if (StartsWith(line, "|共")) {
                s.closes = false;
                continue;
            }
            if (Contains(line, "转让日期") || StartsWith(line, "-")) continue;
            FramedClose(line, t);
        }
        if (StartsWith(line, "持仓汇总")) {
            s.positions = true;
            continue;
        }
        if (s.positions) {
            if (StartsWith(line, "|共")) {
                s.positions = false;
                continue;
            }
            if (Contains(line, "品种") || StartsWith(line, "-")) continue;
            FramedPosition(line, t);
        }
        if (StartsWith(line, "日期")) {
            std::string text = CopyTextFrom(line, 6, sizeof date - 1);
            // Compared as numbers, so blanks in front of the date do not matter. A day already in
            // TongJiRiQi ends the parse here, before the sums further down could be added a second
            // time.
            const long value = std::atol(text.c_str());
            for (int32_t i = 0; i < t.TongJiRiQi.GetCount(); ++i)
                if (std::atol(t.TongJiRiQi.GetData()[i].date) == value) return;  // read already
            CopyField(date, text);
            TongJiRiQi d{};
            CopyField(d.date, date);
            t.TongJiRiQi.Add(d);
        }
        // Taken only while the table is empty. An opening of 100, a closing of 110 and a next day
        // closing at 105 leave 100, 110, 105 in PriceBegin and 105 in PriceEnd.
        if (StartsWith(line, "期初结存") && t.PriceBegin.GetCount() == 0) {
            auto parts = SplitBlanks(line);
            int i = FirstAmount(parts, 0, {});
            if (i >= 0) AddEquity(t.PriceBegin, date, Number(parts[size_t(i)]));
        }
        if (StartsWith(line, "持仓盯市盈亏")) {
            auto parts = SplitBlanks(line);
            int i = FirstAmount(parts, 0, {});
            // The profit of open positions is a standing figure, so the latest day replaces it;
            // the closed profit below is added day by day.
            if (i >= 0) SetOnly(t.ChiCangYingKui, Number(parts[size_t(i)]));
        }
        if (StartsWith(line, "转让盈亏")) {
            auto parts = SplitBlanks(line);
            // The stop keeps a figure that belongs to the label beginning with "质" on the same
            // line from being read as the closed profit.
            int i = FirstAmount(parts, 0, "质");
            if (i >= 0) t.PingCangYingKui.Add(Number(parts[size_t(i)]));
        }
        if (StartsWith(line, "手 续 费")) {
            auto parts = SplitBlanks(line);
            size_t i = 0;
            bool feeTaken = false;
            // Walks up to the margin label and takes the first amount on the way as the fee. In "手
            // 续 费 12.50 保证金占用 8000.00" the fee is part 3, the loop stops with i at 4, and the
            // margin is then found at 5.
            for (; i < parts.size() && !StartsWith(parts[i], "保证金占用"); ++i) {
                if (!feeTaken && IsAmount(parts[i])) {
                    t.ShouXuFei.Add(Number(parts[i]));
                    feeTaken = true;
                }
            }
            // With i at the end there was no margin label, and the margin of the earlier day
            // stays.
            int m = i < parts.size() ? FirstAmount(parts, i, "基础保证金") : -1;
            if (m >= 0) SetOnly(t.BaoZhengJin, Number(parts[size_t(m)]));
        }
        if (StartsWith(line, "出 入 金")) {
            auto parts = SplitBlanks(line);
            bool moneyTaken = false;
            // In "出 入 金 500.00 期末结存 10500.00 可用资金 9000.00" the first amount, 500.00, goes to
            // ChuRuJin. The loop meets 10500.00 once more as a part of its own, and moneyTaken
            // keeps it from being added as a payment.
            for (size_t i = 0; i < parts.size(); ++i) {
                if (StartsWith(parts[i], "期末结存")) {
                    moneyTaken = true;  // none after the closing equity
                    if (i + 1 < parts.size() && IsAmount(parts[i + 1])) {
                        AddEquity(t.PriceBegin, date, Number(parts[i + 1]));
                        SetOnly(t.PriceEnd, date, Number(parts[i + 1]));
                    }
                } else if (StartsWith(parts[i], "可用资金")) {
                    if (i + 1 < parts.size() && IsAmount(parts[i + 1])) {
                        SetOnly(t.KeYongZiJin, Number(parts[i + 1]));
                        break;
                    }
                } else if (!moneyTaken && IsAmount(parts[i])) {
                    t.ChuRuJin.Add(Number(parts[i]));
                    moneyTaken = true;
                }
            }
        }
    }
}

void ParseDatedRowStatement(std::istream& in, StatementTables& t)
{
    Sections s;
    char date[12] = {};
    // This table is to hold the positions of the latest statement only, so the rows of the day
    // before go first.
    t.ChiCangMingXiJsd.Clear();
    SetOnly(t.ChiCangYingKui, 0);
    LineReader reader(in, false);
    std::string line;
    while (reader.Next(line)) {
        if (Contains(line, "客户号:") && !ReadAccountLine(line, ":", t)) continue;
        if (StartsWith(line, "成交记录")) s.trades = true;
        if (s.trades) {
            // Rows are known by the "2" their date begins with, so headings and rulers need no
            // test of their own.
            if (StartsWith(line, "2"))
                DatedTrade(SplitBlanks(line), date, t);
            else if (StartsWith(line, "共"))
                s.trades = false;
        }
        if (StartsWith(line, "转让明")) s.closes = true;
        if (s.closes) {
            if (StartsWith(line, "2"))
                DatedClose(SplitBlanks(line), date, t);
            else if (StartsWith(line, "共"))
                s.closes = false;
        }
        if (StartsWith(line, "持仓汇")) {
            s.positions = true;
            continue;
        }
        if (s.positions) {
            if (StartsWith(line, "共")) {
                s.positions = false;
                continue;
            }
            // Position rows have no such first character, so the heading and the rulers have to be
            // ruled out one by one.
            if (StartsWith(line, "交易所") || StartsWith(line, "-")) continue;
            DatedPosition(SplitBlanks(line), date, t);
        }
        if (StartsWith(line, "日  期")) {
            CopyField(date, CopyTextFrom(line, 7, sizeof date - 1));
            TongJiRiQi d{};
            CopyField(d.date, date);
            t.TongJiRiQi.Add(d);
        }
        double v[3] = {};
        if (StartsWith(line, "出入金") &&
            ReadLabelledNumbers(CopyWithoutSpaces(line), {"出入金:", "客户权益:", "风险度:"}, v) >= 1)
            t.ChuRuJin.Add(v[0]);
        if (StartsWith(line, "手续费")) {
            int n = ReadLabelledNumbers(CopyWithoutSpaces(line), {"手续费:", "保证金占用:", "追加保证金:"}, v);
            // A line that breaks off after the fee still counts: with n at 1 the fee is added and
            // the earlier margin is kept.
            if (n >= 1) t.ShouXuFei.Add(v[0]);
            if (n >= 2) SetOnly(t.BaoZhengJin, v[1]);
        }
        if (StartsWith(line, "转让盈亏") &&
            ReadLabelledNumbers(CopyWithoutSpaces(line), {"转让盈亏:", "交割保证金:"}, v) >= 1)
            t.PingCangYingKui.Add(v[0]);
        if (StartsWith(line, "上日结存")) {
            auto parts = SplitBlanks(line);
            // Noted before the loop, which adds to PriceBegin itself.
            const bool beginWasEmpty = t.PriceBegin.GetCount() == 0;
            // "上日结存: 100 当日结存: 110 可用资金: 90" gives the opening 100 from part 1, stored without a
            // date, then the closing 110 from part 3 and the available 90 from part 5. An amount
            // is read from the part after its label, so a blank has to stand between the two.
            for (size_t i = 1; i < parts.size(); ++i) {
                if (StartsWith(parts[i], "当日结存:") && i + 1 < parts.size()) {
                    SetOnly(t.PriceEnd, date, Number(parts[i + 1]));
                    AddEquity(t.PriceBegin, date, Number(parts[i + 1]));
                }
                if (StartsWith(parts[i], "可用资金:") && i + 1 < parts.size())
                    SetOnly(t.KeYongZiJin, Number(parts[i + 1]));
                if (beginWasEmpty && i == 1) AddEquity(t.PriceBegin, "", Number(parts[i]));
            }
        }
    }
}

// Works as one chain of tests, so a line is used once. While a section is open, the headings
// further down the chain are not looked for: a section has to close before a later one can open.
void ParseFloatingStatement(std::istream& in, StatementTables& t)
{
    Sections s;
    char date[12] = {};
    t.ChiCangMingXiJsd.Clear();
    // ParseLedgerStatement has emptied this table before handing over, and AddToOnly leaves an
    // empty table alone, so the entry has to be made here.
    SetOnly(t.ChiCangYingKui, 0);
    LineReader reader(in, true);
    std::string line;
    while (reader.Next(line)) {
        // The headings are tested on line; row, with bars in place of the blanks, is the form
        // RowScan reads.
        const std::string row = SpacesToSeparator('|', line);
        if (StartsWith(line, "期货客户帐单_交易编码")) {
            s.accountHeading = true;
        } else if (StartsWith(line, "资产帐号")) {
            // The first such line after the 交易编码 heading belongs to that table and is swallowed;
            // the next one announces the account row.
            if (s.accountHeading)
                s.accountHeading = false;
            else
                s.accountNext = true;
        } else if (s.accountNext) {
            if (StartsWith(line, "-")) continue;
            ReadAccountRow(row, date, sizeof date, t);
            s.accountNext = false;
        } else if (StartsWith(line, "期货客户帐单_资金清单")) {
            s.funds = true;
        } else if (s.funds) {
            if (StartsWith(line, "━")) continue;
            // Dashes close the money section here, while in the ledger layout they are only a
            // ruler to skip.
            if (StartsWith(line, "-"))
                s.funds = false;
            else
                FloatingFunds(line, date, t);
        } else if (Contains(line, "成交记录单")) {
            s.trades = true;
        } else if (s.trades) {
            // The trades of this layout end at a line starting with "0", as do its closes below;
            // the ledger layout ends both with "合计".
            if (StartsWith(line, "0")) {
                s.trades = false;
            } else if (!StartsWith(line, "-") && !StartsWith(line, "成交日期") && !StartsWith(line, "━")) {
                ChengJiaoJiLu r{};
                CopyField(r.date, date);
                RowScan scan(row);
                scan.Text(r.column1);
                scan.Text(r.column2);
                scan.Text(r.contract);
                scan.Text(r.tradeNo);
                scan.Text(r.direction);
                // This row has one field more than the ledger's between direction and price.
                scan.SkipText();
                scan.Num(r.price);
                scan.Whole(r.volume);
                scan.Num(r.amount);
                scan.Text(r.openClose);
                scan.Num(r.fee);
                t.ChengJiaoJiLu.Add(r);
            }
        } else if (Contains(line, "转让盈亏单")) {
            s.closes = true;
        } else if (s.closes) {
            if (StartsWith(line, "0")) {
                s.closes = false;
            } else if (!StartsWith(line, "-") && !StartsWith(line, "转让日期") && !StartsWith(line, "━")) {
                PingCangMingXi r{};
                CopyField(r.date, date);
                RowScan scan(row);
                scan.Text(r.closeDate);
                scan.Text(r.exchange);
                scan.Text(r.contract);
                scan.Text(r.closeNo);
                scan.Text(r.direction);
                scan.Num(r.closePrice);
                scan.Num(r.openPrice);
                scan.Whole(r.volume);
                scan.Num(r.prevSettle);
                scan.Num(r.closeProfit);
                t.PingCangMingXi.Add(r);
            }
        } else if (Contains(line, "持仓盈亏单")) {
            s.positions = true;
        } else if (s.positions) {
            if (StartsWith(line, "合计")) {
                s.positions = false;
            } else if (!StartsWith(line, "-") && !StartsWith(line, "成交编号") && !StartsWith(line, "━")) {
                // Starts at 0 for each row, because LedgerPosition adds to it and AddToOnly then
                // adds the result to the table.
                double profit = 0;
                LedgerPosition(row, false, date, t, profit);
                AddToOnly(t.ChiCangYingKui, profit);
            }
        }
    }
}

void ParseLedgerStatement(std::istream& in, StatementTables& t)
{
    Sections s;
    char date[12] = {};
    // Set from the column headings, which have to come before their rows: RowScan goes by position
    // alone and cannot tell that a column is absent.
    bool hasAmount = false, hasCloseNo = false, nineColumns = false;
    double positionsSum = 0, closesSum = 0;
    t.ChiCangMingXiJsd.Clear();
    // Left empty, not set to 0, because the finished sum is added as its one entry at the end.
    t.ChiCangYingKui.Clear();
    LineReader reader(in, true);
    std::string line;
    while (reader.Next(line)) {
        if (StartsWith(line, "交易结算单（浮动）")) {
            // Starts over from the top, so the floating parser also sees the lines already read;
            // clear first takes off an end-of-file mark. The return passes by the two sums at the
            // end, as that parser stores its own.
            in.clear();
            in.seekg(0);
            ParseFloatingStatement(in, t);
            return;
        }
        std::string row = SpacesToSeparator('|', line);
        if (StartsWith(line, "客户帐单_交易编码")) {
            s.accountHeading = true;
            continue;
        }
        if (StartsWith(line, "资产帐号")) {
            if (s.accountHeading)
                s.accountHeading = false;
            else
                s.accountNext = true;
            continue;
        }
        if (s.accountNext) {
            if (StartsWith(line, "-")) continue;
            ReadAccountRow(row, date, sizeof date, t);
            s.accountNext = false;
        }
        if (StartsWith(line, "客户帐单_资金清单")) {
            s.funds = true;
            continue;
        }
        if (s.funds) {
            // Headings and rulers of the money table. The first line that is none of these is its
            // one row of figures, after which the section closes.
            if (StartsWith(line, "-") || StartsWith(line, "期初权益") || StartsWith(line, "期初结存") ||
                StartsWith(line, "上日权益") || StartsWith(line, "━"))
                continue;
            std::string numbers = row;
            // A "%" behind a number would stop the scan and leave the columns after it at 0, so it
            // is taken out beforehand.
            if (size_t percent = numbers.find('%'); percent != std::string::npos) numbers.erase(percent, 1);
            double v[10] = {};
            RowScan scan(numbers);
            // Columns 4, 7 and 9 are read only to keep the position. A row starting 1000, 200, 50,
            // 3 gives an opening equity of 1000, the payments 200 and -50 and a fee of 3.
            for (double& value : v) scan.Num(value);
            // Has to come before the closing equity is added below, which would leave the table no
            // longer empty.
            if (t.PriceBegin.GetCount() == 0) AddEquity(t.PriceBegin, date, v[0]);
            if (v[1] > 0) t.ChuRuJin.Add(v[1]);
            if (v[2] > 0) t.ChuRuJin.Add(-v[2]);
            t.ShouXuFei.Add(v[3]);
            SetOnly(t.PriceEnd, date, v[5]);
            AddEquity(t.PriceBegin, date, v[5]);
            SetOnly(t.KeYongZiJin, v[6]);
            SetOnly(t.BaoZhengJin, v[8]);
            s.funds = false;
        }
        if (Contains(line, "成交记录")) {
            s.trades = true;
        } else if (s.trades) {
            if (StartsWith(line, "合计")) {
                s.trades = false;
            } else if (StartsWith(line, "成交日期")) {
                // Without the amount column, reading one would run into openClose, which is a
                // text, and the scan would end there with the fee unread.
                hasAmount = Contains(line, "成交金额");
            } else if (!StartsWith(line, "-") && !StartsWith(line, "━")) {
                ChengJiaoJiLu r{};
                CopyField(r.date, date);
                RowScan scan(row);
                scan.Text(r.column1);
                scan.Text(r.column2);
                scan.Text(r.contract);
                scan.Text(r.tradeNo);
                scan.Text(r.direction);
                scan.Num(r.price);
                scan.Whole(r.volume);
                if (hasAmount) scan.Num(r.amount);
                scan.Text(r.openClose);
                scan.Num(r.fee);
                t.ChengJiaoJiLu.Add(r);
            }
        } else if (Contains(line, "转让盈亏单")) {
            s.closes = true;
        } else if (s.closes) {
            if (StartsWith(line, "合计")) {
                s.closes = false;
            } else if (StartsWith(line, "转让日期")) {
                // The same for the close number: read when it is not there, it would take the
                // direction, and the fields after it would be one off.
                hasCloseNo = Contains(line, "转让编号");
            } else if (!StartsWith(line, "-") && !StartsWith(line, "━")) {
                PingCangMingXi r{};
                CopyField(r.date, date);
                RowScan scan(row);
                scan.Text(r.closeDate);
                scan.Text(r.exchange);
                scan.Text(r.contract);
                if (hasCloseNo) scan.Text(r.closeNo);
                scan.Text(r.direction);
                scan.Num(r.closePrice);
                scan.Num(r.openPrice);
                scan.Whole(r.volume);
                scan.Num(r.prevSettle);
                scan.Num(r.closeProfit);
                // One field that is not kept stands between the profit and the opening date.
                scan.SkipText();
                scan.Text(r.openDate);
                t.PingCangMingXi.Add(r);
                closesSum += r.closeProfit;
            }
        } else if (Contains(line, "持仓盈亏单")) {
            s.positions = true;
        } else if (s.positions) {
            if (StartsWith(line, "合计")) {
                s.positions = false;
            } else if (StartsWith(line, "商品")) {
                // A heading starting with "商品" stands over rows that begin with the contract;
                // under "成交编号" the rows have one more field in front.
                nineColumns = true;
            } else if (!StartsWith(line, "-") && !StartsWith(line, "成交编号") && !StartsWith(line, "━")) {
                LedgerPosition(row, nineColumns, date, t, positionsSum);
            }
        }
    }
    // Added even when there were no rows. ChiCangYingKui then holds a single 0, while
    // PingCangYingKui grows by one entry a statement: closes of 300 and then -120 leave both
    // figures in it.
    t.ChiCangYingKui.Add(positionsSum);
    t.PingCangYingKui.Add(closesSum);
}

void ParseStatementFile(int tradeSystemKind, const char* path, StatementTables& tables)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    // A file that does not open leaves the tables as they were, without even the clearing some of
    // the parsers start with.
    if (!in) return;
    // Any kind other than 0 and 1 goes to the ledger parser, which itself finds out whether the
    // statement is a floating one.
    if (tradeSystemKind == 0)
        ParseFramedStatement(in, tables);
    else if (tradeSystemKind == 1)
        ParseDatedRowStatement(in, tables);
    else
        ParseLedgerStatement(in, tables);
}
