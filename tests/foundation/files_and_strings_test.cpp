// The file wrapper's mode rules, folders, buffer copies, trimming and
// reading decimals.
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/user_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>
#include <cmath>
#include <filesystem>

using namespace testing_support;

// The first letter chooses the mode in either case, and '+' adds the other direction only in
// second place: "r+b" may write, "rb+" may not, and "ab+" likewise gains no reading. An unknown
// letter or an empty text means reading.
TEST(FileMode, ParseTable)
{
    struct Case {
        const char* mode;
        uint32_t bits;
    } cases[] = {
        {"r", FILEMODE_READ},
        {"rb", FILEMODE_READ},
        {"rb+", FILEMODE_READ},  // '+' in third place has no effect
        {"r+b", FILEMODE_READ | FILEMODE_WRITE},
        {"w", FILEMODE_WRITE},
        {"WB", FILEMODE_WRITE},
        {"w+", FILEMODE_READ | FILEMODE_WRITE},
        {"a", FILEMODE_WRITE | FILEMODE_APPEND},
        {"ab+", FILEMODE_WRITE | FILEMODE_APPEND},
        {"a+", FILEMODE_READ | FILEMODE_WRITE | FILEMODE_APPEND},
        {"x", FILEMODE_READ},
        {"", FILEMODE_READ},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFileMode(c.mode), c.bits) << c.mode;
}

TEST(FileWrapper, WriteModeKeepsContentsUntilTruncated)
{
    TempTree tree;
    WriteBytes(tree.Path("data/f.dat"), std::string(100, 'x'));

    // The path has backslashes and is relative, yet it reaches data/f.dat of the tree; further
    // down the same file is opened in upper case.
    int32_t h = FileOpen("..\\data\\f.dat", "wb");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "0123456789", 1, 10), 10u);
    FileClose(h);
    // Opening with "wb" does not empty the file. Ten bytes are overwritten at the front and the
    // other 90 stay.
    EXPECT_EQ(ReadBytes(tree.Path("data/f.dat")), "0123456789" + std::string(90, 'x'));

    h = FileOpen("..\\DATA\\F.DAT", "wb");
    ASSERT_GT(h, 0);
    // The result counts bytes, not items: 2 items of 5 give 10, where fwrite would give 2.
    EXPECT_EQ(FileWrite(h, "abcdefghij", 5, 2), 10u);
    // Returns the new length. Without this call the 90 old bytes would still follow the new text.
    EXPECT_EQ(FileTruncate(h, 10), 10);
    EXPECT_EQ(FileSize(h), 10u);
    FileClose(h);
    EXPECT_EQ(ReadBytes(tree.Path("data/f.dat")), "abcdefghij");
}

