/*
 * Keeps the requests to the information server in one ring shared by the whole process and pairs
 * replies with them in the order of sending. A Request method fills a NetRequest, QueueRequest
 * checks it and weeds out repeats, and SendQueuedRequests sends while fewer than kMaxUnanswered
 * are open. CompleteRequest moves the oldest open request to the answered run when its reply or a
 * refusal comes, and Expire does so for one that waited too long, which makes room for waiting
 * ones. Answered slots stay as memory for the duplicate rules until a full ring needs their place.
 */
#include "request_ring.h"

#include "frame_format.h"
#include "history_requests.h"
#include "info_replies.h"
#include "net_messages.h"
#include "normal_clnt.h"
#include "realdata_clnt.h"
#include "service_rights.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stkptr.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"

#include <cstring>
#include <string>

namespace {

// Slots from head on: `answered` kept answers, then `unanswered` sent
// requests (from oldest on), then `waiting` ones (from next on). The
// counts carry the ring's state, so a full ring is never mistaken for an
// empty one.
struct Ring {
    // The uint8_t indexes wrap by themselves, which needs kRingSlots to be 256. Each step keeps
    // oldest = head + answered and next = oldest + unanswered: with head 250, 3 answered and 2
    // unanswered, oldest is 253 and next is 255.
    NetRequest slots[kRingSlots];
    uint8_t head = 0;    // oldest kept
    uint8_t oldest = 0;  // oldest unanswered
    uint8_t next = 0;    // next to send
    int answered = 0, unanswered = 0, waiting = 0;
};

Ring& TheRing()
{
    static Ring ring;
    return ring;
}

// The first slot behind the waiting run: with next 255 and 4 waiting, 259 wraps to 3. In a full
// ring this is head, so a slot must be given up before writing.
uint8_t WriteIndex(const Ring& r) { return uint8_t(r.next + r.waiting); }

// Clearing the pointer makes a second call on the same slot do nothing; sending, expiry, reuse and
// reset may each come upon a slot already freed.
void FreeKeys(NetRequest& q)
{
    if (q.keys) MemFree(q.keys);
    q.keys = nullptr;
}

bool SameInstrument(const NetRequest& a, const NetRequest& b)
{
    return a.market == b.market && std::strncmp(a.code, b.code, sizeof a.code) == 0;
}

bool SameInstrument(const NetRequest& a, const char* code, uint8_t market)
{
    return a.market == market && std::strncmp(a.code, code, 20) == 0;
}

// A requester of 0 is nobody: two anonymous requests are never "the same
// requester" (else a page request of one instrument would replace
// another's).
bool SameRequester(const NetRequest& a, const NetRequest& b) { return a.requester != 0 && a.requester == b.requester; }

// Bars must also agree in selector and history trends in day (valueA); for the other kinds the
// instrument alone decides.
bool Identical(const NetRequest& a, const NetRequest& b)
{
    if (!SameInstrument(a, b)) return false;
    if (a.kind == kReqBars) return a.selector == b.selector;
    if (a.kind == kReqHistoryTrend) return a.valueA == b.valueA;
    return true;
}

// The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it gives
// 0x200, that is 512 ms.
bool Elapsed(uint32_t since, uint32_t ms) { return uint32_t(GetTickCount() - since) >= ms; }

// Visits slots newest first: the waiting ones, the unanswered ones or the
// answered ones; stops when the visitor returns true (and says so).
enum class Zone { Waiting, Unanswered, Answered };
// Each zone is walked back from the slot just behind it, and the cast carries the walk over the
// ring's start: with end 0 the first slot visited is 255.
template <typename F>
bool Scan(Zone zone, F f)
{
    Ring& r = TheRing();
    uint8_t end;
    int n;
    switch (zone) {
    case Zone::Waiting: end = WriteIndex(r), n = r.waiting; break;
    case Zone::Unanswered: end = r.next, n = r.unanswered; break;
    default: end = r.oldest, n = r.answered; break;
    }
    for (int i = 1; i <= n; ++i)
        if (f(r.slots[uint8_t(end - i)])) return true;
    return false;
}

// Answered within the last second, scanning from the newest answer and
// stopping at the first older one.
bool AnsweredRecently(uint8_t kind, const char* code, uint8_t market, const uint32_t* tickCount)
{
    // Scan also returns true when it stops at an old answer, so its result cannot tell a match;
    // found does. A null tickCount accepts any valueA.
    bool found = false;
    Scan(Zone::Answered, [&](const NetRequest& q) {
        if (q.kind == 0) return false;  // expired unanswered: no answer time
        if (Elapsed(q.tick, kRecentAnswerMs)) return true;
        if (q.kind == kind && SameInstrument(q, code, market) && (!tickCount || q.valueA == *tickCount)) found = true;
        return found;
    });
    return found;
}

// A null tickCount or fileCode leaves that field out of the comparison. Answered requests are not
// looked at.
bool PendingMatch(uint8_t kind, const char* code, uint8_t market, const uint32_t* tickCount, const uint32_t* fileCode)
{
    auto match = [&](const NetRequest& q) {
        return q.kind == kind && SameInstrument(q, code, market) && (!tickCount || q.valueA == *tickCount) &&
               (!fileCode || q.selector == *fileCode);
    };
    return Scan(Zone::Waiting, match) || Scan(Zone::Unanswered, match);
}

uint32_t g_lastInfoFrame = 0;

// What the view that asked learns of a request dropped unanswered: the
// notice its reply would have posted on completion, so it shows what it
// has and stops waiting. A bar request counts as answered without bars, so
// the reload that notice brings does not ask the same again.
void AnnounceDropped(const NetRequest& q)
{
    // Only these kinds hold a market index in market together with a code. Others use the field
    // differently, as a sort request does for its handBack value, so they are not looked up and
    // get no notice.
    const STKINFO* s = q.kind == kReqBars || q.kind == kReqTrend || q.kind == kReqTicks || q.kind == kReqRecentTicks ||
                               q.kind == kReqHistoryTrend
                           ? FindStockInMarket(q.code, uint8_t(q.market))
                           : nullptr;
    if (!s) return;
    const STKPTR stock(uint8_t(q.market), 0, s->index);
    const LPARAM handle = LPARAM(stock.Packed());
    switch (q.kind) {
    case kReqBars:
        NoteEmptyBarAnswer(q);
        // The selector's low byte goes in the lowest byte with 100 above it: selector 5 gives
        // 0x0C6405. The posted notices below have 100 in the lowest byte instead.
        PostToMainWindow(WM_INFO_DATA, WPARAM(12u << 16 | 100u << 8 | (q.selector & 0xFF)), handle);
        break;
    case kReqTrend: PostToMainWindow(WM_INFO_DATA, WPARAM(10u << 16 | 100u), handle); break;
    case kReqTicks: PostToMainWindow(WM_INFO_DATA, WPARAM(20u << 16 | 100u), handle); break;
    case kReqRecentTicks: PostToMainWindow(WM_INFO_DATA, WPARAM(11u << 16 | 100u), handle); break;
    case kReqHistoryTrend: {
        struct {
            int32_t stock;
            uint32_t day;
        } note{stock.Packed(), q.valueA};
        // Sent, not posted: the note lives on this stack frame, and a posted pointer would be read
        // after it is gone.
        SendToMainWindow(WM_INFO_DATA, WPARAM(31) << 16, LPARAM(&note));
        break;
    }
    default: break;
    }
}

// Requests are sent in ring order, so their ticks rise from oldest on and the first one still in
// time ends the loop. Returns how many were dropped; sending the next ones is left to the caller.
int Expire(uint32_t ms)
{
    Ring& r = TheRing();
    int dropped = 0;
    while (r.unanswered > 0) {
        NetRequest& q = r.slots[r.oldest];
        if (!Elapsed(q.tick, ms)) break;
        FreeKeys(q);
        // The copy keeps the kind that the next line clears. The notice goes out last, when
        // indexes and counts agree again, since its receiver may ask for new data at once.
        const NetRequest gone = q;
        q.kind = 0;  // never answered: no duplicate rule may count it
        ++r.oldest;
        --r.unanswered;
        ++r.answered;
        ++dropped;
        AnnounceDropped(gone);
    }
    return dropped;
}

// Null for a market that is not there or an index at or past its stock count.
const STKINFO* StockOf(uint8_t marketIndex, uint16_t stockIndex)
{
    TMarketData* m = GetMarket(marketIndex);
    if (!m || stockIndex >= m->stockCount) return nullptr;
    return &m->stocks[stockIndex];
}

// A request about an instrument: its code and market, when the right holds.
bool InstrumentRequest(NetRequest& q, uint8_t kind, uint8_t marketIndex, uint16_t stockIndex, intptr_t requester)
{
    const STKINFO* s = StockOf(marketIndex, stockIndex);
    if (!s || !HasMarketRight(marketIndex, s->type)) return false;
    q.kind = kind;
    q.market = marketIndex;
    std::memcpy(q.code, s->code, strnlen(s->code, 20));
    q.requester = requester;
    return true;
}

// File 4 is Setting.ini, as in the quote client.
int SettingInt(const char* key, int def) { return ConfigureMgr::Instance()->GetInt(4, "Parameter", key, def); }

}  // namespace

