// The quote page at the top of a chart's side panel: the live quote of the
// chart's instrument as labelled values in the order of the view's item
// codes, the price cells a click hands to the order panel, and the unit row
// that switches a foreign future's prices into the converted currency.
#include "column_values.h"
#include "draw_view.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/startup_env.h"
#include "foundation/string_helpers.h"
#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "multi_view_main.h"
#include "platform/files/profile.h"
#include "uitoolkit/antialias.h"
#include "uitoolkit/vemotabset.h"
#include "view_helpers.h"
#include "view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {


// The underline under a hovered price cell, one for all charts.
struct HoverLine {
    // y1 and y2 are equal: the line lies on the last pixel row inside the hovered cell. The
    // coordinates are those of the side panel, which match the page's.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // While this is set, PaintQuotePage draws the line again after its rows, because a repaint of
    // the page would otherwise wipe it from under the mouse.
    bool drawn = false;
} hover;

constexpr UINT UM_INIT_CURRENT_CHART = WM_USER + 1605;

// The result points into the market's own table, at the slot info->index, and is null when the
// market, its table or the instrument record is missing. Callers test the pointer before reading a
// price; a non-null result also proves that info is non-null.
const STKREAL* QuoteOf(const STKPTR& stock, const STKINFO* info)
{
    TMarketData* m = StockMarket(stock);
    return m && m->reals && info ? &m->reals[info->index] : nullptr;
}

// Draws text in a font and colour; right-aligned when right is set. The
// drawn box.
RECT PutText(HDC dc, HFONT font, COLORREF colour, int x, int y, const char* text, bool right)
{
    // The previous font goes back before the return, but the text colour and the transparent mode
    // stay set on the DC.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    // With right set, x is the right edge: at x = 100 a text 30 pixels wide starts at 70. The
    // returned box uses the same left edge, so it can serve as a click cell.
    const int left = right ? x - size.cx : x;
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, left, y, text, int(std::strlen(text)));
    SelectObject(dc, old);
    return RECT{left, y, left + size.cx, y + size.cy};
}

// LineTo leaves out its end point, so x2 is exclusive, like the right edge of a RECT. The pen must
// be deselected before DeleteObject can free it.
void HLine(HDC dc, int x1, int x2, int y, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y, nullptr);
    LineTo(dc, x2, y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Only the first four characters of the code are compared, so a longer code that starts with them
// matches too. InfoItemLabel and the average in FormatInfoItem both use this test, which keeps the
// label and the number format in step.
bool IsDeliveryCode(const TMarketData* m, const STKINFO* info)
{
    return (m->marketKey == 2300 || m->marketKey == 2310 || m->marketKey == 21004) &&
           std::strncmp(info->code, "0401", 4) == 0;
}

// The buy and sell volumes of levels 1-5 (none for an index type).
void DepthSums(const TMarketData* m, const STKINFO* info, const STKREAL* q, double* buy, double* sell)
{
    *buy = *sell = 0;
    // With both sums left at zero, item 14 keeps its dashes, since there is nothing to divide by,
    // and item 15 prints 0.
    if (m->IsIndexType(info->type)) return;
    for (int i = 0; i < 5; ++i) {
        *buy += q->bids[i].volume;
        *sell += q->asks[i].volume;
    }
}

// The upper (0) and lower (4) limit price, kept in the quote's bytes 24-31.
int32_t Limit(const STKREAL* q, size_t at)
{
    // The bytes are copied rather than read through a cast pointer, so neither the alignment nor
    // the declared type of field24 matters.
    int32_t v;
    std::memcpy(&v, q->field24 + at, sizeof v);
    return v;
}

// Converting a double outside the int32_t range is undefined in C++, so large sums are capped
// first: 3e9 becomes 2147483647.
int32_t ClampToInt(double v) { return int32_t(std::clamp(v, -2147483647.0, 2147483647.0)); }

}  // namespace


// Codes count from 1, while the item numbers of the label and format methods count from 0, so code
// 17 is item 16. PaintQuotePage compares only whether the group changed between neighbouring rows;
// the size of the number has no meaning there.
int32_t InfoItemGroup(int32_t code)
{
    if ((code >= 1 && code <= 16) || code == 37 || code == 38 || (code >= 43 && code <= 52)) return 3;
    if (code >= 17 && code <= 21) return 2;
    if (code >= 27 && code <= 31) return 1;
    if (code == 39 || code == 40) return 4;
    return 0;
}