TEST(FileWrapper, OpenModesAndPositions)
{
    TempTree tree;
    // Failure to open is -1, for a missing file in read mode as well as for an empty or null
    // argument. Good handles are above 0, which is what the later assertions test.
    EXPECT_EQ(FileOpen("..\\data\\none.dat", "rb"), -1);
    EXPECT_EQ(FileOpen("", "rb"), -1);
    EXPECT_EQ(FileOpen(nullptr, "rb"), -1);
    EXPECT_EQ(FileOpen("..\\data\\x", nullptr), -1);

    int32_t h = FileOpen("..\\data\\log.txt", "ab");
    ASSERT_GT(h, 0);
    FileWrite(h, "one", 1, 3);
    FileClose(h);
    h = FileOpen("..\\data\\log.txt", "ab");
    // An append handle starts at the end: "one" is there, so the position is 3 before anything is
    // written.
    EXPECT_EQ(FileTell(h), 3);
    FileWrite(h, "two", 1, 3);
    FileClose(h);
    EXPECT_EQ(ReadBytes(tree.Path("data/log.txt")), "onetwo");

    // rb+ opens for reading only; r+b for reading and writing.
    h = FileOpen("..\\data\\log.txt", "rb+");
    ASSERT_GT(h, 0);
    // The refused write returns 0 and leaves the handle usable, as the read after it shows.
    EXPECT_EQ(FileWrite(h, "X", 1, 1), 0u);
    char buf[8] = {};
    // 8 bytes are asked for and 6 are there, so the count is 6. The zeros buf was filled with end
    // the text for the comparison.
    EXPECT_EQ(FileRead(h, buf, 1, 8), 6u);
    EXPECT_STREQ(buf, "onetwo");
    FileClose(h);
    h = FileOpen("..\\data\\log.txt", "r+b");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileSeek(h, 3, 0), 3);
    EXPECT_EQ(FileWrite(h, "TWO", 1, 3), 3u);
    // A target before the start is refused with -1. The next call counts from the end (origin 2),
    // so -2 in a file of 6 bytes lands on 4.
    EXPECT_EQ(FileSeek(h, -1, 0), -1);
    EXPECT_EQ(FileSeek(h, -2, 2), 4);
    FileClose(h);
    EXPECT_EQ(ReadBytes(tree.Path("data/log.txt")), "oneTWO");

    FileClose(-1);  // nothing happens
    FileClose(0);
    EXPECT_EQ(FileAccess("..\\data\\log.txt", 0), 0);
    EXPECT_NE(FileAccess("..\\data\\nothing", 0), 0);
}

TEST(FileWrapper, LocksAreHeldPerHandle)
{
    TempTree tree;
    // Nothing has written this file, so "r+b" has to create it. That differs from "rb", which
    // fails on a missing name.
    int32_t a = FileOpen("..\\data\\l.dat", "r+b");
    int32_t b = FileOpen("..\\data\\l.dat", "r+b");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(FileLock(a, 0, 10));
    // Bytes 5 to 14 meet the 0 to 9 held by the other handle, though both belong to one process.
    // The range 10 to 19 only touches it and is granted. Once a lets go, b can take 0 to 4 as
    // well.
    EXPECT_FALSE(FileLock(b, 5, 10));
    EXPECT_TRUE(FileLock(b, 10, 10));
    EXPECT_TRUE(FileUnlock(a, 0, 10));
    EXPECT_TRUE(FileLock(b, 0, 5));
    FileClose(a);
    FileClose(b);
}

TEST(FileWrapper, TooLongPathCreatesNothing)
{
    TempTree tree;
    // 8 characters of folder and 270 of name make 278. The mode "wb" would create the file if the
    // path were accepted or cut short, so the folder is checked to be empty.
    std::string p = "..\\data\\" + std::string(270, 'n');
    EXPECT_EQ(FileOpen(p.c_str(), "wb"), -1);
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("data")));
}

TEST(Folders, MakeDirsIsDirectoryDeleteFolderTree)
{
    TempTree tree;
    EXPECT_TRUE(MakeDirs("..\\newcfg"));
    EXPECT_TRUE(IsDirectory("..\\newcfg"));
    // Makes the missing parents in the same call, and a separator at the end is allowed.
    EXPECT_TRUE(MakeDirs("..\\a\\b\\c\\"));
    EXPECT_TRUE(IsDirectory("..\\A\\B\\c"));
    EXPECT_FALSE(IsDirectory("..\\a\\missing"));
    // 3 + 1017 = 1020 characters, a length that is refused. The size check pins the sum, so that
    // an edit to the text does not move the boundary unnoticed.
    std::string longPath = "..\\" + std::string(1017, 'z');
    EXPECT_EQ(longPath.size(), 1020u);
    EXPECT_FALSE(MakeDirs(longPath.c_str()));

    WriteBytes(tree.Path("a/b/f1"), "1");
    WriteBytes(tree.Path("a/b/c/f2"), "2");
    // A link inside the tree must not take the files it points at with it.
    WriteBytes(tree.Path("data/keep.dat"), "keep");
    std::filesystem::create_directory_symlink(tree.Path("data"), tree.Path("a/b/link"));
    // Keeps whatever the deletion prints out of the test's own output. The capture has to be ended
    // before another one can start.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DeleteFolderTree("..\\a"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Exists(tree.Path("a")));
    EXPECT_EQ(ReadBytes(tree.Path("data/keep.dat")), "keep");
    // A second call finds no folder and returns 0, so the result tells a deletion from nothing to
    // delete.
    EXPECT_EQ(DeleteFolderTree("..\\a"), 0);
}

