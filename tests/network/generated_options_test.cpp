// The demonstration market's options against QuantLib: the volatility each
// pushes reprices its last price, its measures are Black's at that
// volatility (an American option's its American method's), a price no
// volatility gives pushes no value, calls and puts keep parity; and the
// option lists the information server hands out name every future that
// carries options.
#include "market.h"

#include <gtest/gtest.h>
#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/pricingengines/blackcalculator.hpp>
#include <ql/pricingengines/vanilla/baroneadesiwhaleyengine.hpp>
#include <ql/pricingengines/vanilla/fdblackscholesvanillaengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

class GeneratedOptions : public ::testing::Test {
protected:
    GeneratedMarket market{7, {{"demo", "demo2026"}}};

    void SetUp() override
    {
        // A weekday's 10:30, stopped at the minute's last second so every
        // option's last trade falls in that minute.
        market.StartClock(10 * 60 + 30, 0);
        market.StopClockAt(market.Now() + 59);
        market.Step();
    }
    std::vector<size_t> Options() const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < market.Instruments().size(); ++i)
            if (market.Instruments()[i].underlying >= 0) out.push_back(i);
        return out;
    }
    uint8_t KindOf(size_t i) const
    {
        const GeneratedInstrument& s = market.Instruments()[i];
        return market.Exchanges()[s.exchange].types[s.type].kind;
    }
};

// The least a price can be: its intrinsic value on the underlying, or on
// the forward discounted when that is more.
double Floor(const OptionNow& o)
{
    const double intrinsic = std::max(0.0, o.call ? o.spot - o.strike : o.strike - o.spot);
    return std::max(intrinsic, o.discount * std::max(0.0, o.call ? o.forward - o.strike : o.strike - o.forward));
}

void ExpectClose(double ours, double reference, const char* what, size_t option)
{
    EXPECT_NEAR(ours, reference, 1e-6 * std::max(std::fabs(reference), 1e-3)) << what << " of option " << option;
}

// QuantLib's American option on a future (the dividend yield is the rate:
// no carry), by Barone-Adesi and Whaley's engine or on a finite-difference
// grid. Its dates count whole days, so the life is taken as one year with
// the rate and the variance scaled to it: the value and the delta depend on
// rate x years and variance x years alone.
struct QuantLibAmerican {
    double value = 0, delta = 0;
};
QuantLibAmerican AmericanOnFuture(bool call, double future, double strike, double discount, double years,
                                  double volatility, bool onGrid)
{
    using namespace QuantLib;
    const Date today(15, June, 2026);
    Settings::instance().evaluationDate() = today;
    const DayCounter days = Actual365Fixed();
    const double rate = -std::log(discount), scaled = volatility * std::sqrt(years);
    const Handle<YieldTermStructure> curve(ext::make_shared<FlatForward>(today, rate, days));
    const auto process = ext::make_shared<BlackScholesMertonProcess>(
        Handle<Quote>(ext::make_shared<SimpleQuote>(future)), curve, curve,
        Handle<BlackVolTermStructure>(ext::make_shared<BlackConstantVol>(today, NullCalendar(), scaled, days)));
    VanillaOption option(ext::make_shared<PlainVanillaPayoff>(call ? Option::Call : Option::Put, strike),
                         ext::make_shared<AmericanExercise>(today, today + 365));
    QuantLibAmerican out;
    if (onGrid) {
        option.setPricingEngine(ext::make_shared<FdBlackScholesVanillaEngine>(process, 400, 400));
        out.delta = option.delta();
    } else {
        option.setPricingEngine(ext::make_shared<BaroneAdesiWhaleyApproximationEngine>(process));
    }
    out.value = option.NPV();
    return out;
}

bool NoValue(const OptionNow& o)
{
    return std::isnan(o.volatility) && std::isnan(o.delta) && std::isnan(o.gamma) && std::isnan(o.theta) &&
           std::isnan(o.vega) && std::isnan(o.rho);
}

