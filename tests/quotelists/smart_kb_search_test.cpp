#include "quotelists/smart_kb_search.h"

#include "kb_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kb_fixture::KbTables;
using testing_support::Readable;
using Codes = std::vector<std::string>;

namespace {

class KbSearch : public KbTables {
protected:
    void SetUp() override
    {
        KbTables::SetUp();
        // Futures first in market order but of kind 1, so searched first.
        AddMarket(1000, 0, {{"600519", "贵州茅台"}, {"519000", "基金甲"}, {"601857", "中国石油"}, {"600028", "中国石化"}});
        AddMarket(1001, 0, {{"000519", "深圳乙"}, {"000001", "平安银行"}, {"5190001", "联接丙"}});
        AddMarket(2000, 1, {{"SR05X", "白糖近", "SR05X"}, {"SR05", "白糖05", "SR1105"}, {"SR09", "白糖09", "SR2109"},
                            {"CF05", "棉花05", "CF2605"}});
        search.SetYearSource([this] { return year; });
    }
    std::vector<std::string> Found() const
    {
        std::vector<std::string> out;
        for (const SmartKBHit& h : search.Hits())
            if (h.kind == SKB_STOCK) out.push_back(search.Stocks()[h.value].code);
        return out;
    }

    SmartKBSearch search;
    int year = 2015;
};



TEST_F(KbSearch, DigitsCompleteToExchangeCodesBeforeOtherMatches)
{
    struct Case {
        const char* text;
        Codes expect;
    } cases[] = {
        // 600xyz then 000xyz, then prefix matches in the search order.
        {"519", {"600519", "000519", "519000", "5190001"}},
        // 00wxyz then 60wxyz.
        {"0519", {"000519", "600519"}},
        {"0001", {"000001"}},
        // An exact code comes before every prefix match.
        {"519000", {"519000", "5190001"}},
        {"SR05", {"SR05", "SR05X"}},
        {"sr05", {"SR05", "SR05X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(search.Search(c.text));
        EXPECT_EQ(Found(), c.expect);
    }
    EXPECT_FALSE(search.Search(""));
    EXPECT_TRUE(search.Hits().empty());
}

TEST_F(KbSearch, FuturesCodesTakeTheYearDigitOfTheClock)
{
    EXPECT_EQ(search.CompleteYear("SR105"), "SR1105");
    EXPECT_TRUE(search.Search("SR105"));
    EXPECT_EQ(Found(), Codes{"SR05"});
    year = 2026;
    EXPECT_EQ(search.CompleteYear("CF605"), "CF2605");
    EXPECT_EQ(search.CompleteYear("sr1055"), "sr21055");  // lower case: no length limit
    EXPECT_EQ(search.CompleteYear("SR1055"), "");         // upper case: at most five
    EXPECT_EQ(search.CompleteYear("S1105"), "");
    EXPECT_EQ(search.CompleteYear("SRA05"), "");
    EXPECT_EQ(search.CompleteYear("SR1X5"), "");
    EXPECT_TRUE(search.Search("CF605"));
    EXPECT_EQ(Found(), Codes{"CF05"});
    EXPECT_FALSE(search.Search("SR105"));  // SR1105 is not of the 2020s
}

TEST_F(KbSearch, PinyinInitialsMatchAnyRunOfTheName)
{
    for (const char* text : {"ZGSY", "Z.SY", "zgsy", "GSY", "ZG.Y"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(search.MatchPinyin("中国石油", text));
    }
    for (const char* text : {"ZGSX", "ZGSYZ", "国石", "中国", "12", "..", "Z\xA3"}) {
        SCOPED_TRACE(Readable(text));
        EXPECT_FALSE(search.MatchPinyin("中国石油", text));
    }
    // Letters and digits of the name are units of their own; other bytes drop.
    EXPECT_TRUE(search.MatchPinyin("白糖-05", "T05"));
    EXPECT_TRUE(search.MatchPinyin("Ａ股", "AG"));  // full-width A
    EXPECT_FALSE(search.MatchPinyin("", "A"));
    // Both oil companies begin with ZGS; only one is ZGSY.
    EXPECT_TRUE(search.Search("ZGS"));
    EXPECT_EQ(Found(), (Codes{"601857", "600028"}));
    EXPECT_TRUE(search.Search("ZGSY"));
    EXPECT_EQ(Found(), Codes{"601857"});
    // Chinese text finds names by prefix only.
    EXPECT_TRUE(search.Search("中国"));
    EXPECT_EQ(Found(), (Codes{"601857", "600028"}));
    EXPECT_FALSE(search.Search("国石"));
}

TEST_F(KbSearch, SecondLevelCharactersCountOnlyOnceListed)
{
    const char* rare = "\xD8\xA1\xD8\xA2";  // two characters past the level-1 ranges
    EXPECT_FALSE(search.MatchPinyin(rare, "C"));
    testing_support::WriteBytes(tree.Path("cfg/Setting.ini"), "[PYLEVEL2]\nC=\xD8\xA1" "ab\xD8\xA2\n");
    search.LoadPinyinLevel2();
    EXPECT_TRUE(search.MatchPinyin(rare, "CC"));
    EXPECT_FALSE(search.MatchPinyin(rare, "D"));
    search.ClearPinyinLevel2();
    EXPECT_FALSE(search.MatchPinyin(rare, "C"));
}

// Initials of common level-1 characters from a pinyin dictionary, checked
// against the code ranges.
TEST(KbPinyin, CodeRangesAgreeWithADictionary)
{
    struct Entry {
        const char* ch;
        char initial;
    } table[] = {
        {"安", 'A'}, {"白", 'B'}, {"宝", 'B'}, {"北", 'B'}, {"菜", 'C'}, {"大", 'D'}, {"电", 'D'}, {"东", 'D'},
        {"豆", 'D'}, {"鹅", 'E'}, {"发", 'F'}, {"方", 'F'}, {"钢", 'G'}, {"工", 'G'}, {"国", 'G'}, {"海", 'H'},
        {"航", 'H'}, {"花", 'H'}, {"华", 'H'}, {"黄", 'H'}, {"建", 'J'}, {"江", 'J'}, {"金", 'J'}, {"京", 'J'},
        {"科", 'K'}, {"空", 'K'}, {"铝", 'L'}, {"力", 'L'}, {"路", 'L'}, {"煤", 'M'}, {"棉", 'M'}, {"米", 'M'},
        {"民", 'M'}, {"茅", 'M'}, {"南", 'N'}, {"能", 'N'}, {"欧", 'O'}, {"平", 'P'}, {"浦", 'P'}, {"秦", 'Q'},
        {"人", 'R'}, {"商", 'S'}, {"上", 'S'}, {"设", 'S'}, {"生", 'S'}, {"石", 'S'}, {"寿", 'S'}, {"台", 'T'},
        {"炭", 'T'}, {"糖", 'T'}, {"铁", 'T'}, {"铜", 'T'}, {"万", 'W'}, {"夏", 'X'}, {"锌", 'X'}, {"兴", 'X'},
        {"业", 'Y'}, {"银", 'Y'}, {"油", 'Y'}, {"玉", 'Y'}, {"源", 'Y'}, {"招", 'Z'}, {"中", 'Z'}, {"籽", 'Z'},
        {"啊", 'A'}, {"座", 'Z'},
    };
    for (const Entry& e : table) {
        SCOPED_TRACE(Readable(e.ch));
        ASSERT_EQ(std::strlen(e.ch), 2u);
        EXPECT_EQ(Gb2312InitialIndex(uint8_t(e.ch[0]), uint8_t(e.ch[1])), e.initial - 'A');
    }
    // Level-2 characters and symbols have no initial by range.
    EXPECT_EQ(Gb2312InitialIndex(0xD8, 0xA1), -1);
    EXPECT_EQ(Gb2312InitialIndex(0xA1, 0xA1), -1);
}

TEST_F(KbSearch, SourcesComeInOrderAndTheListStopsAt1024)
{
    SetHotKey(1, HK_ENTER, "6", "cmd1");
    SetHotKey(81, HK_ENTER, "61", "cmd81");
    SetHotKey(0, HK_ENTER, "6X", "cmd0");
    SetHotKey(2, HK_ENTER | HK_CTRL, "6", "ctrl");  // not a typed code
    SetHotKey(3, HK_ENTER, "", "empty");
    AddIndicators("g1", {{"6MA", "a"}});
    std::vector<SmartKBPage> pages(12, SmartKBPage{"p", "x.pag"});
    pages[1].path.clear();
    search.SetPages(&pages);
    EXPECT_TRUE(search.Search("6"));
    std::vector<std::pair<int, int>> got;
    for (const SmartKBHit& h : search.Hits()) got.push_back({h.kind, h.value});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {0, 81}, {0, 1}, {2, 0}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(Found(), (Codes{"600519", "601857", "600028"}));
    EXPECT_TRUE(search.Search(".1"));
    got.clear();
    for (const SmartKBHit& h : search.Hits()) got.push_back({h.kind, h.value});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{3, 10}, {3, 11}}));  // page 1 has no file

    // Indicators and instruments together overflow the list: it stops full.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 900; ++i) many.push_back({"Q" + std::to_string(i), ""});
    AddIndicators("g2", many);
    std::vector<kb_fixture::StockSpec> stocks;
    for (int i = 0; i < 300; ++i) stocks.push_back({"Q" + std::to_string(i), "n"});
    AddMarket(3000, 0, stocks);
    EXPECT_TRUE(search.Search("Q"));
    ASSERT_EQ(search.Hits().size(), 1024u);
    EXPECT_EQ(search.Hits()[899].kind, SKB_FORMULA);
    EXPECT_EQ(search.Hits()[899].value, 900);  // after "6MA" of the first group
    EXPECT_EQ(search.Hits()[900].kind, SKB_STOCK);
    EXPECT_EQ(search.Hits()[1023].kind, SKB_STOCK);
    EXPECT_EQ(search.Hits()[1023].value, 123);
    EXPECT_EQ(search.Stocks().size(), 300u);
}

}  // namespace
