// The desktop opener, companion programs and sounds, with the opener, the
// starter and the sound sink replaced by recording ones.
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/system/sound.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Tests the opening of addresses and folders, the starting of programs and the playing of sounds.
// The Shell fixture installs an opener and a starter that write into its vectors, and Sounds
// installs a Recorder as the sink. Both must pass null in TearDown, since the hooks outlive a
// single test and the Shell lambdas hold a pointer to their fixture. The ShellReal tests run real
// scripts in a temporary tree and so poll for the results, while the SoundDevice tests go through
// the real sink.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUrlOpener([this](const std::string& t) {
            opened.push_back(t);
            return openerAnswer;
        });
        SetProgramStarter([this](const std::string& p, const std::vector<std::string>& a) {
            started.push_back(p);
            args = a;
            return true;
        });
    }
    void TearDown() override
    {
        SetUrlOpener(nullptr);
        SetProgramStarter(nullptr);
    }
    intptr_t Open(const char* file, const char* verb = "open")
    {
        // ShellExecuteA answers with a number dressed as a handle: above 32 means success,
        // anything up to 32 is an error code.
        return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, nullptr, nullptr, SW_SHOWNORMAL));
    }
    std::vector<std::string> opened, started, args;
    // Read by the opener at each call, so a test can make it fail halfway through.
    bool openerAnswer = true;
};

TEST_F(Shell, OpensWebAndMailAddressesThroughTheOpenerOnly)
{
    EXPECT_GT(Open("https://example.com/a?b=1&c=2;x"), 32);
    EXPECT_GT(Open("HTTP://example.com/"), 32);
    EXPECT_GT(Open("mailto:desk@example.com", nullptr), 32);
    EXPECT_GT(Open("https://example.com/行情"), 32);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a?b=1&c=2;x", "HTTP://example.com/",
                                                "mailto:desk@example.com",
                                                "https://example.com/\xE8\xA1\x8C\xE6\x83\x85"}))
        << "handed on unchanged, GBK as UTF-8";
}

TEST_F(Shell, RefusesEverythingElseWithoutOpening)
{
    // An address with a scheme that is not allowed, or with a missing host or white space in it,
    // is denied. A string without a scheme is taken as a path and counts as not found unless it
    // names a folder.
    struct Case {
        const char* file;
        int result;
    } cases[] = {
        {"file:///etc/passwd", SE_ERR_ACCESSDENIED},
        {"/etc/passwd", SE_ERR_FNF},  // a bare path of a file
        {"etc/passwd", SE_ERR_FNF},
        {"IEXPLORE.EXE", SE_ERR_FNF},  // program names start nothing
        {"javascript:alert(1)", SE_ERR_ACCESSDENIED},
        {"https://", SE_ERR_ACCESSDENIED},
        {"https://a b", SE_ERR_ACCESSDENIED},
        {"https://a\nb", SE_ERR_ACCESSDENIED},
        {"/no/such/folder", SE_ERR_FNF},
        {"", SE_ERR_FNF},
    };
    for (const Case& c : cases) EXPECT_EQ(Open(c.file), c.result) << c.file;
    // The address alone would pass; here the verb is what gets it refused.
    EXPECT_EQ(Open("https://example.com/", "edit"), SE_ERR_NOASSOC);
    EXPECT_TRUE(opened.empty());
}

TEST_F(Shell, OpensAnExistingFolderAndReportsAFailingOpener)
{
    TempTree tree;
    std::string user = tree.Path("user");
    EXPECT_GT(Open(user.c_str()), 32);
    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 tests for a prefix. The third slash is the start of the absolute path
    // after an empty host.
    EXPECT_EQ(opened[0].rfind("file:///", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("/user"), std::string::npos);
    // From here on the opener reports failure, and that must reach the caller as a value of 32 or
    // less.
    openerAnswer = false;
    EXPECT_LE(Open("https://example.com/"), 32);
}

TEST_F(Shell, ARelativeFolderIsTakenFromTheWorkingFolder)
{
    TempTree tree;
    std::filesystem::create_directories(tree.Path("work/user"));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(tree.Path("work"));
    const intptr_t result = Open("..\\work\\user\\");
    // The working folder belongs to the whole process, so it is put back right after the call and
    // before the tree goes away.
    std::filesystem::current_path(saved);
    EXPECT_GT(result, 32);
    // Backslashes, the ".." step and the closing separator must all be gone. canonical() also
    // resolves links on the way to the temporary folder.
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + std::filesystem::canonical(tree.Path("work/user")).string()});
}

