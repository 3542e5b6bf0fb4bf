// The information-server client: connection, login with its redirects and
// cached-address fallback, frame sending with the heartbeat, and the
// asynchronous receive loop that hands each reply to the reply handler.
#pragma once
#include "frame_format.h"
#include "server_connection.h"
#include "service_rights.h"

#include "platform/base/winhandles.h"

#include <cstdint>
#include <functional>

// The login answer of the current login (cleared at each ConnectAndLogin).
extern LOGININFO LoginInfo;
// Set while the account library is loaded: the login then carries the
// service account and the user's own account is checked by that library.
extern bool AccountLibraryLoaded;

// Request kinds and the frame types they are sent with.
enum NetRequestKind : int32_t { kReqMarketInfo = 3, kReqMarketStates = 4, kReqLogin = 15 };
constexpr uint8_t kFrameHeartbeat = 1;
constexpr uint8_t kFrameRefused = 2;
constexpr uint8_t kFrameLogin = 3;
constexpr uint8_t kFrameMarketInfo = '<';
constexpr uint8_t kFrameMarketStates = '=';

// One request to send; the bodies of further kinds come with the request ring.
struct NetRequest {
    int32_t kind = 0;
    uint8_t stamp[8] = {};  // kReqMarketInfo: version stamp of the local description file
};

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

    // Handlers.
    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnOob(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int error) override;

    // Where replies of the asynchronous phase go; a negative result closes
    // the connection. Unset: replies are taken and dropped.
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
