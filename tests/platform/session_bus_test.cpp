// The session bus at start-up: where the environment names none, the program
// looks it up without starting one (the bus library would otherwise fork a
// launcher the first time a window is made).
#include "platform/windows/app.h"
#include "test_support.h"

#include <QtDBus/QDBusConnection>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>

namespace {

using testing_support::Exists;
using testing_support::TempTree;

// Sets or clears an environment variable for the life of the object.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvSetting()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A bus launcher first on the path that only leaves a mark beside itself.
std::string PutMarkingLauncher(const TempTree& tree)
{
    const std::string launcher = tree.Path("dbus-launch");
    testing_support::WriteBytes(launcher, "#!/bin/sh\ntouch \"$(dirname \"$0\")/launched\"\nexit 1\n");
    ::chmod(launcher.c_str(), 0755);
    return tree.Path("launched");
}

// Ends a test's child program: its tree goes first (no destructor runs).
[[noreturn]] void EndChild(const TempTree& tree, int code)
{
    std::error_code ignored;
    std::filesystem::remove_all(tree.Root(), ignored);
    std::_Exit(code);
}

// The bus library launches only for a display; the one the tests run on, if
// any, else a name nothing answers on (the launcher is not really started).
const char* SomeDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : ":97";
}

TEST(SessionBus, NoneNamedIsLookedUpWithoutStartingOneAndTheEnvironmentIsGivenBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempTree tree;
    const std::string mark = PutMarkingLauncher(tree);
    const std::string path = tree.Root() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    EnvSetting onPath("PATH", path.c_str());
    EnvSetting noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EnvSetting noRuntimeBus("XDG_RUNTIME_DIR", tree.Root().c_str());
    EnvSetting display("DISPLAY", SomeDisplay());
    // Each in a fresh program, with a tree of its own (the bus library reads
    // the environment once a process). A look-up as the bus library makes it
    // by default starts the launcher, so the mark shows a start.
    EXPECT_EXIT(
        {
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "plain");
            EndChild(tree, Exists(mark) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The program's: no bus, no launcher (nor later, for a connection of its
    // own), and the variable unset again for the programs it starts.
    EXPECT_EXIT(
        {
            if (!EnsureApplication()) EndChild(tree, 1);
            if (QDBusConnection::sessionBus().isConnected()) EndChild(tree, 2);
            if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) EndChild(tree, 3);
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "own");
            EndChild(tree, Exists(mark) ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SessionBus, ANamedBusIsLeftAsTheEnvironmentNamesIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempTree tree;
    const std::string mark = PutMarkingLauncher(tree);
    const std::string path = tree.Root() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string named = "unix:path=" + tree.Path("no-bus-here");
    EnvSetting onPath("PATH", path.c_str());
    EnvSetting bus("DBUS_SESSION_BUS_ADDRESS", named.c_str());
    EnvSetting display("DISPLAY", SomeDisplay());
    EXPECT_EXIT(
        {
            if (!EnsureApplication()) EndChild(tree, 1);
            const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            if (!now || named != now) EndChild(tree, 2);
            EndChild(tree, Exists(mark) ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
