// The session bus at start-up: where the environment names none, the program
// looks it up without starting one (the bus library would otherwise fork a
// launcher the first time a window is made).
#include "platform/windows/app.h"
#include "test_support.h"

#include <QtDBus/QDBusConnection>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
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

TEST(SessionBus, NoneNamedIsLookedUpWithoutStartingOneAndTheEnvironmentIsGivenBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempTree tree;
    const std::string mark = PutMarkingLauncher(tree);
    const std::string path = tree.Root() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    EnvSetting onPath("PATH", path.c_str());
    EnvSetting noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EnvSetting noRuntimeBus("XDG_RUNTIME_DIR", tree.Root().c_str());
    EnvSetting display("DISPLAY", ":97");  // the bus library launches only for a display
    // Each in a fresh program, with a tree of its own (the bus library reads
    // the environment once a process). A look-up as the bus library makes it by default starts the
    // launcher, so the mark shows a start.
    EXPECT_EXIT(
        {
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "plain");
            std::_Exit(Exists(mark) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The program's: no bus, no launcher (nor later, for a connection of its
    // own), and the variable unset again for the programs it starts.
    EXPECT_EXIT(
        {
            if (!EnsureApplication()) std::_Exit(1);
            if (QDBusConnection::sessionBus().isConnected()) std::_Exit(2);
            if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) std::_Exit(3);
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "own");
            std::_Exit(Exists(mark) ? 4 : 0);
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
    EnvSetting display("DISPLAY", ":97");
    EXPECT_EXIT(
        {
            if (!EnsureApplication()) std::_Exit(1);
            const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            if (!now || named != now) std::_Exit(2);
            std::_Exit(Exists(mark) ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
