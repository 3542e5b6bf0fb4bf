/*
 * Paints a string grid entirely by hand. WndProc hands WM_PAINT to OnPaint through PaintWindow,
 * answers the erase message itself and leaves the other messages to the base grid. OnPaint lays
 * down the background, the fixed bands, the lines, then highlight and texts. The line pass and the
 * text pass walk the same row and column lists and add up the same offsets, so a change to the
 * spacing has to be made in both, and in the extent sums before them.
 */
#include "uitoolkit/xpstringgrid.h"
#include "uitoolkit/paint_message.h"

namespace {

constexpr COLORREF kLine = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kFrame = RGB(0x7F, 0x9D, 0xB9);

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c)
{
    RECT rc{l, t, r, b};
    HBRUSH br = CreateSolidBrush(c);
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

}  // namespace

void TXPStringGrid::CreateParams(TCreateParams& p)
{
    TStringGrid::CreateParams(p);
    p.Style &= ~DWORD(WS_BORDER);
    p.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME);
    // The static edge keeps a thin non-client border, so the frame drawn on WM_NCPAINT lies
    // outside the cells.
    p.ExStyle |= WS_EX_STATICEDGE;
}

void TXPStringGrid::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT: {
        PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
        return;
    }
    // Nonzero tells Windows the background is done; OnPaint fills the whole client area, so
    // erasing first would just flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    default: break;
    }
    TStringGrid::WndProc(m);
    if (m.Msg == WM_NCPAINT) {
        HWND h = GetHandle();
        RECT wr;
        GetWindowRect(h, &wr);
        // A window DC has its origin at the window's own corner, so the screen rectangle is
        // reduced to its size.
        RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
        HDC dc = GetWindowDC(h);
        HBRUSH br = CreateSolidBrush(kFrame);
        FrameRect(dc, &r, br);
        DeleteObject(br);
        ReleaseDC(h, dc);
    }
}

void TXPStringGrid::OnPaint(HDC dc)
{
    TRect client = GetClientRect();
    int W = client.Width(), H = client.Height();
    int fixedRows = GetFixedRows(), fixedCols = GetFixedCols(), rows = GetRowCount(), cols = GetColCount();
    Fill(dc, 0, 0, W, H, ColorToRGB(GetColor()));

    // The rows and columns drawn: the fixed ones, then the scrolled ones from
    // the top row and left column; a scrolled one is followed by its line.
    auto Order = [](int fixed, int first, int count) {
        std::vector<int> v;
        for (int i = 0; i < fixed && i < count; ++i) v.push_back(i);
        // Starting at the larger of the two keeps a fixed index from being listed twice: fixed 1,
        // first 4, count 7 gives 0, 4, 5, 6.
        for (int i = std::max(first, fixed); i < count; ++i) v.push_back(i);
        return v;
    };
    std::vector<int> rowOrder = Order(fixedRows, GetTopRow(), rows), colOrder = Order(fixedCols, GetLeftCol(), cols);
    int fixedHeight = 0, fixedWidth = 0;
    for (int r = 0; r < fixedRows && r < rows; ++r) fixedHeight += GetRowHeight(r);
    for (int c = 0; c < fixedCols && c < cols; ++c) fixedWidth += GetColWidth(c);
    int h = fixedHeight, w = fixedWidth;
    // Summing stops once the client edge is passed, and the row that crosses it counts in full:
    // with H 50, a fixed height of 20 and rows of 24, h goes 20, 45, 70.
    for (int r : rowOrder)
        if (r >= fixedRows && h < H) h += GetRowHeight(r) + 1;
    for (int c : colOrder)
        if (c >= fixedCols && w < W) w += GetColWidth(c) + 1;
    COLORREF fixedColour = ColorToRGB(GetFixedColor());
    if (fixedRows > 0) Fill(dc, 0, 0, w, fixedHeight, fixedColour);
    if (fixedCols > 0) Fill(dc, 0, 0, fixedWidth, h, fixedColour);

    HPEN pen = CreatePen(PS_SOLID, 1, kLine);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    int y = 0;
    for (int r : rowOrder) {
        if (y >= H) break;
        y += GetRowHeight(r) + (r >= fixedRows ? 1 : 0);
        MoveToEx(dc, 0, y, nullptr);
        // LineTo leaves out its end point, so w + 1 makes the line reach x = w, where the last
        // column line stands.
        LineTo(dc, w + 1, y);
    }
    int x = 0;
    for (int c : colOrder) {
        if (x >= W) break;
        x += GetColWidth(c) + (c >= fixedCols ? 1 : 0);
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, h);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    TFontStyles st = Font->GetStyle();
    HFONT font = CreateFontA(Font->GetHeight(), 0, 0, 0, st.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                             st.Contains(fsItalic), st.Contains(fsUnderline), st.Contains(fsStrikeOut),
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FF_SWISS, Font->GetName().c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF textColour = ColorToRGB(Font->GetColor());
    COLORREF oldText = SetTextColor(dc, textColour);
    bool rowSelect = GetOptions().Contains(goRowSelect);
    COLORREF highlight = ColorToRGB(clHighlight);
    y = 0;
    for (int r : rowOrder) {
        if (y >= H) break;
        int rh = GetRowHeight(r);
        x = 0;
        for (int c : colOrder) {
            if (x >= W) break;
            int cw = GetColWidth(c);
            bool scrolled = r >= fixedRows && c >= fixedCols;
            bool current = scrolled && r == GetRow() && (rowSelect || c == GetCol());
            // The highlight fits between the lines: y 20 and rh 24 fill pixel rows 21 to 44, with
            // lines at 20 and 45.
            if (current) Fill(dc, x + 1, y + 1, x + cw + 1, y + rh + 1, highlight);
            AnsiString text = GetCell(c, r);
            if (!text.IsEmpty()) {
                // Set for each text, since the cell before may have left white behind.
                SetTextColor(dc, current ? RGB(0xFF, 0xFF, 0xFF) : textColour);
                RECT tr{x + 3, y, x + cw - 3, y + rh};
                DrawTextA(dc, text.c_str(), text.Length(), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            }
            x += cw + (c >= fixedCols ? 1 : 0);
        }
        y += rh + (r >= fixedRows ? 1 : 0);
    }
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}
