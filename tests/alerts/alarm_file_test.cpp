// "ALARM.SET" as the alert engine reads and writes it: the magic, the
// switches word and 312-byte records ("VMAS03": 52) naming the instrument
// by market and instrument code; written through a temporary file, so a
// write that fails keeps the old file.
#include "alert_fixture.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

using namespace alert_test;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::atomic<bool> failRename{false};

}  // namespace

// The file system's rename, made to fail on request.
extern "C" int rename(const char* from, const char* to)
{
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    if (failRename) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

namespace {

constexpr uint32_t kUnset = 0xFFFFFFFFu;

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// One record made by hand; the limits as their bit patterns.
std::string Record(const std::string& market, const std::string& code, const std::vector<uint32_t>& limits,
                   const std::string& wav = "")
{
    std::string r(312, '\0');
    r.replace(0, market.size(), market);
    r.replace(9, code.size(), code);
    for (size_t i = 0; i < 5; ++i) r.replace(32 + 4 * i, 4, U32(limits[i]));
    r.replace(52, wav.size(), wav);
    return r;
}

uint32_t Bits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

class AlarmFile : public AlertTree {};

}  // namespace

TEST_F(AlarmFile, AnOlderFileLoadsWithoutSoundsAndIsWrittenAsTheNewerByteForByte)
{
    WriteBytes(tree.Path("bin/a.wav"), Wave(8000));
    const std::string one = Record("SHFE", "cu2101", {Bits(61230.5f), kUnset, kUnset, Bits(300), kUnset}, "a.wav");
    const std::string two = Record("SHFE", "600000", {kUnset, Bits(9.87f), Bits(5), kUnset, Bits(1e6f)});
    // The older file: 52-byte records, switches sound off, pop-up on.
    WriteBytes(UserFile(), "VMAS03" + U32(2) + one.substr(0, 52) + two.substr(0, 52));
    {
        TAlarm engine;
        ASSERT_EQ(engine.alerts.size(), 2u);
        EXPECT_EQ(engine.soundOn, 0);
        EXPECT_EQ(engine.popupOn, 1);
        const AlarmData& a = engine.alerts[0];
        EXPECT_EQ(a.stock, cu);
        EXPECT_EQ(a.up, 61230.5f);
        EXPECT_TRUE(std::isnan(a.low) && std::isnan(a.curVol) && std::isnan(a.amount));
        EXPECT_EQ(a.vol, 300.0f);
        EXPECT_EQ(a.wav[0], 0) << "the older records have no sound";
        EXPECT_EQ(a.flags, 0u);
        EXPECT_EQ(engine.alerts[1].stock, bank);
    }
    // Written at the engine's end in the newer form, sound paths empty.
    EXPECT_EQ(ReadBytes(UserFile()), "VMAS04" + U32(2) + Record("SHFE", "cu2101", {Bits(61230.5f), kUnset, kUnset, Bits(300), kUnset}) + two);

    // The newer file with its sound path is read and written back as it was.
    const std::string newer = "VMAS04" + U32(3) + one + two;
    WriteBytes(UserFile(), newer);
    {
        TAlarm engine;
        ASSERT_EQ(engine.alerts.size(), 2u);
        EXPECT_STREQ(engine.alerts[0].wav, "a.wav");
        EXPECT_EQ(engine.soundOn, 1);
    }
    EXPECT_EQ(ReadBytes(UserFile()), newer);
}

TEST_F(AlarmFile, OnlyTheFirstHundredRecordsAreReadAndUnknownInstrumentsAreDropped)
{
    std::string file = "VMAS04" + U32(3);
    for (int i = 0; i < 150; ++i) {
        // Every third record names an instrument the market does not hold,
        // every fifth a market that does not exist.
        const char* code = i % 3 == 2 ? "zz9999" : i % 2 ? "600000" : "CU2101";
        file += Record(i % 5 == 4 ? "DCE" : "shfe", code, {Bits(float(i)), kUnset, kUnset, kUnset, kUnset});
    }
    WriteBytes(UserFile(), file);
    TAlarm engine;
    std::vector<float> expected;
    for (int i = 0; i < 100; ++i)
        if (i % 3 != 2 && i % 5 != 4) expected.push_back(float(i));
    std::vector<float> got;
    for (const AlarmData& a : engine.alerts) got.push_back(a.up);
    EXPECT_EQ(got, expected) << "codes compare without regard to case";
}

TEST_F(AlarmFile, OtherMagicsShortFilesAndMissingSoundsLoadWhatTheyHold)
{
    struct Case {
        const char* what;
        std::string bytes;
        size_t alerts;
        uint8_t sound, popup;
    } cases[] = {
        {"another magic", "VMAS05" + U32(0) + Record("SHFE", "cu2101", {1, 1, 1, 1, 1}), 0, 1, 1},
        {"no whole record, switches off", "VMAS04" + U32(0) + std::string(311, '\0'), 0, 1, 1},
        {"head only", "VMAS04" + U32(0), 0, 1, 1},
        {"shorter than the head", "VMAS", 0, 1, 1},
        {"one record and a part", "VMAS04" + U32(0) + Record("SHFE", "cu2101", {1, 1, 1, 1, 1}) + "xx", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(UserFile(), c.bytes);
        TAlarm engine;
        EXPECT_EQ(engine.alerts.size(), c.alerts);
        EXPECT_EQ(engine.soundOn, c.sound);
        EXPECT_EQ(engine.popupOn, c.popup);
        engine.alerts.clear();
        engine.soundOn = engine.popupOn = 1;
    }

    // A sound file that is not there: the path is dropped.
    WriteBytes(tree.Path("bin/here.wav"), Wave(8000));
    WriteBytes(UserFile(), "VMAS04" + U32(3) + Record("SHFE", "cu2101", {1, 1, 1, 1, 1}, "gone.wav") +
                               Record("SHFE", "cu2101", {1, 1, 1, 1, 1}, "here.wav"));
    TAlarm engine;
    ASSERT_EQ(engine.alerts.size(), 2u);
    EXPECT_EQ(engine.alerts[0].wav[0], 0);
    EXPECT_STREQ(engine.alerts[1].wav, "here.wav");
}

TEST_F(AlarmFile, TextsWithoutTheirEndStopAtTheirFieldsEnd)
{
    // Codes and a sound path that fill their fields to the last byte: each
    // is read to its field's end, never into the next field.
    std::string r = Record("SHFE", "cu2101", {1, kUnset, kUnset, kUnset, kUnset});
    r.replace(0, 9, "SHFEXXXXX");  // no terminator: names no market
    std::string s = Record("SHFE", "cu2101", {2, kUnset, kUnset, kUnset, kUnset});
    s.replace(52, 260, std::string(260, 'w'));
    WriteBytes(UserFile(), "VMAS04" + U32(3) + r + s);
    TAlarm engine;
    ASSERT_EQ(engine.alerts.size(), 1u);
    EXPECT_EQ(Bits(engine.alerts[0].up), 2u);
    EXPECT_EQ(engine.alerts[0].wav[0], 0) << "no such file";
    EXPECT_EQ(strnlen(engine.alerts[0].wav, sizeof engine.alerts[0].wav), 0u);
}

TEST_F(AlarmFile, AWriteThatCannotReplaceTheFileKeepsTheOldOne)
{
    const std::string old = "VMAS04" + U32(3) + Record("SHFE", "cu2101", {Bits(5), kUnset, kUnset, kUnset, kUnset});
    WriteBytes(UserFile(), old);
    TAlarm engine;
    ASSERT_EQ(engine.alerts.size(), 1u);
    engine.alerts.clear();
    failRename = true;
    const bool saved = engine.SaveFile();
    failRename = false;
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(UserFile()), old);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("保存文件失败：", 0), 0u);
    // Nothing half-written is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree.Path("user"))) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(engine.SaveFile());
    EXPECT_EQ(ReadBytes(UserFile()), "VMAS04" + U32(3));
}
