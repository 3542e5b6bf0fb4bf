// Repainting one changed cell of a large string grid (1000 rows x 30
// columns) on Qt's offscreen platform: only the cell's rectangle is
// invalidated, so the cost does not grow with the grid.
#include "bench_app.h"
#include "platform/windows/app.h"
#include "platform/testing.h"
#include "vcl/vcl.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GridRepaintOneChangedCell(benchmark::State& state)
{
    StartBenchApplication();
    TForm* form = new TForm(nullptr);
    form->ClientWidth = 1200;
    form->ClientHeight = 800;
    auto* g = new TStringGrid(form);
    g->Parent = form;
    g->SetBounds(0, 0, 1200, 800);
    g->ColCount = 30;
    g->RowCount = 1000;
    g->DefaultRowHeight = 18;
    for (int r = 1; r < 1000; ++r)
        for (int c = 1; c < 30; ++c) g->Cells[c][r] = "1234.5";
    form->Show();
    UpdateWindow(g->Handle);
    int n = 0;
    for (auto _ : state) {
        g->Cells[5][10] = (++n & 1) ? "1234.6" : "1234.5";
        UpdateWindow(g->Handle);
    }
    delete form;
}
BENCHMARK(BM_GridRepaintOneChangedCell);

}  // namespace
