// Bond reference data beside each market's instruments: the bond file
// "..\cfg\BondsInfo.dat" (issue, value and maturity dates, face, coupon,
// interest kind), the conversion-factor file "..\cfg\BondValue.dat", the four
// default bond-futures contracts and the notional bond that stands for each,
// and the arithmetic every bond figure rests on: day counts, the coupon
// schedule, accrued interest and price from yield.
//
// Dates are yyyymmdd integers (0: no date); money is per the bond's face; the
// coupon rate is in percent a year.
#pragma once
#include "market_files.h"
#include "foundation/packtime.h"
#include "market_data.h"

#include <cstddef>
#include <cstdint>

struct STKPTR;
struct STKINFO;

enum BondInterestKind : uint8_t { BOND_DISCOUNT = 0, BOND_AT_MATURITY = 1, BOND_COUPON = 2 };

#pragma pack(push, 1)
// One record of "BondsInfo.dat".
struct BONDINFO {
    uint16_t marketKey;
    char code[21];  // zero-terminated
    uint8_t serverData[64];  // not read here; kept as stored
    uint32_t issueDate;     // "发行日"
    uint32_t valueDate;     // "起息日": interest runs from here
    uint32_t maturityDate;  // "到期日"
    float term;             // years
    float issuePrice;
    float faceValue;
    float couponRate;  // percent a year
    uint8_t interestKind;  // BondInterestKind
    uint8_t paymentsPerYear;  // coupon bonds
};

// The in-memory entry of an instrument: the file record, then the fields
// UpdateBondDerived computes (all zero until then).
struct BONDENTRY {
    BONDINFO info;
    uint32_t prevCouponDate;
    uint32_t nextCouponDate;
    int32_t daysToMaturity;  // "到期天数"
    uint32_t accruedDays;
    uint32_t daysToNextCoupon;
    uint32_t paymentCount;  // 1 for interest at maturity, else 0
    double accruedInterest;  // "利息"
    double priceAtCoupon;    // BondPriceFromYield with the coupon rate as yield
    uint8_t reserved[16];    // the entry's room in the market's array; always zero
};

// One record of "BondValue.dat" and one in-memory entry.
struct BONDVALUE {
    uint16_t marketKey;
    char code[21];
    uint8_t serverData[8];  // not read here
    float values[3];        // handed to formulas as bond fields 33-35
    int32_t conversionFactor[4];  // x 1000000, by bond-futures code slot; 0 or less: none
};
#pragma pack(pop)

static_assert(sizeof(BONDINFO) == 117);
static_assert(offsetof(BONDINFO, code) == 2);
static_assert(offsetof(BONDINFO, serverData) == 23);
static_assert(offsetof(BONDINFO, issueDate) == 87);
static_assert(offsetof(BONDINFO, valueDate) == 91);
static_assert(offsetof(BONDINFO, maturityDate) == 95);
static_assert(offsetof(BONDINFO, term) == 99);
static_assert(offsetof(BONDINFO, issuePrice) == 103);
static_assert(offsetof(BONDINFO, faceValue) == 107);
static_assert(offsetof(BONDINFO, couponRate) == 111);
static_assert(offsetof(BONDINFO, interestKind) == 115);
static_assert(offsetof(BONDINFO, paymentsPerYear) == 116);
static_assert(sizeof(BONDENTRY) == BOND_RECORD_SIZE);
static_assert(offsetof(BONDENTRY, prevCouponDate) == 117);
static_assert(offsetof(BONDENTRY, nextCouponDate) == 121);
static_assert(offsetof(BONDENTRY, daysToMaturity) == 125);
static_assert(offsetof(BONDENTRY, accruedDays) == 129);
static_assert(offsetof(BONDENTRY, daysToNextCoupon) == 133);
static_assert(offsetof(BONDENTRY, paymentCount) == 137);
static_assert(offsetof(BONDENTRY, accruedInterest) == 141);
static_assert(offsetof(BONDENTRY, priceAtCoupon) == 149);
static_assert(offsetof(BONDENTRY, reserved) == 157);
static_assert(sizeof(BONDVALUE) == BOND_VALUE_RECORD_SIZE);
static_assert(offsetof(BONDVALUE, code) == 2);
static_assert(offsetof(BONDVALUE, serverData) == 23);
static_assert(offsetof(BONDVALUE, values) == 31);
static_assert(offsetof(BONDVALUE, conversionFactor) == 43);

