// Page files as bytes: every format version read to the records a page is
// built from, the upgrades' particular rules, the newest form written byte
// for byte, damaged files refused, where page files may lie, the last-page
// file, and the page list with its index.
#include "page_bytes.h"
#include "view_fixture.h"
#include "views/delivered_pages.h"
#include "views/page_files.h"
#include "views/page_upgrade.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace view_fixture;
using namespace testing_support;
using namespace page_bytes;

namespace {
class PageRecords : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        // SHFE: cu2409 (0), al2409 (1), zn2409 (2); SH: 000001 (0), 600000 (1).
        Markets({{0, "cu2409"}, {0, "al2409"}, {0, "zn2409"}}, {{0, "000001"}, {1, "600000"}});
        blocks.blocks = {{11, "A", {}}, {12, "B", {}}, {13, "C", {}}};
        Setting("defui.ini", "[UI]\r\nProperty=7\r\n[News]\r\nWebURL1=http://set/\r\n");
    }

    // Checks the result code without stopping the test. After a refusal the image has no top node,
    // so a caller that goes on to use it must look first.
    PageImage Parse(const std::string& file, PageError expected = PageError::None)
    {
        PageImage image;
        EXPECT_EQ(int(ParsePage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image)), int(expected));
        return image;
    }

    static std::string Text(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

    // The fields the upgrades decide, one line.
    static std::string Dump(const PageFileNode& n)
    {
        const VIEW_ATTR_15& a = n.attr;
        const MVCDATA_16& d = n.data;
        char line[512];
        std::string overlays;
        for (const STKPTR& s : d.overlayStocks) {
            // The list stops at the first handle with any one part set to its end value; a default
            // Handle has all three.
            if (s.market == 255 || s.type == 255 || s.index == 65535) break;
            overlays += std::to_string(s.market) + ":" + std::to_string(s.index) + " ";
        }
        std::string tabs;
        for (uint32_t i = 0; i < a.blockCount && i < 64; ++i) tabs += std::to_string(a.blocks[i]) + " ";
        float share0;
        std::memcpy(&share0, &d.paneShares[0], 4);
        std::snprintf(line, sizeof line,
                      "kind=%d stock=%d:%d font=%d top=%d tabs=[%s] panes=%u:%s detail=%zu prop=%u web=%s | "
                      "kpanes=%u overlays=[%s] text0=%s shares=%.2f linked=%u dprop=%u",
                      a.viewKind, a.stock.market, a.stock.index, a.fontStep, a.periodParam, tabs.c_str(), a.paneCount,
                      Text(a.paneIndicators[0], 16).c_str(), strnlen(a.detailItems, 128), a.property,
                      Text(a.webAddress, 128).c_str(), d.klinePaneCount, overlays.c_str(),
                      Text(d.overlayTexts[0], 32).c_str(), double(share0), d.linked, d.property);
        return line;
    }

    // The K-line chart every version stores: the instrument by handle (and
    // from version 10 on by a text that wins over a stale handle), an
    // overlay by handle (by text from version 10 on), 31 characters of
    // detail items, a web address and Property words where they exist.
    static Pane Chart(int version)
    {
        // From version 10 on, handle and text disagree: 0:2 is zn2409, while the text says al2409,
        // which is 0:1. Older versions keep the default handle 0:1, so one expected stock fits
        // every row of the version table.
        Pane p;
        p.detail = "0123456789012345678901234567890";
        p.web = "http://old/";
        p.overlays = {{1, 0, 0}};
        if (version >= 10) {
            p.stock = {0, 0, 2};
            p.stockText = "SHFE al2409";
            p.overlayTexts = {"SH 600000"};
        }
        return p;
    }
};

