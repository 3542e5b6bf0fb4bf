// Class library common controls: the tree view (TTreeView, its nodes
// TTreeNodes / TTreeNode) and the list view (TListView in report style,
// its columns and items), over the system layer's tree-view and list-view
// windows (platform/windows/treeview.h, listview.h).
//
// Nodes and items are objects of the class library, kept in their order
// here and mirrored in the window while it exists (each window item carries
// its node or item as its value), so they can be built before the window
// and keep their Data pointers whatever the window does: sorting moves the
// objects, never their contents.
#pragma once
#include "vcl/controls.h"
#include "vcl/stdctrls.h"
#include "vcl/strings.h"

#include <unordered_set>
#include <vector>

struct TreeItem__;
typedef TreeItem__* HTREEITEM;
struct NMHDR;

// =============================================================================
// Tree view
// =============================================================================

class TTreeView;
class TTreeNodes;
typedef TTreeView TCustomTreeView;

// A sort order of nodes: the two nodes (as TTreeNode*) and the caller's
// value; negative, 0 or positive.
typedef int (*TTVCompare)(intptr_t node1, intptr_t node2, intptr_t data);

class TTreeNode : public TObject {
public:
    ~TTreeNode() override = default;

    TTreeNodes* GetOwner() const { return owner_; }
    TTreeView* GetTreeView() const;
    HTREEITEM GetItemId() const { return item_; }

    AnsiString GetText() const { return text_; }
    void SetText(AnsiString t);
    void* GetData() const { return data_; }
    void SetData(void* d) { data_ = d; }
    TTreeNode* GetParent() const { return parent_; }
    int GetIndex() const { return index_; }
    int GetCount() const { return int(children_.size()); }
    int GetLevel() const;
    int GetAbsoluteIndex() const;
    // Has children, or was told it has (a button without children yet).
    bool GetHasChildren() const { return !children_.empty() || hasChildren_; }
    void SetHasChildren(bool h);
    bool GetExpanded() const;
    void SetExpanded(bool e);
    bool GetSelected() const;
    void SetSelected(bool s);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i) { imageIndex_ = i; }
    int GetSelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int i) { selectedIndex_ = i; }

    // The child at index.
    TTreeNode* Item(int index) const;
    TTreeNode* getFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
    TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
    TTreeNode* getNextSibling() const;
    TTreeNode* getPrevSibling() const;
    // Depth first: the next and previous node of the whole tree.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The next and previous node shown (parents expanded).
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;
    bool HasAsParent(const TTreeNode* node) const;
    // All parents expanded.
    bool IsVisible() const;

    // With the tree's expanding / collapsing events (a refusal stops it).
    void Expand(bool recurse);
    void Collapse(bool recurse);
    void MakeVisible();
    void Delete();
    void DeleteChildren();
    TRect DisplayRect(bool textOnly) const;
    bool AlphaSort(bool recurse = false);
    bool CustomSort(TTVCompare compare, intptr_t data, bool recurse = false);

    void SetNone(TTreeNode*) {}
    void SetIntNone(int) {}
    StringProperty<TTreeNode, &TTreeNode::GetText, &TTreeNode::SetText> Text{this};
    Property<TTreeNode, void*, &TTreeNode::GetData, &TTreeNode::SetData> Data{this};
    Property<TTreeNode, TTreeNode*, &TTreeNode::GetParent, &TTreeNode::SetNone> Parent{this};
    Property<TTreeNode, int, &TTreeNode::GetIndex, &TTreeNode::SetIntNone> Index{this};
    Property<TTreeNode, int, &TTreeNode::GetCount, &TTreeNode::SetIntNone> Count{this};
    Property<TTreeNode, int, &TTreeNode::GetLevel, &TTreeNode::SetIntNone> Level{this};
    Property<TTreeNode, int, &TTreeNode::GetAbsoluteIndex, &TTreeNode::SetIntNone> AbsoluteIndex{this};
    Property<TTreeNode, bool, &TTreeNode::GetHasChildren, &TTreeNode::SetHasChildren> HasChildren{this};
    Property<TTreeNode, bool, &TTreeNode::GetExpanded, &TTreeNode::SetExpanded> Expanded{this};
    Property<TTreeNode, bool, &TTreeNode::GetSelected, &TTreeNode::SetSelected> Selected{this};
    Property<TTreeNode, int, &TTreeNode::GetImageIndex, &TTreeNode::SetImageIndex> ImageIndex{this};
    Property<TTreeNode, int, &TTreeNode::GetSelectedIndex, &TTreeNode::SetSelectedIndex> SelectedIndex{this};