extern const char* const BondsInfoFilePath;  // "..\cfg\BondsInfo.dat"
extern const char* const BondValueFilePath;  // "..\cfg\BondValue.dat"
constexpr uint16_t BOND_FUTURES_MARKET_KEY = 2300;
constexpr int BOND_FUTURES_SLOTS = 4;

// The entries of an instrument; null when the market has no bond arrays or
// the index is outside its capacity. An entry with an empty code has no data.
BONDENTRY* GetBondEntry(TMarketData* market, uint32_t stockIndex);
BONDVALUE* GetBondValue(TMarketData* market, uint32_t stockIndex);
BONDENTRY* GetStockBond(const STKPTR& stock);
BONDVALUE* GetStockBondValue(const STKPTR& stock);

// The four default contracts ("TF03", "TF06", "TF09", "TF12" of Setting.ini
// [Flexibility]); slot i also picks the i-th conversion factor.
void LoadBondFuturesCodes();
// The slot's code; "" for a slot outside 0-3.
const char* GetBondFuturesCode(int slot);

// Both fill the entries of the instruments their records name and leave the
// others as they are; a missing file changes nothing. A record whose code is
// not terminated within its field or whose numbers are not finite is skipped;
// a short last record is ignored. Today is the local date of the call.
void LoadBondsInfo();
void LoadBondValues();
// The same with today given (tests, and callers holding the date already).
void LoadBondsInfoAsOf(PACKTIME today);
// The notional 5-year 3% bond of the contract in a code slot, in the entry of
// that contract in the market of key 2300: only the days to its last
// trading day (plus one) are kept.
void BuildNotionalBond(const char* code, PACKTIME today);
// What the market set-up runs once every market is built: the contract
// codes, then both bond files.
void LoadBondFiles();

// Today's local date as a PACKTIME (hour and minute cleared), from the
// platform clock.
PACKTIME BondToday();
uint32_t PackTimeToYmd(PACKTIME t);
PACKTIME YmdToPackTime(uint32_t ymd);  // year above 4095 or month above 15: 0

void UpdateBondDerived(BONDENTRY* entry, PACKTIME localTime, bool full);

// Days from a to b counting no February 29; 0 unless a < b as unsigned values
// (and 0 for a month outside 1-12).
int32_t DaysBetweenPackedDates(PACKTIME a, PACKTIME b);
// Days from a to b (yyyymmdd), February 29 read as February 28; 0 unless a
// is earlier; -1 for an invalid date.
int32_t DaysBetweenYmd(uint32_t a, uint32_t b);
// The same count on packed dates; -1 for an invalid or reversed pair.
int32_t DaysBetweenPackedYmd(PACKTIME a, PACKTIME b);
// The last coupon date strictly before the as-of date (the value date on the
// value date itself) as yyyymmdd, or with dateFlag false the days since it; 0
// when there is none.
uint32_t GetPrevCouponDate(const BONDENTRY* entry, PACKTIME asOf, bool dateFlag);
// One coupon step after prevCoupon (yyyymmdd), or the days to it from asOf.
uint32_t GetNextCouponDate(uint32_t prevCoupon, const BONDENTRY* entry, PACKTIME asOf, bool dateFlag);
// Number of coupon periods from prevCoupon (yyyymmdd) to the maturity date.
uint32_t CountCouponPeriods(uint32_t prevCoupon, const BONDENTRY* entry);

// Face F, coupon C (percent per 100 of face), yield y (fraction), d days to
// the next coupon, f payments a year, n payments in all. 0 for C < 0.0001.
double BondPriceFromYield(double face, double coupon, double yield, double days, int32_t perYear, int32_t count);

// The reference price of a bar: for a settlement-priced instrument
// (IsSettlementPriced, market_data.h) its settlement, else its close, the
// other one when that is 0; 0 without a bar or an instrument record.
int32_t SelectSettleOrClose(const BARDATA* bar, const STKINFO* stock);
