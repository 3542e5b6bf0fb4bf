// Image lists: pictures of one size kept together, each with the colour that
// leaves its pixels out (ImageList_AddMasked). A list view shows them beside
// its items (LVM_SETIMAGELIST). The list belongs to whoever created it; a
// control given one draws from it while painting and does not free it.
#pragma once
#include "platform/canvas/gdi.h"

struct ImageList__;
typedef ImageList__* HIMAGELIST;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

// initial and grow only hint at the room to reserve.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// A new size empties the list.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
// Copies the bitmap's top-left picture (cut or padded with left-out pixels
// to the list's size); pixels of colour mask are left out. -> its index, -1.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Index -1 removes every picture.
BOOL ImageList_Remove(HIMAGELIST list, int index);