private:
    friend class TTreeNodes;
    friend class TTreeView;
    explicit TTreeNode(TTreeNodes* owner) : owner_(owner) {}
    std::vector<TTreeNode*>& Siblings() const;
    TTreeNodes* owner_;
    TTreeNode* parent_ = nullptr;
    std::vector<TTreeNode*> children_;
    int index_ = 0;  // among its siblings
    AnsiString text_;
    void* data_ = nullptr;
    HTREEITEM item_ = nullptr;  // while the window exists
    bool hasChildren_ = false;
    bool expanded_ = false;     // kept while there is no window
    bool dying_ = false;        // its parent goes with it
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    int sortKey_ = 0;
};

enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

// The nodes of a tree view. Item(i) counts every node depth first.
class TTreeNodes : public TObject {
public:
    explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
    ~TTreeNodes() override;
    TTreeView* GetOwner() const { return owner_; }
    int GetCount() const { return int(all_.size()); }
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }

    // Last sibling of sibling (a top-level node when sibling is null).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& s) { return AddObject(sibling, s, nullptr); }
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& s, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& s) { return AddObjectFirst(sibling, s, nullptr); }
    TTreeNode* AddObjectFirst(TTreeNode* sibling, const AnsiString& s, void* data);
    // Last child of parent (top level when null).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& s) { return AddChildObject(parent, s, nullptr); }
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& s, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& s) { return AddChildObjectFirst(parent, s, nullptr); }
    TTreeNode* AddChildObjectFirst(TTreeNode* parent, const AnsiString& s, void* data);
    // Before sibling (at the end of the top level when null).
    TTreeNode* Insert(TTreeNode* sibling, const AnsiString& s) { return InsertObject(sibling, s, nullptr); }
    TTreeNode* InsertObject(TTreeNode* sibling, const AnsiString& s, void* data);
    void Delete(TTreeNode* node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    // A node of this tree (false for a deleted or foreign pointer).
    bool Contains(const TTreeNode* node) const { return all_.count(const_cast<TTreeNode*>(node)) != 0; }

    void SetCountNone(int) {}
    Property<TTreeNodes, int, &TTreeNodes::GetCount, &TTreeNodes::SetCountNone> Count{this};

private:
    friend class TTreeNode;
    friend class TTreeView;
    TTreeNode* InternalAdd(TTreeNode* parent, int index, const AnsiString& s, void* data);
    void InsertInWindow(TTreeNode* node);
    // The node is gone from the window (or goes without one): the deletion
    // event, then it leaves the tree and is freed.
    void Forget(TTreeNode* node);
    void FreeAll();
    TTreeView* owner_;
    std::vector<TTreeNode*> roots_;
    std::unordered_set<TTreeNode*> all_;
    mutable std::vector<TTreeNode*> flat_;
    mutable bool flatValid_ = false;
    int updating_ = 0;
};

typedef std::function<void(TObject* Sender, TTreeNode* Node)> TTVChangedEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)> TTVChangingEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)> TTVExpandingEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)> TTVCollapsingEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node)> TTVExpandedEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2, intptr_t Data, int& Compare)>
    TTVCompareEvent;