TEST(ShellReal, FindsAProgramOnTheSearchPathAndReapsEveryLaunch)
{
    TempTree tree;
    std::filesystem::create_directories(tree.Path("a"));
    std::filesystem::create_directories(tree.Path("b"));
    const std::string program = tree.Path("b/tool");
    WriteBytes(program, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/runs\"\n");
    ::chmod(program.c_str(), 0755);
    // This folder comes first on the path below, so a search that stops at the first matching name
    // would return a file that cannot run.
    WriteBytes(tree.Path("a/tool"), "not executable");
    const char* path = std::getenv("PATH");
    // A copy, because the setenv call below may invalidate the pointer getenv returned.
    const std::string saved = path ? path : "";
    // Relative and empty entries never count; the first executable does.
    ::setenv("PATH", ("::relative:" + tree.Path("a") + ":" + tree.Path("b")).c_str(), 1);
    const std::string found = FindOnSearchPath("tool");
    // A name containing a slash is not searched for, even though joining it to an entry could form
    // a path.
    const std::string none = FindOnSearchPath("b/tool");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(found, program);
    EXPECT_EQ(none, "");
    // Each launch is waited for once it ends: none stays a zombie.
    auto children = [] {
        int zombies = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(e.path() / "stat");
            std::string stat;
            // The program name stands in parentheses and may itself hold spaces or a ")", so
            // fields are read after the last one: "12 (a) b) Z 7" gives state Z and parent 7.
            // Entries without a readable stat are passed over.
            if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) continue;
            std::istringstream rest(stat.substr(stat.rfind(')') + 1));
            std::string state, parent;
            rest >> state >> parent;
            zombies += state == "Z" && parent == std::to_string(::getpid());
        }
        return zombies;
    };
    // Zombies that earlier tests left behind are counted first, so that only new ones can fail the
    // check at the end.
    const int before = children();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(LaunchProgram(program, {std::to_string(i)}, ""));
    EXPECT_FALSE(LaunchProgram(tree.Path("b/missing"), {}, ""));
    std::string runs;
    // LaunchProgram does not wait for the script, so the file is polled until it has 20 lines, for
    // 2000 rounds of 10 ms or about 20 seconds at most.
    for (int i = 0; i < 2000 && std::count(runs.begin(), runs.end(), '\n') < 20; ++i) {
        runs = testing_support::Exists(tree.Path("b/runs")) ? testing_support::ReadBytes(tree.Path("b/runs")) : "";
        ::usleep(10000);
    }
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 20);
    // A script can have written its line and not yet been waited for, so the zombies get a further
    // 10 seconds to disappear.
    int left = children();
    for (int i = 0; i < 1000 && left > before; ++i) {
        ::usleep(10000);
        left = children();
    }
    EXPECT_LE(left, before);
}

TEST_F(Shell, CompanionProgramsNeedAnAbsolutePath)
{
    EXPECT_FALSE(StartCompanionProgram("helper", {"-x"}));
    EXPECT_FALSE(StartCompanionProgram("", {}));
    EXPECT_TRUE(started.empty());
    // The space and the semicolon must stay inside their own arguments; joining and splitting them
    // again would change the list.
    EXPECT_TRUE(StartCompanionProgram("/opt/helper", {"a b", "; c"}));
    EXPECT_EQ(started, std::vector<std::string>{"/opt/helper"});
    EXPECT_EQ(args, (std::vector<std::string>{"a b", "; c"}));
}

TEST(ShellReal, CompanionProgramRunsWithItsArgumentsUnchanged)
{
    TempTree tree;
    std::string script = tree.Path("bin/helper.sh");
    // The script writes each argument followed by a bar, which makes the boundaries between
    // arguments visible in the output.
    WriteBytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/out.txt\"\n");
    ::chmod(script.c_str(), 0755);
    ASSERT_TRUE(StartCompanionProgram(script, {"a b", "$(touch x)", ";"}));
    std::string out;
    // Waits up to 200 rounds of 10 ms, about 2 seconds, for the script to write its output.
    for (int i = 0; i < 200 && out.empty(); ++i) {
        out = testing_support::Exists(tree.Path("bin/out.txt")) ? testing_support::ReadBytes(tree.Path("bin/out.txt")) : "";
        if (out.empty()) ::usleep(10000);
    }
    EXPECT_EQ(out, "a b|$(touch x)|;|");
    EXPECT_FALSE(testing_support::Exists(tree.Path("bin/x")));
}

// ---- Sounds ----

struct Recorder : SoundSink {
    // One record serves both kinds of sound: samples leave frequency and ms at 0, a tone leaves
    // format and samples empty.
    struct Played {
        WaveFormat format;
        std::string samples;
        DWORD frequency = 0, ms = 0;
    };
    std::vector<Played> played;
    void PlaySamples(const WaveFormat& f, const std::string& s) override { played.push_back({f, s, 0, 0}); }
    void PlayTone(DWORD hz, DWORD ms) override { played.push_back({{}, {}, hz, ms}); }
};

