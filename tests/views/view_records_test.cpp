// The view records as page files store them: the byte positions of the
// fields, the file form of the attributes with block names and instrument
// texts looked up again, the sub-window record's defaults and overlay texts,
// and the life of the instrument lists handed between views.
#include "view_fixture.h"
#include "views/view_records.h"

#include <cstring>
#include <functional>

using namespace view_fixture;
using namespace testing_support;

namespace {
// Loads two small markets and three named blocks. An instrument's place in its list is its index,
// so STKPTR(0, 0, 1) is al2409; the tests rely on these positions.
class Records : public ViewTree {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it installs the user folder and the block directory that
        // the records use.
        ViewTree::SetUp();
        // SHFE: cu2409 (0), al2409 (1), zn2409 (2); SH: 000001 (0), 600000 (1).
        Markets({{0, "cu2409"}, {0, "al2409"}, {0, "zn2409"}}, {{0, "000001"}, {1, "600000"}});
        blocks.blocks = {{11, "A", {}}, {12, "B", {}}, {13, "C", {}}};
    }
    template <class T>
    static uint32_t U32At(const T& r, size_t at)
    {
        // Copied bytewise, because the offset is arbitrary and a cast pointer would break the
        // aliasing rules.
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + at, 4);
        return v;
    }
};

// Stops at the first zero or after n bytes, so a field filled to its end without a zero is read
// safely within its bounds.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }
}  // namespace

