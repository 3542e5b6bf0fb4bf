// The indicator manager in a program tree: group and indicator commands on
// the library, the notices to a real main window, the background saves, and
// export files read back with the export key and imported again.
#include "formula/index_manager_dlg.h"
#include "formula/vm_index_manager.h"

#include "dialog_helpers.h"
#include "formula/index_dialogs.h"
#include "formula/index_editor.h"
#include "foundation/critical_section.h"
#include "foundation/modal_flags.h"
#include "library_fixture.h"
#include "network/service_rights.h"
#include "platform/system/clock.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <map>
#include <memory>

namespace {

using namespace library_fixture;
using dialog_helpers::Later;
using dialog_helpers::OpenForm;
using dialog_helpers::Text;

// Must equal the ExportKey that LibraryTree::SetUp writes to cfg/VmIndex.ini. With any other value
// the dialog could not read the files built here, and ExportLayout could not decipher what the
// dialog writes.
const std::string kExportKey = "OtherKey-4567efgh";

// Records the indicator-changed notices with the name they carried.
class MainWindow : public TForm {
public:
    explicit MainWindow(TComponent* owner) : TForm(owner) {}
    void WndProc(TMessage& m) override
    {
        if (m.Msg == UM_INDEX_CHANGED) {
            // The extra byte leaves room for a terminator, which push_back needs to turn the array
            // into a string.
            char name[VMINDEX_NAME_SIZE + 1];
            IndexNameFromParams(m.WParam, m.LParam, name);
            notices.push_back(name);
            m.Result = 0;
            // The notice ends here, all other messages go on to the normal form handling.
            return;
        }
        TForm::WndProc(m);
    }
    std::vector<std::string> notices;
};

// Answers every prompt that shows with the text (OK), counting them.
class PromptAnswerer {
public:
    // The prompt is modal, so the call that opens it does not return until it is answered. The
    // timer ticks inside that modal loop and answers from there. The object must therefore be
    // created before the command and stay alive until it returns.
    explicit PromptAnswerer(std::string text, bool cancel = false) : timer(nullptr)
    {
        timer.Interval = 5;
        timer.OnTimer = [this, text, cancel](TObject*) {
            auto* p = OpenForm<TInputTextDlg>();
            // A prompt that already has a result may still be open at the next tick. Skipping it
            // makes shown count prompts and not ticks, so a test can compare it with an exact
            // number.
            if (!p || !p->Visible || p->ModalResult != mrNone) return;
            ++shown;
            prompts.push_back(Text(p->Label1->Caption));
            p->Edit1->Text = text.c_str();
            p->ModalResult = cancel ? mrCancel : mrOk;
        };
    }
    int shown = 0;
    std::vector<std::string> prompts;

private:
    TTimer timer;
};

// Fixture for tests that drive the dialog by calling its click handlers. Message boxes, file
// dialogs and the start of a save are replaced by callbacks that record what happened, so a test
// acts, then compares boxes, dialogs, saves and the library layout.
class IndexManager : public LibraryTree {
protected:
    void SetUp() override
    {
        // The base comes first: it writes the key file that must exist before LoadIndexCipherKeys
        // runs, and it installs a plain message box answerer that the one below replaces.
        LibraryTree::SetUp();
        InitApplication(nullptr, nullptr);
        LoadIndexCipherKeys();
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            // Replies are looked up by the exact box text without its caption, trailing spaces
            // included. Each showing uses up one reply from the front of the queue; when the queue
            // is empty the default below applies.
            auto a = answers.find(c.text);
            if (a != answers.end() && !a->second.empty()) {
                const int answer = a->second.front();
                a->second.pop_front();
                return answer;
            }
            // The low four bits of the flags hold the button set. Questions with Yes and No
            // default to IDYES and other boxes to IDOK, so a test lists only the replies that
            // matter to it.
            return (c.flags & 0xF) == MB_YESNO || (c.flags & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
        });
        library = CVmIndexManager::GetInstance();
        // The manager is one shared instance, so indicators left by an earlier test would show up
        // in this one.
        library->RemoveAll();
        main = NewForm<MainWindow>(Application);
        // No service rights at the start: a test that needs one sets its bit itself.
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
    }
    void TearDown() override
    {
        // The dialog was opened with the main window's handle, so it goes first. After Close the
        // pointer is null and the delete does nothing.
        delete dlg;
        delete main;
        library->RemoveAll();
        // The installed callbacks capture this fixture and must not outlive it.
        SetCommonDialogAnswerer(nullptr);
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        LibraryTree::TearDown();
    }
    CVmIndex* Add(CVmIndexGroup* group, const char* name, uint32_t flags = 0, const char* password = "")
    {
        auto* i = new CVmIndex;
        std::strcpy(i->name, name);
        std::strcpy(i->password, password);
        // The title derives from the name: "MA" gets "MA指标". The fixed formula compiled below is
        // the baseline that later tests compare with to see whether an indicator was replaced.
        std::snprintf(i->title, sizeof i->title, "%s指标", name);
        i->flags = flags;
        EXPECT_TRUE(i->Compile("X:MA(C,5);", 1));
        i->SetNotes("说明");
        group->Add(i);
        return i;
    }
    // The dialog over the library, counting the saves it starts.
    void Open()
    {
        // Open must come after the test has filled the library, or FillLists has to be called
        // again, as the last test does.
        dlg = NewForm<TIndexManagerDlg>(Application, main->Handle);
        dlg->Show();
        for (TWinControl* c : {static_cast<TWinControl*>(dlg->ListBox1), static_cast<TWinControl*>(dlg->ListBox2),
                               static_cast<TWinControl*>(dlg->TreeView1)})
            c->GetHandle();
        // Counts the start of a save instead of running it, so these tests write no library file.
        // RunIndexManager makes its own dialog without this replacement and saves for real.
        dlg->StartSave = [this] {
            ++saves;
            return true;
        };
    }
    void Close()
    {
        delete dlg;
        // Null lets Open create a second dialog in the same test and keeps TearDown from deleting
        // this one again. Tests read saves only after this call, when the dialog's whole life has
        // been counted.
        dlg = nullptr;
    }
    void Page(int page)
    {
        // Setting the tab from code does not raise the change event, so the handler is called by
        // hand to switch the page.
        dlg->TabControl1->TabIndex = page;
        dlg->TabControl1Change(nullptr);
    }
    // Selects the lines of those names in the page's list.
    void SelectLines(TListBox* list, std::initializer_list<const char*> names)
    {
        std::vector<int> lines;
        // A line matches when it is the bare name or starts with the name and a space, so "MA"
        // finds "MA MA指标" but not "MACD". Names without a line are dropped silently, and if none
        // is found the method returns with nothing selected.
        for (const char* n : names)
            for (int i = 0; i < list->Items->Count; ++i)
                if (Text(list->Items->Strings(i)).rfind(std::string(n) + " ", 0) == 0 || Text(list->Items->Strings(i)) == n)
                    lines.push_back(i);
        list->ItemIndex = -1;
        if (lines.empty()) return;
        // The user's click makes the last one the focused line.
        list->TopIndex = lines.back();
        // The list was scrolled to the line first, so its rectangle lies inside the visible area
        // and the click in its middle lands on it.
        const TRect r = list->ItemRect(lines.back());
        wintest::Click(list->Handle, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_EQ(list->ItemIndex, lines.back());
        // The other lines are added after the click, because a plain click can clear the rest of a
        // multiple selection. For X1, K, X3 the click focuses X3, then all three are selected.
        for (int i : lines) list->Selected(i, true);
    }
    TTreeNode* Node(const char* text)
    {
        // Returns the first match in tree order, or null. Commands may rebuild the tree, so tests
        // look a node up again after each change instead of keeping the pointer.
        for (int i = 0; i < dlg->TreeView1->Items->Count; ++i) {
            TTreeNode* n = dlg->TreeView1->Items->Item(i);
            const std::string t = Text(n->GetText());
            if (t == text || t.rfind(std::string(text) + " ", 0) == 0) return n;
        }
        return nullptr;
    }
    void SaveAnswer(const std::string& file)
    {
        SetCommonDialogAnswerer([this, file](const CommonDialogCall& call) {
            dialogs.push_back(call);
            CommonDialogAnswer a;
            a.ok = true;
            // The path is used as given, without an extension: answering "out" makes the test
            // expect the dialog to complete the name with .qio. The answerer stays in place for
            // later commands until another replaces it.
            a.fileName = tree.Path(file);
            return a;
        });
    }
    // Group name -> entry names of an export file.
    std::vector<std::string> ExportLayout(const std::string& file, std::vector<uint32_t>* flags = nullptr)
    {
        std::string plain;
        EXPECT_TRUE(DecipherIndexFile(kExportKey, testing_support::ReadBytes(tree.Path(file)), &plain));
        std::vector<std::string> out;
        // The first callback opens a new string for a group and the second appends to the last
        // string, so this relies on a group being reported before its entries. A file with group 甲
        // and entry A2 gives "甲: A2".
        ReadExportContent(
            plain, [&](const char* g) { out.push_back(std::string(g) + ":"); },
            [&](CVmIndex& e) {
                out.back() += std::string(" ") + e.name;
                // Collected in file order across all groups, one value per entry.
                if (flags) flags->push_back(e.flags);
                return true;
            });
        return out;
    }
    // Builds the plain export content: an eight-letter signature, the version as 32 bits, then the
    // groups. A zero byte and a 32-byte name open a group, while each entry starts with a one, so
    // a reader can tell them apart without a count or an end marker. With no groups the result is
    // just the 12-byte head.
    std::string ExportFile(const std::vector<std::pair<std::string, std::vector<EntrySpec>>>& groups)
    {
        std::string plain = "QiOutprt";
        Put32(&plain, 1);
        for (const auto& [name, entries] : groups) {
            plain += std::string(1, '\0') + Field(name, 32);
            for (const EntrySpec& e : entries) plain += Entry(e);
        }
        return plain;
    }

    // Points to the shared instance and is not deleted here; main and dlg belong to the fixture.
    CVmIndexManager* library = nullptr;
    MainWindow* main = nullptr;
    TIndexManagerDlg* dlg = nullptr;
    int saves = 0;
    std::map<std::string, std::deque<int>> answers;
    std::vector<CommonDialogCall> dialogs;
};

TEST_F(IndexManager, DeletingAGroupMovesItsIndicatorsToTheEndOfANewOther)
{
    CVmIndexGroup* trend = library->AddGroup("趋势");
    Add(trend, "MA");
    CVmIndexGroup* mine = library->AddGroup("自选");
    Add(mine, "A1");
    Add(mine, "A2");
    Add(library->AddGroup("量价"), "VOL");
    Open();
    // An indicator is selected, not its group: the group command must act on the group that
    // contains it.
    dlg->TreeView1->Selected = Node("A2");
    dlg->D1Click(nullptr);
    // The question has no prepared reply, so the default IDYES confirms it.
    EXPECT_EQ(boxes.back(), "确认|确定要删除指标组“自选”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。");
    EXPECT_EQ(Layout(*library), "趋势: MA | 量价: VOL | 其它: A1 A2");
    EXPECT_EQ(library->GetIndexCount(), 4);
    for (int n = 0; n < 4; ++n) EXPECT_NE(library->GetIndexAt(n), nullptr) << n;
    // Positions run through the groups in order: MA is 0, VOL 1, A1 2 and A2 3. This shows that
    // the moved indicators are reachable by position as well as through their group.
    EXPECT_STREQ(library->GetIndexAt(3)->name, "A2");
    ASSERT_NE(Node("其它"), nullptr);
    EXPECT_EQ(Node("其它")->GetCount(), 2);
    EXPECT_EQ(Node("自选"), nullptr);
    // The lists keep every indicator.
    EXPECT_EQ(dlg->ListBox1->Items->Count, 4);

    // "其它" itself stays without IndexAdmin.
    dlg->TreeView1->Selected = Node("其它");
    dlg->D1Click(nullptr);
    EXPECT_EQ(boxes.back(), "错误|分组“其它”不可删除。  ");
    EXPECT_EQ(Layout(*library), "趋势: MA | 量价: VOL | 其它: A1 A2");
    Close();
    // The whole session gives one save; the refused second deletion adds none.
    EXPECT_EQ(saves, 1);
}

TEST_F(IndexManager, ANewGroupCancelledDialogStillSavesAndAnExportAloneDoesNot)
{
    Add(library->AddGroup("趋势"), "MA");
    Open();
    {
        // The first name is taken: the refusal, then the prompt again.
        int step = 0;
        TTimer t(nullptr);
        t.Interval = 5;
        t.OnTimer = [&](TObject*) {
            auto* p = OpenForm<TInputTextDlg>();
            if (!p || !p->Visible || p->ModalResult != mrNone) return;
            // The first tick answers with the existing name and the second with a free one. A
            // final step of 2 proves that the prompt came back exactly once after the refusal.
            p->Edit1->Text = step++ == 0 ? "趋势" : "我的";
            p->ModalResult = mrOk;
        };
        dlg->C1Click(nullptr);
        EXPECT_EQ(step, 2);
    }
    EXPECT_EQ(boxes.back(), "错误|同名的指标分组已经存在。  ");
    EXPECT_EQ(Layout(*library), "趋势: MA | 我的:");
    // The new group is also the selected node, so a following command would act on it.
    EXPECT_EQ(dlg->TreeView1->GetSelected(), Node("我的"));
    Close();  // as "取消" does
    EXPECT_EQ(saves, 1);

    Open();
    Page(1);
    SelectLines(dlg->ListBox1, {"MA"});
    SaveAnswer("out");
    dlg->O1Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|共导出 1 个指标。  ");
    Close();
    // The count is still 1 from the first dialog: the second one only exported, which changes
    // nothing in the library.
    EXPECT_EQ(saves, 1);
}

TEST_F(IndexManager, ProtectedNamesAreRefusedAloneAmongOthers)
{
    CVmIndexGroup* g = library->AddGroup("常用");
    Add(g, "K");
    Add(g, "VOL");
    Add(g, "X1");
    Add(g, "X2");
    Add(g, "X3");
    Open();
    Page(1);
    SelectLines(dlg->ListBox1, {"K"});
    dlg->Button4Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|指标 K 不可修改。  ");

    // The protected indicator stands between two others in the selection, so this shows that its
    // refusal does not stop the deletion of those after it.
    SelectLines(dlg->ListBox1, {"X1", "K", "X3"});
    dlg->Button5Click(nullptr);
    EXPECT_EQ(Layout(*library), "常用: K VOL X2");
    // Five indicators less the two deleted; the stored count must follow the chain.
    EXPECT_EQ(g->count, 3u);
    // Searched for instead of taken from the back, because other boxes may follow the refusal.
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "提示|指标 K 不可删除。  "), boxes.end());
    // Each deleted indicator was announced while still in the library.
    EXPECT_EQ(main->notices, (std::vector<std::string>{"X1", "X3"}));
    EXPECT_EQ(dlg->ListBox1->Items->Count, 3);

    Page(0);
    // The same refusal must hold when the command takes its indicator from the tree rather than
    // from a list.
    dlg->TreeView1->Selected = Node("VOL");
    dlg->Button5Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|指标 VOL 不可删除。  ");
    EXPECT_EQ(Layout(*library), "常用: K VOL X2");
}

