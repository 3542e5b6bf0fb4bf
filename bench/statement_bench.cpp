// The statement parsers and the statement cache on statements of about
// 1 MB (the hand-made statement of each layout with its trade rows repeated
// 6,000 times). Reference: zlib alone expanding the same bytes from their
// cache form, the work every cached day also costs. The parse must find
// every repeated trade; the cache's expansion must equal zlib's, byte for
// byte. Goal: parsing within 50x of zlib's expansion of the same bytes (a
// statement is read once per day of a range, a few kilobytes each), and the
// cache's expansion within 1.2x of zlib alone.
#include "autoorders/statement_cache.h"
#include "autoorders/statement_parsers.h"
#include "platform/base/gbk.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kRepeats = 6000;

struct Layout {
    const char* file;
    const char* row;  // a trade row of the file, repeated
};
const Layout kLayouts[] = {
    {"framed", "|20250103 |SHFE |"},
    {"dated_row", "20250103 SHFE 铜 cu2502 买"},
    {"ledger", "20250103 SHFE cu2502 T1"},
    {"floating", "20250103 SHFE cu2502 T1"},
};

// The statement with its first trade row repeated, in GBK.
const std::string& Statement(int layout)
{
    static std::string texts[4];
    std::string& text = texts[layout];
    if (!text.empty()) return text;
    std::ifstream in(std::string(CL_BENCH_SOURCE) + "/tests/autoorders/statements/" + kLayouts[layout].file + ".txt");
    std::stringstream s;
    s << in.rdbuf();
    // The literals of this program are GBK, as the statement is.
    const std::string gbk = Utf8ToGbk(s.str());
    const size_t at = gbk.find(kLayouts[layout].row);
    if (at == std::string::npos) return text;
    const size_t end = gbk.find('\n', at) + 1;
    std::string rows;
    for (int k = 0; k < kRepeats; ++k) rows += gbk.substr(at, end - at);
    text = gbk.substr(0, at) + rows + gbk.substr(end);
    return text;
}

int Parse(int layout, const std::string& text)
{
    StatementTables tables;
    std::istringstream in(text);
    if (layout == 0)
        ParseFramedStatement(in, tables);
    else if (layout == 1)
        ParseDatedRowStatement(in, tables);
    else
        ParseLedgerStatement(in, tables);
    return tables.ChengJiaoJiLu.GetCount();
}

bool ZlibExpand(const std::string& cache, std::string& out)
{
    const uint32_t n = uint8_t(cache[0]) | uint8_t(cache[1]) << 8 | uint8_t(cache[2]) << 16 | uint32_t(uint8_t(cache[3])) << 24;
    out.assign(n, '\0');
    uLongf length = n;
    return uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(cache.data() + 4),
                      uLong(cache.size() - 4)) == Z_OK &&
           length == n;
}

void BM_StatementParse(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const std::string& text = Statement(layout);
    if (text.empty()) return state.SkipWithError("no statement to repeat");
    int trades = 0;
    for (auto _ : state) {
        trades = Parse(layout, text);
        benchmark::DoNotOptimize(trades);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(kLayouts[layout].file);
    // The hand-made statements hold one trade besides the repeated one, the floating one none.
    const int others = layout == 3 ? 0 : 1;
    if (trades != kRepeats + others) state.SkipWithError("the parse missed repeated trades");
}
BENCHMARK(BM_StatementParse)->DenseRange(0, 3);

void BM_StatementParseReferenceZlib(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const std::string& text = Statement(layout);
    const std::string cache = CompressStatement(text);
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZlibExpand(cache, out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(kLayouts[layout].file);
    if (out != text) state.SkipWithError("zlib did not give the statement back");
}
BENCHMARK(BM_StatementParseReferenceZlib)->DenseRange(0, 3);

void BM_StatementCacheExpand(benchmark::State& state)
{
    const std::string& text = Statement(0);
    const std::string cache = CompressStatement(text);
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExpandStatement(cache, out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    std::string reference;
    if (!ZlibExpand(cache, reference) || out != reference) state.SkipWithError("the expansion differs from zlib's");
}
BENCHMARK(BM_StatementCacheExpand);

void BM_StatementCacheReferenceZlib(benchmark::State& state)
{
    const std::string& text = Statement(0);
    const std::string cache = CompressStatement(text);
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZlibExpand(cache, out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    if (out != text) state.SkipWithError("zlib did not give the statement back");
}
BENCHMARK(BM_StatementCacheReferenceZlib);

}  // namespace
