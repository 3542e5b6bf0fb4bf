/*
 * Runs a search on each change of the typed text and lists the hits in a two-column grid under the
 * edit box. Arrow and page keys pressed in the edit box are handed to the grid, and characters
 * typed in the grid are handed back, so both work as one control. Enter or a double-click copies
 * the current row into the result fields and ends the modal loop; Escape ends it without a choice.
 * Drawing, measuring and choosing all use the grid row as an index into the last search's hits, so
 * the row count has to follow every search.
 */
#include "quotelists/smart_kb.h"

#include "foundation/hotkeys.h"
#include "formula/vm_index_manager.h"
#include "marketdata/stkptr.h"
#include "platform/windows/keys.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr TColor PageColour = clPurple;
}

TSmartKB::TSmartKB(TComponent* owner) : TForm(owner)
{
    Caption = "智能键盘";
    BorderStyle = bsToolWindow;
    Font->Name = "Tahoma";
    Font->Height = -12;
    ClientWidth = 151;
    ClientHeight = 167;

    Edit1 = new TXPEdit(this);
    Edit1->Name = "Edit1";
    Edit1->Parent = this;
    Edit1->SetBounds(0, 0, 151, 22);
    Edit1->MaxLength = 8;

    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->Name = "DrawGrid1";
    DrawGrid1->Parent = this;
    DrawGrid1->SetBounds(0, 22, 151, 144);
    DrawGrid1->BorderStyle = bsNone;
    DrawGrid1->ColCount = 2;
    DrawGrid1->FixedCols = 0;
    DrawGrid1->FixedRows = 0;
    DrawGrid1->RowCount = 1;
    DrawGrid1->DefaultRowHeight = 18;
    DrawGrid1->Options = TGridOptions{goRowSelect};
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->Color = clWhite;
    // Stays disabled until a search finds something, so that a double-click on the blank row does
    // nothing.
    DrawGrid1->Enabled = false;

    Edit1->OnChange = Handler(this, &TSmartKB::Edit1Change);
    Edit1->OnKeyDown = Handler(this, &TSmartKB::Edit1KeyDown);
    DrawGrid1->OnKeyPress = Handler(this, &TSmartKB::DrawGrid1KeyPress);
    DrawGrid1->OnDblClick = Handler(this, &TSmartKB::DrawGrid1DblClick);
    DrawGrid1->OnTopLeftChanged = Handler(this, &TSmartKB::DrawGrid1TopLeftChanged);
    DrawGrid1->OnDrawCell = Handler(this, &TSmartKB::DrawGrid1DrawCell);

    search.LoadPinyinLevel2();
    DrawGrid1->ColWidths[0] = 50;
    DrawGrid1->ColWidths[1] = 101;
}

void TSmartKB::Edit1Change(TObject*)
{
    char text[64];
    CopyGbkCut(text, sizeof text, AnsiString(Edit1->Text).c_str());
    if (search.Search(text)) {
        if (!DrawGrid1->Enabled) DrawGrid1->Enabled = true;
        DrawGrid1->RowCount = int(search.Hits().size());
        FitColumns();
        DrawGrid1->Invalidate();
    } else {
        DrawGrid1->RowCount = 1;  // the blank row
        FitColumns();
        DrawGrid1->Invalidate();
        // The focus moves to the edit box before the grid is disabled, because a disabled window
        // takes no keys. It is only requested while the form itself can take it.
        if (Enabled && Visible) Edit1->SetFocus();
        DrawGrid1->Enabled = false;
    }
    // A new result starts at its first row, whichever row was current for the former text.
    DrawGrid1->Row = 0;
}

void TSmartKB::Choose()
{
    int row = DrawGrid1->Row;
    const auto& hits = search.Hits();
    // The blank row has no hit behind it, so a row outside the list chooses nothing and leaves the
    // form open.
    if (row < 0 || row >= int(hits.size())) return;
    const SmartKBHit& hit = hits[size_t(row)];
    itemKind = int16_t(hit.kind);
    switch (hit.kind) {
    case SKB_HOTKEY:
        resultKind = 3;
        resultValue = hit.value;
        break;
    case SKB_FORMULA:
        // Formulas and instruments share result kind 1. A reader tells them apart by itemKind, and
        // each fills a different part of resultAttr.
        resultKind = 1;
        if (CVmIndex* index = CVmIndexManager::GetInstance()->GetIndexAt(hit.value)) {
            char name[VMINDEX_NAME_SIZE + 1] = {};
            std::memcpy(name, GetVmIndexName(index), VMINDEX_NAME_SIZE);
            // A name that fills its field keeps whole characters and its end.
            CopyGbkCut(resultAttr.paneIndicators[0], sizeof resultAttr.paneIndicators[0], name);
        }
        break;
    case SKB_PAGE:
        resultKind = 2;
        resultValue = hit.value;
        break;
    default: {
        resultKind = 1;
        // The hit value is a position in the search's own stock list, not an index in a market, so
        // both lists must come from the same search.
        const STKINFO& stock = search.Stocks()[hit.value];
        resultAttr.stock = STKPTR(stock.market, stock.type, stock.index);
        break;
    }
    }
    chosen = true;
    ModalResult = mrOk;
}

