// The flat-frame tree view, list view, check list box and rich edit, and
// the painters that give every list header the same flat look.
#pragma once
#include "uitoolkit/xpflat.h"
#include "vcl/checklst.h"
#include "vcl/comctrls.h"
#include "vcl/comctrls_ext.h"

class TXPTreeView : public TTreeView {
public:
    explicit TXPTreeView(TComponent* owner) : TTreeView(owner) {}
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

class TXPCheckListBox : public TCheckListBox {
public:
    explicit TXPCheckListBox(TComponent* owner) : TCheckListBox(owner) {}
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

// Framed only while it has a border (BorderStyle other than bsNone).
class TXPRichEdit : public TRichEdit {
public:
    explicit TXPRichEdit(TComponent* owner) : TRichEdit(owner) {}
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

typedef std::function<void(int X, int Y)> TXPListViewDblClkEvent;
// hScroll: the scroll-bar window or null; setting *pHandled keeps the list
// from scrolling.
typedef std::function<void(UINT uSBCode, UINT uPos, HWND hScroll, bool* pHandled)> TXPListViewScrollEvent;

class TXPListView : public TListView {
public:
    explicit TXPListView(TComponent* owner) : TListView(owner) {}
    void WndProc(TMessage& message) override;

    // The flat header look, for the window procedures that subclass the
    // header windows of list views.
    static void OnHeaderEraseBkgnd(HWND header, HDC dc);
    static void OnHeaderPaint(HWND header, HDC dc);
    // A subclassed list header's flat painting: handles WM_PAINT and
    // WM_ERASEBKGND with the two above (true, *result set), else false.
    static bool HandleHeaderPaint(HWND header, UINT msg, WPARAM wParam, LRESULT* result);

    TXPListViewDblClkEvent OnLButtonDblClk;
    TXPListViewScrollEvent OnVScroll;
    TXPListViewScrollEvent OnHScroll;

    // The extended styles have been set (at the first frame painting).
    bool extendedStylesSet = false;

protected:
    void CreateParams(TCreateParams& params) override;
};