class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;
    TTreeNodes* const Items;

    // The selected node; setting it asks OnChanging (which may refuse) and
    // tells OnChange, as a choice of the user does.
    TTreeNode* GetSelected() const;
    void SetSelected(TTreeNode* node);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r) { readOnly_ = r; }
    bool GetHideSelection() const { return hideSelection_; }
    void SetHideSelection(bool h);
    bool GetShowButtons() const { return showButtons_; }
    void SetShowButtons(bool s);
    bool GetShowLines() const { return showLines_; }
    void SetShowLines(bool s);
    bool GetShowRoot() const { return showRoot_; }
    void SetShowRoot(bool s);
    bool GetRowSelect() const { return rowSelect_; }
    void SetRowSelect(bool r);
    int GetIndent() const;
    void SetIndent(int i);
    TTreeNode* GetTopItem() const;
    void SetTopItem(TTreeNode* node);

    void FullExpand();
    void FullCollapse();
    // The node under a point of the client area (on its text), or null.
    TTreeNode* GetNodeAt(int x, int y) const;
    // Sorts by text (or OnCompare) or by compare, the top level and, with
    // recurse, every level below.
    bool AlphaSort(bool recurse = true) { return CustomSort(nullptr, 0, recurse); }
    bool CustomSort(TTVCompare compare, intptr_t data, bool recurse = true);
    void WndProc(TMessage& message) override;

    Property<TTreeView, TTreeNode*, &TTreeView::GetSelected, &TTreeView::SetSelected> Selected{this};
    Property<TTreeView, bool, &TTreeView::GetReadOnly, &TTreeView::SetReadOnly> ReadOnly{this};
    Property<TTreeView, bool, &TTreeView::GetHideSelection, &TTreeView::SetHideSelection> HideSelection{this};
    Property<TTreeView, bool, &TTreeView::GetShowButtons, &TTreeView::SetShowButtons> ShowButtons{this};
    Property<TTreeView, bool, &TTreeView::GetShowLines, &TTreeView::SetShowLines> ShowLines{this};
    Property<TTreeView, bool, &TTreeView::GetShowRoot, &TTreeView::SetShowRoot> ShowRoot{this};
    Property<TTreeView, bool, &TTreeView::GetRowSelect, &TTreeView::SetRowSelect> RowSelect{this};
    Property<TTreeView, int, &TTreeView::GetIndent, &TTreeView::SetIndent> Indent{this};
    Property<TTreeView, TTreeNode*, &TTreeView::GetTopItem, &TTreeView::SetTopItem> TopItem{this};

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandedEvent OnDeletion;
    TTVCompareEvent OnCompare;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyHandle() override;
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expand(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapse(TTreeNode* node);
    virtual void Delete(TTreeNode* node);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    TTreeNode* NodeOf(LPARAM param) const;
    // The window is going: node states are kept, item handles forgotten.
    void KeepStates();
    bool SortLevel(TTreeNode* parent, TTVCompare compare, intptr_t data, bool recurse);
    TTreeNode* pendingSelected_ = nullptr;
    int pendingIndent_ = -1;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool showRoot_ = true;
    bool rowSelect_ = false;
    bool quiet_ = false;        // the window is being filled: no events
    bool windowGoing_ = false;  // its items are told as it goes
};

// =============================================================================
// List view
// =============================================================================

class TListView;
class TListItems;
class TListColumns;
typedef TListView TCustomListView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TCustomDrawStateItem { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot,
                            cdsMarked, cdsIndeterminate };
typedef Set<TCustomDrawStateItem> TCustomDrawState;
typedef int (*TLVCompare)(intptr_t item1, intptr_t item2, intptr_t data);

class TListColumn : public TObject {
public:
    TListColumns* GetCollection() const { return owner_; }
    int GetIndex() const;
    AnsiString GetCaption() const { return caption_; }
    void SetCaption(AnsiString c);
    int GetWidth() const;
    void SetWidth(int w);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    intptr_t GetTag() const { return tag_; }
    void SetTag(intptr_t t) { tag_ = t; }
    void SetIndexNone(int) {}

    StringProperty<TListColumn, &TListColumn::GetCaption, &TListColumn::SetCaption> Caption{this};
    Property<TListColumn, int, &TListColumn::GetWidth, &TListColumn::SetWidth> Width{this};
    Property<TListColumn, TAlignment, &TListColumn::GetAlignment, &TListColumn::SetAlignment> Alignment{this};
    Property<TListColumn, int, &TListColumn::GetIndex, &TListColumn::SetIndexNone> Index{this};
    Property<TListColumn, intptr_t, &TListColumn::GetTag, &TListColumn::SetTag> Tag{this};

private:
    friend class TListColumns;
    friend class TListView;
    explicit TListColumn(TListColumns* owner) : owner_(owner) {}
    void Push() const;
    TListColumns* owner_;
    AnsiString caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    intptr_t tag_ = 0;
};

