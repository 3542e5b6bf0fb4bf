// The per-product pages of the trade options dialog over a real contract
// table and account file: the rows of each page, the values written at
// once (and only when they change), the reset of a whole page, the short
// names, and the log record of a changed automatic stop.
#include "../trading/book_fixture.h"
#include "autoorders/trade_options_dialog.h"
#include "foundation/configure_mgr.h"
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace book_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// The tests drive TOptionDlg through its own controls and event handlers, without showing it
// modally, over a small contract table that SetUp builds. An edit follows one path: show a tab,
// select a row, fill the editors, then call the button's handler. The outcome is read back from
// the contract table, the account's Consign.ini, the list rows, the recorded message boxes and the
// log. The table must be in place before the dialog is opened, because the rows are checked
// straight after Open.
std::string Text(const AnsiString& s) { return s.c_str(); }

class ProductPages : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        // The two cu contracts stand side by side and al has just one, so the tests cover both a
        // product spread over several contracts and a product of a single contract.
        contracts = {Contract("cu1405", "SHFE", 5, 10, Handle(0, 1)), Contract("cu1406", "SHFE", 5, 10, Handle(0, 2)),
                     Contract("al1405", "SHFE", 5, 5, Handle(0, 3))};
        for (CContractInfo& c : contracts) c.defVol = 1;
        SetContracts();
        ShortNames->Clear();
        // Boxes are recorded and answered at once: a Yes/No box gets the test's current answer,
        // others get IDOK. The lambda holds this, so TearDown has to replace it before the fixture
        // goes.
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return (call.flags & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
    }
    void TearDown() override
    {
        delete dlg;
        testing_support::FailOnMessageBox();
        ShortNames->Clear();
        Account::TearDown();
    }
    void Open()
    {
        // Deleting a null pointer does nothing, so the first call needs no check. Later calls
        // rebuild the dialog, which lets a test change a setting and see it taken up.
        delete dlg;
        dlg = new TOptionDlg(Application);
    }
    void ShowTab(int tab)
    {
        dlg->XPTabControl1->TabIndex = tab;
        // The handler is called explicitly, so the page switch does not depend on the assignment
        // raising the event.
        dlg->XPTabControl1Change(dlg->XPTabControl1);
    }
    void SelectStopRow(int row)
    {
        dlg->XPListBox2->ItemIndex = row;
        dlg->XPListBox2Click(dlg->XPListBox2);
    }
    void SelectRow(int row)
    {
        dlg->XPListBox1->ItemIndex = row;
        dlg->XPListBox1Click(dlg->XPListBox1);
    }
    // Fills the three editors and nothing more; the values reach the table and the file when a
    // button handler is called.
    void SetStops(const char* stop, const char* profit, const char* floating)
    {
        dlg->XPEdit20->Text = stop;
        dlg->XPEdit22->Text = profit;
        dlg->XPEdit23->Text = floating;
    }
    std::string File() { return ReadBytes(tree.Path("user/880001/Consign.ini")); }
    // Indexes the live contract table, not the fixture's contracts vector, so it shows what the
    // dialog has changed.
    CContractInfo& At(int i) { return Contracts.Items()[i]; }
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const MessageBoxCall& b : boxes) texts.push_back((b.text));
        // Emptying the record here means each call returns the boxes shown since the last one.
        boxes.clear();
        return texts;
    }
    std::vector<std::string> StopRecords()
    {
        std::vector<std::string> out;
        // The tests count on Records() giving only what was logged since the previous call: after
        // an unchanged save they expect an empty result although an earlier record had matched.
        for (const std::string& r : Records())
            if (r.find("3018") != std::string::npos) out.push_back(r);
        return out;
    }
    // The colour the page paints a row of its list with, at the row's left.
    COLORREF RowColour(bool stopList, int row)
    {
        HDC dc = wintest::CreateRecordingDC(200, 30);
        const TRect rect(0, 0, 200, 21);
        // The draw handler is called with an empty state, so no selection or focus state is passed
        // in and the colour reflects the row's value.
        if (stopList) dlg->XPListBox2DrawItem(dlg->XPListBox2, dc, row, rect, TOwnerDrawState());
        else dlg->XPListBox1DrawItem(dlg->XPListBox1, dc, row, rect, TOwnerDrawState());
        wintest::Image image;
        EXPECT_TRUE(wintest::GrabDC(dc, &image));
        DeleteDC(dc);
        return image.Colour(1, 1);
    }

    TOptionDlg* dlg = nullptr;
    std::vector<MessageBoxCall> boxes;
    int answer = IDYES;
};

// The background expected for a row whose value has been set away from its starting value;
// untouched rows stay white.
constexpr COLORREF kLightBlue = RGB(0xB9, 0xDA, 0xFF);
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

