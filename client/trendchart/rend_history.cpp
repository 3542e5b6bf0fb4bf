// The minute chart's past days: recalling the last days or a chosen date,
// loading a past day of the instrument and of its overlays from the history
// trend file, the tick zoom, the display options and the rebuilt market
// tables.
#include "rend_form.h"
#include "trend_dialogs.h"

#include "foundation/mem_heap.h"
#include "formula/formula_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/detail_items.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "vcl/grids.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Null when the market index lies outside the table, so callers test the result before they use a
// calendar.
TMarketData* MarketOf(const STKPTR& stock) { return stock.market < MarketCount ? MarketTable[stock.market] : nullptr; }

// Works on a copy, so the caller's value keeps its time. With the clock fields at zero, two dates
// can be ordered by day, as ShowDay does with "date > today".
DATETIME DateOnly(DATETIME d)
{
    d.hour = d.minute = d.second = 0;
    return d;
}

// A date that shows a trading day: a trading day of the market whose
// calendar date (the night that opens it) is no weekend night.
bool ShowsTradingDay(const TMarketData& market, const DATETIME& date)
{
    return market.IsTradingDay(date) && !market.IsWeekendNightTime(ToCalendarDate(market.marketIndex, date));
}

// Steps first and tests afterwards, so the starting date is left even if it is itself a trading
// day. With a closed weekend, a Monday stepped back ends on Friday. If the bound runs out, the
// date stays where the last step put it.
void StepToTradingDay(const TMarketData& market, DATETIME& date, bool forward)
{
    // A calendar has at most a few weeks of closed days in a row; the bound
    // only keeps a broken calendar from holding the chart.
    for (int i = 0; i < 400; ++i) {
        if (forward)
            date.NextDay();
        else
            date.PrevDay();
        if (ShowsTradingDay(market, date)) return;
    }
}

void ResetCounts(_TickData* day)
{
    // A day with a buffer reads as "not loaded" until its loader answers.
    day->SetMinuteCount(day->GetMinutes() ? -1 : 0);
    // The overlay slots are judged one by one, because a slot can lack a buffer while the day's
    // own minutes have one. A slot without a buffer counts 0, not "waiting".
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->SetOverlayCount(s, day->GetOverlayMinutes(s) ? -1 : 0);
}

// A history record of the file as the chart reads it (fields by offset).
// The offsets are those the history reply writes into the file: average at
// +8 and open interest at +28; the field carried with the price at +4 holds
// what index instruments carry (the flat-index ratio).
void ConvertHistoryRecord(const HTRENDPOINT& h, TRENDDATA& t)
{
    // The fields are copied bytewise by offset, so neither the alignment nor the member names of
    // HTRENDPOINT matter. The copies cover bytes 0 to 35, and a change of the file record must be
    // followed here.
    const auto* b = reinterpret_cast<const uint8_t*>(&h);
    // Cleared first, so that fields the file record does not supply read as 0.
    std::memset(&t, 0, sizeof t);
    std::memcpy(&t.price, b + 0, 4);
    std::memcpy(&t.counter48, b + 4, 4);
    std::memcpy(&t.average, b + 8, 4);
    std::memcpy(&t.volume, b + 12, 8);
    std::memcpy(&t.amount, b + 20, 8);
    std::memcpy(&t.openInterest, b + 28, 4);
    uint16_t up = 0, down = 0;
    std::memcpy(&up, b + 32, 2);
    std::memcpy(&down, b + 34, 2);
    // The two bytes are taken as a signed number: a stored 0xFFFF arrives as -1.
    t.counter44 = int16_t(up);
    t.counter46 = int16_t(down);
}

}  // namespace

// ---- loading a past day ----

