// The alert engine on quotes: which conditions fire, what it tells the main
// window, and the sounds its thread plays through a recording sink.
#include "alert_fixture.h"

#include "alerts/alarm_win.h"
#include "platform/system/clock.h"

#include <cmath>
#include <limits>

using namespace alert_test;
using testing_support::WriteBytes;

namespace {

// Every ordered comparison with NaN is false, so a limit set to NaN can't fire; the tests use it
// to leave a limit unset.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A fixed clock makes the time stamped on a fired alert predictable: 16 December 2026, 9:35. The
// day of the week stays 0 because the structure is zeroed first.
void FixedTime(SYSTEMTIME* t)
{
    *t = SYSTEMTIME{};
    t->wYear = 2026;
    t->wMonth = 12;
    t->wDay = 16;
    t->wHour = 9;
    t->wMinute = 35;
}

// The clock is replaced after the base fixture is ready and given back before the base is torn
// down, so the base class runs its own steps on the normal clock.
class Engine : public AlertTree {
protected:
    void SetUp() override
    {
        AlertTree::SetUp();
        SetLocalTimeSource(FixedTime);
    }
    void TearDown() override
    {
        SetLocalTimeSource(nullptr);
        AlertTree::TearDown();
    }
};

// The five limits replace whatever NewAlarm set; its other fields stay. Pass kNaN for a limit that
// should not take part, because 0 is a real threshold.
AlarmData Limits(const STKPTR& stock, float up, float low, float curVol, float vol, float amount)
{
    AlarmData a = NewAlarm(stock);
    a.up = up;
    a.low = low;
    a.curVol = curVol;
    a.vol = vol;
    a.amount = amount;
    return a;
}

// The price is an integer in the instrument's smallest step: the tests treat 1000 as 10.00 and 999
// as 9.99. Fields not given are zero.
STKREAL Quote(int32_t last, float hand = 0, double volume = 0, uint32_t openInterest = 0, double amount = 0)
{
    STKREAL q{};
    q.last = last;
    q.lastVolume = hand;
    q.volume = volume;
    q.openInterest = openInterest;
    q.amount = amount;
    return q;
}

}  // namespace

