// The process-wide ring of asynchronous requests to the information server:
// duplicates are dropped or absorbed, at most 15 requests are unanswered at
// once, each reply completes the oldest unanswered request, and requests
// left unanswered are dropped: after 20 seconds when the next request is
// queued, after 30 seconds by the main window's one-second timer whatever
// else happens, each with the notice its reply would have posted, so the
// view that asked stops waiting and later requests flow.
#pragma once
#include "info_requests.h"

#include <cstdint>

struct NetFrameHeader;

constexpr int kRingSlots = 256;
constexpr int kMaxUnanswered = 15;
constexpr uint32_t kRequestExpiryMs = 20000;
constexpr uint32_t kRecentAnswerMs = 1000;
// The platform's choices for a server that stops answering while its
// connections stay up: a request unanswered this long is dropped by the
// timer, and a connection that receives no frame for this long while its
// server owes one (a request waits; instruments are subscribed) counts as
// lost: three heartbeat intervals of the quote connection's 10 s.
constexpr uint32_t kUnansweredDropMs = 30000;
constexpr uint32_t kSilentServerMs = 30000;
// A quote server need not answer heartbeats: one that has not shown it does
// may push only now and then, and counts as lost only after this long
// without a frame (four times the limit above).
constexpr uint32_t kSilentPushServerMs = 4 * kSilentServerMs;

// The reply frame type that completes a kind; -1 for kinds the ring does not take.
int CompletingReplyType(uint8_t kind);

void ResetRequestRing();
// Copies the request in (the ring owns a ranking key list from here on,
// also when the request is dropped). The number of requests sent by this
// call, or -1 when the kind is not queued, the body would be refused, or the
// ring is full.
int QueueRequest(const NetRequest& request);
// False when the duplicate rules drop the request or absorb it into a
// waiting one (which it then replaces).
bool IsNewRequest(const NetRequest& request);
// Sends waiting requests while fewer than 15 are unanswered; the number sent.
int SendQueuedRequests();
// Drops the requests unanswered for at least ms, oldest first, each with
// the notice of its kind (bars, trend and ticks: the reply's notice of a
// complete download; a past day's trend: the notice that no data came; a
// bar request counts as answered without bars), then sends what waits. The
// number dropped.
int DropUnansweredRequests(uint32_t ms = kUnansweredDropMs);
// The information client received a frame (any frame: the server talks).
void NoteInfoFrameReceived();
// True when a request waits for its answer and neither it was sent nor any
// frame came within ms: the information server has fallen silent.
bool IsInfoServerSilent(uint32_t ms = kSilentServerMs);

// Pending checks of the history requests: an equal request waiting or
// unanswered (trend and ticks: or answered within the last second).
bool IsBarRequestPending(const char* code, uint8_t marketIndex, uint32_t fileCode);
bool IsRecentTicksRequestPending(const char* code, uint8_t marketIndex);
bool IsTrendRequestPending(const char* code, uint8_t marketIndex);
bool IsTickRequestPending(const char* code, uint8_t marketIndex, uint32_t tickCount);

// What the ring holds, for the client's own checks.
struct RequestRingCounts {
    int answered;    // kept for the duplicate rules
    int unanswered;  // sent, waiting for their replies
    int waiting;     // not yet sent
};
RequestRingCounts GetRequestRingCounts();
// The oldest unanswered request; null when there is none.
const NetRequest* OldestUnansweredRequest();
