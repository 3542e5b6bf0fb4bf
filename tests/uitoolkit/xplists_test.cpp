// The flat list view: handled scrolling, the double click after the list's
// own handling, its extended styles, and the flat header painters.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "platform/windows/listview.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 300;
        ClientHeight = 240;
        BorderStyle = bsNone;
    }
};

// A report list with a left-aligned, a right-aligned and a centred column. The third caption is
// far wider than its 50 pixels, which forces the header to shorten it, and the hundred rows don't
// fit into 200 pixels, so there is something to scroll.
class XPLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        list = new TXPListView(form);
        list->Parent = form;
        list->SetBounds(10, 10, 280, 200);
        list->ViewStyle = vsReport;
        const struct {
            const char* caption;
            int width;
            TAlignment alignment;
        } columns[] = {{"代码", 60, taLeftJustify}, {"最新价", 70, taRightJustify}, {"很长很长的列标题文字", 50, taCenter}};
        for (auto c : columns) {
            TListColumn* col = list->Columns->Add();
            col->Caption = c.caption;
            col->Width = c.width;
            col->Alignment = c.alignment;
        }
        for (int i = 0; i < 100; ++i) list->Items->Add()->Caption = ("IF" + std::to_string(2400 + i)).c_str();
    }
    void TearDown() override { delete form; }
    THostForm* form = nullptr;
    TXPListView* list = nullptr;
};

