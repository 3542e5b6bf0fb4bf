// Common controls of the class library: tree view and list view.
#include "vcl/comctrls.h"
#include "platform/base/gbk.h"
#include "platform/windows/listview.h"
#include "platform/windows/treeview.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// =============================================================================
// Tree view
// =============================================================================

namespace {

// Keeps a tree and a list in memory as node and item objects, and mirrors them in native Windows
// controls while a window handle exists. Methods change the objects first and then send the
// matching message, or, without a window, store the state for later. CreateWnd fills a new window
// from the objects, and KeepStates copies selection, expansion, widths and row states back before
// the window goes. Each native item carries its object's pointer as lParam, and notices reach
// WndProc, which checks that pointer against the collection before using it. The flags quiet_ and
// windowGoing_ mute events while the code itself fills, clears or destroys a window.
TVITEMA TextItem(HTREEITEM item, const AnsiString& text)
{
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = const_cast<char*>(text.c_str());
    return it;
}

// Orders window items by the index_ values of their nodes, so those must be renumbered before the
// sort message is sent. With roots b, a sorted to a=0, b=1, comparing b to a finds 1 > 0 and
// answers 1, so b goes after a.
int CompareNodes(LPARAM a, LPARAM b, LPARAM)
{
    return reinterpret_cast<TTreeNode*>(a)->GetIndex() < reinterpret_cast<TTreeNode*>(b)->GetIndex()   ? -1
           : reinterpret_cast<TTreeNode*>(a)->GetIndex() > reinterpret_cast<TTreeNode*>(b)->GetIndex() ? 1
                                                                                                        : 0;
}

}  // namespace

// ---- TTreeNode ----

TTreeView* TTreeNode::GetTreeView() const { return owner_->owner_; }

// Gives the live list that holds this node, not a copy: the parent's children, or the roots for a
// node without a parent. Forget erases through this reference.
std::vector<TTreeNode*>& TTreeNode::Siblings() const { return parent_ ? parent_->children_ : owner_->roots_; }

