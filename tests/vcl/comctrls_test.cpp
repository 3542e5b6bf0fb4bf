// Tree view, list view and check list box of the class library over the
// layer's common controls, on Qt's offscreen platform.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/windows/listview.h"
#include "platform/windows/treeview.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing_support::Readable;

namespace {

// Checks the tree, list and check list controls from two sides: through the objects of the class
// library and through window messages to the same control. Each test puts controls on a new
// borderless form, drives them by code, by messages or by synthesized mouse and keyboard input,
// then compares the objects, the events received and the window's own answers. Appearance is
// checked on grabbed images, with pixel positions taken from the rectangles the controls report.
// Showing the form gives the controls their windows, and several tests set properties both before
// and after that point to cover both paths.
class TCommonForm : public TForm {
public:
    explicit TCommonForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

class CommonControls : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<TCommonForm>(Application); }
    void TearDown() override { delete form; }
    // Creates a control that the form owns and parents, so TearDown frees it unless the test
    // deletes it earlier. All controls made this way get the same bounds at the origin and
    // overlap, so a grab should be of the control's own handle.
    template <class T>
    T* Make(const char* name)
    {
        T* c = new T(form);
        c->Name = name;
        c->Parent = form;
        c->SetBounds(0, 0, 300, 240);
        return c;
    }
    TCommonForm* form = nullptr;
};

// Walks the children with messages alone, first child and then next sibling, so the result is the
// window's order and not that of the node objects. A test can compare the two after a sort. The
// buffer limits a text to 63 bytes and its terminator.
std::vector<std::string> WindowOrder(HWND tree, HTREEITEM parent)
{
    std::vector<std::string> texts;
    auto i = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    for (; i; i = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i)))) {
        char buf[64] = {};
        TVITEMA it{};
        it.mask = TVIF_TEXT;
        it.hItem = i;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        texts.push_back(buf);
    }
    return texts;
}

// ---- Tree view ---------------------------------------------------------------

TEST_F(CommonControls, TreeSelectionAsksOnChangingWhichMayRefuse)
{
    auto* tree = Make<TTreeView>("Tree");
    // The nodes store the addresses of these ints, not their values, so the array must stay alive
    // as long as a test reads Data.
    int payloads[3] = {10, 20, 30};
    TTreeNode* group = tree->Items->AddObject(nullptr, "分组", &payloads[0]);
    TTreeNode* a = tree->Items->AddChildObject(group, "甲", &payloads[1]);
    TTreeNode* b = tree->Items->AddChildObject(group, "乙", &payloads[2]);
    // The children need visible rows, because the test takes b's rectangle and clicks into it.
    group->Expand(false);
    form->Show();

    std::vector<TTreeNode*> changed;
    bool allow = true;
    TTreeNode* asked = nullptr;
    // The node is recorded before the answer is given, so a refused attempt still shows which node
    // was asked about.
    tree->OnChanging = [&](TObject*, TTreeNode* node, bool& ok) {
        asked = node;
        ok = allow;
    };
    tree->OnChange = [&](TObject*, TTreeNode* node) { changed.push_back(node); };

    tree->Selected = a;
    EXPECT_EQ(tree->Selected.Get(), a);
    EXPECT_EQ(asked, a);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(*static_cast<int*>(changed[0]->Data.Get()), 20);

    // Refused by code, by a click and by a key: the selection stays.
    allow = false;
    tree->Selected = b;
    EXPECT_EQ(tree->Selected.Get(), a);
    TRect rb = b->DisplayRect(true);
    ASSERT_GT(rb.Height(), 0);
    // The rectangle is that of the text alone, so three pixels in from its left edge is a point on
    // the caption.
    wintest::Click(tree->Handle, rb.left + 3, rb.top + rb.Height() / 2);
    EXPECT_EQ(asked, b);
    EXPECT_EQ(tree->Selected.Get(), a);
    wintest::PressKey(tree->Handle, VK_DOWN);
    EXPECT_EQ(tree->Selected.Get(), a);
    // OnChange runs for accepted changes only: the three refused attempts leave the single entry
    // from the first selection.
    EXPECT_EQ(changed.size(), 1u);

    // Allowed: the click selects, the key moves on.
    allow = true;
    wintest::Click(tree->Handle, rb.left + 3, rb.top + rb.Height() / 2);
    EXPECT_EQ(tree->Selected.Get(), b);
    wintest::PressKey(tree->Handle, VK_UP);
    EXPECT_EQ(tree->Selected.Get(), a);
    wintest::PressKey(tree->Handle, VK_LEFT);  // a leaf: to its parent
    EXPECT_EQ(tree->Selected.Get(), group);
    // Four in all: a by code, b by the click, a by the Up key and the group by the Left key.
    EXPECT_EQ(changed.size(), 4u);
    EXPECT_TRUE(group->Selected);
    EXPECT_EQ(tree->GetNodeAt(rb.left + 3, rb.top + rb.Height() / 2), b);
}

