/*
 * Keeps the list of display time zones and the daylight rules by market code, and moves times
 * between a market's clock, UTC and the selected reference. Load fills both tables and the
 * selection from the ini files; the conversions then only read them, together with the market
 * tables. A market conversion returns early when a zone it needs is kNoZone, otherwise applies the
 * market's daylight rule and passes the result to a static zone step. Entry 0 exists from
 * construction on, and Load and SetCurrentRefer both leave currentRefer inside the list, so
 * ReferZone indexes it without a check.
 */
#include "refer_mgr.h"

#include "code_index.h"
#include "platform/base/gbk.h"
#include "foundation/configure_mgr.h"
#include "market_data.h"
#include "market_info.h"
#include "platform/files/profile.h"
#include "foundation/packed_time_steps.h"
#include "workday_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CReferMgr* ReferMgr = nullptr;

namespace {
const char kTimeZoneIni[] = "..\\cfg\\TimeZone.ini";
const char kDaylightIni[] = "..\\cfg\\daylight.ini";
constexpr uint8_t kSettingIni = 4;  // "Setting.ini" in the settings store

// Plain integer order is date order: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305.
int32_t Ymd(const DATETIME& d) { return d.year * 10000 + d.month * 100 + d.day; }

bool InRange(uint8_t market) { return market < MarketCount; }

int32_t MarketZone(uint8_t market) { return InRange(market) ? MarketInfoTable[market].timeZone : CReferMgr::kNoZone; }

// The date of the market's current trading day as yyyymmdd; 0 without one.
int32_t TradingDayYmd(uint8_t market)
{
    // A market in range can still have a null table, so both cases end in 0.
    const TMarketData* m = InRange(market) ? MarketTable[market] : nullptr;
    return m ? Ymd(m->tradingDay) : 0;
}

CDaylightInfo ReadRule(const char* section, const char* file)
{
    CDaylightInfo r;
    r.begin = int32_t(GetPrivateProfileIntA(section, "begin", 0, file));
    r.end = int32_t(GetPrivateProfileIntA(section, "end", 0, file));
    r.bias = int32_t(GetPrivateProfileIntA(section, "bias", 0, file));
    return r;
}
}  // namespace

CReferMgr::CReferMgr() : refers(1) {}

CReferMgr::~CReferMgr() = default;

void CReferMgr::Load()
{
    int32_t total = int32_t(GetPrivateProfileIntA("Parameter", "TotalNum", 0, kTimeZoneIni));
    refers.assign(1, CReferInfo());
    // A number beyond the last "Refer<n>" section of the file reads nothing:
    // the count is cut there, so a huge "TotalNum" cannot run the loop for
    // billions of turns.
    int32_t last = 0;
    // With "TotalNum" 5 but sections only up to "Refer3", last becomes 3 and the reading loop ends
    // there.
    std::vector<std::string> names;
    ConfigureMgr::GetSectionNames(kTimeZoneIni, names);
    for (const std::string& n : names) {
        if (n.size() < 6 || !CodeEqualNoCase(n.substr(0, 5).c_str(), "Refer")) continue;
        char* end = nullptr;
        long v = std::strtol(n.c_str() + 5, &end, 10);
        // The number must run to the end of the name, so "Refer2x" is passed over; last starts at
        // 0, so numbers below 1 are too.
        if (end && !*end && v > last && v <= total) last = int32_t(v);
    }
    total = last;
    for (int32_t i = 1; i <= total; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "Refer%d", i);
        char name[32] = {};
        GetPrivateProfileStringA(section, "Name", "", name, sizeof name, kTimeZoneIni);
        if (!name[0]) continue;  // no name: no entry, the number still counts
        CReferInfo info;
        info.zone = int32_t(GetPrivateProfileIntA(section, "TimeZone", 0, kTimeZoneIni));
        info.name = name;
        info.rule = ReadRule(section, kTimeZoneIni);
        // Entries are packed: if "Refer2" has no name, "Refer3" lands at index 2. The saved
        // selection is this list index, not the section's number.
        refers.push_back(info);
    }

    // Checked only now that the list is complete; a saved index beyond a shortened list falls back
    // to the exchange's own time.
    currentRefer = ConfigureMgr::Instance()->GetInt(kSettingIni, "Parameter", "TimeZone", 0);
    if (currentRefer < 0 || currentRefer >= GetReferCount()) currentRefer = 0;

    daylight.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(kDaylightIni, sections);  // grows its buffer until the list fits
    for (const std::string& s : sections) daylight[s] = ReadRule(s.c_str(), kDaylightIni);
    daylightByFold.clear();
    // The map is walked in key order and emplace keeps an existing key, so of sections differing
    // only in case the first in byte order wins.
    for (const auto& entry : daylight) daylightByFold.emplace(GbkFoldCase(entry.first), entry.first);
}

