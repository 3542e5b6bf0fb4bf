// Binding of the trading library: the real stand-in library and its variants,
// each copied with its kernel, its broker-side library and the trade-log
// library into a temporary program tree, bound through the trading set-up.
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "trading/trade_binding.h"
#include "panel_host.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Reads an entry of TraderDll by position, taking the table as pointers without gaps. Slots count
// from 0 here, while the messages and the first case's name count from 1, so Slot(6) is slot
// seven.
void* Slot(int slot)
{
    void* p;
    std::memcpy(&p, reinterpret_cast<const char*>(&TraderDll) + size_t(slot) * sizeof p, sizeof p);
    return p;
}

// Whether a line of the journal starts with the text.
bool HasLine(const std::string& journal, const std::string& start)
{
    // The match has to begin a line. A plain search for "Initialize(" would also find it inside
    // "TradeInitialize(" and make the two names look alike.
    return journal.rfind(start, 0) == 0 || journal.find("\n" + start) != std::string::npos;
}

int LoadedObjects()
{
    int n = 0;
    // The callback returns 0 through the comma, because any other value would end the walk after
    // the first object.
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* count) { return ++*static_cast<int*>(count), 0; }, &n);
    return n;
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checks the flags of each box as it comes up and keeps its text. Cases that expect no box
        // look at boxes being empty at their end.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            EXPECT_TRUE(c.flags & MB_TOPMOST);
            EXPECT_EQ(c.flags & MB_ICONERROR, MB_ICONERROR);
            return IDOK;
        });
        // The tables are process-wide. Left as they are, pointers bound by an earlier case would
        // pass for a successful binding here.
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
    }
    void TearDown() override
    {
        // The answerer holds this fixture's address and must not outlive it.
        SetMessageBoxAnswerer({});
        SetLibraryFolder("");
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
    }
    // Lays the libraries into the tree's bin folder (null: left out).
    void Install(const char* trader, const char* kernel = STANDIN_KERNEL, const char* logger = STANDIN_LOGGER_V1)
    {
        // Call this once for a tree: copy_file throws when the target file is already there.
        fs::create_directories(tree.Path("bin"));
        if (trader) fs::copy_file(trader, tree.Path("bin/BrokerTrader.so"));
        if (kernel) fs::copy_file(kernel, tree.Path("bin/KwKernel.so"));
        if (logger) fs::copy_file(logger, tree.Path("bin/vmlogger.so"));
        fs::copy_file(STANDIN_BROKER_SIDE, tree.Path("bin/ZORerazO2Z.so"));
        WriteBytes(tree.Path("bin/BrokerTrader.ini"), "[Journal]\nFile=" + tree.Path("journal.txt") + "\n");
        SetLibraryFolder(tree.Path("bin"));
    }
    std::string Journal() { return Exists(tree.Path("journal.txt")) ? ReadBytes(tree.Path("journal.txt")) : ""; }

    TempTree tree;
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(Binding, SlotSevenTakesTradeInitializeFirstAndInitializeOnlyWithoutIt)
{
    struct Case {
        const char* library;
        const char* called;  // the name slot 7 answers to in the journal
        const char* server;  // the same for slot 6
    } cases[] = {
        {STANDIN_TRADER, "TradeInitialize(", "GetServerName("},
        {STANDIN_TRADER_SECOND_NAMES, "Initialize(", "GetTradeServerName("},
        {STANDIN_TRADER_BOTH_NAMES, "TradeInitialize(", "GetServerName("},
    };
    for (const Case& c : cases) {
        // A tree for each variant, since all of them are installed under the same file name.
        TempTree own;
        fs::create_directories(own.Path("bin"));
        fs::copy_file(c.library, own.Path("bin/BrokerTrader.so"));
        fs::copy_file(STANDIN_KERNEL, own.Path("bin/KwKernel.so"));
        fs::copy_file(STANDIN_BROKER_SIDE, own.Path("bin/ZORerazO2Z.so"));
        WriteBytes(own.Path("bin/BrokerTrader.ini"), "[Journal]\nFile=" + own.Path("journal.txt") + "\n");
        SetLibraryFolder(own.Path("bin"));
        ASSERT_EQ(LoadTraderDll(), 1) << c.library;
        EXPECT_TRUE(boxes.empty());
        // Starts at 1 because slot 0 is optional. Slots 1 to 28 must be filled whichever of the
        // two names the library exports.
        for (int slot = 1; slot < 29; ++slot) EXPECT_NE(Slot(slot), nullptr) << "slot " << slot + 1;
        // A call without a window is refused; the journal names the export.
        EXPECT_EQ(TraderDll.Initialize(nullptr, 0x400 + 1542, 0, "a", "p", "", "Consign.ini"), kTraderInitFailed);
        char name[256];
        TraderDll.GetServerName(0, name, sizeof name);
        // Ends the library's work before the journal is read.
        TraderDll.Finalize();
        const std::string journal = ReadBytes(own.Path("journal.txt"));
        EXPECT_TRUE(HasLine(journal, c.called)) << journal;
        EXPECT_TRUE(HasLine(journal, c.server)) << journal;
        // The name that must not appear. For the library with both names this shows that
        // Initialize was not called in addition to TradeInitialize.
        const char* other = std::strcmp(c.called, "Initialize(") == 0 ? "TradeInitialize(" : "Initialize(";
        EXPECT_FALSE(HasLine(journal, other)) << journal;
    }
}