TEST_F(IndexManager, WithIndexAdminANewIndicatorIsASystemOneInOther)
{
    // Written before the dialog opens, so that the setting is there whenever the dialog reads it.
    testing_support::WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\nIndexAdmin=1\n");
    Add(library->AddGroup("趋势"), "MA");
    Open();
    Page(2);
    // Button3Click does not return while the editor is open, so the filling is scheduled
    // beforehand and runs inside the editor's modal loop.
    Later fill([&] {
        auto* e = OpenForm<TIndexEditorDlg>();
        ASSERT_NE(e, nullptr);
        e->Edit1->Text = "NEWX";
        e->CheckBox1->Checked = true;
        e->Edit3->Text = "pw";
        e->RichEdit1->Text = "Y:C;";
        e->Button1->Click();
    });
    dlg->Button3Click(nullptr);
    EXPECT_EQ(Layout(*library), "趋势: MA | 其它: NEWX");
    const CVmIndex* made = library->FindIndex("NEWX");
    ASSERT_NE(made, nullptr);
    // The box was ticked and a password typed, yet of the two flags only the system one remains: a
    // system indicator is stored without password protection.
    EXPECT_EQ(made->flags & (VMINDEX_SYSTEM | VMINDEX_PASSWORD), VMINDEX_SYSTEM);
    EXPECT_NE(dlg->ListBox1->Items->IndexOf("NEWX"), -1);
    // A system indicator belongs in the first list only. The import test checks the opposite case,
    // a user indicator that appears in ListBox2.
    EXPECT_EQ(dlg->ListBox2->Items->IndexOf("NEWX"), -1);
    EXPECT_NE(Node("NEWX"), nullptr);
    Close();
    EXPECT_EQ(saves, 1);
}

