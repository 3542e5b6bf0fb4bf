// The tradeable contract table over real market tables in a temporary
// program tree: product keys and group labels, the product groups, the
// per-product order defaults of the account's Consign.ini, the look-ups by
// code and handle against the table-order walk, and the account's short
// names and shortcut file.
#include "../marketdata/market_fixture.h"
#include "foundation/mem_heap.h"
#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"
#include "marketdata/stock_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;

namespace {

// Also the name of the account's folder below the user folder.
const char kAccount[] = "8800001";

// Fields not set here are zero. The exchange is SHFE unless given, even for IF1405, and the order
// defaults test makes use of that.
CVemoInstrumentField Instrument(const char* code, const char* exchange = "SHFE", int multiple = 5, double tick = 10)
{
    CVemoInstrumentField f{};
    std::snprintf(f.code, sizeof f.code, "%s", code);
    std::snprintf(f.exchange, sizeof f.exchange, "%s", exchange);
    f.multiple = multiple;
    f.tick = tick;
    f.tradeable = 1;
    return f;
}

// Provides real market tables and an account folder, but leaves the contract table to each test,
// which fills it through Build after writing the settings it needs.
class ContractTableTest : public MarketTree {
protected:
    void SetUp() override
    {
        saved = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        // The folder must exist before a test writes Consign.ini or the shortcut file is saved in
        // it.
        std::filesystem::create_directories(tree.Path("user/") + kAccount);
        // Two markets: the table's order is the market tables' order.
        std::string names, aliases;
        // Records are numbered in this order: cu1405 is 0, cu1406 is 1, al1405 is 2, a1405 is 3
        // and the option is 4. The expected table order and the handles used in the tests depend
        // on it.
        for (auto [code, name] : {std::pair{"cu1405", "沪铜1405"}, {"cu1406", "沪铜1406"}, {"al1405", "沪铝1405"},
                                  {"a1405", "豆一1405"}, {"m1405-C-30001", "豆粕购"}}) {
            names += StockRecord(0, code, name);
            // Each alias fills 21 bytes, so the option's 13 characters get 8 zeros.
            aliases += std::string(code) + std::string(21 - std::strlen(code), '\0');
        }
        WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
        WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
        WriteBytes(DataFile("CFFEX", "nametbl.vm"), StockRecord(0, "IF1405", "沪深1405"));
        WriteBytes(DataFile("CFFEX", "nametble.vm"), std::string("IF1405") + std::string(15, '\0'));
        // Lists both market numbers used below. The count of 2 at the end of SetUp confirms that
        // the file was read and both were found.
        WriteBytes(tree.Path("cfg/Trading.ini"), "[Option]\nContractMapPriority=2100,2200\n");
        MarketSpec shfe{2100, 1, "上期所", "SHFE", 50, 900, 1500};
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        MarketSpec cffex{2200, 1, "中金所", "CFFEX", 50, 930, 1515};
        cffex.types = {{100, "F", {{930, 1130}, {1300, 1515}}}};
        BuildMarkets({shfe, cffex});
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        ASSERT_EQ(GetContractMapMarketCount(), 2u);
    }
    void TearDown() override
    {
        Contracts.Clear();
        ProductGroups->Clear();
        ShortNames->Clear();
        OptionShortcuts->Clear();
        // Repeated here for the case that a failed assertion leaves the memory test before it
        // lifts the refusal itself.
        SetHeapRefusal(nullptr);
        SetUserFolder(saved.c_str());
        FailOnMessageBox();
        MarketTree::TearDown();
    }
    // The settings are read while records are made, so a test that needs keys has to write this
    // file before it calls Build.
    std::string Consign() const { return tree.Path("user/") + kAccount + "/Consign.ini"; }
    // The table of the given codes as a login builds it.
    void Build(std::initializer_list<const char*> codes)
    {
        std::vector<CContractInfo> records;
        for (const char* code : codes) {
            CContractInfo c;
            // A code without a market record gives false and is left out, so the table can be
            // shorter than the list.
            if (MakeContractRecord(Instrument(code), AccountSettingsFile(kAccount), c)) records.push_back(c);
        }
        ASSERT_TRUE(Contracts.Replace(records.data(), int32_t(records.size())));
        // Groups are ranges of row numbers in the contract table, so they have to be rebuilt after
        // the rows are replaced.
        RebuildProductGroups();
    }

