// One keystroke of the keyboard wizard over 20,000 instruments (half stocks
// with two-byte names, half futures with trading codes): the full search
// with code completion and pinyin initials. Reference: a plain loop that
// finds the same instruments the plain way: the same code look-ups for
// three or four digits, then code, name and alias prefixes (the alias also
// with the year completed) and the name's pinyin initials, built per name
// from the same initials table, searched for the text.
#include "quotelists/smart_kb_search.h"

#include "marketdata/market_info.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "bench_markets.h"
#include "bench_tree.h"

namespace {
// Serves as both capacity and stock count of each of the two markets.
constexpr int kPerMarket = 10000;

// Owns the two markets searched by both benchmarks. The members are ready before the constructor
// body calls Add, although markets is declared below it.
struct BenchMarkets {
    BenchProgramTree tree{"clbench-kb"};
    BenchMarkets()
    {
        // Key 1000 is one of the two keys PlainSearch looks up for digit texts, so this market
        // must keep it.
        Add(0, 1000, 0);
        Add(1, 2000, 1);
    }
    BenchMarketSet markets;
    void Add(uint8_t index, uint16_t key, uint8_t kind)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        info.capacity = kPerMarket;
        std::snprintf(info.code, sizeof info.code, "B%u", unsigned(key));
        std::strcpy(info.ext, "vm");
        TMarketData* market = markets.Add(index, info);
        for (int i = 0; i < kPerMarket; ++i) {
            STKINFO& s = market->stocks[i];
            if (kind == 1) {
                // For i = 27 the code is BB27 and the alias BB2027. Letter pairs repeat after 676
                // instruments, but together with the digits no code or alias occurs twice within
                // 10,000.
                std::snprintf(s.code, sizeof s.code, "%c%c%02d", 'A' + i % 26, 'A' + (i / 26) % 26, i % 100);
                std::snprintf(market->aliases[i], STOCK_ALIAS_SIZE, "%c%c2%03d", 'A' + i % 26, 'A' + (i / 26) % 26,
                              i % 1000);
            } else {
                std::snprintf(s.code, sizeof s.code, "%06d", 600000 + i);
            }
            // Four level-1 characters.
            for (int c = 0; c < 4; ++c) {
                // Lead bytes stay within 0xB0 to 0xD7 and second bytes within 0xA1 to 0xFE, so no
                // byte is zero and every name is read as pairs.
                s.name[2 * c] = char(0xB0 + (i * 7 + c * 13) % 40);
                s.name[2 * c + 1] = char(0xA1 + (i * 11 + c * 5) % 94);
            }
            s.market = index;
            s.index = uint16_t(i);
        }
        market->stockCount = kPerMarket;
    }
};

BenchMarkets& Markets()
{
    // Built on first use and kept, so filling the markets stays outside the timed loops.
    static BenchMarkets m;
    return m;
}

// The loops pick a text with "& 3", which needs exactly four entries here.
const char* const kTexts[] = {"ZGSY", "601", "AB2", "QX"};
}  // namespace