class TListColumns : public TObject {
public:
    explicit TListColumns(TListView* owner) : owner_(owner) {}
    ~TListColumns() override;
    TListColumn* Add();
    int GetCount() const { return int(columns_.size()); }
    TListColumn* Items(int index) const;
    void Delete(int index);
    void Clear();
    TListView* GetOwner() const { return owner_; }
    void SetCountNone(int) {}
    Property<TListColumns, int, &TListColumns::GetCount, &TListColumns::SetCountNone> Count{this};

private:
    friend class TListColumn;
    friend class TListView;
    TListView* owner_;
    std::vector<TListColumn*> columns_;
};

class TListItem;

class TListItem : public TObject {
public:
    ~TListItem() override;
    TListItems* GetOwner() const { return owner_; }
    TListView* GetListView() const;
    AnsiString GetCaption() const { return caption_; }
    void SetCaption(AnsiString c);
    void* GetData() const { return data_; }
    void SetData(void* d) { data_ = d; }
    int GetIndex() const { return index_; }
    bool GetSelected() const;
    void SetSelected(bool s);
    bool GetFocused() const;
    void SetFocused(bool f);
    int GetImageIndex() const { return imageIndex_; }
    // The picture of the list view's small images beside the caption (-1: none).
    void SetImageIndex(int i);
    // Texts of columns 1, 2 ...; changes go to the window.
    TStrings* const SubItems;

    void Delete();
    void MakeVisible(bool partialOK);
    TRect DisplayRect(TDisplayCode code) const;
    // Repaints the item.
    void Update();

    void SetIndexNone(int) {}
    StringProperty<TListItem, &TListItem::GetCaption, &TListItem::SetCaption> Caption{this};
    Property<TListItem, void*, &TListItem::GetData, &TListItem::SetData> Data{this};
    Property<TListItem, int, &TListItem::GetIndex, &TListItem::SetIndexNone> Index{this};
    Property<TListItem, bool, &TListItem::GetSelected, &TListItem::SetSelected> Selected{this};
    Property<TListItem, bool, &TListItem::GetFocused, &TListItem::SetFocused> Focused{this};
    Property<TListItem, int, &TListItem::GetImageIndex, &TListItem::SetImageIndex> ImageIndex{this};

private:
    friend class TListItems;
    friend class TListView;
    explicit TListItem(TListItems* owner);
    void PushSubItems() const;
    TListItems* owner_;
    AnsiString caption_;
    void* data_ = nullptr;
    int index_ = 0;
    int imageIndex_ = -1;
    UINT state_ = 0;  // kept while there is no window
    int pushedSubItems_ = 0;
    int sortKey_ = 0;
};

class TListItems : public TObject {
public:
    explicit TListItems(TListView* owner) : owner_(owner) {}
    ~TListItems() override;
    TListView* GetOwner() const { return owner_; }
    int GetCount() const { return int(items_.size()); }
    TListItem* Item(int index) const;
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    bool Contains(const TListItem* item) const { return all_.count(const_cast<TListItem*>(item)) != 0; }
    void BeginUpdate();
    void EndUpdate();
    void SetCountNone(int) {}
    Property<TListItems, int, &TListItems::GetCount, &TListItems::SetCountNone> Count{this};

private:
    friend class TListItem;
    friend class TListView;
    void InsertInWindow(TListItem* item);
    void Forget(TListItem* item);
    void Renumber(int from);
    TListView* owner_;
    std::vector<TListItem*> items_;
    std::unordered_set<TListItem*> all_;
    int updating_ = 0;
};

typedef std::function<void(TObject* Sender, TListItem* Item, bool Selected)> TLVSelectItemEvent;
typedef std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)> TLVChangeEvent;
typedef std::function<void(TObject* Sender, TListColumn* Column)> TLVColumnClickEvent;
typedef std::function<void(TObject* Sender, TListItem* Item)> TLVDeletedEvent;
typedef std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, intptr_t Data, int& Compare)>
    TLVCompareEvent;
