/*
 * Loads bond terms and bond values from two files of fixed-size records into arrays held by each
 * market, and works out coupon dates, accrued interest and a price for the bonds. LoadBondFiles
 * reads the futures codes first, because LoadBondsInfo ends by building a notional bond for each
 * of them. A record is checked, matched to an instrument by market key and code, and copied into
 * that instrument's entry; UpdateBondDerived then fills the computed fields. Coupon dates come
 * from stepping months on from the value date, and day counts use a 365-day year.
 */
#include "bond_info.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "platform/system/clock.h"
#include "stkptr.h"
#include "stock_lookup.h"
#include "foundation/packed_time_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const BondsInfoFilePath = "..\\cfg\\BondsInfo.dat";
const char* const BondValueFilePath = "..\\cfg\\BondValue.dat";

namespace {
constexpr double K = 1.0 / 365.0;
constexpr uint8_t kSettingIni = 4;  // "Setting.ini" in the settings store
constexpr int kCodeSize = 21;
const char* const kSlotKeys[BOND_FUTURES_SLOTS] = {"TF03", "TF06", "TF09", "TF12"};
const char* const kSlotDefaults[BOND_FUTURES_SLOTS] = {"040203", "040206", "040209", "040212"};
char g_slots[BOND_FUTURES_SLOTS][kCodeSize];

// Days of the months before a month, in a common year.
constexpr int32_t kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kCommonLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days from a to b in years of 365 days, or -1 for a bad date or b before a. 29 February counts as
// the 28th, so 2024-02-28 to 2024-03-01 is 59 - 31 + (1 - 28) = 1.
int32_t CountDays(int32_t ya, int32_t ma, int32_t da, int32_t yb, int32_t mb, int32_t db)
{
    if (ma < 1 || ma > 12 || mb < 1 || mb > 12) return -1;
    if (yb < ya || (yb == ya && (mb < ma || (mb == ma && db < da)))) return -1;
    if (ma == 2 && da == 29) da = 28;
    if (mb == 2 && db == 29) db = 28;
    if (da < 1 || da > kCommonLength[ma - 1] || db < 1 || db > kCommonLength[mb - 1]) return -1;
    return 365 * (yb - ya) + kMonthStart[mb - 1] - kMonthStart[ma - 1] + (db - da);
}

uint32_t Clamp0(int32_t days) { return days > 0 ? uint32_t(days) : 0; }

// 2 payments give 6 months, and 0 counts as one a year. More than 12 would divide to 0, so the
// result is raised to 1 to keep the stepping loops moving.
int32_t StepMonths(uint8_t perYear)
{
    int32_t months = perYear ? 12 / perYear : 12;
    return months ? months : 1;
}

PACKTIME AddMonths(PACKTIME t, int32_t months)
{
    for (int32_t i = 0; i < months; ++i) PackedDateAddMonth(&t);
    return t;
}

// A day lowered by the month steps gets the schedule's day back, as far as
// the month allows.
PACKTIME RaiseDay(PACKTIME t, uint32_t day)
{
    if (PackTimeDay(t) >= day) return t;
    // The day sits in the five bits from bit 11. Those are replaced by the wanted day, then
    // lowered until the date exists: day 31 in June tries 31 and settles on 30.
    PACKTIME r = (t & ~PACKTIME(0x1F << 11)) | (PACKTIME(day & 0x1F) << 11);
    while (!PackedTimeIsValid(&r) && PackTimeDay(r) > 1) r -= PACKTIME(1) << 11;
    return PackedTimeIsValid(&r) ? r : t;
}

bool CodeTerminated(const char* code) { return std::memchr(code, 0, kCodeSize) != nullptr; }

// Records come raw from a file. The code needs its zero within 21 bytes before string functions
// may read it, and a NaN or infinity would spread into the derived figures.
bool InfoRecordSound(const BONDINFO& r)
{
    return CodeTerminated(r.code) && std::isfinite(r.term) && std::isfinite(r.issuePrice) &&
           std::isfinite(r.faceValue) && std::isfinite(r.couponRate);
}

bool ValueRecordSound(const BONDVALUE& r)
{
    return CodeTerminated(r.code) && std::isfinite(r.values[0]) && std::isfinite(r.values[1]) &&
           std::isfinite(r.values[2]);
}

// The instrument a record names: its market by key, the code ignoring case.
TMarketData* FindRecordMarket(uint16_t key, const char* code, int32_t& index)
{
    index = -1;
    TMarketData* market = FindMarketByKey(int16_t(key));
    if (!market) return nullptr;
    index = market->FindStockIndexByCode(code);
    return index >= 0 ? market : nullptr;
}
}  // namespace