TEST_F(CommonControls, TreeExpansionByUserAndCollapseMovesSelectionUp)
{
    auto* tree = Make<TTreeView>("Tree");
    TTreeNode* g1 = tree->Items->Add(nullptr, "G1");
    TTreeNode* c1 = tree->Items->AddChild(g1, "C1");
    TTreeNode* g2 = tree->Items->Add(nullptr, "G2");
    tree->Items->AddChild(g2, "C2");
    form->Show();
    EXPECT_FALSE(g1->Expanded);

    std::vector<std::string> events;
    bool allowExpand = false;
    tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& ok) {
        events.push_back("expanding " + std::string(n->Text.c_str()));
        ok = allowExpand;
    };
    tree->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back("expanded " + std::string(n->Text.c_str())); };
    tree->OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back("collapsed " + std::string(n->Text.c_str())); };

    // The button left of the caption toggles; a refusal keeps it collapsed.
    TRect r = g1->DisplayRect(true);
    // The column left of the caption is one indent wide, so half an indent to the left of the text
    // hits the middle of the expand button.
    int buttonX = r.left - tree->Indent / 2;
    wintest::Click(tree->Handle, buttonX, r.top + r.Height() / 2);
    EXPECT_FALSE(g1->Expanded);
    allowExpand = true;
    wintest::Click(tree->Handle, buttonX, r.top + r.Height() / 2);
    EXPECT_TRUE(g1->Expanded);
    // The refused click logs only the question; the allowed one logs the question and then the
    // result.
    EXPECT_EQ(events, (std::vector<std::string>{"expanding G1", "expanding G1", "expanded G1"}));

    // Collapsing the parent of the selection selects the parent.
    tree->Selected = c1;
    g1->Collapse(false);
    EXPECT_FALSE(g1->Expanded);
    EXPECT_EQ(tree->Selected.Get(), g1);
    EXPECT_EQ(events.back(), "collapsed G1");
    // Right opens, a double click closes again.
    wintest::PressKey(tree->Handle, VK_RIGHT);
    EXPECT_TRUE(g1->Expanded);
    // The rectangle taken earlier still fits, as G1 is the first row and opening or closing it
    // moves only the rows below.
    wintest::DoubleClick(tree->Handle, r.left + 3, r.top + r.Height() / 2);
    EXPECT_FALSE(g1->Expanded);
}

TEST_F(CommonControls, TreeSortingMovesNodesWithTheirData)
{
    auto* tree = Make<TTreeView>("Tree");
    const char* names[] = {"delta", "Alpha", "charlie", "bravo"};
    // Each number is the name's rank in an alphabetical order that ignores case: Alpha 1, bravo 2,
    // charlie 3, delta 4. After the first sort child i must therefore carry i + 1, which shows
    // that the data moved with the text.
    int data[4] = {4, 1, 3, 2};
    TTreeNode* root = tree->Items->Add(nullptr, "root");
    for (int i = 0; i < 4; ++i) tree->Items->AddChildObject(root, names[i], &data[i]);
    root->Expand(false);
    // Sorted before the window exists, and again in it by data.
    tree->AlphaSort(true);
    form->Show();
    HWND h = tree->Handle;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    EXPECT_EQ(WindowOrder(h, item), (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*static_cast<int*>(root->Item(i)->Data.Get()), i + 1);

    tree->Selected = root->Item(2);  // charlie
    // The comparison receives node pointers as integers. It returns y - x, so the larger number
    // comes first: delta against Alpha gives 1 - 4 = -3, which puts delta in front. The small
    // values rule out overflow in the subtraction.
    tree->CustomSort(
        [](intptr_t a, intptr_t b, intptr_t) {
            int x = *static_cast<int*>(reinterpret_cast<TTreeNode*>(a)->Data.Get());
            int y = *static_cast<int*>(reinterpret_cast<TTreeNode*>(b)->Data.Get());
            return y - x;
        },
        0, true);
    EXPECT_EQ(WindowOrder(h, item), (std::vector<std::string>{"delta", "charlie", "bravo", "Alpha"}));
    // The window's order was compared just before; this loop checks that the node objects agree.
    // Child i now holds 4 - i, so the first holds 4 and the last 1.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root->Item(i)->Index, i);
        EXPECT_EQ(*static_cast<int*>(root->Item(i)->Data.Get()), 4 - i);
    }
    // The selection belongs to the node, not to the position: charlie was child 2 and is now child
    // 1.
    EXPECT_EQ(Readable(tree->Selected.Get()->Text.c_str()), "charlie");
    EXPECT_TRUE(root->Expanded);
}