TEST_F(GeneratedOptions, PushedVolatilityRepricesTheLastPriceAndMeasuresAreBlacks)
{
    const std::vector<size_t> options = Options();
    ASSERT_GE(options.size(), 2000u);
    // 200 options spread over the whole list: index and futures options,
    // European and American, calls and puts, deep in and out of the money.
    int futures = 0, index = 0, american = 0, none = 0;
    for (size_t n = 0; n < 200; ++n) {
        const size_t i = options[n * options.size() / 200];
        const OptionNow o = market.OptionOf(i);
        ASSERT_TRUE(o.valid);
        (o.onFuture ? futures : index)++;
        // On the tick and never below the intrinsic value.
        EXPECT_EQ(o.last % market.Instruments()[i].tick, 0) << i;
        EXPECT_GE(o.price + 1e-12, std::max(0.0, o.call ? o.spot - o.strike : o.strike - o.spot)) << i;
        EXPECT_EQ(o.american, o.onFuture && market.Instruments()[i].style == 1) << i;
        // A price on what exercising at once gives implies no volatility.
        if (NoValue(o)) {
            EXPECT_LE(o.price, (o.american ? 1.0 : o.discount) * Floor(o) + 1e-9) << i;
            ++none;
            continue;
        }
        ASSERT_GT(o.volatility, 0) << i;
        if (o.american) {
            // Barone-Adesi and Whaley's value at the pushed volatility is the
            // price; the delta is the true American's within what the
            // approximation leaves.
            ++american;
            const QuantLibAmerican approximation =
                AmericanOnFuture(o.call, o.forward, o.strike, o.discount, o.years, o.volatility, false);
            EXPECT_LE(std::fabs(approximation.value - o.price), o.tick / 2 + 1e-5 * o.price) << i;
            const QuantLibAmerican grid =
                AmericanOnFuture(o.call, o.forward, o.strike, o.discount, o.years, o.volatility, true);
            EXPECT_NEAR(o.delta, grid.delta, 5e-3) << i;
            continue;
        }
        const double root = std::sqrt(o.years);
        const QuantLib::BlackCalculator black(o.call ? QuantLib::Option::Call : QuantLib::Option::Put, o.strike,
                                              o.forward, o.volatility * root, o.discount);
        EXPECT_LE(std::fabs(black.value() - o.price), o.tick / 2 + 1e-9) << i;
        // The future stays put when the rate moves; the index's forward
        // grows with it.
        ExpectClose(o.delta, black.delta(o.spot), "delta", i);
        ExpectClose(o.gamma, black.gamma(o.spot), "gamma", i);
        ExpectClose(o.theta, black.theta(o.spot, o.years), "theta", i);
        ExpectClose(o.vega, black.vega(o.years), "vega", i);
        ExpectClose(o.rho, o.onFuture ? black.rho(o.years) + black.dividendRho(o.years) : black.rho(o.years), "rho", i);
    }
    EXPECT_GT(futures, 100);
    EXPECT_GT(index, 0);
    EXPECT_GT(american, 50);
    EXPECT_LT(none, 50);
}

