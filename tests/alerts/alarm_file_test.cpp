// The user's alerts file as the alert engine reads it: whole records whose
// trigger bits and sound path hold their ranges are taken (at most 100);
// any other file is refused whole and set aside beside itself, never read
// in part and never written over.
#include "alerts/alarm.h"
#include "foundation/user_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

std::string Record(uint32_t flags, const std::string& wav, float up = 10.5f)
{
    std::string r(sizeof(AlarmData), '\0');
    const uint8_t stock[4] = {0, 255, 7, 0};
    std::memcpy(&r[offsetof(AlarmData, stock)], stock, 4);
    std::memcpy(&r[offsetof(AlarmData, flags)], &flags, 4);
    std::memcpy(&r[offsetof(AlarmData, up)], &up, 4);
    std::memcpy(&r[offsetof(AlarmData, wav)], wav.data(), std::min(wav.size(), sizeof AlarmData::wav));
    return r;
}

class AlarmFile : public ::testing::Test {
protected:
    void SetUp() override { SetUserFolder("..\\user"); }
    void TearDown() override { SetUserFolder(saved.c_str()); }
    std::string File() const { return tree.Path("user/alarm.dat"); }

    TempTree tree;
    std::string saved = UserFolder;
};

}  // namespace

TEST_F(AlarmFile, RecordsInTheirRangesAreTakenUpToOneHundred)
{
    std::string file;
    for (int i = 0; i < 150; ++i) file += Record(i % 2 ? 0x01 | 0x40 : 0, "a.wav", float(i));
    WriteBytes(File(), file);
    TAlarm engine;
    ASSERT_EQ(engine.alerts.size(), 100u);
    EXPECT_EQ(engine.alerts[99].up, 99.0f);
    EXPECT_EQ(engine.alerts[1].flags, 0x41u);
    EXPECT_STREQ(engine.alerts[0].wav, "a.wav");
    EXPECT_FALSE(Exists(File() + ".bad"));
}

TEST_F(AlarmFile, AFileOutsideTheRangesIsSetAsideAndTheListKept)
{
    const std::string good = Record(0, "a.wav");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an unknown trigger bit", good + Record(0x80, "")},
        {"a sound path without its end", good + Record(0, std::string(260, 'w'))},
        {"a part of a record", good + good.substr(0, 100)},
        {"bytes that are no alerts", std::string(2 * sizeof(AlarmData), '\xA5')},
    };
    TAlarm engine;  // no file yet
    engine.alerts.push_back(AlarmData{});
    engine.alerts[0].up = 3.0f;
    int set = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File(), c.bytes);
        EXPECT_FALSE(engine.LoadFile());
        ASSERT_EQ(engine.alerts.size(), 1u) << "the alerts held stay";
        EXPECT_EQ(engine.alerts[0].up, 3.0f);
        EXPECT_FALSE(Exists(File()));
        // Every refused file is kept, each under its own name.
        const std::string aside = File() + ".bad" + (set++ ? std::to_string(set) : std::string());
        EXPECT_EQ(ReadBytes(aside), c.bytes);
    }
    // The next save makes a good file; the refused ones stay as they were.
    EXPECT_TRUE(engine.SaveFile());
    EXPECT_EQ(ReadBytes(File()).size(), sizeof(AlarmData));
    EXPECT_EQ(ReadBytes(File() + ".bad2"), cases[1].bytes);
}
