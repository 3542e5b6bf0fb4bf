// The menu and tool-bar handlers on a page of spy views: the controls that
// follow the current view, opening charts, zoom, colour schemes, full
// screen, companion programs (real stand-in programs in the tree that
// record their arguments and working folder), the tool bar's painting, the
// customer-service client's end and the test tools.
#include "command_fixture.h"

#include "alerts/alarm.h"
#include "alerts/market_select_dialog.h"
#include "foundation/startup_env.h"
#include "marketdata/data_agent.h"
#include "network/latency_log.h"
#include "platform/system/crash.h"
#include "platform/system/process.h"
#include "uitoolkit/menubar.h"
#include "mainwindow/timers.h"
#include "quotelists/commodity_picker.h"
#include "formula/index_dialogs.h"
#include "foundation/modal_flags.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace command_fixture;
using testing_support::ReadBytes;
using testing_support::Readable;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

TMFrame* PlainFrame() { return NewForm<TMFrame>(nullptr); }

// A frame whose market choice a test gives and whose data events are noted.
class ToolFrame : public TMFrame {
public:
    using TMFrame::TMFrame;
    int ChooseMarket() override
    {
        ++asked;
        return chosen;
    }
    int chosen = -1;
    int asked = 0;
    std::vector<std::pair<WPARAM, LPARAM>> dataEvents;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_USER + 1002) dataEvents.emplace_back(m.WParam, m.LParam);
        TMFrame::WndProc(m);
    }
};
TMFrame* MakeToolFrame() { return NewForm<ToolFrame>(nullptr); }

class Handlers : public Commands {
protected:
    void TearDown() override
    {
        SetModuleFileNameOverride(nullptr);
        OnlineSrvMode = savedMode;
        if (pathSet) ::setenv("PATH", savedPath.c_str(), 1);
        Commands::TearDown();
    }
    // The program search path for this test (restored after it).
    void SearchPath(const std::string& folders)
    {
        if (!pathSet) {
            const char* path = std::getenv("PATH");
            savedPath = path ? path : "";
            pathSet = true;
        }
        ::setenv("PATH", folders.c_str(), 1);
    }
    bool pathSet = false;
    std::string savedPath;
    // A stand-in program: a script that writes its working folder and
    // each argument in brackets to <tree>/<name>.out.
    std::string StandIn(const std::string& relative, const std::string& outName)
    {
        const std::string path = tree.Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > " + tree.Path(outName) +
                             ".tmp && mv " + tree.Path(outName) + ".tmp " + tree.Path(outName) + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string Output(const std::string& outName)
    {
        const std::string path = tree.Path(outName);
        EXPECT_TRUE(Until([&] { return fs::exists(path); })) << outName;
        return fs::exists(path) ? ReadBytes(path) : std::string();
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const std::string& b : boxes) out.push_back(Readable(b));
        return out;
    }
    // The program folder is the tree's bin.
    void ProgramInBin() { SetModuleFileNameOverride(tree.Path("bin/vemo").c_str()); }
    int savedMode = OnlineSrvMode;
};

