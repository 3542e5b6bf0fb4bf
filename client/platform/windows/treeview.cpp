// The tree view over Qt's tree widget. The window procedure owns selection
// and expansion: Qt only draws the items and scrolls, and never sees the
// mouse buttons or the navigation keys, so its idea of the current item is
// always the one set here.
#include "platform/windows/treeview.h"
#include "platform/base/gbk.h"
#include "platform/windows/commctrl_internal.h"
#include "platform/windows/keys.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

// Carries out the tree view messages on a QTreeWidget, where an item handle is simply the address
// of its TreeItem__. TreeProc receives each message and passes changes to Insert, Select, Expand,
// Delete or SortChildren, which share the set of live handles and the caret kept in TreeWidget.
// Expand and Delete call Select when the caret would vanish with the rows they hide or remove.
// Notices go to the parent in the middle of these operations, and its handler may delete items or
// the whole window; that is why TreeOf and Valid are called again after a notice.
struct TreeItem__ : QTreeWidgetItem {
    std::string text;  // GBK
    LPARAM param = 0;
    UINT state = 0;    // TVIS_BOLD, TVIS_CUT ... (selection and expansion are the tree's)
    int image = 0;
    int selectedImage = 0;
    int childrenHint = 0;  // TVIF_CHILDREN: shows a button without children
};

namespace {

QString ToQ(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }

class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int height = 0;  // 0: the font's
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the width comes from the style. The height must be the same for each row, because
        // the tree is set to uniform row heights and does not measure them one by one.
        return QSize(s.width(), RowHeight(option.font, height));
    }
    // Never lower than the font needs, Chinese characters included; by
    // default a pixel above and below the text as well, or the ink of a
    // Chinese face, which reaches its ascent and descent, touches the next
    // row's.
    static int RowHeight(const QFont& font, int asked)
    {
        // With a font that needs 16 pixels, asking for 0 gives 18, asking for 12 gives 16 and
        // asking for 20 gives 20.
        const int need = commimpl::TextLineHeight(font);
        return asked > 0 ? std::max(asked, need) : need + 2;
    }
};

class TreeWidget : public QTreeWidget {
public:
    TreeWidget(HWND h, QWidget* parent) : QTreeWidget(parent), hwnd(h)
    {
        setHeaderHidden(true);
        setColumnCount(1);
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Double clicks expand through WM_LBUTTONDBLCLK, which asks the parent first; Qt doing it
        // as well would bypass the notices.
        setExpandsOnDoubleClick(false);
        setItemsExpandable(true);
        delegate = new RowHeightDelegate(this);
        setItemDelegate(delegate);
    }
    HWND hwnd;
    // The handles now in the tree. Insert adds to it, and removal must take a handle out before
    // its object is destroyed, or Valid would accept a dangling pointer.
    std::unordered_set<HTREEITEM> items;
    // The selected item, null for none. It is the authority on selection: StateOf reports it, and
    // ShowCaret copies it to Qt.
    HTREEITEM caret = nullptr;
    RowHeightDelegate* delegate;

    // Compares the pointer value without reading through it, so stale handles and special values
    // such as TVI_ROOT can be tested.
    bool Valid(HTREEITEM h) const { return h && items.count(h) != 0; }
    QModelIndex IndexOf(HTREEITEM h) const { return indexFromItem(h); }
    // Top-level items have a null parent in Qt; giving the invisible root instead lets sibling
    // code treat all levels alike.
    QTreeWidgetItem* ParentOrRoot(QTreeWidgetItem* i) { return i->parent() ? i->parent() : invisibleRootItem(); }
    int RowOf(HTREEITEM h) const { return indexFromItem(h).row(); }

protected:
    // Input reaches Qt only for scrolling; selection, expansion and keys are
    // the window procedure's.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    // Left empty so that typed letters cannot move Qt's current item away from caret.
    void keyboardSearch(const QString&) override {}
};

TreeWidget* TreeOf(HWND h)
{
    auto w = winimpl::Find(h);
    // Null when the window is gone or its widget is not a tree, so callers can use it to learn
    // whether the tree outlived a notice.
    return w ? dynamic_cast<TreeWidget*>(w->widget) : nullptr;
}

// The unchecked cast holds because Insert puts only TreeItem__ objects in the tree. Null stays
// null, so results of Qt lookups can be passed straight in.
HTREEITEM Item(QTreeWidgetItem* i) { return static_cast<HTREEITEM>(i); }

