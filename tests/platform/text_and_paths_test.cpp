// GBK literals, GBK<->Unicode at the system boundary, and paths written the
// Windows way finding existing files whatever their letter case.
#include "platform/files/fileapi.h"
#include "platform/base/gbk.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

TEST(GbkText, LiteralsAreGbkBytesInTheProgram)
{
    const char* s = "错误";
    ASSERT_EQ(std::strlen(s), 4u);
    EXPECT_EQ(Hex(s), "B4 ED CE F3");
}

TEST(GbkText, RoundTripsThroughUtf8)
{
    std::string gbk = "澄岚智析 ABC";
    std::string utf8 = GbkToUtf8(gbk);
    EXPECT_EQ(utf8, "\xe6\xbe\x84\xe5\xb2\x9a\xe6\x99\xba\xe6\x9e\x90 ABC");
    EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}

TEST(GbkText, HalfACharacterAtTheEndIsNotCarriedIntoTheNextText)
{
    const std::string alone = GbkToUtf8("\xB9\xFA");  // one character
    for (const char* cut : {"a\xD6", "\xB9", "\x81"}) {
        GbkToUtf8(cut);  // ends in a lead byte
        EXPECT_EQ(GbkToUtf8("\xB9\xFA"), alone) << Hex(cut);
    }
    const std::string gbk = Utf8ToGbk("\xe5\x9b\xbd");
    Utf8ToGbk("a\xe5\x9b");  // ends in part of a character
    EXPECT_EQ(Utf8ToGbk("\xe5\x9b\xbd"), gbk);
    EXPECT_EQ(gbk, "\xB9\xFA");
}

TEST(GbkText, CaseFoldingNeverTouchesSecondBytes)
{
    // 0xB0 0x41 and 0xB0 0x61 are two different double-byte characters whose
    // second bytes look like 'A' and 'a'.
    EXPECT_FALSE(GbkEqualNoCase("\xB0\x41", "\xB0\x61"));
    EXPECT_TRUE(GbkEqualNoCase("Server中文", "SERVER中文"));
    EXPECT_LT(GbkCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(GbkCompareNoCase("abcd", "ABC"), 0);
}

TEST(GbkText, PrefixesFoldLettersAndNeverSplitACharacter)
{
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    } cases[] = {
        {"Zixuan2", "zIX", true},
        {"Zixuan", "zIXUAN", true},
        {"ab", "abc", false},
        {"SR05", "sR", true},
        {"SR05", "SR055", false},
        {"\xB0\x61x", "\xB0\x41", false},  // second bytes are never folded
        {"中国", "\xD6", false},           // half a character is no prefix
        {"a中", "a\xD6", false},
        {"中国ab", "中国AB", true},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GbkStartsWithNoCase(c.text, c.prefix), c.starts) << Readable(c.text) << " / " << Readable(c.prefix);
}

TEST(GbkText, CutsKeepWholeCharactersAndFillTheField)
{
    struct Case {
        const char* src;
        const char* kept;  // in a 6-byte field
    } cases[] = {
        {"ab中国", "ab中"},  // the second character does not fit
        {"abcd中", "abcd"},
        {"a\xB0", "a"},  // a lead byte without its trail
        {"abcdefg", "abcde"},
        {"中国人", "中国"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        char out[6];
        std::memset(out, 'x', sizeof out);
        CopyGbkCut(out, sizeof out, c.src);
        EXPECT_EQ(std::string(out), c.kept) << (c.src ? Readable(c.src) : "null");
        for (size_t i = std::strlen(c.kept); i < sizeof out; ++i) EXPECT_EQ(out[i], 0) << i;
    }
    EXPECT_EQ(GbkCutLength("a中b", 2), 1u);
    EXPECT_EQ(GbkCutLength("a中b", 3), 3u);
    EXPECT_EQ(GbkCutLength("a中b", 100), 4u);
}

TEST(Paths, ExistingFileFoundWhateverItsCaseAndSeparators)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/UserPath.INI"), "x");
    EXPECT_EQ(NativePath("..\\CFG\\UserPath.INI"), "../cfg/UserPath.INI");
    EXPECT_EQ(NativePath("..\\cfg\\userpath.ini"), "../cfg/UserPath.INI");
    EXPECT_NE(GetFileAttributesA("..\\CFG\\USERPATH.ini"), INVALID_FILE_ATTRIBUTES);
}