TEST_F(Engine, EachLimitFiresItsBitOnItsOwnQuoteField)
{
    // Each alert is built by a function because the instrument handles belong to the fixture and
    // are passed in when the case runs. The lambdas capture nothing, which lets them convert to a
    // plain function pointer.
    struct Case {
        const char* what;
        int which;  // 0 cu2101, 1 600000, 2 IO2101
        AlarmData (*alert)(const STKPTR&);
        STKREAL quote;
        uint32_t flags;
    } cases[] = {
        {"last price 0 fires nothing", 0, [](const STKPTR& s) { return Limits(s, 0, 1e9f, 0, 0, 0); },
         Quote(0, 1e6f, 1e9, 1000000, 1e12), 0},
        {"upper 10.00 at 10.00", 0, [](const STKPTR& s) { return Limits(s, 10, kNaN, kNaN, kNaN, kNaN); },
         Quote(1000), 0x01},
        {"upper 10.00 at 9.99", 0, [](const STKPTR& s) { return Limits(s, 10, kNaN, kNaN, kNaN, kNaN); },
         Quote(999), 0},
        {"lower 10.00 at 10.00", 0, [](const STKPTR& s) { return Limits(s, kNaN, 10, kNaN, kNaN, kNaN); },
         Quote(1000), 0x02},
        {"lower 10.00 at 10.01", 0, [](const STKPTR& s) { return Limits(s, kNaN, 10, kNaN, kNaN, kNaN); },
         Quote(1001), 0},
        {"current hand", 0, [](const STKPTR& s) { return Limits(s, kNaN, kNaN, 5, kNaN, kNaN); },
         Quote(1, 5), 0x10},
        {"volume over the unit: 9,999 shares are 99.99 lots", 1,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, 100, kNaN); }, Quote(1, 0, 9999), 0},
        {"volume over the unit: 10,000 shares are 100 lots", 1,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, 100, kNaN); }, Quote(1, 0, 10000), 0x20},
        {"kind 120 compares the amount", 1,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, kNaN, 5000); }, Quote(1, 0, 0, 9000, 5000), 0x40},
        {"kind 120 ignores the open interest", 1,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, kNaN, 5000); }, Quote(1, 0, 0, 9000, 4999), 0},
        {"kind 100 compares the open interest", 0,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, kNaN, 5000); }, Quote(1, 0, 0, 5000, 0), 0x40},
        {"kind 100 ignores the amount", 0,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, kNaN, 5000); }, Quote(1, 0, 0, 4999, 1e9), 0},
        {"kind 204 compares the open interest", 2,
         [](const STKPTR& s) { return Limits(s, kNaN, kNaN, kNaN, kNaN, 5000); }, Quote(1, 0, 0, 5000, 0), 0x40},
        {"all unset never fires", 0, [](const STKPTR& s) { return NewAlarm(s); },
         Quote(1000000, 1e6f, 1e12, 4000000000u, 1e15), 0},
        {"several bits at once", 0, [](const STKPTR& s) { return Limits(s, 5, 20, 1, kNaN, kNaN); },
         Quote(1000, 3), 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case keeps alerts[0] free of flags left by the case before.
        TAlarm engine;
        const STKPTR stocks[3] = {cu, bank, io};
        const STKPTR stock = stocks[c.which];
        ASSERT_EQ(engine.AddAlarm(c.alert(stock)), 0);
        engine.CheckQuote(stock, c.quote);
        // Flags are compared as a whole, so an extra bit fails too. In the last case 10.00 is
        // above the upper limit 5 and below the lower limit 20, and hand 3 reaches 1: 0x01 + 0x02
        // + 0x10 = 0x13.
        EXPECT_EQ(engine.alerts[0].flags, c.flags);
        // The words follow the order of SYSTEMTIME: year, month, day of week, day, hour, minute,
        // second, milliseconds.
        const uint16_t expectedTime[8] = {2026, 12, 0, 16, 9, 35, 0, 0};
        if (c.flags)
            EXPECT_EQ(std::memcmp(engine.alerts[0].time, expectedTime, sizeof expectedTime), 0);
        else
            EXPECT_EQ(engine.alerts[0].time[0], 0);
        engine.alerts.clear();
    }
}

TEST_F(Engine, AFiredAlertIsSkippedAndOnlyItsInstrumentIsTestedTypeIndexAside)
{
    Alarm = new TAlarm();
    Alarm->AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    AlarmData other = Limits(bank, 10, kNaN, kNaN, kNaN, kNaN);
    Alarm->AddAlarm(other);
    // The same instrument under a handle whose type index differs.
    AlarmData retyped = Limits(cu, kNaN, 10, kNaN, kNaN, kNaN);
    Alarm->AddAlarm(retyped);
    Alarm->alerts[2].stock.type = 7;

    Alarm->CheckQuote(cu, Quote(1000));
    EXPECT_EQ(Alarm->alerts[0].flags, 0x01u);
    EXPECT_EQ(Alarm->alerts[1].flags, 0u) << "another instrument";
    EXPECT_EQ(Alarm->alerts[2].flags, 0x02u) << "the type index is not compared";
    // Pop-up hidden and pop-ups on: 1506, then the subscription, 1602.
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_USER + 1506, WM_USER + 1602}));

    // Fired alerts stay as they fired, whatever comes next.
    Alarm->alerts[0].time[5] = 1;
    Alarm->CheckQuote(cu, Quote(500));
    EXPECT_EQ(Alarm->alerts[0].flags, 0x01u);
    // The minute was overwritten with 1 above; a second firing would have stamped 35 again.
    EXPECT_EQ(Alarm->alerts[0].time[5], 1);
    EXPECT_EQ(Posted().size(), 2u) << "nothing fired, nothing posted";

    // Pop-ups off: only the subscription.
    probe.seen.clear();
    Alarm->popupOn = 0;
    // A new alert is needed because those of this instrument have fired already and would be
    // skipped.
    Alarm->AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    Alarm->CheckQuote(cu, Quote(1000));
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_USER + 1602}));

    // A visible pop-up is refreshed in place of the request.
    probe.seen.clear();
    Alarm->popupOn = 1;
    ShowAlarmWindow();
    ASSERT_NE(AlarmWindow, nullptr);
    // Three alerts have fired so far, all on cu; the one on bank is still armed and has no row.
    EXPECT_EQ(AlarmWindow->rowStocks.size(), 3u);
    Alarm->AddAlarm(Limits(bank, kNaN, 10, kNaN, kNaN, kNaN));
    // A price of 10.00 meets both bank alerts, the upper limit from the start of the test and the
    // lower one just added, so the rows grow from 3 to 5.
    Alarm->CheckQuote(bank, Quote(1000));
    EXPECT_EQ(AlarmWindow->rowStocks.size(), 5u) << "both alerts of 600000 fired";
    EXPECT_EQ(AlarmWindow->rowStocks[0], bank) << "the last alert of the list on top";
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_USER + 1602}));
    // The global pointer is cleared along with the window, so nothing later mistakes a deleted
    // window for an open one.
    delete AlarmWindow;
    AlarmWindow = nullptr;
}

