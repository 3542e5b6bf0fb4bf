// "参数设置": how quotes, charts, the status bar and the frame look. Full
// (from the main menu, with its page list) or reduced to one page for the
// view that opened it. Three settings are stored and applied as they change
// (the two enlargements and the selected-row style); the rest at "确定".
// The chart page carries the detail-item editor: per instrument class the
// items of the charts' quote panel and their order.
#pragma once
#include "foundation/display_settings.h"
#include "foundation/stkinfo.h"
#include "marketdata/stkptr.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/forms.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"

#include <string>
#include <vector>

// The view kinds the dialog tells apart (0: no view).
constexpr int OPTION_VIEW_TREND = 4097;
constexpr int OPTION_VIEW_KLINE = 4098;
constexpr int OPTION_PAGE_COUNT = 4;
constexpr int STATUS_BAR_ROW_COUNT = 3;
// The longest status-bar row name, in bytes.
constexpr int STATUS_ROW_NAME_BYTES = 4;

// The caption of a detail item for an instrument class; null for an id that
// does not exist.
const char* DetailItemCaption(int id, int kind);
// The existing item ids in their master order.
const std::vector<int>& DetailItemMasterOrder();
// The tab caption of a detail kind 0..8.
const char* DetailKindCaption(int kind);

// Starts the colour and font tool of the program folder for the main window,
// which the tool tells of its changes; an error box over owner when it does
// not start.
bool StartColourTool(HWND owner, HWND mainWindow);

// One status-bar row: its controls and the instrument chosen for it.
struct StatusBarRow {
    TEdit* nameEdit = nullptr;
    TEdit* stockEdit = nullptr;  // read-only "market/name"
    TComboBox* kindBox = nullptr;
    TXPButton* selectButton = nullptr;
    bool hasStock = false;
    STKINFO stock{};
};
// The rows of the dialog being shown (one at a time), gathered by its
// constructor.
extern StatusBarRow StatusBarRows[STATUS_BAR_ROW_COUNT];

class TQuoteOptionDlg : public TForm {
public:
    explicit TQuoteOptionDlg(TComponent* owner);

    // The instrument of the opening view (none from the main menu).
    STKPTR stock;

    void SelectPage(int page);
    void ArrangeForView(bool showList, int viewKind);
    void LoadPages(bool defaultsOnly);

    // The detail-item editor.
    void RebuildDetailTabs(bool defaultsOnly);
    void XPTabControl1Changing(TObject* Sender, bool& AllowChange);
    void XPTabControl1Change(TObject* Sender);
    void MoveUpClick(TObject* Sender);
    void MoveDownClick(TObject* Sender);
    void SaveDetailLists();
    // The kind of each remaining tab, in tab order.
    const std::vector<int>& TabKinds() const { return tabKinds_; }
    uint8_t DetailItemLists[DETAIL_KIND_COUNT][DETAIL_ITEM_ROOM] = {};

    void OkClick(TObject* Sender);
    void RestoreClick(TObject* Sender);
    void ColourClick(TObject* Sender);
    void SelectStockClick(int row);
    // Fills the skin list for the chosen layout, keeping the selection.
    void RefillSkins();
    // Puts an instrument into a status-bar row.
    void PutRowStock(int row, const STKINFO& info);

    TListBox* PageList;
    TPanel* Pages[OPTION_PAGE_COUNT];

    // "界面"
    TGroupBox* LayoutGroup;
    TRadioButton* LayoutLeft;  // "工具栏靠左"
    TRadioButton* LayoutTop;   // "工具栏靠上"
    TGroupBox* SkinGroup;
    TListBox* SkinList;

    // "报价窗口"
    TGroupBox* WheelGroup;
    TRadioButton* WheelButtons[3];  // a line, a page, the next instrument
    TEdit* RowZoomEdit;             // BSZoom2
    TCheckBox* RowBackBox;
    TCheckBox* RowFrameBox;
    TCheckBox* LimitHighlightBox;

    // "走势图和K线图"
    TCheckBox* InfoLeftBox;
    TCheckBox* TicksUpBox;
    TCheckBox* EnterCycleBox;
    TLabel* EnterCycleLabel;
    TCheckBox* TradeLinesBox;
    TEdit* PanelZoomEdit;  // BSZoom1
    TXPTabControl* XPTabControl1;
    TXPCheckListBox* DetailList;
    TXPButton* MoveUpButton;    // "上移"
    TXPButton* MoveDownButton;  // "下移"
    TGroupBox* TrendGroup;
    TCheckBox* CloseCentreBox;
    TCheckBox* TickAverageBox;
    TCheckBox* VolumeColourBox;
    TCheckBox* InterestRaisedBox;
    TComboBox* TickZoomBox;
    TGroupBox* KLineGroup;
    TCheckBox* TodayOnlyBox;
    TCheckBox* NoAxisBox;
    TCheckBox* AxisRightBox;
    TCheckBox* HollowBox;
    TCheckBox* SmoothBox;
    TLabel* MainGraphLabel;
    TEdit* MainGraphEdit;
    TLabel* SubGraphLabel;
    TEdit* SubGraphEdit;
    TLabel* CycleLabel;
    TComboBox* CycleBox;
    TComboBox* ZoomBox;

    // "状态栏和工具栏"
    TGroupBox* StatusGroup;

    TXPButton* RestoreButton;  // "恢复为初始值"
    TXPButton* ColourButton;   // "颜色和字体"
    TXPButton* OkButton;       // "确定"
    TXPButton* CancelButton;   // "取消"

private:
    void BuildInterfacePage();
    void BuildQuotePage();
    void BuildChartPage();
    void BuildStatusPage();
    void LoadChartPage(bool defaultsOnly);
    void LoadStatusRow(int row, bool defaultsOnly);
    void SaveStatusRow(int row);
    bool CheckIndicators();
    void ShowDetailKind(int kind);
    void StoreShownDetailList();
    void SwapDetailLines(int a, int b);
    void PanelZoomChanged();
    void RowZoomChanged();
    void RowStyleChanged();
    void NameEditChanged(TEdit* edit);

    int viewKind_ = 0;
    bool listShown_ = true;
    bool loading_ = false;
    std::vector<int> tabKinds_;
};
