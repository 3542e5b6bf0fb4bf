#include "realdata_clnt.h"

#include "net_messages.h"
#include "quote_latency.h"
#include "request_ring.h"
#include "server_settings.h"
#include "service_rights.h"

#include "foundation/configure_mgr.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_info.h"
#include "platform/system/clock.h"
#include "platform/files/profile.h"

#include <cstring>

namespace {
constexpr uint8_t kSettingFile = 4;  // "Setting.ini"
constexpr int kSendBufferSize = 2048;
}  // namespace

TRealDataClnt* CurrentRealDataClnt = nullptr;

STKMS STKMS::FromSTKPTR(const STKPTR& p) { return STKMS(uint16_t(p.market), uint16_t(p.index)); }

TRealDataClnt::TRealDataClnt()
    : frames(FrameAssembler::Peer::QuoteServer,
             [this](const NetFrameHeader& h, const uint8_t* b, int n) { return DispatchQuoteBody(context, b, n, h.type); })
{
    lastActivity = lastReceived = GetTickCount();
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    AnsiToBuffer(cfg->GetString(kSettingFile, "Log", "Code", ""), context.traceCode, sizeof context.traceCode);
    context.testMarket = int16_t(cfg->GetInt(kSettingFile, "Log", "TestMarket", 7000));
    AnsiToBuffer(cfg->GetString(kSettingFile, "Log", "TestCode", "GOTZ"), context.testCode, sizeof context.testCode);
}

TRealDataClnt::~TRealDataClnt()
{
    OnClose(0);
    delete subscription;
}

void TRealDataClnt::BuildLoginFrame(uint8_t out[kLoginFrameSize], uint32_t session, const char userName[16])
{
    std::memset(out, 0, kLoginFrameSize);
    NetFrameHeader h = MakeFrameHead(kFrameQuoteLogin, kLoginFrameSize - kFrameHeadSize);
    std::memcpy(out, &h, kFrameHeadSize);
    const uint16_t one = 1;
    std::memcpy(out + 10, &one, 2);
    std::memcpy(out + 12, &session, 4);
    std::memcpy(out + 16, userName, 16);
}

void TRealDataClnt::BuildSubscribeFrame(uint8_t out[kSubscribeFrameSize], const EArray<STKMS>& list, uint16_t newKeys) const
{
    std::memset(out, 0, kSubscribeFrameSize);
    NetFrameHeader h = MakeFrameHead(kFrameSubscribe, kSubscribeFrameSize - kFrameHeadSize);
    std::memcpy(out, &h, kFrameHeadSize);
    const uint16_t count = uint16_t(std::min<int32_t>(list.GetCount(), kMaxSubscription));
    uint8_t* keys = out + kFrameHeadSize;
    for (int i = 0; i < count; ++i) {
        STKMS k;
        list.GetAt(i, &k);
        // An index outside the market table has no key: 0.
        k.market = k.market < 256 ? GetMarketKey(uint8_t(k.market)) : 0;
        std::memcpy(keys + 4 * i, &k, 4);
    }
    std::memcpy(keys + 1024, &count, 2);
    std::memcpy(keys + 1026, &newKeys, 2);
}

int TRealDataClnt::ConnectAndLogin(const char userName[16], bool selectEvents)
{
    if (!Create()) {
        Close();
        return 0;
    }
    char address[64] = {};
    std::snprintf(address, sizeof address, "%s", ReadServerStateText("Server", "dsAddr", "").c_str());
    const int port = int(GetPrivateProfileIntA("Server", "Port2", kDefaultQuotePort, ".\\server.ini"));
    if (ConnectServer(address, port, nullptr) != 0) {
        Close();
        return 0;
    }
    uint8_t frame[kLoginFrameSize];
    BuildLoginFrame(frame, LoginSessionId, userName);
    if (Send(frame, kLoginFrameSize, 0) != kLoginFrameSize || (selectEvents && !SelectEvents(kClientSocketEvents))) {
        Close();
        return 0;
    }
    lastActivity = lastReceived = GetTickCount();
    return 1;
}

