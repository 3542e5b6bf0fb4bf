// Fixtures of the market files, built byte by byte at the offsets the file
// layouts fix (not through the program's own records), and a program tree
// that holds them.
#pragma once
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace market_fixture {

inline void Put8(std::string& b, size_t at, uint8_t v) { b[at] = char(v); }
inline void Put16(std::string& b, size_t at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void Put32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void PutF64(std::string& b, size_t at, double v) { std::memcpy(&b[at], &v, 8); }
// The text's bytes as they are: a text as long as the field has no terminator.
inline void PutText(std::string& b, size_t at, const std::string& text, size_t field)
{
    std::memcpy(&b[at], text.data(), std::min(text.size(), field));
}

struct TypeSpec {
    TypeSpec(uint8_t kind = 0, std::string code = "", std::vector<std::pair<uint16_t, uint16_t>> sessions = {},
             int sessionCount = -1)
        : kind(kind), code(std::move(code)), sessions(std::move(sessions)), sessionCount(sessionCount)
    {
    }
    uint8_t kind = 0;
    std::string code;
    std::vector<std::pair<uint16_t, uint16_t>> sessions;  // HHMM
    int sessionCount = -1;  // -1: the number of sessions given
};

struct MarketSpec {
    MarketSpec(uint16_t key = 0, uint8_t kind = 0, std::string name = "", std::string code = "", uint16_t capacity = 100,
               uint16_t open = 900, uint16_t close = 1500)
        : key(key), kind(kind), name(std::move(name)), code(std::move(code)), capacity(capacity), open(open), close(close)
    {
    }
    uint16_t key = 0;
    uint8_t kind = 0;
    std::string name;
    std::string code;
    uint16_t capacity = 100;
    uint16_t open = 900;   // HHMM
    uint16_t close = 1500;  // HHMM
    std::vector<TypeSpec> types;
    int typeCount = -1;  // -1: the number of types given
    std::string ext = "vm";
};

// One 1743-byte description.
inline std::string MarketRecord(const MarketSpec& m)
{
    std::string b(1743, '\0');
    Put16(b, 0, m.key);
    Put8(b, 2, m.kind);
    PutText(b, 3, m.name, 21);
    PutText(b, 24, m.code, 9);
    Put16(b, 33, 8);
    Put16(b, 35, m.capacity);
    Put16(b, 37, uint16_t(m.typeCount >= 0 ? m.typeCount : int(m.types.size())));
    Put16(b, 39, m.open);
    Put16(b, 41, m.close);
    for (size_t t = 0; t < m.types.size() && t < 32; ++t) {
        const TypeSpec& ts = m.types[t];
        size_t at = 43 + t * 53;
        Put8(b, at, ts.kind);
        PutText(b, at + 1, "type", 21);
        PutText(b, at + 22, ts.code, 9);
        Put8(b, at + 31, uint8_t(ts.sessionCount >= 0 ? ts.sessionCount : int(ts.sessions.size())));
        for (size_t s = 0; s < ts.sessions.size() && s < 4; ++s) {
            Put16(b, at + 32 + s * 2, ts.sessions[s].first);
            Put16(b, at + 40 + s * 2, ts.sessions[s].second);
        }
    }
    PutText(b, 1739, m.ext, 4);
    return b;
}

inline std::string MkInfoFile(const std::vector<MarketSpec>& markets, int count = -1)
{
    std::string b(223114, '\0');
    PutText(b, 0, "20240901", 8);
    Put16(b, 8, uint16_t(count >= 0 ? count : int(markets.size())));
    for (size_t i = 0; i < markets.size() && i < 128; ++i) {
        std::string r = MarketRecord(markets[i]);
        std::memcpy(&b[10 + i * 1743], r.data(), r.size());
    }
    return b;
}

// One 55-byte name-table record.
inline std::string StockRecord(uint8_t type, const std::string& code, const std::string& name, uint32_t divisor = 100)
{
    std::string b(55, '\0');
    Put8(b, 0, type);
    PutText(b, 2, code, 21);
    PutText(b, 23, name, 21);
    Put32(b, 44, divisor);
    Put16(b, 48, 10);
    Put16(b, 50, 1);
    return b;
}

// A program tree with the market files, and clean market tables after.
class MarketTree : public ::testing::Test {
protected:
    void TearDown() override
    {
        DeleteAllMarkets();
        ResetContractMapMarkets();
        SetInfoClientLink(nullptr);
    }
    std::string DataFile(const std::string& market, const std::string& name)
    {
        std::filesystem::create_directories(tree.Path("data/" + market));
        return tree.Path("data/" + market + "/" + name);
    }
    void WriteMkInfo(const std::vector<MarketSpec>& markets, int count = -1)
    {
        testing_support::WriteBytes(tree.Path("cfg/mkinfo.cfg"), MkInfoFile(markets, count));
    }
    // Loads the descriptions and builds every market object, as the set-up does.
    void BuildMarkets(const std::vector<MarketSpec>& markets)
    {
        WriteMkInfo(markets);
        ASSERT_TRUE(LoadMarketInfoFile());
        ResetContractMapMarkets();
        LoadContractMapPriority();
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
    }

    testing_support::TempTree tree;
};

}  // namespace market_fixture
