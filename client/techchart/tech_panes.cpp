// The indicators of the K-line chart's panes: which ones a saved page gets
// back, what a live update computes at once and what waits for the
// one-second timer, and the reloads when a formula or its parameters
// changed in another window.
#include "tech_form.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/string_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "platform/base/gbk.h"

#include <cstring>
#include <string_view>

namespace {

// Loads the indicators of the panes, decides which of them are recalculated when data arrives, and
// reloads them after a change elsewhere. Indicators hang in chains from panes[p], and overlays
// carry their own copies; Compute runs over the chart's bars, ComputeOnOverlay over the overlay's
// records. A live update goes through ComputeIndicators, which handles the main pane's head at
// once, while ComputeDeferred catches up on the rest through two pending flags. On a spread chart
// the head of pane 0 is left out of these paths, because its lines come from ComputeSpread.
std::string_view NameOf(const CVmIndex* index) { return {index->name, strnlen(index->name, sizeof index->name)}; }

bool IsPremiumName(std::string_view name)
{
    for (const char* premium : PremiumIndicatorNames)
        if (GbkEqualNoCase(name, premium)) return true;
    return false;
}

// Zeroing all 16 bytes first keeps a name cut at 15 bytes terminated.
void SetPaneName(char (&target)[16], const char* name)
{
    std::memset(target, 0, sizeof target);
    std::strncpy(target, name, sizeof target - 1);
}

// Colours a chain from COLOR04 on, each indicator going on from the last.
void ColourChain(CVmIndex* head)
{
    int32_t next = 3;
    for (CVmIndex* i = head; i; i = i->next) next = i->AssignLineColors(next);
}

}  // namespace

// SetSpread leaves the head entry without an indicator and AddOverlay gives its entry one, so the
// head alone tells the modes apart; an empty chain is no spread.
bool TTechForm::IsSpread() const { return overlays && !overlays->index; }

void TTechForm::LoadPanes()
{
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    const bool premiumRight = HasServiceRight(kRightPremiumIndicators);
    const int8_t slot = int8_t(attr.period);
    for (uint32_t i = 0; i < attr.paneCount; ++i) {
        panes[i] = new CVmIndex();
        char(&name)[16] = attr.paneIndicators[i];
        const char* fallback = i == 0 ? "K" : "VOL";
        // name refers into attr, so the replacement stays in the page's settings: without the
        // right, pane 0 falls back to K and the others to VOL.
        if (IsPremiumName({name, strnlen(name, sizeof name)}) && !premiumRight) SetPaneName(name, fallback);
        bool loaded = library->GetIndex(name, panes[i]);
        // A name the library cannot load is replaced the same way, and the load is tried once
        // more.
        if (!loaded) {
            SetPaneName(name, fallback);
            loaded = library->GetIndex(name, panes[i]);
        }
        if (loaded) {
            panes[i]->LoadParamValues(slot);
            if (i == 0) {
                panes[i]->refLineCount = 0;
                // The saved chain comes back only where no overlaid
                // instrument takes its place.
                if (record->overlayStocks[0].market >= MarketCount) {
                    CVmIndex* tail = panes[0];
                    for (const auto& chained : record->overlayIndicators) {
                        const size_t length = strnlen(chained, sizeof chained);
                        // An empty field ends the list, while a name that cannot be loaded is
                        // skipped and the next one hangs on the same tail.
                        if (length == 0) break;
                        // The saved field may fill its array without a terminator, so it is copied
                        // before being passed as a C string.
                        const std::string text(chained, length);
                        auto* index = new CVmIndex();
                        if (!library->GetIndex(text.c_str(), index)) {
                            delete index;
                            continue;
                        }
                        index->LoadParamValues(slot);
                        tail->next = index;
                        tail = index;
                    }
                }
            }
        }
        ColourChain(panes[i]);
    }
    if (g_MaOnK && panes[0] && GbkEqualNoCase(NameOf(panes[0]), "K")) PutMaOnMainChart();
}

