#include "trade_code_index.h"

#include "foundation/string_helpers.h"
#include "platform/base/gbk.h"

#include "market_data.h"
#include "market_info.h"
#include "stock_lookup.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint16_t kNone = 0xFFFF;

// The text with its last 4 bytes cut to the last keep of them, as the
// year-month rules compare a longer code with a shorter one.
std::string CutYear(std::string_view text, size_t keep)
{
    std::string out(text.substr(0, text.size() - 4));
    out.append(text.substr(text.size() - keep));
    return out;
}

// Which text of an instrument a key was made from, and how.
enum Form : uint8_t { kAlias, kCode };
enum Cut : uint8_t { kWhole, kCut3, kCut2 };

// The instrument texts of one market under one form, open-addressed by the
// hash of the folded key. The keys themselves are not kept (a market holds
// tens of thousands of texts and a load asks for a few hundred codes): a
// hit is checked against the instrument's text again.
class Table {
public:
    void Reserve(size_t texts)
    {
        size_t room = 16;
        while (room < 2 * texts) room <<= 1;
        entries.assign(room, Entry{});
        mask = room - 1;
    }
    // key: a text folded as GbkFoldCase folds it.
    void Add(std::string_view key, uint16_t index, Form form)
    {
        const size_t hash = std::hash<std::string_view>()(key);
        size_t at = hash & mask;
        while (entries[at].used) at = (at + 1) & mask;
        entries[at] = Entry{Check(hash), index, form, true};
    }
    // The lowest index whose text, cut as cut, folds to key; kNone if none.
    template <typename TextOf>
    uint16_t Look(const std::string& key, Cut cut, TextOf textOf) const
    {
        if (entries.empty()) return kNone;
        const size_t hash = std::hash<std::string>()(key);
        uint16_t best = kNone;
        for (size_t at = hash & mask; entries[at].used; at = (at + 1) & mask) {
            const Entry& e = entries[at];
            if (e.check != Check(hash) || e.index >= best) continue;
            std::string text = textOf(e.index, e.form);
            if (cut != kWhole) text = CutYear(text, cut == kCut3 ? 3 : 2);
            if (GbkFoldCase(text) == key) best = e.index;
        }
        return best;
    }

private:
    // The hash's high half tells most other keys apart without a look at
    // the text; the table stays small (8 bytes an entry) for the cache.
    static uint32_t Check(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }
    struct Entry {
        uint32_t check = 0;
        uint16_t index = 0;
        Form form = kAlias;
        bool used = false;
    };
    std::vector<Entry> entries;
    size_t mask = 0;
};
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
    // What the tables were built from, to tell whether they still hold:
    // the table entry, its arrays and count, and a copy of every text.
    const TMarketData* table = nullptr;
    const void *stocks = nullptr, *aliases = nullptr;
    uint16_t count = 0;
    std::vector<char> aliasTexts, codeTexts;
    // Room the folded keys reuse while the tables are built.
    std::string folded, cut;

    void KeepTexts()
    {
        const size_t n = size_t(market->stockCount);
        aliasTexts.assign(market->aliases[0], market->aliases[0] + n * STOCK_ALIAS_SIZE);
        codeTexts.clear();
        if (rules.byOwnCode) CopyCodes(codeTexts);
    }
    void CopyCodes(std::vector<char>& out) const
    {
        constexpr size_t kCode = sizeof(STKINFO::code);
        out.resize(size_t(market->stockCount) * kCode);
        for (uint16_t i = 0; i < market->stockCount; ++i)
            std::memcpy(out.data() + size_t(i) * kCode, market->stocks[i].code, kCode);
    }
    // The tables answer for the market table now as they did when built.
    bool Holds(uint8_t marketIndex) const
    {
        const TMarketData* now = marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
        if (now != table) return false;
        if (!market) return !now || !now->aliases || !now->stocks;
        if (market->stocks != stocks || market->aliases != aliases || market->stockCount != count) return false;
        const TradeCodeRules r = ReadTradeCodeRules(marketIndex);
        if (r.rules != rules.rules || r.byOwnCode != rules.byOwnCode) return false;
        if (count && std::memcmp(aliasTexts.data(), market->aliases[0], aliasTexts.size()) != 0) return false;
        if (!rules.byOwnCode) return true;
        std::vector<char> codes;
        CopyCodes(codes);
        return codes == codeTexts;
    }

    std::string TextOf(uint16_t index, Form form) const
    {
        return form == kCode ? std::string(market->stocks[index].code) : std::string(market->aliases[index]);
    }

    void Add(std::string_view t, uint16_t index, Form form)
    {
        if (t.empty()) return;
        GbkFoldCaseInto(t, folded);
        same.Add(folded, index, form);
        if (t.size() < 4) return;
        // Only the forms the market's rules ask about.
        if (withRule1) AddCut(t, 3, cut3, index, form);
        if (withRule2) AddCut(t, 2, cut2, index, form);
    }
    // The text with its year cut as CutYear cuts it, folded.
    void AddCut(std::string_view t, size_t keep, Table& into, uint16_t index, Form form)
    {
        cut.assign(t.substr(0, t.size() - 4));
        cut.append(t.substr(t.size() - keep));
        GbkFoldCaseInto(cut, folded);
        into.Add(folded, index, form);
    }

    uint16_t Find(const std::string& code) const
    {
        const std::string folded = GbkFoldCase(code);
        auto textOf = [this](uint16_t index, Form form) { return TextOf(index, form); };
        uint16_t best = kNone;
        auto take = [&](uint16_t i) { best = std::min(best, i); };
        for (int32_t rule : rules.rules) {
            if (rule == 0) take(same.Look(folded, kWhole, textOf));
            if (rule != 1 && rule != 2) continue;
            const bool three = rule == 1;
            take((three ? cut3 : cut2).Look(folded, three ? kCut3 : kCut2, textOf));
            if (code.size() >= 4) take(same.Look(GbkFoldCase(CutYear(code, three ? 3 : 2)), kWhole, textOf));
        }
        return best;
    }
};

