// News types from "..\CFG\NewsType.INI" and the news index with its file.
#include "foundation/user_folder.h"
#include "platform/files/fileapi.h"
#include "quotelists/news_index.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using testing_support::ReadBytes;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Collects a branch's keywords up to the first empty slot, or all 16 when none is empty. The
// strnlen bound keeps a slot without a terminator from running into the next one.
std::vector<std::string> Keywords(const NewsBranch& b)
{
    std::vector<std::string> out;
    for (int k = 0; k < 16 && b.keywords[k][0]; ++k) out.push_back(std::string(b.keywords[k], strnlen(b.keywords[k], 16)));
    return out;
}

TEST(NewsTypes, BranchesAndKeywordsAreReadWithinTheirRoom)
{
    TempTree tree;
    // Filter's first word is 4, so only bit 2 is set, which selects type 3. The branch lines then
    // each try one limit of the reader.
    WriteBytes(tree.Path("cfg/NewsType.INI"),
               "[NEWSTYPE]\r\nFilter=4,0,0,0\r\nID3=股指新闻很长的名字\r\n"
               "ID3_BRANCH1=股指,IF,沪深300\r\n"
               "ID3_BRANCH2=a,b,,c\r\n"
               "ID3_BRANCH3=0123456789AB,abcdefghijklmnopqrst\r\n"
               "ID3_BRANCH4=股指\r\n"
               "ID3_BRANCH5=after,x\r\n");
    LoadNewsTypes();
    ASSERT_EQ(NewsTypeTable.size(), 1u);
    const cls_msg_search& t = NewsTypeTable[0];
    EXPECT_EQ(t.id, 3);
    // At most 11 bytes of the name are read.
    EXPECT_LE(std::strlen(t.name), 11u);
    // Each of these characters takes two bytes, so an 11-byte cut can split the sixth. Only the
    // five whole ones, 10 bytes, are compared.
    EXPECT_EQ(std::string(t.name).substr(0, 10), "股指新闻很");
    EXPECT_STREQ(t.branches[0].title, " 股指 ");
    EXPECT_EQ(Keywords(t.branches[0]), (std::vector<std::string>{"IF", "沪深300"}));
    EXPECT_STREQ(t.branches[1].title, " a ");
    // In "a,b,,c" the empty field ends the keywords, so "c" is never reached.
    EXPECT_EQ(Keywords(t.branches[1]), (std::vector<std::string>{"b"}));
    // The title keeps 9 bytes of the name and gains a space on either side, 11 in all.
    EXPECT_STREQ(t.branches[2].title, " 012345678 ");
    EXPECT_EQ(Keywords(t.branches[2]), (std::vector<std::string>{"abcdefghijklmno"}));
    // A name without keywords is no branch and ends the list.
    EXPECT_EQ(t.branches[3].title[0], '\0');
    EXPECT_EQ(t.branches[4].title[0], '\0');
    EXPECT_EQ(FindNewsType(3), &NewsTypeTable[0]);
    EXPECT_EQ(FindNewsType(4), nullptr);
    // The table is global, so it is emptied for the tests that follow.
    NewsTypeTable.clear();
}

// Each filter word covers 32 types: bit b of word w, both from 0, stands for type w * 32 + b + 1.
// So the second word's bit 0 is type 33, and -2147483648 in the fourth word, bit 31 alone, is type
// 128.
TEST(NewsTypes, FilterWordsSelectTheFollowedTypes)
{
    TempTree tree;
    struct Case {
        const char* filter;
        std::vector<int> ids;
    } cases[] = {
        {"1,0,0,0", {1}},
        {"0,0,0,-2147483648", {128}},
        {"0,1,0,0", {33}},
        {"6", {2}},  // type 3 has no name
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::string ini = std::string("[NEWSTYPE]\r\nFilter=") + c.filter + "\r\n";
        for (int id : {1, 2, 33, 128}) ini += "ID" + std::to_string(id) + "=T" + std::to_string(id) + "\r\n";
        WriteBytes(tree.Path("cfg/NewsType.INI"), ini);
        // Every pass expects exactly its own ids, so a load must replace the previous table, also
        // with an empty one.
        LoadNewsTypes();
        std::vector<int> ids;
        for (const cls_msg_search& t : NewsTypeTable) ids.push_back(t.id);
        EXPECT_EQ(ids, c.ids);
    }
    NewsTypeTable.clear();
}

