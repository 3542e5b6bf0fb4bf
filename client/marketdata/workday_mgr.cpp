/*
 * Answers whether a market trades on a date and which day a session belongs to. Load reads the
 * holiday, extra-workday and Friday-night settings into tables keyed by section name, then builds
 * an index of case-folded names over each. Day queries make a market-and-year key, find that
 * section and look for the month and day in it. The session-day methods use the market's closing
 * minute and its Friday limit, not the holiday tables.
 */
#include "workday_mgr.h"

#include "code_index.h"
#include "platform/base/gbk.h"
#include "foundation/configure_mgr.h"
#include "market_info.h"
#include "foundation/string_helpers.h"
#include "platform/files/profile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>

CWorkdayMgr* WorkdayMgr = nullptr;

namespace {
std::string MonthDayKey(int32_t month, int32_t day)
{
    char key[32];
    std::snprintf(key, sizeof key, "%02d%02d", month, day);
    return key;
}

// The leading decimal number of a token (blanks and one sign allowed); 0
// without a digit.
int32_t LeadingNumber(const std::string& token)
{
    // strtol stops at the first character that is not part of the number; the clamps matter where
    // long is wider than 32 bits.
    long v = std::strtol(token.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

// A map entry found exactly, else the first one equal without regard to
// letter case, through the table's fold index.
template <typename Map, typename Index>
const typename Map::mapped_type* FindNoCase(const Map& table, const Index& index, const std::string& key)
{
    // The index holds the table's own spelling of a key, so a case-blind hit needs a second lookup
    // in the table.
    auto it = table.find(key);
    if (it != table.end()) return &it->second;
    auto f = index.find(GbkFoldCase(key));
    if (f == index.end()) return nullptr;
    it = table.find(f->second);
    return it == table.end() ? nullptr : &it->second;
}

template <typename Map, typename Index>
void BuildFoldIndex(const Map& table, Index& index)
{
    index.clear();
    for (const auto& entry : table) index.emplace(GbkFoldCase(entry.first), entry.first);  // the first one stays
}
}  // namespace

bool SplitTokens(const char* text, const char* delimiters, std::vector<std::string>& out)
{
    // The settings store splits its lists with the same tokenizer.
    return SplitString(text, delimiters, out);
}

void CXDayInfo::AddDay(int32_t month, int32_t day) { days[MonthDayKey(month, day)] = day; }

bool CXDayInfo::Contains(int32_t month, int32_t day) const
{
    auto it = days.find(MonthDayKey(month, day));
    return it != days.end() && it->second == day;
}

// Keys "01" to "12" each hold a comma-separated list of days: "07" with "1,4" adds the entries
// 0701 and 0704. Months without a list are skipped.
void CXDayInfo::LoadMonths(const char* section, const char* file)
{
    for (int32_t m = 1; m <= 12; ++m) {
        char key[16], text[1024] = {};
        std::snprintf(key, sizeof key, "%02d", m);
        GetPrivateProfileStringA(section, key, "", text, sizeof text, file);
        if (!text[0]) continue;
        std::vector<std::string> tokens;
        SplitTokens(text, ",", tokens);
        for (const std::string& t : tokens) AddDay(m, LeadingNumber(t));
    }
}

void CWorkdayMgr::Load(const char* holidayFile, const char* extraFile, const char* fridayFile)
{
    ProfileBurst run;  // each calendar file checked once for every key read
    LoadDayFile(holidayFile, holidays);
    LoadDayFile(extraFile, extraWorkdays);
    LoadFridayEx(fridayFile);
    BuildIndexes();
}

// Must run after any change to the tables: a name added later would be found only in its exact
// spelling.
void CWorkdayMgr::BuildIndexes()
{
    BuildFoldIndex(holidays, holidayIndex);
    BuildFoldIndex(extraWorkdays, extraIndex);
    BuildFoldIndex(fridayLimits, fridayIndex);
}

void CWorkdayMgr::LoadDayFile(const char* file, DayTable& table)
{
    table.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(file, sections);  // grows its buffer until the list fits
    for (const std::string& s : sections) {
        CXDayInfo info;
        info.LoadMonths(s.c_str(), file);
        // The section name is the key FindDay asks for, a market code, a dash and the year.
        table[s] = info;
    }
}

void CWorkdayMgr::LoadFridayEx(const char* file)
{
    fridayLimits.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(file, sections);
    for (const std::string& s : sections) {
        int32_t flag = int32_t(GetPrivateProfileIntA(s.c_str(), "Flag", 0, file));
        int32_t value = int32_t(GetPrivateProfileIntA(s.c_str(), "Value", -1, file));
        // A zero or absent Flag, or a missing or negative Value, leaves the market without a
        // limit. A Value of 230 becomes 2 * 60 + 30 + 1440 = 1590.
        if (flag == 0 || value < 0) continue;
        // hhmm after midnight, as a minute on the 48-hour clock. A value too
        // large to be a time is kept within range rather than wrapped.
        int64_t limit = int64_t(value / 100) * 60 + value % 100 + 1440;
        fridayLimits[s] = limit > INT_MAX ? INT_MAX : int32_t(limit);
    }
}

bool CWorkdayMgr::FindDay(uint8_t market, const DATETIME& date, const DayTable& table,
                          const FoldIndex& index)
{
    // Without a calendar file the expiry rules still ask for every day.
    if (market >= MarketCount || table.empty()) return false;
    // "<market code>-<year>": by hand, as the expiry rules ask for many days.
    char key[64];
    const char* code = MarketInfoTable[market].code;
    // The length is bounded by the field, so a code that fills it without a closing zero is still
    // read correctly.
    const size_t n = strnlen(code, sizeof MarketInfoTable[market].code);
    const int year = date.year;
    if (year >= 0 && year <= 9999) {
        std::memcpy(key, code, n);
        key[n] = '-';
        // For 2024 the four digits come out as 2, 0, 2 and 4; years outside 0 to 9999 would not
        // fit this and take the snprintf path.
        key[n + 1] = char('0' + year / 1000);
        key[n + 2] = char('0' + year / 100 % 10);
        key[n + 3] = char('0' + year / 10 % 10);
        key[n + 4] = char('0' + year % 10);
        key[n + 5] = 0;
    } else {
        std::snprintf(key, sizeof key, "%.*s-%04d", int(n), code, year);
    }
    const CXDayInfo* days = FindNoCase(table, index, key);
    return days && days->Contains(date.month, date.day);
}

bool CWorkdayMgr::IsHoliday(uint8_t market, const DATETIME& date) const
{
    return FindDay(market, date, holidays, holidayIndex);
}

bool CWorkdayMgr::IsExtraWorkday(uint8_t market, const DATETIME& date) const
{
    return FindDay(market, date, extraWorkdays, extraIndex);
}

// The order decides conflicts: a day listed in both tables is a holiday, while an extra workday
// opens a Saturday or Sunday.
bool CWorkdayMgr::IsTradingDay(uint8_t market, const DATETIME& date) const
{
    if (IsHoliday(market, date)) return false;
    if (IsExtraWorkday(market, date)) return true;
    return !date.IsWeekend();
}

// -1 means the market has no Friday rule, so callers test for >= 0. An index out of range gives 0,
// which would pass that test; the session-day methods therefore check the market first.
int32_t CWorkdayMgr::GetFridayNightLimit(uint8_t market) const
{
    if (market >= MarketCount) return 0;
    const int32_t* limit = FindNoCase(fridayLimits, fridayIndex, MarketInfoTable[market].code);
    return limit ? *limit : -1;
}

// A market closing before minute 1440 keeps the date, with the time cleared. One that runs past
// midnight moves on a day; under a Friday rule Friday goes on three days and Saturday two, both to
// Monday. Holidays are not skipped.
DATETIME CWorkdayMgr::NextSessionDay(uint8_t market, const DATETIME& date) const
{
    if (market >= MarketCount) return date;
    DATETIME r = date;
    r.ClearTime();
    if (MarketInfoTable[market].close >= 1440) {
        bool fridayRule = GetFridayNightLimit(market) >= 0;
        int32_t weekday = date.DayOfWeek();
        r.NextDay();
        if (fridayRule && weekday == 5) {
            r.NextDay();
            r.NextDay();
        } else if (fridayRule && weekday == 6) {
            r.NextDay();
        }
    }
    return r;
}

// The mirror of NextSessionDay: under a Friday rule Monday goes back three days and Sunday two,
// both to Friday.
DATETIME CWorkdayMgr::PrevSessionDay(uint8_t market, const DATETIME& date) const
{
    if (market >= MarketCount) return date;
    DATETIME r = date;
    r.ClearTime();
    if (MarketInfoTable[market].close >= 1440) {
        bool fridayRule = GetFridayNightLimit(market) >= 0;
        int32_t weekday = date.DayOfWeek();
        r.PrevDay();
        if (fridayRule && weekday == 1) {
            r.PrevDay();
            r.PrevDay();
        } else if (fridayRule && weekday == 0) {
            r.PrevDay();
        }
    }
    return r;
}

// Until WorkdayMgr is set, callers get an empty manager, for which every weekday is a trading day
// and no market has a Friday limit.
const CWorkdayMgr& GetWorkdayMgr()
{
    static const CWorkdayMgr none;
    return WorkdayMgr ? *WorkdayMgr : none;
}
