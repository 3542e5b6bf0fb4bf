// INI profile functions: Windows reading rules, cut values and lists, and
// writes that keep every other byte of the file.
#include "platform/files/profile.h"
#include "platform/files/fileapi.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
std::string Get(const char* s, const char* k, const char* def, const char* file, DWORD size = 256, DWORD* n = nullptr)
{
    std::string buf(size, '\x7f');
    DWORD r = GetPrivateProfileStringA(s, k, def, buf.data(), size, file);
    if (n) *n = r;
    return std::string(buf.c_str());
}
}  // namespace

TEST(Profile, DefaultsForMissingFileSectionAndKey)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\r\nK=v\r\n");
    EXPECT_EQ(Get("S", "K", "d", "..\\cfg\\missing.ini"), "d");
    EXPECT_EQ(Get("T", "K", "d", "..\\cfg\\a.ini"), "d");
    EXPECT_EQ(Get("S", "X", "d", "..\\cfg\\a.ini"), "d");
    EXPECT_EQ(GetPrivateProfileIntA("S", "X", 42, "..\\cfg\\a.ini"), 42u);
    EXPECT_FALSE(Exists(tree.Path("cfg/missing.ini")));
}

TEST(Profile, ReadingRules)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"),
               "k0=outside\n"
               "[ Main ]\n"
               "  Key One  =  spaced value  \n"
               "Quoted=\"  in quotes  \"\n"
               "Single='x'\n"
               "Num=-17abc\n"
               "Hex=0x1F\n"
               "Word=abc\n"
               "Empty=\n"
               ";Comment=1\n"
               "Dup=first\n"
               "dup=second\n"
               "[main]\n"
               "Later=hidden\n");
    const char* f = "..\\cfg\\A.INI";
    EXPECT_EQ(Get("MAIN", "key one", "", f), "spaced value");
    EXPECT_EQ(Get("Main", "Quoted", "", f), "  in quotes  ");
    EXPECT_EQ(Get("Main", "Single", "", f), "x");
    EXPECT_EQ(Get("Main", "DUP", "", f), "first");
    EXPECT_EQ(Get("Main", ";Comment", "d", f), "d");
    EXPECT_EQ(Get("Main", "Later", "d", f), "d");  // only the first section of a name counts
    EXPECT_EQ(Get("Main", "k0", "d", f), "d");
    EXPECT_EQ(int(GetPrivateProfileIntA("Main", "Num", 5, f)), -17);
    EXPECT_EQ(GetPrivateProfileIntA("Main", "Hex", 5, f), 31u);
    EXPECT_EQ(GetPrivateProfileIntA("Main", "Word", 5, f), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("Main", "Empty", 5, f), 5u);
}

TEST(Profile, CutValueReturnsSizeMinusOne)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\nK=0123456789\n");
    DWORD n = 0;
    EXPECT_EQ(Get("S", "K", "", "..\\cfg\\a.ini", 5, &n), "0123");
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Get("S", "K", "", "..\\cfg\\a.ini", 11, &n), "0123456789");
    EXPECT_EQ(n, 10u);
}

TEST(Profile, NameListsAndTheirCut)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"), "[One]\na=1\nb=2\n[Two]\n[中文]\n");
    char buf[64];
    DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, "..\\cfg\\a.ini");
    ASSERT_EQ(n, 13u);
    EXPECT_EQ(std::string(buf, n + 1), std::string("One\0Two\0中文\0\0", 14));
    n = GetPrivateProfileStringA("one", nullptr, "", buf, sizeof buf, "..\\cfg\\a.ini");
    EXPECT_EQ(std::string(buf, n + 1), std::string("a\0b\0\0", 5));
    n = GetPrivateProfileSectionNamesA(buf, 6, "..\\cfg\\a.ini");
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("One\0\0\0", 6));
}

