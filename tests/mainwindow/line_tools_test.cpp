// The drawing-tool palette on the real main window: made on first use as a
// child at the window's top right, shown with the button on K-line charts
// only, kept in place on resizing, and never taking the keyboard focus.
#include "command_fixture.h"

#include "techchart/line_toolbox.h"

using namespace command_fixture;

namespace {

class LineTools : public Commands {};

TEST_F(LineTools, PaletteIsAChildAtTheTopRightShownByTheButtonOnKLineChartsOnly)
{
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_NEWS});
    TMFrame& f = *frame;
    Find(VIEW_KIND_KLINE)->Activate();
    EXPECT_EQ(f.LineToolBox, nullptr);
    EXPECT_EQ(GetLineToolHost()->Palette(), nullptr);
    f.LineBtnClick(nullptr);
    TLineToolBox* box = f.LineToolBox;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetParent(box->Handle), f.GetHandle());
    EXPECT_TRUE(GetWindowLongPtrA(box->Handle, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(box->Handle));
    EXPECT_TRUE(f.LineBtn->Down);
    EXPECT_TRUE(f.DrawingToolsShown());
    EXPECT_EQ(box->Left, f.ClientWidth - 204);
    EXPECT_EQ(box->Top, 52);
    EXPECT_EQ(box->Width, 83);
    f.Width = f.Width + 60;
    wintest::RunFor(20);
    EXPECT_EQ(box->Left, f.ClientWidth - 204) << "it keeps its place";

    // A tool picked on the palette leaves the keyboard with the chart.
    TMultiViewChild* chart = Find(VIEW_KIND_KLINE);
    ::SetFocus(chart->GetHandle());
    const HWND focus = GetFocus();
    wintest::Click(box->buttons[0]->Handle, 5, 5);
    EXPECT_EQ(f.SelectedLineTool, 1);
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(SendMessageA(box->Handle, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(f.GetHandle()), 0), LRESULT(3));

    // Another kind of view hides it; back on the chart it shows again.
    Find(VIEW_KIND_NEWS)->Activate();
    EXPECT_FALSE(box->Visible);
    Find(VIEW_KIND_KLINE)->Activate();
    EXPECT_TRUE(box->Visible);

    // The button again: hidden, the tool's button up, the tool kept.
    f.LineBtnClick(nullptr);
    EXPECT_FALSE(box->Visible);
    EXPECT_FALSE(f.LineBtn->Down);
    EXPECT_FALSE(box->buttons[0]->Down);
    EXPECT_EQ(f.SelectedLineTool, 1);
    EXPECT_EQ(f.LineToolBox, box) << "the same palette";

    // On a view that is no K-line chart the button goes down, the palette stays hidden.
    Find(VIEW_KIND_NEWS)->Activate();
    f.LineBtnClick(nullptr);
    EXPECT_TRUE(f.LineBtn->Down);
    EXPECT_FALSE(box->Visible);

    // Closed with its close box: hidden and the button up.
    Find(VIEW_KIND_KLINE)->Activate();
    EXPECT_TRUE(box->Visible);
    SendMessageA(box->Handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(box->Visible);
    EXPECT_FALSE(f.LineBtn->Down);
}

}  // namespace
