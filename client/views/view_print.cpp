/*
 * Turns a window's pixels into a one-page black and white print, and prints text lines on a
 * document the caller has begun. PrintListView shows the dialog, repaints the window and passes it
 * to PrintWindowImage, which copies the window and its children into a memory bitmap. Each pixel
 * then goes through the white callback into a second bitmap, turned if need be, and that one is
 * stretched onto the page. A failed context, bitmap or copy ends in Abort instead of EndDoc.
 */
#include "view_print.h"

#include "view_host.h"

#include "foundation/display_settings.h"
#include "vcl/dialogs.h"
#include "platform/windows/msgbox.h"
#include "vcl/printers.h"
#include "vcl/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace {

// Copies the pictures of the window's visible children (and theirs) over
// the copy of the window, each at its place, as the screen shows them: a
// window's own surface does not hold its children's pixels.
bool CopyChildPictures(HWND window, HDC dest, POINT origin)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT r{};
        GetClientRect(child, &r);
        POINT at{0, 0};
        // Both points are in screen coordinates, so the root window's origin serves every nesting
        // level unchanged.
        ClientToScreen(child, &at);
        HDC source = GetDC(child);
        if (!source) continue;
        // An empty client area counts as copied, so its children are still visited.
        const bool copied = r.right <= 0 || r.bottom <= 0 ||
                            BitBlt(dest, at.x - origin.x, at.y - origin.y, r.right, r.bottom, source, 0, 0, SRCCOPY);
        // Released before the recursion, so only one child context is held at a time, however deep
        // the nesting.
        ReleaseDC(child, source);
        if (!copied || !CopyChildPictures(child, dest, origin)) return false;
    }
    return true;
}

}  // namespace

bool PrintRotates(int pageWidth, int pageHeight, int viewWidth, int viewHeight)
{
    if (pageWidth == pageHeight || viewWidth == viewHeight) return false;
    // A 1800 x 2700 page and a 900 x 600 view differ in orientation and give true; squares were
    // ruled out above, having none.
    return (pageWidth > pageHeight) != (viewWidth > viewHeight);
}

PrintFit FitPrintImage(int pw, int ph, int w, int h)
{
    PrintFit fit{PrintRotates(pw, ph, w, h), 0, 0};
    if (w <= 0 || h <= 0) return fit;
    if (!fit.turned) {
        const float s = std::min(float(pw) / float(w), float(ph) / float(h));
        fit.width = int(float(w) * s) - 1;
        fit.height = int(float(h) * s) - 1;
    } else {
        // Turned, the view's width runs along the page's height. With pw 1800, ph 2700 and a 900 x
        // 600 view, s is min(3, 3) = 3 and the image 1799 x 2699.
        const float s = std::min(float(ph) / float(w), float(pw) / float(h));
        fit.width = int(float(h) * s) - 1;
        fit.height = int(float(w) * s) - 1;
    }
    return fit;
}

