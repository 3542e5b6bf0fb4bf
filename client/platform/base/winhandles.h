// Handles and small records shared by the window, message and drawing layers.
// Our own definitions of the names the system's code is written against.
#pragma once
#include "platform/base/wintypes.h"

typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef int16_t SHORT;
typedef WORD ATOM;
typedef DWORD COLORREF;

// Opaque handles: distinct pointer types, so a brush is never passed where a
// font is expected, all convertible to HGDIOBJ (void*) as GDI objects.
struct HWND__;
struct HDC__;
struct HFONT__;
struct HBRUSH__;
struct HBITMAP__;
struct HPEN__;
struct HRGN__;
struct HCURSOR__;
struct HMENU__;
struct HINSTANCE__;
struct HHOOK__;
typedef HWND__* HWND;
typedef HDC__* HDC;
typedef HFONT__* HFONT;
typedef HBRUSH__* HBRUSH;
typedef HBITMAP__* HBITMAP;
typedef HPEN__* HPEN;
typedef HRGN__* HRGN;
typedef HCURSOR__* HCURSOR;
typedef HCURSOR HICON;
typedef HMENU__* HMENU;
typedef HINSTANCE__* HINSTANCE;
typedef HHOOK__* HHOOK;
typedef void* HGDIOBJ;
// A handle of any kind (LoadImageA gives a bitmap as one).
typedef void* HANDLE;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// Right and bottom are exclusive.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
// Packs two 16-bit halves; the result is never sign-extended, as on Windows.
inline LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }
inline WPARAM MAKEWPARAM(int lo, int hi) { return WPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }
inline int GET_X_LPARAM(LPARAM l) { return SHORT(LOWORD(uintptr_t(l))); }
inline int GET_Y_LPARAM(LPARAM l) { return SHORT(HIWORD(uintptr_t(l))); }
inline LPCSTR MAKEINTATOM(ATOM a) { return reinterpret_cast<LPCSTR>(uintptr_t(a)); }
inline LPCSTR MAKEINTRESOURCEA(int id) { return reinterpret_cast<LPCSTR>(uintptr_t(WORD(id))); }
// A class or resource "name" below 0x10000 is a number, not a text.
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
