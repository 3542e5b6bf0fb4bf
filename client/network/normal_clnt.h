// The information-server client: connection, login with its redirects and
// cached-address fallback, frame sending with the heartbeat, and the
// asynchronous receive loop that hands each reply to the reply handler.
#pragma once
#include "frame_format.h"
#include "info_requests.h"
#include "server_connection.h"
#include "service_rights.h"

#include "foundation/packtime.h"
#include "platform/base/winhandles.h"

#include <cstdint>
#include <functional>

// The login answer of the current login (cleared at each ConnectAndLogin).
extern LOGININFO LoginInfo;
// Set while the account library is loaded: the login then carries the
// service account and the user's own account is checked by that library.
extern bool AccountLibraryLoaded;

class TNormalClnt;
// The information client of the current login; null while there is none.
extern TNormalClnt* CurrentNormalClnt;
struct STKMS;

class TNormalClnt : public ServerConnection {
public:
    TNormalClnt();
    ~TNormalClnt() override;

    // Blocking phase.
    int Login(LOGININFO& info);
    int LoginWithRedirects(HWND progress, LOGININFO& info);
    int ConnectAndLogin(HWND progress);
    bool StartAsync();

    // Blocking downloads of every login. The market description file: the
    // number of markets of a new file, 0 when the local one is current, -1
    // on failure.
    int DownloadMarketInfo();
    // The market states: records handled, -1 on failure. With compare set,
    // each market's name table is marked stale unless its stamp matches.
    int DownloadMarketStates(bool compare);

    // Sending: bytes accepted (0 also when the socket would block), -1 when
    // the request cannot be built or does not fit.
    int SendRequest(const NetRequest& request);
    bool SendHeartbeat();
    // Blocking reading of one frame while not asynchronous.
    bool ReadFrameHead();
    int ReadFrameBody();
    const NetFrameHeader& CurrentHead() const { return head; }
    const uint8_t* CurrentBody() const { return body; }
    int CurrentBodyLength() const { return bodyLength; }

    // Reads a login reply body into info: 0 filled, 5 redirected (the
    // address taken), -1 when a field or a section runs past the body
    // (info unchanged).
    static int ParseLoginReply(const uint8_t* body, int length, LOGININFO& info);
    // Copies min(n, maxItems) items of a counted list; the bytes the list
    // occupies in the source (4 + n * itemSize), whatever was copied.
    static uint32_t TakeCountedList(void* dst, const uint8_t* src, uint32_t itemSize, uint32_t maxItems);

    // Replies of the asynchronous phase, by frame type: 0 handled or
    // ignored, -1 protocol failure (the connection closes).
    int HandleReply(const NetFrameHeader& head, const uint8_t* body, int length);

    // The request ring's side of a reply: completes the oldest unanswered
    // request when the reply's type fits (an error reply fits any) and sends
    // what waits.
    static void CompleteRequest(const NetFrameHeader& head);
    // The hand-back value of the oldest unanswered ranking request, with its
    // requester and tag; -1 when there is none.
    static int FindSortRequest(intptr_t* requester, uint32_t* tag);

    // Requests through the ring; each returns the ring's result (-1 when not
    // queued). Requests about an instrument need the market right.
    static int RequestRecentTicks(uint8_t marketIndex, uint16_t stockIndex, uint32_t count, intptr_t requester);
    static int RequestHistoryTrend(uint8_t marketIndex, uint16_t stockIndex, PACKTIME date, intptr_t requester);
    // The ring owns keys (MemAlloc'd, market indexes) from here on.
    static int RequestSortData(uint32_t tag, uint32_t rankingKind, uint16_t countOrBlock, STKMS* keys,
                               intptr_t requester, uint16_t handBack);
    static int RequestMessages(int16_t subType, uint16_t mode);
    static int RequestSystemMessages() { return RequestMessages(1, 0); }
    static int RequestRealtimeMessages(bool all) { return RequestMessages(2, all ? 1 : 2); }
    static int RequestNetworkNotice() { return RequestMessages(3, 0); }
    static int RequestChangePassword(const char* newPassword);
    // head: the 14-byte head of the last code-table reply page, or null to
    // start over.
    static int RequestCodeTableUpdate(uint8_t marketIndex, const uint8_t* head);
    static int RequestNameTable(uint8_t marketIndex);
    static int RequestBondsInfo(uint8_t marketIndex);
    // History of an instrument, asked for only where the local file lacks
    // it (history_requests.h); the ring's result, -1 when nothing is asked.
    static int RequestBars(uint8_t marketIndex, uint16_t stockIndex, uint8_t endValue, uint8_t period,
                           int32_t customMinutes, uint8_t older, intptr_t requester);
    static int RequestTicks(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester);
    static int RequestTrend(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester);
    static int RequestWeights(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester);

    // Mean delay in milliseconds of [SpeedTest] SpeedTestCount speed echoes
    // ([SpeedTest] TestInterval ms apart), or -1. Blocking, on a client of
    // its own (the speed-test thread's); its Close stops the waits.
    int MeasureSpeed(const char* host, int port);

    // Handlers.
    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnOob(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int error) override;

    // Where replies of the asynchronous phase go; a negative result closes
    // the connection. Unset: HandleReply.
    std::function<int(const NetFrameHeader& head, const uint8_t* body, int length)> replyHandler;
    // Called whenever the request ring is to start over (each login attempt).
    static void (*resetRequestRing)();

    bool IsAsync() const { return async != 0; }
    int PendingLength() const { return pending; }
    uint16_t Sequence() const { return sequence; }

private:
    int SendFrame(uint8_t type, const void* payload, int length);
    bool BuildLoginBody(uint8_t out[46]);

    uint8_t async = 0;
    NetFrameHeader head{};
    FrameAssembler frames;
    uint8_t sendBuffer[2048];
    int pending = 0;
    uint16_t sequence = 0;
    uint8_t readBuffer[kMaxBody];
    const uint8_t* body = nullptr;
    int bodyLength = 0;
};
