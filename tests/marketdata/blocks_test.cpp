// Blocks and the user-market tree over real files in a program tree: the
// downloaded system blocks with their type groups and index weights, the
// block INI files in both forms, the limits of the block table, the
// lookups, and the user-market tree with its folders made blocks.
#include "marketdata/block_tree.h"
#include "marketdata/blocks.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/user_market.h"
#include "time_fixture.h"
#include "vcl/menus.h"

using namespace market_fixture;
using namespace testing_support;

namespace {
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
std::string Field(const std::string& text, size_t size)
{
    std::string b(size, '\0');
    PutText(b, 0, text, size);
    return b;
}

// A user-market record.
std::string Node(int16_t id, int16_t parent, const std::string& name, uint8_t kind, uint16_t keyOrCount,
                 const std::string& code = "", int8_t expand = 0)
{
    std::string b = U16(uint16_t(id)) + U16(uint16_t(parent)) + Field(name, 21) + std::string(1, char(kind)) +
                    U16(keyOrCount);
    if (kind == 0)
        b += std::string(1, char(expand)) + std::string(64, '\x7F');  // stored children are not used
    else
        b += Field(code, 65);
    return b;
}

class Blocks : public time_fixture::TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        MarketSpec sh{1000, 0, "上证", "SH", 100, 930, 1500};
        sh.types = {{10, "A", {{930, 1130}}}, {10, "B", {{930, 1130}}}};
        MarketSpec sf{2000, 1, "期货", "SF", 100, 900, 1500};
        sf.types = {{100, "F", {{900, 1500}}}};
        WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "600000", "浦发") + StockRecord(0, "600036", "招行") +
                                                     StockRecord(1, "900901", "B股"));
        WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu01", "铜") + StockRecord(0, "al01", "铝"));
        BuildMarkets({sh, sf});
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i]->LoadNameTable();
        std::filesystem::create_directories(tree.Path("cfg/Block"));
        std::filesystem::create_directories(tree.Path("user"));
    }
    void TearDown() override
    {
        ResetBlockTables(true);
        CUserMarketMgr::FreeInstance();
        TimeTree::TearDown();
    }
    void Types(const std::vector<std::pair<uint8_t, std::string>>& types)
    {
        std::string b = "HEAD";
        for (auto& t : types) b += std::string(1, char(t.first)) + Field(t.second, 36);
        WriteBytes(tree.Path("cfg/Block/BlockType.idx"), b);
    }
    void Index(uint8_t type, const std::vector<std::pair<uint32_t, std::string>>& entries)
    {
        std::string b = "HEADR" + U32(uint32_t(entries.size()));
        for (auto& e : entries) b += U32(e.first) + Field(e.second, 17) + U32(77);
        WriteBytes(tree.Path("cfg/Block/Block" + std::to_string(type) + ".idx"), b);
    }
    void Members(uint32_t file, const std::vector<std::pair<uint16_t, std::string>>& members)
    {
        std::string b = "X" + U32(file) + U16(uint16_t(members.size()));
        for (auto& m : members) b += U16(m.first) + Field(m.second, 21);
        WriteBytes(tree.Path("cfg/Block/" + std::to_string(file) + ".dat"), b);
    }
    static std::string Names(const BLKGROUP& g)
    {
        std::string s;
        for (uint16_t i = 0; i < g.blockCount; ++i) s += std::string(BlockTable[g.blockIds[i]].name) + "|";
        return Readable(s);
    }
    static std::string MemberCodes(const BLOCKINFO* b)
    {
        if (!b) return "none";
        std::string s;
        for (uint16_t i = 0; i < b->memberCount; ++i) s += std::string(GetStockInfo(b->members[i].ToStkPtr())->code) + " ";
        return s;
    }
    STKPTR Stock(uint8_t market, uint16_t index) { return STKPTR(market, 0, index); }
};
}  // namespace

