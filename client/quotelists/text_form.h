// The information (F10) text view (kind 8196): up to 16 title cells of an
// instrument in two rows, its name and code, the previous and next
// instrument, and below them the text of the selected title. Titles and
// texts come from the day's cache files or the information web service.
#pragma once
#include "views/multi_view_child.h"
#include "vcl/comctrls_ext.h"
#include "vcl/dialogs.h"
#include "vcl/menus.h"

#include <string>

class TXPRichEdit;

struct F10TitleEntry {
    char title[144];  // GBK, zero-terminated; empty: no entry
    int32_t number;   // document number
};

class TTextForm : public TChildView {
public:
    static constexpr int kTitleCount = 16;
    static constexpr int kTitleRoom = 143;

    TTextForm(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TTextForm() override;

    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;
    void PrintView() override;

    bool LoadTitles();
    bool FetchContent(std::string* text);
    void LoadContent();

    // The header's columns for a width: (width - 210) / 75, at most 8.
    static int TitleColumns(int width);
    // The entry a client point hits (-1: none).
    int HitEntry(int x, int y) const;
    // Stores a title (cut to the table's room on a character boundary);
    // false when the table is full.
    bool AddTitle(const char* gbk, int32_t number);
    void ClearTitles();
    int TitleCount() const;

    // Previous and next instrument, without moving (step -1 or 1).
    STKPTR NeighbourStock(int step) const;
    // Moves to the neighbour and loads it again.
    void StepStock(int step);

    void FormPaint(TObject* sender);
    void FormResize(TObject* sender);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    uint32_t HandOverList(int32_t& position) override { return stockList.HandOver(position); }
    void FormClose(TObject* sender, TCloseAction& action);
    void RichEdit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void PopupMenu1Popup(TObject* sender);
    void NTXTS1Click(TObject* sender);
    void B1Click(TObject* sender);
    void N1Click(TObject* sender);
    void N2Click(TObject* sender);
    void N5Click(TObject* sender);

    TPopupMenu* PopupMenu1;
    TSaveDialog* SaveDialog1;
    TMenuItem *N1, *N2, *N5, *NMVCS11, *NTXTS1, *N6, *B1;
    TPrintDialog* PrintDialog1;
    TXPRichEdit* RichEdit1;

    F10TitleEntry titles[kTitleCount];
    int32_t selected = 0;
    HeldStockList stockList;
    int32_t rightIndent = 0;  // points

protected:
    void WndProc(TMessage& message) override;
};

// What both text views share: the text font, copy, save-as of whole lines
// and printing of the lines (their links: uitoolkit/rich_links.h).
namespace text_view {
// The text font of the F10 and news texts (the theme's second font, one
// pixel higher per zoom step) in the given colour.
void SetTextFont(TFont* font, int zoomStep, TColor color);
// Copies the selection, or the whole text when nothing is selected.
void CopyText(TCustomRichEdit* edit);
// The name save-as writes: ".txt" appended when no "." follows the last "\".
std::string SaveAsName(const std::string& chosen);
// Writes every line followed by "\r\n"; false when the file cannot be made.
bool SaveLines(TCustomRichEdit* edit, const std::string& name);
// Prints the lines with the notice and dashes; false when cancelled.
bool PrintLines(TPrintDialog* dialog, TStrings* lines, bool onePage);
// Zoom steps of Notify code 15: the new step (0..10) or -1 when unchanged.
int ZoomStep(int current, int direction);
}  // namespace text_view
