// The main menu as the user meets it on the real main window: each item of
// the menus' tables found by its captions from the menu bar down, shown and
// enabled or not for the current view, and chosen as the user chooses it
// (every enclosing menu opened first, a disabled item stops there) with
// the handler's visible effect: what the view was asked, what the page
// window did, what went to the desktop's opener or the program starter.
#include "command_fixture.h"

#include "alerts/hotkey_dialogs.h"
#include "alerts/message_windows.h"

#include "marketdata/market_data.h"
#include "options/option_filter_form.h"
#include "platform/system/shell.h"
#include "views/page_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace command_fixture;
using testing_support::Readable;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

TMFrame* RealFrame() { return NewForm<TMFrame>(nullptr); }

class MainMenu : public Commands {
public:
    // What the rows' checks look at.
    using Commands::page;
    using Commands::tree;
    using Commands::Until;
    using Commands::frame;
    std::vector<std::string> opened, started;
    // The captions of the modal boxes the items opened (each closed at once).
    std::vector<std::string> modals;
    // The pane whose view was current when the item was chosen.
    PageNode* chosenPane = nullptr;
    int16_t KindIn(PageNode* pane) const { return pane && pane->window ? pane->window->attr.viewKind : -1; }

protected:
    void SetUp() override
    {
        Commands::SetUp();
        SetUrlOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        SetProgramStarter([this](const std::string& path, const std::vector<std::string>&) {
            started.push_back(path);
            return true;
        });
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        Commands::TearDown();
    }
    // A caption as the user reads it: without its accelerator marks and
    // without the hot-key text after a run of blanks (the keys in force
    // write that text).
    static std::string Label(const std::string& caption)
    {
        std::string plain;
        for (char c : caption)
            if (c != '&') plain += c;
        return plain.substr(0, plain.find("  "));
    }
    // The item under the menu bar's captions, null when one is missing.
    TMenuItem* At(const std::vector<const char*>& captions) const
    {
        TMenuItem* item = frame->MainMenu1->Items;
        for (const char* c : captions) {
            TMenuItem* found = nullptr;
            for (int i = 0; i < item->Count && !found; ++i)
                if (Label(AnsiString(item->Items[i]->Caption).c_str()) == Label(c)) found = item->Items[i];
            if (!(item = found)) return nullptr;
        }
        return item;
    }
    // Opens every enclosing menu (its OnClick) and then chooses the item;
    // false when an item on the way is disabled or hidden.
    static bool Choose(TMenuItem* item)
    {
        std::vector<TMenuItem*> chain;
        for (TMenuItem* a = item; a && a->GetParent(); a = a->GetParent()) chain.insert(chain.begin(), a);
        for (TMenuItem* a : chain) {
            if (!a->Enabled || !a->Visible) return false;
            a->Click();
        }
        return true;
    }
    std::string savedPath;
};

// One row of the menus' tables: the captions from the menu bar, the view
// current when the menu opens, whether the item shows and is enabled, and
// the handler's effect once chosen (for an enabled item).
struct Row {
    std::vector<const char*> captions;
    int16_t view;
    bool visible;
    bool enabled;
    // The last call the view or page saw, or empty when check tells.
    std::string traced;
    std::function<void(MainMenu&)> check;
};

class MenuTable : public MainMenu {
protected:
    // The rows' test, each on the view the row names.
    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            std::string name;
            for (const char* c : row.captions) name += std::string("/") + Readable(c);
            SCOPED_TRACE(name);
            if (Find(row.view)) Find(row.view)->Activate();
            TMenuItem* item = At(row.captions);
            ASSERT_NE(item, nullptr);
            Trace().clear();
            opened.clear();
            started.clear();
            modals.clear();
            chosenPane = page->current ? page->current->pageNode : nullptr;
            // Opening the menus prepares what shows; then the item's state.
            const bool chosen = Choose(item);
            EXPECT_EQ(bool(item->Visible), row.visible);
            EXPECT_EQ(bool(item->Enabled), row.enabled);
            EXPECT_EQ(chosen, row.visible && row.enabled);
            if (!chosen) {
                EXPECT_TRUE(Trace().empty()) << Trace().front();
                EXPECT_TRUE(opened.empty() && started.empty());
                continue;
            }
            if (!row.traced.empty()) {
                ASSERT_TRUE(Until([&] { return !Trace().empty(); }));
                EXPECT_EQ(Trace().back(), row.traced);
            }
            if (row.check) row.check(*this);
        }
    }
};

