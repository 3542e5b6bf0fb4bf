// The process-wide ring of asynchronous requests to the information server:
// duplicates are dropped or absorbed, at most 15 requests are unanswered at
// once, each reply completes the oldest unanswered request, and requests
// left unanswered for 20 seconds are forgotten.
#pragma once
#include "info_requests.h"

#include <cstdint>

struct NetFrameHeader;

constexpr int kRingSlots = 256;
constexpr int kMaxUnanswered = 15;
constexpr uint32_t kRequestExpiryMs = 20000;
constexpr uint32_t kRecentAnswerMs = 1000;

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
