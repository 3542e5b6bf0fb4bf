// The drawing-tool palette of the K-line chart: 29 flat speed buttons, one
// per tool code (the kinds of drawn objects, the eraser, "delete all" and the
// time-cycle table switch), and the check box that snaps new points to bar
// prices. It belongs to the main window, which it reaches through
// LineToolHost, and works on the page's active K-line chart. It is a child of
// the main window that never takes the keyboard focus from the charts.
#pragma once
#include "platform/base/winhandles.h"
#include "vcl/buttons.h"
#include "vcl/forms.h"

#include <cstdint>
#include <vector>

class TTechForm;
class TXPCheckBox;
class TLineToolBox;

// What the palette needs of the main window; the main window installs it.
class LineToolHost {
public:
    virtual ~LineToolHost() = default;
    virtual HWND MainWindowHandle() = 0;
    // The selected tool code, -1 none.
    virtual int32_t SelectedLineTool() = 0;
    virtual void SetSelectedLineTool(int32_t tool) = 0;
    // The page's current view when it is a K-line chart, else null.
    virtual TTechForm* ActiveKLineChart() = 0;
    // Every K-line chart of the current page.
    virtual std::vector<TTechForm*> PageKLineCharts() = 0;
    // The main window's drawing-tool button goes up.
    virtual void RaiseDrawingButton() = 0;
    // The drawing-tool button's handler (shows or hides the palette).
    virtual void ToggleDrawingTools() = 0;
    // The palette, null before its first use.
    virtual TLineToolBox* Palette() = 0;
};
void SetLineToolHost(LineToolHost* host);
LineToolHost* GetLineToolHost();

constexpr int32_t LINE_TOOL_COUNT = 29;
constexpr int32_t LINE_TOOL_ERASER = 18;
constexpr int32_t LINE_TOOL_DELETE_ALL = 19;
constexpr int32_t LINE_TOOL_CYCLE_TABLE = 28;

// The glyph of a tool button, 25 x 25, drawn on its bottom-left colour.
void DrawLineToolGlyph(int32_t code, TBitmap* glyph);
// The name of a tool (its button's hint), "" for a code outside 1..29.
const char* LineToolName(int32_t code);
// Asks "删除所有的自画线吗？  " and on Yes deletes every object of the chart
// (when there is one).
void AskDeleteAllLines(TTechForm* chart);

class TLineToolBox : public TForm {
public:
    explicit TLineToolBox(TComponent* owner);

    // Puts up the button of the selected tool, when there is one.
    void ReleaseToolButton();
    // A tool button: it becomes the selected tool while down; "全部删除"
    // asks, then deletes every object of the active chart.
    void BClick(TObject* sender);
    // "螺历": the active chart's time-cycle table follows the button.
    void B28Click(TObject* sender);
    // "自动吸附": written to the settings.
    void XPCheckBox1Click(TObject* sender);
    // Closing hides the palette and puts the buttons up.
    void FormClose(TObject* sender, TCloseAction& action);
    void WndProc(TMessage& message) override;
    // Whether new points snap to bar prices: the box while the palette
    // shows, on while it is closed.
    static bool SnapEnabled();

    // Deletes every object of the chart, saves its lines and presents it;
    // the chart installs its own (until then the objects are dropped and the
    // chart presented).
    static inline void (*DeleteAllLines)(TTechForm* chart) = nullptr;

    TSpeedButton* buttons[LINE_TOOL_COUNT];  // B1 .. B29 by tool code - 1
    TXPCheckBox* XPCheckBox1;
};

// Puts the palette's snapping and the text dialog under every drawn object.
void InstallLineObjectHost();
