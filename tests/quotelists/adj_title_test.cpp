// The column editor over the quote lists' column tables and the option
// board's table, with Setting.ini in the program tree: adding, removing,
// moving and sizing columns, the captions of the eighth scheme, the default
// schemes, and OK and Cancel from a quote list's menu.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/adj_title.h"
#include "quotelists/report.h"
#include "quotelists/report_columns.h"

#include "platform/system/sound.h"
#include "views/column_values.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using blocks_fixture::Later;
using report_fixture::QuoteList;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

class Tones : public SoundSink {
public:
    void PlaySamples(const WaveFormat&, const std::string&) override {}
    void PlayTone(DWORD, DWORD) override { ++count; }
    int count = 0;
};

// Opens the editor directly on the global column tables or finds the one a list has opened. Those
// tables outlive a test, so the fixture copies them by value before loading and writes the copy
// back at the end.
class ColumnEditor : public QuoteList {
protected:
    void SetUp() override
    {
        QuoteList::SetUp();
        if (ReportColumnTables) kept = *ReportColumnTables;  // given back at the end: other tests read it
        // Must follow the copy above, otherwise `kept` would hold the freshly loaded tables
        // instead of the ones found at the start.
        LoadReportTableDefs(nullptr);
        tones = std::make_shared<Tones>();
        SetSoundSink(tones);
    }
    void TearDown() override
    {
        delete editor;
        SetSoundSink(nullptr);
        // The board test points this at a table on its own stack, which is gone once the test body
        // returns; the pointer must not survive into another test.
        OptionBoardColumnTables = nullptr;
        if (ReportColumnTables) *ReportColumnTables = kept;
        QuoteList::TearDown();
    }
    ReportColumnTableSet kept{};
    // Each call deletes the previous editor, so a pointer from an earlier Open is dead afterwards.
    // Mode 0 edits the quote lists' tables, mode 1 the option board's.
    TAdjTitle* Open(int32_t table, int32_t mode = 0)
    {
        delete editor;
        editor = new TAdjTitle(Application);
        editor->Setup(table, mode);
        return editor;
    }
    static std::vector<std::string> Items(TListBox* list)
    {
        std::vector<std::string> v;
        for (int i = 0; i < list->Items->Count; ++i) v.push_back(list->Items->Get(i).c_str());
        return v;
    }
    // The list box keeps each row's column id as an integer in the item's object pointer, so it is
    // cast back rather than dereferenced.
    static std::vector<int32_t> AvailableIds(TListBox* list)
    {
        std::vector<int32_t> v;
        for (int i = 0; i < list->Items->Count; ++i)
            v.push_back(int32_t(reinterpret_cast<intptr_t>(list->Items->Objects(i))));
        return v;
    }
    static std::vector<int32_t> Ids(const COLUMN_SCHEME& s) { return std::vector<int32_t>(s.ids, s.ids + s.count); }
    // Selecting a row leaves the others selected, hence everything is cleared first; the focused
    // row is not set here, ClickItem is for that.
    static void SelectOnly(TListBox* list, std::initializer_list<int> rows)
    {
        for (int i = 0; i < list->Items->Count; ++i) list->Selected(i, false);
        for (int r : rows) list->Selected(r, true);
    }
    // A real click in the middle of the row, followed by a short message run, moves the focus as a
    // user would; the width field edits the focused column.
    static void ClickItem(TListBox* list, int row)
    {
        const TRect r = list->ItemRect(row);
        wintest::Click(list->Handle, r.left + 5, (r.top + r.bottom) / 2);
        wintest::RunFor(5);
    }
    // The editor a list has open.
    static TAdjTitle* Shown()
    {
        // An editor opened by a list's menu is not held in `editor`, so it is searched for among
        // the screen's forms; null when none is open.
        for (int i = 0; i < Screen->FormCount; ++i)
            if (auto* e = dynamic_cast<TAdjTitle*>(Screen->GetForm(i))) return e;
        return nullptr;
    }
    std::string UserSettings()
    {
        // A file that does not exist reads as empty, so a before-and-after comparison also holds
        // when nothing was ever saved.
        return testing_support::Exists(tree.Path("user/Setting.ini")) ? ReadBytes(tree.Path("user/Setting.ini")) : "";
    }

