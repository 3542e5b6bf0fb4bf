// The option data centre: every option of the market tables linked to its
// underlying and grouped by kind and class and by series (class and month),
// one 144-byte record per option with its terms and the values the quote
// stream pushes, and the option list file of every market with options.
// Rebuilt by Load after the market tables; afterwards only the quote
// stream's option records and the sort replies write into records.
#pragma once
#include "foundation/packtime.h"
#include "foundation/string_helpers.h"
#include "marketdata/common_data_center.h"
#include "marketdata/option_codes.h"
#include "marketdata/stkptr.h"
#include "marketdata/trade_code_index.h"
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct STKINFO;
namespace UtilitySpace {
class OptionsXMLParser;
}

// Posted to the window given to Load (wParam 1) while the option data are
// initialised: the registry's progress message.
constexpr UINT WM_OPTION_DATA_PROGRESS = WM_DATA_CENTRE_PROGRESS;

// The record's positions are fixed: writers copy bytes to them. The three
// text slots stay zero; their texts are kept beside the record
// (OptionTexts), as they can be longer than a slot.
#pragma pack(push, 1)
struct OptionsData {
    uint16_t marketKey;        // whose code and expiry rules apply
    char contractCode[16];     // slot: OptionTexts::ContractCode
    char classCode[16];        // slot: OptionTexts::ClassCode
    char seriesCode[16];       // slot: OptionTexts::SeriesCode
    uint8_t unused50[2];
    int32_t callPut;           // -1 call, 1 put, 0 neither
    int32_t kind;              // 110 futures option, 112 index option
    uint8_t expirySet;         // 1 once the quote stream sent the expiry
    PACKTIME expiryDate;
    PACKTIME exerciseStart;    // 0 for an American option
    PACKTIME exerciseEnd;
    uint8_t unused73[3];
    int32_t exerciseRatio;     // contract units per option
    int32_t strike;            // raw price (the option's price divisor)
    int32_t exerciseStyle;     // 0 European, 1 American, 2 Bermudan
    double historicalVolatility;
    double impliedVolatility;
    double delta;
    double gamma;
    double rho;
    double theta;
    double vega;

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
#pragma pack(pop)
static_assert(sizeof(OptionsData) == 144);
static_assert(offsetof(OptionsData, contractCode) == 2 && offsetof(OptionsData, classCode) == 18 &&
              offsetof(OptionsData, seriesCode) == 34);
static_assert(offsetof(OptionsData, callPut) == 52 && offsetof(OptionsData, kind) == 56 &&
              offsetof(OptionsData, expirySet) == 60 && offsetof(OptionsData, expiryDate) == 61 &&
              offsetof(OptionsData, exerciseStart) == 65 && offsetof(OptionsData, exerciseEnd) == 69);
static_assert(offsetof(OptionsData, exerciseRatio) == 76 && offsetof(OptionsData, strike) == 80 &&
              offsetof(OptionsData, exerciseStyle) == 84 && offsetof(OptionsData, historicalVolatility) == 88 &&
              offsetof(OptionsData, impliedVolatility) == 96 && offsetof(OptionsData, delta) == 104 &&
              offsetof(OptionsData, gamma) == 112 && offsetof(OptionsData, rho) == 120 &&
              offsetof(OptionsData, theta) == 128 && offsetof(OptionsData, vega) == 136);

// An option's three texts, kept in its record without a heap block: the
// class is the contract's leading letters and the series is the contract,
// "-", the side as written, so one buffer holding "contract-side" gives all
// three by their lengths.
class OptionTexts {
public:
    std::string_view ContractCode() const { return {text, contractLength}; }  // the underlying contract month's code
    std::string_view ClassCode() const { return {text, classLength}; }        // its leading letters
    std::string_view SeriesCode() const { return {text, seriesLength}; }      // contract, "-", the side

    // The contract alone (class and series empty).
    void SetContract(std::string_view contract);
    // The contract, its class, and the series of the contract and side
    // (inline: the centre sets every option's texts as it loads).
    void Set(std::string_view contract, std::string_view side);
    void Clear() { contractLength = classLength = seriesLength = 0; }