// The table gives the default label and the instrument's type or market kind may replace it. The
// result is a string literal, so callers don't free it.
const char* TDrawView::InfoItemLabel(int32_t item) const
{
    // Items 21-25 and 31-35 are empty because those volumes are drawn beside the price of their
    // level. Items 40 and 41 are empty because they form the second value in the rows of codes 39
    // and 40.
    static const char* const labels[52] = {
        "最新", "均价", "涨跌", "昨结", "幅度", "开盘", "总手", "最高", "现手", "最低", "金额", "量比", "外盘",
        "内盘", "委比", "委差", "买一", "买二", "买三", "买四", "买五", "",     "",     "",     "",     "",
        "卖一", "卖二", "卖三", "卖四", "卖五", "",     "",     "",     "",     "",     "涨停", "跌停", "买均",
        "卖均", "",     "",     "昨收", "市盈", "市净", "换手", "均价", "利率", "利息", "全价", "±BP", "金额"};
    if (item < 0 || item >= 52) return "";
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (m && info) {
        // These labels come before the ones chosen by market kind, so item 10 reads 订货量 for such a
        // type even when the kind is 1 or 4.
        if (m->TypeKind(info->type) == 204) {
            switch (item) {
            case 0: return "现价";
            case 3: return "前均";
            case 6: return "成交量";
            case 8: return "现量";
            case 10: return "订货量";
            case 11: return "订货差";
            default: break;
            }
        }
        const uint8_t kind = m->info.kind;
        if (item == 1 && kind == 1) {
            const STKREAL* q = QuoteOf(attr.stock, info);
            const int32_t settle = q ? ValidQuoteValue(q->settlement) : 0;
            // The estimate label needs a raw settlement that is no multiple of 100: 12345 leaves
            // 45 and qualifies, 12300 doesn't. A missing settlement counts as 0 and so gets the
            // plain label.
            return IsDeliveryCode(m, info) && settle % 100 != 0 ? "交割(估)" : "结算";
        }
        if (item == 10 && (kind == 1 || kind == 4)) return "持仓";
        if (item == 11 && (kind == 1 || kind == 4)) return "仓差";
    }
    return labels[item];
}