TEST_F(IndexManager, OnlyChangesThatConcernChartsAreAnnounced)
{
    CVmIndexGroup* g = library->AddGroup("趋势");
    Add(g, "MA");
    CVmIndex* target = Add(g, "EMA2");
    Add(g, "LAST");
    Open();
    Page(0);
    // Runs one edit through the real editor: selects the node, schedules the edit and the click on
    // its button, then opens the editor, which blocks until that click.
    auto change = [&](std::function<void(TIndexEditorDlg*)> edit) {
        dlg->TreeView1->Selected = Node("EMA2");
        Later act([&] {
            auto* e = OpenForm<TIndexEditorDlg>();
            ASSERT_NE(e, nullptr);
            edit(e);
            e->Button1->Click();
        });
        dlg->Button4Click(nullptr);
        // Handles waiting messages for a moment. A notice that was merely queued would otherwise
        // arrive after the check, and the tests for no notice would pass wrongly.
        wintest::RunFor(20);
    };
    change([](TIndexEditorDlg* e) {
        e->Edit2->Text = "新的描述";
        e->Memo1->Text = "新的说明";
    });
    // Read through the pointer from before the edit, so the existing object was changed and not
    // exchanged for another.
    EXPECT_STREQ(target->title, "新的描述");
    EXPECT_STREQ(target->notes, "新的说明");
    EXPECT_TRUE(main->notices.empty());
    // Differs from the stored text in letter case alone, so it must not count as a change of the
    // formula.
    change([](TIndexEditorDlg* e) { e->RichEdit1->Text = "x:ma(c,5);"; });  // the same formula
    EXPECT_TRUE(main->notices.empty());
    change([](TIndexEditorDlg* e) { e->RichEdit1->Text = "X:MA(C,10);"; });
    // The notices are not cleared between edits, so this proves one notice for all three edits,
    // from the last.
    EXPECT_EQ(main->notices, std::vector<std::string>{"EMA2"});
    // Still in its place in the chain.
    EXPECT_EQ(Layout(*library), "趋势: MA EMA2 LAST");
    EXPECT_STREQ(target->formula, "X:MA(C,10);");
    Close();
    // Three edits in one dialog still end in a single save.
    EXPECT_EQ(saves, 1);
}