// -1 marks a kind that no reply completes. QueueRequest refuses such a kind, as it would block the
// requests behind it until it expired.
int CompletingReplyType(uint8_t kind)
{
    switch (kind) {
    case kReqCodeTable: return kFrameCodeTable;
    case kReqBars: return kFrameBars;
    case kReqTrend: return kFrameTrend;
    case kReqRecentTicks: return kFrameRecentTicks;
    case kReqWeights: return kFrameWeights;
    case kReqTicks: return kFrameTicks;
    case kReqMessages: return kFrameMessages;
    case kReqSortData: return kFrameSortData;
    case kReqChangePassword: return kFramePassword;
    case kReqHistoryTrend: return kFrameHistoryTrend;
    case kReqNameTable: return kFrameNameTable;
    case kReqBondsInfo: return kFrameBondsInfo;
    case kReqBondValues: return kFrameBondValues;
    default: return -1;
    }
}

void ResetRequestRing()
{
    Ring& r = TheRing();
    // Key lists still held by requests never sent.
    for (NetRequest& q : r.slots) FreeKeys(q);
    // Old slot contents may stay: with all counts at 0 no scan reaches them.
    r.head = r.oldest = r.next = 0;
    r.answered = r.unanswered = r.waiting = 0;
}

// False means there is nothing to add: either the request is dropped as a repeat, or it has
// already taken the place of a waiting one. Kinds without a rule are new each time.
bool IsNewRequest(const NetRequest& n)
{
    NetRequest* replace = nullptr;
    bool drop = false;
    // Newest first, the first hit decides: the same request drops the new one, while another by
    // the same requester is marked for replacement, as its view has moved on.
    auto waiting = [&](bool (*same)(const NetRequest&, const NetRequest&), bool replaceOnRequester) {
        Scan(Zone::Waiting, [&](const NetRequest& cq) {
            NetRequest& q = const_cast<NetRequest&>(cq);
            if (q.kind != n.kind) return false;
            if (same(q, n)) return drop = true;
            if (replaceOnRequester && SameRequester(q, n)) {
                replace = &q;
                return true;
            }
            return false;
        });
    };
    auto unanswered = [&](bool (*same)(const NetRequest&, const NetRequest&)) {
        // Skipped once the waiting run has decided. A request already sent can only cause a drop,
        // never be replaced.
        if (!drop && !replace)
            drop = Scan(Zone::Unanswered, [&](const NetRequest& q) { return q.kind == n.kind && same(q, n); });
    };
    auto sameTicks = [](const NetRequest& a, const NetRequest& b) { return SameInstrument(a, b) && a.valueA == b.valueA; };
    auto sameStock = [](const NetRequest& a, const NetRequest& b) { return SameInstrument(a, b); };

    switch (n.kind) {
    case kReqBars:
    case kReqHistoryTrend:
        waiting(Identical, true);
        unanswered(Identical);
        break;
    case kReqTicks:
        waiting(sameTicks, true);
        unanswered(sameTicks);
        if (!drop && !replace) drop = AnsweredRecently(n.kind, n.code, uint8_t(n.market), &n.valueA);
        break;
    case kReqTrend:
        waiting(sameStock, true);
        unanswered(sameStock);
        if (!drop && !replace) drop = AnsweredRecently(n.kind, n.code, uint8_t(n.market), nullptr);
        break;
    case kReqRecentTicks:
        waiting(sameStock, true);
        unanswered(sameStock);
        break;
    case kReqWeights:
        waiting(sameStock, true);
        unanswered(sameStock);
        if (!drop && !replace)
            drop = Scan(Zone::Answered, [&](const NetRequest& q) { return q.kind == n.kind && SameInstrument(q, n); });
        break;
    case kReqSortData:
        // Nothing counts as the same, so a sort request is never dropped; its key list ends up in
        // a slot, either a new one or that of the requester's earlier request.
        waiting([](const NetRequest&, const NetRequest&) { return false; }, true);
        break;
    default: return true;
    }
    if (drop) return false;
    if (replace) {
        // The old key list must go before the overwrite loses its pointer. The new request
        // inherits the old one's place in the queue.
        FreeKeys(*replace);
        *replace = n;
        return false;
    }
    return true;
}

