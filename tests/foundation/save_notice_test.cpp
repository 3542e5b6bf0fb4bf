// Saving a user file: replaced whole, and a failure told to the user once
// per action with the file's full path, the old file kept.
#include "foundation/save_notice.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

class SaveNotice : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxAnswerer([this](const MessageBoxCall& box) {
            boxes.push_back(box.caption + "|" + box.text);  // GBK, as the literals below
            return IDOK;
        });
    }
    void TearDown() override { FailOnMessageBox(); }
    std::string Shown(const std::string& relative) const
    {
        return "错误|保存文件失败：" + std::filesystem::canonical(tree.Root()).string() + "/" + relative;
    }

    TempTree tree;
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(SaveNotice, AFileIsReplacedWholeAndAFailureKeepsTheOldOneAndTellsTheUser)
{
    ASSERT_TRUE(SaveUserFile("..\\user\\a.dat", "old", 3));
    ASSERT_TRUE(SaveUserFile("..\\user\\a.dat", "newer", 5));
    EXPECT_EQ(ReadBytes(tree.Path("user/a.dat")), "newer");
    EXPECT_TRUE(boxes.empty());
    // A folder stands where the file would go: nothing can replace it.
    EXPECT_FALSE(SaveUserFile("..\\data", "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(tree.Path("data")));
    EXPECT_EQ(boxes, std::vector<std::string>{Shown("data")});
}

TEST_F(SaveNotice, OneActionTellsItsFirstFailureOnlyAndTheNextActionTellsAgain)
{
    {
        SaveAction action;
        {
            SaveAction inner;  // a save within the action is part of it
            EXPECT_FALSE(SaveUserFile("..\\data", "x", 1));
        }
        TellSaveFailed("..\\cfg");
        EXPECT_TRUE(SaveUserFile("..\\user\\b.dat", "b", 1));
    }
    EXPECT_EQ(boxes, std::vector<std::string>{Shown("data")});
    {
        SaveAction action;
        TellSaveFailed("..\\cfg");
    }
    // Outside an action every failure is told.
    TellSaveFailed("..\\user\\b.dat");
    EXPECT_EQ(boxes, (std::vector<std::string>{Shown("data"), Shown("cfg"), Shown("user/b.dat")}));
}

TEST_F(SaveNotice, AFileSetAsideTakesTheFirstFreeNameBesideIt)
{
    WriteBytes(tree.Path("user/c.dat"), "one");
    EXPECT_TRUE(SetFileAside("..\\user\\c.dat"));
    WriteBytes(tree.Path("user/c.dat"), "two");
    EXPECT_TRUE(SetFileAside("..\\user\\c.dat"));
    EXPECT_FALSE(SetFileAside("..\\user\\c.dat")) << "nothing left to set aside";
    EXPECT_EQ(ReadBytes(tree.Path("user/c.dat.bad")), "one");
    EXPECT_EQ(ReadBytes(tree.Path("user/c.dat.bad2")), "two");
}