TEST_F(Handlers, PeriodButtonsChartToolsAndMenusFollowTheActivatedView)
{
    StartPage({VIEW_KIND_NEWS, VIEW_KIND_KLINE, VIEW_KIND_QUOTELIST}, PlainFrame);
    ASSERT_EQ(SkinLayout, 1);
    TMFrame& f = *frame;
    auto periodShown = [&] {
        bool all = f.CycleReport->Visible && f.CycleTrend->Visible && f.CycleTick->Visible;
        for (TToolButton* b : f.CycleButtons) all = all && b->Visible;
        return all;
    };
    auto periodHidden = [&] {
        bool none = !f.CycleReport->Visible && !f.CycleTrend->Visible && !f.CycleTick->Visible;
        for (TToolButton* b : f.CycleButtons) none = none && !b->Visible;
        return none;
    };
    Find(VIEW_KIND_KLINE)->Activate();
    EXPECT_TRUE(periodShown());
    EXPECT_TRUE(f.ToolButton16->Visible);
    EXPECT_TRUE(f.MenuItem117->Visible);  // "分析"
    EXPECT_FALSE(f.N2->Visible);          // "板块"
    f.MenuItem143Click(nullptr);
    EXPECT_FALSE(f.MenuItem145->Visible);  // no column editor for a chart

    Find(VIEW_KIND_QUOTELIST)->Activate();
    EXPECT_TRUE(periodShown());
    EXPECT_FALSE(f.MenuItem117->Visible);
    EXPECT_TRUE(f.N2->Visible);
    f.MenuItem143Click(nullptr);
    EXPECT_TRUE(f.MenuItem145->Visible);

    Find(VIEW_KIND_NEWS)->Activate();
    EXPECT_TRUE(periodHidden());
    f.MenuItem143Click(nullptr);
    EXPECT_FALSE(f.MenuItem145->Visible);

    // The other layout shows neither the separator nor the buttons.
    SkinLayout = 0;
    Find(VIEW_KIND_KLINE)->Activate();
    EXPECT_TRUE(periodHidden());
    EXPECT_FALSE(f.ToolButton16->Visible);
    EXPECT_TRUE(f.LineBtn->Visible);
    Find(VIEW_KIND_NEWS)->Activate();
    EXPECT_FALSE(f.LineBtn->Visible);
    SkinLayout = 1;

    // A period button's Tag is its period code; releasing clears them all.
    EXPECT_EQ(f.CycleButtons[0]->Tag, 8);
    EXPECT_EQ(f.CycleButtons[11]->Tag, 3);
    EXPECT_EQ(f.CycleButtons[12]->Tag, 13);
    f.CycleButtons[2]->Down = true;
    f.PeriodItems[2]->Checked = true;
    f.PressQuoteListButton();
    EXPECT_TRUE(f.CycleReport->Down);
    f.ReleasePeriodButtons();
    EXPECT_FALSE(f.CycleButtons[2]->Down);
    EXPECT_FALSE(f.PeriodItems[2]->Checked);
    EXPECT_FALSE(f.CycleReport->Down);
}

TEST_F(Handlers, KLineButtonOpensOnlyFromItsKinds)
{
    StartPage({VIEW_KIND_NEWS, VIEW_KIND_QUOTELIST}, PlainFrame);
    // From a news view or an empty pane: nothing.
    auto kinds = [&] {
        std::vector<int16_t> out;
        for (int i = 0; i < page->subWindows.GetCount(); ++i) out.push_back(page->subWindows.GetItems()[i]->attr.viewKind);
        return out;
    };
    const std::vector<int16_t> before = kinds();
    Find(VIEW_KIND_NEWS)->Activate();
    frame->ToolButton3Click(nullptr);
    wintest::RunFor(20);
    EXPECT_EQ(kinds(), before);
    EXPECT_TRUE(Find(VIEW_KIND_QUOTELIST)->notes.empty());
    page->current->attr.viewKind = 0;
    frame->ToolButton3Click(nullptr);
    wintest::RunFor(20);
    page->current->attr.viewKind = VIEW_KIND_NEWS;
    EXPECT_EQ(kinds(), before);
    // From the quote list: it becomes the K-line chart of its instrument.
    Find(VIEW_KIND_QUOTELIST)->Activate();
    const uint16_t index = page->current->attr.stock.index;
    frame->ToolButton3Click(nullptr);
    wintest::RunFor(20);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_KLINE);
    EXPECT_EQ(page->current->attr.stock.index, index);
    // On a K-line chart the button does nothing more.
    const size_t notes = Current()->notes.size();
    frame->ToolButton3Click(nullptr);
    EXPECT_EQ(Current()->notes.size(), notes);
}

TEST_F(Handlers, IndicatorMenuListsTheLibraryAndPutsTheChosenOneOnAKLineChart)
{
    StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE}, PlainFrame);
    Find(VIEW_KIND_QUOTELIST)->Activate();
    frame->MenuItem117Click(nullptr);
    TMenuItem* menu = frame->IndexMenu;
    ASSERT_GT(menu->Count, 0);
    TMenuItem* group = menu->Items[0];
    ASSERT_GT(group->Count, 0);
    const std::string caption = AnsiString(group->Items[0]->Caption).c_str();
    ASSERT_GE(caption.size(), 16u);
    EXPECT_LE(caption.size(), 16u + 111u);
    std::string name = caption.substr(0, 16);
    name.erase(name.find_last_not_of(' ') + 1);
    // From the quote list: the K-line chart of the page becomes current
    // and takes the indicator, placed as a main-chart choice.
    Trace().clear();
    group->Items[0]->Click();
    EXPECT_EQ(CurrentKind(), VIEW_KIND_KLINE);
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace().back(), "ApplyIndex " + name + " 1");
    // Opening the menu again builds it afresh, not twice over.
    const int groups = menu->Count;
    frame->MenuItem117Click(nullptr);
    EXPECT_EQ(menu->Count, groups);
}

