// The program's own cursors, loaded by name from the files beside it.
#include "platform/system/library.h"
#include "platform/system/process.h"
#include "platform/windows/window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {
// The tests run in a temporary tree where the module file name is set to a path under bin, so
// program cursors are looked up in bin/cursors beside it. The fixture writes no file at that path;
// the name alone decides the folder.
class ProgramCursors : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tree.Path("bin/cursors"));
        hand = ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/bin/cursors/IDC_HAND.cur");
        // A .cur file opens with a 6-byte header and a 16-byte directory entry, 22 bytes together.
        // The tests read and patch bytes in that part, so a shorter file must stop the setup.
        ASSERT_GT(hand.size(), 22u);
        WriteBytes(tree.Path("bin/cursors/Pointer_1.cur"), hand);
        // Forty bytes keep the header and the first entry but cannot hold a whole 32 by 32 image.
        WriteBytes(tree.Path("bin/cursors/Broken.cur"), hand.substr(0, 40));
        std::string icon = hand;
        icon[2] = 1;  // an icon, not a cursor
        WriteBytes(tree.Path("bin/cursors/Icon.cur"), icon);
        program = tree.Path("bin/chenglan");
        // program is a member rather than a local, so the pointer passed here stays valid until
        // TearDown clears the override.
        SetModuleFileNameOverride(program.c_str());
    }
    void TearDown() override { SetModuleFileNameOverride(nullptr); }

    TempTree tree;
    std::string hand, program;
};
}  // namespace

TEST_F(ProgramCursors, LoadByNameOnceWithTheFilesHotSpot)
{
    HINSTANCE self = static_cast<HINSTANCE>(static_cast<void*>(GetModuleHandleA(nullptr)));
    ASSERT_NE(self, nullptr);
    HCURSOR c = LoadCursorA(self, "Pointer_1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(LoadCursorA(self, "Pointer_1"), c);  // one handle per name
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    // Bytes 10 to 13 are the first entry's hot spot, two little-endian words. The uint8_t casts
    // keep a byte of 0x80 or more from being sign-extended into the result.
    const DWORD hotX = uint8_t(hand[10]) | uint8_t(hand[11]) << 8, hotY = uint8_t(hand[12]) | uint8_t(hand[13]) << 8;
    EXPECT_EQ(info.xHotspot, hotX);
    EXPECT_EQ(info.yHotspot, hotY);
    // Shown, it is the cursor in use; the system cursors stay what they are.
    SetCursor(c);
    EXPECT_EQ(GetCursor(), c);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_CROSS), reinterpret_cast<HCURSOR>(uintptr_t(32515)));
    EXPECT_FALSE(GetIconInfo(LoadCursorA(nullptr, IDC_CROSS), &info));
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(ProgramCursors, NamesThatAreNoPlainNameAndBadFilesGiveNone)
{
    HINSTANCE self = static_cast<HINSTANCE>(static_cast<void*>(GetModuleHandleA(nullptr)));
    // This is a good cursor file one folder up, so "../outside" has to fail because of its name
    // and not because nothing is there.
    WriteBytes(tree.Path("bin/outside.cur"), hand);
    for (const char* name : {"../outside", "cursors/../../outside", "Missing", "Broken", "Icon", "", "a b"})
        EXPECT_EQ(LoadCursorA(self, name), nullptr) << name;
    EXPECT_EQ(LoadCursorA(self, MAKEINTRESOURCEA(32515)), nullptr);  // numbers name no program cursor
}