// The dashes and colour 19 are written first, and each case overwrites them only when it has data,
// so the caller can draw the result whatever happens. The colour is an index for ThemeColour, not
// an RGB value.
void TDrawView::FormatInfoItem(char* text, int32_t* colour, int32_t item)
{
    // The size can't be read from the pointer, so text must have room for at least 16 bytes, as
    // the buffer in PaintQuotePage does.
    constexpr size_t N = 16;
    std::snprintf(text, N, "---");
    *colour = 19;
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    const STKREAL* q = QuoteOf(attr.stock, info);
    if (item < 0 || item >= 52 || !m || !info || !q) return;

    // Quote prices are integers scaled by the divisor: raw 12345 with divisor 100 is 123.45. A
    // divisor of 0 counts as 1, which avoids a division by zero.
    const double div = double(info->priceDivisor ? info->priceDivisor : 1);
    const double unit = info->volumeUnit ? double(info->volumeUnit) : 1.0;
    const bool converted = ShowConverted != 0;
    const double factor = converted ? CurrencyFactor : 1.0;
    char format[16];
    // This builds a format from a digit count: 2 decimals give "%.2f". Converted prices take their
    // own count from the settings, since the instrument's divisor says nothing about the other
    // currency.
    std::snprintf(format, sizeof format, "%%.%df", converted ? int(ConvertedDecimals) : int(PriceDecimals(info->priceDivisor)));
    const int32_t base = ValidQuoteValue(GetBasePrice(info));
    const int32_t last = ValidQuoteValue(q->last);
    const uint8_t kind = m->info.kind;

    // A raw 0 means no price, so the dashes stay, though the colour is still set. The colour
    // compares raw values, so switching the currency doesn't change it.
    auto price = [&](int32_t raw) {
        const int32_t v = ValidQuoteValue(raw);
        if (v != 0) std::snprintf(text, N, format, double(v) * factor / div);
        *colour = PriceColorIndex(v, base);
    };
    // A negative TrendAgent means the view has no agent. The lookup can also give null, so each
    // user tests the pointer.
    auto agent = [&]() -> const CDataAgent* { return TrendAgent >= 0 ? GetDataAgent(TrendAgent) : nullptr; };
    // The source depends on the market kind: the settlement, then settleShown, for kinds 1 and 5;
    // traded volume and amount for kinds 0 and 6, with the last price passed along as a reference;
    // the trend agent for the rest.
    auto average = [&]() {
        double result = 0;
        bool have = true;
        const char* fmt = format;
        if (kind == 1 || kind == 5) {
            int32_t settle = ValidQuoteValue(q->settlement);
            if (settle == 0) settle = ValidQuoteValue(q->settleShown);
            result = double(settle) * factor / div;
            // This is the condition under which InfoItemLabel names the value an estimate. Two
            // decimals then replace the usual price format.
            if (IsDeliveryCode(m, info) && ValidQuoteValue(q->settlement) % 100 != 0) fmt = "%.2f";
        } else if (kind == 0 || kind == 6) {
            result = ScaleToUnitRange(q->volume, q->amount, double(last) / div) * factor;
        } else if (const CDataAgent* a = agent()) {
            // The agent receives the divisor and its result is used as a real price, so it isn't
            // divided by div again.
            result = double(a->GetAveragePrice(info->priceDivisor)) * factor;
        } else {
            have = false;
        }
        // Zero, infinity and NaN all leave the dashes in place. The test also keeps a non-finite
        // value away from the conversion to an integer below.
        if (have && result != 0 && std::isfinite(result)) {
            std::snprintf(text, N, fmt, result);
            *colour = PriceColorIndex(ClampToInt(std::round(result * div)), base);
        }
    };
    // Unlike a price, a volume of zero is shown as 0 and not as dashes. The count is divided by
    // the instrument's volume unit: 12300 with a unit of 100 prints 123.
    auto volume = [&](double v) {
        std::snprintf(text, N, "%.0f", v / unit);
        if (v == 0) std::snprintf(text, N, "0");
        *colour = 32;
    };
    auto amount = [&](double a) {
        *colour = 32;
        if (a != 0) FormatAmount(text, N, a, "%.2f");
    };
    const BONDENTRY* bond = GetStockBond(attr.stock);
    // An entry with an empty code counts as no bond, so a non-null pointer alone isn't enough.
    const bool hasBond = bond && bond->info.code[0];
    const bool bondFutures = m->TypeKind(info->type) == 102;
    // Bond futures use the notional bond calculation and other instruments the one for their own
    // bond. Cases 47 and 50 therefore demand hasBond only when the instrument isn't a bond future.
    auto yieldAt = [&](double p) {
        return bondFutures ? CalcNotionalBondYield(bond, p) : CalcBondYieldToday(bond, p);
    };
    // Before the first trade the base price stands in, so the yield and the full price can be
    // shown without a last price.
    const int32_t priced = last ? last : base;

    switch (item) {
    case 0: price(q->last); break;
    case 1: average(); break;
    case 2:
        // Without a last price the dashes stay; subtracting anyway would show a fall by the whole
        // base price.
        if (last) {
            std::snprintf(text, N, format, double(last - base) * factor / div);
            *colour = PriceColorIndex(last, base);
        }
        break;
    case 3: price(q->prevSettle); break;
    case 4:
        if (last) {
            // A base of 0 would divide by zero, so only the colour is set then. For example, last
            // 1050 on base 1000 prints 5.00%. No currency factor is needed, because it cancels out
            // of a ratio.
            if (base) std::snprintf(text, N, "%.2f%%", double(last - base) * 100.0 / double(base));
            *colour = PriceColorIndex(last, base);
        }
        break;
    case 5: price(q->open); break;
    case 6: volume(q->volume); break;
    case 7: price(q->high); break;
    case 8: volume(double(q->lastVolume)); break;
    case 9: price(q->low); break;
    case 10:
        // For these kinds the item shows the open interest, which isn't divided by the volume
        // unit. Other kinds show the amount, and item 51 shows the amount for any kind.
        if (kind == 1 || kind == 5 || kind == 4) {
            *colour = 32;
            if (q->openInterest) std::snprintf(text, N, "%u", q->openInterest);
        } else {
            amount(q->amount);
        }
        break;
    case 11: {
        double v = 0;
        const bool futures = kind == 1 || kind == 5 || kind == 4;
        *colour = futures ? 32 : 19;
        // The column to read depends on the market kind, and the number format changes with it.
        // When GetColumnValue returns false the dashes remain.
        if (GetColumnValue(attr.stock, futures ? 30 : 13, &v)) std::snprintf(text, N, futures ? "%.0f" : "%.2f", v);
        break;
    }
    case 12:
    case 13: {
        const CDataAgent* a = agent();
        // Without an agent the value is 0, so these two items print 0 where others would show
        // dashes. Their colours are fixed and don't depend on the price.
        const double v = a ? double(item == 12 ? a->buyVolume : a->sellVolume) / unit : 0;
        if (v > 0)
            std::snprintf(text, N, "%.0f", v);
        else
            std::snprintf(text, N, "0");
        *colour = item == 12 ? 20 : 18;
        break;
    }
    case 14:
    case 15: {
        double buy, sell;
        // The sell sum takes the place of the base price in the colour choice, so the colour tells
        // which side is larger. Bids of 300 against asks of 100 give +50.00% for item 14 and, with
        // a unit of 1, 200 for item 15.
        DepthSums(m, info, q, &buy, &sell);
        *colour = PriceColorIndex(ClampToInt(buy), ClampToInt(sell));
        if (item == 14) {
            if (buy + sell != 0) std::snprintf(text, N, "%+.2f%%", (buy - sell) * 100.0 / (buy + sell));
        } else {
            std::snprintf(text, N, "%.0f", (buy - sell) / unit);
        }
        break;
    }
    // Each block of five items maps to array slots 0-4, so item 18 is the third bid level,
    // bids[2]. The volumes lie five items above their prices: item 23 is the volume of item 18.
    case 16: case 17: case 18: case 19: case 20: price(q->bids[item - 16].price); break;
    case 21: case 22: case 23: case 24: case 25: volume(double(q->bids[item - 21].volume)); break;
    case 26: case 27: case 28: case 29: case 30: price(q->asks[item - 26].price); break;
    case 31: case 32: case 33: case 34: case 35: volume(double(q->asks[item - 31].volume)); break;
    case 36: price(Limit(q, 0)); break;
    case 37: price(Limit(q, 4)); break;
    case 38: case 39: case 40: case 41: break;
    case 42: price(q->prevClose); break;
    case 43:
    case 44:
    case 45: {
        *colour = 32;
        // The finance table shares the quote table's index, and a market without one keeps the
        // dashes.
        if (!m->finance) break;
        const STKFINANCE& f = m->finance[info->index];
        if (item == 45) {
            // The divisor already includes the step to percent: a volume of 5,000,000 with
            // circulatingShares of 10,000 is 5,000,000 / 1,000,000 and prints 5.00%.
            if (f.circulatingShares > 0) std::snprintf(text, N, "%.2f%%", q->volume / (double(f.circulatingShares) * 100.0));
            break;
        }
        // The fallback here is the previous close, not the base price used elsewhere. A per-share
        // figure of zero or below shows dashes, so a loss gives no price-earnings ratio.
        const int32_t p = last ? last : ValidQuoteValue(q->prevClose);
        const double per = item == 43 ? double(f.earningsPerShare) : double(f.netAssets);
        if (p && per > 0) std::snprintf(text, N, "%.2f", double(p) / div / per);
        break;
    }
    case 46:
        // In a market of kind 1, average() would return the settlement, which item 1 already
        // shows. For codes starting with ZJS, in either case, the agent's average is taken
        // instead; other markets go through average().
        if (kind == 1 && strncasecmp(m->info.code, "ZJS", 3) == 0) {
            if (const CDataAgent* a = agent()) {
                const double result = double(a->GetAveragePrice(info->priceDivisor)) * factor;
                if (result != 0) {
                    std::snprintf(text, N, format, result);
                    *colour = PriceColorIndex(ClampToInt(std::round(result * div)), base);
                }
            }
        } else {
            average();
        }
        break;
    case 47: {
        *colour = 32;
        if (!bondFutures && !hasBond) break;
        const double y = yieldAt(double(priced) / div);
        // The yield is a fraction, so 0.031234 prints 3.1234. A result of 0 is treated as no yield
        // and leaves the dashes.
        if (y != 0) std::snprintf(text, N, "%.4f", y * 100.0);
        break;
    }
    case 48:
        *colour = 32;
        if (hasBond) std::snprintf(text, N, "%.2f", bond->accruedInterest * factor);
        break;
    case 49:
        *colour = 32;
        if (hasBond && priced) std::snprintf(text, N, format, double(priced) * factor / div + bond->accruedInterest);
        break;
    case 50: {
        *colour = 32;
        if (!bondFutures && !hasBond) break;
        const double y1 = yieldAt(double(priced) / div);
        const double y0 = yieldAt(double(base) / div);
        // A difference below 1e-6 is less than 0.01 basis points. Treating it as none keeps
        // rounding noise in the yield calculation from showing a sign or a rise or fall colour.
        if (std::fabs(y1 - y0) < 1e-6) {
            std::snprintf(text, N, "0.000");
            *colour = 19;
        } else {
            // One basis point is 0.0001, hence the 10000: yields of 0.0312 and 0.0310 give +2.000
            // at a factor of 1.
            std::snprintf(text, N, "%+.3f", (y1 - y0) * 10000.0 * factor);
            *colour = y1 > y0 ? 20 : 18;
        }
        break;
    }
    case 51: amount(q->amount); break;
    default: break;
    }
}