TEST_F(Handlers, ZoomSendsAnArrowKeyToATrendViewAndNotify15ToOthers)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_KLINE}, PlainFrame);
    SpyView* trend = Find(VIEW_KIND_TREND);
    trend->Activate();
    frame->ToolButton6->Click();
    frame->ToolButton7->Click();
    wintest::RunFor(20);
    EXPECT_EQ(trend->messages, (std::vector<std::string>{"256 38", "256 40"}));
    EXPECT_TRUE(trend->notes.empty());

    SpyView* kline = Find(VIEW_KIND_KLINE);
    kline->Activate();
    kline->notes.clear();
    frame->ToolButton6->Click();
    frame->ToolButton7->Click();
    EXPECT_EQ(kline->notes, (std::vector<std::string>{"15/65535/1", "15/65535/-1"}));
}

TEST_F(Handlers, ColourSchemeButtonStepsAndWrapsAndOneSchemeDoesNothing)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    const int32_t savedTheme = LastTheme;
    auto schemes = [&](int n) {
        f.N33->Clear();
        for (int i = 0; i < n; ++i) {
            auto* item = new TMenuItem(&f);
            item->Caption = ("S" + std::to_string(i)).c_str();
            item->Tag = i;
            item->OnClick = [&f](TObject* s) { f.ColorClick(s); };
            f.N33->Add(item);
        }
    };
    schemes(1);
    LastTheme = 0;
    int rebuilds = f.SubscriptionRebuilds;
    f.ToolButton15->Click();
    EXPECT_EQ(LastTheme, 0);
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds);

    schemes(3);
    f.N33->Items[0]->Click();  // the current one: nothing
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds);
    f.ToolButton15->Click();
    EXPECT_EQ(LastTheme, 1);
    EXPECT_TRUE(f.N33->Items[1]->Checked);
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds + 1);
    f.ToolButton15->Click();
    f.ToolButton15->Click();
    EXPECT_EQ(LastTheme, 0);
    EXPECT_TRUE(f.N33->Items[0]->Checked);
    EXPECT_FALSE(f.N33->Items[2]->Checked);
    LastTheme = savedTheme;
}

TEST_F(Handlers, CompanionProgramsStartByPathWithTheirArgumentsAndFolder)
{
    SetProgramStarter(nullptr);
    ProgramInBin();
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;

    // The colour tool: the window, the settings message and the scheme.
    StandIn("bin/vmcolor", "colour.out");
    f.N67Click(nullptr);
    const std::string handle = std::to_string(int(reinterpret_cast<uintptr_t>(f.GetHandle())));
    EXPECT_EQ(Output("colour.out"), tree.Path("bin") + "\n[HWND:" + handle + "]\n[MSG:2128]\n[THEME:" +
                                        std::to_string(LastTheme) + "]\n");

    // An order program of the program folder starts in its own folder.
    StandIn("bin/orders/sub/order", "order.out");
    WritePrivateProfileStringA("CONSIGN", "Exe0", "orders\\sub\\order.exe", "..\\CFG\\TRADING.INI");
    WritePrivateProfileStringA("CONSIGN", "Name0", "下单A", "..\\CFG\\TRADING.INI");
    f.MenuItem142Click(nullptr);
    EXPECT_EQ(Output("order.out"), tree.Path("bin/orders/sub") + "\n");
    // Without a trading library the trading button starts the first order
    // program instead of a panel.
    fs::remove(tree.Path("order.out"));
    f.ToolButton17->Click();
    EXPECT_EQ(Output("order.out"), tree.Path("bin/orders/sub") + "\n");
    EXPECT_FALSE(f.Panel7->Visible);

    // The customer-service client: the user name, blanks and quotes and
    // all, is one argument.
    StandIn("qmrclient/qmrclient", "service.out");
    OnlineSrvMode = 0;
    std::snprintf(f.QuoteUser, sizeof f.QuoteUser, "%s", "a b \"c\"");
    CurrentNormalClnt = new TNormalClnt;
    f.N64Click(nullptr);
    EXPECT_EQ(Output("service.out"), tree.Path("qmrclient") + "\n[-HIDE-a b \"c\"]\n[1]\n");
    EXPECT_TRUE(boxes.empty()) << Boxes().front();
}