static void BM_SmartKBKeystroke(benchmark::State& state)
{
    Markets().markets.Install();
    SmartKBSearch search;
    // A fixed year keeps the completion the same on any date and equal to the 2026 written into
    // PlainSearch.
    search.SetYearSource([] { return 2026; });
    size_t i = 0;
    for (auto _ : state) {
        bool any = search.Search(kTexts[i++ & 3]);
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_SmartKBKeystroke);

namespace {
// The reference's search of one text; the instruments it finds.
size_t PlainSearch(const char* text, std::vector<STKINFO>& found)
{
    found.clear();
    const size_t length = std::strlen(text);
    bool digits = length == 3 || length == 4;
    for (size_t k = 0; digits && k < length; ++k) digits = text[k] >= '0' && text[k] <= '9';
    if (digits) {
        char codes[2][8];
        // Three digits such as 601 give 600601 and 000601; four such as 1234 give 001234 and
        // 601234.
        std::snprintf(codes[0], sizeof codes[0], "%s%s", length == 3 ? "600" : "00", text);
        std::snprintf(codes[1], sizeof codes[1], "%s%s", length == 3 ? "000" : "60", text);
        for (const char* code : codes)
            for (int16_t key : {int16_t(1000), int16_t(1001)}) {
                TMarketData* market = FindMarketByKey(key);
                int32_t at = market ? market->FindStockIndexByCode(code) : -1;
                if (at >= 0 && at < market->stockCount) {
                    found.push_back(market->stocks[at]);
                    // Leaves only the loop over keys: each code adds at most one instrument, and
                    // the second code is still tried.
                    break;
                }
            }
    }
    char completed[16] = {};
    // Inserts the decade digit after two letters: AB601 becomes AB2601, and AB2 becomes AB22.
    // Otherwise completed stays empty and is not compared.
    if (length >= 3 && length <= 5 && std::isupper(uint8_t(text[0])) && std::isalpha(uint8_t(text[1])) &&
        std::isdigit(uint8_t(text[2])))
        std::snprintf(completed, sizeof completed, "%.2s%d%s", text, (2026 % 100) / 10, text + 2);
    // strstr below is case-sensitive, unlike strncasecmp, so the text is raised to capitals like
    // the initials.
    char upper[16] = {};
    for (size_t k = 0; k < length && k + 1 < sizeof upper; ++k) upper[k] = char(std::toupper(uint8_t(text[k])));
    // Futures come first, then the rest. The order matters once the limit is reached, since
    // earlier hits take the room.
    for (int pass = 1; pass <= 2; ++pass)
        for (uint8_t m = 0; m < MarketCount; ++m) {
            TMarketData* market = MarketTable[m];
            if ((market->info.kind == 1) != (pass == 1)) continue;
            for (uint16_t s = 0; s < market->stockCount && found.size() < SMARTKB_MAX_STOCKS; ++s) {
                const STKINFO& stock = market->stocks[s];
                const char* alias = market->aliases ? market->aliases[s] : nullptr;
                // Comparing only the text's length makes these prefix tests; an empty text would
                // match every instrument.
                bool hit = strncasecmp(stock.code, text, length) == 0 || strncasecmp(stock.name, text, length) == 0 ||
                           (alias && (strncasecmp(alias, text, length) == 0 ||
                                      (completed[0] && strncasecmp(alias, completed, std::strlen(completed)) == 0)));
                if (!hit) {
                    char initials[sizeof stock.name + 1];
                    size_t n = 0;
                    // Requiring c + 1 inside the name keeps the second byte of a pair within the
                    // array.
                    for (size_t c = 0; c + 1 < sizeof stock.name && stock.name[c];) {
                        const uint8_t b = uint8_t(stock.name[c]);
                        if (b >= 0xA0) {
                            int letter = Gb2312InitialIndex(b, uint8_t(stock.name[c + 1]));
                            // A character without an initial becomes '?', which keeps its place
                            // but matches no letter.
                            initials[n++] = letter < 0 ? '?' : char('A' + letter);
                            c += 2;
                        } else {
                            initials[n++] = char(std::toupper(b));
                            ++c;
                        }
                    }
                    initials[n] = 0;
                    // The initials may match anywhere in the name: QX can start at any of the
                    // first three of four characters, while ZGSY must fill the whole name.
                    hit = std::strstr(initials, upper) != nullptr;
                }
                if (hit) found.push_back(stock);
            }
        }
    return found.size();
}
}  // namespace

static void BM_SmartKBPlainSearchLoop(benchmark::State& state)
{
    Markets().markets.Install();
    std::vector<STKINFO> found;
    // Room for the full limit is taken up front and clear() keeps it, so the timed loop does not
    // allocate.
    found.reserve(SMARTKB_MAX_STOCKS);
    size_t i = 0;
    for (auto _ : state) {
        size_t n = PlainSearch(kTexts[i++ & 3], found);
        benchmark::DoNotOptimize(n);
    }
    // The same instruments as the wizard's, text by text.
    SmartKBSearch search;
    search.SetYearSource([] { return 2026; });
    double same = 0;
    for (const char* text : kTexts) {
        search.Search(text);
        // Adds 1 for each text where both searches find equally many, so 4 means agreement on all
        // texts. Only the counts are compared.
        same += PlainSearch(text, found) == search.Stocks().size();
    }
    state.counters["sameCounts"] = same;
}
BENCHMARK(BM_SmartKBPlainSearchLoop);
