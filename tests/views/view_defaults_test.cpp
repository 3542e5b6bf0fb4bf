// Default attributes per view kind: the first instrument and the quote
// list's tabs from the system blocks, the K-line panes from the indicator
// library, and what each kind keeps or drops.
#include "view_fixture.h"
#include "views/indicator_lookup.h"
#include "views/view_defaults.h"

#include <cstring>

using namespace view_fixture;

namespace {
// Indicator library for the tests, matched without regard to case: 2 can be the main chart, 1 is
// an overlay, 0 takes a pane of its own, and -1 marks an unknown name.
int Placement(const char* name)
{
    // The last name has 15 characters, the most that fit a 16-byte pane name with its terminator.
    static const struct {
        const char* name;
        int placement;
    } library[] = {{"K", 2}, {"BAR", 2}, {"MA", 1}, {"BOLL", 1}, {"VOL", 0}, {"MACD", 0}, {"KDJ", 0},
                   {"RSI", 0}, {"WR", 0},  {"CCI", 0}, {"OBV", 0}, {"ABCDEFGHIJKLMNO", 0}};
    for (const auto& i : library)
        if (strcasecmp(i.name, name) == 0) return i.placement;
    return -1;
}

class Defaults : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        SetIndicatorLookup(Placement);
        Markets({{0, "cu2409"}, {0, "al2409"}}, {{0, "000001"}, {1, "600000"}});
    }
    void TearDown() override
    {
        // The lookup is set through a free function and would outlive the fixture, so it is
        // cleared here.
        SetIndicatorLookup(nullptr);
        ViewTree::TearDown();
    }
    // Bounded at 16, so a name that fills its slot without a terminator is not read past its end.
    std::string Pane(const VIEW_ATTR_15& a, int i) { return std::string(a.paneIndicators[i], strnlen(a.paneIndicators[i], 16)); }
};
}  // namespace

TEST_F(Defaults, FirstInstrumentComesFromTheFirstSystemBlockWithMembers)
{
    // "no" is too short, "missing" names no block, "empty" has no members.
    Setting("Setting.ini", "[Parameter]\r\nSysBlocks=no missing empty second third\r\n");
    // The second block lists index 1 before index 0, so the expected stock shows that the first
    // listed member wins, not the lowest index.
    blocks.blocks = {{5, "empty", {}}, {6, "second", {STKPTR(0, 0, 1), STKPTR(0, 0, 0)}}, {7, "third", {STKPTR(1, 0, 1)}}};
    VIEW_ATTR_15 a;
    std::strcpy(a.webAddress, "http://kept/");
    EXPECT_EQ(InitViewAttr(VIEW_KIND_QUOTELIST, &a), 1);
    EXPECT_EQ(a.stock, STKPTR(0, 0, 1));
    EXPECT_EQ(a.blockId, 6u);
    ASSERT_EQ(a.blockCount, 3u);  // every existing block, with members or not
    EXPECT_EQ(a.blocks[0], 5);
    EXPECT_EQ(a.blocks[2], 7);
    EXPECT_EQ(a.columnCount, 16u);
    // The length is explicit because the first column id is zero, which would end a plain C string
    // at once.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.columns), 16),
              std::string("\x00\x01\x06\x18\x19\x1A\x1C\x1D\x07\x0A\x3B\x1E\x03\x04\x05\x0B", 16));
    EXPECT_EQ(a.fontStep, 1);
    EXPECT_EQ(a.periodParam, -1);
    EXPECT_EQ(a.webAddress[0], 0);  // a quote list drops the address

    // The same struct is reused: the address must be put back, and the zero column count below
    // shows that the quote list's 16 columns are cleared.
    std::strcpy(a.webAddress, "http://kept/");
    EXPECT_EQ(InitViewAttr(VIEW_KIND_NEWS, &a), 1);
    EXPECT_STREQ(a.webAddress, "http://kept/");
    EXPECT_EQ(a.columnCount, 0u);

    // The setting still names blocks, but none exist now, leaving one tab with id 0 and a zeroed
    // stock.
    blocks.blocks.clear();
    EXPECT_EQ(InitViewAttr(VIEW_KIND_QUOTELIST, &a), 1);
    EXPECT_EQ(a.blockCount, 1u);
    EXPECT_EQ(a.blocks[0], 0);
    EXPECT_EQ(a.stock.market, 0);
    EXPECT_EQ(a.stock.index, 0);
    EXPECT_EQ(a.blockId, 0u);
}

TEST_F(Defaults, KlinePanesFollowTheIndicatorLibrary)
{
    struct Case {
        const char* mainGraph;
        const char* subGraph;
        std::vector<std::string> panes;
    };
    // The first pane is the main chart, K when the setting offers none. Sub names are trimmed, and
    // blank, overlay and unknown ones skipped. Seven valid subs give six panes: K plus the first
    // five, without CCI and OBV.
    const Case cases[] = {
        {"BAR,MA", " VOL , ,MACD", {"BAR", "VOL", "MACD"}},
        {"MA", "VOL,BOLL,NOPE,KDJ", {"K", "VOL", "KDJ"}},  // an overlay is no main chart
        {"VOL", "", {"K"}},
        {"", "VOL,MACD,KDJ,RSI,WR,CCI,OBV", {"K", "VOL", "MACD", "KDJ", "RSI", "WR"}},
        {"K", "ABCDEFGHIJKLMNOP", {"K", "ABCDEFGHIJKLMNO"}},  // cut to 15 before the lookup
    };
    for (const Case& c : cases) {
        Setting("defui.ini", std::string("[UI]\r\nMainGraph=") + c.mainGraph + "\r\nSubGraph=" + c.subGraph +
                                 "\r\nDefCycle=5\r\nProperty=17\r\n");
        VIEW_ATTR_15 a;
        EXPECT_EQ(InitViewAttr(VIEW_KIND_KLINE, &a), 1);
        // Must be fatal, since the loop below indexes panes by the expected count.
        ASSERT_EQ(a.paneCount, c.panes.size()) << c.mainGraph << " | " << c.subGraph;
        for (size_t i = 0; i < c.panes.size(); ++i) EXPECT_EQ(Pane(a, int(i)), c.panes[i]) << c.subGraph;
        EXPECT_EQ(a.period, 5);
        EXPECT_EQ(a.periodParam, 1);
        EXPECT_EQ(a.property, 17u);
        EXPECT_EQ(a.stock.market, 0);  // no system block exists
    }
}

TEST_F(Defaults, OtherKinds)
{
    VIEW_ATTR_15 a;
    EXPECT_EQ(InitViewAttr(VIEW_KIND_RANKING, &a), 1);
    EXPECT_EQ(a.blockCount, 1u);
    EXPECT_EQ(a.blocks[0], 11);
    // The struct still holds the ranking's block 11, so a count of 0 proves it was reset.
    EXPECT_EQ(InitViewAttr(VIEW_KIND_TREND, &a), 1);
    EXPECT_EQ(a.blockCount, 0u);
    // A result of 0 does not mean an untouched struct: the kind is still stored.
    EXPECT_EQ(InitViewAttr(VIEW_KIND_OPTIONBOARD, &a), 0);
    EXPECT_EQ(a.viewKind, VIEW_KIND_OPTIONBOARD);
    EXPECT_EQ(InitViewAttr(1234, &a), 0);
}