TEST_F(Handlers, ProgramsThatCannotStartAreReportedAndNothingStarts)
{
    SetProgramStarter(nullptr);
    ProgramInBin();
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    // An order program installed 260 characters deep.
    StandIn("deep/order", "deep.out");
    const std::string deep = "..\\deep\\" + std::string(250, 'x') + "\\..\\order.exe";
    WritePrivateProfileStringA("CONSIGN", "Exe1", deep.c_str(), "..\\CFG\\TRADING.INI");
    WritePrivateProfileStringA("CONSIGN", "Name1", "下单B", "..\\CFG\\TRADING.INI");
    auto* item = new TMenuItem(&f);
    item->Tag = 2;
    f.MenuItem142Click(item);
    delete item;
    // Missing programs (no calculator on the search path).
    fs::create_directories(tree.Path("nothing"));
    SearchPath(tree.Path("nothing"));
    f.N21Click(nullptr);
    f.MenuItemNetDetectClick(nullptr);
    f.N24Click(nullptr);
    OnlineSrvMode = 2;
    f.N64Click(nullptr);
    OnlineSrvMode = 3;
    f.N64Click(nullptr);  // no service: nothing
    wintest::RunFor(200);
    EXPECT_FALSE(fs::exists(tree.Path("deep.out")));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           Readable("错误|无法运行下单程序 下单B ，安装路径太深。  "),
                           Readable("错误|无法启动计算器。   "),
                           Readable("错误|无法启动网络诊断工具。   "),
                           Readable("提示|无法启动更新程序，升级失败。  "),
                           Readable("错误|vmforum.exe文件未找到或损坏  "),
                       }));
}

// This process's children that have ended and were not waited for.
int ZombieChildren()
{
    int count = 0;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator e("/proc", error), end; !error && e != end; e.increment(error)) {
        const std::string name = e->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e->path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // pid (name) state ppid ...: the name may hold blanks and brackets.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (state == "Z" && parent == self) ++count;
    }
    return count;
}