TEST_F(IndexManager, PremiumIndicatorsNeedTheRightToBeOpenedOrExported)
{
    CVmIndexGroup* g = library->AddGroup("特色");
    Add(g, PremiumIndicatorNames[0], VMINDEX_SYSTEM);
    Open();
    Page(1);
    SelectLines(dlg->ListBox1, {PremiumIndicatorNames[0]});
    dlg->Button4Click(nullptr);  // an editor would wait: none opens
    EXPECT_EQ(boxes.back(), "警告|您没有使用此指标的权限。  ");
    SaveAnswer("premium");
    dlg->O1Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|没有导出任何指标。  ");
    EXPECT_FALSE(testing_support::Exists(tree.Path("premium.qio")));

    // Grants the right while the dialog stays open. The selection and the file answer are
    // unchanged, so the right alone decides the new result and must be looked up at each command.
    ServiceFlags[2] |= 8;
    dlg->O1Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|共导出 1 个指标。  ");
    EXPECT_TRUE(testing_support::Exists(tree.Path("premium.qio")));
}

TEST_F(IndexManager, AnExportWritesTheGroupsOfTheChosenIndicatorsInLibraryOrder)
{
    CVmIndexGroup* a = library->AddGroup("甲");
    Add(a, "A1");
    Add(a, "A2");
    library->AddGroup("空");
    Add(library->AddGroup("乙"), "B1", VMINDEX_SYSTEM);
    Open();
    Page(1);
    // Chosen in the reverse of library order. The file must still hold 甲 before 乙, and the empty
    // group between them must be left out.
    SelectLines(dlg->ListBox1, {"B1", "A2"});
    SaveAnswer("two");
    dlg->O1Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|共导出 2 个指标。  ");
    std::vector<uint32_t> flags;
    EXPECT_EQ(ExportLayout("two.qio", &flags), (std::vector<std::string>{"甲: A2", "乙: B1"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, VMINDEX_SYSTEM}));
    // Stops the test if no file dialog was shown, since the lines below read the first call.
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs[0].title, "指标导出");
    EXPECT_EQ(dialogs[0].filters.at(0), std::make_pair(std::string("指标导出文件(*.qio)"), std::string("*.qio")));
    // The program works with paths relative to its working folder, so the file dialog must not
    // change that folder.
    EXPECT_TRUE(dialogs[0].flags & OFN_NOCHANGEDIR);

    // A name in capitals is used unchanged; an existing file is asked for.
    SaveAnswer("TWO.QIO");
    answers["文件 " + tree.Path("TWO.QIO") + " 已存在，覆盖吗？  "] = {IDYES};
    testing_support::WriteBytes(tree.Path("TWO.QIO"), "old");
    dlg->O1Click(nullptr);
    // Being able to decipher the file shows that the old content was replaced.
    EXPECT_EQ(ExportLayout("TWO.QIO"), (std::vector<std::string>{"甲: A2", "乙: B1"}));
    EXPECT_FALSE(testing_support::Exists(tree.Path("TWO.QIO.qio")));

    // An empty group: no file and the message.
    Page(0);
    dlg->TreeView1->Selected = Node("空");
    SaveAnswer("empty");
    dlg->O1Click(nullptr);
    EXPECT_EQ(boxes.back(), "提示|没有导出任何指标。  ");
    EXPECT_FALSE(testing_support::Exists(tree.Path("empty.qio")));
}