// Every field written by name lands at the byte the page files hold it at.
TEST_F(Records, FieldsSitAtTheirFileOffsets)
{
    struct Case {
        const char* name;
        size_t at;
        std::function<void(VIEW_ATTR_15&)> set;
    };
    // The stock list fields share bytes with the end of the block array: blocks[62] lies at 156 +
    // 62 * 2 = 280, the same place as stockList. A record can therefore use one or the other, not
    // both in full.
    const Case attrCases[] = {
        {"viewKind", 0, [](VIEW_ATTR_15& a) { a.viewKind = int16_t(0x5A5A); }},
        {"stock", 2, [](VIEW_ATTR_15& a) { std::memcpy(static_cast<void*>(&a.stock), "\x5A\x5A\x5A\x5A", 4); }},
        {"columnCount", 8, [](VIEW_ATTR_15& a) { a.columnCount = 0x5A5A5A5A; }},
        {"fixedColumns", 12, [](VIEW_ATTR_15& a) { a.fixedColumns = 0x5A5A5A5A; }},
        {"sortColumn", 16, [](VIEW_ATTR_15& a) { a.sortColumn = 0x5A5A5A5A; }},
        {"columns[127]", 147, [](VIEW_ATTR_15& a) { a.columns[127] = 0x5A; }},
        {"blockCount", 148, [](VIEW_ATTR_15& a) { a.blockCount = 0x5A5A5A5A; }},
        {"blockId", 152, [](VIEW_ATTR_15& a) { a.blockId = 0x5A5A5A5A; }},
        {"blocks[0]", 156, [](VIEW_ATTR_15& a) { a.blocks[0] = 0x5A5A; }},
        {"stockListIndex", 276, [](VIEW_ATTR_15& a) { a.stockListIndex = 0x5A5A5A5A; }},
        {"stockList", 280, [](VIEW_ATTR_15& a) { a.stockList = 0x5A5A5A5A; }},
        {"blocks[62]", 280, [](VIEW_ATTR_15& a) { a.blocks[62] = 0x5A5A; }},
        {"paneCount", 284, [](VIEW_ATTR_15& a) { a.paneCount = 0x5A5A5A5A; }},
        {"paneIndicators[5][15]", 383, [](VIEW_ATTR_15& a) { a.paneIndicators[5][15] = 0x5A; }},
        {"period", 384, [](VIEW_ATTR_15& a) { a.period = 0x5A; }},
        {"viewFlags", 388, [](VIEW_ATTR_15& a) { a.viewFlags = 0x5A5A5A5A; }},
        {"fontStep", 392, [](VIEW_ATTR_15& a) { a.fontStep = 0x5A5A5A5A; }},
        {"periodParam", 396, [](VIEW_ATTR_15& a) { a.periodParam = 0x5A5A5A5A; }},
        {"detailItems", 400, [](VIEW_ATTR_15& a) { a.detailItems[0] = 0x5A; }},
        {"property", 528, [](VIEW_ATTR_15& a) { a.property = 0x5A5A5A5A; }},
        {"webAddress[127]", 659, [](VIEW_ATTR_15& a) { a.webAddress[127] = 0x5A; }},
    };
    for (const Case& c : attrCases) {
        VIEW_ATTR_15 a;
        // The constructor fills in defaults such as property; zeroing them leaves the field under
        // test as the one source of non-zero bytes.
        a.Zero();
        c.set(a);
        VIEW_ATTR_FILE_VERSION_15 file;
        a.ToFileVersion(file);
        const uint8_t* b = file.attr;
        EXPECT_EQ(b[c.at], 0x5A) << c.name;
        size_t set = 0;
        for (size_t i = 0; i < sizeof(file.attr); ++i) set += b[i] != 0;
        EXPECT_GE(set, 1u) << c.name;
        // The widest value set by these cases has four bytes, so more than four non-zero bytes
        // means that something else was written.
        EXPECT_LE(set, 4u) << c.name << ": writes only its own bytes";
    }
    EXPECT_EQ(sizeof(VIEW_ATTR_15), 660u);
    // Behind the 660 bytes of attributes, 1056 remain: room for 64 block names of 16 bytes and the
    // instrument text of 32.
    EXPECT_EQ(sizeof(VIEW_ATTR_FILE_VERSION_15), 1716u);
    EXPECT_EQ(sizeof(CVmIndexRefLine), 16u);

    struct DataCase {
        const char* name;
        size_t at;
        std::function<void(MVCDATA_16&)> set;
    };
    // Array offsets follow from the element size. For refLines[5][15].value, 5 * 16 + 15 = 95
    // lines of 16 bytes come before it, and the value sits 8 bytes into its line: 544 + 1520 + 8 =
    // 2072.
    const DataCase dataCases[] = {
        {"blockCount", 0, [](MVCDATA_16& d) { d.blockCount = 0x5A; }},
        {"blockId", 4, [](MVCDATA_16& d) { d.blockId = 0x5A; }},
        {"blocks", 8, [](MVCDATA_16& d) { d.blocks[0] = 0x5A; }},
        {"columnCount", 136, [](MVCDATA_16& d) { d.columnCount = 0x5A; }},
        {"fixedColumns", 140, [](MVCDATA_16& d) { d.fixedColumns = 0x5A; }},
        {"sortColumn", 144, [](MVCDATA_16& d) { d.sortColumn = 0x5A; }},
        {"columns", 148, [](MVCDATA_16& d) { d.columns[0] = 0x5A; }},
        {"trendPaneCount", 276, [](MVCDATA_16& d) { d.trendPaneCount = 0x5A; }},
        {"klinePaneCount", 280, [](MVCDATA_16& d) { d.klinePaneCount = 0x5A; }},
        {"klinePaneIndicators", 284, [](MVCDATA_16& d) { d.klinePaneIndicators[0][0] = 0x5A; }},
        {"overlayIndicators", 380, [](MVCDATA_16& d) { d.overlayIndicators[0][0] = 0x5A; }},
        {"overlayStocks[1]", 512, [](MVCDATA_16& d) { d.overlayStocks[1].market = 0x5A; }},
        {"overlayMode", 540, [](MVCDATA_16& d) { d.overlayMode = 0x5A; }},
        {"refLines[0][0].decimals", 544, [](MVCDATA_16& d) { d.refLines[0][0].decimals = 0x5A; }},
        {"refLines[5][15].value", 2072, [](MVCDATA_16& d) { d.refLines[5][15].value = 1.0; }},
        {"paneParams[0][1]", 2088, [](MVCDATA_16& d) { d.paneParams[0][1] = 1.0; }},
        {"overlayParams[0][1]", 2856, [](MVCDATA_16& d) { d.overlayParams[0][1] = 1.0; }},
        {"overlayFirst", 3872, [](MVCDATA_16& d) { d.overlayFirst = 0x5A; }},
        {"overlayFlag", 3873, [](MVCDATA_16& d) { d.overlayFlag = 0x5A; }},
        {"linked", 3874, [](MVCDATA_16& d) { d.linked = 0x5A; }},
        {"infoVisible", 3875, [](MVCDATA_16& d) { d.infoVisible = 0x5A; }},
        {"paneShares", 3876, [](MVCDATA_16& d) { d.paneShares[0] = 1.0f; }},
        {"overlayTexts", 3896, [](MVCDATA_16& d) { d.overlayTexts[0][0] = 0x5A; }},
        {"property", 4152, [](MVCDATA_16& d) { d.property = 0x5A; }},
        {"blockNames[63][15]", 5183, [](MVCDATA_16& d) { d.blockNames[63][15] = 0x5A; }},
    };
    for (const DataCase& c : dataCases) {
        // Two default records that differ in one field: the first unequal byte is where the field
        // starts. This needs the constructor to give both the same bytes throughout, padding
        // included.
        MVCDATA_16 a, b;
        c.set(b);
        const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
        const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
        // Stands for "no difference"; no case expects this value, so a setter without effect
        // fails.
        size_t first = sizeof(MVCDATA_16);
        for (size_t i = 0; i < sizeof(MVCDATA_16); ++i)
            if (pa[i] != pb[i]) {
                first = i;
                break;
            }
        // A double 1.0 first differs in its two top bytes.
        size_t expected = c.at;
        // These cases are found by their names. 1.0 is 0x3FF0000000000000, whose low six bytes are
        // zero like the default's and come first in little-endian order, so the difference starts
        // 6 bytes in.
        if (std::string(c.name).find("value") != std::string::npos || std::string(c.name).find("Params") != std::string::npos)
            expected = c.at + 6;
        // The float 1.0f is 0x3F800000: its two low bytes are zero, so the difference starts at
        // 3876 + 2 = 3878.
        if (std::string(c.name) == "paneShares") expected = c.at + 2;
        EXPECT_EQ(first, expected) << c.name;
    }
    EXPECT_EQ(sizeof(MVCDATA_16), 5184u);
}