void TTreeNode::SetText(AnsiString t)
{
    // The text is stored first, so it also holds for a node that has no window item yet;
    // InsertInWindow sends it later.
    text_ = std::move(t);
    TTreeView* tv = GetTreeView();
    if (item_ && tv->HandleAllocated()) {
        TVITEMA it = TextItem(item_, text_);
        SendMessageA(tv->GetHandle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

// Counts the ancestors: a root is at level 0, its child at 1.
int TTreeNode::GetLevel() const
{
    int n = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_) ++n;
    return n;
}

// Counts the steps back to the first node in tree order, so the cost grows with the position. For
// roots A (child B) and C, C goes back to B and then to A, which gives 2.
int TTreeNode::GetAbsoluteIndex() const
{
    int i = 0;
    for (const TTreeNode* n = GetPrev(); n; n = n->GetPrev()) ++i;
    return i;
}

// Stores the flag apart from the real children, so a node can be marked as having some before they
// are added. Expand tests GetHasChildren before it raises the event in which a handler can add
// them.
void TTreeNode::SetHasChildren(bool h)
{
    hasChildren_ = h;
    TTreeView* tv = GetTreeView();
    if (item_ && tv->HandleAllocated()) {
        TVITEMA it{};
        it.mask = TVIF_CHILDREN;
        it.hItem = item_;
        it.cChildren = h ? 1 : 0;
        SendMessageA(tv->GetHandle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

bool TTreeNode::GetExpanded() const
{
    TTreeView* tv = GetTreeView();
    // The window is the authority while the node has an item in it; expanded_ answers otherwise
    // and is brought up to date by KeepStates before a window goes.
    if (!item_ || !tv->HandleAllocated()) return expanded_;
    TVITEMA it{};
    it.mask = TVIF_STATE;
    it.hItem = item_;
    it.stateMask = TVIS_EXPANDED;
    SendMessageA(tv->GetHandle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return (it.state & TVIS_EXPANDED) != 0;
}

void TTreeNode::SetExpanded(bool e)
{
    // Goes through Expand and Collapse, so the asking events run and a handler can refuse; the
    // state may be unchanged afterwards.
    if (e) Expand(false);
    else Collapse(false);
}

bool TTreeNode::GetSelected() const { return GetTreeView()->GetSelected() == this; }

void TTreeNode::SetSelected(bool s)
{
    TTreeView* tv = GetTreeView();
    // Clearing touches the tree's selection only when this node holds it, so SetSelected(false) on
    // another node does not drop the current selection.
    if (s) tv->SetSelected(this);
    else if (tv->GetSelected() == this) tv->SetSelected(nullptr);
}

TTreeNode* TTreeNode::Item(int index) const
{
    if (index < 0 || index >= int(children_.size())) throw std::out_of_range("TTreeNode::Item: index out of range");
    return children_[size_t(index)];
}

// Relies on index_ being the node's position in Siblings(). Code that inserts, erases or sorts
// must renumber the list before this is called again.
TTreeNode* TTreeNode::getNextSibling() const
{
    const auto& s = Siblings();
    return index_ + 1 < int(s.size()) ? s[size_t(index_ + 1)] : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const { return index_ > 0 ? Siblings()[size_t(index_ - 1)] : nullptr; }

// Walks in tree order, parents before children. A node with children gives its first child;
// otherwise the climb takes the first next sibling found on this node or an ancestor. With roots A
// (child B) and C, B has no sibling, so the climb reaches A and answers C. The last node gives
// null.
TTreeNode* TTreeNode::GetNext() const
{
    if (!children_.empty()) return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* s = n->getNextSibling()) return s;
    return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is no such sibling. With roots A (child B) and C, C steps to A and then down to B.
TTreeNode* TTreeNode::GetPrev() const
{
    TTreeNode* s = getPrevSibling();
    if (!s) return parent_;
    while (!s->children_.empty()) s = s->children_.back();
    return s;
}

// Like GetNext, but steps into children only when this node is expanded. It does not check this
// node's own ancestors, so start it from a node that is itself visible.
TTreeNode* TTreeNode::GetNextVisible() const
{
    if (!children_.empty() && GetExpanded()) return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* s = n->getNextSibling()) return s;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const
{
    TTreeNode* s = getPrevSibling();
    if (!s) return parent_;
    while (!s->children_.empty() && s->GetExpanded()) s = s->children_.back();
    return s;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const
{
    for (TTreeNode* p = parent_; p; p = p->parent_)
        if (p == node) return true;
    return false;
}

// Means that every ancestor is expanded. It says nothing about scrolling: a node outside the
// client area still counts as visible.
bool TTreeNode::IsVisible() const
{
    for (TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->GetExpanded()) return false;
    return true;
}

void TTreeNode::Expand(bool recurse)
{
    TTreeView* tv = GetTreeView();
    // The cheap tests come first, so OnExpanding is not raised for a node that is childless or
    // already open. A handler may add children here; with a window they are inserted before the
    // expand message below is sent.
    if (GetHasChildren() && !GetExpanded() && tv->CanExpand(this)) {
        if (item_ && tv->HandleAllocated())
            SendMessageA(tv->GetHandle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
        expanded_ = true;
        tv->Expand(this);
    }
    if (recurse)
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    TTreeView* tv = GetTreeView();
    // Works as Expand does: a refused or needless collapse changes nothing on this node, yet with
    // recurse the children are still visited.
    if (GetHasChildren() && GetExpanded() && tv->CanCollapse(this)) {
        if (item_ && tv->HandleAllocated())
            SendMessageA(tv->GetHandle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item_));
        expanded_ = false;
        tv->Collapse(this);
    }
    if (recurse)
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->Collapse(true);
}

void TTreeNode::MakeVisible()
{
    TTreeView* tv = GetTreeView();
    if (item_ && tv->HandleAllocated()) {
        SendMessageA(tv->GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item_));
        return;
    }
    // Without a window the ancestors are opened just in the kept flags, and no expand events are
    // raised. CreateWnd then sends the expand messages from those flags.
    for (TTreeNode* p = parent_; p; p = p->parent_) p->expanded_ = true;
}

void TTreeNode::Delete() { owner_->Delete(this); }

// Takes the last child each time and tests the list again, as Delete removes the child from
// children_ when this node is staying.
void TTreeNode::DeleteChildren()
{
    while (!children_.empty()) owner_->Delete(children_.back());
}

TRect TTreeNode::DisplayRect(bool textOnly) const
{
    TTreeView* tv = GetTreeView();
    RECT r{};
    if (!item_ || !tv->HandleAllocated()) return TRect();
    HTREEITEM id = item_;
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it will fill.
    // Copying the bytes avoids writing through a pointer of the wrong type.
    std::memcpy(&r, &id, sizeof id);
    if (!SendMessageA(tv->GetHandle(), TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r))) return TRect();
    return TRect(r);
}

// A null compare function does not force text order: SortLevel then uses OnCompare if it is set,
// and the texts only without it.
bool TTreeNode::AlphaSort(bool recurse) { return CustomSort(nullptr, 0, recurse); }

// Sorts this node's children, not the level the node itself is in.
bool TTreeNode::CustomSort(TTVCompare compare, intptr_t data, bool recurse)
{
    return GetTreeView()->SortLevel(this, compare, data, recurse);
}

// ---- TTreeNodes ----

TTreeNodes::~TTreeNodes() { FreeAll(); }

// Frees the nodes from all_, not by walking the tree, so no links are followed while memory goes.
// It raises no events; Clear does that beforehand.
void TTreeNodes::FreeAll()
{
    for (TTreeNode* n : all_) delete n;
    all_.clear();
    roots_.clear();
    flat_.clear();
    flatValid_ = false;
}

TTreeNode* TTreeNodes::Item(int index) const
{
    // Builds a flat list in tree order on first use, so a loop over indexes does not walk the tree
    // each time. Adding, forgetting, sorting and clearing drop it; a new operation that alters the
    // order must reset flatValid_ too.
    if (!flatValid_) {
        flat_.clear();
        flat_.reserve(all_.size());
        for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) flat_.push_back(n);
        flatValid_ = true;
    }
    if (index < 0 || index >= int(flat_.size())) throw std::out_of_range("TTreeNodes::Item: index out of range");
    return flat_[size_t(index)];
}

// All the adding methods end here. The node is linked and numbered before InsertInWindow runs,
// because that step finds its place through the siblings' index_ values.
TTreeNode* TTreeNodes::InternalAdd(TTreeNode* parent, int index, const AnsiString& s, void* data)
{
    // Checked before anything is allocated or linked, so a foreign parent leaves the tree as it
    // was.
    if (parent && !Contains(parent)) throw std::invalid_argument("TTreeNodes: the node is not of this tree");
    auto* node = new TTreeNode(this);
    node->parent_ = parent;
    node->text_ = s;
    node->data_ = data;
    std::vector<TTreeNode*>& list = parent ? parent->children_ : roots_;
    // An index out of range is moved to the nearest end. In a list of three, -1 becomes 0 and 9
    // becomes 3, which appends.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, node);
    // Nodes before the insertion point keep their numbers. Inserting at 1 in a list of three gives
    // the new node 1, and the old 1 and 2 become 2 and 3.
    for (size_t i = size_t(index); i < list.size(); ++i) list[i]->index_ = int(i);
    all_.insert(node);
    flatValid_ = false;
    InsertInWindow(node);
    return node;
}

// Puts a node (and its children) into the window after its previous
// sibling.
void TTreeNodes::InsertInWindow(TTreeNode* node)
{
    if (!owner_->HandleAllocated()) return;
    // A parent without a window item cannot take children yet. They come in with the parent,
    // through the recursion at the end.
    if (node->parent_ && !node->parent_->item_) return;
    TVINSERTSTRUCTA ins{};
    ins.hParent = node->parent_ ? node->parent_->item_ : TVI_ROOT;
    TTreeNode* prev = node->getPrevSibling();
    // The previous sibling must already be in the window to be used as an anchor, which is why
    // lists are inserted front to back. With no such anchor the node goes first, unless it is the
    // last of its list, which the next line handles.
    ins.hInsertAfter = prev && prev->item_ ? prev->item_ : TVI_FIRST;
    if (!node->getNextSibling()) ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.pszText = const_cast<char*>(node->text_.c_str());
    // The node's address travels with the item; notices and queries hand it back and NodeOf turns
    // it into a node again. CompareNodes also gets it.
    ins.item.lParam = reinterpret_cast<LPARAM>(node);
    ins.item.cChildren = node->hasChildren_ ? 1 : 0;
    node->item_ = reinterpret_cast<HTREEITEM>(
        SendMessageA(owner_->GetHandle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    for (TTreeNode* c : node->children_) InsertInWindow(c);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& s, void* data)
{
    // The new node becomes the last in the sibling's level, not the one right after the sibling. A
    // null sibling means the top level.
    TTreeNode* parent = sibling ? sibling->parent_ : nullptr;
    return InternalAdd(parent, parent ? parent->GetCount() : int(roots_.size()), s, data);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const AnsiString& s, void* data)
{
    return InternalAdd(sibling ? sibling->parent_ : nullptr, 0, s, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& s, void* data)
{
    return InternalAdd(parent, parent ? parent->GetCount() : int(roots_.size()), s, data);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const AnsiString& s, void* data)
{
    return InternalAdd(parent, 0, s, data);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const AnsiString& s, void* data)
{
    if (!sibling) return AddObject(nullptr, s, data);
    // The new node takes the sibling's index, and the renumbering in InternalAdd moves the sibling
    // and those after it up by one.
    return InternalAdd(sibling->parent_, sibling->index_, s, data);
}

// Raises the deletion event and then unlinks and frees one node. It does not free children, so
// they must be forgotten first; Delete and the window's notices keep that order. After the call
// the pointer is dead.
void TTreeNodes::Forget(TTreeNode* node)
{
    if (!Contains(node)) return;
    // The event runs while the node is still linked and in the collection, so a handler can read
    // its text, data and parent.
    owner_->Delete(node);
    // Only the top of a deleted branch leaves its sibling list, as its parent stays. For a node
    // whose parent is dying too, the list goes with the parent, and skipping the erase saves
    // renumbering it for each child.
    if (!node->dying_ || !node->parent_ || !node->parent_->dying_) {
        std::vector<TTreeNode*>& list = node->Siblings();
        auto it = std::find(list.begin(), list.end(), node);
        if (it != list.end()) {
            size_t at = size_t(it - list.begin());
            list.erase(it);
            for (size_t i = at; i < list.size(); ++i) list[i]->index_ = int(i);
        }
        // When the last child has gone, the parent's flag is cleared as well, even if it was set
        // by SetHasChildren.
        if (node->parent_ && node->parent_->children_.empty()) node->parent_->hasChildren_ = false;
    }
    // The selection kept for the next window must not point to a freed node.
    if (owner_->pendingSelected_ == node) owner_->pendingSelected_ = nullptr;
    all_.erase(node);
    flatValid_ = false;
    delete node;
}

void TTreeNodes::Delete(TTreeNode* node)
{
    if (!node || !Contains(node)) return;
    // The whole branch goes; its nodes need not leave their parents' lists.
    std::vector<TTreeNode*> stack{node};
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        // The whole branch must be marked before the first node is forgotten, because Forget reads
        // the parent's mark to choose whether to unlink.
        n->dying_ = true;
        for (TTreeNode* c : n->children_) stack.push_back(c);
    }
    if (node->item_ && owner_->HandleAllocated()) {
        // The window tells every item, children first, and each is forgotten then.
        SendMessageA(owner_->GetHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->item_));
        // Normally the notices have already forgotten the node, and it must not be touched again.
        // If it is still in the collection, the code below removes the branch by hand.
        if (!Contains(node)) return;
    }
    std::vector<TTreeNode*> order;
    stack.assign(1, node);
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (TTreeNode* c : n->children_) stack.push_back(c);
    }
    // Parents enter the order before their children, so going backwards frees children first. For
    // A with B and C the order is A, C, B, and the nodes are forgotten as B, C, A.
    for (auto it = order.rbegin(); it != order.rend(); ++it) Forget(*it);
}

void TTreeNodes::Clear()
{
    if (all_.empty()) return;
    // WndProc tells a clearing from other deletions by quiet_ together with this mark, and then
    // only raises the event. The nodes stay allocated and linked until FreeAll.
    for (TTreeNode* n : all_) n->dying_ = true;
    if (owner_->HandleAllocated()) {
        // Each item is told (the deletion event); freeing waits for the end.
        bool saved = owner_->quiet_;
        owner_->quiet_ = true;
        SendMessageA(owner_->GetHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        owner_->quiet_ = saved;
    } else {
        // Without a window there are no notices, so the deletion event is raised here for each
        // node while the links are still whole.
        for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) owner_->Delete(n);
    }
    owner_->pendingSelected_ = nullptr;
    FreeAll();
}

void TTreeNodes::BeginUpdate()
{
    // Calls nest: only the step from 0 to 1 turns drawing off. Each BeginUpdate needs its own
    // EndUpdate, or the window stays frozen.
    if (updating_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored, so the counter does not go below zero.
    // After two BeginUpdate calls the first EndUpdate leaves 1 and returns, and the second reaches
    // 0 and redraws.
    if (updating_ == 0 || --updating_ > 0) return;
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), WM_SETREDRAW, TRUE, 0);
        // Turning drawing on again does not repaint what changed in the meantime, so a repaint is
        // asked for.
        owner_->Invalidate();
    }
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), Items(new TTreeNodes(this))
{
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
}

TTreeView::~TTreeView()
{
    // Set for good, so the deletion notices of the closing window leave the nodes alone. The nodes
    // are freed after DestroyHandle, because KeepStates still walks them.
    windowGoing_ = true;
    DestroyHandle();
    delete Items;
}

void TTreeView::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_TREEVIEW;
    p.Style |= WS_TABSTOP;
    if (showButtons_) p.Style |= TVS_HASBUTTONS;
    if (showLines_) p.Style |= TVS_HASLINES;
    if (showRoot_) p.Style |= TVS_LINESATROOT;
    // The property and the style have opposite senses: TVS_SHOWSELALWAYS keeps the selection
    // visible without focus, so it is set when hiding is off.
    if (!hideSelection_) p.Style |= TVS_SHOWSELALWAYS;
    if (rowSelect_) p.Style |= TVS_FULLROWSELECT;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TTreeView::CreateWnd()
{
    TWinControl::CreateWnd();
    // Filling the window and restoring its state must not look like user actions, so selection and
    // expansion events are held back until the end.
    quiet_ = true;
    for (TTreeNode* n : Items->roots_) Items->InsertInWindow(n);
    // Expansion waits until all nodes are in, as an item can only open once it has children in the
    // window. Selection comes last for a similar reason: it needs the node's new item_.
    for (TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNext())
        if (n->expanded_ && n->item_) SendMessageA(handle_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(n->item_));
    if (pendingIndent_ >= 0) SendMessageA(handle_, TVM_SETINDENT, WPARAM(pendingIndent_), 0);
    if (pendingSelected_ && pendingSelected_->item_)
        SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(pendingSelected_->item_));
    // From here on the window holds the selection; a pointer left here could go stale.
    pendingSelected_ = nullptr;
    quiet_ = false;
}

// Copies what only the window knows into the objects. It must run while the handle still works,
// and items are set to null last, because GetExpanded needs them to ask the window.
void TTreeView::KeepStates()
{
    if (!handle_) return;
    pendingSelected_ = GetSelected();
    pendingIndent_ = GetIndent();
    for (TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNext()) n->expanded_ = n->GetExpanded();
    for (TTreeNode* n : Items->all_) n->item_ = nullptr;
}

void TTreeView::DestroyHandle()
{
    if (!handle_) return;
    bool saved = windowGoing_;
    // Keeps the WM_DESTROY branch of WndProc from saving the states a second time, and makes
    // deletion notices leave the nodes alone. The old value is put back so that the destructor's
    // setting survives.
    windowGoing_ = true;
    KeepStates();
    TWinControl::DestroyHandle();
    windowGoing_ = saved;
}

TTreeNode* TTreeView::NodeOf(LPARAM param) const
{
    auto* n = reinterpret_cast<TTreeNode*>(param);
    // The collection is asked before the pointer is followed, so null or an address that is no
    // longer a node gives null.
    return n && Items->Contains(n) ? n : nullptr;
}

TTreeNode* TTreeView::GetSelected() const
{
    if (!handle_) return pendingSelected_;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    if (!SendMessageA(handle_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return NodeOf(it.lParam);
}

void TTreeView::SetSelected(TTreeNode* node)
{
    if (node && !Items->Contains(node)) return;
    if (!handle_) {
        // Remembered until CreateWnd selects it; no change event is raised for it.
        pendingSelected_ = node;
        return;
    }
    SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->item_ : nullptr));
}

void TTreeView::SetHideSelection(bool h)
{
    hideSelection_ = h;
    FrameStyleChanged();
}

void TTreeView::SetShowButtons(bool s)
{
    showButtons_ = s;
    FrameStyleChanged();
}

void TTreeView::SetShowLines(bool s)
{
    showLines_ = s;
    FrameStyleChanged();
}

void TTreeView::SetShowRoot(bool s)
{
    showRoot_ = s;
    FrameStyleChanged();
}

void TTreeView::SetRowSelect(bool r)
{
    rowSelect_ = r;
    FrameStyleChanged();
}

int TTreeView::GetIndent() const
{
    // A negative pendingIndent_ means that no indent was set, and 19 is answered then. SetIndent
    // clamps at 0, so a set value cannot be mistaken for unset.
    if (!handle_) return pendingIndent_ >= 0 ? pendingIndent_ : 19;
    return int(SendMessageA(handle_, TVM_GETINDENT, 0, 0));
}

void TTreeView::SetIndent(int i)
{
    pendingIndent_ = std::max(0, i);
    if (handle_) SendMessageA(handle_, TVM_SETINDENT, WPARAM(pendingIndent_), 0);
}

TTreeNode* TTreeView::GetTopItem() const
{
    if (!handle_) return Items->GetFirstNode();
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    if (!item) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    SendMessageA(handle_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return NodeOf(it.lParam);
}

void TTreeView::SetTopItem(TTreeNode* node)
{
    // Without a window the request is dropped, not kept for later as the selection is.
    if (handle_ && node && Items->Contains(node) && node->item_)
        SendMessageA(handle_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(node->item_));
}

void TTreeView::FullExpand()
{
    // GetNext is taken after Expand returns, so children that a handler added while the node was
    // opening are visited as well.
    for (TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNext()) n->Expand(false);
}

void TTreeView::FullCollapse()
{
    for (TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNext()) n->Collapse(false);
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const
{
    if (!handle_) return nullptr;
    TVHITTESTINFO info{};
    info.pt = POINT{x, y};
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // The control can also name an item for a hit on its indent or button. Only hits on the icon,
    // label or state icon count here.
    if (!item || !(info.flags & TVHT_ONITEM)) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    SendMessageA(handle_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return NodeOf(it.lParam);
}

// Sorts one level (the top level for a null parent) and the window's items
// in the same order; nodes move with their data.
bool TTreeView::SortLevel(TTreeNode* parent, TTVCompare compare, intptr_t data, bool recurse)
{
    std::vector<TTreeNode*>& list = parent ? parent->children_ : Items->roots_;
    auto cmp = [&](TTreeNode* a, TTreeNode* b) {
        int c;
        // The function passed in wins over OnCompare, and that wins over the caseless text
        // comparison. The function gets the two nodes as integers.
        if (compare) {
            c = compare(reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b), data);
        } else if (OnCompare) {
            // A handler that leaves the result alone reports the two as equal, and the stable sort
            // then keeps their present order.
            c = 0;
            OnCompare(this, a, b, data, c);
        } else {
            c = GbkCompareNoCase(a->text_, b->text_);
        }
        return c < 0;
    };
    std::stable_sort(list.begin(), list.end(), cmp);
    // Must come before the window is sorted, since CompareNodes reads these numbers. The caller's
    // comparison is thus not run again by the window, and both orders agree.
    for (size_t i = 0; i < list.size(); ++i) list[i]->index_ = int(i);
    Items->flatValid_ = false;
    if (handle_ && (!parent || parent->item_)) {
        TVSORTCB cb{parent ? parent->item_ : TVI_ROOT, &CompareNodes, 0};
        SendMessageA(handle_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&cb));
    }
    if (recurse)
        for (TTreeNode* n : std::vector<TTreeNode*>(list))
            if (!n->children_.empty()) SortLevel(n, compare, data, true);
    return true;
}

bool TTreeView::CustomSort(TTVCompare compare, intptr_t data, bool recurse)
{
    return SortLevel(nullptr, compare, data, recurse);
}

bool TTreeView::CanChange(TTreeNode* node)
{
    // Without a handler the change is allowed; a handler refuses by setting allow to false.
    // CanExpand and CanCollapse work the same way.
    bool allow = true;
    if (OnChanging) OnChanging(this, node, allow);
    return allow;
}

void TTreeView::Change(TTreeNode* node)
{
    if (OnChange) OnChange(this, node);
}

bool TTreeView::CanExpand(TTreeNode* node)
{
    bool allow = true;
    if (OnExpanding) OnExpanding(this, node, allow);
    return allow;
}

void TTreeView::Expand(TTreeNode* node)
{
    if (OnExpanded) OnExpanded(this, node);
}

bool TTreeView::CanCollapse(TTreeNode* node)
{
    bool allow = true;
    if (OnCollapsing) OnCollapsing(this, node, allow);
    return allow;
}

void TTreeView::Collapse(TTreeNode* node)
{
    if (OnCollapsed) OnCollapsed(this, node);
}

void TTreeView::Delete(TTreeNode* node)
{
    if (OnDeletion) OnDeletion(this, node);
}

void TTreeView::WndProc(TMessage& m)
{
    if (m.Msg == WM_DESTROY && !windowGoing_) {
        // Destroyed with its parent: the nodes stay for a window made again.
        windowGoing_ = true;
        // The states must be read before the base class handles the message, while the window can
        // still answer.
        KeepStates();
        TWinControl::WndProc(m);
        windowGoing_ = false;
        return;
    }
    // The parent's notices come back to the control as CN_NOTIFY. They are answered fully here and
    // are not passed to the base class; a code not listed gets 0.
    if (m.Msg != CN_NOTIFY) {
        TWinControl::WndProc(m);
        return;
    }
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(m.LParam);
    m.Result = 0;
    switch (nm->hdr.code) {
    case TVN_SELCHANGINGA:
        // A result of 1 refuses the change and 0 lets it go on. While events are muted the answer
        // stays 0, so restoring a selection cannot be refused.
        if (!quiet_ && !windowGoing_) m.Result = CanChange(NodeOf(nm->itemNew.lParam)) ? 0 : 1;
        return;
    case TVN_SELCHANGEDA:
        if (!quiet_ && !windowGoing_) Change(NodeOf(nm->itemNew.lParam));
        return;
    case TVN_ITEMEXPANDINGA: {
        TTreeNode* n = NodeOf(nm->itemNew.lParam);
        if (!n || quiet_) return;
        bool ok = nm->action == TVE_EXPAND ? CanExpand(n) : CanCollapse(n);
        m.Result = ok ? 0 : 1;
        return;
    }
    case TVN_ITEMEXPANDEDA: {
        TTreeNode* n = NodeOf(nm->itemNew.lParam);
        if (!n || quiet_) return;
        // Records a change made in the window itself, so the flag is right before the event runs.
        n->expanded_ = nm->action == TVE_EXPAND;
        if (nm->action == TVE_EXPAND) Expand(n);
        else Collapse(n);
        return;
    }
    case TVN_DELETEITEMA: {
        // The window is going but the nodes are to survive it, so the removal of its items means
        // nothing here.
        if (windowGoing_) return;
        TTreeNode* n = NodeOf(nm->itemOld.lParam);
        if (!n) return;
        // The item handle is invalid from now on. With it cleared, a deletion handler that changes
        // the node's text does not send a message about a dead item.
        n->item_ = nullptr;
        // Clearing frees every node at its end; a deletion of one branch
        // forgets each node as it goes.
        if (quiet_ && n->dying_) Delete(n);
        else Items->Forget(n);
        return;
    }
    default: return;
    }
}

// =============================================================================
// List view
// =============================================================================

namespace {

// Puts rows in the order of their items' index_ values, which CustomSort renumbers before it sends
// the sort message.
int CompareItems(LPARAM a, LPARAM b, LPARAM)
{
    int x = reinterpret_cast<TListItem*>(a)->GetIndex(), y = reinterpret_cast<TListItem*>(b)->GetIndex();
    return x < y ? -1 : x > y ? 1 : 0;
}

int FormatOf(TAlignment a) { return a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT; }

}  // namespace

// ---- TListColumn, TListColumns ----

int TListColumn::GetIndex() const
{
    // The position is searched for each time, not stored, so columns need no renumbering when one
    // is deleted.
    const auto& c = owner_->columns_;
    return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void TListColumn::Push() const
{
    TListView* lv = owner_->owner_;
    if (!lv->HandleAllocated()) return;
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(caption_.c_str());
    col.cx = width_;
    col.fmt = FormatOf(alignment_);
    SendMessageA(lv->GetHandle(), LVM_SETCOLUMNA, WPARAM(GetIndex()), reinterpret_cast<LPARAM>(&col));
}

void TListColumn::SetCaption(AnsiString c)
{
    caption_ = std::move(c);
    Push();
}

int TListColumn::GetWidth() const
{
    TListView* lv = owner_->owner_;
    if (!lv->HandleAllocated()) return width_;
    // The user can drag a header divider, so the window is asked; width_ catches up in KeepStates.
    return int(SendMessageA(lv->GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(GetIndex()), 0));
}

void TListColumn::SetWidth(int w)
{
    // Negative widths become 0, so special values such as LVSCW_AUTOSIZE (-1) do not get through
    // to the control.
    width_ = std::max(0, w);
    TListView* lv = owner_->owner_;
    if (lv->HandleAllocated()) SendMessageA(lv->GetHandle(), LVM_SETCOLUMNWIDTH, WPARAM(GetIndex()), MAKELPARAM(width_, 0));
}

void TListColumn::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Push();
}

TListColumns::~TListColumns()
{
    for (TListColumn* c : columns_) delete c;
}

TListColumn* TListColumns::Add()
{
    auto* c = new TListColumn(this);
    columns_.push_back(c);
    if (owner_->HandleAllocated()) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<char*>(c->caption_.c_str());
        col.cx = c->width_;
        col.fmt = FormatOf(c->alignment_);
        // The column is already in the list, so its index is the size less one: the first column
        // gives 0.
        SendMessageA(owner_->GetHandle(), LVM_INSERTCOLUMNA, WPARAM(columns_.size() - 1), reinterpret_cast<LPARAM>(&col));
    }
    return c;
}

TListColumn* TListColumns::Items(int index) const
{
    if (index < 0 || index >= int(columns_.size())) throw std::out_of_range("TListColumns::Items: index out of range");
    return columns_[size_t(index)];
}

void TListColumns::Delete(int index)
{
    if (index < 0 || index >= int(columns_.size())) return;
    // The window's column goes first, while the index still means the same column on both sides.
    if (owner_->HandleAllocated()) SendMessageA(owner_->GetHandle(), LVM_DELETECOLUMN, WPARAM(index), 0);
    delete columns_[size_t(index)];
    columns_.erase(columns_.begin() + index);
}

void TListColumns::Clear()
{
    while (!columns_.empty()) Delete(int(columns_.size()) - 1);
}

// ---- TListItem ----

TListItem::TListItem(TListItems* owner) : SubItems(new TStringList), owner_(owner)
{
    // Any change to the sub-item strings sends them all to the window again. The callback holds
    // this item's address, which is sound because the item owns the list and deletes it in its
    // destructor.
    static_cast<TStringList*>(SubItems)->OnChange = [this](TObject*) { PushSubItems(); };
}

TListItem::~TListItem() { delete SubItems; }

TListView* TListItem::GetListView() const { return owner_->owner_; }

void TListItem::PushSubItems() const
{
    TListView* lv = GetListView();
    // An item outside the collection has no row, and index_ could then name another item's row.
    if (!lv->HandleAllocated() || !owner_->Contains(this)) return;
    int n = SubItems->GetCount();
    // Also covers cells written last time that no longer have a string. With 3 sent before and 1
    // now, the loop runs to 3: cell 1 gets its text, and cells 2 and 3 are emptied.
    int upto = std::max(n, pushedSubItems_);
    for (int i = 0; i < upto; ++i) {
        AnsiString t = i < n ? SubItems->Get(i) : AnsiString();
        LVITEMA it{};
        // Sub-item 0 is the caption, so string 0 goes to column 1.
        it.iSubItem = i + 1;
        it.pszText = const_cast<char*>(t.c_str());
        SendMessageA(lv->GetHandle(), LVM_SETITEMTEXTA, WPARAM(index_), reinterpret_cast<LPARAM>(&it));
    }
    const_cast<TListItem*>(this)->pushedSubItems_ = n;
}

void TListItem::SetCaption(AnsiString c)
{
    caption_ = std::move(c);
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) return;
    LVITEMA it{};
    it.iSubItem = 0;
    it.pszText = const_cast<char*>(caption_.c_str());
    SendMessageA(lv->GetHandle(), LVM_SETITEMTEXTA, WPARAM(index_), reinterpret_cast<LPARAM>(&it));
}

void TListItem::SetImageIndex(int i)
{
    if (i == imageIndex_) return;
    imageIndex_ = i;
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) return;
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = index_;
    it.iImage = imageIndex_;
    SendMessageA(lv->GetHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

bool TListItem::GetSelected() const
{
    TListView* lv = GetListView();
    // Without a window, state_ holds the selected and focused bits. InsertInWindow applies them to
    // the new row, and KeepStates reads them back.
    if (!lv->HandleAllocated()) return state_ & LVIS_SELECTED;
    return SendMessageA(lv->GetHandle(), LVM_GETITEMSTATE, WPARAM(index_), LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool s)
{
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) {
        state_ = s ? (state_ | LVIS_SELECTED) : (state_ & ~LVIS_SELECTED);
        return;
    }
    LVITEMA it{};
    it.state = s ? LVIS_SELECTED : 0;
    // The mask limits the change to this one bit, so the focus of the row is left as it is.
    it.stateMask = LVIS_SELECTED;
    SendMessageA(lv->GetHandle(), LVM_SETITEMSTATE, WPARAM(index_), reinterpret_cast<LPARAM>(&it));
}

bool TListItem::GetFocused() const
{
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) return state_ & LVIS_FOCUSED;
    return SendMessageA(lv->GetHandle(), LVM_GETITEMSTATE, WPARAM(index_), LVIS_FOCUSED) != 0;
}

void TListItem::SetFocused(bool f)
{
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) {
        state_ = f ? (state_ | LVIS_FOCUSED) : (state_ & ~LVIS_FOCUSED);
        return;
    }
    LVITEMA it{};
    it.state = f ? LVIS_FOCUSED : 0;
    it.stateMask = LVIS_FOCUSED;
    SendMessageA(lv->GetHandle(), LVM_SETITEMSTATE, WPARAM(index_), reinterpret_cast<LPARAM>(&it));
}

