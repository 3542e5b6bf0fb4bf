// The main window's status bar, quote strip and page bar on the real main
// window: what the panels draw (recording canvases and grabs), the ticker's
// and the connection light's steps, the strip's layout and one-card redraw,
// and the page tabs and menus over page files in a temporary program tree.
#include "../marketdata/market_fixture.h"
#include "options/data_center.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/user_folder.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "mainwindow/view_kinds.h"
#include "marketdata/blocks.h"
#include "marketdata/stock_lookup.h"
#include "options/sb_stock_data_center.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "quotelists/news_index.h"
#include "test_support.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/page_files.h"
#include "views/page_manager.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing_support::Readable;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Shared by NoteView and BarFrame, which append to it, and the tests, which compare it whole.
// SetUp empties it, and a test that checks two actions in turn must clear it between them.
std::vector<std::string> Trace;

// A view that notes the messages the main window posts to it.
class NoteView : public TChildView {
public:
    NoteView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        TakeViewAttributes(this, a, a ? a->viewKind : VIEW_KIND_QUOTELIST);
    }

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_USER + 1)
            Trace.push_back("news " + std::to_string(m.WParam) + " " + std::to_string(m.LParam));
        TChildView::WndProc(m);
    }
};

// Has the signature RegisterViewMaker expects, so Start can put it in place of the program's
// makers and each of the four kinds becomes a NoteView. The last argument is not used.
TMultiViewChild* MakeNote(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n, uint8_t)
{
    return new NoteView(page, a, r, h, n);
}

// Replaces the running of status commands with a note in Trace, without calling the base, so a
// test sees which command a click chose and nothing is carried out.
class BarFrame : public TMFrame {
public:
    explicit BarFrame(TComponent* owner) : TMFrame(owner) {}
    void RunStatusCommand(int command) override { Trace.push_back("command " + std::to_string(command)); }
};

std::vector<std::string> Lines(HDC dc, const std::string& prefix)
{
    // Keeps the order of drawing, which the tests rely on when they pick texts[1] as the price.
    // rfind from position 0 accepts the prefix at the start of the line only.
    std::vector<std::string> out;
    for (const std::string& l : wintest::RecordedDrawing(dc))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The quoted text of a recorded text call.
std::string TextOf(const std::string& line)
{
    const size_t a = line.find('"'), b = line.rfind('"');
    // From the first quote to the last, so quotes inside the text are kept. With no quote or just
    // one the result is empty.
    return a == std::string::npos || b == a ? std::string() : line.substr(a + 1, b - a - 1);
}

std::string Hex(COLORREF c)
{
    // A COLORREF holds red in its lowest byte, so the parts are taken out one by one: RGB(200, 0,
    // 0) becomes #C80000, the form looked for in the recorded lines.
    char t[16];
    std::snprintf(t, sizeof t, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return t;
}

// The fixture replaces process-wide hooks and tables in SetUp and puts them back in TearDown. The
// window is not made in SetUp: a test first writes the pages or settings it needs, then calls
// Start, which builds the frame over them.
class Bars : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        using namespace market_fixture;
        InitApplication(nullptr, nullptr);
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        LoginDialogRunner = [](int) { return 1; };
        // Message boxes are answered without being shown. Each is kept as "caption|text", and
        // answer is read when the box comes up, so a test may change it after SetUp.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
        SetUrlOpener([](const std::string&) { return true; });
        SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return true; });
        fs::copy(std::string(CL_SOURCE_DIR) + "/resources/bin/skin", tree.Path("bin/skin"), fs::copy_options::recursive);
        // The shipped indicator library and its cipher key setting.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f, tree.Path(std::string("cfg/") + f));
        MarketSpec futures{2000, 1, "上期所", "SHFE", 10, 900, 1500};
        futures.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
        std::string names, codes;
        for (int i = 0; i < 9; ++i) {
            const std::string code = "CU14" + std::to_string(10 + i);
            names += StockRecord(0, code, "铜" + std::to_string(i));
            // Each code takes 21 bytes, filled with zeros: CU1410 is 6 characters and 15 zeros.
            // The order is the same as that of the name records in the other file.
            codes += code + std::string(21 - code.size(), '\0');
        }
        WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
        WriteBytes(DataFile("SHFE", "nametble.vm"), codes);
        BuildMarkets({futures});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        ConfigureMgr* s = ConfigureMgr::Instance();
        // Label, market, code and what the last column shows: 2 is the amount and 0 the volume, as
        // the drawing test finds. They are put in place before Start, where the frame is built.
        s->SetString(4, "StatusBar", "Stock1", "甲,2000,CU1410,2");
        s->SetString(4, "StatusBar", "Stock2", "乙,2000,CU1411,0");
        s->SetString(4, "StatusBar", "Stock3", "丙,2000,CU1412,1");
        Trace.clear();
    }
    void TearDown() override
    {
        // The frame goes first, while the tables and makers it uses still exist; the short run
        // lets messages left in the queue be handled before those are reset.
        delete frame;
        frame = nullptr;
        wintest::RunFor(5);
        InstallViewKinds();
        // The data centres hold handles of this test's tables.
        DataCenter::FreeInstance();
        ResetBlockTables(true);
        NewsIndex.Clear();
        LoginDialogRunner = nullptr;
        SetUrlOpener(nullptr);
        SetProgramStarter(nullptr);
        SetUserFolder(savedUser.c_str());
        testing_support::FailOnMessageBox();
        MarketTree::TearDown();
    }
    void Start()
    {
        frame = NewForm<BarFrame>(nullptr);
        // After the main window installed the program's own makers.
        for (int16_t k : {VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE, VIEW_KIND_TREND, VIEW_KIND_NEWS}) RegisterViewMaker(k, MakeNote);
        frame->Show();
        ASSERT_NE(frame->PageWindow, nullptr);
        wintest::RunFor(20);
    }
    // Gives the live record by reference, so a test sets quotes by writing to it before drawing.
    // The code must be one that SetUp wrote, CU1410 to CU1418, because the found record is used
    // straight away.
    STKREAL& Quote(const char* code)
    {
        const STKINFO* info = FindStockInMarket(code, 0);
        return MarketTable[0]->reals[info->index];
    }
    static STKPTR Stock(const char* code) { return STKPTR(FindStockInMarket(code, 0)); }

    BarFrame* frame = nullptr;
    std::string savedUser;
    std::vector<std::string> boxes;
    int answer = IDOK;
};

