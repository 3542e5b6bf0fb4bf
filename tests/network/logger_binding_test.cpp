// Binding the trade-log library: real stand-in libraries loaded with dlopen
// from a temporary program folder.
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A temporary program tree whose bin/ is where libraries load from, with
// the given stand-in (if any) as bin/vmlogger.so, and an empty table.
class LoggerTree : public ::testing::Test {
protected:
    void TearDown() override { SetLibraryFolder(""); }

    void Install(const char* standin, const char* asName = "vmlogger.so")
    {
        if (standin) fs::copy_file(standin, tree.Path(std::string("bin/") + asName));
        SetLibraryFolder(tree.Path("bin"));
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
    }

    bool TableEmpty() const
    {
        return !LoggerDll.GetDllVersion && !LoggerDll.Open && !LoggerDll.Close && !LoggerDll.GetErrorMsg &&
               !LoggerDll.Log && !LoggerDll.Logs;
    }

    TempTree tree;
};

}  // namespace

TEST_F(LoggerTree, VersionOneIsBoundAndDrivesTheLog)
{
    Install(STANDIN_LOGGER_V1);
    ASSERT_EQ(LoadLoggerDll(), 1);
    ASSERT_NE(LoggerDll.Open, nullptr);
    ASSERT_NE(LoggerDll.Close, nullptr);
    ASSERT_NE(LoggerDll.GetErrorMsg, nullptr);
    ASSERT_NE(LoggerDll.Log, nullptr);
    ASSERT_NE(LoggerDll.Logs, nullptr);
    EXPECT_EQ(LoggerDll.GetDllVersion(), 1);

    // The bound entries reach the library: a log written and read back.
    std::string path = tree.Path("user/trade.log");
    int handle = 0;
    ASSERT_EQ(LoggerDll.Open(path.c_str(), 1, &handle), 0);
    EXPECT_GT(handle, 0);
    LoggerDll.Log(handle, 7, "下单 IF2406", 0, 0);
    const char* texts[2] = {"成交", "3"};
    LoggerDll.Logs(handle, 8, texts, 2, 0, 0);
    LoggerDll.Close(handle);
    EXPECT_EQ(ReadBytes(path), "7|下单 IF2406\n8|成交|3\n") << Readable(ReadBytes(path));

    // A log that cannot be created answers with a code the library explains.
    int code = LoggerDll.Open(tree.Path("no/such/folder/x.log").c_str(), 1, &handle);
    EXPECT_NE(code, 0);
    ASSERT_NE(LoggerDll.GetErrorMsg(code), nullptr);
    EXPECT_STREQ(LoggerDll.GetErrorMsg(code), "无法创建文件") << Readable(LoggerDll.GetErrorMsg(code));

    // A second call binds the loaded module again.
    LoggerOpenFn open = LoggerDll.Open;
    EXPECT_EQ(LoadLoggerDll(), 1);
    EXPECT_EQ(LoggerDll.Open, open);
}

TEST_F(LoggerTree, VersionTwoIsRefused)
{
    Install(STANDIN_LOGGER_V2);
    EXPECT_EQ(LoadLoggerDll(), 0);
    EXPECT_TRUE(TableEmpty());
    // It was the library, loaded, that said 2.
    EXPECT_NE(GetModuleHandleA("vmlogger.dll"), nullptr);
}

TEST_F(LoggerTree, MissingExportIsRefusedWithTheTableCleared)
{
    Install(STANDIN_LOGGER_NO_LOGS);
    EXPECT_EQ(LoadLoggerDll(), 0);
    EXPECT_TRUE(TableEmpty()) << "the exports found before the missing one are dropped too";
}

TEST_F(LoggerTree, NoLibraryGivesZero)
{
    Install(nullptr);
    EXPECT_EQ(LoadLoggerDll(), 0);
    EXPECT_TRUE(TableEmpty());
    // A library elsewhere on the search path is never taken in its place.
    Install(nullptr);
    fs::create_directories(tree.Path("data/lib"));
    fs::copy_file(STANDIN_LOGGER_V1, tree.Path("data/lib/vmlogger.so"));
    fs::copy_file(STANDIN_LOGGER_V1, tree.Path("bin/vmlogger.so.1"));
    EXPECT_EQ(LoadLoggerDll(), 0);
}

TEST_F(LoggerTree, LibraryNamesMapToSharedObjectsInTheProgramFolder)
{
    Install(STANDIN_LOGGER_V1, "VMLogger.SO");
    const std::string bin = tree.Path("bin");
    // Any letter case finds the file; the extension is replaced.
    EXPECT_EQ(LibraryPath("vmlogger.dll"), bin + "/VMLogger.SO");
    EXPECT_EQ(LibraryPath("Other.DLL"), bin + "/Other.so");
    EXPECT_EQ(LibraryPath("/opt/x/Foo.dll"), "/opt/x/Foo.so");
    EXPECT_EQ(LibraryPath(""), "");

    EXPECT_EQ(GetModuleHandleA("vmlogger.dll"), nullptr) << "not loaded yet";
    HMODULE m = LoadLibraryA("vmlogger.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetModuleHandleA("VMLOGGER.DLL"), m);
    auto version = reinterpret_cast<LoggerGetDllVersionFn>(GetProcAddress(m, "GetDllVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 1);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(LoadLibraryA("missing.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(nullptr));

    // Without the seam, libraries come from the running program's folder.
    SetLibraryFolder("");
    std::string exe = fs::canonical("/proc/self/exe").string();
    EXPECT_EQ(LibraryPath("abc.dll"), exe.substr(0, exe.rfind('/') + 1) + "abc.so");
}