void TListItem::Delete() { owner_->Delete(index_); }

// The argument is not used: FALSE in the message means that a partly visible row is not enough, so
// it is scrolled fully into view.
void TListItem::MakeVisible(bool)
{
    TListView* lv = GetListView();
    if (lv->HandleAllocated()) SendMessageA(lv->GetHandle(), LVM_ENSUREVISIBLE, WPARAM(index_), FALSE);
}

TRect TListItem::DisplayRect(TDisplayCode code) const
{
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) return TRect();
    RECT r{};
    // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites the whole
    // rectangle. A code not named here gives the full bounds.
    r.left = code == drIcon ? LVIR_ICON : code == drLabel ? LVIR_LABEL : code == drSelectBounds ? LVIR_SELECTBOUNDS : LVIR_BOUNDS;
    if (!SendMessageA(lv->GetHandle(), LVM_GETITEMRECT, WPARAM(index_), reinterpret_cast<LPARAM>(&r))) return TRect();
    return TRect(r);
}

void TListItem::Update()
{
    TListView* lv = GetListView();
    if (!lv->HandleAllocated()) return;
    TRect r = DisplayRect(drBounds);
    InvalidateRect(lv->GetHandle(), &r, TRUE);
}

// ---- TListItems ----

TListItems::~TListItems()
{
    for (TListItem* i : items_) delete i;
}

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= int(items_.size())) throw std::out_of_range("TListItems::Item: index out of range");
    return items_[size_t(index)];
}

