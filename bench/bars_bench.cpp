// The status bar and the quote strip on a quote: one strip card redrawn per
// quote of a three-column strip, and the index panel repainted for a quote
// of an index instrument, on the real main window. The reference of the
// same run is Qt's painter drawing the same card texts (four bands, six
// texts, a frame) on an image.
#include "foundation/stkinfo.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "options/sb_stock_data_center.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/view_host.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Times two repaints on a real main window that is built once, offscreen, in a temporary program
// tree, and sets a plain painter loop beside them. The strip shows instruments 0 to 8 of market 0
// and the index entries use 100 to 102, so the two window benchmarks move different rows. Each of
// their passes raises a last price by one and then asks the frame to redraw. The painter loop
// needs the window only because building it starts the application.
constexpr int kMembers = 9;

struct Bars {
    TMFrame* frame = nullptr;
    BLOCKINFO block{};
    BLKSTKPTR members[kMembers]{};
};

// At file scope because the exit handler is a plain function pointer and cannot capture. Plain
// arrays have no destructor, so they are still readable when the handler runs.
char RootFolder[1024], SavedFolder[1024];

Bars& Window()
{
    static Bars b = [] {
        Bars w;
        // Comes before the application starts, because Qt chooses its platform plugin when the
        // application object is made.
        wintest::UseOffscreenPlatform();
        InitApplication(nullptr, nullptr);
        // Answers message boxes at once, so none can wait for a user during an unattended run.
        SetMessageBoxAnswerer([](const MessageBoxCall&) { return IDOK; });
        const std::filesystem::path saved = std::filesystem::current_path();
        // The start second and the low 20 bits of a stack address go into the name, to keep runs
        // that share the temporary folder apart.
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("cl_bench_bars_" + std::to_string(std::time(nullptr)) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(&w) & 0xFFFFF));
        for (const char* d : {"bin", "cfg", "user"}) std::filesystem::create_directories(root / d);
        std::filesystem::current_path(root / "bin");
        // Slot 0 is filled here only when the table is empty or the slot is free; otherwise the
        // market already there is used.
        if (MarketCount == 0 || !MarketTable[0]) {
            MKTINFO& info = MarketInfoTable[0];
            std::memset(&info, 0, sizeof info);
            info.key = 2000;
            info.kind = 1;
            std::strcpy(info.code, "M0");
            info.capacity = 200;
            info.typeCount = 1;
            info.types[0].kind = 100;
            // The info entry must be complete by now, since a market reads the table while it is
            // built.
            MarketTable[0] = new TMarketData(0, info);
            MarketTable[0]->stockCount = 200;
            for (int i = 0; i < 200; ++i) {
                MarketTable[0]->stocks[i].market = 0;
                MarketTable[0]->stocks[i].index = uint16_t(i);
                // With the divisor of 100 set below, the prices run from 10.00 for instrument 0 to
                // 11.99 for instrument 199.
                MarketTable[0]->reals[i].last = 1000 + i;
            }
            MarketCount = 1;
        }
        for (int i = 0; i < 200; ++i) {
            STKINFO& s = MarketTable[0]->stocks[i];
            std::snprintf(s.name, sizeof s.name, "CU%04d", i);
            s.priceDivisor = 100;
            s.volumeUnit = 1;
        }
        // Another main window may live in this process: it keeps its place.
        TMFrame* previous = MFrame;
        ViewHost* previousHost = GetViewHost();
        // Stands in for the login dialog before the frame is made, so that no dialog has to be
        // answered.
        LoginDialogRunner = [](int) { return 0; };
        w.frame = NewForm<TMFrame>(nullptr);
        w.frame->Show();
        // With an earlier window present, the new frame is reached only through w.frame; otherwise
        // it becomes MFrame itself.
        MFrame = previous ? previous : w.frame;
        if (previousHost) SetViewHost(previousHost);
        std::strcpy(w.block.name, "bench");
        w.block.memberCount = kMembers;
        w.block.members = w.members;
        for (int i = 0; i < kMembers; ++i) {
            w.members[i].market = 0;
            w.members[i].index = uint16_t(i);
        }
        w.frame->QuoteRowBlock = &w.block;
        w.frame->QuoteRowBlockId = 1;
        w.frame->DrawGrid1->Visible = true;
        w.frame->DrawGrid1->ColCount = 3;
        // The block, visibility and column count are set before the cell is measured and the strip
        // laid out.
        w.frame->MeasureQuoteStripCell();
        w.frame->LayoutQuoteStrip(true);
        // The status bar's three index entries.
        SBStockDataCenter& store = SBStockDataCenter::Instance();
        store.count = 4;
        store.names = {"A", "B", "C", "C"};
        store.columns = {8, 7, 59, 8};
        store.stocks.clear();
        // The store holds four entries over three instruments: i % 3 gives 100, 101, 102 and 100
        // again. The frame's own IndexStore takes the first three.
        for (int i = 0; i < 4; ++i) store.stocks.push_back(STKPTR(&MarketTable[0]->stocks[100 + (i % 3)]));
        for (int i = 0; i < 3; ++i) w.frame->IndexStore[i] = store.stocks[size_t(i)];
        wintest::RunFor(30);
        std::snprintf(RootFolder, sizeof RootFolder, "%s", root.c_str());
        std::snprintf(SavedFolder, sizeof SavedFolder, "%s", saved.c_str());
        // The working folder moves back first, because the process sits inside the tree that is
        // about to be removed. The error_code overloads matter too: an exception leaving an exit
        // handler would end the program through std::terminate.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(SavedFolder, ec);
            std::filesystem::remove_all(RootFolder, ec);
        });
        return w;
    }();
    return b;
}

