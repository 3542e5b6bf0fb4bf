// The overlay link's pop-up menu: the instruments overlaid (or a fixed list
// of index candidates on an index chart), each choice adding or removing its
// instrument, with the picker and "remove all" after them.
#include "tech_form.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "views/view_host.h"

#include <cstring>

namespace {

// Runs the pop-up menu under the overlay link and carries out the choice. ShowOverlayMenu has
// BuildOverlayMenu fill the menu and a parallel list of instruments, then hands the returned
// command and that list to OverlayMenuChoose. The list ties the two together: command n stands for
// choices[n - 1], and the picker and the removal command follow after one place kept for a
// separator. An instrument already in the overlay chain goes to RemoveOverlay, another to
// AddOverlay. Both removal paths end with a redraw and a message to the main window.
constexpr UINT kRebuildSubscription = WM_USER + 1602;
constexpr int16_t kIndexMarketA = 21004, kIndexMarketB = 2300;

// Type is left out of the comparison: the market and the position within it identify an
// instrument.
bool SameInstrument(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }

void PostRebuild()
{
    ViewHost* host = GetViewHost();
    if (HWND main = host ? host->MainWindowHandle() : nullptr) PostMessageA(main, kRebuildSubscription, 0, 0);
}

}  // namespace

int32_t TTechForm::AppendMarketMenuItems(int16_t marketKey, uint8_t type, int32_t position, HMENU menu,
                                         std::vector<STKPTR>& choices)
{
    const uint8_t market = FindMarketIndex(marketKey);
    // A market that is not loaded adds nothing and gives the position back unchanged, so the
    // caller's numbering goes on without a gap.
    if (market >= MarketCount || !MarketTable[market]) return position;
    const TMarketData* m = MarketTable[market];
    for (uint16_t i = 0; i < m->stockCount; ++i) {
        const STKINFO& record = m->stocks[i];
        if (record.type != type) continue;
        STKPTR handle;
        handle.market = market;
        handle.type = record.type;
        handle.index = i;
        bool overlaid = false;
        for (const COverlappedStock* o = overlays; o && !overlaid; o = o->next) overlaid = SameInstrument(o->stock, handle);
        char name[sizeof record.name + 1] = {};
        std::memcpy(name, record.name, sizeof record.name);
        // Ids are position + 1 because TrackPopupMenu returns 0 for no choice. Called with
        // position 1, the first match gets id 2 and choices[1].
        InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_STRING | (overlaid ? MF_CHECKED : 0), UINT_PTR(position + 1),
                    name);
        // Every item keeps its own instrument, however many there are.
        choices.resize(size_t(position) + 1);
        choices[size_t(position)] = handle;
        ++position;
    }
    return position;
}

HMENU TTechForm::BuildOverlayMenu(std::vector<STKPTR>& choices)
{
    choices.clear();
    HMENU menu = CreatePopupMenu();
    STKPTR index300;
    if (MarketCount > 0)
        if (const STKINFO* found = FindStockInMarket("000300", 0)) {
            index300.market = found->market;
            index300.type = found->type;
            index300.index = found->index;
        }
    const TMarketData* market = attr.stock.market < MarketCount ? MarketTable[attr.stock.market] : nullptr;
    const STKINFO* own = GetStockInfo(attr.stock);
    // The fixed list is offered on type 0 instruments of the two index markets and on 000300
    // itself; other charts list what is overlaid.
    const bool candidates =
        (market && own && own->type == 0 &&
         (market->marketKey == kIndexMarketA || market->marketKey == kIndexMarketB)) ||
        (index300.market != 255 && SameInstrument(index300, attr.stock));
    auto overlaid = [this](const STKPTR& s) {
        for (const COverlappedStock* o = overlays; o; o = o->next)
            if (SameInstrument(o->stock, s)) return true;
        return false;
    };
    int32_t position = 0;
    if (candidates) {
        if (index300.market != 255) {
            const STKINFO* record = GetStockInfo(index300);
            char name[32] = {};
            if (record) std::memcpy(name, record->name, sizeof record->name);
            InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING | (overlaid(index300) ? MF_CHECKED : 0), 1, name);
            choices.push_back(index300);
            position = 1;
        }
        position = AppendMarketMenuItems(kIndexMarketA, 0, position, menu, choices);
        position = AppendMarketMenuItems(kIndexMarketB, 0, position, menu, choices);
        // With 5 candidates the separator takes id 6, so the commands below get 7 and 8, the
        // choices.size() + 2 and + 3 that OverlayMenuChoose works out.
        InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_SEPARATOR, UINT_PTR(position + 1), nullptr);
        ++position;
    } else {
        for (const COverlappedStock* o = overlays; o; o = o->next) {
            char name[32] = {};
            if (o->stockInfo) std::memcpy(name, o->stockInfo->name, sizeof o->stockInfo->name);
            InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_STRING | MF_CHECKED, UINT_PTR(position + 1), name);
            choices.push_back(o->stock);
            ++position;
        }
        if (position > 0)
            InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_SEPARATOR, UINT_PTR(position + 1), nullptr);
        // Stepped even when no separator was inserted: with no overlays the commands get ids 2 and
        // 3, as OverlayMenuChoose computes from an empty list.
        ++position;
    }
    InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_STRING, UINT_PTR(position + 1), "选择商品 (&S)");
    InsertMenuA(menu, UINT(position + 1), MF_BYPOSITION | MF_STRING | (overlays ? 0 : MF_GRAYED | MF_DISABLED),
                UINT_PTR(position + 2), "取消叠加 (&C)");
    return menu;
}

