// The user's files under faults, written by a child process (a saver)
// through the terminal's own writers: killed at random moments while it
// saves, every file is afterwards the old version or the new one, whole;
// under a file-size limit, on a full disk, in a read-only folder and with a
// folder in the file's place a save keeps what stood there and tells the
// user once.
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "user_file_kinds.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;
using namespace user_files;

namespace {

// Where the saver's output goes (its end of the pipe).
int sink = -1;
// In a saver of the kill test: every step a writer takes with the file
// system is told as the byte kStep right after it is taken, so that the
// saver can be killed after any of them.
bool tellSteps = false;
constexpr char kStep = 's';

void Tell(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Straight to the system: write() itself tells steps.
        const long n = ::syscall(SYS_write, sink, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(5);
        done += size_t(n);
    }
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void Stepped()
{
    if (tellSteps) Tell(std::string(1, kStep));
}

}  // namespace

// The writers' steps, taken by the system's own functions and then told.
extern "C" {
ssize_t write(int fd, const void* data, size_t size)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t n = real(fd, data, size);
    const int saved = errno;
    Stepped();
    errno = saved;
    return n;
}
int ftruncate(int fd, off_t length)
{
    static auto real = Next<int (*)(int, off_t)>("ftruncate");
    const int r = real(fd, length);
    const int saved = errno;
    Stepped();
    errno = saved;
    return r;
}
int fsync(int fd)
{
    static auto real = Next<int (*)(int)>("fsync");
    const int r = real(fd);
    const int saved = errno;
    Stepped();
    errno = saved;
    return r;
}
int unlink(const char* path)
{
    static auto real = Next<int (*)(const char*)>("unlink");
    const int r = real(path);
    const int saved = errno;
    Stepped();
    errno = saved;
    return r;
}
int rename(const char* from, const char* to)
{
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    const int r = real(from, to);
    const int saved = errno;
    Stepped();
    errno = saved;
    return r;
}
}

namespace {

// A saver: a child process of this one (in the same program folder) that
// runs body with its output on a pipe and ends without any clean-up (the
// alert engine's destructor would save once more).
class Saver {
public:
    explicit Saver(const std::function<void()>& body)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            sink = fds[1];
            body();
            ::_exit(0);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    ~Saver()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
        if (out >= 0) ::close(out);
    }
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    bool Started() const { return pid > 0 && out >= 0; }
    // The next byte of its output; -1 at the end.
    int Next()
    {
        unsigned char c;
        ssize_t n;
        do n = ::read(out, &c, 1);
        while (n < 0 && errno == EINTR);
        return n == 1 ? c : -1;
    }
    // Everything up to the end of its output.
    std::string Rest()
    {
        std::string all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return all;
            all.append(buffer, size_t(n));
        }
    }
    void Kill() { ::kill(pid, SIGKILL); }
    int Wait()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int out = -1;
};

// In a process that prepared every kind: saves every kind in turn,
// versions counting up from first, and tells one byte (the kind's index)
// before each save and kStep after each of its steps; a message box (a
// failed save) ends it. Bounded, so that no saver is left running for ever.
void SaveInALoop(uint32_t first)
{
    SetMessageBoxAnswerer([](const MessageBoxCall&) -> int { ::_exit(3); });
    tellSteps = true;
    for (uint32_t v = first; v < first + 100000; ++v)
        for (int k = 0; k < kKindCount; ++k) {
            Tell(std::string(1, char(k)));
            Save(kKinds[k], v);
        }
    ::_exit(4);
}

// One save of version 1 under the fault; tells "box<TAB><caption><TAB>
// <text>" for every message box, then "saved<TAB><0 or 1>".
void SaveOnceUnder(const std::string& fault, Kind kind, rlim_t sizeLimit)
{
    SetMessageBoxAnswerer([](const MessageBoxCall& box) {
        Tell("box\t" + box.caption + "\t" + box.text + "\n");
        return IDOK;
    });
    Prepare(kind);
    if (fault == "size") {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        limit.rlim_cur = sizeLimit;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    } else if (fault == "folder") {
        // After the writer read the file: a folder takes its place.
        const std::string path = "../" + RelativePath(kind);
        std::error_code ec;
        fs::remove(path, ec);
        if (!fs::create_directories(path + "/inside", ec)) ::_exit(2);
    } else if (fault == "nospace") {
        FailReplacerWritesForTests(ENOSPC);
    } else if (fault == "readonly" && ::geteuid() == 0) {
        // Root writes anywhere: the folder binds an ordinary user only.
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    }
    const bool saved = Save(kind, 1);
    Tell(std::string("saved\t") + (saved ? "1" : "0") + "\n");
}

std::string FileOf(const TempTree& tree, Kind kind) { return tree.Path(RelativePath(kind)); }

