// The price-alert engine: one per process, made by the main window after the
// login and deleted at shut-down. It holds the user's price alerts, tests
// each pushed quote of their instruments, marks the conditions that fired,
// queues the alert sounds for its sound thread and asks the main window for
// the pop-up (WM_USER+1506) and a new quote subscription (WM_USER+1602). The
// alerts are kept in "ALARM.SET" in the user folder.
#pragma once
#include "marketdata/stkptr.h"
#include "platform/windows/winmsg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct STKREAL;

constexpr UINT UM_ALERT_FIRED = WM_USER + 1506;

#pragma pack(push, 1)
// One alert, copied by value. A limit that is not set holds a NaN (written
// as four bytes of 255); price limits are in price units.
struct AlarmData {
    STKPTR stock;
    // Trigger bits: 0x01 upper price, 0x02 lower price, 0x10 current hand,
    // 0x20 volume, 0x40 open interest or amount; 0 while armed.
    union {
        uint32_t flags;
        uint32_t triggered;  // the older name of the same bits
    };
    union {
        float up;
        float upper;  // the older name
    };
    union {
        float low;
        float lower;  // the older name
    };
    float curVol;
    float vol;
    float amount;
    char wav[260];  // the alert's own sound file; empty: none
    union {
        uint16_t time[8];          // local time of the last trigger (SYSTEMTIME)
        uint8_t triggerTimes[16];  // the older name
    };
};
#pragma pack(pop)
using ALARMREC = AlarmData;
static_assert(sizeof(AlarmData) == 304);
constexpr int32_t ALARM_ROOM = 100;

// Trigger bits.
constexpr uint32_t ALARM_UP = 0x01;
constexpr uint32_t ALARM_LOW = 0x02;
constexpr uint32_t ALARM_CURVOL = 0x10;
constexpr uint32_t ALARM_VOL = 0x20;
constexpr uint32_t ALARM_AMOUNT = 0x40;

// An alert armed for the instrument with all five limits unset.
AlarmData NewAlarm(const STKPTR& stock);
// A limit is set when it is a number.
bool AlarmLimitSet(float limit);

// The file: "VMAS04" (older: "VMAS03"), the u32 switches (bit 0 sound, bit 1
// pop-up), then one record per alert.
constexpr const char* ALARM_FILE_NAME = "ALARM.SET";
constexpr size_t ALARM_FILE_HEAD = 10;
constexpr size_t ALARM_RECORD_SIZE = 312;
constexpr size_t ALARM_OLD_RECORD_SIZE = 52;

// A pending alert sound: a .wav path or "BEP" (a beep). The entry is free
// while its reference count is below 1; it sits in each of the three queues.
struct AlarmSound {
    int32_t refs;
    char text[260];
};
constexpr int ALARM_SOUND_ROOM = 20;
constexpr int ALARM_QUEUE_COUNT = 3;

// How the sound thread paces itself (milliseconds): the wait before its
// first sound, the wait after an empty entry, and the least time one sound
// takes. Tests shorten them.
struct AlarmSoundPace {
    int startMs = 1000;
    int emptyMs = 1000;
    int leastPlayMs = 500;
};

struct AlarmSoundState;

class TAlarm {
public:
    // Both switches on, the alerts from the file, the sound thread started.
    TAlarm();
    // Stops the sound thread and writes the file.
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    // Appends a copy of the alert, armed (trigger bits and time cleared):
    // its index, or -1 when 100 alerts exist.
    int32_t AddAlarm(const AlarmData& record);
    // Removes the alert at the index; false outside the list.
    bool DeleteAlarm(int32_t index);
    // Tests the instrument's armed alerts against its new quote record; the
    // ones that fire are marked with the local time, their sounds queued,
    // the pop-up shown or refreshed and the subscription rebuilt.
    void CheckQuote(const STKPTR& stock, const STKREAL& quote);
    // "ALARM.SET" in the user folder, replaced whole through a temporary
    // file: a save that fails keeps the old file (and tells the user).
    bool SaveFile() const;
    // Replaces the list with the file's alerts, every one armed. A missing
    // file, another magic or no whole record loads nothing.
    bool LoadFile();
    static std::string FilePath();
    // The one-second timer's hook: nothing to do on the clock.
    void Tick() {}

    void StartSoundThread();
    // Asks the sound thread to end and waits up to 2 s; a thread still busy
    // with a sound then is left to end on its own. False when it was left.
    bool StopSoundThread();
    bool SoundThreadRunning() const;
    // "中止声音": empties the pool and the queues; a sound that is playing
    // plays to its end.
    void SilenceSounds();
    // Sounds waiting to be played (entries in the first queue).
    int PendingSounds() const;

    static inline AlarmSoundPace soundPace;

    uint8_t soundOn = 1;  // "预警时播放声音"
    uint8_t popupOn = 1;  // "预警时弹出提示窗口"
    std::vector<AlarmData> alerts;

private:
    void Enqueue(const char* text);

    std::shared_ptr<AlarmSoundState> sounds;  // null: no sound pool
};

// The engine while it exists.
extern TAlarm* Alarm;
