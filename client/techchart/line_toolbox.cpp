/*
 * Builds the palette's buttons from one table of codes, places and hints, paints each picture with
 * pen strokes, and turns clicks into a selected tool that the host keeps, not the palette. A click
 * hands the button's code to the host; a chart reads it back through the ToolPalette callbacks
 * that InstallLineObjectHost fills, and their release callback lifts the button and clears the
 * selection. The host pointer is shared by the whole program and is tested for null at each use,
 * so the palette can be built before a host is set.
 */
#include "line_toolbox.h"

#include "foundation/configure_mgr.h"
#include "line_dialogs.h"
#include "line_object.h"
#include "platform/windows/msgbox.h"
#include "tech_form.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/make_control.h"
#include "vcl/menus.h"

#include <cmath>
#include <cstdio>

namespace {

LineToolHost* g_LineToolHost = nullptr;

constexpr uint8_t kDefUiIni = 6;  // "defui.ini"
// Speed buttons of one group release each other. The cycle-table switch has a group of its own, so
// it can stay down beside a chosen drawing tool.
constexpr int kToolGroup = 7, kCycleGroup = 1;
// No glyph stroke reaches the bottom-left pixel, so that pixel keeps this ground colour, which the
// button takes as transparent.
constexpr TColor kGlyphGround = TColor(RGB(255, 0, 255));

// The code is also the button's Tag, its name after "B" and, less one, its slot in the buttons
// array; table order is free. Positions step by 26 pixels, leaving a one-pixel gap between the
// 25-pixel buttons.
struct ToolButton {
    int32_t code;
    int left, top;
    const char* hint;
};
// In the palette's order, three to a row.
const ToolButton kTools[LINE_TOOL_COUNT] = {
    {1, 0, 0, "两点直线"},       {2, 26, 0, "两点线段"},       {3, 52, 0, "平行线"},
    {24, 0, 26, "水平线"},       {25, 26, 26, "垂直线"},       {8, 52, 26, "矩形"},
    {26, 0, 52, "上45度"},       {27, 26, 52, "下45度"},       {4, 52, 52, "正弦线"},
    {7, 0, 78, "圆弧"},          {12, 26, 78, "速阻线"},       {9, 52, 78, "甘氏线"},
    {5, 0, 104, "黄金分割线"},   {6, 26, 104, "百分比线"},     {29, 52, 104, "复杂百分比"},
    {11, 0, 130, "周期线"},      {10, 26, 130, "费波拉契周期"}, {13, 52, 130, "线形回归带"},
    {14, 0, 156, "回归通道"},    {15, 26, 156, "文字"},        {28, 52, 156, "螺历"},
    {16, 0, 182, "上箭头"},      {22, 26, 182, "右上箭头"},    {23, 52, 182, "左上箭头"},
    {17, 0, 208, "下箭头"},      {20, 26, 208, "右下箭头"},    {21, 52, 208, "左下箭头"},
    {18, 0, 234, "删除画线"},    {19, 26, 234, "全部删除"},
};

// Drops every object of the chart until the chart brings its own delete.
void DropAllLines(TTechForm* chart)
{
    chart->DeleteAllLines();  // also rewrites the chart's records in the line file
    chart->RenderChart();
    chart->PresentChart(true);
}

// Strokes of the glyphs on a 25 x 25 grid.
class GlyphPen {
public:
    explicit GlyphPen(TCanvas* c) : c(c) {}
    void Line(int x0, int y0, int x1, int y1)
    {
        c->MoveTo(x0, y0);
        c->LineTo(x1, y1);
        // LineTo stops short of the end point, so that pixel is set separately.
        c->Pixel(x1, y1, c->Pen->GetColor());
    }
    void Dot(int x, int y)
    {
        // FillRect leaves out the right and bottom edges, so this gives a 3 x 3 square centred on
        // (x, y). It changes the brush colour, so the ground has to be filled before the first
        // dot.
        c->Brush->SetColor(c->Pen->GetColor());
        c->FillRect(TRect(x - 1, y - 1, x + 2, y + 2));
    }
    void Arrow(int x0, int y0, int x1, int y1)
    {
        // A shaft and a head at (x1, y1), the head's strokes 5 pixels long.
        Line(x0, y0, x1, y1);
        // The angle looks back from the tip to the tail, and the head's strokes open half a radian
        // to either side of it. For the up arrow from (12, 22) to (12, 3) they end at (10, 7) and
        // (14, 7).
        const double a = std::atan2(double(y0 - y1), double(x0 - x1));
        for (double turn : {-0.5, 0.5})
            Line(x1, y1, x1 + int(std::lround(5 * std::cos(a + turn))), y1 + int(std::lround(5 * std::sin(a + turn))));
    }
    void Use(TColor colour) { c->Pen->SetColor(colour); }

private:
    TCanvas* c;
};

}  // namespace

