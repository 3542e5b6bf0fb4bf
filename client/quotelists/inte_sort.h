// The ranking view (kind 8192): nine panels in a 3 x 3 grid over one stock
// type block, each listing the leaders of one criterion (change today and
// over five minutes, order imbalance both ways, amplitude, volume ratio,
// amount) with name, last price and value. The rankings come from the
// information server's block rankings, asked one after another (sub-types
// 1, 6, 2, 3, 4, 5), each reply asking the next.
#pragma once
#include "foundation/earray.h"
#include "foundation/ewnd.h"
#include "views/multi_view_child.h"

#include <string>

constexpr int32_t INTE_SORT_PANELS = 9;
constexpr int32_t INTE_SORT_ROOM = 7168;
// A value without a reading: sorts last and shows as "---".
constexpr double INTE_SORT_NONE = 1e15;

struct ISCI {
    char name[21];
    double price;
    double value;
    uint32_t flags;  // 0x20 price up, 0x40 no price, 0x80 unchanged; 0x02 value up, 0x04 neutral, 0x08 unchanged
    STKPTR stock;
};
static_assert(sizeof(ISCI) == 48);

// Shared by the nine panels.
struct ISCLAYOUT {
    HFONT font = nullptr;
    int32_t rows = 0;  // rows per panel
    int32_t rowHeight = 0;
    int32_t nameWidth = 0;
    HBITMAP bitmap = nullptr;
    uint32_t bitmapSize = 0;  // width | height << 16
};

class TInteSort;

class InteSortChild : public EWnd {
public:
    InteSortChild(TInteSort* owner, ISCLAYOUT* layout, int32_t index, const char* title);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Draws the panel onto dc (the panel's size).
    void Paint(HDC dc);
    // The row under client y (rows counted from 0 below the title).
    int32_t RowAtY(int32_t y) const;

    ISCLAYOUT* layout;
    EArray<ISCI> items;
    std::string title;
    TInteSort* owner;
    int32_t index;
    int32_t selected = -1;
};

class TInteSort : public TChildView {
public:
    TInteSort(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TInteSort() override;

    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;

    // Starts a cycle of requests (sub-type 1 first) for the view's block.
    void Refresh();
    // Ranks another type block.
    void SwitchBlock(uint16_t blockId);
    // Applies a reply file of the sub-type to the panels and asks for the
    // next sub-type.
    void LoadRankingReply(const char* path, int32_t subType);
    // The ranked type block: the view's first block id.
    uint16_t RankedBlock() const { return attr.blocks[0]; }
    // The instrument of the current panel's selected item (none without).
    STKPTR SelectedStock() const;
    // Whether a reply's hand-back value belongs to the view's current cycle.
    bool IsCurrentReply(uint32_t handBack) const;
    // The hand-back value the view's requests carry for the sub-type.
    uint16_t HandBack(int32_t subType) const;

    void FormResize(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& key, TShiftState shift) override;
    void FormPaint(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void PopupMenu1Popup();
    void NISS1Click();
    // A key of the panels' navigation (Enter, arrows); true when taken.
    bool PanelKey(WPARAM key);
    // A press in panel p at client y.
    void PanelPressed(int32_t p, int32_t y);
    void PanelRepaint(int32_t p);

    // The six type blocks, looked up afresh (-1 for a missing one).
    static void TypeBlockIds(int32_t ids[6]);

    ViewMenuItem PopupMenu1;
    InteSortChild* panels[INTE_SORT_PANELS] = {};
    STKPTR* stocks = nullptr;
    double* values = nullptr;
    int32_t count = 0;
    int32_t currentPanel = 0;
    VIEW_ATTR_15 chartAttr;
    ISCLAYOUT layout;
    bool firstLayoutDone = false;
    int32_t fontHeight = 0;
    // Counts the cycles of requests; replies of an older one are dropped.
    uint16_t cycle = 0;

protected:
    void WndProc(TMessage& message) override;

private:
    void FillFromBlock(uint16_t blockId);
    void SendRequest(int32_t subType);
    // The first n entries into panel p as items; flags by sub-type.
    void FillPanel(int32_t p, int32_t n, int32_t subType);
    void FreeAll();
};
