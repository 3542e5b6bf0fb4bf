#include "alerts/alarm.h"

#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/file_replace.h"
#include "platform/files/path.h"
#include "platform/windows/window.h"
#include "views/view_host.h"

#include <cstring>
#include <ctime>

TAlarm* Alarm = nullptr;

TAlarm::TAlarm() { LoadFile(); }

TAlarm::~TAlarm() { SaveFile(); }

std::string TAlarm::FilePath() { return std::string(UserFolder) + "alarm.dat"; }

void TAlarm::CheckQuote(const STKPTR& stock, const STKREAL& quote)
{
    if (quote.last == 0) return;
    bool fired = false;
    for (ALARMREC& a : alerts) {
        if (a.triggered || a.stock != stock) continue;
        if ((a.upper && quote.last >= a.upper) || (a.lower && quote.last <= a.lower)) {
            a.triggered = 1;
            const int64_t now = int64_t(std::time(nullptr));
            std::memcpy(a.triggerTimes, &now, sizeof now);
            fired = true;
        }
    }
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (fired && main) PostMessageA(main, UM_ALERT_FIRED, 0, 0);
}

bool TAlarm::SaveFile() const
{
    return ReplaceFileContents(NativePath(FilePath()), alerts.data(), alerts.size() * sizeof(ALARMREC));
}

bool TAlarm::LoadFile()
{
    std::string bytes;
    if (!ReadWholeFile(NativePath(FilePath()), bytes, 4096 * sizeof(ALARMREC)) || bytes.size() % sizeof(ALARMREC))
        return false;
    alerts.resize(bytes.size() / sizeof(ALARMREC));
    if (!bytes.empty()) std::memcpy(static_cast<void*>(alerts.data()), bytes.data(), bytes.size());
    return true;
}
