// The bar-series pool: subscription, notification and the requests for
// more history.
#include "data_agent.h"

#include "foundation/display_settings.h"
#include "foundation/earray.h"
#include "foundation/mem_heap.h"
#include "info_client_link.h"
#include "market_data.h"
#include "market_info.h"

#include <vector>

bool BarsHistoryOnly = false;
bool BarsCountHalved = false;

// Series are named by their index in one process-wide array. An index survives the array growing,
// a pointer does not, so code that may add a series or send a message looks its agent up again
// afterwards.
struct AgentPool {
    static EArray<CDataAgent>& Get()
    {
        static EArray<CDataAgent> pool(AGENT_POOL_GROWTH);
        return pool;
    }
    static CDataAgent* At(int index)
    {
        EArray<CDataAgent>& pool = Get();
        return index >= 0 && index < pool.GetCount() ? pool.GetData() + index : nullptr;
    }
    // Each new series takes the next number, which tells it apart from an earlier series that used
    // the same slot.
    static uint32_t nextSerial;

    static void NotifyWindows(int index, WPARAM wParam);
    static void UpdateDependents(int index, WPARAM wParam);
    static void ReloadAt(int index);
    static void LoadByKind(int index, bool withRequest, uint8_t page);
};

uint32_t AgentPool::nextSerial = 1;

namespace {
// The buffer pointers are lost here, so a series being retired must go through FreeBuffers first.
void Clear(CDataAgent& a) { a = CDataAgent{}; }
}  // namespace

CDataAgent* GetDataAgent(int index)
{
    CDataAgent* a = AgentPool::At(index);
    return a && a->IsLive() ? a : nullptr;
}

// Counts slots, including those whose series has ended; a caller walking them has to skip the null
// results of GetDataAgent.
int32_t GetDataAgentCount() { return AgentPool::Get().GetCount(); }

void FreeAllDataAgents()
{
    EArray<CDataAgent>& pool = AgentPool::Get();
    for (int32_t i = 0; i < pool.GetCount(); ++i) {
        pool.GetData()[i].FreeBuffers();
        Clear(pool.GetData()[i]);
    }
    pool.Clear();
}

void CDataAgent::FreeBuffers()
{
    if (records) MemFree(records);
    if (second) MemFree(second);
    records = second = nullptr;
    count = 0;
}

int32_t CDataAgent::Capacity() const
{
    if (!records || recordSize == 0) return 0;
    // Whole records that fit the allocated block, not those in use: a block of 1000 bytes with
    // 32-byte records holds 31.
    return int32_t(MemSize(records) / int32_t(recordSize));
}

// ---- notification -------------------------------------------------------------

// The windows are those subscribed when the walk starts; a window that
// unsubscribes (or frees the series) while an earlier one is told is not
// told, and one that subscribes is told from the next change on. The pool
// may grow under a window's handler, so the agent is looked up again after
// every message.
void AgentPool::NotifyWindows(int index, WPARAM wParam)
{
    CDataAgent* a = At(index);
    if (!a || a->windowCount == 0) return;
    // While a window handles its message this slot may be freed and given to another series. The
    // index would still look right; the serial would not.
    const uint32_t serial = a->serial;
    HWND walk[AGENT_WINDOW_ROOM];
    const int32_t n = a->windowCount;
    for (int32_t i = 0; i < n; ++i) walk[i] = a->windows[i];
    for (int32_t i = 0; i < n; ++i) {
        a = At(index);
        if (!a || a->serial != serial || !a->IsLive()) return;
        bool still = false;
        for (int32_t k = 0; k < a->windowCount && !still; ++k) still = a->windows[k] == walk[i];
        // SendMessageA returns after the handler has run, so subscriptions may have changed by the
        // next turn of the loop.
        if (still) SendMessageA(walk[i], WM_DATA_AGENT, wParam, LPARAM(index));
    }
}