int TListItems::IndexOf(const TListItem* item) const { return Contains(item) ? item->index_ : -1; }

// Restores the rule that index_ equals the position in items_. It matters beyond this list, since
// index_ is also the row number in the messages to the window.
void TListItems::Renumber(int from)
{
    for (size_t i = size_t(std::max(0, from)); i < items_.size(); ++i) items_[i]->index_ = int(i);
}

void TListItems::InsertInWindow(TListItem* item)
{
    if (!owner_->HandleAllocated()) return;
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE | LVIF_IMAGE;
    it.iItem = item->index_;
    it.iImage = item->imageIndex_;
    it.pszText = const_cast<char*>(item->caption_.c_str());
    it.lParam = reinterpret_cast<LPARAM>(item);
    it.state = item->state_;
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(owner_->GetHandle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // A new row has no sub-item cells yet, whatever an earlier window held. The strings can only
    // be sent after the row has been inserted.
    item->pushedSubItems_ = 0;
    item->PushSubItems();
}

TListItem* TListItems::Add() { return Insert(int(items_.size())); }

TListItem* TListItems::Insert(int index)
{
    index = std::clamp(index, 0, int(items_.size()));
    auto* item = new TListItem(this);
    // The item must be in both containers and numbered before it goes to the window: the row is
    // taken from index_, and PushSubItems skips an item that the collection does not contain.
    items_.insert(items_.begin() + index, item);
    all_.insert(item);
    Renumber(index);
    InsertInWindow(item);
    return item;
}

void TListItems::Forget(TListItem* item)
{
    if (!Contains(item)) return;
    if (owner_->OnDeletion) owner_->OnDeletion(owner_, item);
    // The handler may have deleted the item itself; the second check keeps it from being freed
    // twice.
    if (!Contains(item)) return;
    int at = item->index_;
    items_.erase(items_.begin() + at);
    all_.erase(item);
    Renumber(at);
    delete item;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= int(items_.size())) return;
    TListItem* item = items_[size_t(index)];
    // The window's deletion notice forgets the item.
    if (owner_->HandleAllocated()) SendMessageA(owner_->GetHandle(), LVM_DELETEITEM, WPARAM(index), 0);
    // Does the work when there is no window. After a notice has already removed the item, Forget
    // finds it missing and returns without touching it.
    Forget(item);
}

