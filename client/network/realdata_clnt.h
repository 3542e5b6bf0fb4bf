// The real-time quote client: login with the information login's session,
// subscription of up to 256 instruments, heartbeat, and the receive loop
// that feeds the quote records into the market tables.
#pragma once
#include "frame_format.h"
#include "quote_records.h"
#include "server_connection.h"

#include "foundation/earray.h"

#include <cstdint>

#pragma pack(push, 1)
// The subscription key of an instrument: in memory the market index, in a
// subscription frame the market key.
struct STKMS {
    uint16_t market = 0;
    uint16_t index = 0;
    STKMS() = default;
    STKMS(uint16_t m, uint16_t i) : market(m), index(i) {}
    static STKMS FromSTKPTR(const STKPTR& p);
    bool Equals(const STKMS& o) const { return market == o.market && index == o.index; }
};
#pragma pack(pop)
static_assert(sizeof(STKMS) == 4);

constexpr uint8_t kFrameQuoteLogin = 'g';
constexpr uint8_t kFrameSubscribe = 'd';
constexpr int kLoginFrameSize = 96;
constexpr int kSubscribeFrameSize = 1040;
constexpr int kMaxSubscription = 256;

class TRealDataClnt : public ServerConnection {
public:
    TRealDataClnt();
    ~TRealDataClnt() override;

    // 1 connected and logged in, 0 failed (the socket closed, nothing posted).
    // Without selectEvents the socket's events are left for the caller to
    // select (the re-login selects them once the client is in place).
    int ConnectAndLogin(const char userName[16], bool selectEvents = true);
    int SendHeartbeat();
    // Takes the list in every case: 0 sent or queued, -1 failed (closed).
    int Subscribe(EArray<STKMS>* list, uint16_t newKeys);

    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnOob(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int error) override;

    // The frames as sent (also for tests and the local server).
    static void BuildLoginFrame(uint8_t out[kLoginFrameSize], uint32_t session, const char userName[16]);
    void BuildSubscribeFrame(uint8_t out[kSubscribeFrameSize], const EArray<STKMS>& list, uint16_t newKeys) const;

    bool NetworkSlow() const { return frames.NetworkSlow(); }
    uint32_t LastActivity() const { return lastActivity; }
    // The tick of the last read that brought bytes (set at the login too).
    uint32_t LastReceived() const { return lastReceived; }
    // Whether the server has shown that it answers heartbeats: two in a row
    // each followed by bytes before the next went out. A server that pushes
    // now and then, and never answers, sends bytes after at most one of the
    // heartbeats of each of its pauses longer than one heartbeat interval.
    bool AnswersHeartbeats() const { return answersHeartbeats; }
    // How long the server may say nothing before it counts as fallen away
    // while the connection stays up: three heartbeat intervals
    // (kSilentServerMs) for one that answers heartbeats; any bytes are its
    // only sign of life otherwise, and it gets kSilentPushServerMs.
    uint32_t SilenceLimit() const;
    int PendingLength() const { return pending; }
    const EArray<STKMS>* Subscription() const { return subscription; }
    QuoteRecordContext context;

private:
    int Queue(const void* frame, int length);

    FrameAssembler frames;
    uint8_t sendBuffer[2048];
    int pending = 0;
    uint32_t lastActivity = 0;
    uint32_t lastReceived = 0;
    bool heartbeatUnanswered = false;  // sent, and nothing came since
    int answeredInARow = 0;
    bool answersHeartbeats = false;
    EArray<STKMS>* subscription = nullptr;
};

// The quote client of the current login; null while there is none.
extern TRealDataClnt* CurrentRealDataClnt;
