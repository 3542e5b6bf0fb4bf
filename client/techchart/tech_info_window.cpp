// The K-line chart's floating info window: date, change, prices, volume,
// amount or open interest and settlement of the bar under the cursor.
#include "tech_form.h"
#include "tech_paint.h"

#include "formula/formula_helpers.h"
#include "foundation/display_settings.h"
#include "foundation/packtime.h"
#include "marketdata/bond_info.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace tech_paint;

namespace {

// Pixels. UpdateInfoWindow derives the window's height from the labels placed with these, so a
// larger row makes the window grow with it.
constexpr int kRowHeight = 14;
constexpr int kLabelWidth = 55;

// Captions and values alternate down the narrow window, the date first.
void LayoutInfoLabels(TLabel* const* labels)
{
    // Fixed rows: the window's height is worked out from them.
    for (int i = 0; i < 19; ++i) labels[i]->SetAutoSize(false);
    // Label 9 is the date and has no caption, so it takes the first row alone.
    labels[9]->SetBounds(2, 2, kLabelWidth, kRowHeight);
    for (int i = 0; i < 9; ++i) {
        // Caption i and its value, label 10 + i, take two successive rows. The first pair lies at
        // 16 and 30, the last at 240 and 254.
        const int top = 2 + (2 * i + 1) * kRowHeight;
        labels[i]->SetBounds(2, top, kLabelWidth, kRowHeight);
        labels[10 + i]->SetBounds(2, top + kRowHeight, kLabelWidth, kRowHeight);
    }
}

}  // namespace

// The amount with its unit: 万亿, 亿 and 万 from their thresholds on,
// smaller amounts eight characters wide.
std::string InfoAmountText(double amount)
{
    char text[48];
    // The unit is chosen before rounding: 10000 becomes 1.00万, while 99999999 is still below the
    // next threshold and shows as 10000.00万. Negative amounts fall through to the plain form.
    if (amount >= 1e12)
        std::snprintf(text, sizeof text, "%.2f万亿", amount / 1e12);
    else if (amount >= 1e8)
        std::snprintf(text, sizeof text, "%.2f亿", amount / 1e8);
    else if (amount >= 10000)
        std::snprintf(text, sizeof text, "%.2f万", amount / 1e4);
    else
        std::snprintf(text, sizeof text, "%8.2f", amount);
    return text;
}