TEST(Profile, WriteKeepsTheRestByteForByte)
{
    TempTree tree;
    const std::string original = "; header comment\r\n[A]\r\nx = 1 ; note\r\nY=2\r\n\r\n[B]\r\nz=中文\r\n";
    WriteBytes(tree.Path("cfg/a.ini"), original);
    const char* f = "..\\cfg\\a.ini";

    ASSERT_TRUE(WritePrivateProfileStringA("a", "y", "3", f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")),
              "; header comment\r\n[A]\r\nx = 1 ; note\r\nY=3\r\n\r\n[B]\r\nz=中文\r\n");

    ASSERT_TRUE(WritePrivateProfileStringA("A", "New", "n", f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")),
              "; header comment\r\n[A]\r\nx = 1 ; note\r\nY=3\r\nNew=n\r\n\r\n[B]\r\nz=中文\r\n");

    ASSERT_TRUE(WritePrivateProfileStringA("A", "new", nullptr, f));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "Y", "2", f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), original);

    ASSERT_TRUE(WritePrivateProfileStringA("C", "k", "v", f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), original + "\r\n[C]\r\nk=v\r\n");

    ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), "; header comment\r\n[B]\r\nz=中文\r\n\r\n[C]\r\nk=v\r\n");
}

TEST(Profile, CreatesFileOnFirstWriteButNotOnDelete)
{
    TempTree tree;
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, "..\\cfg\\new.ini"));
    EXPECT_FALSE(Exists(tree.Path("cfg/new.ini")));
    ASSERT_TRUE(WritePrivateProfileStringA("段", "键", "值", "..\\cfg\\new.ini"));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/new.ini")), "[段]\r\n键=值\r\n");
    EXPECT_EQ(Get("段", "键", "", "..\\cfg\\NEW.ini"), "值");
    // A folder that does not exist is not created.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", "..\\nofolder\\x.ini"));
}

TEST(Profile, LineBreakInValueCannotInjectKeys)
{
    TempTree tree;
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "v\r\n[Evil]\r\nX=1", "..\\cfg\\a.ini"));
    EXPECT_EQ(Get("S", "K", "", "..\\cfg\\a.ini"), "v");
    EXPECT_EQ(Get("Evil", "X", "none", "..\\cfg\\a.ini"), "none");
}

namespace {
std::string Lines(std::initializer_list<const char*> lines, const char* br)
{
    std::string out;
    for (const char* l : lines) out += std::string(l) + br;
    return out;
}

// "匽" ends in the byte of ']' and "嘰" in the byte of '\' in GBK.
const char* const kBreaks[] = {"\r\n", "\n", "\r"};
}  // namespace

TEST(Profile, ReadingRulesHoldForEveryLineBreak)
{
    for (const char* br : kBreaks) {
        SCOPED_TRACE(Hex(br));
        TempTree tree;
        WriteBytes(tree.Path("cfg/a.ini"), Lines({"[Main]", "Key=v1", "  Spaced  =  a b  ", "NoEquals",
                                                  "Quoted='q '", "Empty=", "[匽嘰]", "k=gbk", "[Other]", "x=1"},
                                                 br));
        const char* f = "..\\cfg\\a.ini";
        struct Case {
            const char *section, *key, *def, *want;
        } cases[] = {
            {"Main", "Key", "d", "v1"},
            {"MAIN", "spaced", "d", "a b"},
            {"Main", "Quoted", "d", "q "},
            {"Main", "Empty", "d", ""},
            {"Main", "NoEquals", "d", "d"},   // a line without '=' is no key
            {"Main", "NoEquals", nullptr, ""},
            {"Main", "Missing", nullptr, ""},
            {"Main", "Missing", "dd \t ", "dd"},  // the default loses its trailing blanks
            {"Main", "x", "d", "d"},              // keys of the next section are not this one's
            {"匽嘰", "K", "d", "gbk"},
            {"Other", "X", "d", "1"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key);
            char buf[32];
            std::memset(buf, 0x7f, sizeof buf);
            DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof buf, f);
            EXPECT_EQ(std::string(buf), c.want);
            EXPECT_EQ(n, std::strlen(c.want));
        }
        char buf[64];
        DWORD n = GetPrivateProfileStringA("main", nullptr, "", buf, sizeof buf, f);
        EXPECT_EQ(std::string(buf, n + 1), std::string("Key\0Spaced\0Quoted\0Empty\0\0", 25));
        n = GetPrivateProfileStringA("main", nullptr, "", buf, 10, f);  // cut: two zeros, size - 2
        EXPECT_EQ(n, 8u);
        EXPECT_EQ(std::string(buf, 10), std::string("Key\0Spac\0\0", 10));
        n = GetPrivateProfileSectionNamesA(buf, sizeof buf, f);
        EXPECT_EQ(std::string(buf, n + 1), std::string("Main\0匽嘰\0Other\0\0", 17));
        n = GetPrivateProfileStringA("None", nullptr, "", buf, sizeof buf, f);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(buf[0], 0);
    }
    // The section names of a file that does not exist: an empty list, both
    // of its zeros written.
    char names[8];
    std::memset(names, 0x7f, sizeof names);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(names, sizeof names, "..\\cfg\\missing.ini"), 0u);
    EXPECT_EQ(names[0], 0);
    EXPECT_EQ(names[1], 0);
}

