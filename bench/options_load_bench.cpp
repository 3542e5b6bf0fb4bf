// Loading the option data centre: n x n options in each of four markets
// (one per code rule: n underlyings of n options) and every market's option
// list, all chained, linked and completed; n = 50, 100 and 200 give 10,000,
// 40,000 and 160,000 options. Reference: a plain pass over the same
// aliases (read from the same tables) that only cuts them at '-' and reads
// the same files with expat into the same kind of ordered map.
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include "bench_markets.h"
#include "bench_tree.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct OptionMarkets {
    explicit OptionMarkets(int n);

    const int kUnderlyings, kOptionsPerUnderlying;
    BenchProgramTree tree{"clbench-options"};
    BenchMarketSet markets;
    std::vector<std::string> aliases;
    std::vector<std::string> files;

    MKTINFO Info(uint16_t key, const char* code, std::vector<uint8_t> kinds)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = 1;
        info.capacity = uint16_t(kUnderlyings * (kOptionsPerUnderlying + 1) + 2);
        std::strcpy(info.code, code);
        std::strcpy(info.ext, "vm");
        info.typeCount = uint16_t(kinds.size());
        for (size_t t = 0; t < kinds.size(); ++t) info.types[t].kind = kinds[t];
        return info;
    }
    void Put(TMarketData* m, uint16_t i, uint8_t type, const std::string& code, const std::string& alias)
    {
        STKINFO& s = m->stocks[i];
        std::memset(&s, 0, sizeof s);
        s.type = type;
        std::snprintf(s.code, sizeof s.code, "%s", code.c_str());
        std::snprintf(s.name, sizeof s.name, "%s", code.c_str());
        s.priceDivisor = 100;
        s.market = m->marketIndex;
        s.index = i;
        std::snprintf(m->aliases[i], STOCK_ALIAS_SIZE, "%s", alias.c_str());
        if (type == 1) aliases.push_back(alias);
    }
    // The options of one market: name(u) the underlying's alias, option(u, k)
    // the alias of its k-th option.
    template <typename Name, typename Option>
    void Fill(TMarketData* m, Name name, Option option, bool underlyingsHere)
    {
        uint16_t i = 0;
        std::string xml = "<?xml version=\"1.0\"?>\n<Root><Class Market=\"x\" DateTime=\"2019-01-02 09:00:00\"/><List>\n";
        for (int u = 0; u < kUnderlyings; ++u) {
            if (underlyingsHere) Put(m, i++, 0, name(u), name(u));
            xml += "<Item Code=\"" + name(u) + "\" T3003=\"" + std::to_string(u % 2) + "\" T3006=\"10\"/>\n";
        }
        for (int u = 0; u < kUnderlyings; ++u)
            for (int k = 0; k < kOptionsPerUnderlying; ++k) Put(m, i, 1, "o" + std::to_string(i), option(u, k)), ++i;
        m->stockCount = i;
        m->NameTableChanged();
        xml += "</List></Root>\n";
        std::filesystem::create_directories(tree.root / "data" / m->info.code);
        const std::string path = (tree.root / "data" / m->info.code / "option.xml").string();
        std::ofstream(path, std::ios::binary) << xml;
        files.push_back(path);
    }

};

OptionMarkets::OptionMarkets(int n) : kUnderlyings(n), kOptionsPerUnderlying(n)
{
    {
        auto month = [](int u) { return std::to_string(1901 + (u / 12) * 100 + u % 12); };
        TMarketData* sh = markets.Add(0, Info(1000, "SH", {10}));
        Put(sh, 0, 0, "000300", "");
        Put(sh, 1, 0, "000016", "");
        sh->stockCount = 2;
        sh->NameTableChanged();
        Fill(markets.Add(1, Info(2000, "SHFE", {100, 110})), [&](int u) { return "cu" + month(u); },
             [&](int u, int k) { return std::string(k % 2 ? "P" : "C") + std::to_string(40000 + k * 100) + "cu" + month(u); },
             true);
        Fill(markets.Add(2, Info(2100, "DCE", {100, 110})), [&](int u) { return "m" + month(u); },
             [&](int u, int k) { return "m" + month(u) + (k % 2 ? "-P-" : "-C-") + std::to_string(2000 + k * 10); },
             true);
        // Three-digit months repeat after ten years: another product for
        // each hundred underlyings.
        auto czce = [&](int u) { return std::string(u < 100 ? "SR" : "CF") + month(u % 100).substr(1); };
        Fill(markets.Add(3, Info(2200, "CZCE", {100, 110})), czce,
             [&](int u, int k) { return czce(u) + (k % 2 ? "P" : "C") + std::to_string(5000 + k * 10); }, true);
        // Index options: their underlying is the index of market 1000, and
        // their list names contract months (read, not matched).
        Fill(markets.Add(4, Info(2300, "CFFEX", {100, 112})), [&](int u) { return "IO" + month(u); },
             [&](int u, int k) { return "IO" + month(u) + (k % 2 ? "-P-" : "-C-") + std::to_string(3000 + k * 50); },
             false);
    }
}

