// The information page of a chart's side panel for bonds, bond futures and
// options: label/value rows of the instrument's static data and measures.
#include "draw_view.h"
#include "foundation/display_settings.h"
#include "foundation/packed_time_steps.h"
#include "foundation/string_helpers.h"
#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "option_measures.h"
#include "view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Splits a decimal date, so 20250314 becomes 2025-03-14. A zero date writes nothing, which leaves
// the caller's buffer as it was; callers empty it first.
void Date(char* out, size_t size, uint32_t ymd)
{
    if (ymd) std::snprintf(out, size, "%04u-%02u-%02u", ymd / 10000, ymd / 100 % 100, ymd % 100);
}

}  // namespace

int TDrawView::DrawDataRow(HDC dc, int w, int y, const char* label, const char* value, SIZE size, bool figureFont)
{
    const int c4 = FontTextSize(dc, ViewFont04, "测").cy;
    const int c5 = FontTextSize(dc, ViewFont05, "0").cy;
    // Offsets the text by the height difference of the two fonts plus a gap of 4, so rows keep the
    // same pitch whichever font draws the value. With heights 12 and 16 and y = 0, the top is 16 -
    // 12 + 4 = 8.
    const int top = y + std::max(c4, c5) - c4 + 4;
    const int bottom = top + size.cy;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ThemeColour(30));
    HGDIOBJ old = SelectObject(dc, ViewFont04);
    RECT left{3, top, w / 2 - 3, bottom};
    DrawTextA(dc, label, -1, &left, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    // An empty value still leaves its label and its full row height, so the rows below do not
    // move.
    if (value && value[0]) {
        SelectObject(dc, figureFont ? ViewFont05 : ViewFont04);
        // The value area overlaps the label area to make room for long values: at a width of 300
        // labels end at 147 and values may begin at 103. Long text on both sides can therefore
        // meet.
        RECT right{w / 3 + 3, top, w - 3, bottom};
        DrawTextA(dc, value, -1, &right, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    // The bottom edge is the y of the next row; callers chain rows by passing it back in.
    return bottom;
}

void TDrawView::DrawBondData(HDC dc, int w)
{
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    const BONDENTRY* bond = GetStockBond(attr.stock);
    // Without a filled bond entry no rows are drawn and the page stays blank.
    if (!m || !info || !m->reals || !bond || !bond->info.code[0]) return;
    const STKREAL& q = m->reals[info->index];
    const bool futures = m->TypeKind(info->type) == 102;
    const double factor = ShowConverted ? CurrencyFactor : 1.0;
    const SIZE size = FontTextSize(dc, ViewFont04, "测");
    int32_t raw = ValidQuoteValue(q.last);
    // Falls back to the base price until there is a last price. If both are missing, duration and
    // convexity stay 0 and their rows show no value.
    if (!raw) raw = ValidQuoteValue(GetBasePrice(info));
    double duration = 0, convexity = 0;
    if (raw && info->priceDivisor)
        CalcBondDurationConvexity(bond, double(raw) / double(info->priceDivisor), futures, &duration, &convexity);

    int y = 0;
    char v[64];
    // Draws whatever v holds at that moment and moves y on. The buffer has to be emptied before
    // each row, because a formatter that skips its value would otherwise leave the previous row's
    // text in place.
    auto row = [&](const char* label, bool figure) { y = DrawDataRow(dc, w, y, label, v, size, figure); };
    auto amount = [&](double x) {
        // A value of zero or less is not written, so the row keeps its empty text.
        if (x > 0) std::snprintf(v, sizeof v, "%.2f", x * factor);
    };
    v[0] = 0;
    if (duration > 0) std::snprintf(v, sizeof v, "%.2f", duration);
    row("修正久期", true);
    v[0] = 0;
    if (convexity > 0) std::snprintf(v, sizeof v, "%.2f", convexity);
    row("凸性", true);
    v[0] = 0;
    Date(v, sizeof v, bond->info.issueDate);
    row("发行日", true);
    v[0] = 0;
    Date(v, sizeof v, bond->info.valueDate);
    row("起息日", true);
    v[0] = 0;
    Date(v, sizeof v, bond->info.maturityDate);
    row("到期日", true);
    v[0] = 0;
    if (bond->info.term > 0) std::snprintf(v, sizeof v, "%.0f年", double(bond->info.term));
    row("期限", false);
    v[0] = 0;
    amount(bond->info.issuePrice);
    row("发行价", true);
    v[0] = 0;
    amount(bond->info.faceValue);
    row("面额", true);
    v[0] = 0;
    amount(bond->info.couponRate);
    row("票面利率", true);
    v[0] = 0;
    switch (bond->info.interestKind) {
    case 0: std::snprintf(v, sizeof v, "贴现"); break;
    case 1: std::snprintf(v, sizeof v, "到期还本付息"); break;
    case 2: std::snprintf(v, sizeof v, "每年付息 %i 次", int(bond->info.paymentsPerYear)); break;
    default: break;
    }
    row("付息方式", false);
    v[0] = 0;
    amount(bond->accruedInterest);
    row("利息", true);
    v[0] = 0;
    // Zero days is still printed; a negative count leaves the row empty.
    if (bond->daysToMaturity >= 0) std::snprintf(v, sizeof v, "%d", bond->daysToMaturity);
    row("到期天数", true);
    // Conversion factors are listed for bonds only, so futures end here.
    if (futures) return;
    const BONDVALUE* value = GetStockBondValue(attr.stock);
    for (int slot = 0; slot < 4; ++slot) {
        v[0] = 0;
        if (value && value->conversionFactor[slot] > 0)
            std::snprintf(v, sizeof v, "%f", double(value->conversionFactor[slot]) * 1e-6);
        char label[32];
        // Slots 0 to 3 give the labels TF03, TF06, TF09 and TF12. Factors are stored times 10^6,
        // so 1020000 prints as 1.020000.
        std::snprintf(label, sizeof label, "TF%02d转换因子", 3 * (slot + 1));
        row(label, true);
    }
}

void TDrawView::DrawOptionData(HDC dc, int w)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    OptionTerms t;
    if (!info || !GetOptionTerms(attr.stock, &t)) return;
    const double factor = ShowConverted ? CurrencyFactor : 1.0;
    const SIZE size = FontTextSize(dc, ViewFont04, "测");
    int y = 0;
    char v[64];
    auto row = [&](const char* label, bool figure) { y = DrawDataRow(dc, w, y, label, v, size, figure); };
    // Unlike the descriptive rows, which stay empty, an unknown measure prints "-". The format
    // must take exactly one double.
    auto shown = [&](const char* label, bool known, double x, const char* format) {
        if (known)
            std::snprintf(v, sizeof v, format, x);
        else
            std::snprintf(v, sizeof v, "-");
        row(label, true);
    };
    // Takes a plain function pointer, so each measure is one that answers true and fills x, or
    // false for unknown.
    auto measure = [&](const char* label, bool (*get)(const STKPTR&, double*), const char* format) {
        double x = 0;
        const bool known = get(attr.stock, &x);
        shown(label, known, x, format);
    };
    // Greeks come through the installed lookup, so without one these rows show "-".
    auto greek = [&](const char* label, OptionGreek which, const char* format) {
        double x = 0;
        const bool known = OptionGreekOf(attr.stock, which, &x);
        shown(label, known, x, format);
    };

    v[0] = 0;
    if (t.kind == 110) std::snprintf(v, sizeof v, "期货期权");
    if (t.kind == 111) std::snprintf(v, sizeof v, "股票期权");
    if (t.kind == 112) std::snprintf(v, sizeof v, "股指期权");
    row("类型", false);
    v[0] = 0;
    if (t.style == 0) std::snprintf(v, sizeof v, "欧式");
    if (t.style == 1) std::snprintf(v, sizeof v, "美式");
    if (t.style == 2) std::snprintf(v, sizeof v, "百慕大式");
    row("行权方式", false);
    v[0] = 0;
    // The sign carries the option type: negative is a call, positive a put, and 0 leaves the row
    // empty.
    if (t.sign < 0) std::snprintf(v, sizeof v, "认购");
    if (t.sign > 0) std::snprintf(v, sizeof v, "认沽");
    row("期权种类", false);
    v[0] = 0;
    // The strike is a raw price: 2800 with a divisor of 1000 and a currency factor of 1 prints as
    // 2.80.
    if (t.strike >= 1 && info->priceDivisor)
        std::snprintf(v, sizeof v, "%.2f", double(t.strike) * factor / double(info->priceDivisor));
    row("行权价格", true);
    PACKTIME expiry = t.expiry;
    // Checked once for the two rows below; an unset or invalid expiry leaves both the date and the
    // remaining days empty.
    const bool valid = expiry && PackedTimeIsValid(&expiry);
    v[0] = 0;
    if (valid) Date(v, sizeof v, PackTimeToYmd(expiry));
    row("到期日", true);
    v[0] = 0;
    if (valid) {
        const int32_t days = DaysBetweenPackedYmd(BondToday(), expiry);
        // The expiry day itself shows 0, and an expired option shows nothing.
        if (days >= 0) std::snprintf(v, sizeof v, "%d", days);
    }
    row("剩余天数", true);
    measure("内在价值", OptionIntrinsicValue, "%.2f");
    measure("时间价值", OptionTimeValue, "%.2f");
    measure("溢价率", OptionPremiumRate, "%.2f");
    measure("杠杆比率", OptionLeverage, "%.2f");
    // An integer, so it is formatted here instead of through shown, whose formats expect a double.
    int32_t ratio = 0;
    if (OptionExerciseRatio(attr.stock, &ratio))
        std::snprintf(v, sizeof v, "%d", ratio);
    else
        std::snprintf(v, sizeof v, "-");
    row("行权比例", true);
    measure("历史波动率", OptionHistoricalVolatility, "%.2f");
    measure("Delta", OptionDelta, "%.2f");
    // Gamma gets eight decimals because small values would round to 0.00 with two.
    greek("Gamma", OptionGreek::Gamma, "%.8f");
    greek("Rho", OptionGreek::Rho, "%.2f");
    greek("Theta", OptionGreek::Theta, "%.2f");
    greek("Vega", OptionGreek::Vega, "%.2f");
}

void TDrawView::PaintDataPage(HDC dc, int width, int height)
{
    RECT all{0, 0, width, height};
    HBRUSH back = CreateSolidBrush(ThemeColour(0));
    // Filled before the instrument is looked up, so an unknown one still clears what the page
    // showed before.
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!m || !info) return;
    // The bond test comes first; a type that is neither bond nor option leaves just the
    // background.
    if (m->IsBondType(info->type))
        DrawBondData(dc, width);
    else if (m->IsOptionType(info->type))
        DrawOptionData(dc, width);
}

void TDrawView::PaintBox1Paint(TObject*)
{
    if (!PaintBox1->Visible) return;
    HDC target = PaintBox1->Canvas->Handle;
    if (!target) return;
    // At least one pixel each way, so the bitmap has a usable size even when the box is collapsed.
    const int w = std::max(int(PaintBox1->Width), 1), h = std::max(int(PaintBox1->Height), 1);
    // The page is composed off screen and copied in one step, which avoids flicker between the
    // background fill and the text.
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PaintDataPage(memory, w, h);
    BitBlt(target, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    // The bitmap has to be selected out before it is deleted, since GDI does not delete one that
    // is still selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
