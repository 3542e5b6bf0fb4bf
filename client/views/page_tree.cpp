/*
 * Lays out, hit-tests and reshapes a binary tree of panes, sending window effects through the
 * host. The root has no parent and carries the page rectangle; LayoutNode derives the rectangles
 * below it from shares, so a parent must be laid out before its children. HitTestBorder finds the
 * node and side a drag can start from. DragSplitter changes shares or opens a pane without a
 * window, which LayoutNode later fills or drops when create is set.
 */
#include "page_tree.h"

#include <algorithm>
#include <cstdlib>

int32_t RoundHalf(double v) { return int32_t(v + 0.5); }

PageNode* NewRootNode()
{
    auto* root = new PageNode();
    root->width = 1;
    root->height = 1;
    root->splitKind = SPLIT_LEFT;
    root->share = 1.0f;
    return root;
}

void FreeNodes(PageNode* node)
{
    if (!node) return;
    FreeNodes(node->first);
    FreeNodes(node->second);
    delete node;
}

namespace {
bool IsNewPane(const PageNode* n) { return n && !n->window && !n->first && !n->second; }
bool Horizontal(int32_t kind) { return kind == SPLIT_LEFT || kind == SPLIT_RIGHT; }

// Takes the share along the split and the parent's full extent across it. Right and bottom parts
// hang on the far edge: in a parent 300 wide, a right share of 0.25 is 75 wide and starts at 225.
void PlaceRect(PageNode* n)
{
    const PageNode* p = n->parent;
    if (!p) return;
    double r = n->share;
    switch (n->splitKind) {
    case SPLIT_LEFT:
        n->x = p->x;
        n->width = RoundHalf(p->width * r);
        n->y = p->y;
        n->height = p->height;
        break;
    case SPLIT_RIGHT:
        n->width = RoundHalf(r * p->width);
        n->x = p->x + p->width - n->width;
        n->y = p->y;
        n->height = p->height;
        break;
    case SPLIT_TOP:
        n->x = p->x;
        n->width = p->width;
        n->y = p->y;
        n->height = RoundHalf(r * p->height);
        break;
    default:
        n->x = p->x;
        n->width = p->width;
        n->height = RoundHalf(r * p->height);
        n->y = p->y + p->height - n->height;
        break;
    }
}

// N takes over the content of its child C (the other child is gone).
void AdoptContent(PageNode* n, PageNode* c, PageTreeHost& host)
{
    // N keeps its rectangle, split kind and share, which describe its place in its own parent.
    // Window and children must point to N before C is freed.
    n->window = c->window;
    n->first = c->first;
    n->second = c->second;
    if (n->window) host.SetWindowNode(n->window, n);
    if (n->first) n->first->parent = n;
    if (n->second) n->second->parent = n;
    delete c;
}

int32_t SizeAlong(const PageNode* n, int axis) { return axis == 1 ? n->width : n->height; }
}  // namespace

// With move set, windows are placed unless one is maximised; with create set, new panes among the
// children get a window or are dropped. N itself is not tested, so a new pane passed in directly
// stays without a window.
void LayoutNode(PageNode* n, bool move, bool create, PageTreeHost& host)
{
    for (;;) {
        PlaceRect(n);
        if (move && !host.HasMaximised() && n->window)
            host.PlaceWindow(n->window, n->x + 2, n->y + 2, n->width - 5, n->height - 5);
        bool restart = false;
        for (PageNode** slot : {&n->second, &n->first}) {
            PageNode* c = *slot;
            if (!c) continue;
            if (!create || !IsNewPane(c)) {
                LayoutNode(c, move, create, host);
                continue;
            }
            const bool across = Horizontal(c->splitKind);
            const int32_t size = across ? n->width : n->height;
            const int32_t minimum = across ? MIN_PANE_WIDTH : MIN_PANE_HEIGHT;
            PageNode* sibling = slot == &n->first ? n->second : n->first;
            if (RoundHalf(double(size) * c->share) < minimum) {
                // Two minimum panes do not fit: at width 150 and share 0.3 the new pane would get
                // 45 of 100. It is dropped, N takes the sibling's content, and its new children
                // need another pass.
                if (size < 2 * minimum) {
                    *slot = nullptr;
                    delete c;
                    if (sibling) {
                        if (n->first == sibling) n->first = nullptr;
                        if (n->second == sibling) n->second = nullptr;
                        AdoptContent(n, sibling, host);
                        restart = true;
                        break;
                    }
                    continue;
                }
                // There is room, so the pane grows to the minimum: at width 400 a share of 0.1
                // becomes 0.25. The sibling may already be laid out with its old share, hence the
                // repeat.
                c->share = float(double(minimum) / double(size));
                if (sibling) {
                    sibling->share = 1.0f - c->share;
                    LayoutNode(sibling, move, create, host);
                }
            }
            c->window = host.NewEmptyWindow(c);
            LayoutNode(c, move, create, host);
        }
        if (!restart) return;
    }
}

