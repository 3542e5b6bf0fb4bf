// Other instruments on the main pane: overlays, each drawn through its own
// copy of the main indicator in its own colour, and the spread chart, whose
// main pane shows the ratio and/or the difference of a price against one
// partner instrument bar by bar. Both keep their instruments in the view's
// overlay chain; a head without an indicator is the spread partner.
#include "tech_form.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "marketdata/data_agent.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "vcl/menus.h"
#include "views/view_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Keeps the chain of other instruments on the main pane and switches that pane between overlays
// and a spread. AddOverlay and SetSpread both subscribe the instrument's bars, update the chain
// and, when applied, reload, recompute and draw. The chain's head decides the mode: without an
// indicator of its own it makes the chart a spread, whose lines ComputeSpread fills. Bars are
// loaded before anything is computed from them, and the first shown date is read before that load
// and put back after it.
constexpr UINT kRebuildSubscription = WM_USER + 1602;
constexpr int32_t kOverlayColours = 7;

void ColourChainFrom3(CVmIndex* head)
{
    int32_t next = 3;
    for (CVmIndex* i = head; i; i = i->next) next = i->AssignLineColors(next);
}

void ClearSelected(CVmIndex* head)
{
    for (CVmIndex* i = head; i; i = i->next) i->selected = 0;
}

// Needs stockInfo set beforehand, as its code is the fallback when the instrument has no alias;
// without either the code is empty.
void FillCode(COverlappedStock* o, const STKPTR& stock)
{
    const char* alias = GetStockAlias(stock);
    const char* text = alias && alias[0] ? alias : (o->stockInfo ? o->stockInfo->code : "");
    CopyGbkCut(o->code, sizeof o->code, text);
    for (char& c : o->code) c = char(std::toupper(static_cast<unsigned char>(c)));
}

HWND MainWindowOf()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

}  // namespace

uint32_t TTechForm::OverlayCount() const
{
    uint32_t n = 0;
    for (const COverlappedStock* o = overlays; o; o = o->next) ++n;
    return n;
}

// Gives 0 when there is no axis or the first visible bar lies outside it.
PACKTIME TTechForm::FirstShownTime() const
{
    if (timeAxisCount == 0 || !timeAxis) return 0;
    const int32_t f = GetFirstVisibleBar();
    return f >= 0 && uint32_t(f) < timeAxisCount ? timeAxis[f] : 0;
}

// With firstBar at -1 GetFirstVisibleBar gives the default start. A remembered date before that
// start is pinned; one at or after it, or not found, leaves -1. With a default of 200, a date
// found at 150 sets firstBar to 150, one found at 230 leaves -1.
void TTechForm::KeepFirstDate(PACKTIME remembered)
{
    firstBar = -1;
    const int32_t natural = GetFirstVisibleBar();
    const int32_t found = FindTimeIndex(timeAxis, timeAxisCount, remembered);
    firstBar = found;
    if (found != -1 && found >= natural) firstBar = -1;
}

void TTechForm::ColourOverlays()
{
    int32_t k = 0;
    for (COverlappedStock* o = overlays; o; o = o->next) {
        if (!o->index) continue;
        // k counts only overlays that have an indicator, and the outputs of one share its colour:
        // the first seven get 4 to 10, the eighth 4 again.
        const uint32_t colour = ThemeColorValue(uint32_t(4 + k % kOverlayColours));
        for (CVmIndexVariable* v = o->index->variables; v; v = v->next) {
            if (!(v->flags & VMVAR_OUTPUT)) continue;
            v->color = colour;
            v->flags = (v->flags | VMVAR_OWN_COLOR) & ~VMVAR_THEME_COLOR;
        }
        ++k;
    }
}

