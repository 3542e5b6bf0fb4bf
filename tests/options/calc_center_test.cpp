#include "options/calc_center.h"

#include <gtest/gtest.h>

TEST(CalcCenter, CalculatorsByIdAndLifecycle)
{
    CalcCenter* c = CalcCenter::GetInstance();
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
    EXPECT_EQ(CalcCenter::GetInstance()->Size(), 0u);
    CalcCenter::FreeInstance();
}

TEST(CommonCalculator, ValidValue)
{
    CommonCalculator c;
    EXPECT_EQ(c.ValidValue(int32_t(0x80000000u)), 0);
    EXPECT_EQ(c.ValidValue(-5), -5);
    EXPECT_EQ(c.ValidValue(123456), 123456);
}

TEST(CommonCalculator, SplitStringTable)
{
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
        std::vector<std::string> out{"kept"};
        EXPECT_EQ(c.SplitString(k.text, k.seps, out), k.closed) << k.text;
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), k.pieces.begin(), k.pieces.end());
        EXPECT_EQ(out, want) << k.text;
    }
}
