// The small settings windows the main window opens: the list of built-in
// keys, the hot-key editor, the period order of the period key, the option
// filter and the display options.
#include "mframe.h"

#include "alerts/cycle_order_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "alerts/quote_option_dialog.h"
#include "foundation/configure_mgr.h"
#include "foundation/modal_flags.h"
#include "options/option_filter_form.h"
#include "options/sb_stock_data_center.h"
#include "quotelists/quotelist_services.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_records.h"

void TMFrame::N47Click(TObject*)
{
    if (HotKeyListDlg && HotKeyListDlg->Visible) {
        Thotkeydlg* list = HotKeyListDlg;
        HotKeyListDlg = nullptr;
        list->Hide();
        delete list;
        return;
    }
    if (!HotKeyListDlg) {
        HotKeyListDlg = NewForm<Thotkeydlg>(this);
        HotKeyListDlg->OnCustomize = [this](TObject* s) { N35Click(s); };
    }
    HotKeyListDlg->Show();
}

namespace {
// Both modal flags for the time of a dialog: keys reach the dialog rather
// than the main window's hot keys, and no view is opened from outside.
class ModalShowing {
public:
    ModalShowing() : was_(ModalDialogShowing) { ModalDialogShowing = true; }
    ~ModalShowing() { ModalDialogShowing = was_; }
    ModalShowing(const ModalShowing&) = delete;
    ModalShowing& operator=(const ModalShowing&) = delete;

private:
    ModalDialogScope open_;
    bool was_;
};
}  // namespace

void TMFrame::N35Click(TObject*)
{
    ModalShowing modal;
    TSetHotkeyDlg dialog(this);
    if (dialog.ShowModal() == mrOk) UpdateHotKeyCaptions();
}

void TMFrame::Y1Click(TObject*)
{
    ModalShowing modal;
    TCycleOrder dialog(this);
    dialog.ShowModal();
}

void TMFrame::OptionFiltClick(TObject*)
{
    if (!OptionFilterForm) OptionFilterForm = NewForm<TOptionFilterForm>(this);
    OptionFilterForm->Show();
    OptionFilterForm->BringToFront();
}

namespace {
// Shows the display options on the page, full (with the page list) or
// reduced for a view of the kind; true on OK.
bool ShowDisplayOptions(TMFrame* frame, int page, bool showList, int viewKind, const STKPTR& stock)
{
    TQuoteOptionDlg dialog(frame);
    dialog.stock = stock;
    dialog.SelectPage(page);
    dialog.ArrangeForView(showList, viewKind);
    dialog.LoadPages(false);
    return dialog.ShowModal() == mrOk;
}
}  // namespace

void TMFrame::ReloadStatusBarStocks()
{
    SBStockDataCenter::Instance().Load(nullptr);
    RebuildSubscription(true);
    InvalidateIndexPanel();
}

void TMFrame::O2Click(TObject*)
{
    {
        ModalShowing modal;
        if (!ShowDisplayOptions(this, 0, true, 0, STKPTR::None())) return;
    }
    SendMessageA(GetHandle(), UM_VIEW_OPTIONS_CHANGED, 0, 0);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    const int layout = settings->GetInt(6, "UI", "Layout", 1);
    const int skin = settings->GetInt(6, "UI", "Skin", 1);
    if (layout != SkinLayout || skin != SkinIndex) {
        SkinLayout = layout;
        SkinIndex = skin;
        ApplyToolBarLayout();
        LoadSkin();
    }
    ReloadStatusBarStocks();
}

void TMFrame::C3Click(TObject*)
{
    bool ok;
    {
        // Only the second flag: the bars' menu is no view's dialog.
        const bool was = ModalDialogShowing;
        ModalDialogShowing = true;
        ok = ShowDisplayOptions(this, 3, false, 0, STKPTR(0, 0, 0));
        ModalDialogShowing = was;
    }
    if (ok) ReloadStatusBarStocks();
}

bool TMFrame::OpenDisplayOptions(HWND, int page, int viewKind, const STKPTR& stock)
{
    bool ok;
    {
        ModalShowing modal;
        ok = ShowDisplayOptions(this, page, false, viewKind, stock);
    }
    if (ok) SendMessageA(GetHandle(), UM_VIEW_OPTIONS_CHANGED, 0, 0);
    return ok;
}

void TMFrame::RestyleQuoteViews()
{
    LoadSelectedRowSettings();
    SelectedRowParam = SelectedRowFlags;
    BSZoom2 = SelectedRowZoom;
    if (!PageWindow) return;
    for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i) {
        TMultiViewChild* view = PageWindow->subWindows.GetItems()[i];
        const int16_t kind = view ? view->attr.viewKind : 0;
        if (kind == VIEW_KIND_QUOTELIST || kind == VIEW_KIND_OPTIONBOARD) view->ApplyStyle();
    }
}

void TMFrame::RepaintChartPanels()
{
    if (!PageWindow) return;
    for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i) {
        TMultiViewChild* view = PageWindow->subWindows.GetItems()[i];
        const int16_t kind = view ? view->attr.viewKind : 0;
        if (kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE) view->Invalidate();
    }
}