// The rows follow the fields each layout has. Version 5 lacks font step, top row and shares, so it
// reads 1, 1 and 0.00; version 7 gains the shares, version 8 the stored 3 and 30. Version 10 takes
// the overlay from its text, 1:1 instead of 1:0. Version 11 gains dprop 68, version 12 the detail
// items and prop 33. Versions 13 and 14 store an address yet still show the settings' one; from 15
// on the stored one counts.
TEST_F(PageRecords, EveryVersionReadsToItsExpectedRecords)
{
    const char* base = "kind=4098 stock=0:1 ";
    struct Case {
        int version;
        const char* dump;
    } cases[] = {
        {5, "font=1 top=1 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:0 ] text0=SH 000001 shares=0.00 linked=1 dprop=7"},
        {7, "font=1 top=1 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:0 ] text0=SH 000001 shares=0.25 linked=1 dprop=7"},
        {8, "font=3 top=30 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:0 ] text0=SH 000001 shares=0.25 linked=1 dprop=7"},
        {9, "font=3 top=30 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:0 ] text0=SH 000001 shares=0.25 linked=1 dprop=7"},
        {10, "font=3 top=30 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=7"},
        {11, "font=3 top=30 tabs=[] panes=2:MA detail=0 prop=7 web=http://set/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
        {12, "font=3 top=30 tabs=[] panes=2:MA detail=31 prop=33 web=http://set/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
        {13, "font=3 top=30 tabs=[] panes=2:MA detail=31 prop=33 web=http://set/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
        {14, "font=3 top=30 tabs=[] panes=2:MA detail=31 prop=33 web=http://set/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
        {15, "font=3 top=30 tabs=[] panes=2:MA detail=31 prop=33 web=http://old/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
        {16, "font=3 top=30 tabs=[] panes=2:MA detail=31 prop=33 web=http://old/ | kpanes=3 overlays=[1:1 ] text0=SH 600000 shares=0.25 linked=1 dprop=68"},
    };
    for (const Case& c : cases) {
        Layout l = LayoutOf(c.version);
        PageImage image = Parse(File(c.version, "P", Leaf(l, Chart(c.version))));
        ASSERT_TRUE(image.top) << c.version;
        EXPECT_EQ(image.version, c.version);
        EXPECT_EQ(Dump(*image.top), std::string(base) + c.dump) << "vmpage" << c.version;
    }
}

TEST_F(PageRecords, UpgradesKeepTheirParticularRules)
{
    // The top pane of a one-pane page (a fresh pane when it did not read).
    auto read = [&](int version, const Pane& p) {
        PageImage image = Parse(File(version, "P", Leaf(LayoutOf(version), p)));
        // A fresh node in place of a null lets the checks after it run and fail one by one instead
        // of crashing; Parse has by then reported the error.
        return image.top ? std::move(image.top) : std::make_unique<PageFileNode>();
    };
    // A quote list and not a chart, since the rules below depend on the kind: version 5 gives this
    // list a top row of -1, but gives the chart 1.
    Pane list;
    list.kind = VIEW_KIND_QUOTELIST;
    list.blocks = {11, 12};
    list.periodParam = 12;
    list.columnCount = 3;

    // Version 5: font step 1, top row none, tabs as stored.
    auto v5 = read(5, list);
    EXPECT_EQ(v5->attr.fontStep, 1);
    EXPECT_EQ(v5->attr.periodParam, -1);
    EXPECT_EQ(v5->attr.blockCount, 2u);
    EXPECT_EQ(v5->attr.blocks[1], 12);
    EXPECT_EQ(Text(v5->attr.webAddress, 128), "http://set/");
    EXPECT_EQ(v5->attr.columns[2], 3);
    // Version 8 kept no top row; version 9 does.
    EXPECT_EQ(read(8, list)->attr.periodParam, -1);
    EXPECT_EQ(read(9, list)->attr.periodParam, 12);

    // Version 7 finds its tabs by name; renamed blocks leave the single id 0.
    list.blockNames = {"B", "A"};
    auto v7 = read(7, list);
    ASSERT_EQ(v7->attr.blockCount, 2u);
    EXPECT_EQ(v7->attr.blocks[0], 12);
    EXPECT_EQ(v7->attr.blocks[1], 11);
    list.blockNames = {"X", "Y"};
    v7 = read(7, list);
    EXPECT_EQ(v7->attr.blockCount, 1u);
    EXPECT_EQ(v7->attr.blocks[0], 0);

    // A count beyond the slots of the version is taken as the slot count.
    list.blocks.assign(16, 11);
    list.blockNames.assign(16, "C");
    std::string file = File(7, "P", Leaf(LayoutOf(7), list));
    // Overwrites blockCount: 76 bytes of header, 20 of node record and 84 into the attribute
    // record.
    Put32(file, 76 + 20 + 84, 5000);
    PageImage big = Parse(file);
    ASSERT_TRUE(big.top);
    EXPECT_EQ(big.top->attr.blockCount, 16u);
    EXPECT_EQ(big.top->attr.blocks[15], 13);

    // A news view of version 13 shows the settings' address, not its own.
    Pane news;
    news.kind = VIEW_KIND_NEWS;
    news.web = "http://stored/";
    EXPECT_EQ(Text(read(13, news)->attr.webAddress, 128), "http://set/");

    // Version 14 reads its embedded version-13 form: garbage before it
    // changes nothing.
    Pane chart = Chart(14);
    std::string clean = File(14, "P", Leaf(LayoutOf(14), chart));
    std::string garbage = clean;
    for (size_t i = 0; i < 568; ++i) garbage[76 + 20 + i] = char(0xA5 ^ i);
    EXPECT_EQ(Dump(*Parse(garbage).top), Dump(*Parse(clean).top));

    // Version 10: the overlay texts end at the first that names nothing.
    Pane overlays = Chart(10);
    // Only the middle text names no instrument. The third would resolve, yet it is dropped too, so
    // slot 1 holds the end marker and not cu2409.
    overlays.overlayTexts = {"SH 600000", "SH 999999", "SHFE cu2409"};
    auto v10 = read(10, overlays);
    EXPECT_EQ(v10->data.overlayStocks[0].index, 1);
    EXPECT_EQ(v10->data.overlayStocks[1].market, 255);
    EXPECT_EQ(v10->data.overlayStocks[1].index, 65535);
}

// Reading and writing must give back the same bytes, so the panes hold only values the reader
// leaves alone: each handle agrees with its text and each named block with its id. A stale handle,
// as in Chart, would be corrected on reading and come out different.
TEST_F(PageRecords, NewestFormIsWrittenByteForByte)
{
    Pane list;
    list.kind = VIEW_KIND_QUOTELIST;
    list.stock = {0, 0, 0};
    list.stockText = "SHFE cu2409";
    list.blocks = {11, 12};
    list.blockNames = {"A", "B"};
    list.blockId = 11;
    list.paneCount = 0;
    list.pane0 = "";
    list.period = 0;
    list.columnCount = 5;
    list.detail = "";
    list.web = "http://stored/";
    list.dBlocks = {11, 12};
    list.dBlockNames = {"A", "B"};
    list.overlays = {};
    Pane chart;
    chart.kind = VIEW_KIND_KLINE;
    chart.stock = {0, 0, 2};
    chart.stockText = "SHFE zn2409";
    chart.detail = "code";
    chart.dBlocks = {0};
    chart.overlays = {{0, 0, 1}};
    chart.overlayTexts = {"SHFE al2409"};

    Layout l = LayoutOf(16);
    std::string body = SideBySide(l, list, chart);
    std::string fixture = File(16, "两个窗口", body);
    // Two panes side by side: header, the inner top node and two leaves.
    ASSERT_EQ(fixture.size(), 76u + 20 + 6920 + 6920);
    PageImage image = Parse(fixture);
    ASSERT_TRUE(image.top);
    ASSERT_TRUE(image.top->first && image.top->second);
    EXPECT_EQ(image.top->second->splitKind, 2);
    EXPECT_EQ(SerializePage(image.name, *image.top), fixture);

    // An older version is written in the newest form with the same records.
    std::string old = File(15, "P", Leaf(LayoutOf(15), chart));
    PageImage fromOld = Parse(old);
    std::string rewritten = SerializePage(fromOld.name, *fromOld.top);
    EXPECT_EQ(rewritten.substr(0, 8), "vmpage16");
    EXPECT_EQ(rewritten.size(), 76u + 6920);
    EXPECT_EQ(Dump(*Parse(rewritten).top), Dump(*fromOld.top));
}

TEST_F(PageRecords, DamagedFilesAreRefused)
{
    Layout l = LayoutOf(16);
    Pane p;
    std::string two = File(16, "P", SideBySide(l, p, p));
    std::string one = File(16, "P", Leaf(l, p));
    // Takes the file by value, so each case damages its own copy in one place. The places add up
    // from the records: 76 + 4 is the top node's second child, 76 + 20 + 12 the split kind of the
    // first leaf, 76 + 16 the share of the top node.
    auto patched = [](std::string f, size_t at, uint32_t v) {
        Put32(f, at, v);
        return f;
    };
    uint32_t bodyLength = uint32_t(two.size() - 76);
    std::string deep;
    {
        // 70 inner nodes, each the first child of the one before, then a leaf.
        std::string body;
        // Node i lies at 20 * i and names 20 * (i + 1) as its first child; node 69 names 1400,
        // where the leaf begins. The places are in order and inside the body, so only the depth is
        // left to refuse.
        for (uint32_t i = 0; i < 70; ++i) body += NodeRecord(20 * (i + 1), 0, false, 1, 1.0f);
        deep = File(16, "P", body + Leaf(l, p));
    }
    // The bare 76-byte header still claims a body, yet must give Short and not Length. The leaf
    // cut to 6000 bytes gets a matching length from File, so it passes that check and fails as
    // Offset. A child at bodyLength is the first place outside the body. A second child at 20 has
    // the same place as the first, which counts as Order.
    struct Case {
        const char* what;
        std::string file;
        PageError error;
    } cases[] = {
        {"length one less", patched(two, 72, bodyLength - 1), PageError::Length},
        {"length one more", patched(two, 72, bodyLength + 1), PageError::Length},
        {"header only", two.substr(0, 76), PageError::Short},
        {"unknown magic", "vmpage06" + two.substr(8), PageError::Magic},
        {"child past the body", patched(two, 76 + 4, bodyLength), PageError::Offset},
        {"child pointing back", patched(two, 76 + 4, 0 + 8), PageError::Order},
        {"second child before the first", patched(two, 76 + 4, 20), PageError::Order},
        {"split kind 7", patched(two, 76 + 20 + 12, 7), PageError::SplitKind},
        {"split kind 0", patched(one, 76 + 12, 0), PageError::SplitKind},
        {"share not a number", patched(one, 76 + 16, 0x7FC00000), PageError::Share},
        {"leaf cut short", File(16, "P", Leaf(l, p).substr(0, 6000)), PageError::Offset},
        {"too deep", deep, PageError::Depth},
        {"no pane", File(16, "P", NodeRecord(0, 0, false, 1, 1.0f)), PageError::NoPane},
    };
    for (const Case& c : cases) {
        PageImage image;
        EXPECT_EQ(int(ParsePage(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), image)), int(c.error))
            << c.what;
        EXPECT_FALSE(image.top) << c.what;
    }
    // Bytes after the last record are left-overs nothing references.
    std::string spare = one + std::string(100, 'x');
    // The length has to grow with the file, or the extra 100 bytes would fail the length check
    // first.
    Put32(spare, 72, uint32_t(spare.size() - 76));
    EXPECT_TRUE(Parse(spare).top);
}

TEST_F(PageRecords, OnlyPageFilesOfTheTwoFoldersArePages)
{
    // A numbered page is vmpage with 0 to 63 and no leading zero, directly in one of the two
    // folders; letter case and the kind of separator do not matter. A path that climbs out of cfg
    // through a second .. gives None, even though the file name itself would fit.
    struct Case {
        std::string path;
        PagePlace place;
    } cases[] = {
        {"..\\cfg\\vmpage0.ppg", PagePlace::System},
        {"..\\CFG\\VMPAGE63.PPG", PagePlace::System},
        {"../cfg/vmpage7.ppg", PagePlace::System},
        {"..\\CFG\\Default.ppg", PagePlace::Delivered},
        {std::string(UserFolder) + "vmpage12.ppg", PagePlace::User},
        {"..\\cfg\\vmpage64.ppg", PagePlace::None},
        {"..\\cfg\\vmpage07.ppg", PagePlace::None},
        {"..\\cfg\\vmpage.ppg", PagePlace::None},
        {"..\\cfg\\..\\data\\vmpage1.ppg", PagePlace::None},
        {std::string(UserFolder) + "sub\\vmpage1.ppg", PagePlace::None},
        {std::string(UserFolder) + "Setting.ini", PagePlace::None},
        {"/etc/passwd", PagePlace::None},
        {"..\\data\\vmpage1.ppg", PagePlace::None},
        {"Default", PagePlace::None},
        {"", PagePlace::None},
    };
    for (const Case& c : cases) EXPECT_EQ(int(ClassifyPagePath(c.path.c_str())), int(c.place)) << c.path;
    // The bare word Default is no page path, as the table shows, but it is protected like the
    // delivered and system pages.
    EXPECT_TRUE(IsProtectedPagePath("Default"));
    EXPECT_TRUE(IsProtectedPagePath("..\\cfg\\Default.ppg"));
    EXPECT_TRUE(IsProtectedPagePath("..\\CFG\\vmpage3.ppg"));
    EXPECT_FALSE(IsProtectedPagePath(UserPagePath(3).c_str()));
    EXPECT_TRUE(IsSystemPagePath("..\\Cfg\\vmpage3.ppg"));
    EXPECT_FALSE(IsSystemPagePath(UserPagePath(3).c_str()));
}

TEST_F(PageRecords, LastPageFileHoldsOnlyPagePaths)
{
    EXPECT_EQ(ReadLastPage(), "");
    ASSERT_TRUE(WriteLastPage(UserPagePath(2).c_str()));
    EXPECT_EQ(ReadBytes(tree.Path("user/LP3.DAT")).size(), 260u);
    EXPECT_EQ(ReadLastPage(), UserPagePath(2));
    ASSERT_TRUE(WriteLastPage("Default"));
    EXPECT_EQ(ReadLastPage(), "Default");
    // Right in size but naming no page, so the path alone causes the empty answer. The 13 bytes
    // copied are the path without a terminator, which the zero filling supplies.
    std::string other(260, '\0');
    std::memcpy(&other[0], "..\\data\\x.ppg", 13);
    WriteBytes(tree.Path("user/LP3.DAT"), other);
    EXPECT_EQ(ReadLastPage(), "");
    // Here the path is a good one and only the size, 18 + 10 = 28 bytes, is wrong.
    WriteBytes(tree.Path("user/LP3.DAT"), std::string("..\\cfg\\vmpage1.ppg") + std::string(10, '\0'));
    EXPECT_EQ(ReadLastPage(), "") << "a file under 260 bytes counts as empty";
}

// Adds the files the page list works on, and reads back the table and the index that LoadPageList
// leaves. Index and IndexPaths share one layout: a 4-byte format word, then 260 bytes for each
// path.
class PageList : public PageRecords {
protected:
    void Page(const std::string& relative, const std::string& name)
    {
        WriteBytes(tree.Path(relative), File(16, name, Leaf(LayoutOf(16), Pane())));
    }
    void Index(uint32_t format, const std::vector<std::string>& paths)
    {
        std::string b(4, '\0');
        Put32(b, 0, format);
        for (const std::string& p : paths) {
            std::string field(260, '\0');
            std::memcpy(&field[0], p.data(), p.size());
            b += field;
        }
        WriteBytes(tree.Path("user/vmpage.idx"), b);
    }
    std::vector<std::string> Entries()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PageCount; ++i) out.push_back(Text(PageTable[i].name, 64) + "@" + Text(PageTable[i].path, 260));
        return out;
    }
    std::vector<std::string> IndexPaths()
    {
        std::string b = ReadBytes(tree.Path("user/vmpage.idx"));
        std::vector<std::string> out;
        // The format comes first, as text, taken from the first byte of its word; the paths follow
        // in file order.
        out.push_back(std::to_string(uint8_t(b[0])));
        for (size_t at = 4; at + 260 <= b.size(); at += 260) out.push_back(Text(&b[at], 260));
        return out;
    }
};

TEST_F(PageList, IndexOrderFirstThenSystemThenUserPages)
{
    Page("cfg/vmpage0.ppg", "S0");
    Page("cfg/vmpage1.ppg", "S1");
    Page("user/vmpage0.ppg", "U0");
    Page("user/vmpage3.ppg", "U3");
    // Neither outside file is ever opened or moved.
    Page("data/vmpage5.ppg", "outside");
    std::string u3 = UserPagePath(3);
    // Two of the four paths drop out: the one outside both folders, though a valid page lies
    // there, and user page 9, which does not exist. S1 and U0 are not in the index and follow it,
    // system before user.
    Index(1, {u3, "..\\cfg\\vmpage0.ppg", "..\\data\\vmpage5.ppg", UserPagePath(9)});
    LoadPageList();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"U3@" + u3, "S0@..\\cfg\\vmpage0.ppg", "S1@..\\cfg\\vmpage1.ppg",
                                                   "U0@" + UserPagePath(0)}));
    EXPECT_TRUE(Exists(tree.Path("data/vmpage5.ppg")));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"1", u3, "..\\cfg\\vmpage0.ppg", "..\\cfg\\vmpage1.ppg",
                                                      UserPagePath(0)}));

    // An index of another format is ignored and written again in format 1.
    Index(2, {u3});
    LoadPageList();
    EXPECT_EQ(Entries().front(), "S0@..\\cfg\\vmpage0.ppg");
    EXPECT_EQ(IndexPaths().front(), "1");
    // With the index ignored the order is S0, S1, U0, U3, so U3 is entry 3, counted from 0. The
    // file name is given in capitals and still found.
    EXPECT_EQ(FindPageEntry((UserFolder + std::string("VMPAGE3.PPG")).c_str()), 3);
}