// Block ids can change between runs, so the file carries names and loading turns them back into
// ids.
TEST_F(Records, QuoteListTabsComeBackByName)
{
    VIEW_ATTR_15 a;
    a.viewKind = VIEW_KIND_QUOTELIST;
    a.blockCount = 3;
    a.blocks[0] = 11;
    a.blocks[1] = 12;
    a.blocks[2] = 13;
    a.stock = STKPTR(0, 0, 1);
    VIEW_ATTR_FILE_VERSION_15 file;
    a.ToFileVersion(file);
    EXPECT_EQ(Field(file.blockNames[0], 16), "A");
    EXPECT_EQ(Field(file.blockNames[2], 16), "C");
    EXPECT_EQ(Field(file.blockNames[3], 16), "");
    EXPECT_EQ(Field(file.stockText, 32), "SHFE al2409");

    // Between saving and loading, B is renamed and the ids move.
    blocks.blocks = {{21, "A", {}}, {22, "B2", {}}, {23, "C", {}}};
    VIEW_ATTR_15 back;
    back.FromFileVersion(file);
    // B is not found and its tab is dropped; C moves up from place 2 to place 1, and both
    // survivors carry their new ids.
    ASSERT_EQ(back.blockCount, 2u);
    EXPECT_EQ(back.blocks[0], 21);
    EXPECT_EQ(back.blocks[1], 23);
    EXPECT_EQ(back.stock, STKPTR(0, 0, 1));

    blocks.blocks.clear();
    back.FromFileVersion(file);
    // When no name is found the list does not become empty: one tab with block id 0 remains.
    EXPECT_EQ(back.blockCount, 1u);
    EXPECT_EQ(back.blocks[0], 0);

    // A name of 15 bytes fills its slot with the terminating zero last.
    blocks.blocks = {{30, "ABCDEFGHIJKLMNO", {}}};
    a.blockCount = 1;
    a.blocks[0] = 30;
    a.ToFileVersion(file);
    // Compares all 16 bytes, because Field would stop at the zero and could not show that it is
    // there.
    EXPECT_EQ(std::string(file.blockNames[0], 16), std::string("ABCDEFGHIJKLMNO") + '\0');
}