TEST(Folders, GbkCharactersEndingInTheSeparatorByteAreNoSeparators)
{
    // "嘰" ends in the byte of '\\' in GBK.
    TempTree tree;
    EXPECT_TRUE(MakeDirs("..\\嘰\\a嘰\\b"));
    EXPECT_TRUE(IsDirectory("..\\嘰\\a嘰\\b"));
    // E5 98 B0 is the same character in UTF-8, the form the name has on disk. Splitting at its
    // second GBK byte would have made other folders.
    EXPECT_TRUE(Exists(tree.Path("\xe5\x98\xb0/a\xe5\x98\xb0/b")));
    WriteBytes(tree.Path("\xe5\x98\xb0/f"), "x");
    EXPECT_TRUE(FileExists("..\\嘰\\f"));
    EXPECT_FALSE(FileExists("..\\嘰"));  // a folder is no file

    // A copy, because the calls below change the global folder; the last line puts it back for the
    // tests that follow.
    const std::string saved = UserFolder;
    SetUserFolder("..\\嘰");
    // A missing separator is added at the end, even though the last byte of the name looks like
    // one. The text that already ends in a separator gets no second one.
    EXPECT_EQ(Readable(UserFolder), Readable("..\\嘰\\"));
    SetUserFolder("..\\嘰\\");
    EXPECT_EQ(Readable(UserFolder), Readable("..\\嘰\\"));
    SetUserFolder(saved.c_str());
}

TEST(Strings, BufferCopies)
{
    char buf[8];
    std::memset(buf, 'q', sizeof buf);
    // The size counts the terminating zero, so 5 bytes hold 4 characters, and the result is the
    // number of characters copied.
    EXPECT_EQ(AnsiToBuffer(AnsiString("0123456789"), buf, 5), 4);
    EXPECT_STREQ(buf, "0123");
    std::memset(buf, 'q', sizeof buf);
    // With no room at all not even the zero is written; the 'q' put there before must survive.
    EXPECT_EQ(AnsiToBuffer(AnsiString("0123456789"), buf, 0), 0);
    EXPECT_EQ(buf[0], 'q');

    AnsiString big(600, 'b');
    big[0] = 'A';
    char* s = AnsiToStaticBuffer(big);
    // The buffer holds 512 bytes, so 600 characters are cut to 511 and a zero. The 'A' at the
    // front shows that the tail was dropped, not the head.
    EXPECT_EQ(std::strlen(s), 511u);
    EXPECT_EQ(s[0], 'A');
}

TEST(Strings, TrimAndAmpersands)
{
    // All blanks, with 0x7F counted among them. Trimming from the right must stop at the start of
    // the text.
    char a[] = " \t \x7f ";
    TrimInPlace(a);
    EXPECT_STREQ(a, "");
    char b[] = "\t 价格 \r\n";
    TrimInPlace(b);
    EXPECT_STREQ(b, "价格");
    char c[] = "  x y  ";
    TrimLeftInPlace(c);
    EXPECT_STREQ(c, "x y  ");
    TrimRightInPlace(c);
    EXPECT_STREQ(c, "x y");

    AnsiString t = "A&B&&C";
    DoubleAmpersands(t);
    // Each ampersand is doubled on its own, so a pair becomes four. Running the function twice
    // would double them again.
    EXPECT_EQ(t, "A&&B&&&&C");
}

