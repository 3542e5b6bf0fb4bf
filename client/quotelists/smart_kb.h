// The keyboard wizard: a small tool window with an edit box and a two-column
// list of what the typed text may mean (hot-key commands, indicators, pages,
// instruments). The main window shows it modally and acts on the result.
#pragma once
#include "quotelists/smart_kb_search.h"
#include "views/view_records.h"
#include "uitoolkit/xpflat.h"
#include "vcl/vcl.h"

class TSmartKB : public TForm {
public:
    explicit TSmartKB(TComponent* owner);

    TXPEdit* Edit1;
    TDrawGrid* DrawGrid1;

    void Edit1Change(TObject* sender);
    void Edit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void DrawGrid1KeyPress(TObject* sender, char& key);
    void DrawGrid1DblClick(TObject* sender);
    void DrawGrid1TopLeftChanged(TObject* sender);
    void DrawGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);

    void LoadPinyinLevel2() { search.LoadPinyinLevel2(); }
    void FitColumns();
    SmartKBSearch& Searcher() { return search; }

    // Result of the last Enter or Escape.
    bool chosen = false;
    int16_t resultKind = 0;  // 1 instrument or formula, 2 page, 3 hot-key command
    int16_t itemKind = 0;    // SmartKBItemKind of the chosen row
    int32_t resultValue = 0; // page record or hot-key entry
    VIEW_ATTR_15 resultAttr;

private:
    // The two texts of a row (the blank row when there is no hit).
    void RowTexts(int row, AnsiString& first, AnsiString& second, TColor& colour) const;
    void Choose();

    SmartKBSearch search;
};
