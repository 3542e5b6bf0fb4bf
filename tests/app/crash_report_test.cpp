// A fault with crash reports on: the handler writes the report, starts the
// program's second start (a probe that shows the error report offscreen,
// tries its frame's close and presses "关闭程序"), waits for it and ends the
// faulting process with the signal's code.
#include "platform/system/crash.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::ReadBytes;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

// What the probe saw, by key.
std::map<std::string, std::string> ReadSeen(const std::string& path)
{
    std::map<std::string, std::string> seen;
    std::istringstream in(ReadBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return seen;
}

// Forks a process that arms the handler with the probe as the reporter and
// faults; returns its wait status.
int FaultingChild(const std::string& dumpFolder, const std::string& seenFile)
{
    pid_t pid = fork();
    if (pid == 0) {
        ::setenv("CL_CRASH_PROBE_OUT", seenFile.c_str(), 1);
        CrashReportSetup setup;
        setup.dumpFolder = dumpFolder;
        setup.baseName = "chenglan";
        setup.reporter = CL_CRASH_PROBE;
        if (!InstallCrashHandler(setup)) _exit(3);
        SetCrashReporterReady(true);
        std::raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(CrashReport, AFaultShowsTheReportWindowAndEndsAfterItsButton)
{
    testing_support::TempTree tree;
    // A dump folder that cannot be made (a file stands in its way) gives no
    // report file and an empty report text.
    WriteBytes(tree.Path("blocked"), "");
    struct Case {
        std::string folder;
        bool written;
    } cases[] = {{tree.Path("dump"), true}, {tree.Path("blocked/dump"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string seenFile = tree.Path(c.written ? "seen1" : "seen2");
        const int status = FaultingChild(c.folder, seenFile);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), CrashExitCode(SIGSEGV));
        std::map<std::string, std::string> seen = ReadSeen(seenFile);
        EXPECT_EQ(seen["caption"], "程序运行出现错误");
        EXPECT_EQ(seen["sysmenu"], "0");  // no close box
        EXPECT_EQ(seen["topmost"], "1");
        EXPECT_EQ(seen["owner"], "0");
        EXPECT_EQ(seen["send"], "0");
        EXPECT_EQ(seen["after_close"], "1");  // the frame's close does not end it
        EXPECT_EQ(seen["closed"], "1");
        if (c.written) {
            std::string dump;
            for (const auto& e : fs::directory_iterator(c.folder)) dump = e.path().string();
            ASSERT_FALSE(dump.empty());
            EXPECT_EQ(seen["memo"], dump);
            EXPECT_NE(ReadBytes(dump).find("fatal signal 11"), std::string::npos);
        } else {
            EXPECT_EQ(seen["memo"], "");
        }
    }
}

}  // namespace