QWidget* MakeTree(HWND h, QWidget* parent, DWORD style)
{
    auto* t = new TreeWidget(h, parent);
    t->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    winimpl::BindInnerWidget(h, t->viewport());
    winimpl::TakeWindowFrame(t);
    return t;
}

UINT StateOf(TreeWidget* t, HTREEITEM i)
{
    // Selection and expansion are added from the live tree and never stored in state, so the two
    // cannot disagree.
    UINT s = i->state;
    if (i == t->caret) s |= TVIS_SELECTED;
    if (i->isExpanded()) s |= TVIS_EXPANDED;
    return s;
}

void Describe(TreeWidget* t, HTREEITEM i, TVITEMA* out)
{
    *out = TVITEMA{};
    // The text is not filled in, and the mask says so; a handler that wants it can ask with
    // TVM_GETITEMA. A null item leaves a zeroed record, which is how Select reports that nothing
    // was or will be selected.
    out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    out->hItem = i;
    if (!i) return;
    out->state = StateOf(t, i);
    out->stateMask = 0xFFFF;
    out->lParam = i->param;
}

// An item's descendants, children before parents, then the item.
void PostOrder(QTreeWidgetItem* i, std::vector<HTREEITEM>* out)
{
    // For A with children B and C, where C holds D, the result is B, D, C, A.
    for (int k = 0; k < i->childCount(); ++k) PostOrder(i->child(k), out);
    out->push_back(Item(i));
}

// The hint counts too, so an item whose children are not inserted yet can still be expanded and
// shows as having a button.
bool HasChildren(HTREEITEM i) { return i->childCount() > 0 || i->childrenHint > 0; }

// The items shown above or below: expanded parents show their children.
HTREEITEM NextVisible(TreeWidget* t, HTREEITEM i) { return Item(t->itemBelow(i)); }
HTREEITEM PrevVisible(TreeWidget* t, HTREEITEM i) { return Item(t->itemAbove(i)); }

HTREEITEM LastVisible(TreeWidget* t)
{
    QTreeWidgetItem* root = t->invisibleRootItem();
    if (root->childCount() == 0) return nullptr;
    // Starts at the last top-level item and goes down through last children while they are
    // expanded, so it ends on the bottom row even when that row is scrolled out of view.
    QTreeWidgetItem* i = root->child(root->childCount() - 1);
    while (i->isExpanded() && i->childCount() > 0) i = i->child(i->childCount() - 1);
    return Item(i);
}

void ExpandParents(HTREEITEM i)
{
    for (QTreeWidgetItem* p = i->parent(); p; p = p->parent())
        if (!p->isExpanded()) p->setExpanded(true);
}