TEST_F(Blocks, SystemBlocksMakeTypeGroupsWithHeaderBlocksAndIndexWeights)
{
    Types({{1, "行业"}, {2, "一二三四五六七八"}, {3, "空的"}});
    Index(1, {{10, "银行"}, {11, "ABCDEFGHIJKLMNOPQ"}, {12, "沪深300"}});
    Index(2, {{13, "甲乙丙丁戊己庚辛"}});
    Members(10, {{1000, "600036"}, {1000, "nosuch"}, {2000, "CU01"}, {9999, "600000"}});
    Members(12, {{1000, "600000"}, {1000, "600036"}, {2000, "cu01"}});
    Cfg("hs300w.ini", "[WEIGHT]\n600000=5\n600036=1.5\n");
    LoadAllBlocks();

    ASSERT_EQ(BlockGroupCount, 4);  // two type groups, the configuration and the user group
    EXPECT_EQ(Readable(BlockGroupTable[0].name), Readable("行业板块"));
    EXPECT_EQ(Names(BlockGroupTable[0]), Readable("^行业板块|银行|ABCDEFGHIJKLMNO|沪深300|"));
    // 16-byte names cut to 14 bytes: no half character is kept.
    EXPECT_EQ(Readable(BlockGroupTable[1].name), Readable("一二三四五六七"));
    EXPECT_EQ(Names(BlockGroupTable[1]), Readable("^一二三四五六七|甲乙丙丁戊己庚|"));
    EXPECT_EQ(BlockGroupTable[1].typeId, 2);
    EXPECT_EQ(FindMarketBlockGroup(2), &BlockGroupTable[1]);
    EXPECT_EQ(FindMarketBlockGroup(3), nullptr);
    EXPECT_EQ(BlockGroupTable[2].kind, GROUP_CONFIG);
    EXPECT_EQ(FindUserBlockGroup(), &BlockGroupTable[3]);

    const BLOCKINFO* bank = FindBlockByName("银行");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->kind, BLOCK_SYSTEM);
    EXPECT_EQ(bank->position, 1);
    EXPECT_EQ(MemberCodes(bank), "600036 cu01 ");
    EXPECT_EQ(bank->members[1].position, 1);
    EXPECT_EQ(FindBlockByName("^行业板块")->memberCount, 0);
    EXPECT_FLOAT_EQ(MarketTable[0]->finance[0].indexWeight, 0.05f);
    EXPECT_FLOAT_EQ(MarketTable[0]->finance[1].indexWeight, 0.015f);
}

TEST_F(Blocks, BlockFilesOfBothFormsAndTheirSaving)
{
    // A versioned file: a missing key ends the block, an unknown instrument
    // is skipped.
    const std::string config = "[FileInfo]\nVersion=1\n[配置]\nI1=SF cu01\nI2=SF nosuch\nI3=sh 600000\n"
                               "[断开]\nI1=SF cu01\nI3=SF al01\n";
    Cfg("blocks.ini", config);
    // The user's file in the older form: market code and code, or the
    // market index and the code from the fifth character.
    const std::string user = tree.Path("user/blocks.ini");
    WriteBytes(user, "[自选]\r\nSF cu01\r\n01  al01\r\n00  cu01\r\nSF nosuch\r\n[空的]\r\n");
    LoadAllBlocks();
    EXPECT_EQ(MemberCodes(FindBlockByName("配置")), "cu01 600000 ");
    EXPECT_EQ(MemberCodes(FindBlockByName("断开")), "cu01 ");
    EXPECT_EQ(MemberCodes(FindBlockByName("自选")), "cu01 al01 ");
    EXPECT_EQ(FindBlockByName("自选")->kind, BLOCK_USER);
    EXPECT_EQ(FindBlockByName("配置")->kind, BLOCK_CONFIG);
    const std::string versioned = "[FileInfo]\r\nVersion=1\r\n\r\n[自选]\r\nI1=SF cu01\r\nI2=SF al01\r\n\r\n[空的]\r\n";
    EXPECT_EQ(Readable(ReadBytes(user)), Readable(versioned));
    EXPECT_EQ(ReadBytes(tree.Path("cfg/blocks.ini")), config);  // left as it was

    // A new user block, saved and read back; the empty block survives.
    BLOCKINFO* b = NewUserBlock();
    ASSERT_NE(b, nullptr);
    CopyGbkCut(b->name, sizeof b->name, "新的");
    BLKGROUP* g = FindUserBlockGroup();
    b->groupId = g->groupId;
    b->members[0] = BLKSTKPTR{0, 0, 1, 0, 0, 0};
    b->memberCount = 1;
    g->blockIds[g->blockCount++] = b->blockId;
    FindBlockByName("自选")->inUse = 0;  // deleted in the editor
    EXPECT_EQ(FindBlockByName("自选"), nullptr);
    SaveUserBlocks();
    LoadAllBlocks();
    EXPECT_EQ(FindBlockByName("自选"), nullptr);
    EXPECT_EQ(MemberCodes(FindBlockByName("新的")), "600036 ");
    ASSERT_NE(FindBlockByName("空的"), nullptr);
    EXPECT_EQ(FindBlockByName("空的")->memberCount, 0);
    EXPECT_EQ(FindBlockByName(""), nullptr);
    EXPECT_EQ(FindBlockByName(nullptr), nullptr);
}