TEST_F(Binding, WrongVersionOrMissingRequiredExportClearsSlotsTwoOnAndSaysSoAtEveryBind)
{
    struct Case {
        const char* library;
        const char* text;
    } cases[] = {
        {STANDIN_TRADER_V26, kTraderVersionText},
        {STANDIN_TRADER_V28, kTraderVersionText},
        {STANDIN_TRADER_NO_SINGLE_ORDER, kTraderIncompleteText},
    };
    for (const Case& c : cases) {
        TempTree own;
        fs::create_directories(own.Path("bin"));
        fs::copy_file(c.library, own.Path("bin/BrokerTrader.so"));
        fs::copy_file(STANDIN_KERNEL, own.Path("bin/KwKernel.so"));
        // Needed although its own calls are not tested: without the trade-log library
        // ResetTradeLogin would not try to bind, and its box would be missing.
        fs::copy_file(STANDIN_LOGGER_V1, own.Path("bin/vmlogger.so"));
        SetLibraryFolder(own.Path("bin"));
        boxes.clear();
        for (int round = 0; round < 2; ++round) {
            // Tries to bind on its own, and LoadTraderDll then tries again. That makes two boxes
            // in a round and the four compared after both rounds.
            ResetTradeLogin();
            EXPECT_EQ(LoadTraderDll(), 0);
            EXPECT_FALSE(TradingLibraryBound());
            EXPECT_NE(Slot(0), nullptr) << "slot 1 keeps what it found";
            for (int slot = 1; slot < kTraderDllSlots; ++slot) ASSERT_EQ(Slot(slot), nullptr) << "slot " << slot + 1;
        }
        const std::string box = std::string("错误|") + c.text;
        EXPECT_EQ(boxes, std::vector<std::string>(4, box)) << Readable(c.text);
    }
    // The two spaces at the end belong to both texts.
    EXPECT_EQ(std::string(kTraderVersionText), "文件 brokertrader.dll 不匹配，交易初始化失败。  ");
    EXPECT_EQ(std::string(kTraderIncompleteText), "交易初始化失败，请重新安装本软件。  ");
}

TEST_F(Binding, WithoutOptionalExportsTradingStaysAvailable)
{
    Install(STANDIN_TRADER_NO_OPTIONAL);
    ASSERT_EQ(LoadTraderDll(), 1);
    EXPECT_TRUE(TradingLibraryBound());
    // Slot 0 and those from 29 on may stay empty; 1 to 28 decide whether trading is available.
    EXPECT_EQ(Slot(0), nullptr);
    for (int slot = 1; slot < 29; ++slot) EXPECT_NE(Slot(slot), nullptr) << "slot " << slot + 1;
    for (int slot = 29; slot < kTraderDllSlots; ++slot) EXPECT_EQ(Slot(slot), nullptr) << "slot " << slot + 1;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Binding, MissingLibrariesLeaveTradingUnavailableWithoutABox)
{
    {
        Install(nullptr);  // no trading library
        EXPECT_EQ(LoadTraderDll(), 0);
    }
    {
        TempTree own;
        fs::create_directories(own.Path("bin"));
        fs::copy_file(STANDIN_TRADER, own.Path("bin/BrokerTrader.so"));  // no kernel
        SetLibraryFolder(own.Path("bin"));
        EXPECT_EQ(LoadTraderDll(), 0);
    }
    {
        TempTree own;  // no trade-log library: the set-up does not bind
        fs::create_directories(own.Path("bin"));
        fs::copy_file(STANDIN_TRADER, own.Path("bin/BrokerTrader.so"));
        fs::copy_file(STANDIN_KERNEL, own.Path("bin/KwKernel.so"));
        SetLibraryFolder(own.Path("bin"));
        // Called instead of LoadTraderDll, because the condition on the trade-log library belongs
        // to the set-up.
        ResetTradeLogin();
    }
    EXPECT_FALSE(TradingLibraryBound());
    // The table is not cleared between the three blocks, so this covers all of them at once.
    for (int slot = 0; slot < kTraderDllSlots; ++slot) EXPECT_EQ(Slot(slot), nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Binding, BindingAgainLoadsNothingNewAndFillsTheSameTable)
{
    Install(STANDIN_TRADER);
    ResetTradeLogin();
    ASSERT_TRUE(TradingLibraryBound());
    // A copy of the first binding, compared byte by byte with the second.
    const TraderDllTable first = TraderDll;
    const int loaded = LoadedObjects();
    // Emptied so that equal contents below can only come from binding again and not from
    // leftovers.
    std::memset(&TraderDll, 0, sizeof TraderDll);
    ResetTradeLogin();
    EXPECT_EQ(LoadTraderDll(), 1);
    EXPECT_EQ(LoadedObjects(), loaded);
    // Equal pointers mean that the second binding found the library at the same place in memory.
    EXPECT_EQ(std::memcmp(&first, &TraderDll, sizeof first), 0);
    // The accepted version; the variants for 26 and 28 are turned away in the case above.
    EXPECT_EQ(TraderDll.GetTraderDllVersion(), 27);
    EXPECT_TRUE(boxes.empty());
    // The trading-system kind and short name come from the library's settings.
    WriteBytes(tree.Path("bin/BrokerTrader.ini"), "[System]\nKind=2\nShortName=ZHENGDA\n");
    char shortName[16] = {};
    EXPECT_EQ(TraderDll.GetShortNameOfTradeSystem(shortName), 2);
    EXPECT_STREQ(shortName, "ZHENGDA");
    // The kind comes back without a buffer too, as with ShortName in the panel tests.
    EXPECT_EQ(TraderDll.GetShortNameOfTradeSystem(nullptr), 2);
}
