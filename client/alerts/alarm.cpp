#include "alerts/alarm.h"

#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/window.h"
#include "views/view_host.h"

#include <cmath>
#include <cstring>
#include <ctime>

TAlarm* Alarm = nullptr;

TAlarm::TAlarm() { LoadFile(); }

TAlarm::~TAlarm() { SaveFile(); }

std::string TAlarm::FilePath() { return std::string(UserFolder) + "alarm.dat"; }

namespace {

// A limit is set when it is a number; 0 also counts as none, as the
// records of older files hold it.
bool LimitSet(float v) { return !std::isnan(v) && v != 0.0f; }

}  // namespace

int32_t TAlarm::AddAlarm(const AlarmData& record)
{
    if (alerts.size() >= size_t(ALARM_ROOM)) return -1;
    AlarmData copy = record;
    copy.flags = 0;
    std::memset(copy.time, 0, sizeof copy.time);
    alerts.push_back(copy);
    return int32_t(alerts.size() - 1);
}

void TAlarm::CheckQuote(const STKPTR& stock, const STKREAL& quote)
{
    if (quote.last == 0) return;
    // The limits are compared with the quote's price as it arrives, as the
    // engine has done so far.
    const double price = double(quote.last);
    bool fired = false;
    for (AlarmData& a : alerts) {
        if (a.flags || a.stock != stock) continue;
        uint32_t bits = 0;
        if (LimitSet(a.up) && price >= double(a.up)) bits |= 0x01;
        if (LimitSet(a.low) && price <= double(a.low)) bits |= 0x02;
        if (!bits) continue;
        a.flags = bits;
        const int64_t now = int64_t(std::time(nullptr));
        std::memcpy(a.triggerTimes, &now, sizeof now);
        fired = true;
    }
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (fired && main) PostMessageA(main, UM_ALERT_FIRED, 0, 0);
}

bool TAlarm::SaveFile() const
{
    return SaveUserFile(FilePath().c_str(), alerts.data(), alerts.size() * sizeof(ALARMREC));
}

bool AlertRecordInRange(const AlarmData& a)
{
    // Only the five trigger bits, and a sound path that ends within its
    // field. Any limit is a number or unset, whatever its bits.
    if (a.flags & ~uint32_t(0x01 | 0x02 | 0x10 | 0x20 | 0x40)) return false;
    return strnlen(a.wav, sizeof a.wav) < sizeof a.wav;
}

bool TAlarm::LoadFile()
{
    const std::string path = FilePath();
    std::string bytes;
    bool opened = false;
    const bool read = ReadWholeFileA(path.c_str(), bytes, ALARM_FILE_MAX_SIZE, &opened);
    if (!opened) return false;
    bool sound = read && bytes.size() % sizeof(ALARMREC) == 0;
    std::vector<ALARMREC> loaded(sound ? bytes.size() / sizeof(ALARMREC) : 0);
    if (!loaded.empty()) std::memcpy(static_cast<void*>(loaded.data()), bytes.data(), bytes.size());
    for (const ALARMREC& a : loaded) sound = sound && AlertRecordInRange(a);
    if (!sound) {
        // Not alerts this program wrote: kept aside for a look later, so
        // the next save does not write over it; no alert is taken from it
        // and the list stays as it was.
        SetFileAside(path.c_str());
        return false;
    }
    if (loaded.size() > size_t(ALARM_ROOM)) loaded.resize(size_t(ALARM_ROOM));
    alerts = std::move(loaded);
    return true;
}