NewsIndexItem Item(int type, uint32_t number, const char* title, bool marked = false)
{
    NewsIndexItem item{};
    // Bit 0 is the mark and the type starts at bit 1: type 1 with the mark gives 3.
    item.flags = uint32_t(type) << 1 | (marked ? 1 : 0);
    item.time = 1214 | uint32_t(930) << 20;
    item.number = number;
    std::snprintf(item.title, sizeof item.title, "%s", title);
    return item;
}

TEST(NewsIndex, LookUpsByTitleAndByType)
{
    TNewsIndex index;
    NewsIndexItem out{};
    EXPECT_FALSE(index.FindItem(0, "x", &out));
    EXPECT_EQ(index.GetLatestItems(0, &out, 1), 0);
    index.Append(Item(2, 1, "Rate Cut"));
    index.Append(Item(3, 2, "rate cut"));
    index.Append(Item(2, 3, "other"));
    // Type 0 matches every type, case is ignored and the newest match wins: item 2, not item 1.
    ASSERT_TRUE(index.FindItem(0, "RATE CUT", &out));
    EXPECT_EQ(out.number, 2u);
    ASSERT_TRUE(index.FindItem(2, "rate cut", &out));
    EXPECT_EQ(out.number, 1u);
    EXPECT_FALSE(index.FindItem(4, "rate cut", &out));

    TNewsIndex big;
    for (uint32_t i = 0; i < 7000; ++i) big.Append(Item(i % 2 ? 5 : 6, i, "t"));
    std::vector<NewsIndexItem> buffer(5000);
    // Odd numbers have type 5, so 3500 of the 7000 items match. They come oldest first, starting
    // with number 1.
    ASSERT_EQ(big.GetLatestItems(5, buffer.data(), 5000), 3500);
    EXPECT_EQ(buffer[0].number, 1u);
    ASSERT_EQ(big.GetLatestItems(0, buffer.data(), 5000), 5000);
    // When more items match than fit, the oldest are left out: 7000 - 5000 = 2000.
    EXPECT_EQ(buffer[0].number, 2000u);
    EXPECT_EQ(buffer[4999].number, 6999u);
    for (int i = 1; i < 5000; ++i) ASSERT_EQ(buffer[i].number, buffer[i - 1].number + 1);
    big.dirty = 0;
}

TEST(NewsIndex, SavesTheNewestFiveThousandItems)
{
    TempTree tree;
    // A copy of the global folder, put back at the end of the test.
    const std::string saved = UserFolder;
    SetUserFolder("..\\user");
    {
        TNewsIndex index;
        for (uint32_t i = 0; i < 6000; ++i) index.Append(Item(1, i, "title", i == 5999));
        // Without the folder the file is not written and the index stays dirty.
        EXPECT_FALSE(index.Save());
        EXPECT_EQ(index.dirty, 1);
        // CreateDirectoryA makes one level at a time, so the parent must come first.
        CreateDirectoryA(tree.Path("user/data").c_str());
        CreateDirectoryA(tree.Path("user/data/info").c_str());
        EXPECT_TRUE(index.Save());
        EXPECT_EQ(index.dirty, 0);
        EXPECT_FALSE(index.Save());  // nothing changed
    }
    const std::string bytes = ReadBytes(tree.Path("user/data/info/news.ntl"));
    // A 6-byte signature and 5000 records of 92 bytes: 6 + 460000.
    ASSERT_EQ(bytes.size(), 460006u);
    EXPECT_EQ(bytes.substr(0, 6), "vmni01");
    NewsIndexItem first{}, last{};
    std::memcpy(&first, bytes.data() + 6, sizeof first);
    std::memcpy(&last, bytes.data() + 6 + 4999 * 92, sizeof last);
    EXPECT_EQ(first.number, 1000u);
    EXPECT_EQ(last.number, 5999u);
    EXPECT_TRUE(last.Marked());
    EXPECT_EQ(last.Type(), 1);
    SetUserFolder(saved.c_str());
}

// The returned step covers the whole field and its comma, even where the copy was cut: "abcdef"
// with room 3 gives "abc" but step 6. Room doesn't count the terminator, so dest needs room + 1
// bytes. Step 0 comes from an empty source, while an empty field before a comma still gives 1.
TEST(NewsIndex, CommaFields)
{
    struct Case {
        const char* source;
        int room;
        const char* field;
        int step;
    } cases[] = {{"ab,cd", 9, "ab", 3}, {"abcdef", 3, "abc", 6}, {",x", 9, "", 1}, {"", 9, "", 0}};
    for (const Case& c : cases) {
        char dest[16];
        EXPECT_EQ(CopyCommaField(dest, c.room, c.source), c.step) << c.source;
        EXPECT_STREQ(dest, c.field) << c.source;
    }
}

}  // namespace