TEST_F(MenuTable, AnalysisNewsFeaturesToolsSystemAndHelpItems)
{
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_QUOTELIST, VIEW_KIND_TREND}, RealFrame);
    // The chart has overlays (their axis item shows) and its instrument's
    // market is a stock market (the ex-rights state shows).
    Find(VIEW_KIND_KLINE)->analysis.overlaid = true;
    const uint8_t savedKind = MarketTable[0]->info.kind;
    MarketTable[0]->info.kind = 0;
    // A calculator on the search path, a user folder given relatively.
    fs::create_directories(tree.Path("calc"));
    WriteBytes(tree.Path("calc/galculator"), "#!/bin/sh\n");
    fs::permissions(tree.Path("calc/galculator"), fs::perms::owner_all);
    ::setenv("PATH", tree.Path("calc").c_str(), 1);
    const int16_t K = VIEW_KIND_KLINE, Q = VIEW_KIND_QUOTELIST, T = VIEW_KIND_TREND;
    // The page's trend chart becomes the current view.
    auto becomes = [](int16_t kind) {
        return [kind](MainMenu& t) {
            EXPECT_TRUE(t.Until([&] { return t.page->current && t.page->current->attr.viewKind == kind; }));
        };
    };
    const std::vector<Row> rows = {
        {{"分析", "商品叠加      Ctrl+O"}, K, true, true, "N29", nullptr},
        {{"分析", "叠加坐标(&D)", "相对坐标(&R)"}, K, true, true, "overlay axis 0", nullptr},
        {{"分析", "叠加坐标(&D)", "绝对坐标(&A)"}, K, true, true, "overlay axis 1", nullptr},
        {{"分析", "套利分析      Ctrl+A"}, K, true, true, "N20", nullptr},
        {{"分析", "区间统计(&Q)"}, K, true, true, "interval statistics", nullptr},
        {{"分析", "数值坐标(&V)"}, K, true, true, "scale 0", nullptr},
        {{"分析", "百分比坐标(&P)"}, K, true, true, "scale 1", nullptr},
        {{"分析", "对数坐标(&L)"}, K, false, true, "", nullptr},
        {{"分析", "坐标反转(&E)", "启用          Ctrl+R"}, K, true, true, "N37 axis", nullptr},
        {{"分析", "坐标反转(&E)", "反转副图(&S)"}, K, true, true, "sub-charts inverted", nullptr},
        {{"分析", "指标参数(&P)"}, K, true, true, "indicator parameters", nullptr},
        {{"分析", "参考线(&R)"}, K, true, true, "reference lines", nullptr},
        {{"分析", "日线"}, K, true, true, "SetPeriod 8", nullptr},
        {{"分析", "任意分"}, K, true, true, "SetPeriod 3", nullptr},
        {{"分析", "240分钟"}, K, true, true, "SetPeriod 14", nullptr},
        {{"分析", "除权状态(&W)", "前复权      Ctrl+V"}, K, true, true, "N25 前复权      Ctrl+V", nullptr},
        {{"分析", "除权状态(&W)", "不除权(&R)"}, K, true, true, "N25 不除权(&R)", nullptr},
        // Without a system message the window is made and not shown.
        {{"新闻", "系统消息(&S)"}, K, true, true, "",
         [](MainMenu& t) { EXPECT_TRUE(t.frame->SysMsgDlg && !t.frame->SysMsgDlg->Visible); }},
        {{"特色功能", "历史回忆(&H)", "最近10日(&0)"}, T, true, true, "history 9", nullptr},
        {{"特色功能", "历史回忆(&H)", "选择日期(&D)"}, T, true, true, "history 10", nullptr},
        {{"特色功能", "历史回忆(&H)", "当日走势(&1)"}, Q, true, true, "history 0", becomes(T)},
        {{"特色功能", "价量分布(&V)"}, Q, true, true, "", becomes(T)},
        // The display options, cancelled; their OK: settings_dialogs_test.cpp.
        {{"工具", "选项(&O)"}, Q, true, true, "",
         [](MainMenu& t) { EXPECT_EQ(t.modals, std::vector<std::string>{Readable("参数设置")}); }},
        // "周期设置(&Y)" and "热键定义(&H)" open modal dialogs: settings_dialogs_test.cpp.
        // The option filter: made on first use with the main window as its
        // owner, and hidden again here so the page is not left covered.
        {{"工具", "期权筛选(&O)"}, Q, true, true, "",
         [](MainMenu& t) {
             ASSERT_TRUE(OptionFilterForm);
             EXPECT_EQ(OptionFilterForm->GetOwner(), t.frame);
             EXPECT_TRUE(OptionFilterForm->Visible);
             OptionFilterForm->Close();
             EXPECT_FALSE(OptionFilterForm->Visible);
         }},
        {{"工具", "计算器  (&C)"}, Q, true, true, "",
         [](MainMenu& t) { EXPECT_EQ(t.started, std::vector<std::string>{t.tree.Path("calc/galculator")}); }},
        {{"工具", "我的目录(&D)"}, Q, true, true, "",
         [](MainMenu& t) {
             ASSERT_EQ(t.opened.size(), 1u);
             EXPECT_EQ(t.opened[0], "file://" + fs::canonical(t.tree.Path("user")).string());
         }},
        {{"系统", "屏幕截图(&B)"}, Q, true, true, "",
         [](MainMenu& t) { EXPECT_EQ(t.modals, std::vector<std::string>{""}); }},
        {{"帮助", "使用说明(&H)"}, Q, true, true, "",
         [](MainMenu& t) {
             ASSERT_EQ(t.opened.size(), 1u);
             EXPECT_EQ(t.opened[0].rfind("https://", 0), 0u) << t.opened[0];
         }},
        {{"帮助", "快捷键(&K)"}, Q, true, true, "",
         [](MainMenu&) {
             int shown = 0;
             for (TCustomForm* form : Application->Forms())
                 if (dynamic_cast<Thotkeydlg*>(form) && form->Visible) ++shown;
             EXPECT_EQ(shown, 1);
         }},
        {{"帮助", "免责条款(&N)"}, Q, true, true, "",
         [](MainMenu& t) {
             ASSERT_TRUE(t.frame->SysMsgDlg && t.frame->SysMsgDlg->Visible);
             EXPECT_EQ(Readable(AnsiString(t.frame->SysMsgDlg->Caption).c_str()), Readable("免责公告"));
         }},
        {{"帮助", "用户信息(&U)"}, Q, true, true, "",
         [](MainMenu& t) { EXPECT_EQ(t.modals, std::vector<std::string>{Readable("用户信息")}); }},
        {{"帮助", "关于(&A)"}, Q, true, true, "",
         [](MainMenu& t) { EXPECT_EQ(t.modals, std::vector<std::string>{Readable("关于")}); }},
    };
    // The boxes the help items open modally are closed as soon as they show.
    TTimer closer(nullptr);
    closer.Interval = 20;
    closer.OnTimer = [this](TObject*) {
        for (int i = 0; i < Screen->FormCount; ++i)
            if (TCustomForm* f = Screen->GetForm(i); f->Modal() && f->ModalResult == mrNone) {
                modals.push_back(Readable(AnsiString(f->Caption).c_str()));
                f->ModalResult = mrCancel;
            }
    };
    // The user folder as the start-up settles it: relative to the working
    // folder.
    const std::string savedUser = UserFolder;
    fs::create_directories(tree.Path("user"));
    SetUserFolder(fs::relative(tree.Path("user"), fs::current_path()).string().c_str());
    Run(rows);
    SetUserFolder(savedUser.c_str());
    MarketTable[0]->info.kind = savedKind;
    // The tool button shows the same filter again; closing only hides it.
    TOptionFilterForm* made = OptionFilterForm;
    ASSERT_TRUE(made);
    frame->ToolButton8->Click();
    EXPECT_EQ(OptionFilterForm, made);
    EXPECT_TRUE(made->Visible);
    made->Close();
    EXPECT_FALSE(made->Visible);
}