// Returns how many requests this call sent, which is 0 when the request only waits or was a
// repeat, or -1 when it is refused.
int QueueRequest(const NetRequest& request)
{
    NetRequest q = request;
    // A refused request's key list is freed here, so the caller must not free it after -1.
    auto refuse = [&q] {
        FreeKeys(q);
        return -1;
    };
    if (CompletingReplyType(q.kind) < 0) return refuse();
    // A body the builder refuses would never be answered and would hold up
    // every reply behind it: it is not queued at all.
    static uint8_t scratch[kMaxRequestBody];
    uint8_t type = 0;
    if (BuildRequestBody(q, scratch, int(sizeof scratch), type) < 0) return refuse();

    Expire(kRequestExpiryMs);
    Ring& r = TheRing();
    // Only answered slots may be given up, so a ring full of open requests takes no more. Past
    // this check a full ring has at least one answered slot at head.
    if (r.unanswered + r.waiting >= kRingSlots) return refuse();
    if (IsNewRequest(q)) {
        // With 200 answered and 56 open, head moves on, answered falls to 199, and WriteIndex
        // points at the slot just given up.
        if (r.answered + r.unanswered + r.waiting == kRingSlots) {
            FreeKeys(r.slots[r.head]);
            ++r.head;
            --r.answered;
        }
        NetRequest& slot = r.slots[WriteIndex(r)];
        FreeKeys(slot);
        slot = q;
        ++r.waiting;
    }
    return SendQueuedRequests();
}