void AgentPool::UpdateDependents(int index, WPARAM wParam)
{
    CDataAgent* a = At(index);
    if (!a || a->dependentCount == 0) return;
    const uint32_t serial = a->serial;
    int32_t walk[AGENT_DEPENDENT_ROOM];
    const int32_t n = a->dependentCount;
    for (int32_t i = 0; i < n; ++i) walk[i] = a->dependents[i];
    for (int32_t i = 0; i < n; ++i) {
        a = At(index);
        if (!a || a->serial != serial) return;
        CDataAgent* d = At(walk[i]);
        // A slot in the copied list may have ended or been reused during an earlier message; its
        // parent field shows whether it still hangs on this series.
        if (!d || !d->IsLive() || d->parent != index) continue;
        // Other messages are passed on without rebuilding the bars.
        if (wParam == AGENT_CHANGED || wParam == AGENT_RELOADED) d->BuildBars(false, 0, 0);
        NotifyWindows(walk[i], wParam);
    }
}

void AgentPool::LoadByKind(int index, bool withRequest, uint8_t page)
{
    CDataAgent* a = At(index);
    if (!a) return;
    // withRequest matters to ticks, tick list and trend, while bar series use page instead. A kind
    // that is none of these loads nothing.
    switch (a->kind) {
    case AGENT_TICKS: a->LoadTicks(withRequest); break;
    case AGENT_TICK_LIST: a->LoadTickList(withRequest); break;
    case AGENT_TREND: a->LoadTrend(withRequest); break;
    default:
        if (a->IsBarKind()) a->BuildBars(true, page, 0);
        break;
    }
}

void AgentPool::ReloadAt(int index)
{
    CDataAgent* a = At(index);
    if (!a || !a->IsLive()) return;
    if (a->kind == AGENT_TICKS || a->kind == AGENT_TICK_LIST || a->kind == AGENT_TREND) {
        LoadByKind(index, true, 0);
    } else if (a->IsBarKind()) {
        // The trend first: its windows are told and its dependents (this
        // series among them) rebuilt; then this series reads its history.
        if (a->parent >= 0) ReloadAt(a->parent);
        // Reloading the trend sent messages, under which the pool may have moved. It also told
        // this series' windows once already; they are told again below, when the history has been
        // read.
        a = At(index);
        if (!a) return;
        a->BuildBars(true, 0, 0);
    }
    NotifyWindows(index, AGENT_RELOADED);
    UpdateDependents(index, AGENT_RELOADED);
}

// ---- subscription -------------------------------------------------------------

int CDataAgent::Subscribe(STKPTR stock, uint8_t kind, uint32_t param, intptr_t subscriber, uint8_t mode)
{
    EArray<CDataAgent>& pool = AgentPool::Get();
    for (int32_t i = 0; i < pool.GetCount(); ++i) {
        CDataAgent& a = pool.GetData()[i];
        // One series serves all subscribers with the same stock, kind and param.
        if (!a.IsLive() || a.stock != stock || a.kind != kind || a.param != param) continue;
        // When the subscriber list is full the search goes on, and in the end a second series with
        // the same key is made.
        if (mode == AGENT_BY_WINDOW && a.windowCount < AGENT_WINDOW_ROOM) {
            a.windows[a.windowCount++] = reinterpret_cast<HWND>(subscriber);
            return i;
        }
        if (mode == AGENT_BY_DEPENDENT && a.dependentCount < AGENT_DEPENDENT_ROOM) {
            a.dependents[a.dependentCount++] = int32_t(subscriber);
            return i;
        }
    }

    int index = -1;
    // Ended slots are reused before the pool grows. Slots are not removed one by one, since that
    // would shift the indexes held by windows and dependents.
    for (int32_t i = 0; i < pool.GetCount() && index < 0; ++i)
        if (!pool.GetData()[i].IsLive()) index = i;
    if (index < 0) {
        CDataAgent fresh;
        index = pool.Add(fresh);
        if (index < 0) return -1;
    }
    CDataAgent& a = pool.GetData()[index];
    Clear(a);
    a.stock = STKPTR(stock.market, 0, stock.index);
    a.kind = kind;
    a.param = param;
    a.serial = AgentPool::nextSerial++;
    // The subscriber is entered before the trend is subscribed below: without one this slot would
    // still count as free, and the nested call could take it for the trend.
    if (mode == AGENT_BY_DEPENDENT)
        a.dependents[a.dependentCount++] = int32_t(subscriber);
    else
        a.windows[a.windowCount++] = reinterpret_cast<HWND>(subscriber);

    switch (kind) {
    case AGENT_TICKS:
    case AGENT_TICK_LIST: a.recordSize = sizeof(TICKREC); break;
    case AGENT_TREND: a.recordSize = sizeof(TRENDDATA); break;
    default:
        if (a.IsBarKind()) a.recordSize = sizeof(BARDATA);
        break;
    }
    if (a.IsBarKind()) {
        // A bar series subscribes to the trend of its stock under its own index, so that trend
        // changes reach it through UpdateDependents. If no trend could be made the parent is -1,
        // which ReloadAt and Unsubscribe both test for.
        int parent = Subscribe(stock, AGENT_TREND, 0, index, AGENT_BY_DEPENDENT);
        // The nested subscription may have grown (moved) the pool.
        AgentPool::At(index)->parent = parent;
    }
    // Comes last, so that the trend has been loaded and linked by the time the bars are built.
    AgentPool::LoadByKind(index, true, 0);
    return index;
}

