// The screen capture dialog over a known screen picture, driven through the
// window's own input, saving into a temporary program tree.
#include "alerts/capture_dialog.h"
#include "foundation/user_folder.h"

#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::Readable;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Packed as 0xRRGGBB. Red, green and blue move by 5, 3 and 1 per step, modulo 256, so neighbouring
// pixels differ and a copy shifted by one pixel is noticed.
uint32_t ScreenColour(int x, int y) { return uint32_t((x * 5) & 255) << 16 | uint32_t((y * 3) & 255) << 8 | uint32_t((x + y) & 255); }

// Copied with memcpy because BMP fields such as the width at offset 18 are not aligned to 4. The
// caller must make sure that at + 4 lies within the string, and the value is read in the machine's
// byte order, which has to be little-endian as in the file.
uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The pixels of a 24-bit BMP file, top-down rows of 0xRRGGBB.
std::vector<uint32_t> Pixels24(const std::string& bmp, int* w, int* h)
{
    *w = int(U32(bmp, 18));
    *h = int(U32(bmp, 22));
    // BMP rows are padded to a multiple of 4 bytes. For 20 pixels, (480 + 31) / 32 * 4 = 60, with
    // no padding; for 3 pixels, 103 / 32 * 4 = 12, so 9 bytes of colour and 3 of padding.
    const size_t row = (size_t(*w) * 24 + 31) / 32 * 4;
    std::vector<uint32_t> out;
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            // The pixels start after 14 + 40 header bytes and the bottom row is stored first, so y
            // = 0 reads the last row of the file.
            const auto* p = reinterpret_cast<const uint8_t*>(bmp.data() + 54 + row * size_t(*h - 1 - y) + size_t(x) * 3);
            // The file stores blue, green, red.
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

// Gives the pixels in the same top-down order and packing as Pixels24, so the two vectors can be
// compared directly.
std::vector<uint32_t> Expected(int left, int top, int w, int h)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(ScreenColour(left + x, top + y));
    return out;
}

// The fixture stands in for the screen with a computed picture, answers message boxes from answer
// and file dialogs from the queue in names, and records both kinds of call. A test opens a dialog,
// drags a frame, saves by double-click and compares the file with what ScreenColour gives for that
// area.
class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        // The screen's picture, made in a bitmap's own memory and copied.
        const int w = Screen->Width, h = Screen->Height;
        picture.SetSize(w, h);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // The negative height makes the bitmap top-down, so row y in memory is row y of the
        // screen.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib && bits);
        auto* p = static_cast<uint32_t*>(bits);
        // At 32 bits a row needs no padding, so w pixels is the stride, and the 0xRRGGBB value is
        // the memory format of the bitmap.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = ScreenColour(x, y);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(picture.Canvas->Handle, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the device context before it is deleted, since GDI does not
        // delete a selected object.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(dib);
        // Checks the picture itself before a dialog uses it: at (3, 2) red is 3 * 5 = 15, green 2
        // * 3 = 6 and blue 3 + 2 = 5.
        ASSERT_EQ(picture.Canvas->Pixel(3, 2), TColor(RGB(15, 6, 5)));
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(Readable(call.text));
            return answer;
        });
        SetCommonDialogAnswerer([this](const CommonDialogCall& call) {
            calls.push_back(call);
            CommonDialogAnswer a;
            // An empty queue answers as a cancelled dialog. Otherwise each dialog takes one name
            // from the front, so a test queues as many names as it expects dialogs.
            if (names.empty()) return a;
            a.ok = true;
            a.fileName = names.front().first;
            a.filterIndex = names.front().second;
            names.erase(names.begin());
            return a;
        });
        // Must be taken before SetUserFolder below replaces the value that TearDown puts back.
        savedUser = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
    }
    void TearDown() override
    {
        SetUserFolder(savedUser.c_str());
        // Both answerers hold a pointer to this fixture, so they are removed before it is
        // destroyed.
        SetCommonDialogAnswerer({});
        SetMessageBoxAnswerer({});
    }
    // The dialog gets the address of picture, which belongs to the fixture, so it must not outlive
    // the test. The second argument plays the display's depth, whatever the real screen has.
    std::unique_ptr<TCaptureDlg> Open(int bits = 32)
    {
        std::unique_ptr<TCaptureDlg> d(NewForm<TCaptureDlg>(nullptr, &picture, bits));
        d->Show();
        return d;
    }
    void Drag(TCaptureDlg* d, int x0, int y0, int x1, int y1)
    {
        HWND w = d->Handle;
        // The pointer comes in through the top left quarter: the information
        // panel leaves its way.
        wintest::MouseMove(w, Screen->Width / 2 - 10, Screen->Height / 2 - 10);
        EXPECT_TRUE(d->PanelAtBottomRight());
        wintest::MouseMove(w, x0, y0);
        wintest::MouseDown(w, x0, y0);
        // A stop halfway gives the dialog a frame that still changes while the button is down, as
        // in a real drag.
        wintest::MouseMove(w, (x0 + x1) / 2, (y0 + y1) / 2, MK_LBUTTON);
        wintest::MouseMove(w, x1, y1, MK_LBUTTON);
        wintest::MouseUp(w, x1, y1);
    }
    // Queues one answer and double-clicks the middle of the frame, which must already be drawn. It
    // returns the name as given, so the call can stand inside ReadBytes; an extension added by the
    // dialog is not in it.
    std::string SaveAs(TCaptureDlg* d, const std::string& name, int filter)
    {
        names = {{name, filter}};
        wintest::DoubleClick(d->Handle, (d->Frame().left + d->Frame().right) / 2, (d->Frame().top + d->Frame().bottom) / 2);
        return name;
    }

    TempTree tree;
    TBitmap picture;
    std::vector<std::string> boxes;
    std::vector<CommonDialogCall> calls;
    std::vector<std::pair<std::string, int>> names;
    int answer = IDYES;
    std::string savedUser;
};

