/*
 * Checks the calculator registry and the text and price helpers of the common calculator. The
 * registry makes a calculator when its id is first asked for and hands out the same object until
 * the instance is freed. The helpers need no registry and are called on a plain CommonCalculator.
 * The price test loads a small market from a temporary tree and writes quotes straight into its
 * `reals`, which run parallel to `stocks`.
 */
#include "options/calc_center.h"
#include "../marketdata/market_fixture.h"
#include "marketdata/market_data.h"

#include <gtest/gtest.h>

TEST(CalcCenter, CalculatorsByIdAndLifecycle)
{
    CalcCenter* c = CalcCenter::GetInstance();
    // Ids without a calculator give null and leave no entry behind, so the size is still 0.
    EXPECT_EQ(c->GetCalculator(3), nullptr);
    EXPECT_EQ(c->GetCalculator(-1), nullptr);
    EXPECT_EQ(c->Size(), 0u);
    CommonCalculator* o = c->GetCalculator(1);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(dynamic_cast<OptionsCalculator*>(o), nullptr);
    EXPECT_EQ(c->GetCalculator(1), o);
    EXPECT_NE(dynamic_cast<ArbitrageCalculator*>(c->GetCalculator(2)), nullptr);
    EXPECT_EQ(c->Size(), 2u);
    CalcCenter::FreeInstance();
    // Freeing drops the calculators with the registry; the next GetInstance starts an empty one,
    // which is freed again so that no later test inherits it.
    EXPECT_EQ(CalcCenter::GetInstance()->Size(), 0u);
    CalcCenter::FreeInstance();
}

TEST(CommonCalculator, ValidValue)
{
    CommonCalculator c;
    // The smallest 32-bit integer stands for no value and becomes 0; another negative number such
    // as -5 passes unchanged.
    EXPECT_EQ(c.ValidValue(int32_t(0x80000000u)), 0);
    EXPECT_EQ(c.ValidValue(-5), -5);
    EXPECT_EQ(c.ValidValue(123456), 123456);
}

TEST(CommonCalculator, SplitStringTable)
{
    // `closed` is the expected return value: false when the text ends inside a quote, though the
    // piece up to there is still delivered.
    struct Case {
        const char* text;
        const char* seps;
        std::vector<std::string> pieces;
        bool closed;
    } cases[] = {
        {"a--b", "-", {"a", "b"}, true},
        {"'x-y'-z", "-", {"x-y", "z"}, true},
        {"a\\'b-c", "-", {"a'b", "c"}, true},
        {"\"q\\\"r\"-s", "-", {"q\"r", "s"}, true},
        {"'in\\\"side'", "-", {"in\\\"side"}, true},  // escapes only the opening quote
        {"\"open-ended", "-", {"open-ended"}, false},
        {"a\\b", "-", {"a\\b"}, true},
        {"--", "-", {}, true},
        {"", "-", {}, true},
        {"2014-06-15 09:30:00", " -:", {"2014", "06", "15", "09", "30", "00"}, true},
        {"SHFE_option.xml", "_", {"SHFE", "option.xml"}, true},
        // The second byte of a GBK character may equal '\\' or '_' (here 0x5C
        // and 0x5F): it splits nothing and escapes nothing.
        {"\x81\x5C'x'_\x81\x5F_y", "_", {"\x81\x5Cx", "\x81\x5F", "y"}, true},
        // A lead byte cut off from its second byte does not swallow the
        // separator or the quote after it.
        {"ab\xB0,cd", ",", {"ab\xB0", "cd"}, true},
        {"\xB0'x,y'", ",", {"\xB0x,y"}, true},
    };
    CommonCalculator c;
    for (const Case& k : cases) {
        // SplitString appends, so the entry already in the list must survive.
        std::vector<std::string> out{"kept"};
        EXPECT_EQ(c.SplitString(k.text, k.seps, out), k.closed) << k.text;
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), k.pieces.begin(), k.pieces.end());
        EXPECT_EQ(out, want) << k.text;
    }
}

TEST(CommonCalculator, LeadingLetters)
{
    CommonCalculator c;
    std::string out = "old";
    EXPECT_FALSE(c.LeadingLetters("", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(c.LeadingLetters(nullptr, out));
    struct Case {
        const char* text;
        const char* letters;
    } cases[] = {{"io1505", "io"}, {"SR905", "SR"}, {"1905", ""}, {"AbZz-9", "AbZz"}, {"\xB4\xF3x", ""}};
    // A non-empty text succeeds even without a leading letter. `out` still holds the previous
    // case's letters, so an empty result shows that it is overwritten.
    for (const Case& k : cases) {
        EXPECT_TRUE(c.LeadingLetters(k.text, out)) << k.text;
        EXPECT_EQ(out, k.letters) << k.text;
    }
}

namespace {
using namespace market_fixture;

class LastPrice : public MarketTree {};

TEST_F(LastPrice, LastThenReferenceAndNothingWithoutAMarket)
{
    MarketSpec m{2000, 1, "m", "SHFE", 10, 900, 1500};
    // The first type is settlement-priced and the second is not; idx is the one record of the
    // second, so its settlement of 500 must be passed over for the close of 480.
    m.types = {{100, "F", {{900, 1500}}}, {10, "I", {{900, 1500}}}};
    testing_support::WriteBytes(DataFile("SHFE", "nametbl.vm"),
                                StockRecord(0, "cu1905", "CU") + StockRecord(1, "idx", "I") + StockRecord(0, "al", "A"));
    BuildMarkets({m});
    ASSERT_TRUE(MarketTable[0]->Load(true, false));
    STKREAL* q = MarketTable[0]->reals;
    q[0] = STKREAL{};
    q[0].last = 7010;
    q[0].prevSettle = 6900;
    q[0].prevClose = 6800;
    q[1] = STKREAL{};
    q[1].prevSettle = 500;
    q[1].prevClose = 480;
    q[2] = STKREAL{};
    q[2].prevClose = 300;  // no settlement: the close stands in
    CommonCalculator c;
    EXPECT_EQ(c.GetLastPrice(STKPTR(0, 0, 0)), 7010);
    EXPECT_EQ(c.GetLastPrice(&MarketTable[0]->stocks[0]), 7010);
    EXPECT_EQ(c.GetLastPrice(STKPTR(0, 0, 1)), 480) << "not settlement-priced: the close";
    EXPECT_EQ(c.GetLastPrice(STKPTR(0, 0, 2)), 300);
    q[0].last = 0;
    EXPECT_EQ(c.GetLastPrice(STKPTR(0, 0, 0)), 6900) << "no trade yet: the settlement";
    EXPECT_EQ(c.GetLastPrice(STKPTR(3, 0, 0)), 0) << "no such market";
    EXPECT_EQ(c.GetLastPrice(STKPTR(0, 0, 9)), 0) << "no such instrument";
    EXPECT_EQ(c.GetLastPrice(static_cast<const STKINFO*>(nullptr)), 0);
}
}  // namespace