void BM_StripCardPerQuote(benchmark::State& state)
{
    Bars& w = Window();
    // The library may call this function several times with growing iteration counts, and the
    // frame's counter runs on between calls, so only the difference is compared.
    const int before = w.frame->QuoteCardsDrawn;
    int64_t quotes = 0;
    for (auto _ : state) {
        // Goes round the strip's members: quotes 0 to 8 hit rows 0 to 8, quote 9 hits row 0 again.
        const int i = int(quotes % kMembers);
        MarketTable[0]->reals[i].last += 1;
        w.frame->UpdateQuoteStrip(STKPTR(&MarketTable[0]->stocks[i]));
        ++quotes;
    }
    state.SetItemsProcessed(quotes);
    // The totals must match exactly, so a redraw that was skipped or merged with another shows up,
    // as does a surplus one.
    if (w.frame->QuoteCardsDrawn - before != quotes) state.SkipWithError("a quote did not redraw its card");
}
BENCHMARK(BM_StripCardPerQuote);

void BM_IndexPanelPerQuote(benchmark::State& state)
{
    Bars& w = Window();
    HWND panel = w.frame->Panel2->GetHandle();
    int64_t quotes = 0;
    for (auto _ : state) {
        // Instrument 100 is the first of the index entries set up in Window().
        MarketTable[0]->reals[100].last += 1;
        w.frame->InvalidateIndexPanel();
        // Invalidating only marks the panel; this call paints it now. Without it the passes would
        // time the marking, and the repaints would merge into a later one.
        UpdateWindow(panel);
        ++quotes;
    }
    state.SetItemsProcessed(quotes);
}
BENCHMARK(BM_IndexPanelPerQuote);

// The reference: the same card texts with Qt's painter on an image.
void BM_QPainterStripCardTexts(benchmark::State& state)
{
    // Called for its side effect: drawing text needs a running Qt application, also when this
    // benchmark is run alone.
    Window();
    QImage image(QSize(300, 200), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    const QFont name("Sans", 9), time("Sans", 8), head("Sans", 12), tail("Sans", 14), range("Sans", 8);
    int64_t quotes = 0;
    for (auto _ : state) {
        const int last = 1000 + int(quotes % 1000);
        // The bands below stack without gaps at 0, 22, 42 and 82 and end at 102, so the last eight
        // rows of the card carry only the frame.
        const QRect card(0, 0, 120, 110);
        p.fillRect(QRect(0, 0, 120, 22), QColor(20, 20, 60));
        p.setFont(name);
        p.setPen(QColor(255, 255, 0));
        p.drawText(QRect(0, 0, 120, 22), Qt::AlignCenter, QStringLiteral("CU0004"));
        p.fillRect(QRect(0, 22, 120, 20), QColor(40, 40, 40));
        p.setFont(time);
        p.setPen(QColor(200, 200, 200));
        p.drawText(QRect(0, 22, 120, 20), Qt::AlignCenter, QStringLiteral("09:30:01"));
        p.fillRect(QRect(0, 42, 120, 40), QColor(20, 20, 60));
        // The price is split before its last two digits: 1234 gives "12.34", drawn as "12." and
        // "34". The first part is right-aligned up to x = 60 and the second starts there, so the
        // two fonts meet as one number.
        const QString price = QString::number(last / 100.0, 'f', 2);
        p.setFont(head);
        p.drawText(QRect(0, 42, 60, 36), Qt::AlignRight | Qt::AlignBottom, price.left(price.size() - 2));
        p.setFont(tail);
        p.setPen(QColor(255, 0, 0));
        p.drawText(QRect(60, 42, 60, 36), Qt::AlignLeft | Qt::AlignBottom, price.right(2));
        p.fillRect(QRect(0, 82, 120, 20), QColor(40, 40, 40));
        p.setFont(range);
        p.setPen(QColor(200, 200, 200));
        p.drawText(QRect(0, 82, 60, 20), Qt::AlignCenter, QStringLiteral("L:9.00"));
        p.drawText(QRect(60, 82, 60, 20), Qt::AlignCenter, QStringLiteral("H:19.00"));
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline extends one pixel beyond the rectangle's size, so the reduction
        // keeps it within the 120 by 110 card.
        p.drawRect(card.adjusted(0, 0, -1, -1));
        ++quotes;
    }
    state.SetItemsProcessed(quotes);
}
BENCHMARK(BM_QPainterStripCardTexts);

}  // namespace
