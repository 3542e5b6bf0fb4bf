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

// Gives null for no view, for another kind of view, and for a K-line view that is not a TTechForm,
// so callers must test the result.
TTechForm* AsKLine(TMultiViewChild* view)
{
    return view && view->attr.viewKind == VIEW_KIND_KLINE ? dynamic_cast<TTechForm*>(view) : nullptr;
}

// Lets the palette reach the main window through the LineToolHost interface. It does not own the
// frame; InstallLineTools makes it and RemoveLineTools deletes it.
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
    // Changes the button alone, while ToggleDrawingTools goes through LineBtnClick and so shows or
    // hides the palette as well.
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
    // The registration is withdrawn before the object is deleted, so no dangling host is left
    // behind, and only if it is still this one, so a host set by someone else stays.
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
    // Measured from the right edge: a client width of 1000 puts the palette from 796 to 879. The
    // height is kept as it is.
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
            // SetParent does not change these styles itself, so the popup style is exchanged for
            // the child style before the call.
            const LONG_PTR style = GetWindowLongPtrA(palette, GWL_STYLE);
            SetWindowLongPtrA(palette, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
            ::SetParent(palette, GetHandle());
        }
        PlaceLineToolBox();
    }
    // The button takes the state wanted next, the opposite of what the palette shows now; the test
    // below then shows or hides to match.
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

void TMFrame::BuildLineToolMenu(TMenuItem* menu)
{
    // Each item carries its tool code in Tag, which LineClick and MenuItem128Click read back.
    for (int32_t code = 1; code <= LINE_TOOL_COUNT; ++code) {
        auto* item = new TMenuItem(menu);
        item->Caption = LineToolName(code);
        item->Tag = code;
        if (code == LINE_TOOL_CYCLE_TABLE)
            item->OnClick = [this](TObject* s) { Line28Click(s); };
        else
            item->OnClick = [this](TObject* s) { LineClick(s); };
        menu->Add(item);
    }
    menu->OnClick = [this](TObject* s) { MenuItem128Click(s); };
}

// Runs as the menu opens and copies the palette's pressed buttons into the check marks; before the
// palette is first made there is nothing to copy.
void TMFrame::MenuItem128Click(TObject* sender)
{
    auto* menu = dynamic_cast<TMenuItem*>(sender);
    if (!menu || !LineToolBox || !frame_views::KLine(CurrentView(PageWindow))) return;
    for (int32_t i = 0; i < menu->Count; ++i) {
        TMenuItem* item = menu->Items[i];
        const intptr_t code = item->Tag;
        // Codes start at 1 and buttons at 0, so code 1 reads buttons[0]. The range test keeps
        // items with other tags from indexing outside the array.
        if (code >= 1 && code <= LINE_TOOL_COUNT) item->Checked = LineToolBox->buttons[code - 1]->Down;
    }
}

void TMFrame::LineClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TMultiViewChild* current = CurrentView(PageWindow);
    if (!item || !frame_views::KLine(current)) return;
    // Makes the palette if it does not exist yet, so LineToolBox can be used below.
    LineBtnClick(nullptr);
    LineToolBox->ReleaseToolButton();
    const int32_t code = int32_t(item->Tag);
    // Deleting all lines is done at once and is not kept as the selected tool: if it was selected,
    // the selection goes back to -1.
    if (code == LINE_TOOL_DELETE_ALL) {
        AskDeleteAllLines(AsKLine(current));
        if (SelectedLineTool == LINE_TOOL_DELETE_ALL) SelectedLineTool = -1;
        return;
    }
    if (code < 1 || code > LINE_TOOL_COUNT) return;
    SelectedLineTool = code;
    LineToolBox->buttons[code - 1]->Down = true;
}

void TMFrame::Line28Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TMultiViewChild* current = CurrentView(PageWindow);
    if (!item || !frame_views::KLine(current)) return;
    LineBtnClick(nullptr);
    // The check mark is flipped first; the palette button and the chart's cycleTableShown then
    // both follow it, and the chart is redrawn last.
    item->Checked = !item->Checked;
    LineToolBox->buttons[LINE_TOOL_CYCLE_TABLE - 1]->Down = item->Checked;
    if (TTechForm* chart = AsKLine(current)) {
        chart->cycleTableShown = item->Checked ? 1 : 0;
        chart->PresentChart(true);
    }
}