    TAdjTitle* editor = nullptr;
    std::shared_ptr<Tones> tones;
};

TEST_F(ColumnEditor, AddingStopsWithABeepAt128ColumnsAndRemovedColumnsGoLast)
{
    // 61 columns and 66 blank ones: 127, with ids 61 to 87 available.
    ReportColumnTableSet& t = *ReportColumnTables;
    t.count[0] = 127;
    for (int i = 0; i < 127; ++i) {
        // Rows 0 to 60 carry their own index as id; rows 61 to 126 all carry 200, and these
        // repeats count towards the limit like other columns.
        t.ids[0][i] = i <= 60 ? i : 200;
        t.widths[0][i] = 8;
    }
    TAdjTitle* e = Open(0);
    ASSERT_EQ(e->current, &e->schemes[0]);
    ASSERT_EQ(AvailableIds(e->ListBox2).front(), 61);
    // Three columns are asked for but one slot is free: id 61 lands in slot 127, the beep sounds
    // once rather than per refused column, and 27 available become 26.
    SelectOnly(e->ListBox2, {0, 1, 2});
    e->Button3Click(nullptr);
    EXPECT_EQ(e->current->count, 128);
    EXPECT_EQ(e->current->ids[127], 61);
    EXPECT_EQ(e->current->widths[127], 8);
    EXPECT_EQ(tones->count, 1);
    EXPECT_EQ(AvailableIds(e->ListBox2).front(), 62) << "the other two stay";
    EXPECT_EQ(e->ListBox2->Items->Count, 26);
    EXPECT_EQ(e->FocusedChosen(), 127);
    EXPECT_EQ(t.count[0], 127) << "only OK writes the tables";

    // Removing: to the end of the available list; the freed slot says -1.
    SelectOnly(e->ListBox1, {3, 5});
    // Rows 3 and 5 hold ids 3 and 5 here. The count drops from 128 to 126, so slot 126 is the
    // first one freed.
    e->Button4Click(nullptr);
    EXPECT_EQ(e->current->count, 126);
    EXPECT_EQ(e->current->ids[126], -1);
    EXPECT_EQ(e->current->widths[126], -1);
    const std::vector<int32_t> ids = AvailableIds(e->ListBox2);
    EXPECT_EQ(std::vector<int32_t>(ids.end() - 2, ids.end()), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(Items(e->ListBox2).back(), ColumnCaptions[5]);
    // Another tab and back: in id order again.
    e->XPTabControl1->TabIndex = 1;
    // The tab handler rebuilds both lists from the scheme, which loses the order of removal; 3 is
    // then the lowest id not in use.
    e->XPTabControl1Change(nullptr);
    e->XPTabControl1->TabIndex = 0;
    e->XPTabControl1Change(nullptr);
    const std::vector<int32_t> again = AvailableIds(e->ListBox2);
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
    EXPECT_EQ(again.front(), 3);
}

TEST_F(ColumnEditor, WidthsAndFixedColumnsAreKeptInTheirRanges)
{
    TAdjTitle* e = Open(2);
    EXPECT_EQ(e->FocusedChosen(), 0);
    ClickItem(e->ListBox1, 4);
    ASSERT_EQ(e->FocusedChosen(), 4);
    // Assigning the text is enough to run the change handler. Widths stay within 1 to 20: 25
    // becomes 20 and the field is rewritten, 0 becomes 1, and text that is no number gives 9.
    e->Edit1->Text = "25";
    EXPECT_EQ(e->current->widths[4], 20);
    EXPECT_EQ(std::string(e->Edit1->Text.c_str()), "20");
    e->Edit1->Text = "x";
    EXPECT_EQ(e->current->widths[4], 9);
    e->Edit1->Text = "0";
    EXPECT_EQ(e->current->widths[4], 1);
    // Focusing another row loads its width into the field, which fires the same change handler;
    // the width of row 4 must not be overwritten by that.
    ClickItem(e->ListBox1, 3);
    EXPECT_EQ(std::string(e->Edit1->Text.c_str()), "8");
    EXPECT_EQ(e->current->widths[4], 1);

    // Fixed columns end at 5, and unlike a width, text that is no number gives 0.
    e->Edit2->Text = "7";
    EXPECT_EQ(e->current->fixed, 5);
    EXPECT_EQ(std::string(e->Edit2->Text.c_str()), "5");
    e->Edit2->Text = "a";
    EXPECT_EQ(e->current->fixed, 0);
}

TEST_F(ColumnEditor, MovingShiftsBlocksOfSelectedColumnsUntilAnEnd)
{
    TAdjTitle* e = Open(0);
    const std::vector<int32_t> start = Ids(*e->current);  // 0,9,1,3,6,...
    SelectOnly(e->ListBox1, {0, 1});
    e->Button7Click(nullptr);
    EXPECT_EQ(Ids(*e->current), start) << "a block at the top stays";
    // Ids 1 and 3 move up past 9 as one block, turning 0,9,1,3 into 0,1,3,9, and the selection
    // travels with them to rows 1 and 2.
    SelectOnly(e->ListBox1, {2, 3});
    e->Button7Click(nullptr);
    EXPECT_EQ(std::vector<int32_t>(e->current->ids, e->current->ids + 4), (std::vector<int32_t>{0, 1, 3, 9}));
    EXPECT_TRUE(e->ListBox1->Selected(1) && e->ListBox1->Selected(2) && !e->ListBox1->Selected(3));
    EXPECT_EQ(Items(e->ListBox1)[1], ColumnCaptions[1]);
    // Two steps down from 0,1,3,9,6: first 0,9,1,3,6, then 0,9,6,1,3. The second step works only
    // if the selection followed the first.
    e->Button8Click(nullptr);
    e->Button8Click(nullptr);
    EXPECT_EQ(std::vector<int32_t>(e->current->ids, e->current->ids + 5), (std::vector<int32_t>{0, 9, 6, 1, 3}));
}

TEST_F(ColumnEditor, TheEighthSchemeCaptionsSomeColumnsItsOwnWayAndTheBoardModeOffersFewer)
{
    const std::string held = ColumnCaptions[59];
    ASSERT_EQ(held, "持仓量");
    TAdjTitle* e = Open(7);
    // A column sits in either the chosen or the available list, so both are joined before looking
    // for its caption.
    std::vector<std::string> all = Items(e->ListBox1), more = Items(e->ListBox2);
    all.insert(all.end(), more.begin(), more.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "订货量"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), held), all.end());
    e->XPTabControl1->TabIndex = 6;
    e->XPTabControl1Change(nullptr);
    more = Items(e->ListBox2);
    EXPECT_NE(std::find(more.begin(), more.end(), held), more.end());

    ReportColumnTableSet board{};
    board.count[0] = 2;
    board.ids[0][0] = 6;
    board.ids[0][1] = 10;
    // Has to be set before Open, because mode 1 takes its scheme from this table.
    OptionBoardColumnTables = &board;
    e = Open(0, 1);
    EXPECT_EQ(e->GetSchemeCount(), 1);
    EXPECT_EQ(e->XPTabControl1->Tabs->Count, 1);
    EXPECT_FALSE(e->Edit4->Visible);
    for (int32_t id : AvailableIds(e->ListBox2)) {
        const bool excluded = (id >= 13 && id <= 19) || (id >= 21 && id <= 23) || (id >= 34 && id <= 38) ||
                              (id >= 41 && id <= 44) || (id >= 46 && id <= 58) || (id >= 62 && id <= 73);
        EXPECT_FALSE(excluded) << id;
        EXPECT_NE(id, 6);
    }
    // Ids 0 to 87 make 88; the ranges above exclude 44 of them and the scheme already uses 6 and
    // 10, which leaves 42.
    EXPECT_EQ(AvailableIds(e->ListBox2).size(), 42u);
    SelectOnly(e->ListBox1, {0});
    e->Button4Click(nullptr);
    // OK writes the scheme back to the board's table: with id 6 removed, 10 moves up into slot 0.
    e->Button5Click(nullptr);
    EXPECT_EQ(board.count[0], 1);
    EXPECT_EQ(board.ids[0][0], 10);
    EXPECT_NE(UserSettings().find("[OpCTableDef]"), std::string::npos) << "only a changed name is written, yet the section exists";
}