// K is the running y position: each row is drawn at K and then moves it down. The final K is
// returned so that DrawMsgPage can fit the page to its content; it is 0 when there is no quote.
// Drawing also records the click cells, so the mouse handlers depend on the last run of this
// method.
int32_t TDrawView::PaintQuotePage(HDC dc, int W)
{
    // An empty rectangle contains no point, so a row left out this time can't be hit through a
    // cell from an earlier layout.
    std::fill(std::begin(HitRects), std::end(HitRects), RECT{0, 0, 0, 0});
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* m = StockMarket(attr.stock);
    const STKREAL* q = QuoteOf(attr.stock, info);
    if (!info || !m || !q) return 0;
    const uint8_t kind = m->info.kind;

    const SIZE label = FontTextSize(dc, ViewFont04, "卖一");
    const int labelW = label.cx, labelH = label.cy;
    // The value column is ten digits wide, measured in the value font. Longer texts in the big
    // rows are dealt with where those rows are drawn.
    const int valueW = 10 * FontTextSize(dc, ViewFont05, "0").cx;
    const int numH = FontTextSize(dc, ViewFont05, "0").cy;
    const int bigH = FontTextSize(dc, ViewFontZoomed, "0").cy;
    const int B = 5;
    const int H = std::max(numH, labelH) + 4;
    const int H1 = std::max(bigH, labelH) + 4;
    int K = 0;
    auto separator = [&]() {
        HLine(dc, 0, W, K, ThemeColour(13));
        K += 1;
    };

    // Title.
    const char* alias = GetStockAlias(attr.stock);
    char code[32] = {};
    std::snprintf(code, sizeof code, "%s", alias && *alias ? alias : info->code);
    char title[96];
    // For these types the title is the code or alias alone; the others get the name with the code
    // in brackets.
    if (m->IsOptionType(info->type) || m->IsType211(info->type))
        std::snprintf(title, sizeof title, "%s", code);
    else
        std::snprintf(title, sizeof title, "%s(%s)", info->name, code);
    {
        HGDIOBJ old = SelectObject(dc, ViewFont03);
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, title, int(std::strlen(title)), &size);
        SetTextColor(dc, ThemeColour(23));
        SetBkMode(dc, TRANSPARENT);
        TextOutAntialiased(dc, (W - size.cx) / 2, 2, title, int(std::strlen(title)));
        SelectObject(dc, old);
        K = size.cy + 4;
    }
    separator();

    char text[16];
    int32_t colour = 19;
    auto labelAt = [&](int x, int top, int rowH, const char* s) {
        PutText(dc, ViewFont04, ThemeColour(30), x, top + (rowH - labelH) / 2, s, false);
    };
    // This overwrites the shared text and colour. For a right-aligned value x is the right edge,
    // and the returned box is that of the drawn text, not of the row.
    auto valueAt = [&](int item, HFONT font, int x, int top, int rowH, int fontH, bool right) {
        FormatInfoItem(text, &colour, item);
        return PutText(dc, font, ThemeColour(colour), x, top + (rowH - fontH) / 2, text, right);
    };

    // An index gets nine fixed rows, whatever item codes the view holds. The labels have four
    // characters, so the value column starts after two label widths. No click cells are set, so
    // index values can't be sent to the order panel.
    if (m->IsIndexType(info->type) && (kind == 0 || kind == 6)) {
        static const struct {
            const char* label;
            int item;
        } rows[9] = {{"最新指数", 0}, {"指数涨跌", 2}, {"涨跌幅度", 4}, {"昨日收盘", 3}, {"今日开盘", 5},
                     {"今日最高", 7}, {"今日最低", 9}, {"总成交量", 6}, {"总成交额", 10}};
        for (const auto& r : rows) {
            labelAt(B, K, H, r.label);
            valueAt(r.item, ViewFont05, 2 * B + 2 * labelW + valueW, K, H, numH, true);
            K += H;
        }
    } else {
        bool depth = false;
        if (kind == 0 || kind == 6) {
            depth = true;
        } else if (kind == 1 || kind == 5) {
            // The scan starts at level 2, because one level alone doesn't make a depth display. A
            // price or a volume on either side is enough. Kinds other than 0, 1, 5 and 6 keep
            // depth false.
            for (int i = 1; i < 5; ++i)
                if (q->bids[i].price || q->bids[i].volume || q->asks[i].price || q->asks[i].volume) depth = true;
        }
        // If levels 4 and 5 are empty on one side, they are hidden on both, so the bid and ask
        // blocks keep the same number of rows.
        const bool threeLevels = (!q->bids[3].price && !q->bids[3].volume && !q->bids[4].price && !q->bids[4].volume) ||
                                 (!q->asks[3].price && !q->asks[3].volume && !q->asks[4].price && !q->asks[4].volume);
        static const char* const buyLabels[5] = {"买一", "买二", "买三", "买四", "买五"};
        static const char* const sellLabels[5] = {"卖一", "卖二", "卖三", "卖四", "卖五"};

        // The codes are read as unsigned bytes. A zero byte ends the list, and a list that fills
        // the whole array needs no terminator because room limits the scan.
        const uint8_t* codes = reinterpret_cast<const uint8_t*>(attr.detailItems);
        const size_t room = sizeof attr.detailItems;
        size_t count = 0;
        while (count < room && codes[count]) ++count;
        // Ordinary items share a row in pairs. While half is true the left cell is drawn and K
        // still points at that row, waiting for the right one.
        bool first = true, half = false;
        int32_t previousGroup = 0;
        for (size_t i = 0; i < count; ++i) {
            const int code = codes[i];
            if (code < 1 || code > 52) continue;
            if (kind == 5 && (code == 37 || code == 38)) continue;
            const bool buyDepth = code >= 18 && code <= 21, sellDepth = code >= 28 && code <= 31;
            if (buyDepth || sellDepth) {
                const int level = buyDepth ? code - 16 : code - 26;  // 2-5
                if (!depth || (threeLevels && level > 3)) continue;
            }
            const int32_t group = InfoItemGroup(code);
            if (!first && group != previousGroup) {
                // A pending left cell must be closed before the line, or the separator would cross
                // it. Full-width rows have groups of their own, so this step also keeps them from
                // being drawn over a half-filled row.
                if (half) K += H;
                half = false;
                separator();
            }
            first = false;
            previousGroup = group;

            if (code == 17 || code == 27) {
                const bool buy = code == 17;
                labelAt(B, K, H1, buy ? (depth ? "买一" : "买入") : (depth ? "卖一" : "卖出"));
                FormatInfoItem(text, &colour, buy ? 16 : 26);
                const int width = FontTextSize(dc, ViewFontZoomed, text).cx;
                // A price too wide for its column pushes the right edge out. With labelW 28,
                // valueW 70 and B 5 the edge is 103; a price 80 wide needs 28 + 10 + 80 = 118, so
                // R becomes 118 and the volume starts at 123. When nothing moves, the volume
                // starts at W - R.
                int R = B + labelW + valueW;
                const bool moved = labelW + 2 * B + width > R;
                if (moved) R = labelW + 2 * B + width;
                const RECT box = PutText(dc, ViewFontZoomed, ThemeColour(colour), R, K + (H1 - bigH) / 2, text, true);
                HitRects[buy ? 5 : 4] = box;
                FormatInfoItem(text, &colour, buy ? 21 : 31);
                PutText(dc, ViewFontZoomed, ThemeColour(32), moved ? R + B : W - R, K + (H1 - bigH) / 2, text, false);
                K += H1;
            } else if (buyDepth || sellDepth) {
                // The level here is an offset into the arrays and labels: code 18 gives 1, the
                // second bid. It is one less than the level number used in the filter above.
                const int level = buyDepth ? code - 17 : code - 27;  // 1-4
                labelAt(B, K, H, buyDepth ? buyLabels[level] : sellLabels[level]);
                const int V = B + labelW + valueW;
                const RECT box = valueAt((buyDepth ? 16 : 26) + level, ViewFont05, V, K, H, numH, true);
                // Asks fill the cells downwards and bids upwards: code 31 (ask 5) goes to cell 0
                // and code 21 (bid 5) to cell 9. GrabPriceFromInfo reverses this mapping, so the
                // two must change together.
                HitRects[buyDepth ? 5 + level : 4 - level] = box;
                FormatInfoItem(text, &colour, (buyDepth ? 21 : 31) + level);
                PutText(dc, ViewFont05, ThemeColour(32), W - V, K + (H - numH) / 2, text, false);
                K += H;
            } else if (code == 39 || code == 40) {
                labelAt(B, K, H, InfoItemLabel(code - 1));
                valueAt(code - 1, ViewFont05, B + labelW + valueW, K, H, numH, true);
                valueAt(code + 1, ViewFont05, W - B, K, H, numH, true);
                K += H;
            } else {
                const int item = code - 1;
                int right;
                if (!half) {
                    labelAt(B, K, H, InfoItemLabel(item));
                    right = B + labelW + valueW;
                } else {
                    labelAt(W - B - labelW - valueW, K, H, InfoItemLabel(item));
                    right = W - B;
                }
                FormatInfoItem(text, &colour, item);
                const int width = FontTextSize(dc, ViewFont05, text).cx;
                PutText(dc, ViewFont05, ThemeColour(colour), right, K + (H - numH) / 2, text, true);
                // Only prices that can be handed to an order get a cell. The numbers 10-16 are
                // decoded again by the switch in GrabPriceFromInfo, so a new cell needs an entry
                // in both places.
                int hit = -1;
                switch (code) {
                case 4: hit = 10; break;
                case 6: hit = 12; break;
                case 8: hit = 13; break;
                case 10: hit = 11; break;
                case 37: hit = 14; break;
                case 38: hit = 15; break;
                case 43: hit = 16; break;
                default: break;
                }
                // The cell is as wide as the printed text but as high as the row, so the hover
                // underline spans just the digits.
                if (hit >= 0) HitRects[hit] = RECT{right - width, K, right, K + H};
                // The last code closes its row even when the right cell stays empty.
                if (half || i + 1 == count) {
                    K += H;
                    half = false;
                } else {
                    half = true;
                }
            }
        }
        // This closes a row whose left cell was drawn when the codes after it were all skipped, so
        // the test for the last code was never reached.
        if (half) K += H;
        if (hover.drawn) HLine(dc, hover.x1, hover.x2, hover.y1, ThemeColour(32));
    }
    separator();

    // The row appears only when LoadInstrumentSettings found a unit text. Without it cell 17 stays
    // empty and the currency can't be switched.
    if (kind == 4 && UnitText[0]) {
        RECT row{0, K, W, K + H};
        HBRUSH brush = CreateSolidBrush(ThemeColour(63));
        FillRect(dc, &row, brush);
        DeleteObject(brush);
        labelAt(B, K, H, "单位");
        const RECT unit = PutText(dc, ViewFont04, ThemeColour(30), W - B, K + (H - labelH) / 2, UnitText, true);
        const RECT other =
            PutText(dc, ViewFont04, ThemeColour(30), B + labelW + valueW, K + (H - labelH) / 2, ConvertedUnitText, true);
        // The tick sits 14 pixels left of the unit in force. The offsets in tops shape it: seven
        // columns, each three pixels high, go down by two and then up by four.
        const int x0 = (ShowConverted ? other.left : unit.left) - 14;
        const int y0 = H / 2 + K - 1;
        static const int tops[7] = {0, 1, 2, 1, 0, -1, -2};
        for (int c = 0; c < 7; ++c)
            for (int d = 0; d < 3; ++d) SetPixel(dc, x0 + c, y0 + tops[c] + d, ThemeColour(23));
        HitRects[17] = RECT{B, K, W - B, K + H};
        K += H;
        separator();
    }
    return K;
}

