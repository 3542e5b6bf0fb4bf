// A program tree with one market of three instruments for the alert engine
// and its dialogs, sound files made on request, and a sound sink that
// records what the sound thread plays (and can hold a sound until told).
#pragma once
#include "later.h"
#include "alerts/alarm.h"
#include "alerts/modify_alert.h"
#include "foundation/ewnd.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/system/sound.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "vcl/forms.h"
#include "views/view_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace alert_test {

using ::Later;

inline TModifyAlert* OpenEditor()
{
    for (int i = 0; i < Screen->FormCount; ++i)
        if (auto* e = dynamic_cast<TModifyAlert*>(Screen->GetForm(i))) return e;
    return nullptr;
}

// A mono 8-bit RIFF WAVE file of a few samples; the rate tells files apart.
inline std::string Wave(int rate)
{
    const std::string samples(8, '\x80');
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::string fmt = u16(1) + u16(1) + u32(uint32_t(rate)) + u32(uint32_t(rate)) + u16(1) + u16(8);
    std::string body = "WAVE" + std::string("fmt ") + u32(uint32_t(fmt.size())) + fmt + "data" +
                       u32(uint32_t(samples.size())) + samples;
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

// Records each sound: "BEP <Hz> <ms>" for a tone, "wav <rate>" for a file.
class RecordingSink : public SoundSink {
public:
    void PlaySamples(const WaveFormat& format, const std::string&) override { Add("wav " + std::to_string(format.samplesPerSec)); }
    void PlayTone(DWORD frequency, DWORD ms) override { Add("BEP " + std::to_string(frequency) + " " + std::to_string(ms)); }

    // While held, a sound waits in the sink (after it was recorded) until
    // Release.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    // Waits (up to 20 s, a bound for a broken build only) until n sounds
    // were recorded.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return played.size() >= n; });
    }
    std::vector<std::string> Played()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return played;
    }

private:
    void Add(const std::string& what)
    {
        std::unique_lock<std::mutex> lock(mutex);
        played.push_back(what);
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> played;
    bool held = false;
};

// The main window as the alerts see it: the messages posted to it.
class MainProbe : public EWnd {
public:
    std::vector<UINT> seen;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg >= WM_USER) seen.push_back(msg);
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class AlertHost : public ViewHost {
public:
    HWND main = nullptr;
    // What the instrument picker answers, and how often it was opened.
    int pickAnswer = 0;
    STKPTR pick;
    int picks = 0;
    TMultiViewMain* page = nullptr;
    bool tickFirst = false;
    int settings = 0;

    HWND MainWindowHandle() override { return main; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    int PickInstrument(HWND, uint16_t, const STKPTR&, STKPTR& chosen) override
    {
        ++picks;
        if (pickAnswer == 1) chosen = pick;
        return pickAnswer;
    }
    TMultiViewMain* ViewArea() override { return page; }
    bool TickChartFirst() override { return tickFirst; }
    void OpenAlertSettings() override { ++settings; }
};

// Market "SHFE" (index 0): cu2101 (type 0, kind 100, divisor 100, unit 1),
// 600000 (type 1, kind 120, divisor 100, unit 100) and IO2101 (type 2, kind
// 204, divisor 10, unit 1).
class AlertTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteAllMarkets();
        SetUserFolder("..\\user");
        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        std::snprintf(info.code, sizeof info.code, "SHFE");
        info.capacity = 8;
        info.typeCount = 3;
        info.types[0].kind = 100;
        info.types[1].kind = 120;
        info.types[2].kind = 204;
        MarketInfoTable[0] = info;
        auto* m = new TMarketData(0, info);
        MarketTable[0] = m;
        MarketCount = 1;
        Add(m, "cu2101", "沪铜", 0, 100, 1);
        Add(m, "600000", "浦发银行", 1, 100, 100);
        Add(m, "IO2101", "股指期权", 2, 10, 1);
        m->NameTableChanged();
        cu = STKPTR(0, 0, 0);
        bank = STKPTR(0, 0, 1);
        io = STKPTR(0, 0, 2);
        sink = std::make_shared<RecordingSink>();
        SetSoundSink(sink);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return answer;
        });
        Application->Initialize();
        probe.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        host.main = probe.window;
        SetViewHost(&host);
        savedPace = TAlarm::soundPace;
        TAlarm::soundPace = AlarmSoundPace{0, 0, 0};
    }
    void TearDown() override
    {
        delete Alarm;
        Alarm = nullptr;
        TAlarm::soundPace = savedPace;
        SetViewHost(nullptr);
        SetSoundSink(nullptr);
        testing_support::FailOnMessageBox();
        DeleteAllMarkets();
        SetUserFolder(savedUser.c_str());
    }

    static void Add(TMarketData* m, const char* code, const char* name, uint8_t type, uint32_t divisor, uint16_t unit)
    {
        STKINFO& s = m->stocks[m->stockCount];
        std::strncpy(s.code, code, sizeof s.code - 1);
        std::strncpy(s.name, name, sizeof s.name - 1);
        s.type = type;
        s.market = 0;
        s.index = m->stockCount++;
        s.priceDivisor = divisor;
        s.volumeUnit = unit;
    }

    std::string UserFile() const { return tree.Path("user/ALARM.SET"); }

    // The messages posted to the main window so far (queued ones delivered).
    std::vector<UINT> Posted()
    {
        wintest::RunFor(0);
        return probe.seen;
    }

    testing_support::TempTree tree;
    MainProbe probe;
    AlertHost host;
    std::string savedUser = UserFolder;
    AlarmSoundPace savedPace;
    STKPTR cu, bank, io;
    std::shared_ptr<RecordingSink> sink;
    std::vector<std::string> boxes;
    int answer = IDOK;
};

}  // namespace alert_test
