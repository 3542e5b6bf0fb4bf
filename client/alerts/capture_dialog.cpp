/*
 * Works as a small mouse-driven state machine over a frozen copy of the screen. FormCreate fills
 * screen_, mouse down sets the anchor, moves stretch a band and mouse up turns it into a frame by
 * setting frameDrawn_. From then on, moves with the left button held shift one edge, picked by
 * HitTestFrame. A double-click hides the panel and calls Save, which reads the pixels back from
 * the form, has EncodeBmp build the file in memory and writes it, through a converter for formats
 * other than BMP. The outline is drawn by inversion, so a change must erase the old one before
 * moving its corners.
 */
#include "capture_dialog.h"

#include "foundation/user_folder.h"

#include "platform/canvas/gdi.h"
#include "platform/canvas/picture_formats.h"
#include "platform/files/fileapi.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "uitoolkit/antialias.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int kPanelWidth = 247, kPanelHeight = 99;

// memcpy is used because the header fields are not aligned, such as the 32-bit file size at offset
// 2. The bytes go out in machine order, which on Windows is the little-endian order a BMP needs.
void Put16(std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

// The colour tables: black and white; the sixteen colours of the VGA
// palette; at 8 bits, 3 bits of red, 3 of green and 2 of blue.
std::vector<uint32_t> Palette(int bits)
{
    // At 24 bits no branch applies and the table stays empty, so EncodeBmp reserves no room for
    // one.
    std::vector<uint32_t> colours;
    if (bits == 1) colours = {0x000000, 0xFFFFFF};
    if (bits == 4)
        colours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The index holds the colour as bits RRRGGGBB, each part stretched to 0..255. Index 0xE0 has
    // red 7 and nothing else: 7 * 255 / 7 = 255, so the entry is 0xFF0000.
    if (bits == 8)
        for (uint32_t i = 0; i < 256; ++i)
            colours.push_back(((i >> 5) * 255 / 7) << 16 | ((i >> 2 & 7) * 255 / 7) << 8 | (i & 3) * 255 / 3);
    return colours;
}

// Compares by the sum of squared channel differences. The first of several equally near entries
// wins, and -1 marks that no entry has been measured yet.
int Nearest(const std::vector<uint32_t>& colours, uint32_t c)
{
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        const long dr = long(c >> 16 & 255) - long(colours[i] >> 16 & 255);
        const long dg = long(c >> 8 & 255) - long(colours[i] >> 8 & 255);
        const long db = long(c & 255) - long(colours[i] & 255);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = int(i);
    }
    return best;
}

int PaletteIndex(int bits, const std::vector<uint32_t>& colours, uint32_t c)
{
    // No search is needed: the top 3, 3 and 2 bits of the channels form the index directly. This
    // must stay in step with the layout Palette builds.
    if (bits == 8) return int((c >> 21 & 7) << 5 | (c >> 13 & 7) << 2 | (c >> 6 & 3));
    // Weighted brightness in hundredths, white from 128 up. Pure green gives 255 * 59 = 15045,
    // above 12800, and turns white; pure red gives 7650 and turns black.
    if (bits == 1) return (c >> 16 & 255) * 30 + (c >> 8 & 255) * 59 + (c & 255) * 11 >= 128 * 100;
    return Nearest(colours, c);
}

// True for a folder of that name as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Rounds up to the next depth EncodeBmp accepts, so displays of 16 and 32 bits both save at 24.
int CaptureDepth(int displayBits)
{
    if (displayBits <= 1) return 1;
    if (displayBits <= 4) return 4;
    if (displayBits <= 8) return 8;
    return 24;
}

