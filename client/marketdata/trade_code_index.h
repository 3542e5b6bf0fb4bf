// The trading-code lookups of one pass over the market tables (the option
// chains make tens of thousands): per market, the aliases (and codes, where
// the settings map by them) indexed under every form the market's matching
// rules accept. Each answer equals MapTradeCodeToStock's for the tables and
// settings as they were when the market was first asked. A holder that
// keeps the index from one pass to the next calls Renew before each pass.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct STKINFO;

class TradeCodeIndex {
public:
    TradeCodeIndex();
    ~TradeCodeIndex();
    TradeCodeIndex(const TradeCodeIndex&) = delete;
    TradeCodeIndex& operator=(const TradeCodeIndex&) = delete;

    // The instrument of the market (by index) that the trading code names;
    // null as MapTradeCodeToStock gives it.
    const STKINFO* Find(const char* tradeCode, uint8_t marketIndex);
    const STKINFO* Find(std::string_view tradeCode, uint8_t marketIndex);
    // The instrument the code names in the market of key firstKey, else in
    // that of firstKey + 1 (an exchange's pair of markets); null when
    // neither has it.
    const STKINFO* FindInKeyPair(std::string_view tradeCode, int16_t firstKey);

    // Before another pass: keeps each market's tables and the answers it
    // gave while its instrument texts, count and matching rules are what
    // they were built from (the build is most of the cost of a pass, and a
    // code's mapping is read once for the life of the process), and forgets
    // the rest.
    void Renew();

private:
    struct Market;
    const Market& Get(uint8_t marketIndex);
    std::map<uint8_t, std::unique_ptr<Market>> markets;
    // The last question and its answer: the options of one contract follow
    // one another and ask the same again and again. Where is the market's
    // index for Find, the first market key for FindInKeyPair.
    struct Last {
        bool kept = false;
        int32_t where = 0;
        std::string code;
        const STKINFO* answer = nullptr;
        bool Answers(int32_t w, std::string_view c) const;
        const STKINFO* Keep(int32_t w, std::string_view c, const STKINFO* a);
    };
    Last lastFind, lastPair;
};