std::string Le(uint32_t v, int bytes)
{
    std::string s;
    // Lowest byte first, as wave files store numbers: 44100 is 0xAC44, so 4 bytes give 44 AC 00
    // 00.
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Wave(int channels, int rate, int bits, const std::string& data, int format = 1, const std::string& extra = "")
{
    // Bytes per second and bytes per frame are derived from the other values: 2 channels of 16
    // bits at 44100 give 176400 and 4. Bad values are passed through, which the tests of broken
    // files need.
    std::string fmt = Le(uint32_t(format), 2) + Le(uint32_t(channels), 2) + Le(uint32_t(rate), 4) +
                      Le(uint32_t(rate * channels * bits / 8), 4) + Le(uint32_t(channels * bits / 8), 2) +
                      Le(uint32_t(bits), 2);
    // The format fields add up to 2+2+4+4+2+2 = 16 bytes. Whatever is passed as extra has to be
    // complete chunks with their padding, as it goes in unchanged before "fmt ".
    std::string body = "WAVE" + extra + "fmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

class Sounds : public ::testing::Test {
protected:
    void SetUp() override { SetSoundSink(recorder); }
    void TearDown() override { SetSoundSink(nullptr); }
    // Shared with the sound code while installed. Each test has a new fixture and so starts with
    // an empty list.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(Sounds, AWaveFileReachesTheSinkWithItsFormat)
{
    TempTree tree;
    std::string samples("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // An odd-sized chunk before the format is skipped with its padding.
    WriteBytes(tree.Path("bin/alarm.wav"), Wave(2, 44100, 16, samples, 1, "LIST" + Le(3, 4) + "abc" + std::string(1, '\0')));
    // The name is relative, and the file is expected to be found in the tree's bin folder, where
    // it was just written.
    EXPECT_TRUE(PlaySoundA(".\\alarm.wav", nullptr, SND_FILENAME));
    ASSERT_EQ(recorder->played.size(), 1u);
    EXPECT_EQ(recorder->played[0].format.channels, 2);
    EXPECT_EQ(recorder->played[0].format.samplesPerSec, 44100);
    EXPECT_EQ(recorder->played[0].format.bitsPerSample, 16);
    EXPECT_EQ(recorder->played[0].samples, samples);
}

TEST_F(Sounds, BadFilesPlayNothing)
{
    TempTree tree;
    // Each file fails for one reason. "halfframe" holds 2 bytes where a stereo 16-bit frame needs
    // 4; "cut" ends at byte 30, inside the format chunk that starts its fields at byte 20.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.wav", ""},
        {"text.wav", "just some text, not a sound"},
        {"adpcm.wav", Wave(1, 8000, 16, "abcd", 2)},
        {"bits24.wav", Wave(1, 8000, 24, "abcdef")},
        {"nochannels.wav", Wave(0, 8000, 16, "abcd")},
        {"nodata.wav", Wave(1, 8000, 16, "")},
        {"halfframe.wav", Wave(2, 8000, 16, "ab")},
        {"cut.wav", Wave(1, 8000, 16, "abcd").substr(0, 30)},
    };
    for (const Case& c : cases) {
        WriteBytes(tree.Path(std::string("bin/") + c.name), c.bytes);
        EXPECT_FALSE(PlaySoundA(c.name, nullptr, SND_FILENAME)) << c.name;
    }
    EXPECT_FALSE(PlaySoundA("missing.wav", nullptr, SND_FILENAME));
    EXPECT_TRUE(recorder->played.empty());
}

TEST_F(Sounds, ATruncatedDataChunkPlaysTheWholeFramesItHolds)
{
    TempTree tree;
    std::string file = Wave(1, 8000, 16, "abcdef");
    // The chunk still claims 6 bytes but holds only 5. With 2-byte frames that leaves two whole
    // ones, "abcd", and the odd byte is dropped.
    WriteBytes(tree.Path("bin/short.wav"), file.substr(0, file.size() - 1));
    EXPECT_TRUE(PlaySoundA("short.wav", nullptr, SND_FILENAME));
    ASSERT_EQ(recorder->played.size(), 1u);
    EXPECT_EQ(recorder->played[0].samples, "abcd");
}

TEST_F(Sounds, BeepsReachTheSinkWithinTheirRange)
{
    EXPECT_TRUE(Beep(597, 500));
    // 36 and 40000 lie just below and well above the 37 to 32767 hertz that Beep takes; neither
    // may reach the sink.
    EXPECT_FALSE(Beep(36, 100));
    EXPECT_FALSE(Beep(40000, 100));
    ASSERT_EQ(recorder->played.size(), 1u);
    EXPECT_EQ(recorder->played[0].frequency, 597u);
    EXPECT_EQ(recorder->played[0].ms, 500u);
}

TEST(SoundDevice, TheRealSinkIsQuietAndReturnsWithoutADevice)
{
    SetSoundSink(nullptr);
    EXPECT_TRUE(Beep(880, 20));  // plays when there is a card; returns either way
}

// The sound library is loaded by the first sound, not with the program: in a
// fresh process (this one may have played already).
TEST(SoundDevice, TheSoundLibraryLoadsWithTheFirstSound)
{
    // The "threadsafe" style runs the test program afresh for the child, so a library loaded by an
    // earlier sound in this process is not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // RTLD_NOLOAD only asks whether the library is already in the process, so the check cannot
    // cause the load it looks for.
    auto loaded = [] { return ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    EXPECT_EXIT(
        {
            const bool before = loaded();
            SetSoundSink(nullptr);
            Beep(880, 20);
            std::_Exit(!before && loaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
