// The drawing-tool palette on the main window: its button, its place, and
// what the palette reaches of the window (the selected tool, the page's
// K-line charts, the button).
#include "mframe.h"
#include "techchart/line_toolbox.h"
#include "techchart/tech_form.h"
#include "view_access.h"

#include "vcl/menus.h"

namespace {

using frame_views::CurrentView;

TTechForm* AsKLine(TMultiViewChild* view)
{
    return view && view->attr.viewKind == VIEW_KIND_KLINE ? dynamic_cast<TTechForm*>(view) : nullptr;
}

class FrameLineTools : public LineToolHost {
public:
    explicit FrameLineTools(TMFrame* frame) : frame(frame) {}
    HWND MainWindowHandle() override { return frame->HandleAllocated() ? frame->GetHandle() : nullptr; }
    int32_t SelectedLineTool() override { return frame->SelectedLineTool; }
    void SetSelectedLineTool(int32_t tool) override { frame->SelectedLineTool = tool; }
    TTechForm* ActiveKLineChart() override { return AsKLine(CurrentView(frame->PageWindow)); }
    std::vector<TTechForm*> PageKLineCharts() override
    {
        std::vector<TTechForm*> charts;
        if (!frame->PageWindow) return charts;
        auto& windows = frame->PageWindow->subWindows;
        for (int i = 0; i < windows.GetCount(); ++i)
            if (TTechForm* chart = AsKLine(windows.GetItems()[i])) charts.push_back(chart);
        return charts;
    }
    void RaiseDrawingButton() override { frame->LineBtn->Down = false; }
    void ToggleDrawingTools() override { frame->LineBtnClick(nullptr); }
    TLineToolBox* Palette() override { return frame->LineToolBox; }

private:
    TMFrame* frame;
};

}  // namespace

void TMFrame::InstallLineTools()
{
    LineTools = new FrameLineTools(this);
    SetLineToolHost(LineTools);
    InstallLineObjectHost();
}

void TMFrame::RemoveLineTools()
{
    if (GetLineToolHost() == LineTools) SetLineToolHost(nullptr);
    delete LineToolBox;
    LineToolBox = nullptr;
    delete LineTools;
    LineTools = nullptr;
}

bool TMFrame::DrawingToolsShown() { return LineToolBox && LineToolBox->Visible; }

void TMFrame::PlaceLineToolBox()
{
    if (!LineToolBox) return;
    LineToolBox->SetBounds(ClientWidth - 204, 52, 83, LineToolBox->Height);
}

void TMFrame::LineBtnClick(TObject*)
{
    if (!LineToolBox) {
        // A child of this window: it shows over the pages and moves with
        // the window, and never becomes a window of its own.
        LineToolBox = new TLineToolBox(this);
        HWND palette = LineToolBox->Handle;
        if (HandleAllocated() && palette) {
            const LONG_PTR style = GetWindowLongPtrA(palette, GWL_STYLE);
            SetWindowLongPtrA(palette, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
            ::SetParent(palette, GetHandle());
        }
        PlaceLineToolBox();
    }
    LineBtn->Down = !LineToolBox->Visible;
    TMultiViewChild* current = CurrentView(PageWindow);
    const bool kline = frame_views::KLine(current) != nullptr;
    TTechForm* chart = AsKLine(current);
    if (LineBtn->Down && kline) {
        LineToolBox->Show();
        if (chart) chart->NLine->Checked = true;
        return;
    }
    LineToolBox->Hide();
    LineToolBox->ReleaseToolButton();
    if (chart) chart->NLine->Checked = false;
}
