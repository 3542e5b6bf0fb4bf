// Hot keys: the text form, the user's "HotKey.ini", and matching key presses
// with the modifier and Num Lock state the key-state query reports.
#include "foundation/hotkey_text.h"
#include "foundation/hotkeys.h"
#include "foundation/user_folder.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace testing_support;

namespace {
// Gives each test its own user folder with no modifier held, and puts the global folder and key
// states back afterwards. TearDown runs after a failed assertion too, so one test's keys do not
// reach the next.
class HotKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserFolder("..\\user");
        Hold({});
    }
    void TearDown() override
    {
        Hold({});
        NumLock(true);
        SetUserFolder(saved.c_str());
    }
    static void Hold(std::initializer_list<int> keys)
    {
        // Releases the three modifiers first, so each call sets the whole state and does not add
        // to the one before. Hold({}) therefore means none held.
        for (int vk : {VK_CONTROL, VK_SHIFT, VK_MENU}) wintest::SetKeyState(vk, false, false);
        for (int vk : keys) wintest::SetKeyState(vk, true, false);
    }
    // Num Lock is told by the toggle state, the last argument, and not by the key being down.
    static void NumLock(bool on) { wintest::SetKeyState(VK_NUMLOCK, false, on); }
    // Writes where SetUp has pointed the user folder. It has to come before LoadHotKeys, which
    // reads the file.
    void UserHotKeys(std::string_view text) { WriteBytes(tree.Path("user/HotKey.ini"), text); }

    std::string saved = UserFolder;
    TempTree tree;
};

struct Parsed {
    uint32_t bits;
    std::string letters;
    std::string written;
};

Parsed ParseAndFormat(const char* text)
{
    HotKeyItem item{};
    // Row, id and name get known values, so the checks after parsing show that the parser changes
    // the bits and letters and leaves the rest alone.
    item.row = 7;
    item.id = 9;
    std::strcpy(item.name, "name");
    // The parser rewrites its text in place, so it gets a writable copy, with the terminating zero
    // included by the + 1.
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    ParseHotKeyText(&item, buf.data());
    EXPECT_EQ(item.row, 7);
    EXPECT_EQ(item.id, 9);
    EXPECT_STREQ(item.name, "name");
    char out[HOTKEY_TEXT_SIZE];
    FormatHotKeyText(&item, out);
    return {item.bits, item.letters, out};
}
}  // namespace

TEST(HotKeyText, ReadAndWritten)
{
    // The function keys are consecutive bits, Fn being HK_F1 << (n - 1), so F12 is a shift by 11.
    const uint32_t F1 = HK_F1, F4 = HK_F1 << 3, F10 = HK_F1 << 9, F12 = HK_F1 << 11;
    struct Case {
        const char* text;
        uint32_t bits;
        const char* letters;
        const char* written;
    } cases[] = {
        {"0+ENTER", HK_ENTER, "0", "0+ENTER"},
        {"61+ENTER", HK_ENTER, "61", "61+ENTER"},
        {"CTRL+P", HK_CTRL, "P", "CTRL+P"},
        {"SHIFT+CTRL+S", HK_CTRL | HK_SHIFT, "S", "CTRL+SHIFT+S"},
        {"ctrl + p", HK_CTRL, "P", "CTRL+P"},  // upper-cased, blanks dropped
        {"ALT+F12", HK_ALT | F12, "", "ALT+F12"},
        {"CTRL+F4", HK_CTRL | F4, "", "CTRL+F4"},
        {"F1", F1, "", "F1"},
        {"F10", F10, "", "F10"},
        {"HOME", HK_HOME, "", "HOME"},
        {"/", 0, "/", "/"},
        {"*", 0, "*", "*"},
        {"-", 0, "-", "-"},
        {"AB", 0, "A", "A"},                       // one letter without Enter
        {"X+DELETE", HK_DELETE, "", "DELETE"},     // a named key clears the letters
        {"CTRL+A+ENTER", HK_CTRL, "A", "CTRL+A"},  // letters with a modifier lose Enter
        {"CTRL+ENTER", 0, "", ""},                 // no key at all: empty
        {"SHIFT+", 0, "", ""},
        {"+ENTER", 0, "", ""},  // nothing before it: no key
        {"\x81" "ACTRL+P", HK_CTRL, "P", "CTRL+P"},  // a character whose second byte is 'A' goes whole
        {"\xD6\xD0" "1+ENTER", HK_ENTER, "1", "1+ENTER"},
        {"SHIFT+HOMEX", HK_SHIFT | HK_HOME, "", "SHIFT+HOME"},
        {"中A", 0, "A", "A"},  // characters outside the set are dropped
        {"1234567890123456789+ENTER", HK_ENTER, "123456789012345", "123456789012345+ENTER"},
        {"PAGEDOWN", HK_PAGEDOWN, "", "PAGEDOWN"},
        {"BACKSPACE", HK_BACKSPACE, "", "BACKSPACE"},
        {"ALT+SPACE", HK_ALT | HK_SPACE, "", "ALT+SPACE"},
        {"", 0, "", ""},
    };
    // Modifiers are written in a fixed order, so "SHIFT+CTRL+S" comes back as "CTRL+SHIFT+S".
    // Letters are cut to 15 before Enter and to one without it.
    for (const Case& c : cases) {
        Parsed p = ParseAndFormat(c.text);
        EXPECT_EQ(p.bits, c.bits) << c.text;
        EXPECT_EQ(p.letters, c.letters) << c.text;
        EXPECT_EQ(p.written, c.written) << c.text;
        // What is written reads back to the same key.
        Parsed again = ParseAndFormat(p.written.c_str());
        EXPECT_EQ(again.bits, p.bits) << c.text;
        EXPECT_EQ(again.letters, p.letters) << c.text;
    }

    // An array and not a literal, since the call upper-cases it and closes up the blank.
    char text[] = "shift+ctrl+ s";
    HotKeyItem item{};
    ParseHotKeyText(&item, text);
    EXPECT_STREQ(text, "SHIFT+CTRL+S");  // filtered in place
    // The item still holds CTRL, SHIFT and "S" from the call before, so this shows that a null
    // text clears it.
    ParseHotKeyText(&item, nullptr);
    EXPECT_EQ(item.bits, 0u);
    EXPECT_STREQ(item.letters, "");
}