void TListItems::Clear()
{
    if (owner_->HandleAllocated()) {
        // Muted, the control gets TRUE for LVN_DELETEALLITEMS and single deletion notices are
        // ignored, so no item is freed while the rows go.
        owner_->quiet_ = true;
        SendMessageA(owner_->GetHandle(), LVM_DELETEALLITEMS, 0, 0);
        owner_->quiet_ = false;
    }
    std::vector<TListItem*> all;
    // The list is emptied before the events run, so handlers no longer find the items there. All
    // events are raised before the first item is freed.
    all.swap(items_);
    for (TListItem* i : all)
        if (owner_->OnDeletion) owner_->OnDeletion(owner_, i);
    all_.clear();
    for (TListItem* i : all) delete i;
}

void TListItems::BeginUpdate()
{
    if (updating_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate()
{
    // Follows the tree's counting: unmatched calls are ignored, and only the outermost one turns
    // drawing on and repaints.
    if (updating_ == 0 || --updating_ > 0) return;
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), WM_SETREDRAW, TRUE, 0);
        owner_->Invalidate();
    }
}

// ---- TListView ----

TListView::TListView(TComponent* owner)
    : TWinControl(owner), Columns(new TListColumns(this)), Items(new TListItems(this)), Canvas(new TCanvas)
{
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView()
{
    windowGoing_ = true;
    DestroyHandle();
    // Detaches the canvas from any device context before it is deleted. Items and columns go after
    // the window, as KeepStates reads both.
    Canvas->SetHandle(nullptr);
    delete Canvas;
    delete Items;
    delete Columns;
}

void TListView::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_LISTVIEW;
    p.Style |= WS_TABSTOP;
    switch (viewStyle_) {
    case vsIcon: p.Style |= LVS_ICON; break;
    case vsSmallIcon: p.Style |= LVS_SMALLICON; break;
    case vsList: p.Style |= LVS_LIST; break;
    case vsReport: p.Style |= LVS_REPORT; break;
    }
    if (!multiSelect_) p.Style |= LVS_SINGLESEL;
    if (!hideSelection_) p.Style |= LVS_SHOWSELALWAYS;
    if (!showColumnHeaders_) p.Style |= LVS_NOCOLUMNHEADER;
    if (!columnClick_) p.Style |= LVS_NOSORTHEADER;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

DWORD TListView::ExtendedStyle() const
{
    DWORD ex = 0;
    if (rowSelect_) ex |= LVS_EX_FULLROWSELECT;
    if (gridLines_) ex |= LVS_EX_GRIDLINES;
    return ex;
}

void TListView::ApplyStyles()
{
    if (!handle_) return;
    // The first argument names the bits to change and the second their values, so an option that
    // was switched off is cleared, and other extended styles stay.
    SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, LPARAM(ExtendedStyle()));
    // Sent again whenever the styles are applied, so removing the images sends 0 and a null list
    // instead of leaving the old ones in place.
    SendMessageA(handle_, LVM_SETROWHEIGHT, WPARAM(smallImages_ ? smallImages_->GetHeight() : 0), 0);
    SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages_ ? smallImages_->GetHandle() : nullptr));
}