TEST(Profile, WritesKeepTheFilesLineBreakAndFindGbkSections)
{
    for (const char* br : kBreaks) {
        SCOPED_TRACE(Hex(br));
        TempTree tree;
        WriteBytes(tree.Path("cfg/a.ini"), Lines({"[匽]", "a=1", "[B]", "b=2"}, br));
        const char* f = "..\\cfg\\a.ini";
        ASSERT_TRUE(WritePrivateProfileStringA("匽", "a", "3", f));
        ASSERT_TRUE(WritePrivateProfileStringA("匽", "n", "4", f));
        ASSERT_TRUE(WritePrivateProfileStringA("C", "c", "5", f));
        EXPECT_EQ(Readable(ReadBytes(tree.Path("cfg/a.ini"))),
                  Readable(Lines({"[匽]", "a=3", "n=4", "[B]", "b=2", "", "[C]", "c=5"}, br)));
        EXPECT_EQ(Get("匽", "N", "", f), "4");
    }
}

TEST(Profile, ChangesMadeBehindItsBackAreSeen)
{
    TempTree tree;
    const std::string path = tree.Path("cfg/a.ini");
    const char* f = "..\\cfg\\a.ini";
    // Rewritten in place at once: same size, same file, likely the same time.
    WriteBytes(path, "[S]\nK=1\n");
    EXPECT_EQ(Get("S", "K", "", f), "1");
    WriteBytes(path, "[S]\nK=2\n");
    EXPECT_EQ(Get("S", "K", "", f), "2");

    // Long settled: a change shows in the size or in the time.
    auto settle = [&](int secondsAgo) {
        struct timespec times[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    settle(100);
    EXPECT_EQ(Get("S", "K", "", f), "2");
    WriteBytes(path, "[S]\nK=33\n");
    settle(100);  // the same time as before: the size tells
    EXPECT_EQ(Get("S", "K", "", f), "33");
    WriteBytes(path, "[S]\nK=44\n");
    settle(50);  // the same size: the time tells
    EXPECT_EQ(Get("S", "K", "", f), "44");
    ::unlink(path.c_str());
    EXPECT_EQ(Get("S", "K", "gone", f), "gone");
}

TEST(Profile, NamesWithLineBreaksAreRefusedAndValuesEndAtAZero)
{
    TempTree tree;
    const char* f = "..\\cfg\\a.ini";
    WriteBytes(tree.Path("cfg/a.ini"), std::string("[S]\nK=ab\0cd\nL=x\n", 17));
    const std::string before = ReadBytes(tree.Path("cfg/a.ini"));
    DWORD n = 0;
    EXPECT_EQ(Get("S", "K", "", f, 32, &n), "ab");
    EXPECT_EQ(n, 2u);
    for (auto [s, k] : {std::pair{"S", "K\r\n[Evil]"}, {"S", "X\nY"}, {"S]\r\n[T", "k"}, {"S\r", "K"}})
        EXPECT_FALSE(WritePrivateProfileStringA(s, k, "v", f)) << Hex(s) << " " << Hex(k);
    EXPECT_FALSE(WritePrivateProfileStringA("S\n", nullptr, nullptr, f));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), before);
}

TEST(Profile, FourThreadsWritingOneFileKeepEveryKey)
{
    TempTree tree;
    const char* f = "..\\cfg\\a.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, f] {
            for (int i = 0; i < 200; ++i) {
                std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileStringA(t % 2 ? "Odd" : "Even", key.c_str(), key.c_str(), f);
            }
        });
    for (auto& w : writers) w.join();
    int kept = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i) {
            std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
            kept += Get(t % 2 ? "Odd" : "Even", key.c_str(), "", f) == key;
        }
    EXPECT_EQ(kept, 800);
}

