/*
 * Turns a dropped text into a posted number and, later, that number into an instrument. Drop
 * splits the text at its first comma, keeps both halves in one process-wide map and posts the map
 * key to the view; TakeDroppedStock removes the entry and looks the codes up in the market data.
 * The map is used without a lock, so puts, takes and discards belong on one thread.
 * DropHandOffDiscard clears what a closing window left unclaimed.
 */
#include "drop_handoff.h"

#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"

#include <cstring>
#include <map>

namespace {

struct HandOff {
    HWND window;
    std::string marketCode;
    std::string stockCode;
};

struct HandOffs {
    std::map<uint32_t, HandOff> entries;
    // Starts at no particular value; only uniqueness among live entries matters.
    uint32_t next = 0x5A17;
};

HandOffs& Store()
{
    static HandOffs store;
    return store;
}

}  // namespace

uint32_t DropHandOffPut(HWND window, const std::string& marketCode, const std::string& stockCode)
{
    HandOffs& s = Store();
    // The counter may wrap: after 0xFFFFFFFF it yields 0, which the loop skips, so the next number
    // is 1 unless a live entry still holds it.
    uint32_t number = s.next++;
    while (number == 0 || s.entries.count(number)) number = s.next++;
    s.entries[number] = HandOff{window, marketCode, stockCode};
    return number;
}

bool DropHandOffTake(HWND window, uint32_t number, std::string& marketCode, std::string& stockCode)
{
    HandOffs& s = Store();
    auto it = s.entries.find(number);
    // A mismatched window leaves the entry in place, so its owner can still take it.
    if (it == s.entries.end() || it->second.window != window) return false;
    marketCode = std::move(it->second.marketCode);
    stockCode = std::move(it->second.stockCode);
    s.entries.erase(it);
    return true;
}

void DropHandOffDiscard(HWND window)
{
    HandOffs& s = Store();
    // Erasing invalidates the iterator, so the walk continues from the one erase returns.
    for (auto it = s.entries.begin(); it != s.entries.end();)
        it = it->second.window == window ? s.entries.erase(it) : std::next(it);
}

size_t DropHandOffCount() { return Store().entries.size(); }

bool TakeDroppedStock(HWND window, uint32_t number, STKPTR& stock)
{
    std::string marketCode, stockCode;
    // The entry is gone before the lookups, so an unknown code cannot be retried with the same
    // number; stock stays unchanged on failure.
    if (!DropHandOffTake(window, number, marketCode, stockCode)) return false;
    TMarketData* market = FindMarketByCode(marketCode.c_str());
    if (!market) return false;
    const STKINFO* info = FindStockByCode(stockCode.c_str(), market);
    if (!info) return false;
    stock = STKPTR(info->market, info->type, info->index);
    return true;
}

// The count starts at 1 for the creator, who gives the object up through Release, as the
// destructor is protected.
CDrawViewDropTarget::CDrawViewDropTarget(HWND view, size_t byteLimit) : view(view), refCount(1), byteLimit(byteLimit)
{
}

HRESULT CDrawViewDropTarget::QueryInterface(IID iid, void** object)
{
    if (!object) return E_INVALIDARG;
    if (iid == IID_IDropTarget || iid == IID_IUnknown) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDrawViewDropTarget::AddRef() { return ULONG(++refCount); }

ULONG CDrawViewDropTarget::Release()
{
    // The count is copied to a local because the member is gone after the delete.
    LONG left = --refCount;
    if (left <= 0) {
        delete this;
        return 0;
    }
    return ULONG(left);
}

namespace {
FORMATETC TextFormat() { return FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }
}  // namespace

HRESULT CDrawViewDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    if (effect) *effect = DROPEFFECT_NONE;
    FORMATETC format = TextFormat();
    if (!data || data->QueryGetData(&format) != S_OK) return E_INVALIDARG;
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT CDrawViewDropTarget::DragOver(DWORD, POINTL, DWORD* effect)
{
    return effect && *effect != DROPEFFECT_NONE ? S_OK : E_INVALIDARG;
}

HRESULT CDrawViewDropTarget::DragLeave() { return S_OK; }

HRESULT CDrawViewDropTarget::Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect)
{
    if (effect) *effect = DROPEFFECT_NONE;
    FORMATETC format = TextFormat();
    STGMEDIUM medium;
    if (!data || data->GetData(&format, &medium) != S_OK) return E_INVALIDARG;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        const char* text = static_cast<const char*>(GlobalLock(medium.hGlobal));
        const size_t room = GlobalSize(medium.hGlobal);
        if (text) {
            // The length with its zero; a block without one is too long.
            const size_t length = strnlen(text, room);
            // For "SH,600000" length is 9 and the comma is at 2, giving halves of 2 and 6
            // characters; with its zero the text needs 10 bytes of byteLimit.
            const char* comma = length < room ? static_cast<const char*>(std::memchr(text, ',', length)) : nullptr;
            if (comma && length + 1 <= byteLimit) {
                uint32_t number = DropHandOffPut(view, std::string(text, size_t(comma - text)),
                                                 std::string(comma + 1, size_t(text + length - comma - 1)));
                // Each coordinate is cut to 16 bits: x = -5, y = 300 packs to 0x012CFFFB, so a
                // reader must sign-extend both halves to get negative screen positions back.
                LPARAM where = LPARAM(uint32_t(uint16_t(pt.x)) | uint32_t(uint16_t(pt.y)) << 16);
                // When the post fails no message will ever claim the entry, so it is taken back at
                // once.
                if (!PostMessageA(view, WM_DROP_HANDOFF, WPARAM(number), where)) {
                    std::string m, s;
                    DropHandOffTake(view, number, m, s);
                }
            }
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return E_INVALIDARG;
}