// Deep in the money an American option on a future is worth more than its
// European twin; inverting its price with Black's formula inflates the
// volatility. The prices are the true American values at the volatility of
// each row, computed once with QuantLib 1.29 (QdFpAmericanEngine, high
// precision scheme; the deltas with FdBlackScholesVanillaEngine on a 4000 x
// 4000 grid), rate 2 %, the future as spot with a dividend yield of 2 %,
// Actual/365 days. Barone-Adesi and Whaley's approximation gives each back
// within a point of volatility (Black's formula misses the deepest by five
// and more).
TEST(AmericanFuturesOptions, DeepInTheMoneyPricesImplyTheVolatilityTheyWereMadeAt)
{
    const struct {
        bool call;
        double future, strike;
        int days;
        double volatility, price, delta;
    } rows[] = {
        {false, 2800, 3300, 146, 0.20, 515.073743, -0.8909}, {true, 3300, 2800, 146, 0.20, 515.073743, 0.9120},
        {false, 3000, 4000, 146, 0.20, 1000.073538, -0.9957}, {true, 4000, 3000, 146, 0.20, 1000.073538, 0.9968},
        {false, 60000, 75000, 180, 0.18, 15070.312561, -0.9597}, {true, 5900, 5000, 30, 0.30, 904.077524, 0.9755},
        {true, 3000, 3000, 120, 0.20, 136.412777, 0.5203},    {false, 3000, 3150, 60, 0.25, 212.839634, -0.6652},
    };
    for (const auto& r : rows) {
        BlackInputs in;
        in.forward = r.future;
        in.strike = r.strike;
        in.years = r.days / 365.0;
        in.discount = std::exp(-0.02 * in.years);
        in.call = r.call;
        const std::string row = (r.call ? "call " : "put ") + std::to_string(int(r.strike)) + " on " +
                                std::to_string(int(r.future));
        const double volatility = OptionImpliedVolatility(in, r.price, true);
        EXPECT_NEAR(volatility, r.volatility, 0.01) << row;
        const BlackMeasures m = OptionMeasuresAt(in, r.volatility, true, true);
        EXPECT_NEAR(m.value, r.price, 0.001 * r.price) << row;
        EXPECT_NEAR(m.delta, r.delta, 5e-3) << row;
        // The measures are the approximation's own: QuantLib's engine moved
        // by each input in turn (theta as the life shortens, rho with the
        // future held).
        auto quantLib = [&](double future, double discount, double years, double v) {
            return AmericanOnFuture(r.call, future, r.strike, discount, years, v, false).value;
        };
        const double rate = 0.02, t = in.years, v = r.volatility, h = 1e-4 * r.future, dv = 1e-4, dt = 1e-5, dr = 1e-5;
        const double value = quantLib(r.future, in.discount, t, v);
        const double up = quantLib(r.future + h, in.discount, t, v), down = quantLib(r.future - h, in.discount, t, v);
        const struct {
            double ours, reference;
            const char* what;
        } measures[] = {
            {m.delta, (up - down) / (2 * h), "delta"},
            {m.gamma, (up - 2 * value + down) / (h * h), "gamma"},
            {m.vega, (quantLib(r.future, in.discount, t, v + dv) - quantLib(r.future, in.discount, t, v - dv)) / (2 * dv),
             "vega"},
            {m.theta,
             (quantLib(r.future, std::exp(-rate * (t - dt)), t - dt, v) -
              quantLib(r.future, std::exp(-rate * (t + dt)), t + dt, v)) / (2 * dt),
             "theta"},
            {m.rho,
             (quantLib(r.future, std::exp(-(rate + dr) * t), t, v) - quantLib(r.future, std::exp(-(rate - dr) * t), t, v)) /
                 (2 * dr),
             "rho"},
        };
        for (const auto& x : measures)
            EXPECT_NEAR(x.ours, x.reference, 2e-3 * std::fabs(x.reference) + 1e-6) << x.what << " of " << row;
    }
}

// A price no volatility gives, under the floor or over the ceiling of its
// method, implies no volatility, calls and puts, European (Black's) and
// American (exercising at once is the floor) alike.
TEST(AmericanFuturesOptions, PricesOutsideTheBoundsImplyNoVolatility)
{
    const double years = 0.25, discount = std::exp(-0.02 * years);
    const struct {
        bool american, call;
        double future, strike, price;
    } rows[] = {
        // Under the floor: the discounted intrinsic value for a European,
        // the intrinsic value for an American; and on it.
        {false, true, 3300, 2800, 499.0 * discount},  {false, false, 2800, 3300, 500.0 * discount - 0.5},
        {false, true, 3300, 2800, 500.0 * discount},  {true, true, 3300, 2800, 499.5},
        {true, false, 2800, 3300, 500.0 * discount}, {true, false, 2800, 3300, 500.0},
        {true, true, 3300, 2800, 500.0},              {false, true, 3000, 3100, 0.0},
        // Over the ceiling: the discounted future (call) or strike (put)
        // for a European, the future or the strike for an American.
        {false, true, 3000, 3100, 3000.0 * discount}, {false, false, 3000, 3100, 3100.0 * discount + 1},
        {true, true, 3000, 3100, 3000.0},             {true, false, 3000, 3100, 3100.5},
    };
    for (const auto& r : rows) {
        BlackInputs in;
        in.forward = r.future;
        in.strike = r.strike;
        in.years = years;
        in.discount = discount;
        in.call = r.call;
        EXPECT_EQ(OptionImpliedVolatility(in, r.price, r.american), -1)
            << (r.american ? "American " : "European ") << (r.call ? "call " : "put ") << r.price;
    }
    // Just inside both bounds a volatility gives the price back.
    for (bool american : {false, true}) {
        BlackInputs in;
        in.forward = 3300;
        in.strike = 2800;
        in.years = years;
        in.discount = discount;
        const double floor = american ? 500.0 : 500.0 * discount;
        for (double price : {floor + 0.5, 2999.0}) {
            const double volatility = OptionImpliedVolatility(in, price, american);
            ASSERT_GT(volatility, 0) << price;
            EXPECT_NEAR(OptionValue(in, volatility, american), price, 1e-8 * price) << price;
        }
    }
}