void TRendForm::FillHistoryGaps(TRENDDATA* records, int32_t count, const TRENDHEAD& header, const STKPTR& stock) const
{
    // One forward pass repairs the records in place. Each record leans on the already repaired one
    // before it, so they must be in time order and still hold running totals, not amounts per
    // minute.
    if (!records) return;
    // Days stored without an average (the short record form) still draw the
    // day's own average line: the running amount over the running volume, as
    // the live day computes it.
    const STKINFO* info = GetStockInfo(stock);
    // A missing or zero divisor or unit counts as 1, which keeps the average below from being
    // multiplied or divided by zero.
    const double divisor = info && info->priceDivisor ? info->priceDivisor : 1;
    const double unit = info && info->tradeUnit ? info->tradeUnit : 1;
    // The price for minutes before the first trade. Kinds 100 to 199, apart from 130, take the
    // previous settlement if there is one; the others take the previous close.
    int32_t reference = header.prevClose;
    if (const TMarketData* market = MarketOf(attr.stock)) {
        const uint8_t kind = market->TypeKind(attr.stock.type);
        const bool closePriced = kind < 100 || kind >= 200 || kind == 130;
        if (!closePriced && header.prevSettle != 0) reference = header.prevSettle;
    }
    for (int32_t i = 0; i < count; ++i) {
        TRENDDATA& r = records[i];
        const TRENDDATA* p = i > 0 ? &records[i - 1] : nullptr;
        // A price of 0 marks a minute without data, which takes over the whole previous record.
        // Prices 0, 0, 3510 with a reference of 3500 become 3500, 3500, 3510. A first minute
        // starts with zero volume and amount, and its average then falls back to the reference
        // price further down.
        if (r.price == 0) {
            r.price = p ? p->price : reference;
            r.volume = p ? p->volume : 0;
            r.amount = p ? p->amount : 0;
            r.openInterest = p ? p->openInterest : header.prevOpenInterest;
            r.counter44 = p ? p->counter44 : 0;
            r.counter46 = p ? p->counter46 : 0;
            r.counter48 = p ? p->counter48 : 0;
            r.average = p ? p->average : 0;
        }
        // Running totals may not fall: volumes 120, 0, 150 become 120, 120, 150, so the difference
        // between neighbouring minutes is never negative.
        if (p && r.volume < p->volume) r.volume = p->volume;
        // This has to come before the comparison: a NaN compares false with everything, so it
        // would pass the next test and reach the rounding of the average.
        if (!std::isfinite(r.amount)) r.amount = p ? p->amount : 0;
        if (p && r.amount < p->amount) r.amount = p->amount;
        if (r.average == 0) {
            // Both totals must be positive, or the division has no meaning. With divisor 1, unit
            // 10, volume 200 and amount 7020000 the average is 7020000 / 2000 = 3510. Without
            // totals the previous average is carried on, or the price for a first minute.
            if (r.volume > 0 && r.amount > 0)
                r.average = int32_t(std::lround(divisor * r.amount / (unit * r.volume)));
            else
                r.average = p ? p->average : r.price;
        }
    }
}