void TDrawView::DrawMsgPage()
{
    const int tab = TabChooser->TabIndex;
    if (tab >= 0 && tab < TabChooser->Tabs->Count) {
        const AnsiString caption = TabChooser->Tabs->Get(tab);
        // On this tab the method leaves before clearing the cells or painting, so the cells of the
        // last layout stay as they were.
        if (std::strncmp(caption.c_str(), "价", 2) == 0) return;
        if (std::strncmp(caption.c_str(), "资", 2) == 0) PaintBox1->Invalidate();
    }
    std::fill(std::begin(HitRects), std::end(HitRects), RECT{0, 0, 0, 0});
    TCanvas* canvas = MsgPage->Canvas;
    // The target can stay null. The layout is then still run on a memory DC, because its height
    // and click cells are needed without a visible page.
    HDC target = nullptr;
    if (canvas) target = canvas->Handle;
    const int W = MsgPage->Width;
    // An empty layout returns height 0, so the page can be 0 high; the bitmap needs at least one
    // pixel.
    const int height = std::max(int(MsgPage->Height), 1);
    int32_t K = MsgPageHeight;
    if (!GetStockInfo(attr.stock)) {
        if (target) {
            RECT r{0, 0, W, MsgPage->Height};
            HBRUSH back = CreateSolidBrush(ThemeColour(0));
            FillRect(target, &r, back);
            DeleteObject(back);
        }
        return;
    }
    if (target) {
        // The page is composed off screen and copied in one step, which avoids flicker between the
        // background fill and the text. The bitmap must be deselected before it is deleted.
        HDC memory = CreateCompatibleDC(target);
        HBITMAP bitmap = CreateCompatibleBitmap(target, std::max(W, 1), height);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        RECT all{0, 0, W, height};
        HBRUSH back = CreateSolidBrush(ThemeColour(0));
        FillRect(memory, &all, back);
        DeleteObject(back);
        K = PaintQuotePage(memory, W);
        BitBlt(target, 0, 0, W, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    } else {
        HDC memory = CreateCompatibleDC(nullptr);
        K = PaintQuotePage(memory, W);
        DeleteDC(memory);
    }
    MsgPageHeight = K;
    // The height is set only when it changed, so a settled page doesn't trigger another resize on
    // each paint. Panel1Resize then lets the rest of the panel follow the new height.
    if (MsgPage->Height != K) {
        MsgPage->Height = K;
        Panel1Resize(nullptr);
    }
}

void TDrawView::MsgPagePaint(TObject*)
{
    if (Panel1->Visible) DrawMsgPage();
}

void TDrawView::MsgPageMouseMove(TObject*, TShiftState, int x, int y)
{
    // HandleAllocated is asked first because reading Handle would create the window if it didn't
    // exist yet.
    HDC dc = Panel1->HandleAllocated() ? ::GetDC(Panel1->Handle) : nullptr;
    const bool wasDrawn = hover.drawn;
    // The old line is erased by drawing over it in the page's background colour, which spares a
    // repaint of the page on each mouse move.
    if (hover.drawn && dc) HLine(dc, hover.x1, hover.x2, hover.y1, ThemeColour(0));
    const HoverLine old = hover;
    hover = HoverLine{};
    bool drawnNow = false;
    for (int i = 0; i < 18; ++i) {
        const RECT& r = HitRects[i];
        if (!(r.left <= x && x < r.right && r.top <= y && y < r.bottom)) continue;
        ::SetCursor(HandCursor);
        // Cell 17 is the unit row: it gets the hand cursor but no underline, as it holds no price.
        if (i < 17) {
            if (dc) HLine(dc, r.left, r.right, r.bottom - 1, ThemeColour(32));
            hover = HoverLine{r.left, r.bottom - 1, r.right, r.bottom - 1, true};
            drawnNow = true;
        }
        break;
    }
    if (!drawnNow && wasDrawn && dc) HLine(dc, old.x1, old.x2, old.y1, ThemeColour(0));
    if (dc) ::ReleaseDC(Panel1->Handle, dc);
    if (HandleAllocated()) PostMessageA(Handle, WM_NCMOUSEMOVE, 0, 0);
}

void TDrawView::MsgPageMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    // GrabPriceFromInfo gives up unless this view is the container's current one, so activation
    // has to come before it.
    Activate();
    if (button == mbRight) {
        const TPoint screen = MsgPage->ClientToScreen(TPoint(x, y));
        ShowContextMenu(screen.x, screen.y);
        return;
    }
    if (button != mbLeft) return;
    // In mode 1 a single click takes the price and a double click places the order; in mode 0 the
    // double click takes the price and single clicks leave it alone.
    if (GrapPriceMode == 1) GrabPriceFromInfo();
    const RECT& unit = HitRects[17];
    if (unit.right > unit.left && PointInRect(x, y, unit.left, unit.top, unit.right, unit.bottom)) {
        // The flag flips at once, and the chart is refreshed through a posted message, which is
        // handled after this click handler has returned.
        ShowConverted = ShowConverted ? 0 : 1;
        if (ViewHost* host = GetViewHost())
            if (HWND main = host->MainWindowHandle()) PostMessageA(main, UM_INIT_CURRENT_CHART, 0, 0);
    }
}

