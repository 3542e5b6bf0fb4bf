// The split tree of a page without windows: layout, border hit tests, the
// splitter drag with its minimum sizes, new panes dragged in from the page's
// edges, splitting and closing leaves.
#include "views/page_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Stands in for the page window: windows are tokens that are never
// dereferenced, and everything the tree asks is recorded.
class Host : public PageTreeHost {
public:
    bool maximised = false;
    uintptr_t nextToken = 1;
    std::vector<std::string> log;

    static TMultiViewChild* Token(uintptr_t n) { return reinterpret_cast<TMultiViewChild*>(n * 16); }
    bool HasMaximised() override { return maximised; }
    void PlaceWindow(TMultiViewChild* w, int x, int y, int width, int height) override
    {
        log.push_back("place " + std::to_string(uintptr_t(w) / 16) + " " + std::to_string(x) + "," +
                      std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    TMultiViewChild* NewEmptyWindow(PageNode*) override
    {
        log.push_back("new " + std::to_string(nextToken));
        return Token(nextToken++);
    }
    void SetWindowNode(TMultiViewChild*, PageNode*) override {}
    void DrawDragLine(PageNode*, int side, int position) override
    {
        log.push_back("line " + std::to_string(side) + "@" + std::to_string(position));
    }
};

class Tree : public ::testing::Test {
protected:
    ~Tree() override { FreeNodes(root); }
    // A page of width x height whose top node is one leaf with window 100.
    void Page(int width, int height)
    {
        root = NewRootNode();
        root->width = width;
        root->height = height;
        PageNode* top = SplitLeaf(root, 1.0f, 1, host);
        top->window = Host::Token(100);
    }
    void Layout()
    {
        LayoutNode(root->first, true, true, host);
    }
    PageNode* Top() { return root->first; }

    Host host;
    PageNode* root = nullptr;
};
}  // namespace

TEST_F(Tree, DragBetweenTwoPanesStopsAtTheMinimum)
{
    Page(1000, 600);
    PageNode* right = SplitLeaf(Top(), 0.5f, 2, host);
    right->window = Host::Token(101);
    Layout();
    PageNode* left = Top()->first;
    EXPECT_EQ(left->width, 500);
    EXPECT_EQ(right->x, 500);
    EXPECT_EQ(host.log.back(), "place 100 2,2 495x595");

    int side = 0;
    EXPECT_EQ(HitTestBorder(root, 499, 300, side), left);
    EXPECT_EQ(side, 2);
    EXPECT_EQ(HitTestBorder(root, 500, 300, side), right);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(HitTestBorder(root, 0, 300, side), root);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(HitTestBorder(root, 300, 599, side), root);
    EXPECT_EQ(side, 4);
    EXPECT_EQ(HitTestBorder(root, 300, 300, side), nullptr);

    SplitterDrag drag{left, 2, 499, 300};
    host.log.clear();
    EXPECT_TRUE(DragSplitter(root, drag, 0, 300, host));
    EXPECT_EQ(left->width, 100);
    EXPECT_EQ(right->width, 900);
    EXPECT_FLOAT_EQ(left->share + right->share, 1.0f);
    EXPECT_EQ(drag.x, 99);
    // No window moves during a drag; the line moves from 499 to 99.
    EXPECT_EQ(host.log, (std::vector<std::string>{"line 2@499", "line 2@99"}));
    EXPECT_FALSE(DragSplitter(root, drag, 50, 300, host));  // cannot move further
    EXPECT_TRUE(DragSplitter(root, drag, 990, 300, host));
    EXPECT_EQ(right->width, 100);
    EXPECT_FLOAT_EQ(left->share + right->share, 1.0f);

    // A side that does not face the sibling moves nothing.
    SplitterDrag wrong{left, 1, 0, 300};
    EXPECT_FALSE(DragSplitter(root, wrong, 50, 300, host));
}

TEST_F(Tree, MinimumCountsThePanesAlongTheAxis)
{
    Page(1000, 600);
    PageNode* right = SplitLeaf(Top(), 0.5f, 2, host);
    right->window = Host::Token(101);
    PageNode* rightmost = SplitLeaf(right, 0.5f, 2, host);
    rightmost->window = Host::Token(102);
    PageNode* below = SplitLeaf(Top()->first, 0.5f, 1, host);
    below->window = Host::Token(103);
    Layout();
    EXPECT_EQ(CountPanes(Top(), 1), 3);
    EXPECT_EQ(CountPanes(Top(), 2), 2);
    EXPECT_EQ(CountPanes(Top()->second, 2), 1);
    int32_t size = 150;
    EXPECT_FALSE(CheckMinSize(size, Top()->second, 1));
    EXPECT_EQ(size, 200);

    // The split line moves right until the two right panes keep 100 each.
    PageNode* left = Top()->first;
    SplitterDrag drag{left, 2, 499, 300};
    EXPECT_TRUE(DragSplitter(root, drag, 999, 300, host));
    EXPECT_EQ(Top()->second->width, 200);
    EXPECT_EQ(left->width, 800);
}

TEST_F(Tree, OuterEdgeDragOpensANewPane)
{
    struct Case {
        int pageWidth;
        int dragTo;
        int expectedWidth;  // 0: dropped
    };
    const Case cases[] = {{1000, 150, 150}, {1000, 50, 100}, {150, 50, 0}};
    for (const Case& c : cases) {
        FreeNodes(root);
        Page(c.pageWidth, 600);
        Layout();
        host.log.clear();
        int side = 0;
        ASSERT_EQ(HitTestBorder(root, 0, 300, side), root);
        SplitterDrag drag{root, side, 0, 300};
        EXPECT_FALSE(DragSplitter(root, drag, -20, 300, host)) << "outward";
        ASSERT_TRUE(DragSplitter(root, drag, c.dragTo, 300, host));
        PageNode* fresh = drag.node;
        EXPECT_EQ(drag.side, 2);
        EXPECT_EQ(fresh->splitKind, SPLIT_LEFT);
        EXPECT_EQ(fresh->window, nullptr);
        // Released: the page is laid out, the new pane gets its window.
        Layout();
        if (c.expectedWidth) {
            ASSERT_NE(Top()->first->window, nullptr) << c.pageWidth;
            EXPECT_EQ(Top()->first->width, c.expectedWidth) << c.dragTo;
            EXPECT_EQ(Top()->second->window, Host::Token(100));
            EXPECT_FLOAT_EQ(Top()->first->share + Top()->second->share, 1.0f);
        } else {
            EXPECT_EQ(Top()->window, Host::Token(100));
            EXPECT_EQ(Top()->first, nullptr);
            EXPECT_EQ(Top()->width, c.pageWidth);
        }
    }
    // Nothing opens while a sub-window is maximised.
    host.maximised = true;
    SplitterDrag drag{root, 1, 0, 300};
    EXPECT_FALSE(DragSplitter(root, drag, 300, 300, host));
}

TEST_F(Tree, SplitAndClose)
{
    Page(400, 101);
    Layout();
    PageNode* top = Top();
    top->height = 100;
    PageNode* below = SplitLeaf(top, 0.5f, 1, host);
    below->window = Host::Token(101);
    EXPECT_EQ(below->height, 50);
    EXPECT_EQ(below->y, 50);
    EXPECT_EQ(top->first->height, 50);
    EXPECT_EQ(below->splitKind, SPLIT_BOTTOM);
    EXPECT_EQ(top->first->splitKind, SPLIT_TOP);

    // Closing one of two: the parent takes the other's window and keeps its
    // own kind and share.
    top->splitKind = SPLIT_LEFT;
    top->share = 1.0f;
    PageNode* upper = top->first;
    EXPECT_EQ(RemoveLeaf(upper, host), top);
    EXPECT_EQ(top->window, Host::Token(101));
    EXPECT_EQ(top->first, nullptr);
    EXPECT_EQ(top->second, nullptr);
    EXPECT_EQ(top->splitKind, SPLIT_LEFT);
    EXPECT_FLOAT_EQ(top->share, 1.0f);
    // The last pane stays.
    EXPECT_EQ(RemoveLeaf(top, host), nullptr);
    EXPECT_EQ(Top(), top);
}