// Reads one day of one instrument, closes its gaps and writes it to target. The return value is
// the minute count, or -1 on failure. The read flag tells something else: whether the file was
// asked at all. While it is false the callers leave the day as it was.
int32_t TRendForm::LoadHistoryInto(_TickData* day, int32_t requestTag, const STKPTR& stock, TRENDDATA* target,
                                   int32_t* basePrice, bool* read)
{
    *read = false;
    auto* history = static_cast<HTRENDPOINT*>(MemAlloc(int32_t(TREND_MINUTE_ROOM * sizeof(HTRENDPOINT))));
    if (!history) {
        MessageBoxA(GetHandle(), "内存不足，无法显示更多历史回忆。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return -1;
    }
    std::memset(history, 0, TREND_MINUTE_ROOM * sizeof(HTRENDPOINT));
    // The day keeps a trade date, but the file is asked by calendar date. The conversion uses the
    // chart's own market for overlays too, so all the instruments of a day are read for the same
    // date.
    const DATETIME calendar = DateOnly(ToCalendarDate(attr.stock.market, day->tradeDate));
    int32_t count = 0, base = 0;
    if (!LoadHistoryTrend(stock, calendar, history, TREND_MINUTE_ROOM, count, base, nullptr, uint32_t(requestTag)))
        count = -1;
    *read = true;
    if (basePrice) *basePrice = base;
    // A failed read makes n -1: the loops below then run zero times and the target buffer stays
    // unwritten, while the -1 itself goes back to the caller.
    const int32_t n = std::min(count, TREND_MINUTE_ROOM);
    auto* records = static_cast<TRENDDATA*>(MemAlloc(int32_t(TREND_MINUTE_ROOM * sizeof(TRENDDATA))));
    if (!records) {
        // Without room to convert, the day shows as not read: the first
        // buffer's message and no minutes.
        MemFree(history);
        MessageBoxA(GetHandle(), "内存不足，无法显示更多历史回忆。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return -1;
    }
    std::memset(static_cast<void*>(records), 0, TREND_MINUTE_ROOM * sizeof(TRENDDATA));
    for (int32_t i = 0; i < n; ++i) ConvertHistoryRecord(history[i], records[i]);
    MemFree(history);
    // Zeroed, so that an instrument that is not found gives gap filling a reference of 0 and not
    // stray memory.
    TRENDHEAD header{};
    const STKINFO* info = GetStockInfo(stock);
    if (info) GetTrendHeader(stock.market, info->code, calendar, &header);
    // Gap filling must run before CumulativeToDelta, while the records are still running totals;
    // it compares each total with the one before it.
    FillHistoryGaps(records, n, header, stock);
    if (target && n > 0) CumulativeToDelta(stock, records, n, target);
    MemFree(records);
    return count;
}

int32_t TRendForm::LoadHistoryDay(_TickData* day, int32_t requestTag)
{
    if (!day) return -1;
    int32_t base = 0;
    bool read = false;
    const int32_t count = LoadHistoryInto(day, requestTag, attr.stock, day->GetMinutes(), &base, &read);
    // With no read the count is not touched, so a day prepared by ResetCounts goes on saying "not
    // loaded".
    if (!read) return -1;
    day->historyBasePrice = base;
    day->SetMinuteCount(count);
    return count;
}

int32_t TRendForm::LoadOverlayHistoryDay(_TickData* day, int32_t requestTag, const STKPTR& overlay, int32_t slot)
{
    if (!day) return -1;
    bool read = false;
    // Overlays take the same path as the main instrument, but pass null for the base price, since
    // the day's historyBasePrice belongs to the main instrument.
    const int32_t count = LoadHistoryInto(day, requestTag, overlay, day->GetOverlayMinutes(slot), nullptr, &read);
    if (!read) return -1;
    day->SetOverlayCount(slot, count);
    return count;
}

// ---- recall ----

void TRendForm::LoadNewHistoryDay(_TickData* day)
{
    // A day without its own minute buffer is left alone entirely; its overlays are not loaded
    // either.
    if (!day->GetMinutes()) return;
    LoadHistoryDay(day, int32_t(requestTag));
    // An overlay's slot is its position in the Overlays list. Entries beyond TREND_OVERLAY_SLOTS
    // are passed over, and the other loops over this list number the slots the same way, which
    // they must to reach the same buffers.
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
        LoadOverlayHistoryDay(day, int32_t(requestTag), o->stock, slot);
}

// Turns the last day of the chart into the live one. Its minutes come from the data agents already
// subscribed, not from the history file.
void TRendForm::MakeNewestDayLive(const DATETIME& today)
{
    _TickData* day = MultiTrend.GetDay(MultiTrend.GetDayCount() - 1);
    if (!day) return;
    day->tradeDate = today;
    day->isHistory = 0;
    const void* records = nullptr;
    int32_t n = 0;
    // An agent handle of -1 means there is no subscription. The records then stay null and the day
    // starts with a count of 0.
    if (const CDataAgent* agent = TrendAgent != -1 ? GetDataAgent(TrendAgent) : nullptr)
        agent->GetRecords(&records, &n);
    MultiTrend.SetToday(static_cast<const TRENDDATA*>(records), records ? n : 0, attr);
    // Set once more, so the day ends with this date whatever SetToday stored.
    day->tradeDate = today;
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot) {
        const void* overlay = nullptr;
        int32_t m = 0;
        if (const CDataAgent* agent = o->trendAgent != -1 ? GetDataAgent(o->trendAgent) : nullptr)
            agent->GetRecords(&overlay, &m);
        MultiTrend.SetOverlay(static_cast<const TRENDDATA*>(overlay), overlay ? m : 0, o->stock, slot);
    }
}

void TRendForm::HistoryRecall(TObject* sender)
{
    if (attr.viewFlags != 0) return;
    const auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    // Tags 0 to 9 ask for 1 to 10 days, so tag 4 shows five days; tag 10 asks for a date instead.
    const int32_t tag = int32_t(item->Tag);
    TMarketData* market = MarketOf(attr.stock);
    if (tag == 10) {
        DATETIME chosen{};
        ViewHost* host = GetViewHost();
        // The host is told of the modal dialog for exactly as long as it is open; the flag is
        // taken back whether or not a date was chosen.
        if (host) host->SetModalDialogFlags(true);
        const bool ok = AskHistoryDate(this, chosen);
        if (host) host->SetModalDialogFlags(false);
        if (ok) ShowDay(DateOnly(chosen).ToPackTime());
        return;
    }
    if (!market || tag < 0 || tag > 9) return;
    const int32_t wanted = tag + 1;
    const int32_t shown = MultiTrend.GetDayCount();
    const DATETIME today = DateOnly(market->GetTradeDate());
    // Asking for one day while one is shown means going back to today, unless that day is already
    // the live one.
    if (shown == 1 && wanted == 1) {
        if (MultiTrend.GetDay(0)->tradeDate.SameDate(today) && !MultiTrend.GetDay(0)->isHistory) return;
        MakeNewestDayLive(today);
        RefreshChart(false);
        return;
    }
    if (shown == 0 || shown == wanted) return;
    // Surplus days are taken from the old end, so the newest days stay.
    if (wanted < shown) {
        while (MultiTrend.GetDayCount() > wanted) MultiTrend.RemoveFirstDay();
        RefreshChart(false);
        return;
    }
    // A single past day becomes today first, so that the days added below count back from today
    // and not from the recalled date.
    if (shown == 1 && MultiTrend.GetDay(0)->isHistory) MakeNewestDayLive(today);
    // Read before the insertion, after which index 0 is a new day without a date of its own.
    DATETIME date = MultiTrend.GetDay(0)->tradeDate;
    int32_t inserted = 0;
    while (inserted < wanted - shown && MultiTrend.InsertHistoryDay(nullptr, 0, attr)) ++inserted;
    if (inserted == 0) return;
    // The buffers are inserted first and dated afterwards, from the newest new day to the oldest.
    // With Thursday shown and four days wanted, three are inserted: index 2 becomes Wednesday, 1
    // Tuesday and 0 Monday. If fewer could be inserted, the dates still follow on without a hole.
    for (int32_t i = inserted - 1; i >= 0; --i) {
        _TickData* day = MultiTrend.GetDay(i);
        StepToTradingDay(*market, date, false);
        day->tradeDate = DateOnly(date);
        day->isHistory = 1;
        ResetCounts(day);
        LoadNewHistoryDay(day);
    }
    RefreshChart(false);
}

void TRendForm::ShowDay(PACKTIME packed)
{
    // Keeps the date as asked for, even if a neighbouring trading day is shown in its place.
    shownDay = packed;
    TMarketData* market = MarketOf(attr.stock);
    if (!market) return;
    const DATETIME today = DateOnly(market->GetTradeDate());
    DATETIME date;
    date.FromPackTime(packed);
    date = DateOnly(date);
    // A closed day shows the trading day before it: with a closed weekend, a chosen Sunday shows
    // Friday.
    for (int i = 0; i < 400 && !ShowsTradingDay(*market, date); ++i) date.PrevDay();
    // No day after the current trade date can be shown. Both dates have their time cleared, so
    // this compares days.
    if (date > today) date = today;

    bool changed = false;
    if (MultiTrend.GetDayCount() == 0) {
        // The new day tells of a failed allocation itself.
        MultiTrend.SetToday(nullptr, 0, attr);
        _TickData* day = MultiTrend.GetDay(0);
        if (!day) return;
        if (OverlaysShown()) {
            int32_t slot = 0;
            for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
                day->SetOverlayMinutes(nullptr, 0, o->stock, slot);
        }
        changed = true;
    } else if (MultiTrend.GetDayCount() > 1) {
        MultiTrend.KeepLastDay();
        changed = true;
    }
    _TickData* day = MultiTrend.GetDay(0);
    // Nothing is reloaded if the date and the history mark both fit. A day that carries today's
    // date but is still marked as history goes on, to be made live.
    if (!changed && day->tradeDate.SameDate(date) && bool(day->isHistory) == !date.SameDate(today)) return;
    day->tradeDate = date;
    day->isHistory = date.SameDate(today) ? 0 : 1;
    if (day->isHistory) {
        // A day made live has no room for past minutes yet.
        if (!day->GetMinutes()) day->LoadHistory(nullptr, 0, attr);
        // Zeroed before the read, so that a failed one does not leave the previous date's minutes
        // on the chart.
        day->SetMinuteCount(0);
        if (day->GetMinutes()) LoadHistoryDay(day, int32_t(requestTag));
        int32_t slot = 0;
        for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot) {
            day->SetOverlayCount(slot, 0);
            if (day->GetOverlayMinutes(slot)) LoadOverlayHistoryDay(day, int32_t(requestTag), o->stock, slot);
        }
    } else {
        // Just one day is left at this point, so the newest day is the one dated above.
        MakeNewestDayLive(today);
    }
    RefreshChart(false);
}