// Three contracts give two products: four rows each on the stop page, one row each on the other
// product pages.
TEST_F(ProductPages, ProductsAreRunsOfOneKeyOnEveryPage)
{
    Open();
    TStrings* stopRows = dlg->XPListBox2->Items;
    ASSERT_EQ(stopRows->Count, 8);
    // The objects are the one-based position of the product's first contract: cu starts at index 0
    // and gives 1, al at index 2 gives 3. Just the long and short rows carry it; the other two
    // rows of each product hold 0.
    const intptr_t objects[8] = {1, 1, 0, 0, 3, 3, 0, 0};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(reinterpret_cast<intptr_t>(stopRows->Objects(row)), objects[row]) << row;
    EXPECT_EQ((Text(stopRows->Strings(0))), " cu    买  : 损   0     盈   0     浮   0");
    EXPECT_EQ((Text(stopRows->Strings(5))), " al      卖: 损   0     盈   0     浮   0");
    EXPECT_EQ((Text(dlg->Label52->Caption)), "------");
    EXPECT_FALSE(dlg->XPButton5->Visible);

    for (int tab = 4; tab <= 6; ++tab) {
        ShowTab(tab);
        EXPECT_EQ(dlg->XPButton5->Visible, true);
        ASSERT_EQ(dlg->XPListBox1->Items->Count, 2) << tab;
        // Here al carries 2, not the 3 it has in the stop list, so an object from one list cannot
        // be used to look up a row of the other.
        EXPECT_EQ(reinterpret_cast<intptr_t>(dlg->XPListBox1->Items->Objects(1)), 2);
    }
    EXPECT_EQ((Text(dlg->XPListBox1->Items->Strings(0))), "cu : 投机");
    ShowTab(7);
    EXPECT_FALSE(dlg->XPButton5->Visible);
    EXPECT_EQ(dlg->XPListBox1->Items->Count, 0);
}

TEST_F(ProductPages, VolumesAreWrittenOncePerProductAndOnlyWhenChanged)
{
    Open();
    ShowTab(4);
    EXPECT_EQ(RowColour(false, 0), kWhite);
    SelectRow(0);
    EXPECT_EQ(Text(dlg->XPEdit16->Text), "1");
    dlg->XPEdit16->Text = "3";
    dlg->XPButton34Click(dlg->XPButton34);
    // The key is the product, not the contract, so a single line covers both cu contracts.
    EXPECT_EQ((File()), "[DefVol]\r\ncu=3\r\n");
    EXPECT_EQ(At(0).defVol, 3);
    EXPECT_EQ(At(1).defVol, 3);
    EXPECT_EQ(At(2).defVol, 1);
    EXPECT_EQ((Text(dlg->XPListBox1->Items->Strings(0))), "cu : 3");
    EXPECT_EQ(RowColour(false, 0), kLightBlue);
    EXPECT_EQ(RowColour(false, 1), kWhite);

    // Unchanged: nothing is written.
    const std::string before = File();
    // Emptying the file makes any write visible; comparing with the old contents would miss a
    // rewrite of the same value. The contents are put back because a later check compares the
    // whole file.
    WriteBytes(tree.Path("user/880001/Consign.ini"), "");
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(File(), "");
    WriteBytes(tree.Path("user/880001/Consign.ini"), before);

    // A 0 typed on the opening page becomes 1; the closing page takes 0.
    SelectRow(1);
    dlg->XPEdit16->Text = "0";
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(Text(dlg->XPEdit16->Text), "1");
    // The corrected 1 equals the volume al already has, so this click writes no al key, as the
    // file check further down confirms.
    EXPECT_EQ(At(2).defVol, 1);
    ShowTab(5);
    // Set straight in the table, so the row selected next has to show 2 and the change to 0 counts
    // as a real one.
    At(2).defCloseVol = 2;
    SelectRow(1);
    EXPECT_EQ(Text(dlg->XPEdit16->Text), "2");
    dlg->XPEdit16->Text = "0";
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(At(2).defCloseVol, 0);
    EXPECT_EQ((File()), "[DefVol]\r\ncu=3\r\n\r\n[DefCloseVol]\r\nal=0\r\n");
    EXPECT_TRUE(boxes.empty());
}