TEST(Strings, HtmlEscapedKeepsDoubleByteCharacters)
{
    // Text that is already escaped is escaped once more: the & of "&amp;" becomes "&amp;" itself.
    // The function must therefore run once per text.
    EXPECT_EQ(HtmlEscaped("<b>x&amp;</b>"), "&lt;b&gt;x&amp;amp;&lt;/b&gt;");
    EXPECT_EQ(HtmlEscaped("a\"b'c"), "a&quot;b&#39;c");
    // GBK characters pass unchanged, also those whose second byte is in the
    // ASCII range (0x40-0x7E, as in "@" or "|").
    const std::string gbk = "张三\x81\x40\x81\x7C";
    EXPECT_EQ(HtmlEscaped(gbk), gbk);
    EXPECT_EQ(HtmlEscaped(""), "");
}

TEST(Strings, ScaleToUnitRangeAndTicks)
{
    // The expected values are 37 / 10 * 1 and, two lines on, 0.2 * 10 * 100, the latter with a
    // tolerance for rounding. With 0.05 or infinity as the first argument the third comes back as
    // it is.
    EXPECT_DOUBLE_EQ(ScaleToUnitRange(1, 37, 1), 3.7);
    EXPECT_DOUBLE_EQ(ScaleToUnitRange(0.05, 37, 1), 1);
    EXPECT_NEAR(ScaleToUnitRange(1, 0.2, 100), 200, 1e-9);
    EXPECT_DOUBLE_EQ(ScaleToUnitRange(1, 37, HUGE_VAL), HUGE_VAL);  // would never settle
    EXPECT_DOUBLE_EQ(ScaleToUnitRange(HUGE_VAL, 37, 1), 1);

    const uint32_t start = 0xFFFFFFFFu - 255;  // 256 ms before the wrap
    const uint32_t now = 256;                  // 256 ms after it
    // Unsigned subtraction carries over the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512. Exactly 512
    // counts as elapsed and 513 does not.
    EXPECT_TRUE(IsTickElapsed(start, now, 512));
    EXPECT_FALSE(IsTickElapsed(start, now, 513));
    // Read as signed numbers, 0xFFFFFFFF would be -1 and 0x80000000 negative, and both of these
    // answers would turn round.
    EXPECT_EQ(CompareUInt(1, 0xFFFFFFFFu), -1);
    EXPECT_EQ(CompareUInt(7, 7), 0);
    EXPECT_EQ(CompareUInt(0x80000000u, 1), 1);
}

TEST(Strings, LeadingDecimalTable)
{
    // Blanks and then one sign may lead, and digits must follow at once, else the result is 0.
    // Reading ends at the first other byte, and values out of range stop at the 32-bit limits.
    // Leading zeros do not count towards the size.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"x12", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"42", 42},
        {"42abc", 42},
        {"12.75", 12},
        {"1 2", 1},
        {"  \t\r\n\v\f-17", -17},
        {"+0009", 9},
        {"-0", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {"999999999999999999", INT32_MAX},  // 18 digits
        {"000000000000000000000000000000007", 7},
        {"-00000000000000000000002147483648", INT32_MIN},
        {"00000000000000000000002147483648", INT32_MAX},
        {"1000000000000000000000", INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingDecimal(c.text), c.value) << '"' << c.text << '"';
        // A piece of a longer text reads only its own bytes.
        const std::string longer = std::string(c.text) + "7";
        // For "42" the buffer holds "427" and the view covers two bytes. A reader that looked for
        // a terminating zero would give 427.
        EXPECT_EQ(LeadingDecimal(std::string_view(longer).substr(0, std::strlen(c.text))), c.value) << c.text;
    }
    EXPECT_EQ(LeadingDecimal(static_cast<const char*>(nullptr)), 0);
}

