// The flat frames and the combo box's button as the screen shows them: the
// pictures are grabbed from the real windows after the system's own
// painting, and the contents of the framed lists and edits lie inside the
// frame with their coordinates in the client area.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "platform/windows/listview.h"
#include "platform/windows/richedit.h"
#include "platform/windows/treeview.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Rgb(COLORREF c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 420;
        ClientHeight = 300;
        BorderStyle = bsNone;
        Color = clBtnFace;
    }
};

class XPFrames : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<THostForm>(Application); }
    void TearDown() override { delete form; }
    template <class T>
    T* Make(int x, int y, int w, int h)
    {
        T* c = new T(form);
        c->Parent = form;
        c->SetBounds(x, y, w, h);
        return c;
    }
    wintest::Image GrabForm()
    {
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(form->Handle, &img));
        return img;
    }
    THostForm* form = nullptr;
};

RECT ClientOf(HWND h)
{
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

TEST_F(XPFrames, FlatFramesShowOnTheWindows)
{
    auto* edit = Make<TXPEdit>(10, 10, 100, 21);
    edit->Color = clYellow;
    auto* memo = Make<TXPMemo>(10, 40, 100, 60);
    auto* box = Make<TXPListBox>(10, 110, 100, 60);
    auto* tree = Make<TXPTreeView>(120, 10, 90, 80);
    auto* list = Make<TXPListView>(120, 100, 140, 90);
    list->ViewStyle = vsReport;
    auto* rich = Make<TXPRichEdit>(270, 10, 140, 60);
    auto* bare = Make<TXPRichEdit>(270, 80, 140, 60);
    bare->BorderStyle = bsNone;
    form->Show();

    struct Case {
        const char* name;
        TWinControl* control;
        int frame;  // pixels of frame on each side
    };
    const Case cases[] = {{"edit", edit, 2}, {"memo", memo, 1}, {"list box", box, 1},
                          {"tree", tree, 1}, {"list view", list, 1}, {"rich edit", rich, 1}};
    wintest::Image img = GrabForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = c.control->Handle;
        RECT client = ClientOf(h);
        EXPECT_EQ(client.right, c.control->Width - 2 * c.frame);
        EXPECT_EQ(client.bottom, c.control->Height - 2 * c.frame);
        int x0 = c.control->Left, y0 = c.control->Top, x1 = x0 + c.control->Width - 1, y1 = y0 + c.control->Height - 1;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, {(x0 + x1) / 2, y0}, {x0, (y0 + y1) / 2},
                            {x1, (y0 + y1) / 2}, {(x0 + x1) / 2, y1}})
            EXPECT_EQ(Rgb(img.Colour(x, y)), "#7F9DB9") << x - x0 << "," << y - y0;
        // Inside the frame: the control's own picture, not the frame colour
        // nor Qt's frame.
        if (c.frame == 2) {
            EXPECT_EQ(Rgb(img.Colour(x0 + 1, (y0 + y1) / 2)), "#FFFF00");  // the ring of the edit's colour
            EXPECT_EQ(Rgb(img.Colour(x1 - 1, (y0 + y1) / 2)), "#FFFF00");
        } else {
            int ym = (y0 + y1) / 2;
            COLORREF inside = img.Colour(x0 + 1, ym);
            EXPECT_NE(Rgb(inside), "#7F9DB9");
            EXPECT_EQ(img.Colour(x0 + 2, ym), inside) << "no frame of Qt's inside the window's";
            EXPECT_EQ(img.Colour(x0 + 3, ym), inside);
        }
    }
    // Without a border the rich edit has neither frame nor static edge.
    EXPECT_FALSE(GetWindowLongPtrA(bare->Handle, GWL_EXSTYLE) & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE));
    EXPECT_EQ(ClientOf(bare->Handle).right, 140);
    EXPECT_NE(Rgb(img.Colour(bare->Left, bare->Top + 30)), "#7F9DB9");
    EXPECT_TRUE(GetWindowLongPtrA(rich->Handle, GWL_EXSTYLE) & WS_EX_STATICEDGE);

    // A border set later frames it then.
    bare->BorderStyle = bsSingle;
    img = GrabForm();
    EXPECT_EQ(ClientOf(bare->Handle).right, 138);
    EXPECT_EQ(Rgb(img.Colour(bare->Left, bare->Top + 30)), "#7F9DB9");
}