TEST(Profile, ReplacingKeepsRightsRefusesReadOnlyAndWritesThroughLinks)
{
    TempTree tree;
    const std::string path = tree.Path("cfg/a.ini");
    WriteBytes(path, "[S]\nK=1\n");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "2", "..\\cfg\\a.ini"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "3", "..\\cfg\\a.ini"));
    EXPECT_EQ(ReadBytes(path), "[S]\nK=2\n");
    ::chmod(path.c_str(), 0644);

    ASSERT_EQ(::symlink("../cfg/a.ini", tree.Path("data/link.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "4", "..\\data\\link.ini"));
    ASSERT_EQ(::lstat(tree.Path("data/link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(path), "[S]\nK=4\n");
    EXPECT_EQ(Get("S", "K", "", "..\\cfg\\a.ini"), "4");
}

TEST(Profile, AFileThatCannotBeReadIsNeverReplaced)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\nK=1\nL=2\n");
    ::chmod(tree.Path("cfg/a.ini").c_str(), 0222);  // writable, not readable
    EXPECT_TRUE(AsOrdinaryUser(tree, [] {
        char buf[8];
        return !WritePrivateProfileStringA("S", "New", "v", "..\\cfg\\a.ini") &&
               GetPrivateProfileStringA("S", "K", "d", buf, sizeof buf, "..\\cfg\\a.ini") == 1 && buf[0] == 'd';
    }));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), "[S]\nK=1\nL=2\n");
}

// Inside a run of look-ups a file is checked once; whatever these functions
// or the file functions write is seen at once, a missing file included, and
// a change made behind their back is seen by the next run.
TEST(Profile, ARunSeesItsOwnWritesAndTheNextRunSeesEveryChange)
{
    TempTree tree;
    const char* f = "..\\cfg\\later.ini";
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", f), "none");
        EXPECT_EQ(Get("S", "K", "none", f), "none");
        ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "1", f));
        EXPECT_EQ(Get("S", "K", "none", f), "1");
        ASSERT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, f));
        EXPECT_EQ(Get("S", "K", "none", f), "none");
    }
    const char* g = "..\\cfg\\copied.ini";
    WriteBytes(tree.Path("cfg/source.ini"), "[S]\nK=2\n");
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", g), "none");
        ASSERT_TRUE(CopyFileA("..\\cfg\\source.ini", g, FALSE));
        EXPECT_EQ(Get("S", "K", "none", g), "2");
        ASSERT_TRUE(DeleteFileA(g));
        EXPECT_EQ(Get("S", "K", "none", g), "none");
    }
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", g), "none");
    }
    WriteBytes(tree.Path("cfg/copied.ini"), "[S]\nK=3\n");  // behind their back
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", g), "3");
    }
    EXPECT_EQ(Get("S", "K", "none", "..\\CFG\\Copied.INI"), "3");

    // A message loop turning inside a long run starts it afresh.
    ProfileBurst run;
    EXPECT_EQ(Get("S", "K", "none", g), "3");
    WriteBytes(tree.Path("cfg/copied.ini"), "[S]\nK=4\n");
    ProfileBurst::Renew();
    EXPECT_EQ(Get("S", "K", "none", g), "4");
}

// A run trusts what it read for a second at most, on the caches' clock; a
// clock set back ends it as well.
TEST(Profile, ARunEndsAfterASecondOrWhenTheClockGoesBack)
{
    TempTree tree;
    HeldFileClock clock;
    const char* f = "..\\cfg\\a.ini";
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\nK=1\n");
    ProfileBurst run;
    EXPECT_EQ(Get("S", "K", "none", f), "1");
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\nK=22\n");  // behind its back
    clock.Advance(HeldFileClock::kSecond * 9 / 10);
    EXPECT_EQ(Get("S", "K", "none", f), "1");
    clock.Advance(HeldFileClock::kSecond / 5);
    EXPECT_EQ(Get("S", "K", "none", f), "22");
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\nK=333\n");
    EXPECT_EQ(Get("S", "K", "none", f), "22");
    clock.Advance(-HeldFileClock::kSecond / 100);
    EXPECT_EQ(Get("S", "K", "none", f), "333");
}