void CReferMgr::SetCurrentRefer(int32_t index)
{
    currentRefer = index >= 0 && index < GetReferCount() ? index : 0;
    // Saves the corrected index, so an index outside the list is stored as 0.
    ConfigureMgr::Instance()->SetInt(kSettingIni, "Parameter", "TimeZone", currentRefer);
}

const CReferInfo& CReferMgr::GetRefer(int32_t index) const
{
    return refers[index >= 0 && index < GetReferCount() ? size_t(index) : 0];
}

// The pointer belongs to the list entry and is good until the next Load rebuilds the list.
const char* CReferMgr::GetReferName(int32_t index) const { return GetRefer(index).name.c_str(); }

int32_t CReferMgr::GetMarketName(uint8_t market, char* buffer, int32_t size) const
{
    if (!InRange(market)) return 0;
    char name[256] = {};
    int32_t n = int32_t(
        GetPrivateProfileStringA(MarketInfoTable[market].code, "Name", "交易所", name, sizeof name, kTimeZoneIni));
    if (!buffer) return name[0] ? 1 : 0;
    if (size <= 0) return 0;
    // Leaves one byte for the terminator: a name of 8 bytes with size 5 is cut to 4, and 4 is
    // returned.
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, name, size_t(n));
    buffer[n] = 0;
    return n;
}

bool CReferMgr::GetDaylightInfo(uint8_t market, CDaylightInfo* rule) const
{
    // Zeroed before any exit, so the caller never reads an old rule after false. A null rule just
    // asks whether there is one.
    if (rule) *rule = CDaylightInfo();
    if (!InRange(market)) return false;
    const char* code = MarketInfoTable[market].code;
    auto it = daylight.find(code);
    if (it == daylight.end()) {
        // The fold table gives the section's name as written in the file, which then finds the
        // rule in the main table.
        auto f = daylightByFold.find(GbkFoldCase(code));
        if (f == daylightByFold.end()) return false;
        it = daylight.find(f->second);
        if (it == daylight.end()) return false;
    }
    if (rule) *rule = it->second;
    return true;
}

PACKTIME CReferMgr::ConvertPackTime(PACKTIME t, int32_t from, int32_t to)
{
    if (from == kNoZone || to == kNoZone) return t;
    // One day step is enough while the hour is 0 to 23 and the zones differ by less than 24. Hour
    // 22 from zone 0 to 8 gives 30: the next day, hour 6. Hour 5 from 8 to 0 gives -3: the day
    // before, hour 21.
    int64_t h = int64_t(PackTimeHour(t)) + to - from;  // no overflow whatever a file says
    if (h < 0) {
        PackedTimePrevDay(&t);
        h += 24;
    } else if (h >= 24) {
        PackedTimeNextDay(&t);
        h -= 24;
    }
    // Bits 6 to 10 hold the hour; only they are replaced, after the date has been moved, so the
    // minutes stay.
    return (t & ~PACKTIME(0x7C0)) | (PACKTIME(h & 0x1F) << 6);
}

DATETIME CReferMgr::ConvertDateTime(const DATETIME& d, int32_t from, int32_t to)
{
    DATETIME r = d;
    if (from == kNoZone || to == kNoZone) return r;
    int64_t h = int64_t(d.hour) + to - from;
    if (h > 23) {
        r.NextDay();
        h -= 24;
    } else if (h < 0) {
        r.PrevDay();
        h += 24;
    }
    r.hour = int32_t(h);
    return r;
}

// There is no date to move here, so a change of day is lost: hour 22 from zone 0 to 8 gives just
// 6.
int32_t CReferMgr::ConvertHour(int32_t hour, int32_t from, int32_t to)
{
    if (from == kNoZone || to == kNoZone) return hour;
    int64_t h = int64_t(hour) + to - from;
    if (h > 23) h -= 24;
    else if (h < 0) h += 24;
    return int32_t(h);
}

PACKSECTIME CReferMgr::ConvertPackSecHour(PACKSECTIME t, int32_t from, int32_t to)
{
    int32_t h = ConvertHour(int32_t(PackSecHour(t)), from, to);
    // The hour takes the six bits from 12 on; the bits outside it keep their value.
    return (t & ~PACKSECTIME(0x3F000)) | (PACKSECTIME(h & 0x3F) << 12);
}

// Leaving a market's time goes back one hour while its rule is in force,
// entering it goes forward; then the zone step. Nothing at all happens when
// either zone is the exchange's own.