// Walks one dialog through refusal, save, repeated save, confirmation and reset. The steps build
// on each other, so the values left by one are the starting point of the next.
TEST_F(ProductPages, AutomaticStopsAreCheckedWrittenLoggedAndResetPerProduct)
{
    Open();
    ShowTab(3);
    // No row yet: the button says so.
    dlg->XPButton37Click(dlg->XPButton37);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择商品。  "});

    SelectStopRow(5);  // al, short
    EXPECT_EQ((Text(dlg->Label52->Caption)), "al");
    EXPECT_EQ((Text(dlg->Label53->Caption)), "卖");
    // A floating distance of 5 with a stop of 0 is refused, even though a profit is given, and the
    // file stays empty.
    SetStops("0", "10", "5");
    dlg->XPButton37Click(dlg->XPButton37);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"浮动止损必须与止损配合使用，请填写止损数值。  "});
    EXPECT_EQ(File(), "");

    SetStops("5", "0", "3");
    dlg->XPButton37Click(dlg->XPButton37);
    // The value holds stop, profit and floating distance in that order; long and short sides have
    // separate sections.
    EXPECT_EQ((File()), "[AutoSellStop]\r\nal=5,0,3\r\n");
    EXPECT_EQ(At(2).sellStopLoss, 5);
    EXPECT_EQ(At(2).sellTrailStep, 3);
    EXPECT_EQ(At(2).buyStopLoss, 0);
    EXPECT_EQ((Text(dlg->XPListBox2->Items->Strings(5))), " al      卖: 损   5     盈   0     浮   3");
    EXPECT_EQ(RowColour(true, 5), kLightBlue);
    EXPECT_EQ(RowColour(true, 4), kWhite);
    // A product of one contract is logged as well.
    std::vector<std::string> logged = StopRecords();
    ASSERT_EQ(logged.size(), 1u);
    // The record reads product, side, stop, profit, floating: al, 3 for the short side, then 5, 0
    // and 3.
    EXPECT_NE(logged[0].find("al|3|5|0|3"), std::string::npos) << logged[0];

    // The same values again: nothing written, nothing logged.
    WriteBytes(tree.Path("user/880001/Consign.ini"), "");
    // The comparison has to be with the values in memory: the file has just been emptied, and
    // still nothing is written.
    dlg->XPButton37Click(dlg->XPButton37);
    EXPECT_EQ(File(), "");
    EXPECT_TRUE(StopRecords().empty());

    // The long side of cu reaches both of its contracts.
    SelectStopRow(0);
    EXPECT_EQ((Text(dlg->Label53->Caption)), "买");
    SetStops("4", "8", "0");
    dlg->XPButton37Click(dlg->XPButton37);
    EXPECT_EQ(At(0).buyStopLoss, 4);
    EXPECT_EQ(At(1).buyTakeProfit, 8);
    // Two contracts changed, yet one record is logged, since logging goes by product.
    EXPECT_EQ(StopRecords().size(), 1u);

    // 确定 on this page applies a pending edit first, quietly.
    SelectStopRow(1);
    // A floating distance without a stop would bring up a box from the page's own button; here it
    // passes without one. The valid edit that follows is applied.
    SetStops("0", "0", "7");
    dlg->XPButton1Click(dlg->XPButton1);
    EXPECT_TRUE(boxes.empty());
    SetStops("6", "0", "0");
    dlg->XPButton1Click(dlg->XPButton1);
    EXPECT_EQ(At(1).sellStopLoss, 6);

    // 全部复位: asked first; No keeps everything.
    answer = IDNO;
    dlg->XPButton5Click(dlg->XPButton5);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"删除所有品种的自动止损止盈设置，是否确认？  "});
    EXPECT_EQ(At(0).buyStopLoss, 4);
    answer = IDYES;
    WriteBytes(tree.Path("user/880001/Consign.ini"), "");
    dlg->XPButton5Click(dlg->XPButton5);
    boxes.clear();
    // The reset writes both sides of each product, even the long side of al, which was never set.
    // The file was emptied first so that only these lines can appear.
    EXPECT_EQ((File()), "[AutoBuyStop]\r\ncu=0,0,0\r\nal=0,0,0\r\n\r\n[AutoSellStop]\r\ncu=0,0,0\r\nal=0,0,0\r\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i).buyStopLoss + At(i).buyTakeProfit + At(i).sellStopLoss + At(i).sellTrailStep, 0) << i;
    }
    // The list must survive the reset with its rows and objects intact, so that row 4 still
    // selects the long side of al.
    ASSERT_EQ(dlg->XPListBox2->Items->Count, 8);
    SelectStopRow(4);
    EXPECT_EQ((Text(dlg->Label53->Caption)), "买");
    EXPECT_EQ((Text(dlg->Label52->Caption)), "al");
}