TEST(Paths, NewNamesKeepTheCaseGivenUnderAnExistingFolder)
{
    TempTree tree;
    EXPECT_EQ(NativePath("..\\CFG\\NewFolder\\New.ini"), "../cfg/NewFolder/New.ini");
    ASSERT_TRUE(CreateDirectoryA("..\\CFG\\NewFolder"));
    EXPECT_TRUE(Exists(tree.Path("cfg/NewFolder")));
    EXPECT_EQ(NativePath("..\\cfg\\newfolder\\x"), "../cfg/NewFolder/x");
}

// Back-dates the folders' modification times by 100 s: a name added,
// renamed or removed in one afterwards then shows in its time whatever the
// file system's time resolution. Done before a search whose kept answer a
// later change must end (the held clock takes every folder as settled).
void BackDate(const std::vector<std::string>& folders)
{
    for (const std::string& dir : folders) {
        struct timespec old[2] = {{::time(nullptr) - 100, 0}, {::time(nullptr) - 100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0) << dir;
    }
}

// A resolution that searched a settled folder is kept; a name added to,
// renamed in or removed from that folder behind the functions' back is
// found once the trust has run out. A search of a folder changed within a
// tick of it is not kept at all.
TEST(Paths, AKeptResolutionFollowsChangesToTheFoldersSearched)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/keep.txt"), "x");
    HeldFileClock clock;
    const std::vector<std::string> folders = {tree.Root(), tree.Path("cfg")};
    BackDate(folders);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/Later.ini");
    WriteBytes(tree.Path("cfg/LATER.INI"), "y");  // made behind the functions' back
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/Later.ini");  // still trusted
    clock.Advance(2 * HeldFileClock::kSecond);
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/LATER.INI");
    BackDate(folders);
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/LATER.INI");
    ASSERT_EQ(::rename(tree.Path("cfg/LATER.INI").c_str(), tree.Path("cfg/later.ini").c_str()), 0);
    clock.Advance(2 * HeldFileClock::kSecond);
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/later.ini");
    BackDate(folders);
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/later.ini");
    ::unlink(tree.Path("cfg/later.ini").c_str());
    clock.Advance(2 * HeldFileClock::kSecond);
    EXPECT_EQ(NativePath("..\\CFG\\Later.ini"), "../cfg/Later.ini");

    // Searched within a tick of the folder's last change: not kept, so a
    // name made behind the functions' back is found at the next call.
    struct stat st;
    ASSERT_EQ(::stat(tree.Path("cfg").c_str(), &st), 0);
    clock.Set(FileTimeNs(st.st_ctim) + 50'000'000);
    EXPECT_EQ(NativePath("..\\CFG\\Fresh.ini"), "../cfg/Fresh.ini");
    WriteBytes(tree.Path("cfg/FRESH.INI"), "z");
    EXPECT_EQ(NativePath("..\\CFG\\Fresh.ini"), "../cfg/FRESH.INI");
}

TEST(Paths, GbkNamesBecomeUtf8OnDisk)
{
    TempTree tree;
    int h = CreateFileA("..\\data\\我的板块.dat", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_GT(h, 0);
    CloseHandle(h);
    EXPECT_TRUE(Exists(tree.Path("data/\xe6\x88\x91\xe7\x9a\x84\xe6\x9d\xbf\xe5\x9d\x97.dat")));
    auto found = FindFiles("..\\data\\*.DAT");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "我的板块.dat");
}

TEST(Paths, TooLongPathCreatesNothing)
{
    TempTree tree;
    std::string longName(300, 'a');
    EXPECT_EQ(CreateFileA(("..\\data\\" + longName).c_str(), GENERIC_WRITE, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CreateDirectoryA(("..\\data\\" + longName).c_str()));
    EXPECT_TRUE(FindFiles("..\\data\\*").size() == 2u);  // "." and ".." only
}

// Folders found unchanged are trusted for a second without looking again;
// a file made, removed or renamed through our own functions ends the trust
// at once, so the program never misses what it changed itself.
TEST(Paths, AResolutionIsTrustedUntilOurFunctionsChangeAFile)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/Found.INI"), "x");
    HeldFileClock clock;
    BackDate({tree.Root(), tree.Path("cfg")});
    EXPECT_EQ(NativePath("..\\CFG\\found.ini"), "../cfg/Found.INI");
    ASSERT_EQ(::rename(tree.Path("cfg/Found.INI").c_str(), tree.Path("cfg/FOUND.ini").c_str()), 0);
    EXPECT_EQ(NativePath("..\\CFG\\found.ini"), "../cfg/Found.INI");  // behind our back: trusted
    clock.Advance(HeldFileClock::kSecond * 9 / 10);
    EXPECT_EQ(NativePath("..\\CFG\\found.ini"), "../cfg/Found.INI");
    ASSERT_TRUE(CreateDirectoryA("..\\data\\made"));
    EXPECT_EQ(NativePath("..\\CFG\\found.ini"), "../cfg/FOUND.ini");
}

