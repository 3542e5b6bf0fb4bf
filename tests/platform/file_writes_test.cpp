// Whole-file replacement under threads, rights and killed writers, and
// listing folders whose names hold a separator byte inside a character.
#include "platform/files/fileapi.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

// Two threads copy different files onto one name while a third keeps reading it. The sources
// differ in both letter and length, so a mixed or cut-off target equals neither of them and is
// counted as bad.
TEST(FileWrites, TwoCopiesOntoOneTargetLeaveOneWholeSource)
{
    TempTree tree;
    const std::string a(300000, 'a'), b(200000, 'b');
    WriteBytes(tree.Path("data/a.bin"), a);
    WriteBytes(tree.Path("data/b.bin"), b);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, copies{0};
    std::thread reader([&] {
        while (!stop) {
            std::string now = ReadBytes(tree.Path("data/t.bin"));
            // An empty read is let through because t.bin does not exist until the first copy
            // lands.
            if (!now.empty() && now != a && now != b) ++bad;
        }
    });
    std::vector<std::thread> copiers;
    for (const char* from : {"..\\data\\a.bin", "..\\data\\b.bin"})
        copiers.emplace_back([&, from] {
            for (int i = 0; i < 40; ++i) copies += CopyFileA(from, "..\\data\\t.bin", FALSE) ? 1 : 0;
        });
    for (auto& c : copiers) c.join();
    // stop is set after both copiers have joined, so the reader runs alongside the whole series of
    // copies.
    stop = true;
    reader.join();
    // Two threads with 40 rounds make 80 copies; none may fail because the other thread was
    // replacing the target at that moment.
    EXPECT_EQ(copies, 80);
    EXPECT_EQ(bad, 0);
    std::string last = ReadBytes(tree.Path("data/t.bin"));
    EXPECT_TRUE(last == a || last == b);
    // The listing counts "." and ".." as the first two entries, then a.bin, b.bin and t.bin.
    EXPECT_EQ(FindFiles("..\\data\\*").size(), 2u + 3u);  // no temporary left behind
}