// Adds MA at the end of pane 0's chain unless one is already behind the head. It is linked only
// once loaded, so a failure leaves the chain as it was; nothing is computed here.
void TTechForm::PutMaOnMainChart()
{
    CVmIndex* head = panes[0];
    if (!head) return;
    CVmIndex* tail = head;
    for (CVmIndex* i = head->next; i; i = i->next) {
        if (GbkEqualNoCase(NameOf(i), "MA")) return;
        tail = i;
    }
    auto* ma = new CVmIndex();
    if (!CVmIndexManager::GetInstance()->GetIndex("MA", ma)) {
        delete ma;
        return;
    }
    ma->LoadParamValues(int8_t(attr.period));
    tail->next = ma;
    ColourChain(head);
}

// ---- computing ----

void TTechForm::Compute(CVmIndex* index, bool chain, bool incremental)
{
    // An indicator without a name is skipped. chain extends the run to the indicators behind this
    // one; incremental asks for an update instead of a full run.
    if (!index || !index->name[0]) return;
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
    index->Calculate(Handle, codeText, kind, param, stockInfo, bars, barCount, chain, incremental);
}

void TTechForm::ComputeOnOverlay(COverlappedStock* o, bool chain, bool incremental)
{
    if (!o || !o->index || !o->index->name[0]) return;
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
    const void* records = nullptr;
    int32_t n = 0;
    if (const CDataAgent* a = GetDataAgent(o->barAgent)) a->GetRecords(&records, &n);
    // Without an agent or records the indicator still runs, over zero bars.
    o->index->Calculate(Handle, o->code, kind, param, o->stockInfo, static_cast<const BARDATA*>(records),
                        uint32_t(n > 0 && records ? n : 0), chain, incremental);
}

void TTechForm::ComputeIndicators(const STKPTR* stock, bool incremental)
{
    if (!stockInfo) return;
    // A null stock means everything and counts as own, so *stock is read only when a stock was
    // given.
    const bool own = !stock || IsOwnStock(*stock);
    // A spread chart's main pane holds the spread lines, computed over the
    // partner's series by the spread itself, never over these bars.
    if (IsSpread()) {
        const COverlappedStock* partner = overlays;
        if (own || (partner->stock.market == stock->market && partner->stock.index == stock->index)) ComputeSpread();
        return;
    }
    CVmIndex* head = panes[0];
    if (head) {
        // Another instrument's data matters only to formulas that refer to it.
        if (own || head->ReferencesStock(*stock, false)) Compute(head, false, incremental);
        // Chained indicators are left out while overlays exist, and on an incremental run they
        // wait for ComputeDeferred.
        if (!overlays && !incremental)
            for (CVmIndex* i = head->next; i; i = i->next)
                if (own || i->ReferencesStock(*stock, false)) Compute(i, false, false);
    }
    // Data for the chart's own instrument leaves the overlays alone; a null stock runs them all.
    if (!stock || !own)
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (!stock || (o->stock.market == stock->market && o->stock.index == stock->index))
                ComputeOnOverlay(o, false, incremental);
    // The other panes also wait for ComputeDeferred, which keeps a live update short.
    if (incremental) return;
    for (uint32_t p = 1; p < attr.paneCount && p < KLINE_MAX_PANES; ++p) {
        if (!panes[p]) continue;
        if (own) {
            Compute(panes[p], true, false);
            continue;
        }
        for (CVmIndex* i = panes[p]; i; i = i->next)
            if (i->ReferencesStock(*stock, false)) Compute(i, false, false);
    }
}