void CDataAgent::Unsubscribe(int index, intptr_t subscriber, uint8_t mode)
{
    CDataAgent* a = AgentPool::At(index);
    if (!a || !a->IsLive()) return;
    if (mode == AGENT_BY_WINDOW) {
        HWND w = reinterpret_cast<HWND>(subscriber);
        for (int32_t i = 0; i < a->windowCount; ++i) {
            // One entry is removed per call. Subscribe does not look for duplicates, so a window
            // that subscribed twice has to unsubscribe twice.
            if (a->windows[i] != w) continue;
            for (int32_t k = i + 1; k < a->windowCount; ++k) a->windows[k - 1] = a->windows[k];
            a->windows[--a->windowCount] = nullptr;
            break;
        }
    } else if (mode == AGENT_BY_DEPENDENT) {
        for (int32_t i = 0; i < a->dependentCount; ++i) {
            if (a->dependents[i] != int32_t(subscriber)) continue;
            for (int32_t k = i + 1; k < a->dependentCount; ++k) a->dependents[k - 1] = a->dependents[k];
            a->dependents[--a->dependentCount] = 0;
            break;
        }
    } else {
        return;
    }
    // Other subscribers remain, so the series and its buffers stay.
    if (a->IsLive()) return;
    // Giving up the trend may end it too, when this was its last subscriber. The link is cleared
    // before the call, so the ending series no longer names a parent.
    if (a->parent >= 0) {
        int parent = a->parent;
        a->parent = -1;
        Unsubscribe(parent, index, AGENT_BY_DEPENDENT);
        a = AgentPool::At(index);
    }
    a->FreeBuffers();
    Clear(*a);
}

// ---- reading ------------------------------------------------------------------

void CDataAgent::GetRecords(const void** buffer, int32_t* n) const
{
    // The caller gets a pointer into the series' own buffer, not a copy; it must not be kept past
    // a reload or the end of the series.
    const uint8_t* base = static_cast<const uint8_t*>(records);
    int32_t c = records ? count : 0;
    // Only the newest records of a tick list are handed out: with five more than TICK_LIST_SHOWN,
    // the start moves past the five oldest.
    if (kind == AGENT_TICK_LIST && c > TICK_LIST_SHOWN) {
        base += size_t(c - TICK_LIST_SHOWN) * recordSize;
        c = TICK_LIST_SHOWN;
    }
    if (buffer) *buffer = base;
    if (n) *n = c;
}

