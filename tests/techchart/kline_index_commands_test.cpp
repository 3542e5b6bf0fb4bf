// The K-line chart's indicator and pane commands over real day files and
// the shipped indicator library, with the parameter, password and editor
// dialogs answered by script and the main window's notices read back with
// their parameters: putting indicators on the chart, parameters, formula
// edits, pane counts and the double click.
#include "tech_fixture.h"

#include "../formula/dialog_helpers.h"
#include "formula/index_dialogs.h"
#include "formula/index_editor.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/critical_section.h"
#include "foundation/ewnd.h"
#include "network/service_rights.h"
#include "platform/windows/msgbox.h"
#include "techchart/line_object.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

#include <algorithm>
#include <cstring>

using namespace tech_fixture;
using dialog_helpers::Later;
using dialog_helpers::OpenForm;

namespace {

struct Message {
    // Both parameters are kept because the tests read the sending chart, the period and the
    // indicator's name out of them.
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The main window: keeps the notices the chart posts, with their parameters.
class MainSpy : public EWnd {
public:
    std::vector<Message> got;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Only application messages are recorded, so the window's own system traffic does not mix
        // with the notices. Everything still goes on to the base class.
        if (msg >= WM_USER) got.push_back({msg, wParam, lParam});
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

// Fixture for the indicator commands. A spy window stands in for the main window, and each message
// box is recorded and answered from one field, so a test sets the answer, runs a command and then
// reads boxes and notices.
class KLineIndexCommands : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        // A real window is needed, since the chart's notices are posted to its handle.
        spy.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        harness->host.main = spy.window;
        savedMaOnK = g_MaOnK;
        g_MaOnK = 0;
        std::memcpy(savedFlags, ServiceFlags, sizeof savedFlags);
        // The answer field is read when a box comes up, not now, so a test can switch from Yes to
        // No between commands.
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return answer;
        });
    }
    void TearDown() override
    {
        // The answerer holds a pointer to this fixture, so it has to be replaced before the
        // fixture goes.
        testing_support::FailOnMessageBox();
        std::memcpy(ServiceFlags, savedFlags, sizeof savedFlags);
        g_MaOnK = savedMaOnK;
        ChartTree::TearDown();
    }
    // Runs the message loop, returns the notices of one kind and then empties the whole list.
    // Notices of other kinds are lost with it, so each call starts a new count and two kinds
    // cannot be read in turn.
    std::vector<Message> Got(UINT msg)
    {
        wintest::RunFor(10);
        std::vector<Message> out;
        for (const Message& m : spy.got)
            if (m.msg == msg) out.push_back(m);
        spy.got.clear();
        return out;
    }
    // Leaves at most one indicator selected across the panes and their chains; a null target
    // clears the selection.
    static void Select(TTechForm* v, CVmIndex* target)
    {
        for (CVmIndex* head : v->panes)
            for (CVmIndex* i = head; i; i = i->next) i->selected = i == target;
    }
    // A name may fill all sixteen characters without a terminator, so the length is bounded.
    static std::string Name(const CVmIndex* i) { return std::string(i->name, strnlen(i->name, 16)); }
    // Both instruments get the same thirty days, as some tests turn the chart into a spread
    // against aluminium. The 600 x 400 size returns in the pane arithmetic of the tests.
    TTechForm* Chart(uint32_t panes, const std::vector<std::string>& names)
    {
        DayFile("cu01", Days(Day(2024, 8, 1), 30));
        DayFile("al01", Days(Day(2024, 8, 1), 30));
        return Open(cu, 600, 400, RecordBytes(panes, names, {}));
    }

    MainSpy spy;
    std::vector<MessageBoxCall> boxes;
    int answer = IDYES;
    int32_t savedMaOnK = 1;
    uint8_t savedFlags[sizeof ServiceFlags];
};

// ---- putting an indicator on the chart ----