TEST_F(Records, InstrumentTextLooksTheHandleUpAgain)
{
    VIEW_ATTR_15 a;
    a.viewKind = VIEW_KIND_KLINE;
    a.stock = STKPTR(1, 0, 1);
    // List handles mean something only within one run, so loading has to clear both of these.
    a.stockListIndex = 7;
    a.stockList = 1234;
    VIEW_ATTR_FILE_VERSION_15 file;
    a.ToFileVersion(file);
    EXPECT_EQ(Field(file.stockText, 32), "SH 600000");
    EXPECT_EQ(Field(file.blockNames[0], 16), "");  // charts store no block names

    // The text wins over the stored handle; case does not matter.
    std::memcpy(file.stockText, "shfe ZN2409\0", 12);
    VIEW_ATTR_15 back;
    back.FromFileVersion(file);
    EXPECT_EQ(back.stock, STKPTR(0, 0, 2));
    EXPECT_EQ(back.stock.type, 0);
    EXPECT_EQ(back.stockList, 0u);  // no list of this run
    EXPECT_EQ(back.stockListIndex, 0);

    // Unknown market, unknown code, no blank, an unterminated text: the
    // stored handle stays.
    const std::string texts[] = {"DCE m2409", "SH 999999", "SH600000", std::string(32, 'S')};
    for (const std::string& t : texts) {
        // Clears the whole field first; otherwise the tail of a longer text would stay behind a
        // shorter one.
        std::memset(file.stockText, 0, 32);
        std::memcpy(file.stockText, t.data(), t.size());
        back.FromFileVersion(file);
        EXPECT_EQ(back.stock, STKPTR(1, 0, 1)) << t;
    }

    // A handle that names no instrument writes no text.
    a.stock = STKPTR(1, 0, 40);
    // The field still holds the 32 letters of the last text, so an empty result also shows that
    // saving clears it.
    a.ToFileVersion(file);
    EXPECT_EQ(Field(file.stockText, 32), "");
}

