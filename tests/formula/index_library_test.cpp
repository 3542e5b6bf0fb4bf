// The indicator library store: loading the enciphered system and user files
// by the merge rules, damaged files, saving both files whole, the save
// thread and its lock, and the shipped system library.
#include "library_fixture.h"
#include "system_indicators.h"

#include "foundation/critical_section.h"
#include "platform/testing.h"
#include "platform/windows/app.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace library_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

const std::string kNotImported = "提示|部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ";
const std::string kSystemUnreadable = "错误|读取系统指标配置文件时出现错误，请重新安装本软件。  ";
const std::string kSystemDamaged = "错误|系统指标配置文件出错，请重新安装本软件。  ";

class Library : public LibraryTree {};

TEST_F(Library, SystemAndUserFilesMergeAndASaveWritesThemBackByteForByte)
{
    const EntrySpec x{"X", "X:C;", 8 | 2, "标题X", "说明", {ParamRecord("N", 1, 100, 5, 7)}};
    const EntrySpec y{"Y", "Y:MA(C,3);", 8};
    const EntrySpec u1{"U1", "U:O;", 1, "", "", {}, "pw"};
    const EntrySpec u2{"U2", "V:H-L;", 4};
    // Two system groups of one name stay two; a user group joins the first of
    // its name (ignoring case); a group only the user file has comes last.
    WriteSystem(LibraryHead() + Group("A", {x}) + Group("A", {y}) + Group("E", {}));
    WriteUser(LibraryHead() + Group("a", {u1}) + Group("New", {u2}));

    CVmIndexManager library;
    EXPECT_TRUE(library.Load());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Layout(library), "A: X U1 | A: Y | E: | New: U2");
    EXPECT_EQ(library.FindGroup("a"), library.GetFirstGroup());
    const CVmIndex* found = library.FindIndex("x");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->title, "标题X");
    EXPECT_STREQ(found->notes, "说明");
    EXPECT_EQ(found->flags, 10u);
    ASSERT_EQ(found->paramCount, 1u);
    EXPECT_EQ(found->params[0].value, 7);
    EXPECT_STREQ(library.FindIndex("u1")->password, "pw");
    // The keyboard wizard's numbering.
    const char* order[] = {"X", "U1", "Y", "U2"};
    for (int n = 0; n < 4; ++n) EXPECT_STREQ(library.GetIndexAt(n)->name, order[n]) << n;
    EXPECT_EQ(library.GetIndexAt(4), nullptr);
    EXPECT_EQ(library.GetIndexAt(-1), nullptr);

    // Every group in both files, empty ones included; the system indicators
    // in the system file only.
    fs::remove(SystemPath());
    fs::remove(UserPath());
    ASSERT_TRUE(library.Save());
    EXPECT_EQ(Deciphered(tree.Path("cfg/vmindexs.dat")),
              LibraryHead() + Group("A", {x}) + Group("A", {y}) + Group("E", {}) + Group("New", {}));
    EXPECT_EQ(Deciphered(UserPath()),
              LibraryHead() + Group("A", {u1}) + Group("A", {}) + Group("E", {}) + Group("New", {u2}));

    // And they load back to the same library.
    CVmIndexManager again;
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(Layout(again), "A: X U1 | A: Y | E: | New: U2");
}

TEST_F(Library, LookupsCopiesAndUnknownNames)
{
    WriteSystem(LibraryHead() + Group("G", {{"MACD", "DIF:EMA(C,12)-EMA(C,26);", 8}, {"macd", "B:C;", 8}}));
    CVmIndexManager library;
    EXPECT_FALSE(library.Load());  // no user library yet: no message
    EXPECT_TRUE(boxes.empty());
    // The earlier of two of one name; letter case ignored.
    EXPECT_EQ(library.FindIndex("Macd"), library.GetIndexAt(0));

    CVmIndex target, chained;
    target.next = &chained;
    ASSERT_TRUE(library.GetIndex("macd", &target));
    EXPECT_STREQ(target.name, "MACD");
    EXPECT_EQ(target.GetVariableCount(), 1);
    EXPECT_EQ(target.next, &chained);

    std::strcpy(target.title, "kept");
    EXPECT_FALSE(library.GetIndex("NOSUCH", &target));
    EXPECT_STREQ(target.errorText, "指标未定义");
    EXPECT_STREQ(target.title, "kept");
    EXPECT_STREQ(target.name, "MACD");
    target.next = nullptr;
}