// ---- zoom, options, market tables ----

void TRendForm::SetTickZoom(int32_t level)
{
    TickChart.zoom = _Tick::ZoomOfLevel(level);
    RefreshChart(true);
}

void TRendForm::ApplyViewOptions()
{
    // The old flags and detail items are kept for comparison, so that the repaints below run for
    // what really changed. Flags 0x4 before and 0x404 after differ in 0x400, which is bit 10.
    const uint32_t before = attr.property;
    char items[sizeof attr.detailItems];
    std::memcpy(items, attr.detailItems, sizeof items);
    attr.LoadPropertyFlags();
    uint8_t fresh[DETAIL_ITEM_ROOM] = {};
    LoadDetailItemsFor(attr.stock, fresh, false);
    // Cleared before the copy, because the whole array is compared below and the fresh list may be
    // the shorter one.
    std::memset(attr.detailItems, 0, sizeof attr.detailItems);
    std::memcpy(attr.detailItems, fresh, std::min(sizeof attr.detailItems, sizeof fresh));
    const uint32_t changed = before ^ attr.property;
    auto bit = [&](int b) { return (changed >> b) & 1u; };

    Panel1->Align = (attr.property & 4u) ? alLeft : alRight;
    // The panel has changed sides, so the chart area must be laid out anew; the old rectangle is
    // emptied before FormResize works out the next one.
    if (bit(2)) {
        ChartRect = RECT{0, 0, 0, 0};
        FormResize(this);
    }
    // The bit is inverted: set means the average line is hidden. It is applied before the refresh
    // below, which draws with it.
    if (bit(10)) TickChart.showAverage = (attr.property & 0x400u) == 0;
    if (bit(3) || bit(10) || bit(12) || bit(13)) RefreshChart(false);
    if (bit(3)) PriceVolumePaint(PriceVolume);
    if (std::memcmp(items, attr.detailItems, sizeof items) != 0) {
        MsgPagePaint(MsgPage);
        PriceVolumePaint(PriceVolume);
    }
    if (bit(0)) {
        TickBrowse = 0;
        LayoutTickGrid(true);
        StringGrid1->Invalidate();
        StringGrid1->Update();
        PriceVolumePaint(PriceVolume);
    }
    if (bit(14)) RefreshChart(true);
}

