// The trade report's computations over the statement tables.
#include "autoorders/report_statistics.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A text field as written, up to its end mark or its width.
template <size_t N>
std::string_view Text(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

template <size_t N>
bool Contains(const char (&field)[N], std::string_view what)
{
    return Text(field).find(what) != std::string_view::npos;
}

bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

// One close as the statistics count it.
struct Close {
    std::string_view contract;
    int32_t volume;
    double profit;
    bool closesLong;
};

void Count(CloseGroup& g, const Close& c)
{
    g.count += 1;
    g.volume += c.volume;
    g.profit += c.profit;
}

// Adds the closes to the statistics, an entry per contract found through an
// index by name (the names viewed in the source records, which stay put
// while the statistics are built).
class Statistics {
public:
    explicit Statistics(EArray<PingCangTongJi>& table) : table_(table) {}
    void Add(const Close& c)
    {
        auto [at, added] = index_.try_emplace(c.contract, table_.GetCount());
        if (added) {
            PingCangTongJi e{};
            const size_t n = std::min(c.contract.size(), sizeof e.name - 1);
            std::memcpy(e.name, c.contract.data(), n);
            if (table_.Add(e) < 0) {
                index_.erase(at);
                return;
            }
        }
        PingCangTongJi& e = table_.GetItems()[at->second];
        Count(e.total, c);
        const bool win = c.profit >= 0;
        if (c.closesLong) {
            Count(e.longTotal, c);
            Count(win ? e.longWin : e.longLoss, c);
        } else {
            Count(e.shortTotal, c);
            Count(win ? e.shortWin : e.shortLoss, c);
        }
    }

private:
    EArray<PingCangTongJi>& table_;
    std::unordered_map<std::string_view, int32_t> index_;
};

// The summed profits of the close details by close number, in one flat
// table of small slots (open addressing, at most three quarters full), so a
// long range costs no allocation per detail and the table stays in cache.
class ProfitByNumber {
public:
    explicit ProfitByNumber(const EArray<PingCangMingXi>& details) : details_(details.GetItems())
    {
        size_t size = 16;
        while (size * 3 < 4 * size_t(details.GetCount())) size <<= 1;
        slots_.resize(size);
        mask_ = size - 1;
        for (int32_t i = 0; i < details.GetCount(); ++i) {
            const std::string_view number = Text(details_[i].closeNo);
            const uint32_t hash = Hash(number);
            size_t at = hash & mask_;
            while (slots_[at].detail >= 0 && !(slots_[at].hash == hash && NumberOf(slots_[at]) == number))
                at = (at + 1) & mask_;
            Slot& s = slots_[at];
            if (s.detail < 0) s = Slot{hash, i, 0};
            s.profit += details_[i].closeProfit;
        }
    }
    // The summed profit of the number, or null when no detail has it.
    const double* Find(std::string_view number) const
    {
        const uint32_t hash = Hash(number);
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& s = slots_[at];
            if (s.detail < 0) return nullptr;
            if (s.hash == hash && NumberOf(s) == number) return &s.profit;
        }
    }

private:
    struct Slot {
        uint32_t hash = 0;
        int32_t detail = -1;  // the first detail of the number; -1: free
        double profit = 0;
    };
    static uint32_t Hash(std::string_view number) { return uint32_t(std::hash<std::string_view>{}(number)); }
    std::string_view NumberOf(const Slot& s) const { return Text(details_[s.detail].closeNo); }

    const PingCangMingXi* details_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

bool IsClosingTrade(const ChengJiaoJiLu& trade) { return !Contains(trade.openClose, "开"); }

// Gives each closing trade the profits of its close details.
void MatchClosesToTrades(StatementTables& t)
{
    const ProfitByNumber profits(t.PingCangMingXi);
    ChengJiaoJiLu* trades = t.ChengJiaoJiLu.GetItems();
    for (int32_t i = 0, n = t.ChengJiaoJiLu.GetCount(); i < n; ++i) {
        ChengJiaoJiLu& trade = trades[i];
        if (!IsClosingTrade(trade)) continue;
        // A statement whose trades carry their own profit (or no number to
        // match by) already gives every closing trade its profit.
        if (trade.tradeNo[0] == 0 || trade.closeProfit >= 0.01 || trade.closeProfit <= -0.01) return;
        if (const double* profit = profits.Find(Text(trade.tradeNo))) trade.closeProfit += *profit;
    }
}

}  // namespace

void SortClosesByDate(StatementTables& t)
{
    PingCangMingXi* first = t.PingCangMingXi.GetItems();
    std::stable_sort(first, first + t.PingCangMingXi.GetCount(), [](const PingCangMingXi& a, const PingCangMingXi& b) {
        return LessIgnoringCase(Text(a.closeDate), Text(b.closeDate));
    });
}

void BuildCloseStatistics(StatementTables& t, int tradeSystemKind)
{
    t.PingCangTongJi.Clear();
    Statistics stats(t.PingCangTongJi);
    if (tradeSystemKind == 2) {
        const PingCangMingXi* details = t.PingCangMingXi.GetItems();
        for (int32_t i = 0, n = t.PingCangMingXi.GetCount(); i < n; ++i)
            stats.Add({Text(details[i].contract), details[i].volume, details[i].closeProfit,
                       Contains(details[i].direction, "卖")});
        return;
    }
    MatchClosesToTrades(t);
    const ChengJiaoJiLu* trades = t.ChengJiaoJiLu.GetItems();
    for (int32_t i = 0, n = t.ChengJiaoJiLu.GetCount(); i < n; ++i)
        if (IsClosingTrade(trades[i]))
            stats.Add({Text(trades[i].contract), trades[i].volume, trades[i].closeProfit,
                       Contains(trades[i].direction, "卖")});
}

double SumOf(const EArray<double>& table)
{
    double sum = 0;
    const double* v = table.GetItems();
    for (int32_t i = 0, n = table.GetCount(); i < n; ++i) sum += v[i];
    return sum;
}

void ComputeMarkToMarketSummary(StatementTables& t)
{
    const double last = t.PriceEnd.GetCount() ? t.PriceEnd.GetItems()[0].value : 0;
    const double first = t.PriceBegin.GetCount() ? t.PriceBegin.GetItems()[0].value : 0;
    t.DingShiYingKuiHuiZong.Clear();
    t.DingShiYingKuiHuiZong.Add(last + SumOf(t.ShouXuFei) - first - SumOf(t.ChuRuJin) - SumOf(t.PingCangYingKui));
}
