// Bond yields, modified durations and convexities, checked against QuantLib
// for whole-year annual bonds (where the two conventions coincide) and
// against derivatives of the present value of explicitly listed cash flows
// for a half-yearly bond between coupons. Today comes from a fixed clock.
#include "marketdata/bond_yield.h"
#include "platform/system/clock.h"

#include <gtest/gtest.h>
#include <ql/cashflows/cashflows.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/interestrate.hpp>
#include <ql/pricingengines/bond/bondfunctions.hpp>
#include <ql/settings.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/simpledaycounter.hpp>
#include <ql/time/schedule.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace ql = QuantLib;

namespace {
SYSTEMTIME g_local{};
void FakeLocal(SYSTEMTIME* st) { *st = g_local; }

// QuantLib's view of a bond of face 100 paying coupon percent once a year
// for the given whole years from the evaluation date 2014-06-15.
struct Reference {
    explicit Reference(int years, double coupon)
        : today(15, ql::June, 2014),
          schedule(today, today + ql::Period(years, ql::Years), ql::Period(ql::Annual), ql::NullCalendar(),
                   ql::Unadjusted, ql::Unadjusted, ql::DateGeneration::Backward, false),
          bond(0, 100.0, schedule, std::vector<ql::Rate>{coupon / 100}, ql::SimpleDayCounter())
    {
        ql::Settings::instance().evaluationDate() = today;
    }
    double Yield(double cleanPrice) const
    {
        return ql::BondFunctions::yield(bond, cleanPrice, ql::SimpleDayCounter(), ql::Compounded, ql::Annual, today,
                                        1e-12, 200, 0.05, ql::Bond::Price::Clean);
    }
    ql::InterestRate Rate(double y) const { return {y, ql::SimpleDayCounter(), ql::Compounded, ql::Annual}; }
    double Duration(double y) const
    {
        return ql::BondFunctions::duration(bond, Rate(y), ql::Duration::Modified, today);
    }
    double Convexity(double y) const { return ql::BondFunctions::convexity(bond, Rate(y), today); }

    ql::Date today;
    ql::Schedule schedule;
    ql::FixedRateBond bond;
};

BONDENTRY CouponBond(uint32_t valueDate, uint32_t maturity, uint8_t perYear, float coupon)
{
    BONDENTRY e{};
    std::strcpy(e.info.code, "019003");
    e.info.valueDate = valueDate;
    e.info.maturityDate = maturity;
    e.info.faceValue = 100;
    e.info.couponRate = coupon;
    e.info.interestKind = BOND_COUPON;
    e.info.paymentsPerYear = perYear;
    return e;
}

class BondYield : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_local = SYSTEMTIME{2014, 6, 0, 15, 9, 45, 0, 0};
        SetLocalTimeSource(FakeLocal);
    }
    void TearDown() override { SetLocalTimeSource(nullptr); }
};
}  // namespace

TEST_F(BondYield, NotionalBondAgainstQuantLib)
{
    EXPECT_NEAR(NotionalBondPrice(100, 3, 0.03), 100, 1e-12);
    EXPECT_NEAR(CalcNotionalBondYield(nullptr, 100), 0.03, 1e-9);
    EXPECT_EQ(CalcNotionalBondYield(nullptr, 0), 0);
    EXPECT_NEAR(CalcNotionalBondYield(nullptr, 98), 0.0344, 0.00005);
    EXPECT_NEAR(CalcNotionalBondYield(nullptr, 102.5), 0.0246, 0.00005);

    Reference ref(5, 3);
    BONDENTRY notional = CouponBond(0, 0, 1, 3);
    for (double price : {98.0, 100.0, 102.5, 80.0, 110.0}) {
        SCOPED_TRACE(price);
        double y = CalcNotionalBondYield(&notional, price);
        EXPECT_NEAR(y, ref.Yield(price), 2e-6);
        double duration = 0, convexity = 0;
        ASSERT_EQ(CalcBondDurationConvexity(&notional, price, true, &duration, &convexity), 1);
        EXPECT_NEAR(duration, ref.Duration(y), 1e-9);
        EXPECT_NEAR(convexity, ref.Convexity(y), 1e-8);
    }
    double duration = 0, convexity = 0;
    CalcBondDurationConvexity(&notional, 100, true, &duration, &convexity);
    EXPECT_NEAR(duration, 4.580, 0.0005);
    EXPECT_NEAR(convexity, 26.15, 0.005);
}