    std::string saved;
};

}  // namespace

TEST_F(ContractTableTest, ProductKeysAndGroupLabels)
{
    Build({"cu1405", "a1405", "IF1405", "m1405-C-30001"});
    struct Case {
        const char* code;
        const char* key;
        const char* label;  // null: no instrument record
    };
    // A future's key is its code without the month. The label adds the name without its digits,
    // and a one-letter key is padded to two places, hence the two blanks after a. The option keeps
    // its whole code as key and falls under the common label.
    const Case cases[] = {
        {"cu1405", "cu", "cu 沪铜"},
        {"a1405", "a", "a  豆一"},
        {"IF1405", "IF", "IF 沪深"},
        {"m1405-C-30001", "m1405-C-30001", "其它"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CContractInfo* info = FindContractInfo(c.code);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(ContractProductKey(info), c.key);
        char label[32];
        EXPECT_NE(ProductGroupLabel(info, label), nullptr);
        EXPECT_STREQ(label, c.label) << Readable(label);
    }
    // A handle with no instrument record: the letters only, and null.
    CContractInfo stray = *FindContractInfo("cu1405");
    // Market 0 has five records, so 40 points past them. The change is made on a copy and leaves
    // the table as it is.
    stray.stock.index = 40;
    char label[32];
    EXPECT_EQ(ProductGroupLabel(&stray, label), nullptr);
    // Even though null is returned, the label buffer is filled and can be shown.
    EXPECT_STREQ(label, "cu");
}

TEST_F(ContractTableTest, TableIsSortedByHandleAndGroupsNeighbouringProducts)
{
    // Given out of order and with an unknown code: the table follows the
    // market tables and leaves the unknown one out.
    Build({"IF1405", "al1405", "zz9999", "cu1406", "cu1405"});
    // Five codes went in; zz9999 is in neither market.
    ASSERT_EQ(Contracts.Count(), 4);
    const std::vector<std::string> order{"cu1405", "cu1406", "al1405", "IF1405"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Contracts.Items()[i].code, order[size_t(i)]) << i;
    EXPECT_EQ(FindContractInfo("zz9999"), nullptr);
    ASSERT_EQ(ProductGroups->GetCount(), 3);
    const ContractNameList* g = ProductGroups->GetItems();
    // First and last are row numbers and both belong to the group: cu covers rows 0 to 1, al only
    // row 2.
    EXPECT_EQ(std::make_pair(g[0].first, g[0].last), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(g[1].first, g[1].last), std::make_pair(2, 2));
    EXPECT_EQ(std::make_pair(g[2].first, g[2].last), std::make_pair(3, 3));

    // A product split by another in table order makes two groups.
    CContractInfo split[3] = {Contracts.Items()[0], Contracts.Items()[2], Contracts.Items()[1]};
    // The new indexes make the table order cu1405, al1405, cu1406. Groups join neighbouring rows
    // only, so cu appears twice and each of the three groups has one row.
    split[1].stock.index = 1;  // al between the two coppers
    split[2].stock.index = 2;
    ASSERT_TRUE(Contracts.Replace(split, 3));
    RebuildProductGroups();
    ASSERT_EQ(ProductGroups->GetCount(), 3);
    // The list is asked for again instead of using g, which was fetched before the rebuild.
    EXPECT_EQ(ProductGroups->GetItems()[2].last, 2);
}

TEST_F(ContractTableTest, OrderDefaultsComeFromTheProductsKeys)
{
    // Keys are per product, not per contract, so cu=3 applies to cu1405. The stop entries hold
    // stop loss, take profit and trailing step in that order.
    WriteBytes(Consign(), "[DefVol]\ncu=3\n[DefCloseVol]\ncu=2\n[DefaultHeage]\ncu=1\n"
                          "[AutoBuyStop]\ncu=0,8,3\nal=5,0,3\n[AutoSellStop]\ncu=5,0,3\n");
    Build({"cu1405", "al1405", "IF1405"});
    const CContractInfo* cu = FindContractInfo("cu1405");
    const CContractInfo* al = FindContractInfo("al1405");
    const CContractInfo* f = FindContractInfo("IF1405");
    ASSERT_TRUE(cu && al && f);
    EXPECT_EQ(cu->defVol, 3);
    EXPECT_EQ(cu->defCloseVol, 2);
    EXPECT_EQ(cu->defHedge, 1);
    // The file says 0,8,3, but the trailing step of 3 is dropped because the stop loss is 0. For
    // al, 5,0,3 keeps its step.
    EXPECT_EQ(std::vector<int32_t>({cu->buyStopLoss, cu->buyTakeProfit, cu->buyTrailStep}),
              std::vector<int32_t>({0, 8, 0}))
        << "no stop: no trailing step";
    EXPECT_EQ(std::vector<int32_t>({cu->sellStopLoss, cu->sellTakeProfit, cu->sellTrailStep}),
              std::vector<int32_t>({5, 0, 3}));
    EXPECT_EQ(std::vector<int32_t>({al->buyStopLoss, al->buyTakeProfit, al->buyTrailStep}),
              std::vector<int32_t>({5, 0, 3}));
    // No keys: one lot, nothing else.
    EXPECT_EQ(std::vector<int32_t>({f->defVol, f->defCloseVol, f->defHedge, f->buyStopLoss, f->sellTakeProfit}),
              std::vector<int32_t>({1, 0, 0, 0, 0}));
    // Multiple, tick and exchange are taken from the instrument record, not from the settings
    // file.
    EXPECT_EQ(f->multiple, 5);
    EXPECT_EQ(f->tick, 10);
    EXPECT_STREQ(f->exchange, "SHFE");
    // The handle leads to market 1 although the instrument names SHFE, so the record was found by
    // its code.
    EXPECT_EQ(HandleOf(f->stock), STKPTR(GetStockInfo(STKPTR(1, 0, 0))));
}

TEST_F(ContractTableTest, LookupsAnswerAsTheTableOrderWalk)
{
    Build({"cu1405", "cu1406", "al1405", "IF1405", "a1405"});
    // The walk in table order the look-up must agree with.
    auto walk = [](const char* code) -> CContractInfo* {
        for (int32_t i = 0; i < Contracts.Count(); ++i)
            if (GbkEqualNoCase(Contracts.Items()[i].code, code)) return &Contracts.Items()[i];
        return nullptr;
    };
    // Besides upper and lower case, the list has a shortened code, an empty one and one with a
    // trailing blank. These must not match a row by prefix or after trimming.
    for (const char* code : {"cu1405", "CU1405", "Cu1406", "if1405", "A1405", "a140", "", "cu1405 "}) {
        SCOPED_TRACE(code);
        // Pointers are compared, so both must give the very same row or both null.
        EXPECT_EQ(FindContractInfo(code), walk(code));
    }
    EXPECT_EQ(FindContractInfo(nullptr), nullptr);
    // Each row has its own handle, so searching by it must lead back to that row.
    for (int32_t i = 0; i < Contracts.Count(); ++i)
        EXPECT_EQ(Contracts.FindByHandle(Contracts.Items()[i].stock), &Contracts.Items()[i]);
}

TEST_F(ContractTableTest, ARebuildWithoutMemoryKeepsTheOldTable)
{
    Build({"cu1405", "cu1406"});
    const CContractInfo* before = Contracts.Items();
    // Only a request for exactly three records is refused, so other allocations still succeed and
    // the failure hits the new table's memory.
    SetHeapRefusal([](int32_t n) { return n == 3 * int32_t(sizeof(CContractInfo)); });
    CContractInfo three[3] = {Contracts.Items()[0], Contracts.Items()[1], Contracts.Items()[1]};
    EXPECT_FALSE(Contracts.Replace(three, 3));
    SetHeapRefusal(nullptr);
    EXPECT_EQ(Contracts.Count(), 2);
    // The address is the same as before: after a failed replacement, pointers into the table still
    // hold.
    EXPECT_EQ(Contracts.Items(), before);
    // The look-up by code must have survived too, not just the rows.
    EXPECT_EQ(FindContractInfo("cu1406"), &Contracts.Items()[1]);
}

TEST_F(ContractTableTest, ShortNamesLoadTheValidEntriesAndSaveThemRenumbered)
{
    // sc2 has no comma and is passed over, while reading goes on with sc3. There is no sc4, and
    // sc5 behind that gap is not loaded.
    WriteBytes(Consign(), "[ShortCut]\nsc1=x,cu1405\nsc2=nocomma\nsc3=y,al1405\nsc5=z,IF1405\n[Other]\nk=v\n");
    // A leftover entry, which loading has to clear: the count below is 2, not 3.
    ShortNames->Add(ShortContractName{"old", "zz"});
    LoadShortContractNames(kAccount);
    ASSERT_EQ(ShortNames->GetCount(), 2);
    EXPECT_STREQ(ShortNames->GetItems()[0].shortName, "x");
    EXPECT_STREQ(ShortNames->GetItems()[0].code, "cu1405");
    EXPECT_STREQ(ShortNames->GetItems()[1].shortName, "y");
    EXPECT_STREQ(ShortNames->GetItems()[1].code, "al1405");
    SaveShortContractNames(kAccount);
    const std::string saved = ReadBytes(Consign());
    EXPECT_NE(saved.find("sc1=x,cu1405"), std::string::npos) << saved;
    // The entry read as sc3 is now second in the list and is saved as sc2.
    EXPECT_NE(saved.find("sc2=y,al1405"), std::string::npos) << saved;
    // The old keys must be gone from the file, otherwise the next load would find entries twice or
    // out of date.
    for (const char* gone : {"sc3", "sc5", "nocomma"}) EXPECT_EQ(saved.find(gone), std::string::npos) << gone;
    EXPECT_NE(saved.find("k=v"), std::string::npos) << "other sections stay";
}

TEST_F(ContractTableTest, ShortcutFileStartsWithTheDefaultSetAndStaysOneSetPerLogin)
{
    const std::string file = tree.Path("user/") + kAccount + "/OptionShortcut.dat";
    // The default set, byte by byte: key, action, two padding bytes, number.
    std::string fixture;
    // Each row is slot, action character and number; the slot equals the row's place in the file.
    const int set[9][3] = {{0, '1', 0}, {1, '3', 1}, {2, '1', 0}, {3, '3', 1}, {4, '2', 2},
                           {5, '1', 0}, {6, '2', 0}, {7, '3', 0}, {8, '4', 0}};
    for (const auto& s : set) {
        std::string r(8, '\0');
        r[0] = char(s[0]);
        r[1] = char(s[1]);
        Put32(r, 4, uint32_t(s[2]));
        fixture += r;
    }
    // There is no file yet, so loading also writes the default set.
    LoadOptionShortcuts(kAccount);
    EXPECT_EQ(ReadBytes(file), fixture);
    ASSERT_TRUE(SetOptionShortcut(kAccount, 5, '1', 3));
    std::string changed = fixture;
    // Slot 5 starts at byte 40 and its number at byte 44. Nothing else in the file may change.
    Put32(changed, 5 * 8 + 4, 3);
    EXPECT_EQ(ReadBytes(file), changed);
    // Each login reads the file afresh: no record of the last one stays.
    for (int login = 0; login < 2; ++login) {
        // If loading added to the records already in memory, the saved file would grow from 72 to
        // 144 bytes.
        LoadOptionShortcuts(kAccount);
        ASSERT_TRUE(SaveOptionShortcuts(kAccount));
        EXPECT_EQ(ReadBytes(file), changed) << login;
    }
    char action = 0;
    int32_t number = 0;
    GetOptionShortcut(5, &action, &number);
    EXPECT_EQ(action, '1');
    EXPECT_EQ(number, 3);
    // An unknown slot gives action 0, and the number's pointer may be null when it isn't wanted.
    GetOptionShortcut(12, &action, nullptr);
    EXPECT_EQ(action, 0);
    // A new slot is appended.
    ASSERT_TRUE(SetOptionShortcut(kAccount, 12, 'q', 7));
    // Nine default records and the new one make ten of 8 bytes.
    EXPECT_EQ(ReadBytes(file).size(), 80u);
    // An account that names no plain folder writes nothing.
    EXPECT_FALSE(SaveOptionShortcuts("../x"));
}
