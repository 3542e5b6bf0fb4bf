// Quotes into a shown quote list of 7,168 rows: each quote of an instrument
// in view repaints its row straight onto the grid, one of a row out of view
// costs the look-up only. The changed rows are at the top, in the middle and
// at the end, with 10 and 40 columns in view. The reference of the same run
// fills and draws the same cell texts of one row with QPainter on a QImage.
#include "bench_app.h"
#include "bench_tree.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "quotelists/quotelist_services.h"
#include "quotelists/report.h"
#include "quotelists/report_columns.h"
#include "vcl/vcl.h"
#include "views/column_values.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = REPORT_ROW_ROOM;  // 7,168
constexpr uint8_t kMarketIndex = 40;
constexpr int kRowHeight = 20;
constexpr int kColumnWidth = 64;
constexpr int kHeight = 41 * kRowHeight;
const int32_t kIds[40] = {0,  1,  6,  10, 11, 7,  8,  25, 26, 24, 2,  3,  4,  5,  12, 13, 14, 20, 21, 27,
                          28, 29, 30, 31, 32, 33, 34, 35, 39, 40, 45, 59, 60, 61, 9,  36, 37, 38, 3,  6};

// A futures market of 7,168 instruments with full quotes, in a slot of its
// own (other benchmarks rebuild the first slots).
TMarketData* BuildMarket()
{
    static TMarketData* built = nullptr;
    if (built && MarketTable[kMarketIndex] == built) return built;
    MKTINFO& info = MarketInfoTable[kMarketIndex];
    std::memset(&info, 0, sizeof info);
    info.key = 2900;
    info.kind = 1;
    std::strcpy(info.code, "BENCH");
    info.capacity = kRows;
    info.typeCount = 1;
    info.types[0].kind = 100;
    info.types[0].minutesPerDay = 240;
    info.types[0].elapsedMinutes = 100;
    for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
    built = new TMarketData(kMarketIndex, info);
    MarketTable[kMarketIndex] = built;
    MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
    built->stockCount = kRows;
    for (int i = 0; i < kRows; ++i) {
        STKINFO& s = built->stocks[i];
        std::snprintf(s.code, sizeof s.code, "F%05d", i);
        std::snprintf(s.name, sizeof s.name, "N%05d", i);
        s.priceDivisor = 100;
        s.volumeUnit = 1;
        s.market = kMarketIndex;
        s.index = uint16_t(i);
        STKREAL& q = built->reals[i];
        q.prevClose = 100000 + i % 50;
        q.prevSettle = 100000 + i % 40;
        q.open = 101000;
        q.high = 110000;
        q.low = 99000;
        q.last = 105000 + i % 7;
        q.volume = 100000.0 + i;
        q.amount = 2.5e9 + i;
        q.lastVolume = 12;
        q.openInterest = 50000;
        q.prevOpenInterest = 48000;
        for (int l = 0; l < 5; ++l) {
            q.bids[l] = {104900 - l, uint32_t(10 + l)};
            q.asks[l] = {105100 + l, uint32_t(20 + l)};
        }
    }
    return built;
}

// A shown list of all instruments with the first `columns` ids in view.
struct ShownList {
    explicit ShownList(int columns) : tree("cl-quotelist-bench")
    {
        StartBenchApplication();
        TMarketData* m = BuildMarket();
        for (int i : {11, 12, 13}) {
            ThemeFonts[i].size = 12;
            std::strcpy(ThemeFonts[i].faceName, "Arial");
        }
        InstallQuoteListServices();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, columns * kColumnWidth + 40, kHeight + 60);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_QUOTELIST, &a);
        a.blockCount = 0;
        record.blockCount = 0;
        record.columnCount = 0;
        list = new TReport(page, &a, &record, &history, nullptr);
        list->SetBounds(0, 0, columns * kColumnWidth + 30, kHeight + 40);
        list->Show();
        std::vector<STKPTR> stocks;
        for (int i = 0; i < kRows; ++i) stocks.push_back(STKPTR(m->stocks[i].market, 0, uint16_t(i)));
        list->rows.Assign(stocks.data(), kRows);
        TMsgDrawGrid& g = *list->DrawGrid1;
        list->attr.columnCount = uint32_t(columns);
        for (int c = 0; c < columns; ++c) list->attr.columns[c] = uint8_t(kIds[c]);
        g.ColCount = columns;
        g.FixedCols = 0;
        g.DefaultRowHeight = kRowHeight;
        for (int c = 0; c < columns; ++c) g.ColWidths[c] = kColumnWidth;
        g.TopRow = 1;
        list->Timer1->Enabled = false;
        UpdateWindow(g.Handle);
        wintest::RunFor(5);
    }
    ~ShownList() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TReport* list = nullptr;
};

// position 0: rows at the top (in view), 1: the middle, 2: the end; burst:
// the quotes that arrive between two turns of the loop, after which the
// rows they changed are painted (each once).
void BM_QuoteListNotify(benchmark::State& state)
{
    const int columns = int(state.range(0));
    const int burst = int(state.range(2));
    ShownList shown(columns);
    TReport& list = *shown.list;
    const int visible = std::max(list.VisibleRows(), 1);
    const int first = state.range(1) == 0 ? 0 : state.range(1) == 1 ? kRows / 2 : kRows - visible;
    int k = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            const int row = first + (k++ % visible);
            list.Notify(NOTIFY_DATA, STKPTR(kMarketIndex, 0, uint16_t(row)), 0, 0x01 | 0x08);
        }
        list.PaintChangedRows();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * burst);
    state.counters["painted_rows"] = state.range(1) == 0 ? double(std::min(burst, visible)) / burst : 0.0;
}
BENCHMARK(BM_QuoteListNotify)
    ->ArgsProduct({{10, 40}, {0, 1, 2}, {1, 200}})
    ->ArgNames({"columns", "position", "burst"});

// The reference: one row of the same cell texts filled and drawn.
void BM_QPainterRowOfCells(benchmark::State& state)
{
    const int columns = int(state.range(0));
    BuildMarket();
    std::vector<QString> texts;
    for (int c = 0; c < columns; ++c) {
        double v = 0;
        char text[64] = "---";
        if (GetColumnValue(STKPTR(kMarketIndex, 0, 3), kIds[c], &v)) std::snprintf(text, sizeof text, "%.2f", v);
        texts.push_back(QString::fromLatin1(text));
    }
    QImage image(columns * kColumnWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor back(0, 0, 0), ink(255, 255, 0);
    int k = 0;
    for (auto _ : state) {
        const int y = (1 + k++ % 40) * kRowHeight;
        for (int c = 0; c < columns; ++c) {
            const QRect cell(c * kColumnWidth, y, kColumnWidth, kRowHeight);
            painter.fillRect(cell.adjusted(0, 0, 1, 0), back);
            painter.setPen(ink);
            const int w = metrics.horizontalAdvance(texts[size_t(c)]);
            painter.drawText(QPoint(cell.right() - 3 - w, y + (kRowHeight + metrics.ascent()) / 2), texts[size_t(c)]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QPainterRowOfCells)->Arg(10)->Arg(40)->ArgName("columns");

}  // namespace
