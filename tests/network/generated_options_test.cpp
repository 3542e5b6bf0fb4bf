// The demonstration market's options against QuantLib: the volatility each
// pushes reprices its last price, its measures are Black's at that
// volatility, calls and puts keep parity; and the option lists the
// information server hands out name every future that carries options.
#include "market.h"

#include <gtest/gtest.h>
#include <ql/pricingengines/blackcalculator.hpp>

#include <cmath>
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

TEST_F(GeneratedOptions, PushedVolatilityRepricesTheLastPriceAndMeasuresAreBlacks)
{
    const std::vector<size_t> options = Options();
    ASSERT_GE(options.size(), 2000u);
    // 200 options spread over the whole list: index and futures options,
    // calls and puts, deep in and out of the money.
    int futures = 0, index = 0;
    for (size_t n = 0; n < 200; ++n) {
        const size_t i = options[n * options.size() / 200];
        const OptionNow o = market.OptionOf(i);
        ASSERT_TRUE(o.valid);
        (o.onFuture ? futures : index)++;
        // On the tick and never below the intrinsic value.
        EXPECT_EQ(o.last % market.Instruments()[i].tick, 0) << i;
        EXPECT_GE(o.price + 1e-12, std::max(0.0, o.call ? o.spot - o.strike : o.strike - o.spot)) << i;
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
        // longer the formula's.
        const double callFloor = std::max(Floor(c), c.tick), putFloor = std::max(Floor(p), p.tick);
        if (c.price <= callFloor + c.tick || p.price <= putFloor + p.tick) continue;
        EXPECT_LE(std::fabs(c.price - p.price - c.discount * (c.forward - c.strike)), c.tick + 1e-9) << options[n];
        ++pairs;
    }
    EXPECT_GT(pairs, 500);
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
