/*
 * Converts bar records sent by the server and folds them into a local bar file. MergeBarFile
 * drives the work: it checks and converts the reply, reads the tail of the old file, merges the
 * two rising runs and rewrites the file. The clock helpers then supply the time stamped on it,
 * with 0 meaning that no time is known and the stamp is left alone. Nothing is kept between calls;
 * the markets and the record limit come from globals.
 */
#include "bar_merge.h"

#include "file_replace.h"
#include "market_data.h"
#include "market_files.h"
#include "market_info.h"
#include "refer_mgr.h"

#include "foundation/display_settings.h"
#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsDayFileCode(int32_t fileCode) { return fileCode >= 8 && fileCode <= 12; }

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

void ServerBarToBar(const uint8_t* server, BARDATA* bar)
{
    std::memcpy(&bar->time, server + 2, 4);
    // The 40 bytes land right behind the time, so the field order of BARDATA must match the
    // server's. The copy has to come first, because the next line reads fields of the bar.
    std::memcpy(reinterpret_cast<uint8_t*>(bar) + 4, server + 6, 40);
    bar->volumeRest = float(bar->volume - double(bar->serverValue));
}

PACKTIME MarketClockPackTime(uint8_t market)
{
    if (market >= MarketCount || !MarketTable[market]) return 0;
    const TMarketData& m = *MarketTable[market];
    return DATETIME::FoldNightHour(m.marketClock, m.GetFridayNightLimit()).ToPackTime();
}

PACKTIME MarketClockUtcPackTime(uint8_t market)
{
    PACKTIME t = MarketClockPackTime(market);
    if (t && ReferMgr) t = ReferMgr->MarketTimeToUtc(market, t);
    return t;
}

PACKTIME FileTimeUtc(const std::string& path)
{
    SYSTEMTIME st{};
    if (path.empty() || !GetFileLastWriteTime(path.c_str(), &st)) return 0;
    return MakePackTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

bool SetFileTimeUtc(const std::string& path, PACKTIME utc)
{
    SYSTEMTIME st{};
    st.wYear = WORD(PackTimeYear(utc));
    st.wMonth = WORD(PackTimeMonth(utc));
    st.wDay = WORD(PackTimeDay(utc));
    st.wHour = WORD(PackTimeHour(utc));
    st.wMinute = WORD(PackTimeMinute(utc));
    return !path.empty() && SetFileLastWriteTime(path.c_str(), st);
}

bool MergeBarFile(const char* fileName, const uint8_t* serverBars, int32_t fileCode, int32_t count, uint8_t market)
{
    if (!fileName || !*fileName || !serverBars || count <= 0) return false;
    std::vector<BARDATA> incoming;
    incoming.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        BARDATA bar;
        ServerBarToBar(serverBars + size_t(i) * SERVER_BAR_SIZE, &bar);
        if (IsDayFileCode(fileCode)) bar.time = PackTimeDate(bar.time);
        // This leaves before the file is opened, so the old contents stay untouched.
        if (PackTimeYear(bar.time) == 0) return false;
        // Keeps the run strictly rising, which the merge below relies on: 9:01, 9:03, 9:02, 9:04
        // keeps 9:01, 9:03, 9:04.
        if (!incoming.empty() && bar.time <= incoming.back().time) continue;
        incoming.push_back(bar);
    }

    const std::string path(fileName);
    std::vector<BARDATA> old;
    int32_t f = FileOpen(fileName, "rb");
    if (f > 0) {
        uint32_t held = FileSize(f) / uint32_t(sizeof(BARDATA));
        uint32_t keep = std::min<uint32_t>(held, uint32_t(std::max(MaxDataRecords, 0)));
        old.resize(keep);
        // Skips the oldest records: with 1000 held and 800 to keep, reading starts at record 200.
        bool ok = keep == 0 || (FileSeek(f, int32_t((held - keep) * sizeof(BARDATA)), 0) >= 0 &&
                                FileRead(f, old.data(), sizeof(BARDATA), keep) == keep * sizeof(BARDATA));
        FileClose(f);
        // Going on after a failed read would replace the file with the new bars alone and lose its
        // history.
        if (!ok) return false;
    }

    std::vector<BARDATA> merged;
    merged.reserve(old.size() + incoming.size());
    if (old.empty()) {
        merged = incoming;
    } else if (incoming.back().time < old.front().time) {
        merged = incoming;
        merged.insert(merged.end(), old.begin(), old.end());
    } else if (incoming.front().time > old.back().time) {
        merged = old;
        merged.insert(merged.end(), incoming.begin(), incoming.end());
    } else {
        size_t i = 0, j = 0;
        while (i < old.size() || j < incoming.size()) {
            // Old bars 1, 2, 4 and new bars 2, 3 give old 1, new 2, new 3, old 4.
            if (j == incoming.size() || (i < old.size() && old[i].time < incoming[j].time)) {
                merged.push_back(old[i++]);
            } else {
                if (i < old.size() && old[i].time == incoming[j].time) ++i;  // the new bar replaces it
                merged.push_back(incoming[j++]);
            }
        }
    }

    std::string folder = FolderOf(path);
    if (!folder.empty()) MakeDirs(folder.c_str());
    if (!ReplaceFileContents(path, merged.data(), merged.size() * sizeof(BARDATA))) return false;
    PACKTIME stamp = MarketClockUtcPackTime(market);
    // The result stays true if stamping fails, since the bars are already written.
    if (stamp) SetFileTimeUtc(path, stamp);
    return true;
}