TEST_F(KLineIndexCommands, ApplyIndexPutsLibraryIndicatorsWhereTheirPlacementSays)
{
    TTechForm* v = Chart(1, {"K"});
    ASSERT_NE(v, nullptr);
    // The chart came up with MA on K, as the settings say: start without.
    g_MaOnK = 0;
    delete v->panes[0]->next;
    // The link is cleared after the delete, or the chain would still lead to the freed indicator.
    v->panes[0]->next = nullptr;
    constexpr UINT kRebuild = WM_USER + 1602;
    // Discards the notices left from opening the chart, so that the counts below begin at zero.
    Got(kRebuild);

    v->ApplyIndex("NOSUCH", 1);
    EXPECT_TRUE(Got(kRebuild).empty()) << "a missing name does nothing";

    // Clears the one service bit that this indicator needs. The command then ends with the
    // warning: no pane is added and no notice goes out.
    ServiceFlags[2] &= uint8_t(~8u);
    v->ApplyIndex("clqs", 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "您没有使用此指标的权限。  ");
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_TRUE(Got(kRebuild).empty());
    EXPECT_EQ(v->attr.paneCount, 1u);

    // The main chart's own indicator again: nothing changes, the notice goes.
    CVmIndex* head = v->panes[0];
    v->ApplyIndex("k", 1);
    // The lower-case name still finds K, and the same object stays in place with nothing chained
    // to it.
    EXPECT_EQ(v->panes[0], head);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(Got(kRebuild).size(), 1u);

    // A sub-chart indicator on a one-pane chart opens pane 1.
    v->ApplyIndex("VOL", 1);
    ASSERT_EQ(v->attr.paneCount, 2u);
    EXPECT_EQ(v->activePane, 1u);
    EXPECT_EQ(v->paneRatios[0], 0.6);
    EXPECT_EQ(v->paneRatios[1], 0.4);
    ASSERT_NE(v->panes[1], nullptr);
    EXPECT_EQ(Name(v->panes[1]), "VOL");
    // The new pane is calculated inside the command, not at some later repaint.
    EXPECT_GT(v->panes[1]->computedBars, 0u);
    EXPECT_STREQ(v->attr.paneIndicators[1], "VOL");
    // Of the height of 400, 18 at the top and 16 at the bottom are not pane area. 60% of the
    // remaining 366 is 219.6, cut to 219.
    EXPECT_EQ(v->paneRects[0].bottom - v->paneRects[0].top, int((400 - 18 - 16) * 0.6));
    EXPECT_EQ(v->paneRects[1].bottom, 400 - 16);
    EXPECT_TRUE(v->N8->Checked);
    EXPECT_EQ(Got(kRebuild).size(), 1u);

    // MA on K is remembered, and K chosen again brings it back.
    v->ApplyIndex("MA", 1);
    EXPECT_EQ(g_MaOnK, 1);
    // The choice is kept in the settings as well as in the global; the default of 0 shows that the
    // 1 was really stored.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(5, "Parameter", "MaOnK", 0), 1);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(Name(head->next), "MA");
    v->ApplyIndex("BAR", 1);
    EXPECT_EQ(Name(v->panes[0]), "BAR");
    // MA is taken off by hand, so when K comes back only the remembered switch can put it on
    // again. The head pointer stays usable, because the new indicator is placed in the same
    // object.
    delete head->next;
    head->next = nullptr;
    v->ApplyIndex("K", 1);
    EXPECT_EQ(Name(v->panes[0]), "K");
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(Name(head->next), "MA");
    EXPECT_EQ(Got(kRebuild).size(), 4u) << "one a call";

    // In spread mode no main-chart indicator is put on.
    v->SetSpread(al, 3, 1, true);
    ASSERT_TRUE(v->IsSpread());
    const std::string spread = Name(v->panes[0]);
    Got(kRebuild);
    v->ApplyIndex("BAR", 1);
    EXPECT_EQ(Name(v->panes[0]), spread);
    // The notice is posted although the indicator was not put on, as with K chosen again.
    EXPECT_EQ(Got(kRebuild).size(), 1u);
}

// ---- parameters ----