bool PrintWindowImage(HWND window, int w, int h, const char* header, bool (*white)(COLORREF, bool), bool framed)
{
    if (w <= 0 || h <= 0 || !white) return false;
    TPrinter* printer = Printer();
    printer->Title = "澄岚智析";
    printer->BeginDoc();
    TCanvas* canvas = printer->Canvas;
    HDC page = canvas->Handle;
    const int W = printer->GetPageWidth(), H = printer->GetPageHeight();
    const int mx = W / 20, my = H / 20, pw = W - 2 * mx, ph = H - 2 * my;

    HFONT font = CreateFontA(48, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, FF_SWISS, "宋体");
    HGDIOBJ oldFont = SelectObject(page, font);
    SetBkMode(page, TRANSPARENT);
    SetTextColor(page, RGB(0, 0, 0));
    char text[128];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The header is itself the format, so one %d is the only conversion it may hold. A null header
    // prints the year alone, and longer text is cut at 127 bytes.
    std::snprintf(text, sizeof text, header ? header : "%d", local.tm_year + 1900);
    TextOutA(page, mx, my - 56, text, int(std::strlen(text)));
    SelectObject(page, oldFont);
    DeleteObject(font);

    const PrintFit fit = FitPrintImage(pw, ph, w, h);
    if (framed) {
        HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(page, black);
        HGDIOBJ oldBrush = SelectObject(page, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom coordinates, so the frame's right edge falls
        // on mx + fit.width + 1, outside the image; the null brush keeps the inside unpainted.
        Rectangle(page, mx - 1, my - 1, mx + fit.width + 2, my + fit.height + 2);
        SelectObject(page, oldBrush);
        SelectObject(page, oldPen);
        DeleteObject(black);
    }

    // The view's image, then black and white (turned when it must be).
    HDC view = GetDC(window);
    HDC copy = view ? CreateCompatibleDC(view) : nullptr;
    // Made compatible with the view, because a new memory context holds a monochrome bitmap and
    // would yield one without colours to compare.
    HBITMAP copyBits = copy ? CreateCompatibleBitmap(view, w, h) : nullptr;
    const int bw = fit.turned ? h : w, bh = fit.turned ? w : h;
    HDC mono = copy ? CreateCompatibleDC(view) : nullptr;
    HBITMAP monoBits = mono ? CreateCompatibleBitmap(view, bw, bh) : nullptr;
    // Each handle is created only if the one it depends on exists, so testing the two bitmaps
    // covers all the contexts as well.
    bool ok = copyBits && monoBits;
    if (ok) {
        HGDIOBJ oldCopy = SelectObject(copy, copyBits);
        HGDIOBJ oldMono = SelectObject(mono, monoBits);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        ok = BitBlt(copy, 0, 0, w, h, view, 0, 0, SRCCOPY) != 0 && CopyChildPictures(window, copy, origin);
        for (int y = 0; ok && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = white(GetPixel(copy, x, y), fit.turned) ? RGB(255, 255, 255) : RGB(0, 0, 0);
                // A quarter turn clockwise: with h = 600 the view's top left pixel (0, 0) lands at
                // (599, 0), the top right.
                if (fit.turned)
                    SetPixel(mono, h - 1 - y, x, c);
                else
                    SetPixel(mono, x, y, c);
            }
        if (ok) ok = StretchBlt(page, mx, my, fit.width, fit.height, mono, 0, 0, bw, bh, SRCCOPY) != 0;
        // The bitmaps must be out of their contexts before they can be deleted.
        SelectObject(copy, oldCopy);
        SelectObject(mono, oldMono);
    }
    if (monoBits) DeleteObject(monoBits);
    if (copyBits) DeleteObject(copyBits);
    if (mono) DeleteDC(mono);
    if (copy) DeleteDC(copy);
    if (view) ReleaseDC(window, view);
    if (!ok) {
        printer->Abort();
        return false;
    }
    printer->EndDoc();
    return true;
}

bool PrintPixelIsWhite(COLORREF pixel, bool rotating)
{
    if (pixel == CLR_INVALID) return true;
    // The table counts from 0, so entry 16 is COLOR17.
    for (int entry : {16, 33, 62, 63})
        if (pixel == COLORREF(uint32_t(ThemeColors[entry]))) return true;
    return rotating && pixel == COLORREF(GetSysColor(COLOR_BTNFACE));
}

bool PrintListView(HWND window, TPrintDialog* dialog, const char* header, bool framed)
{
    if (!dialog) return false;
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    const bool chosen = dialog->Execute();
    if (host) host->SetModalDialogFlags(false);
    if (!chosen) return false;
    RECT r{};
    GetWindowRect(window, &r);
    // UpdateWindow paints at once, so what the closed dialog had covered is drawn again before the
    // pixels are read.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    bool printed = false;
    // An exception from the printer is reported to the user like any other failure.
    try {
        printed = PrintWindowImage(window, r.right - r.left, r.bottom - r.top, header, PrintPixelIsWhite, framed);
    } catch (const std::exception&) {
        printed = false;
    }
    if (!printed) MessageBoxA(window, "资源不足，无法打印。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return printed;
}

bool PrintTextLines(TPrinter* printer, TStrings* lines, int* y, bool onePage)
{
    TCanvas* canvas = printer->Canvas;
    const int width = printer->GetPageWidth() - 200;
    const int bottom = printer->GetPageHeight() - 200;
    auto advance = [&](const AnsiString& t) {
        const TSize size = canvas->TextExtent(t);
        const int k = width > 0 ? size.cx / width : 0;
        return int((k + 1.2) * size.cy + *y);
    };
    // Nothing printed yet on the page: a tall line stays on it.
    bool freshPage = *y <= 200;
    for (int i = 0; i < lines->Count; ++i) {
        const AnsiString line = lines->Strings(i);
        const int next = advance(line);
        // A line taller than a whole page is printed on a page of its own
        // rather than starting new pages for ever.
        if (bottom < next && !freshPage) {
            // *y stays where the line left out would have begun.
            if (onePage) return false;
            printer->NewPage();
            *y = 200;
            freshPage = true;
            // Stepping back repeats the same line on the new page; freshPage is set by now, so the
            // second try prints it whatever its height.
            --i;
            continue;
        }
        canvas->TextOut(200, *y, line);
        *y = advance(line);
        freshPage = false;
    }
    return true;
}