TEST_F(Handlers, CalculatorIsTheFirstKnownOneOnTheSearchPath)
{
    SetProgramStarter(nullptr);
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    // galculator's folder comes first on the path, but kcalc comes first
    // among the calculators.
    // Stand-ins that need nothing from the search path they are found on.
    for (const char* name : {"one/galculator", "two/kcalc"}) {
        const std::string path = tree.Path(name);
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, "#!/bin/sh\necho ran > " + path + ".out\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    SearchPath(tree.Path("one") + ":" + tree.Path("two"));
    frame->N21Click(nullptr);
    EXPECT_TRUE(Until([&] { return fs::exists(tree.Path("two/kcalc.out")); }));
    EXPECT_FALSE(fs::exists(tree.Path("one/galculator.out")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Handlers, TwentyLaunchesFromTheMenuLeaveNoZombieBehind)
{
    SetProgramStarter(nullptr);
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    const std::string calculator = tree.Path("bin2/xcalc");
    fs::create_directories(tree.Path("bin2"));
    WriteBytes(calculator, "#!/bin/sh\necho run >> " + tree.Path("runs") + "\n");
    fs::permissions(calculator, fs::perms::owner_all);
    SearchPath(tree.Path("bin2"));
    const int before = ZombieChildren();
    for (int i = 0; i < 20; ++i) frame->N21Click(nullptr);
    auto runs = [&] {
        const std::string text = fs::exists(tree.Path("runs")) ? ReadBytes(tree.Path("runs")) : std::string();
        return std::count(text.begin(), text.end(), '\n');
    };
    ASSERT_TRUE(Until([&] { return runs() == 20; }, 20000)) << runs();
    // Every one of them has ended; none stays behind unreaped.
    EXPECT_TRUE(Until([&] { return ZombieChildren() <= before; }, 10000)) << ZombieChildren() - before;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Handlers, PeriodButtonsAndScaleItemsFollowWhatTheChartsReport)
{
    StartPage({VIEW_KIND_KLINE}, PlainFrame);
    TMFrame& f = *frame;
    ViewHost* host = GetViewHost();
    ASSERT_EQ(host, static_cast<ViewHost*>(&f));
    // By period code: the button and the menu item of that code (slots:
    // day, week, month, quarter, any days, 1 ... 60 minutes, any minutes,
    // 120, 240 minutes); any other code leaves all up.
    struct Case {
        int32_t code;
        int slot;
    } cases[] = {{8, 0}, {12, 4}, {1, 5}, {5, 8}, {3, 11}, {13, 12}, {14, 13}, {0, -1}, {15, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        host->ReleasePeriodButtons();
        host->PressPeriodButton(c.code);
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(bool(f.CycleButtons[i]->Down), i == c.slot) << i;
            EXPECT_EQ(bool(f.PeriodItems[i]->Checked), i == c.slot) << i;
        }
    }
    // The price-scale items by tag.
    for (int32_t tag : {2, 1, 0}) {
        host->CheckPriceScaleItem(tag);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bool(f.ScaleItems[i]->Checked), i == tag) << tag << " " << i;
    }
    // The trend chart: the minute or the tick button, never the list's.
    f.PressQuoteListButton();
    host->PressPeriodButton(8);
    for (bool tick : {true, false}) {
        host->ReleasePeriodButtons();
        host->PressTrendButtons(tick);
        EXPECT_FALSE(f.CycleReport->Down);
        EXPECT_EQ(bool(f.CycleTick->Down), tick);
        EXPECT_EQ(bool(f.CycleTrend->Down), !tick);
        EXPECT_FALSE(f.CycleButtons[0]->Down);
        EXPECT_FALSE(f.PeriodItems[0]->Checked);
    }
}

// A settings file can come down from the server: a program it names starts
// only from inside the program folder, whatever the file.
TEST_F(Handlers, ProgramsNamedBySettingsFilesRunOnlyFromInsideTheProgramFolder)
{
    std::vector<std::string> started;
    SetProgramStarter([&](const std::string& path, const std::vector<std::string>&) {
        started.push_back(ResolveProgramPath(path.c_str()));
        return true;
    });
    ProgramInBin();
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    StandIn("outside/order", "outside.out");
    StandIn("bin/trade/order", "inside.out");
    fs::create_symlink(tree.Path("outside/order"), tree.Path("bin/link"));
    fs::create_directory_symlink(tree.Path("outside"), tree.Path("bin/away"));
    fs::create_symlink(tree.Path("bin/trade/order"), tree.Path("bin/alias"));
    struct Launcher {
        const char* name;
        std::function<void(const char* exe)> click;
        const char* refused;
    } launchers[] = {
        {"an order program of Trading.ini",
         [&](const char* exe) {
             WritePrivateProfileStringA("CONSIGN", "Exe1", exe, "..\\CFG\\TRADING.INI");
             WritePrivateProfileStringA("CONSIGN", "Name1", "下单B", "..\\CFG\\TRADING.INI");
             auto* item = new TMenuItem(&f);
             item->Tag = 2;
             f.MenuItem142Click(item);
             delete item;
         },
         "错误|无法运行下单程序 下单B 。  "},
        {"the online support program of usersetting.ini",
         [&](const char* exe) {
             WritePrivateProfileStringA("Parameter", "OnlineSrvApp", exe, "..\\cfg\\usersetting.ini");
             OnlineSrvMode = 1;
             f.N64Click(nullptr);
         },
         "错误|启动在线支持程序失败。  "},
    };
    for (const Launcher& l : launchers) {
        SCOPED_TRACE(l.name);
        started.clear();  // what the start-up itself started
        // Any other program: the box of a program that cannot start, and
        // nothing is started.
        for (const char* exe : {"/bin/true", "\\bin\\true", "..\\outside\\order", "trade\\..\\..\\outside\\order",
                                "link", "away\\order", "C:\\bin\\true", "missing.exe"}) {
            boxes.clear();
            l.click(exe);
            EXPECT_EQ(Boxes(), std::vector<std::string>{Readable(l.refused)}) << exe;
        }
        EXPECT_TRUE(started.empty()) << started.front();
        // Inside the folder, also through a link that stays inside.
        boxes.clear();
        l.click("trade\\order.exe");
        l.click("alias");
        EXPECT_TRUE(boxes.empty()) << Boxes().front();
        EXPECT_EQ(started, (std::vector<std::string>{tree.Path("bin/trade/order"), tree.Path("bin/alias")}));
    }
}

TEST_F(Handlers, ServiceClientOfThisUserAndPathIsAskedToEnd)
{
    // Two copies of a long-running program: one at the client's path, one
    // elsewhere.
    fs::create_directories(tree.Path("qmrclient"));
    fs::create_directories(tree.Path("other"));
    fs::copy_file("/bin/sleep", tree.Path("qmrclient/qmrclient"));
    fs::copy_file("/bin/sleep", tree.Path("other/qmrclient"));
    auto spawn = [](const std::string& path) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        return pid;
    };
    const pid_t client = spawn(tree.Path("qmrclient/qmrclient"));
    const pid_t other = spawn(tree.Path("other/qmrclient"));
    // Both run their program before the question is asked.
    ASSERT_TRUE(Until([&] {
        return FindOwnProcessesOf(tree.Path("qmrclient/qmrclient")).size() == 1 &&
               FindOwnProcessesOf(tree.Path("other/qmrclient")).size() == 1;
    }));
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    frame->CloseServiceClient();
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 6000 && ended == 0; ++i) {  // a minute at most
        ended = waitpid(client, &status, WNOHANG);
        if (!ended) usleep(10000);
    }
    EXPECT_EQ(ended, client);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);  // still running
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
}