void TDrawView::MsgPageDblClick(TObject*)
{
    if (GrapPriceMode == 0)
        GrabPriceFromInfo();
    else if (GrapPriceMode == 1 && GetViewHost())
        GetViewHost()->PlaceOrderFromChart();
}

// A double click event brings no coordinates, so the cursor position is read here. The cell comes
// from the last paint, but the price comes from the quote as it stands now, so it can be newer
// than the number on screen.
void TDrawView::GrabPriceFromInfo()
{
    if (!container || container->current != this) return;
    const STKINFO* info = GetStockInfo(attr.stock);
    const STKREAL* q = QuoteOf(attr.stock, info);
    // Drawing treats a divisor of 0 as 1, but here nothing is sent, since the result would become
    // an order price.
    if (!q || !info->priceDivisor) return;
    // The mouse in the side panel's coordinates (the page sits at its top,
    // so they are the page's too).
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const TPoint at = Panel1->ScreenToClient(TPoint(cursor.x, cursor.y));
    const int x = at.x, y = at.y;
    int found = -1;
    // The loop stops before cell 17, because the unit row isn't a price.
    for (int i = 0; i < 17 && found < 0; ++i) {
        const RECT& r = HitRects[i];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) found = i;
    }
    if (found < 0) return;
    int32_t raw;
    // Cell 4 gives asks[0], the best ask, and cell 0 gives asks[4]; cell 5 gives bids[0] and cell
    // 7 gives bids[2].
    if (found <= 4)
        raw = q->asks[4 - found].price;
    else if (found <= 9)
        raw = q->bids[found - 5].price;
    else {
        switch (found) {
        case 10: raw = q->prevSettle; break;
        case 11: raw = q->low; break;
        case 12: raw = q->open; break;
        case 13: raw = q->high; break;
        case 14: raw = Limit(q, 0); break;
        case 15: raw = Limit(q, 4); break;
        default: raw = q->prevClose; break;
        }
    }
    // CurrencyFactor isn't applied, so the order panel receives the price in the instrument's own
    // currency even while the page shows converted ones.
    if (ViewHost* host = GetViewHost())
        host->SetOrderFromChart(attr.stock, double(ValidQuoteValue(raw)) / double(info->priceDivisor), 0);
}