// A missing file is not looked for in every run: its folder is watched for
// names arriving. However it arrives behind the functions' back (made in
// the folder, moved into it, its folder replaced, a folder made for it), the
// next run reads it. What no watch can see (a folder reached through a link
// that is pointed elsewhere) is seen within a second.
TEST(Profile, AMissingFileIsSeenTheRunAfterItArrivesHoweverItCame)
{
    struct Case {
        const char* how;
        const char* file;  // under the tree
        void (*arrive)(const TempTree&);
        bool nextRun;  // seen by the next run, else within a second
    } cases[] = {
        {"made in its folder", "cfg/later.ini", [](const TempTree& t) { WriteBytes(t.Path("cfg/later.ini"), "[S]\nK=1\n"); }, true},
        {"moved into its folder", "cfg/later.ini",
         [](const TempTree& t) {
             WriteBytes(t.Path("data/later.ini"), "[S]\nK=1\n");
             ASSERT_EQ(::rename(t.Path("data/later.ini").c_str(), t.Path("cfg/later.ini").c_str()), 0);
         },
         true},
        {"its folder replaced", "cfg/later.ini",
         [](const TempTree& t) {
             ASSERT_EQ(::rename(t.Path("cfg").c_str(), t.Path("cfg.old").c_str()), 0);
             ASSERT_EQ(::mkdir(t.Path("cfg").c_str(), 0755), 0);
             WriteBytes(t.Path("cfg/later.ini"), "[S]\nK=1\n");
         },
         true},
        {"a folder made for it", "cfg/new/later.ini",
         [](const TempTree& t) {
             ASSERT_EQ(::mkdir(t.Path("cfg/new").c_str(), 0755), 0);
             WriteBytes(t.Path("cfg/new/later.ini"), "[S]\nK=1\n");
         },
         true},
        {"its folder a link pointed elsewhere", "cfg/linked/later.ini",
         [](const TempTree& t) {
             WriteBytes(t.Path("data/later.ini"), "[S]\nK=1\n");
             ASSERT_EQ(::unlink(t.Path("cfg/linked").c_str()), 0);
             ASSERT_EQ(::symlink(t.Path("data").c_str(), t.Path("cfg/linked").c_str()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempTree tree;
        ASSERT_EQ(::symlink(tree.Path("user").c_str(), tree.Path("cfg/linked").c_str()), 0);
        std::string file = "..\\" + std::string(c.file);
        std::replace(file.begin(), file.end(), '/', '\\');
        for (int run = 0; run < 3; ++run) {
            ProfileBurst burst;
            EXPECT_EQ(Get("S", "K", "none", file.c_str()), "none");
        }
        c.arrive(tree);
        {
            ProfileBurst burst;
            const std::string got = Get("S", "K", "none", file.c_str());
            if (c.nextRun) {
                EXPECT_EQ(got, "1");
            }
            if (got == "1") continue;
        }
        ::usleep(1100 * 1000);
        ProfileBurst burst;
        EXPECT_EQ(Get("S", "K", "none", file.c_str()), "1");
    }
}

// The paths a run finds stay for the next runs, yet a working folder
// changed behind the functions' back is followed at the next run.
TEST(Profile, PathsKeptBetweenRunsFollowTheWorkingFolder)
{
    TempTree a;
    WriteBytes(a.Path("cfg/Shared.INI"), "[S]\nK=a\n");
    TempTree b;  // the working folder is now b's
    WriteBytes(b.Path("cfg/Shared.INI"), "[S]\nK=b\n");
    const char* f = "..\\CFG\\shared.ini";
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", f), "b");
    }
    ASSERT_EQ(::chdir(a.Path("bin").c_str()), 0);
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", f), "a");
    }
    ASSERT_EQ(::chdir(b.Path("bin").c_str()), 0);
    {
        ProfileBurst run;
        EXPECT_EQ(Get("S", "K", "none", f), "b");
    }
}

// A batch changes its files in memory, where its look-ups see them, and
// writes each once at its end; a file it could not replace keeps its old
// text and is named, and an inner batch leaves the writing to the outer.
TEST(Profile, ABatchReplacesEachFileOnceAtItsEndAndNamesTheFilesItCouldNotWrite)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/a.ini"), "[S]\r\nK=1\r\nL=2\r\n");
    const char* a = "..\\cfg\\a.ini";
    const char* b = "..\\cfg\\b.ini";
    for (const int fault : {ENOSPC, 0}) {
        SCOPED_TRACE(fault);
        std::vector<std::string> failed;
        {
            ProfileBatch batch;
            const uint64_t before = FileChangesSoFar();
            {
                ProfileBatch inner;
                EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "10", a));
            }
            EXPECT_TRUE(WritePrivateProfileStringA("S", "L", nullptr, a));
            EXPECT_TRUE(WritePrivateProfileStringA("T", "M", "3", b));
            EXPECT_EQ(Get("S", "K", "", a), "10");
            EXPECT_EQ(Get("S", "L", "gone", a), "gone");
            EXPECT_EQ(Get("T", "M", "", b), "3");
            EXPECT_EQ(FileChangesSoFar(), before) << "written before the batch ended";
            EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), "[S]\r\nK=1\r\nL=2\r\n");
            EXPECT_FALSE(Exists(tree.Path("cfg/b.ini")));
            FailReplacerWritesForTests(fault);
            failed = batch.Commit();
            FailReplacerWritesForTests(0);
        }
        if (fault) {
            EXPECT_EQ(failed, (std::vector<std::string>{a, b}));
            EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), "[S]\r\nK=1\r\nL=2\r\n");
            EXPECT_FALSE(Exists(tree.Path("cfg/b.ini")));
            EXPECT_EQ(Get("S", "K", "", a), "1") << "what failed is not read back";
        } else {
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(ReadBytes(tree.Path("cfg/a.ini")), "[S]\r\nK=10\r\n");
            EXPECT_EQ(ReadBytes(tree.Path("cfg/b.ini")), "[T]\r\nM=3\r\n");
        }
    }
}

