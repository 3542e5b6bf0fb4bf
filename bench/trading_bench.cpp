// The tradeable contract table: the look-up of a contract by its code, which
// the stop engine makes on every quote, indexed beside the walk in table
// order that answers the same; and the table built from 5,000 instruments
// with the order defaults of their products.
#include "bench_markets.h"
#include "bench_tree.h"

#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Must stay 50 products times 100 months: the settings loop and the group check in Bench() both
// use a literal 50, and codes are cut by i / 100 and i % 100.
constexpr int kContracts = 5000;
const char kAccount[] = "8800001";

struct ContractBench {
    BenchProgramTree tree{"cltrading"};
    BenchMarketSet markets;
    std::vector<CVemoInstrumentField> instruments;
    std::vector<std::string> wanted;  // codes asked, in mixed case

    ContractBench()
    {
        // The folder has to exist before Consign.ini is opened, since an ofstream creates no
        // directories and its failure would go unnoticed here.
        std::filesystem::create_directories(tree.root / "user" / kAccount);
        SetUserFolder("..\\user\\");
        MKTINFO info{};
        info.key = 2100;
        info.kind = 1;
        info.capacity = kContracts;
        info.typeCount = 1;
        info.types[0].kind = 100;
        std::strcpy(info.code, "BENCH");
        std::strcpy(info.ext, "vm");
        TMarketData* m = markets.Add(0, info);
        // 50 products of 100 months each; every product has its keys.
        std::ofstream consign(tree.root / "user" / kAccount / "Consign.ini");
        for (const char* section : {"DefVol", "DefCloseVol", "DefaultHeage", "AutoBuyStop", "AutoSellStop"}) {
            consign << "[" << section << "]\n";
            // The key letters follow the same formula as the contract codes below, so each product
            // finds its own entry: p = 27 gives "bb". Sections beginning with A take three values,
            // the others one.
            for (int p = 0; p < 50; ++p)
                consign << char('a' + p / 26) << char('a' + p % 26) << "="
                        << (section[0] == 'A' ? "5,8,3" : "2") << "\n";
        }
        consign.close();
        for (int i = 0; i < kContracts; ++i) {
            STKINFO& s = m->stocks[i];
            // For i = 2734 the product is 27 and the month 34, giving "bb1034".
            std::snprintf(s.code, sizeof s.code, "%c%c%04d", 'a' + (i / 100) / 26, 'a' + (i / 100) % 26, 1000 + i % 100);
            std::snprintf(s.name, sizeof s.name, "品种%d", i / 100);
            s.index = uint16_t(i);
            s.priceDivisor = 100;
            s.volumeUnit = 1;
            std::snprintf(m->aliases[i], STOCK_ALIAS_SIZE, "%s", s.code);
            CVemoInstrumentField f{};
            std::snprintf(f.code, sizeof f.code, "%s", s.code);
            std::snprintf(f.exchange, sizeof f.exchange, "BENCH");
            f.multiple = 10;
            f.tick = 1;
            f.tradeable = 1;
            instruments.push_back(f);
            std::string asked = s.code;
            // Every third code is asked with a capital first letter, "Aa1000" for "aa1000", so
            // both look-ups must ignore case.
            if (i % 3 == 0) asked[0] = char(asked[0] - 'a' + 'A');
            wanted.push_back(asked);
        }
        m->stockCount = kContracts;
        m->NameTableChanged();
        // Products end at "bx", so this code misses and makes the walk cross the whole table.
        wanted.push_back("zz9999");  // none
    }
    // Refills the global table from the instruments. An instrument that MakeContractRecord rejects
    // is left out, which the count check in Bench() would reveal. The groups are rebuilt after the
    // table is replaced, so that they match the new records.
    void Build()
    {
        const std::string settings = AccountSettingsFile(kAccount);
        std::vector<CContractInfo> records;
        records.reserve(instruments.size());
        for (const CVemoInstrumentField& f : instruments) {
            CContractInfo c;
            if (MakeContractRecord(f, settings, c)) records.push_back(c);
        }
        Contracts.Replace(records.data(), int32_t(records.size()));
        RebuildProductGroups();
    }
    // The walk in table order.
    static CContractInfo* Walk(const char* code)
    {
        // Each contract is asked once per cycle, so a walk compares about 2,501 codes on average,
        // the miss included.
        for (int32_t i = 0; i < Contracts.Count(); ++i)
            if (GbkEqualNoCase(Contracts.Items()[i].code, code)) return &Contracts.Items()[i];
        return nullptr;
    }
};

ContractBench& Bench()
{
    // Made on the first call and never deleted, so the folder tree and markets last as long as the
    // process.
    static ContractBench* b = [] {
        auto* made = new ContractBench;
        made->markets.Install();
        made->Build();
        // Both look-ups answer alike, or the comparison means nothing.
        for (const std::string& code : made->wanted)
            if (FindContractInfo(code.c_str()) != ContractBench::Walk(code.c_str())) {
                std::fprintf(stderr, "look-ups differ for %s\n", code.c_str());
                std::abort();
            }
        // 5,000 records show that none was dropped, and 50 groups that the codes fell into their
        // products.
        if (Contracts.Count() != kContracts || ProductGroups->GetCount() != 50) std::abort();
        return made;
    }();
    // Repeated on every call, so that a market set installed in between does not stay in force.
    b->markets.Install();
    return *b;
}

}  // namespace

static void BM_FindContractInfoIndexed(benchmark::State& state)
{
    ContractBench& b = Bench();
    // Both look-up benchmarks step through the same codes in the same order, so their times
    // compare directly.
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindContractInfo(b.wanted[k].c_str()));
        k = (k + 1) % b.wanted.size();
    }
}
BENCHMARK(BM_FindContractInfoIndexed);

static void BM_FindContractInfoTableWalk(benchmark::State& state)
{
    ContractBench& b = Bench();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ContractBench::Walk(b.wanted[k].c_str()));
        k = (k + 1) % b.wanted.size();
    }
}
BENCHMARK(BM_FindContractInfoTableWalk);

static void BM_BuildContractTable(benchmark::State& state)
{
    // Bench() has already built the table once, so each timed pass replaces a full table.
    ContractBench& b = Bench();
    for (auto _ : state) {
        b.Build();
        benchmark::DoNotOptimize(Contracts.Items());
    }
    state.counters["contracts"] = double(Contracts.Count());
}
BENCHMARK(BM_BuildContractTable)->Unit(benchmark::kMillisecond);