TEST_F(Library, DamagedEntriesKeepWhatCameBeforeThem)
{
    const std::string good = Group("G", {{"A1", "A:C;", 8}, {"A2", "A:O;", 8}});
    std::string cut = LibraryHead() + good + Group("H", {{"B1", "B:C;", 8}, {"B2", "B:H;", 8}});
    cut.resize(cut.size() - 10);  // inside B2
    WriteSystem(cut);
    CVmIndexManager library;
    library.Load();
    EXPECT_EQ(Layout(library), "G: A1 A2 | H: B1");
    EXPECT_TRUE(boxes.empty());

    // A counted length below zero or past the end reads short, wherever it
    // stands.
    struct Case {
        const char* what;
        size_t offset;  // of the i32 in the entry
        uint32_t value;
    } cases[] = {
        {"title length negative", 1 + 16 + 32, 0xFFFFFFFFu},
        {"title length past the end", 1 + 16 + 32, 100000},
        {"parameter count negative", 1 + 16 + 32 + 4, 0x80000000u},
        {"parameter count past the end", 1 + 16 + 32 + 4, 0x10000000u},
        {"formula length negative", 1 + 16 + 32 + 8, 0xFFFFFFF0u},
        {"formula length past the end", 1 + 16 + 32 + 8, 5000},
        {"notes length negative", 1 + 16 + 32 + 12 + 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::string entry = Entry({"B1", "B:C;", 8});
        for (int i = 0; i < 4; ++i) entry[c.offset + i] = char(uint8_t(c.value >> (8 * i)));
        WriteSystem(LibraryHead() + good + Field("H", 32) + entry + Entry({"B2", "B:C;", 8}) + std::string(1, '\0') +
                    Group("I", {{"C1", "C:C;", 8}}));
        CVmIndexManager damaged;
        damaged.Load();
        EXPECT_EQ(Layout(damaged), "G: A1 A2 | H:") << c.what;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Library, UncompilableEntriesAreSkippedAndToldOfOnceAfterBothFiles)
{
    WriteSystem(LibraryHead() + Group("G", {{"A1", "A:NOSUCHFN(C);", 8, "", "notes skipped"}, {"A2", "A:C;", 8},
                                            {"A3", "", 8}}));
    WriteUser(LibraryHead() + Group("G", {{"U1", "U:(C;"}, {"U2", "U:C;"}}));
    CVmIndexManager library;
    EXPECT_TRUE(library.Load());
    EXPECT_EQ(Layout(library), "G: A2 U2");
    EXPECT_EQ(boxes, std::vector<std::string>{kNotImported});

    // Also when there is no user library.
    boxes.clear();
    fs::remove(UserPath());
    CVmIndexManager alone;
    EXPECT_FALSE(alone.Load());
    EXPECT_EQ(boxes, std::vector<std::string>{kNotImported});
}

TEST_F(Library, SeventeenOrRepeatedParametersKeepTheFirstSixteenDistinct)
{
    std::vector<std::string> params;
    for (int i = 0; i < 17; ++i) params.push_back(ParamRecord("P" + std::to_string(i), 0, 100, i, i));
    params.insert(params.begin() + 1, ParamRecord("p0", 0, 100, 99, 99));  // a repeat, ignoring case
    WriteSystem(LibraryHead() + Group("G", {{"A", "A:C;", 8, "", "", params}, {"B", "B:C;", 8}}));
    CVmIndexManager library;
    library.Load();
    const CVmIndex* a = library.FindIndex("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->paramCount, 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(std::string(a->params[i].name), "P" + std::to_string(i));
        EXPECT_EQ(a->params[i].value, i);
    }
    EXPECT_NE(library.FindIndex("B"), nullptr);  // the records were all passed over
}

TEST_F(Library, AWrongSystemFileShowsTheErrorAndLoadsNothing)
{
    const std::string user = LibraryHead() + Group("U", {{"U1", "U:C;"}});
    struct Case {
        const char* what;
        std::string systemFile;
        std::string box;
    } cases[] = {
        {"missing", "", kSystemUnreadable},
        {"other key", EncipherIndexFile("Another-Key-0000", LibraryHead()), kSystemUnreadable},
        {"body cut short", EncipherIndexFile(kTestKey, LibraryHead() + Group("G", {})).substr(0, 30), kSystemUnreadable},
        {"wrong head", EncipherIndexFile(kTestKey, "VmIndeX" + LibraryHead().substr(7)), kSystemDamaged},
        {"version 2", EncipherIndexFile(kTestKey, std::string("VmIndex\2\0\0\0", 11)), kSystemDamaged},
        {"head cut short", EncipherIndexFile(kTestKey, "VmInd"), kSystemDamaged},
    };
    for (const Case& c : cases) {
        fs::remove(SystemPath());
        if (!c.systemFile.empty()) WriteBytes(SystemPath(), c.systemFile);
        WriteUser(user);
        boxes.clear();
        CVmIndexManager library;
        EXPECT_FALSE(library.Load()) << c.what;
        EXPECT_EQ(library.GetFirstGroup(), nullptr) << c.what;
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
    }

    // A foreign user file is passed over without a word.
    WriteSystem(LibraryHead() + Group("G", {{"A", "A:C;", 8}}));
    for (const std::string& bad : {std::string("junk"), EncipherIndexFile(kTestKey, "QiOutprt\1\0\0\0")}) {
        WriteBytes(UserPath(), bad);
        boxes.clear();
        CVmIndexManager library;
        EXPECT_FALSE(library.Load());
        EXPECT_EQ(Layout(library), "G: A");
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Library, TheCipherKeysAreTheSettingsValues)
{
    WriteBytes(tree.Path("cfg/VmIndex.ini"), "[Cipher]\nLibraryKey=Another-Key-0000\nExportKey=Export-Key-11111\n");
    WriteBytes(SystemPath(), EncipherIndexFile("Another-Key-0000", LibraryHead() + Group("G", {{"A", "A:C;", 8}})));
    CVmIndexManager library;
    library.Load();
    EXPECT_EQ(Layout(library), "G: A");
    EXPECT_EQ(IndexLibraryKey(), "Another-Key-0000");
    EXPECT_EQ(IndexExportKey(), "Export-Key-11111");
    // No setting, no key: nothing deciphers.
    fs::remove(tree.Path("cfg/VmIndex.ini"));
    boxes.clear();
    CVmIndexManager keyless;
    keyless.Load();
    EXPECT_EQ(keyless.GetFirstGroup(), nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{kSystemUnreadable});
}

// ---- Saving ----

struct LockedSave {
    CVmIndexManager* library;
    std::string path;
};

TEST_F(Library, ABackgroundSaveWaitsForTheLockAndReportsFailureOnTheInterfaceThread)
{
    InitApplication(nullptr, nullptr);
    WriteSystem(LibraryHead() + Group("G", {{"A", "A:C;", 8}}));
    CVmIndexManager library;
    library.Load();

    // A dialog holds the lock: the save waits until it is let go.
    library.lock.Lock();
    ASSERT_TRUE(library.SaveInBackground());
    usleep(150 * 1000);
    EXPECT_FALSE(fs::exists(UserPath()));
    library.lock.Unlock();
    LockedSave s{&library, UserPath()};
    ASSERT_TRUE(wintest::RunUntil([](void* c) { return fs::exists(static_cast<LockedSave*>(c)->path); }, &s, 5000));
    {
        EAutoLock wait(&library.lock);  // the save has let it go
    }
    EXPECT_EQ(Deciphered(UserPath()), LibraryHead() + Group("G", {}));

    // The configuration folder is a file: the save fails, and the box comes
    // on the user-interface thread, not from the save thread.
    fs::remove_all(tree.Path("cfg"));
    WriteBytes(tree.Path("cfg"), "not a folder");
    std::atomic<int> onInterfaceThread{0}, elsewhere{0};
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        (IsUserInterfaceThread() ? onInterfaceThread : elsewhere)++;
        return IDOK;
    });
    boxes.clear();
    ASSERT_TRUE(library.SaveInBackground());
    ASSERT_TRUE(wintest::RunUntil([](void* c) { return !static_cast<std::vector<std::string>*>(c)->empty(); }, &boxes,
                                  5000));
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|保存指标时出现错误：打开文件失败。  "});
    EXPECT_EQ(onInterfaceThread.load(), 1);
    EXPECT_EQ(elsewhere.load(), 0);
    // The user file, after the system file failed, was not touched.
    EXPECT_EQ(Deciphered(UserPath()), LibraryHead() + Group("G", {}));
    EAutoLock wait(&library.lock);
}

TEST_F(Library, ASaveKilledHalfWayLeavesTheOldLibraryReadable)
{
    // A library large enough that a save takes a while.
    const std::string old = LibraryHead() + Group("G", {{"A", "A:C;", 8}});
    WriteSystem(old);
    CVmIndexManager library;
    library.Load();
    std::string notes(50000, 'n');
    for (int i = 0; i < 40; ++i) {
        auto* index = new CVmIndex;
        ASSERT_TRUE(index->Compile("B:C;", 1));
        std::snprintf(index->name, sizeof index->name, "B%d", i);
        index->SetNotes(notes.c_str());
        index->flags = 8;
        library.GetFirstGroup()->Add(index);
    }
    for (int delayMs : {0, 2, 10, 40}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) library.Save();
        }
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Either the old file or a whole new one.
        std::string plain;
        ASSERT_TRUE(DecipherIndexFile(kTestKey, ReadBytes(SystemPath()), &plain)) << delayMs;
        CVmIndexManager reread;
        reread.Load();
        const int count = reread.GetIndexCount();
        EXPECT_TRUE(count == 1 || count == 41) << delayMs << ": " << count;
    }
    boxes.clear();
}

