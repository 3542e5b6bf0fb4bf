// An order leaving the terminal: the trading library's OrderInsert (the
// stand-in library, loaded as the terminal loads it) until the exchange end
// of a loopback link has read the whole insert frame, beside the bare
// loopback: the same bytes written to a socket and read whole by a thread
// at its other end, which answers as the exchange end does. The goal is the
// bare figure plus little. Each checks that the frame that arrived is the
// one sent.
//
// A stop order leaving on a price move: the exchange end writes a depth-5
// quote record to a loopback quote link; the terminal side reads it, and it
// goes the program's way from there: the quote records' decoder into the
// market tables and its change announcement, the main window's hand-off to
// the stop engine, a long position's stop met, the order-script runner (its
// progress page shown) and the library's OrderInsert, until the exchange
// end has read the insert frame. Beside it the bare path: the same quote
// bytes over the same link, then the same insert frame written back at
// once. Both check that the order that arrived is the stop's.
#include "../../tests/autoorders/quote_fan_out.h"
#include "vcl/make_control.h"
#include "trade_frames.h"
#include "../bench_markets.h"
#include "../bench_tree.h"
#include "autoorders/order_scripts.h"
#include "autoorders/script_queue.h"
#include "autoorders/stop_engine.h"
#include "autoorders/stop_lists.h"
#include "foundation/user_folder.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "network/service_rights.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "vcl/forms.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

double Seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int Listen(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until one whole frame of the type came (others are skipped).
bool ReadFrame(int fd, std::string& buffer, uint16_t type, TradeFrame* out)
{
    for (;;) {
        std::vector<TradeFrame> frames;
        if (!DecodeTradeFrames(buffer, frames)) return false;
        for (TradeFrame& f : frames)
            if (f.type == type) {
                *out = std::move(f);
                return true;
            }
        char b[65536];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) return false;
        buffer.append(b, size_t(n));
    }
}

