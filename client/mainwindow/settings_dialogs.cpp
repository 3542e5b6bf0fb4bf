// The small settings windows the main window opens: the list of built-in
// keys, the hot-key editor, the period order of the period key and the
// option filter.
#include "mframe.h"

#include "alerts/cycle_order_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "foundation/modal_flags.h"
#include "options/option_filter_form.h"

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