TEST_F(XPFrames, FramedListsAndRichEditKeepClientCoordinates)
{
    auto* tree = Make<TXPTreeView>(10, 10, 150, 120);
    TTreeNode* first = tree->Items->Add(nullptr, "IF2401");
    TTreeNode* second = tree->Items->Add(nullptr, "IF2402");
    auto* list = Make<TXPListView>(170, 10, 200, 120);
    list->ViewStyle = vsReport;
    list->HideSelection = false;
    TListColumn* col = list->Columns->Add();
    col->Caption = "代码";
    col->Width = 120;
    for (const char* s : {"IF2401", "IF2402", "IF2403"}) list->Items->Add()->Caption = s;
    auto* rich = Make<TXPRichEdit>(10, 140, 200, 60);
    rich->Text = "abcdefghij";
    form->Show();

    // The tree: the second row's rectangle, its hit test and a click on it
    // agree.
    HWND th = tree->Handle;
    RECT r{};
    HTREEITEM item = reinterpret_cast<HTREEITEM>(second->GetItemId());
    std::memcpy(&r, &item, sizeof item);
    ASSERT_TRUE(SendMessageA(th, TVM_GETITEMRECT, FALSE, LPARAM(&r)));
    EXPECT_GT(r.top, 0);
    TVHITTESTINFO hit{};
    hit.pt = POINT{(r.left + r.right) / 2, r.top + 1};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(th, TVM_HITTEST, 0, LPARAM(&hit))), item);
    hit.pt = POINT{(r.left + r.right) / 2, r.top - 1};
    EXPECT_NE(reinterpret_cast<HTREEITEM>(SendMessageA(th, TVM_HITTEST, 0, LPARAM(&hit))), item);
    wintest::Click(th, 20, r.top + 1);
    EXPECT_EQ(tree->Selected, second);
    // The selected row's picture lies where its rectangle says. The click
    // focused the tree, as a user's does; the band is compared without the
    // outline the focused selection gets.
    rich->SetFocus();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(th, &img));
    auto rowEdges = [](const wintest::Image& img, int x, RECT r) {
        COLORREF band = img.Colour(x, (r.top + r.bottom) / 2);
        EXPECT_EQ(img.Colour(x, r.top), band) << "top " << r.top;
        EXPECT_EQ(img.Colour(x, r.bottom - 1), band) << "bottom " << r.bottom;
        EXPECT_NE(img.Colour(x, r.top - 1), band) << "above " << r.top;
        EXPECT_NE(img.Colour(x, r.bottom), band) << "below " << r.bottom;
    };
    rowEdges(img, int(r.right) - 3, r);
    wintest::Click(th, 20, r.top - 2);
    EXPECT_EQ(tree->Selected, first);

    // The list: the header starts at the client's corner, the rows below it.
    HWND lh = list->Handle;
    HWND header = reinterpret_cast<HWND>(SendMessageA(lh, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    RECT hr{}, lr{};
    GetWindowRect(header, &hr);
    GetWindowRect(lh, &lr);
    EXPECT_EQ(hr.left - lr.left, 1);
    EXPECT_EQ(hr.top - lr.top, 1);
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(lh, LVM_GETITEMRECT, 1, LPARAM(&row)));
    EXPECT_GE(row.top, hr.bottom - hr.top);
    LVHITTESTINFO lhit{};
    lhit.pt = POINT{10, row.top};
    EXPECT_EQ(SendMessageA(lh, LVM_HITTEST, 0, LPARAM(&lhit)), 1);
    lhit.pt = POINT{10, row.top - 1};
    EXPECT_EQ(SendMessageA(lh, LVM_HITTEST, 0, LPARAM(&lhit)), 0);
    wintest::Click(lh, 10, row.top);
    EXPECT_EQ(list->ItemIndex, 1);
    ASSERT_TRUE(wintest::GrabWindow(lh, &img));
    rowEdges(img, 100, row);

    // The rich edit: where a character is said to be is where a click puts
    // the caret before it.
    HWND rh = rich->Handle;
    POINTL at{};
    SendMessageA(rh, EM_POSFROMCHAR, WPARAM(&at), 5);
    POINTL start{};
    SendMessageA(rh, EM_POSFROMCHAR, WPARAM(&start), 0);
    EXPECT_GE(start.x, 0);
    EXPECT_GE(start.y, 0);
    EXPECT_GT(at.x, start.x);
    wintest::Click(rh, int(at.x) + 1, int(at.y) + 3);
    EXPECT_EQ(rich->SelStart, 5);
    // The selection of the first five characters ends where the sixth is
    // said to start.
    rich->SelStart = 0;
    rich->SelLength = 5;
    ASSERT_TRUE(wintest::GrabWindow(rh, &img));
    int y = int(at.y) + 3;
    COLORREF band = img.Colour(int(at.x) - 2, y);
    EXPECT_NE(band, img.Colour(int(at.x) + 2, y));
    int end = int(at.x) - 2;
    while (end < img.width && img.Colour(end, y) == band) ++end;
    EXPECT_EQ(end, at.x);
    int top = y;
    while (top > 0 && img.Colour(int(at.x) - 2, top - 1) == band) --top;
    EXPECT_EQ(top, at.y);
}