int TRealDataClnt::Queue(const void* frame, int length)
{
    if (pending + length > kSendBufferSize) {
        OnClose(0);
        return -1;
    }
    std::memcpy(sendBuffer + pending, frame, size_t(length));
    pending += length;
    int n = Send(sendBuffer, pending, 0);
    lastActivity = GetTickCount();
    if (n >= 0) {
        std::memmove(sendBuffer, sendBuffer + n, size_t(pending - n));
        pending -= n;
    } else if (GetSocketError() != WSAEWOULDBLOCK) {
        OnClose(0);
        return -1;
    }
    // A write notice is wanted only for bytes the socket did not take.
    if (pending > 0) SelectEvents(kClientSocketEvents);
    return 0;
}

int TRealDataClnt::SendHeartbeat()
{
    NetFrameHeader h = MakeFrameHead(1, 0);
    if (Queue(&h, kFrameHeadSize) != 0) return 0;
    // The one before went unanswered: the run starts again.
    if (heartbeatUnanswered) answeredInARow = 0;
    heartbeatUnanswered = true;
    return 1;
}

uint32_t TRealDataClnt::SilenceLimit() const { return answersHeartbeats ? kSilentServerMs : kSilentPushServerMs; }

int TRealDataClnt::Subscribe(EArray<STKMS>* list, uint16_t newKeys)
{
    uint8_t frame[kSubscribeFrameSize];
    BuildSubscribeFrame(frame, *list, newKeys);
    if (pending + kSubscribeFrameSize > kSendBufferSize) {
        delete list;
        OnClose(0);
        return -1;
    }
    delete subscription;
    subscription = list;
    return Queue(frame, kSubscribeFrameSize);
}

void TRealDataClnt::OnRead(int)
{
    while (handle != INVALID_SOCKET) {
        if (frames.ReceiveRoom() == 0) {
            OnClose(0);
            return;
        }
        const int room = frames.ReceiveRoom();
        int n = Recv(frames.ReceiveSpace(), room, 0);
        lastActivity = GetTickCount();
        if (n == 0) {
            OnClose(0);
            return;
        }
        if (n < 0) {
            // A receive that would block re-enables the read notice itself;
            // selecting the events again would also re-enable the write
            // notice, one more message a burst of quotes with nothing to send.
            if (GetSocketError() != WSAEWOULDBLOCK) OnClose(0);
            return;
        }
        lastReceived = lastActivity;
        if (heartbeatUnanswered) {
            heartbeatUnanswered = false;
            if (++answeredInARow >= 2) answersHeartbeats = true;
        }
        quote_latency::FrameReceived();
        frames.Received(n);
        if (!frames.Assemble()) {
            OnClose(0);
            return;
        }
        // Less than there was room for: the socket is empty. The receive has
        // re-enabled the read notice, so what comes next brings one; asking
        // again would only be told it would block, on every packet of quotes.
        if (n < room) return;
    }
}

void TRealDataClnt::OnWrite(int)
{
    if (pending > 0) {
        int n = Send(sendBuffer, pending, 0);
        lastActivity = GetTickCount();
        if (n >= 0) {
            std::memmove(sendBuffer, sendBuffer + n, size_t(pending - n));
            pending -= n;
        } else if (GetSocketError() != WSAEWOULDBLOCK) {
            OnClose(0);
            return;
        }
    }
    // Selecting again on a writable socket posts the next write notice at
    // once: do it only while bytes wait, or an idle client spins.
    if (pending > 0) SelectEvents(kClientSocketEvents);
}

void TRealDataClnt::OnClose(int)
{
    if (handle == INVALID_SOCKET) return;
    ESock::Close();
    frames.Reset();
    pending = 0;
    PostToMainWindow(WM_NET_CONNECTION_LOST, 0, 1);
}
