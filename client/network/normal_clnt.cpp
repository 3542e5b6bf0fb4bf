/*
 * Drives the information connection in two phases. ConnectAndLogin opens the socket, logs in,
 * follows redirects and stores the result; during this and the blocking downloads, ReadFrameHead
 * and ReadFrameBody fetch one frame at a time. After StartAsync the socket events take over:
 * OnRead feeds the frame assembler, which is built with the reply callback, and OnWrite sends what
 * the socket did not take before. Both phases share the send buffer with its pending count, and a
 * connection found broken by these events ends in OnClose, which tells the main window.
 */
#include "normal_clnt.h"

#include "net_messages.h"
#include "request_ring.h"
#include "server_settings.h"
#include "wire_values.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/startup_env.h"
#include "marketdata/date_time.h"
#include "marketdata/file_replace.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/files/profile.h"

#include <cstdio>
#include <cstring>
#include <vector>

LOGININFO LoginInfo;
bool AccountLibraryLoaded = false;
void (*TNormalClnt::resetRequestRing)() = ResetRequestRing;
TNormalClnt* CurrentNormalClnt = nullptr;

namespace {
constexpr int kSendBufferSize = 2048;
constexpr const char* kServerIni = ".\\server.ini";

bool IsDotted(const char* host) { return WsInetAddr(host) != WS_INADDR_NONE; }

std::string Dotted(const uint8_t a[4])
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

uint16_t InfoPort() { return uint16_t(GetPrivateProfileIntA("Server", "Port", kDefaultInfoPort, kServerIni)); }
}  // namespace

// The handler is looked up per frame, so replyHandler can be set or changed after construction.
// The lambda holds this, so the object must stay at its address.
TNormalClnt::TNormalClnt()
    : frames(FrameAssembler::Peer::InfoServer, [this](const NetFrameHeader& h, const uint8_t* b, int n) {
          return replyHandler ? replyHandler(h, b, n) : HandleReply(h, b, n);
      })
{
    ClearLoginRights();
}

// A socket still open here goes through OnClose, so destroying a connected client also posts the
// connection-lost message.
TNormalClnt::~TNormalClnt() { OnClose(0); }

// Copies at most maxItems but returns the size of the whole list, so the caller steps over what
// was not kept: 120 items of 6 bytes with a limit of 96 copy 576 bytes and return 724. The caller
// must first make sure that all items lie inside the body.
uint32_t TNormalClnt::TakeCountedList(void* dst, const uint8_t* src, uint32_t itemSize, uint32_t maxItems)
{
    uint32_t n = wire::U32(src);
    std::memcpy(dst, src + 4, size_t(std::min(n, maxItems)) * itemSize);
    return 4 + n * itemSize;
}

// Fixed layout: name at 0, password at 16, the number 1 at 28, program version at 30, client name
// at 34. The initial zero fill ends the texts, as at most 15 and 11 characters are copied into
// fields of 16 and 12.
bool TNormalClnt::BuildLoginBody(uint8_t out[46])
{
    std::memset(out, 0, 46);
    std::string name, password;
    if (AccountLibraryLoaded) {
        name = ServiceAccountName();
        password = ServiceAccountPassword();
    } else {
        char fix[5] = {};
        GetPrivateProfileStringA("UserInfo", "fix", "", fix, sizeof fix, "..\\cfg\\usersetting.ini");
        char user[16] = {};
        GetPrivateProfileStringA("Server", "UserName", "", user, sizeof user, UserServerIni().c_str());
        name = std::string(fix) + user;
        password = ReadUserPassword("Server");
    }
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), 15));
    std::memcpy(out + 16, password.data(), std::min<size_t>(password.size(), 11));
    const uint16_t one = 1;
    std::memcpy(out + 28, &one, 2);
    const uint32_t version = ProgramVersion;
    std::memcpy(out + 30, &version, 4);
    std::memcpy(out + 34, "VemoClient", 11);
    return true;
}

int TNormalClnt::SendRequest(const NetRequest& request)
{
    if (request.kind == kReqLogin) {
        uint8_t payload[46];
        BuildLoginBody(payload);
        return SendFrame(kFrameLogin, payload, 46);
    }
    uint8_t payload[kMaxRequestBody];
    uint8_t type = 0;
    int length = BuildRequestBody(request, payload, int(sizeof payload), type);
    if (length < 0) return -1;
    return SendFrame(type, payload, length);
}

