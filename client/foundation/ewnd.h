// EWnd: base of the program's own plain windows (the hidden socket window,
// the skinned menu bar, the tool tip, the command box, the ranking panel).
// One window class "EWnd" serves them all; a process-wide map binds each
// window handle to its object, and every message of such a window reaches
// the object's virtual WindowProc.
#pragma once
#include "emap.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/window.h"

class EWnd {
public:
    EWnd();
    virtual ~EWnd();
    EWnd(const EWnd&) = delete;
    EWnd& operator=(const EWnd&) = delete;

    // Creates the window; true when it exists and is bound to this object.
    bool Create(DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent);
    // The class's window procedure.
    static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Base: the default window procedure for `window`.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    HDC GetDC();
    void ReleaseDC(HDC dc);
    // Width and height of the text (GBK) with the given context (null: the
    // window's own, released afterwards) and font (null: the context's).
    SIZE GetTextExtent(const char* text, HDC dc, HFONT font);
    // Invalidates the whole window, erasing, and repaints it at once.
    void RedrawWindow();
    void Invalidate();
    void Destroy();

    HWND window;
    int32_t deleteOnDestroy;
    int32_t clientWidth;
    int32_t clientHeight;

    // Process-wide state, for diagnostics and tests.
    static ATOM ClassAtom();
    static EWnd* FromHandle(HWND hwnd);
    static uint32_t MapBucketCount();
    static int32_t MapCount();
};