TEST_F(KLineIndexCommands, ParametersOutOfRangeAreDroppedAndAllPeriodsAreWrittenWhenTicked)
{
    TTechForm* v = Chart(2, {"K", "VOL"});
    ASSERT_NE(v, nullptr);
    CVmIndex* vol = v->panes[1];
    // The dialog script fills two parameter fields, so the indicator must have at least two.
    ASSERT_GE(vol->paramCount, 2u);
    // The limits are narrowed on the chart's own copy, which puts 25 out of range whatever the
    // library allows.
    vol->params[0].minValue = 2;
    vol->params[0].maxValue = 20;
    const double first = vol->params[0].value;
    // One above the present value gives a real change; the assertion below makes sure it is still
    // within the limit.
    const double second = vol->params[1].value + 1;
    ASSERT_LE(second, vol->params[1].maxValue);

    // Without a selection: the hint, no dialog.
    Select(v, nullptr);
    // No dialog script is waiting, so the command has to stop at the message box.
    v->N3Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请先选中要修改参数的指标。  ");
    EXPECT_EQ(boxes[0].caption, "提示");

    // The script must exist before N3Click, because the dialog is modal and holds the command
    // until it closes. Only the pointers are captured, so the text buffer has to outlive the
    // script.
    auto answerWith = [](const char* a, const char* b, bool allPeriods) {
        return new Later([=] {
            auto* d = OpenForm<TIndexParamDlg>();
            ASSERT_NE(d, nullptr);
            d->Edits[0]->Text = a;
            d->Edits[1]->Text = b;
            d->CheckBox1->Checked = allPeriods;
            d->ModalResult = mrOk;
        });
    };
    Select(v, vol);
    char text[32];
    std::snprintf(text, sizeof text, "%g", second);
    std::unique_ptr<Later> script(answerWith("25", text, false));
    v->N3Click(nullptr);
    // Each field is judged alone: the bad first value is dropped while the second is still taken.
    EXPECT_EQ(vol->params[0].value, first) << "25 lies outside 2..20";
    EXPECT_EQ(vol->params[1].value, second);
    std::vector<Message> notices = Got(WM_USER + 1102);
    ASSERT_EQ(notices.size(), 1u);
    // The first parameter names the sending chart. The second is the period concerned: 8 here, and
    // 0 when all periods were written.
    EXPECT_EQ(notices[0].wParam, WPARAM(v));
    EXPECT_EQ(notices[0].lParam, 8) << "the day period only";
    // Another period still has its own values.
    CVmIndex other;
    ASSERT_TRUE(CVmIndexManager::GetInstance()->GetIndex("VOL", &other));
    // A separate copy from the library, loaded with period 1, shows what is stored there without
    // touching the chart's indicator.
    other.LoadParamValues(1);
    EXPECT_NE(other.params[1].value, second);

    // Nothing changed, nothing ticked: nothing written or announced.
    script.reset(answerWith("25", text, false));
    v->N3Click(nullptr);
    EXPECT_TRUE(Got(WM_USER + 1102).empty());

    // Ticked: every period's slot takes the (unchanged) values.
    script.reset(answerWith("25", text, true));
    v->N3Click(nullptr);
    notices = Got(WM_USER + 1102);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].lParam, 0);
    // Loaded again, because this copy still holds the values from before the ticked run.
    other.LoadParamValues(1);
    // Nothing was changed in the dialog this time, so the tick alone made the command write period
    // 1's values.
    EXPECT_EQ(other.params[1].value, second);

    // The spread chart has no parameters to set.
    v->SetSpread(al, 3, 1, true);
    Select(v, v->panes[0]);
    // The hint from the first step is still in the list and would spoil the count.
    boxes.clear();
    v->N3Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "套利分析无需设置参数。  ");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONINFORMATION));
}

// ---- formula ----

