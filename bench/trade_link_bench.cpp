// The local trade link's two busy paths on the real loopback:
// - one "QTE|" built and sent per quote update to a linked terminal, beside
//   a plain sendto of the same 188 bytes (the goal: the snapshot costs
//   little beyond the send itself);
// - a 1,000-row "POS|" batch received and stored by the link's thread while
//   the user-interface thread keeps copying the rows, beside a plain
//   receiver that stores the same datagrams into an array with no lock.
// Each checks that what arrived is what the reference has.
#include "bench_markets.h"
#include "bench_tree.h"

#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/stkptr.h"
#include "platform/net/winsock.h"
#include "platform/system/clock.h"
#include "trading/trade_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

int UdpSocket(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int size = 1 << 22;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Receives one datagram (at most 5 s); its size or -1.
ssize_t ReceiveOne(int fd, uint8_t* buffer, size_t size)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return -1;
    return ::recv(fd, buffer, size, 0);
}

void Drain(int fd)
{
    uint8_t d[4096];
    while (::recv(fd, d, sizeof d, MSG_DONTWAIT) > 0) {
    }
}

// A program tree with the link on a free port and one market with a
// trade code; the terminal's socket linked to it.
struct LinkedTerminal {
    BenchProgramTree tree{"clbench-link"};
    BenchMarketSet markets;
    std::string savedUser = UserFolder;
    int fd = -1;
    uint16_t port = 0;
    bool ok = false;
    STKREAL quote{};

