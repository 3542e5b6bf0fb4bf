// The K-line chart's indicator and pane commands: the selected indicator's
// parameters, reference lines and formula, deleting it, the number of panes,
// the pane layout, and the double click that maximises a sub-pane or
// switches the cross-hair.
#include "tech_form.h"

#include "formula/formula_helpers.h"
#include "formula/index_dialogs.h"
#include "formula/index_editor.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/critical_section.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "views/view_host.h"
#include "line_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bits of attr.property. DoubleClickAt starts the plot at chartRect.left when either is set, and
// axisWidth further right when neither is.
constexpr uint32_t kPropertyNoAxis = 0x20;
constexpr uint32_t kPropertyAxisRight = 0x40;
// The heads new panes get, by pane index.
const char* const kDefaultHeads[KLINE_MAX_PANES] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};
// Indicators whose formula the chart does not let the user change.
const char* const kFixedFormulas[4] = {"K", "TWR", "BAR", "OX"};

// Null when there is no view host, so callers test the handle before they post to it.
HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

// Shows a modal dialog with the dialog flags set; true on OK.
bool RunDialog(TForm* dialog)
{
    // The host is fetched once so that setting and clearing the flags reach the same object around
    // the modal loop. The dialog stays the caller's: its controls are read after this returns, and
    // then the caller deletes it.
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    const bool ok = dialog->ShowModal() == mrOk;
    if (host) host->SetModalDialogFlags(false);
    return ok;
}

// Colour indices run on along the chain: the first indicator starts at 3 and each call returns the
// index the next one starts from, so chained indicators don't restart at the same colour.
void Recolour(CVmIndex* head)
{
    int32_t next = 3;
    for (CVmIndex* i = head; i; i = i->next) next = i->AssignLineColors(next);
}

// The field is cleared and at most 15 bytes are copied, so the name ends in a zero even when it is
// cut.
void SetPaneName(char (&field)[16], const char* name)
{
    std::memset(field, 0, sizeof field);
    std::strncpy(field, name, sizeof field - 1);
}

}  // namespace

void TTechForm::BuildIndexMenus()
{
    // Builds one menu entry and binds it to a member function. N3 and P2 sit in different popup
    // menus but share N3Click, so a change there affects both.
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, void (TTechForm::*handler)(TObject*)) {
        auto* m = new TMenuItem(this);
        m->Name = name;
        m->Caption = caption;
        m->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        parent->Add(m);
        return m;
    };
    N3 = item(PopupMenu3->Items, "N3", "指标参数(&P)", &TTechForm::N3Click);
    R3 = item(PopupMenu3->Items, "R3", "参考线(&R)", &TTechForm::R3Click);
    D2 = item(PopupMenu2->Items, "D2", "删除指标(&D)", &TTechForm::EraseIdxClick);
    P2 = item(PopupMenu2->Items, "P2", "指标参数(&P)", &TTechForm::N3Click);
    F1 = item(PopupMenu2->Items, "F1", "修改公式(&F)", &TTechForm::F1Click);
    EraseIdx->OnClick = [this](TObject* s) { EraseIdxClick(s); };
    TMenuItem* counts[KLINE_MAX_PANES] = {N7, N8, N9, N10, N18, N19};
    for (int i = 0; i < KLINE_MAX_PANES; ++i) {
        // The Tag carries the pane count that N7Click reads back, which lets one handler serve the
        // whole group: N10, at index 3, asks for four panes.
        counts[i]->Tag = i + 1;
        counts[i]->RadioItem = true;
        counts[i]->OnClick = [this](TObject* s) { N7Click(s); };
    }
}

// ---- the selected indicator ----