int SendQueuedRequests()
{
    Ring& r = TheRing();
    int sent = 0;
    while (r.unanswered < kMaxUnanswered && r.waiting > 0) {
        NetRequest& q = r.slots[r.next];
        // The send time, from which expiry and the silence check count; CompleteRequest later
        // overwrites it with the answer time.
        q.tick = GetTickCount();
        if (TNormalClnt* client = CurrentNormalClnt) {
            if (client->SendRequest(q) < 0) client->OnClose(0);
        }
        // The key list is needed only to build the body, so it does not outlive the sending.
        FreeKeys(q);
        ++r.next;
        --r.waiting;
        ++r.unanswered;
        ++sent;
    }
    return sent;
}

// Only the oldest open request can be completed. A refusal completes it whatever its kind; a reply
// of another type leaves the ring as it is.
void TNormalClnt::CompleteRequest(const NetFrameHeader& head)
{
    Ring& r = TheRing();
    if (r.unanswered > 0) {
        NetRequest& q = r.slots[r.oldest];
        if (head.type == kFrameRefused && q.kind == kReqHistoryTrend) {
            if (const STKINFO* s = FindStockInMarket(q.code, uint8_t(q.market))) {
                struct {
                    int32_t stock;
                    uint32_t day;
                } note{STKPTR(uint8_t(q.market), 0, s->index).Packed(), q.valueA};
                SendToMainWindow(WM_USER + 1600, WPARAM(31) << 16, LPARAM(&note));
            }
        }
        if (head.type == kFrameRefused || head.type == CompletingReplyType(q.kind)) {
            // From here on tick is the answer time, which AnsweredRecently measures against.
            q.tick = GetTickCount();
            ++r.oldest;
            --r.unanswered;
            ++r.answered;
        }
    }
    SendQueuedRequests();
}

