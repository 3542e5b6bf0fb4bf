/*
 * Exchanges tagged UDP datagrams over the loopback address with one trading terminal at a time. A
 * receive thread accepts the terminal's login, stores its positions, orders and subscriptions in
 * one process-wide Link, and posts kTradeLinkMessage to the window given to StartTradeLink; the
 * Get functions then copy the data out. In the other direction, checks, contract codes and quotes
 * go to the linked port, and nothing is sent while that port is 0. The tables are guarded by
 * TradeLinkLock, while the words describing the peer are atomics.
 */
#include "trading/trade_link.h"

#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/stkptr.h"
#include "marketdata/stock_lookup.h"
#include "platform/net/winsock.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/windows/winmsg.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

ECriticalSection TradeLinkLock;

namespace {

constexpr int kMaxDatagram = 4096;
constexpr uint32_t kSilenceForgetMs = 15000;
constexpr uint32_t kSilenceCheckMs = 3000;
constexpr int kReceiveWaitMs = 500;
constexpr int32_t kRowStep = 64;
constexpr uint32_t kLoopback = 0x7F000001u;

// One table of rows as the terminal sent them; its capacity only grows.
struct RowTable {
    std::unique_ptr<uint8_t[]> rows;
    // Rows that readers may use; it stays 0 while a new batch is being filled in.
    int32_t count = 0;
    int32_t capacity = 0;
    void Free()
    {
        rows.reset();
        count = capacity = 0;
    }
};

struct Link {
    std::atomic<SOCKET> socket{INVALID_SOCKET};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::atomic<uint16_t> port{0};
    // Set by StartTradeLink before the receive thread is created, so that thread reads it without
    // a lock.
    HWND notify = nullptr;
    // Single words read without the lock (a send racing with forgetting
    // the terminal may still reach its old port, which does no harm).
    std::atomic<uint32_t> ownProcess{0};
    std::atomic<uint32_t> peerProcess{0};
    std::atomic<uint16_t> peerPort{0};
    std::atomic<uint32_t> peerLastSeen{0};
    // Under TradeLinkLock.
    RowTable positions, orders;
    std::unique_ptr<uint8_t[]> subscriptions;
    int32_t subscriptionCount = 0;
    // A link left running at exit is woken and waited for, never left to
    // a thread object that would end the process.
    ~Link()
    {
        if (!thread.joinable()) return;
        stopping = true;
        if (socket.load() != INVALID_SOCKET) WsShutdown(socket.load(), SD_BOTH);
        thread.join();
    }
};

Link& L()
{
    static Link link;
    return link;
}

// A non-zero data is a MemAlloc block that passes to the window with the message, which must then
// free it; when nothing can be posted it is freed here.
void Post(WPARAM what, LPARAM data = 0)
{
    Link& l = L();
    if (!l.notify || !PostMessageA(l.notify, kTradeLinkMessage, what, data)) {
        if (data) MemFree(reinterpret_cast<void*>(data));
    }
}

void SendToPort(const void* data, int length, uint16_t port)
{
    const SOCKET s = L().socket.load();
    if (s == INVALID_SOCKET || port == 0) return;
    SOCKADDR_IN to{};
    to.sin_family = WS_AF_INET;
    to.sin_port = WsHtons(port);
    to.sin_addr.s_addr = WsHtonl(kLoopback);
    // A terminal that went away is forgotten by the silence rule.
    WsSendTo(s, data, length, 0, reinterpret_cast<const SOCKADDR*>(&to), sizeof to);
}

void SendTagWithProcess(const char* tag, uint32_t process, uint16_t port)
{
    uint8_t d[8];
    std::memcpy(d, tag, 4);
    std::memcpy(d + 4, &process, 4);
    SendToPort(d, sizeof d, port);
}

void SendTag(const char* tag, uint16_t port) { SendToPort(tag, 4, port); }

// Copied bytewise because a field in a datagram need not be aligned; the value is taken in the
// machine's own byte order.
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One row of a position or order batch (row size r).
void StoreBatchRow(RowTable& table, const uint8_t* d, size_t r, bool sortByReference)
{
    // Both words belong to the row itself and are stored with it. In a batch of three, index 0
    // clears the table, index 1 only fills its place, and index 2 sets count to 3 and notifies the
    // window.
    const uint16_t total = U16(d + 4), index = U16(d + 6);
    EAutoLock lock(&TradeLinkLock);
    if (total == 0) {
        table.count = 0;
        Post(kTradeLinkBookChanged);
        return;
    }
    // Hiding the old rows first keeps readers from seeing a mixture of two batches. The memory is
    // replaced only when it is too small.
    if (index == 0) {
        table.count = 0;
        if (table.capacity < total) {
            table.rows.reset();
            // Rounds up to a multiple of 64 so that slowly growing batches seldom reallocate: 64
            // rows take 64, and 65 take (65 + 63) / 64 * 64 = 128.
            const int32_t capacity = (int32_t(total) + kRowStep - 1) / kRowStep * kRowStep;
            table.rows.reset(new (std::nothrow) uint8_t[size_t(capacity) * r]);
            table.capacity = table.rows ? capacity : 0;
        }
        if (table.rows) std::memset(table.rows.get(), 0, size_t(total) * r);
    }
    // The capacity test matters when a batch's first row was not received: with room for 64 rows,
    // index 70 of 100 must not be written. As the last index has to pass too, count cannot exceed
    // capacity.
    if (!table.rows || index >= total || index >= table.capacity) return;
    std::memcpy(table.rows.get() + size_t(index) * r, d + 4, r);
    if (index + 1 != total) return;
    table.count = total;
    if (sortByReference) {
        // Rows sorted by the order reference at row bytes 48-51.
        struct Row {
            uint8_t b[kTradeLinkOrderRow];
        };
        // The sort swaps whole rows through this type, so r must be kTradeLinkOrderRow whenever
        // sortByReference is set.
        static_assert(sizeof(Row) == kTradeLinkOrderRow);
        Row* rows = reinterpret_cast<Row*>(table.rows.get());
        std::sort(rows, rows + total, [](const Row& a, const Row& b) {
            int32_t ra, rb;
            std::memcpy(&ra, a.b + 48, 4);
            std::memcpy(&rb, b.b + 48, 4);
            return ra < rb;
        });
    }
    Post(kTradeLinkBookChanged);
}

void StoreSubscriptions(const uint8_t* d, int length)
{
    Link& l = L();
    // Counts whole records only, so an incomplete one at the end is dropped. The caller guarantees
    // a length of at least 4; exactly 4 gives n = 0, which empties the list.
    const int32_t n = std::min<int32_t>((length - 4) / int32_t(kTradeLinkRecord), kTradeLinkMaxRecords);
    EAutoLock lock(&TradeLinkLock);
    l.subscriptionCount = 0;
    if (n == 0) {
        Post(kTradeLinkSubscriptions);
        return;
    }
    if (!l.subscriptions)
        l.subscriptions.reset(new (std::nothrow) uint8_t[size_t(kTradeLinkMaxRecords) * kTradeLinkRecord]);
    if (!l.subscriptions) return;
    std::memset(l.subscriptions.get(), 0, size_t(kTradeLinkMaxRecords) * kTradeLinkRecord);
    std::memcpy(l.subscriptions.get(), d + 4, size_t(n) * kTradeLinkRecord);
    l.subscriptionCount = n;
    Post(kTradeLinkSubscriptions);
}

// A "LOG|" from a process of another user would let it read every live
// quote, push marks and lock out the real terminal: only our own user's
// sockets may link.
bool SenderIsOwnUser(const SOCKADDR_IN& from)
{
    // A negative id is refused before the comparison.
    const long long uid = WsDatagramSenderUserId(from);
    return uid >= 0 && uid == WsCurrentUserId();
}

// Runs on the receive thread with n at least 4, which makes the tag comparisons valid; each branch
// checks for itself the further length it needs.
void Dispatch(const uint8_t* d, int n, const SOCKADDR_IN& from, uint32_t now)
{
    Link& l = L();
    if (WsNtohl(from.sin_addr.s_addr) != kLoopback) return;
    const uint16_t port = WsNtohs(from.sin_port);
    const uint16_t linked = l.peerPort.load();
    if (std::memcmp(d, "LOG|", 4) == 0) {
        if (n < 8) return;
        const uint32_t process = U32(d + 4);
        // Three outcomes: with no terminal linked, one of our own user is accepted; the linked one
        // repeating its login is confirmed again; any other sender gets ERR| and the existing link
        // stays.
        if (linked == 0 && SenderIsOwnUser(from)) {
            l.peerProcess = process;
            l.peerLastSeen = now;
            // Stored last, because a non-zero port is what tells other threads that a terminal is
            // linked.
            l.peerPort = port;
            SendTagWithProcess("ACP|", l.ownProcess, port);
        } else if (linked != 0 && port == linked && process == l.peerProcess.load()) {
            l.peerLastSeen = now;
            SendTagWithProcess("ACP|", l.ownProcess, port);
        } else {
            SendTag("ERR|", port);
        }
        return;
    }
    // Past the login, only datagrams from the linked port count.
    if (linked == 0 || port != linked) return;
    // Among the tags below, only ASR| and COD| renew the time last seen. A terminal sending
    // nothing but batches or subscriptions is still forgotten after the silence limit.
    if (std::memcmp(d, "ASR|", 4) == 0) {
        l.peerLastSeen = now;
    } else if (std::memcmp(d, "POS|", 4) == 0) {
        if (n >= int(4 + kTradeLinkPositionRow)) StoreBatchRow(l.positions, d, kTradeLinkPositionRow, false);
    } else if (std::memcmp(d, "ODR|", 4) == 0) {
        if (n >= int(4 + kTradeLinkOrderRow)) StoreBatchRow(l.orders, d, kTradeLinkOrderRow, true);
    } else if (std::memcmp(d, "SSB|", 4) == 0) {
        StoreSubscriptions(d, n);
    } else if (std::memcmp(d, "ERR|", 4) == 0) {
        ResetTradeLinkPeer();
    } else if (std::memcmp(d, "COD|", 4) == 0) {
        if (n < int(4 + kTradeLinkCodeBytes)) return;
        l.peerLastSeen = now;
        // The receive buffer is reused for the next datagram while the posted message waits, so
        // the code needs a block of its own.
        void* copy = MemAlloc(int32_t(kTradeLinkCodeBytes));
        if (!copy) return;
        std::memcpy(copy, d + 4, kTradeLinkCodeBytes);
        Post(kTradeLinkShowContract, reinterpret_cast<LPARAM>(copy));
    }
}

SOCKET OpenSocket(uint16_t port)
{
    const SOCKET s = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return s;
    const int size = 65536;
    WsSetSockOpt(s, WS_SOL_SOCKET, WS_SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    WsSetSockOpt(s, WS_SOL_SOCKET, WS_SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    // Receives wait through WsWaitReadable: a wake without a datagram
    // must not block.
    uint32_t nonBlocking = 1;
    WsIoctl(s, WS_FIONBIO, &nonBlocking);
    SOCKADDR_IN at{};
    at.sin_family = WS_AF_INET;
    at.sin_port = WsHtons(port);
    at.sin_addr.s_addr = WsHtonl(kLoopback);
    // Fails, for example, when another socket holds the port; the thread then ends and the link
    // stays unbound.
    if (WsBind(s, reinterpret_cast<const SOCKADDR*>(&at), sizeof at) != 0) {
        WsCloseSocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void TradeLinkThread()
{
    Link& l = L();
    l.ownProcess = GetCurrentProcessId();
    l.peerProcess = 0;
    l.peerPort = 0;
    l.peerLastSeen = 0;
    // Read once per start, so a changed port takes effect at the next StartTradeLink.
    const int configured = ConfigureMgr::Instance()->GetInt(7, "Parameter", "Linkport", kTradeLinkDefaultPort);
    if (configured <= 0 || configured > 65535) return;
    const SOCKET s = OpenSocket(uint16_t(configured));
    if (s == INVALID_SOCKET) return;
    l.socket = s;
    l.port = uint16_t(configured);
    auto buffer = std::make_unique<uint8_t[]>(kMaxDatagram);
    while (!l.stopping) {
        int n = -1;
        SOCKADDR_IN from{};
        // The bounded wait also paces the loop: without traffic, the stop flag and the silence
        // rule are still looked at about twice a second.
        if (WsWaitReadable(s, kReceiveWaitMs) == 1) {
            int fromLength = sizeof from;
            n = WsRecvFrom(s, buffer.get(), kMaxDatagram, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength);
        }
        // Checked again because the wait may have been ended by StopTradeLink; nothing may be
        // stored once stopping has begun.
        if (l.stopping) break;
        if (n < 4) std::this_thread::yield();
        else Dispatch(buffer.get(), n, from, GetTickCount());
        if (l.peerPort == 0) continue;
        // Taken anew after Dispatch, so that it is not earlier than the time Dispatch has just
        // stored.
        const uint32_t now = GetTickCount();
        // With a terminal last seen at tick 100000, checks go out on each pass from about 103000
        // on, and it is forgotten at about 115000.
        if (IsTickElapsed(l.peerLastSeen, now, kSilenceForgetMs)) ResetTradeLinkPeer();
        // After a reset just above, this may still hold, but the port is then 0 and no check is
        // sent.
        if (IsTickElapsed(l.peerLastSeen, now, kSilenceCheckMs)) SendTradeLinkCheck();
    }
}

}  // namespace

// True means that the thread was started, not that the port was bound; GetTradeLinkState tells the
// latter.
bool StartTradeLink(HWND notify)
{
    // Joins an earlier thread, since assigning to a std::thread that is still joinable ends the
    // process.
    StopTradeLink();
    Link& l = L();
    l.notify = notify;
    l.stopping = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
    // had already ended.
    l.running = true;
    try {
        l.thread = std::thread([] {
            TradeLinkThread();
            L().running = false;
        });
    } catch (...) {
        l.running = false;
        return false;
    }
    return true;
}

bool StopTradeLink()
{
    Link& l = L();
    // Must come before the shutdown, so that the woken thread finds the flag set and leaves its
    // loop.
    l.stopping = true;
    const SOCKET s = l.socket.load();
    if (s != INVALID_SOCKET) {
        if (l.peerPort) SendTag("ERR|", l.peerPort);
        // Wakes a waiting receive; the socket stays open until the thread
        // has ended, so no call of the thread meets a closed handle.
        WsShutdown(s, SD_BOTH);
    }
    // The caller must not hold TradeLinkLock, which the thread may be waiting for, nor be the
    // receive thread itself.
    if (l.thread.joinable()) l.thread.join();
    l.running = false;
    if (s != INVALID_SOCKET) WsCloseSocket(s);
    l.socket = INVALID_SOCKET;
    l.port = 0;
    EAutoLock lock(&TradeLinkLock);
    l.positions.Free();
    l.orders.Free();
    l.subscriptions.reset();
    l.subscriptionCount = 0;
    l.ownProcess = 0;
    l.peerProcess = 0;
    l.peerPort = 0;
    l.peerLastSeen = 0;
    return true;
}

void SendTradeLinkCheck()
{
    Link& l = L();
    // One read serves both the test and the send, as the receive thread may clear the port in
    // between.
    const uint16_t port = l.peerPort;
    if (port) SendTagWithProcess("CHK|", l.ownProcess, port);
}

void ResetTradeLinkPeer()
{
    Link& l = L();
    // With no terminal linked there is nothing to clear, and the window is spared a needless
    // message.
    if (l.peerPort == 0) return;
    l.peerProcess = 0;
    l.peerPort = 0;
    l.peerLastSeen = 0;
    {
        EAutoLock lock(&TradeLinkLock);
        // Only the counts are cleared; the row memory is kept for the next terminal.
        l.positions.count = 0;
        l.orders.count = 0;
    }
    Post(kTradeLinkBookChanged);
}

void SendTradeLinkCode(const char* tradeCode, const char* shortCode, char side, double price)
{
    const uint16_t port = L().peerPort;
    if (!port) return;
    // The remaining bytes are zero, which pads shorter codes. A code of the full 32 bytes fills
    // offsets 16 to 47 and has no terminator.
    uint8_t d[66] = {'C', 'O', 'D', '|'};
    if (tradeCode) std::memcpy(d + 16, tradeCode, strnlen(tradeCode, 32));
    if (shortCode) std::memcpy(d + 48, shortCode, strnlen(shortCode, 8));
    d[56] = uint8_t(side);
    std::memcpy(d + 58, &price, 8);
    SendToPort(d, sizeof d, port);
}

namespace {

// The f64 plus 0.1 truncated into the integer type; out of its range (or
// not a number) it is 0 rather than undefined.
template <class T>
T Truncated(double v)
{
    // The 0.1 lifts values that rounding left just under a whole number: 2.9999 gives 3, while 2.5
    // still gives 2.
    const double t = std::trunc(v + 0.1);
    // Written as a negated range test so that not-a-number, which fails both comparisons, also
    // gives 0. For uint32_t, 5000000000 is too large and gives 0.
    if (!(t >= double(std::numeric_limits<T>::min()) && t <= double(std::numeric_limits<T>::max()))) return 0;
    return T(t);
}

}  // namespace

bool BuildTradeLinkQuote(const STKPTR& stock, const STKREAL& quote, uint8_t (&out)[kTradeLinkQuoteSize])
{
    const char* alias = GetStockAlias(stock);
    if (!alias || !alias[0]) return false;
    // The quote is read by byte offset, so a change to the layout of STKREAL must be carried over
    // to the offsets used below.
    const auto* q = reinterpret_cast<const uint8_t*>(&quote);
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "QTE|", 4);
    out[4] = 1;
    out[5] = 3;
    // At most STOCK_ALIAS_SIZE - 1 bytes are copied onto the zeroed snapshot, which leaves room
    // for a terminator.
    std::memcpy(out + 8, alias, strnlen(alias, STOCK_ALIAS_SIZE - 1));
    // (snapshot offset, quote record offset) of the words copied as they are.
    static constexpr uint8_t kCopied[][2] = {{44, 0},  {48, 4},  {52, 12}, {56, 38}, {60, 42},
                                             {64, 46}, {68, 24}, {72, 28}, {76, 242}, {80, 242},
                                             {88, 58}, {92, 8}};
    for (const auto& c : kCopied) std::memcpy(out + c[0], q + c[1], 4);
    double volume, openInterest;
    std::memcpy(&volume, q + 50, 8);
    std::memcpy(&openInterest, q + 62, 8);
    const int32_t v = Truncated<int32_t>(volume);
    // Passing through uint32_t drops the fraction, though the snapshot holds a double.
    const double oi = double(Truncated<uint32_t>(openInterest));
    std::memcpy(out + 84, &v, 4);
    std::memcpy(out + 96, &oi, 8);
    // Five levels of 8 bytes a side: bids fill offsets 104 to 143 and asks 144 to 183, ending
    // right before the word at 184.
    for (int i = 0; i < 5; ++i) {
        std::memcpy(out + 104 + 8 * i, q + 82 + 8 * i, 8);  // bid price, bid volume
        std::memcpy(out + 144 + 8 * i, q + 162 + 8 * i, 8);  // ask price, ask volume
    }
    const int32_t tail = -4096;
    std::memcpy(out + 184, &tail, 4);
    return true;
}

void SendTradeLinkQuote(const STKPTR& stock, const STKREAL& quote)
{
    const uint16_t port = L().peerPort;
    // Tested first so that no snapshot is built while nobody is linked.
    if (!port) return;
    uint8_t d[kTradeLinkQuoteSize];
    if (BuildTradeLinkQuote(stock, quote, d)) SendToPort(d, sizeof d, port);
}

// The records buffer needs room for kTradeLinkMaxRecords records, since no size is passed in; with
// null records only the count is returned.
void GetTradeLinkSubscriptions(uint8_t* records, int32_t* count)
{
    Link& l = L();
    EAutoLock lock(&TradeLinkLock);
    const int32_t n = l.subscriptions ? l.subscriptionCount : 0;
    if (records && n) std::memcpy(records, l.subscriptions.get(), size_t(n) * kTradeLinkRecord);
    if (count) *count = n;
}

namespace {

bool CodeMatches(const uint8_t* row, const char* code1, const char* code2)
{
    // The code may fill all 32 bytes of its field, so the 33rd byte ends the string.
    char code[33] = {};
    std::memcpy(code, row + 16, 32);
    if (code1 && strcasecmp(code, code1) == 0) return true;
    // An empty second code is skipped, as it would otherwise match rows that carry no code.
    return code2 && code2[0] && strcasecmp(code, code2) == 0;
}

// Matches beyond room are dropped, and entries of out after the last match are left untouched. No
// number is returned, so the caller has to prepare the array to tell filled entries from unused
// ones.
template <class Mark>
void CopyRows(const RowTable& table, size_t r, const char* code1, const char* code2, Mark* out, int room)
{
    static_assert(sizeof(Mark) >= kTradeLinkPositionRow);
    int n = 0;
    for (int32_t i = 0; out && table.rows && i < table.count && n < room; ++i) {
        const uint8_t* row = table.rows.get() + size_t(i) * r;
        if (CodeMatches(row, code1, code2)) std::memcpy(&out[n++], row, r);
    }
}

}  // namespace

void GetTradeLinkRows(const STKPTR&, const char* code1, const char* code2, POSITIONMARK* positions, int positionRoom,
                      ORDERMARK* orders, int orderRoom)
{
    static_assert(sizeof(POSITIONMARK) == kTradeLinkPositionRow && sizeof(ORDERMARK) == kTradeLinkOrderRow);
    Link& l = L();
    // One lock spans both copies, so neither table can change between them.
    EAutoLock lock(&TradeLinkLock);
    CopyRows(l.positions, kTradeLinkPositionRow, code1, code2, positions, positionRoom);
    CopyRows(l.orders, kTradeLinkOrderRow, code1, code2, orders, orderRoom);
}

TradeLinkState GetTradeLinkState()
{
    Link& l = L();
    TradeLinkState s;
    s.running = l.running;
    // Turns false as soon as a stop begins, even though the socket is closed only later.
    s.bound = l.socket.load() != INVALID_SOCKET && !l.stopping;
    s.port = l.port;
    s.peerPort = l.peerPort;
    s.peerProcess = l.peerProcess;
    EAutoLock lock(&TradeLinkLock);
    s.positionCount = l.positions.count;
    s.positionCapacity = l.positions.capacity;
    s.orderCount = l.orders.count;
    s.orderCapacity = l.orders.capacity;
    s.subscriptionCount = l.subscriptionCount;
    return s;
}