// Appends the instrument with its own copy of the main indicator; one already overlaid is left
// alone. On a spread chart the partner's entry object is reused, but its stock, code and bar
// subscription are replaced by the given instrument's. With apply false nothing is computed or
// drawn.
void TTechForm::AddOverlay(const STKPTR& stock, bool relative, bool apply)
{
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
    const HWND window = HandleAllocated() ? GetHandle() : nullptr;
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    const int8_t slot = int8_t(attr.period);
    COverlappedStock* entry = nullptr;
    if (IsSpread()) {
        // The partner becomes the overlay; pane 0 gets its saved head back.
        entry = overlays;
        // Emptying the chain ends the spread, since IsSpread looks at its head, and the tail
        // search below then links the entry as an ordinary overlay.
        overlays = nullptr;
        entry->mode = 1;
        entry->low = entry->high = 0;
        entry->ReleaseData(window);
        if (CVmIndex* head = panes[0]) {
            // The indicators chained behind the head are detached while it is refilled, and
            // attached again whether or not the load succeeds.
            CVmIndex* chain = head->next;
            head->next = nullptr;
            if (!attr.paneIndicators[0][0]) std::strcpy(attr.paneIndicators[0], "K");
            if (library->GetIndex(attr.paneIndicators[0], head)) {
                head->LoadParamValues(slot);
                head->next = chain;
                if (apply) Compute(head, true, false);
            } else {
                head->next = chain;
            }
            ColourChainFrom3(head);
        }
    } else {
        for (const COverlappedStock* o = overlays; o; o = o->next)
            if (o->stock.market == stock.market && o->stock.index == stock.index) return;
        entry = new COverlappedStock();
    }
    // A non-null indicator is what marks the entry as an overlay; without it a head entry would
    // turn the chart into a spread.
    entry->index = new CVmIndex();
    entry->stockInfo = GetStockInfo(stock);
    entry->stock = stock;
    FillCode(entry, stock);
    entry->barAgent = window ? CDataAgent::Subscribe(stock, kind, param, intptr_t(window), AGENT_BY_WINDOW) : -1;
    entry->mode = relative ? 1 : 0;
    entry->next = nullptr;
    if (library->GetIndex(attr.paneIndicators[0], entry->index)) {
        entry->index->LoadParamValues(slot);
        entry->index->refLineCount = 0;
        // The copy takes the main indicator's current parameters over the stored ones, up to the
        // shorter list: 3 against 2 copies 2.
        if (const CVmIndex* head = panes[0])
            for (uint32_t i = 0; i < head->paramCount && i < entry->index->paramCount; ++i)
                entry->index->params[i].value = head->params[i].value;
    }
    COverlappedStock** tail = &overlays;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    for (COverlappedStock* o = overlays; o; o = o->next) o->mode = entry->mode;

    if (apply) {
        const PACKTIME remembered = FirstShownTime();
        LoadBars(false, false, 0);
        KeepFirstDate(remembered);
    }
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        if (apply && panes[p] && panes[p]->name[0]) Compute(panes[p], true, false);
        ClearSelected(panes[p]);
    }
    for (COverlappedStock* o = overlays; o; o = o->next) {
        if (!o->index) continue;
        o->index->selected = 0;
        if (apply && o->index->name[0]) ComputeOnOverlay(o, true, false);
    }
    // Runs after the entry is linked, as an overlay's colour follows from its place in the chain.
    ColourOverlays();
    if (apply) {
        RenderChart();
        PresentChart(true);
        if (HWND main = MainWindowOf()) PostMessageA(main, kRebuildSubscription, 0, 0);
    }
}