// ---- Status bar ----

TEST_F(Bars, IndexEntriesDrawAmountsPricesAndTheirColours)
{
    Start();
    frame->StatusText = RGB(1, 1, 1);
    frame->StatusTextRed = RGB(200, 0, 0);
    frame->StatusTextGreen = RGB(0, 200, 0);
    frame->StatusTextYellow = RGB(200, 200, 0);
    const SBStockDataCenter& store = SBStockDataCenter::Instance();
    ASSERT_EQ(store.count, 4);
    EXPECT_EQ(store.GetColumn(0), 8);
    EXPECT_EQ(store.GetColumn(1), 7);
    EXPECT_EQ(store.GetColumn(2), 59);
    EXPECT_TRUE(frame->IndexStore[0] == Stock("CU1410"));

    STKREAL& q = Quote("CU1410");
    // Both bases are set alike, so the result does not depend on which of the two the change is
    // measured from.
    q.prevClose = q.prevSettle = 12000;
    q.last = 12000;
    struct Case {
        double amount;
        // Amounts from 10000 are shown in 万 (1e4), from 1e8 in 亿, and 1.5e12 in 万亿. The unit is
        // chosen before rounding: 9999.6 is still below 10000 and so prints as 10000 without one.
        // The sign does not count: -20000 gives -2.00万.
        const char* text;
    } cases[] = {{9999.4, "9999"}, {9999.6, "10000"}, {10000, "1.00万"}, {2.5e8, "2.50亿"},
                 {1.5e12, "1.50万亿"}, {-20000, "-2.00万"}};
    for (const Case& c : cases) {
        q.amount = c.amount;
        HDC dc = wintest::CreateRecordingDC(700, 30);
        frame->DrawStatusIndex(0, dc);
        std::vector<std::string> texts = Lines(dc, "TextOut");
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(TextOf(texts[0]), "甲");
        EXPECT_EQ(Readable(TextOf(texts[3])), Readable(c.text)) << c.amount;
        EXPECT_NE(texts[3].find(Hex(frame->StatusTextYellow)), std::string::npos);
        // Last equal to the base: price and change in the normal colour.
        EXPECT_EQ(TextOf(texts[1]), "120.00");
        EXPECT_EQ(TextOf(texts[2]), "+0.00");
        EXPECT_NE(texts[1].find(Hex(frame->StatusText)), std::string::npos);
        // The amount ends at x + 219.
        SIZE s;
        const std::string t = TextOf(texts[3]);
        // The width has to be measured in the font the panel draws with, or the right edge of 219
        // would not come out. The old font is selected again before this one is deleted, as a font
        // still selected into a DC must not be deleted.
        HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &s);
        SelectObject(dc, old);
        DeleteObject(font);
        EXPECT_EQ(texts[3].rfind("TextOut " + std::to_string(219 - s.cx) + ",", 0), 0u) << texts[3];
        DeleteDC(dc);
    }

    // No last price: 0.00 and +0.00 in the fall colour against a base.
    q.last = INT32_MIN;
    HDC dc = wintest::CreateRecordingDC(700, 30);
    frame->DrawStatusIndex(0, dc);
    std::vector<std::string> texts = Lines(dc, "TextOut");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(TextOf(texts[1]), "0.00");
    EXPECT_EQ(TextOf(texts[2]), "+0.00");
    EXPECT_NE(texts[1].find(Hex(frame->StatusTextGreen)), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find(Hex(frame->StatusTextGreen)), std::string::npos);
    DeleteDC(dc);

    // The second entry shows the volume; an instrument without a volume
    // unit counts single units instead of dividing by zero.
    const STKINFO* second = FindStockInMarket("CU1411", 0);
    const_cast<STKINFO*>(second)->volumeUnit = 0;
    Quote("CU1411").volume = 4321;
    Quote("CU1411").last = 13000;
    Quote("CU1411").prevClose = Quote("CU1411").prevSettle = 12000;
    dc = wintest::CreateRecordingDC(700, 30);
    frame->DrawStatusIndex(1, dc);
    texts = Lines(dc, "TextOut");
    ASSERT_EQ(texts.size(), 4u);
    // 13000 - 12000 is 1000, and with two decimals that is 10.00. The price is above the base and
    // therefore red.
    EXPECT_EQ(TextOf(texts[2]), "+10.00");
    EXPECT_NE(texts[1].find(Hex(frame->StatusTextRed)), std::string::npos);
    EXPECT_EQ(TextOf(texts[3]), "4321");
    // Entry 1 begins at x 228.
    EXPECT_NE(texts[0].find("TextOut 237,"), std::string::npos) << texts[0];
    // Its separator line at x + 227.
    std::vector<std::string> lines = Lines(dc, "LineTo");
    // One separator per entry, at the right edge: entry 1 starts at 228, and 228 + 227 is 455.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("LineTo 455,", 0), 0u) << lines[0];
    DeleteDC(dc);
}

TEST_F(Bars, IndexDoubleClickPicksTheEntryAndOpensOrActivatesATrendView)
{
    Start();
    // The limits tried here fit (x + 8) / 228 rounded down: 219 gives 227 / 228 = 0, 220 gives 1,
    // 447 gives 455 / 228 = 1 and 448 gives 2.
    EXPECT_EQ(TMFrame::IndexEntryAt(0), 0);
    EXPECT_EQ(TMFrame::IndexEntryAt(219), 0);
    EXPECT_EQ(TMFrame::IndexEntryAt(220), 1);
    EXPECT_EQ(TMFrame::IndexEntryAt(447), 1);
    EXPECT_EQ(TMFrame::IndexEntryAt(448), 2);
    TMultiViewMain* page = frame->PageWindow;
    ASSERT_EQ(page->FindView(VIEW_KIND_TREND, true), nullptr);
    frame->OpenIndexEntry(2);
    TMultiViewChild* trend = page->FindView(VIEW_KIND_TREND, true);
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->attr.stock == Stock("CU1412"));
    const int panes = page->subWindows.GetCount();
    // A linked trend view is activated and kept.
    trend->linked = 1;
    frame->OpenIndexEntry(0);
    EXPECT_EQ(page->subWindows.GetCount(), panes);
    EXPECT_EQ(page->FindView(VIEW_KIND_TREND, false), trend);
    EXPECT_EQ(page->current, trend);
}