TEST_F(Handlers, ToolBarPaintsItsGradientHotButtonAndTransparentGlyph)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    f.ToolBarTop = RGB(0, 100, 200);
    f.ToolBarBottom = RGB(100, 200, 0);
    f.HotBackground = RGB(255, 0, 255);
    f.CtrlBorder = RGB(0, 0, 0);
    f.ToolBarMask = RGB(0, 255, 0);
    f.ToolBarImageWidth = 16;
    f.ToolBarImageHeight = 16;
    // Two glyphs: the mask colour with a red 4 x 4 square in the middle.
    HDC screen = GetDC(nullptr);
    HBITMAP glyphs = CreateCompatibleBitmap(screen, 32, 16);
    ReleaseDC(nullptr, screen);
    HDC g = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(g, glyphs);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            SetPixel(g, x, y, (x % 16 >= 6 && x % 16 < 10 && y >= 6 && y < 10) ? RGB(255, 0, 0) : RGB(0, 255, 0));
    SelectObject(g, old);
    DeleteDC(g);
    if (f.ToolBarBitmap) DeleteObject(f.ToolBarBitmap);
    f.ToolBarBitmap = glyphs;
    f.ToolButton19->ImageIndex = 1;  // no caption: the glyph in the middle
    f.ToolButton5->Down = true;  // highlighted
    f.ToolBar1->Invalidate();
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(f.ToolBar1->GetHandle(), &image));
    const int h = image.height;
    ASSERT_GT(h, 2);
    // The gradient, row by row, beside the last button.
    const int x = image.width - 2;
    EXPECT_EQ(image.Colour(x, 0), RGB(0, 100, 200));
    EXPECT_EQ(image.Colour(x, h - 1), RGB(100, 200, 0));
    const double t = 1.0 / double(h - 1);
    EXPECT_EQ(image.Colour(x, 1), RGB(int(0 + 100 * t), int(100 + 100 * t), int(200 - 200 * t)));
    // The glyph: red centre, the mask colour left out (gradient shows).
    TToolButton* b1 = f.ToolButton19;
    const int gx = (2 * b1->Left + b1->Width - 16) / 2, gy = (2 * b1->Top + b1->Height - 16 + 1) / 2;
    EXPECT_EQ(image.Colour(gx + 7, gy + 7), RGB(255, 0, 0));
    EXPECT_NE(image.Colour(gx + 1, gy + 1), RGB(0, 255, 0));
    // The highlighted button: its fill inside, its outline on the edge, the
    // rounded corner keeps the bar's colour.
    TToolButton* b5 = f.ToolButton5;
    EXPECT_EQ(image.Colour(b5->Left + 3, b5->Top + b5->Height / 2), RGB(255, 0, 255));
    EXPECT_EQ(image.Colour(b5->Left, b5->Top + b5->Height / 2), RGB(0, 0, 0));
    EXPECT_NE(image.Colour(b5->Left, b5->Top), RGB(0, 0, 0));
    EXPECT_NE(image.Colour(b5->Left, b5->Top), RGB(255, 0, 255));
}

TEST_F(Handlers, FullScreenTakesTheScreenAndGivesTheGeometryBack)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    f.WindowState = wsNormal;
    f.SetBounds(40, 30, 700, 500);
    f.MenuItem95Click(nullptr);
    EXPECT_TRUE(f.MenuItem95->Checked);
    EXPECT_TRUE(f.N4->Checked);
    const RECT screen = f.ScreenRect();
    EXPECT_EQ(int(f.Left), int(screen.left));
    EXPECT_EQ(int(f.Width), int(screen.right - screen.left));
    EXPECT_EQ(int(f.Height), int(screen.bottom - screen.top));
    f.N4->Click();
    EXPECT_FALSE(f.FullScreen);
    EXPECT_FALSE(f.MenuItem95->Checked);
    EXPECT_EQ(int(f.Left), 40);
    EXPECT_EQ(int(f.Top), 30);
    EXPECT_EQ(int(f.Width), 700);
    EXPECT_EQ(int(f.Height), 500);
}