    // Contract and side are two pieces of one alias of at most 21 bytes,
    // so with the dash they take at most 22 (anything longer is cut).
    static constexpr size_t kRoom = 22;

private:
    // The contract alone, class and series empty; its length.
    size_t PutContract(std::string_view contract);
    char text[kRoom];
    uint8_t contractLength = 0, classLength = 0, seriesLength = 0;
};

inline size_t OptionTexts::PutContract(std::string_view contract)
{
    const size_t length = std::min(contract.size(), kRoom);
    contractLength = uint8_t(length);
    std::memcpy(text, contract.data(), length);
    classLength = seriesLength = 0;
    return length;
}

inline void OptionTexts::Set(std::string_view contract, std::string_view side)
{
    const size_t length = PutContract(contract);
    // Counted on the piece itself, not on the bytes just copied from it.
    classLength = uint8_t(LeadingLetterCount(contract.substr(0, length)));
    if (length == kRoom) return;
    text[length] = '-';
    const size_t sideLength = std::min(side.size(), kRoom - length - 1);
    std::memcpy(text + length + 1, side.data(), sideLength);
    seriesLength = uint8_t(length + 1 + sideLength);
}

class OptionsDataCenter : public CommonDataCenter {
public:
    OptionsDataCenter();
    ~OptionsDataCenter() override;
    OptionsDataCenter(const OptionsDataCenter&) = delete;
    OptionsDataCenter& operator=(const OptionsDataCenter&) = delete;

    // The centre of the process: the one the registry (options/data_center.h)
    // holds under id 1, else (before the registry made one, after it freed
    // it) an empty stand-in, so a reader never meets a null centre.
    static OptionsDataCenter* GetCenter();

    // Rebuilds everything from the market tables and the option list files;
    // window (may be null) is posted WM_OPTION_DATA_PROGRESS first.
    void Load(HWND window) override;
    void Clear();

    // The chain builder: links every option of the markets with options to
    // its underlying, creates its record and fills the kind 110 series.
    // Both passes look trading codes up in codes when given (a caller's
    // passes may share one index), else in an index of their own. Load does
    // both steps in one pass of its own, with the same result.
    void BuildChains(TradeCodeIndex* codes = nullptr);
    // Reads "option.xml" of every market that holds an underlying.
    void LoadOptionLists();
    // Completes every record's terms from its alias and the option lists.
    void FillOptionDetails(TradeCodeIndex* codes = nullptr);

    std::vector<std::string> GetClassesOfKind(int32_t kind) const;
    std::vector<std::string> GetClasses() const;
    std::vector<std::string> GetMonthsOfClass(const std::string& className) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& seriesKey) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& className, const std::string& month) const;
    // The same list without a copy (empty when there is no such series);
    // valid until the next Load or Clear.
    const std::vector<STKPTR>& SeriesOptions(const std::string& className, const std::string& month) const;
    std::vector<STKPTR> GetUnderlyings() const;
    std::vector<STKPTR> GetOptionsOfUnderlying(const STKPTR& underlying) const;
    const STKINFO* GetUnderlyingRecord(const STKPTR& option) const;
    const STKINFO* GetSeriesUnderlyingRecord(const std::string& seriesKey) const;
    const STKINFO* GetSeriesUnderlyingRecord(const std::string& className, const std::string& month) const;
    std::string GetSeriesKeyOfOption(const STKPTR& option) const;
    // Valid until the next Clear.
    OptionsData* GetOptionsData(const STKPTR& option);
    const OptionsData* GetOptionsData(const STKPTR& option) const;
    const OptionTexts* GetOptionTexts(const STKPTR& option) const;
    const UtilitySpace::OptionsXMLParser* GetOptionList(const STKPTR& stock) const;

    // Copies length bytes to the position of the option's record. Only the
    // numeric fields take bytes: a range before position 52 (the text
    // slots) or past the record, or an option without a record, gives false
    // and changes nothing.
    bool SetOptionsField(const STKPTR& option, const void* source, int32_t position, int32_t length);
    // The expiry by the option's exercise style (the dates it moves).
    void SetExpiryDate(const STKPTR& option, PACKTIME date);

    bool IsOption(const STKPTR& stock) const;
    bool HasOptions(const STKPTR& stock) const;

    // The chain builder's two steps for one option, also for callers that
    // set up options of their own: the link to the underlying, and a fresh
    // record (an existing one is kept).
    void SetUnderlying(const STKPTR& option, const STKPTR& underlying);
    OptionsData* AddRecord(const STKPTR& option, uint16_t marketKey, int32_t kind);