// The result tells whether anything was computed. Each flag is cleared before its work, so a mark
// set during that work is not lost.
bool TTechForm::ComputeDeferred()
{
    bool computed = false;
    const bool spread = IsSpread();
    if (pendingIncremental) {
        pendingIncremental = 0;
        // The head is not run here because ComputeIndicators updates it at once.
        if (!spread && !overlays && panes[0])
            for (CVmIndex* i = panes[0]->next; i; i = i->next)
                if (i->name[0]) {
                    Compute(i, false, true);
                    computed = true;
                }
        for (uint32_t p = 1; p < attr.paneCount && p < KLINE_MAX_PANES; ++p)
            if (panes[p] && panes[p]->name[0]) {
                Compute(panes[p], true, true);
                computed = true;
            }
    }
    if (pendingWholeSeries) {
        pendingWholeSeries = 0;
        // Formulas with this flag get a full run over the series, which the incremental pass does
        // not give; each is tested on its own, so chain stays false.
        auto whole = [](const CVmIndex* i) { return i->name[0] && (i->flags & VMINDEX_WHOLE_SERIES); };
        if (!spread && panes[0]) {
            if (whole(panes[0])) {
                Compute(panes[0], false, false);
                computed = true;
            }
            if (overlays) {
                for (COverlappedStock* o = overlays; o; o = o->next)
                    if (o->index && whole(o->index)) {
                        ComputeOnOverlay(o, false, false);
                        computed = true;
                    }
            } else {
                for (CVmIndex* i = panes[0]->next; i; i = i->next)
                    if (whole(i)) {
                        Compute(i, false, false);
                        computed = true;
                    }
            }
        }
        for (uint32_t p = 1; p < attr.paneCount && p < KLINE_MAX_PANES; ++p)
            for (CVmIndex* i = panes[p]; i; i = i->next)
                if (whole(i)) {
                    Compute(i, false, false);
                    computed = true;
                }
    }
    return computed;
}

// ---- reloads ----

void TTechForm::ReloadNamedIndicator(const char* given)
{
    // The name is copied before anything runs that could bring another
    // notice.
    char name[16] = {};
    std::strncpy(name, given ? given : "", sizeof name - 1);
    if (!name[0]) return;
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    const int8_t slot = int8_t(attr.period);
    const bool spread = IsSpread();
    bool matched = false;
    for (uint32_t p = 0; p < attr.paneCount && p < KLINE_MAX_PANES; ++p) {
        CVmIndex* start = panes[p];
        // The spread's head carries lines that ComputeSpread filled, so the search starts behind
        // it.
        if (p == 0 && spread && start) start = start->next;
        CVmIndex* found = nullptr;
        for (CVmIndex* i = start; i; i = i->next)
            if (GbkEqualNoCase(NameOf(i), name)) {
                found = i;
                break;
            }
        if (!found) continue;
        matched = true;
        // The chain behind the match is detached for the reload. On success it is linked back and
        // computed along with the match; on failure it is deleted and the match keeps a null next.
        CVmIndex* rest = found->next;
        found->next = nullptr;
        if (library->GetIndex(name, found)) {
            found->LoadParamValues(slot);
            found->next = rest;
            Compute(found, true, false);
        } else {
            delete rest;
        }
        if (!(p == 0 && spread)) ColourChain(panes[p]);
    }
    // Overlays hold their own copies of the indicator, so each match is reloaded and run over its
    // own records.
    if (!spread)
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (o->index && GbkEqualNoCase(NameOf(o->index), name)) {
                matched = true;
                if (library->GetIndex(name, o->index)) {
                    o->index->LoadParamValues(slot);
                    ComputeOnOverlay(o, true, false);
                }
            }
    if (matched) {
        RenderChart();
        PresentChart(true);
    }
}

void TTechForm::ReloadParameters(intptr_t sender, uint32_t period)
{
    if (IsSpread() || sender == intptr_t(this)) return;
    // Period 0 applies whatever the chart's period; otherwise only the low byte is compared, so
    // 0x0105 reaches a chart whose period is 5.
    if (period != 0 && (period & 0xFF) != attr.period) return;
    const int8_t slot = int8_t(attr.period);
    for (uint32_t p = 0; p < attr.paneCount && p < KLINE_MAX_PANES; ++p)
        if (panes[p]) {
            panes[p]->LoadParamValues(slot);
            Compute(panes[p], true, false);
        }
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->index) {
            o->index->LoadParamValues(slot);
            ComputeOnOverlay(o, true, false);
        }
    RenderChart();
    PresentChart(true);
}