TEST_F(Engine, AlertsAreAddedArmedUpToAHundredAndDeletedByIndex)
{
    TAlarm engine;
    AlarmData a = Limits(cu, 5, kNaN, kNaN, kNaN, kNaN);
    // The flags and the time are filled in on purpose: AddAlarm has to clear them, or a copied
    // alert would enter the list as already fired.
    a.flags = 3;
    a.time[0] = 2026;
    for (int i = 0; i < ALARM_ROOM; ++i) {
        // The limit carries the index, so the test can see which alert moved to the front after a
        // deletion.
        a.up = float(i);
        ASSERT_EQ(engine.AddAlarm(a), i);
    }
    // The list is full at ALARM_ROOM; the refusal is reported as -1 and the size stays as it was.
    EXPECT_EQ(engine.AddAlarm(a), -1);
    ASSERT_EQ(engine.alerts.size(), size_t(ALARM_ROOM));
    EXPECT_EQ(engine.alerts[99].flags, 0u);
    EXPECT_EQ(engine.alerts[99].time[0], 0);
    EXPECT_FALSE(engine.DeleteAlarm(-1));
    EXPECT_FALSE(engine.DeleteAlarm(100));
    EXPECT_TRUE(engine.DeleteAlarm(0));
    EXPECT_EQ(engine.alerts.size(), 99u);
    EXPECT_EQ(engine.alerts[0].up, 1.0f) << "later ones move forward";
    engine.alerts.clear();
}

// ---- sounds ----

TEST_F(Engine, OneCheckPlaysOwnSoundsThenTheBeepThenTheDefaultThreeTimesOver)
{
    // Each file has its own sample rate, which is how the sink's record tells them apart: "wav
    // 8000" is a.wav, "wav 22050" the default.
    WriteBytes(tree.Path("bin/a.wav"), Wave(8000));
    WriteBytes(tree.Path("bin/b.wav"), Wave(11025));
    WriteBytes(tree.Path("bin/alarm.wav"), Wave(22050));
    sink->Hold();  // nothing plays until every sound is queued
    TAlarm engine;
    // Every alert added here has the same upper limit, so a single quote at 10.00 fires the four
    // of them in one check.
    auto add = [&](const char* wav) {
        AlarmData a = Limits(cu, 10, kNaN, kNaN, kNaN, kNaN);
        std::snprintf(a.wav, sizeof a.wav, "%s", wav);
        engine.AddAlarm(a);
    };
    add("a.wav");
    add("b.wav");
    add("");          // the default sound
    add("gone.wav");  // a missing file: the default sound, once
    engine.CheckQuote(cu, Quote(1000));
    sink->Release();
    // One check queues four sounds and each is played three times, which makes 12.
    ASSERT_TRUE(sink->WaitFor(12));
    // The thread is stopped before the record is read, so no late sound can slip in after the
    // comparison.
    ASSERT_TRUE(engine.StopSoundThread());
    // The empty name and the missing file both lead to the default sound, yet it appears once per
    // round. The rounds repeat as a whole; a sound is not played three times in a row.
    const std::vector<std::string> batch{"wav 8000", "wav 11025", "BEP 597 500", "wav 22050"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), batch.begin(), batch.end());
    EXPECT_EQ(sink->Played(), expected);
    engine.alerts.clear();
}