TEST_F(Bars, TickerScrollsHeadlinesAndDoubleClicksHitTheHead)
{
    Start();
    ConfigureMgr::Instance()->SetInt(4, "News", "WebNews", 0);
    auto headline = [&](const char* text) {
        // The message carries a pointer to 12 header bytes and then the text ending in a zero.
        // SendMessageA returns only after handling, so the local string lives long enough; the
        // ticker's text is read after it is gone and must be a copy.
        std::string record(12, '\0');
        record += text;
        record += '\0';
        SendMessageA(frame->GetHandle(), UM_NEWS_HEADLINE, 0, LPARAM(record.data()));
    };
    headline("铜价上涨");
    ASSERT_NE(frame->NewsTicker, nullptr);
    const int width = frame->Panel1->Width;
    const int w1 = frame->NewsTicker->width;
    ASSERT_GT(w1, 0);
    // One headline: it leaves on the left and enters again from the right.
    for (int i = 0; i < w1 + width - 1; ++i) frame->AdvanceTicker();
    // One step short of the full round. The text has to cover the panel's width and its own before
    // it is gone, so the round is w1 + width steps and the next one brings the offset back to 0.
    EXPECT_EQ(frame->TickerOffset, w1 + width - 1);
    frame->AdvanceTicker();
    EXPECT_EQ(frame->TickerOffset, 0);
    ASSERT_NE(frame->NewsTicker, nullptr);

    // Two: the second follows 30 px behind and takes the head's place.
    headline("铝价下跌");
    for (int i = 0; i < w1 + width; ++i) frame->AdvanceTicker();
    ASSERT_NE(frame->NewsTicker, nullptr);
    EXPECT_STREQ(frame->NewsTicker->text, "铝价下跌");
    EXPECT_EQ(frame->NewsTicker->next, nullptr);
    // When the old head's offset reaches w1 + width, its left edge is at -w1 and the follower's at
    // -w1 + w1 + 30 = 30. As the new head it must stand at the same place, which is the offset
    // width - 30.
    EXPECT_EQ(frame->TickerOffset, width - 30);

    // The head's left edge is at width - offset.
    for (int i = 0; i < 100; ++i) frame->AdvanceTicker();
    // After 100 more steps the offset is width + 70 and the edge lies at -70, left of the panel. A
    // point 14 px before the text still hits the headline and one 16 px before it misses.
    const int head = width - frame->TickerOffset;
    EXPECT_EQ(frame->TickerNodeAt(head - 14), frame->NewsTicker);
    EXPECT_EQ(frame->TickerNodeAt(head - 16), nullptr);
    // What the panel draws: the head at its edge.
    HDC dc = wintest::CreateRecordingDC(width, frame->Panel1->Height);
    RECT r{0, 0, width, frame->Panel1->Height};
    frame->Panel1Draw(frame->Panel1, dc, &r);
    std::vector<std::string> shown = Lines(dc, "TextOut");
    DeleteDC(dc);

    NewsIndexItem item{};
    // The type sits above the lowest bit, so 7 is shifted by one; it comes back as the 7 in "news
    // 7 4242". The title is the ticker's text, which ties the headline to this record.
    item.flags = 7u << 1;
    item.number = 4242;
    std::strcpy(item.title, "铝价下跌");
    NewsIndex.Append(item);
    // Beside a headline the double click runs a command instead and posts no news message. The
    // trace is cleared after it so that the next check sees the headline's own note.
    frame->TickerDblClickAt(head - 16);
    EXPECT_EQ(Trace, std::vector<std::string>{"command 44"});
    Trace.clear();
    frame->TickerDblClickAt(head - 14);
    wintest::RunFor(20);
    EXPECT_NE(frame->PageWindow->FindView(VIEW_KIND_NEWS, true), nullptr);
    EXPECT_EQ(Trace, std::vector<std::string>{"news 7 4242"});
}

TEST_F(Bars, ConnectionLightStepsAndHighlightsByCharacter)
{
    Start();
    frame->AppTitle = "ab";
    TOwnerDrawPanel* light = frame->Panel5;
    light->Tag = 0;
    std::vector<int> tags;
    // With two characters the tag counts 1, 2 and would be 3, so it goes back to 1. The first slow
    // step gives -1 - 1 = -2; the second would reach -3 and wraps to -1. The last, no longer slow,
    // gives 1 - (-1) = 2.
    for (bool slow : {false, false, false, true, true, false}) {
        frame->AdvanceConnectionLight(slow);
        tags.push_back(int(light->Tag));
    }
    // 0 -> 1, grows, wraps at length + 1 keeping the sign, -Tag-1 on a
    // slow turn, 1-Tag back.
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 1, -2, -1, 2}));
    EXPECT_EQ(Readable(light->Hint.c_str()), Readable("已联机，网络正常"));
    frame->AdvanceConnectionLight(true);
    EXPECT_EQ(Readable(light->Hint.c_str()), Readable("已联机，行情堵塞"));

    frame->StatusText = RGB(1, 2, 3);
    frame->StatusTextRed = RGB(250, 0, 0);
    frame->AppTitle = "澄岚智析";
    // The tag counts from 1, so 3 marks the third character, k == 2 in the loop below. Each
    // character must be drawn as its own text of 2 bytes, or half of one could get the other
    // colour.
    light->Tag = 3;
    HDC dc = wintest::CreateRecordingDC(200, 30);
    RECT r{0, 0, light->Width, light->Height};
    frame->Panel5Draw(light, dc, &r);
    std::vector<std::string> texts = Lines(dc, "TextOut");
    ASSERT_EQ(texts.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(TextOf(texts[size_t(k)]).size(), 2u) << "whole characters";
        EXPECT_NE(texts[size_t(k)].find(Hex(k == 2 ? frame->StatusTextRed : frame->StatusText)), std::string::npos)
            << k << " " << texts[size_t(k)];
    }
    DeleteDC(dc);
    // Four characters: the highlight wraps after the fourth.
    light->Tag = 4;
    frame->AdvanceConnectionLight(false);
    EXPECT_EQ(int(light->Tag), 1);

    // An empty title: the antenna right after left + 11 at the top.
    frame->AppTitle = "";
    light->Tag = 0;
    dc = wintest::CreateRecordingDC(200, 30);
    frame->Panel5Draw(light, dc, &r);
    std::vector<std::string> lines = Lines(dc, "LineTo");
    ASSERT_EQ(lines.size(), 9u + 6u);
    EXPECT_EQ(lines[0].rfind("LineTo 21,1 31,1", 0), 0u) << lines[0];
    DeleteDC(dc);

    // The clock: local hh:mm.
    SYSTEMTIME before{};
    // The time is read before and after drawing. When the minute has changed in between, the panel
    // may rightly show either value, and the comparison is left out.
    GetLocalTime(&before);
    dc = wintest::CreateRecordingDC(40, 30);
    RECT c{0, 0, frame->Panel6->Width, frame->Panel6->Height};
    frame->Panel6Draw(frame->Panel6, dc, &c);
    texts = Lines(dc, "TextOut");
    ASSERT_EQ(texts.size(), 1u);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:%02d", int(before.wHour), int(before.wMinute));
    SYSTEMTIME after{};
    GetLocalTime(&after);
    if (after.wMinute == before.wMinute) {
        EXPECT_EQ(TextOf(texts[0]), expected);
    }
    DeleteDC(dc);
}