// Queues the frame behind bytes still waiting and tries to send everything. The result is the
// number of bytes the socket took, which can include earlier frames, 0 when it would block and the
// frame stays queued, or -1 on refusal or a socket error.
int TNormalClnt::SendFrame(uint8_t type, const void* payload, int length)
{
    NetFrameHeader h = MakeFrameHead(type, uint16_t(length), sequence++);
    if (kFrameHeadSize + length > kMaxBody) return -1;
    if (pending + kFrameHeadSize + length > kSendBufferSize) return -1;
    std::memcpy(sendBuffer + pending, &h, kFrameHeadSize);
    if (length > 0) std::memcpy(sendBuffer + pending + kFrameHeadSize, payload, size_t(length));
    pending += kFrameHeadSize + length;
    int n = Send(sendBuffer, pending, 0);
    if (n < 0) {
        if (GetSocketError() != WSAEWOULDBLOCK) return -1;
        if (async) StartAsync();
        return 0;
    }
    std::memmove(sendBuffer, sendBuffer + n, size_t(pending - n));
    pending -= n;
    // Only bytes the socket did not take need a write notice; selecting
    // again with nothing queued would only bring an idle notice back.
    if (async && pending > 0) StartAsync();
    return n;
}

bool TNormalClnt::SendHeartbeat()
{
    // No room for even an empty frame is taken as a dead connection, where SendFrame would only
    // return -1.
    if (pending + kFrameHeadSize > kSendBufferSize) {
        OnClose(0);
        return false;
    }
    NetFrameHeader h = MakeFrameHead(kFrameHeartbeat, 0, 0);
    std::memcpy(sendBuffer + pending, &h, kFrameHeadSize);
    pending += kFrameHeadSize;
    int n = Send(sendBuffer, pending, 0);
    if (n < 0 && GetSocketError() != WSAEWOULDBLOCK) {
        OnClose(0);
        return false;
    }
    if (n > 0) {
        std::memmove(sendBuffer, sendBuffer + n, size_t(pending - n));
        pending -= n;
    }
    if (async && pending > 0) StartAsync();
    return true;
}

bool TNormalClnt::ReadFrameHead()
{
    return RecvExact(&head, kFrameHeadSize) && IsValidFrameHead(head, false);
}

// Needs a successful ReadFrameHead just before, as it takes length and flags from head. body then
// points into readBuffer or the decoder's buffer, so copy what must survive the next read.
int TNormalClnt::ReadFrameBody()
{
    if (!RecvExact(readBuffer, head.bodyLength)) return -1;
    body = readBuffer;
    bodyLength = head.bodyLength;
    if (head.flags & kFrameCompressed) {
        int n = frames.DecodeBody(readBuffer, head.bodyLength, "解压失败1 (AnalyzeInfoBody)");
        if (n < 0) return -1;
        body = frames.DecodedBody();
        bodyLength = n;
    }
    return bodyLength;
}

// Returns 5 for a redirect, changing only redirectAddress, 0 for an accepted login and -1 for a
// reply that is too short. The fields are filled in a copy, so a cut reply leaves info unchanged.
int TNormalClnt::ParseLoginReply(const uint8_t* b, int length, LOGININFO& info)
{
    if (length < 1) return -1;
    if (b[0] != 0) {
        if (length < 5) return -1;
        std::memcpy(info.redirectAddress, b + 1, 4);
        return 5;
    }
    if (length < 31) return -1;
    LOGININFO next = info;
    next.value0 = wire::U32(b + 5);
    next.sessionId = wire::U32(b + 9);
    std::memcpy(&next.value1004, b + 13, 2);
    next.accountEndDate = wire::U32(b + 15);
    const uint8_t flags = b[19];
    struct Section {
        void* dst;
        uint32_t itemSize;
        uint32_t maxItems;
    };
    const Section sections[5] = {{next.marketRights, 6, 96},
                                 {next.functionRights, 1, 16},
                                 {next.list32, 4, 50},
                                 {next.list16, 2, 50},
                                 {next.serviceFlags, 1, 100}};
    uint32_t pos = 31;
    for (int bit = 0; bit < 5; ++bit) {
        // A section whose flag bit is clear takes no bytes, and its old content in info stays.
        if (!(flags & (1u << bit))) continue;
        uint32_t left = uint32_t(length) - pos;
        if (left < 4) return -1;
        uint32_t n = wire::U32(b + pos);
        // Dividing the room avoids a product that could wrap: 2147483648 items of 2 bytes would
        // come out as 0 in 32 bits. It also ensures what TakeCountedList relies on.
        if (n > (left - 4) / sections[bit].itemSize) return -1;
        pos += TakeCountedList(sections[bit].dst, b + pos, sections[bit].itemSize, sections[bit].maxItems);
    }
    info = next;
    return 0;
}

