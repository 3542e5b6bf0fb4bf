// The search behind the keyboard wizard: from a typed text, the hot keys,
// indicators, pages and instruments it may mean, in the order offered.
#pragma once
#include "marketdata/market_data.h"
#include "platform/base/gbk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int SMARTKB_MAX_HITS = 1024;
constexpr int SMARTKB_MAX_STOCKS = 512;
constexpr int SMARTKB_LEVEL2_PER_LETTER = 16;

enum SmartKBItemKind : uint16_t { SKB_HOTKEY = 0, SKB_STOCK = 1, SKB_FORMULA = 2, SKB_PAGE = 3 };

struct SmartKBHit {
    uint16_t kind;
    uint16_t value;  // hot-key entry, instrument hit, indicator number or page record
};

// One page record as the wizard sees it: its name and file path (a record
// without a path is not offered).
struct SmartKBPage {
    std::string name;
    std::string path;
};

// The letter (0 = 'A' .. 25 = 'Z') a GB2312 level-1 character's initial
// falls under by the code ranges, or -1 when it lies outside them.
int Gb2312InitialIndex(uint8_t lead, uint8_t trail);

class SmartKBSearch {
public:
    SmartKBSearch();

    // The year used to complete futures codes; the local clock's by default.
    void SetYearSource(std::function<int()> source) { yearSource = std::move(source); }
    // The page records offered ("." followed by the record number).
    void SetPages(const std::vector<SmartKBPage>* list) { pages = list; }

    // Reads the extra characters per initial from "Setting.ini" [PYLEVEL2].
    void LoadPinyinLevel2();
    // The same from a letter's value (letter 0 = 'A').
    void SetPinyinLevel2(int letter, const char* value);
    void ClearPinyinLevel2();

    // Fills the hit list for the text; true when there is any hit.
    bool Search(const char* text);

    bool MatchPinyin(const char* name, const char* text) const;

    const std::vector<SmartKBHit>& Hits() const { return hits; }
    const std::vector<STKINFO>& Stocks() const { return stocks; }
    const std::vector<SmartKBPage>* Pages() const { return pages; }

    // The completed futures code of a text ("SR105" -> "SR1105" in the
    // 2010s); empty when the text does not have that shape.
    std::string CompleteYear(const char* text) const;

private:
    bool AddHit(uint16_t kind, uint16_t value);
    void MatchHotKeys(const char* text);
    void MatchFormulas(const char* text);
    void MatchPages(const char* text);
    void MatchStocks(const char* text);
    bool UnitMatches(char c, const uint8_t* unit, int unitLength) const;

    std::vector<SmartKBHit> hits;
    std::vector<STKINFO> stocks;
    uint8_t level2[26][SMARTKB_LEVEL2_PER_LETTER][2] = {};
    uint8_t level2Count[26] = {};
    bool level2Loaded = false;
    std::function<int()> yearSource;
    const std::vector<SmartKBPage>* pages = nullptr;
};