void TTechForm::UpdateInfoWindow()
{
    // A hidden window costs nothing, so whoever shows the panel must make it visible before
    // calling this.
    if (!Panel2 || !Panel2->Visible) return;
    Panel2->Font->Color = TColor(Theme(31));
    const TMarketData* market = StockMarket(attr.stock);
    const uint8_t kind = market ? market->info.kind : 0;
    // Kinds that show open interest in place of the amount. The caption below and the value
    // written near the end must agree on this set.
    const bool interest = kind == 1 || kind == 4 || kind == 5;
    PanelLabels[7]->Caption = kind == 1 || kind == 4 ? "持    仓" : kind == 5 ? "订 货 量" : "成交金额";
    const STKINFO* info = stockInfo ? stockInfo : GetStockInfo(attr.stock);
    const bool settlementPriced = info && IsSettlementPriced(info);
    const bool day = attr.period == 8;
    // The settlement pair needs all three conditions. Without it the window ends just under the
    // top of label 8, at 241 pixels; with it the height is 254 + 14 + 3 = 271. The labels must be
    // laid out first, since their tops are read.
    const bool settleRow = kind == 1 && day && settlementPriced;
    LayoutInfoLabels(PanelLabels);
    PanelLabels[8]->Visible = settleRow;
    PanelLabels[18]->Visible = settleRow;
    Panel2->Height = settleRow ? PanelLabels[18]->Top + PanelLabels[18]->Height + 3 : PanelLabels[8]->Top + 1;

    // Shifted so that values[0] is the date and values[k] belongs to caption k - 1.
    TLabel* const* values = PanelLabels + 9;
    // cursorBar counts along the time axis, not along bars, so the bar is found by its time. An
    // instrument without a bar at that time gets dashes.
    const int32_t j = info && bars && cursorBar >= 0 && uint32_t(cursorBar) < timeAxisCount
                          ? FindBarByTime(bars, barCount, timeAxis[cursorBar])
                          : -1;
    if (j < 0) {
        for (int i = 0; i < 10; ++i) values[i]->Caption = "------";
        return;
    }
    const BARDATA& bar = bars[j];
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    int32_t reference = 0;
    double change = 0, percent = 0;
    // The first bar has no predecessor and keeps a change of 0. Otherwise, with a divisor of 100,
    // a close of 1025 after 1000 gives 0.25 and 2.5 percent.
    if (j > 0) {
        reference = day ? SelectSettleOrClose(&bars[j - 1], info) : bars[j - 1].close;
        change = (bar.close - reference) / divisor;
        percent = reference ? double(bar.close - reference) * 100.0 / reference : 0;
    }
    if (day && market) {
        const DATETIME today = market->GetTradeDate();
        if (int32_t(PackTimeYear(bar.time)) == today.year && int32_t(PackTimeMonth(bar.time)) == today.month &&
            int32_t(PackTimeDay(bar.time)) == today.day) {
            // Today's bar moves with the live price, against the base price.
            const int32_t base = GetBasePrice(info);
            // The index is checked against the market's count before the live table is read;
            // failing that, last is 0 and the bar's close is used.
            int32_t last = market->reals && info->index < market->stockCount ? market->reals[info->index].last : 0;
            // Before the first trade there is no live price: the bar's own
            // close stands, rather than a change of the whole base price.
            if (last == 0) last = bar.close;
            change = (last - base) / divisor;
            percent = base ? double(last - base) * 100.0 / base : 0;
            // The reference moves along with the change, because the colour function below
            // compares against it.
            reference = base;
        }
    }
    // Decimals from the instrument are held to 0 through 9. The factor multiplies prices and the
    // change but not the percentage, which a currency conversion doesn't alter.
    const int n = ShowConverted ? int(ConvertedDecimals) : std::clamp<int>(info->serverByte, 0, 9);
    const double factor = ShowConverted ? CurrencyFactor : 1.0;
    auto price = [&](int32_t raw) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*f", n, raw / divisor * factor);
        return std::string(text);
    };
    auto colour = [&](int32_t raw) { return TColor(Theme(PriceColorIndex(raw, reference) + 1)); };
    char text[64];
    // Periods 8 to 12 show a date alone; the others show month, day, hour and minute, converted to
    // the reference time when ReferMgr exists. A zero time takes the date form.
    if (bar.time && (attr.period < 8 || attr.period > 12)) {
        const PACKTIME t = ReferMgr ? ReferMgr->MarketTimeToRefer(attr.stock.market, bar.time) : bar.time;
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d", int(PackTimeMonth(t)), int(PackTimeDay(t)),
                      int(PackTimeHour(t)), int(PackTimeMinute(t)));
    } else {
        std::snprintf(text, sizeof text, "%04d%02d%02d", int(PackTimeYear(bar.time)), int(PackTimeMonth(bar.time)),
                      int(PackTimeDay(bar.time)));
    }
    values[0]->Caption = text;
    std::snprintf(text, sizeof text, "%+.*f", n, change * factor);
    values[1]->Caption = text;
    std::snprintf(text, sizeof text, "%+.2f%%", percent);
    values[2]->Caption = text;
    values[3]->Caption = price(bar.close).c_str();
    values[4]->Caption = price(bar.open).c_str();
    values[5]->Caption = price(bar.high).c_str();
    values[6]->Caption = price(bar.low).c_str();
    // Change, percentage and close share the colour of the bar's close; the other prices are each
    // compared with the reference themselves.
    for (int i = 1; i <= 3; ++i) values[i]->Font->Color = colour(bar.close);
    values[4]->Font->Color = colour(bar.open);
    values[5]->Font->Color = colour(bar.high);
    values[6]->Font->Color = colour(bar.low);
    std::snprintf(text, sizeof text, "%.0f", bar.volume);
    values[7]->Caption = text;
    values[7]->Font->Color = TColor(Theme(33));
    if (interest)
        std::snprintf(text, sizeof text, "%u", bar.openInterest);
    else
        std::snprintf(text, sizeof text, "%s", InfoAmountText(double(bar.amount)).c_str());
    values[8]->Caption = text;
    values[8]->Font->Color = TColor(Theme(33));
    // Filled in whether or not the row is visible, so the hidden label holds a current value too.
    if (settlementPriced) {
        values[9]->Caption = price(bar.settlement).c_str();
        values[9]->Font->Color = colour(bar.settlement);
    } else {
        values[9]->Caption = "------";
        values[9]->Font->Color = TColor(Theme(33));
    }
}