    LinkedTerminal()
    {
        WSADATA data;
        WSAStartup(0x0202, &data);
        std::filesystem::create_directories(tree.root / "user");
        SetUserFolder(((tree.root / "user").string() + "/").c_str());
        MKTINFO info{};
        info.key = 2100;
        info.kind = 1;
        info.capacity = 4;
        std::strcpy(info.code, "SHFE");
        std::strcpy(info.ext, "vm");
        info.typeCount = 1;
        info.types[0].kind = 100;
        TMarketData* m = markets.Add(0, info);
        STKINFO& s = m->stocks[0];
        std::memset(&s, 0, sizeof s);
        std::strcpy(s.code, "cu1405");
        s.priceDivisor = 100;
        std::strcpy(m->aliases[0], "cu1405");
        m->stockCount = 1;
        m->NameTableChanged();
        auto* q = reinterpret_cast<uint8_t*>(&quote);
        for (size_t i = 0; i < sizeof quote; ++i) q[i] = uint8_t(i);
        quote.volume = 250.0;

        uint16_t linkPort = 0;
        const int probe = UdpSocket(&linkPort);
        ::close(probe);
        ConfigureMgr::Instance()->SetInt(7, "Parameter", "Linkport", linkPort);
        StartTradeLink(nullptr);
        for (int i = 0; i < 5000 && !GetTradeLinkState().bound; ++i) Sleep(1);
        fd = UdpSocket(&port);
        uint8_t login[8] = {'L', 'O', 'G', '|', 0xF4, 0x01, 0, 0};
        const sockaddr_in to = Loopback(GetTradeLinkState().port);
        ::sendto(fd, login, sizeof login, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        uint8_t answer[16];
        ok = ReceiveOne(fd, answer, sizeof answer) == 8 && std::memcmp(answer, "ACP|", 4) == 0;
    }
    ~LinkedTerminal()
    {
        StopTradeLink();
        ::close(fd);
        SetUserFolder(savedUser.c_str());
    }
    void Send(const void* d, size_t n) const
    {
        const sockaddr_in to = Loopback(GetTradeLinkState().port);
        ::sendto(fd, d, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

void BM_TradeLink_QuoteSnapshotPerUpdate(benchmark::State& state)
{
    LinkedTerminal t;
    if (!t.ok) return state.SkipWithError("the terminal was not linked");
    const STKPTR stock(0, 0, 0);
    int64_t n = 0;
    for (auto _ : state) {
        SendTradeLinkQuote(stock, t.quote);
        if (++n % 256 == 0) Drain(t.fd);
    }
    Drain(t.fd);
    uint8_t expected[kTradeLinkQuoteSize], got[4096];
    BuildTradeLinkQuote(stock, t.quote, expected);
    SendTradeLinkQuote(stock, t.quote);
    if (ReceiveOne(t.fd, got, sizeof got) != ssize_t(kTradeLinkQuoteSize) || std::memcmp(got, expected, sizeof expected) != 0)
        state.SkipWithError("the terminal did not get the snapshot");
}

void BM_TradeLink_ReferencePlainSendTo188(benchmark::State& state)
{
    uint16_t port = 0;
    const int receiver = UdpSocket(&port);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port);
    uint8_t d[kTradeLinkQuoteSize] = {'Q', 'T', 'E', '|'};
    int64_t n = 0;
    for (auto _ : state) {
        ::sendto(sender, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (++n % 256 == 0) Drain(receiver);
    }
    ::close(sender);
    ::close(receiver);
}

constexpr int kBatchRows = 1000;
constexpr int kStep = 50;

std::vector<std::vector<uint8_t>> Batch()
{
    std::vector<std::vector<uint8_t>> rows;
    for (int i = 0; i < kBatchRows; ++i) {
        std::vector<uint8_t> d(68, 0);
        std::memcpy(d.data(), "POS|", 4);
        const uint16_t total = kBatchRows, index = uint16_t(i);
        std::memcpy(d.data() + 4, &total, 2);
        std::memcpy(d.data() + 6, &index, 2);
        std::memcpy(d.data() + 20, i % 2 ? "cu1405" : "cu1406", 6);
        const int32_t volume = i + 1;
        std::memcpy(d.data() + 56, &volume, 4);
        rows.push_back(d);
    }
    return rows;
}

void BM_TradeLink_PositionBatchWhileChartsCopy(benchmark::State& state)
{
    LinkedTerminal t;
    if (!t.ok) return state.SkipWithError("the terminal was not linked");
    const auto rows = Batch();
    // Argument 1: a chart copies its marks without pause meanwhile; 0: no
    // reader (what the link itself costs).
    std::atomic<bool> copying{state.range(0) != 0};
    std::atomic<int64_t> copies{0};
    // The user-interface thread's side: a chart reading its marks.
    std::thread ui([&] {
        POSITIONMARK marks[4];
        while (copying) {
            GetTradeLinkRows(STKPTR(), "cu1405", "", marks, 4, nullptr, 0);
            ++copies;
        }
    });
    // The rows go in steps of kStep, each step ended by a repeated login
    // whose answer comes once every row before it was handled (the link's
    // 64 KiB receive buffer holds about a hundred small datagrams).
    bool answered = true;
    for (auto _ : state) {
        for (int i = 0; i < kBatchRows && answered; i += kStep) {
            for (int k = i; k < i + kStep && k < kBatchRows; ++k) t.Send(rows[size_t(k)].data(), rows[size_t(k)].size());
            uint8_t login[8] = {'L', 'O', 'G', '|', 0xF4, 0x01, 0, 0}, answer[16];
            t.Send(login, sizeof login);
            answered = ReceiveOne(t.fd, answer, sizeof answer) == 8;
        }
        if (!answered) {
            state.SkipWithError("no answer");
            break;
        }
    }
    copying = false;
    ui.join();
    POSITIONMARK first[1] = {};
    GetTradeLinkRows(STKPTR(), "cu1406", "", first, 1, nullptr, 0);
    if (GetTradeLinkState().positionCount != kBatchRows || first[0].volume != 1)
        state.SkipWithError("the batch was not stored whole");
    state.counters["ui_copies"] = double(copies.load());
}

void BM_TradeLink_ReferencePlainReceiveIntoArray(benchmark::State& state)
{
    uint16_t port = 0;
    const int receiver = UdpSocket(&port);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port);
    const auto rows = Batch();
    std::vector<uint8_t> table(size_t(kBatchRows) * 64);
    for (auto _ : state) {
        uint8_t d[4096];
        for (int i = 0; i < kBatchRows; i += kStep) {
            const int end = std::min(i + kStep, kBatchRows);
            for (int k = i; k < end; ++k)
                ::sendto(sender, rows[size_t(k)].data(), rows[size_t(k)].size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to);
            for (int k = i; k < end; ++k) {
                if (ReceiveOne(receiver, d, sizeof d) != 68) {
                    state.SkipWithError("a row was lost");
                    break;
                }
                uint16_t index;
                std::memcpy(&index, d + 6, 2);
                std::memcpy(table.data() + size_t(index) * 64, d + 4, 64);
            }
        }
    }
    int32_t volume;
    std::memcpy(&volume, table.data() + 52, 4);
    if (volume != 1) state.SkipWithError("the rows were not stored");
    ::close(sender);
    ::close(receiver);
}

}  // namespace

BENCHMARK(BM_TradeLink_QuoteSnapshotPerUpdate);
BENCHMARK(BM_TradeLink_ReferencePlainSendTo188);
BENCHMARK(BM_TradeLink_PositionBatchWhileChartsCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TradeLink_ReferencePlainReceiveIntoArray)->Unit(benchmark::kMicrosecond);