bool IsUnder(QTreeWidgetItem* i, QTreeWidgetItem* ancestor)
{
    // Starts from the parent, so an item is not under itself, and a null item is under nothing.
    for (QTreeWidgetItem* p = i ? i->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

void ShowCaret(TreeWidget* t)
{
    // Keeps the widget's own signals quiet while its current item follows caret; the parent hears
    // of the change from Select's notices.
    QSignalBlocker block(t);
    if (t->caret) {
        // The parents are opened before scrolling, since a row inside a collapsed parent has no
        // place to scroll to.
        ExpandParents(t->caret);
        t->setCurrentItem(t->caret);
        t->caret->setSelected(true);
        t->scrollToItem(t->caret);
    } else {
        t->clearSelection();
        t->setCurrentItem(nullptr);
    }
}

// Moves the selection, asking the parent first. False when refused.
bool Select(HWND h, HTREEITEM to, UINT action)
{
    TreeWidget* t = TreeOf(h);
    // A null target is allowed and clears the selection; any other must be a live handle.
    if (!t || (to && !t->Valid(to))) return false;
    // Selecting the current item again sends no notices but still brings it into view.
    if (to == t->caret) {
        if (to) ShowCaret(t);
        return true;
    }
    NMTREEVIEWA nm{};
    nm.action = action;
    Describe(t, t->caret, &nm.itemOld);
    Describe(t, to, &nm.itemNew);
    // A nonzero answer refuses the move. Nothing has been changed up to here, so there is nothing
    // to undo.
    if (SendNotice(h, TVN_SELCHANGINGA, &nm.hdr) != 0) return false;
    t = TreeOf(h);
    if (!t || (to && !t->Valid(to))) return false;
    // Read after the notice, because the handler may itself have moved the selection or deleted
    // the item that held it.
    HTREEITEM old = t->Valid(t->caret) ? t->caret : nullptr;
    t->caret = to;
    ShowCaret(t);
    nm = NMTREEVIEWA{};
    nm.action = action;
    Describe(t, old, &nm.itemOld);
    Describe(t, to, &nm.itemNew);
    SendNotice(h, TVN_SELCHANGEDA, &nm.hdr);
    return true;
}

// Expansion. By the user (notify): the parent is asked first and told
// after; by message the change is silent. Collapsing a parent of the
// selected item selects the parent.
BOOL Expand(HWND h, HTREEITEM i, WPARAM code, bool notify)
{
    TreeWidget* t = TreeOf(h);
    if (!t || !t->Valid(i)) return FALSE;
    bool expanded = i->isExpanded();
    bool want;
    // The low two bits choose the action and TVE_COLLAPSERESET is a separate high bit: 0x8001 & 3
    // is 1, a collapse, and the flag is looked at further down.
    switch (code & 0x3) {
    case TVE_EXPAND: want = true; break;
    case TVE_COLLAPSE: want = false; break;
    case TVE_TOGGLE: want = !expanded; break;
    default: return FALSE;
    }
    if (!HasChildren(i)) return FALSE;
    // Already in the wanted state: no notices are sent, and the result is TRUE for an expanded
    // item and FALSE for a collapsed one.
    if (want == expanded) return want ? TRUE : FALSE;
    NMTREEVIEWA nm{};
    nm.action = want ? UINT(TVE_EXPAND) : UINT(TVE_COLLAPSE);
    if (notify) {
        Describe(t, i, &nm.itemNew);
        // A handler may insert the children at this point, since an item with only a hint gets
        // this far. A nonzero answer stops the change.
        if (SendNotice(h, TVN_ITEMEXPANDINGA, &nm.hdr) != 0) return FALSE;
        t = TreeOf(h);
        if (!t || !t->Valid(i)) return FALSE;
    }
    i->setExpanded(want);
    if (!want && IsUnder(t->caret, i)) Select(h, i, TVC_UNKNOWN);
    if (!want && (code & TVE_COLLAPSERESET)) {
        // Select may have sent notices just before, so the widget and the item are checked again
        // before the children are touched.
        t = TreeOf(h);
        if (t && t->Valid(i)) {
            // Children go away; the parent keeps its button.
            std::vector<HTREEITEM> gone;
            // Collects the descendants without the item itself, which stays.
            for (int k = 0; k < i->childCount(); ++k) PostOrder(i->child(k), &gone);
            for (HTREEITEM g : gone) {
                NMTREEVIEWA d{};
                Describe(t, g, &d.itemOld);
                SendNotice(h, TVN_DELETEITEMA, &d.hdr);
                t = TreeOf(h);
                if (!t) return TRUE;
            }
            for (HTREEITEM g : gone) t->items.erase(g);
            // Keeps HasChildren true once the children are gone; with a hint of 0 a later expand
            // request would return early and the parent would never be asked to fill the item
            // again.
            i->childrenHint = std::max(i->childrenHint, 1);
            // takeChildren hands over ownership, so the items must be deleted here; each takes its
            // own subtree with it.
            qDeleteAll(i->takeChildren());
        }
    }
    if (notify && (t = TreeOf(h)) && t->Valid(i)) {
        // Described afresh, so the notice carries the new expansion state and not the one from
        // before the change.
        nm.itemNew = TVITEMA{};
        Describe(t, i, &nm.itemNew);
        SendNotice(h, TVN_ITEMEXPANDEDA, &nm.hdr);
    }
    return TRUE;
}

HTREEITEM Insert(TreeWidget* t, const TVINSERTSTRUCTA* ins)
{
    if (!ins) return nullptr;
    QTreeWidgetItem* parent;
    if (!ins->hParent || ins->hParent == TVI_ROOT) parent = t->invisibleRootItem();
    else if (t->Valid(ins->hParent)) parent = ins->hParent;
    else return nullptr;
    auto* node = new TreeItem__;
    const TVITEMA& it = ins->item;
    if ((it.mask & TVIF_TEXT) && it.pszText) node->text = it.pszText;
    if (it.mask & TVIF_PARAM) node->param = it.lParam;
    // Only bits named in stateMask count. Selected and expanded are stripped, as StateOf takes
    // them from the tree; an insert neither selects nor expands.
    if (it.mask & TVIF_STATE) node->state = it.state & it.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
    if (it.mask & TVIF_IMAGE) node->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) node->selectedImage = it.iSelectedImage;
    if (it.mask & TVIF_CHILDREN) node->childrenHint = it.cChildren;
    node->setText(0, ToQ(node->text));
    if (node->state & TVIS_BOLD) {
        QFont f = t->font();
        f.setBold(true);
        node->setFont(0, f);
    }
    if (node->childrenHint > 0) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    int n = parent->childCount();
    // The end is the default and also serves an insert-after handle that is stale or belongs to
    // another parent. With TVI_SORT the position moves back from the end: for siblings a, b, c and
    // a new b it goes from 3 to 2 and stops, so equal texts keep insertion order.
    int at = n;
    HTREEITEM after = ins->hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        // After the last sibling whose text does not sort after the new one.
        while (at > 0 && GbkCompareNoCase(static_cast<TreeItem__*>(parent->child(at - 1))->text, node->text) > 0) --at;
    } else if (after && after != TVI_LAST && t->Valid(after) && t->ParentOrRoot(after) == parent) {
        at = t->RowOf(after) + 1;
    }
    parent->insertChild(at, node);
    t->items.insert(node);
    return node;
}

