// The window wrapper base: one class for every object, the handle map, the
// order of WM_CREATE, WM_SIZE and WM_NCDESTROY, text extents and repainting.
#include "foundation/ewnd.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A derived window as the system's own are: it overrides WindowProc.
class Probe : public EWnd {
public:
    std::vector<UINT> seen;
    int32_t widthAtSize = -1, heightAtSize = -1;
    int paints = 0;
    bool* deleted = nullptr;
    ~Probe() override
    {
        if (deleted) *deleted = true;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(msg);
        if (msg == WM_SIZE) {
            widthAtSize = clientWidth;
            heightAtSize = clientHeight;
        }
        if (msg == WM_PAINT) {
            ++paints;
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

HWND Parent()
{
    static HWND parent = [] {
        static Probe host;
        host.Create(0, WS_POPUP, 0, 0, 400, 300, nullptr);
        return host.window;
    }();
    return parent;
}

}  // namespace

TEST(EWnd, ClassIsRegisteredOnceForManyObjects)
{
    Probe a;
    ATOM atom = EWnd::ClassAtom();
    ASSERT_NE(atom, 0);
    EXPECT_EQ(EWnd::MapBucketCount(), 131u);
    ASSERT_TRUE(a.Create(0, WS_CHILD, 0, 0, 10, 10, Parent()));
    Probe b;
    ASSERT_TRUE(b.Create(0, WS_CHILD, 0, 0, 10, 10, Parent()));
    EXPECT_EQ(EWnd::ClassAtom(), atom);
    EXPECT_EQ(EWnd::MapBucketCount(), 131u);
    char name[16];
    EXPECT_EQ(GetClassNameA(b.window, name, sizeof name), 4);
    EXPECT_STREQ(name, "EWnd");
    EXPECT_EQ(EWnd::FromHandle(a.window), &a);
    EXPECT_EQ(EWnd::FromHandle(b.window), &b);
}

TEST(EWnd, SizeIsStoredBeforeTheOverrideRuns)
{
    Probe p;
    ASSERT_TRUE(p.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, Parent()));
    EXPECT_EQ(p.widthAtSize, 300);
    EXPECT_EQ(p.heightAtSize, 200);
    // WM_CREATE is the first message the object sees.
    ASSERT_FALSE(p.seen.empty());
    EXPECT_EQ(p.seen.front(), WM_CREATE);
    // A WM_SIZE sent by hand is read the same way.
    SendMessageA(p.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(p.widthAtSize, 640);
    EXPECT_EQ(p.heightAtSize, 480);
    MoveWindow(p.window, 0, 0, 120, 90, TRUE);
    EXPECT_EQ(p.clientWidth, 120);
    EXPECT_EQ(p.clientHeight, 90);
}

TEST(EWnd, DestroyUnbindsTheHandle)
{
    Probe p;
    ASSERT_TRUE(p.Create(0, WS_CHILD, 0, 0, 50, 50, Parent()));
    HWND h = p.window;
    int32_t before = EWnd::MapCount();
    p.Destroy();
    EXPECT_EQ(p.window, nullptr);
    EXPECT_EQ(EWnd::FromHandle(h), nullptr);
    EXPECT_EQ(EWnd::MapCount(), before - 1);
    ASSERT_GE(p.seen.size(), 2u);
    EXPECT_EQ(p.seen.back(), WM_NCDESTROY);  // the object saw it before it was unbound
    // A later message for that handle value reaches no object.
    size_t seen = p.seen.size();
    EXPECT_EQ(EWnd::StaticWndProc(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(p.seen.size(), seen);
    p.Destroy();  // no window: nothing happens
}

TEST(EWnd, DestroyingTheParentDeletesObjectsThatAskForIt)
{
    Probe host;
    ASSERT_TRUE(host.Create(0, WS_POPUP, 0, 0, 100, 100, nullptr));
    bool deleted = false;
    auto* owned = new Probe;
    owned->deleted = &deleted;
    owned->deleteOnDestroy = 1;
    ASSERT_TRUE(owned->Create(0, WS_CHILD, 0, 0, 10, 10, host.window));
    HWND h = owned->window;
    host.Destroy();
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));
    // Deleting an object that asked to be deleted with its window does not
    // delete it twice.
    bool deleted2 = false;
    auto* self = new Probe;
    self->deleted = &deleted2;
    self->deleteOnDestroy = 1;
    ASSERT_TRUE(self->Create(0, WS_CHILD, 0, 0, 10, 10, Parent()));
    delete self;
    EXPECT_TRUE(deleted2);
}

TEST(EWnd, CreateWithAParentThatDoesNotExistFails)
{
    Probe p;
    EXPECT_FALSE(p.Create(0, WS_CHILD, 0, 0, 10, 10, reinterpret_cast<HWND>(intptr_t(0x5550))));
    EXPECT_EQ(p.window, nullptr);
    EXPECT_TRUE(p.seen.empty());
    // No object was left pending: the next window binds to its own object.
    Probe q;
    ASSERT_TRUE(q.Create(0, WS_CHILD, 0, 0, 10, 10, Parent()));
    EXPECT_EQ(EWnd::FromHandle(q.window), &q);
    EXPECT_TRUE(p.seen.empty());
}

TEST(EWnd, GetTextExtentTakesTheWindowsContextAndRestoresTheFont)
{
    Probe p;
    ASSERT_TRUE(p.Create(0, WS_CHILD, 0, 0, 100, 40, Parent()));
    SIZE plain = p.GetTextExtent("\xB2\xE9\xBF\xC9\xBF\xAA", nullptr, nullptr);
    EXPECT_GT(plain.cx, 0);
    EXPECT_GT(plain.cy, 0);
    HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
    HDC dc = p.GetDC();
    ASSERT_TRUE(dc);
    SIZE large = p.GetTextExtent("\xB2\xE9\xBF\xC9\xBF\xAA", dc, big);
    EXPECT_GT(large.cx, plain.cx);
    EXPECT_GT(large.cy, plain.cy);
    // The context's own font is selected again afterwards.
    SIZE after;
    GetTextExtentPoint32A(dc, "\xB2\xE9\xBF\xC9\xBF\xAA", 6, &after);
    EXPECT_EQ(after.cx, plain.cx);
    EXPECT_EQ(after.cy, plain.cy);
    p.ReleaseDC(dc);
    DeleteObject(big);
}

TEST(EWnd, RedrawWindowRepaintsAtOnce)
{
    // On a shown window: a hidden one is painted only once it shows.
    Probe host;
    ASSERT_TRUE(host.Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr));
    Probe p;
    ASSERT_TRUE(p.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, host.window));
    UpdateWindow(p.window);  // the first paint
    int before = p.paints;
    p.RedrawWindow();
    EXPECT_EQ(p.paints, before + 1);
    p.Invalidate();
    EXPECT_EQ(p.paints, before + 2);
    auto seen = std::count(p.seen.begin(), p.seen.end(), WM_ERASEBKGND);
    EXPECT_GE(seen, 2);  // both asked for the background to be erased
}