long double CDataAgent::GetAveragePrice(uint32_t divisor) const
{
    if (!(volumeSum > 0) || divisor == 0 || !stock.IsValid()) return 0;
    const STKINFO& s = MarketTable[stock.market]->stocks[stock.index];
    if (s.tradeUnit == 0) return 0;
    // With priceDivisor 100, amount 500000, volume 400, tradeUnit 100 and divisor 1 this gives
    // 1250, the price 12.50 in hundredths; divisor 100 gives 12.5.
    return (long double)s.priceDivisor * amountSum / volumeSum / s.tradeUnit / divisor;
}

void CDataAgent::Reload()
{
    EArray<CDataAgent>& pool = AgentPool::Get();
    // The agent finds its index from its own address, so it must be an element of the pool. The
    // work goes on by index because the reload may move the pool and leave this pointer stale.
    int index = int(this - pool.GetData());
    if (index < 0 || index >= pool.GetCount()) return;
    AgentPool::ReloadAt(index);
}

void CDataAgent::RequestHistory()
{
    if (kind < AGENT_MINUTES || kind > AGENT_QUARTERS) return;
    // A series already at the record limit asks for nothing more.
    if (count >= MaxDataRecords) return;
    const InfoClientLink* link = GetInfoClientLink();
    if (!link || !link->requestBars || !stock.IsValid()) return;
    uint8_t code = 0;
    int32_t multiple = 1;
    switch (kind) {
    case AGENT_MINUTES:
        // The coarsest file that divides the period is asked for: 120 minutes is 2 x 60, 15 is 3 x
        // 5, and 3 is 3 x 1. MatchesHistory splits the periods the same way and must be changed
        // along with this.
        if (param % 60 == 0)
            code = BAR_FILE_MIN60, multiple = int32_t(param / 60);
        else if (param % 5 == 0)
            code = BAR_FILE_MIN5, multiple = int32_t(param / 5);
        else
            code = BAR_FILE_MIN1, multiple = int32_t(param);
        break;
    case AGENT_DAYS: code = BAR_FILE_DAY, multiple = int32_t(param); break;
    case AGENT_WEEKS: code = CYCLE_WEEK; break;
    case AGENT_MONTHS: code = CYCLE_MONTH; break;
    case AGENT_QUARTERS: code = CYCLE_QUARTER; break;
    default: return;
    }
    link->requestBars(stock.market, stock.index, 0, code, multiple, 1, serial);
}

void CycleToAgentKind(uint8_t cycle, int32_t n, uint8_t* kind, uint32_t* param)
{
    uint8_t k = AGENT_DAYS;
    uint32_t p = 1;
    // n counts only for cycles 3 and 12, as minutes and days: cycle 12 with n = 5 gives five-day
    // bars. Elsewhere it is ignored.
    switch (cycle) {
    case 1: k = AGENT_MINUTES, p = 1; break;
    case 2: k = AGENT_MINUTES, p = 3; break;
    case 3: k = AGENT_MINUTES, p = uint32_t(n); break;
    case 4: k = AGENT_MINUTES, p = 5; break;
    case 5: k = AGENT_MINUTES, p = 15; break;
    case 6: k = AGENT_MINUTES, p = 30; break;
    case 7: k = AGENT_MINUTES, p = 60; break;
    case 9: k = AGENT_WEEKS; break;
    case 10: k = AGENT_MONTHS; break;
    case 11: k = AGENT_QUARTERS; break;
    case 12: k = AGENT_DAYS, p = uint32_t(n); break;
    case 13: k = AGENT_MINUTES, p = 120; break;
    case 14: k = AGENT_MINUTES, p = 240; break;
    default: break;  // 8 and any other value: plain days
    }
    if (kind) *kind = k;
    if (param) *param = p;
}

// ---- quotes and history ---------------------------------------------------------

