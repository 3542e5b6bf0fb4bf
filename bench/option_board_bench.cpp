// Option quotes into a shown option board of 60 rows in view, as they come
// at 2,000 a second, every one a new last price: each goes through Notify,
// which marks its row half, and every 200 quotes (100 ms of the stream) the
// paint cycle repaints the cells that changed and the highlight timer
// ticks. The reference of the same run fills and draws the cell texts of
// one row half with QPainter on a QImage for every quote, as a program that
// repaints on each record would. Time per iteration is per quote. Before
// timing, the board's picture under the delivered colour theme is checked
// against the reference's drawing of the same cells: the pixels of each
// cell that differ from its background, within 5 %.
#include "bench_app.h"
#include "bench_tree.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "options/calc_center.h"
#include "options/report_tstl.h"
#include "platform/testing.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"

namespace {

constexpr uint8_t kUnderlyingMarket = 50, kOptionMarket = 51;
constexpr int kStrikes = 70;
constexpr int kVisibleRows = 60;
constexpr int kQuotesPerTick = 200;  // 2,000 a second, a tick every 100 ms

TMarketData* MakeMarket(uint8_t index, int16_t key, uint8_t kind, uint8_t typeKind, int count)
{
    MKTINFO& info = MarketInfoTable[index];
    std::memset(&info, 0, sizeof info);
    info.key = key;
    info.kind = kind;
    std::snprintf(info.code, sizeof info.code, "B%d", int(index));
    info.capacity = uint16_t(count);
    info.typeCount = 1;
    info.types[0].kind = typeKind;
    for (int i = MarketCount; i < index; ++i) MarketTable[i] = nullptr;
    auto* m = new TMarketData(index, info);
    MarketTable[index] = m;
    MarketCount = uint8_t(std::max<int>(MarketCount, index + 1));
    m->stockCount = uint16_t(count);
    return m;
}

// An index and its options, a call and a put at each of kStrikes strikes,
// with full quotes; in slots of their own (other benchmarks rebuild the
// first ones). The option records are made again for each run, as another
// benchmark may have reloaded the option data centre.
void BuildMarkets()
{
    static TMarketData *index = nullptr, *options = nullptr;
    if (!index || MarketTable[kUnderlyingMarket] != index) {
        index = MakeMarket(kUnderlyingMarket, 1000, 0, 10, 1);
        STKINFO& u = index->stocks[0];
        std::strcpy(u.code, "000300");
        std::strcpy(u.name, "IDX");
        u.priceDivisor = 100;
        u.volumeUnit = 1;
        u.market = kUnderlyingMarket;
        index->reals[0].last = 400000;
        index->reals[0].prevClose = 398000;
    }
    if (!options || MarketTable[kOptionMarket] != options) {
        options = MakeMarket(kOptionMarket, 2300, 1, 112, 2 * kStrikes);
        for (int i = 0; i < 2 * kStrikes; ++i) {
            STKINFO& s = options->stocks[i];
            std::snprintf(s.code, sizeof s.code, "IO2606-%c-%d", i % 2 ? 'P' : 'C', 3700 + 10 * (i / 2));
            std::snprintf(s.name, sizeof s.name, "%s", s.code);
            s.priceDivisor = 10;
            s.volumeUnit = 1;
            s.market = kOptionMarket;
            s.index = uint16_t(i);
            STKREAL& q = options->reals[i];
            q.prevSettle = 1000 + i;
            q.prevClose = 1000 + i;
            q.last = 1010 + i % 13;
            q.open = 1000;
            q.high = 1100;
            q.low = 900;
            q.volume = 5000 + i;
            q.amount = 2.5e7 + i;
            q.openInterest = 300;
            q.lastVolume = 3;
            q.bids[0] = {1005, 12};
            q.asks[0] = {1015, 8};
        }
    }
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    for (int i = 0; i < 2 * kStrikes; ++i) {
        const STKPTR option(kOptionMarket, 0, uint16_t(i));
        center->AddRecord(option, 2300, 112);
        center->SetUnderlying(option, STKPTR(kUnderlyingMarket, 0, 0));
        const int32_t side = i % 2 ? 1 : -1, strike = 37000 + 100 * (i / 2), ratio = 1;
        center->SetOptionsField(option, &side, 52, 4);
        center->SetOptionsField(option, &ratio, 76, 4);
        center->SetOptionsField(option, &strike, 80, 4);
    }
}

// A shown board over the series, its rows filled as the board builds them.
struct ShownBoard {
    ShownBoard() : tree("cl-option-board-bench")
    {
        StartBenchApplication();
        // The delivered colour theme (the tree's configuration folder).
        namespace fs = std::filesystem;
        fs::create_directories(tree.root / "cfg");
        fs::copy_file(fs::path(CL_BENCH_SOURCE) / "resources/cfg/clrfont.ini", tree.root / "cfg/clrfont.ini");
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        LoadThemeColors(0);
        BuildMarkets();
        for (int i : {11, 12, 16}) {
            ThemeFonts[i].size = 12;
            ThemeFonts[i].style = 0;
            std::strcpy(ThemeFonts[i].faceName, "Arial");
        }
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 1600, 1700);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_OPTIONBOARD, &a);
        a.stock = STKPTR(kOptionMarket, 0, 0);
        a.fontStep = 1;
        board = new TReportTStl(page, &a, nullptr, nullptr, nullptr);
        board->SetBounds(0, 0, 1580, 1650);
        board->Show();
        board->initialised = 1;
        for (int k = 0; k < kStrikes; ++k) {
            TStlStk& row = board->rows[37000 + 100 * k];
            for (int side = 0; side < 2; ++side) {
                BLKSTKPTR& half = side ? row.put : row.call;
                half = BLKSTKPTR{};
                half.market = kOptionMarket;
                half.index = uint16_t(2 * k + side);
                half.position = uint16_t(2 * k + side);
            }
            row.callPresent = row.putPresent = 1;
            board->rowStrikes.push_back(37000 + 100 * k);
        }
        board->underlyingRow = BLKSTKPTR{};
        board->underlyingRow.market = kUnderlyingMarket;
        board->ArrangeGrids();
        board->RefreshAll();
        for (TMsgDrawGrid* g : {board->DrawGrid1, board->DrawMidGrid1, board->DrawGrid2}) UpdateWindow(g->Handle);
        wintest::RunFor(5);
        visible = std::min<int>(board->DrawGrid1->VisibleRowCount, kVisibleRows);
    }
    ~ShownBoard()
    {
        delete page;
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
    }
    // The cells of the calls' data rows in view.
    std::vector<QRect> Cells() const
    {
        std::vector<QRect> cells;
        for (int r = 1; r <= visible; ++r)
            for (int c = 0; c < board->columnCount; ++c) {
                const TRect t = board->DrawGrid1->CellRect(c, r);
                if (t.right > t.left) cells.emplace_back(t.left, t.top, t.right - t.left, t.bottom - t.top);
            }
        return cells;
    }
    int32_t savedColours[THEME_COLOR_COUNT] = {};
    BenchProgramTree tree;
    TMultiViewMain* page = nullptr;
    TReportTStl* board = nullptr;
    int visible = 0;
};