// The index is checked against the capacity of the array, not the number of instruments. The
// pointer leads into the market's own storage, so writing through it changes the stored entry.
BONDENTRY* GetBondEntry(TMarketData* market, uint32_t stockIndex)
{
    if (!market || !market->bonds || stockIndex >= market->capacity) return nullptr;
    return reinterpret_cast<BONDENTRY*>(market->bonds + size_t(stockIndex) * BOND_RECORD_SIZE);
}

BONDVALUE* GetBondValue(TMarketData* market, uint32_t stockIndex)
{
    if (!market || !market->bondValues || stockIndex >= market->capacity) return nullptr;
    return reinterpret_cast<BONDVALUE*>(market->bondValues + size_t(stockIndex) * BOND_VALUE_RECORD_SIZE);
}

BONDENTRY* GetStockBond(const STKPTR& stock)
{
    return stock.IsValid() ? GetBondEntry(MarketTable[stock.market], stock.index) : nullptr;
}

BONDVALUE* GetStockBondValue(const STKPTR& stock)
{
    return stock.IsValid() ? GetBondValue(MarketTable[stock.market], stock.index) : nullptr;
}

void LoadBondFuturesCodes()
{
    for (int i = 0; i < BOND_FUTURES_SLOTS; ++i) {
        AnsiString text = ConfigureMgr::Instance()->GetString(kSettingIni, "Flexibility", kSlotKeys[i], kSlotDefaults[i]);
        // Cleared first, so a shorter code leaves no tail of an old one and a cut one still ends
        // in a zero.
        std::memset(g_slots[i], 0, kCodeSize);
        std::memcpy(g_slots[i], text.data(), std::min<size_t>(text.size(), kCodeSize - 1));
    }
}

const char* GetBondFuturesCode(int slot) { return slot >= 0 && slot < BOND_FUTURES_SLOTS ? g_slots[slot] : ""; }

PACKTIME BondToday()
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return MakePackTime(st.wYear, st.wMonth, st.wDay);
}

uint32_t PackTimeToYmd(PACKTIME t) { return PackTimeYear(t) * 10000 + PackTimeMonth(t) * 100 + PackTimeDay(t); }

// Checks upper bounds only: 0 comes back for a year, month or day that is too large, but 31
// February passes, so GetPrevCouponDate validates the result.
PACKTIME YmdToPackTime(uint32_t ymd)
{
    uint32_t y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
    if (y > 4095 || m > 12 || d > 31) return 0;
    return MakePackTime(y, m, d);
}

// Gives 0 unless a is before b. Unlike CountDays it leaves 29 February as it is, which makes it
// day 60, the same as 1 March, so those two lie 0 days apart.
int32_t DaysBetweenPackedDates(PACKTIME a, PACKTIME b)
{
    if (a >= b) return 0;
    uint32_t ma = PackTimeMonth(a), mb = PackTimeMonth(b);
    if (ma < 1 || ma > 12 || mb < 1 || mb > 12) return 0;
    auto n = [](PACKTIME t, uint32_t m) {
        return 365 * int32_t(PackTimeYear(t)) + kMonthStart[m - 1] + int32_t(PackTimeDay(t));
    };
    return n(b, mb) - n(a, ma);
}

