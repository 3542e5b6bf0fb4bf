// Device contexts. A device context draws on an image: the backing image of a
// window (GetDC, BeginPaint in window.h) or a memory bitmap. This layer holds
// the small set of drawing calls the window layer needs; colours are
// COLORREF (red in the low byte), texts GBK.
#pragma once
#include "winhandles.h"

inline constexpr COLORREF RGB(int r, int g, int b) { return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16); }
inline constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD GB2312_CHARSET = 134;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD DEFAULT_PITCH = 0;

HBRUSH CreateSolidBrush(COLORREF colour);
// A font by face name (GBK) and height in pixels: negative = character
// height, positive = cell height, 0 = the default size.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
BOOL DeleteObject(HGDIOBJ object);
// Selects a font or bitmap into the context; returns the previous one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// A memory device context (on no image until a bitmap is selected) and a
// bitmap of the given size (compatible contexts all have 32-bit colour).
HDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL DeleteDC(HDC dc);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
COLORREF GetPixel(HDC dc, int x, int y);