TEST_F(XPFrames, ComboButtonDrawnOverTheStandardPicture)
{
    auto* cb = Make<TXPComboBox>(10, 10, 120, 22);
    cb->Style = csDropDownList;
    cb->Items->Add("IF2401");
    form->Show();
    HWND h = cb->Handle;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessageA(h, CB_GETCOMBOBOXINFO, 0, LPARAM(&info)));
    RECT b = info.rcButton;
    ASSERT_GT(b.right - b.left, 8);

    auto face = [&](int state) {
        cb->state = state;
        InvalidateRect(h, nullptr, FALSE);
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(h, &img));
        return img;
    };
    wintest::Image img = face(TXPComboBox::Normal);
    // The glyph's tip and the gap between its strokes, the separator and the
    // face, at the button the combo box reports.
    int x = b.left + (b.right - b.left - 1) / 2, y = (b.top - 2) + (b.bottom - b.top + 2) / 2;
    EXPECT_EQ(Rgb(img.Colour(x, y + 3)), "#4D6185");
    EXPECT_EQ(Rgb(img.Colour(x - 3, y - 2)), "#4D6185");
    EXPECT_EQ(Rgb(img.Colour(x + 3, y - 2)), "#4D6185");
    EXPECT_EQ(Rgb(img.Colour(x, y)), "#B7CFFB");
    EXPECT_EQ(Rgb(img.Colour(b.left, y + 5)), "#7F9DB9");
    img = face(TXPComboBox::Hot);
    EXPECT_EQ(Rgb(img.Colour(x, y)), "#DDEFFD");
    img = face(TXPComboBox::Pressed);
    EXPECT_EQ(Rgb(img.Colour(x, y)), "#8AA5F4");

    // The flat frame around it.
    ASSERT_TRUE(wintest::GrabWholeWindow(h, &img));
    ASSERT_EQ(img.width, 120);
    EXPECT_EQ(Rgb(img.Colour(0, 0)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(119, 21)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(60, 0)), "#7F9DB9");
}

}  // namespace