// Removes an item with its children (every one told to the parent first),
// or all items.
BOOL Delete(HWND h, HTREEITEM i)
{
    TreeWidget* t = TreeOf(h);
    if (!t) return FALSE;
    // Null and TVI_ROOT both mean the whole tree, so a caller that passes a null handle empties
    // it.
    bool all = !i || i == TVI_ROOT;
    if (!all && !t->Valid(i)) return FALSE;
    // Children are told before their parents, in their order.
    std::vector<HTREEITEM> gone;
    if (all) {
        for (int k = 0; k < t->topLevelItemCount(); ++k) PostOrder(t->topLevelItem(k), &gone);
    } else {
        PostOrder(i, &gone);
    }
    // A removed selection moves to a neighbour (not when all go).
    if (!all && t->caret && (t->caret == i || IsUnder(t->caret, i))) {
        QTreeWidgetItem* p = t->ParentOrRoot(i);
        int row = t->RowOf(i);
        // Tries the next sibling, then the previous one, then the parent, and ends with no
        // selection. Of rows 0 to 2, removing row 0 selects row 1 and removing row 2 also selects
        // row 1.
        HTREEITEM next = nullptr;
        if (row + 1 < p->childCount()) next = Item(p->child(row + 1));
        else if (row > 0) next = Item(p->child(row - 1));
        else if (i->parent()) next = Item(i->parent());
        // A refusal cannot keep the selection on an item that is about to go, so the caret is
        // cleared instead.
        if (!Select(h, next, TVC_UNKNOWN)) {
            t = TreeOf(h);
            if (!t) return FALSE;
            t->caret = nullptr;
        }
        t = TreeOf(h);
        // The handlers of the selection notices may have deleted this item or the window, in which
        // case there is nothing left to remove.
        if (!t || !t->Valid(i)) return FALSE;
    }
    for (HTREEITEM g : gone) {
        NMTREEVIEWA nm{};
        Describe(t, g, &nm.itemOld);
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        SendNotice(h, TVN_DELETEITEMA, &nm.hdr);
        t = TreeOf(h);
        if (!t) return FALSE;
    }
    if (all) {
        t->caret = nullptr;
        // The handles are forgotten before clear() destroys their objects, so no lookup can find a
        // freed item.
        t->items.clear();
        QSignalBlocker block(t);
        t->clear();
        return TRUE;
    }
    if (!t->Valid(i)) return TRUE;  // a handler took it away already
    for (HTREEITEM g : gone) t->items.erase(g);
    // A handler may have selected something inside the doomed subtree during the delete notices;
    // the caret must not outlive it.
    if (std::find(gone.begin(), gone.end(), t->caret) != gone.end()) t->caret = nullptr;
    QSignalBlocker block(t);
    // Qt's destructor detaches the item from the tree and deletes its children, so one delete
    // removes the whole subtree.
    delete static_cast<QTreeWidgetItem*>(i);
    return TRUE;
}