// One size's markets at a time (each has its own program tree as the
// working folder).
OptionMarkets& Markets(int n)
{
    static std::unique_ptr<OptionMarkets> m;
    if (!m || m->kUnderlyings != n) {
        m.reset();
        m = std::make_unique<OptionMarkets>(n);
    }
    return *m;
}

// The reference: cut every option's alias at '-', read from the market
// tables where the centre reads it (each instrument's type tells an option),
// and read the files into maps.
size_t PlainPass(const OptionMarkets& m)
{
    size_t pieces = 0;
    std::vector<std::string> out;
    for (uint8_t k = 0; k < MarketCount; ++k) {
        const TMarketData* market = MarketTable[k];
        if (!market || !market->stocks || !market->aliases) continue;
        for (uint16_t s = 0; s < market->stockCount; ++s) {
            const uint8_t kind = market->TypeKind(market->stocks[s].type);
            if (kind != 110 && kind != 112) continue;
            const std::string_view a(market->aliases[s], strnlen(market->aliases[s], STOCK_ALIAS_SIZE));
            out.clear();
            size_t start = 0;
            for (size_t i = 0; i <= a.size(); ++i)
                if (i == a.size() || a[i] == '-') {
                    if (i > start) out.emplace_back(a.substr(start, i - start));
                    start = i + 1;
                }
            pieces += out.size() >= 1;
        }
    }
    size_t items = 0;
    for (const std::string& path : m.files) {
        std::map<std::string, std::map<std::string, std::string>> list;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &list);
        XML_SetStartElementHandler(p, [](void* data, const XML_Char* name, const XML_Char** atts) {
            if (std::strcmp(name, "Item") != 0) return;
            std::map<std::string, std::string> map;
            for (int i = 0; atts[i]; i += 2) map[atts[i]] = atts[i + 1];
            auto& list = *static_cast<std::map<std::string, std::map<std::string, std::string>>*>(data);
            list[map["Code"]] = map;
        });
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[1024];
        for (;;) {
            const size_t got = std::fread(buffer, 1, sizeof buffer, f);
            XML_Parse(p, buffer, int(got), got < sizeof buffer);
            if (got < sizeof buffer) break;
        }
        std::fclose(f);
        XML_ParserFree(p);
        items += list.size();
    }
    return pieces + items;
}

// Options linked to an underlying (each is in exactly one underlying's set).
size_t CentreResult(const OptionsDataCenter& c)
{
    size_t options = 0;
    for (const STKPTR& u : c.GetUnderlyings()) options += c.GetOptionsOfUnderlying(u).size();
    return options;
}
}  // namespace

static void BM_OptionsCentreLoad(benchmark::State& state)
{
    OptionMarkets& m = Markets(int(state.range(0)));
    m.markets.Install();
    OptionsDataCenter centre;
    centre.Load(nullptr);
    // Every option is linked, and the plain pass saw as many aliases.
    const size_t linked = CentreResult(centre);
    if (linked != m.aliases.size() || linked != size_t(4 * m.kUnderlyings * m.kOptionsPerUnderlying)) {
        state.SkipWithError("not every option was linked");
        return;
    }
    for (auto _ : state) {
        centre.Load(nullptr);
        benchmark::DoNotOptimize(centre.GetClasses());
    }
    state.counters["options"] = double(linked);
}
BENCHMARK(BM_OptionsCentreLoad)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

static void BM_OptionsPlainSplitAndReadLists(benchmark::State& state)
{
    OptionMarkets& m = Markets(int(state.range(0)));
    m.markets.Install();
    const size_t want = m.aliases.size() + 4 * size_t(m.kUnderlyings);
    if (PlainPass(m) != want) {
        state.SkipWithError("the plain pass missed aliases or items");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PlainPass(m));
}
BENCHMARK(BM_OptionsPlainSplitAndReadLists)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
