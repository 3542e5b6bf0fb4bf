// Display time zones (references) and the conversions of market, UTC and
// reference times. Every market clock runs in the market's own local time;
// what is shown is converted to the selected reference, and what the user
// types is converted back. Reference 0 is always the exchange's own time,
// under which nothing is converted.
#pragma once
#include "date_time.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// One display time zone.
struct CReferInfo {
    int32_t zone = -24;  // whole hours from zone 0; -24: the exchange's own time
    std::string name = "交易所";  // at most 31 characters
    CDaylightInfo rule;
};

class CReferMgr {
public:
    // Zone of "no conversion".
    static constexpr int32_t kNoZone = -24;

    CReferMgr();
    virtual ~CReferMgr();

    // Reads "..\cfg\TimeZone.ini", the saved selection and "..\cfg\daylight.ini";
    // nothing of an earlier load survives.
    void Load();

    // Selects a reference (an index outside the list selects 0) and saves it.
    void SetCurrentRefer(int32_t index);
    int32_t GetCurrentRefer() const { return currentRefer; }
    // Name of a reference; entry 0's name for an index outside the list.
    const char* GetReferName(int32_t index) const;
    int32_t GetReferCount() const { return int32_t(refers.size()); }
    const CReferInfo& GetRefer(int32_t index) const;
    // The display name of the market's own clock ("Name" of its section in
    // "..\cfg\TimeZone.ini", default "交易所") into buffer; its length, 0 for
    // a market out of range. Without a buffer: 1 when the name is not empty.
    int32_t GetMarketName(uint8_t market, char* buffer, int32_t size) const;

    PACKTIME MarketTimeToRefer(uint8_t market, PACKTIME t) const;
    PACKTIME UtcTimeToRefer(PACKTIME t) const;
    PACKTIME MarketTimeToUtc(uint8_t market, PACKTIME t) const;
    PACKTIME UtcTimeToMarket(uint8_t market, PACKTIME t) const;
    // The quote time with only its hour converted (night hours folded first).
    PACKSECTIME MarketHourToRefer(uint8_t market, PACKSECTIME t) const;
    int32_t MarketHourValueToRefer(uint8_t market, int32_t hour) const;
    DATETIME ReferDateTimeToMarket(uint8_t market, const DATETIME& d) const;
    DATETIME UtcDateTimeToMarket(uint8_t market, const DATETIME& d) const;
    DATETIME MarketDateTimeToRefer(uint8_t market, const DATETIME& d) const;

    // The market's daylight rule: found by its code, exactly or else as the
    // first section equal to it without regard to letter case. False (and a
    // rule of zeros) when it has none or the market is out of range.
    bool GetDaylightInfo(uint8_t market, CDaylightInfo* rule) const;

    // The zone steps (no daylight step); nothing happens when either zone is
    // the exchange's own.
    static PACKTIME ConvertPackTime(PACKTIME t, int32_t from, int32_t to);
    static DATETIME ConvertDateTime(const DATETIME& d, int32_t from, int32_t to);
    static int32_t ConvertHour(int32_t hour, int32_t from, int32_t to);
    static PACKSECTIME ConvertPackSecHour(PACKSECTIME t, int32_t from, int32_t to);

private:
    int32_t ReferZone() const { return refers[size_t(currentRefer)].zone; }

    int32_t currentRefer = 0;
    std::vector<CReferInfo> refers;
    std::map<std::string, CDaylightInfo> daylight;
    // The daylight sections by case fold, the first of each fold.
    std::unordered_map<std::string, std::string> daylightByFold;
};

// The process's one manager, built by the start-up unit; null before.
extern CReferMgr* ReferMgr;
// The process's manager, or one holding only the exchange's own time while
// start-up has built none.
const CReferMgr& GetReferMgr();