TEST_F(Records, NewRecordsTakeTheirDefaultsFromSettings)
{
    Setting("defui.ini", "[UI]\r\nProperty=4660\r\n[News]\r\nWebURL1=http://news.example/\r\n");
    // The settings are read when a record is constructed, so they have to be written before this
    // line.
    VIEW_ATTR_15 a;
    EXPECT_EQ(a.viewKind, 0);
    EXPECT_EQ(a.property, 4660u);
    EXPECT_EQ(Field(a.webAddress, 128), "http://news.example/");
    EXPECT_EQ(a.columnCount, 0u);

    a.property = 4660 | PROPERTY_SWITCHED;
    // Stores a property that differs from the default in the user's defui.ini, where the next new
    // record picks it up in preference to the shared setting.
    a.SavePropertyFlags();
    VIEW_ATTR_15 b;
    EXPECT_EQ(b.property, 4660u | PROPERTY_SWITCHED);
    a.property = 4660;
    a.SavePropertyFlags();  // equal to the default again: the user's key goes
    EXPECT_EQ(ReadBytes(tree.Path("user/defui.ini")).find("4660"), std::string::npos);

    MVCDATA_16 d;
    EXPECT_EQ(d.property, 4660u);
    EXPECT_TRUE(d.overlayStocks[0].IsNone());
    for (int p = 0; p < 6; ++p) {
        // The first line of a pane is the end marker, so a new pane has no reference lines; the
        // lines behind it need no marker.
        EXPECT_TRUE(d.refLines[p][0].IsEnd()) << p;
        EXPECT_FALSE(d.refLines[p][1].IsEnd()) << p;
        // A pane's parameters are 16 doubles, 128 bytes: pane 5 starts at 2080 + 5 * 128 = 2720.
        // The first one starts out with its bits set, as a mark.
        EXPECT_EQ(U32At(d, 2080 + size_t(p) * 128), 0xFFFFFFFFu);
    }
    // The overlay parameters follow the six panes, at 2080 + 6 * 128 = 2848. For overlay 7 the
    // upper half of the first double is at 3748, still all ones, and the second double at 3752 is
    // zero.
    EXPECT_EQ(U32At(d, 2848 + 7 * 128 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(d, 2848 + 7 * 128 + 8), 0u);
    EXPECT_EQ(d.linked, 0);
}

TEST_F(Records, OverlayTextsStopAtTheFirstMissingInstrument)
{
    MVCDATA_16 d;
    d.overlayStocks[0] = STKPTR(0, 0, 0);
    d.overlayStocks[1] = STKPTR(0, 0, 1);
    d.overlayStocks[2] = STKPTR(1, 0, 1);
    d.overlayStocks[3] = STKPTR();
    d.overlayStocks[4] = STKPTR(0, 0, 2);  // after the end marker: not written
    // 1 writes the texts from the handles; 0, further down, looks the handles up again from the
    // texts.
    d.OverlayTexts(1);
    EXPECT_EQ(Field(d.overlayTexts[0], 32), "SHFE cu2409");
    EXPECT_EQ(Field(d.overlayTexts[2], 32), "SH 600000");
    EXPECT_EQ(Field(d.overlayTexts[3], 32), "");
    EXPECT_EQ(Field(d.overlayTexts[4], 32), "");

    // The second one no longer exists when the page is read back.
    std::memcpy(d.overlayTexts[1], "SHFE gone\0", 10);
    // Gives the handles one valid value, so that the second slot can end up as "none" only if the
    // lookup clears it.
    for (auto& s : d.overlayStocks) s = STKPTR(0, 0, 0);
    d.OverlayTexts(0);
    EXPECT_EQ(d.overlayStocks[0], STKPTR(0, 0, 0));
    EXPECT_TRUE(d.overlayStocks[1].market == 255 && d.overlayStocks[1].type == 255 && d.overlayStocks[1].index == 65535);

    d.blockCount = 2;
    d.blocks[0] = 12;
    d.blocks[1] = 99;  // no such block
    // Turns ids into names. An unknown id leaves an empty name and keeps its place;
    // ResolveBlockNames later drops it, so the count goes from 2 to 1.
    d.FillBlockNames();
    EXPECT_EQ(Field(d.blockNames[0], 16), "B");
    EXPECT_EQ(Field(d.blockNames[1], 16), "");
    blocks.blocks = {{40, "B", {}}};
    d.ResolveBlockNames();
    EXPECT_EQ(d.blockCount, 1u);
    EXPECT_EQ(d.blocks[0], 40);
}

TEST_F(Records, HandedOverListIsFreedExactlyOnce)
{
    // Other tests may have left lists alive, so the counts are compared with this figure rather
    // than with zero.
    const uint32_t before = StockListLiveCount();
    const STKPTR rows[] = {STKPTR(0, 0, 2), STKPTR(0, 0, 0), STKPTR(1, 0, 1)};
    uint32_t handle = StockListCreate(rows, 3);
    ASSERT_NE(handle, 0u);
    STOCKLIST* list = StockListGet(handle);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3u);
    // Creating a list takes no reference; whoever receives the handle adds one.
    EXPECT_EQ(list->refCount, 0u);
    EXPECT_EQ(list->items[0], STKPTR(0, 0, 2));
    EXPECT_EQ(list->items[2], STKPTR(1, 0, 1));

    // Handed to a chart, whose attributes are copied into its history.
    VIEW_ATTR_15 chart;
    chart.stockList = handle;
    // The chart's reference. The copy that history keeps adds none, so the count stays at 1 and a
    // single release frees the list.
    StockListAddRef(handle);
    ViewHistory history(VIEW_HISTORY_STEP);
    ASSERT_EQ(history.Add(chart), 0);
    EXPECT_EQ(history.GetItems()[0].stockList, handle);
    EXPECT_EQ(StockListGet(handle)->refCount, 1u);

    StockListRelease(chart.stockList);  // the chart lets it go: freed
    EXPECT_EQ(StockListGet(handle), nullptr);
    EXPECT_EQ(StockListLiveCount(), before);
    // Handles are looked up rather than followed as pointers, so releasing or referencing one
    // whose list is gone changes nothing.
    StockListRelease(history.GetItems()[0].stockList);  // a stale copy frees nothing
    StockListAddRef(handle);
    EXPECT_EQ(StockListLiveCount(), before);

    // A new list never takes a handle of a freed one while it lives.
    uint32_t again = StockListCreate(rows, 0);
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, handle);
    StockListRelease(again);  // never handed over: reference count 0 frees it
    EXPECT_EQ(StockListLiveCount(), before);
}
