/*
 * Gives tests a scratch program tree, control of the file caches' clock, injected save failures
 * and a message-box handler that turns a surprise box into a test failure. TempTree, HeldFileClock
 * and SaveFault work by lifetime: the constructor changes state and the destructor undoes it. That
 * state is shared by the whole process (working folder, file clock, replacer errors, folder
 * rights), so such objects have to be nested, not interleaved. The free functions read, write and
 * format bytes.
 */
#include "test_support.h"

#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

TempTree::TempTree()
{
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "cltest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    for (const char* d : {"bin", "cfg", "cfg/backup", "data", "user"}) fs::create_directories(fs::path(root) / d);
    oldCwd = fs::current_path().string();
    fs::current_path(fs::path(root) / "bin");
}

TempTree::~TempTree()
{
    // The working folder moves out of the tree before the tree is removed. Errors go to ec because
    // a destructor must not throw.
    std::error_code ec;
    fs::current_path(oldCwd, ec);
    fs::remove_all(root, ec);
}

std::string TempTree::Path(std::string_view relative) const { return root + "/" + std::string(relative); }

HeldFileClock::HeldFileClock() : at(FileClockNs() + 3600 * kSecond) { HoldFileClockForTests(at); }
HeldFileClock::~HeldFileClock() { HoldFileClockForTests(0); }
void HeldFileClock::Advance(long long ns) { HoldFileClockForTests(at += ns); }
void HeldFileClock::Set(long long ns) { HoldFileClockForTests(at = ns); }

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path)
{
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool AsOrdinaryUser(const TempTree& tree, bool (*check)())
{
    if (::geteuid() != 0) return check();
    std::error_code ec;
    fs::permissions(tree.Root(), fs::perms::all, ec);
    for (const auto& e : fs::recursive_directory_iterator(tree.Root(), ec))
        if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::all, ec);
    // Pending output is written before the fork; otherwise the child would hold a copy that a
    // flush there could print a second time.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const uid_t nobody = 65534;
        // Groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups.
        bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    // A child ended by a signal has no exit code and counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Readable(std::string_view gbk) { return GbkToUtf8(gbk); }

std::string Hex(std::string_view bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

int PdfPageCount(std::string_view pdf)
{
    int pages = 0;
    for (size_t at = pdf.find("/Type"); at != std::string_view::npos; at = pdf.find("/Type", at + 1)) {
        size_t p = at + 5;
        while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p]))) ++p;
        // The character after "/Page" must exist and not be 's', which keeps the "/Pages" tree
        // nodes out of the count.
        if (pdf.substr(p, 5) == "/Page" && p + 5 < pdf.size() && pdf[p + 5] != 's') ++pages;
    }
    return pages;
}

void FailOnMessageBox()
{
    SetMessageBoxAnswerer([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box \"" << Readable(call.text) << "\" captioned \""
                      << Readable(call.caption) << "\"";
        // ADD_FAILURE does not stop the test, so the caller still needs an answer that its kind of
        // box could give.
        switch (call.flags & MB_TYPEMASK) {
        case MB_YESNO: return IDNO;
        case MB_OK: return IDOK;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDCANCEL;
        }
    });
}

SaveFault::SaveFault(const std::string& f, const std::string& p) : fault(f), path(p)
{
    namespace fs = std::filesystem;
    if (fault == "nospace") {
        FailReplacerWritesForTests(ENOSPC);
    } else if (fault == "folder") {
        had = Exists(path);
        if (had) bytes = ReadBytes(path);
        fs::remove(path);
        fs::create_directories(fs::path(path) / "inside");
    } else if (fault == "readonly") {
        met = ::geteuid() != 0;
        fs::permissions(fs::path(path).parent_path(), fs::perms::owner_write | fs::perms::group_write |
                                                          fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

SaveFault::~SaveFault()
{
    namespace fs = std::filesystem;
    if (fault == "nospace") {
        FailReplacerWritesForTests(0);
    } else if (fault == "folder") {
        EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside")) << "the folder in the file's place changed";
        fs::remove_all(path);
        if (had) WriteBytes(path, bytes);
    } else if (fault == "readonly") {
        fs::permissions(fs::path(path).parent_path(), fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace testing_support
