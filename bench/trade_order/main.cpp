// An order leaving the terminal: the trading library's OrderInsert (the
// stand-in library, loaded as the terminal loads it) until the exchange end
// of a loopback link has read the whole insert frame, beside the bare
// loopback: the same bytes written to a socket and read whole by a thread
// at its other end, which answers as the exchange end does (the library's
// call keeps a short grace for that answer). The goal is the bare figure
// plus little. Each checks that the frame that arrived is the one sent.
#include "trade_frames.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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
using InitFn = int (*)(void*, unsigned, int, const char*, const char*, const char*, const char*);
using FinalFn = int (*)();

// The stand-in libraries in a folder of their own (the library reads its
// settings beside itself), logged in to an exchange end held by the bench.
struct LibraryLink {
    std::filesystem::path folder;
    void* kernel = nullptr;
    void* library = nullptr;
    InsertFn insert = nullptr;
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
        insert = reinterpret_cast<InsertFn>(dlsym(library, "OrderInsert"));
        finalize = reinterpret_cast<FinalFn>(dlsym(library, "TradeFinalize"));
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

void BM_OrderLeavesThroughTheLibrary(benchmark::State& state)
{
    static LibraryLink link;
    if (!link.ready) return state.SkipWithError("the stand-in library did not log in");
    // The exchange end reads each insert as it comes, notes when it came
    // and accepts it at once (the library's call keeps a short grace for
    // that answer).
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

}  // namespace