TEST_F(BondYield, AnnualCouponBondOnACouponDateAgainstQuantLib)
{
    // Five whole years left as of 2014-06-15 (no February 29 on the way that
    // a 365-day year would miss: the schedule counts common years).
    BONDENTRY e = CouponBond(20130615, 20190615, 1, 3.8f);
    Reference ref(5, double(3.8f));
    for (double price : {98.0, 100.0, 102.5}) {
        SCOPED_TRACE(price);
        double y = CalcBondYield(&e, price, MakePackTime(2014, 6, 15));
        EXPECT_NEAR(y, ref.Yield(price), 2e-6);
        EXPECT_EQ(CalcBondYieldToday(&e, price), y);
        double duration = 0, convexity = 0;
        ASSERT_EQ(CalcBondDurationConvexity(&e, price, false, &duration, &convexity), 1);
        EXPECT_NEAR(duration, ref.Duration(y), 1e-9);
        EXPECT_NEAR(convexity, ref.Convexity(y), 1e-8);
    }
}

TEST_F(BondYield, HalfYearlyBondBetweenCoupons)
{
    // As of 2014-06-15: previous coupon 2014-03-01, next 2014-09-01 (78 days),
    // four periods to 2016-03-01. The flows as the terminal counts them: the
    // coupon for the 78 days left, two half coupons and the last with the face.
    const double C = 4.2, k = 1.0 / 365;
    BONDENTRY e = CouponBond(20130301, 20160301, 2, float(C));
    const double c = double(float(C));
    struct Flow {
        double t, amount;
    };
    const std::vector<Flow> flows = {{78 * k, 78 * c * k},
                                     {(78 + 182.5) * k, c / 2},
                                     {(78 + 365) * k, c / 2},
                                     {(78 + 365) * k + 0.5, c / 2 + 100}};
    auto perPeriod = [&](double y) {
        double s = 0;
        for (const Flow& f : flows) s += f.amount / std::pow(1 + y / 2, 2 * f.t);
        return s;
    };
    auto yearly = [&](double y) {
        double s = 0;
        for (const Flow& f : flows) s += f.amount / std::pow(1 + y, f.t);
        return s;
    };
    for (double price : {97.0, 101.0}) {
        SCOPED_TRACE(price);
        double y = CalcBondYieldToday(&e, price);
        EXPECT_NEAR(perPeriod(y), price, 5e-4);  // the yield reprices the bond
        double duration = 0, convexity = 0;
        ASSERT_EQ(CalcBondDurationConvexity(&e, price, false, &duration, &convexity), 1);
        const double h = 1e-4, s = yearly(y);
        EXPECT_NEAR(duration, -(yearly(y + h) - yearly(y - h)) / (2 * h) / s, 1e-6);
        EXPECT_NEAR(convexity, (yearly(y + h) - 2 * s + yearly(y - h)) / (h * h) / s, 1e-4);
    }
}

TEST_F(BondYield, OtherKindsAndNoValue)
{
    BONDENTRY d{};
    std::strcpy(d.info.code, "D");
    d.info.interestKind = BOND_DISCOUNT;
    d.info.faceValue = 100;
    d.daysToMaturity = 365;
    EXPECT_NEAR(CalcBondYieldToday(&d, 98), 100.0 / 98 - 1, 1e-12);
    d.daysToMaturity = 0;  // the exponent is 365 then
    EXPECT_NEAR(CalcBondYieldToday(&d, 99.99), std::pow(100 / 99.99, 365) - 1, 1e-12);

    BONDENTRY m = d;
    m.info.interestKind = BOND_AT_MATURITY;
    m.info.couponRate = 4;
    m.daysToMaturity = 365;
    EXPECT_NEAR(CalcBondYieldToday(&m, 100), 0.04, 1e-12);
    m.info.couponRate = 0;
    EXPECT_EQ(CalcBondYieldToday(&m, 100), 0);
    m.info.interestKind = 7;
    m.info.couponRate = 4;
    EXPECT_EQ(CalcBondYieldToday(&m, 100), 0);

    // A coupon bond with one period left yields like a single payment.
    BONDENTRY last = CouponBond(20130901, 20140901, 1, 5);
    EXPECT_NEAR(CalcBondYieldToday(&last, 100), std::pow((78 * 5.0 / 365 + 100) / 100, 365.0 / 78) - 1, 1e-12);
    BONDENTRY early = CouponBond(20140701, 20190701, 1, 5);  // before the value date
    EXPECT_EQ(CalcBondYieldToday(&early, 100), 0);
    EXPECT_EQ(CalcBondYieldToday(&early, 0.000001), 0);

    // No price: the outputs stay; no coupon: both become 0.
    double duration = 7, convexity = 8;
    EXPECT_EQ(CalcBondDurationConvexity(&last, 0, false, &duration, &convexity), 0);
    EXPECT_EQ(duration, 7);
    EXPECT_EQ(convexity, 8);
    last.info.couponRate = 0;
    EXPECT_EQ(CalcBondDurationConvexity(&last, 100, false, &duration, &convexity), 0);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(convexity, 0);
    // A yield below 0.00001 gives no figures either.
    duration = convexity = 5;
    EXPECT_EQ(CalcBondDurationConvexity(&early, 100, false, &duration, &convexity), 0);
    EXPECT_EQ(duration, 5);
    EXPECT_EQ(convexity, 5);
}
