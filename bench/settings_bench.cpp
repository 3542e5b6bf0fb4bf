// The settings check at every start and the trading-calendar load, over files
// of 1x, 4x and 16x the keys. Each is measured beside a plain read of the same
// bytes (BM_PlainRead with the same argument): with each file parsed once, the
// ratio stays flat as the files grow instead of growing with their size.
#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "marketdata/workday_mgr.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int kSettingsKeys = 256;    // keys of each settings file at 1x
constexpr int kCalendarYears = 32;    // market-year sections of each calendar file at 1x

// A program tree whose files were last changed long ago, as on a machine
// that starts the program: the files' times then settle the kept parses.
class BenchTree {
public:
    explicit BenchTree(int scale)
    {
        root = fs::temp_directory_path() / ("clbench-ini-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "bin");
        fs::create_directories(root / "cfg" / "backup");
        fs::create_directories(root / "user");
        oldCwd = fs::current_path();
        fs::current_path(root / "bin");
        SetUserFolder("..\\user\\");

        const int keys = kSettingsKeys * scale;
        std::string defaults, user;
        for (int k = 0; k < keys; ++k) {
            if (k % 16 == 0) {
                defaults += "[Section" + std::to_string(k / 16) + "]\r\n";
                user += "[Section" + std::to_string(k / 16) + "]\r\n";
            }
            defaults += "Key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
            user += "Key" + std::to_string(k) + "=" + std::to_string(k * 7 + 1) + "\r\n";  // the user's own
        }
        for (const char* name : {"Setting.ini", "clrfont.ini", "defui.ini", "usersetting.ini", "Trading.ini"}) {
            Put("cfg/" + std::string(name), defaults);
            Put("cfg/backup/" + std::string(name), defaults);
            Put("user/" + std::string(name), user);
        }

        std::string days, extra, friday;
        const int years = kCalendarYears * scale;
        for (int y = 0; y < years; ++y) {
            std::string section = "[M" + std::to_string(y % 16) + "-" + std::to_string(1900 + y / 16) + "]\r\n";
            days += section;
            extra += section;
            for (int m = 1; m <= 12; ++m) {
                char line[64];
                std::snprintf(line, sizeof line, "%02d=1,2,3,%d\r\n", m, 10 + m);
                days += line;
            }
            extra += "09=28\r\n";
            friday += "[F" + std::to_string(y) + "]\r\nFlag=1\r\nValue=230\r\n";
        }
        Put("cfg/holiday.ini", days);
        Put("cfg/exwkday.ini", extra);
        Put("cfg/FridayEx.ini", friday);
    }
    ~BenchTree()
    {
        std::error_code ec;
        fs::current_path(oldCwd, ec);
        fs::remove_all(root, ec);
    }

    const std::vector<std::string>& Settings() const { return settings; }
    const std::vector<std::string>& Calendar() const { return calendar; }

private:
    void Put(const std::string& rel, const std::string& bytes)
    {
        fs::path p = root / rel;
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        (rel.find("holiday") != std::string::npos || rel.find("exwkday") != std::string::npos ||
                 rel.find("Friday") != std::string::npos
             ? calendar
             : settings)
            .push_back(p.string());
    }

    fs::path root, oldCwd;
    std::vector<std::string> settings, calendar;
};

size_t ReadPlain(const std::vector<std::string>& files)
{
    size_t total = 0;
    char buf[65536];
    for (const std::string& f : files) {
        std::FILE* in = std::fopen(f.c_str(), "rb");
        if (!in) continue;
        while (size_t n = std::fread(buf, 1, sizeof buf, in)) total += n;
        std::fclose(in);
    }
    return total;
}
}  // namespace

// The yardstick: every settings and calendar file read once, byte for byte.
static void BM_PlainRead(benchmark::State& state)
{
    BenchTree tree(int(state.range(0)));
    std::vector<std::string> all = tree.Settings();
    all.insert(all.end(), tree.Calendar().begin(), tree.Calendar().end());
    for (auto _ : state) benchmark::DoNotOptimize(ReadPlain(all));
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The start-up comparison of each settings file with its snapshot and the
// user's copy: every key of every file read from three files.
static void BM_SettingsCheck(benchmark::State& state)
{
    BenchTree tree(int(state.range(0)));
    for (auto _ : state) ConfigureMgr::Instance()->SyncUserFiles();
    state.counters["keys"] = double(kSettingsKeys * state.range(0));
}
BENCHMARK(BM_SettingsCheck)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The trading calendar: every month key of every market-year section, and
// the Friday rules.
static void BM_CalendarLoad(benchmark::State& state)
{
    BenchTree tree(int(state.range(0)));
    CWorkdayMgr calendar;
    for (auto _ : state) calendar.Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    state.counters["sections"] = double(kCalendarYears * state.range(0));
}
BENCHMARK(BM_CalendarLoad)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// One settings look-up on a warm cache, inside a run of look-ups (as every
// window message is) and alone. Reference: a standard hash map from
// "section\key" to the value text, read as a number.
static void BM_SettingsLookUpInRun(benchmark::State& state)
{
    BenchTree tree(1);
    ConfigureMgr* store = ConfigureMgr::Instance();
    ProfileBurst run;
    int32_t sum = 0;
    for (auto _ : state) sum += store->GetInt(4, "Section5", "Key85", 0);
    benchmark::DoNotOptimize(sum);
    state.counters["value"] = double(store->GetInt(4, "Section5", "Key85", 0));
}
BENCHMARK(BM_SettingsLookUpInRun);

static void BM_SettingsLookUpAlone(benchmark::State& state)
{
    BenchTree tree(1);
    ConfigureMgr* store = ConfigureMgr::Instance();
    int32_t sum = 0;
    for (auto _ : state) sum += store->GetInt(4, "Section5", "Key85", 0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SettingsLookUpAlone);

static void BM_SettingsLookUpHashMapReference(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> values;
    for (int k = 0; k < kSettingsKeys; ++k)
        values.emplace("Section" + std::to_string(k / 16) + "\\Key" + std::to_string(k), std::to_string(k * 7 + 1));
    int32_t sum = 0;
    for (auto _ : state) {
        auto it = values.find(std::string("Section5") + "\\" + "Key85");
        sum += it == values.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SettingsLookUpHashMapReference);
