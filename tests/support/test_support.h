// Shared test helpers: a temporary program tree to run in, whole-file reads
// and writes, and GBK bytes printed readably.
#pragma once
#include <string>
#include <string_view>

namespace testing_support {

// A fresh folder tree under the system's temporary folder:
//   <root>/bin (made the working folder), <root>/cfg, <root>/cfg/backup,
//   <root>/data, <root>/user.
// The previous working folder is restored and the tree removed on destruction.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root; }
    std::string Path(std::string_view relative) const;  // root + "/" + relative

private:
    std::string root;
    std::string oldCwd;
};

// Holds the file caches' clock (what they take as settled, how long they
// trust what they found, how long a run of settings look-ups lives) where
// the test puts it, an hour ahead of now at first; released on destruction.
// What a test then sees never hangs on the machine's pace.
class HeldFileClock {
public:
    static constexpr long long kSecond = 1'000'000'000;
    HeldFileClock();
    ~HeldFileClock();
    HeldFileClock(const HeldFileClock&) = delete;
    HeldFileClock& operator=(const HeldFileClock&) = delete;
    void Advance(long long ns);
    void Set(long long ns);

private:
    long long at;
};

// How long a test waits for what only a fault keeps from coming (a peer's
// answer, a window, a paint): far beyond any pace of a loaded machine.
constexpr int kFaultOnlyMs = 60000;

// Native (UTF-8) paths.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);

// A fault under which a save of the file at path (native) cannot be made,
// put in place for the object's life:
//   "nospace"  every replacing write fails with ENOSPC, as on a full disk;
//   "folder"   a folder stands in the file's place (the file's bytes come
//              back afterwards);
//   "readonly" the file's folder is read-only.
// Met() is false for a fault this process cannot meet (a read-only folder
// binds no root), which the test then skips.
class SaveFault {
public:
    SaveFault(const std::string& fault, const std::string& path);
    ~SaveFault();
    SaveFault(const SaveFault&) = delete;
    SaveFault& operator=(const SaveFault&) = delete;
    bool Met() const { return met; }

private:
    std::string fault, path, bytes;
    bool had = false, met = true;
};
constexpr const char* kSaveFaults[] = {"nospace", "folder", "readonly"};

// Runs check where file rights bind: in this process for an ordinary user;
// for root (who may read and write anything) in a child process that runs as
// "nobody". The tree is opened to every user first. True when check returned
// true.
bool AsOrdinaryUser(const TempTree& tree, bool (*check)());

// GBK bytes as UTF-8, for readable failure messages.
std::string Readable(std::string_view gbk);
// Hex dump of bytes ("B4 ED CE F3").
std::string Hex(std::string_view bytes);

// The number of page objects ("/Type /Page", not "/Pages") in a PDF file.
int PdfPageCount(std::string_view pdf);

// Installs the message-box answerer of the test main: a box that no test
// expected fails the running test (and is answered with Cancel / No / OK).
void FailOnMessageBox();

}  // namespace testing_support