TEST_F(KLineIndexCommands, FormulaEditsAreRefusedForFixedIndicatorsAndNeedYesAndThePassword)
{
    TTechForm* v = Chart(2, {"K", "VOL"});
    ASSERT_NE(v, nullptr);
    int editors = 0;
    // A repeating timer rather than a single script, as one F1Click can open a password prompt,
    // another prompt and then the editor, and each must be met as it appears.
    TTimer editorWatch(nullptr);
    std::function<void(TIndexEditorDlg*)> edit;
    editorWatch.Interval = 5;
    editorWatch.OnTimer = [&](TObject*) {
        auto* e = OpenForm<TIndexEditorDlg>();
        // Ticks before the editor is visible, or after it has been answered, are passed over;
        // otherwise one editor could be counted twice.
        if (!e || !e->Visible || e->ModalResult != mrNone) return;
        ++editors;
        if (edit) {
            // With an edit set, the change is made and confirmed through Button1. Without one the
            // editor is simply cancelled.
            edit(e);
            e->Button1->Click();
        } else {
            e->ModalResult = mrCancel;
        }
    };

    for (const char* fixed : {"K", "TWR", "BAR", "OX"}) {
        // Only the name on the chart's indicator is changed, which is enough for the refusal: it
        // goes by name, not by formula.
        std::strcpy(v->panes[0]->name, fixed);
        Select(v, v->panes[0]);
        boxes.clear();
        v->F1Click(nullptr);
        ASSERT_EQ(boxes.size(), 1u) << fixed;
        EXPECT_EQ(boxes[0].text, std::string("指标 ") + fixed + " 不可修改。  ");
        EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
    }
    std::strcpy(v->panes[0]->name, "K");
    // The watch would have counted an editor had one opened, so the refusal comes before it.
    EXPECT_EQ(editors, 0);

    CVmIndexManager* library = CVmIndexManager::GetInstance();
    CVmIndex* known = library->FindIndex("VOL");
    ASSERT_NE(known, nullptr);
    ASSERT_TRUE(known->flags & VMINDEX_SYSTEM);
    CVmIndex saved;
    // The library outlives this test, so its entry is copied before the password, formula and
    // title are changed.
    saved.Assign(*known);
    Select(v, v->panes[1]);

    // The system indicator's question answered No.
    answer = IDNO;
    boxes.clear();
    v->F1Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "确认");
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, UINT(MB_YESNO));
    // Answering No ends the command before the editor opens.
    EXPECT_EQ(editors, 0);
    answer = IDYES;

    // Protected: a wrong password asks again, the right one in capitals
    // passes; then a formula change is announced once, by name.
    known->flags |= VMINDEX_PASSWORD;
    // The whole field is zeroed first, so no bytes of a longer earlier password remain behind the
    // new one.
    std::memset(known->password, 0, sizeof known->password);
    std::strcpy(known->password, "Secret");
    std::vector<std::string> typed = {"wrong", "SECRET"};
    int prompts = 0;
    bool cancel = false;
    TTimer promptWatch(nullptr);
    promptWatch.Interval = 5;
    promptWatch.OnTimer = [&](TObject*) {
        auto* p = OpenForm<TInputTextDlg>();
        if (!p || !p->Visible || p->ModalResult != mrNone) return;
        EXPECT_EQ(dialog_helpers::Text(p->Caption), "输入密码");
        EXPECT_EQ(p->Edit1->PasswordChar, '*');
        EXPECT_TRUE(dialog_helpers::Text(p->Edit1->Text).empty()) << "nothing typed before is kept";
        // Counts the prompts and also chooses the text: the nth prompt takes the nth entry, and
        // the last entry is repeated if there are more prompts than entries.
        const size_t k = size_t(prompts++);
        if (cancel) {
            p->ModalResult = mrCancel;
            return;
        }
        p->Edit1->Text = typed[std::min(k, typed.size() - 1)].c_str();
        p->ModalResult = mrOk;
    };
    edit = [](TIndexEditorDlg* e) { e->RichEdit1->Text = "X:MA(C,10);"; };
    v->F1Click(nullptr);
    // Both prompts came within one command. "wrong" was refused, and "SECRET" passed for "Secret",
    // so case does not matter.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(editors, 1);
    std::vector<Message> notices = Got(WM_USER + 1101);
    ASSERT_EQ(notices.size(), 1u);
    char name[VMINDEX_NAME_SIZE + 1];
    // The notice identifies the indicator by name, which the helper takes from the two message
    // parameters.
    IndexNameFromParams(uintptr_t(notices[0].wParam), intptr_t(notices[0].lParam), name);
    EXPECT_STREQ(name, "VOL");
    EXPECT_STREQ(library->FindIndex("VOL")->formula, "X:MA(C,10);");

    // A new title only: saved, but no notice.
    prompts = 0;
    typed = {"secret"};
    edit = [](TIndexEditorDlg* e) { e->Edit2->Text = "新的标题"; };
    v->F1Click(nullptr);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(editors, 2);
    // The editor was confirmed and the title stored, but with the formula unchanged nothing is
    // announced.
    EXPECT_TRUE(Got(WM_USER + 1101).empty());
    EXPECT_STREQ(known->title, "新的标题");

    // Cancel ends the command.
    prompts = 0;
    cancel = true;
    v->F1Click(nullptr);
    // One prompt only: Cancel is not treated as a wrong password that asks again.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(editors, 2);

    // The saves of the library end before the tree goes.
    wintest::RunFor(50);
    {
        // The library's lock is held while its entry is put back, so no other holder of the lock
        // sees it half restored.
        EAutoLock wait(&library->lock);
        // The link to the next entry is set aside and put back after the copy, so the library's
        // chain stays whole whatever the saved copy holds there.
        CVmIndex* chain = known->next;
        known->Assign(saved);
        known->next = chain;
    }
}

