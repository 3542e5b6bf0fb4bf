// The indicator editor (TIndexEditorDlg): name, title, password, parameters,
// placement, formula text and notes of one indicator, with a test compile
// that points at the compiler's error; and the function picker
// (TIndexFunctionDlg) over the built-ins and the language items, whose
// choice the editor inserts into the formula as a call template.
#pragma once
#include "formula/index_functions.h"
#include "vcl/comctrls_ext.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/grids.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "vcl/tabs.h"

#include <cstdint>
#include <memory>
#include <string>

class CVmIndex;

// The drawing functions, line attributes and operators the picker lists
// beside the built-ins (no routine; equal minimum and maximum arguments).
constexpr int IndexLanguageItemCount = 43;
extern const IndexFunctionEntry IndexLanguageItems[IndexLanguageItemCount];

// What inserting a chosen name puts into the formula: the text and how many
// characters the caret then steps back from its end.
struct IndexInsertText {
    std::string text;
    int back = 0;
};
IndexInsertText IndexInsertTemplate(const IndexFunctionEntry& entry);
// ",COLOR" and the last six hexadecimal digits (capitals) of the COLORREF.
std::string IndexColorText(uint32_t colorref);
// The address of the formula language's help page.
extern const char IndexHelpAddress[];

class TIndexFunctionDlg : public TForm {
public:
    explicit TIndexFunctionDlg(TComponent* owner);

    // Lists the entries of the category (0 all) unless it is shown already.
    void FillFunctionList(int category);
    // The chosen line's entry and its help.
    void ShowFunctionHelp();
    void ListBox1Click(TObject* sender);
    void ListBox2Click(TObject* sender);

    // The result: the chosen entry (empty name when none).
    const IndexFunctionEntry& Chosen() const { return chosen; }

    TLabel* Label1;
    TListBox* ListBox1;
    TLabel* Label2;
    TListBox* ListBox2;
    TMemo* Memo1;
    TButton* Button1;
    TButton* Button2;

private:
    int shownCategory = -1;
    int shownLine = -1;
    IndexFunctionEntry chosen{};
};

class TIndexEditorDlg : public TForm {
public:
    explicit TIndexEditorDlg(TComponent* owner);
    ~TIndexEditorDlg() override;

    // For an existing indicator, before the dialog shows.
    void LoadIndex(const CVmIndex& index);
    void RefreshParamGrid();
    // Checks the parameter grid and compiles the formula; the status line
    // tells the outcome and a compile error's span is selected.
    bool TestCompile();
    // Inserts the call template of an entry at the caret (one undo step).
    void InsertFunction(const IndexFunctionEntry& entry);
    // Inserts text at the caret and steps the caret back (one undo step).
    void InsertFormulaText(const std::string& text, int back);

    void Button1Click(TObject* sender);
    void Button3Click(TObject* sender);
    void Button4Click(TObject* sender);
    void Button5Click(TObject* sender);
    void Button6Click(TObject* sender);
    void CheckBox1Click(TObject* sender);
    void RadioButton1Click(TObject* sender);
    void TabControl1Change(TObject* sender);
    void PopupMenu1Popup(TObject* sender);
    void N1Click(TObject* sender);  // undo
    void N3Click(TObject* sender);  // cut
    void N4Click(TObject* sender);  // copy
    void N5Click(TObject* sender);  // paste
    void N6Click(TObject* sender);  // delete
    void N8Click(TObject* sender);  // select all
    void RichEdit1ProtectChange(TObject* sender, int startPos, int endPos, bool& allowChange);
    void FormResize(TObject* sender);

    // The result: after "确定" the indicator to copy into the library.
    CVmIndex* Index() const { return index.get(); }

    TLabel* Label1;
    TEdit* Edit1;
    TLabel* Label2;
    TEdit* Edit2;
    TCheckBox* CheckBox1;
    TEdit* Edit3;
    TStringGrid* StringGrid1;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TCheckBox* CheckBox2;
    TLabel* StaticText1;
    TTabControl* TabControl1;
    TRichEdit* RichEdit1;
    TMemo* Memo1;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button6;
    TButton* Button1;
    TButton* Button2;
    TPopupMenu* PopupMenu1;
    TMenuItem* N1;
    TMenuItem* N3;
    TMenuItem* N4;
    TMenuItem* N5;
    TMenuItem* N6;
    TMenuItem* N8;
    TColorDialog* ColorDialog1;

private:
    std::unique_ptr<CVmIndex> index;
    // The flags of the indicator loaded: a failed test compile empties the
    // own indicator, and the bits the dialog does not edit must survive it.
    uint32_t loadedFlags = 0;
};