std::string EncodeBmp(const uint32_t* pixels, int width, int height, int bits)
{
    if (!pixels || width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return {};
    const std::vector<uint32_t> colours = Palette(bits);
    // Rows are padded to whole 4-byte units. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 =
    // 3 units, or 12 bytes, of which 9 carry pixels. The 64-bit arithmetic keeps huge sizes from
    // wrapping before the limit below is checked.
    const uint64_t rowSize = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
    const uint64_t tableSize = colours.size() * 4;
    const uint64_t total = 54 + tableSize + rowSize * uint64_t(height);
    if (total > 0x7FFFFFFF) return {};
    // The zero fill matters: header fields not set below must be 0, as must row padding, and
    // packed pixels are ORed into their bytes.
    std::string out(size_t(total), '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(total));
    Put32(out, 10, uint32_t(54 + tableSize));
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(width));
    Put32(out, 22, uint32_t(height));
    Put16(out, 26, 1);
    Put16(out, 28, uint16_t(bits));
    // Stored low byte first, 0x00RRGGBB becomes blue, green, red, zero, which is the order of a
    // colour table entry.
    for (size_t i = 0; i < colours.size(); ++i) Put32(out, 54 + i * 4, colours[i]);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up.
        uint8_t* row = reinterpret_cast<uint8_t*>(&out[size_t(54 + tableSize + rowSize * uint64_t(height - 1 - y))]);
        const uint32_t* source = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = source[x] & 0xFFFFFF;
            if (bits == 24) {
                row[x * 3] = uint8_t(c);
                row[x * 3 + 1] = uint8_t(c >> 8);
                row[x * 3 + 2] = uint8_t(c >> 16);
                continue;
            }
            const int index = PaletteIndex(bits, colours, c);
            const int bit = x * bits;
            // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 shifts by 8 -
            // 4 - 0 = 4 and x = 1 by 8 - 4 - 4 = 0; at 8 bits the shift is 0 throughout.
            row[bit / 8] |= uint8_t(index << (8 - bits - bit % 8));
        }
    }
    return out;
}

// The given bitmap is kept as a plain pointer and not owned. It has to stay alive until GrabScreen
// has copied it.
TCaptureDlg::TCaptureDlg(TComponent* owner, const TBitmap* screen, int displayBits)
    : TForm(owner), screen_(std::make_unique<TBitmap>()), injected_(screen), displayBits_(displayBits)
{
    BorderStyle = bsNone;
    // Lets FormKeyDown see Escape even when a child control has the focus.
    KeyPreview = true;
    statPanel = MakeControl<TPanel>(this, "statPanel", 0, 0, kPanelWidth, kPanelHeight);
    statPanel->Color = clHighlight;
    statPanel->Font->Name = "宋体";
    statPanel->Font->Color = clWhite;
    Label1 = MakeControl<TLabel>(statPanel, "Label1", 8, 8, 231, 16, "按下鼠标左键并移动，可选择截图范围。");
    Label4 = MakeControl<TLabel>(statPanel, "Label4", 8, 28, 231, 44,
                                 "截图框出现后，拖动边框可调整其大小。双击鼠标左键保存图片，按下 “ESC”键或鼠标右键放弃。");
    Label4->WordWrap = true;
    Label3 = MakeControl<TLabel>(statPanel, "Label3", 8, 76, 110, 16, "当前鼠标位置：X=");
    pX = MakeControl<TLabel>(statPanel, "pX", 118, 76, 40, 16, "8888");
    Label5 = MakeControl<TLabel>(statPanel, "Label5", 162, 76, 20, 16, "Y=");
    pY = MakeControl<TLabel>(statPanel, "pY", 182, 76, 40, 16, "8888");
    for (TLabel* l : {Label1, Label4, Label3, pX, Label5, pY}) l->Font->Color = clWhite;
    btnOK = MakeControl<TButton>(this, "btnOK", -100, -100, 75, 25, "OK");
    btnCancel = MakeControl<TButton>(this, "btnCancel", -100, -100, 75, 25, "Cancel");
    btnOK->Visible = false;
    btnCancel->Visible = false;
    btnOK->OnClick = [this](TObject*) { ModalResult = mrOk; };
    btnCancel->OnClick = [this](TObject*) { ModalResult = mrCancel; };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

TCaptureDlg::~TCaptureDlg() = default;

// Sizes the bitmap before taking its canvas handle, then copies either the given picture or the
// desktop. An injected picture is read over the full screen size, whatever its own size is.
void TCaptureDlg::GrabScreen()
{
    const int w = Screen->Width, h = Screen->Height;
    screen_->SetSize(w, h);
    HDC target = screen_->Canvas->Handle;
    if (injected_) {
        BitBlt(target, 0, 0, w, h, injected_->Canvas->Handle, 0, 0, SRCCOPY);
        return;
    }
    HDC desktop = GetDC(nullptr);
    BitBlt(target, 0, 0, w, h, desktop, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, desktop);
}

void TCaptureDlg::FormCreate(TObject*)
{
    // Taken first, before the form is stretched over the screen it is meant to copy.
    GrabScreen();
    SetBounds(0, 0, Screen->Width, Screen->Height);
    Cursor = crCross;
    PlacePanel(false);
}

void TCaptureDlg::PlacePanel(bool bottomRight)
{
    panelAtBottomRight_ = bottomRight ? 1 : 0;
    statPanel->SetBounds(bottomRight ? ClientWidth - kPanelWidth : 0, bottomRight ? ClientHeight - kPanelHeight : 0,
                         kPanelWidth, kPanelHeight);
}

// The blit wipes any outline on the form, so drawing the band once afterwards leaves it in the
// state the next erase expects. Before the first drag all corners are equal and the band draws
// nothing.
void TCaptureDlg::FormPaint(TObject*)
{
    BitBlt(Canvas->Handle, 0, 0, screen_->Width, screen_->Height, screen_->Canvas->Handle, 0, 0, SRCCOPY);
    DrawRubberBand();
}

void TCaptureDlg::Outline(int left, int top, int right, int bottom)
{
    // Inverting lines: the same outline drawn twice leaves the picture as
    // it was. Each edge leaves out its end point, which the next one starts
    // at, so every pixel of the outline is drawn once.
    HDC dc = Canvas->Handle;
    // With a black pen this mode gives NOT (0 XOR pixel), the inverse of the pixel. Mode and pen
    // are put back afterwards because the device context belongs to the canvas.
    const int oldMode = SetROP2(dc, R2_NOTXORPEN);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, left, top, nullptr);
    LineTo(dc, right, top);
    LineTo(dc, right, bottom);
    LineTo(dc, left, bottom);
    LineTo(dc, left, top);
    SelectObject(dc, oldPen);
    SetROP2(dc, oldMode);
}

