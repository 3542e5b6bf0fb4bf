// A program tree with markets loaded from real name-table files, the user
// folder inside it, and blocks of instruments the views look up by id and
// name.
#pragma once
#include "../marketdata/market_fixture.h"
#include "foundation/user_folder.h"
#include "views/view_blocks.h"

#include <string>
#include <vector>

namespace view_fixture {

struct Block {
    uint16_t id;
    std::string name;
    std::vector<STKPTR> members;
};

class Blocks : public ViewBlockDirectory {
public:
    std::vector<Block> blocks;

    const Block* Find(uint16_t id) const
    {
        for (const Block& b : blocks)
            if (b.id == id) return &b;
        return nullptr;
    }
    const char* NameById(uint16_t id) override
    {
        const Block* b = Find(id);
        return b ? b->name.c_str() : nullptr;
    }
    bool IdByName(const char* name, uint16_t& id) override
    {
        for (const Block& b : blocks)
            if (b.name == name) {
                id = b.id;
                return true;
            }
        return false;
    }
    int32_t MemberCount(uint16_t id) override
    {
        const Block* b = Find(id);
        return b ? int32_t(b->members.size()) : 0;
    }
    bool MemberAt(uint16_t id, int32_t i, uint8_t& market, uint16_t& index) override
    {
        const Block* b = Find(id);
        if (!b || i < 0 || i >= int32_t(b->members.size())) return false;
        market = b->members[size_t(i)].market;
        index = b->members[size_t(i)].index;
        return true;
    }
};

// Markets: 0 "SHFE" (futures, key 2000), 1 "SH" (stocks, key 1000), each
// with the instruments given; blocks installed for the test's duration.
class ViewTree : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        SetUserFolder("..\\user");
        SetViewBlockDirectory(&blocks);
    }
    void TearDown() override
    {
        SetViewBlockDirectory(nullptr);
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    struct Row {
        uint8_t type;
        std::string code;
    };
    void Names(const std::string& market, const std::vector<Row>& rows, uint32_t divisor = 100)
    {
        std::string table;
        for (const Row& r : rows) table += market_fixture::StockRecord(r.type, r.code, "n", divisor);
        testing_support::WriteBytes(DataFile(market, "nametbl.vm"), table);
    }
    // Two markets with the given instruments (a third, Shenzhen's, when it
    // has any), loaded as the set-up does.
    void Markets(const std::vector<Row>& futures, const std::vector<Row>& stocks, const std::vector<Row>& shenzhen = {})
    {
        Names("SHFE", futures);
        Names("SH", stocks);
        market_fixture::MarketSpec f{2000, 1, "f", "SHFE", 50, 900, 1500};
        f.types = {{100, "F", {{900, 1130}, {1330, 1500}}}};
        market_fixture::MarketSpec s{1000, 0, "s", "SH", 50, 930, 1500};
        s.types = {{10, "I", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
        std::vector<market_fixture::MarketSpec> specs{f, s};
        if (!shenzhen.empty()) {
            Names("SZ", shenzhen);
            market_fixture::MarketSpec z{1001, 0, "z", "SZ", 50, 930, 1500};
            z.types = s.types;
            specs.push_back(z);
        }
        BuildMarkets(specs);
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    }
    void Setting(const char* file, std::string_view text)
    {
        testing_support::WriteBytes(tree.Path(std::string("cfg/") + file), text);
    }

    std::string savedUser = UserFolder;
    Blocks blocks;
};

}  // namespace view_fixture