void TRendForm::RestoreHistoryBlockIds()
{
    TDrawView::RestoreHistoryBlockIds();
    // The instrument is looked up again by its code, since the market tables were rebuilt. If the
    // code is not found, the previous reference stays.
    if (const STKINFO* info = FindStockInMarket(StockCode, attr.stock.market)) attr.stock = STKPTR(info);
    TickChart.firstTick = -1;
    TickChart.followEnd = 1;
    // Comes after the lookup, so that it subscribes the instrument just found, and before
    // MakeNewestDayLive, which reads the agents' records.
    SubscribeData(0);
    MultiTrend.KeepLastDay();
    if (MultiTrend.GetDayCount() > 0) {
        const TMarketData* market = MarketOf(attr.stock);
        // Without a market there is no trade date to ask for, so the day keeps the one it has.
        MakeNewestDayLive(market ? DateOnly(market->GetTradeDate()) : MultiTrend.GetDay(0)->tradeDate);
    }
    RefreshChart(true);
    MsgPagePaint(MsgPage);
    PriceVolumePaint(PriceVolume);
}

void TRendForm::UpdateHotKeyCaptions()
{
    char key[64] = {};
    // The buffer starts empty, so with no host, or no key text from it, the caption falls back to
    // CTRL+O.
    if (ViewHost* host = GetViewHost()) host->CommandHotKeyText(67, key, sizeof key);
    char caption[96];
    std::snprintf(caption, sizeof caption, "商品叠加      %s", key[0] ? key : "CTRL+O");
    if (N13) N13->Caption = caption;
    TDrawView::UpdateHotKeyCaptions();
}