// The pixels of the cells that differ from each cell's own background
// (its most common colour: moneyness and selection colour the rows).
int64_t TextPixels(const QImage& picture, const std::vector<QRect>& cells)
{
    int64_t n = 0;
    for (const QRect& cell : cells) n += NonBackgroundPixels(picture, cell, MostCommonColour(picture, cell));
    return n;
}

QImage GridPicture(TMsgDrawGrid* grid)
{
    wintest::Image grab;
    if (!wintest::GrabWindow(grid->Handle, &grab) || grab.width == 0) return QImage();
    return QImage(reinterpret_cast<const uchar*>(grab.pixels.data()), grab.width, grab.height, grab.width * 4,
                  QImage::Format_RGB32)
        .copy();
}

QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The board's figure font for the reference: Arial of 12 pixels, drawn by
// the metric twin the platform layer draws Arial with.
QFont BoardFont(const TReportTStl& b)
{
    LOGFONTA f{};
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    if (b.fontDigits && GetObjectA(b.fontDigits, sizeof f, &f)) {
        if (f.lfHeight != 0) font.setPixelSize(f.lfHeight < 0 ? -f.lfHeight : f.lfHeight);
        font.setBold(f.lfWeight >= 700);
    }
    // Smoothed, as the platform layer draws a face of this size.
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The board's calls as the reference draws them: each cell filled with the
// background the board gave it and its text right-aligned in its colour.
QImage ReferencePicture(ShownBoard& shown, const QImage& board)
{
    TReportTStl& b = *shown.board;
    QImage image(board.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = BoardFont(b);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int r = 1; r <= shown.visible; ++r) {
        BLKSTKPTR& half = b.rows.at(b.rowStrikes[size_t(r - 1)]).call;
        for (int c = 0; c < b.columnCount; ++c) {
            const TRect t = b.DrawGrid1->CellRect(c, r);
            const QRect cell(t.left, t.top, t.right - t.left, t.bottom - t.top);
            if (cell.isEmpty()) continue;
            const BoardCell content = b.CellContent(half, b.columnIds[c], r);
            painter.fillRect(cell, content.fill != kNoFill ? Colour(content.fill)
                                                           : QColor::fromRgb(MostCommonColour(board, cell)));
            painter.setPen(Colour(content.colour));
            const QString text = QString::fromLocal8Bit(content.text);
            const int w = metrics.horizontalAdvance(text);
            painter.drawText(QPoint(cell.right() - 3 - w, cell.top() + (cell.height() + metrics.ascent()) / 2 - 1),
                             text);
        }
    }
    return image;
}

// Whether the board's calls hold the reference's drawing of them.
bool BoardPictureChecked(benchmark::State& state, ShownBoard& shown)
{
    TReportTStl& b = *shown.board;
    b.RefreshAll();
    const QImage board = GridPicture(b.DrawGrid1);
    if (board.isNull()) {
        state.SkipWithError("no picture of the board");
        return false;
    }
    const std::vector<QRect> cells = shown.Cells();
    return SamePicture(state, TextPixels(board, cells), TextPixels(ReferencePicture(shown, board), cells));
}

void BM_OptionBoardQuotes(benchmark::State& state)
{
    ShownBoard shown;
    TReportTStl& b = *shown.board;
    if (shown.visible < kVisibleRows) {
        state.SkipWithError("fewer than 60 rows in view");
        return;
    }
    if (!BoardPictureChecked(state, shown)) return;
    TMarketData& options = *MarketTable[kOptionMarket];
    int k = 0;
    for (auto _ : state) {
        const int row = k % kVisibleRows, side = (k / kVisibleRows) % 2;
        const uint16_t index = uint16_t(2 * row + side);
        options.reals[index].last = 1000 + (k / (2 * kVisibleRows)) % 97;
        b.Notify(NOTIFY_DATA, STKPTR(kOptionMarket, 0, index), 0, 0x01 | 0x08);
        if (++k % kQuotesPerTick == 0) {
            b.ChangesCycle->Flush();
            b.Timer1Timer(nullptr);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["rows_in_view"] = shown.visible;
    state.counters["columns"] = b.columnCount;
}
BENCHMARK(BM_OptionBoardQuotes)->Unit(benchmark::kMicrosecond);

// The reference: one row half's cell texts, as the board makes them,
// filled and drawn.
void BM_QPainterOptionRow(benchmark::State& state)
{
    ShownBoard shown;
    TReportTStl& b = *shown.board;
    if (!BoardPictureChecked(state, shown)) return;
    const int columns = b.columnCount;
    std::vector<QString> texts;
    std::vector<int> widths;
    for (int c = 0; c < columns; ++c) {
        const BoardCell cell = b.CellContent(b.rows.begin()->second.call, b.columnIds[c], 1);
        texts.push_back(QString::fromLatin1(cell.text));
        widths.push_back(b.DrawGrid1->ColWidths[c]);
    }
    const int rowHeight = b.DrawGrid1->DefaultRowHeight;
    int total = 0;
    for (int w : widths) total += w;
    QImage image(total, (kVisibleRows + 1) * rowHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = BoardFont(b);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor back(0, 0, 0), ink(255, 255, 0);
    int k = 0;
    for (auto _ : state) {
        const int y = (1 + k++ % kVisibleRows) * rowHeight;
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRect cell(x, y, widths[size_t(c)], rowHeight);
            painter.fillRect(cell, back);
            painter.setPen(ink);
            const int w = metrics.horizontalAdvance(texts[size_t(c)]);
            painter.drawText(QPoint(cell.right() - 3 - w, y + (rowHeight + metrics.ascent()) / 2), texts[size_t(c)]);
            x += widths[size_t(c)];
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["columns"] = columns;
}
BENCHMARK(BM_QPainterOptionRow)->Unit(benchmark::kMicrosecond);

}  // namespace
