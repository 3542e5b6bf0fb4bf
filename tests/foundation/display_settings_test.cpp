// Display settings over a real program tree: the theme's colours and fonts,
// the period cycle, the bar limit and the detail lists, read from the
// installation's files and the user's copies.
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/hotkeys.h"
#include "foundation/mem_heap.h"
#include "foundation/user_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {
class DisplaySettings : public ::testing::Test {
protected:
    void SetUp() override { SetUserFolder("..\\user"); }
    void TearDown() override
    {
        FreeBarScratchBuffer();
        SetHeapRefusal(nullptr);
        SetUserFolder(saved.c_str());
    }
    void Defaults(const char* file, std::string_view text) { WriteBytes(tree.Path(std::string("cfg/") + file), text); }
    void User(const char* file, std::string_view text) { WriteBytes(tree.Path(std::string("user/") + file), text); }
    std::string UserFile(const char* file) { return ReadBytes(tree.Path(std::string("user/") + file)); }

    static std::vector<int> Codes(const CycleOrderTable& t) { return {t.code, t.code + CYCLE_PERIOD_COUNT}; }
    static std::vector<int> Visible(const CycleOrderTable& t) { return {t.visible, t.visible + CYCLE_PERIOD_COUNT}; }

    std::string saved = UserFolder;
    TempTree tree;
};

const char* const kDefaultCycle = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";
}  // namespace