// Texts of every length up to past the word reads, equal or differing in
// one byte at every position (or in length), each in the middle of a larger
// buffer so that a read outside either text would meet other bytes.
TEST(Strings, SameTextAnswersAsTheLibraryCompare)
{
    // The two buffers are filled differently, so a compare that read past either end would find
    // unequal neighbours and call equal texts different.
    std::string left(64, 'x'), right(64, 'y');
    for (size_t n = 0; n <= 24; ++n) {
        for (size_t k = 0; k < n; ++k) left[8 + k] = right[8 + k] = char('a' + (k * 7 + n) % 26);
        const std::string_view a(left.data() + 8, n), b(right.data() + 8, n);
        EXPECT_TRUE(SameText(a, b)) << n;
        // The longer view agrees in its first n bytes, so only the length can tell the two apart.
        EXPECT_FALSE(SameText(a, std::string_view(right.data() + 8, n + 1))) << n;
        for (size_t k = 0; k < n; ++k) {
            // Flips the bit that separates upper from lower case in ASCII, so 'a' becomes 'A' and
            // letter case must count. The second flip restores the byte for the next position.
            right[8 + k] ^= 0x20;
            EXPECT_FALSE(SameText(a, b)) << n << " " << k;
            right[8 + k] ^= 0x20;
        }
    }
}

// The reader against the plain digit-by-digit form (clamped at every step)
// on many texts of blanks, signs, zeros, digits and other bytes.
TEST(Strings, LeadingDecimalMatchesDigitByDigitReading)
{
    auto stepwise = [](std::string_view t) {
        size_t i = 0;
        while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
        bool negative = false;
        // Steps over one sign at most. In "+-5" the digit loop then meets '-' and the value stays
        // 0.
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        int64_t v = 0;
        // The cap at 2147483648 is one above INT32_MAX, so that a minus sign can still reach
        // INT32_MIN. Capping at each step keeps v * 10 far inside 64 bits however long the text
        // is.
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            v = std::min<int64_t>(v * 10 + (t[i] - '0'), int64_t(INT32_MAX) + 1);
        return int32_t(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
    };
    std::mt19937 random(114);
    const std::string bytes = " \t+-0000123456789x.";
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        const size_t length = random() % 26;
        // Mostly digits, so that long runs (past 18 and 19 digits) come up.
        for (size_t j = 0; j < length; ++j)
            text += random() % 4 ? char('0' + random() % 10) : bytes[random() % bytes.size()];
        ASSERT_EQ(LeadingDecimal(text), stepwise(text)) << '"' << text << '"';
    }
    // Every length of digits around the 32-bit and the 18-digit bounds.
    for (const std::string lead : {"", "-", "0000", "-000000000"})
        for (size_t digits = 1; digits <= 24; ++digits)
            for (const char first : {'1', '2', '9'}) {
                // With 10 digits the first digit decides: 2000000000 still fits in 32 bits and
                // 9000000000 is clamped.
                const std::string text = lead + first + std::string(digits - 1, '0');
                ASSERT_EQ(LeadingDecimal(text), stepwise(text)) << text;
                const std::string nines = lead + std::string(digits, '9');
                ASSERT_EQ(LeadingDecimal(nines), stepwise(nines)) << nines;
            }
}

// Every byte value as the first, and as the one after two letters: only
// the ASCII letters count, also for bytes just beside them ('@', '[', '`',
// '{') and the high half (GBK lead bytes).
TEST(Strings, LeadingLetterCountTakesAsciiLettersOnly)
{
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        // Passed as a string with its length, so that the byte 0 is looked at like the others and
        // does not end the text.
        const std::string text = std::string(1, c) + "9";
        EXPECT_EQ(LeadingLetterCount(text), letter ? 1u : 0u) << b;
        // A letter in the middle lets the count run on through the 'z' to 4; anything else stops
        // it at 2, whatever follows.
        const std::string after = std::string("Ab") + c + "z";
        EXPECT_EQ(LeadingLetterCount(after), letter ? 4u : 2u) << b;
    }
    EXPECT_EQ(LeadingLetterCount(""), 0u);
    EXPECT_EQ(LeadingLetterCount(std::string_view("IO2406", 2)), 2u);
}