TEST_F(PageList, APageListedAgainKeepsItsFirstPlaceOnly)
{
    Page("cfg/vmpage1.ppg", "S1");
    Page("user/vmpage2.ppg", "U2");
    const std::string u2 = UserPagePath(2);
    // The same pages again, also spelled in another case and with the other
    // separator.
    Index(1, {u2, "..\\cfg\\vmpage1.ppg", u2, "..\\CFG\\VMPAGE1.PPG", "../cfg/vmpage1.ppg", u2});
    LoadPageList();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"U2@" + u2, "S1@..\\cfg\\vmpage1.ppg"}));
}

TEST_F(PageList, InvalidPagesAreSetAsideNeverDeleted)
{
    Page("user/vmpage1.ppg", "U1");
    std::string broken = File(16, "broken", Leaf(LayoutOf(16), Pane()));
    // The header now claims 1 byte while the body has 6920, so the two no longer agree.
    Put32(broken, 72, 1);
    WriteBytes(tree.Path("user/vmpage2.ppg"), broken);
    WriteBytes(tree.Path("cfg/vmpage4.ppg"), broken);
    // Exactly a header with a length of 0 is a page to the list (its reader
    // refuses it when it is opened).
    WriteBytes(tree.Path("user/vmpage5.ppg"), File(16, "empty", ""));
    LoadPageList();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"U1@" + UserPagePath(1), "empty@" + UserPagePath(5)}));
    EXPECT_FALSE(Exists(tree.Path("user/vmpage2.ppg")));
    EXPECT_EQ(ReadBytes(tree.Path("user/vmpage2.ppg.bad")), broken);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/vmpage4.ppg")), broken) << "delivered pages are never touched";
    EXPECT_FALSE(Exists(tree.Path("cfg/vmpage4.ppg.bad")));
}

TEST_F(PageList, DeliveredPagesAreTheWritersOwnBytes)
{
    for (const auto& [name, bytes] : DeliveredPages()) {
        std::string shipped = ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + name);
        // Both ends are given, so files of different length can be compared; if one is the
        // beginning of the other, differ is the shorter length.
        size_t differ = std::mismatch(shipped.begin(), shipped.end(), bytes.begin(), bytes.end()).first - shipped.begin();
        EXPECT_TRUE(shipped == bytes) << name << " differs from byte " << differ << " of " << bytes.size()
                                      << ": run tools/pagegen resources/cfg";
        PageImage image = Parse(bytes);
        EXPECT_TRUE(image.top) << name;
    }
}
}  // namespace