TEST_F(Bars, GbkTitleHighlightIsOneWholeCharacterOnScreen)
{
    Start();
    frame->StatusText = RGB(0, 0, 0);
    frame->StatusTextRed = RGB(255, 0, 0);
    frame->AppTitle = "澄岚";
    frame->Panel5->Width = 120;
    frame->Panel5->Tag = 2;
    frame->Panel5->Invalidate();
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(frame->Panel5->GetHandle(), &image));
    // Red pixels only in the second character's columns.
    HDC probe = wintest::CreateRecordingDC(10, 10);
    HFONT font = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(probe, font);
    SIZE first{0, 0};
    GetTextExtentPoint32A(probe, "澄", 2, &first);
    SelectObject(probe, old);
    DeleteObject(font);
    DeleteDC(probe);
    // Starts as an empty range: if no red pixel is found, redRight stays -1 and the ASSERT below
    // stops the test before the edges are compared.
    int redLeft = image.width, redRight = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.Colour(x, y);
            if (GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80) {
                redLeft = std::min(redLeft, x);
                redRight = std::max(redRight, x);
            }
        }
    ASSERT_GE(redRight, 0) << "the highlighted character is drawn";
    // The title starts at x 11. Its second character covers 11 + cx up to 11 + 2 * cx, and one
    // more pixel is allowed on the right.
    EXPECT_GE(redLeft, 11 + first.cx);
    EXPECT_LT(redRight, 11 + 2 * first.cx + 1);
}

// ---- Quote strip ----