void SetLineToolHost(LineToolHost* host) { g_LineToolHost = host; }
LineToolHost* GetLineToolHost() { return g_LineToolHost; }

void DrawLineToolGlyph(int32_t code, TBitmap* glyph)
{
    glyph->SetSize(25, 25);
    TCanvas* c = glyph->Canvas;
    // The constructor passes the same bitmap for one button after another, so the ground fill also
    // wipes the previous picture. A code without a case leaves just this ground.
    c->Brush->SetColor(kGlyphGround);
    c->FillRect(TRect(0, 0, 25, 25));
    c->Pen->SetWidth(1);
    c->Pen->SetStyle(psSolid);
    GlyphPen p(c);
    const TColor ink = TColor(RGB(0, 0, 128)), mark = TColor(RGB(192, 0, 0));
    p.Use(ink);
    switch (code) {
    case 1:  // a line through two points, to the edges
        p.Line(1, 22, 23, 2);
        p.Dot(7, 17);
        p.Dot(17, 8);
        break;
    case 2:  // a segment between two points
        p.Line(5, 19, 19, 5);
        p.Dot(5, 19);
        p.Dot(19, 5);
        break;
    case 3:
        p.Line(2, 16, 16, 2);
        p.Line(8, 22, 22, 8);
        break;
    case 24: p.Line(2, 12, 22, 12); break;
    case 25: p.Line(12, 2, 12, 22); break;
    case 8:
        p.Line(4, 6, 20, 6);
        p.Line(20, 6, 20, 18);
        p.Line(20, 18, 4, 18);
        p.Line(4, 18, 4, 6);
        break;
    case 26:
        p.Line(3, 21, 21, 21);
        p.Line(3, 21, 21, 3);
        break;
    case 27:
        p.Line(3, 3, 21, 3);
        p.Line(3, 3, 21, 21);
        break;
    case 4: {  // a sine wave
        // Starts at (2, 12) and joins one point per pixel column, 0.33 radian apart, which makes
        // slightly more than one period over 20 steps. The sine is subtracted because y grows
        // downwards: at x = 7 it is close to 1, so y = 5.
        int px = 2, py = 12;
        for (int x = 3; x <= 22; ++x) {
            const int y = 12 - int(std::lround(7 * std::sin((x - 2) * 0.33)));
            p.Line(px, py, x, y);
            px = x;
            py = y;
        }
        break;
    }
    case 7: {  // a half circle
        // Eighteen chords of 10 degrees each run from (3, 19) over the top at (12, 7) to (21, 19);
        // the height of 12 against a half width of 9 makes the arc slightly tall.
        int px = 3, py = 19;
        for (int d = 10; d <= 180; d += 10) {
            const double r = d * 3.14159265 / 180;
            const int x = 12 - int(std::lround(9 * std::cos(r))), y = 19 - int(std::lround(12 * std::sin(r)));
            p.Line(px, py, x, y);
            px = x;
            py = y;
        }
        break;
    }
    case 12:  // three speed lines from one point
        for (int y : {3, 10, 16}) p.Line(2, 22, 22, y);
        break;
    case 9:  // a Gann fan
        for (int end : {2, 8, 14}) p.Line(2, 22, end, 2);
        for (int end : {8, 14}) p.Line(2, 22, 22, end);
        p.Line(2, 22, 22, 2);
        break;
    case 5:
        for (int y : {3, 9, 13, 17, 21}) p.Line(3, y, 21, y);
        p.Use(mark);
        p.Line(3, 21, 21, 3);
        break;
    case 6:
        for (int y : {3, 8, 12, 16, 21}) p.Line(3, y, 21, y);
        break;
    case 29:
        for (int y : {3, 8, 12, 16, 21}) p.Line(6, y, 21, y);
        p.Use(mark);
        p.Line(3, 3, 3, 21);
        for (int y : {3, 12, 21}) p.Line(3, y, 6, y);
        break;
    case 11:
        for (int x : {3, 8, 13, 18, 23}) p.Line(x, 4, x, 21);
        break;
    case 10:
        for (int x : {2, 3, 5, 8, 13, 21}) p.Line(x, 4, x, 21);
        break;
    case 13:
        p.Line(2, 14, 22, 4);
        p.Line(2, 20, 22, 10);
        p.Use(mark);
        p.Line(2, 17, 22, 7);
        break;
    case 14:
        p.Line(2, 12, 22, 2);
        p.Line(2, 22, 22, 12);
        p.Use(mark);
        // Dashes two pixels wide in steps of four, falling by one for two across like the outer
        // lines: the first runs from (2, 17) to (4, 16), the next from (6, 15) to (8, 14).
        for (int x = 2; x < 22; x += 4) p.Line(x, 17 - (x - 2) / 2, x + 2, 16 - (x - 2) / 2);
        break;
    case 15:  // the letter A
        p.Line(5, 21, 12, 3);
        p.Line(12, 3, 19, 21);
        p.Line(8, 14, 16, 14);
        break;
    case 28:  // a small table
        for (int y : {4, 9, 14, 19}) p.Line(3, y, 21, y);
        for (int x : {3, 9, 15, 21}) p.Line(x, 4, x, 19);
        p.Use(mark);
        p.Line(4, 22, 20, 22);
        break;
    case 16: p.Arrow(12, 22, 12, 3); break;
    case 17: p.Arrow(12, 2, 12, 21); break;
    case 22: p.Arrow(4, 20, 20, 4); break;
    case 23: p.Arrow(20, 20, 4, 4); break;
    case 20: p.Arrow(4, 4, 20, 20); break;
    case 21: p.Arrow(20, 4, 4, 20); break;
    case 18:  // the eraser: a struck-out line
        p.Line(2, 18, 22, 6);
        p.Use(mark);
        p.Line(8, 6, 18, 18);
        p.Line(18, 6, 8, 18);
        break;
    case 19:  // delete all: several struck-out lines
        p.Line(2, 8, 22, 8);
        p.Line(2, 13, 22, 13);
        p.Line(2, 18, 22, 18);
        p.Use(mark);
        p.Line(5, 4, 20, 21);
        p.Line(20, 4, 5, 21);
        break;
    default: break;
    }
}

