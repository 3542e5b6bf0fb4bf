// The pushed-quote path through the main window: every quote record of the
// quote server is handed to the main window as the quote client hands it
// over (a sent data event with its change-ring entry) and fans out to four
// views on the page, the automatic orders, the alerts, the bar series, the
// status bar's three index entries and the quote strip. The reference of the
// same run is a plain loop calling the same four views' Notify directly.
// Allocations made while the quotes pass are counted: there must be none.
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>
#include "bench_allocations.h"

namespace {

std::atomic<long> Allocations{0};

}  // namespace

long AllocationsSoFar() { return Allocations.load(std::memory_order_relaxed); }

// Every form of the global allocation, counted, over malloc.
void* operator new(std::size_t n)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kQuotes = 64;  // distinct instruments pushed in turn
constexpr int kViewKind = 8300;

// A view that does what a quote list does with a quote it does not show:
// looks at the instrument and the flags and moves on.
class QuoteView : public TChildView {
public:
    QuoteView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        TakeViewAttributes(this, a, kViewKind);
    }
    int32_t Notify(int32_t code, STKPTR stock, int32_t, intptr_t flags) override
    {
        if (code == NOTIFY_DATA && stock.index == attr.stock.index) seen += uint32_t(flags);
        ++told;
        return 0;
    }
    uint32_t seen = 0;
    uint64_t told = 0;
};

TMultiViewChild* MakeQuoteView(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n,
                               uint8_t)
{
    return new QuoteView(page, a, r, h, n);
}

struct Setup {
    TMFrame* frame = nullptr;
    std::vector<QuoteView*> views;
    std::filesystem::path root, saved;
};

// The folders as the exit handler needs them (plain storage: it runs after
// the set-up's own objects are gone).
char RootFolder[1024], SavedFolder[1024];

Setup& Window()
{
    static Setup s = [] {
        Setup w;
        wintest::UseOffscreenPlatform();
        InitApplication(nullptr, nullptr);
        SetMessageBoxAnswerer([](const MessageBoxCall&) { return IDOK; });
        // A program tree of its own: the main window reads and writes beside
        // its working folder.
        w.saved = std::filesystem::current_path();
        w.root = std::filesystem::temp_directory_path() /
                 ("cl_bench_main_" + std::to_string(std::time(nullptr)) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(&w) & 0xFFFFF));
        std::filesystem::create_directories(w.root / "bin");
        std::filesystem::create_directories(w.root / "cfg");
        std::filesystem::create_directories(w.root / "user");
        std::filesystem::current_path(w.root / "bin");
        if (MarketCount == 0 || !MarketTable[0]) {
            MKTINFO& info = MarketInfoTable[0];
            std::memset(&info, 0, sizeof info);
            info.key = 2000;
            info.kind = 1;
            std::strcpy(info.code, "M0");
            info.capacity = 200;
            info.typeCount = 1;
            info.types[0].kind = 100;
            MarketTable[0] = new TMarketData(0, info);
            MarketTable[0]->stockCount = 200;
            for (int i = 0; i < 200; ++i) {
                MarketTable[0]->stocks[i].market = 0;
                MarketTable[0]->stocks[i].index = uint16_t(i);
                MarketTable[0]->reals[i].last = 1000 + i;
            }
            MarketCount = 1;
        }
        LoginDialogRunner = [](int) { return 0; };  // no login: the window alone
        w.frame = NewForm<TMFrame>(nullptr);
        RegisterViewMaker(kViewKind, MakeQuoteView);
        w.frame->Show();
        TMultiViewMain* page = w.frame->PageWindow;
        for (int split = 1; page->subWindows.GetCount() < 4 && split < 8; ++split)
            page->Split(page->subWindows.GetItems()[0], 1 + split % 2);
        std::vector<PageNode*> nodes;
        for (int i = 0; i < page->subWindows.GetCount(); ++i) nodes.push_back(page->subWindows.GetItems()[i]->pageNode);
        for (size_t i = 0; i < nodes.size() && i < 4; ++i) {
            VIEW_ATTR_15 a;
            a.viewKind = kViewKind;
            a.stock = STKPTR(&MarketTable[0]->stocks[i]);
            page->ChangeView(nodes[i], &a, i == 0, 0, false);
        }
        wintest::RunFor(30);
        for (int i = 0; i < page->subWindows.GetCount(); ++i)
            if (auto* v = dynamic_cast<QuoteView*>(page->subWindows.GetItems()[i])) w.views.push_back(v);
        // Three index entries on the status bar, the quote strip shown.
        for (int i = 0; i < 3; ++i) w.frame->IndexStore[i] = STKPTR(&MarketTable[0]->stocks[100 + i]);
        w.frame->DrawGrid1->Visible = true;
        // The window lives until the process ends; its tree goes at exit.
        std::snprintf(RootFolder, sizeof RootFolder, "%s", w.root.c_str());
        std::snprintf(SavedFolder, sizeof SavedFolder, "%s", w.saved.c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(SavedFolder, ec);
            std::filesystem::remove_all(RootFolder, ec);
        });
        return w;
    }();
    return s;
}

void BM_QuoteDispatchFourViews(benchmark::State& state)
{
    Setup& w = Window();
    if (w.views.size() != 4) {
        state.SkipWithError("the page did not get four views");
        return;
    }
    HWND main = w.frame->GetHandle();
    CHANGEENTRY* ring = ChangeRing();
    long allocations = 0;
    int64_t quotes = 0;
    for (auto _ : state) {
        const long before = Allocations.load(std::memory_order_relaxed);
        for (int i = 0; i < kQuotes; ++i) {
            CHANGEENTRY& e = ring[i];
            e.stock = STKPTR(&MarketTable[0]->stocks[i]);
            e.flags = 0x1 | uint32_t(i);
            SendMessageA(main, WM_NET_DATA_EVENT, WPARAM(1) << 16 | 5, LPARAM(&e));
        }
        allocations += Allocations.load(std::memory_order_relaxed) - before;
        quotes += kQuotes;
    }
    state.SetItemsProcessed(quotes);
    state.counters["allocations_per_quote"] = quotes ? double(allocations) / double(quotes) : 0;
}
BENCHMARK(BM_QuoteDispatchFourViews);

// The reference: the same quotes, the same four views, Notify called
// directly.
void BM_PlainNotifyFourViews(benchmark::State& state)
{
    Setup& w = Window();
    std::vector<TMultiViewChild*> views(w.views.begin(), w.views.end());
    CHANGEENTRY* ring = ChangeRing();
    int64_t quotes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQuotes; ++i) {
            CHANGEENTRY& e = ring[i];
            e.stock = STKPTR(&MarketTable[0]->stocks[i]);
            e.flags = 0x1 | uint32_t(i);
            for (size_t v = views.size(); v-- > 0;) views[v]->Notify(NOTIFY_DATA, e.stock, 0, e.flags);
        }
        quotes += kQuotes;
    }
    state.SetItemsProcessed(quotes);
}
BENCHMARK(BM_PlainNotifyFourViews);

}  // namespace