TEST(QuoteStripPrice, SplitsTheLastDigits)
{
    // The tail is the last two digits together with a decimal point between them: 12.34 gives 12.
    // and 34, while 1234.5 gives 123 and 4.5. A text with no more than two digits goes wholly to
    // the tail.
    struct Case {
        const char* text;
        int decimals;
        const char* head;
        const char* tail;
    } cases[] = {{"3456", 0, "34", "56"}, {"12.34", 2, "12.", "34"}, {"1234.5", 1, "123", "4.5"},
                 {"5.6", 1, "", "5.6"},   {"0", 0, "", "0"},        {"12", 0, "", "12"}};
    for (const Case& c : cases) {
        std::string head, tail;
        SplitStripPrice(c.text, c.decimals, head, tail);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
}

TEST_F(Bars, StripLaysOutCardsAndRedrawsOnlyShownOnes)
{
    Start();
    std::vector<STKPTR> members;
    // Seven cards on purpose: in three columns they need three rows, and with two rows the last
    // one, index 6, is left without a place.
    for (int i = 0; i < 7; ++i) members.push_back(Stock(("CU14" + std::to_string(10 + i)).c_str()));
    const int id = AddUserMarketBlock("报价", members.data(), int(members.size()));
    ASSERT_GE(id, 0);
    frame->QuoteRowBlock = FindBlockById(int16_t(id));
    frame->QuoteRowBlockId = id;
    ASSERT_NE(frame->QuoteRowBlock, nullptr);
    frame->Q1Click(nullptr);
    ASSERT_TRUE(frame->DrawGrid1->Visible);
    frame->MeasureQuoteStripCell();
    const int cw = frame->DrawGrid1->DefaultColWidth, rh = frame->DrawGrid1->DefaultRowHeight;
    EXPECT_GE(cw, rh) << "cards are never narrower than high";
    frame->DrawGrid1->ColCount = 3;
    frame->LayoutQuoteStrip(true);
    EXPECT_EQ(int(frame->DrawGrid1->Width), 3 * cw);
    const int height = frame->DrawGrid1->Height;
    ASSERT_GE(height, 3 * rh) << "the window is tall enough for three rows";
    EXPECT_EQ(int(frame->DrawGrid1->RowCount), 3);

    // Two rows fit: the seventh card is not shown and its quotes draw nothing.
    frame->DrawGrid1->Align = alNone;
    // Two and a half rows high: only whole rows count, so two are laid out and cards 0 to 5 are
    // shown.
    frame->DrawGrid1->Height = 2 * rh + rh / 2;
    frame->LayoutQuoteStrip(true);
    EXPECT_EQ(int(frame->DrawGrid1->RowCount), 2);
    // Quotes between two paint cycles draw each shown card once.
    wintest::RunFor(10);
    auto painted = [](void* f) { return !static_cast<TMFrame*>(f)->QuoteStripCycle->Pending(); };
    int drawn = frame->QuoteCardsDrawn;
    frame->UpdateQuoteStrip(members[6]);
    EXPECT_FALSE(frame->QuoteStripCycle->Pending());
    // Six quotes for two cards. They are gathered until the cycle paints, so the counter rises by
    // 2 and not by 6; the seventh card started no cycle at all.
    for (int i = 0; i < 3; ++i) {
        frame->UpdateQuoteStrip(members[5]);
        frame->UpdateQuoteStrip(members[0]);
    }
    EXPECT_EQ(frame->QuoteCardsDrawn, drawn) << "not before the cycle";
    ASSERT_TRUE(wintest::RunUntil(painted, frame, 5000));
    EXPECT_EQ(frame->QuoteCardsDrawn, drawn + 2);

    // The splitter never gives more than three columns.
    frame->DrawGrid1->Width = 4 * cw + 5;
    frame->Splitter1Moved(nullptr);
    // 4 * cw + 5 would hold four columns and is cut to three; cw / 2 would hold none and is raised
    // to one, with the width set to a whole card.
    EXPECT_EQ(int(frame->DrawGrid1->ColCount), 3);
    frame->DrawGrid1->Width = cw / 2;
    frame->Splitter1Moved(nullptr);
    EXPECT_EQ(int(frame->DrawGrid1->ColCount), 1);
    EXPECT_EQ(int(frame->DrawGrid1->Width), cw);

    // "3列(&3)" on a main window narrower than three columns + 30.
    frame->Width = 3 * cw + 30;
    // The limit is not enough by itself: at exactly 3 * cw + 30 the choice is refused and the one
    // column from before stays.
    frame->N110Click(frame->ColumnItems[2]);
    EXPECT_EQ(int(frame->DrawGrid1->ColCount), 1);
    frame->Width = 3 * cw + 31;
    frame->N110Click(frame->ColumnItems[1]);
    EXPECT_EQ(int(frame->DrawGrid1->ColCount), 2);
    frame->PopupMenu3Popup(nullptr);
    EXPECT_TRUE(frame->ColumnItems[1]->Checked);
}

TEST_F(Bars, StripCardTextsAndDoubleClickHandsTheBlockOn)
{
    Start();
    std::vector<STKPTR> members = {Stock("CU1413"), Stock("CU1414"), Stock("CU1415")};
    const int id = AddUserMarketBlock("报价", members.data(), 3);
    frame->QuoteRowBlock = FindBlockById(int16_t(id));
    frame->QuoteRowBlockId = id;
    STKREAL& q = Quote("CU1414");
    q.last = 345678;  // 3456.78 with divisor 100
    q.prevSettle = 300000;
    q.low = 300000;
    q.high = 350000;
    HDC dc = wintest::CreateRecordingDC(300, 200);
    frame->DrawQuoteCard(dc, 1, 1, 0, RECT{0, 0, 150, 120});
    std::vector<std::string> texts = Lines(dc, "DrawText");
    DeleteDC(dc);
    std::vector<std::string> words;
    for (const std::string& t : texts) words.push_back(TextOf(t));
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], "铜4");
    // The price is split as SplitStripPrice does it, at the point for two decimals: 3456. and 78,
    // drawn as two texts. It is above the settlement of 3000.00, hence the rise colour.
    EXPECT_EQ(words[2], "3456.");
    EXPECT_EQ(words[3], "78");
    EXPECT_NE(texts[3].find(Hex(COLORREF(ThemeColors[COLOR_PRICE_UP]))), std::string::npos) << texts[3];
    EXPECT_EQ(words[4], "L:3000.00");
    EXPECT_EQ(words[5], "H:3500.00");

    frame->Q1Click(nullptr);
    frame->MenuItem94->Checked = true;
    frame->DrawGrid1->ColCount = 3;
    frame->LayoutQuoteStrip(true);
    // Column 2 of row 0 is card 2, CU1415. The new view gets that instrument and also the whole
    // block as a list, with 2 as the place in it.
    frame->DrawGrid1->Col = 2;
    frame->DrawGrid1->Row = 0;
    frame->DrawGrid1DblClick(nullptr);
    wintest::RunFor(20);

    TMultiViewChild* trend = frame->PageWindow->FindView(VIEW_KIND_TREND, true);
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->attr.stock == members[2]);
    EXPECT_EQ(int(trend->attr.blockId), id);
    EXPECT_EQ(trend->attr.stockListIndex, 2);
    STOCKLIST* list = StockListGet(trend->attr.stockList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list->items[i] == members[size_t(i)]) << i;
    // The noting view holds its reference without a list holder.
    StockListRelease(trend->attr.stockList);
}

TEST_F(Bars, StripPaintsWholeCardsSideBySide)
{
    Start();
    frame->Q1Click(nullptr);
    ASSERT_TRUE(frame->DrawGrid1->Visible);
    std::vector<STKPTR> members = {Stock("CU1410"), Stock("CU1411")};
    const int id = AddUserMarketBlock("满", members.data(), 2);
    frame->QuoteRowBlock = FindBlockById(int16_t(id));
    frame->QuoteRowBlockId = id;
    frame->DrawGrid1->ColCount = 2;
    frame->LayoutQuoteStrip(true);
    ThemeColors[55] = int32_t(RGB(10, 40, 90));  // COLOR56: the name band
    ThemeColors[16] = int32_t(RGB(5, 5, 5));     // COLOR17: the strip's background
    const int before = frame->QuoteCardsDrawn;
    frame->DrawGrid1->Invalidate();
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(frame->DrawGrid1->GetHandle(), &image));
    EXPECT_EQ(frame->QuoteCardsDrawn - before, 2) << "both cards, whole";
    const int cw = frame->DrawGrid1->DefaultColWidth;
    ASSERT_EQ(image.width, 2 * cw);
    EXPECT_EQ(image.Colour(3, 3), RGB(10, 40, 90));
    EXPECT_EQ(image.Colour(cw + 3, 3), RGB(10, 40, 90));
}

// ---- Page bar and page menus ----