bool TDrawView::QuotePriceCellCentre(bool bid, POINT* screen)
{
    if (!screen || !Panel1->Visible || !MsgPage->Visible) return false;
    // Cells 0-4 are ask 5 down to ask 1, cells 5-9 bid 1 to bid 5.
    const RECT& r = HitRects[bid ? 5 : 4];
    // The cell is empty when the last layout drew no such row, as for an index. The caller's point
    // is then left unchanged.
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // The same frame GrabPriceFromInfo reads the click in.
    const TPoint p = Panel1->ClientToScreen(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    *screen = POINT{p.x, p.y};
    return true;
}

// The unit fields are reset before anything is read, so an instrument without settings doesn't
// keep the factor or unit texts of the one shown before it.
void TDrawView::LoadInstrumentSettings()
{
    LoadPositionMarks();
    CurrencyFactor = 1.0;
    UnitText[0] = 0;
    ConvertedUnitText[0] = 0;
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    // Prices of an instrument that has no unit row to switch them back are
    // never shown converted.
    if (!m || m->info.kind != 4) ShowConverted = 0;
    if (m && info && m->info.kind == 4) {
        char value[128] = {};
        // The entry holds up to five fields split by bars: factor, unit, converted unit, decimals
        // and the key of a rate in the second file. For example, "10|A|B|2|K" with a rate of 7
        // gives a factor of 70 and two decimals.
        GetPrivateProfileStringA("PARAM", info->code, "", value, sizeof value, "..\\cfg\\forfur.ini");
        if (value[0]) {
            char fields[5][32] = {};
            const char* p = value;
            // The loop ends at the first field without a bar after it; the fields not reached stay
            // empty because the array is zeroed.
            for (int f = 0; f < 5 && p; ++f) {
                const char* bar = std::strchr(p, '|');
                const size_t length = bar ? size_t(bar - p) : std::strlen(p);
                // The precision of 31 leaves one byte for the terminator in a 32-byte field, so
                // longer fields are cut.
                std::snprintf(fields[f], sizeof fields[f], "%.*s", int(std::min<size_t>(length, 31)), p);
                TrimInPlace(fields[f]);
                p = bar ? bar + 1 : nullptr;
            }
            CurrencyFactor = std::atof(fields[0]);
            std::snprintf(UnitText, sizeof UnitText, "%s", fields[1]);
            std::snprintf(ConvertedUnitText, sizeof ConvertedUnitText, "%s", fields[2]);
            // The settings file names the decimals; a price format takes 0-9.
            ConvertedDecimals = std::clamp(std::atoi(fields[3]), 0, 9);
            char rate[64] = {};
            // When no rate is stored the default of 1 leaves the factor from the first field
            // unchanged.
            GetPrivateProfileStringA("FOREX", fields[4], "1", rate, sizeof rate, "..\\cfg\\forex.ini");
            CurrencyFactor *= std::atof(rate);
        }
    }
    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The two settings collapse into one number: switching BVEnabled off has the same effect as a
    // threshold of 0.
    BigVolThreshold = settings->GetInt(3, "UI", "BVEnabled", 0) != 0 ? settings->GetInt(3, "UI", "BigVol", 0) : 0;
}