// The market pushes those as no value: every field taken at the volatility
// NaN in the option record and the sort replies, never a stand-in figure.
TEST_F(GeneratedOptions, AnOptionWhosePriceNoVolatilityGivesPushesNoValue)
{
    int none = 0;
    for (size_t i : Options()) {
        const OptionNow o = market.OptionOf(i);
        if (!NoValue(o)) continue;
        ++none;
        const std::string record = market.OptionRecord(i);
        // Header, market key, code, then (field, value) pairs.
        ASSERT_GE(record.size(), 25u);
        std::map<uint16_t, double> fields;
        for (size_t at = 25; at + 10 <= record.size(); at += 10) {
            uint16_t id;
            double value;
            std::memcpy(&id, record.data() + at, 2);
            std::memcpy(&value, record.data() + at + 2, 8);
            fields[id] = value;
        }
        for (uint16_t id : {3008, 3009, 3010, 3011, 3012, 3013}) {
            ASSERT_EQ(fields.count(id), 1u) << id;
            EXPECT_TRUE(std::isnan(fields[id])) << id << " of option " << i;
        }
        EXPECT_FALSE(std::isnan(fields[6])) << "the historical volatility stays";
        if (none == 5) break;
    }
    EXPECT_EQ(none, 5) << "the market holds options priced on their floor";
}

TEST_F(GeneratedOptions, CallsAndPutsKeepParityWithinOneTick)
{
    // Calls come right before the put of their strike.
    int pairs = 0;
    const std::vector<size_t> options = Options();
    for (size_t n = 0; n + 1 < options.size(); n += 2) {
        const OptionNow c = market.OptionOf(options[n]), p = market.OptionOf(options[n + 1]);
        ASSERT_TRUE(c.call);
        ASSERT_FALSE(p.call);
        ASSERT_EQ(c.strike, p.strike);
        ASSERT_EQ(c.spot, p.spot);
        // A price held up by its floor (intrinsic value, one step) is no
        // longer the formula's; an American pair may part by what early
        // exercise is worth.
        if (c.american) continue;
        const double callFloor = std::max(Floor(c), c.tick), putFloor = std::max(Floor(p), p.tick);
        if (c.price <= callFloor + c.tick || p.price <= putFloor + p.tick) continue;
        EXPECT_LE(std::fabs(c.price - p.price - c.discount * (c.forward - c.strike)), c.tick + 1e-9) << options[n];
        ++pairs;
    }
    EXPECT_GT(pairs, 200);
}