// Gives 0 when a is not before b, but -1 for an impossible date, which callers turn into 0 with
// Clamp0 where they need a count.
int32_t DaysBetweenYmd(uint32_t a, uint32_t b)
{
    if (a >= b) return 0;
    return CountDays(int32_t(a / 10000), int32_t(a / 100 % 100), int32_t(a % 100), int32_t(b / 10000),
                     int32_t(b / 100 % 100), int32_t(b % 100));
}

int32_t DaysBetweenPackedYmd(PACKTIME a, PACKTIME b)
{
    return CountDays(int32_t(PackTimeYear(a)), int32_t(PackTimeMonth(a)), int32_t(PackTimeDay(a)),
                     int32_t(PackTimeYear(b)), int32_t(PackTimeMonth(b)), int32_t(PackTimeDay(b)));
}

// Finds the last schedule date before asOf, as YYYYMMDD with dateFlag, else as the days since it.
// A coupon day still belongs to the period it ends: with value date 20200315, two payments a year
// and asOf 20210315 the result is 20200915. Before the value date it is 0.
uint32_t GetPrevCouponDate(const BONDENTRY* entry, PACKTIME asOf, bool dateFlag)
{
    if (!entry || !entry->info.code[0]) return 0;
    const BONDINFO& b = entry->info;
    if (b.paymentsPerYear == 0) {
        if (dateFlag) return b.valueDate;
        return Clamp0(DaysBetweenPackedDates(YmdToPackTime(b.valueDate), asOf));
    }
    PACKTIME value = YmdToPackTime(b.valueDate);
    if (!PackedTimeIsValid(&value)) return 0;
    PACKTIME day = PackTimeDate(asOf);
    if (day < value) return 0;
    int32_t months = StepMonths(b.paymentsPerYear);
    PACKTIME prev = value;
    for (PACKTIME s = value; s < day;) {
        prev = s;
        PACKTIME next = AddMonths(s, months);
        if (next <= s) break;  // the end of the packed years
        s = next;
    }
    // Done after the loop, so that a day lost in a short month does not stay lost for the later
    // dates.
    prev = RaiseDay(prev, PackTimeDay(value));
    if (dateFlag) return PackTimeToYmd(prev);
    return Clamp0(DaysBetweenYmd(PackTimeToYmd(prev), PackTimeToYmd(day)));
}

// Goes one period on from prevCoupon, which should come from GetPrevCouponDate. The result may lie
// past maturity; UpdateBondDerived checks that.
uint32_t GetNextCouponDate(uint32_t prevCoupon, const BONDENTRY* entry, PACKTIME asOf, bool dateFlag)
{
    if (!entry || !entry->info.code[0]) return 0;
    const BONDINFO& b = entry->info;
    if (b.paymentsPerYear == 0) {
        if (dateFlag) return b.maturityDate;
        return Clamp0(DaysBetweenPackedDates(asOf, YmdToPackTime(b.maturityDate)));
    }
    PACKTIME prev = YmdToPackTime(prevCoupon);
    PACKTIME next = RaiseDay(AddMonths(prev, StepMonths(b.paymentsPerYear)), PackTimeDay(prev));
    if (dateFlag) return PackTimeToYmd(next);
    return Clamp0(DaysBetweenYmd(PackTimeToYmd(PackTimeDate(asOf)), PackTimeToYmd(next)));
}

// Counts the steps until maturity is reached; a last step beyond it is taken off again, but one is
// kept. From 20240315 with yearly payments, maturity 20260315 gives 2 and 20260101 gives 1.
uint32_t CountCouponPeriods(uint32_t prevCoupon, const BONDENTRY* entry)
{
    if (!entry) return 0;
    int32_t months = StepMonths(entry->info.paymentsPerYear);
    uint32_t maturity = entry->info.maturityDate;
    PACKTIME s = YmdToPackTime(prevCoupon);
    uint32_t n = 0;
    while (PackTimeToYmd(s) < maturity) {
        PACKTIME next = AddMonths(s, months);
        if (next <= s) break;  // not a date, or the end of the packed years
        s = next;
        ++n;
    }
    if (n > 1 && PackTimeToYmd(s) > maturity) --n;
    return n;
}