// Records the expansion of all descendants, since the view forgets it when SortChildren takes them
// out of the tree.
void KeepExpansion(QTreeWidgetItem* i, std::vector<std::pair<QTreeWidgetItem*, bool>>* out)
{
    for (int k = 0; k < i->childCount(); ++k) {
        QTreeWidgetItem* c = i->child(k);
        out->push_back({c, c->isExpanded()});
        KeepExpansion(c, out);
    }
}

// Sorts the children of parent (null: the top level) with less; the items
// keep their handles, values, children, expansion and the selection.
template <class Less>
BOOL SortChildren(TreeWidget* t, HTREEITEM parentItem, bool recurse, Less less)
{
    QTreeWidgetItem* parent;
    if (!parentItem || parentItem == TVI_ROOT) parent = t->invisibleRootItem();
    else if (t->Valid(parentItem)) parent = parentItem;
    else return FALSE;
    std::vector<std::pair<QTreeWidgetItem*, bool>> expansion;
    KeepExpansion(parent, &expansion);
    QSignalBlocker block(t);
    // A stack of parents whose children still need sorting. Without recurse it holds just the
    // first parent and the loop runs once.
    std::vector<QTreeWidgetItem*> level{parent};
    while (!level.empty()) {
        QTreeWidgetItem* p = level.back();
        level.pop_back();
        QList<QTreeWidgetItem*> children = p->takeChildren();
        // The stable sort keeps items that compare equal in their present order, so sorting again
        // does not shuffle them.
        std::stable_sort(children.begin(), children.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return less(static_cast<TreeItem__*>(a), static_cast<TreeItem__*>(b));
        });
        p->addChildren(children);
        if (recurse)
            for (QTreeWidgetItem* c : children) level.push_back(c);
    }
    // Runs after every level is back in place, because setExpanded works through the view and has
    // no effect on a detached item.
    for (auto& [item, expanded] : expansion)
        if (expanded) item->setExpanded(true);
    // Taking the items out also disturbed Qt's current item, so it is set again from caret; no
    // selection notice is sent.
    if (t->caret) ShowCaret(t);
    return TRUE;
}

BOOL ItemRect(TreeWidget* t, RECT* r, bool textOnly)
{
    if (!r) return FALSE;
    HTREEITEM i;
    // The caller passes the handle in the first bytes of the rectangle that receives the result.
    // It has to be read before the rectangle is written, and memcpy avoids reading a RECT as a
    // pointer type.
    std::memcpy(&i, r, sizeof i);
    if (!t->Valid(i)) return FALSE;
    QRect v = t->visualItemRect(i);
    // An item in a collapsed parent has no valid rectangle, and one scrolled out of view fails as
    // well.
    if (!v.isValid() || v.bottom() < 0 || v.top() > t->viewport()->height()) return FALSE;
    if (textOnly) {
        // The 6 extra pixels match those in HitTest, so the label rectangle and the clickable
        // label agree. A 40 pixel text gives 46, or less when the row is narrower.
        int w = t->fontMetrics().horizontalAdvance(i->QTreeWidgetItem::text(0)) + 6;
        v.setWidth(std::min(v.width(), w));
    } else {
        v.setLeft(0);
        v.setRight(t->viewport()->width() - 1);
    }
    POINT origin = winimpl::ClientOrigin(t->hwnd);
    // Qt gives viewport coordinates, while callers expect them relative to the window's client
    // area; the offset is the distance between the two origins.
    QPoint off = t->viewport()->mapTo(t, QPoint(0, 0)) - QPoint(origin.x, origin.y);
    // The result is then built from left plus width, as Windows rectangles exclude their right
    // edge while QRect::right() is the last pixel inside: left 10 and width 46 give 56.
    v.translate(off);
    *r = RECT{v.left(), v.top(), v.left() + v.width(), v.top() + v.height()};
    return TRUE;
}