PACKTIME CReferMgr::MarketTimeToRefer(uint8_t market, PACKTIME t) const
{
    int32_t from = MarketZone(market), to = ReferZone();
    if (!InRange(market) || from == kNoZone || to == kNoZone) return t;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) t = rule.ApplyToPackTime(t, false);
    return ConvertPackTime(t, from, to);
}

PACKTIME CReferMgr::UtcTimeToRefer(PACKTIME t) const
{
    int32_t to = ReferZone();
    if (to == kNoZone) return t;
    // No market is involved, so the daylight rule is that of the selected reference, applied
    // forward as when entering a market's time.
    t = refers[size_t(currentRefer)].rule.ApplyToPackTime(t, true);
    return ConvertPackTime(t, 0, to);
}

PACKTIME CReferMgr::MarketTimeToUtc(uint8_t market, PACKTIME t) const
{
    int32_t from = MarketZone(market);
    if (!InRange(market) || from == kNoZone) return t;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) t = rule.ApplyToPackTime(t, false);
    return ConvertPackTime(t, from, 0);
}

PACKTIME CReferMgr::UtcTimeToMarket(uint8_t market, PACKTIME t) const
{
    int32_t to = MarketZone(market);
    if (!InRange(market) || to == kNoZone) return t;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) t = rule.ApplyToPackTime(t, true);
    return ConvertPackTime(t, 0, to);
}

// Night hours count on past 23 and are folded first (26 becomes 2), even when no conversion
// follows, because the zone step takes off at most one day.
PACKSECTIME CReferMgr::MarketHourToRefer(uint8_t market, PACKSECTIME t) const
{
    while (PackSecHour(t) > 23) t = (t & ~PACKSECTIME(0x3F000)) | ((PackSecHour(t) - 24) << 12);
    int32_t from = MarketZone(market), to = ReferZone();
    if (!InRange(market) || from == kNoZone || to == kNoZone) return t;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) {
        // The packed time has no date, so the market's current trading day decides whether the
        // rule is in force.
        int32_t h = rule.ApplyToHour(int32_t(PackSecHour(t)), TradingDayYmd(market), false);
        t = (t & ~PACKSECTIME(0x3F000)) | (PACKSECTIME(h & 0x3F) << 12);
    }
    return ConvertPackSecHour(t, from, to);
}

// As MarketHourToRefer but on a bare hour and without the fold, so an hour above 23 comes back as
// it is when a zone is kNoZone.
int32_t CReferMgr::MarketHourValueToRefer(uint8_t market, int32_t hour) const
{
    int32_t from = MarketZone(market), to = ReferZone();
    if (!InRange(market) || from == kNoZone || to == kNoZone) return hour;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) hour = rule.ApplyToHour(hour, TradingDayYmd(market), false);
    return ConvertHour(hour, from, to);
}

DATETIME CReferMgr::ReferDateTimeToMarket(uint8_t market, const DATETIME& d) const
{
    if (!InRange(market)) return d;
    // Folded before the zone test, so the result is folded even when nothing is converted.
    DATETIME r = DATETIME::FoldNightHour(d, GetWorkdayMgr().GetFridayNightLimit(market));
    int32_t from = ReferZone(), to = MarketZone(market);
    if (from == kNoZone || to == kNoZone) return r;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) r = rule.ApplyToDateTime(r, true);
    return ConvertDateTime(r, from, to);
}

DATETIME CReferMgr::UtcDateTimeToMarket(uint8_t market, const DATETIME& d) const
{
    if (!InRange(market)) return d;
    DATETIME r = DATETIME::FoldNightHour(d, GetWorkdayMgr().GetFridayNightLimit(market));
    int32_t to = MarketZone(market);
    if (to == kNoZone) return r;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) r = rule.ApplyToDateTime(r, true);
    return ConvertDateTime(r, 0, to);
}

DATETIME CReferMgr::MarketDateTimeToRefer(uint8_t market, const DATETIME& d) const
{
    // Unlike the two conversions above, a market out of range still gets the fold, with the limit
    // of market 0.
    if (!InRange(market)) return DATETIME::FoldNightHour(d, GetWorkdayMgr().GetFridayNightLimit(0));
    DATETIME r = DATETIME::FoldNightHour(d, GetWorkdayMgr().GetFridayNightLimit(market));
    int32_t from = MarketZone(market), to = ReferZone();
    if (from == kNoZone || to == kNoZone) return r;
    CDaylightInfo rule;
    if (GetDaylightInfo(market, &rule)) r = rule.ApplyToDateTime(r, false);
    return ConvertDateTime(r, from, to);
}

const CReferMgr& GetReferMgr()
{
    static const CReferMgr none;
    return ReferMgr ? *ReferMgr : none;
}
