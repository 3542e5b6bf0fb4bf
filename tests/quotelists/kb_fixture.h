// Markets, hot keys and indicators in the process-wide tables for the
// keyboard wizard, restored when the fixture ends.
#pragma once
#include "foundation/hotkeys.h"
#include "formula/vm_index_manager.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kb_fixture {

// Appends a group of indicators {name, description} to the library.
void AddIndicatorGroup(const char* group, const std::vector<std::pair<std::string, std::string>>& list);

// The alias has a default, so a row of just {code, name} is enough where no alias matters.
struct StockSpec {
    std::string code, name, alias = {};
};

// Tests start with no markets, no indicators and a zeroed hot-key table. The tables are
// process-wide, so TearDown empties the first two again and copies the saved hot keys back;
// markets and indicators that existed before a test are not brought back.
class KbTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(savedHotKeys, HotKeyTable, sizeof savedHotKeys);
        std::memset(HotKeyTable, 0, sizeof HotKeyTable);
        DeleteAllMarkets();
        ResetContractMapMarkets();
        CVmIndexManager::GetInstance()->Clear();
    }
    void TearDown() override
    {
        DeleteAllMarkets();
        ResetContractMapMarkets();
        CVmIndexManager::GetInstance()->Clear();
        std::memcpy(HotKeyTable, savedHotKeys, sizeof savedHotKeys);
    }

    // Registers a market at the next free index and returns it. With capacity 0 the room is the
    // list plus four, so two specs give six rows and four more AddStock calls fit.
    TMarketData* AddMarket(uint16_t key, uint8_t kind, const std::vector<StockSpec>& list, uint16_t capacity = 0)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        std::snprintf(info.code, sizeof info.code, "M%u", unsigned(key));
        info.capacity = capacity ? capacity : uint16_t(list.size() + 4);
        uint8_t index = MarketCount;
        MarketInfoTable[index] = info;
        auto* market = new TMarketData(index, info);
        MarketTable[index] = market;
        MarketCount = uint8_t(index + 1);
        for (const StockSpec& s : list) AddStock(market, s);
        return market;
    }
    // Takes the next row, whose number is the count before the increment. The capacity is not
    // checked here, so the caller must leave room.
    static void AddStock(TMarketData* market, const StockSpec& s)
    {
        uint16_t i = market->stockCount++;
        STKINFO& rec = market->stocks[i];
        std::strncpy(rec.code, s.code.c_str(), sizeof rec.code - 1);
        std::strncpy(rec.name, s.name.c_str(), sizeof rec.name - 1);
        rec.market = market->marketIndex;
        rec.index = i;
        // A market without an alias table simply drops the alias.
        if (market->aliases) std::strncpy(market->aliases[i], s.alias.c_str(), STOCK_ALIAS_SIZE - 1);
    }
    static void AddIndicators(const char* group, const std::vector<std::pair<std::string, std::string>>& list)
    {
        AddIndicatorGroup(group, list);
    }
    // The id is one above the entry, so entry 0 gets id 1. The copies leave the last byte of each
    // text alone; SetUp zeroed it, which keeps a cut text terminated.
    static void SetHotKey(int entry, uint32_t bits, const char* letters, const char* name)
    {
        HotKeyTable[entry].id = uint16_t(entry + 1);
        HotKeyTable[entry].bits = bits;
        std::strncpy(HotKeyTable[entry].letters, letters, sizeof HotKeyTable[entry].letters - 1);
        std::strncpy(HotKeyTable[entry].name, name, sizeof HotKeyTable[entry].name - 1);
    }

    testing_support::TempTree tree;
    HotKeyItem savedHotKeys[HOTKEY_ROOM];
};

}  // namespace kb_fixture