TEST_F(Blocks, MembersAreSavedInOneRunAfterOneOfThemVanished)
{
    WriteBytes(tree.Path("user/blocks.ini"), "[FileInfo]\r\nVersion=1\r\n\r\n[自选]\r\nI1=SH 600000\r\nI2=SH 900901\r\n"
                                             "I3=SH 600036\r\nI4=SF al01\r\n");
    LoadAllBlocks();
    ASSERT_EQ(MemberCodes(FindBlockByName("自选")), "600000 900901 600036 al01 ");
    // The market's name table loses its last instrument.
    MarketTable[0]->stockCount = 2;
    SaveUserBlocks();
    EXPECT_EQ(Readable(ReadBytes(tree.Path("user/blocks.ini"))),
              Readable("[FileInfo]\r\nVersion=1\r\n\r\n[自选]\r\nI1=SH 600000\r\nI2=SH 600036\r\nI3=SF al01\r\n"));
    MarketTable[0]->stockCount = 3;
    LoadAllBlocks();
    EXPECT_EQ(MemberCodes(FindBlockByName("自选")), "600000 600036 al01 ");
}

TEST_F(Blocks, TheTableGivesNoRecordAfter1024AndPrefersUserMarketBlocks)
{
    Types({});  // no block types: no type groups, the other two all the same
    Index(1, {});
    LoadAllBlocks();
    ASSERT_EQ(BlockGroupCount, 2);
    EXPECT_EQ(BlockGroupTable[0].kind, GROUP_CONFIG);
    EXPECT_EQ(BlockGroupTable[1].kind, GROUP_USER);
    const int32_t start = BlockCount;
    BLOCKINFO* b = NewUserBlock();
    ASSERT_NE(b, nullptr);
    char expected[16];
    std::snprintf(expected, sizeof expected, "板块%02d", start);
    EXPECT_STREQ(b->name, expected);
    while (NewUserBlock()) {
    }
    EXPECT_EQ(BlockCount, BLOCK_ROOM);
    EXPECT_STREQ(BlockTable[123].name, "板块123");
    BlockTable[5].inUse = 0;
    EXPECT_EQ(NewUserBlock(), nullptr);

    ResetBlockTables(false);
    EXPECT_EQ(GetBlockIdOfStock(Stock(0, 0)), 0);
    STKPTR pf = Stock(0, 0), b2 = Stock(0, 2);
    int user = NewUserBlock()->blockId;  // a user block holding 浦发
    BlockTable[user].members[0] = BLKSTKPTR{0, 0, 0, 0, 0, 0};
    BlockTable[user].memberCount = 1;
    int market = AddMarketBlock("上证", 0);
    int type = AddMarketTypeBlock("B股", 0, 1);
    EXPECT_EQ(GetBlockIdOfStock(pf), market);
    int mine = AddUserMarketBlock("我的", &pf, 1);
    EXPECT_EQ(GetBlockIdOfStock(pf), mine);
    EXPECT_EQ(GetBlockIdOfStock(b2), market);
    EXPECT_EQ(GetBlockIdOfStock(Stock(1, 0)), user);  // in no block: the first block
    EXPECT_EQ(GetTypeBlockId(1000, "b"), type);
    EXPECT_EQ(GetTypeBlockId(1000, "A"), -1);
    EXPECT_EQ(GetTypeBlockId(9999, "B"), -1);
    EXPECT_EQ(AddMarketTypeBlock("x", 0, 7), -1);
    EXPECT_EQ(AddMarketBlock("x", 9), -1);
    EXPECT_EQ(MemberCodes(&BlockTable[type]), "900901 ");
    EXPECT_EQ(BlockTable[type].market, 0);
    EXPECT_EQ(BlockTable[type].type, 1);
}

