// The quote page of a chart's side panel repaints on every quote of the
// chart's instrument: a trend chart of a futures contract with five levels
// each side and the default item list takes quotes of its instrument. The
// reference of the same run fills a QImage of the page's size and draws the
// same labels and values with QPainter.
#include "bench_app.h"
#include "bench_tree.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "trendchart/rend_form.h"
#include "vcl/vcl.h"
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
#include <vector>

namespace {

// The slot is the contract's address throughout: table index, STKINFO market and the STKPTR all
// carry 42.
constexpr uint8_t kMarketIndex = 42;

// One futures contract with a full quote, in a market slot of its own.
STKPTR BuildMarket()
{
    static TMarketData* built = nullptr;
    // Building happens once; later calls only hand back the same pointer. If the table slot no
    // longer holds this market, for instance after the table was refilled, it is built again.
    if (!built || MarketTable[kMarketIndex] != built) {
        MKTINFO& info = MarketInfoTable[kMarketIndex];
        std::memset(&info, 0, sizeof info);
        info.key = 2901;
        info.kind = 1;
        std::strcpy(info.code, "BENCHSP");
        info.capacity = 4;
        info.typeCount = 1;
        info.types[0].kind = 100;
        // MarketCount grows to at least 43 below, so the unused slots under 42 must read as null
        // and not as leftovers.
        for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
        built = new TMarketData(kMarketIndex, info);
        MarketTable[kMarketIndex] = built;
        MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
        built->stockCount = 1;
        STKINFO& s = built->stocks[0];
        std::strcpy(s.code, "cu2409");
        std::strcpy(s.name, "CU");
        s.priceDivisor = 100;
        s.volumeUnit = 1;
        s.market = kMarketIndex;
        STKREAL& q = built->reals[0];
        q.prevClose = 100000;
        q.prevSettle = 100020;
        q.open = 101000;
        q.high = 110000;
        q.low = 99000;
        q.last = 105000;
        q.settlement = 104000;
        q.volume = 100000;
        q.amount = 2.5e9;
        q.lastVolume = 12;
        q.openInterest = 50000;
        q.prevOpenInterest = 48000;
        // Bids fall from 104900 to 104860 and asks rise from 105100 to 105140, so the last price
        // of 105000 lies inside the spread.
        for (int l = 0; l < 5; ++l) {
            q.bids[l] = {104900 - 10 * l, uint32_t(10 + l)};
            q.asks[l] = {105100 + 10 * l, uint32_t(20 + l)};
        }
    }
    return STKPTR(kMarketIndex, 0, 0);
}

// Holds a visible trend chart and what it points into. The chart receives the addresses of record
// and history, so the object must stay where it is while the chart lives.
struct ShownChart {
    ShownChart() : tree("cl-sidepanel-bench")
    {
        StartBenchApplication();
        const STKPTR stock = BuildMarket();
        RebuildViewFonts();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 800, 600);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TREND, &a);
        // Set after InitViewAttr, so that the defaults cannot overwrite it.
        a.stock = stock;
        record.infoVisible = 1;
        chart = new TRendForm(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, 780, 580);
        chart->Show();
        chart->InitView();
        // The click handler is called only while the item is unchecked, so it cannot switch off a
        // page that is already on.
        if (!chart->N5->Checked) chart->N5Click(nullptr);
        wintest::RunFor(10);
        chart->DrawMsgPage();
    }
    // The body runs before the members are destroyed, so record, history and the tree still exist
    // while the page goes. The chart, made with the page as its first argument, gets no delete of
    // its own.
    ~ShownChart() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TRendForm* chart = nullptr;
};

void BM_DrawMsgPagePerQuote(benchmark::State& state)
{
    ShownChart shown;
    TRendForm& chart = *shown.chart;
    const STKPTR stock = BuildMarket();
    // A reference into the live market table: the price written in the loop is the one the chart
    // reads.
    STKREAL& q = MarketTable[kMarketIndex]->reals[0];
    int k = 0;
    for (auto _ : state) {
        // The price runs from 105000 to 105019 and starts over, so successive quotes differ yet
        // stay between the low of 99000 and the high of 110000.
        q.last = 105000 + (k++ % 20);
        chart.Notify(NOTIFY_DATA, stock, 0, 0x01);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["page_height"] = double(chart.MsgPageHeight);
}
BENCHMARK(BM_DrawMsgPagePerQuote);

// The reference: the page's labels and values drawn on an image of its size.
void BM_QPainterQuotePageTexts(benchmark::State& state)
{
    ShownChart shown;
    TRendForm& chart = *shown.chart;
    // Both sizes are at least 1, because a QImage without area is null and cannot be painted on.
    const int width = std::max(int(chart.MsgPage->Width), 1), height = std::max(int(chart.MsgPageHeight), 1);
    std::vector<QString> labels, values;
    // Texts are formatted and converted before the loop, so the timing covers drawing and
    // measuring alone.
    for (int item = 0; item < 36; ++item) {
        char text[16];
        int32_t colour = 0;
        chart.FormatInfoItem(text, &colour, item);
        values.push_back(QString::fromUtf8(GbkToUtf8(text)));
        labels.push_back(QString::fromUtf8(GbkToUtf8(chart.InfoItemLabel(item))));
    }
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor back(0, 0, 0), ink(255, 255, 0);
    const int rowHeight = metrics.height() + 4;
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, width, height), back);
        painter.setPen(ink);
        for (size_t i = 0; i < labels.size(); ++i) {
            // Two items share a row: item 5 goes to row 2, right column. drawText takes the
            // baseline, hence the added ascent.
            const int y = int(i / 2) * rowHeight + metrics.ascent();
            const int x = (i % 2) ? width / 2 : 0;
            painter.drawText(QPoint(x + 5, y), labels[i]);
            // Right-aligns the value 5 pixels inside its column. With a width of 200, a 30-pixel
            // value in the right column starts at 165 and ends at 195.
            painter.drawText(QPoint(x + width / 2 - 5 - metrics.horizontalAdvance(values[i]), y), values[i]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QPainterQuotePageTexts);

}  // namespace
