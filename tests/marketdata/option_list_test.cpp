// The option list reader over real files: which elements it takes, the
// date-time forms, repeated and missing codes, the 1024-byte chunks, XML
// errors with their line, and the UTF-8 to GBK conversions.
#include "marketdata/option_list.h"
#include "market_fixture.h"

using namespace market_fixture;
using namespace testing_support;
using UtilitySpace::OptionsXMLParser;

namespace {

// Counts the error hook's calls and where they came.
class Watched : public OptionsXMLParser {
public:
    // Counts first, then passes the error on, so the base class still does its own handling and
    // the tests can check both errors and failed.
    void OnError(int64_t line, int64_t column) override
    {
        ++errors;
        errorLine = line;
        errorColumn = column;
        OptionsXMLParser::OnError(line, column);
    }
    int errors = 0;
    // Column 0 is a valid position, so the start value -1 lets a test tell a reported column from
    // a hook that never ran.
    int64_t errorLine = 0, errorColumn = -1;
};

class OptionList : public MarketTree {
protected:
    // Parses text as the file "..\data\T\<name>".
    bool Parse(Watched& p, const std::string& text, const std::string& name = "option.xml")
    {
        // The file has to be on disk before the parser opens it. Calls that keep the default name
        // write to the same path.
        WriteBytes(DataFile("T", name), text);
        return p.Parse(("..\\data\\T\\" + name).c_str());
    }
    static std::string Doc(const std::string& inner) { return "<?xml version=\"1.0\"?>\n<Root>" + inner + "</Root>"; }
};

TEST_F(OptionList, ReadsClassAndItemsOnlyWhereTheyBelong)
{
    Watched p;
    // Only a Class directly under Root and an Item under Root's own List count. The Item beside
    // the List and everything below Other must leave no trace, so Market "X" may not replace
    // "DCE".
    ASSERT_TRUE(Parse(p, Doc("<Class Market=\"DCE\" DateTime=\"2015-03-20 09:30:00\"/>"
                             "<List><Item Code=\"m1905\" T3003=\"0\" T3006=\"10\"/>"
                             "<Item Code=\"m1905\" T3003=\"1\"/>"
                             "<Item T3003=\"2\"/></List>"
                             "<Item Code=\"outside\" T3003=\"0\"/>"
                             "<Other><List><Item Code=\"deeper\"/></List><Class Market=\"X\"/></Other>")));
    EXPECT_EQ(p.errors, 0);
    EXPECT_EQ(p.failed, 0);
    EXPECT_EQ(p.path, "") << "every element closed";
    EXPECT_EQ(p.market, "DCE");
    EXPECT_EQ((std::vector<int>{p.fileTime.year, p.fileTime.month, p.fileTime.day, p.fileTime.hour,
                                p.fileTime.minute, p.fileTime.second}),
              (std::vector<int>{2015, 3, 20, 9, 30, 0}));
    // The second Item of one Code replaces the first whole; no Code: "".
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items.at("m1905"), (UtilitySpace::AttributeMap{{"Code", "m1905"}, {"T3003", "1"}}));
    EXPECT_EQ(p.GetItemValue("m1905", "T3003"), "1");
    EXPECT_EQ(p.GetItemValue("m1905", "T3006"), "") << "the attribute went with the first item";
    EXPECT_EQ(p.GetItemValue("", "T3003"), "2");
    // An empty answer alone proves little, since a missing attribute gives the same. The item
    // count of 2 above, "m1905" and "", shows that neither code was stored.
    EXPECT_EQ(p.GetItemValue("outside", "T3003"), "");
    EXPECT_EQ(p.GetItemValue("deeper", "Code"), "");
}

TEST_F(OptionList, DateTimeForms)
{
    struct Case {
        const char* text;
        std::vector<int> want;  // year, month, day, hour, minute, second
    } cases[] = {
        {"2015-03-20 09:30:00", {2015, 3, 20, 9, 30, 0}},
        {"2015-03-20  09:30:00", {2015, 3, 20, 9, 30, 0}},  // two blanks
        {"2015-03-20", {0, 0, 0, 0, 0, 0}},                 // no time
        {"2015-03 09:30:00", {0, 0, 0, 0, 0, 0}},
        {"2015-03-20 09:30:00 x", {0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh parser for each case, so the zeros of a rejected text can't be hidden by the
        // date of the case before.
        Watched p;
        // A date-time in the wrong form doesn't fail the parse; it only leaves the time at zero.
        ASSERT_TRUE(Parse(p, Doc(std::string("<Class DateTime=\"") + c.text + "\"/>"))) << c.text;
        const DATETIME& t = p.fileTime;
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}), c.want) << c.text;
    }
}