TEST_F(KLineIndexCommands, DeletingAnIndicatorGoesThroughTheDeleteKey)
{
    TTechForm* v = Chart(3, {"K", "VOL", "MACD"});
    ASSERT_NE(v, nullptr);
    Select(v, v->panes[1]);
    answer = IDYES;
    v->D2->Click();
    // The deletion follows through the message loop, so the loop has to run before the result can
    // be checked.
    wintest::RunFor(20);
    ASSERT_EQ(boxes.size(), 1u) << "the keys ask first";
    EXPECT_EQ(v->attr.paneCount, 2u);
    // The pane is removed, not just emptied: MACD moves up from pane 2 to pane 1.
    EXPECT_EQ(Name(v->panes[1]), "MACD");
}

// ---- panes ----

TEST_F(KLineIndexCommands, PaneCountsResetTheSharesAndDropWhatGoes)
{
    TTechForm* v = Chart(3, {"K", "VOL", "MACD"});
    ASSERT_NE(v, nullptr);
    // A double click in the middle of pane 1 maximises it first, so the pane count command also
    // has to undo that state.
    v->DoubleClickAt(MAKELPARAM(300, (v->paneRects[1].top + v->paneRects[1].bottom) / 2));
    ASSERT_EQ(v->paneMaximised, 1);
    v->N9->Click();
    EXPECT_EQ(v->paneMaximised, 0);
    EXPECT_EQ(v->paneRatios[0], 0.6);
    EXPECT_EQ(v->paneRatios[1], 0.16);
    // The three shares add up to 1. The last is compared with a tolerance, as such a remainder
    // need not be exactly 0.24 in binary.
    EXPECT_NEAR(v->paneRatios[2], 0.24, 1e-12);
    EXPECT_TRUE(v->N9->Checked);

    // Up to six: the default heads, from the shipped library, computed.
    v->N19->Click();
    ASSERT_EQ(v->attr.paneCount, 6u);
    const char* heads[6] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};
    // Pane 0 keeps the K it had. The others are checked in the page's names and in the live panes,
    // and must already be calculated.
    for (uint32_t p = 1; p < 6; ++p) {
        ASSERT_NE(v->panes[p], nullptr) << p;
        EXPECT_STREQ(v->attr.paneIndicators[p], heads[p]);
        EXPECT_NE(CVmIndexManager::GetInstance()->FindIndex(heads[p]), nullptr) << heads[p] << " is shipped";
        EXPECT_STREQ(v->panes[p]->name, heads[p]);
        EXPECT_GT(v->panes[p]->computedBars, 0u) << heads[p];
    }
    EXPECT_EQ(v->activePane, 2u) << "a sub-pane stays active while it is there";
    EXPECT_EQ(v->paneRatios[0], 0.4);
    EXPECT_EQ(v->paneRects[5].bottom, 400 - 16);

    // Down to two: the lines of panes 2 to 5 go with them.
    for (int32_t p = 0; p < 6; ++p) {
        // One drawn line for each pane, put straight into the chart's array, so the survivors can
        // be told by their pane number.
        auto* line = new TLine();
        line->context.pane = p;
        v->lines[v->lineCount++] = line;
    }
    // The pointers are kept to show that the survivors are the same objects in the same order.
    TLine* kept0 = v->lines[0];
    TLine* kept1 = v->lines[1];
    v->N8->Click();
    EXPECT_EQ(v->attr.paneCount, 2u);
    // Pane 2 was active and no longer exists, so the last remaining pane becomes active.
    EXPECT_EQ(v->activePane, 1u);
    ASSERT_EQ(v->lineCount, 2u);
    EXPECT_EQ(v->lines[0], kept0);
    EXPECT_EQ(v->lines[1], kept1);
    // The places behind the new count are cleared, so no pointer to a removed line is left in the
    // array.
    EXPECT_EQ(v->lines[2], nullptr);
    for (uint32_t p = 2; p < 6; ++p) {
        EXPECT_EQ(v->panes[p], nullptr) << p;
        // The page's names are emptied along with the panes, so saved settings do not name panes
        // that are gone.
        EXPECT_EQ(v->attr.paneIndicators[p][0], 0) << p;
    }
    EXPECT_EQ(v->paneRatios[0], 0.7);
    EXPECT_NEAR(v->paneRatios[1], 0.3, 1e-12);
}