TEST_F(Blocks, UserMarketFilesOfEveryShape)
{
    const std::string path = tree.Path("cfg/usrmkt.dat");
    CUserMarketMgr* mgr = CUserMarketMgr::GetInstance();
    EXPECT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);  // missing: empty
    WriteBytes(path, std::string(40, 'H'));
    EXPECT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);
    EXPECT_TRUE(mgr->Nodes().empty());
    EXPECT_EQ(mgr->header[0], 'H');
    WriteBytes(path, std::string(39, 'H'));
    EXPECT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 0);
    EXPECT_TRUE(mgr->Nodes().empty());

    // A branch with 40 children keeps the first 32; a record of an unknown
    // kind and the trailing bytes are skipped.
    std::string file(40, '\0');
    file += Node(1, -1, "很多", 0, 0);
    for (int16_t k = 0; k < 40; ++k) file += Node(int16_t(100 + k), 1, "s", 2, 2000, k % 2 ? "cu01" : "AL01");
    file += Node(7, -1, "?", 9, 0) + "tail";
    WriteBytes(path, file);
    ASSERT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);
    ASSERT_EQ(mgr->Nodes().size(), 41u);
    CUserMarketBaseNode* many = mgr->FindNode(1);
    EXPECT_EQ(many->GetChildCount(), 32);
    EXPECT_EQ(many->GetChildId(31), 131);
    EXPECT_EQ(many->GetChildId(32), -1);
    EXPECT_EQ(many->GetStocks(nullptr), 32);
    EXPECT_EQ(static_cast<CUserMarketStockNode*>(mgr->FindNode(100))->GetStkPtr(), STKPTR(1, 0, 1));

    // Parent loops, through a node that names itself and through a
    // repeated id: refused, and nothing runs without end.
    file = std::string(40, '\0') + Node(1, -1, "顶", 0, 0) + Node(2, 1, "中", 0, 0) + Node(1, 2, "又顶", 0, 0) +
           Node(3, 2, "品种", 2, 2000, "cu01") + Node(5, 5, "自己", 0, 0);
    WriteBytes(path, file);
    ASSERT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);
    ResetBlockTables(false);
    mgr->BuildBlocks();
    EXPECT_EQ(mgr->FindNode(1)->GetStocks(nullptr), 0);
    EXPECT_EQ(mgr->FindNode(1)->key, -1);
    EXPECT_EQ(mgr->FindNode(5)->GetChildCount(), 0);

    // Forty levels of two nodes sharing an id: every node is walked once,
    // not once per path (2^40).
    file = std::string(40, '\0') + Node(10, -1, "顶", 0, 0);
    for (int16_t level = 1; level <= 40; ++level)
        file += Node(int16_t(10 + level), int16_t(9 + level), "层", 0, 0) + Node(int16_t(10 + level), int16_t(9 + level), "层", 0, 0);
    file += Node(500, 50, "铜", 2, 2000, "cu01");
    WriteBytes(path, file);
    ASSERT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);
    EXPECT_EQ(mgr->FindNode(10)->GetStocks(nullptr), 1);
    EXPECT_EQ(mgr->FindNode(10)->GetChildCount(), 1);
}