TEST_F(DisplaySettings, CycleOrderTexts)
{
    struct Case {
        const char* text;
        std::vector<int> codes;
        std::vector<int> visible;
    } cases[] = {
        // The installation's cycle: tick, any-minutes and any-days hidden.
        {kDefaultCycle, {0, 1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}},
        // The second D is dropped; the missing periods follow hidden in code order.
        {"1D,1D,1W", {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Q is no token; what follows never lines up with one.
        {"1Q,1D", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, std::vector<int>(15, 0)},
        // "1" is a token only before a comma or the end: 15 and 120 are their own.
        {"115,1120,11", {5, 13, 1, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A flag with nothing after it ends the text.
        {"1D,1", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, std::vector<int>(15, 0)},
    };
    for (const Case& c : cases) {
        CycleOrderTable t;
        std::memset(&t, 0xEE, sizeof t);
        ParseCycleOrder(c.text, t);
        EXPECT_EQ(Codes(t), c.codes) << c.text;
        EXPECT_EQ(Visible(t), c.visible) << c.text;
    }
}

TEST_F(DisplaySettings, CycleOrderLoadsAndSavesThroughTheStore)
{
    LoadCycleOrder();  // no files at all: the built-in default
    EXPECT_EQ(Codes(CycleOrder), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}));

    Defaults("Setting.ini", std::string("[Parameter]\r\nCycleOrder=") + kDefaultCycle + "\r\n");
    User("Setting.ini", "[Parameter]\r\nCycleOrder=1W,0D\r\n");
    LoadCycleOrder();
    EXPECT_EQ(CycleOrder.code[0], 9);
    EXPECT_EQ(CycleOrder.code[1], 8);
    EXPECT_FALSE(CycleOrder.visible[1]);

    // Saving the installation's order does not keep it in the user's copy.
    ParseCycleOrder(kDefaultCycle, CycleOrder);
    SaveCycleOrder();
    EXPECT_EQ(UserFile("Setting.ini").find("CycleOrder"), std::string::npos) << UserFile("Setting.ini");

    std::swap(CycleOrder.code[0], CycleOrder.code[1]);
    std::swap(CycleOrder.visible[0], CycleOrder.visible[1]);
    CycleOrder.code[14] = 200;  // not a period: skipped
    SaveCycleOrder();
    EXPECT_EQ(UserFile("Setting.ini"),
              "[Parameter]\r\nCycleOrder=11,0T,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S\r\n");
    LoadCycleOrder();
    EXPECT_EQ(Codes(CycleOrder), (std::vector<int>{1, 0, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}));
}

TEST_F(DisplaySettings, ThemeFontsAndColours)
{
    Defaults("clrfont.ini",
             "[Color2]\r\nCOLOR01=16777215\r\nCOLOR21=255\r\nCOLOR68=65280\r\n"
             "[Font2]\r\nFONT01=1,16,Courier New\r\nFONT02=14,-9,Tahoma\r\nFONT03=garbage\r\n"
             "FONT04=3,20\r\nFONT05=0,12,ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
    std::memset(ThemeFonts, 0, sizeof ThemeFonts);
    ThemeFonts[2] = ThemeFont{2, "Keep", 33};
    ThemeFonts[3] = ThemeFont{0, "Kept", 10};
    LoadThemeColors(2);
    LoadThemeFonts(2);

    EXPECT_EQ(ThemeColors[0], 16777215);
    EXPECT_EQ(ThemeColors[COLOR_PRICE_UP], 255);
    EXPECT_EQ(ThemeColors[67], 65280);
    EXPECT_EQ(ThemeColors[1], 0);

    // The face name ends at the blank.
    EXPECT_STREQ(ThemeFonts[0].faceName, "Courier");
    EXPECT_EQ(ThemeFonts[0].size, 16);
    EXPECT_EQ(ThemeFonts[0].Weight(), 700);
    EXPECT_FALSE(ThemeFonts[0].Italic());
    EXPECT_EQ(ThemeFonts[1].style, 14);
    EXPECT_TRUE(ThemeFonts[1].Italic() && ThemeFonts[1].Underline() && ThemeFonts[1].StrikeOut());
    EXPECT_EQ(ThemeFonts[1].Weight(), 400);
    // A text that does not follow the pattern leaves what it does not give.
    EXPECT_EQ(ThemeFonts[2].style, 2);
    EXPECT_STREQ(ThemeFonts[2].faceName, "Keep");
    EXPECT_EQ(ThemeFonts[2].size, 33);
    EXPECT_EQ(ThemeFonts[3].style, 3);
    EXPECT_EQ(ThemeFonts[3].size, 20);
    EXPECT_STREQ(ThemeFonts[3].faceName, "Kept");
    EXPECT_STREQ(ThemeFonts[4].faceName, "ABCDEFGHIJKLMN");  // cut to 14
    // A missing key: the default font.
    EXPECT_STREQ(ThemeFonts[5].faceName, "宋体");
    EXPECT_EQ(ThemeFonts[5].size, 12);
    EXPECT_EQ(ThemeFonts[5].style, 0);
}

TEST_F(DisplaySettings, PriceColourAgainstReference)
{
    EXPECT_EQ(PriceColorIndex(INT32_MIN, 100), COLOR_PRICE_EQUAL);
    EXPECT_EQ(PriceColorIndex(105, 100), COLOR_PRICE_UP);
    EXPECT_EQ(PriceColorIndex(95, 100), COLOR_PRICE_DOWN);
    EXPECT_EQ(PriceColorIndex(100, 100), COLOR_PRICE_EQUAL);
    EXPECT_EQ(PriceColorIndex(0, 100), COLOR_PRICE_EQUAL);
    EXPECT_EQ(PriceColorIndex(5, INT32_MIN), COLOR_PRICE_UP);  // no reference: against 0
    EXPECT_EQ(PriceColorIndex(-5, 0), COLOR_PRICE_DOWN);
}

TEST_F(DisplaySettings, BarLimitIsClampedAndSizesTheScratchBuffer)
{
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {{nullptr, 15000}, {"20000", 20000}, {"0", 100}, {"-5", 100}, {"99", 100}, {"99999999", 1000000}};
    for (const Case& c : cases) {
        Defaults("Setting.ini", c.value ? std::string("[Parameter]\r\nMaxDataRecords=") + c.value + "\r\n" : "");
        LoadMaxDataRecords();
        EXPECT_EQ(MaxDataRecords, c.expected) << (c.value ? c.value : "(missing)");
    }

    Defaults("Setting.ini", "[Parameter]\r\nMaxDataRecords=200\r\n");
    LoadMaxDataRecords();
    SetHeapRefusal([](int32_t) { return true; });
    EXPECT_EQ(GetBarScratchBuffer(), nullptr);
    SetHeapRefusal(nullptr);
    void* buffer = GetBarScratchBuffer();  // tried again after a failure
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(MemSize(buffer), 200 * 48 + 100);
    EXPECT_EQ(GetBarScratchBuffer(), buffer);

    // A larger limit never leaves a buffer too small for it.
    Defaults("Setting.ini", "[Parameter]\r\nMaxDataRecords=5000\r\n");
    LoadMaxDataRecords();
    EXPECT_EQ(MemSize(GetBarScratchBuffer()), 5000 * 48 + 100);
}

TEST_F(DisplaySettings, LastThemeLoadsEverything)
{
    Defaults("Setting.ini", "[Parameter]\r\nLastTheme=3\r\nMaxDataRecords=777\r\n");
    Defaults("clrfont.ini", "[Color3]\r\nCOLOR02=42\r\n[Font3]\r\nFONT17=8,9,Arial\r\n");
    User("HotKey.ini", "[HotKey]\r\nh42=F9\r\n");
    LoadLastTheme();
    EXPECT_EQ(LastTheme, 3);
    EXPECT_EQ(MaxDataRecords, 777);
    EXPECT_EQ(ThemeColors[1], 42);
    EXPECT_STREQ(ThemeFonts[16].faceName, "Arial");
    EXPECT_EQ(CycleOrder.code[0], 0);
    EXPECT_EQ(HotKeyTable[41].bits, HK_F1 << 8);  // h42 = F9, from the user's file
}

TEST_F(DisplaySettings, DetailLists)
{
    uint8_t items[DETAIL_ITEM_ROOM];
    LoadDetailItems(0, items, false);  // no files: the built-in list
    const uint8_t defaults[] = {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 37, 38, 11, 12, 13, 14};
    EXPECT_EQ(std::vector<uint8_t>(items, items + sizeof defaults), std::vector<uint8_t>(defaults, defaults + sizeof defaults));
    EXPECT_EQ(items[sizeof defaults], 0);

    std::string many = "[UI]\r\nDetailItem38=";
    for (int i = 1; i <= 200; ++i) many += std::to_string(i % 250) + ",";
    Defaults("defui.ini", many + "\r\nDetailItem31=5,,7\r\nDetailItem32=3,4\r\n");
    User("defui.ini", "[UI]\r\nDetailItem31=9,8\r\n");
    LoadDetailItems(1, items, false);
    EXPECT_EQ(items[0], 9);
    EXPECT_EQ(items[1], 8);
    EXPECT_EQ(items[2], 0);
    LoadDetailItems(1, items, true);  // the installation's list: empty pieces skipped
    EXPECT_EQ(items[0], 5);
    EXPECT_EQ(items[1], 7);
    EXPECT_EQ(std::vector<uint8_t>(items + 2, items + DETAIL_ITEM_ROOM), std::vector<uint8_t>(DETAIL_ITEM_ROOM - 2, 0));
    LoadDetailItems(8, items, false);  // only the first 128 numbers
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[127], 128);

    const uint8_t mine[] = {1, 2, 43, 0, 99};
    SaveDetailItems(4, mine);
    const uint8_t same[] = {3, 4, 0};
    SaveDetailItems(2, same);  // equals the installation's text: not kept
    std::string user = UserFile("defui.ini");
    EXPECT_NE(user.find("DetailItem34=1,2,43\r\n"), std::string::npos) << user;
    EXPECT_EQ(user.find("DetailItem32"), std::string::npos) << user;
}