void SendAll(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

using InsertFn = int (*)(const char*, const char*, double, int, char, char, char, char, char*, char*);
using InvestorFn = int (*)(char*, char*, char*);
using InitFn = int (*)(void*, unsigned, int, const char*, const char*, const char*, const char*);
using FinalFn = int (*)();

// The stand-in libraries in a folder of their own (the library reads its
// settings beside itself), logged in to an exchange end held by the bench.
struct LibraryLink {
    std::filesystem::path folder;
    void* kernel = nullptr;
    void* library = nullptr;
    InsertFn insert = nullptr;
    InvestorFn investor = nullptr;
    FinalFn finalize = nullptr;
    HWND window = nullptr;
    int listener = -1, exchange = -1;
    std::string buffer;
    bool ready = false;

    LibraryLink()
    {
        folder = std::filesystem::temp_directory_path() / ("cltradeorder-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        for (auto [from, to] : {std::pair{STANDIN_TRADER, "BrokerTrader.so"}, {STANDIN_KERNEL, "KwKernel.so"},
                                {STANDIN_BROKER_SIDE, "ZORerazO2Z.so"}})
            std::filesystem::copy_file(from, folder / to);
        int port = 0;
        listener = Listen(&port);
        std::ofstream(folder / "BrokerTrader.ini") << "[Exchange]\nAddress=127.0.0.1\nPort=" << port << "\n";
        kernel = dlopen((folder / "KwKernel.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        library = dlopen((folder / "BrokerTrader.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!kernel || !library || listener < 0) return;
        // Windows of the bench (the library's, the trade panel's) need no screen.
        wintest::UseOffscreenPlatform();
        insert = reinterpret_cast<InsertFn>(dlsym(library, "OrderInsert"));
        finalize = reinterpret_cast<FinalFn>(dlsym(library, "TradeFinalize"));
        investor = reinterpret_cast<InvestorFn>(dlsym(library, "GetInvestor"));
        const auto init = reinterpret_cast<InitFn>(dlsym(library, "TradeInitialize"));
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "TradeOrderBench";
        RegisterClassExA(&wc);
        window = CreateWindowExA(0, "TradeOrderBench", "bench", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (!insert || !finalize || !init || !window) return;
        const std::string consign = (folder / "Consign.ini").string();
        if (init(window, WM_USER + 1542, 0, "8800001", "bench-pass", "", consign.c_str()) != 0) return;
        exchange = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(exchange, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        TradeFrame login;
        if (exchange < 0 || !ReadFrame(exchange, buffer, kTradeLogin, &login)) return;
        SendAll(exchange, EncodeTradeFrame({kTradeLogin, login.request,
                                            {{"account", "8800001"}, {"name", "bench"}, {"tradeDate", "20260105"},
                                             {"nextRef", "1"}, {"closeToday", "SHFE"}}}));
        // Logged in once the library numbers its orders: wait for its first
        // request after the login (the investor query).
        TradeFrame investor;
        ready = ReadFrame(exchange, buffer, kTradeInvestor, &investor);
    }
    ~LibraryLink()
    {
        if (finalize) finalize();
        if (exchange >= 0) ::close(exchange);
        if (listener >= 0) ::close(listener);
        if (window) DestroyWindow(window);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

LibraryLink& Link()
{
    static LibraryLink link;
    return link;
}

void BM_OrderLeavesThroughTheLibrary(benchmark::State& state)
{
    LibraryLink& link = Link();
    if (!link.ready) return state.SkipWithError("the stand-in library did not log in");
    // The exchange end reads each insert as it comes, notes when it came
    // and accepts it at once.
    std::atomic<int> arrived{0};
    std::atomic<double> at{0};
    std::atomic<bool> same{true}, ended{false};
    std::thread exchangeEnd([&] {
        for (int k = 0; k < int(state.max_iterations); ++k) {
            TradeFrame f;
            if (!ReadFrame(link.exchange, link.buffer, kTradeInsert, &f)) break;
            at = Seconds();
            if (f.Get("code") != "cu2701" || f.Get("volume") != "1") same = false;
            SendAll(link.exchange, EncodeTradeFrame({kTradeInsert, f.request, {{"ref", f.Get("ref")}, {"sysId", ""}}}));
            ++arrived;
        }
        ended = true;
    });
    int sent = 0;
    for (auto _ : state) {
        char ref[16] = {};
        char remark[1024] = "bench";
        const double start = Seconds();
        const int r = link.insert("cu2701", "SHFE", 70000, 1, '0', '0', '1', '2', ref, remark);
        while (arrived.load() == sent && !ended) {
        }
        ++sent;
        state.SetIterationTime(at.load() - start);
        if (r != 0 || !same) {
            state.SkipWithError("the order that arrived is not the one sent");
            break;
        }
    }
    exchangeEnd.join();
    state.counters["orders"] = sent;
}
BENCHMARK(BM_OrderLeavesThroughTheLibrary)->UseManualTime()->Iterations(2000);

void BM_BareLoopbackOfTheSameFrame(benchmark::State& state)
{
    int port = 0;
    const int listener = Listen(&port);
    const int client = Connect(port);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int one = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The other end as the library's: a thread that reads each frame as it
    // comes, notes when it came and answers it.
    std::atomic<int> arrived{0};
    std::atomic<double> at{0};
    std::atomic<bool> ended{false};
    std::atomic<uint32_t> lastId{0};
    std::thread otherEnd([&] {
        std::string buffer;
        for (int k = 0; k < int(state.max_iterations); ++k) {
            TradeFrame f;
            if (!ReadFrame(server, buffer, kTradeInsert, &f)) break;
            at = Seconds();
            lastId = f.request;
            SendAll(server, EncodeTradeFrame({kTradeInsert, f.request, {{"ref", f.Get("ref")}}}));
            ++arrived;
        }
        ended = true;
    });
    uint32_t id = 0;
    std::string back;
    for (auto _ : state) {
        const std::string frame = EncodeTradeFrame({kTradeInsert, ++id,
                                                    {{"code", "cu2701"}, {"exchange", "SHFE"}, {"price", "70000.000000"},
                                                     {"volume", "1"}, {"direction", "0"}, {"offset", "0"}, {"hedge", "1"},
                                                     {"priceType", "2"}, {"remark", "bench"}, {"ref", std::to_string(id)}}});
        const double start = Seconds();
        SendAll(client, frame);
        TradeFrame reply;
        const bool answered = ReadFrame(client, back, kTradeInsert, &reply);
        while (arrived.load() < int(id) && !ended) {
        }
        state.SetIterationTime(at.load() - start);
        if (!answered || lastId != id || reply.request != id) {
            state.SkipWithError("the frame that arrived is not the one sent");
            break;
        }
    }
    otherEnd.join();
    ::close(client);
    ::close(server);
    ::close(listener);
}
BENCHMARK(BM_BareLoopbackOfTheSameFrame)->UseManualTime()->Iterations(2000);

// ---- a stop order leaving on a price move ----

constexpr char kStopCode[] = "cu2701";
constexpr char kStopExchange[] = "SHFE";
constexpr uint16_t kStopMarketKey = 2100;
constexpr uint32_t kDivisor = 1000;
constexpr double kTick = 10;
constexpr double kHeld = 70000;            // the price the position is held at
constexpr double kStop = kHeld - kTick;    // its stop: a tick under

template <typename T>
std::string Bytes(T v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A depth-5 quote record of the contract as the quote server sends it: bid
// at the price, ask a tick over.
std::string QuoteRecord(double price, double volume)
{
    const auto units = [](double p) { return uint32_t(std::lround(p * kDivisor)); };
    std::string body = Bytes(kStopMarketKey) + Bytes(uint32_t(100000)) + Bytes(units(price + 5 * kTick)) +
                       Bytes(units(price - 5 * kTick)) + Bytes(units(price)) + Bytes(volume) + Bytes(uint32_t(0)) +
                       Bytes(volume * price) + Bytes(1.0f);
    std::string code = kStopCode;
    code.resize(21, '\0');
    body += code + Bytes(uint32_t(0));
    for (int k = 0; k < 5; ++k) body += Bytes(units(price - k * kTick)) + Bytes(uint32_t(50));
    for (int k = 0; k < 5; ++k) body += Bytes(units(price + (k + 1) * kTick)) + Bytes(uint32_t(50));
    return Bytes(uint16_t(kRecDepth5 | body.size() << 6)) + body;
}

void Decode(const std::string& record)
{
    const QuoteRecordContext context;
    DispatchQuoteBody(context, reinterpret_cast<const uint8_t*>(record.data()), int(record.size()), kFrameQuoteRecords);
}

bool ReadAll(int fd, std::string& out, size_t n)
{
    out.resize(n);
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::recv(fd, &out[got], n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// The order a stop of the long lot sends, as the exchange reads it.
bool IsTheStopsOrder(const TradeFrame& f)
{
    return f.Get("code") == kStopCode && f.Get("exchange") == kStopExchange && f.Get("direction") == "1" &&
           f.Get("offset") == "1" && f.Get("volume") == "1" && f.Get("priceType") == "2" &&
           std::fabs(std::strtod(f.Get("price").c_str(), nullptr) - kStop) < 1e-9;
}

// A loopback pair: the far end (the exchange's side) and the near one.
struct Loopback {
    int far = -1, near = -1;
    Loopback()
    {
        int port = 0;
        const int listener = Listen(&port);
        near = Connect(port);
        far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::close(listener);
    }
    ~Loopback()
    {
        ::close(far);
        ::close(near);
    }
};

// The terminal as far as the stop's order goes: the market tables with the
// contract, the contract table, a long lot with its stop, the trade panel
// and the runner, the stop engine wired as the main window wires it, and the
// library logged in to the bench's exchange end.
struct StopPath {
    BenchProgramTree tree{"cltradestop"};
    BenchMarketSet markets;
    TForm* form = nullptr;
    std::unique_ptr<TTradePanel> panel;
    std::unique_ptr<OrderScriptRunner> runner;
    HWND fanOut = nullptr;
    Loopback quotes;
    std::string above, atStop;  // quote records: the price held, and a tick under
    bool ready = false;

    StopPath()
    {
        LibraryLink& link = Link();
        if (!link.ready || !EnsureApplication()) return;
        TraderDll.OrderInsert = link.insert;
        TraderDll.GetInvestor = reinterpret_cast<decltype(TraderDll.GetInvestor)>(link.investor);
        std::filesystem::create_directories(tree.root / "user" / "8800001");
        SetUserFolder("..\\user\\");
        MKTINFO info{};
        info.key = kStopMarketKey;
        info.kind = 1;
        info.capacity = 4;
        info.typeCount = 1;
        info.types[0].kind = 100;
        std::strcpy(info.code, kStopExchange);
        std::strcpy(info.ext, "vm");
        TMarketData* market = markets.Add(0, info);
        STKINFO& s = market->stocks[0];
        std::snprintf(s.code, sizeof s.code, "%s", kStopCode);
        s.index = 0;
        s.priceDivisor = kDivisor;
        if (!market->aliases) return;
        std::snprintf(market->aliases[0], STOCK_ALIAS_SIZE, "%s", kStopCode);
        market->stockCount = 1;
        market->NameTableChanged();
        market->status = 2;
        market->marketClock.Set(2026, 12, 14, 9, 30, 0);
        CContractInfo contract{};
        std::snprintf(contract.code, sizeof contract.code, "%s", kStopCode);
        std::snprintf(contract.exchange, sizeof contract.exchange, "%s", kStopExchange);
        contract.multiple = 5;
        contract.tick = kTick;
        contract.stock.market = 0;
        contract.stock.type = 0;
        contract.stock.index = 0;
        Contracts.Replace(&contract, 1);
        InstallStopLists();
        TradeBook::Instance().Clear();
        InvestorPosition_Lite p{};
        std::snprintf(p.code, sizeof p.code, "%s", kStopCode);
        p.direction = '2';
        p.hedge = '1';
        p.volume = 1;
        p.stock = contract.stock;
        if (AddPosition(p) < 0) return;
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        ServiceFlags[0] = 0x04;
        form = NewForm<TForm>(nullptr);
        panel = std::make_unique<TTradePanel>(form, form, MakeControl<TPanel>(form, "PanelQuickDeal", 0, 0, 800, 28));
        panel->SetTradeState(tsPageTrade);
        runner = std::make_unique<OrderScriptRunner>(*panel);
        UseOrderScriptRunner(runner.get());
        StopEngineHooks& e = StopEngine::Instance().hooks;
        e = StopEngineHooks();
        e.addTask = QueueScript;
        e.queueEmpty = ScriptQueueEmpty;
        e.startScripts = [] { AutoOrderQueue().start(); };
        e.runScripts = [] { AutoOrderQueue().run(); };
        e.armed = [] { return true; };
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = QuoteFanOut;
        wc.lpszClassName = "StopBenchQuotes";
        RegisterClassExA(&wc);
        fanOut = CreateWindowExA(0, "StopBenchQuotes", "quotes", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        NetNotifyWindow = fanOut;
        above = QuoteRecord(kHeld, 1);
        atStop = QuoteRecord(kStop, 2);
        ready = fanOut && quotes.far >= 0 && quotes.near >= 0;
    }
    // The price back over the stop and the stop set again: the next quote
    // at the stop meets it.
    bool Arm()
    {
        // The stop fires on the first quote at it, and sells at its own price.
        TradeSettings.StopTrigger = 1;
        TradeSettings.StopLPrice = 3;
        Decode(above);
        InvestorPosition_Lite& p = Positions->GetItems()[0];
        if (!p.stops || p.stops->entries.empty()) AddPositionStop(p, 1, kStop, 0, 0, 0, 0);
        return p.stops && p.stops->entries.size() == 1 && runner->OrderScripts.GetCount() == 0;
    }
};

// Kept to the end of the process: the form goes with the application.
StopPath& Stops()
{
    static StopPath* path = new StopPath;
    return *path;
}

// One measured pass: the exchange end writes the quote and reads the
// order; the terminal side reads the quote and does its work (the program's
// or the bare one). The time from the quote's write to the order read. Both
// ends wait blocked between passes (no spinning thread takes a core from the
// other on a busy machine); the median and the 90th percentile are given
// beside the mean, which a loaded machine's few slow wake-ups pull up.
template <typename Terminal>
void MeasureQuoteToOrder(benchmark::State& state, int orderEnd, std::string& orderBuffer, const std::string& quote,
                         const std::function<bool()>& prepare, Terminal terminal)
{
    std::atomic<int> go{0}, arrived{0};
    std::atomic<bool> right{true};
    std::vector<double> took(size_t(state.max_iterations), 0.0);
    Loopback& link = Stops().quotes;
    const int passes = int(state.max_iterations);
    std::thread exchangeEnd([&] {
        for (int k = 1; k <= passes; ++k) {
            for (int now = go.load(); now < k; now = go.load()) go.wait(now);
            if (go.load() > passes) break;
            const double start = Seconds();
            SendAll(link.far, quote);
            TradeFrame f;
            const bool read = ReadFrame(orderEnd, orderBuffer, kTradeInsert, &f);
            took[size_t(k - 1)] = Seconds() - start;
            if (!read || !IsTheStopsOrder(f)) right = false;
            if (read)
                SendAll(orderEnd, EncodeTradeFrame({kTradeInsert, f.request, {{"ref", f.Get("ref")}, {"sysId", ""}}}));
            arrived = k;
            arrived.notify_one();
            if (!read) break;
        }
    });
    int k = 0;
    for (auto _ : state) {
        if (!prepare()) {
            state.SkipWithError("the stop could not be set again");
            break;
        }
        go = ++k;
        go.notify_one();
        std::string record;
        if (!ReadAll(link.near, record, quote.size()) || !terminal(record)) {
            state.SkipWithError("the quote did not arrive");
            break;
        }
        for (int now = arrived.load(); now < k; now = arrived.load()) arrived.wait(now);
        state.SetIterationTime(took[size_t(k - 1)]);
        if (!right) {
            state.SkipWithError("the order that arrived is not the stop's");
            break;
        }
    }
    // An exchange end still waiting for its next pass is let go.
    go = passes + 1;
    go.notify_one();
    if (arrived.load() < k) ::shutdown(orderEnd, SHUT_RD);
    exchangeEnd.join();
    if (k == passes) {
        std::vector<double> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        state.counters["p50_us"] = sorted[sorted.size() / 2] * 1e6;
        state.counters["p90_us"] = sorted[sorted.size() * 9 / 10] * 1e6;
    }
}

void BM_StopOrderLeavesOnAPriceMove(benchmark::State& state)
{
    StopPath& path = Stops();
    if (!path.ready) return state.SkipWithError("the stand-in library or the panel did not start");
    path.markets.Install();
    LibraryLink& link = Link();
    MeasureQuoteToOrder(state, link.exchange, link.buffer, path.atStop, [&path] { return path.Arm(); },
                        [](const std::string& record) {
                            Decode(record);
                            return true;
                        });
}
BENCHMARK(BM_StopOrderLeavesOnAPriceMove)->UseManualTime()->Iterations(1000);

void BM_BareQuoteThenOrderOverLoopback(benchmark::State& state)
{
    StopPath& path = Stops();
    if (!path.ready) return state.SkipWithError("the stand-in library or the panel did not start");
    Loopback orders;
    std::string buffer;
    uint32_t id = 0;
    MeasureQuoteToOrder(state, orders.far, buffer, path.atStop, [] { return true; },
                        [&](const std::string& record) {
                            if (record != path.atStop) return false;
                            SendAll(orders.near, EncodeTradeFrame({kTradeInsert, ++id,
                                                                   {{"code", kStopCode},
                                                                    {"exchange", kStopExchange},
                                                                    {"price", "69990.000000"},
                                                                    {"volume", "1"},
                                                                    {"direction", "1"},
                                                                    {"offset", "1"},
                                                                    {"hedge", "1"},
                                                                    {"priceType", "2"},
                                                                    {"remark", "bench"},
                                                                    {"ref", std::to_string(id)}}}));
                            return true;
                        });
}
BENCHMARK(BM_BareQuoteThenOrderOverLoopback)->UseManualTime()->Iterations(1000);

}  // namespace