private:
    struct Record {
        STKPTR option;
        OptionsData data{};
        OptionTexts texts;
    };
    // One instrument's place in the centre: its record and its link to an
    // underlying. The option handles are kept as given, so a lookup still
    // tells a handle of another type apart as an ordered map's key did.
    struct Slot {
        Record* record = nullptr;
        bool linked = false;
        STKPTR linkedAs;
        STKPTR underlying;
    };
    // What one detail pass looks up again and again: trading codes, and the
    // expiry of a contract that many options share.
    struct Pass {
        explicit Pass(TradeCodeIndex& index) : codes(index) {}
        TradeCodeIndex& codes;
        std::map<std::pair<uint16_t, std::string>, PACKTIME> expiries;
        PACKTIME Expiry(uint16_t marketKey, std::string_view code);
        // The options of one underlying, and of one series, mostly follow
        // one another: the last answers are kept at hand.
        uint16_t lastExpiryKey = 0;
        std::string lastExpiryCode;
        PACKTIME lastExpiry = 0;
        bool hasLastExpiry = false;
        // The underlying last met: its alias (none: no alias table) and,
        // once asked, its contract's expiry.
        STKPTR underFor;
        bool underHasAlias = false, underExpiryKnown = false;
        std::string_view underAlias;
        PACKTIME underExpiry = 0;
        // The listed terms of the underlying last read.
        STKPTR listedFor;
        int32_t listedStyle = 1, listedRatio = 1;
        // The option list of the market last asked.
        uint8_t listMarket = 255;
        const UtilitySpace::OptionsXMLParser* list = nullptr;
        // The series last joined, by its month (the class is the month's
        // leading letters).
        std::string lastSeriesMonth;
        std::vector<STKPTR>* lastSeries = nullptr;
        // Its expiry, once asked, and the market key it was asked for.
        bool seriesExpiryKnown = false;
        uint16_t seriesExpiryKey = 0;
        PACKTIME seriesExpiry = 0;
        // Its options met since, joining it in one piece when the run ends
        // (before the series lists are put in order).
        std::vector<STKPTR> seriesRun;
        void EndSeriesRun();
        // Markets (by index) whose option list Load has asked for.
        std::vector<bool> listAsked;
        // Room the options' pieces reuse.
        AliasPieces pieces;
    };
    // The chains, and with details given each new record's terms at once
    // from the pieces the chain cut (Load: one pass over the options, the
    // option lists read as their markets come up).
    void Chain(TradeCodeIndex& codes, Pass* details);
    void FillFuturesOption(const STKPTR& option, Record& r, Pass& pass);
    void FillIndexOption(const STKPTR& option, Record& r, Pass& pass);
    // The terms from the pieces of the option's alias (null: the alias fits
    // none of the rules of its record's market: the dates only).
    void FillFuturesTerms(Record& r, const STKINFO& info, const STKPTR& under, const AliasPieces* p, Pass& pass);
    // option: a handle looked up against the tables now (its series list
    // takes it as it is).
    void FillIndexTerms(const STKPTR& option, Record& r, const STKINFO& info, const AliasPieces& p, Pass& pass);
    // Reads the market's "option.xml" unless its list is there already.
    void ReadOptionList(const TMarketData* market);
    const Slot* FindSlot(const STKPTR& option) const;
    Slot& SlotFor(const STKPTR& option);
    const Record* FindKeyedRecord(const STKPTR& option) const;
    const STKPTR* FindUnderlying(const STKPTR& option) const;
    // Sets the option's link only (the caller adds the option to the
    // underlying's list: in order, or in bulk and put in order later).
    void SetLink(const STKPTR& option, const STKPTR& underlying);
    static void LinkSlot(Slot& slot, const STKPTR& option, const STKPTR& underlying);
    // option: a handle whose type was looked up against the tables now.
    OptionsData* AddRecordAt(Slot& slot, const STKPTR& option, uint16_t marketKey, int32_t kind);

    std::map<int32_t, std::set<std::string>> kindClasses;
    std::map<std::string, std::set<std::string>> classMonths;
    // Option lists in handle order without repeats, as ordered sets would
    // hold them; a chain appends in that order, so an insert is a push.
    std::map<STKPTR, std::vector<STKPTR>> underlyingOptions;
    std::map<std::string, std::vector<STKPTR>> seriesOptions;
    // The records in the order they were made, in blocks that never move
    // (the pointers handed out hold until Clear; Clear keeps the blocks for
    // the next load), and every instrument's slot by market and instrument
    // index, for lookups in constant time (a screening reads every option
    // of many series).
    static constexpr size_t kRecordBlock = 1024;
    std::vector<std::unique_ptr<Record[]>> recordBlocks;
    size_t recordCount = 0;
    // The next record, empty (one is taken per option of a load).
    Record& NewRecord()
    {
        if (recordCount % kRecordBlock == 0) TakeBlock();
        return RecordAt(recordCount++);
    }
    // A block for the records from recordCount on: a new one, or an earlier
    // load's emptied.
    void TakeBlock();
    Record& RecordAt(size_t i) { return recordBlocks[i / kRecordBlock][i % kRecordBlock]; }
    std::vector<std::vector<Slot>> slots;
    std::map<std::string, std::unique_ptr<UtilitySpace::OptionsXMLParser>> xmlParsers;
    // Load's trading-code lookups, kept from one load to the next while
    // the market tables they were built from stay as they were.
    TradeCodeIndex loadCodes;
};
