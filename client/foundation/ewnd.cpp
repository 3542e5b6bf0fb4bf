/*
 * Binds window handles to EWnd objects and routes messages to them. Create leaves its object in
 * g_pending, and StaticWndProc, called during CreateWindowExA, moves it into the map at WM_CREATE.
 * Later messages find the object there until WM_NCDESTROY removes it. The shared state has no
 * lock.
 */
#include "ewnd.h"

#include <cstring>

namespace {

ATOM g_classAtom = 0;
// Handle -> object. Constructed before the program entry with the default
// bucket count and no memory; the first EWnd gives it 131 buckets.
EMap<void*, EWnd*> g_windowMap(10);
EWnd* g_pending = nullptr;

}  // namespace

EWnd::EWnd() : window(nullptr), deleteOnDestroy(0), clientWidth(0), clientHeight(0)
{
    if (g_classAtom == 0) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &EWnd::StaticWndProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "EWnd";
        g_classAtom = RegisterClassExA(&wc);
        // InitHashTable frees the old buckets, so it may run only while the map is empty.
        if (g_classAtom != 0 && g_windowMap.GetCount() == 0) g_windowMap.InitHashTable(131, true);
    }
}

EWnd::~EWnd()
{
    // The object is being deleted already: the destruction must not delete
    // it a second time.
    deleteOnDestroy = 0;
    // Messages sent during this call reach EWnd::WindowProc and no override, because the derived
    // part is already destroyed.
    if (window) DestroyWindow(window);
}

bool EWnd::Create(DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent)
{
    g_pending = this;
    CreateWindowExA(exStyle, MAKEINTATOM(g_classAtom), nullptr, style, x, y, width, height, parent, nullptr, nullptr,
                    nullptr);
    // The handle was set by StaticWndProc at WM_CREATE, so it also proves that the binding took
    // place.
    if (window) return true;
    g_pending = nullptr;
    return false;
}

LRESULT EWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A window of the class created without EWnd::Create has no object.
    if (msg == WM_CREATE && g_pending) {
        g_pending->window = hwnd;
        g_windowMap[hwnd] = g_pending;
        g_pending = nullptr;
    }
    EWnd* self = nullptr;
    // Messages that arrive before WM_CREATE, such as WM_NCCREATE, find no entry and get the
    // default handling.
    if (!g_windowMap.Lookup(hwnd, self) || !self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_SIZE) {
        self->clientWidth = LOWORD(uintptr_t(lParam));
        self->clientHeight = HIWORD(uintptr_t(lParam));
    }
    LRESULT result = self->WindowProc(msg, wParam, lParam);
    // Unbinding waits until WindowProc has returned, since the base version still needs the
    // handle. The handle is cleared before the delete so that the destructor does not destroy the
    // window again.
    if (msg == WM_NCDESTROY) {
        g_windowMap.RemoveKey(hwnd);
        self->window = nullptr;
        if (self->deleteOnDestroy) delete self;
    }
    return result;
}

LRESULT EWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(window, msg, wParam, lParam); }

HDC EWnd::GetDC() { return ::GetDC(window); }

void EWnd::ReleaseDC(HDC dc) { ::ReleaseDC(window, dc); }

SIZE EWnd::GetTextExtent(const char* text, HDC dc, HFONT font)
{
    SIZE size{0, 0};
    bool own = dc == nullptr;
    if (own) dc = ::GetDC(window);
    if (!dc) return size;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    if (text) GetTextExtentPoint32A(dc, text, int(strlen(text)), &size);
    if (old) SelectObject(dc, old);
    if (own) ::ReleaseDC(window, dc);
    return size;
}

void EWnd::RedrawWindow() { ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void EWnd::Invalidate() { RedrawWindow(); }

// With deleteOnDestroy set, the object is deleted before this returns, so the caller must not use
// it afterwards.
void EWnd::Destroy()
{
    if (window) DestroyWindow(window);
}

ATOM EWnd::ClassAtom() { return g_classAtom; }

EWnd* EWnd::FromHandle(HWND hwnd)
{
    EWnd* self = nullptr;
    return g_windowMap.Lookup(hwnd, self) ? self : nullptr;
}

uint32_t EWnd::MapBucketCount() { return g_windowMap.GetBucketCount(); }

int32_t EWnd::MapCount() { return g_windowMap.GetCount(); }
