// The start-up clock check. Market times, bars and trading hours are worked
// out from the local clock, so the terminal needs the UTC+8 zone and a clock
// that is right. A detached thread started with the process checks both: in
// another zone it offers to switch to China Standard Time; in UTC+8 it asks a
// public time server over SNTP (RFC 4330) and offers to correct an error of
// five minutes or more but under an hour. Nothing waits for it.
//
// The system's zone is the administrator's, so a Yes switches the zone of the
// program itself. The answer is kept in the user's Setting.ini: after a Yes
// every start runs in China time before anything reads the clock, after a No
// the question is not asked again (until the user's settings are reset).
#pragma once
#include "platform/base/wintypes.h"

#include <cstdint>

// An NTP timestamp: seconds since 1900-01-01 00:00:00 UTC in the upper 32
// bits, the fraction of a second in units of 2^-32 s in the lower 32 bits.
// On the wire 8 bytes, seconds first, each half in network byte order.
struct NtpTime {
    uint64_t value = 0;

    uint32_t Seconds() const { return uint32_t(value >> 32); }
    uint32_t Fraction() const { return uint32_t(value); }
    friend bool operator==(NtpTime a, NtpTime b) { return a.value == b.value; }
    friend bool operator<(NtpTime a, NtpTime b) { return a.value < b.value; }

    // A UTC calendar time (from 1900 on; the seconds count wraps every 2^32 s
    // as on the wire).
    static NtpTime FromSystemTime(const SYSTEMTIME& utc);
    SYSTEMTIME ToSystemTime() const;
    // Now, by the system clock.
    static NtpTime Now();
    // The 8 wire bytes and back.
    static NtpTime FromNetwork(const uint8_t* bytes);
    void ToNetwork(uint8_t* bytes) const;
};

// a - b in seconds (negative when a is the earlier).
double NtpDiff(NtpTime a, NtpTime b);
// t moved by a signed number of seconds.
NtpTime NtpAdd(NtpTime t, double seconds);

struct NtpServerResponse {
    NtpTime originate;    // T1: our request's transmit time, echoed
    NtpTime receive;      // T2: when the server received the request
    NtpTime transmit;     // T3: when the server sent the reply
    NtpTime destination;  // T4: our UTC time when the reply was found waiting
    double offset = 0;    // seconds the local clock must move to agree with the server
};

constexpr int kNtpRequestSize = 48;
constexpr int kNtpReplyBuffer = 68;  // the header and room for an authenticator
constexpr uint16_t kNtpPort = 123;
constexpr DWORD kNtpWaitMs = 5000;
constexpr double kClockActFrom = 300;    // seconds
constexpr double kClockActBelow = 3600;  // seconds
constexpr LONG kChinaZoneBias = -480;    // minutes

// Reads a reply and says whether it counts as the answer to the request sent
// at `sent`: at least the 48-byte header, mode 4 (server), stratum 1 to 15,
// the originate time equal to `sent` and a transmit time that is not zero.
// Anything else (a stray or forged datagram, a server that is not
// synchronised, a "kiss-o'-death") is not an answer. Fills T1..T3 when it is.
bool DecodeNtpReply(const uint8_t* data, int length, NtpTime sent, NtpServerResponse* out);

// One UDP socket of the platform's sockets; closed by its destructor.
class CNtpSocket {
public:
    CNtpSocket() = default;
    ~CNtpSocket() { Close(); }
    CNtpSocket(const CNtpSocket&) = delete;
    CNtpSocket& operator=(const CNtpSocket&) = delete;

    bool Create();
    // A dotted address is used as it is; a name is looked up (first address).
    bool Connect(const char* host, uint16_t port);
    bool Send(const void* data, int length);
    // Bytes read, or SOCKET_ERROR.
    int Receive(void* buffer, int size);
    // False on a socket error; otherwise *readable tells whether a receive
    // would find something within timeoutMs.
    bool IsReadable(DWORD timeoutMs, bool* readable);
    void Close();
    int Handle() const { return handle; }

private:
    int handle = -1;
};

// One SNTP exchange with host:port. Replies that are not an answer to our
// request are ignored while the time lasts. On failure WSAGetLastError tells
// why (WSAETIMEDOUT when no answer came in time).
bool QueryTimeServer(DWORD timeoutMs, const char* host, NtpServerResponse* out, uint16_t port);
// Sets the system clock (UTC); false when it was not set.
bool SetClockFromNtp(NtpTime t);
// Makes "China Standard Time" the program's zone; false when it was not.
bool SwitchToChinaTimeZone();

// The user's answer to the zone question, as kept in the user's settings
// (Setting.ini [ClockCheck] ChinaZone: 1 Yes, 0 No, missing when not asked).
enum class ZoneChoice { NotAsked, ChinaTime, OwnZone };
ZoneChoice SavedZoneChoice();
void SaveZoneChoice(bool chinaTime);
// Start-up, once the user folder is settled and before anything reads the
// clock: after an earlier Yes the program runs in China time again.
void ApplySavedTimeZone();

// True from StartClockCheckThread until the check has settled the zone: the
// question asked and answered (with its closing box), or no question to
// ask. The start-up login window waits for it, so that on a first start the
// question stands alone before the login and the speed test. The clock
// question of UTC+8 needs the time server first and is not waited for.
bool ClockQuestionPending();

// The check itself (the argument is not read); returns 0. Reads and keeps
// the answer to the zone question in the user's settings, so the user folder
// must be settled before it runs.
DWORD ClockCheckThread(void* arg);
// Starts ClockCheckThread detached; nothing waits for it.
void StartClockCheckThread();

// The check asks a public time server on port 123. Tests point it at a server
// of their own; a null host restores the public server.
void SetTimeServerForTesting(const char* host, uint16_t port);