TEST_F(CommonControls, TreeDeletionTellsEveryNodeChildrenFirst)
{
    auto* tree = Make<TTreeView>("Tree");
    TTreeNode* a = tree->Items->Add(nullptr, "A");
    TTreeNode* a1 = tree->Items->AddChild(a, "A1");
    tree->Items->AddChild(a1, "A1x");
    tree->Items->AddChild(a, "A2");
    TTreeNode* b = tree->Items->Add(nullptr, "B");
    form->Show();
    std::vector<std::string> gone;
    tree->OnDeletion = [&](TObject*, TTreeNode* n) { gone.push_back(n->Text.c_str()); };

    // The selection is placed inside the branch about to be deleted, so the deletion must find it
    // a new node.
    tree->Selected = a1;
    a->Delete();
    // The order is depth first with the parent last: A1x goes before A1, the whole of A1 before
    // its sibling A2, and A after both.
    EXPECT_EQ(gone, (std::vector<std::string>{"A1x", "A1", "A2", "A"}));
    EXPECT_EQ(tree->Items->Count, 1);
    EXPECT_EQ(b->Index, 0);
    EXPECT_EQ(tree->Selected.Get(), b);  // the selection went to the neighbour

    // An item removed from the window directly leaves the nodes too.
    TTreeNode* c = tree->Items->Add(nullptr, "C");
    // The message goes past the node objects, so the control has to tell them about the loss. From
    // here on c serves only as an address to look for and must not be dereferenced.
    SendMessageA(tree->Handle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c->GetItemId()));
    EXPECT_EQ(gone.back(), "C");
    EXPECT_EQ(tree->Items->Count, 1);
    EXPECT_FALSE(tree->Items->Contains(c));

    // A handle that is no item of the tree is refused.
    EXPECT_EQ(SendMessageA(tree->Handle, TVM_DELETEITEM, 0, LPARAM(0x1234)), FALSE);
    tree->Items->Clear();
    // With B gone no node is left. The handler holds a reference to the local vector, and when
    // TearDown deletes the form after the test body has ended, it has no node left to report.
    EXPECT_EQ(gone.back(), "B");
    EXPECT_EQ(tree->Items->Count, 0);
    EXPECT_EQ(SendMessageA(tree->Handle, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(tree->Selected.Get(), nullptr);
}

TEST_F(CommonControls, TenThousandNodesFillExpandAndCollapse)
{
    auto* tree = Make<TTreeView>("Tree");
    form->Show();
    // The vector gets its full size at once, since the nodes keep addresses of its elements and a
    // later growth would leave them dangling.
    std::vector<int> values(10000);
    tree->Items->BeginUpdate();
    TTreeNode* parent = nullptr;
    for (int i = 0; i < 10000; ++i) {
        values[size_t(i)] = i;
        // Each multiple of 100 starts a new top-level node and the next 99 numbers become its
        // children, which gives 100 parents with 99 children each. Because children always go to
        // the latest parent, the order from top to bottom is the order of insertion, and node i
        // holds the value i.
        if (i % 100 == 0) parent = tree->Items->AddObject(nullptr, AnsiString(std::to_string(i)), &values[size_t(i)]);
        else tree->Items->AddChildObject(parent, AnsiString(std::to_string(i)), &values[size_t(i)]);
    }
    tree->Items->EndUpdate();
    ASSERT_EQ(tree->Items->Count, 10000);
    EXPECT_EQ(SendMessageA(tree->Handle, TVM_GETCOUNT, 0, 0), 10000);
    // The samples take in both kinds of node: 0 and 100 are parents, 1, 99 and 9999 are children
    // at the ends of a group, and 5050 sits in the middle of the group of 5000.
    for (int i : {0, 1, 99, 100, 5050, 9999}) EXPECT_EQ(*static_cast<int*>(tree->Items->Item(i)->Data.Get()), i);
    tree->FullExpand();
    EXPECT_TRUE(tree->Items->Item(9900)->Expanded);
    tree->FullCollapse();
    // The step of 100 visits just the parents, as the other nodes have nothing to open.
    for (int i = 0; i < 10000; i += 100) ASSERT_FALSE(tree->Items->Item(i)->Expanded) << i;
    EXPECT_EQ(tree->Items->Item(9999)->AbsoluteIndex, 9999);
    tree->Items->Clear();
    EXPECT_EQ(SendMessageA(tree->Handle, TVM_GETCOUNT, 0, 0), 0);
}

// ---- List view ---------------------------------------------------------------

TListView* MakeReport(TCommonForm* form, std::vector<int>* data)
{
    // Builds the four-row report most list tests share. Row r has the caption CU with r, then r +
    // 1 and 100 - r as sub-items, and points to r * 10 in the caller's vector: row 3 reads CU3, 4,
    // 97 and holds 30. The caller must keep the vector alive and at its size while Data is read.
    // The window does not exist before the form is shown.
    auto* list = new TListView(form);
    list->Name = "List";
    list->ViewStyle = vsReport;
    list->RowSelect = true;
    list->Parent = form;
    list->SetBounds(0, 0, 300, 200);
    const char* captions[] = {"商品", "数量", "价格"};
    // Three columns of 80 end at x = 240, which leaves a strip of the 300-pixel list without a
    // column. The first column stays left-justified.
    for (int c = 0; c < 3; ++c) {
        TListColumn* col = list->Columns->Add();
        col->Caption = captions[c];
        col->Width = 80;
        if (c > 0) col->Alignment = taRightJustify;
    }
    // Sized before the loop takes addresses of the elements, because a resize later could move
    // them.
    data->resize(4);
    for (int r = 0; r < 4; ++r) {
        (*data)[size_t(r)] = r * 10;
        TListItem* it = list->Items->Add();
        it->Caption = AnsiString("CU") + AnsiString(std::to_string(r));
        it->SubItems->Add(AnsiString(std::to_string(r + 1)));
        it->SubItems->Add(AnsiString(std::to_string(100 - r)));
        it->Data = &(*data)[size_t(r)];
    }
    return list;
}

TEST_F(CommonControls, ListHeaderIsAWindowOfItsOwnThatASubclassPaints)
{
    std::vector<int> data;
    TListView* list = MakeReport(form, &data);
    form->Show();
    HWND header = reinterpret_cast<HWND>(SendMessageA(list->Handle, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(IsWindow(header));
    EXPECT_EQ(GetParent(header), list->Handle.Get());
    char cls[32] = {};
    GetClassNameA(header, cls, sizeof cls);
    EXPECT_STREQ(cls, WC_HEADER);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 3);
    char text[32] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_WIDTH;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The index 1 asks for the second column, the first of the right-justified ones.
    ASSERT_TRUE(SendMessageA(header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(Readable(text), Readable("数量"));
    // The mask cuts the justification out of the format, whose other bits say what kind of content
    // the item has.
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    EXPECT_EQ(item.cxy, 80);
    RECT hr{};
    GetClientRect(header, &hr);
    ASSERT_GT(hr.bottom, 0);

    // A window procedure put in front paints the whole header itself.
    static WNDPROC previous = nullptr;
    // The procedure is a plain function pointer, which a lambda can become only without captures;
    // that is why the earlier procedure is kept in a static variable. The unary plus forces the
    // conversion before the cast to an integer.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        header, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            // A nonzero result says the background is already erased, so nothing is painted ahead
            // of the blue fill.
            if (msg == WM_ERASEBKGND) return 1;
            // All other messages must reach the earlier procedure. The header would otherwise lose
            // its mouse handling, which the click and the drag further down rely on.
            if (msg != WM_PAINT) return CallWindowProcA(previous, h, msg, w, l);
            // BeginPaint marks the update region as done; without it the window would keep
            // receiving paint messages.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        })));
    InvalidateRect(header, nullptr, TRUE);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    EXPECT_EQ(img.Colour(5, hr.bottom / 2), RGB(0, 0, 255));
    // x = 250 is past the last column's end at 240, so blue there shows that the paint covered the
    // whole header and not just its items.
    EXPECT_EQ(img.Colour(250, hr.bottom / 2), RGB(0, 0, 255));
    EXPECT_NE(img.Colour(5, hr.bottom + 30), RGB(0, 0, 255));

    // A click on a caption is a column click of the list.
    TListColumn* clicked = nullptr;
    list->OnColumnClick = [&](TObject*, TListColumn* c) { clicked = c; };
    // x = 100 lies between 80 and 160, inside the second column.
    wintest::Click(header, 100, hr.bottom / 2);
    EXPECT_EQ(clicked, list->Columns->Items(1));
    // Dragging a divider widens the column in the list.
    wintest::MouseDown(header, 80, hr.bottom / 2);
    // The first divider stands at x = 80 and moves 30 to the right, so the width grows from 80 to
    // 110. The button flag in the move message tells the header that this is a drag.
    wintest::MouseMove(header, 110, hr.bottom / 2, MK_LBUTTON);
    wintest::MouseUp(header, 110, hr.bottom / 2);
    EXPECT_EQ(list->Columns->Items(0)->Width, 110);
    TRect sub = list->Items->Item(0)->DisplayRect(drBounds);
    // The bounds take in all columns, so the widened first column shows up in the row's width: 270
    // instead of 240.
    EXPECT_EQ(sub.Width(), 110 + 80 + 80);
}

TEST_F(CommonControls, ListCustomDrawColoursARow)
{
    std::vector<int> data;
    TListView* list = MakeReport(form, &data);
    std::vector<int> asked;
    list->OnCustomDrawItem = [&](TCustomListView* sender, TListItem* item, TCustomDrawState, bool& defaultDraw) {
        // The handler can run several times for a row, once per painting, so the test asks only
        // whether it was called at all.
        asked.push_back(item->Index);
        if (item->Index == 1) {
            // Row 1 is drawn by the handler alone.
            sender->Canvas->Brush->Color = clRed;
            sender->Canvas->FillRect(item->DisplayRect(drBounds));
            // False keeps the list from drawing its own text and background over the red fill.
            defaultDraw = false;
        } else if (item->Index == 2) {
            // Row 2 keeps the default drawing on a changed background.
            sender->Canvas->Brush->Color = clLime;
        }
    };
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    EXPECT_FALSE(asked.empty());
    TRect r0 = list->Items->Item(0)->DisplayRect(drBounds);
    TRect r1 = list->Items->Item(1)->DisplayRect(drBounds);
    TRect r2 = list->Items->Item(2)->DisplayRect(drBounds);
    ASSERT_GT(r1.Height(), 0);
    // Rows follow each other without a gap; the pixel checks below rely on each rectangle
    // belonging to one row.
    EXPECT_EQ(r1.top, r0.bottom);
    EXPECT_EQ(img.Colour(150, (r1.top + r1.bottom) / 2), RGB(255, 0, 0));
    // A point near the right end and just under the top edge shows that the fill reaches the edges
    // of the row, not just its middle.
    EXPECT_EQ(img.Colour(r1.right - 2, r1.top + 1), RGB(255, 0, 0));
    EXPECT_NE(img.Colour(150, (r0.top + r0.bottom) / 2), RGB(255, 0, 0));
    // One line below the top edge the text leaves the background free, so the pixel shows the
    // brush colour the handler chose.
    EXPECT_EQ(img.Colour(150, r2.top + 1), RGB(0, 255, 0));
    // Without the handler the row is the list's again.
    list->OnCustomDrawItem = nullptr;
    list->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    EXPECT_NE(img.Colour(150, (r1.top + r1.bottom) / 2), RGB(255, 0, 0));
}

// Pixels of the colour in the first column's band of the item's row.
int PixelsOfColour(const wintest::Image& img, const TRect& row, int width, COLORREF colour)
{
    int n = 0;
    // The row is clipped to the image on each side, so a row that is partly or wholly out of view
    // counts fewer pixels instead of reading outside the image.
    for (int y = std::max(0, int(row.top)); y < std::min(img.height, int(row.bottom)); ++y)
        for (int x = 0; x < std::min(img.width, width); ++x) n += img.Colour(x, y) == colour;
    return n;
}

// Appends a picture of a coloured square inside a two-pixel white border. White is also the mask
// colour, so the border turns transparent and just the square shows: 12 by 12 pixels of a 16 by 16
// picture. A white square would vanish entirely. The picture's index is its place in the order of
// the calls.
void AddSquare(TImageList* list, TColor colour)
{
    TBitmap b;
    b.Width = list->Width;
    b.Height = list->Height;
    b.Canvas->Brush->Color = clWhite;
    b.Canvas->FillRect(TRect(0, 0, b.Width, b.Height));
    b.Canvas->Brush->Color = colour;
    b.Canvas->FillRect(TRect(2, 2, b.Width - 2, b.Height - 2));
    list->AddMasked(&b, clWhite);
}

TEST_F(CommonControls, ListShowsEachItemsPictureOfItsSmallImages)
{
    std::vector<int> data;
    TListView* list = MakeReport(form, &data);
    auto* images = new TImageList(form);
    AddSquare(images, clRed);
    AddSquare(images, clBlue);
    list->Items->Item(0)->ImageIndex = 0;
    // Item 2 is given no index, so its row must show neither colour.
    list->Items->Item(1)->ImageIndex = 1;
    list->SmallImages = images;  // after the items: set before or after, they show
    form->Show();
    list->Items->Item(3)->ImageIndex = 1;  // once the window exists
    const int square = 12 * 12;
    struct Case {
        int item;
        COLORREF colour;
        int pixels;
    };
    // Grabs the window anew on each call and counts the pixels per case. A failed ASSERT here
    // leaves only the lambda, so the test goes on with the next step.
    auto check = [&](const std::vector<Case>& cases) {
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
        for (const Case& c : cases) {
            SCOPED_TRACE("item " + std::to_string(c.item));
            const TRect row = list->Items->Item(c.item)->DisplayRect(drBounds);
            ASSERT_GE(row.Height(), int(list->SmallImages ? 16 : 1));  // the picture's height at least
            // The limit of 40 keeps the count within the left half of the first column, where the
            // picture stands. An exact count of 144 also fails if the picture is clipped, scaled
            // or drawn twice side by side.
            EXPECT_EQ(PixelsOfColour(img, row, 40, c.colour), c.pixels);
        }
    };
    check({{0, RGB(255, 0, 0), square},
           {1, RGB(0, 0, 255), square},
           {2, RGB(255, 0, 0), 0},
           {2, RGB(0, 0, 255), 0},
           {3, RGB(0, 0, 255), square}});
    // The list gives the item's picture back.
    LVITEMA got{};
    got.mask = LVIF_IMAGE;
    got.iItem = 3;
    ASSERT_TRUE(SendMessageA(list->Handle, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&got)));
    // Item 3 got its index after the window was created, so the answer shows that a late change
    // reached the control too.
    EXPECT_EQ(got.iImage, 1);
    // A changed picture and a changed index show at the next painting.
    TBitmap green;
    green.Width = 16;
    green.Height = 16;
    green.Canvas->Brush->Color = clLime;
    green.Canvas->FillRect(TRect(0, 0, 16, 16));
    // The new picture is green throughout and has no white to mask out, so all 256 pixels show
    // where the red square had 144.
    images->ReplaceMasked(0, &green, clWhite);
    // An index of -1 takes the picture away from the item, hence the count of 0 for blue in the
    // next check.
    list->Items->Item(1)->ImageIndex = -1;
    list->Invalidate();
    check({{0, RGB(0, 255, 0), 16 * 16}, {1, RGB(0, 0, 255), 0}, {3, RGB(0, 0, 255), square}});
    // Without the image list no picture shows.
    list->SmallImages = nullptr;
    list->Invalidate();
    // Items 0 and 3 still had a picture in the check before, so a count of 0 here comes from
    // removing the image list.
    check({{0, RGB(0, 255, 0), 0}, {3, RGB(0, 0, 255), 0}});
}

TEST_F(CommonControls, ListItemsSelectionSortingAndDeletion)
{
    std::vector<int> data;
    TListView* list = MakeReport(form, &data);
    list->MultiSelect = true;
    form->Show();
    HWND h = list->Handle;
    char buf[16] = {};
    LVITEMA get{};
    // Sub-item 0 is the caption, so 2 is the last column. In row 3 that is 100 - 3 = 97. The row
    // travels in the message's wParam, which lets the loop after the sort use this structure
    // again.
    get.iSubItem = 2;
    get.pszText = buf;
    get.cchTextMax = sizeof buf;
    SendMessageA(h, LVM_GETITEMTEXTA, 3, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(buf, "97");

    std::vector<std::pair<int, bool>> selections;
    list->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { selections.push_back({item->Index, selected}); };
    TRect r1 = list->Items->Item(1)->DisplayRect(drBounds);
    // x = 200 is in the third column. The click counts for the item because the report selects
    // whole rows.
    wintest::Click(h, 200, r1.top + 2);
    EXPECT_EQ(list->Selected.Get(), list->Items->Item(1));
    EXPECT_EQ(list->ItemFocused.Get(), list->Items->Item(1));
    TRect r3 = list->Items->Item(3)->DisplayRect(drBounds);
    // A click with Ctrl held (the mouse message says so).
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(200, r3.top + 2));
    SendMessageA(h, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(200, r3.top + 2));
    EXPECT_EQ(list->SelCount, 2);
    // The Ctrl click adds row 3 and leaves row 1 selected, so there is no entry for a deselection.
    EXPECT_EQ(selections, (std::vector<std::pair<int, bool>>{{1, true}, {3, true}}));
    wintest::PressKey(h, VK_UP);  // the focus moves up and selects alone
    // The focus was on row 3, so Up brings it to row 2 and drops rows 1 and 3 from the selection.
    EXPECT_EQ(list->SelCount, 1);
    EXPECT_TRUE(list->Items->Item(2)->Selected);
    EXPECT_EQ(list->GetItemAt(200, r3.top + 2), list->Items->Item(3));

    // Sorting by data (descending) keeps each item's texts and data.
    list->CustomSort(
        [](intptr_t a, intptr_t b, intptr_t) {
            // Subtracting a's value from b's puts the larger first: with 30 in a and 0 in b the
            // result is -30, and a comes before b.
            return *static_cast<int*>(reinterpret_cast<TListItem*>(b)->Data.Get()) -
                   *static_cast<int*>(reinterpret_cast<TListItem*>(a)->Data.Get());
        },
        0);
    // The sort reverses the rows, so position i holds the former row 3 - i. Position 0 must have
    // the data 30 and the last text 97, both from the former row 3.
    for (int i = 0; i < 4; ++i) {
        TListItem* it = list->Items->Item(i);
        EXPECT_EQ(*static_cast<int*>(it->Data.Get()), (3 - i) * 10);
        SendMessageA(h, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&get));
        EXPECT_EQ(std::string(buf), std::to_string(100 - (3 - i)));
        // The window stores the item object's pointer as each row's parameter. It must still match
        // after the sort, or window rows and objects would no longer name the same item.
        LVITEMA p{};
        p.mask = LVIF_PARAM;
        p.iItem = i;
        SendMessageA(h, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&p));
        EXPECT_EQ(p.lParam, reinterpret_cast<LPARAM>(it));
    }
    // Row 2 was selected and now stands at 3 - 2 = 1.
    EXPECT_TRUE(list->Items->Item(1)->Selected);  // the selection moved with its item

    std::vector<int> gone;
    // The handler reads the item's Data, so it has to be called while the item still exists.
    list->OnDeletion = [&](TObject*, TListItem* item) { gone.push_back(*static_cast<int*>(item->Data.Get())); };
    list->Items->Delete(0);
    SendMessageA(h, LVM_DELETEITEM, 0, 0);  // straight to the window
    // The first deletion takes the item with 30. The one with 20 then moves up to row 0 and is
    // taken by the message, which the item objects must follow.
    EXPECT_EQ(gone, (std::vector<int>{30, 20}));
    EXPECT_EQ(list->Items->Count, 2);
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(list->Items->Item(0)->Index, 0);
    list->Clear();
    // Clearing reports the two remaining items as well, which makes four.
    EXPECT_EQ(gone.size(), 4u);
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(CommonControls, ListExtendedStylesAndSingleSelection)
{
    std::vector<int> data;
    TListView* list = MakeReport(form, &data);
    form->Show();
    HWND h = list->Handle;
    DWORD old = DWORD(SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(old & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // A mask of 0 replaces the whole set of extended styles, so the old bits are passed along with
    // the new one. The message returns the styles from before the change.
    EXPECT_EQ(DWORD(SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(old | LVS_EX_HEADERDRAGDROP))), old);
    EXPECT_EQ(DWORD(SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)), old | LVS_EX_HEADERDRAGDROP);
    // Without whole-row selection only the first column is the item.
    SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
    TRect r0 = list->Items->Item(0)->DisplayRect(drBounds);
    // x = 200 falls in the third column and x = 20 in the first, both on the same row.
    EXPECT_EQ(list->GetItemAt(200, r0.top + 2), nullptr);
    EXPECT_EQ(list->GetItemAt(20, r0.top + 2), list->Items->Item(0));
    // A single-selection list keeps one selected item.
    list->Items->Item(0)->Selected = true;
    // MultiSelect was not set for this list, so selecting row 2 has to release row 0.
    list->Items->Item(2)->Selected = true;
    EXPECT_EQ(list->SelCount, 1);
    EXPECT_EQ(list->ItemIndex, 2);
    // Hidden column headers: the rows start at the top.
    EXPECT_GT(r0.top, 0);
    list->ShowColumnHeaders = false;
    HWND header = reinterpret_cast<HWND>(SendMessageA(h, LVM_GETHEADER, 0, 0));
    EXPECT_FALSE(IsWindowVisible(header));
    // The rectangle is asked for again, since the one taken before still includes the offset of
    // the header.
    EXPECT_EQ(list->Items->Item(0)->DisplayRect(drBounds).top, 0);
}

// A list whose window procedure may keep vertical scrolling to itself.
class TStillList : public TListView {
public:
    using TListView::TListView;
    bool keepStill = false;
    void WndProc(TMessage& m) override
    {
        // Returning here drops the message before the base class sees it, so the list does not
        // scroll. With the flag off, or for any other message, the base class does the work.
        if (m.Msg == WM_VSCROLL && keepStill) return;
        TListView::WndProc(m);
    }
};

TEST_F(CommonControls, ListScrollsThroughItsScrollMessages)
{
    auto* list = Make<TStillList>("List");
    list->ViewStyle = vsReport;
    list->Columns->Add()->Width = 100;
    // Sixty rows are far more than fit into the height of 240, so there is something to scroll.
    for (int i = 0; i < 60; ++i) list->Items->Add()->Caption = AnsiString(std::to_string(i));
    form->Show();
    HWND h = list->Handle;
    EXPECT_EQ(SendMessageA(h, LVM_GETTOPINDEX, 0, 0), 0);
    SendMessageA(h, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(h, LVM_GETTOPINDEX, 0, 0), 1);
    TRect r = list->Items->Item(5)->DisplayRect(drBounds);
    // The wheel moves the list's bar, which asks the window first.
    list->SetFocus();
    list->keepStill = true;
    // -120 is one notch of the wheel towards the user, which scrolls down.
    wintest::Wheel(h, 20, r.top, -120);
    // The top row does not move while WM_VSCROLL is swallowed, which shows that the wheel scrolls
    // by sending that message through the list's window procedure.
    EXPECT_EQ(SendMessageA(h, LVM_GETTOPINDEX, 0, 0), 1);
    list->keepStill = false;
    wintest::Wheel(h, 20, r.top, -120);
    // The number of rows per notch is not fixed here, so the check asks only for some movement.
    EXPECT_GT(SendMessageA(h, LVM_GETTOPINDEX, 0, 0), 1);
    SendMessageA(h, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(list->TopItem.Get(), list->Items->Item(0));
}

// ---- Check list box ---------------------------------------------------------------

namespace {
// The cell height of a face at a character height, as text drawn with it needs.
int CellHeight(const char* face, int height)
{
    // Measuring needs no window: a memory device context compatible with the screen is enough to
    // select the font into.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font goes back first, because a font still selected into a device context must not
    // be deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return int(tm.tmHeight);
}
}  // namespace

TEST_F(CommonControls, ListAndTreeRowsAreAsHighAsChineseTextNeeds)
{
    // A Latin face holds no Chinese characters; they come from the Chinese
    // font, whose ascent is larger. A Chinese face draws them itself. Rows
    // set lower than the text grow.
    struct Case {
        const char* face;
        // A negative height gives the size of the characters themselves; the cell that text needs
        // can be higher.
        int height;
        int asked;  // the row height the program sets; 0 none
        bool latin;
    };
    const Case cases[] = {{"Arial", -16, 0, true},   {"Arial", -16, 16, true}, {"Tahoma", -24, 0, true},
                          {"宋体", -12, 13, false}, {"宋体", -16, 16, false}, {"宋体", -12, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " asked " + std::to_string(c.asked));
        // A row must hold the higher of the two fonts, as one caption mixes Chinese and Latin
        // characters. For Arial at -16 that is the larger of its own cell and the Chinese font's
        // cell; a Chinese face counts alone.
        const int need = std::max(CellHeight(c.face, c.height), c.latin ? CellHeight("黑体", c.height) : 0);
        // Guards the measurement itself: at a height of -16 a Latin case must need at least 17
        // pixels and a Chinese one at least 16. A value of 0 from a failed measurement would let
        // every later check pass.
        ASSERT_GE(need, -c.height + (c.latin ? 1 : 0));  // the Chinese font needs more than a Latin face

        auto* box = Make<TListBox>("Box");
        box->Font->Name = c.face;
        box->Font->Height = c.height;
        if (c.asked) box->ItemHeight = c.asked;
        box->Items->Add("国际期货 Ag");
        box->Items->Add("鑫");

        auto* view = Make<TListView>("View");
        view->ViewStyle = vsReport;
        view->Font->Name = c.face;
        view->Font->Height = c.height;
        view->Columns->Add()->Width = 200;
        view->Items->Add()->Caption = "国际期货 Ag";
        view->Items->Add()->Caption = "鑫";

        auto* tree = Make<TTreeView>("Tree");
        tree->Font->Name = c.face;
        tree->Font->Height = c.height;
        TTreeNode* first = tree->Items->Add(nullptr, "国际期货 Ag");
        tree->Items->Add(nullptr, "鑫");
        form->Show();
        // Both messages need a window, so they follow Show, while the list box takes its height as
        // a property beforehand.
        if (c.asked) {
            SendMessageA(view->Handle, LVM_SETROWHEIGHT, WPARAM(c.asked), 0);
            SendMessageA(tree->Handle, TVM_SETITEMHEIGHT, WPARAM(c.asked), 0);
        }

        EXPECT_GE(box->ItemRect(0).Height(), need);
        // The second row starts where the first ends, so a grown row also pushes down the rows
        // after it.
        EXPECT_EQ(box->ItemRect(1).top, box->ItemRect(0).bottom);
        EXPECT_GE(view->Items->Item(0)->DisplayRect(drBounds).Height(), need);
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = first->GetItemId();
        // The message reads the item's handle from the start of the same RECT that it then fills
        // with the result, so the handle has to be written there first. FALSE asks for the whole
        // row and not just the text.
        ASSERT_TRUE(SendMessageA(tree->Handle, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
        EXPECT_GE(r.bottom - r.top, need);
        EXPECT_GE(int(SendMessageA(tree->Handle, TVM_GETITEMHEIGHT, 0, 0)), need);
        form->Hide();
        // The controls are deleted in each round because the next one creates others with the same
        // names, and a component's name must be unique within its owner.
        delete box;
        delete view;
        delete tree;
    }
}

TEST_F(CommonControls, TreeRowsKeepTheirTextApartAndTellTheirHeight)
{
    // The ink of a row's text stays inside its row with a blank line above
    // and below, so the texts of two rows never touch; the item height the
    // tree tells is the pitch it draws.
    struct Case {
        const char* face;
        int height;
    };
    for (const Case& c : {Case{"宋体", -12}, Case{"宋体", -16}, Case{"Tahoma", -11}, Case{"Arial", -20}}) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        auto* tree = Make<TTreeView>("Tree");
        tree->Font->Name = c.face;
        tree->Font->Height = c.height;
        std::vector<TTreeNode*> nodes;
        for (const char* t : {"交易", "查询", "持仓", "委托"}) nodes.push_back(tree->Items->Add(nullptr, t));
        form->Show();
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(tree->Handle, &img));
        std::vector<TRect> rows;
        for (TTreeNode* n : nodes) rows.push_back(n->DisplayRect(true));
        // The distance between two tops is the height at which rows are really laid out; the
        // tree's own answer is compared with it.
        const int pitch = rows[1].top - rows[0].top;
        EXPECT_EQ(int(SendMessageA(tree->Handle, TVM_GETITEMHEIGHT, 0, 0)), pitch);
        // The rows below the first, which may lie partly under the edge.
        for (size_t i = 1; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const TRect& r = rows[i];
            EXPECT_EQ(r.Height(), pitch);
            // An ASSERT and not an EXPECT, because the loops below read these pixel lines and must
            // not leave the image. The right edge is not part of it, as the inner loop limits x to
            // the image's width.
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.bottom <= img.height) << r.left << "," << r.top << "," << r.bottom;
            int ink = 0;
            // One flag for each pixel line of the row, indexed from the row's top, so the first
            // and last entries are its edge lines.
            std::vector<bool> inked(size_t(r.Height()), false);
            // A pixel counts as ink when its red part is below 128, so dark text on a light
            // background is caught and the pale fringe of smoothed letters is not.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < std::min(int(r.right), img.width); ++x)
                    if (GetRValue(img.Colour(x, y)) < 128) inked[size_t(y - r.top)] = true, ++ink;
            // A row without any text would pass the two checks below, so a minimum of ink is asked
            // for first.
            EXPECT_GT(ink, 10);
            EXPECT_FALSE(inked.front()) << "ink on the row's top line";
            EXPECT_FALSE(inked.back()) << "ink on the row's bottom line";
        }
        form->Hide();
        delete tree;
    }
}

TEST_F(CommonControls, CheckListStatesFollowItemsAndClicksOnTheBox)
{
    auto* list = new TCheckListBox(form);
    list->Name = "Checks";
    list->Items->Add("日线");
    list->Items->Add("周线");
    list->Checked(1, true);  // kept until the window exists
    list->Parent = form;
    list->SetBounds(0, 0, 150, 120);
    form->Show();
    EXPECT_FALSE(list->Checked(0));
    EXPECT_TRUE(list->Checked(1));
    // The check mark belongs to the item, not to the position: the insertion moves it from 1 to 2
    // and the deletion brings it back to 1.
    list->Items->Insert(0, "月线");
    EXPECT_TRUE(list->Checked(2));
    EXPECT_FALSE(list->Checked(1));
    list->Items->Delete(0);
    EXPECT_TRUE(list->Checked(1));

    int clicks = 0;
    list->OnClickCheck = [&](TObject*) { ++clicks; };
    TRect r0 = list->ItemRect(0);
    wintest::Click(list->Handle, r0.left + 60, r0.top + 4);  // on the text: no change
    EXPECT_FALSE(list->Checked(0));
    // Eight pixels in from the left is on the box, while the click before was 60 pixels in.
    wintest::Click(list->Handle, r0.left + 8, r0.top + 4);
    EXPECT_TRUE(list->Checked(0));
    EXPECT_EQ(clicks, 1);
    // A disabled item ignores the click: its mark stays as it was and the counter remains at 1.
    list->ItemEnabled(0, false);
    wintest::Click(list->Handle, r0.left + 8, r0.top + 4);
    EXPECT_TRUE(list->Checked(0));
    EXPECT_EQ(clicks, 1);

    // The tick is drawn in the box of a checked item only.
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    TRect r1 = list->ItemRect(1);
    // Looks for a pure black pixel in the columns 4 to 13 from the row's left edge, where the tick
    // is drawn. The image is captured by reference, so each call reads the latest grab.
    auto ticked = [&](const TRect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left + 4; x < r.left + 14; ++x)
                if (img.Colour(x, y) == RGB(0, 0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(ticked(r1));
    list->Checked(1, false);
    // The window has to be grabbed again before the lambda is used, or it would still find the
    // tick in the earlier image.
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    EXPECT_FALSE(ticked(r1));
}

}  // namespace

