// The column editor "编辑栏目": one tab per column scheme (a column table of
// the quote lists, or the option board's own table), with the chosen columns
// in order, the columns still available, the width of a column in digits,
// the number of fixed columns and the scheme's name. It edits a copy; only
// "确定" writes the copy back into the tables and stores the names.
#pragma once
#include "quotelists/report_columns.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/vcl.h"

#include <string>

struct COLUMN_SCHEME {
    char name[16];
    int32_t ids[REPORT_TABLE_COLUMNS];
    int32_t widths[REPORT_TABLE_COLUMNS];  // digits, 1 to 20
    int32_t count;                          // 0 to 128
    int32_t fixed;                          // 0 to 5
};
static_assert(sizeof(COLUMN_SCHEME) == 1048);

constexpr int32_t ADJ_TITLE_SCHEMES = REPORT_TABLE_COUNT;

class TAdjTitle : public TForm {
public:
    explicit TAdjTitle(TComponent* owner);

    // Mode 0: the quote lists' fifteen tables; 1: the option board's table.
    // Loads the schemes and shows the tab of tableIndex.
    void Setup(int32_t tableIndex, int32_t mode);
    int32_t GetSchemeCount() const;
    // The settings section of scheme i in the mode ("" for none).
    static std::string GetSectionName(int32_t i, int32_t mode);
    ReportColumnTableSet* GetColumnTables() const;
    void LoadSchemes();
    void SaveSchemes();
    // The default settings' schemes (never the user's copy) into the copy.
    void LoadDefaultSchemes();
    void RefreshTabCaptions();
    // Whether the mode offers the column at all.
    bool OffersColumn(int32_t id) const;
    // The caption of a column in both lists of the tab.
    static std::string ColumnCaption(int32_t id, int32_t tab);

    void XPTabControl1Change(TObject* Sender);
    void Button3Click(TObject* Sender);  // add
    void Button4Click(TObject* Sender);  // remove
    void Button7Click(TObject* Sender);  // up
    void Button8Click(TObject* Sender);  // down
    void Button5Click(TObject* Sender);  // OK
    void XPButton5Click(TObject* Sender);
    void ListBox1Click(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Edit2Change(TObject* Sender);
    void Edit4Change(TObject* Sender);

    TXPTabControl* XPTabControl1;
    TLabel* Label9;
    TXPEdit* Edit4;
    TLabel* Label11;
    TXPListBox* ListBox1;
    TLabel* Label12;
    TXPListBox* ListBox2;
    TXPButton* Button3;
    TXPButton* Button4;
    TXPButton* Button7;
    TXPButton* Button8;
    TLabel* Label3;
    TXPEdit* Edit1;
    TUpDown* UpDown1;
    TLabel* Label8;
    TXPEdit* Edit2;
    TUpDown* UpDown2;
    TLabel* Label36;
    TXPButton* XPButton5;
    TXPButton* Button5;
    TXPButton* Button2;

    COLUMN_SCHEME schemes[ADJ_TITLE_SCHEMES] = {};
    int32_t mode = 0;
    COLUMN_SCHEME* current = nullptr;

    // The chosen column with the focus (the width edit's), -1 for none.
    int32_t FocusedChosen() const { return focused_; }
    void FocusChosen(int32_t i);

private:
    int32_t TabOfCurrent() const;
    void SwapChosen(int32_t a, int32_t b);
    // Writes an edit's text without running its handler.
    void SetEditQuietly(TXPEdit* edit, int32_t value);
    bool quiet_ = false;
    int32_t focused_ = -1;
};