TEST_F(MenuTable, AnalysisItemsShowByTheChart)
{
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_QUOTELIST}, RealFrame);
    SpyView* kline = Find(VIEW_KIND_KLINE);
    // No overlay, a futures market, a spread on the chart: neither the
    // overlay axis, nor the ex-rights state, nor the percent axis.
    kline->analysis.spread = true;
    kline->analysis.priceScale = 2;
    const std::vector<Row> rows = {
        {{"分析", "叠加坐标(&D)"}, VIEW_KIND_KLINE, false, true, "", nullptr},
        {{"分析", "除权状态(&W)"}, VIEW_KIND_KLINE, false, true, "", nullptr},
        {{"分析", "百分比坐标(&P)"}, VIEW_KIND_KLINE, false, true, "", nullptr},
    };
    Run(rows);
    // The chart's scale is ticked when the menu opens.
    EXPECT_TRUE(frame->ScaleItems[2]->Checked);
    EXPECT_FALSE(frame->ScaleItems[0]->Checked);
    // The inversion items follow the chart when their menu opens.
    kline->analysis.inverted = true;
    ASSERT_TRUE(Choose(At({"分析", "坐标反转(&E)"})));
    EXPECT_TRUE(frame->CtrlR1->Checked);
    EXPECT_FALSE(frame->S2->Checked);
    // Only a K-line chart has the analysis menu.
    Find(VIEW_KIND_QUOTELIST)->Activate();
    EXPECT_FALSE(frame->MenuItem117->Visible);
    EXPECT_FALSE(Choose(At({"分析", "区间统计(&Q)"})));
}

