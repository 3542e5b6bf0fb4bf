// The bond files come from the server's downloads. Any bytes must load only
// into the entries of instruments they name, with terminated codes; loading
// the same files again must give the same entries; and the yields, durations
// and convexities of whatever was loaded must come back (bounded loops).
#include "fuzz_temp.h"
#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/code_index.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/system/clock.h"
#include "platform/files/fileapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
// Turns each input into two bond files, loads them into two small markets and aborts when the
// loaded entries break a rule. The folder tree, name tables and fixed clock are set up once per
// process, while the global market tables are rebuilt for each input. The name tables are on disk
// before BuildMarkets loads the markets, and the markets stand before LoadBondFiles fills their
// entries. Entries copies the raw tables so that two loads can be compared byte for byte.
void WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // With no bytes the file is still opened and truncated, so nothing of the previous input stays
    // in it.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// A fixed day, 15 June 2014 at 10:30, keeps results that depend on today the same on every run, so
// a failing input can be replayed.
void FixedLocal(SYSTEMTIME* st) { *st = SYSTEMTIME{2014, 6, 0, 15, 10, 30, 0, 0}; }

void Names(const std::string& path, const char* const* codes, int count, uint8_t type)
{
    // Each record takes 55 bytes, with the type at 0 and the code from 2; the third starts at 110.
    // The zero fill also ends the codes, which are copied without their terminators.
    std::string b(size_t(count) * 55, '\0');
    for (int i = 0; i < count; ++i) {
        b[size_t(i) * 55] = char(type);
        std::memcpy(&b[size_t(i) * 55 + 2], codes[i], std::strlen(codes[i]));
        b[size_t(i) * 55 + 44] = 100;
    }
    WriteFile(path, b.data(), b.size());
}

void BuildMarkets()
{
    DeleteAllMarkets();
    ResetContractMapMarkets();
    const uint16_t keys[2] = {1000, 2300};
    const char* const codes[2] = {"SH", "CF"};
    for (uint8_t i = 0; i < 2; ++i) {
        MKTINFO& m = MarketInfoTable[i];
        m = MKTINFO{};
        m.key = keys[i];
        m.kind = i;  // the futures market (kind 1) keeps trading-code aliases
        // More room than the 3 and 4 names on disk, which leaves unused slots for the check that
        // nothing is loaded into them.
        m.capacity = 8;
        m.typeCount = 1;
        m.types[0].kind = i ? 102 : 202;
        std::strcpy(m.code, codes[i]);
        std::strcpy(m.ext, "vm");
    }
    MarketCount = 2;
    for (uint8_t i = 0; i < 2; ++i) {
        MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
        MarketTable[i]->Load(true, false);
    }
}

std::string Entries()
{
    std::string all;
    for (uint8_t i = 0; i < MarketCount; ++i) {
        // Copies by capacity, not stockCount, so a change in an unused slot shows as well. With 8
        // slots a market gives 8 * 173 + 8 * 59 = 1856 bytes.
        all.append(reinterpret_cast<const char*>(MarketTable[i]->bonds), size_t(MarketTable[i]->capacity) * 173);
        all.append(reinterpret_cast<const char*>(MarketTable[i]->bondValues), size_t(MarketTable[i]->capacity) * 59);
    }
    return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static struct Tree {
        Tree() : temp("clfuzz-bonds"), root(temp.path)
        {
            for (const char* d : {"/bin", "/cfg", "/user", "/data/SH", "/data/CF"})
                std::filesystem::create_directories(root + d);
            // From bin, relative paths such as ..\cfg lead into this tree.
            SetCurrentDirectoryA((root + "/bin").c_str());
            const char* const bonds[] = {"010107", "019003", "b1"};
            const char* const futures[] = {"040203", "040206", "040209", "040212"};
            Names(root + "/data/SH/nametbl.vm", bonds, 3, 0);
            Names(root + "/data/CF/nametbl.vm", futures, 4, 0);
            std::string aliases(4 * 21, '\0');
            const char* const trade[] = {"TF1403", "TF1406", "TF", "TF9912"};
            for (int i = 0; i < 4; ++i) std::memcpy(&aliases[size_t(i) * 21], trade[i], std::strlen(trade[i]));
            WriteFile(root + "/data/CF/nametble.vm", aliases.data(), aliases.size());
            SetLocalTimeSource(FixedLocal);
        }
        ~Tree()
        {
            DeleteAllMarkets();
        }
        // Must stay declared before root, which is initialised from temp.path. It is also
        // destroyed only after the destructor's body has deleted the markets.
        fuzz_temp::Folder temp;
        std::string root;
    } tree;

    // The first byte tells how many bond records' worth of bytes go to the
    // bond file; the rest is the conversion-factor file.
    size_t split = 0;
    if (size) {
        // The cap keeps the split inside the bytes left after the first one. With 300 bytes
        // starting with 2, 2 * 117 = 234 go to the bond file and 65 to the other; a single byte
        // leaves both files empty.
        split = std::min(size_t(data[0]) * 117, size - 1);
        ++data;
        --size;
    }
    WriteFile(tree.root + "/cfg/BondsInfo.dat", data, split);
    WriteFile(tree.root + "/cfg/BondValue.dat", data + split, size - split);

    BuildMarkets();
    LoadBondFiles();
    std::string first = Entries();
    LoadBondFiles();
    // The second load runs over filled entries, so anything added up or left behind instead of
    // being replaced shows here.
    if (Entries() != first) std::abort();

    for (uint8_t m = 0; m < MarketCount; ++m) {
        TMarketData* market = MarketTable[m];
        for (uint16_t i = 0; i < market->capacity; ++i) {
            BONDENTRY* e = GetBondEntry(market, i);
            BONDVALUE* v = GetBondValue(market, i);
            // Termination is checked first because the comparison below reads the code as a
            // string.
            if (!std::memchr(e->info.code, 0, 21) || !std::memchr(v->code, 0, 21)) std::abort();
            // Slots past stockCount belong to no instrument, so a code there means that a record
            // was stored without a match.
            if (i >= market->stockCount && (e->info.code[0] || v->code[0])) std::abort();
            if (!e->info.code[0]) continue;
            if (!CodeEqualNoCase(e->info.code, market->stocks[i].code)) std::abort();
            // The results are not examined: the calls only have to return, for a price of 0 or a
            // million as well as for usual ones near 100.
            for (double price : {0.0, 50.0, 98.0, 100.0, 102.5, 1e6}) {
                double duration = -1, convexity = -1;
                CalcBondYieldToday(e, price);
                CalcBondDurationConvexity(e, price, m == 1, &duration, &convexity);
            }
        }
    }
    DeleteAllMarkets();
    return 0;
}