// The node is tested before its children, so an edge they share belongs to the parent. Strips are
// two pixels wide: columns 0-1 and 98-99 for x 0 and width 100. On a miss side is left unchanged.
PageNode* HitTestBorder(PageNode* n, int x, int y, int& side)
{
    if (!n) return nullptr;
    const bool inRows = n->y <= y && y < n->y + n->height;
    const bool inCols = n->x <= x && x < n->x + n->width;
    if (n->x <= x && x < n->x + 2 && inRows) {
        side = 1;
        return n;
    }
    if (n->x + n->width - 2 <= x && x <= n->x + n->width - 1 && inRows) {
        side = 2;
        return n;
    }
    if (n->y <= y && y < n->y + 2 && inCols) {
        side = 3;
        return n;
    }
    if (n->y + n->height - 2 <= y && y <= n->y + n->height - 1 && inCols) {
        side = 4;
        return n;
    }
    if (PageNode* hit = HitTestBorder(n->first, x, y, side)) return hit;
    return HitTestBorder(n->second, x, y, side);
}

// Counts add up along the split and the larger one wins across it. One pane beside two stacked
// ones gives 1 + 1 for the width and the larger of 1 and 2 for the height.
int32_t CountPanes(const PageNode* n, int axis)
{
    if (!n) return 0;
    if (!n->first && !n->second) return 1;
    const PageNode* child = n->first ? n->first : n->second;
    const bool along = (axis == 1) == Horizontal(child->splitKind);
    int32_t a = CountPanes(n->first, axis), b = CountPanes(n->second, axis);
    return along ? a + b : std::max(a, b);
}

bool CheckMinSize(int32_t& size, const PageNode* n, int axis)
{
    // A pane still without a window may take any size during a drag; LayoutNode settles it when
    // create applies to it.
    if (IsNewPane(n)) return true;
    int32_t panes = n->window ? 1 : CountPanes(n, axis);
    int32_t minimum = panes * (axis == 1 ? MIN_PANE_WIDTH : MIN_PANE_HEIGHT);
    if (size < minimum) {
        size = minimum;
        return false;
    }
    return true;
}