TEST(HotKeyText, EnterWithModifiersIsWrittenAlone)
{
    struct Case {
        uint32_t bits;
        const char* written;
    } cases[] = {
        {HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER, "CTRL+ALT+SHIFT+ENTER"},
        {HK_CTRL | HK_ALT | HK_ENTER, "CTRL+ALT+ENTER"},
        {HK_CTRL | HK_SHIFT | HK_ENTER, "CTRL+SHIFT+ENTER"},
        {HK_ALT | HK_SHIFT | HK_ENTER, "ALT+SHIFT+ENTER"},
        {HK_CTRL | HK_ENTER, "CTRL+ENTER"},
        {HK_ALT | HK_ENTER, "ALT+ENTER"},
        {HK_SHIFT | HK_ENTER, "SHIFT+ENTER"},
        {HK_ENTER, "ENTER"},
    };
    for (const Case& c : cases) {
        // The bits are set directly, because the parser turns "CTRL+ENTER" into an empty key and
        // would not produce this state. The letters stay empty.
        HotKeyItem item{};
        item.bits = c.bits;
        char out[HOTKEY_TEXT_SIZE];
        FormatHotKeyText(&item, out);
        EXPECT_STREQ(out, c.written);
    }
}

TEST_F(HotKeys, DefaultsAndTheirOrder)
{
    LoadHotKeys();
    // The entry for hN stands at index N - 1, so h42 is at 41. No user file exists in this test,
    // so these are the built-in values.
    EXPECT_EQ(HotKeyTable[41].id, 42);
    EXPECT_EQ(HotKeyTable[41].row, 42);
    EXPECT_EQ(HotKeyTable[41].bits, HK_F1 << 7);
    EXPECT_STREQ(HotKeyTable[41].name, "周期循环");
    EXPECT_EQ(HotKeyTable[74].bits, HK_CTRL | HK_SHIFT);  // h75 "SHIFT+CTRL+S"
    EXPECT_STREQ(HotKeyTable[74].letters, "S");
    EXPECT_EQ(HotKeyTable[0].bits, HK_ENTER);
    EXPECT_STREQ(HotKeyTable[0].letters, "0");
    EXPECT_EQ(HotKeyTable[48].bits, 0u);  // h49: no default, no name
    EXPECT_STREQ(HotKeyTable[48].name, "");
    EXPECT_STREQ(HotKeyTable[53].name, "沪国债综合排名");
    // h83, at index 82, is the last key; the entry behind it is spare and has id 0.
    EXPECT_EQ(HotKeyTable[83].id, 0);

    // The order is the entries sorted by row, each entry once.
    std::vector<int> byRow(HOTKEY_COUNT);
    // Starts from the indexes 0 to HOTKEY_COUNT - 1 and sorts them by row. std::sort does not keep
    // equal elements in order, so the comparison relies on no two rows being the same, which the
    // loop below confirms by finding row i at place i.
    std::iota(byRow.begin(), byRow.end(), 0);
    std::sort(byRow.begin(), byRow.end(), [](int a, int b) { return HotKeyTable[a].row < HotKeyTable[b].row; });
    EXPECT_EQ(std::vector<int>(HotKeyOrder, HotKeyOrder + HOTKEY_COUNT), byRow);
    for (int i = 0; i < HOTKEY_COUNT; ++i) EXPECT_EQ(HotKeyTable[HotKeyOrder[i]].row, i);
}

