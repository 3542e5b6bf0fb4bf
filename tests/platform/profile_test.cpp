// INI profile functions: Windows reading rules, cut values and lists, and
// writes that keep every other byte of the file.
#include "platform/files/profile.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace testing_support;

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