HTREEITEM HitTest(TreeWidget* t, POINT pt, UINT* flags)
{
    // The reverse of the shift in ItemRect: from client coordinates to the viewport, where Qt
    // looks items up.
    POINT origin = winimpl::ClientOrigin(t->hwnd);
    QPoint p = t->viewport()->mapFrom(t, QPoint(pt.x + origin.x, pt.y + origin.y));
    UINT f = 0;
    QRect vr = t->viewport()->rect();
    // Outside flags can combine, as with a point above and to the left. In a view 100 pixels high,
    // y = 99 is inside and y = 100 is below.
    if (p.y() < 0) f |= TVHT_ABOVE;
    if (p.y() >= vr.height()) f |= TVHT_BELOW;
    if (p.x() < 0) f |= TVHT_TOLEFT;
    if (p.x() >= vr.width()) f |= TVHT_TORIGHT;
    HTREEITEM i = nullptr;
    if (!f) {
        i = Item(t->itemAt(p));
        if (!i) {
            f = TVHT_NOWHERE;
        } else {
            QRect r = t->visualItemRect(i);
            // With the row starting at 40, an indentation of 20 and a text 30 wide, the button
            // covers x from 20 to 39, the label 40 to 75, and 76 onwards is right of the item.
            int textRight = r.left() + t->fontMetrics().horizontalAdvance(i->QTreeWidgetItem::text(0)) + 6;
            int button = r.left() - t->indentation();
            if (p.x() >= r.left() && p.x() < textRight) f = TVHT_ONITEMLABEL;
            else if (p.x() >= textRight) f = TVHT_ONITEMRIGHT;
            else if (p.x() >= button && HasChildren(i) && (i->parent() || t->rootIsDecorated())) f = TVHT_ONITEMBUTTON;
            else f = TVHT_ONITEMINDENT;
        }
    }
    if (flags) *flags = f;
    return i;
}

int PageRows(TreeWidget* t)
{
    // Takes the height of the top row as that of all rows: a 100 pixel view with 18 pixel rows has
    // 5. An empty tree counts as 1, so callers never get 0.
    HTREEITEM top = Item(t->itemAt(0, 0));
    int row = top ? t->visualItemRect(top).height() : 0;
    return row > 0 ? std::max(1, t->viewport()->height() / row) : 1;
}

// Returns 0 for a key that was handled, even if nothing moved, and -1 for one that TreeProc should
// pass on to the default procedure.
LRESULT Key(HWND h, TreeWidget* t, int vk)
{
    HTREEITEM c = t->caret;
    HTREEITEM to = nullptr;
    switch (vk) {
    case VK_UP: to = c ? PrevVisible(t, c) : Item(t->topLevelItem(0)); break;
    case VK_DOWN: to = c ? NextVisible(t, c) : Item(t->topLevelItem(0)); break;
    case VK_HOME: to = Item(t->topLevelItem(0)); break;
    case VK_END: to = LastVisible(t); break;
    case VK_PRIOR:
    case VK_NEXT:
        to = c;
        // Moves one row less than a page, so one row of the old page stays in view: 5 rows give 4
        // steps. It stops early at either end of the tree.
        for (int k = PageRows(t) - 1; k > 0 && to; --k) {
            HTREEITEM n = vk == VK_NEXT ? NextVisible(t, to) : PrevVisible(t, to);
            if (!n) break;
            to = n;
        }
        if (!to) to = Item(t->topLevelItem(0));
        break;
    case VK_LEFT:
        if (!c) return 0;
        // The first press closes an open item and the next goes to its parent. On a closed
        // top-level item the parent is null and nothing moves.
        if (c->isExpanded() && HasChildren(c)) Expand(h, c, TVE_COLLAPSE, true);
        else to = Item(c->parent());
        break;
    case VK_RIGHT:
        if (!c) return 0;
        // The mirror of the left key: it opens a closed item first, then steps to its first child,
        // if there is one.
        if (!c->isExpanded() && HasChildren(c)) Expand(h, c, TVE_EXPAND, true);
        else to = Item(c->child(0));
        break;
    case VK_ADD:
        if (c) Expand(h, c, TVE_EXPAND, true);
        return 0;
    case VK_SUBTRACT:
        if (c) Expand(h, c, TVE_COLLAPSE, true);
        return 0;
    default: return -1;
    }
    if (to) Select(h, to, TVC_BYKEYBOARD);
    return 0;
}