int DropUnansweredRequests(uint32_t ms)
{
    const int dropped = Expire(ms);
    if (dropped > 0) SendQueuedRequests();
    return dropped;
}

void NoteInfoFrameReceived() { g_lastInfoFrame = GetTickCount(); }

// Both must be overdue: the oldest request's wait and the time since any frame. A long reply in
// many frames thus does not count as silence, nor does an idle connection with nothing asked.
bool IsInfoServerSilent(uint32_t ms)
{
    const Ring& r = TheRing();
    if (r.unanswered == 0) return false;
    return Elapsed(r.slots[r.oldest].tick, ms) && Elapsed(g_lastInfoFrame, ms);
}

// Gives the handBack value of the oldest open sort request, or -1 with the outputs untouched. It
// must be called before CompleteRequest moves that request to the answered run.
int TNormalClnt::FindSortRequest(intptr_t* requester, uint32_t* tag)
{
    int value = -1;
    Ring& r = TheRing();
    for (int i = 0; i < r.unanswered; ++i) {
        const NetRequest& q = r.slots[uint8_t(r.oldest + i)];
        if (q.kind != kReqSortData) continue;
        if (requester) *requester = q.requester;
        if (tag) *tag = q.sortTag;
        value = q.market;
        break;
    }
    return value;
}

bool IsBarRequestPending(const char* code, uint8_t marketIndex, uint32_t fileCode)
{
    return PendingMatch(kReqBars, code, marketIndex, nullptr, &fileCode);
}

bool IsRecentTicksRequestPending(const char* code, uint8_t marketIndex)
{
    return PendingMatch(kReqRecentTicks, code, marketIndex, nullptr, nullptr);
}

// An answer within the last second still counts as pending, so a view that reloads on it does not
// ask again at once.
bool IsTrendRequestPending(const char* code, uint8_t marketIndex)
{
    return PendingMatch(kReqTrend, code, marketIndex, nullptr, nullptr) ||
           AnsweredRecently(kReqTrend, code, marketIndex, nullptr);
}

bool IsTickRequestPending(const char* code, uint8_t marketIndex, uint32_t tickCount)
{
    return PendingMatch(kReqTicks, code, marketIndex, &tickCount, nullptr) ||
           AnsweredRecently(kReqTicks, code, marketIndex, &tickCount);
}

RequestRingCounts GetRequestRingCounts()
{
    const Ring& r = TheRing();
    return {r.answered, r.unanswered, r.waiting};
}

// Points into the ring, so read it before the slot is completed or reused. Its key list is already
// freed.
const NetRequest* OldestUnansweredRequest()
{
    const Ring& r = TheRing();
    return r.unanswered > 0 ? &r.slots[r.oldest] : nullptr;
}

