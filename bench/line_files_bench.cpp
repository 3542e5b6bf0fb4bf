// Saving a chart's drawn objects (20 of them) into the shared drawn-line
// file that holds 10,000 records of other instruments: the kept records are
// streamed into a temporary file that replaces the old one. Beside it a
// plain copy of the same file. Goal: a ratio of at most 2.
#include "bench_tree.h"
#include "platform/files/fileapi.h"
#include "techchart/line_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kOthers = 10000, kOwn = 20;

LKEEPER Record(const char* code, int i)
{
    LKEEPER r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.paneIndicator, "K");
    r.period = 8;
    std::strcpy(r.marketCode, "SF");
    std::snprintf(r.stockCode, sizeof r.stockCode, "%s", code);
    r.kind = uint16_t(1 + i % 12);
    r.times[0] = PACKTIME(100000 + i);
    r.times[1] = PACKTIME(100100 + i);
    r.prices[0] = float(i);
    r.prices[1] = float(i + 1);
    r.fontHeight = 15;
    std::strcpy(r.fontFace, "Tahoma");
    return r;
}

struct LineFileTree {
    LineFileTree() : tree("cl-linefile-bench")
    {
        std::vector<LKEEPER> others;
        for (int i = 0; i < kOthers; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "x%04d", i % 500);
            others.push_back(Record(code, i));
        }
        LineRecordKey none{"SF", "none", 8};
        ReplaceLineRecords(path, none, others.data(), uint32_t(others.size()));
        for (int i = 0; i < kOwn; ++i) own.push_back(Record("cu01", i));
        ReplaceLineRecords(path, key, own.data(), uint32_t(own.size()));
    }
    BenchProgramTree tree;
    const char* path = "..\\linerec.dat";
    LineRecordKey key{"SF", "cu01", 8};
    std::vector<LKEEPER> own;
};

void BM_SaveLinesAmongOtherRecords(benchmark::State& state)
{
    LineFileTree t;
    for (auto _ : state)
        if (!ReplaceLineRecords(t.path, t.key, t.own.data(), uint32_t(t.own.size()))) state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(8 + 368 * (kOthers + kOwn)));
}
BENCHMARK(BM_SaveLinesAmongOtherRecords)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfTheLineFile(benchmark::State& state)
{
    LineFileTree t;
    for (auto _ : state)
        if (!CopyFileA(t.path, "..\\copy.dat", FALSE)) state.SkipWithError("copy failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(8 + 368 * (kOthers + kOwn)));
}
BENCHMARK(BM_PlainCopyOfTheLineFile)->Unit(benchmark::kMillisecond);

}  // namespace