TEST_F(Handlers, ViewsAskTheMainWindowForChecksKeysAndAlerts)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    ViewHost* host = GetViewHost();
    ASSERT_EQ(host, frame);
    frame->MenuItem94->Checked = false;
    EXPECT_FALSE(host->TrendChartFirst());
    frame->MenuItem94->Click();
    EXPECT_TRUE(host->TrendChartFirst());
    frame->N11->Click();
    EXPECT_TRUE(frame->N11->Checked);
    EXPECT_EQ(page->subWindows.GetItems()[0]->linked, 1);
    host->UncheckLinkage();
    EXPECT_FALSE(frame->N11->Checked);
    SetKey(40, HK_F1 << 6);  // F7
    char keys[48];
    host->CommandHotKeyText(40, keys, sizeof keys);
    EXPECT_STREQ(keys, "F7");
    char tiny[2];
    host->CommandHotKeyText(40, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "F");
    // A picker already open: the view gets -1 and none is stacked on it.
    STKPTR chosen;
    OpenStockPicker = reinterpret_cast<TSelStockDlg*>(frame);
    EXPECT_EQ(host->PickInstrument(nullptr, 0, STKPTR(), chosen), -1);
    OpenStockPicker = nullptr;
    // Alerts go to the engine and its file.
    if (!Alarm) Alarm = new TAlarm();
    EXPECT_TRUE(host->AlertEngineExists());
    const size_t before = Alarm->alerts.size();
    ALARMREC rec{};
    rec.stock = Stock(0, 3);
    rec.upper = 1234;
    EXPECT_EQ(host->AddAlert(reinterpret_cast<const uint8_t*>(&rec)), int32_t(before));
    EXPECT_EQ(Alarm->alerts.back().upper, 1234);
    EXPECT_EQ(fs::file_size(tree.Path("user/ALARM.SET")), 10 + (before + 1) * 312);
}

TEST_F(Handlers, SimulatedOpeningPostsTheMarketStateAndCancelChangesNothing)
{
    StartPage({VIEW_KIND_QUOTELIST}, MakeToolFrame);
    auto& f = static_cast<ToolFrame&>(*frame);
    EXPECT_FALSE(f.TestTool->Visible);  // EnableTestTools 0
    ReloadSoon = false;
    MarketTable[1]->status = 0;
    f.chosen = -1;
    f.O3->Click();
    wintest::RunFor(20);
    EXPECT_EQ(f.asked, 1);
    EXPECT_TRUE(f.dataEvents.empty());
    EXPECT_FALSE(ReloadSoon);
    EXPECT_EQ(MarketTable[1]->status, 0);

    f.chosen = 1;
    f.O3->Click();
    EXPECT_TRUE(ReloadSoon);
    EXPECT_EQ(MarketTable[1]->status, 2);
    wintest::RunFor(20);
    ASSERT_EQ(f.dataEvents.size(), 1u);
    EXPECT_EQ(f.dataEvents[0].first, WPARAM(3));
    EXPECT_EQ(f.dataEvents[0].second, LPARAM(0x10002 + 1 * 256));
    ReloadSoon = false;
}

TEST_F(Handlers, AveragePriceModesAndTheBarSwitches)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    EXPECT_EQ(f.AveragePriceMode(), -1);
    for (TMenuItem* m : f.AvgModes) EXPECT_FALSE(m->Enabled);
    f.AvgModes[1]->Click();  // server first: nothing
    EXPECT_TRUE(f.AvgModes[0]->Checked);
    EXPECT_EQ(f.AveragePriceMode(), -1);
    f.N84->Click();
    for (TMenuItem* m : f.AvgModes) EXPECT_TRUE(m->Enabled);
    EXPECT_EQ(f.AveragePriceMode(), 1);
    f.AvgModes[2]->Click();
    EXPECT_EQ(f.AveragePriceMode(), 0);
    EXPECT_FALSE(f.AvgModes[0]->Checked);
    f.AvgModes[1]->Click();
    EXPECT_EQ(f.AveragePriceMode(), 2);
    f.N84->Click();
    for (TMenuItem* m : f.AvgModes) EXPECT_FALSE(m->Enabled);
    EXPECT_EQ(f.AveragePriceMode(), -1);

    f.KH1->Click();
    f.T2->Click();
    EXPECT_TRUE(BarsCountHalved);
    EXPECT_TRUE(BarsHistoryOnly);
    f.KH1->Click();
    f.T2->Click();
    EXPECT_FALSE(BarsCountHalved);
    EXPECT_FALSE(BarsHistoryOnly);
}