TEST_F(Capture, AFrameSavesTheSamePixelsWhicheverWayItWasDrawn)
{
    std::string files[2];
    for (int way = 0; way < 2; ++way) {
        auto d = Open();
        if (way == 0)
            Drag(d.get(), 40, 30, 61, 46);
        else
            Drag(d.get(), 61, 46, 40, 30);
        ASSERT_TRUE(d->FrameDrawn());
        // Dragging up and to the left must give the same ordered rectangle, not one with its sides
        // swapped.
        EXPECT_EQ(d->Frame(), TRect(40, 30, 61, 46));
        // Filters count from 1, so 3 is the bitmap entry, filters[2] in the PNG test.
        files[way] = ReadBytes(SaveAs(d.get(), tree.Path(way ? "user/b.bmp" : "user/a.bmp"), 3));
        EXPECT_EQ(d->ModalResult, mrOk);
        // The save dialog starts in the user folder, never the program folder.
        ASSERT_EQ(calls.size(), size_t(way + 1));
        EXPECT_EQ(calls.back().initialDir, tree.Path("user") + "/");
    }
    EXPECT_EQ(files[0], files[1]);
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = Pixels24(files[0], &w, &h);
    // The outline itself is not saved: a frame from 40 to 61 keeps columns 41 to 60, which is 20,
    // and rows 31 to 45, which is 15.
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(pixels, Expected(41, 31, 20, 15));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Capture, AClickMakesNoFrameAndAnEdgeNearThePointerDrags)
{
    auto d = Open();
    wintest::Click(d->Handle, 100, 100);
    EXPECT_FALSE(d->FrameDrawn());
    // A double-click without a frame saves nothing and the dialog stays.
    wintest::DoubleClick(d->Handle, 100, 100);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(d->ModalResult, mrNone);

    Drag(d.get(), 100, 100, 200, 160);
    // The pointer 4 from an edge picks it; a drag moves that edge to the
    // pointer.
    struct Case {
        // Edges are numbered 0 top, 1 bottom, 2 left, 3 right.
        int x, y, edge, toX, toY;
        TRect after;
    } cases[] = {
        {150, 104, 0, 150, 90, TRect(100, 90, 200, 160)},
        {150, 156, 1, 150, 170, TRect(100, 90, 200, 170)},
        {96, 130, 2, 90, 130, TRect(90, 90, 200, 170)},
        {204, 130, 3, 210, 130, TRect(90, 90, 210, 170)},
    };
    // The cases build on each other: each starts from the frame the one before left, so their
    // order matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        wintest::MouseMove(d->Handle, c.x, c.y);
        EXPECT_EQ(d->Edge(), c.edge);
        wintest::MouseDown(d->Handle, c.x, c.y);
        wintest::MouseMove(d->Handle, c.toX, c.toY, MK_LBUTTON);
        wintest::MouseUp(d->Handle, c.toX, c.toY);
        EXPECT_EQ(d->Frame(), c.after);
    }
    // Five away from an edge is not on it: the edge stays the last one.
    wintest::MouseMove(d->Handle, 150, 85);
    // The top edge is now at 90 and the pointer at 85, so the value is still the right edge from
    // the last case.
    EXPECT_EQ(d->Edge(), 3);
    // The outline on the surface inverts the picture's pixels; inside they
    // are the picture's own.
    wintest::Image shown;
    ASSERT_TRUE(wintest::GrabWindow(d->Handle, &shown));
    const uint32_t on = ScreenColour(150, 90), inside = ScreenColour(150, 91);
    // RGB keeps red in the low byte while ScreenColour has it in the high one, hence the shifts.
    // At (150, 90) the picture has 238, 14, 240, so the outline must show 17, 241, 15.
    EXPECT_EQ((shown.Colour(150, 90) & 0xFFFFFF), RGB(255 - (on >> 16), 255 - (on >> 8 & 255), 255 - (on & 255)));
    EXPECT_EQ((shown.Colour(150, 91) & 0xFFFFFF), RGB(inside >> 16, inside >> 8 & 255, inside & 255));
    // Esc gives up.
    wintest::PressKey(d->Handle, VK_ESCAPE);
    EXPECT_EQ(d->ModalResult, mrCancel);
}