class PageBarTest : public Bars {
protected:
    // Page files: the delivered first page under other names.
    void WritePage(const std::string& path, const std::string& name)
    {
        // The name field starts at byte 8. It is cleared over its whole length first, so nothing
        // of the old name is left after a shorter one; the new name must not be longer than
        // PAGE_NAME_SIZE.
        std::string bytes = testing_support::ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/vmpage0.ppg");
        std::memset(&bytes[8], 0, PAGE_NAME_SIZE);
        std::memcpy(&bytes[8], name.data(), name.size());
        WriteBytes(path, bytes);
    }
    void WriteSystemPages(int count)
    {
        for (int i = 0; i < count; ++i) WritePage(tree.Path("cfg/vmpage" + std::to_string(i) + ".ppg"), "系统" + std::to_string(i));
    }
    int VisibleTabs() const
    {
        int n = 0;
        for (TToolButton* b : frame->PageButtons) n += b->Visible ? 1 : 0;
        return n;
    }
    std::vector<std::string> Captions(TMenuItem* menu) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->Count; ++i) out.push_back(menu->Items[i]->Caption.c_str());
        return out;
    }
};

TEST_F(PageBarTest, FifteenSystemPagesGiveThirteenTabsAndTheRestInBothMenus)
{
    WriteSystemPages(15);
    WritePage(tree.Path("user/vmpage0.ppg"), "我的一");
    Start();
    frame->BuildPageMenu(-1);
    // 13 of the 15 system pages have a tab; 系统13 and 系统14 are left and stand before the user page
    // in the menus. The popup menu has three fixed items ahead of them, which must survive the
    // rebuilding.
    EXPECT_EQ(VisibleTabs(), 13);
    EXPECT_EQ(std::string(frame->PageButtons[12]->Caption.c_str()), "系统12");
    EXPECT_EQ(Captions(frame->ImportPageMenu), (std::vector<std::string>{"系统13", "系统14", "我的一"}));
    EXPECT_EQ(Captions(frame->PopupMenu2->Items),
              (std::vector<std::string>{"新建页面(&N)", "另存页面(&E)", "-", "系统13", "系统14", "我的一"}));
    // "Default" in the last-page file selects no tab.
    ASSERT_TRUE(WriteLastPage("Default"));
    frame->BuildPageMenu(-1);
    for (TToolButton* b : frame->PageButtons) EXPECT_FALSE(b->Down);
    EXPECT_TRUE(frame->PageOther->Down);
    EXPECT_EQ(int(frame->PageOther->Tag), 1);

    // A tab opens its page and is set down; the last-page file follows.
    frame->OpenPageClick(frame->PageButtons[3]);
    EXPECT_EQ(frame->PageWindow->pagePath, SystemPagePath(3));
    EXPECT_TRUE(frame->PageButtons[3]->Down);
    EXPECT_FALSE(frame->PageOther->Down);
    EXPECT_EQ(ReadLastPage(), SystemPagePath(3));
    frame->BuildPageMenu(-1);
    EXPECT_TRUE(frame->PageButtons[3]->Down);

    // A user page from the menu: checked, named on "我的页面".
    frame->OpenPageClick(frame->ImportPageMenu->Items[2]);
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(0));
    EXPECT_TRUE(frame->ImportPageMenu->Items[2]->Checked);
    EXPECT_EQ(std::string(frame->PageOther->Caption.c_str()), "我的一");
    EXPECT_TRUE(frame->PageOther->Down);

    // Back on a system tab "我的页面" keeps the user page's name; a click
    // on its body (not its arrow) reopens that page.
    frame->OpenPageClick(frame->PageButtons[0]);
    ASSERT_FALSE(frame->PageOther->Down);
    EXPECT_EQ(std::string(frame->PageOther->Caption.c_str()), "我的一");
    TToolButton* other = frame->PageOther;
    // SysPageClick is called directly, so the mouse is moved first: the pointer's place on the
    // button, 3 px inside its corner, tells the body from the arrow.
    wintest::MouseMove(frame->PageBar->GetHandle(), other->Left + 3, other->Top + 3);
    frame->SysPageClick(other);
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(0));
    EXPECT_TRUE(other->Down);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageBarTest, CyclingWrapsBothWays)
{
    WriteSystemPages(3);
    Start();
    LoadPageList();
    frame->BuildPageMenu(-1);
    ASSERT_EQ(PageCount, 3);
    frame->PageWindow->OpenPage(SystemPagePath(0).c_str(), 1);
    frame->CyclePage(true);
    EXPECT_EQ(frame->PageWindow->pagePath, SystemPagePath(2));
    frame->CyclePage(false);
    EXPECT_EQ(frame->PageWindow->pagePath, SystemPagePath(0));
    // From a page not in the list, forwards: the first.
    frame->PageWindow->OpenPage(nullptr, 2);
    frame->CyclePage(false);
    EXPECT_EQ(frame->PageWindow->pagePath, SystemPagePath(0));
}

TEST_F(PageBarTest, UnreadablePageIsReportedAndTheMenusAreRebuilt)
{
    WriteSystemPages(2);
    WritePage(tree.Path("user/vmpage0.ppg"), "甲页");
    WritePage(tree.Path("user/vmpage1.ppg"), "乙页");
    Start();
    frame->BuildPageMenu(-1);
    ASSERT_EQ(Captions(frame->ImportPageMenu), (std::vector<std::string>{"甲页", "乙页"}));
    // Deleted behind the frame's back, after the menu was built, so the menu still offers a page
    // that can no longer be read.
    fs::remove(tree.Path("user/vmpage0.ppg"));
    const std::string before = frame->PageWindow->pagePath;
    frame->OpenPageClick(frame->ImportPageMenu->Items[0]);
    EXPECT_EQ(boxes, std::vector<std::string>{"提示|指定的页面不存在。  "});
    EXPECT_EQ(frame->PageWindow->pagePath, before);
    EXPECT_EQ(Captions(frame->ImportPageMenu), std::vector<std::string>{"乙页"});
    EXPECT_EQ(Captions(frame->PopupMenu2->Items), (std::vector<std::string>{"新建页面(&N)", "另存页面(&E)", "-", "乙页"}));
}