TEST_F(ColumnEditor, DefaultSchemesComeFromTheConfigurationFolderWithTheirCountBounded)
{
    // Count is deliberately out of range at both ends, 500 and -4, and is expected to be held to
    // 128 and 0. The third section is left out, so that scheme must fall back to its built-in
    // columns and name.
    WriteBytes(tree.Path("cfg/Setting.ini"),
               "[TableDef1]\r\nCount=500\r\nName=股票\r\nId=1,2,3\r\nColWidth=5,6,7\r\n[TableDef2]\r\nCount=-4\r\n");
    WriteBytes(tree.Path("user/Setting.ini"), "[TableDef3]\r\nCount=2\r\nId=1,2\r\nName=我的\r\n");
    TAdjTitle* e = Open(2);
    EXPECT_STREQ(e->schemes[2].name, "我的");
    e->XPButton5Click(nullptr);
    EXPECT_EQ(e->schemes[0].count, 128);
    EXPECT_EQ(std::vector<int32_t>(e->schemes[0].ids, e->schemes[0].ids + 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(e->schemes[0].widths[2], 7);
    EXPECT_STREQ(e->schemes[0].name, "股票");
    EXPECT_EQ(e->schemes[1].count, 0);
    EXPECT_EQ(e->schemes[2].count, 16) << "the user's copy is passed over";
    EXPECT_STREQ(e->schemes[2].name, "未命名");
    EXPECT_EQ(std::string(e->XPTabControl1->Tabs->Get(0).c_str()), "股票");
    // The third tab is still the current one, so the chosen list must have been refilled with that
    // scheme's 16 columns.
    EXPECT_EQ(e->ListBox1->Items->Count, 16);
}

TEST_F(ColumnEditor, FromTheListOnlyOkStoresTheSchemesAndReappliesTheColumns)
{
    TReport* list = List({uint16_t(BlockId("自选A"))});
    list->InitView();
    wintest::RunFor(5);
    const int32_t k = SelectColumnTable(list->FBlock);
    // A copy by value, since the pointer's target is what OK changes.
    const ReportColumnTableSet before = *ReportColumnTables;
    const std::string settings = UserSettings();

    // Defaults, a new name, then Cancel: nothing changes.
    {
        // Prepared before N10Click because the steps must run while that call has the editor open;
        // they end by pressing Cancel, which lets it return.
        Later later([this] {
            TAdjTitle* e = Shown();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->current, &e->schemes[SelectColumnTable(FindBlockByName("自选A"))]);
            e->Edit4->Text = "改名";
            SelectOnly(e->ListBox1, {0});
            e->Button4Click(nullptr);
            wintest::Click(e->XPButton5->Handle, 5, 5);
            wintest::Click(e->Button2->Handle, 5, 5);
        });
        list->N10Click();
    }
    // Compares the whole set, so a change to a table other than the list's own would show as well.
    EXPECT_EQ(std::memcmp(&before, ReportColumnTables, sizeof before), 0);
    EXPECT_EQ(UserSettings(), settings);

    // A column removed and a name, then OK: stored, and the list shows it.
    {
        Later later([] {
            TAdjTitle* e = Shown();
            ASSERT_NE(e, nullptr);
            e->Edit4->Text = "自选栏";
            SelectOnly(e->ListBox1, {1});
            e->Button4Click(nullptr);
            wintest::Click(e->Button5->Handle, 5, 5);
        });
        list->N10Click();
    }
    EXPECT_EQ(ReportColumnTables->count[k], before.count[k] - 1);
    EXPECT_EQ(list->attr.columnCount, uint32_t(before.count[k] - 1));
    // With row 1 removed, the column formerly in slot 2 moves into slot 1, and the open list must
    // already use the new order.
    EXPECT_EQ(list->attr.columns[1], uint8_t(before.ids[k][2]));
    EXPECT_NE(UserSettings().find("Name=自选栏"), std::string::npos) << UserSettings();
}

}  // namespace