// Results: 0 logged in, 2 connection or reply failure, 3 refused with the server's text in
// errorText, 5 redirected to info.redirectAddress.
int TNormalClnt::Login(LOGININFO& info)
{
    SetError("网络连接发生错误。");
    NetRequest request;
    request.kind = kReqLogin;
    if (SendRequest(request) < 0) {
        SetError("发送登录请求失败。");
        return 2;
    }
    if (!ReadFrameHead() || ReadFrameBody() < 0) {
        SetError("接收登录请求回应失败。");
        return 2;
    }
    if (head.type == kFrameRefused) {
        errorText[0] = '\0';
        if (bodyLength > 3) {
            size_t n = std::min<size_t>(size_t(bodyLength - 3), sizeof errorText - 1);
            const uint8_t* text = body + 3;
            size_t k = 0;
            while (k < n && text[k]) ++k;
            std::memcpy(errorText, text, k);
            errorText[k] = '\0';
        }
        return 3;
    }
    if (head.type != kFrameLogin) {
        SetError("未知错误。");
        return 2;
    }
    errorText[0] = '\0';
    int r = ParseLoginReply(body, bodyLength, info);
    if (r < 0) {
        SetError("接收登录请求回应失败。");
        return 2;
    }
    if (r == 5) return 5;
    // The server logged in to: the one the login was sent on to, else the
    // peer of this socket (the answer carries no address when it did not
    // redirect, and "0.0.0.0" tells the user nothing).
    std::string actual = Dotted(info.redirectAddress);
    static const uint8_t kNone[4] = {};
    SOCKADDR_IN peer{};
    int peerLength = sizeof peer;
    if (std::memcmp(info.redirectAddress, kNone, 4) == 0 &&
        WsGetPeerName(GetHandle(), reinterpret_cast<SOCKADDR*>(&peer), &peerLength) == 0)
        actual = WsInetNtoa(peer.sin_addr);
    WriteServerState("Server", "dsActual", actual.c_str());
    return 0;
}

int TNormalClnt::LoginWithRedirects(HWND progress, LOGININFO& info)
{
    if (resetRequestRing) resetRequestRing();
    int r = Login(info);
    // At most three redirects, hence four logins; a fourth redirect answer leaves r at 5, which
    // ConnectAndLogin turns into failure 2. Each hop gets a fresh socket but keeps the configured
    // port.
    for (int redirects = 0; r == 5 && redirects < 3; ++redirects) {
        const std::string address = Dotted(info.redirectAddress);
        Close();
        if (!Create()) {
            SetError("网络初始化失败。");
            Close();
            return 1;
        }
        if (progress) PostMessageA(progress, WM_LOGIN_REDIRECTING, 0, 0);
        int c = ConnectServer(address.c_str(), InfoPort(), nullptr);
        if (c != 0) {
            Close();
            return c;
        }
        if (resetRequestRing) resetRequestRing();
        r = Login(info);
    }
    return r;
}

int TNormalClnt::ConnectAndLogin(HWND progress)
{
    // Needed before each login, because ParseLoginReply keeps the old content of sections the
    // server leaves out; rights of an earlier account would otherwise stay.
    std::memset(&LoginInfo, 0, sizeof LoginInfo);
    if (!Create()) {
        SetError("网络初始化失败。");
        Close();
        return 1;
    }
    char address[254] = {};
    GetPrivateProfileStringA("Server", "Address", "", address, sizeof address, kServerIni);
    const uint16_t port = InfoPort();
    if (progress) PostMessageA(progress, WM_LOGIN_CONNECTING, 0, 0);
    const auto& args = NetCommandLine();
    if (args.size() >= 2 && args[0].rfind("/d", 0) == 0 && !args[1].empty())
        std::snprintf(address, sizeof address, "%s", args[1].c_str());

    uint32_t resolved = 0;
    int r = ConnectServer(address, port, &resolved);
    if (r == 0) {
        r = LoginWithRedirects(progress, LoginInfo);
    } else if (r == 2) {
        char direct[64] = {};
        std::snprintf(direct, sizeof direct, "%s", ReadServerStateText("Server", "DirectIP", "").c_str());
        // The address cached at an earlier login is tried only when the configured one is a host
        // name and the first connect gave 2.
        if (direct[0] && std::strcmp(direct, address) != 0 && !IsDotted(address)) {
            if (progress) PostMessageA(progress, WM_LOGIN_CONNECTING, 1, 0);
            Close();
            if (!Create()) {
                SetError("网络初始化失败。");
                Close();
                return 1;
            }
            r = ConnectServer(direct, port, nullptr);
            if (r != 0) {
                Close();
                return r;
            }
            // A cached dotted address takes the else branch further down: dsAddr gets it, and the
            // equal DirectIP entry stays.
            std::snprintf(address, sizeof address, "%s", direct);
            r = LoginWithRedirects(progress, LoginInfo);
        }
    }
    if (r == 5) {
        Close();
        return 2;
    }
    if (r != 0) {
        Close();
        return r;
    }

    ApplyLoginInfo(LoginInfo);
    WriteLoginInfoFile(LoginInfo);

    uint32_t ip = 0;
    // A host name is resolved and cached as DirectIP for a later start. A dotted or unresolvable
    // address goes to dsAddr as it is, and a DirectIP that differs is cleared so it cannot lead to
    // another server.
    if (!IsDotted(address) && WsGetHostByName(address, &ip)) {
        IN_ADDR a{ip};
        const std::string dotted = WsInetNtoa(a);
        WriteServerState("Server", "DirectIP", dotted.c_str());
        WriteServerState("Server", "dsAddr", dotted.c_str());
    } else {
        WriteServerState("Server", "dsAddr", address);
        if (ReadServerStateText("Server", "DirectIP", "") != address) WriteServerState("Server", "DirectIP", "");
    }
    return 0;
}