void NotifyAgentsOfQuote(STKPTR stock, const STKREAL& quote, uint16_t flags)
{
    // Agents added while the walk runs were loaded with this quote already.
    const int32_t n = GetDataAgentCount();
    for (int32_t i = 0; i < n; ++i) {
        CDataAgent* a = AgentPool::At(i);
        if (!a || !a->IsLive() || a->stock != stock) continue;
        switch (a->kind) {
        case AGENT_TICKS:
        case AGENT_TICK_LIST: {
            bool changed = a->kind == AGENT_TICKS ? a->MergeTick(quote, flags) : a->MergeTickListTick(quote, flags);
            // A quote that leaves the ticks as they were is not announced.
            if (changed) {
                AgentPool::NotifyWindows(i, AGENT_CHANGED);
                AgentPool::UpdateDependents(i, AGENT_CHANGED);
            }
            break;
        }
        case AGENT_TREND: {
            WPARAM wParam = AGENT_CHANGED;
            // MergeTrend may replace the message. The trend's windows are told even when nothing
            // changed, but the bar series built on it are rebuilt only after a change.
            bool changed = a->MergeTrend(quote, flags, &wParam);
            AgentPool::NotifyWindows(i, wParam);
            if (changed) AgentPool::UpdateDependents(i, wParam);
            break;
        }
        default:
            if (a->kind >= AGENT_NOTHING && a->kind <= AGENT_BARS_BARE2) break;  // bars follow their trend
            AgentPool::NotifyWindows(i, AGENT_CHANGED);
            AgentPool::UpdateDependents(i, AGENT_CHANGED);
            break;
        }
    }
}

namespace {
bool MatchesHistory(const CDataAgent& a, uint8_t d, uint32_t q)
{
    // For minutes, q is the bar length that arrived, and it reaches just the periods made from it:
    // q = 5 matches 15 but not 120, which waits for 60, nor 3, which waits for 1.
    if (d == AGENT_MINUTES) {
        if (a.kind != AGENT_MINUTES || a.param == 0) return false;
        if (q == 60) return a.param % 60 == 0;
        if (q == 5) return a.param % 5 == 0 && a.param % 60 != 0;
        if (q == 1) return a.param % 5 != 0;
        return false;
    }
    // Daily data reach each kind numbered from AGENT_DAYS up, whatever its param.
    if (d == AGENT_DAYS) return a.kind >= AGENT_DAYS;
    if (a.kind != d) return false;
    if (d == AGENT_TICKS || d == AGENT_TICK_LIST || d == AGENT_NOTHING) return true;
    return a.param == q;
}
}  // namespace

void NotifyAgentsOfHistory(STKPTR stock, uint8_t dataKind, uint32_t dataParam, WPARAM wParam, uint8_t flag)
{
    const int32_t n = GetDataAgentCount();
    for (int32_t i = 0; i < n; ++i) {
        CDataAgent* a = AgentPool::At(i);
        if (!a || !a->IsLive() || a->stock != stock || !MatchesHistory(*a, dataKind, dataParam)) continue;
        WPARAM w = wParam;
        if (wParam == AGENT_RELOADED || flag) {
            // Ticks and trend read what just arrived; asking again here
            // would answer every reply with a new request. Bar series pass
            // the flag on as the request for the page before.
            if (a->IsBarKind())
                a->BuildBars(true, flag, 0);
            else
                AgentPool::LoadByKind(i, false, flag);
        } else if (wParam == AGENT_REBUILT && a->IsBarKind()) {
            // Bar series are rebuilt here and their windows hear AGENT_CHANGED; for other kinds
            // AGENT_REBUILT goes out as it came.
            a->BuildBarsFrom(true, false, 0, 0);
            w = AGENT_CHANGED;
        }
        AgentPool::NotifyWindows(i, w);
        AgentPool::UpdateDependents(i, w);
    }
}

void RefreshAgents(uint8_t marketIndex, uint8_t typeIndex)
{
    const int32_t n = GetDataAgentCount();
    for (int32_t i = 0; i < n; ++i) {
        CDataAgent* a = AgentPool::At(i);
        if (!a || !a->IsLive()) continue;
        // 255 stands for any market, and below for any type.
        if (marketIndex != 255 && a->stock.market != marketIndex) continue;
        if (typeIndex != 255 && STKPTR::LookUpType(a->stock.market, a->stock.index) != typeIndex) continue;
        // Works by index, since the windows told during one reload may add series and move the
        // pool before the next.
        AgentPool::ReloadAt(i);
    }
}