TradeCodeIndex::TradeCodeIndex() = default;
TradeCodeIndex::~TradeCodeIndex() = default;

void TradeCodeIndex::Renew()
{
    lastFind.kept = lastPair.kept = false;
    for (auto it = markets.begin(); it != markets.end();) {
        // A kept market keeps its answers too: an answer depends on the
        // tables and rules Holds compares and on the code's mapping, which
        // MappedTradeCode reads once per code for the life of the process
        // (ConfigureMgr::GetStringCached), so asked again it is the same.
        if (it->second->Holds(it->first)) {
            ++it;
        } else {
            it = markets.erase(it);
        }
    }
}

const TradeCodeIndex::Market& TradeCodeIndex::Get(uint8_t marketIndex)
{
    auto it = markets.find(marketIndex);
    if (it != markets.end()) return *it->second;
    auto m = std::make_unique<Market>();
    const TMarketData* market = marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
    m->table = market;
    if (market && market->aliases && market->stocks) {
        m->market = market;
        m->stocks = market->stocks;
        m->aliases = market->aliases;
        m->count = market->stockCount;
        m->rules = ReadTradeCodeRules(marketIndex);
        for (int32_t rule : m->rules.rules) {
            m->withRule1 |= rule == 1;
            m->withRule2 |= rule == 2;
        }
        // Room for every text at once (a table never grows).
        const size_t texts = size_t(market->stockCount) * (m->rules.byOwnCode ? 2 : 1);
        m->same.Reserve(texts);
        if (m->withRule1) m->cut3.Reserve(texts);
        if (m->withRule2) m->cut2.Reserve(texts);
        for (uint16_t i = 0; i < market->stockCount; ++i) {
            m->Add(market->aliases[i], i, kAlias);
            if (m->rules.byOwnCode) m->Add(market->stocks[i].code, i, kCode);
        }
        m->KeepTexts();
    }
    return *markets.emplace(marketIndex, std::move(m)).first->second;
}

const STKINFO* TradeCodeIndex::Find(const char* tradeCode, uint8_t marketIndex)
{
    return tradeCode ? Find(std::string_view(tradeCode), marketIndex) : nullptr;
}

bool TradeCodeIndex::Last::Answers(int32_t w, std::string_view c) const
{
    return kept && where == w && SameText(c, code);
}

const STKINFO* TradeCodeIndex::Last::Keep(int32_t w, std::string_view c, const STKINFO* a)
{
    kept = true;
    where = w;
    code.assign(c);
    answer = a;
    return a;
}

const STKINFO* TradeCodeIndex::FindInKeyPair(std::string_view tradeCode, int16_t firstKey)
{
    if (lastPair.Answers(firstKey, tradeCode)) return lastPair.answer;
    const STKINFO* found = nullptr;
    for (int16_t key : {firstKey, int16_t(firstKey + 1)})
        if ((found = Find(tradeCode, FindMarketIndex(key)))) break;
    return lastPair.Keep(firstKey, tradeCode, found);
}

const STKINFO* TradeCodeIndex::Find(std::string_view tradeCode, uint8_t marketIndex)
{
    if (tradeCode.empty()) return nullptr;
    if (lastFind.Answers(marketIndex, tradeCode)) return lastFind.answer;
    const Market& m = Get(marketIndex);
    if (!m.market) return nullptr;
    std::string code(tradeCode);
    auto it = m.answers.find(code);
    if (it == m.answers.end()) it = m.answers.emplace(code, m.Find(MappedTradeCode(code.c_str()))).first;
    return lastFind.Keep(marketIndex, tradeCode, it->second == kNone ? nullptr : &m.market->stocks[it->second]);
}
