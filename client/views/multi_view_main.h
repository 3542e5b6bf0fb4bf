// The page window: the form that fills the main window's work area with the
// split tree of one page. It lays the panes out, draws their frames, lets
// the user drag the split lines and open panes from the page's edges,
// splits, closes, maximises and restores sub-windows, keeps track of the
// current one, and switches the view of a pane by view kind with its
// history.
#pragma once
#include "foundation/earray.h"
#include "page_files.h"
#include "page_tree.h"
#include "view_records.h"
#include "vcl/forms.h"

#include <string>
#include <vector>

class TMultiViewChild;
class TMultiViewMain;

// Messages of the page window beyond the sub-window's.
constexpr UINT WM_VIEW_BACK = WM_USER + 1522;
constexpr UINT WM_VIEW_PREVIOUS = WM_USER + 1525;
constexpr UINT WM_VIEW_NEXT = WM_USER + 1526;

// Kinds of factory: which record and history a new view gets and what an
// unknown view kind makes.
enum class ViewFactory { NewPane, PageReader, ChangeView };
// Makes the view of one kind. The rooms of the views register their makers
// when the program starts (the page window itself knows no view class).
using ViewMaker = TMultiViewChild* (*)(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                       ViewHistory* history, PageNode* node, uint8_t newsSource);
void RegisterViewMaker(int16_t kind, ViewMaker maker);

// The view of the kind in attr (copied by the view). An unknown kind makes
// an empty sub-window, or for ChangeView a quote list with its defaults.
TMultiViewChild* MakeView(ViewFactory factory, TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                          ViewHistory* history, PageNode* node, uint8_t newsSource);

class TMultiViewMain : public TForm, public PageTreeHost {
public:
    // Mode 0 opens a page by path (or the last page), 1 a new empty page, 2
    // the default page.
    TMultiViewMain(TComponent* owner, int32_t mode = 1, const char* path = nullptr);
    ~TMultiViewMain() override;

    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormResize(TObject* sender);
    void FormPaint(TObject* sender);

    TMultiViewChild* NewSubWindow(PageNode* node, VIEW_ATTR_15* attr, float share, int split);
    TMultiViewChild* ChangeView(PageNode* node, VIEW_ATTR_15* attr, bool activate, uint8_t newsSource, bool save);
    TMultiViewChild* GoBack(TMultiViewChild* view);
    TMultiViewChild* FindView(int16_t kind, bool any);
    bool ShowStockInLinkedViews(VIEW_ATTR_15* attr, bool maximise);
    void SaveViewState(TMultiViewChild* view);
    // Makes the sub-window current (called by its Activate).
    void SetCurrentChild(TMultiViewChild* child);
    void CloseSubWindow(TMultiViewChild* child);
    void Zoom(TMultiViewChild* child, bool maximise);
    void Split(TMultiViewChild* child, int split);
    void LayoutAll();
    void PaintFrames(PageNode* node, HDC dc);
    void ShowOtherSubWindows(TMultiViewChild* except, bool show);
    void DestroyTree(PageNode* node);
    // Makes the page a borderless child of the main window's client area
    // (before its window is made), as the work area of a main window holds
    // its page.
    void EmbedIn(HWND parent) { hostWindow = parent; }

    // Page files: reads the page at path into the empty root (the built-in
    // default page when it cannot be read); saves in place (mode 0), under a
    // new name (1) or in place only for an unprotected page file (2);
    // switches to another page (type 1: without auto-save, 2: the default).
    void ReadPage(const char* path);
    void SavePage(int32_t mode);
    void OpenPage(const char* path, int32_t type);
    // The page-name dialog: true and the name in entry on OK.
    virtual bool AskPageName(CPageData& entry);
    // Takes ownership of a history list and data record a sub-window made
    // for itself (either may be null); they are freed with its pane.
    void AdoptRecords(ViewHistory* history, MVCDATA_16* record);

    // PageTreeHost
    bool HasMaximised() override { return maximised != nullptr; }
    void PlaceWindow(TMultiViewChild* window, int x, int y, int width, int height) override;
    TMultiViewChild* NewEmptyWindow(PageNode* node) override;
    void SetWindowNode(TMultiViewChild* window, PageNode* node) override;
    void DrawDragLine(PageNode* node, int side, int position) override;

    PageNode* root;
    int32_t creationMode;
    bool dragging = false;
    SplitterDrag drag;
    EArray<TMultiViewChild*> subWindows{20};
    TMultiViewChild* current = nullptr;
    TMultiViewChild* maximised = nullptr;
    std::string pagePath;
    COLORREF borderColour = 0;
    COLORREF innerColour = 0;
    COLORREF activeColour = 0;

protected:
    void WndProc(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;

private:
    void ContentCommand(UINT msg, WPARAM wParam, TMultiViewChild* view);
    void StepInstrument(UINT msg, TMultiViewChild* view);
    void FreeRecords(TMultiViewChild* child);
    void FrameRings(HDC dc, const RECT& r, int rings, COLORREF colour, int firstRing = 0);
    void MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool IsSubWindow(TMultiViewChild* child) const;
    void PostInit(TMultiViewChild* child);
    // One stored node and its subtree; the views of its leaves are made.
    PageNode* ReadNode(PageNode* parent, PageFileNode& stored);
    void ShowBuiltInDefault();
    std::unique_ptr<PageFileNode> Snapshot(PageNode* node);
    bool WritePageFile(const char* path, const char (&name)[PAGE_NAME_SIZE]);
    void StartNewPage();

    HWND hostWindow = nullptr;
    std::vector<ViewHistory*> ownedHistories;
    std::vector<MVCDATA_16*> ownedRecords;
};
