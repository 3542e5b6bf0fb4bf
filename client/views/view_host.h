// What the sub-windows and views need of the main window: its handle (to
// post the requests the main window dispatches), the trading panel's
// contract, the view-dependent tool-bar and menu groups, the period buttons,
// the dialog-open flag and the pop-up menus. The main window installs itself
// at creation; while none is installed, these calls do nothing.
#pragma once
#include "foundation/trade_marks.h"
#include "marketdata/stkptr.h"
#include "platform/base/winhandles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A pop-up menu as views describe it; the main window shows it.
struct ViewMenuItem {
    std::string name;
    std::string caption;  // GBK; "-" is a separator
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    std::function<void()> onClick;
    std::vector<ViewMenuItem> items;

    ViewMenuItem* Find(const std::string& wanted);
    // Runs the item's click handler when it is visible and enabled.
    bool Click();
};

class TMultiViewMain;

class ViewHost {
public:
    virtual ~ViewHost() = default;
    // The main window, to which views post their requests (null: none).
    virtual HWND MainWindowHandle() = 0;
    // The trading panel takes the instrument as its contract.
    virtual bool SetOrderContract(const STKPTR& stock, int flag) = 0;
    // Group 0 drawing tools and analysis menu, 2 period buttons, 3 block menu.
    virtual void ShowViewControls(int group, bool show) = 0;
    // The drawing-tool menu item, and the drawing-tool box: shown again for a
    // K-line chart when the main window's drawing-tool button is down.
    virtual void ShowDrawingTools(bool klineView) = 0;
    // Releases every period button and unchecks every period menu item.
    virtual void ReleasePeriodButtons() = 0;
    // Presses the tool button "CycleReport" ("报价"), releasing the trend
    // and tick buttons: the current view is a quote list.
    virtual void PressQuoteListButton() {}
    // The first of the modal-dialog flags: keys are left alone while set.
    virtual void ClearDialogOpenFlag() = 0;
    // Shows the menu at a screen point and runs the chosen item.
    virtual void PopupMenu(ViewMenuItem& menu, int x, int y) = 0;
    // The current skin's folder (".\\skin\\<layout>\\<skin>\\"); empty: none.
    virtual std::string SkinFolder() { return std::string(); }
    // The web-address dialog, modal, with the second modal-dialog flag set
    // while it shows: true and the address (at most 127 bytes) on OK; false
    // when cancelled or when the dialog is open already. By default the
    // installed WebAddressDialog.
    virtual bool AskWebAddress(HWND owner, char (&address)[128])
    {
        return WebAddressDialog ? WebAddressDialog(owner, address) : false;
    }
    // The dialog the news views bring (installed by the main window).
    static inline bool (*WebAddressDialog)(HWND owner, char (&address)[128]) = nullptr;
    // Whether the menu item "自动保存页面(&A)" is checked: the page is saved in
    // place when it is closed or switched.
    virtual bool AutoSavePage() { return false; }
    // Sets or clears both modal-dialog flags around a dialog a view shows.
    virtual void SetModalDialogFlags(bool on) {}
    // The page list changed: the page menus are built again with the page
    // numbered current (1-based) as the current one.
    virtual void BuildPageMenu(int32_t current) {}
    // The user blocks changed: the "自选板块" menu is built again.
    virtual void BuildUserBlockMenu() {}
    // Sends a notification to every live view.
    virtual void BroadcastToViews(int code, const STKPTR& stock, int32_t value1, int32_t value2) {}
    // Puts the instrument and a price a chart took from its side panel into
    // the order panel (flag 0 from the charts).
    virtual void SetOrderFromChart(const STKPTR& stock, double price, int flag) {}
    // Presses buy or sell of the simple order panel as its offset item says.
    virtual void PlaceOrderFromChart() {}
    // Fills at most the given numbers of records with the open positions and
    // working orders of the contract (trading code, converted code: may be
    // empty) of the instrument; records not filled are left as they were.
    virtual void GetChartTradeMarks(const char* account, const char* code, const char* convertedCode,
                                    POSITIONMARK* positions, int positionRoom, ORDERMARK* orders,
                                    int orderRoom, const STKPTR& stock)
    {
    }
    // What the charts' commands need of the rooms above the views.
    // Whether the menu item "走势图优先(&M)" carries its check mark.
    virtual bool TrendChartFirst() { return false; }
    // Unchecks the main window's linkage item "联动(&S)".
    virtual void UncheckLinkage() {}
    // The text of a command's hot key (empty when it has none), at most
    // size - 1 bytes.
    virtual void CommandHotKeyText(int command, char* out, size_t size)
    {
        if (size) out[0] = 0;
    }
    // The commodity picker, modal, owned by the view, starting at the block
    // and the instrument: 1 and the instrument on OK, 0 when cancelled, -1
    // when a picker is open already or none can be made.
    virtual int PickInstrument(HWND owner, uint16_t blockId, const STKPTR& current, STKPTR& chosen) { return -1; }
    // The K-line chart's commands: the period's menu item ticked and its
    // tool button down (code 1-14; any other code leaves all up, after
    // ReleasePeriodButtons); the price-scale item of the main window ticked
    // (0 "数值坐标", 1 "百分比坐标", 2 "对数坐标"); whether the drawing-tool
    // palette shows.
    virtual void PressPeriodButton(int32_t code) {}
    virtual void CheckPriceScaleItem(int32_t tag) {}
    // The trend chart's period buttons: "报价" up, "走势图" down unless the
    // tick chart shows, "闪电图" down when it does (after
    // ReleasePeriodButtons).
    virtual void PressTrendButtons(bool tick) {}
    virtual bool DrawingToolsShown() { return false; }
    // The instrument picker of the overlay (mode 1) and spread (mode 2)
    // commands, modal, starting at the block and the instrument: 1 on OK
    // with the instrument and the choices (overlay: relative 1 "相对坐标",
    // 0 "绝对坐标"; spread: price field 0 open, 1 high, 2 low, 3 close and
    // spread mode 0 ratio, 1 difference, 2 both), 0 when cancelled, -1 when
    // one is open already or none can be made.
    struct ChartPick {
        STKPTR stock;
        int32_t relative = 1;
        int32_t priceField = 3;
        int32_t spreadMode = 1;
    };
    virtual int PickChartInstrument(HWND owner, int mode, uint16_t blockId, const STKPTR& current, ChartPick& pick)
    {
        return -1;
    }
    // The main menu's average-price mode for the minute chart: 0x100 while
    // "服务端优先(&S)" is checked, plus the checked radio item, 0 "采用金额(&O)",
    // 1 "累计金额(&A)", 2 "累计笔数(&T)". The start state without a main window.
    virtual int32_t AveragePriceMenu() { return 0x100; }
    // Whether the alert engine exists.
    virtual bool AlertEngineExists() { return false; }
    // The alert editor on the record (the alert file's 304 bytes) with the
    // instrument's text as its label: 1 on OK with the record as edited, 0
    // when cancelled, -1 when it could not be made.
    virtual int EditAlert(HWND owner, uint8_t* record, const char* label) { return -1; }
    // Adds the record to the alert engine: its index, or -1.
    virtual int32_t AddAlert(const uint8_t* record) { return -1; }
    // What the alert pop-up needs: the page window (null without one),
    // whether "闪电图优先(&T)" carries its check mark, and the menu command
    // "预警设置(&S)".
    virtual TMultiViewMain* ViewArea() { return nullptr; }
    virtual bool TickChartFirst() { return false; }
    virtual void OpenAlertSettings() {}
    // The column editor on the option board's column table, modal, with the
    // second modal-dialog flag set while it shows: true on OK.
    virtual bool EditOptionColumns(HWND owner) { return false; }
    // Whether the menu item "报价网格(&G)" carries its check mark.
    virtual bool QuoteGridLines() { return false; }
    // The display options on the page (0..3), reduced to that page for a
    // view of the kind (0: none) and instrument; on OK the views are told
    // that their options changed. True on OK.
    virtual bool OpenDisplayOptions(HWND owner, int page, int viewKind, const STKPTR& stock) { return false; }
    // After a display option changed while its dialog is open: the quote
    // lists take the selected-row settings again and restyle; the charts'
    // side panels repaint with the rebuilt fonts.
    virtual void RestyleQuoteViews() {}
    virtual void RepaintChartPanels() {}
};

void SetViewHost(ViewHost* host);
// The installed host, or null.
ViewHost* GetViewHost();