bool TNormalClnt::StartAsync()
{
    if (SelectEvents(kClientSocketEvents)) {
        async = 1;
        return true;
    }
    OnClose(0);
    return false;
}

void TNormalClnt::OnRead(int)
{
    // Reads until the socket would block. The handle is tested each time round, since work on an
    // arrived frame may have closed it.
    while (handle != INVALID_SOCKET) {
        if (frames.ReceiveRoom() == 0) {
            OnClose(0);
            return;
        }
        int n = Recv(frames.ReceiveSpace(), frames.ReceiveRoom(), 0);
        if (n == 0) {
            OnClose(0);
            return;
        }
        if (n < 0) {
            if (GetSocketError() == WSAEWOULDBLOCK)
                StartAsync();
            else
                OnClose(0);
            return;
        }
        NoteInfoFrameReceived();
        frames.Received(n);
        if (!frames.Assemble()) {
            OnClose(0);
            return;
        }
    }
}

void TNormalClnt::OnWrite(int)
{
    if (pending == 0) return;
    int n = Send(sendBuffer, pending, 0);
    if (n < 0) {
        if (GetSocketError() != WSAEWOULDBLOCK) {
            OnClose(0);
            return;
        }
    } else {
        std::memmove(sendBuffer, sendBuffer + n, size_t(pending - n));
        pending -= n;
    }
    // Selecting again on a writable socket posts the next write notice at
    // once: do it only while bytes wait, or an idle client spins.
    if (async && pending > 0) StartAsync();
}

void TNormalClnt::OnClose(int)
{
    // A repeated call returns here, so the connection-lost message is posted once per open socket.
    if (handle == INVALID_SOCKET) return;
    ESock::Close();
    frames.Reset();
    // Unsent bytes are dropped, or a later connection would begin with the rest of an old frame.
    pending = 0;
    bodyLength = 0;
    PostToMainWindow(WM_NET_CONNECTION_LOST, 0, 0);
}