TEST_F(GeneratedOptions, KindsGrammarsAndSeriesOfTheGeneratedMarket)
{
    // Index options of kind 112 on "000300"; futures options of kind 110
    // in the grammar of their future's exchange.
    const std::regex sideFirst("[CP][0-9]+[a-z]+[0-9]{4}"), dashed("[a-z]+[0-9]{4}-[CP]-[0-9]+"),
        sideInside("[A-Z]{2}[0-9]{4}[CP][0-9]+"), index("IO[0-9]{4}-[CP]-[0-9]+");
    std::map<std::string, std::set<int32_t>> strikesOfSeries;
    std::map<std::string, std::set<std::string>> monthsOfProduct;
    std::set<uint16_t> underlyingMarkets;
    for (size_t i : Options()) {
        const GeneratedInstrument& o = market.Instruments()[i];
        const GeneratedInstrument& u = market.Instruments()[size_t(o.underlying)];
        const uint16_t key = market.Exchanges()[u.exchange].key;
        EXPECT_EQ(o.alias, o.code);
        if (!o.onFuture) {
            EXPECT_EQ(KindOf(i), 112);
            EXPECT_EQ(u.code, "000300");
            EXPECT_TRUE(std::regex_match(o.alias, index)) << o.alias;
        } else {
            EXPECT_EQ(KindOf(i), 110);
            underlyingMarkets.insert(key);
            const std::regex& grammar = key == 2000 ? sideFirst : key == 2100 ? dashed : sideInside;
            EXPECT_TRUE(std::regex_match(o.alias, grammar)) << o.alias;
            EXPECT_NE(o.alias.find(u.code), std::string::npos) << o.alias;
            // The product: the letters of its future's code.
            monthsOfProduct[u.code.substr(0, u.code.find_first_of("0123456789"))].insert(u.code);
        }
        strikesOfSeries[u.code].insert(o.strike);
    }
    EXPECT_EQ(underlyingMarkets, (std::set<uint16_t>{2000, 2100, 2200}));
    for (const auto& [series, strikes] : strikesOfSeries)
        if (series != "000300") {
            EXPECT_GE(strikes.size(), 9u) << series;
        }
    EXPECT_EQ(monthsOfProduct.size(), 12u);
    for (const auto& [product, months] : monthsOfProduct) EXPECT_GE(months.size(), 2u) << product;
}

TEST_F(GeneratedOptions, TheDownloadListNamesAnOptionListPerMarketWithEveryFuture)
{
    std::string list;
    ASSERT_TRUE(market.ConfigFile("SYSDNLST.INI", &list));
    EXPECT_EQ(list, "[SYSCFG]\r\n1=SHFE_option.xml\r\n2=DCE_option.xml\r\n3=CZCE_option.xml\r\n");
    std::map<std::string, std::string> styles;
    for (const char* name : {"SHFE_option.xml", "DCE_option.xml", "CZCE_option.xml"}) {
        std::string xml;
        ASSERT_TRUE(market.ConfigFile(name, &xml)) << name;
        EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
        // Declared UTF-8, so the exchange's name is written in UTF-8 (the
        // literals of this program are GBK).
        EXPECT_NE(xml.find(reinterpret_cast<const char*>(u8"所\" DateTime=")), std::string::npos) << name;
        const std::regex item("<Item Code=\"([A-Za-z]+[0-9]+)\" T3003=\"([01])\" T3006=\"1\"/>");
        for (std::sregex_iterator it(xml.begin(), xml.end(), item), end; it != end; ++it)
            styles[(*it)[1]] = (*it)[2];
    }
    // Every future with options is listed once, with the style its options
    // push; one market is European.
    std::set<std::string> european;
    for (size_t i : Options()) {
        const GeneratedInstrument& o = market.Instruments()[i];
        if (!o.onFuture) continue;
        const std::string alias = market.Instruments()[size_t(o.underlying)].alias;
        ASSERT_EQ(styles.count(alias), 1u) << alias;
        EXPECT_EQ(styles[alias], std::to_string(o.style));
        EXPECT_EQ(market.OptionOf(i).style, o.style);
        if (o.style == 0) european.insert(market.Exchanges()[market.Instruments()[size_t(o.underlying)].exchange].code);
    }
    EXPECT_EQ(european, std::set<std::string>{"SHFE"});
    std::string none;
    EXPECT_FALSE(market.ConfigFile("holiday.ini", &none));
    EXPECT_FALSE(market.ConfigFile("CFFEX_option.xml", &none));
}

}  // namespace