// Inside a run an open takes the name a search found before, so a page
// named in another letter case opens without failing first; the bytes are
// read afresh each time, and a rename or a move of the working folder
// through our functions is followed at once; a name changed behind our
// back is followed once the folders' trust has run out, a working folder
// changed behind our back by the next run.
TEST(Paths, OpensInARunTakeTheKeptNameAndFollowChanges)
{
    TempTree a;
    WriteBytes(a.Path("cfg/page.PPG"), "a1");
    TempTree b;  // the working folder is now b's
    WriteBytes(b.Path("cfg/Page.PPG"), "b1");
    HeldFileClock clock;  // every folder settled
    const std::vector<std::string> folders = {a.Root(), a.Path("cfg"), b.Root(), b.Path("cfg")};
    BackDate(folders);
    auto read = [] {
        std::string out;
        return ReadWholeFileA("..\\CFG\\PAGE.ppg", out, 100) ? out : std::string("(none)");
    };
    {
        ProfileBurst run;
        EXPECT_EQ(read(), "b1");
        EXPECT_EQ(read(), "b1");
        WriteBytes(b.Path("cfg/Page.PPG"), "b2");  // behind our back: the bytes are read again
        EXPECT_EQ(read(), "b2");
        ASSERT_TRUE(MoveFileExA("..\\cfg\\Page.PPG", "..\\cfg\\Aside.ppg", 0));
        BackDate(folders);
        EXPECT_EQ(read(), "(none)");
        ASSERT_TRUE(MoveFileExA("..\\cfg\\Aside.ppg", "..\\cfg\\pAGE.ppg", 0));
        EXPECT_EQ(read(), "b2");
        ASSERT_TRUE(SetCurrentDirectoryA(a.Path("bin").c_str()));
        EXPECT_EQ(read(), "a1");
        ASSERT_TRUE(DeleteFileA("..\\cfg\\page.PPG"));
        BackDate(folders);
        EXPECT_EQ(read(), "(none)");
        WriteBytes(a.Path("cfg/Page.ppg"), "a2");  // behind our back
    }
    clock.Advance(2 * HeldFileClock::kSecond);  // the folders' trust runs out
    for (int pass = 0; pass < 2; ++pass) {
        ProfileBurst run;
        EXPECT_EQ(read(), "a2") << pass;
    }
    ASSERT_EQ(::chdir(b.Path("bin").c_str()), 0);  // behind our back
    for (int pass = 0; pass < 2; ++pass) {
        ProfileBurst run;
        EXPECT_EQ(read(), "b2") << pass;
    }
}

TEST(Paths, ReadWholeFileTellsMissingTooLargeAndNotAFile)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/Whole.DAT"), std::string(100, 'w'));
    struct Case {
        const char* path;
        size_t cap;
        bool read, opened;
        size_t size;
    } cases[] = {
        {"..\\cfg\\Whole.DAT", 100, true, true, 100},  // exactly the cap
        {"..\\CFG\\whole.dat", 1000, true, true, 100},  // any letter case
        {"..\\cfg\\Whole.DAT", 99, false, true, 0},    // too large: opened, not read
        {"..\\cfg\\none.dat", 100, false, false, 0},
        {"..\\cfg", 100, false, false, 0},  // a folder is no file
    };
    for (const Case& c : cases) {
        std::string out = "old";
        bool opened = !c.opened;
        EXPECT_EQ(ReadWholeFileA(c.path, out, c.cap, &opened), c.read) << c.path << " " << c.cap;
        EXPECT_EQ(opened, c.opened) << c.path << " " << c.cap;
        EXPECT_EQ(out.size(), c.size) << c.path << " " << c.cap;
    }
}