int TNormalClnt::DownloadMarketInfo()
{
    // The file is a 10-byte head and 128 records: 10 + 128 x 1743 = 223114. In the stream a market
    // takes one 54-byte part for itself and one per type, which for 32 types makes 33 x 54 = 1782
    // bytes.
    constexpr int kFileSize = 223114, kRecord = 1743, kStreamMarket = 1782, kPart = 54;
    NetRequest request;
    request.kind = kReqMarketInfo;
    if (ConfigureMgr::Instance()->GetInt(4, "Parameter", "DownEach", 0) == 0) {
        int32_t f = FileOpen("..\\cfg\\mkinfo.cfg", "rb");
        if (f >= 0) {
            uint32_t stamp[2] = {};
            // The local file's first 8 bytes go out with the request, so the server can answer
            // that there is nothing new; a nonzero DownEach or a short file leaves them out.
            if (FileRead(f, stamp, 1, 8) == 8) {
                request.valueA = stamp[0];
                request.valueB = stamp[1];
            }
            FileClose(f);
        }
    }
    if (SendRequest(request) < 0) return -1;

    uint8_t stamp[8] = {};
    int count = -1;  // not yet known
    std::vector<uint8_t> stream;
    for (;;) {
        if (!ReadFrameHead() || ReadFrameBody() < 0) return -1;
        if (head.type != kFrameMarketInfo) break;
        const uint8_t* b = body;
        int n = bodyLength;
        if (count < 0) {
            if (n < 10) return 0;  // nothing new: the local file is current
            std::memcpy(stamp, b, 8);
            uint16_t c;
            std::memcpy(&c, b + 8, 2);
            if (c == 0) return -1;
            count = std::min<int>(c, 128);
            stream.reserve(size_t(count) * kStreamMarket);
            b += 10;
            n -= 10;
        }
        const size_t room = size_t(count) * kStreamMarket - stream.size();
        stream.insert(stream.end(), b, b + std::min<size_t>(size_t(n), room));
        if (head.packetIndex + 1 >= head.packetCount) break;
    }
    // A negative count means no description frame came at all, which counts as nothing new.
    if (count <= 0 || stream.empty()) return count < 0 ? 0 : -1;

    std::vector<uint8_t> image(kFileSize, 0);
    std::memcpy(image.data(), stamp, 8);
    const uint16_t c16 = uint16_t(count);
    std::memcpy(image.data() + 8, &c16, 2);
    size_t pos = 0;
    for (int i = 0; i < count && pos < stream.size(); ++i) {
        uint8_t* record = image.data() + 10 + size_t(i) * kRecord;
        // The 54-byte part reaches 11 bytes past offset 43, where the type slots begin; the first
        // type overwrites them.
        size_t take = std::min<size_t>(kPart, stream.size() - pos);
        std::memcpy(record, stream.data() + pos, take);
        pos += take;
        uint16_t types;
        std::memcpy(&types, record + 37, 2);
        for (int t = 0; t < types && pos < stream.size(); ++t) {
            take = std::min<size_t>(kPart, stream.size() - pos);
            // Types after the 32nd are not stored, but pos still moves past them so the next
            // market starts at its own part.
            if (t < 32) {
                // Each type keeps 49 bytes of its 53-byte slot; the byte it
                // spills into the next slot is overwritten by that type.
                uint8_t* slot = record + 43 + t * 53;
                std::memcpy(slot, stream.data() + pos, take);
                std::memset(slot + 49, 0, 4);
            }
            pos += take;
        }
        // Must follow the types: slot 31 starts at 1686, and its 54th byte lands on 1739.
        std::memcpy(record + 1739, "vm", 3);
    }
    // Replaced whole: a cut-off write never leaves half a description.
    if (!ReplaceFileContents("..\\cfg\\mkinfo.cfg", image.data(), image.size())) return -1;
    return count;
}

// Returns the number of records received, including those of markets not known here, or -1 on
// failure. With compare set it also marks the name tables whose stored stamp differs from the
// server's.
int TNormalClnt::DownloadMarketStates(bool compare)
{
    constexpr int kState = 19;
    NetRequest request;
    request.kind = kReqMarketStates;
    if (SendRequest(request) < 0) return -1;
    std::vector<uint8_t> records;
    for (;;) {
        if (!ReadFrameHead() || ReadFrameBody() < 0) return -1;
        if (head.type != kFrameMarketStates) break;
        // Every whole record counts, also the one of a 19-byte packet.
        records.insert(records.end(), body, body + (bodyLength / kState) * kState);
        if (records.empty()) return -1;
        if (head.packetIndex + 1 >= head.packetCount) break;
    }
    const int n = int(records.size()) / kState;
    for (int i = 0; i < n; ++i) {
        // Record layout: key at 0, status at 2, date at 3, time at 7, then three stamp fields at
        // 11, 15 and 17.
        const uint8_t* r = records.data() + i * kState;
        uint16_t key;
        uint32_t date, time;
        std::memcpy(&key, r, 2);
        std::memcpy(&date, r + 3, 4);
        std::memcpy(&time, r + 7, 4);
        TMarketData* m = FindMarketByKey(int16_t(key));
        if (!m) continue;
        m->status = r[2];
        DATETIME d;
        d.FromYmdHms(date, time);
        m->SetMarketTime(d);
        m->UpdateTradingDay();
        if (compare) {
            // The zeros stay when ntblhead is missing or short, so the table counts as stale
            // unless the record's stamp fields are zero too.
            uint8_t stampFile[14] = {};
            int32_t f = FileOpen(m->DataFilePath("ntblhead").c_str(), "rb");
            if (f >= 0) {
                if (FileRead(f, stampFile, 1, 14) != 14) std::memset(stampFile, 0, sizeof stampFile);
                FileClose(f);
            }
            const bool same = std::memcmp(r + 11, stampFile, 4) == 0 && std::memcmp(r + 15, stampFile + 4, 2) == 0 &&
                              std::memcmp(r + 17, stampFile + 12, 2) == 0;
            m->nameTableStale = same ? 0 : 1;
        }
    }
    return n;
}