// Adds up discounted payments, with time in years and compounding perYear times a year. Face 100,
// coupon 3, yield 0.03, 365 days, one payment a year and count 0 give 3 / 1.03 + 103 / 1.0609 =
// 100.
double BondPriceFromYield(double face, double coupon, double yield, double days, int32_t perYear, int32_t count)
{
    // Written as a negated comparison so that a NaN coupon also gives 0.
    if (!(coupon >= 0.0001)) return 0;
    double f = perYear >= 1 ? perYear : 1;
    auto discount = [&](double t) { return std::pow(1 + yield / f, f * t); };
    double price = (coupon * days * K) / discount(days * K);
    double m = days;
    for (int32_t i = 1; i <= count - 2; ++i) {
        m += 365.0 / f;
        price += (coupon / f) / discount(m * K);
    }
    double t = m * K + 1 / f;
    return price + (coupon / f + face) / discount(t);
}

// The results are cleared first, so whatever a branch does not set reads 0. Without full, just the
// days to maturity are worked out.
void UpdateBondDerived(BONDENTRY* entry, PACKTIME localTime, bool full)
{
    if (!entry) return;
    BONDINFO& b = entry->info;
    PACKTIME today = PackTimeDate(localTime);
    uint32_t T = PackTimeToYmd(today);
    double face = b.faceValue, coupon = b.couponRate;
    entry->prevCouponDate = entry->nextCouponDate = 0;
    entry->daysToMaturity = 0;
    entry->accruedDays = entry->daysToNextCoupon = entry->paymentCount = 0;
    entry->accruedInterest = entry->priceAtCoupon = 0;

    if (full && b.interestKind == BOND_COUPON) {
        // Stored in the record itself, because the coupon date functions read it from there and
        // treat 0 as a bond without a schedule.
        if (b.paymentsPerYear == 0) b.paymentsPerYear = 1;
        uint32_t prev = GetPrevCouponDate(entry, today, true);
        uint32_t next = GetNextCouponDate(prev, entry, today, true);
        entry->daysToMaturity = DaysBetweenYmd(T, b.maturityDate);
        if (prev >= b.valueDate) {
            entry->prevCouponDate = prev;
            // Interest stops accruing at maturity. With face 100, a coupon of 3 and 73 days the
            // next line gives 100 * 3 * 0.01 * 73 / 365 = 0.6.
            entry->accruedDays = Clamp0(DaysBetweenYmd(prev, b.maturityDate < T ? b.maturityDate : T));
            entry->accruedInterest = coupon == 0 ? 0 : face * coupon * 0.01 * K * entry->accruedDays;
        }
        if (next <= b.maturityDate) {
            entry->nextCouponDate = next;
            entry->daysToNextCoupon = Clamp0(DaysBetweenYmd(T, next));
            entry->priceAtCoupon = BondPriceFromYield(face, coupon, coupon * 0.01, entry->daysToNextCoupon,
                                                      b.paymentsPerYear, int32_t(entry->paymentCount));
        }
    } else if (full && b.interestKind == BOND_AT_MATURITY) {
        if (b.valueDate) {
            entry->prevCouponDate = b.valueDate;
            entry->accruedDays = Clamp0(DaysBetweenYmd(b.valueDate, T));
        }
        if (b.maturityDate) {
            entry->nextCouponDate = b.maturityDate;
            entry->daysToMaturity = DaysBetweenYmd(T, b.maturityDate);
            entry->daysToNextCoupon = Clamp0(entry->daysToMaturity);
        }
        entry->paymentCount = 1;
        entry->accruedInterest = coupon == 0 ? 0 : face * coupon * entry->accruedDays * K * 0.01;
    } else if (b.maturityDate) {
        entry->daysToMaturity = DaysBetweenYmd(T, b.maturityDate);
    }
}