namespace {
// The bytes the heap holds now, where the sanitizer's allocator or the C
// library's can tell.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
size_t HeapInUse()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}
long PeakResidentKb()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}
}  // namespace

// A file above the limit is refused before it is read: it reads as the
// defaults, says EFBIG and is never written. One within it is kept, with
// its index, in a small multiple of its size, however short its lines.
TEST(Profile, AFileAboveTheLimitIsRefusedUnreadAndAnyOtherIsKeptInASmallMultipleOfItsSize)
{
    TempTree tree;
    const std::string head = "[S]\nK=1\n";
    for (const size_t size : {kMostProfileBytes + 1, size_t(100) << 20}) {
        SCOPED_TRACE(size);
        WriteBytes(tree.Path("cfg/big.ini"), head);
        fs::resize_file(tree.Path("cfg/big.ini"), size);  // sparse: no disk taken
        const long peakBefore = PeakResidentKb();
        errno = 0;
        EXPECT_EQ(Get("S", "K", "d", "..\\cfg\\big.ini"), "d");
        EXPECT_EQ(errno, EFBIG);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "2", "..\\cfg\\big.ini"));
        EXPECT_EQ(fs::file_size(tree.Path("cfg/big.ini")), size);
        EXPECT_LT(PeakResidentKb() - peakBefore, 64 * 1024) << "kilobytes taken";
    }
    // At the limit it is read.
    fs::resize_file(tree.Path("cfg/big.ini"), kMostProfileBytes);
    EXPECT_EQ(Get("S", "K", "d", "..\\cfg\\big.ini"), "1");

    // The shortest entries and headers there are.
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {{"entries", "k=\n"}, {"headers", "[]\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[S]\n";
        while (text.size() < (size_t(2) << 20)) text += c.line;
        text += "[Last]\nLast=found\n";
        const std::string file = std::string("..\\cfg\\") + c.name + ".ini";
        WriteBytes(tree.Path(std::string("cfg/") + c.name + ".ini"), text);
        const size_t before = HeapInUse();
        EXPECT_EQ(Get("Last", "Last", "", file.c_str()), "found");
        // The parse stays in the cache: what it holds is what the heap grew by.
        const long long held = (long long)HeapInUse() - (long long)before;
        EXPECT_LT(held, 10 * (long long)text.size()) << held << " bytes for a file of " << text.size();
    }
}
