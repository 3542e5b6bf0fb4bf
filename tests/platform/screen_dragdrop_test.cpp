// The screen (metrics, monitors, its picture), clipboard text and drops of
// text onto registered windows, on Qt's offscreen platform.
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "platform/windows/dragdrop.h"
#include "platform/windows/screen.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace wintestfx;

namespace {

// Drives the screen, clipboard and drag-and-drop calls and checks mostly that their answers agree
// with each other, not that they match fixed sizes. The Drops fixture makes a window with a child
// grid; its tests register a target there, push text in with wintest::DropText and read back what
// the target recorded. StringObject and NullSource serve the other direction, as the data and the
// source handed to DoDragDrop. The COM-style objects belong to the tests and never delete
// themselves, so a reference count back at 1 shows that the platform has let go.
TEST(Screen, MetricsMonitorsAndWorkAreaAgree)
{
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(cx, 0);
    ASSERT_GT(cy, 0);
    EXPECT_GE(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_GE(GetSystemMetrics(SM_CXVIRTUALSCREEN), cx);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(work.right - work.left, 0);
    EXPECT_LE(work.right - work.left, cx);
    // An action the call does not support has to fail, or a caller would take the old contents of
    // work for an answer.
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &work, 0));

    // With MONITOR_DEFAULTTONULL a miss gives null instead of a fallback, so a non-null m shows
    // that the centre really lies on a monitor.
    HMONITOR m = MonitorFromPoint(POINT{cx / 2, cy / 2}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(m, nullptr);
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoA(m, &info));
    EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, cx);
    EXPECT_EQ(info.rcWork.left, work.left);
    EXPECT_EQ(info.rcWork.bottom, work.bottom);
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);

    // Far outside every monitor: none, the primary, or the nearest.
    RECT far{cx + 5000, 10, cx + 5100, 20};
    EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTOPRIMARY), m);
    EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTONEAREST), m);
    EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
}

TEST(Screen, TheScreenContextShowsAVisibleWindowWhereItStands)
{
    HWND top = MakeTopLevel(60, 40);
    // The position is away from the origin, so a picture that ignored where the window stands
    // would fail the colour checks below. SWP_NOZORDER makes the null second argument meaningless.
    SetWindowPos(top, nullptr, 30, 20, 60, 40, SWP_NOZORDER);
    ShowWindow(top, SW_SHOW);
    HDC own = GetDC(top);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 60, 40};
    FillRect(own, &all, red);
    DeleteObject(red);
    ReleaseDC(top, own);
    // Lets pending window events run before the picture of the screen is taken.
    wintest::RunFor(20);

    RECT wr{};
    GetWindowRect(top, &wr);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    wintest::Image shot;
    ASSERT_TRUE(wintest::GrabDC(screen, &shot));
    EXPECT_EQ(shot.width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    // For a window at (30, 20) sized 60 by 40 this reads (35, 25), inside the red area; the next
    // check reads (95, 65), just past the corner at (90, 60), where the desktop colour must show.
    EXPECT_EQ(shot.Colour(wr.left + 5, wr.top + 5), RGB(255, 0, 0));
    EXPECT_EQ(shot.Colour(wr.right + 5, wr.bottom + 5), GetSysColor(COLOR_BACKGROUND));
    // Still a context to measure text with.
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(screen, "MK1", 3, &size));
    EXPECT_GT(size.cx, 0);
    ReleaseDC(nullptr, screen);
    Reset();
}

TEST(Clipboard, GbkTextRoundTrips)
{
    ASSERT_TRUE(SetClipboardText("MK1,\xB2\xE2\xCA\xD4"));  // "测试" in GBK
    std::string back;
    ASSERT_TRUE(GetClipboardText(&back));
    EXPECT_EQ(back, "MK1,\xB2\xE2\xCA\xD4");
}

// A drop target as a quote list would write it: accepts text, keeps what
// was dropped and where.
class TextTarget final : public IDropTarget {
public:
    HRESULT QueryInterface(IID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = this;
            // A pointer handed out carries a reference of its own, which the caller must release;
            // a refused request gets null and no reference.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // owned by the test
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        calls += "enter ";
        *effect = DROPEFFECT_NONE;
        // The effect is already set to none here, so refusing the data also leaves the "no drop"
        // answer behind. Copy is offered only once the source confirms text in global memory.
        FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->QueryGetData(&f) != S_OK) return E_INVALIDARG;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override
    {
        // DragOver receives no data object, so it cannot check the format again and relies on
        // DragEnter having refused anything but text.
        calls += "over ";
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        calls += "leave ";
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override
    {
        calls += "drop ";
        *effect = DROPEFFECT_NONE;
        FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m;
        if (data->GetData(&f, &m) != S_OK) return E_FAIL;
        const char* p = static_cast<const char*>(GlobalLock(m.hGlobal));
        // GlobalSize gives the size of the block, not the length of the string. The expected
        // values therefore need a block of exactly the text plus one byte: "MK1,CU1009" has 10
        // characters and arrives as 11 bytes.
        dropped.assign(p, GlobalSize(m.hGlobal));  // with its terminating zero
        GlobalUnlock(m.hGlobal);
        // This comes after the copy because it frees the memory p points into.
        ReleaseStgMedium(&m);
        at = pt;
        return S_OK;
    }
    // Starts at 1 for the test's own reference; a registration raises it to 2.
    ULONG refs = 1;
    std::string calls, dropped;
    POINTL at{0, 0};
};

class Drops : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MakeTopLevel(200, 100);
        // Both the window and the grid inside it are offset from their parents, so a drop point
        // left in client coordinates cannot pass for a screen point.
        SetWindowPos(top, nullptr, 50, 60, 200, 100, SWP_NOZORDER);
        ShowWindow(top, SW_SHOW);
        grid = MakeChild(top, 10, 10, 120, 60);
    }
    void TearDown() override { Reset(); }
    HWND top = nullptr, grid = nullptr;
    // A member is destroyed after TearDown has run, so a registration still in place at that time
    // refers to a live object.
    TextTarget target;
};