TEST_F(IndexManager, ProtectedIndicatorsOfOnePasswordAskOnceAndACancelSkipsOne)
{
    CVmIndexGroup* g = library->AddGroup("加密");
    // The three passwords differ only in letter case. One answer must open all of them, so the
    // comparison ignores case and an accepted password is tried on the following indicators.
    Add(g, "P1", VMINDEX_PASSWORD, "Secret");
    Add(g, "P2", VMINDEX_PASSWORD, "secret");
    Add(g, "P3", VMINDEX_PASSWORD, "SECRET");
    Add(g, "OPEN");
    Open();
    dlg->TreeView1->Selected = Node("加密");
    SaveAnswer("locked");
    {
        // The block ends the answerer's life, so its timer is gone before the next one starts to
        // answer prompts.
        PromptAnswerer answer("secret");
        dlg->O1Click(nullptr);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(answer.prompts, std::vector<std::string>{"请输入指标 P1 的密码:"});
    }
    EXPECT_EQ(boxes.back(), "提示|共导出 4 个指标。  ");
    EXPECT_EQ(ExportLayout("locked.qio"), std::vector<std::string>{"加密: P1 P2 P3 OPEN"});

    {
        PromptAnswerer cancel("", true);
        dlg->O1Click(nullptr);
        // A cancel is not remembered as an answer: each of the three protected indicators asks in
        // turn and is skipped, while the open one is still exported.
        EXPECT_EQ(cancel.shown, 3);
    }
    EXPECT_EQ(ExportLayout("locked.qio"), std::vector<std::string>{"加密: OPEN"});
}

