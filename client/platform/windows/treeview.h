// The tree-view control (class "SysTreeView32"): items in a hierarchy, each
// with a GBK text and a pointer-sized value (lParam), one selected item,
// expansion, sorting, hit testing. Qt's tree widget shows the items and
// scrolls; the window procedure keeps selection and expansion itself, so
// mouse clicks and navigation keys take effect before a subclassed procedure
// looks again, and every change asks and tells the parent through WM_NOTIFY
// as the tree-view notices do: TVN_SELCHANGING (a non-zero answer keeps the
// old selection), TVN_SELCHANGED, TVN_ITEMEXPANDING (non-zero refuses),
// TVN_ITEMEXPANDED, TVN_DELETEITEM for every item removed, NM_CLICK,
// NM_DBLCLK, NM_RCLICK.
//
// An item handle is valid from its insertion to its deletion; messages given
// a handle that is not an item of this tree fail (0 / FALSE).
#pragma once
#include "platform/windows/notify.h"
#include "platform/windows/window.h"

constexpr const char* WC_TREEVIEW = "SysTreeView32";
void RegisterTreeViewClass();

struct TreeItem__;
typedef TreeItem__* HTREEITEM;
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(intptr_t(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFD)))

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Item records.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;  // GBK
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};

struct TVINSERTSTRUCTA {
    HTREEITEM hParent;      // TVI_ROOT or null for a top-level item
    HTREEITEM hInsertAfter; // an item, TVI_FIRST, TVI_LAST or TVI_SORT
    TVITEMA item;
};

// Messages.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0;    // lParam TVINSERTSTRUCTA* -> the item, or 0
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;     // lParam item, or TVI_ROOT / 0 for all
constexpr UINT TVM_EXPAND = TV_FIRST + 2;         // wParam TVE_*, lParam item
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;    // wParam text only, lParam RECT* whose first member is the item
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;   // wParam TVGN_*, lParam item
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;    // wParam TVGN_CARET, lParam item or 0
constexpr UINT TVM_GETITEMA = TV_FIRST + 12;
constexpr UINT TVM_SETITEMA = TV_FIRST + 13;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;  // wParam recursive, lParam parent (0: top level)
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SORTCHILDRENCB = TV_FIRST + 21;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
constexpr WPARAM TVE_TOGGLE = 0x0003;
constexpr WPARAM TVE_COLLAPSERESET = 0x8000;

constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr WPARAM TVGN_DROPHILITE = 0x0008;
constexpr WPARAM TVGN_CARET = 0x0009;
constexpr WPARAM TVGN_LASTVISIBLE = 0x000A;

typedef int (*PFNTVCOMPARE)(LPARAM a, LPARAM b, LPARAM sortParam);
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;
struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};

// Notices.
constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_SELCHANGINGA = TVN_FIRST - 1;
constexpr UINT TVN_SELCHANGEDA = TVN_FIRST - 2;
constexpr UINT TVN_ITEMEXPANDINGA = TVN_FIRST - 5;
constexpr UINT TVN_ITEMEXPANDEDA = TVN_FIRST - 6;
constexpr UINT TVN_DELETEITEMA = TVN_FIRST - 9;
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
// The cause of a selection change (NMTREEVIEWA::action).
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

struct NMTREEVIEWA {
    NMHDR hdr;
    UINT action;      // TVC_* for selection, TVE_* for expansion
    TVITEMA itemOld;  // hItem, state, lParam
    TVITEMA itemNew;
    POINT ptDrag;
};