// spreadMode 0 shows the ratio, 1 the difference, 2 both; priceField 0, 1 and 2 pick open, high
// and low, other values the close. Pane 0 must hold an indicator, or the call returns before it
// touches the chain.
void TTechForm::SetSpread(const STKPTR& stock, int32_t priceField, uint8_t spreadMode, bool apply)
{
    CVmIndex* head = panes[0];
    if (!head) return;
    const HWND window = HandleAllocated() ? GetHandle() : nullptr;
    COverlappedStock* entry = overlays;
    if (entry) {
        entry->ReleaseData(window);
        // A spread has one partner, so the head entry is kept for it and the rest go. The null
        // indicator set below makes IsSpread true.
        delete entry->next;
        entry->next = nullptr;
        delete entry->index;
        entry->index = nullptr;
    } else {
        entry = overlays = new COverlappedStock();
    }
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
    entry->stockInfo = GetStockInfo(stock);
    entry->stock = stock;
    FillCode(entry, stock);
    entry->barAgent = window ? CDataAgent::Subscribe(stock, kind, param, intptr_t(window), AGENT_BY_WINDOW) : -1;
    spreadPriceField = priceField;
    entry->mode = spreadMode;
    entry->low = entry->high = 0;

    PACKTIME remembered = 0;
    if (apply) {
        remembered = FirstShownTime();
        LoadBars(false, false, 0);
        KeepFirstDate(remembered);
    }
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) ClearSelected(panes[p]);

    CVmIndex* chain = head->next;
    head->next = nullptr;
    head->Clear();
    // attr.paneIndicators[0] is not changed, so AddOverlay and RestoreMainIndicator can still load
    // the former indicator by name.
    std::memset(head->name, 0, sizeof head->name);
    std::strncpy(head->name, "套利分析", sizeof head->name - 1);
    head->flags = (head->flags & ~uint32_t(VMINDEX_PLACEMENT_MASK)) | 8u | 2u;
    // The zero formulas only provide output lines, two for mode 2 and one otherwise; ComputeSpread
    // overwrites their values.
    head->Compile(spreadMode == 2 ? "0;0;" : "0;", 1);
    head->next = chain;
    ColourChainFrom3(head);
    if (apply) ComputeSpread();
    // The spread is drawn on a value scale.
    V1->Checked = true;
    P1->Checked = false;
    L1->Checked = false;
    percentAxis = 0;
    if (ViewHost* host = GetViewHost()) host->CheckPriceScaleItem(0);
    if (apply) {
        // Starts at pane 1: an ordinary Compute on pane 0 would run the zero formula over the
        // chart's own bars and undo ComputeSpread.
        for (uint32_t p = 1; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p)
            if (panes[p] && panes[p]->name[0]) Compute(panes[p], true, false);
        RenderChart();
        PresentChart(true);
        if (HWND main = MainWindowOf()) PostMessageA(main, kRebuildSubscription, 0, 0);
    }
}

// The lines run over the partner's records, not the chart's bars: index i is the partner's bar i,
// and the chart's bar is looked up by time.
void TTechForm::ComputeSpread()
{
    CVmIndex* head = panes[0];
    COverlappedStock* partner = overlays;
    if (!head || !partner) return;
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
    const void* data = nullptr;
    int32_t count = 0;
    if (const CDataAgent* a = GetDataAgent(partner->barAgent)) a->GetRecords(&data, &count);
    const auto* records = static_cast<const BARDATA*>(data);
    const uint32_t n = records && count > 0 ? uint32_t(count) : 0;
    head->Calculate(Handle, partner->code, kind, param, partner->stockInfo, records, n, true, false);
    CVmIndexVariable* line1 = head->GetVariable(0);
    CVmIndexVariable* line2 = partner->mode == 2 ? head->GetVariable(1) : nullptr;
    if (!line1 || (partner->mode == 2 && !line2)) return;
    const double ownDivisor = stockInfo && stockInfo->priceDivisor ? double(stockInfo->priceDivisor) : 1.0;
    const double partnerDivisor =
        partner->stockInfo && partner->stockInfo->priceDivisor ? double(partner->stockInfo->priceDivisor) : 1.0;
    auto price = [this](const BARDATA& b) {
        switch (spreadPriceField) {
        case 0: return b.open;
        case 1: return b.high;
        case 2: return b.low;
        default: return b.close;
        }
    };
    // The engine sized the lines to the partner's records; a line that got
    // less room (no memory) is written only as far as it reaches.
    auto room = [](const CVmIndexVariable* v, uint32_t want) {
        return v && v->values ? std::min(v->valueRoom, want) : 0u;
    };
    const uint32_t m = line2 ? std::min(room(line1, n), room(line2, n)) : room(line1, n);
    if (partner->mode == 2) spreadDiffLow = spreadDiffHigh = spreadRatioLow = spreadRatioHigh = 0;
    for (uint32_t i = 0; i < m; ++i) {
        // A partner bar without a matching bar of the chart keeps 1 and 1, giving ratio 1 and
        // difference 0.
        double a = 1.0, b = 1.0;
        const int32_t s = FindTimeIndex(timeAxis, timeAxisCount, records[i].time);
        if (s != -1 && uint32_t(s) < barCount) {
            // Stored prices are scaled by each instrument's divisor: 12500 and 10000, both with
            // divisor 100, become 125 and 100, so ratio 1.25 and difference 25.
            a = double(price(bars[s])) / ownDivisor;
            b = double(price(records[i])) / partnerDivisor;
        }
        const double ratio = b == 0 ? 0.0 : a / b;
        if (partner->mode == 0) {
            line1->SetValue(i, ratio);
        } else if (partner->mode == 1) {
            line1->SetValue(i, a - b);
        } else {
            const double d = a - b;
            line1->SetValue(i, d);
            line2->SetValue(i, ratio);
            // The first bar seeds the ranges; starting from the zeros above would stretch them to
            // include 0.
            if (i == 0) {
                spreadDiffLow = spreadDiffHigh = d;
                spreadRatioLow = spreadRatioHigh = ratio;
            } else {
                spreadDiffLow = std::min(spreadDiffLow, d);
                spreadDiffHigh = std::max(spreadDiffHigh, d);
                spreadRatioLow = std::min(spreadRatioLow, ratio);
                spreadRatioHigh = std::max(spreadRatioHigh, ratio);
            }
        }
    }
    if (partner->mode != 2) return;
    // A flat line still gets a span of 0.0001, which keeps the division below from being by zero.
    if (spreadDiffLow + 0.0001 > spreadDiffHigh) spreadDiffHigh = spreadDiffLow + 0.0001;
    if (spreadRatioLow + 0.0001 > spreadRatioHigh) spreadRatioHigh = spreadRatioLow + 0.0001;
    // Maps the ratio onto the difference's range so both lines fit one axis. With differences 10
    // to 30 and ratios 1.0 to 1.5 the scale is 40, and a ratio of 1.25 lands at 20.
    const double scale = (spreadDiffHigh - spreadDiffLow) / (spreadRatioHigh - spreadRatioLow);
    for (uint32_t i = 0; i < m; ++i)
        line2->SetValue(i, spreadDiffLow + (line2->GetValue(i) - spreadRatioLow) * scale);
}