TEST_F(ProductPages, HedgeKindsAndTheirReset)
{
    // IF becomes the third product and the fourth contract, hence row 2 in the list but At(3) in
    // the table.
    contracts.push_back(Contract("IF1405", "CFFEX", 300, 0.2, Handle(0, 4)));
    SetContracts();
    struct Case {
        bool onlySpeculation;
        int row;
        std::vector<std::string> items;
    } cases[] = {{false, 0, {"投机", "保值"}},
                 {false, 2, {"投机", "保值", "套利"}},
                 {true, 2, {"投机"}},
                 {true, 0, {"投机"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Set before Open, because the check right after opening expects the dialog to hold the
        // value already.
        ConfigureMgr::Instance()->SetInt(7, "Trade", "OnlySpeculation", c.onlySpeculation ? 1 : 0);
        Open();
        EXPECT_EQ(dlg->OnlySpeculation, c.onlySpeculation);
        ShowTab(6);
        SelectRow(c.row);
        std::vector<std::string> items;
        for (int i = 0; i < dlg->XPComboBox9->Items->Count; ++i)
            items.push_back((Text(dlg->XPComboBox9->Items->Strings(i))));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(dlg->XPComboBox9->ItemIndex, 0);
    }
    // The configuration object is shared, so the restriction is lifted again before the remaining
    // steps and later tests.
    ConfigureMgr::Instance()->SetInt(7, "Trade", "OnlySpeculation", 0);
    Open();
    ShowTab(6);
    SelectRow(2);
    dlg->XPComboBox9->ItemIndex = 2;
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(At(3).defHedge, 2);
    EXPECT_EQ((Text(dlg->XPListBox1->Items->Strings(2))), "IF : 套利");
    dlg->XPButton5Click(dlg->XPButton5);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"将所有品种的默认投保标记恢复为 投机，是否确认？  "});
    EXPECT_EQ(At(3).defHedge, 0);
    // IF comes first because its key was already written by the earlier save and is replaced where
    // it stands; cu and al are appended after it.
    EXPECT_NE(File().find("[DefaultHeage]\r\nIF=0\r\ncu=0\r\nal=0\r\n"), std::string::npos) << (File());
}

TEST_F(ProductPages, ShortNamesAreAddedChangedAndDeleted)
{
    ShortContractName ab{};
    std::snprintf(ab.shortName, sizeof ab.shortName, "AB");
    std::snprintf(ab.code, sizeof ab.code, "IF1405");
    // Added before Open, so the page must list an entry that already exists in the shared table.
    ASSERT_GE(ShortNames->Add(ab), 0);
    Open();
    ShowTab(7);
    ASSERT_EQ(dlg->XPListBox1->Items->Count, 1);
    EXPECT_EQ(Text(dlg->XPListBox1->Items->Strings(0)), "AB = IF1405");
    EXPECT_EQ((Text(dlg->XPButton34->Caption)), "添加");

    // Missing texts.
    dlg->XPButton34Click(dlg->XPButton34);
    // The caption depends on whether the typed name matches an entry, ignoring case; the existing
    // spelling AB is kept when the entry is changed.
    dlg->XPEdit17->Text = "ab";
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"请输入快捷键。  ", "请输入被代表的字符串。  "}));

    // "ab" names the existing "AB": the entry is changed.
    EXPECT_EQ((Text(dlg->XPButton34->Caption)), "修改");
    dlg->XPEdit18->Text = "IF1406";
    dlg->XPButton34Click(dlg->XPButton34);
    ASSERT_EQ(ShortNames->GetCount(), 1);
    EXPECT_STREQ(ShortNames->GetItems()[0].code, "IF1406");
    EXPECT_EQ((File()), "[ShortCut]\r\nsc1=AB,IF1406\r\n");

    dlg->XPEdit17->Text = "cu";
    EXPECT_EQ((Text(dlg->XPButton34->Caption)), "添加");
    dlg->XPEdit18->Text = "cu1405";
    dlg->XPButton34Click(dlg->XPButton34);
    EXPECT_EQ(ShortNames->GetCount(), 2);
    EXPECT_EQ(Text(dlg->XPEdit17->Text), "");
    EXPECT_EQ(dlg->XPListBox1->Items->Count, 2);

    // Deleting asks; No keeps the entry, Yes rewrites the section.
    SelectRow(0);
    EXPECT_EQ(Text(dlg->XPEdit17->Text), "AB");
    answer = IDNO;
    dlg->XPButton35Click(dlg->XPButton35);
    EXPECT_EQ(ShortNames->GetCount(), 2);
    answer = IDYES;
    dlg->XPButton35Click(dlg->XPButton35);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"删除选中的快捷键?  ", "删除选中的快捷键?  "}));
    ASSERT_EQ(ShortNames->GetCount(), 1);
    EXPECT_STREQ(ShortNames->GetItems()[0].shortName, "cu");
    EXPECT_EQ(Text(dlg->XPEdit17->Text), "");
    EXPECT_EQ(dlg->XPListBox1->Items->Count, 1);
    // The remaining entry moves up from sc2 to sc1. Rewriting the whole section is what keeps an
    // old sc2 line from staying behind.
    EXPECT_EQ((File()), "[ShortCut]\r\nsc1=cu,cu1405\r\n");
}
