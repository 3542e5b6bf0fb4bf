// The split tree of a page: every inner node cuts its rectangle in two and
// every leaf holds one sub-window. The layout, the border hit test, the
// minimum sizes and the splitter drag work on the nodes alone; what they do
// to windows goes through PageTreeHost, so the tree can be driven without
// any window.
#pragma once
#include <cstdint>

class TMultiViewChild;

// A node of the page's split tree; a leaf holds one sub-window.
struct PageNode {
    PageNode* parent = nullptr;
    PageNode* first = nullptr;
    PageNode* second = nullptr;
    TMultiViewChild* window = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t splitKind = 1;  // 1 left, 2 right, 3 top, 4 bottom part of the parent
    float share = 1.0f;
};

class PageTreeHost {
public:
    virtual ~PageTreeHost() = default;
    virtual bool HasMaximised() = 0;
    // Places the leaf's sub-window (and starts its view when it is new).
    virtual void PlaceWindow(TMultiViewChild* window, int x, int y, int width, int height) = 0;
    // A new empty sub-window for a new pane.
    virtual TMultiViewChild* NewEmptyWindow(PageNode* node) = 0;
    // The sub-window now sits in another node.
    virtual void SetWindowNode(TMultiViewChild* window, PageNode* node) = 0;
    // The drag line of a node's border at a position (drawn again: erased).
    virtual void DrawDragLine(PageNode* node, int side, int position) = 0;
};

// Split kinds of a node within its parent.
constexpr int32_t SPLIT_LEFT = 1;
constexpr int32_t SPLIT_RIGHT = 2;
constexpr int32_t SPLIT_TOP = 3;
constexpr int32_t SPLIT_BOTTOM = 4;
// Minimum pane sizes.
constexpr int32_t MIN_PANE_WIDTH = 100;
constexpr int32_t MIN_PANE_HEIGHT = 50;

// v + 0.5 truncated.
int32_t RoundHalf(double v);

PageNode* NewRootNode();
// Frees a subtree's nodes (not its windows).
void FreeNodes(PageNode* node);

// Lays out a node's rectangle and its subtree.
void LayoutNode(PageNode* node, bool move, bool create, PageTreeHost& host);
// The highest node whose border strip holds (x, y); side 1 left, 2 right,
// 3 top, 4 bottom.
PageNode* HitTestBorder(PageNode* node, int x, int y, int& side);
// Panes of a subtree along an axis (1 width, 2 height).
int32_t CountPanes(const PageNode* node, int axis);
// False (and size raised to the minimum) when size is below the subtree's
// minimum along the axis.
bool CheckMinSize(int32_t& size, const PageNode* node, int axis);

struct SplitterDrag {
    PageNode* node = nullptr;
    int side = 0;
    int x = 0;  // last pointer position
    int y = 0;
};
// One step of a drag to (x, y); true when anything moved.
bool DragSplitter(PageNode* root, SplitterDrag& drag, int x, int y, PageTreeHost& host);

// Empty leaf splits: a new leaf for the new view beside the window of node
// (split 1 below, 2 to the right) with the given share; returns the leaf.
PageNode* SplitLeaf(PageNode* node, float share, int split, PageTreeHost& host);
// Node N of the closed window: its parent takes the sibling's content.
// Returns the parent, or null when N is the only pane.
PageNode* RemoveLeaf(PageNode* node, PageTreeHost& host);
