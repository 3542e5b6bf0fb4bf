/*
 * Compares each pushed quote with the user's armed price alerts and turns a match into a stored
 * trigger mark, queued sounds and messages to the main window. CheckQuote does this on its
 * caller's thread and hands sounds through Enqueue to one sound thread; the two sides share
 * AlarmSoundState, whose pool and queues are guarded by its lock. The alert list has no lock, so
 * it must not be used from two threads at once. LoadFile and SaveFile keep alerts by market and
 * instrument code and leave out the trigger state.
 */
#include "alerts/alarm.h"

#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "foundation/file_helpers.h"
#include "foundation/save_notice.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/sound.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "views/multi_view_child.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

TAlarm* Alarm = nullptr;

// The sound pool, the three queues and the thread's run flag. The thread
// holds its own reference, so that a thread left to finish a long sound
// after the engine has gone still finds them.
struct AlarmSoundState {
    std::mutex lock;  // the pool and the queues
    std::condition_variable wake;
    AlarmSound pool[ALARM_SOUND_ROOM] = {};
    // Each queue is packed from slot 0 with nulls behind, so slot 0 alone tells whether it is
    // empty. An entry sits at most once in a queue, so 20 slots are enough for the 20 pool
    // entries.
    AlarmSound* queues[ALARM_QUEUE_COUNT][ALARM_SOUND_ROOM] = {};
    bool run = false;
    bool done = false;
    std::condition_variable ended;
    std::thread thread;

    bool AnyPending() const { return queues[0][0] || queues[1][0] || queues[2][0]; }
};