TEST_F(KLineIndexCommands, ADoubleClickMaximisesASubPaneOrSwitchesTheCrossHair)
{
    TTechForm* v = Chart(3, {"K", "VOL", "MACD"});
    ASSERT_NE(v, nullptr);
    double before[KLINE_MAX_PANES];
    std::copy(std::begin(v->paneRatios), std::end(v->paneRatios), before);
    // A copy, because the rectangles change as soon as the pane is maximised.
    const RECT p2 = v->paneRects[2];
    // The top row itself belongs to pane 2, not to the pane above it.
    v->DoubleClickAt(MAKELPARAM(300, p2.top));
    EXPECT_EQ(v->paneMaximised, 1);
    EXPECT_EQ(v->paneRatios[0], before[0]);
    // Pane 0 keeps its share, pane 1 folds to nothing and pane 2 gets all that pane 0 leaves.
    EXPECT_EQ(v->paneRatios[1], 0.0);
    EXPECT_NEAR(v->paneRatios[2], 1.0 - before[0], 1e-12);
    EXPECT_EQ(v->paneRects[1].top, v->paneRects[1].bottom);
    EXPECT_EQ(v->paneRects[2].bottom, 400 - 16);
    // The click uses the pane's new rectangle, since the old position may no longer lie in it.
    v->DoubleClickAt(MAKELPARAM(300, v->paneRects[2].top + 5));
    EXPECT_EQ(v->paneMaximised, 0);
    // Compared exactly: the shares from before come back unchanged, not as rounded results.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(v->paneRatios[p], before[p]) << p;
    EXPECT_EQ(v->paneRects[2].top, p2.top);

    // The time-axis row hits no sub-pane: pane 0 alone keeps its share.
    v->DoubleClickAt(MAKELPARAM(300, 400 - 8));
    // The click was at y 392, below the panes' end at 384, so no sub-pane is chosen and both
    // sub-panes get a share of 0.
    EXPECT_EQ(v->paneMaximised, 1);
    EXPECT_EQ(v->paneRatios[0], before[0]);
    EXPECT_EQ(v->paneRatios[1], 0.0);
    EXPECT_EQ(v->paneRatios[2], 0.0);
    // The last pane takes the rest of the height; the folded one draws no
    // legend over its neighbour.
    EXPECT_EQ(v->paneRects[2].top, v->paneRects[0].bottom);
    EXPECT_EQ(v->paneRects[2].bottom, 400 - 16);
    v->RenderChart();
    // The legend rectangles are set while drawing, so the chart is rendered first. The folded
    // pane's right edge must be 0.
    EXPECT_EQ(v->panes[1]->titleRect[2], 0);
    EXPECT_GT(v->panes[2]->titleRect[2], 0);
    v->DoubleClickAt(MAKELPARAM(300, 400 - 8));
    EXPECT_EQ(v->paneMaximised, 0);

    // In pane 0: the cross-hair and the info window together.
    const int x = v->InnerLeft() + 100, y = v->paneRects[0].top + 60;
    // No mouse move came before the click, so the remembered position is set by hand to the point
    // that the click will carry.
    v->mouseX = x;
    v->mouseY = y;
    v->DoubleClickAt(MAKELPARAM(x, y));
    EXPECT_EQ(v->crossHair, 1);
    EXPECT_TRUE(v->Panel2->Visible);
    // The cursor's bar is the one under the click, found by the chart's own mapping from x to bar.
    EXPECT_EQ(v->cursorBar, v->BarAtX(x));
    EXPECT_EQ(v->crossX, x);
    EXPECT_NE(dialog_helpers::Text(v->PanelLabels[9]->Caption), "------") << "the info window is filled";
    v->DoubleClickAt(MAKELPARAM(x, y));
    EXPECT_EQ(v->crossHair, 0);
    EXPECT_FALSE(v->Panel2->Visible);
    // Switching the cross-hair off also gives up the cursor's bar; -1 means there is none.
    EXPECT_EQ(v->cursorBar, -1);
}

}  // namespace