// Replaces whatever the entry's info held with fixed terms and takes the expiry from the
// contract's alias. An unknown code leaves everything alone.
void BuildNotionalBond(const char* code, PACKTIME today)
{
    TMarketData* market = FindMarketByKey(int16_t(BOND_FUTURES_MARKET_KEY));
    if (!market || !market->aliases || !market->bonds || !code || !code[0]) return;
    int32_t index = market->FindStockIndexByCode(code);
    BONDENTRY* entry = index >= 0 ? GetBondEntry(market, uint32_t(index)) : nullptr;
    if (!entry) return;

    // One byte longer than the field, so the copy ends in a zero even if the alias fills it.
    char alias[STOCK_ALIAS_SIZE + 1] = {};
    std::memcpy(alias, market->aliases[index], STOCK_ALIAS_SIZE);
    PACKTIME expiry = 0;
    GetContractExpiryDate(expiry, BOND_FUTURES_MARKET_KEY, alias, false);

    BONDINFO r{};
    r.marketKey = BOND_FUTURES_MARKET_KEY;
    std::strncpy(r.code, code, kCodeSize - 1);
    r.maturityDate = expiry ? PackTimeToYmd(expiry) : 0;
    r.term = 5.0f;
    r.faceValue = 100.0f;
    r.couponRate = 3.0f;
    r.interestKind = BOND_COUPON;
    r.paymentsPerYear = 1;
    entry->info = r;
    UpdateBondDerived(entry, today, false);
    // The notional entry keeps only the days to the last trading day, plus one.
    entry->info.maturityDate = 0;
    // An expiry today gives 0 + 1 = 1, tomorrow 2.
    entry->daysToMaturity += 1;
}

void LoadBondsInfoAsOf(PACKTIME today)
{
    int32_t h = FileOpen(BondsInfoFilePath, "rb");
    if (h <= 0) return;
    BONDINFO r;
    // A cut-off record at the end reads short and ends the loop.
    while (FileRead(h, &r, sizeof r, 1) == sizeof r) {
        if (!InfoRecordSound(r)) continue;
        int32_t index;
        TMarketData* market = FindRecordMarket(r.marketKey, r.code, index);
        BONDENTRY* entry = market ? GetBondEntry(market, uint32_t(index)) : nullptr;
        if (!entry) continue;
        entry->info = r;
        UpdateBondDerived(entry, today, true);
    }
    FileClose(h);
    // Run after the file's records, so the notional terms win if the file names the same code.
    for (int i = 0; i < BOND_FUTURES_SLOTS; ++i) BuildNotionalBond(g_slots[i], today);
}

void LoadBondsInfo() { LoadBondsInfoAsOf(BondToday()); }

void LoadBondValues()
{
    int32_t h = FileOpen(BondValueFilePath, "rb");
    if (h <= 0) return;
    BONDVALUE r;
    while (FileRead(h, &r, sizeof r, 1) == sizeof r) {
        if (!ValueRecordSound(r)) continue;
        int32_t index;
        TMarketData* market = FindRecordMarket(r.marketKey, r.code, index);
        BONDVALUE* entry = market ? GetBondValue(market, uint32_t(index)) : nullptr;
        if (entry) *entry = r;
    }
    FileClose(h);
}

void LoadBondFiles()
{
    LoadBondFuturesCodes();
    LoadBondsInfo();
    LoadBondValues();
}

// A price of 0 counts as absent, and the other one then stands in: a settlement-priced instrument
// with settlement 0 and close 5000 gives 5000.
int32_t SelectSettleOrClose(const BARDATA* bar, const STKINFO* stock)
{
    if (!bar || !stock) return 0;
    int32_t close = bar->close, settle = bar->settlement;
    if (IsSettlementPriced(stock)) return settle != 0 ? settle : close;
    return close != 0 ? close : settle;
}