namespace {

constexpr char kBeep[] = "BEP";
constexpr char kDefaultSound[] = ".\\alarm.wav";

void PutNaN(float& f)
{
    // All bits set give an exponent of all ones and a nonzero fraction, which is a NaN in IEEE
    // 754.
    std::memset(&f, 0xFF, sizeof f);
}

// Waits up to ms for the run flag to drop; false when it dropped.
bool Pause(AlarmSoundState& s, std::unique_lock<std::mutex>& held, int ms)
{
    // The wait gives up the lock, so Enqueue can go on meanwhile. A new sound also notifies wake,
    // but the predicate sends the thread back to waiting until the time is over or run drops.
    if (ms > 0) s.wake.wait_for(held, std::chrono::milliseconds(ms), [&] { return !s.run; });
    return s.run;
}

// The sound thread: plays each pending entry of queue 0, then of queue 1,
// then of queue 2, so a batch of sounds plays three times over.
void AlarmSoundThread(std::shared_ptr<AlarmSoundState> state, AlarmSoundPace pace)
{
    SetCurrentThreadIdlePriority();
    AlarmSoundState& s = *state;
    std::unique_lock<std::mutex> held(s.lock);
    Pause(s, held, pace.startMs);
    while (s.run) {
        if (!s.AnyPending()) {
            // Woken by a new sound or the stop.
            s.wake.wait_for(held, std::chrono::milliseconds(1000), [&] { return !s.run || s.AnyPending(); });
            continue;
        }
        // Queue 0 goes first at each step, so a sound that arrives during the second or third
        // round is played before that round goes on.
        AlarmSound** queue = s.queues[0][0] ? s.queues[0] : s.queues[1][0] ? s.queues[1] : s.queues[2];
        AlarmSound* entry = queue[0];
        std::memmove(queue, queue + 1, sizeof(AlarmSound*) * (ALARM_SOUND_ROOM - 1));
        queue[ALARM_SOUND_ROOM - 1] = nullptr;
        // The text is copied and the reference dropped while the lock is held; after that Enqueue
        // may reuse the entry, or SilenceSounds wipe it, without touching the sound being played.
        char text[sizeof entry->text];
        std::memcpy(text, entry->text, sizeof text);
        text[sizeof text - 1] = 0;
        --entry->refs;
        if (!text[0]) {
            Pause(s, held, pace.emptyMs);
            continue;
        }
        // Played outside the lock: the user-interface thread never waits
        // for a sound.
        held.unlock();
        const DWORD started = GetTickCount();
        if (std::strcmp(text, kBeep) == 0)
            Beep(597, 500);
        else
            PlaySoundA(text, nullptr, SND_FILENAME);
        const DWORD took = GetTickCount() - started;
        held.lock();
        // A sound that took 120 ms with leastPlayMs at 500 is followed by a pause of 380 ms. The
        // unsigned difference stays right when the tick count wraps.
        if (took < DWORD(pace.leastPlayMs)) Pause(s, held, int(DWORD(pace.leastPlayMs) - took));
    }
    s.done = true;
    s.ended.notify_all();
}

// Kinds whose fifth limit is the open interest: 100 to 131, 201 and 204,
// but not the index kind 120, which has no open interest and compares the
// amount.
bool OpenInterestKind(uint8_t kind) { return (kind >= 100 && kind <= 131 && kind != 120) || kind == 201 || kind == 204; }

void PostToMain(UINT message)
{
    ViewHost* host = GetViewHost();
    if (HWND main = host ? host->MainWindowHandle() : nullptr) PostMessageA(main, message, 0, 0);
}

// A text field of a record, cut at the field's end.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

bool AlarmLimitSet(float limit) { return !std::isnan(limit); }

AlarmData NewAlarm(const STKPTR& stock)
{
    AlarmData a;
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.stock = stock;
    // Zero is a real limit, so the cleared fields have to become NaN; a volume limit left at 0
    // would be met at once.
    for (float* f : {&a.up, &a.low, &a.curVol, &a.vol, &a.amount}) PutNaN(*f);
    return a;
}

TAlarm::TAlarm()
{
    alerts.reserve(size_t(ALARM_ROOM));
    LoadFile();
    try {
        sounds = std::make_shared<AlarmSoundState>();
    } catch (const std::bad_alloc&) {
        MessageBoxA(nullptr, "内存不足，价格预警系统无法正常运行。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        // Without the pool the engine still tests and marks alerts; the sound methods check for
        // the null pointer.
        return;
    }
    StartSoundThread();
}

TAlarm::~TAlarm()
{
    StopSoundThread();
    SaveFile();
}

std::string TAlarm::FilePath() { return std::string(UserFolder) + ALARM_FILE_NAME; }

int32_t TAlarm::AddAlarm(const AlarmData& record)
{
    if (alerts.size() >= size_t(ALARM_ROOM)) return -1;
    AlarmData copy = record;
    copy.flags = 0;
    std::memset(copy.time, 0, sizeof copy.time);
    copy.wav[sizeof copy.wav - 1] = 0;
    try {
        alerts.push_back(copy);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int32_t(alerts.size() - 1);
}

bool TAlarm::DeleteAlarm(int32_t index)
{
    if (index < 0 || size_t(index) >= alerts.size()) return false;
    // Later alerts move down by one, so an index kept from before no longer names the same alert.
    alerts.erase(alerts.begin() + index);
    return true;
}

// A fired alert is skipped until its flags are cleared, so it sounds for one quote only. The
// limits are tested independently and their bits combined: upper price and volume together give
// 0x21.
void TAlarm::CheckQuote(const STKPTR& stock, const STKREAL& quote)
{
    // A zero price would meet any lower limit of 0 or more, so such a quote is passed over.
    if (quote.last == 0) return;
    const STKINFO* info = GetStockInfo(stock);
    if (!info) return;
    bool fired = false, needDefault = false;
    for (AlarmData& a : alerts) {
        // The type index is not compared: it follows the instrument table.
        if (a.flags || a.stock.market != stock.market || a.stock.index != stock.index) continue;
        uint32_t bits = 0;
        if (AlarmLimitSet(a.up) || AlarmLimitSet(a.low)) {
            // Limits are in price units while the quote is scaled: last 1250 with divisor 100 is
            // 12.5 and meets an upper limit of 12.5. A divisor of 0 counts as 1.
            const double price = double(quote.last) / double(info->priceDivisor ? info->priceDivisor : 1);
            if (AlarmLimitSet(a.up) && price >= double(a.up)) bits |= ALARM_UP;
            if (AlarmLimitSet(a.low) && price <= double(a.low)) bits |= ALARM_LOW;
        }
        if (AlarmLimitSet(a.curVol) && double(quote.lastVolume) >= double(a.curVol)) bits |= ALARM_CURVOL;
        if (AlarmLimitSet(a.vol) && quote.volume / double(info->volumeUnit ? info->volumeUnit : 1) >= double(a.vol))
            bits |= ALARM_VOL;
        if (AlarmLimitSet(a.amount)) {
            const TMarketData* market = GetMarket(stock.market);
            const uint8_t kind = market ? market->TypeKind(info->type) : 0;
            const double value = OpenInterestKind(kind) ? double(quote.openInterest) : quote.amount;
            if (value >= double(a.amount)) bits |= ALARM_AMOUNT;
        }
        if (!bits) continue;
        a.flags = bits;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        static_assert(sizeof now == sizeof a.time);
        std::memcpy(a.time, &now, sizeof a.time);
        fired = true;
        if (!soundOn) continue;
        a.wav[sizeof a.wav - 1] = 0;
        // Alerts without a usable file of their own share one default sound per quote, however
        // many fire.
        if (!a.wav[0] || !FileExists(a.wav))
            needDefault = true;
        else
            Enqueue(a.wav);
    }
    if (!fired) return;
    // The beep sounds whatever the sound switch says.
    Enqueue(kBeep);
    if (needDefault) Enqueue(kDefaultSound);
    if (AlarmWindow && AlarmWindow->Visible)
        AlarmWindow->RefreshList();
    else if (popupOn)
        PostToMain(UM_ALERT_FIRED);
    if (AlartForm && AlartForm->Visible) AlartForm->RefreshList();
    PostToMain(WM_REBUILD_SUBSCRIPTION);
}

void TAlarm::Enqueue(const char* text)
{
    if (!sounds) return;
    std::lock_guard<std::mutex> held(sounds->lock);
    AlarmSound* entry = nullptr;
    for (AlarmSound& e : sounds->pool)
        if (e.refs < 1) {
            entry = &e;
            break;
        }
    if (!entry) return;  // 20 sounds pending: this one is dropped
    std::memset(entry->text, 0, sizeof entry->text);
    std::memcpy(entry->text, text, strnlen(text, sizeof entry->text - 1));
    // One reference for each queue; the sound thread drops one whenever it takes the entry out,
    // and at 0 the entry can be reused.
    entry->refs = ALARM_QUEUE_COUNT;
    for (auto& queue : sounds->queues)
        for (AlarmSound*& slot : queue)
            if (!slot) {
                slot = entry;
                break;
            }
    sounds->wake.notify_all();
}

void TAlarm::SilenceSounds()
{
    if (!sounds) return;
    std::lock_guard<std::mutex> held(sounds->lock);
    // Pool and queues are cleared together: emptied queues with references still counted would
    // leave those entries taken for good.
    std::memset(static_cast<void*>(sounds->pool), 0, sizeof sounds->pool);
    std::memset(static_cast<void*>(sounds->queues), 0, sizeof sounds->queues);
}

int TAlarm::PendingSounds() const
{
    if (!sounds) return 0;
    std::lock_guard<std::mutex> held(sounds->lock);
    int n = 0;
    while (n < ALARM_SOUND_ROOM && sounds->queues[0][n]) ++n;
    return n;
}

void TAlarm::StartSoundThread()
{
    if (!sounds || sounds->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(sounds->lock);
        sounds->run = true;
        sounds->done = false;
    }
    try {
        // The pace is copied, so a later change to soundPace takes effect only with the next
        // thread.
        sounds->thread = std::thread(AlarmSoundThread, sounds, soundPace);
    } catch (const std::system_error&) {
        sounds->run = false;
    }
}

bool TAlarm::SoundThreadRunning() const { return sounds && sounds->thread.joinable(); }

bool TAlarm::StopSoundThread()
{
    if (!sounds || !sounds->thread.joinable()) return true;
    bool ended;
    {
        std::unique_lock<std::mutex> held(sounds->lock);
        sounds->run = false;
        sounds->wake.notify_all();
        // The wait releases the lock, which the thread needs in order to leave its loop and set
        // done.
        ended = sounds->ended.wait_for(held, std::chrono::seconds(2), [&] { return sounds->done; });
    }
    // Destroying a thread object that is still joinable ends the program, so it has to be joined
    // or detached here.
    if (ended) {
        sounds->thread.join();
        return true;
    }
    // Busy with a long sound: no thread is killed; it ends after the sound,
    // holding the pool and queues itself.
    sounds->thread.detach();
    std::fprintf(stderr, "alerts: the sound thread did not end within 2 s; left to end on its own\n");
    return false;
}

bool TAlarm::SaveFile() const
{
    std::string bytes("VMAS04", 6);
    const uint32_t switches = (soundOn ? 1u : 0u) | (popupOn ? 2u : 0u);
    bytes.append(reinterpret_cast<const char*>(&switches), 4);
    for (const AlarmData& a : alerts) {
        // Market code at 0, instrument code at 9, five floats at 32, sound path at 52. Texts stop
        // short of their field's end, so the zero fill terminates them. Three alerts make a file
        // of 10 + 3 * 312 = 946 bytes.
        char r[ALARM_RECORD_SIZE] = {};
        if (const TMarketData* market = GetMarket(a.stock.market))
            std::memcpy(r, market->info.code, strnlen(market->info.code, 8));
        if (const STKINFO* info = GetStockInfo(a.stock))
            std::memcpy(r + 9, info->code, strnlen(info->code, std::min(sizeof info->code, size_t(22))));
        const float limits[5] = {a.up, a.low, a.curVol, a.vol, a.amount};
        for (int i = 0; i < 5; ++i) {
            // Every unset limit is written as four bytes of 255.
            if (AlarmLimitSet(limits[i]))
                std::memcpy(r + 32 + 4 * i, &limits[i], 4);
            else
                std::memset(r + 32 + 4 * i, 0xFF, 4);
        }
        std::memcpy(r + 52, a.wav, strnlen(a.wav, sizeof a.wav - 1));
        bytes.append(r, sizeof r);
    }
    return SaveUserFile(FilePath().c_str(), bytes.data(), bytes.size());
}

bool TAlarm::LoadFile()
{
    // Cleared first, so each failure below leaves an empty list.
    alerts.clear();
    const std::string path = FilePath();
    const int file = CreateFileA(path.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (file < 0) return false;
    struct Closer {
        int f;
        ~Closer() { CloseHandle(f); }
    } closer{file};
    const DWORD size = GetFileSize(file);
    char head[ALARM_FILE_HEAD];
    DWORD done = 0;
    if (size == INVALID_FILE_SIZE || !ReadFile(file, head, sizeof head, &done) || done != sizeof head) return false;
    size_t recordSize;
    if (std::memcmp(head, "VMAS04", 6) == 0)
        recordSize = ALARM_RECORD_SIZE;
    else if (std::memcmp(head, "VMAS03", 6) == 0)
        recordSize = ALARM_OLD_RECORD_SIZE;
    else
        return false;
    // The head was read in full, so the size is at least 10 and the subtraction does not wrap. A
    // tail shorter than a record is ignored: 130 bytes of the older kind give 120 / 52 = 2
    // records.
    size_t n = (size_t(size) - ALARM_FILE_HEAD) / recordSize;
    // No whole record: the switches keep what they were.
    if (n == 0) return false;
    n = std::min(n, size_t(ALARM_ROOM));
    uint32_t switches;
    std::memcpy(&switches, head + 6, 4);
    soundOn = switches & 1 ? 1 : 0;
    popupOn = switches & 2 ? 1 : 0;
    char r[ALARM_RECORD_SIZE];
    for (size_t i = 0; i < n; ++i) {
        std::memset(r, 0, sizeof r);
        if (!ReadFile(file, r, DWORD(recordSize), &done) || done != recordSize) break;
        // Each text ends at its field's end, whatever the file holds there.
        const std::string marketCode = FieldText(r, 9);
        const std::string code = FieldText(r + 9, 23);
        TMarketData* market = FindMarketByCode(marketCode.c_str());
        const STKINFO* info = FindStockByCode(code.c_str(), market);
        // A code that is not found drops the alert, so the list can end up shorter than n.
        if (!info) continue;
        AlarmData a = NewAlarm(STKPTR(info));
        // Fills the five floats from up to amount in one copy, which relies on their order and on
        // the packed layout.
        std::memcpy(&a.up, r + 32, 20);
        if (recordSize == ALARM_RECORD_SIZE) {
            const std::string wav = FieldText(r + 52, sizeof a.wav - 1);
            // The path is at most 259 bytes and NewAlarm zeroed the array, so it stays terminated.
            // A missing file leaves it empty, and CheckQuote then falls back to the default sound.
            if (!wav.empty() && FileExists(wav.c_str())) std::memcpy(a.wav, wav.data(), wav.size());
        }
        alerts.push_back(a);
    }
    return true;
}
