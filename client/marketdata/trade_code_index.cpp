#include "trade_code_index.h"

#include "platform/base/gbk.h"

#include "market_data.h"
#include "market_info.h"
#include "stock_lookup.h"

#include <algorithm>

namespace {
constexpr uint16_t kNone = 0xFFFF;

// The text with its last 4 bytes cut to the last keep of them, as the
// year-month rules compare a longer code with a shorter one.
std::string CutYear(const std::string& text, size_t keep)
{
    return text.substr(0, text.size() - 4) + text.substr(text.size() - keep);
}

using Table = std::unordered_map<std::string, uint16_t>;

void Keep(Table& table, const std::string& key, uint16_t index)
{
    auto [it, added] = table.emplace(key, index);
    if (!added) it->second = std::min(it->second, index);
}

uint16_t Look(const Table& table, const std::string& key)
{
    auto it = table.find(key);
    return it == table.end() ? kNone : it->second;
}
}  // namespace

// Keys are folded (GbkFoldCase), so two texts meet exactly when
// CodeEqualNoCase calls them equal. `same` holds each text; `cut3` and
// `cut2` each text of 4 bytes or more with its year cut to 3 or 2 digits
// (the text is then the longer one of a rule-1 or rule-2 match).
struct TradeCodeIndex::Market {
    const TMarketData* market = nullptr;
    TradeCodeRules rules;
    bool withRule1 = false, withRule2 = false;
    Table same, cut3, cut2;
    // Answers already given, by the trading code as asked.
    mutable std::unordered_map<std::string, uint16_t> answers;

    void Add(const char* text, uint16_t index)
    {
        const std::string t(text);
        if (t.empty()) return;
        Keep(same, GbkFoldCase(t), index);
        if (t.size() < 4) return;
        // Only the forms the market's rules ask about.
        if (withRule1) Keep(cut3, GbkFoldCase(CutYear(t, 3)), index);
        if (withRule2) Keep(cut2, GbkFoldCase(CutYear(t, 2)), index);
    }

    uint16_t Find(const std::string& code) const
    {
        const std::string folded = GbkFoldCase(code);
        uint16_t best = kNone;
        auto take = [&](uint16_t i) { best = std::min(best, i); };
        for (int32_t rule : rules.rules) {
            if (rule == 0) take(Look(same, folded));
            if (rule != 1 && rule != 2) continue;
            const size_t keep = rule == 1 ? 3 : 2;
            take(Look(keep == 3 ? cut3 : cut2, folded));
            if (code.size() >= 4) take(Look(same, GbkFoldCase(CutYear(code, keep))));
        }
        return best;
    }
};

TradeCodeIndex::TradeCodeIndex() = default;
TradeCodeIndex::~TradeCodeIndex() = default;

const TradeCodeIndex::Market& TradeCodeIndex::Get(uint8_t marketIndex)
{
    auto it = markets.find(marketIndex);
    if (it != markets.end()) return *it->second;
    auto m = std::make_unique<Market>();
    const TMarketData* market = marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
    if (market && market->aliases && market->stocks) {
        m->market = market;
        m->rules = ReadTradeCodeRules(marketIndex);
        for (int32_t rule : m->rules.rules) {
            m->withRule1 |= rule == 1;
            m->withRule2 |= rule == 2;
        }
        // Sized once: growing the tables step by step rehashes them again and again.
        const size_t texts = size_t(market->stockCount) * (m->rules.byOwnCode ? 2 : 1);
        m->same.reserve(texts);
        if (m->withRule1) m->cut3.reserve(texts);
        if (m->withRule2) m->cut2.reserve(texts);
        for (uint16_t i = 0; i < market->stockCount; ++i) {
            m->Add(market->aliases[i], i);
            if (m->rules.byOwnCode) m->Add(market->stocks[i].code, i);
        }
    }
    return *markets.emplace(marketIndex, std::move(m)).first->second;
}

const STKINFO* TradeCodeIndex::Find(const char* tradeCode, uint8_t marketIndex)
{
    if (!tradeCode || !tradeCode[0]) return nullptr;
    const Market& m = Get(marketIndex);
    if (!m.market) return nullptr;
    auto it = m.answers.find(tradeCode);
    if (it == m.answers.end()) it = m.answers.emplace(tradeCode, m.Find(MappedTradeCode(tradeCode))).first;
    return it->second == kNone ? nullptr : &m.market->stocks[it->second];
}