// Draws or erases, depending on whether the outline is already there. Until the frame is fixed its
// far corner is the current pointer position, later right_ and bottom_.
void TCaptureDlg::DrawRubberBand()
{
    if (frameDrawn_)
        Outline(anchorX_, anchorY_, right_, bottom_);
    else
        Outline(anchorX_, anchorY_, currentX_, currentY_);
}

// Puts the corners in order. A drag from (300, 200) up to (100, 50) becomes left 100, top 50,
// right 300, bottom 200, which covers the same outline pixels, so an outline already on screen can
// still be erased.
void TCaptureDlg::NormalizeFrame()
{
    if (anchorX_ > right_) std::swap(anchorX_, right_);
    if (anchorY_ > bottom_) std::swap(anchorY_, bottom_);
}

// Each edge can be caught within 4 pixels on either side: a top edge at y = 50 answers from 46 to
// 54. The tests run top, bottom, left, right, so the earlier one wins where bands overlap in a
// small frame.
void TCaptureDlg::HitTestFrame(int x, int y)
{
    const int l = anchorX_, t = anchorY_, r = right_, b = bottom_;
    const bool acrossX = l < x && x < r, acrossY = t < y && y < b;
    if (acrossX && t - 4 <= y && y <= t + 4) {
        edge_ = 0;
        Cursor = crSizeNS;
    } else if (acrossX && b - 4 <= y && y <= b + 4) {
        edge_ = 1;
        Cursor = crSizeNS;
    } else if (l - 4 <= x && x <= l + 4 && acrossY) {
        edge_ = 2;
        Cursor = crSizeWE;
    } else if (r - 4 <= x && x <= r + 4 && acrossY) {
        edge_ = 3;
        Cursor = crSizeWE;
    } else {
        // edge_ is left alone here, so a fast drag that outruns the 9-pixel band goes on moving
        // the edge it began with.
        Cursor = acrossX && acrossY ? crSizeAll : crCross;
    }
}