void TListView::CreateWnd()
{
    TWinControl::CreateWnd();
    quiet_ = true;
    ApplyStyles();
    // Columns come before rows, because a row's sub-items need their columns to exist when
    // InsertInWindow sends them.
    for (size_t i = 0; i < Columns->columns_.size(); ++i) {
        TListColumn* c = Columns->columns_[i];
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<char*>(c->caption_.c_str());
        col.cx = c->width_;
        col.fmt = FormatOf(c->alignment_);
        SendMessageA(handle_, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&col));
    }
    for (TListItem* i : Items->items_) Items->InsertInWindow(i);
    quiet_ = false;
}

void TListView::KeepStates()
{
    if (!handle_) return;
    // Widths dragged by the user and the row states live in the window, so they are saved for
    // CreateWnd to use again.
    for (TListColumn* c : Columns->columns_) c->width_ = c->GetWidth();
    for (TListItem* i : Items->items_)
        i->state_ = UINT(SendMessageA(handle_, LVM_GETITEMSTATE, WPARAM(i->index_), LVIS_SELECTED | LVIS_FOCUSED));
}

void TListView::DestroyHandle()
{
    if (!handle_) return;
    bool saved = windowGoing_;
    windowGoing_ = true;
    KeepStates();
    TWinControl::DestroyHandle();
    windowGoing_ = saved;
}