TLineToolBox::TLineToolBox(TComponent* owner) : TForm(owner)
{
    Name = "LineToolBox";
    Caption = "画线";
    BorderStyle = bsToolWindow;
    Font->Name = "Tahoma";
    Font->Height = -11;
    ClientWidth = 115;
    ClientHeight = 280;
    TBitmap glyph;
    // The table holds each code from 1 to 29 once, so this loop fills every slot of the buttons
    // array. A missing code would leave its slot uninitialised for ReleaseToolButton and B28Click.
    for (const ToolButton& t : kTools) {
        char name[8];
        std::snprintf(name, sizeof name, "B%d", int(t.code));
        // The wide button covers two columns and their gap: 25 + 1 + 25 = 51.
        const int width = t.code == LINE_TOOL_DELETE_ALL ? 51 : 25;
        auto* b = MakeControl<TSpeedButton>(this, name, t.left, t.top, width, 25);
        b->Flat = true;
        b->Tag = t.code;
        b->Hint = t.hint;
        b->ShowHint = true;
        DrawLineToolGlyph(t.code, &glyph);
        b->Glyph = &glyph;
        if (t.code == LINE_TOOL_CYCLE_TABLE) {
            b->GroupIndex = kCycleGroup;
            b->AllowAllUp = true;
            b->OnClick = [this](TObject* s) { B28Click(s); };
        } else {
            // "全部删除" is in no group: it never stays down.
            if (t.code != LINE_TOOL_DELETE_ALL) {
                b->GroupIndex = kToolGroup;
                // Lets a second click on the pressed button release it, which BClick reports to
                // the host as no tool.
                b->AllowAllUp = true;
            }
            b->OnClick = [this](TObject* s) { BClick(s); };
        }
        buttons[t.code - 1] = b;
    }
    XPCheckBox1 = MakeControl<TXPCheckBox>(this, "XPCheckBox1", 5, 263, 78, 17, "自动吸附");
    // Snapping is on when the setting is absent. The click handler is attached after the box is
    // set, so restoring the state cannot write it back.
    XPCheckBox1->Checked = ConfigureMgr::Instance()->GetInt(kDefUiIni, "UI", "LineSnap", 1) != 0;
    XPCheckBox1->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
}

void TLineToolBox::ReleaseToolButton()
{
    LineToolHost* host = GetLineToolHost();
    // Reads the selection from the host without clearing it. A caller that also wants no tool
    // selected must clear it afterwards, since the code is needed here to find the button.
    const int32_t tool = host ? host->SelectedLineTool() : -1;
    if (tool >= 1 && tool <= LINE_TOOL_COUNT) buttons[tool - 1]->Down = false;
}