void TCaptureDlg::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button == mbRight) {
        ModalResult = mrCancel;
        return;
    }
    // With a frame present a press changes no corner; FormMouseMove does the edge dragging.
    // Setting the current point to the anchor makes the first erase of a new drag draw nothing.
    if (button == mbLeft && !frameDrawn_) {
        anchorX_ = currentX_ = x;
        anchorY_ = currentY_ = y;
    }
}

void TCaptureDlg::FormMouseMove(TObject*, TShiftState shift, int x, int y)
{
    const int halfW = ClientWidth / 2, halfH = ClientHeight / 2;
    // The panel gives way only when the pointer enters the quarter it sits in. On a 1920 by 1080
    // form, (400, 300) sends it to the bottom right, and it returns only once x > 960 and y > 540.
    if (!panelAtBottomRight_ && x < halfW && y < halfH)
        PlacePanel(true);
    else if (panelAtBottomRight_ && x > halfW && y > halfH)
        PlacePanel(false);
    statPanel->Visible = true;
    pX->Caption = std::to_string(x).c_str();
    pY->Caption = std::to_string(y).c_str();
    if (frameDrawn_) HitTestFrame(x, y);
    if (!shift.Contains(ssLeft)) return;
    if (!frameDrawn_) {
        // The order is fixed: erase with the old point, store the new one, draw again. Storing
        // first would leave the old outline on the picture.
        DrawRubberBand();
        currentX_ = x;
        currentY_ = y;
        DrawRubberBand();
        return;
    }
    NormalizeFrame();
    // Erases the outline at its old place, before the switch changes one of its four sides.
    Outline(anchorX_, anchorY_, right_, bottom_);
    switch (edge_) {
    case 0: anchorY_ = y; break;
    case 1: bottom_ = y; break;
    case 2: anchorX_ = x; break;
    default: right_ = x; break;
    }
    Outline(anchorX_, anchorY_, right_, bottom_);
}

void TCaptureDlg::FormMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    Cursor = crCross;
    if (button != mbLeft || frameDrawn_) return;
    if (x == anchorX_ && y == anchorY_) return;  // a click makes no frame
    // The release point becomes the far corner. The corners are then put in order, since the drag
    // may have run in any direction.
    right_ = x;
    bottom_ = y;
    frameDrawn_ = 1;
    NormalizeFrame();
}

void TCaptureDlg::FormKeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE) ModalResult = mrCancel;
}

void TCaptureDlg::FormDblClick(TObject*)
{
    // Save copies from the form itself, so the panel has to be gone and the picture repainted at
    // once, or the panel would end up in the saved file.
    statPanel->Visible = false;
    Repaint();
    if (frameDrawn_) Save();
}

