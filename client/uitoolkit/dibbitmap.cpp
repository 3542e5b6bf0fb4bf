/*
 * Owns a DIB section and gives access to its pixels by address. Create sets the handle, the pixel
 * pointer and the measures together, and only once the section exists; Destroy clears the first
 * two, which is what the pixel functions check.
 */
#include "dibbitmap.h"

EDibBitmap::~EDibBitmap() { Destroy(); }

void EDibBitmap::Destroy()
{
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    bits = nullptr;
}

void EDibBitmap::Create(HDC on, int w, int h)
{
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // Only a bitmap that exists is kept: after Destroy the size fields stay,
    // and the same size must make a new bitmap.
    if (bitmap && w == width && h == height) return;
    Destroy();
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // A positive height makes the rows bottom-up, which the pixel address calculation relies on.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP made = CreateDIBSection(on, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!made || !memory) {
        if (made) DeleteObject(made);
        return;
    }
    bitmap = made;
    bits = static_cast<unsigned char*>(memory);
    width = w;
    height = h;
    // Rows are rounded up to whole 32-bit words: width 10 is 240 bits, 271 / 32 gives 8 words, so
    // 32 bytes.
    stride = ((w * 24 + 31) / 32) * 4;
    imageSize = h * stride;
}

HGDIOBJ EDibBitmap::SelectInto(HDC on)
{
    dc = on;
    return SelectObject(on, bitmap);
}

void EDibBitmap::Deselect(HGDIOBJ previous)
{
    // Clearing the context afterwards makes a second call do nothing.
    if (dc) SelectObject(dc, previous);
    dc = nullptr;
}

void EDibBitmap::SetPixel(int x, int y, COLORREF colour)
{
    if (!bits || x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* p = bits + 3 * x + (height - 1 - y) * stride;
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
}

COLORREF EDibBitmap::GetPixel(int x, int y) const
{
    if (!bits || x < 0 || y < 0 || x >= width || y >= height) return RGB(0, 0, 0);
    const unsigned char* p = bits + 3 * x + (height - 1 - y) * stride;
    return RGB(p[2], p[1], p[0]);
}

void DrawDottedLineOnDib(EDibBitmap* dib, int x0, int x1, int y, COLORREF colour)
{
    if (!dib || !dib->Handle()) return;
    for (int x = x0; x < x1; ++x)
        if (x % 2 != 0) dib->SetPixel(x, y, colour);
}
