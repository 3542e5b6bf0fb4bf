// The indicator manager (TIndexManagerDlg): groups and indicators of the
// library in a tree and two lists, with new, change and delete, group
// commands, and the export and import of ".qio" files. Every command changes
// the library at once; the dialog's destruction after any change starts the
// background save. It runs while its opener holds the library's lock.
#pragma once
#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "vcl/tabs.h"

#include <cstdint>
#include <functional>
#include <string>

class CVmIndex;
class CVmIndexGroup;
class CVmIndexManager;
class TInputTextDlg;

// The main window's notice that an indicator changed: its name by value in
// wParam and lParam (IndexNameToParams).
constexpr UINT UM_INDEX_CHANGED = WM_USER + 1101;

class TIndexManagerDlg : public TForm {
public:
    // mainWindow receives the indicator-changed notices (none when null).
    TIndexManagerDlg(TComponent* owner, HWND mainWindow);
    ~TIndexManagerDlg() override;

    void FillLists();
    void TabControl1Change(TObject* sender);
    void TreeView1Change(TObject* sender, TTreeNode* node);
    void ListBox1Click(TObject* sender);
    void ListBox2Click(TObject* sender);
    void C1Click(TObject* sender);  // new group
    void D1Click(TObject* sender);  // delete group
    void I1Click(TObject* sender);  // import
    void O1Click(TObject* sender);  // export
    void Button3Click(TObject* sender);  // new indicator
    void Button4Click(TObject* sender);  // change indicator
    void Button5Click(TObject* sender);  // delete indicators
    void FormDestroy(TObject* sender);
    bool DeleteIndicator(CVmIndex* index);

    // The export is built in memory and written to the chosen file in one
    // step, enciphered: no plain copy reaches the disk.
    bool OpenExportFile();
    bool WriteExportGroup(const CVmIndexGroup* group);
    bool WriteExportEntry(const CVmIndex* index);
    bool FinishExportFile(const char* path);

    bool Changed() const { return changed; }
    // Starts the library's background save; replaceable by a test that
    // counts the saves.
    std::function<bool()> StartSave;

    TTabControl* TabControl1;
    TTreeView* TreeView1;
    TListBox* ListBox1;
    TListBox* ListBox2;
    TMemo* Memo1;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button8;
    TButton* Button9;
    TMainMenu* MainMenu1;
    TMenuItem* G1;
    TMenuItem* C1;
    TMenuItem* D1;
    TMenuItem* P1;
    TMenuItem* I1;
    TMenuItem* O1;

private:
    // The indicator a change or a page-0 delete works on, or null.
    CVmIndex* CurrentIndicator() const;
    TTreeNode* GroupNode(const CVmIndexGroup* group) const;
    TTreeNode* IndicatorNode(const CVmIndex* index) const;
    void ShowNotes(const CVmIndex* index);
    // "其它", other than `except`, made at the end (with its node) when
    // there is none.
    CVmIndexGroup* OtherGroup(const CVmIndexGroup* except);
    // The premium right and the password, asked before an indicator is
    // read or replaced; false when refused (the box has been shown).
    bool MayUsePremium(const CVmIndex* index);
    bool AskPassword(const CVmIndex* index);
    // The export's password check: true when the indicator may be written.
    bool ExportPasswordKnown(const CVmIndex* index);
    void Notify(const CVmIndex* index, bool send);
    int Box(const char* text, const char* caption, UINT flags);

    CVmIndexManager* library;
    HWND mainWindow;
    bool changed = false;
    std::string exportContent;
    bool exportOpen = false;
    TInputTextDlg* exportPassword = nullptr;
    char rememberedPassword[32] = {};
    bool passwordRemembered = false;
    bool premiumRefused = false;
};

// Opens the manager modally with the library's lock held for the whole run
// and ModalDialogShowing set, then frees it (which may start the save).
void RunIndexManager(TComponent* owner, HWND mainWindow);
// Whether the installation lets its user edit the system indicators
// (Setting.ini [Parameter] IndexAdmin = 1).
bool IndexAdminMode();