TEST_F(Blocks, UserMarketFoldersBecomeBlocks)
{
    std::string file = std::string(40, '\0') +
                       Node(1, -1, "期货", 0, 0, "", 1) +                 // expanded: its children make blocks
                       Node(2, 1, "全部", 1, 2000, "ALLGRP") +          // named after its parent
                       Node(3, 1, "上证B股", 1, 1000, "b") +            // a market type
                       Node(4, 1, "所有品种", 0, 0) +                   // named after its parent
                       Node(5, 4, "铜", 2, 2000, "cu01") + Node(6, 4, "浦发", 2, 1000, "600000") +
                       Node(7, -1, "所有品种", 0, 0) + Node(8, 7, "无", 2, 2000, "nosuch") +
                       Node(9, -1, "一二三四五六七八九", 0, 0) + Node(10, 9, "铝", 2, 2000, "al01") +
                       Node(11, -1, "无市场", 1, 4242, "ALLGRP");
    WriteBytes(tree.Path("cfg/usrmkt.dat"), file);
    TBlockGroup* blocks = new TBlockGroup();
    CUserMarketMgr* mgr = CUserMarketMgr::GetInstance();
    EXPECT_EQ(mgr->FindNode(1)->key, -1);
    EXPECT_EQ(mgr->FindNode(1)->GetShownChildCount(), 3);
    EXPECT_EQ(mgr->FindNode(4)->GetShownChildCount(), 0);
    const BLOCKINFO* all = FindBlockById(int16_t(mgr->FindNode(2)->key));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Readable(all->name), Readable("期货"));
    EXPECT_EQ(all->kind, BLOCK_MARKET);
    EXPECT_EQ(MemberCodes(all), "cu01 al01 ");
    const BLOCKINFO* type = FindBlockById(int16_t(mgr->FindNode(3)->key));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(MemberCodes(type), "900901 ");
    const BLOCKINFO* branch = FindBlockById(int16_t(mgr->FindNode(4)->key));
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(Readable(branch->name), Readable("期货"));
    EXPECT_EQ(branch->kind, BLOCK_USER_MARKET);
    EXPECT_EQ(MemberCodes(branch), "cu01 600000 ");
    EXPECT_EQ(branch->market, 1);
    // At top level it keeps its own name, but lists nothing: no block.
    EXPECT_EQ(mgr->FindNode(7)->key, -1);
    // A long name gives its last 12 bytes.
    const BLOCKINFO* tail = FindBlockById(int16_t(mgr->FindNode(9)->key));
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(Readable(tail->name), Readable("四五六七八九"));
    EXPECT_EQ(mgr->FindNode(11)->key, -1);
    EXPECT_EQ(mgr->FindNode(11)->GetStocks(nullptr), 0);
    // The tree's blocks take the lowest ids.
    EXPECT_EQ(all->blockId, 0);
    delete blocks;
    EXPECT_EQ(BlockCount, 0);
}

TEST_F(Blocks, ShortNamesAndCutNamesKeepWholeCharacters)
{
    EXPECT_STREQ(CUserMarketBaseNode::ShortName("fifteen-bytes!!"), "fifteen-bytes!!");
    EXPECT_STREQ(CUserMarketBaseNode::ShortName("sixteen-bytes!!!"), "een-bytes!!!");
    // The last 12 bytes would begin inside a character: the tail starts after it.
    EXPECT_EQ(Readable(CUserMarketBaseNode::ShortName("一二三四五六七八a")), Readable("四五六七八a"));
    char name[BLOCK_NAME_SIZE];
    CopyGbkCut(name, sizeof name, "a一二三四五六七八");
    EXPECT_EQ(Readable(name), Readable("a一二三四五六七"));
    CopyGbkCut(name, sizeof name, "ab一二三四五六七八");
    EXPECT_EQ(Readable(name), Readable("ab一二三四五六"));
}