// A kill leaves what the process wrote with the system whatever the file
// system; a memory one, where there is one, spares the 200 savers the
// disk's syncs. The tree is made under it (TempTree takes the temporary
// folder of the environment).
class MemoryTempFolder {
public:
    MemoryTempFolder()
    {
        if (const char* old = std::getenv("TMPDIR")) saved = old, had = true;
        std::error_code ec;
        if (::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~MemoryTempFolder()
    {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string saved;
    bool had = false;
};

}  // namespace

TEST(UserFiles, ASaverKilledAtRandomMomentsLeavesEveryFileOldOrNewAndWhole)
{
    std::optional<TempTree> made;
    {
        MemoryTempFolder memory;
        made.emplace();
    }
    TempTree& tree = *made;
    // The version each file holds.
    uint32_t onDisk[kKindCount] = {};
    for (Kind kind : kKinds) WriteBytes(FileOf(tree, kind), Expected(kind, 0));
    // Made once here, so that every saver starts saving at once.
    for (Kind kind : kKinds) Prepare(kind);
    std::mt19937 random(20261215);
    // The saver saves the kinds in turn; it is killed right after a random
    // one of the first steps of its saves (or the start of a save).
    std::uniform_int_distribution<int> told(1, 8 * kKindCount);
    uint32_t first = 1;
    int steps = 0, saves = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        Saver saver([first] { SaveInALoop(first); });
        ASSERT_TRUE(saver.Started());
        const int wanted = told(random);
        int begun = 0;
        auto count = [&](int c) { c == kStep ? ++steps : ++begun; };
        int seen = 0;
        for (int c; seen < wanted && (c = saver.Next()) >= 0; ++seen) count(c);
        ASSERT_EQ(seen, wanted) << "the saver ended on its own (a save failed?)";
        saver.Kill();
        const int status = saver.Wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // What it did after the byte that triggered the kill.
        for (char c : saver.Rest()) count(c);
        saves += begun;

        // Save n was of kind n % 6 and version first + n / 6; only the last
        // one begun can have been cut off.
        for (int k = 0; k < kKindCount; ++k) {
            const Kind kind = kKinds[k];
            SCOPED_TRACE(Name(kind));
            const std::string path = FileOf(tree, kind);
            ASSERT_TRUE(Exists(path)) << "the file is missing";
            const std::string bytes = ReadBytes(path);
            if (begun <= k) {
                ASSERT_TRUE(bytes == Expected(kind, onDisk[k])) << "changed without a save";
                continue;
            }
            const int last = k + (begun - 1 - k) / kKindCount * kKindCount;
            const uint32_t newer = first + uint32_t(last / kKindCount);
            const uint32_t older = last >= kKindCount ? newer - 1 : onDisk[k];
            if (bytes == Expected(kind, newer)) {
                onDisk[k] = newer;
                continue;
            }
            ASSERT_EQ(last, begun - 1) << "a finished save is not on disk";
            ASSERT_TRUE(bytes == Expected(kind, older))
                << "neither version " << older << " nor " << newer << " (" << bytes.size() << " bytes)";
            onDisk[k] = older;
        }
        first += uint32_t(begun / kKindCount + 1);
    }
    EXPECT_GT(steps, saves) << "the writers' steps were not seen";
    // What killed savers left is cleared by the next one: at most the
    // temporaries of the last two remain.
    int leftovers = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(tree.Path("user"))) {
        const std::string name = e.path().filename().string();
        bool known = false;
        for (Kind kind : kKinds) {
            const std::string base = fs::path(RelativePath(kind)).filename().string();
            if (name == base) known = true;
            if (IsReplaceLeftover(name, base)) {
                known = true;
                ++leftovers;
            }
        }
        EXPECT_TRUE(known) << name;
    }
    EXPECT_LE(leftovers, 2);
}

TEST(UserFiles, ASaveThatCannotWriteKeepsTheOldFileAndTellsTheUserOnce)
{
    // A file-size limit and a full disk cut the writes; a read-only folder
    // and a folder in the file's place refuse the file.
    for (const char* fault : {"size", "nospace", "readonly", "folder"})
        for (int k = 0; k < kKindCount; ++k) {
            const Kind kind = kKinds[k];
            SCOPED_TRACE(std::string(fault) + ", " + Name(kind));
            TempTree tree;
            const std::string path = FileOf(tree, kind);
            const std::string old = Expected(kind, 0);
            const bool folder = std::string(fault) == "folder";
            WriteBytes(path, old);
            if (std::string(fault) == "readonly") {
                // Open to the ordinary user the saver becomes, but for the
                // user folder.
                for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree.Root()))
                    if (e.is_directory()) fs::permissions(e.path(), fs::perms::all);
                fs::permissions(tree.Root(), fs::perms::all);
                fs::permissions(tree.Path("user"), fs::perms::owner_read | fs::perms::owner_exec |
                                                       fs::perms::group_read | fs::perms::group_exec |
                                                       fs::perms::others_read | fs::perms::others_exec);
            }
            // Room for half of the new file.
            const rlim_t room = rlim_t(Expected(kind, 1).size() / 2);
            Saver saver([&] { SaveOnceUnder(fault, kind, room); });
            ASSERT_TRUE(saver.Started());
            const std::string output = saver.Rest();
            const int status = saver.Wait();
            fs::permissions(tree.Path("user"), fs::perms::owner_all, fs::perm_options::add);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

            const std::string shown = fs::canonical(tree.Root()).string() + "/" + RelativePath(kind);
            std::string expected = std::string("box\t错误\t保存文件失败：") + shown + "\n";
            // The parameter writer tells the user only.
            expected += kind == Kind::Params ? "saved\t1\n" : "saved\t0\n";
            EXPECT_EQ(Readable(output), Readable(expected));
            if (folder)
                EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside")) << "the folder changed";
            else
                EXPECT_TRUE(ReadBytes(path) == old) << "the old file changed";
            for (const fs::directory_entry& e : fs::directory_iterator(tree.Path("user")))
                EXPECT_EQ(e.path().filename().string(), fs::path(path).filename().string()) << "left behind";
        }
}