void TTechForm::RemoveOverlay(const STKPTR& stock)
{
    // Walking the address of each link lets the head and a later entry be unlinked by the same
    // assignment.
    COverlappedStock** link = &overlays;
    while (*link && !SameInstrument((*link)->stock, stock)) link = &(*link)->next;
    COverlappedStock* gone = *link;
    if (!gone) return;
    *link = gone->next;
    // Cut off first, so that neither the release nor the delete can reach the overlays behind it.
    gone->next = nullptr;
    gone->ReleaseData(HandleAllocated() ? GetHandle() : nullptr);
    delete gone;

    // Read before LoadBars, while the axis still matches what is on screen; 0 means no bar was
    // shown and the view is left as loaded.
    const PACKTIME remembered = FirstShownTime();
    LoadBars(false, true, 0);
    if (remembered) KeepFirstDate(remembered);
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        if (panes[p] && panes[p]->name[0]) Compute(panes[p], true, false);
        for (CVmIndex* i = panes[p]; i; i = i->next) i->selected = 0;
    }
    for (COverlappedStock* o = overlays; o; o = o->next) {
        if (!o->index) continue;
        o->index->selected = 0;
        if (o->index->name[0]) ComputeOnOverlay(o, true, false);
    }
    // Colour numbers run on from the main indicator's head through each overlay, so the chain is
    // numbered afresh after a removal.
    int32_t colour = panes[0] ? panes[0]->AssignLineColors(3) : 3;
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->index) colour = o->index->AssignLineColors(colour);
    RenderChart();
    PresentChart(true);
    PostRebuild();
}

void TTechForm::OverlayMenuChoose(UINT command, const std::vector<STKPTR>& choices)
{
    if (command == 0) return;
    if (command <= choices.size()) {
        const STKPTR& chosen = choices[command - 1];
        for (const COverlappedStock* o = overlays; o; o = o->next)
            if (SameInstrument(o->stock, chosen)) {
                RemoveOverlay(chosen);
                return;
            }
        // Passing relative as false also resets the mode of the overlays already in the chain,
        // since AddOverlay gives them all the new entry's mode.
        AddOverlay(chosen, false, true);
        return;
    }
    // After the instruments (and the separator place): the two commands.
    const UINT select = UINT(choices.size()) + 2;
    if (command == select) {
        N29Click(nullptr);
    } else if (command == select + 1) {
        RemoveOverlays();
        RenderChart();
        PresentChart(true);
        PostRebuild();
    }
}

void TTechForm::ShowOverlayMenu()
{
    DrawOverlayLink(nullptr);
    std::vector<STKPTR> choices;
    HMENU menu = BuildOverlayMenu(choices);
    cursorIndex = 0;
    if (cursors[0]) ::SetCursor(cursors[0]);
    POINT at{overlayLinkRect.left, overlayLinkRect.bottom};
    ::ClientToScreen(Handle, &at);
    // TPM_RETURNCMD hands the command back here instead of posting it, so the local list is still
    // alive when the choice is carried out.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0,
                                            Handle, nullptr));
    DestroyMenu(menu);
    OverlayMenuChoose(chosen, choices);
}