// The block menu built from the user-market tree: sub-menus for expanding
// folders, single entries otherwise, the separators after a first
// whole-market entry or a first non-expanding folder, the node in each tag
// and the template's click on every item.
TEST_F(Blocks, BlockTreeMenuFollowsTheUserMarketTree)
{
    std::string file = std::string(40, '\0') +
                       Node(1, -1, "期货", 0, 0, "", 1) +                // expands: a sub-menu
                       Node(2, 1, "全部", 1, 2000, "allgrp") +         // first of three: separator after
                       Node(3, 1, "上证B股", 1, 1000, "b") +
                       Node(4, 1, "金属", 0, 0) +                      // does not expand: one entry
                       Node(5, 4, "铜", 2, 2000, "cu01") +
                       Node(6, -1, "自选", 0, 0, "", 1) +
                       Node(7, 6, "子目录", 0, 0) +                    // first, not expanding: separator after
                       Node(8, 6, "浦发", 2, 1000, "600000") +
                       Node(9, -1, "单独", 0, 0, "", 1) +
                       Node(10, 9, "全部", 1, 2000, "ALLGRP") +        // only child: no separator
                       Node(11, -1, "顶层", 1, 2000, "ALLGRP");        // no parent: no separator
    WriteBytes(tree.Path("cfg/usrmkt.dat"), file);
    CUserMarketMgr* mgr = CUserMarketMgr::GetInstance();
    ASSERT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);

    TMenuItem root(nullptr);
    TMenuItem templ(nullptr);
    int clicks = 0;
    templ.OnClick = [&](TObject*) { ++clicks; };
    CBlockTreeMgr::GetInstance()->FillMenu(&root, &templ);

    auto captions = [](TMenuItem* m) {
        std::string s;
        for (int i = 0; i < m->GetCount(); ++i) s += std::string(m->GetItem(i)->GetCaption()) + "|";
        return Readable(s);
    };
    EXPECT_EQ(captions(&root), Readable("期货|自选|单独|所有品种|"));
    EXPECT_EQ(captions(root.GetItem(0)), Readable("所有品种|-|上证B股|金属|"));
    EXPECT_EQ(root.GetItem(0)->GetItem(3)->GetCount(), 0);
    EXPECT_EQ(captions(root.GetItem(1)), Readable("子目录|-|浦发|"));
    EXPECT_EQ(captions(root.GetItem(2)), Readable("所有品种|"));

    // Tags are the nodes; folders and groups remember their items.
    EXPECT_EQ(root.GetItem(0)->GetTag(), reinterpret_cast<intptr_t>(mgr->FindNode(1)));
    EXPECT_EQ(mgr->FindNode(1)->menuItem, root.GetItem(0));
    EXPECT_EQ(mgr->FindNode(2)->menuItem, root.GetItem(0)->GetItem(0));
    EXPECT_EQ(root.GetItem(1)->GetItem(2)->GetTag(), reinterpret_cast<intptr_t>(mgr->FindNode(8)));
    EXPECT_EQ(mgr->FindNode(8)->menuItem, nullptr);

    root.GetItem(1)->GetItem(2)->Click();
    root.GetItem(3)->Click();
    EXPECT_EQ(clicks, 2);

    // An empty tree adds nothing.
    WriteBytes(tree.Path("cfg/usrmkt.dat"), std::string(40, '\0'));
    ASSERT_EQ(mgr->Load("..\\cfg\\usrmkt.dat"), 1);
    TMenuItem empty(nullptr);
    CBlockTreeMgr::GetInstance()->FillMenu(&empty, &templ);
    EXPECT_EQ(empty.GetCount(), 0);
    CBlockTreeMgr::FreeInstance();
}