TEST_F(IndexManager, AnImportCreatesGroupsAndAsksBeforeReplacing)
{
    CVmIndexGroup* mine = library->AddGroup("自选");
    CVmIndex* kept = Add(mine, "KEEP");
    CVmIndex* replaced = Add(mine, "REPL");
    Add(mine, "LATE");
    // One file covers each outcome: a replacement with a password, a refused one, a new system
    // indicator, an empty group, and an entry that comes after the cancel.
    const std::string plain = ExportFile({
        {"新组", {{"REPL", "NEW:C;", VMINDEX_PASSWORD, "替换", "", {}, "pw"}, {"KEEP", "NEW:O;"}, {"FRESH", "F:C;", VMINDEX_SYSTEM}}},
        {"空组", {}},
        {"后组", {{"LATE", "NEW:H;"}, {"NEVER", "N:C;"}}},
    });
    testing_support::WriteBytes(tree.Path("in.qio"), EncipherIndexFile(kExportKey, plain));
    SetCommonDialogAnswerer([this](const CommonDialogCall& call) {
        dialogs.push_back(call);
        CommonDialogAnswer a;
        a.ok = true;
        a.fileName = tree.Path("in.qio");
        return a;
    });
    answers["指标 REPL 已存在，是否覆盖？  "] = {IDYES};
    answers["指标 KEEP 已存在，是否覆盖？  "] = {IDNO};
    // Cancel ends the import, unlike No, which skips one indicator. NEVER follows LATE in the file
    // and so is not added.
    answers["指标 LATE 已存在，是否覆盖？  "] = {IDCANCEL};
    Open();
    dlg->I1Click(nullptr);
    // REPL and FRESH are the two; KEEP was declined and LATE was cancelled.
    EXPECT_EQ(boxes.back(), "导入完毕|共导入 2 个指标。  ");
    EXPECT_EQ(dialogs.at(0).title, "指标导入");
    // REPL stays in its own group and place although the file lists it under 新组. The group 后组
    // exists because it was created before its first entry caused the cancel.
    EXPECT_EQ(Layout(*library), "自选: KEEP REPL LATE | 新组: FRESH | 空组: | 后组:");
    EXPECT_STREQ(replaced->formula, "NEW:C;");
    EXPECT_STREQ(replaced->password, "pw");
    EXPECT_EQ(replaced->flags & VMINDEX_PASSWORD, VMINDEX_PASSWORD);
    EXPECT_STREQ(kept->formula, "X:MA(C,5);");
    // A system indicator is a user one here (no IndexAdmin).
    EXPECT_EQ(library->FindIndex("FRESH")->flags & VMINDEX_SYSTEM, 0u);
    EXPECT_NE(Node("FRESH"), nullptr);
    // IndexOf compares whole lines, so the space after the name is part of the expected text.
    EXPECT_NE(dlg->ListBox2->Items->IndexOf("FRESH "), -1);
    Close();
    EXPECT_EQ(saves, 1);
}

