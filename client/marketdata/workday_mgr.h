// The trading-day calendar: holidays and extra working days of each market
// and year, and each market's Friday-night limit (the minute after which the
// part of a Friday night session past midnight is dated Monday). Markets are
// known by their index in the market table, through their code and close.
#pragma once
#include "date_time.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The days listed for one market and one year: key MMDD, value the day.
class CXDayInfo {
public:
    virtual ~CXDayInfo() = default;
    // Reads keys "01".."12" of the section: comma-separated days of the month.
    void LoadMonths(const char* section, const char* file);
    void AddDay(int32_t month, int32_t day);
    bool Contains(int32_t month, int32_t day) const;
    size_t Size() const { return days.size(); }

private:
    std::map<std::string, int32_t> days;
};

// Splits text at any delimiter character, honouring quotes and
// backslash-escaped quotes; empty tokens are never stored. False when the
// text ends inside quotes (the tokens are returned all the same).
bool SplitTokens(const char* text, const char* delimiters, std::vector<std::string>& out);

class CWorkdayMgr {
public:
    using DayTable = std::map<std::string, CXDayInfo>;

    CWorkdayMgr() = default;
    virtual ~CWorkdayMgr() = default;

    // Replaces the three tables from the holiday, extra-working-day and
    // Friday files ("..\cfg\holiday.ini", "..\cfg\exwkday.ini",
    // "..\cfg\FridayEx.ini" at market set-up).
    void Load(const char* holidayFile, const char* extraFile, const char* fridayFile);

    bool IsHoliday(uint8_t market, const DATETIME& date) const;
    bool IsExtraWorkday(uint8_t market, const DATETIME& date) const;
    // Holidays first, then extra working days, then Monday to Friday.
    bool IsTradingDay(uint8_t market, const DATETIME& date) const;
    // The trading day (time cleared) that a night session opening on the
    // date belongs to; the date itself in a market without night session.
    DATETIME NextSessionDay(uint8_t market, const DATETIME& date) const;
    // The inverse step.
    DATETIME PrevSessionDay(uint8_t market, const DATETIME& date) const;
    // A minute on the 48-hour clock; -1 without a Friday rule, 0 for a
    // market out of range.
    int32_t GetFridayNightLimit(uint8_t market) const;

    static void LoadDayFile(const char* file, DayTable& table);
    void LoadFridayEx(const char* file);

    // Names of a table by their case fold, the first (in the table's order)
    // of each fold: lookups that ignore letter case cost one search.
    using FoldIndex = std::unordered_map<std::string, std::string>;

    const DayTable& Holidays() const { return holidays; }
    const DayTable& ExtraWorkdays() const { return extraWorkdays; }

private:
    // Looks the market's "<code>-<yyyy>" section up (exactly, else ignoring
    // letter case) and whether it lists the date.
    static bool FindDay(uint8_t market, const DATETIME& date, const DayTable& table,
                        const FoldIndex& index);
    void BuildIndexes();

    DayTable holidays;
    DayTable extraWorkdays;
    std::map<std::string, int32_t> fridayLimits;
    FoldIndex holidayIndex, extraIndex, fridayIndex;
};

// The process's one calendar, built by the start-up unit; null before.
extern CWorkdayMgr* WorkdayMgr;

// The process's calendar, or an empty one while start-up has built none
// (every Monday to Friday trades and no market has a Friday rule).
const CWorkdayMgr& GetWorkdayMgr();