int TNormalClnt::RequestRecentTicks(uint8_t marketIndex, uint16_t stockIndex, uint32_t count, intptr_t requester)
{
    NetRequest q;
    if (!InstrumentRequest(q, kReqRecentTicks, marketIndex, stockIndex, requester)) return -1;
    // QueueRequest would drop the repeat without an error; asking first lets the caller see -1.
    if (IsRecentTicksRequestPending(q.code, marketIndex)) return -1;
    q.valueA = count;
    return QueueRequest(q);
}

int TNormalClnt::RequestHistoryTrend(uint8_t marketIndex, uint16_t stockIndex, PACKTIME date, intptr_t requester)
{
    NetRequest q;
    if (!InstrumentRequest(q, kReqHistoryTrend, marketIndex, stockIndex, requester)) return -1;
    // The day is what tells two history requests of one instrument apart in Identical.
    q.valueA = PackTimeDate(date);
    return QueueRequest(q);
}

// Takes over keys in every case. A requester of 0 never replaces an earlier request.
int TNormalClnt::RequestSortData(uint32_t tag, uint32_t rankingKind, uint16_t countOrBlock, STKMS* keys,
                                 intptr_t requester, uint16_t handBack)
{
    NetRequest q;
    q.kind = kReqSortData;
    q.sortTag = tag;
    q.selector = rankingKind;
    q.capacity = countOrBlock;
    q.keys = keys;
    q.requester = requester;
    q.market = handBack;
    return QueueRequest(q);
}

int TNormalClnt::RequestMessages(int16_t subType, uint16_t mode)
{
    // Off unless the setting is above 0; 0 then means that nothing was queued.
    if (SettingInt("EnableWebMsg", 0) <= 0) return 0;
    NetRequest q;
    q.kind = kReqMessages;
    q.subType = subType;
    q.market = mode;
    return QueueRequest(q);
}

int TNormalClnt::RequestChangePassword(const char* newPassword)
{
    NetRequest q;
    q.kind = kReqChangePassword;
    std::memcpy(q.code, newPassword, strnlen(newPassword, 12));
    q.code[11] = '\0';
    return QueueRequest(q);
}

// A null head asks from the start. Otherwise head is the start of the last part received, at least
// 14 bytes, and the request goes on behind it: first 200 and count 100 give nextIndex 300.
int TNormalClnt::RequestCodeTableUpdate(uint8_t marketIndex, const uint8_t* head)
{
    TMarketData* m = GetMarket(marketIndex);
    NetRequest q;
    q.kind = kReqCodeTable;
    q.market = marketIndex;
    if (head) {
        uint16_t first, count;
        std::memcpy(&q.stamp, head, 4);
        std::memcpy(&q.stampPart, head + 4, 2);
        std::memcpy(&first, head + 8, 2);
        std::memcpy(&count, head + 10, 2);
        std::memcpy(&q.total, head + 12, 2);
        q.nextIndex = uint16_t(first + count);
        q.capacity = m ? m->capacity : 0;
    }
    // A run from index 0 starts without the codetemp file of an earlier one; a continuation must
    // leave it in place.
    if ((!head || q.nextIndex == 0) && m) DeleteFileA(m->DataFilePath("codetemp").c_str());
    return QueueRequest(q);
}

int TNormalClnt::RequestNameTable(uint8_t marketIndex)
{
    NetRequest q;
    q.kind = kReqNameTable;
    q.market = marketIndex;
    return QueueRequest(q);
}

// Goes out as kReqBondValues with subType 2, so a kFrameBondValues reply completes it. When bonds
// are switched off it returns 1 without queuing anything.
int TNormalClnt::RequestBondsInfo(uint8_t marketIndex)
{
    if (SettingInt("EnableBonds", 1) == 0) return 1;
    NetRequest q;
    q.kind = kReqBondValues;
    q.subType = 2;
    q.market = marketIndex;
    return QueueRequest(q);
}