TEST_F(IndexManager, FilesOfAnotherKeyOrFormAreRefused)
{
    // The cases are a file of the wrong key, a wrong signature, version 2, and a valid head
    // without groups. The last two give the length 12 explicitly, because a string made from a
    // plain literal would end at its first zero byte.
    struct Case {
        std::string file;
        const char* box;
    } cases[] = {
        {EncipherIndexFile(kTestKey, ExportFile({{"组", {{"A"}}}})), "错误|导入时出现错误，可能是文件格式不正确。  "},
        {EncipherIndexFile(kExportKey, "VmIndex\1\0\0\0"), "错误|指标导出文件格式不正确。  "},
        {EncipherIndexFile(kExportKey, std::string("QiOutprt\2\0\0\0", 12)),
         "错误|指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  "},
        {EncipherIndexFile(kExportKey, std::string("QiOutprt\1\0\0\0", 12)), "导入完毕|共导入 0 个指标。  "},
    };
    SetCommonDialogAnswerer([this](const CommonDialogCall&) {
        CommonDialogAnswer a;
        a.ok = true;
        a.fileName = tree.Path("bad.qio");
        return a;
    });
    Open();
    for (const Case& c : cases) {
        // The same path is rewritten for each case, so the one answerer serves them all.
        testing_support::WriteBytes(tree.Path("bad.qio"), c.file);
        dlg->I1Click(nullptr);
        EXPECT_EQ(boxes.back(), c.box);
    }
    EXPECT_EQ(Layout(*library), "");
    Close();
    // Even the accepted file changed nothing, so no save starts.
    EXPECT_EQ(saves, 0);
}