TEST(FileWrites, ReplacementKeepsRightsRefusesReadOnlyAndFollowsLinks)
{
    TempTree tree;
    const std::string path = tree.Path("data/f.bin");
    WriteBytes(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileBytesA("..\\data\\f.bin", "new", 3));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions, so a
    // replacement that gained one of those would fail here too.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), "new");

    ::chmod(path.c_str(), 0440);
    // On POSIX a rename over a file asks for rights on its folder, not on the file, so a read-only
    // target has to be refused on purpose.
    EXPECT_FALSE(ReplaceFileBytesA("..\\data\\f.bin", "newer", 5));
    EXPECT_FALSE(CopyFileA("..\\data\\f.bin", "..\\data\\f.bin", FALSE));
    EXPECT_EQ(ReadBytes(path), "new");
    ::chmod(path.c_str(), 0640);

    // The chain is ll.bin to l.bin to f.bin. Both link texts are relative and are resolved from
    // the folder that holds the link, not from the working folder.
    ASSERT_EQ(::symlink("f.bin", tree.Path("data/l.bin").c_str()), 0);
    ASSERT_EQ(::symlink("l.bin", tree.Path("data/ll.bin").c_str()), 0);
    ASSERT_TRUE(ReplaceFileBytesA("..\\data\\ll.bin", "linked", 6));
    // lstat looks at the link itself, where stat would report f.bin. It proves that the write went
    // through the chain and did not put a plain file in the link's place.
    ASSERT_EQ(::lstat(tree.Path("data/ll.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(path), "linked");
    EXPECT_FALSE(ReplaceFileBytesA("..\\data", "x", 1));  // a folder is no file
}

// Private files are the owner's alone and never reached through a link;
// a private folder is made owner-only and refused when something else
// stands in its place.
TEST(FileWrites, PrivateFilesAndFoldersAreTheOwnersAndRefuseLinks)
{
    TempTree tree;
    struct stat st;
    ASSERT_TRUE(CreatePrivateDirectoryA("..\\data\\Private"));
    ASSERT_EQ(::lstat(tree.Path("data/Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(tree.Path("data/Private").c_str(), 0755);
    // An existing folder counts as success, and the trailing separator is accepted. The mode was
    // loosened to 0755 just before, so the check for 0700 shows that it is set again and not
    // merely at creation.
    ASSERT_TRUE(CreatePrivateDirectoryA("..\\data\\Private\\"));  // made owner-only again
    ASSERT_EQ(::lstat(tree.Path("data/Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    int file = CreatePrivateFileA("..\\data\\Private\\a.tmp", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &done));
    ASSERT_TRUE(CloseHandle(file));
    ASSERT_EQ(::lstat(tree.Path("data/Private/a.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // CREATE_NEW fails on a name that exists, even for the file this test has just made itself.
    EXPECT_EQ(CreatePrivateFileA("..\\data\\Private\\a.tmp", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);

    // A link planted in a private file's place is not followed, for reading
    // or writing; the file it points at is left as it was.
    WriteBytes(tree.Path("data/victim.txt"), "keep");
    ASSERT_EQ(::symlink(tree.Path("data/victim.txt").c_str(), tree.Path("data/Private/l.tmp").c_str()), 0);
    // CREATE_ALWAYS empties an existing file, so a link followed by mistake would show as lost
    // text in victim.txt.
    EXPECT_EQ(CreatePrivateFileA("..\\data\\Private\\l.tmp", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreatePrivateFileA("..\\data\\Private\\l.tmp", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadBytes(tree.Path("data/victim.txt")), "keep");
    // The ordinary open follows it, as files do.
    file = CreateFileA("..\\data\\Private\\l.tmp", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    // A link or a file where the folder should be is refused.
    ASSERT_EQ(::symlink(tree.Path("data").c_str(), tree.Path("data/Linked").c_str()), 0);
    // The link points at a real folder, so a check that followed links would accept it.
    EXPECT_FALSE(CreatePrivateDirectoryA("..\\data\\Linked"));
    EXPECT_FALSE(CreatePrivateDirectoryA("..\\data\\victim.txt"));
}

TEST(FileWrites, LeftoversOfKilledWritersGoWithTheNextWrite)
{
    TempTree tree;
    pid_t dead = ::fork();
    // The child leaves through _exit so that it does not run the test program's exit handlers or
    // flush its buffers a second time. The parent then reaps it: an unreaped child would still
    // hold its process id and look alive.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    // A temporary name is the target's name, ".~", the writer's process id, "-", 16 hex digits and
    // ".tmp". The id tells a later write whether the writer is still running.
    const std::string deadTemp = "f.bin.~" + std::to_string(dead) + "-0123456789abcdef.tmp";
    const std::string liveTemp = "f.bin.~1-0123456789abcdef.tmp";  // pid 1 runs: its writer may still
    for (const std::string& n : {deadTemp, liveTemp, std::string("g.bin.~") + std::to_string(dead) + "-0123456789abcdef.tmp"})
        WriteBytes(tree.Path("data/" + n), "partial");
    // A hundred more leftovers make the cleanup deal with a long list. Thirteen zeros and a number
    // from 100 to 199 give the 16 digits the name needs, as in 0000000000000100.
    for (int i = 0; i < 100; ++i)
        WriteBytes(tree.Path("data/f.bin.~" + std::to_string(dead) + "-" + std::string(13, '0') +
                             std::to_string(100 + i) + ".tmp"),
                   "partial");
    ASSERT_TRUE(ReplaceFileBytesA("..\\data\\f.bin", "whole", 5));
    EXPECT_EQ(ReadBytes(tree.Path("data/f.bin")), "whole");
    EXPECT_FALSE(Exists(tree.Path("data/" + deadTemp)));
    EXPECT_TRUE(Exists(tree.Path("data/" + liveTemp)));
    EXPECT_FALSE(Exists(tree.Path("data/g.bin.~" + std::to_string(dead) + "-0123456789abcdef.tmp")));  // dead as well
    // Of the 102 leftovers of f.bin, the one with the running writer remains.
    EXPECT_EQ(FindFiles("..\\data\\f.bin.~*").size(), 1u);
    EXPECT_TRUE(IsReplaceLeftover(deadTemp, "f.bin"));
    // The names refused here each break one rule: too few hex digits, no process id, no temporary
    // part, another target's name, and a last digit "g" that is not hex.
    EXPECT_FALSE(IsReplaceLeftover("f.bin.~12-0123.tmp", "f.bin"));
    EXPECT_FALSE(IsReplaceLeftover("f.bin.~-0123456789abcdef.tmp", "f.bin"));
    EXPECT_FALSE(IsReplaceLeftover("f.bin", "f.bin"));
    EXPECT_FALSE(IsReplaceLeftover(deadTemp, "f.bi"));
    EXPECT_FALSE(IsReplaceLeftover("f.bin.~12-0123456789abcdeg.tmp", "f.bin"));
}

TEST(FileWrites, FoldersWithASeparatorByteInsideACharacterAreListed)
{
    TempTree tree;
    // "嘰" ends in the byte of '\'; "匽" in that of ']'.
    ASSERT_TRUE(CreateDirectoryA("..\\data\\嘰"));
    ASSERT_TRUE(CreateDirectoryA("..\\data\\嘰\\匽嘰"));
    int h = CreateFileA("..\\data\\嘰\\匽嘰\\x嘰.dat", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_GT(h, 0);
    CloseHandle(h);
    // The pattern has .DAT where the file has .dat, so a match also shows that letter case is
    // ignored. The wildcard has to stop before a whole character and not at the byte inside it.
    auto found = FindFiles("..\\data\\嘰\\匽嘰\\*嘰.DAT");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "x嘰.dat");
    found = FindFiles("..\\DATA\\嘰\\*");
    // The three entries are ".", ".." and the one subfolder.
    ASSERT_EQ(found.size(), 3u);
    // A doubled separator counts as one.
    EXPECT_EQ(FindFiles("..\\data\\嘰\\\\*").size(), 3u);
}