TEST_F(Capture, PngGoesThroughAnIntermediateBitmapThatIsRemoved)
{
    auto d = Open();
    Drag(d.get(), 10, 10, 30, 25);
    // The name has no extension; with the PNG filter chosen the dialog adds .png.
    SaveAs(d.get(), tree.Path("user/shot"), 1);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> filters;
    for (const auto& f : calls[0].filters) filters.push_back(Readable(f.first) + " " + f.second);
    ASSERT_GE(filters.size(), 3u);
    EXPECT_EQ(filters[0], Readable("PNG(*.PNG) 推荐选用的格式") + " *.png");
    EXPECT_EQ(filters[2], Readable("位图(*.BMP)") + " *.bmp");
    EXPECT_EQ(Readable(calls[0].title), Readable("保存图片"));
    ASSERT_TRUE(Exists(tree.Path("user/shot.png"))) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty());
    const std::string png = ReadBytes(tree.Path("user/shot.png"));
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_FALSE(Exists(tree.Path("user/shot.bmp")));
    EXPECT_EQ(d->ModalResult, mrOk);

    // "pic.PNG" keeps its name; an existing "pic.PNG.bmp" is not lost.
    WriteBytes(tree.Path("user/pic.PNG.bmp"), "keep me");
    auto again = Open();
    Drag(again.get(), 10, 10, 30, 25);
    SaveAs(again.get(), tree.Path("user/pic.PNG"), 1);
    EXPECT_EQ(ReadBytes(tree.Path("user/pic.PNG")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(ReadBytes(tree.Path("user/pic.PNG.bmp")), "keep me");
    EXPECT_FALSE(Exists(tree.Path("user/pic.PNG.png")));
    // Had another name been used for the intermediate bitmap because pic.PNG.bmp was taken, it
    // must not be left behind either.
    EXPECT_FALSE(Exists(tree.Path("user/pic.PNG.1.bmp")));
}

TEST_F(Capture, NoToTheOverwriteQuestionAsksForAnotherName)
{
    WriteBytes(tree.Path("user/old.bmp"), "old picture");
    auto d = Open();
    Drag(d.get(), 10, 10, 14, 13);
    answer = IDNO;
    // SaveAs queues a single name, so the two answers are set here: the refused one and its
    // replacement.
    names = {{tree.Path("user/old.bmp"), 3}, {tree.Path("user/new.bmp"), 3}};
    wintest::DoubleClick(d->Handle, 12, 11);
    ASSERT_EQ(calls.size(), 2u);
    // The second dialog opens with the refused name filled in, so the user can edit it.
    EXPECT_EQ(calls[1].fileName, tree.Path("user/old.bmp"));
    EXPECT_EQ(boxes, (std::vector<std::string>{Readable("文件 " + tree.Path("user/old.bmp") + " 已存在，覆盖吗？  ")}));
    EXPECT_EQ(ReadBytes(tree.Path("user/old.bmp")), "old picture");
    EXPECT_EQ(ReadBytes(tree.Path("user/new.bmp")).substr(0, 2), "BM");
    // Yes replaces the file whole.
    boxes.clear();
    answer = IDYES;
    auto e = Open();
    Drag(e.get(), 10, 10, 14, 13);
    SaveAs(e.get(), tree.Path("user/old.bmp"), 3);
    EXPECT_EQ(boxes.size(), 1u);
    // Both files come from the same frame, so equal bytes show that nothing of the old content
    // remains.
    EXPECT_EQ(ReadBytes(tree.Path("user/old.bmp")), ReadBytes(tree.Path("user/new.bmp")));
    // Cancelling the file dialog keeps the frame.
    auto f = Open();
    Drag(f.get(), 10, 10, 14, 13);
    names.clear();
    wintest::DoubleClick(f->Handle, 12, 11);
    EXPECT_TRUE(f->FrameDrawn());
    EXPECT_EQ(f->ModalResult, mrNone);
}

TEST_F(Capture, BitmapHeadersAndColourTablesAtEachDepth)
{
    const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12.
    const std::string header24 = std::string("BM") + std::string("\x4e\x00\x00\x00", 4) + std::string(4, '\0') +
                                 std::string("\x36\x00\x00\x00\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00", 16) +
                                 std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    const std::string bmp24 = EncodeBmp(pixels.data(), 3, 2, 24);
    // 54 header bytes and two rows of 12; the header's file size 0x4e is the same 78.
    ASSERT_EQ(bmp24.size(), 78u);
    EXPECT_EQ(bmp24.substr(0, 54), header24);
    // The bottom row first: white, black, grey; then red, green, blue.
    EXPECT_EQ(bmp24.substr(54, 12), std::string("\xff\xff\xff\x00\x00\x00\x80\x80\x80\x00\x00\x00", 12));
    // The top row comes last, in blue, green, red order and followed by three bytes of padding.
    EXPECT_EQ(bmp24.substr(66, 12), std::string("\x00\x00\xff\x00\xff\x00\xff\x00\x00\x00\x00\x00", 12));

    // 8 bits: 256 colour-table entries, rows of 3 indexes padded to 4.
    const std::string bmp8 = EncodeBmp(pixels.data(), 3, 2, 8);
    // The file size 0x43e is 54 + 1024 + 8 = 1086, and the pixels start at 0x436 = 1078, after the
    // colour table.
    const std::string header8 = std::string("BM") + std::string("\x3e\x04\x00\x00", 4) + std::string(4, '\0') +
                                std::string("\x36\x04\x00\x00\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00", 16) +
                                std::string("\x01\x00\x08\x00", 4) + std::string(24, '\0');
    ASSERT_EQ(bmp8.size(), 54u + 1024u + 8u);
    EXPECT_EQ(bmp8.substr(0, 54), header8);
    // Entries: 3 bits of red, 3 of green, 2 of blue (blue, green, red, 0).
    EXPECT_EQ(bmp8.substr(54, 8), std::string("\x00\x00\x00\x00\x55\x00\x00\x00", 8));
    // 0x1C is 000 111 00 in binary: full green and nothing else. In the same way 0xE0 is full red.
    EXPECT_EQ(bmp8.substr(54 + 4 * 0x1C, 4), std::string("\x00\xff\x00\x00", 4));
    EXPECT_EQ(bmp8.substr(54 + 4 * 0xE0, 4), std::string("\x00\x00\xff\x00", 4));
    EXPECT_EQ(bmp8.substr(54 + 4 * 0xFF, 4), std::string("\xff\xff\xff\x00", 4));
    // Grey 0x80 keeps its top bits, 4, 4 and 2, which pack to 4 * 32 + 4 * 4 + 2 = 0x92. The zero
    // after three indexes is the row padding.
    EXPECT_EQ(bmp8.substr(1078, 8), std::string("\xff\x00\x92\x00\xe0\x1c\x03\x00", 8));
    // 1 and 4 bits carry tables of 2 and 16 entries.
    EXPECT_EQ(U32(EncodeBmp(pixels.data(), 3, 2, 1), 10), 54u + 8u);
    EXPECT_EQ(U32(EncodeBmp(pixels.data(), 3, 2, 4), 10), 54u + 64u);
    // A depth without an encoding gives an empty string, so a caller has to check for it before
    // writing a file.
    EXPECT_TRUE(EncodeBmp(pixels.data(), 3, 2, 16).empty());
    // The display's depth picks the saved one.
    for (auto [display, saved] : {std::pair{1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {16, 24}, {32, 24}})
        EXPECT_EQ(CaptureDepth(display), saved) << display;
}

TEST_F(Capture, AnEightBitDisplaySavesAColourTable)
{
    auto d = Open(8);
    Drag(d.get(), 10, 10, 15, 13);
    const std::string bmp = ReadBytes(SaveAs(d.get(), tree.Path("user/eight.bmp"), 3));
    ASSERT_GE(bmp.size(), 54u + 1024u);
    // Offset 28 is the bit count: 14 bytes of file header and 14 into the next one.
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(U32(bmp, 10), 54u + 1024u);
    // The frame from (10, 10) to (15, 13) holds 4 x 2 pixels, and a row of 4 one-byte indexes
    // needs no padding.
    EXPECT_EQ(bmp.size(), 54u + 1024u + 4u * 2u);
}

}  // namespace