TEST_F(IndexManager, TheOpenerHoldsTheLockAndTheSaveWritesTheLibraryAfterIt)
{
    Add(library->AddGroup("趋势"), "MA");
    bool flagged = false, lockedElsewhere = false;
    std::atomic<bool> acquired{false};
    std::thread other;
    // Runs inside the modal loop of RunIndexManager, which returns only after the click on Button9
    // at the end.
    Later act([&] {
        auto* d = OpenForm<TIndexManagerDlg>();
        ASSERT_NE(d, nullptr);
        flagged = ModalDialogShowing;
        // Another thread waits for the library while the dialog shows.
        other = std::thread([&] {
            EAutoLock hold(&library->lock);
            acquired = true;
        });
        // Gives the other thread time to take the lock if it were free. The flag is copied while
        // the dialog is still open, because the thread does get the lock later.
        Sleep(50);
        lockedElsewhere = acquired;
        PromptAnswerer name("新组");
        d->C1Click(nullptr);
        d->Button9->Click();
    });
    RunIndexManager(Application, main->Handle);
    // Proves that the scheduled part ran. The thread must be joined before any check that can
    // leave the test, since destroying a joinable std::thread ends the program.
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(ModalDialogShowing);
    EXPECT_FALSE(lockedElsewhere);
    const std::string user = UserPath();
    // The wait helper passes its argument as a void pointer, so the lambda captures nothing and
    // the path travels by address.
    auto written = [](void* path) { return testing_support::Exists(*static_cast<const std::string*>(path)); };
    std::string path = user;
    // The save runs in the background, so the file may appear some time after the dialog has
    // closed.
    ASSERT_TRUE(wintest::RunUntil(written, &path, 5000));
    { EAutoLock wait(&library->lock); }  // the save thread has finished
    EXPECT_NE(Deciphered(user).find("新组"), std::string::npos);
}

TEST_F(IndexManager, ReplacingOrDeletingAProtectedIndicatorNeedsItsPasswordAndRight)
{
    testing_support::WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\nIndexAdmin=1\n");
    CVmIndexGroup* g = library->AddGroup("其它");
    CVmIndex* locked = Add(g, "LOCK", VMINDEX_PASSWORD, "pw");
    CVmIndex* premium = Add(g, PremiumIndicatorNames[1], VMINDEX_SYSTEM);
    // Both names exist in the library, and each is blocked in its own way: LOCK by its password,
    // the other by a right that is not granted.
    const std::string plain = ExportFile({{"其它", {{"LOCK", "NEW:C;"}, {PremiumIndicatorNames[1], "NEW:C;"}}}});
    testing_support::WriteBytes(tree.Path("in.qio"), EncipherIndexFile(kExportKey, plain));
    SetCommonDialogAnswerer([this](const CommonDialogCall&) {
        CommonDialogAnswer a;
        a.ok = true;
        a.fileName = tree.Path("in.qio");
        return a;
    });
    Open();
    {
        // Cancels the prompt, so the text does not matter. One prompt is expected, because the
        // premium indicator is refused by the right without asking for a password.
        PromptAnswerer wrong("nope", true);
        dlg->I1Click(nullptr);
        EXPECT_EQ(wrong.shown, 1);
    }
    EXPECT_EQ(boxes.back(), "导入完毕|共导入 0 个指标。  ");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "警告|您没有使用此指标的权限。  "), boxes.end());
    EXPECT_STREQ(locked->formula, "X:MA(C,5);");
    EXPECT_STREQ(premium->formula, "X:MA(C,5);");

    // Deleting asks the same; the right password lets it go.
    dlg->TreeView1->Selected = Node("LOCK");
    {
        // Written in capitals while the stored password is in small letters; it must be accepted
        // all the same.
        PromptAnswerer right("PW");
        dlg->Button5Click(nullptr);
        EXPECT_EQ(right.shown, 1);
    }
    EXPECT_EQ(Layout(*library), std::string("其它: ") + PremiumIndicatorNames[1]);

    // With IndexAdmin "其它" itself may go: its indicators move to a new
    // "其它" at the end, none is lost.
    library->AddGroup("后");
    // The group was added straight to the library, so the lists and the tree have to be filled
    // again before a node is selected.
    dlg->FillLists();
    dlg->TreeView1->Selected = Node("其它");
    dlg->D1Click(nullptr);
    // The old group stood first and the new one stands last, which shows that it was created again
    // and not kept.
    EXPECT_EQ(Layout(*library), std::string("后: | 其它: ") + PremiumIndicatorNames[1]);
}

}  // namespace