TEST_F(OptionList, MarketTextBecomesGbk)
{
    // "大商所" in UTF-8 becomes its GBK bytes; "é" (two bytes) is dropped.
    Watched p;
    ASSERT_TRUE(Parse(p, Doc("<Class Market=\"\xE5\xA4\xA7\xE5\x95\x86\xE6\x89\x80-\xC3\xA9!\"/>"
                             "<List><Item Code=\"\xE5\xA4\xA7\" V=\"\xC3\xA9\"/></List>")));
    EXPECT_EQ(Hex(p.market), Hex("\xB4\xF3\xC9\xCC\xCB\xF9-!"));
    ASSERT_EQ(p.items.count("\xB4\xF3"), 1u) << "codes are keyed in GBK";
    // Conversion would have dropped these two bytes, as it did in Market, so their survival shows
    // that attribute values are not converted.
    EXPECT_EQ(p.GetItemValue("\xB4\xF3", "V"), "\xC3\xA9") << "values stay as expat gave them";
}

TEST_F(OptionList, Utf8Conversions)
{
    // E4 B8 AD carries the bits 4, 38 and 2D (hex), which join to 4E2D.
    EXPECT_EQ(Utf8ToWide("a\xE4\xB8\xADz"), (std::u16string{u'a', char16_t(0x4E2D), u'z'}));
    // The literals are split because b and c are hex digits and would otherwise extend the escape
    // before them. The last byte is a continuation byte without a lead.
    EXPECT_EQ(Utf8ToWide("\xC3\xA9" "b\xF0\x9F\x98\x80" "c\x80"), u"bc") << "two- and four-byte sequences drop";
    EXPECT_EQ(Utf8ToWide("\xE4\xB8"), u"") << "a cut sequence drops";
    EXPECT_EQ(Utf8ToAnsi("x\xE4\xB8\xAD"), "x\xD6\xD0");
    // E0 80 80 decodes to zero, so the b after it is lost too.
    EXPECT_EQ(Utf8ToAnsi("a\xE0\x80\x80" "b"), "a") << "a converted zero ends the text";
}

TEST_F(OptionList, ChunksOfExactly1024Bytes)
{
    std::string text = Doc("<List><Item Code=\"A\" T3003=\"0\"/></List>");
    const std::string tail = "</Root>";
    // Blanks go in before the closing tag, so the document ends exactly on the chunk border and
    // its last read is a full one.
    text.insert(text.size() - tail.size(), std::string(1024 - text.size(), ' '));
    ASSERT_EQ(text.size(), 1024u);
    Watched p;
    EXPECT_TRUE(Parse(p, text));
    EXPECT_EQ(p.GetItemValue("A", "T3003"), "0");
    Watched longer;
    // 3024 bytes make two full chunks and one of 976; line breaks after the root element are valid
    // XML.
    EXPECT_TRUE(Parse(longer, text + std::string(2000, '\n')));
    EXPECT_EQ(longer.GetItemValue("A", "T3003"), "0");
}

TEST_F(OptionList, ErrorsAndMissingFiles)
{
    Watched empty;
    // The file opens, but a document without a root element is an XML error, so the hook runs
    // once.
    EXPECT_FALSE(Parse(empty, ""));
    EXPECT_EQ(empty.errors, 1);
    EXPECT_EQ(empty.failed, 1);

    Watched broken;
    EXPECT_FALSE(Parse(broken, "<?xml version=\"1.0\"?>\n<Root><List>\n<Item Code=\"a\" <</List></Root>"));
    EXPECT_EQ(broken.errors, 1);
    EXPECT_EQ(broken.errorLine, 3);
    EXPECT_GE(broken.errorColumn, 0);

    Watched missing;
    EXPECT_FALSE(missing.Parse("..\\data\\T\\none.xml"));
    EXPECT_EQ(missing.errors, 0) << "no hook for a file that does not open";
}

}  // namespace