void TLineToolBox::BClick(TObject* sender)
{
    auto* button = dynamic_cast<TSpeedButton*>(sender);
    LineToolHost* host = GetLineToolHost();
    if (!button || !host) return;
    const int32_t tool = int32_t(button->Tag);
    // A released button, and "delete all" which does not stay down, both store -1.
    host->SetSelectedLineTool(button->Down ? tool : -1);
    TTechForm* chart = host->ActiveKLineChart();
    if (chart && tool == LINE_TOOL_DELETE_ALL) AskDeleteAllLines(chart);
}

void AskDeleteAllLines(TTechForm* chart)
{
    if (MessageBoxA(nullptr, "删除所有的自画线吗？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    // A null chart is tested after the question, so the question appears even then. The installed
    // handler takes precedence over the fallback.
    if (chart) (TLineToolBox::DeleteAllLines ? TLineToolBox::DeleteAllLines : DropAllLines)(chart);
}

const char* LineToolName(int32_t code)
{
    // Searches by code because the table is in palette order. The returned text is a literal that
    // callers must not free.
    for (const ToolButton& t : kTools)
        if (t.code == code) return t.hint;
    return "";
}

void TLineToolBox::B28Click(TObject*)
{
    LineToolHost* host = GetLineToolHost();
    TTechForm* chart = host ? host->ActiveKLineChart() : nullptr;
    if (!chart) return;
    // The flag goes straight to PresentChart without rendering the chart again.
    chart->cycleTableShown = buttons[LINE_TOOL_CYCLE_TABLE - 1]->Down ? 1 : 0;
    chart->PresentChart(true);
}

void TLineToolBox::XPCheckBox1Click(TObject*)
{
    ConfigureMgr::Instance()->SetInt(kDefUiIni, "UI", "LineSnap", XPCheckBox1->Checked ? 1 : 0);
}

void TLineToolBox::FormClose(TObject*, TCloseAction& action)
{
    // Hiding rather than freeing keeps the object and its button states for the next showing.
    action = caHide;
    ReleaseToolButton();
    LineToolHost* host = GetLineToolHost();
    if (!host) return;
    host->RaiseDrawingButton();
    for (TTechForm* chart : host->PageKLineCharts()) chart->NLine->Checked = false;
}

void TLineToolBox::WndProc(TMessage& m)
{
    // The charts keep the keyboard: activating the palette activates the
    // main window instead, and a click activates nothing.
    if (m.Msg == WM_ACTIVATE && LOWORD(m.WParam) != WA_INACTIVE) {
        // The message is swallowed even without a host or a main window, so the base class does
        // not see the activation.
        LineToolHost* host = GetLineToolHost();
        if (HWND main = host ? host->MainWindowHandle() : nullptr) SetActiveWindow(main);
        m.Result = 0;
        return;
    }
    if (m.Msg == WM_MOUSEACTIVATE) {
        // The click itself still reaches the button; just the activation is declined.
        m.Result = MA_NOACTIVATE;
        return;
    }
    TForm::WndProc(m);
}

bool TLineToolBox::SnapEnabled()
{
    LineToolHost* host = GetLineToolHost();
    TLineToolBox* palette = host ? host->Palette() : nullptr;
    // An unticked box therefore has an effect just while the palette is visible.
    if (!palette || !palette->Visible) return true;
    return palette->XPCheckBox1->Checked;
}

void InstallLineObjectHost()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static const LineObjectHost host{&TLineToolBox::SnapEnabled, &RunTextLineDlg};
    SetLineObjectHost(&host);
    // The charts arm their drawing from the palette the main window holds.
    TTechForm::ToolPalette.exists = [] {
        LineToolHost* h = GetLineToolHost();
        return h && h->Palette();
    };
    TTechForm::ToolPalette.tool = [] {
        LineToolHost* h = GetLineToolHost();
        return h ? h->SelectedLineTool() : -1;
    };
    TTechForm::ToolPalette.release = [] {
        // The host is looked up at each call, so a later SetLineToolHost takes effect without
        // installing the callbacks again.
        LineToolHost* h = GetLineToolHost();
        if (!h) return;
        // The button goes up before the selection is cleared, because ReleaseToolButton finds it
        // through the selected code.
        if (TLineToolBox* palette = h->Palette()) palette->ReleaseToolButton();
        h->SetSelectedLineTool(-1);
    };
    TTechForm::ToolPalette.snap = [] { return TLineToolBox::SnapEnabled(); };
}
