// Bond reference data: day counts and coupon schedules against a table
// worked out with Python's calendar (bond_days_gen.py), the bond files read
// from a program tree at a fixed local date, the notional bonds of the
// bond-futures contracts, and the reference price of a bar.
#include "marketdata/bond_info.h"
#include "marketdata/stkptr.h"
#include "platform/system/clock.h"
#include "time_fixture.h"

#include <cmath>

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {
// One expected day count between two yyyymmdd dates: ymdDays is what DaysBetweenYmd returns, and
// packedDays what DaysBetweenPackedDates returns for the same dates in packed form. A packedDays
// of -2 is a marker that no packed result is to be checked.
struct DayRow {
    uint32_t a, b;
    int32_t ymdDays, packedDays;
};
// One expected schedule position. For a bond running from valueDate with perYear payments, prev
// and next are the coupon dates around asOf; accrued is the days from prev to asOf, and toNext the
// days from asOf to next.
struct CouponRow {
    uint32_t valueDate;
    uint8_t perYear;
    uint32_t asOf, prev, next;
    int32_t accrued, toNext;
};
#include "bond_days_table.inc"

// Splits a yyyymmdd number by division, so 20140615 gives 2014, 6 and 15. It does not check the
// date.
PACKTIME P(uint32_t ymd) { return MakePackTime(ymd / 10000, ymd / 100 % 100, ymd % 100); }

// Fills only the info part and leaves every derived field zero, so a nonzero derived value in a
// test was put there by UpdateBondDerived. The code must not be empty: the schedule functions
// return 0 for an entry without one.
BONDENTRY Coupon(uint32_t valueDate, uint8_t perYear, uint32_t maturity, float coupon = 3.5f)
{
    BONDENTRY e{};
    std::strcpy(e.info.code, "B1");
    e.info.valueDate = valueDate;
    e.info.maturityDate = maturity;
    e.info.faceValue = 100;
    e.info.couponRate = coupon;
    e.info.interestKind = BOND_COUPON;
    e.info.paymentsPerYear = perYear;
    return e;
}

// A "BondsInfo.dat" record built at the file's offsets.
std::string InfoRecord(uint16_t key, const std::string& code, uint32_t issue, uint32_t value, uint32_t maturity,
                       float face, float coupon, uint8_t kind, uint8_t perYear)
{
    // The record is packed without padding: key at 0, code at 2 to 22, 64 raw bytes at 23 to 86,
    // three dates from 87, four floats from 99, and two single bytes at 115 and 116. That makes
    // 117 bytes, and a shorter remainder is not a record.
    std::string b(117, '\0');
    Put16(b, 0, key);
    PutText(b, 2, code, 21);
    for (int i = 0; i < 64; ++i) b[23 + i] = char(0xA0 + i);  // the server's bytes
    Put32(b, 87, issue);
    Put32(b, 91, value);
    Put32(b, 95, maturity);
    // The floats sit at odd offsets, so they are copied bytewise rather than written through a
    // float pointer.
    auto f32 = [&](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
    f32(99, 5.0f);
    f32(103, 99.5f);
    f32(107, face);
    f32(111, coupon);
    Put8(b, 115, kind);
    Put8(b, 116, perYear);
    return b;
}

// Builds one 59-byte "BondValue.dat" record. Bytes 23 to 30 stay zero, three floats follow at 31
// and four integers at 43. The casts to unsigned keep the bit pattern, so -5 reads back as -5.
std::string ValueRecord(uint16_t key, const std::string& code, int32_t f0, int32_t f1, int32_t f2, int32_t f3)
{
    std::string b(59, '\0');
    Put16(b, 0, key);
    PutText(b, 2, code, 21);
    float v[3] = {1.5f, -2.25f, 3.0f};
    std::memcpy(&b[31], v, 12);
    Put32(b, 43, uint32_t(f0));
    Put32(b, 47, uint32_t(f1));
    Put32(b, 51, uint32_t(f2));
    Put32(b, 55, uint32_t(f3));
    return b;
}

// The clock source is a plain function that can carry no state, so the faked time lives in this
// global. Call SetLocal before any load whose results depend on the date.
SYSTEMTIME g_local{};
void FakeLocal(SYSTEMTIME* st) { *st = g_local; }
void SetLocal(int y, int mo, int d, int h = 10, int mi = 30)
{
    // The zero after the month is the day of the week, which SYSTEMTIME places before the day. It
    // is not worked out from the date.
    g_local = SYSTEMTIME{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), 5, 0};
}

// Index 0: SH bonds (key 1000); 1: CFFEX bond futures (key 2300, aliases).
class BondFiles : public TimeTree {
protected:
    // The order matters: the name tables must be on disk before the markets load them, and the
    // markets must be loaded before bonds can be found by instrument. The clock is fixed first, so
    // nothing here depends on the day of the run.
    void SetUp() override
    {
        TimeTree::SetUp();
        SetLocalTimeSource(FakeLocal);
        SetLocal(2014, 6, 15);
        WriteBytes(DataFile("SH", "nametbl.vm"),
                   StockRecord(0, "010107", "21国债(7)") + StockRecord(0, "019003", "10国债03") +
                       StockRecord(1, "600000", "stock"));
        WriteBytes(DataFile("CFFEX", "nametbl.vm"),
                   StockRecord(0, "040203", "TF03") + StockRecord(0, "040206", "TF06") + StockRecord(0, "040209", "x"));
        // Aliases pair with the name table by position: instrument 0, code 040203, is TF1403. The
        // third alias has no year and month, for the case of a contract whose end cannot be read
        // from its name.
        WriteBytes(DataFile("CFFEX", "nametble.vm"), Alias("TF1403") + Alias("TF1406") + Alias("TF"));
        MarketSpec sh{1000, 0, "sh", "SH", 10, 930, 1500};
        sh.types = {{202, "B", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
        MarketSpec cffex{2300, 1, "cf", "CFFEX", 10, 915, 1515};
        // ReferencePriceOfABar picks these types by their index, so keep their order.
        cffex.types = {{102, "TF", {{915, 1130}, {1300, 1515}}}, {130, "X", {}}, {204, "Y", {}}, {129, "Z", {}},
                       {131, "W", {}}, {200, "V", {}}};
        BuildMarkets({sh, cffex});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        LoadBondFuturesCodes();
    }
    // The clock source is global, so it is taken back here; otherwise later tests would go on
    // reading g_local.
    void TearDown() override
    {
        SetLocalTimeSource(nullptr);
        TimeTree::TearDown();
    }
    // Pads the text with zeros to the 21-byte alias record. The text must fit, since its whole
    // length is copied.
    static std::string Alias(const std::string& text)
    {
        std::string b(21, '\0');
        std::memcpy(b.data(), text.data(), text.size());
        return b;
    }
    BONDENTRY* Bond(uint8_t market, uint16_t index) { return GetStockBond(STKPTR(market, 0, index)); }
    // Takes the raw bytes of the whole entry, derived fields included, so that comparing two
    // snapshots shows a change anywhere in it. The instrument must have an entry.
    std::string EntryBytes(uint8_t market, uint16_t index)
    {
        return std::string(reinterpret_cast<const char*>(Bond(market, index)), sizeof(BONDENTRY));
    }
};
}  // namespace

TEST(BondDays, CountsEqualPythonCalendar)
{
    for (const DayRow& r : kDayRows) {
        SCOPED_TRACE(std::to_string(r.a) + " -> " + std::to_string(r.b));
        EXPECT_EQ(DaysBetweenYmd(r.a, r.b), r.ymdDays);
        if (r.packedDays == -2) continue;
        EXPECT_EQ(DaysBetweenPackedDates(P(r.a), P(r.b)), r.packedDays);
        // DaysBetweenPackedYmd gives a count only for dates in order; reversed ones give -1, as
        // checked below.
        if (r.a <= r.b) {
            EXPECT_EQ(DaysBetweenPackedYmd(P(r.a), P(r.b)), r.ymdDays);
        }
    }
    // Reversed or invalid packed dates; the time of day counts only in the
    // plain packed difference.
    EXPECT_EQ(DaysBetweenPackedYmd(P(20150205), P(20140310)), -1);
    EXPECT_EQ(DaysBetweenPackedYmd(P(20140105), MakePackTime(2014, 13, 1)), -1);
    EXPECT_EQ(DaysBetweenPackedDates(MakePackTime(2014, 3, 1, 10), MakePackTime(2014, 3, 1, 11)), 0);
    // The two packed functions report bad input differently: this one returns 0 for an invalid or
    // reversed pair, DaysBetweenPackedYmd returns -1. A 0 here can therefore also mean the same
    // day.
    EXPECT_EQ(DaysBetweenPackedDates(MakePackTime(2014, 0, 1), MakePackTime(2014, 3, 1)), 0);
    EXPECT_EQ(DaysBetweenPackedDates(MakePackTime(2014, 3, 2, 11), MakePackTime(2014, 3, 1, 10)), 0);
}

// The day is cut to the length of the next month and the time of day is kept: 31 January 2012
// becomes 29 February, and 30 January 1900 the 28th, as 1900 is no leap year. Input that is
// invalid, or whose result cannot be stored, is left unchanged.
TEST(BondDays, AddMonth)
{
    struct {
        PACKTIME from;
        PACKTIME to;
    } cases[] = {
        {MakePackTime(2012, 1, 31, 9, 15), MakePackTime(2012, 2, 29, 9, 15)},
        {MakePackTime(2013, 1, 31), MakePackTime(2013, 2, 28)},
        {MakePackTime(1900, 1, 30), MakePackTime(1900, 2, 28)},
        {MakePackTime(2013, 12, 15), MakePackTime(2014, 1, 15)},
        {MakePackTime(2013, 3, 31), MakePackTime(2013, 4, 30)},
        {MakePackTime(2013, 3, 31, 24), MakePackTime(2013, 3, 31, 24)},  // not a clock time
        {MakePackTime(2013, 13, 1), MakePackTime(2013, 13, 1)},
        {MakePackTime(2013, 2, 0), MakePackTime(2013, 2, 0)},
        {MakePackTime(4095, 12, 1), MakePackTime(4095, 12, 1)},  // no year 4096 in a PACKTIME
    };
    for (auto& c : cases) {
        PACKTIME t = c.from;
        PackedDateAddMonth(&t);
        EXPECT_EQ(ShowPack(t), ShowPack(c.to)) << ShowPack(c.from);
    }
}

TEST(BondDays, CouponScheduleEqualsPythonCalendar)
{
    for (const CouponRow& r : kCouponRows) {
        SCOPED_TRACE(std::to_string(r.valueDate) + " x" + std::to_string(r.perYear) + " @" + std::to_string(r.asOf));
        // Maturity is set far away because a next coupon after maturity is reported as 0, which
        // would hide the schedule under test.
        BONDENTRY e = Coupon(r.valueDate, r.perYear, 20991231);
        // The last argument chooses the result: true returns the coupon date as yyyymmdd, false
        // the number of days between that date and the as-of date.
        EXPECT_EQ(GetPrevCouponDate(&e, P(r.asOf), true), r.prev);
        EXPECT_EQ(GetPrevCouponDate(&e, P(r.asOf), false), uint32_t(r.accrued));
        EXPECT_EQ(GetNextCouponDate(r.prev, &e, P(r.asOf), true), r.next);
        EXPECT_EQ(GetNextCouponDate(r.prev, &e, P(r.asOf), false), uint32_t(r.toNext));

        // The time 14:05 shows that the time of day does not change the day counts.
        UpdateBondDerived(&e, MakePackTime(r.asOf / 10000, r.asOf / 100 % 100, r.asOf % 100, 14, 5), true);
        // Unary plus hands the macro a copy of the value instead of a reference to the field. It
        // also turns a uint8_t into an int, so that it prints as a number.
        EXPECT_EQ(+e.prevCouponDate, r.prev);
        EXPECT_EQ(+e.nextCouponDate, r.next);
        EXPECT_EQ(+e.accruedDays, uint32_t(r.accrued));
        EXPECT_EQ(+e.daysToNextCoupon, uint32_t(r.toNext));
        EXPECT_NEAR(+e.accruedInterest, 100 * 0.035 * r.accrued / 365, 1e-12);
        EXPECT_GT(+e.priceAtCoupon, 0);
    }
}

TEST(BondDays, CouponEdges)
{
    BONDENTRY e = Coupon(20130131, 4, 20201231);
    // The value date itself opens the schedule; one day earlier there is no previous coupon.
    EXPECT_EQ(GetPrevCouponDate(&e, P(20130130), true), 0u);  // before the value date
    EXPECT_EQ(GetPrevCouponDate(&e, P(20130131), true), 20130131u);
    e.info.valueDate = 20130231;  // not a date: no schedule
    EXPECT_EQ(GetPrevCouponDate(&e, P(20140615), true), 0u);
    e.info.valueDate = 20130131;
    e.info.code[0] = 0;
    EXPECT_EQ(GetPrevCouponDate(&e, P(20140615), true), 0u);
    EXPECT_EQ(GetNextCouponDate(20140430, &e, P(20140615), true), 0u);

    // Without payments a year: the value and maturity dates themselves.
    BONDENTRY z = Coupon(20130131, 0, 20150301);
    EXPECT_EQ(GetPrevCouponDate(&z, P(20140615), true), 20130131u);
    EXPECT_EQ(GetPrevCouponDate(&z, P(20140615), false), 500u);
    EXPECT_EQ(GetNextCouponDate(0, &z, P(20140615), true), 20150301u);
    EXPECT_EQ(GetNextCouponDate(0, &z, P(20140615), false), 259u);

    // Kind 2 whose next coupon falls after maturity.
    BONDENTRY late = Coupon(20130131, 4, 20140701);
    // The quarterly step from 30 April leads to 30 July, past the maturity of 1 July. The next
    // date, its day count and the price become 0, while the days to maturity are still counted.
    UpdateBondDerived(&late, P(20140615), true);
    EXPECT_EQ(+late.prevCouponDate, 20140430u);
    EXPECT_EQ(+late.nextCouponDate, 0u);
    EXPECT_EQ(+late.daysToNextCoupon, 0u);
    EXPECT_EQ(+late.priceAtCoupon, 0);
    EXPECT_EQ(+late.daysToMaturity, 16);

    // Payments a year of 0 on a coupon bond becomes 1 and is stored.
    BONDENTRY once = Coupon(20130615, 0, 20200615);
    // UpdateBondDerived writes the 1 into the entry and then follows a yearly schedule, so the
    // previous coupon is 15 June 2014. GetPrevCouponDate called directly with 0, as for z above,
    // stays at the value date.
    UpdateBondDerived(&once, P(20140701), true);
    EXPECT_EQ(+once.info.paymentsPerYear, 1);
    EXPECT_EQ(+once.prevCouponDate, 20140615u);
    EXPECT_EQ(+once.nextCouponDate, 20150615u);

    // Accrued interest stops at maturity.
    BONDENTRY matured = Coupon(20130131, 4, 20140520);
    UpdateBondDerived(&matured, P(20140615), true);
    // Counted from 30 April to the maturity of 20 May, not to the as-of date of 15 June.
    EXPECT_EQ(+matured.accruedDays, 20u);
    EXPECT_EQ(+matured.daysToMaturity, 0);
}

TEST(BondDays, KindsAndPrice)
{
    // 73 days at 3.5 percent on a face of 100.
    BONDENTRY m{};
    std::strcpy(m.info.code, "M");
    m.info.interestKind = BOND_AT_MATURITY;
    m.info.faceValue = 100;
    m.info.couponRate = 3.5f;
    m.info.valueDate = 20140403;
    m.info.maturityDate = 20190403;
    UpdateBondDerived(&m, P(20140615), true);
    EXPECT_EQ(+m.accruedDays, 73u);
    // 100 * 0.035 * 73 / 365 = 0.7. The single payment falls at maturity, so the value and
    // maturity dates stand in for the coupon dates.
    EXPECT_NEAR(+m.accruedInterest, 0.7, 1e-12);
    EXPECT_EQ(+m.prevCouponDate, 20140403u);
    EXPECT_EQ(+m.nextCouponDate, 20190403u);
    // The calendar distance from 15 June 2014 to 3 April 2019 is 1753 days; the expected count
    // leaves out 29 February 2016.
    EXPECT_EQ(+m.daysToMaturity, 1752);
    EXPECT_EQ(+m.daysToNextCoupon, 1752u);
    EXPECT_EQ(+m.paymentCount, 1u);
    EXPECT_EQ(+m.priceAtCoupon, 0);

    // A discount bond, and any kind without the full flag: days to maturity only.
    BONDENTRY d = m;
    d.info.interestKind = BOND_DISCOUNT;
    // The entry was copied from m with its derived fields filled, so the zeros below prove that
    // old values are cleared and not merely left unset.
    UpdateBondDerived(&d, P(20140615), true);
    EXPECT_EQ(+d.daysToMaturity, 1752);
    EXPECT_EQ(+d.accruedDays, 0u);
    EXPECT_EQ(+d.prevCouponDate, 0u);
    EXPECT_EQ(+d.paymentCount, 0u);
    EXPECT_EQ(+d.accruedInterest, 0);
    BONDENTRY c = Coupon(20130131, 4, 20200131);
    UpdateBondDerived(&c, P(20140615), false);
    EXPECT_EQ(+c.daysToMaturity, 2055);
    EXPECT_EQ(+c.prevCouponDate, 0u);
    c.info.maturityDate = 0;
    UpdateBondDerived(&c, P(20140615), false);
    EXPECT_EQ(+c.daysToMaturity, 0);

    // A coupon this small counts as none, and the price is 0.
    EXPECT_EQ(BondPriceFromYield(100, 0.00009, 0.03, 100, 1, 5), 0);
    // Annual coupons on a coupon date: the plain five-year sum at whole years.
    double y = 0.041, plain = 0;
    for (int t = 1; t <= 5; ++t) plain += (t < 5 ? 3.0 : 103.0) / std::pow(1 + y, t);
    // The first of the six payments is the part coupon for the days to the next date. With 0 days
    // it is worth nothing, which leaves the five full years of the plain sum.
    EXPECT_NEAR(BondPriceFromYield(100, 3, y, 0, 1, 6), plain, 1e-9);
    // Half-yearly: 100 days of coupon, two half coupons, the last with the face.
    double h = 1 + y / 2, k = 1.0 / 365;
    // The first payment is the coupon for 100 of 365 days, not a full half coupon. The exponents
    // count half-years: 200/365 is about 0.548, and each later payment adds exactly 1, up to 3.548
    // for the last.
    double expect = (3 * 100 * k) / std::pow(h, 200 * k) + 1.5 / std::pow(h, 2 * (100 + 182.5) * k) +
                    1.5 / std::pow(h, 2 * (100 + 365) * k) + 101.5 / std::pow(h, 2 * ((100 + 365) * k + 0.5));
    EXPECT_NEAR(BondPriceFromYield(100, 3, y, 100, 2, 4), expect, 1e-9);
}

TEST_F(BondFiles, LoadsRecordsAtTheLocalDate)
{
    // A record that names no instrument, one of another market, one whose
    // code fills its field, one with a non-finite coupon, then a short tail.
    std::string bad = InfoRecord(1000, "019003", 20100101, 20100101, 20200101, 100, 2, 2, 1);
    float nan = std::nanf("");
    // Offset 111 is the coupon rate. Everything else in this record is valid, so only the NaN can
    // cause its refusal.
    std::memcpy(&bad[111], &nan, 4);
    std::string longCode = InfoRecord(1000, "", 20100101, 20100101, 20200101, 100, 2, 2, 1);
    // Fills all 21 bytes of the code and leaves no terminating zero.
    std::memset(&longCode[2], '0', 21);
    WriteBytes(tree.Path("cfg/BondsInfo.dat"),
               InfoRecord(1000, "999999", 20130131, 20130131, 20230131, 100, 3.5f, 2, 4) +
                   InfoRecord(1001, "010107", 20130131, 20130131, 20230131, 100, 3.5f, 2, 4) +
                   InfoRecord(1000, "010107", 20130125, 20130131, 20230131, 100, 3.5f, 2, 4) + bad + longCode +
                   InfoRecord(1000, "019003", 20100101, 20100101, 20200101, 100, 2, 2, 1).substr(0, 116));
    WriteBytes(tree.Path("cfg/BondValue.dat"),
               ValueRecord(1000, "010107", 1012345, 0, -5, 987654) + ValueRecord(1000, "nope", 1, 2, 3, 4) +
                   ValueRecord(1000, "019003", 7, 7, 7, 7).substr(0, 58));
    // Taken before the load, so that the three refused records for this market can be shown to
    // have left the entry untouched.
    std::string before19 = EntryBytes(0, 1);

    LoadBondFiles();

    BONDENTRY* b = Bond(0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->info.code, "010107");
    EXPECT_EQ(+b->info.issueDate, 20130125u);
    EXPECT_EQ(+b->info.serverData[0], 0xA0);
    EXPECT_EQ(+b->info.serverData[63], 0xA0 + 63);
    EXPECT_EQ(+b->prevCouponDate, 20140430u);
    // The next date is stepped from the previous coupon, already cut to 30 April, and so falls on
    // 30 July although the value date is a 31st.
    EXPECT_EQ(+b->nextCouponDate, 20140730u);
    EXPECT_EQ(+b->accruedDays, 46u);
    EXPECT_NEAR(+b->accruedInterest, 100 * 3.5 * 46 / 36500.0, 1e-12);
    EXPECT_EQ(+b->daysToNextCoupon, 45u);
    // 29 February 2016 and 2020 are left out of the calendar distance of 3152 days.
    EXPECT_EQ(+b->daysToMaturity, 3150);
    EXPECT_EQ(EntryBytes(0, 1), before19);  // NaN coupon, unterminated code, short tail
    EXPECT_EQ(+Bond(0, 2)->info.code[0], 0);

    BONDVALUE* v = GetStockBondValue(STKPTR(0, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(+v->conversionFactor[0], 1012345);
    EXPECT_EQ(+v->conversionFactor[2], -5);
    EXPECT_EQ(+v->conversionFactor[3], 987654);
    EXPECT_EQ(+v->values[1], -2.25f);
    EXPECT_EQ(GetStockBondValue(STKPTR(0, 0, 1))->code[0], 0);

    // A later load with the file gone changes nothing; with a file that
    // lacks a record, that entry is kept.
    std::string loaded = EntryBytes(0, 0);
    std::filesystem::remove(tree.Path("cfg/BondsInfo.dat"));
    // Moving the clock makes any recalculation visible: had the entry been derived again for 1
    // August, its day counts would differ from the snapshot.
    SetLocal(2014, 8, 1);
    LoadBondsInfo();
    EXPECT_EQ(EntryBytes(0, 0), loaded);
    WriteBytes(tree.Path("cfg/BondsInfo.dat"), InfoRecord(1000, "019003", 20100101, 20100101, 20200101, 100, 2, 2, 1));
    LoadBondsInfo();
    EXPECT_EQ(EntryBytes(0, 0), loaded);
    // Only the instrument named in the new file is derived for the new date: from 1 January to 1
    // August 2014 is 212 days.
    EXPECT_EQ(+Bond(0, 1)->prevCouponDate, 20140101u);
    EXPECT_EQ(+Bond(0, 1)->accruedDays, 212u);
}

TEST_F(BondFiles, NotionalBondsOfTheContracts)
{
    // TF1403 ends on the second Friday of March 2014, 30 days after 2014-02-12.
    SetLocal(2014, 2, 12, 23, 59);
    WriteBytes(tree.Path("user/Setting.ini"), "[Flexibility]\r\nTF09=040209\r\nTF12=ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
    // SetUp read the codes before this file existed, so they must be read again. TF03 has no key
    // here and keeps its built-in code; the 26 letters for TF12 are cut to 20 characters, and
    // index 4 lies past the last code.
    LoadBondFuturesCodes();
    EXPECT_STREQ(GetBondFuturesCode(0), "040203");
    EXPECT_STREQ(GetBondFuturesCode(3), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(GetBondFuturesCode(4), "");
    // An empty file holds no records, but its presence is enough for the notional entries to be
    // made; with no file there are none.
    WriteBytes(tree.Path("cfg/BondsInfo.dat"), "");
    LoadBondsInfo();

    BONDENTRY* n = Bond(1, 0);
    EXPECT_STREQ(n->info.code, "040203");
    EXPECT_EQ(+n->info.marketKey, 2300);
    // The 30 days to the contract's end plus one. TF1406 follows the same rule with 121 + 1, and
    // an alias without a month gives just the 1.
    EXPECT_EQ(+n->daysToMaturity, 31);
    // The days come from the contract month alone. No maturity date is stored, and no coupon dates
    // or accrued interest are derived.
    EXPECT_EQ(+n->info.maturityDate, 0u);
    EXPECT_EQ(+n->info.faceValue, 100.0f);
    EXPECT_EQ(+n->info.couponRate, 3.0f);
    EXPECT_EQ(+n->info.term, 5.0f);
    EXPECT_EQ(+n->info.interestKind, BOND_COUPON);
    EXPECT_EQ(+n->info.paymentsPerYear, 1);
    EXPECT_EQ(+n->prevCouponDate, 0u);
    EXPECT_EQ(+n->accruedInterest, 0);
    EXPECT_EQ(+Bond(1, 1)->daysToMaturity, 122);  // TF1406: 2014-06-13
    EXPECT_EQ(+Bond(1, 2)->daysToMaturity, 1);    // an alias without a contract month
}

TEST_F(BondFiles, NoBondFileNoNotionalEntries)
{
    // The contract codes are already known from SetUp, so it is the missing file alone that keeps
    // the entries empty.
    LoadBondFiles();
    EXPECT_EQ(+Bond(1, 0)->info.code[0], 0);
    EXPECT_EQ(+Bond(1, 0)->daysToMaturity, 0);
    EXPECT_EQ(GetStockBondValue(STKPTR(1, 0, 0))->code[0], 0);
}

TEST_F(BondFiles, ReferencePriceOfABar)
{
    BARDATA record{};
    const BARDATA* bar = &record;
    // Changes the record that bar points to, so each call is seen through the const pointer.
    auto set = [&](int32_t close, int32_t settle) {
        record.close = close;
        record.settlement = settle;
    };
    // CFFEX type indexes: 0 kind 102, 1 kind 130, 2 kind 204, 3 kind 129, 4 kind 131, 5 kind 200.
    STKINFO s = MarketTable[1]->stocks[0];
    struct {
        uint8_t type;
        bool settled;
    } kinds[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (auto k : kinds) {
        // s is a local copy, so changing its type does not touch the market's table. The copy
        // still belongs to the CFFEX market, whose type list gives the index its meaning.
        s.type = k.type;
        SCOPED_TRACE(int(k.type));
        EXPECT_EQ(IsSettlementPriced(&s), k.settled);
        set(101, 202);
        // With both prices present the type decides: settlement for the settled kinds, close for
        // the others. When one price is 0, the other is taken whatever the type, as the next two
        // checks show.
        EXPECT_EQ(SelectSettleOrClose(bar, &s), k.settled ? 202 : 101);
        set(0, 202);
        EXPECT_EQ(SelectSettleOrClose(bar, &s), 202);
        set(101, 0);
        EXPECT_EQ(SelectSettleOrClose(bar, &s), 101);
    }
    // A missing bar or instrument gives 0, the same value that marks an absent price in a bar.
    EXPECT_EQ(SelectSettleOrClose(bar, nullptr), 0);
    EXPECT_EQ(SelectSettleOrClose(nullptr, &s), 0);
    EXPECT_FALSE(IsSettlementPriced(nullptr));
}