TEST_F(XPLists, HandledScrollDoesNotScroll)
{
    form->Show();
    std::vector<UINT> codes;
    // The handler reads this through a reference, so changing it later switches between handled
    // and unhandled without a new handler.
    bool handle = true;
    // The flag arrives as false, and the list scrolls unless the handler sets it. The bar is null
    // because Perform below passes 0 as lParam.
    list->OnVScroll = [&](UINT code, UINT, HWND bar, bool* handled) {
        EXPECT_EQ(bar, nullptr);
        EXPECT_FALSE(*handled);
        codes.push_back(code);
        *handled = handle;
    };
    // The top row stands for the scroll position: the same item means no scroll, another one means
    // the page moved.
    TListItem* top = list->TopItem;
    ASSERT_NE(top, nullptr);
    list->Perform(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_EQ(list->TopItem, top);
    handle = false;
    list->Perform(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_NE(list->TopItem, top);
    // The event comes for both messages, whether or not the scroll is then carried out.
    EXPECT_EQ(codes, (std::vector<UINT>{SB_PAGEDOWN, SB_PAGEDOWN}));
}

TEST_F(XPLists, DoubleClickAfterTheListsOwnHandling)
{
    form->Show();
    TListItem* third = list->Items->Item(2);
    TRect r = third->DisplayRect(drBounds);
    std::vector<std::pair<int, int>> clicks;
    TListItem* selectedThen = nullptr;
    // The selection is read inside the handler; finding the third row there shows that the list
    // had already dealt with the click when the event was raised.
    list->OnLButtonDblClk = [&](int x, int y) {
        clicks.emplace_back(x, y);
        selectedThen = list->Selected;
    };
    // The point lies in the third row, and the handler must get these same client coordinates.
    wintest::DoubleClick(list->Handle, r.left + 10, r.top + 2);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(int(r.left + 10), int(r.top + 2)));
    EXPECT_EQ(selectedThen, third);
}

TEST_F(XPLists, HeaderPaintersRightAlignSixPixelsInWithAnEllipsis)
{
    form->Show();
    HWND header = reinterpret_cast<HWND>(SendMessageA(list->Handle, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    RECT hr;
    GetClientRect(header, &hr);
    // The two painters are static and take any DC, so they run here on a recording one of the
    // header's size, the erase before the paint. The DC gives both the list of calls and the
    // pixels, and both are fetched before it is deleted.
    HDC dc = wintest::CreateRecordingDC(hr.right, hr.bottom);
    TXPListView::OnHeaderEraseBkgnd(header, dc);
    TXPListView::OnHeaderPaint(header, dc);
    std::vector<std::string> drawn = wintest::RecordedDrawing(dc);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabDC(dc, &img));
    DeleteDC(dc);

    RECT c1{}, c2{};
    SendMessageA(header, HDM_GETITEMRECT, 1, LPARAM(&c1));
    SendMessageA(header, HDM_GETITEMRECT, 2, LPARAM(&c2));
    auto find = [&](const std::string& what) {
        return std::find_if(drawn.begin(), drawn.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    // The recorded call shows the format as a decimal number, so these flags, with the alignment
    // added, must match exactly; one flag more or less makes the search fail.
    UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    // The text rectangle is the column's, 6 pixels narrower on each side and unchanged in height.
    // With widths of 60 and 70, column 1 runs from 60 to 130 and its text from 66 to 124.
    std::string right = "DrawText " + std::to_string(c1.left + 6) + "," + std::to_string(c1.top) + "," +
                        std::to_string(c1.right - 6) + "," + std::to_string(c1.bottom) +
                        " format=" + std::to_string(base | DT_RIGHT);
    EXPECT_NE(find(right), drawn.end()) << right;
    std::string centre = "DrawText " + std::to_string(c2.left + 6) + "," + std::to_string(c2.top) + "," +
                         std::to_string(c2.right - 6) + "," + std::to_string(c2.bottom) +
                         " format=" + std::to_string(base | DT_CENTER);
    EXPECT_NE(find(centre), drawn.end()) << centre;

    // Pixels: white under the text, the frame colour on the bottom line and
    // the separators; the right-aligned text ends within 6 pixels of its
    // column's edge; the long caption is cut to fit its narrowed column.
    auto dark = [&](int x, int y) { return img.Colour(x, y) != RGB(255, 255, 255) && img.Colour(x, y) != xp::kFrame; };
    EXPECT_EQ(img.Colour(c1.left + 3, 2), RGB(255, 255, 255));
    EXPECT_EQ(img.Colour(5, hr.bottom - 1), xp::kFrame);
    EXPECT_EQ(img.Colour(c1.right, c1.top + 3), xp::kFrame);
    // The scan goes from left to right, so this ends as the rightmost column with ink. It stays -1
    // if no text was drawn, and the first check then fails. The bottom row is left out, as it
    // holds the frame line.
    int lastInk = -1;
    for (int x = c1.left; x < c1.right; ++x)
        for (int y = c1.top; y < c1.bottom - 1; ++y)
            if (dark(x, y)) lastInk = x;
    // For a column ending at 130 the last ink must lie from 120 to 123: inside the 6 pixel margin,
    // yet close enough to it to prove right alignment.
    EXPECT_GE(lastInk, c1.right - 10);
    EXPECT_LT(lastInk, c1.right - 6);
    // The caption is too long for the column, so text that wasn't clipped or shortened would run
    // into these margins.
    for (int y = c2.top; y < c2.bottom - 1; ++y) {
        for (int x = c2.left; x < c2.left + 6; ++x) EXPECT_FALSE(dark(x, y)) << x << "," << y;
        for (int x = c2.right - 6; x < c2.right; ++x) EXPECT_FALSE(dark(x, y)) << x << "," << y;
    }
}

TEST_F(XPLists, StaticEdgeFramesAndTheExtendedStylesAtTheFirstFramePainting)
{
    auto* tree = new TXPTreeView(form);
    tree->Parent = form;
    tree->SetBounds(150, 10, 100, 100);
    auto* checks = new TXPCheckListBox(form);
    checks->Parent = form;
    checks->SetBounds(150, 120, 100, 100);
    form->Show();
    // The casts give the three different classes one common type, which the braced list needs.
    for (TControl* c : {static_cast<TControl*>(tree), static_cast<TControl*>(checks), static_cast<TControl*>(list)}) {
        LONG_PTR ex = GetWindowLongPtrA(c->Handle, GWL_EXSTYLE);
        EXPECT_TRUE(ex & WS_EX_STATICEDGE);
        EXPECT_FALSE(ex & WS_EX_CLIENTEDGE);
        c->Perform(WM_NCPAINT, 1, 0);
        HDC dc = GetWindowDC(c->Handle);
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabDC(dc, &img));
        ReleaseDC(c->Handle, dc);
        EXPECT_EQ(img.Colour(0, 0), xp::kFrame);
        EXPECT_EQ(img.Colour(img.width - 1, img.height / 2), xp::kFrame);
    }
    // Read after the loop, when the list has had its WM_NCPAINT, since the styles are tied to the
    // first painting of the frame.
    DWORD ext = DWORD(SendMessageA(list->Handle, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_TRUE(ext & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(ext & LVS_EX_HEADERDRAGDROP);
    EXPECT_FALSE(ext & LVS_EX_FLATSB);
    EXPECT_TRUE(list->extendedStylesSet);
}

}  // namespace