TEST_F(MenuTable, PageItemsSplitCloseAndChangeTheCurrentView)
{
    StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_NEWS}, RealFrame);
    const int16_t Q = VIEW_KIND_QUOTELIST;
    auto panes = [](int n) {
        return [n](MainMenu& t) { EXPECT_TRUE(t.Until([&] { return t.page->subWindows.GetCount() == n; })); };
    };
    // The pane of the chosen view shows a view of that kind instead.
    auto becomes = [](int16_t kind, bool tick) {
        return [kind, tick](MainMenu& t) {
            PageNode* pane = t.chosenPane;
            EXPECT_TRUE(t.Until([&] { return t.KindIn(pane) == kind; }));
            if (kind == VIEW_KIND_TREND && t.KindIn(pane) == kind) {
                EXPECT_TRUE(t.Until([&] { return dynamic_cast<SpyView*>(pane->window)->IsTickMode() == tick; }));
            }
        };
    };
    // In order on one page: each row starts from what the one before left.
    const std::vector<Row> rows = {
        {{"页面", "横切(&H)"}, Q, true, true, "", panes(3)},
        {{"页面", "竖切(&V)"}, Q, true, true, "", panes(4)},
        {{"页面", "关闭窗口      Ctrl+F4"}, VIEW_KIND_NEWS, true, true, "",
         [](MainMenu& t) {
             EXPECT_TRUE(t.Until([&] { return t.page->subWindows.GetCount() == 3; }));
             EXPECT_EQ(t.page->FindView(VIEW_KIND_NEWS, true), nullptr);
         }},
        {{"页面", "K 线图(&K)"}, Q, true, true, "", becomes(VIEW_KIND_KLINE, false)},
        {{"页面", "闪电图(&T)"}, VIEW_KIND_KLINE, true, true, "", becomes(VIEW_KIND_TREND, true)},
        {{"页面", "分时图(&M)"}, VIEW_KIND_TREND, true, true, "", becomes(VIEW_KIND_TREND, false)},
        {{"页面", "期权报价(&O)"}, VIEW_KIND_TREND, true, true, "", becomes(VIEW_KIND_OPTIONBOARD, false)},
        {{"页面", "报价画面(&P)"}, VIEW_KIND_OPTIONBOARD, true, true, "", becomes(VIEW_KIND_QUOTELIST, false)},
    };
    Run(rows);
}

}  // namespace
