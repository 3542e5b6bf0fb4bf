// What the main window's commands and menu handlers know of the views:
// the current view as a chart of either kind, the stepping list a view hands
// to the view it opens, and showing an instrument in a found view.
#pragma once
#include "views/draw_view.h"
#include "views/kline_chart_port.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"

#include <cstdint>

namespace frame_views {

inline bool IsChartKind(int16_t kind) { return kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE; }

inline KLineChartPort* KLine(TMultiViewChild* view)
{
    return view && view->attr.viewKind == VIEW_KIND_KLINE ? dynamic_cast<KLineChartPort*>(view) : nullptr;
}

inline TrendChartPort* Trend(TMultiViewChild* view)
{
    return view && view->attr.viewKind == VIEW_KIND_TREND ? dynamic_cast<TrendChartPort*>(view) : nullptr;
}

inline TDrawView* Chart(TMultiViewChild* view)
{
    return view && IsChartKind(view->attr.viewKind) ? dynamic_cast<TDrawView*>(view) : nullptr;
}

// The stepping list a view opened from this one takes: a chart's or text
// view's own (withKLine: a K-line chart's too), a new one of a quote list's
// rows or of the option board's. created says a new list was made, which
// nobody holds yet.
inline uint32_t SteppingList(TMultiViewChild* view, bool withKLine, int32_t& position, bool& created)
{
    position = 0;
    created = false;
    switch (view->attr.viewKind) {
    case VIEW_KIND_KLINE:
        if (!withKLine) return 0;
        [[fallthrough]];
    case VIEW_KIND_TREND:
    case VIEW_KIND_TEXT: return view->HandOverList(position);
    case VIEW_KIND_QUOTELIST:
    case VIEW_KIND_OPTIONBOARD: {
        const uint32_t list = view->HandOverList(position);
        created = list != 0;
        return list;
    }
    default: return 0;
    }
}

// A list made for the hand-over that no view took is freed here, so every
// list is freed exactly once.
inline void DropUnheldList(uint32_t list, bool created)
{
    if (!created || !list) return;
    if (STOCKLIST* l = StockListGet(list); l && l->refCount == 0) StockListRelease(list);
}

// The current sub-window's view, or null.
inline TMultiViewChild* CurrentView(TMultiViewMain* page) { return page ? page->current : nullptr; }

// Makes the view current; when another sub-window is maximised the page
// maximises this one instead.
inline void ActivateView(TMultiViewMain* page, TMultiViewChild* view)
{
    view->Activate();
    if (page->maximised && page->maximised != view)
        PostMessageA(page->GetHandle(), WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(view));
}

inline TMultiViewChild* ReplaceCurrent(TMultiViewMain* page, VIEW_ATTR_15& attr)
{
    TMultiViewChild* current = page->current;
    if (!current || !current->pageNode) return nullptr;
    return page->ChangeView(current->pageNode, &attr, true, 1, true);
}

// The found view shows the instrument of the attributes with the list they
// carry (one reference added for it), and becomes current.
inline void ShowInFound(TMultiViewMain* page, TMultiViewChild* view, VIEW_ATTR_15& attr)
{
    if (attr.stockList) StockListAddRef(attr.stockList);
    view->Notify(NOTIFY_SHOW_STOCK, attr.stock, int32_t(attr.blockId), reinterpret_cast<intptr_t>(&attr));
    ActivateView(page, view);
}

// Shows the attributes, with the current view's stepping list, in the page's
// view of their kind or, without one, in place of the current view; a list
// no view took is dropped. The view that shows them (null when none could);
// found tells whether it was there already.
inline TMultiViewChild* ShowWithSteppingList(TMultiViewMain* page, TMultiViewChild* current, VIEW_ATTR_15& attr,
                                             bool withKLine, bool* found = nullptr)
{
    bool created = false;
    int32_t position = 0;
    const uint32_t list = SteppingList(current, withKLine, position, created);
    attr.stockList = list;
    attr.stockListIndex = position;
    TMultiViewChild* view = page->FindView(attr.viewKind, false);
    if (found) *found = view != nullptr;
    if (view)
        ShowInFound(page, view, attr);
    else
        view = ReplaceCurrent(page, attr);
    DropUnheldList(list, created);
    return view;
}

}  // namespace frame_views