bool DragSplitter(PageNode* root, SplitterDrag& drag, int x, int y, PageTreeHost& host)
{
    PageNode* n = drag.node;
    if (!n) return false;
    const int side = drag.side;
    const bool across = side == 1 || side == 2;
    const int axis = across ? 1 : 2;
    int d = across ? x - drag.x : y - drag.y;
    if (d == 0) return false;
    const int last = across ? drag.x : drag.y;

    if (n != root) {
        PageNode* p = n->parent;
        if (!p) return false;
        bool isSecond = p->second == n;
        // Left and top edges are splitters for the second child, right and bottom ones for the
        // first. The remaining edges lie on the parent's own border.
        if ((side == 1 || side == 3) != isSecond) return false;
        PageNode* f = p->first;
        PageNode* s = p->second;
        if (!f || !s) return false;
        int32_t fSize = SizeAlong(f, axis), sSize = SizeAlong(s, axis);
        if (d > 0) {
            int32_t want = sSize - d;
            // The step is cut to what the shrinking side can give: a single pane 180 wide, dragged
            // by 100, stops at 100, so d becomes 80.
            if (!CheckMinSize(want, s, axis)) d = sSize - want;
        } else {
            int32_t want = fSize + d;
            if (!CheckMinSize(want, f, axis)) d = want - fSize;
        }
        if (d == 0) return false;
        f->share = float(double(fSize + d) / double(SizeAlong(p, axis)));
        s->share = 1.0f - f->share;
        host.DrawDragLine(n, side, last);
        host.DrawDragLine(n, side, last + d);
        LayoutNode(f, false, true, host);
        LayoutNode(s, false, true, host);
        // Advances by the cut step, not to the pointer, so the next step is measured from where
        // the border really stands.
        if (across)
            drag.x += d;
        else
            drag.y += d;
        return true;
    }

    // An outer edge: a new pane opens on that side.
    if (host.HasMaximised()) return false;
    if ((side == 1 && d < 0) || (side == 2 && d > 0) || (side == 3 && d < 0) || (side == 4 && d > 0)) return false;
    PageNode* top = root->first;
    if (!top) return false;
    auto* e = new PageNode();
    auto* inner = new PageNode();
    inner->parent = root;
    inner->x = top->x;
    inner->y = top->y;
    inner->width = top->width;
    inner->height = top->height;
    inner->splitKind = SPLIT_LEFT;
    inner->share = 1.0f;
    top->parent = inner;
    e->parent = inner;
    root->first = inner;
    switch (side) {
    case 1: inner->first = e, e->splitKind = SPLIT_LEFT, inner->second = top, top->splitKind = SPLIT_RIGHT; break;
    case 2: inner->first = top, top->splitKind = SPLIT_LEFT, inner->second = e, e->splitKind = SPLIT_RIGHT; break;
    case 3: inner->first = e, e->splitKind = SPLIT_TOP, inner->second = top, top->splitKind = SPLIT_BOTTOM; break;
    default: inner->first = top, top->splitKind = SPLIT_TOP, inner->second = e, e->splitKind = SPLIT_BOTTOM; break;
    }
    int32_t extent = SizeAlong(top, axis);
    e->share = extent > 0 ? float(double(std::abs(d)) / double(extent)) : 0.0f;
    top->share = 1.0f - e->share;
    // The drag goes on at the new pane's inward edge: a pane opened at the left (1) is held by its
    // right edge (2). Later steps then take the sibling branch above.
    static const int facing[5] = {0, 2, 1, 4, 3};
    drag.node = e;
    drag.side = facing[side];
    host.DrawDragLine(n, side, last);
    host.DrawDragLine(e, drag.side, across ? x : y);
    // Create is off because the pane may be just a few pixels wide and would be dropped or widened
    // at once.
    LayoutNode(inner, false, false, host);
    drag.x = x;
    drag.y = y;
    return true;
}

// A node with a window becomes the inner node and its window moves to a new child, so N no longer
// stands for that window. The returned leaf has no window yet and counts as a new pane until one
// is set.
PageNode* SplitLeaf(PageNode* n, float r, int split, PageTreeHost& host)
{
    auto* leaf = new PageNode();
    leaf->parent = n;
    if (!n->window) {
        leaf->splitKind = SPLIT_LEFT;
        leaf->share = 1.0f;
        leaf->x = n->x;
        leaf->y = n->y;
        leaf->width = n->width;
        leaf->height = n->height;
        n->first = leaf;
        return leaf;
    }
    auto* old = new PageNode();
    old->parent = n;
    old->x = n->x;
    old->y = n->y;
    if (split == 1) {
        leaf->splitKind = SPLIT_BOTTOM;
        leaf->share = r;
        leaf->width = n->width;
        leaf->height = RoundHalf(double(r) * n->height);
        leaf->x = n->x;
        leaf->y = n->y + n->height - leaf->height;
        old->splitKind = SPLIT_TOP;
        old->share = 1.0f - r;
        old->width = n->width;
        old->height = n->height - leaf->height;
    } else {
        leaf->splitKind = SPLIT_RIGHT;
        leaf->share = r;
        leaf->width = RoundHalf(double(r) * n->width);
        leaf->height = n->height;
        leaf->x = n->x + n->width - leaf->width;
        leaf->y = n->y;
        old->splitKind = SPLIT_LEFT;
        old->share = 1.0f - r;
        old->width = n->width - leaf->width;
        old->height = n->height;
    }
    old->window = n->window;
    host.SetWindowNode(old->window, old);
    n->window = nullptr;
    n->first = old;
    n->second = leaf;
    return leaf;
}

// The parent keeps its rectangle and takes the sibling's content; N and the sibling node are
// freed, so pointers to them are dead. When null is returned, nothing was changed or freed.
PageNode* RemoveLeaf(PageNode* n, PageTreeHost& host)
{
    PageNode* p = n->parent;
    if (!p || !p->parent) return nullptr;  // the top node: the only pane
    PageNode* s = p->first == n ? p->second : p->first;
    p->first = p->second = nullptr;
    if (s)
        AdoptContent(p, s, host);
    else
        p->window = nullptr;
    delete n;
    return p;
}
