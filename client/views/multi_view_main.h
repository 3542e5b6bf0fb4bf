// The page window: the form that fills the main window's work area and holds
// the sub-windows of one page, keeps track of the current one, and owns the
// history lists and data records of its panes.
#pragma once
#include "foundation/earray.h"
#include "view_records.h"
#include "vcl/forms.h"

#include <vector>

class TMultiViewChild;

// A node of the page's split tree; a leaf holds one sub-window.
struct PageNode {
    PageNode* parent = nullptr;
    PageNode* first = nullptr;
    PageNode* second = nullptr;
    TMultiViewChild* window = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t splitKind = 1;  // 1 left, 2 right, 3 top, 4 bottom part of the parent
    float share = 1.0f;
};

class TMultiViewMain : public TForm {
public:
    explicit TMultiViewMain(TComponent* owner);
    ~TMultiViewMain() override;

    // Makes the sub-window current: the old one is told DoDeactivate and the
    // new one DoActivate, the frames are repainted and the focus moves.
    void SetCurrentChild(TMultiViewChild* child);
    // Takes ownership of a history list and data record a sub-window made
    // for itself (either may be null).
    void AdoptRecords(ViewHistory* history, MVCDATA_16* record);

    EArray<TMultiViewChild*> subWindows{20};
    TMultiViewChild* current = nullptr;
    TMultiViewChild* maximised = nullptr;

private:
    std::vector<ViewHistory*> ownedHistories;
    std::vector<MVCDATA_16*> ownedRecords;
};