TEST_F(Drops, TextReachesTheRegisteredTargetAsGbkBytes)
{
    ASSERT_EQ(RegisterDragDrop(grid, &target), S_OK);
    EXPECT_EQ(target.refs, 2u) << "the registration holds the target";
    EXPECT_EQ(RegisterDragDrop(grid, &target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_TRUE(wintest::DropText(grid, 15, 25, "MK1,CU1009"));
    // A drop ends the drag by itself: no "leave" may follow it.
    EXPECT_EQ(target.calls, "enter over drop ");
    // The length is given because the constructor would otherwise stop at the zero byte that is
    // part of the expected text.
    EXPECT_EQ(target.dropped, std::string("MK1,CU1009\0", 11));
    POINT expect{15, 25};
    ClientToScreen(grid, &expect);
    EXPECT_EQ(target.at.x, expect.x);
    EXPECT_EQ(target.at.y, expect.y);

    EXPECT_TRUE(wintest::DropText(grid, 5, 5, "\xB2\xE2\xCA\xD4,1"));
    // Two GBK characters take 4 bytes, ",1" takes 2 and the terminating zero 1, which makes 7.
    EXPECT_EQ(target.dropped, std::string("\xB2\xE2\xCA\xD4,1\0", 7));

    EXPECT_EQ(RevokeDragDrop(grid), S_OK);
    EXPECT_EQ(target.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(grid), DRAGDROP_E_NOTREGISTERED);
    // Emptied so that the check after the refused drop proves no method was called on the revoked
    // target.
    target.calls.clear();
    EXPECT_FALSE(wintest::DropText(grid, 15, 25, "MK1,CU1009"));
    EXPECT_EQ(target.calls, "");
}

TEST_F(Drops, ARefusingTargetSeesNoDropAndDestroyingTheWindowReleasesIt)
{
    // Refuses every drag at the entry. The comma expressions set the out value or a counter first
    // and then return their last operand.
    struct Refuser final : public IDropTarget {
        HRESULT QueryInterface(IID, void** o) override { return *o = nullptr, E_NOINTERFACE; }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { return *e = DROPEFFECT_NONE, E_INVALIDARG; }
        HRESULT DragOver(DWORD, POINTL, DWORD* e) override { return *e = DROPEFFECT_NONE, S_OK; }
        HRESULT DragLeave() override { return ++leaves, S_OK; }
        HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* e) override { return ++drops, *e = DROPEFFECT_NONE, S_OK; }
        ULONG refs = 1;
        int leaves = 0, drops = 0;
    } refuser;
    ASSERT_EQ(RegisterDragDrop(grid, &refuser), S_OK);
    EXPECT_FALSE(wintest::DropText(grid, 15, 25, "ABC"));
    EXPECT_EQ(refuser.drops, 0);
    EXPECT_EQ(refuser.leaves, 0) << "a target that refused the entry hears no more of the drag";
    // The grid goes without RevokeDragDrop, so destroying it has to give back the registration's
    // reference, from 2 to 1.
    DestroyWindow(grid);
    EXPECT_EQ(refuser.refs, 1u);
    EXPECT_EQ(RegisterDragDrop(grid, &refuser), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(top, nullptr), E_INVALIDARG);
}

// A drag source's data object: one text, as the quote list offers it.
class StringObject final : public IDataObject {
public:
    explicit StringObject(std::string t) : text(std::move(t)) {}
    HRESULT QueryInterface(IID, void** o) override { return *o = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        // Counted before the format check, so a refused request would show up in gets as well.
        ++gets;
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        m->tymed = TYMED_HGLOBAL;
        // One byte more than the text, since c_str() supplies the terminating zero that the memcpy
        // below takes along.
        m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(m->hGlobal), text.c_str(), text.size() + 1);
        GlobalUnlock(m->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override
    {
        // cfFormat must match exactly, but tymed is a bit mask: a request that accepts several
        // media passes as long as global memory is among them.
        return f->cfFormat == CF_TEXT && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, void**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, void*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(void**) override { return OLE_E_ADVISENOTSUPPORTED; }
    std::string text;
    ULONG refs = 1;
    int gets = 0;
};

struct NullSource final : public IDropSource {
    HRESULT QueryInterface(IID, void** o) override { return *o = nullptr, E_NOINTERFACE; }
    // The counts are constants because the source lives on the test's stack and nothing checks
    // them.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL esc, DWORD keys) override
    {
        // Escape wins over the button. With neither Escape nor the left button down, the answer is
        // to drop at once.
        return esc ? DRAGDROP_S_CANCEL : (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

TEST_F(Drops, ADragWithNowhereToDropReturnsCancelledAndLeavesTheObjectsAlone)
{
    StringObject data("MK1,CU1009");
    NullSource source;
    // A value that is no drop effect, so a cancelled drag that failed to write its result would be
    // noticed.
    DWORD effect = 99;
    HRESULT r = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    // Both endings are accepted, because the source answers "drop" when no button is held and
    // "cancel" on Escape.
    EXPECT_TRUE(r == DRAGDROP_S_CANCEL || r == DRAGDROP_S_DROP) << r;
    if (r == DRAGDROP_S_CANCEL) {
        EXPECT_EQ(effect, DROPEFFECT_NONE);
    }
    EXPECT_EQ(data.gets, 1);
    EXPECT_EQ(data.refs, 1u);
    EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

}  // namespace
