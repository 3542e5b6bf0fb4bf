// An instrument dragged from one view onto another. The drag carries the
// text "<market code>,<instrument code>" (GBK). The receiving window's drop
// target does not act inside the drag loop: it keeps the text in memory
// under a number it issues and posts WM_DROP_HANDOFF with that number to its
// window, which later takes the entry by number and shows the instrument.
//
// The entry never goes through a file: a number that any process could post
// names nothing but an entry this process made for that very window, and an
// entry is taken (and forgotten) exactly once.
#pragma once
#include "marketdata/stkptr.h"
#include "platform/windows/dragdrop.h"

#include <cstddef>
#include <cstdint>
#include <string>

// wParam = the hand-off number, lParam = (drop y << 16) | (drop x & 0xFFFF),
// the drop point in screen coordinates.
constexpr UINT WM_DROP_HANDOFF = WM_USER + 1528;

// The drop target of a view. byteLimit: the longest text accepted, counted
// with its terminating zero (a chart takes 84).
class CDrawViewDropTarget : public IDropTarget {
public:
    CDrawViewDropTarget(HWND view, size_t byteLimit);

    HRESULT QueryInterface(IID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    // Keeps an accepted text and posts the hand-off; the source always sees
    // no effect (E_INVALIDARG, DROPEFFECT_NONE), as when nothing was taken.
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

    HWND view;
    LONG refCount;
    size_t byteLimit;

protected:
    ~CDrawViewDropTarget() override = default;
};

// Keeps the two zero-ended texts (market code, instrument code) for window;
// the number to post (never 0, unique among the entries kept).
uint32_t DropHandOffPut(HWND window, const std::string& marketCode, const std::string& stockCode);
// Takes the entry of that number made for window: true and its texts, the
// entry forgotten; false (nothing changed) for a number never issued, one
// already taken or one made for another window.
bool DropHandOffTake(HWND window, uint32_t number, std::string& marketCode, std::string& stockCode);
// Forgets every entry still kept for the window (it is closing).
void DropHandOffDiscard(HWND window);
// Entries kept now (for diagnostics and tests).
size_t DropHandOffCount();

// Takes the entry and finds its instrument: market by code, then the
// instrument by code in it, both without regard to letter case. The entry is
// released in every case; true only when both were found.
bool TakeDroppedStock(HWND window, uint32_t number, STKPTR& stock);