TEST_F(PageBarTest, AutoSaveSavesTheOldPageWhenSwitching)
{
    WriteSystemPages(1);
    WritePage(tree.Path("user/vmpage0.ppg"), "甲页");
    WritePage(tree.Path("user/vmpage1.ppg"), "乙页");
    Start();
    frame->BuildPageMenu(-1);
    frame->OpenPageClick(frame->ImportPageMenu->Items[0]);
    ASSERT_EQ(frame->PageWindow->pagePath, UserPagePath(0));
    const std::string saved = testing_support::ReadBytes(tree.Path("user/vmpage0.ppg"));
    TMultiViewMain* page = frame->PageWindow;
    // The split alters the page, so a saved file must differ from the bytes kept above. Without
    // it, an unsaved and a saved page could look alike.
    page->Split(page->subWindows.GetItems()[0], 1);
    // The click turns the mark over, so it is cleared first to end up set, whatever the setting
    // was before.
    frame->N17->Checked = false;
    frame->N17Click(nullptr);
    ASSERT_TRUE(frame->N17->Checked);
    // Opening another page is what makes the old one be written. N17 must be set before this, and
    // the old page's own path is used.
    frame->OpenPageClick(frame->ImportPageMenu->Items[1]);
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(1));
    EXPECT_NE(testing_support::ReadBytes(tree.Path("user/vmpage0.ppg")), saved) << "saved in place";
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "AutoSavePage", 0), 1);
}

TEST_F(PageBarTest, SavingASystemPageKeepsItUnderANameTheNextStartOpens)
{
    WriteSystemPages(1);
    const std::string system = testing_support::ReadBytes(tree.Path("cfg/vmpage0.ppg"));
    Start();
    frame->BuildPageMenu(-1);
    frame->OpenPageClick(frame->PageButtons[0]);
    ASSERT_EQ(frame->PageWindow->pagePath, SystemPagePath(0));
    TMultiViewMain* page = frame->PageWindow;
    // A pane split off and given a view of its own.
    auto addPane = [&](int split) {
        // Split leaves a pane of kind VIEW_KIND_EMPTY, which is found by that kind and given a
        // chart kind. The search stops there because ChangeView replaces a view in the list being
        // walked.
        page->Split(page->subWindows.GetItems()[0], split);
        for (int32_t i = 0; i < page->subWindows.GetCount(); ++i)
            if (TMultiViewChild* w = page->subWindows.GetItems()[i]; w->attr.viewKind == VIEW_KIND_EMPTY) {
                VIEW_ATTR_15 a;
                a.viewKind = VIEW_KIND_KLINE;
                page->ChangeView(w->pageNode, &a, false, 0, false);
                break;
            }
        wintest::RunFor(10);
    };
    addPane(1);
    const int32_t panes = page->subWindows.GetCount();
    // The user, while the name dialog is modal: types the name, "确定".
    std::string name;
    int asked = 0;
    TTimer user(nullptr);
    user.Interval = 20;
    user.OnTimer = [&](TObject*) {
        // The name dialog runs its own loop inside the menu handler, so a timer has to play the
        // user. A dialog that already has a ModalResult is passed over; otherwise a tick before it
        // closes would answer it twice and asked would be too high.
        for (TCustomForm* f : Application->Forms()) {
            auto* dialog = dynamic_cast<TPageMngr*>(f);
            if (!dialog || !dialog->Visible || dialog->ModalResult != mrNone) continue;
            ++asked;
            dialog->Edit1->Text = name.c_str();
            dialog->Button1Click(dialog->Button1);
        }
    };
    user.Enabled = true;

    // "保存页面" on the system page asks for a name and writes a user page;
    // the delivered file stays as it was.
    name = "我的行情";
    frame->N12Click(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(0));
    EXPECT_EQ(ReadLastPage(), UserPagePath(0));
    PageImage saved;
    ASSERT_EQ(LoadPageFile(UserPagePath(0).c_str(), saved), PageLoad::Read);
    EXPECT_EQ(std::string(saved.name), "我的行情");
    EXPECT_EQ(testing_support::ReadBytes(tree.Path("cfg/vmpage0.ppg")), system);
    EXPECT_EQ(std::string(frame->PageOther->Caption.c_str()), "我的行情");
    EXPECT_TRUE(boxes.empty());

    // On the user page it writes in place without a question.
    addPane(2);
    frame->N12Click(nullptr);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(LoadPageFile(UserPagePath(0).c_str(), saved), PageLoad::Read);
    // A std::function because the lambda calls itself, which needs a name it can capture. Leaves
    // are the panes: a null node counts 0, a leaf 1, and an inner node the sum of both sides.
    std::function<int(const PageFileNode*)> leaves = [&](const PageFileNode* n) {
        return !n ? 0 : n->leaf ? 1 : leaves(n->first.get()) + leaves(n->second.get());
    };
    EXPECT_EQ(leaves(saved.top.get()), panes + 1);

    // "另存页面" writes a copy under another name, which becomes the page.
    name = "副本";
    frame->N19Click(nullptr);
    user.Enabled = false;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(1));
    PageImage copy;
    ASSERT_EQ(LoadPageFile(UserPagePath(1).c_str(), copy), PageLoad::Read);
    EXPECT_EQ(std::string(copy.name), "副本");
    EXPECT_EQ(Captions(frame->ImportPageMenu), (std::vector<std::string>{"我的行情", "副本"}));

    // The next start opens the page last saved, with every pane.
    delete frame;
    // Set to null, so TearDown has nothing to delete twice should Start fail early; the files in
    // the tree stay and the new frame reads them.
    frame = nullptr;
    wintest::RunFor(5);
    Start();
    EXPECT_EQ(frame->PageWindow->pagePath, UserPagePath(1));
    EXPECT_EQ(frame->PageWindow->subWindows.GetCount(), panes + 1);
}