TEST_F(Handlers, LatencyLogSavesOnlyWithAQuoteClient)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    // The file is named by the day it is saved on: read before and after the
    // save, so a test running across midnight accepts either day's name.
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[64];  // room for any int the date fields can hold
        std::snprintf(name, sizeof name, "bin/Lt%04d%02d%02d.csv", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        return std::string(name);
    };
    std::string before = today();
    frame->V3->Click();
    std::string after = today();
    EXPECT_FALSE(fs::exists(tree.Path(before)));
    EXPECT_FALSE(fs::exists(tree.Path(after)));
    CurrentRealDataClnt = new TRealDataClnt;
    LatencyLog().push_back(DataLogUnit{93000000, 93000100, 1000, 5});
    before = today();
    frame->V3->Click();
    after = today();
    EXPECT_TRUE(fs::exists(tree.Path(before)) || fs::exists(tree.Path(after))) << before << " / " << after;
    frame->R4->Click();
    EXPECT_TRUE(LatencyLog().empty());
}

TEST_F(Handlers, QuoteCyclingDialogStartsStopsOrLeavesTheCycling)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    TMFrame& f = *frame;
    const uint32_t savedPeriod = CyclePeriod;
    struct Case {
        const char* entry;  // null: the stop button
        bool cancel;
        uint32_t period;
        bool cycling;
    };
    CyclePeriod = 15;
    const Case cases[] = {
        {"20", false, 20, true},   // start with a new period
        {"", false, 20, true},     // an empty entry keeps the period
        {nullptr, false, 20, false},  // stop
        {"0", false, 0, false},    // a period of 0 is off
        {"9", true, 0, false},     // closed without a button: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry ? c.entry : "stop");
        std::string shown, start, stop;
        bool escStops = true;
        Later later([&] {
            for (TCustomForm* form : Application->Forms())
                if (auto* d = dynamic_cast<TInputTextDlg*>(form); d && d->Visible) {
                    shown = AnsiString(d->Edit1->Text).c_str();
                    start = AnsiString(d->Button1->Caption).c_str();
                    stop = AnsiString(d->Button2->Caption).c_str();
                    escStops = d->Button2->Cancel;
                    if (c.cancel) {
                        d->ModalResult = mrCancel;
                    } else if (c.entry) {
                        d->Edit1->Text = c.entry;
                        d->Button1->Click();
                    } else {
                        d->Button2->Click();
                    }
                }
        });
        const uint32_t before = CyclePeriod;
        f.N55Click(nullptr);
        EXPECT_EQ(shown, std::to_string(before));
        EXPECT_EQ(Readable(start), Readable("开始循环"));
        EXPECT_EQ(Readable(stop), Readable("停止循环"));
        EXPECT_FALSE(escStops);
        EXPECT_EQ(CyclePeriod, c.period);
        EXPECT_EQ(f.QuoteCycling, c.cycling);
        EXPECT_EQ(f.N55->Checked, c.cycling);
        EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    }
    EXPECT_EQ(ReadBytes(tree.Path("user/Setting.ini")).find("PageTime=0") != std::string::npos, true);
    CyclePeriod = savedPeriod;
}

TEST_F(Handlers, MarketSelectionListsTheMarketsAndSetsOnlyTheSecondFlag)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    std::vector<std::string> listed;
    bool first = true, second = false;
    Later later([&] {
        for (TCustomForm* form : Application->Forms()) {
            if (!form->Visible || form == frame || !form->Modal()) continue;
            auto* dlg = dynamic_cast<TMarketSelectDlg*>(form);
            if (!dlg) continue;
            TListItems* rows = dlg->XPListView1->Items;
            for (int i = 0; i < rows->Count; ++i) listed.push_back(rows->Item(i)->SubItems->Strings(0).c_str());
            first = ModalDialogOpen;
            second = ModalDialogShowing;
            rows->Item(2)->Selected = true;
            dlg->XPButton1Click(nullptr);
        }
    });
    EXPECT_EQ(frame->ChooseMarket(), 2);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(Readable(listed[2]), Readable("中金所"));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(ModalDialogShowing);
}

TEST(FatalError, TheTestToolReachesTheCrashReport)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("dump");
    fs::create_directories(folder);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashHandler({folder, "vemo", ""});
        RaiseFatalError();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), CrashExitCode(SIGABRT));
    size_t reports = 0;
    for (const auto& e : fs::directory_iterator(folder))
        reports += e.path().filename().string().rfind("vemo_", 0) == 0 && e.path().extension() == ".dmp";
    EXPECT_EQ(reports, 1u);
}

}  // namespace