// Returns where the formerly first date lies on the rebuilt axis, or -1. Drawing is left to the
// caller.
int32_t TTechForm::RemoveOverlays()
{
    const PACKTIME remembered = FirstShownTime();
    if (overlays) {
        overlays->ReleaseData(HandleAllocated() ? GetHandle() : nullptr);
        delete overlays;
        overlays = nullptr;
    }
    BuildTimeAxis();
    firstBar = cursorBar = -1;
    KeepFirstDate(remembered);
    return FindTimeIndex(timeAxis, timeAxisCount, remembered);
}

// Drops the chain and loads the indicator named in attr back into pane 0. If the load fails, the
// indicators chained behind the head are deleted and nothing is computed. Drawing is left to the
// caller.
void TTechForm::RestoreMainIndicator()
{
    if (overlays) {
        overlays->ReleaseData(HandleAllocated() ? GetHandle() : nullptr);
        delete overlays;
        overlays = nullptr;
    }
    CVmIndex* head = panes[0];
    if (!head) return;
    CVmIndex* chain = head->next;
    head->next = nullptr;
    if (!attr.paneIndicators[0][0]) std::strcpy(attr.paneIndicators[0], "K");
    if (CVmIndexManager::GetInstance()->GetIndex(attr.paneIndicators[0], head)) {
        head->LoadParamValues(int8_t(attr.period));
        head->next = chain;
        ColourChainFrom3(head);
        Compute(head, true, false);
    } else {
        delete chain;
    }
}

// The overlays or the spread of the saved page, none computed yet.
void TTechForm::RestoreSavedOverlays()
{
    // Market 255 marks an empty slot, and an empty first slot means nothing was saved.
    if (record->overlayStocks[0].market == 255) return;
    // The page keeps the spread flag, the spread mode (also the overlays'
    // relative flag) and the partner's price field.
    const bool spreadFlag = record->overlayFirst != 0;
    const uint8_t mode = record->overlayFlag;
    if (spreadFlag) {
        // An instrument GetStockInfo does not find is skipped. SetSpread needs a head in pane 0,
        // so the panes must be loaded before.
        if (GetStockInfo(record->overlayStocks[0])) SetSpread(record->overlayStocks[0], int32_t(record->overlayMode), mode, false);
        return;
    }
    for (int i = 0; i < 8 && record->overlayStocks[i].market != 255; ++i)
        if (GetStockInfo(record->overlayStocks[i])) AddOverlay(record->overlayStocks[i], mode != 0, false);
}