// ---- The shipped library ----

TEST_F(Library, TheShippedSystemLibraryIsTheWritersOwnAndLoads)
{
    const std::string cfg = std::string(CL_RESOURCES_DIR) + "/cfg/";
    fs::copy_file(cfg + "VmIndex.ini", tree.Path("cfg/VmIndex.ini"), fs::copy_options::overwrite_existing);
    fs::copy_file(cfg + "VmIndexS.dat", SystemPath());
    CVmIndexManager library;
    EXPECT_FALSE(library.Load());  // no user library
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadBytes(SystemPath()), SystemLibraryFile(IndexLibraryKey()))
        << "run tools/indexgen resources/cfg after changing the system indicators";

    // The keyboard wizard walks to MACD; the placements the views ask for.
    bool offered = false;
    for (int n = 0; n < library.GetIndexCount(); ++n)
        offered |= std::string(library.GetIndexAt(n)->name) == "MACD";
    EXPECT_TRUE(offered);
    struct Placement {
        const char* name;
        uint32_t placement;
    } placements[] = {{"k", 2}, {"BAR", 2}, {"TWR", 2}, {"OX", 2}, {"MA", 1}, {"BOLL", 1}, {"VOL", 0}, {"macd", 0},
                      {"KDJ", 0}, {"RSI", 0}};
    for (const Placement& p : placements) {
        const CVmIndex* index = library.FindIndex(p.name);
        ASSERT_NE(index, nullptr) << p.name;
        EXPECT_EQ(index->flags & 3, p.placement) << p.name;
        EXPECT_TRUE(index->flags & VMINDEX_SYSTEM) << p.name;
    }
    for (const char* premium : PremiumIndicatorNames) EXPECT_NE(library.FindIndex(premium), nullptr) << premium;
    // A chart's copy compiles.
    CVmIndex copy;
    ASSERT_TRUE(library.GetIndex("MACD", &copy));
    EXPECT_EQ(copy.GetVariableCount(), 3);
    EXPECT_EQ(copy.paramCount, 3u);
}

}  // namespace