LRESULT TreeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TreeWidget* t = TreeOf(h);
    if (!t) return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case TVM_INSERTITEMA: return reinterpret_cast<LRESULT>(Insert(t, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM: return Delete(h, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: return Expand(h, reinterpret_cast<HTREEITEM>(lParam), wParam, false);
    case TVM_GETITEMRECT: return ItemRect(t, reinterpret_cast<RECT*>(lParam), wParam != 0);
    case TVM_GETCOUNT: return LRESULT(t->items.size());
    case TVM_GETINDENT: return t->indentation();
    case TVM_SETINDENT: t->setIndentation(std::max(0, int(wParam))); return TRUE;
    case TVM_GETNEXTITEM: {
        auto i = reinterpret_cast<HTREEITEM>(lParam);
        // Only computed here, not yet enforced, because the requests in the first switch work
        // without a valid item.
        bool valid = t->Valid(i);
        switch (wParam) {
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(Item(t->topLevelItem(0)));
        case TVGN_CARET: return reinterpret_cast<LRESULT>(t->caret);
        case TVGN_FIRSTVISIBLE: return reinterpret_cast<LRESULT>(Item(t->itemAt(0, 0)));
        case TVGN_LASTVISIBLE: return reinterpret_cast<LRESULT>(LastVisible(t));
        case TVGN_DROPHILITE: return 0;
        case TVGN_CHILD:
            if (!i || i == TVI_ROOT) return reinterpret_cast<LRESULT>(Item(t->topLevelItem(0)));
            return valid ? reinterpret_cast<LRESULT>(Item(i->child(0))) : 0;
        default: break;
        }
        if (!valid) return 0;
        switch (wParam) {
        case TVGN_PARENT: return reinterpret_cast<LRESULT>(Item(i->parent()));
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            QTreeWidgetItem* p = t->ParentOrRoot(i);
            // At row 0 the previous row is -1, and at the last of 3 rows the next is 3; both fall
            // outside the range and give a null handle.
            int row = t->RowOf(i) + (wParam == TVGN_NEXT ? 1 : -1);
            return row >= 0 && row < p->childCount() ? reinterpret_cast<LRESULT>(Item(p->child(row))) : 0;
        }
        case TVGN_NEXTVISIBLE: return reinterpret_cast<LRESULT>(NextVisible(t, i));
        case TVGN_PREVIOUSVISIBLE: return reinterpret_cast<LRESULT>(PrevVisible(t, i));
        default: return 0;
        }
    }
    case TVM_SELECTITEM:
        if (wParam != TVGN_CARET && wParam != TVGN_FIRSTVISIBLE) return FALSE;
        if (wParam == TVGN_FIRSTVISIBLE) {
            auto i = reinterpret_cast<HTREEITEM>(lParam);
            if (!t->Valid(i)) return FALSE;
            // Opens the parents silently, without expansion notices, since a hidden row cannot be
            // scrolled to.
            ExpandParents(i);
            t->scrollToItem(i, QAbstractItemView::PositionAtTop);
            return TRUE;
        }
        return Select(h, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN) ? TRUE : FALSE;
    case TVM_GETITEMA: {
        auto* it = reinterpret_cast<TVITEMA*>(lParam);
        if (!it || !t->Valid(it->hItem)) return FALSE;
        HTREEITEM i = it->hItem;
        if ((it->mask & TVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            // cchTextMax includes the terminator, so a 10 byte text in a buffer of 8 is cut to 7
            // bytes and a zero.
            size_t n = std::min(i->text.size(), size_t(it->cchTextMax) - 1);
            std::memcpy(it->pszText, i->text.data(), n);
            it->pszText[n] = 0;
        }
        if (it->mask & TVIF_PARAM) it->lParam = i->param;
        // An empty stateMask is taken as a request for all the state bits.
        if (it->mask & TVIF_STATE) it->state = StateOf(t, i) & (it->stateMask ? it->stateMask : 0xFFFFu);
        if (it->mask & TVIF_IMAGE) it->iImage = i->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = i->selectedImage;
        // Real children win over the hint, so a parent filled later reports 1 even if it was
        // inserted with a hint of 0.
        if (it->mask & TVIF_CHILDREN) it->cChildren = i->childCount() > 0 ? 1 : i->childrenHint;
        return TRUE;
    }
    case TVM_SETITEMA: {
        auto* it = reinterpret_cast<const TVITEMA*>(lParam);
        if (!it || !t->Valid(it->hItem)) return FALSE;
        HTREEITEM i = it->hItem;
        if ((it->mask & TVIF_TEXT) && it->pszText) {
            i->text = it->pszText;
            i->setText(0, ToQ(i->text));
        }
        if (it->mask & TVIF_PARAM) i->param = it->lParam;
        if (it->mask & TVIF_IMAGE) i->image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) i->selectedImage = it->iSelectedImage;
        if (it->mask & TVIF_CHILDREN) {
            i->childrenHint = it->cChildren;
            i->setChildIndicatorPolicy(it->cChildren > 0 ? QTreeWidgetItem::ShowIndicator
                                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
        if (it->mask & TVIF_STATE) {
            // Only masked bits change: a stateMask of TVIS_BOLD with a zero state removes bold and
            // leaves TVIS_CUT as it was.
            UINT m = it->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
            i->state = (i->state & ~m) | (it->state & m);
            QFont f = t->font();
            f.setBold(i->state & TVIS_BOLD);
            i->setFont(0, f);
            if (it->stateMask & TVIS_EXPANDED) Expand(h, i, (it->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE, false);
            // A request to clear the selected bit does nothing here; selection moves only by
            // selecting. Select tests the handle again, as the expansion before it can send
            // selection notices.
            if ((it->stateMask & TVIS_SELECTED) && (it->state & TVIS_SELECTED)) Select(h, i, TVC_UNKNOWN);
        }
        return TRUE;
    }
    case TVM_GETVISIBLECOUNT: return PageRows(t);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        info->hItem = HitTest(t, info->pt, &info->flags);
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        auto i = reinterpret_cast<HTREEITEM>(lParam);
        if (!t->Valid(i)) return FALSE;
        ExpandParents(i);
        t->scrollToItem(i);
        return TRUE;
    }
    case TVM_SORTCHILDREN:
        return SortChildren(t, reinterpret_cast<HTREEITEM>(lParam), wParam != 0,
                            [](TreeItem__* a, TreeItem__* b) { return GbkCompareNoCase(a->text, b->text) < 0; });
    case TVM_SORTCHILDRENCB: {
        auto* cb = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!cb || !cb->lpfnCompare) return FALSE;
        // The callback sees the items' param values and not their handles, and a negative result
        // puts the first before the second.
        return SortChildren(t, cb->hParent, false, [cb](TreeItem__* a, TreeItem__* b) {
            return cb->lpfnCompare(a->param, b->param, cb->lParam) < 0;
        });
    }
    case TVM_SETITEMHEIGHT: {
        int old = t->delegate->height;
        t->delegate->height = int(wParam) > 0 ? int(wParam) : 0;
        // Qt keeps the row sizes it has measured, so the new height shows only after a fresh
        // layout.
        t->doItemsLayout();
        return old;
    }
    case TVM_GETITEMHEIGHT: {
        return RowHeightDelegate::RowHeight(t->font(), t->delegate->height);
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        // Changing the focus can run other handlers, so the tree is fetched again before it is
        // used.
        t = TreeOf(h);
        if (!t) return 0;
        UINT flags = 0;
        HTREEITEM i = HitTest(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        // The right button takes the focus but leaves the selection alone. A left click on the
        // button toggles the item without selecting it, and one on the indent does neither.
        if (msg == WM_LBUTTONDOWN && i) {
            if (flags & TVHT_ONITEMBUTTON) Expand(h, i, TVE_TOGGLE, true);
            else if (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) Select(h, i, TVC_BYMOUSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        NMHDR nm{};
        SendNotice(h, NM_CLICK, &nm);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR nm{};
        if (SendNotice(h, NM_RCLICK, &nm) != 0) return 0;
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    case WM_LBUTTONDBLCLK: {
        NMHDR nm{};
        // A nonzero answer means the parent dealt with the double click, and the item is not
        // toggled.
        if (SendNotice(h, NM_DBLCLK, &nm) != 0) return 0;
        t = TreeOf(h);
        if (!t) return 0;
        UINT flags = 0;
        // Tested after the notice, so the item found is one that is still in the tree.
        HTREEITEM i = HitTest(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        if (i && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT))) Expand(h, i, TVE_TOGGLE, true);
        return 0;
    }
    case WM_KEYDOWN:
        if (LRESULT r = Key(h, t, int(wParam)); r != -1) return r;
        return DefWindowProcA(h, msg, wParam, lParam);
    // The items are deleted before the default procedure runs, while TreeOf can still find the
    // widget and the parent can free what it keeps in param.
    case WM_DESTROY: {
        // Every item is told once more as the tree goes.
        Delete(h, TVI_ROOT);
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterTreeViewClass()
{
    static bool done = false;
    if (done) return;
    // Remembers only success, so a failed registration is tried again on the next call. CS_DBLCLKS
    // is needed for the window to receive WM_LBUTTONDBLCLK.
    done = winimpl::RegisterStockClass(WC_TREEVIEW, CS_DBLCLKS, TreeProc, MakeTree) != 0;
    if (done) commimpl::AddCommonClass({WC_TREEVIEW, TreeProc, MakeTree});
}