TEST_F(PageBarTest, APageDeletedInThePageManagerLeavesTheMenus)
{
    WriteSystemPages(1);
    WritePage(tree.Path("user/vmpage0.ppg"), "甲页");
    WritePage(tree.Path("user/vmpage1.ppg"), "乙页");
    Start();
    frame->BuildPageMenu(-1);
    ASSERT_EQ(Captions(frame->ImportPageMenu), (std::vector<std::string>{"甲页", "乙页"}));
    // Looked up before the dialog opens, as the callback needs the page's row in the list. The
    // list box is taken to follow the order of the page list.
    const int32_t entry = FindPageEntry(UserPagePath(0).c_str());
    ASSERT_GE(entry, 0);
    // Deleting asks first; the answerer from SetUp reads this value and says yes.
    answer = IDYES;
    // The user, while the dialog is modal: picks the page, "删除", "关闭".
    bool seen = false;
    TTimer user(nullptr);
    user.Interval = 20;
    user.OnTimer = [&](TObject*) {
        for (TCustomForm* f : Application->Forms()) {
            auto* dialog = dynamic_cast<TPageMngr*>(f);
            if (!dialog || !dialog->Visible) continue;
            // Off before anything else, so the steps run once even if one of them lets messages
            // through.
            user.Enabled = false;
            seen = true;
            // The same form serves for naming a page, where Button1 confirms the name; the caption
            // shows that it opened as the manager.
            EXPECT_EQ(std::string(dialog->Button1->Caption.c_str()), "删除");
            dialog->ListBox1->ItemIndex = entry;
            dialog->Button1Click(dialog->Button1);
            dialog->ModalResult = mrCancel;
        }
    };
    user.Enabled = true;
    frame->N53Click(nullptr);
    user.Enabled = false;
    ASSERT_TRUE(seen);
    EXPECT_FALSE(fs::exists(tree.Path("user/vmpage0.ppg")));
    EXPECT_EQ(Captions(frame->ImportPageMenu), std::vector<std::string>{"乙页"});
    EXPECT_EQ(Captions(frame->PopupMenu2->Items), (std::vector<std::string>{"新建页面(&N)", "另存页面(&E)", "-", "乙页"}));
    // The index file was written: the list read again agrees.
    LoadPageList();
    EXPECT_EQ(FindPageEntry(UserPagePath(0).c_str()), -1);
}

TEST(PageTabText, VerticalCaptionStopsAfterItsLastWholeLine)
{
    HDC dc = wintest::CreateRecordingDC(40, 200);
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, "沪", 2, &s);
    // Room for three lines of one character each.
    const RECT r{0, 0, s.cx, 3 * s.cy + s.cy / 2};
    const std::string text = "一二三四五";
    DrawVerticalText(dc, text.c_str(), int(text.size()), r);
    std::vector<std::string> drawn = Lines(dc, "TextOut");
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(TextOf(drawn[2]), "三");
    EXPECT_EQ(drawn[1].rfind("TextOut 0," + std::to_string(s.cy) + " ", 0), 0u) << drawn[1];
    DeleteDC(dc);
}

TEST_F(PageBarTest, TabGradientAndArrowPixels)
{
    WriteSystemPages(2);
    Start();
    frame->BuildPageMenu(-1);
    // On screen: the bar's gradient below the stacked tabs of the skin's
    // vertical bar.
    frame->PageBarTop = RGB(10, 20, 30);
    frame->PageBarBottom = RGB(110, 120, 130);
    frame->PageBar->Invalidate();
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(frame->PageBar->GetHandle(), &image));
    const int below = frame->PageOther->Top + frame->PageOther->Height + 2;
    ASSERT_LT(below, image.height - 1);
    EXPECT_EQ(image.Colour(1, image.height - 1), RGB(110, 120, 130));
    // The divisor is height - 1, so t is 0 in the first row and exactly 1 in the last. Each colour
    // part is then cut to a whole number, not rounded, and the expected value does the same.
    const double t = double(below) / double(image.height - 1);
    EXPECT_EQ(image.Colour(1, below), RGB(int(10 + 100 * t), int(20 + 100 * t), int(30 + 100 * t)));

    // A horizontal "我的页面" tab, hot: its own gradient and the arrow.
    frame->PageBar->ButtonWidth = 80;
    frame->PageBar->ButtonHeight = 26;
    frame->PageBarSelectedTop = RGB(200, 100, 0);
    frame->PageBarSelectedBottom = RGB(100, 200, 50);
    frame->PageBarHotText = RGB(0, 0, 255);
    TToolButton* other = frame->PageOther;
    ASSERT_LT(other->Height, other->Width);
    const int L = other->Left, T = other->Top, R = L + other->Width, B = T + other->Height;
    // Large enough to hold the tab at its real place in the bar, because DrawPageTab draws in the
    // bar's coordinates and not from 0, 0.
    HDC dc = wintest::CreateRecordingDC(std::max(400, R + 10), B + 10);
    frame->DrawPageTab(dc, other, true);
    EXPECT_EQ(GetPixel(dc, L + 1, T), RGB(200, 100, 0));
    EXPECT_EQ(GetPixel(dc, L + 1, B - 1), RGB(100, 200, 50));
    const int rows = B - T, y = T + rows / 2;
    const double u = double(y - T) / double(rows - 1);
    EXPECT_EQ(GetPixel(dc, L + 1, y), RGB(int(200 - 100 * u), int(100 + 100 * u), int(0 + 50 * u)));
    // The arrow is four rows of 7, 5, 3 and 1 pixels around x = R - 10, from m - 2 down to m + 1.
    // R - 13 to R - 7 is the top row, and R - 14 just outside it must keep another colour.
    const int m = (T + B) / 2 + 1;
    for (int x = R - 13; x <= R - 7; ++x) EXPECT_EQ(GetPixel(dc, x, m - 2), RGB(0, 0, 255)) << x;
    for (int x = R - 12; x <= R - 8; ++x) EXPECT_EQ(GetPixel(dc, x, m - 1), RGB(0, 0, 255)) << x;
    for (int x = R - 11; x <= R - 9; ++x) EXPECT_EQ(GetPixel(dc, x, m), RGB(0, 0, 255)) << x;
    EXPECT_EQ(GetPixel(dc, R - 10, m + 1), RGB(0, 0, 255));
    EXPECT_NE(GetPixel(dc, R - 14, m - 2), RGB(0, 0, 255));
    DeleteDC(dc);
}

}  // namespace