void TCaptureDlg::Save()
{
    // Counts only pixels strictly inside the outline, whose inverted lines are on the form as
    // well. A frame from 100 to 300 gives 199 columns, 101 to 299, hence the + 1 in the copy
    // below.
    const int width = right_ - anchorX_ - 1, height = bottom_ - anchorY_ - 1;
    // A frame with nothing inside saves nothing.
    if (width < 1 || height < 1) return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!copy || !bits) {
        if (copy) DeleteObject(copy);
        MessageBoxA(Handle, "内存不足，无法保存图片。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, width, height, Canvas->Handle, anchorX_ + 1, anchorY_ + 1, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    int depth = displayBits_;
    if (!depth) {
        HDC desktop = GetDC(nullptr);
        depth = GetDeviceCaps(desktop, BITSPIXEL);
        ReleaseDC(nullptr, desktop);
    }
    // bits points into memory owned by the DIB section, so encoding comes before DeleteObject.
    // Rows of 32-bit pixels have no padding, which is the layout EncodeBmp reads.
    const std::string bmp = EncodeBmp(static_cast<const uint32_t*>(bits), width, height, CaptureDepth(depth));
    DeleteObject(copy);
    if (bmp.empty()) {
        MessageBoxA(Handle, "内存不足，无法保存图片。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }

    LoadGdiPlusWrapper();
    const bool converter = IsGdiPlusWrapperLoaded();
    const bool gif = converter && CanConvertBitmapTo(".gif");
    std::string filter;
    // The file dialog expects pairs of null-terminated strings closed by one more null; c_str()
    // supplies that last one.
    auto offer = [&filter](const char* name, const char* pattern) {
        filter += name;
        filter += '\0';
        filter += pattern;
        filter += '\0';
    };
    // Same order as the filters offered below, because the dialog's 1-based filter index picks
    // from it. Without the converter the only filter is the bitmap one, and the index is not used.
    const char* const extensions[] = {".png", ".jpg", ".bmp", ".gif"};
    if (converter) {
        offer("PNG(*.PNG) 推荐选用的格式", "*.png");
        offer("JPG(*.JPG)", "*.jpg");
        offer("位图(*.BMP)", "*.bmp");
        if (gif) offer("GIF(*.GIF)", "*.gif");
    } else {
        offer("位图(*.BMP)", "*.bmp");
    }
    char name[512] = {};
    OPENFILENAMEA ofn;
    ofn.hwndOwner = Handle;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = UserFolder;  // the user's files live there, not in the program folder
    ofn.lpstrTitle = "保存图片";
    // The system's own overwrite prompt is not requested: the loop below asks itself, once the
    // extension has been added and the real name is known.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_ENABLESIZING;
    std::string final, bitmapName;
    bool asBmp = true;
    const char* extension = ".bmp";
    for (;;) {
        if (!GetSaveFileNameA(&ofn)) return;  // the frame stays
        const int index = int(ofn.nFilterIndex);
        extension = converter && index >= 1 && index <= (gif ? 4 : 3) ? extensions[index - 1] : ".bmp";
        asBmp = std::strcmp(extension, ".bmp") == 0;
        const std::string chosen = name;
        bitmapName = asBmp ? chosen : chosen + ".bmp";
        final = chosen;
        // The comparison ignores case: with the JPG filter "chart" becomes "chart.jpg", while
        // "chart.JPG" stays as typed.
        if (final.size() < 4 || strcasecmp(final.c_str() + final.size() - 4, extension) != 0) final += extension;
        if (asBmp) bitmapName = final;
        if (!Exists(final)) break;
        char question[700];
        std::snprintf(question, sizeof question, "文件 %s 已存在，覆盖吗？  ", final.c_str());
        if (MessageBoxA(Handle, question, "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) break;
        // No: the dialog again, with the name as it now stands.
        std::snprintf(name, sizeof name, "%s", final.c_str());
    }
    // An intermediate bitmap never takes the place of a file that exists.
    if (!asBmp && Exists(bitmapName))
        for (int n = 1; Exists(bitmapName); ++n) bitmapName = final + "." + std::to_string(n) + ".bmp";
    // The file is written whole beside its place and renamed over it, so an
    // existing file is only replaced by a complete picture.
    if (!ReplaceFileBytesA(bitmapName.c_str(), bmp.data(), bmp.size())) {
        MessageBoxA(Handle, "无法写入文件，保存图片失败。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
    } else if (!asBmp) {
        // The converter writes to a side name such as "chart.jpg~.jpg", and the move runs only if
        // it succeeded, so a failed conversion leaves an existing picture untouched. The
        // intermediate bitmap is removed either way.
        const std::string converted = final + "~" + extension;
        const bool done = ConvertBitmapGdiPlus(bitmapName.c_str(), converted.c_str()) &&
                          MoveFileExA(converted.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!done) {
            DeleteFileA(converted.c_str());
            MessageBoxA(Handle, "保存图片失败。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
        }
        DeleteFileA(bitmapName.c_str());
    }
    // The earlier returns skip this and keep both frame and dialog, so the user can adjust the
    // frame and double-click again.
    frameDrawn_ = 0;
    ModalResult = mrOk;
}

void TCaptureDlg::WndProc(TMessage& message)
{
    // The frozen picture covers everything: no background to erase.
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    TForm::WndProc(message);
}
