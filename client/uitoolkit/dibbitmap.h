// A 24-bit bottom-up DIB section with direct pixel access: the back buffer
// of the chart views and of the formula drawings. Rows are padded to 4 bytes;
// pixel (x, y) starts at byte 3x + (height - 1 - y) * stride and holds blue,
// green and red.
#pragma once
#include "platform/canvas/gdi.h"

class EDibBitmap {
public:
    EDibBitmap() = default;
    ~EDibBitmap();
    EDibBitmap(const EDibBitmap&) = delete;
    EDibBitmap& operator=(const EDibBitmap&) = delete;

    // Deletes the DIB section if any and forgets its handle; the size stays.
    void Destroy();
    // (Re)creates the bitmap on the context; sizes below 1 are taken as 1.
    // A bitmap of the asked size is kept as it is, so a view may call this on
    // every paint. On failure the object holds no bitmap.
    void Create(HDC dc, int width, int height);
    // Selects the bitmap into the context (remembered) and returns the object
    // that was selected before.
    HGDIOBJ SelectInto(HDC dc);
    // Selects the previous object back into the remembered context.
    void Deselect(HGDIOBJ previous);

    // Ignored without a bitmap or outside the image.
    void SetPixel(int x, int y, COLORREF colour);
    // Black without a bitmap or outside the image.
    COLORREF GetPixel(int x, int y) const;

    HBITMAP Handle() const { return bitmap; }
    unsigned char* Bits() const { return bits; }
    HDC DC() const { return dc; }
    int Width() const { return width; }
    int Height() const { return height; }
    int Stride() const { return stride; }
    int ImageSize() const { return imageSize; }

private:
    HBITMAP bitmap = nullptr;
    unsigned char* bits = nullptr;  // owned by the DIB section
    HDC dc = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int imageSize = 0;
};

// Sets every odd x from x0 up to x1 - 1 on row y; nothing without a bitmap.
void DrawDottedLineOnDib(EDibBitmap* dib, int x0, int x1, int y, COLORREF colour);