void TListView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == smallImages_) {
        // The image list is being destroyed. The pointer is cleared first, so ApplyStyles takes
        // the null path and detaches the list from the window.
        smallImages_ = nullptr;
        ApplyStyles();
    }
}

void TListView::SetViewStyle(TViewStyle v)
{
    viewStyle_ = v;
    FrameStyleChanged();
}

void TListView::SetRowSelect(bool r)
{
    rowSelect_ = r;
    ApplyStyles();
}

void TListView::SetGridLines(bool g)
{
    gridLines_ = g;
    ApplyStyles();
}

void TListView::SetMultiSelect(bool m)
{
    multiSelect_ = m;
    FrameStyleChanged();
}

void TListView::SetHideSelection(bool h)
{
    hideSelection_ = h;
    FrameStyleChanged();
}

void TListView::SetShowColumnHeaders(bool s)
{
    showColumnHeaders_ = s;
    FrameStyleChanged();
    if (handle_) SendMessageA(handle_, WM_SIZE, 0, 0);
}

void TListView::SetColumnClick(bool c)
{
    columnClick_ = c;
    FrameStyleChanged();
}

void TListView::SetSmallImages(TCustomImageList* images)
{
    if (smallImages_ == images) return;
    // The old list must stop reporting to this view, and the new one must start, so that
    // Notification hears of its removal and no dangling pointer is kept.
    if (smallImages_) smallImages_->RemoveFreeNotification(this);
    smallImages_ = images;
    if (images) images->FreeNotification(this);
    ApplyStyles();
}

TListItem* TListView::ItemOf(LPARAM param) const
{
    auto* i = reinterpret_cast<TListItem*>(param);
    return i && Items->Contains(i) ? i : nullptr;
}