void TSmartKB::Edit1KeyDown(TObject*, WORD& key, TShiftState)
{
    switch (key) {
    case VK_RETURN:
        if (!search.Hits().empty()) Choose();
        // Choose must come first: it reads the hits, and a search for the emptied text drops them.
        Edit1->Text = "";
        break;
    case VK_ESCAPE:
        // The other result fields keep the values of an earlier choice, so chosen has to be tested
        // before they are used.
        chosen = false;
        ModalResult = mrCancel;
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        DrawGrid1->Perform(WM_KEYDOWN, key, 0);
        if (key == VK_UP || key == VK_DOWN) Edit1->SelStart = int(AnsiString(Edit1->Text).size());
        // The grid has already had the key; zeroing it keeps the edit box from acting on it as
        // well.
        key = 0;
        break;
    default:
        break;
    }
}

void TSmartKB::DrawGrid1KeyPress(TObject*, char& key)
{
    // The cast keeps bytes of double-byte characters positive. A signed char of 0xB0 would
    // otherwise be sign-extended into a huge WPARAM.
    Edit1->Perform(WM_CHAR, WPARAM(uint8_t(key)), 0);
    key = 0;
}

void TSmartKB::DrawGrid1DblClick(TObject*)
{
    if (!DrawGrid1->Enabled) return;
    WORD key = VK_RETURN;
    Edit1KeyDown(Edit1, key, TShiftState());
}

void TSmartKB::DrawGrid1TopLeftChanged(TObject*) { FitColumns(); }

// Drawing and measuring both get their texts here, so the column widths match what is painted.
// Both callers pass new strings, which stay empty if a formula number leads to no index.
void TSmartKB::RowTexts(int row, AnsiString& first, AnsiString& second, TColor& colour) const
{
    const auto& hits = search.Hits();
    colour = clBlue;
    if (row < 0 || row >= int(hits.size())) {
        first = "    ";
        second = "    ";
        return;
    }
    const SmartKBHit& hit = hits[size_t(row)];
    char buffer[600];
    switch (hit.kind) {
    case SKB_HOTKEY: {
        const HotKeyItem& item = HotKeyTable[hit.value];
        CopyGbkCut(buffer, sizeof item.letters, item.letters);
        first = buffer;
        CopyGbkCut(buffer, sizeof item.name, item.name);
        second = buffer;
        colour = clRed;
        break;
    }
    case SKB_FORMULA:
        if (const CVmIndex* index = CVmIndexManager::GetInstance()->GetIndexAt(hit.value)) {
            char name[VMINDEX_NAME_SIZE + 1] = {};
            std::memcpy(name, GetVmIndexName(index), VMINDEX_NAME_SIZE);
            first = name;
            // The size passed is that of the description field, so buffer must stay at least that
            // large.
            CopyGbkCut(buffer, VMINDEX_DESCRIPTION_SIZE, GetVmIndexDescription(index));
            second = buffer;
        }
        colour = clGreen;
        break;
    case SKB_PAGE: {
        std::snprintf(buffer, sizeof buffer, ".%d", int(hit.value));
        first = buffer;
        const auto* pages = search.Pages();
        char name[260];
        // The page list is only pointed to and may have changed since the search, so the record
        // number is checked again and a missing record gives an empty name.
        CopyGbkCut(name, sizeof name, pages && hit.value < pages->size() ? (*pages)[hit.value].name.c_str() : "");
        std::snprintf(buffer, sizeof buffer, "页面:%s", name);
        second = buffer;
        colour = PageColour;
        break;
    }
    default: {
        const STKINFO& stock = search.Stocks()[hit.value];
        char code[sizeof stock.code + 1] = {}, name[sizeof stock.name + 1] = {};
        std::memcpy(code, stock.code, sizeof stock.code);
        std::memcpy(name, stock.name, sizeof stock.name);
        CopyGbkCut(buffer, sizeof name, name);
        first = code;
        second = buffer;
        break;
    }
    }
}

void TSmartKB::DrawGrid1DrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState state)
{
    AnsiString first, second;
    TColor colour;
    RowTexts(row, first, second, colour);
    TCanvas* canvas = DrawGrid1->Canvas;
    // Selection overrides the colour of the item kind, in both columns.
    if (state.Contains(gdSelected) || state.Contains(gdFocused)) {
        canvas->Brush->Color = clGray;
        canvas->Font->Color = clYellow;
    } else {
        canvas->Brush->Color = clWhite;
        canvas->Font->Color = col == 0 ? clBlack : colour;
    }
    canvas->FillRect(rect);
    canvas->TextOut(rect.left + 1, rect.top + 1, col == 0 ? first : second);
}

void TSmartKB::FitColumns()
{
    int width0 = 50, width1 = 101;
    int top = DrawGrid1->TopRow;
    // Only rows in view are measured, which is why scrolling calls this method again. At least one
    // row is measured even if the grid reports none as fully visible.
    int last = std::min(int(DrawGrid1->RowCount), top + std::max(1, int(DrawGrid1->VisibleRowCount)));
    for (int row = top; row < last; ++row) {
        AnsiString first, second;
        TColor colour;
        RowTexts(row, first, second, colour);
        width0 = std::max(width0, Canvas->TextWidth(first));
        width1 = std::max(width1, Canvas->TextWidth(second));
    }
    if (width0 > 40) width0 += 10;
    // Text wider than the default gets 10 pixels of room: a measured 130 becomes 140, while 101
    // stays 101.
    if (width1 > 101) width1 += 10;
    DrawGrid1->ColWidths[0] = width0;
    DrawGrid1->ColWidths[1] = width1;
    DrawGrid1->ClientWidth = width0 + width1;
    // Taken before any resizing, so that the window grows to the left and its right edge stays
    // put: with Left 800 and Width 160 the edge is 960, and a new Width of 200 gives Left 760.
    int right = Left + Width;
    Edit1->Width = DrawGrid1->Width;
    ClientWidth = DrawGrid1->Width;
    Left = right - Width;
}
