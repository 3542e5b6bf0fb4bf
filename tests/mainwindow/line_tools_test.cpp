// The drawing-tool palette on the real main window: made on first use as a
// child at the window's top right, shown with the button on K-line charts
// only, kept in place on resizing, and never taking the keyboard focus.
#include "command_fixture.h"

#include "techchart/line_toolbox.h"
#include "vcl/menus.h"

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

TEST_F(LineTools, DrawingMenuSelectsToolsAsThePaletteAndChecksItsButtons)
{
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_NEWS});
    TMFrame& f = *frame;
    TMenuItem* menu = f.MenuItem117->Find("画线工具      Alt+F12");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count, 29);
    EXPECT_EQ(std::string(menu->Items[0]->Caption.c_str()), "两点直线");
    EXPECT_EQ(std::string(menu->Items[18]->Caption.c_str()), "全部删除");
    EXPECT_EQ(menu->Items[27]->Tag, 28);

    // Not on a K-line chart: nothing.
    Find(VIEW_KIND_NEWS)->Activate();
    menu->Items[4]->Click();
    EXPECT_EQ(f.LineToolBox, nullptr);
    EXPECT_EQ(f.SelectedLineTool, -1);

    Find(VIEW_KIND_KLINE)->Activate();
    menu->Items[4]->Click();
    ASSERT_NE(f.LineToolBox, nullptr);
    EXPECT_TRUE(f.LineToolBox->Visible);
    EXPECT_EQ(f.SelectedLineTool, 5);
    EXPECT_TRUE(f.LineToolBox->buttons[4]->Down);
    f.MenuItem128Click(menu);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(menu->Items[i]->Checked, i == 4) << i;

    // "全部删除" asks; the palette toggles as with the button.
    answer = IDNO;
    boxes.clear();
    menu->Items[18]->Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "确认|删除所有的自画线吗？  ");
    EXPECT_FALSE(f.LineToolBox->Visible);
    EXPECT_FALSE(f.LineToolBox->buttons[4]->Down);
    EXPECT_EQ(f.SelectedLineTool, 5) << "kept unless it was 19";
    answer = IDOK;
}

}  // namespace