typedef std::function<void(TCustomListView* Sender, const TRect& ARect, bool& DefaultDraw)> TLVCustomDrawEvent;
typedef std::function<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>
    TLVCustomDrawItemEvent;

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* owner);
    ~TListView() override;
    TListColumns* const Columns;
    TListItems* const Items;
    // The canvas of custom drawing (valid inside OnCustomDraw and
    // OnCustomDrawItem).
    TCanvas* const Canvas;

    TViewStyle GetViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    bool GetRowSelect() const { return rowSelect_; }
    void SetRowSelect(bool r);
    bool GetGridLines() const { return gridLines_; }
    void SetGridLines(bool g);
    bool GetMultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool m);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r) { readOnly_ = r; }
    bool GetHideSelection() const { return hideSelection_; }
    void SetHideSelection(bool h);
    bool GetShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool s);
    bool GetColumnClick() const { return columnClick_; }
    void SetColumnClick(bool c);
    // Rows are as high as the small images (the list draws no images).
    TCustomImageList* GetSmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* images);
    // The first selected item; setting selects it alone (null: none).
    TListItem* GetSelected() const;
    void SetSelected(TListItem* item);
    TListItem* GetItemFocused() const;
    void SetItemFocused(TListItem* item);
    int GetItemIndex() const;
    void SetItemIndex(int i);
    int GetSelCount() const;
    TListItem* GetTopItem() const;
    int GetVisibleRowCount() const;
    void SetIntNone(int) {}
    void SetItemNone(TListItem*) {}

    TListItem* GetItemAt(int x, int y) const;
    void Clear() { Items->Clear(); }
    void Scroll(int dx, int dy);
    // Sorts by caption (or OnCompare) or by compare (items as intptr_t).
    bool AlphaSort() { return CustomSort(nullptr, 0); }
    bool CustomSort(TLVCompare compare, intptr_t data);
    void WndProc(TMessage& message) override;

    Property<TListView, TViewStyle, &TListView::GetViewStyle, &TListView::SetViewStyle> ViewStyle{this};
    Property<TListView, bool, &TListView::GetRowSelect, &TListView::SetRowSelect> RowSelect{this};
    Property<TListView, bool, &TListView::GetGridLines, &TListView::SetGridLines> GridLines{this};
    Property<TListView, bool, &TListView::GetMultiSelect, &TListView::SetMultiSelect> MultiSelect{this};
    Property<TListView, bool, &TListView::GetReadOnly, &TListView::SetReadOnly> ReadOnly{this};
    Property<TListView, bool, &TListView::GetHideSelection, &TListView::SetHideSelection> HideSelection{this};
    Property<TListView, bool, &TListView::GetShowColumnHeaders, &TListView::SetShowColumnHeaders> ShowColumnHeaders{this};
    Property<TListView, bool, &TListView::GetColumnClick, &TListView::SetColumnClick> ColumnClick{this};
    Property<TListView, TCustomImageList*, &TListView::GetSmallImages, &TListView::SetSmallImages> SmallImages{this};
    Property<TListView, TListItem*, &TListView::GetSelected, &TListView::SetSelected> Selected{this};
    Property<TListView, TListItem*, &TListView::GetItemFocused, &TListView::SetItemFocused> ItemFocused{this};
    Property<TListView, int, &TListView::GetItemIndex, &TListView::SetItemIndex> ItemIndex{this};
    Property<TListView, int, &TListView::GetSelCount, &TListView::SetIntNone> SelCount{this};
    Property<TListView, TListItem*, &TListView::GetTopItem, &TListView::SetItemNone> TopItem{this};
    Property<TListView, int, &TListView::GetVisibleRowCount, &TListView::SetIntNone> VisibleRowCount{this};

    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;
    TLVDeletedEvent OnDeletion;
    TLVCompareEvent OnCompare;
    TLVCustomDrawEvent OnCustomDraw;
    TLVCustomDrawItemEvent OnCustomDrawItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyHandle() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The window's list-view style bits (LVS_EX_*) from the properties.
    DWORD ExtendedStyle() const;
    void ApplyStyles();

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    TListItem* ItemOf(LPARAM param) const;
    void KeepStates();
    LRESULT CustomDrawNotice(NMHDR* hdr);
    TViewStyle viewStyle_ = vsIcon;
    bool rowSelect_ = false;
    bool gridLines_ = false;
    bool multiSelect_ = false;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool showColumnHeaders_ = true;
    bool columnClick_ = true;
    TCustomImageList* smallImages_ = nullptr;
    bool quiet_ = false;
    bool windowGoing_ = false;
};