TEST_F(HotKeys, MatchingWithModifiers)
{
    LoadHotKeys();
    struct Case {
        int vk;
        std::initializer_list<int> held;
        int id;
    } cases[] = {
        {VK_F8, {}, 42},
        {VK_F8, {VK_SHIFT}, 74},
        {VK_F8, {VK_CONTROL}, 0},
        {'P', {VK_CONTROL}, 59},
        {'P', {}, 0},
        {'S', {VK_CONTROL}, 61},
        {'S', {VK_CONTROL, VK_SHIFT}, 75},
        {VK_F4, {VK_MENU}, 76},
        {VK_F4, {VK_CONTROL}, 60},
        {VK_F12, {VK_MENU}, 69},
        {VK_F11, {}, 83},
        {VK_HOME, {}, 78},
        {VK_END, {}, 80},
        {VK_DIVIDE, {}, 77},
        {VK_OEM_2, {}, 77},
        {VK_MULTIPLY, {}, 79},
        {VK_SUBTRACT, {}, 58},
        {VK_OEM_MINUS, {}, 58},
        {'6', {}, 0},  // "6+ENTER" is a typed code, never a key
        {'0', {}, 0},
        {VK_RETURN, {}, 0},
        {VK_ESCAPE, {}, 0},
        {0xFF, {}, 0},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        // 0 means no match. The modifiers must agree exactly: F8 alone is 42, with Shift 74, and
        // with Ctrl nothing. The keypad's divide key and the main keyboard's slash lead to the
        // same entry.
        EXPECT_EQ(MatchHotKey(c.vk), c.id) << "vk " << c.vk;
    }
}

TEST_F(HotKeys, KeypadFollowsNumLock)
{
    // Gives the same physical keys two meanings: h81 and h82 are reached by the keypad's arrow and
    // Insert, h3 and h9 by its digits.
    UserHotKeys("[HotKey]\r\nh81=UP\r\nh3=8\r\nh9=5\r\nh82=INSERT\r\n");
    LoadHotKeys();
    Hold({});
    NumLock(false);
    EXPECT_EQ(MatchHotKey(VK_NUMPAD8), 81);
    EXPECT_EQ(MatchHotKey(VK_NUMPAD0), 82);
    EXPECT_EQ(MatchHotKey(VK_NUMPAD7), 78);  // Home
    EXPECT_EQ(MatchHotKey(VK_NUMPAD5), 0);   // never a key without Num Lock
    NumLock(true);
    EXPECT_EQ(MatchHotKey(VK_NUMPAD8), 3);
    EXPECT_EQ(MatchHotKey(VK_NUMPAD5), 9);
    // With Num Lock on this is the digit 7 and no longer Home, and no entry has a plain 7.
    EXPECT_EQ(MatchHotKey(VK_NUMPAD7), 0);
}

TEST_F(HotKeys, UserFileSavesAndReloads)
{
    UserHotKeys("[HotKey]\r\nh42=f9\r\nh28=\r\n");
    LoadHotKeys();
    // F9, read from the lower-case "f9", in place of the default F8.
    EXPECT_EQ(HotKeyTable[41].bits, HK_F1 << 8);
    EXPECT_EQ(HotKeyTable[27].bits, 0u);  // emptied by the user

    char text[] = "alt+z";
    // Parses straight into the table's h3, as an edit by the user would; its id and name stay as
    // loaded.
    ParseHotKeyText(&HotKeyTable[2], text);
    SaveHotKeys();
    std::string file = ReadBytes(tree.Path("user/HotKey.ini"));
    // The emptied h28 is written as a line with no value, which keeps the default from coming back
    // at the next load.
    for (const char* line : {"h42=F9\r\n", "h28=\r\n", "h3=ALT+Z\r\n", "h1=0+ENTER\r\n", "h75=CTRL+SHIFT+S\r\n",
                             "h49=\r\n", "h83=F11\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    EXPECT_EQ(file.find("h84"), std::string::npos);

    // Takes all HOTKEY_ROOM entries, spare ones included. The memcmp after the reload also covers
    // the bytes behind each text's end, so loading has to leave those the same too.
    std::vector<HotKeyItem> before(HotKeyTable, HotKeyTable + HOTKEY_ROOM);
    LoadHotKeys();
    EXPECT_EQ(std::memcmp(before.data(), HotKeyTable, sizeof HotKeyTable), 0);
    Hold({VK_MENU});
    EXPECT_EQ(MatchHotKey('Z'), 3);
}