TEST_F(Engine, WithTheSoundSwitchOffOnlyTheBeepSoundsThreeTimes)
{
    WriteBytes(tree.Path("bin/a.wav"), Wave(8000));
    WriteBytes(tree.Path("bin/alarm.wav"), Wave(22050));
    TAlarm engine;
    engine.soundOn = 0;
    AlarmData a = Limits(cu, 10, kNaN, kNaN, kNaN, kNaN);
    std::snprintf(a.wav, sizeof a.wav, "a.wav");
    engine.AddAlarm(a);
    // One alert has its own sound and the other would use the default. With the switch off neither
    // is heard, and two alerts firing in one check still give one beep per round.
    engine.AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    engine.CheckQuote(cu, Quote(1000));
    ASSERT_TRUE(sink->WaitFor(3));
    ASSERT_TRUE(engine.StopSoundThread());
    EXPECT_EQ(sink->Played(), std::vector<std::string>(3, "BEP 597 500"));
    engine.alerts.clear();
}

TEST_F(Engine, ATwentyFirstPendingSoundIsDroppedAndSilencingEmptiesThePool)
{
    sink->Hold();
    TAlarm engine;
    engine.soundOn = 0;  // beeps only: one entry per check
    // The first check's beep is taken by the thread and held in the sink:
    // it is playing, its entry still counts two pending plays.
    engine.AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    engine.CheckQuote(cu, Quote(1000));
    // The sink records a sound when it begins, so this wait succeeds even though the beep is being
    // held.
    ASSERT_TRUE(sink->WaitFor(1));
    // Nineteen more checks fill the pool's other entries; the twentieth's
    // beep finds no free entry.
    for (int i = 0; i < 20; ++i) {
        // Fired alerts are skipped, so each round needs a new one to make the check queue another
        // beep.
        engine.AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
        engine.CheckQuote(cu, Quote(1000));
    }
    EXPECT_EQ(engine.PendingSounds(), 19) << "queue 0 after the playing beep: the 19 that found an entry";

    // "中止声音" while the beep plays: it plays to its end, nothing after it.
    engine.SilenceSounds();
    EXPECT_EQ(engine.PendingSounds(), 0);
    sink->Release();
    ASSERT_TRUE(engine.StopSoundThread());
    // A beep normally plays three times; the single entry shows that silencing also cancelled the
    // two repeats of the one being played.
    EXPECT_EQ(sink->Played(), std::vector<std::string>{"BEP 597 500"});
    // The pool is free again: a new check queues and plays.
    engine.StartSoundThread();
    engine.AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    engine.CheckQuote(cu, Quote(1000));
    // The sink still counts the first beep: 1 and the 3 new plays make 4.
    ASSERT_TRUE(sink->WaitFor(4));
    engine.alerts.clear();
}

TEST_F(Engine, StoppingDuringALongSoundReturnsAndTheThreadEndsAfterIt)
{
    sink->Hold();
    // The engine is on the heap so that it can be deleted while its thread is still inside the
    // held sound.
    auto* engine = new TAlarm();
    engine->AddAlarm(Limits(cu, 10, kNaN, kNaN, kNaN, kNaN));
    engine->CheckQuote(cu, Quote(1000));
    // The sound must have begun before the stop; otherwise the thread could end at once and
    // StopSoundThread would not meet a busy thread.
    ASSERT_TRUE(sink->WaitFor(1));
    // The sound never ends while the engine stops: it is left to finish.
    EXPECT_FALSE(engine->StopSoundThread());
    // The engine has let go of the thread and reports it as not running, although the sound is
    // still held in the sink.
    EXPECT_FALSE(engine->SoundThreadRunning());
    engine->alerts.clear();
    delete engine;
    // The sound ends after the engine has gone; the thread, holding the
    // pool and queues itself, then ends without playing more.
    sink->Release();
    // Two more plays were due, so a count of 1 shows that the stop request outlives the engine.
    EXPECT_EQ(sink->Played().size(), 1u);
}