CVmIndex* TTechForm::SelectedIndicator() const
{
    // The search order decides which indicator a command acts on: the main head, then the
    // overlays, then the main pane's chain, then the sub-panes from pane 1 up.
    CVmIndex* head = panes[0];
    if (head && head->selected) return head;
    // An overlay's indicator is the main chart's head in the instrument's
    // colours.
    for (const COverlappedStock* o = overlays; o; o = o->next) {
        // An overlay without an indicator ends the overlay search; the sub-panes are still looked
        // at. A selected overlay yields the main head, whose parameters N3Click then copies to the
        // overlays.
        if (!o->index) break;
        if (o->index->selected) return head;
    }
    if (!overlays && head)
        for (CVmIndex* i = head->next; i; i = i->next)
            if (i->selected) return i;
    // Bounded by the array size as well as by attr.paneCount, so a larger stored count cannot read
    // past panes.
    for (uint32_t p = 1; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p)
        for (CVmIndex* i = panes[p]; i; i = i->next)
            if (i->selected) return i;
    return nullptr;
}

void TTechForm::N3Click(TObject*)
{
    HWND owner = HandleAllocated() ? GetHandle() : nullptr;
    CVmIndex* head = panes[0];
    // A spread takes no parameters. This is tested before SelectedIndicator, which would return
    // the selected head as an ordinary target.
    if (head && head->selected && IsSpread()) {
        MessageBoxA(owner, "套利分析无需设置参数。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CVmIndex* target = SelectedIndicator();
    if (!target) {
        MessageBoxA(owner, "请先选中要修改参数的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    auto* dialog = new TIndexParamDlg(this, target, int8_t(attr.period));
    const bool ok = RunDialog(dialog);
    bool changed = false, allPeriods = false;
    if (ok) {
        allPeriods = dialog->CheckBox1->Checked;
        // Bounded by the array size too, since n indexes both the dialog's edits and
        // target->params.
        const uint32_t n = std::min<uint32_t>(target->paramCount, VMINDEX_MAX_PARAMS);
        for (uint32_t i = 0; i < n; ++i) {
            const AnsiString text = dialog->Edits[i]->Text;
            // Text without a number reads as 0 and then goes through the same range test. With a
            // minimum of 1, an emptied box therefore leaves the old value in place.
            const double value = std::strtod(text.c_str(), nullptr);
            CVmIndexParam& p = target->params[i];
            // A value out of the parameter's range is dropped silently.
            if (value == p.value || value < p.minValue || value > p.maxValue) continue;
            p.value = value;
            changed = true;
        }
    }
    delete dialog;
    // With the all-periods box ticked the work goes on even if no value changed, because the
    // present values still have to be stored for the other periods.
    if (!ok || (!changed && !allPeriods)) return;
    target->SaveParamValues(allPeriods ? 0 : int8_t(attr.period));
    // Overlays hold their own copy of the main indicator. The count and the whole parameter array
    // are copied together, then each copy is computed on its own instrument, so the curves stay
    // comparable with the main one.
    if (target == head)
        for (COverlappedStock* o = overlays; o; o = o->next) {
            if (!o->index) continue;
            o->index->paramCount = target->paramCount;
            std::copy(std::begin(target->params), std::end(target->params), o->index->params);
            ComputeOnOverlay(o, false, false);
        }
    Compute(target, false, false);
    RenderChart();
    PresentChart(true);
    // Posted, so it is handled after this method has returned. A period of 0 carries the same
    // all-periods meaning as in SaveParamValues above.
    if (HWND main = MainWindow())
        PostMessageA(main, WM_KLINE_PARAMS_CHANGED, WPARAM(this), LPARAM(allPeriods ? 0 : attr.period));
}

void TTechForm::R3Click(TObject*)
{
    // The dialog works on the main pane's head whichever indicator is selected. Cancel leaves
    // without redrawing or saving.
    if (!panes[0]) return;
    auto* dialog = new TIndexRefLineDlg(this, panes[0]);
    const bool ok = RunDialog(dialog);
    delete dialog;
    if (!ok) return;
    RenderChart();
    PresentChart(true);
    SaveRefLines();
}

void TTechForm::F1Click(TObject*)
{
    HWND owner = HandleAllocated() ? GetHandle() : nullptr;
    CVmIndex* head = panes[0];
    if (head && head->selected && IsSpread()) {
        MessageBoxA(owner, "套利分析的公式不可修改。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const CVmIndex* target = SelectedIndicator();
    if (!target) {
        MessageBoxA(owner, "请先选中要修改的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    char name[VMINDEX_NAME_SIZE + 1] = {};
    // The name may fill its field with no closing zero; the buffer is one byte longer and zeroed,
    // so the copy is a proper string.
    std::memcpy(name, target->name, VMINDEX_NAME_SIZE);
    for (const char* fixed : kFixedFormulas)
        if (GbkEqualNoCase(name, fixed)) {
            char text[64];
            std::snprintf(text, sizeof text, "指标 %s 不可修改。  ", name);
            MessageBoxA(owner, text, "提示", MB_OK | MB_ICONWARNING);
            return;
        }
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    // Held across the dialogs: a background save of the library waits for
    // the edit, never the other way round (the lock is recursive, so the
    // dialogs may take it again).
    EAutoLock hold(&library->lock);
    // The edit goes to the library's entry, not to the chart's own copy in target. A name the
    // library doesn't hold ends the command without a message.
    CVmIndex* known = library->FindIndex(name);
    if (!known) return;
    if ((known->flags & VMINDEX_SYSTEM) &&
        MessageBoxA(owner,
                    "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ",
                    "确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (known->flags & VMINDEX_PASSWORD) {
        // The password prompt runs its own dialog outside RunDialog, so the modal flags are set
        // and cleared here, before the refusal can return.
        ViewHost* host = GetViewHost();
        if (host) host->SetModalDialogFlags(true);
        const bool given = AskIndexPassword(this, known);
        if (host) host->SetModalDialogFlags(false);
        if (!given) return;
    }
    auto* editor = new TIndexEditorDlg(this);
    editor->LoadIndex(*known);
    if (RunDialog(editor) && editor->Index()) {
        const CVmIndex* edited = editor->Index();
        // The comparison must come before Assign overwrites the old entry. Formulas differing only
        // in letter case count as equal, the relative-overlay bit matters only for placement 1,
        // and a differing parameter count settles the matter before memcmp runs.
        const uint32_t placement = known->flags & VMINDEX_PLACEMENT_MASK;
        const uint32_t n = std::min<uint32_t>(known->paramCount, VMINDEX_MAX_PARAMS);
        const bool changed =
            !GbkEqualNoCase(known->formula ? known->formula : "", edited->formula ? edited->formula : "") ||
            known->paramCount != edited->paramCount ||
            std::memcmp(known->params, edited->params, sizeof(CVmIndexParam) * n) != 0 ||
            placement != (edited->flags & VMINDEX_PLACEMENT_MASK) ||
            (placement == 1 && (known->flags & VMINDEX_RELATIVE_OVERLAY) != (edited->flags & VMINDEX_RELATIVE_OVERLAY));
        // The link belongs to the library's list, not to the edited copy. Putting it back after
        // Assign keeps the entries behind this one reachable.
        CVmIndex* chain = known->next;
        known->Assign(*edited);
        known->next = chain;
        // Saved even when changed is false, since the comparison covers just the formula,
        // parameters and placement. The flag decides only whether the main window is told.
        library->SaveInBackground();
        if (changed)
            if (HWND main = MainWindow()) {
                // The name travels by value in the two parameters.
                uintptr_t w = 0;
                intptr_t l = 0;
                IndexNameToParams(known->name, &w, &l);
                PostMessageA(main, WM_KLINE_INDEX_CHANGED, WPARAM(w), LPARAM(l));
            }
    }
    // Deleted last because edited points at the editor's own indicator.
    delete editor;
}

void TTechForm::EraseIdxClick(TObject*)
{
    // The keys delete the selected indicator, with their question.
    if (!HandleAllocated()) return;
    // The posted key reaches DeleteKey after the menu handler has returned, so the menu and the
    // keyboard delete by one path. The key-up's high bits mark a key that was down and is now
    // released.
    PostMessageA(GetHandle(), WM_KEYDOWN, VK_DELETE, 0);
    PostMessageA(GetHandle(), WM_KEYUP, VK_DELETE, LPARAM(0xC0000001u));
}

// ---- panes ----

void TTechForm::ApplyPaneLayout()
{
    // A left-aligned panel shifts the chart, another alignment just narrows it. With a client
    // width of 1000 and a panel of 200 the chart runs from 200 to 1000, or from 0 to 800.
    const int side = Panel1->Visible ? Panel1->Width : 0;
    const int left = Panel1->Visible && Panel1->Align == alLeft ? side : 0;
    chartRect = RECT{left, 0, ClientWidth + left - side, ClientHeight};
    const uint32_t count = std::clamp<uint32_t>(attr.paneCount, 1, KLINE_MAX_PANES);
    const int span = chartRect.bottom - chartRect.top - KLINE_TITLE_HEIGHT - KLINE_TIME_AXIS_HEIGHT;
    int y = chartRect.top + KLINE_TITLE_HEIGHT;
    // Each share is cut to whole pixels and the last pane takes what is left, so no gap opens
    // above the time axis. A span of 501 shared 0.6 and 0.4 gives 300 and 201.
    for (uint32_t j = 0; j + 1 < count; ++j) {
        const int bottom = y + int(double(span) * paneRatios[j]);
        paneRects[j] = RECT{chartRect.left, y, chartRect.right, bottom};
        y = bottom;
    }
    paneRects[count - 1] = RECT{chartRect.left, y, chartRect.right, chartRect.bottom - KLINE_TIME_AXIS_HEIGHT};
    // Empty rectangles keep unused panes from matching a hit test on y.
    for (uint32_t j = count; j < uint32_t(KLINE_MAX_PANES); ++j) paneRects[j] = RECT{};
}

// Frees the panes from this index on and clears their stored names. attr.paneCount is left as it
// was; the caller must lower it afterwards, as N7Click does.
void TTechForm::DropPanesFrom(uint32_t from)
{
    const uint32_t count = std::min<uint32_t>(attr.paneCount, KLINE_MAX_PANES);
    // From the last pane up: the objects of a dropped pane go with it, and no
    // pane below is left to move up.
    for (uint32_t i = count; i-- > from;) {
        DeletePaneLines(i);
        delete panes[i];
        panes[i] = nullptr;
        std::memset(attr.paneIndicators[i], 0, sizeof attr.paneIndicators[i]);
    }
}

void TTechForm::N7Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    // Tag is used as a count and, less one, as an array index, so values outside 1 to
    // KLINE_MAX_PANES are refused.
    if (!item || item->Tag < 1 || item->Tag > KLINE_MAX_PANES) return;
    item->Checked = true;
    const auto n = uint32_t(item->Tag);
    const uint32_t count = std::min<uint32_t>(attr.paneCount, KLINE_MAX_PANES);
    // Choosing the present count takes the other branch, where the loop adds nothing, and still
    // resets the shares and the maximised state below.
    if (n < count) {
        DropPanesFrom(n);
        SaveLines();
    } else {
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        for (uint32_t j = count; j < n; ++j) {
            SetPaneName(attr.paneIndicators[j], kDefaultHeads[j]);
            delete panes[j];
            // A head the library cannot fill stays, without values.
            panes[j] = new CVmIndex();
            if (library->GetIndex(kDefaultHeads[j], panes[j])) {
                panes[j]->LoadParamValues(int8_t(attr.period));
                Compute(panes[j], true, false);
                Recolour(panes[j]);
            }
        }
    }
    attr.paneCount = n;
    // With sub-panes present the main pane doesn't stay the active one: going from one pane to
    // three makes pane 2 active. An active sub-pane that still exists is kept.
    if ((activePane == 0 && n > 1) || activePane >= n) activePane = n - 1;
    // Must be cleared along with the shares; otherwise the next double click would bring back
    // savedPaneRatios from the earlier layout.
    paneMaximised = 0;
    SetDefaultShares();
    ApplyPaneLayout();
    RenderChart();
    PresentChart(true);
}

// A sub-chart indicator put on a one-pane chart opens pane 1 for it.
void TTechForm::OpenFirstSubPane(const char* name, bool compute)
{
    SetPaneName(attr.paneIndicators[1], name);
    delete panes[1];
    panes[1] = new CVmIndex();
    if (CVmIndexManager::GetInstance()->GetIndex(name, panes[1])) {
        panes[1]->LoadParamValues(int8_t(attr.period));
        // With compute false the indicator has its parameters but no freshly computed values.
        if (compute) Compute(panes[1], false, false);
        Recolour(panes[1]);
    }
    attr.paneCount = 2;
    activePane = 1;
    SetDefaultShares();
    // Set after SetDefaultShares so that 60 to 40 wins, and before ApplyPaneLayout, which turns
    // the shares into rectangles. Drawing is left to the caller.
    paneRatios[0] = 0.6;
    paneRatios[1] = 0.4;
    ApplyPaneLayout();
}

// ---- the double click ----

void TTechForm::DoubleClickAt(LPARAM point)
{
    if (DrawGrid1->Visible || timeAxisCount == 0) return;
    // The halves are read as signed numbers, because a point left of or above the window has
    // negative coordinates.
    const int x = int(int16_t(LOWORD(point))), y = int(int16_t(HIWORD(point)));
    const RECT& main = paneRects[0];
    const uint32_t count = std::clamp<uint32_t>(attr.paneCount, 1, KLINE_MAX_PANES);
    if (y >= main.bottom || y < main.top) {
        paneMaximised = !paneMaximised;
        if (paneMaximised) {
            int32_t found = -1;
            for (uint32_t p = 1; p < count && found < 0; ++p)
                if (y >= paneRects[p].top && y < paneRects[p].bottom) found = int32_t(p);
            // The pane was looked up while the rectangles still matched the screen; now the shares
            // are saved before being overwritten. With 0.5, 0.25 and 0.25, a double click in pane
            // 2 gives 0.5, 0 and 0.5.
            std::copy(std::begin(paneRatios), std::end(paneRatios), savedPaneRatios);
            std::fill(std::begin(paneRatios), std::end(paneRatios), 0.0);
            paneRatios[0] = savedPaneRatios[0];
            // On the time-axis row no sub-pane is hit: pane 0 alone keeps
            // its share.
            if (found > 0) paneRatios[found] = 1.0 - savedPaneRatios[0];
        } else {
            std::copy(std::begin(savedPaneRatios), std::end(savedPaneRatios), paneRatios);
        }
        ApplyPaneLayout();
        RenderChart();
        PresentChart(true);
        return;
    }
    const int plotLeft = chartRect.left + ((attr.property & (kPropertyNoAxis | kPropertyAxisRight)) ? 0 : axisWidth);
    int64_t bar = GetFirstVisibleBar();
    // Whole pitches from the plot's left edge are added to the first visible bar: 45 pixels at a
    // pitch of 10 is four bars on. Left of the plot the first visible bar stands.
    if (x >= plotLeft) bar += int64_t(double(x - plotLeft) / Pitch());
    // The shown cross-hair is taken off while the flag and crossX and crossY still describe it, as
    // EscapeKey does too.
    if (crossHair) {
        DrawCrossHairLabels(true, nullptr);
        DrawCrossHair(nullptr);
    }
    crossHair = !crossHair;
    // Comes before UpdateInfoWindow, which returns at once while the panel is hidden.
    Panel2->Visible = crossHair != 0;
    if (crossHair) {
        // A point beyond the last bar gives -1, for which the info window shows dashes.
        cursorBar = bar >= 0 && bar < int64_t(timeAxisCount) ? int32_t(bar) : -1;
        // The bar comes from the point passed in, but the lines start at the last pointer
        // position. CursorKey, which passes a computed point, therefore moves the pointer there
        // afterwards.
        crossX = mouseX;
        crossY = mouseY;
        DrawCrossHairLabels(false, nullptr);
        DrawCrossHair(nullptr);
        UpdateInfoWindow();
    } else {
        cursorBar = -1;
        DrawLegends(nullptr, false);
    }
}