TListItem* TListView::GetSelected() const
{
    if (!handle_) {
        for (TListItem* i : Items->items_)
            if (i->state_ & LVIS_SELECTED) return i;
        return nullptr;
    }
    // The search starts before the first row, so with several rows selected the topmost is
    // returned. The range check covers -1 for none.
    int k = int(SendMessageA(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    return k >= 0 && k < Items->GetCount() ? Items->items_[size_t(k)] : nullptr;
}

void TListView::SetSelected(TListItem* item)
{
    // Deselecting can raise events whose handlers delete items. The loop therefore runs over a
    // copy and asks the collection about each item before using it. A null item just clears the
    // selection.
    for (TListItem* i : std::vector<TListItem*>(Items->items_))
        if (i != item && Items->Contains(i) && i->GetSelected()) i->SetSelected(false);
    if (item && Items->Contains(item)) {
        item->SetSelected(true);
        // Checked again, since the selection event of the line before may have removed the item.
        if (Items->Contains(item)) item->SetFocused(true);
    }
}

TListItem* TListView::GetItemFocused() const
{
    if (!handle_) {
        for (TListItem* i : Items->items_)
            if (i->state_ & LVIS_FOCUSED) return i;
        return nullptr;
    }
    int k = int(SendMessageA(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    return k >= 0 && k < Items->GetCount() ? Items->items_[size_t(k)] : nullptr;
}

void TListView::SetItemFocused(TListItem* item)
{
    if (item && Items->Contains(item)) item->SetFocused(true);
}

int TListView::GetItemIndex() const
{
    TListItem* s = GetSelected();
    return s ? s->index_ : -1;
}

// An index out of range, such as -1, clears the selection instead of failing.
void TListView::SetItemIndex(int i) { SetSelected(i >= 0 && i < Items->GetCount() ? Items->items_[size_t(i)] : nullptr); }

int TListView::GetSelCount() const
{
    if (handle_) return int(SendMessageA(handle_, LVM_GETSELECTEDCOUNT, 0, 0));
    int n = 0;
    for (TListItem* i : Items->items_)
        if (i->state_ & LVIS_SELECTED) ++n;
    return n;
}

TListItem* TListView::GetTopItem() const
{
    if (Items->GetCount() == 0) return nullptr;
    int k = handle_ ? int(SendMessageA(handle_, LVM_GETTOPINDEX, 0, 0)) : 0;
    return k >= 0 && k < Items->GetCount() ? Items->items_[size_t(k)] : nullptr;
}

int TListView::GetVisibleRowCount() const { return handle_ ? int(SendMessageA(handle_, LVM_GETCOUNTPERPAGE, 0, 0)) : 0; }

TListItem* TListView::GetItemAt(int x, int y) const
{
    if (!handle_) return nullptr;
    LVHITTESTINFO info{};
    info.pt = POINT{x, y};
    int k = int(SendMessageA(handle_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // A hit beside the items gives null even when a row number comes back.
    if (k < 0 || !(info.flags & LVHT_ONITEM) || k >= Items->GetCount()) return nullptr;
    return Items->items_[size_t(k)];
}

void TListView::Scroll(int dx, int dy)
{
    if (HWND h = WindowForChange()) SendMessageA(h, LVM_SCROLL, WPARAM(dx), LPARAM(dy));
}

bool TListView::CustomSort(TLVCompare compare, intptr_t data)
{
    auto cmp = [&](TListItem* a, TListItem* b) {
        int c;
        if (compare) {
            c = compare(reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b), data);
        } else if (OnCompare) {
            c = 0;
            OnCompare(this, a, b, data, c);
        } else {
            c = GbkCompareNoCase(a->caption_, b->caption_);
        }
        return c < 0;
    };
    std::stable_sort(Items->items_.begin(), Items->items_.end(), cmp);
    // The window is sorted by these new numbers, so renumbering comes first. Afterwards row k
    // again shows items_[k], which the lookups by row depend on.
    Items->Renumber(0);
    if (handle_) SendMessageA(handle_, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareItems));
    return true;
}

// Drawing arrives in stages. The one before painting serves the whole control and decides whether
// item stages follow; each item stage then lets OnCustomDrawItem paint the item or just change its
// colours.
LRESULT TListView::CustomDrawNotice(NMHDR* hdr)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    DWORD stage = cd->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT) {
        LRESULT r = CDRF_DODEFAULT;
        if (OnCustomDraw) {
            bool def = true;
            Canvas->SetHandle(cd->nmcd.hdc);
            Canvas->Font->Assign(*Font);
            Canvas->Brush->SetColor(color_);
            OnCustomDraw(this, TRect(cd->nmcd.rc), def);
            Canvas->SetHandle(nullptr);
            // The handler has painted everything, so the control draws nothing and no item stages
            // are asked for.
            if (!def) return CDRF_SKIPDEFAULT;
        }
        // The control sends item stages only if asked here, so without a handler that cost is
        // saved.
        if (OnCustomDrawItem) r |= CDRF_NOTIFYITEMDRAW;
        return r;
    }
    if (stage != CDDS_ITEMPREPAINT || !OnCustomDrawItem) return CDRF_DODEFAULT;
    TListItem* item = ItemOf(cd->nmcd.lItemlParam);
    if (!item) return CDRF_DODEFAULT;
    TCustomDrawState state;
    if (cd->nmcd.uItemState & CDIS_SELECTED) state << cdsSelected;
    if (cd->nmcd.uItemState & CDIS_FOCUS) state << cdsFocused;
    if (cd->nmcd.uItemState & CDIS_HOT) state << cdsHot;
    Canvas->SetHandle(cd->nmcd.hdc);
    Canvas->Font->Assign(*Font);
    // The canvas is shared by all items, so brush settings left by the handler for the previous
    // item are reset first.
    Canvas->Brush->Assign(TBrush());
    Canvas->Brush->SetColor(color_);
    // The colours are noted before the event to see afterwards whether the handler changed one.
    TColor font = Canvas->Font->GetColor(), brush = Canvas->Brush->GetColor();
    bool def = true;
    OnCustomDrawItem(this, item, state, def);
    LRESULT r = CDRF_DODEFAULT;
    if (!def) {
        r = CDRF_SKIPDEFAULT;
    } else if (Canvas->Font->GetColor() != font || Canvas->Brush->GetColor() != brush) {
        cd->clrText = ColorToRGB(Canvas->Font->GetColor());
        cd->clrTextBk = ColorToRGB(Canvas->Brush->GetColor());
        r = CDRF_NEWFONT;
    }
    // The device context belongs to this notice, so the canvas must not hold it any longer.
    Canvas->SetHandle(nullptr);
    return r;
}

void TListView::WndProc(TMessage& m)
{
    if (m.Msg == WM_DESTROY && !windowGoing_) {
        // Destroyed with its parent: the items stay for a window made again.
        windowGoing_ = true;
        KeepStates();
        TWinControl::WndProc(m);
        windowGoing_ = false;
        return;
    }
    if (m.Msg != CN_NOTIFY) {
        TWinControl::WndProc(m);
        return;
    }
    auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
    m.Result = 0;
    switch (hdr->code) {
    case NM_CUSTOMDRAW: m.Result = CustomDrawNotice(hdr); return;
    case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        TListItem* item = ItemOf(nm->lParam);
        if (!item || quiet_ || windowGoing_ || !(nm->uChanged & LVIF_STATE)) return;
        // The exclusive or leaves the bits that differ. From selected and focused (3) to focused
        // (1) it gives 2, the selected bit, so the event runs with false. A move of focus alone
        // skips it.
        if ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED)
            if (OnSelectItem) OnSelectItem(this, item, (nm->uNewState & LVIS_SELECTED) != 0);
        // The selection handler may have deleted the item, so it is looked up again before it is
        // passed on.
        if (OnChange && ItemOf(nm->lParam)) OnChange(this, item, ctState);
        return;
    }
    case LVN_COLUMNCLICK: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        // The index is checked first, since Items throws for one out of range.
        if (OnColumnClick && nm->iSubItem >= 0 && nm->iSubItem < Columns->GetCount())
            OnColumnClick(this, Columns->Items(nm->iSubItem));
        return;
    }
    case LVN_DELETEITEM: {
        if (windowGoing_ || quiet_) return;
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        // The item leaves with its row (whoever asked for the deletion).
        if (TListItem* item = ItemOf(nm->lParam)) Items->Forget(item);
        return;
    }
    // TRUE tells the control not to send a notice for each row. Otherwise each row is reported,
    // and its item is forgotten one at a time.
    case LVN_DELETEALLITEMS: m.Result = (quiet_ || windowGoing_) ? TRUE : FALSE; return;
    default: return;
    }
}
