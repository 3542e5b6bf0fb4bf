// The main window's items that open the small settings windows: the list of
// built-in keys (modeless, toggled), the hot-key editor (modal; its OK
// rewrites the menu captions) and the period order (modal).
#include "command_fixture.h"

#include "alerts/cycle_order_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "foundation/hotkey_text.h"
#include "foundation/modal_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace command_fixture;
using testing_support::Readable;

namespace {

TMFrame* PlainFrame() { return NewForm<TMFrame>(nullptr); }

template <class T>
std::vector<T*> FormsOf()
{
    std::vector<T*> out;
    for (TCustomForm* form : Application->Forms())
        if (auto* f = dynamic_cast<T*>(form)) out.push_back(f);
    return out;
}

// A frame whose editor opener is noted (the list's button runs it).
class EditorSpyFrame : public TMFrame {
public:
    using TMFrame::TMFrame;
    void N35Click(TObject*) override { ++editorOpened; }
    int editorOpened = 0;
};
TMFrame* MakeEditorSpy() { return NewForm<EditorSpyFrame>(nullptr); }

class SettingsDialogs : public Commands {};

TEST_F(SettingsDialogs, HotKeyListItemShowsTheListThenClosesAndFreesIt)
{
    StartPage({VIEW_KIND_QUOTELIST}, MakeEditorSpy);
    ASSERT_TRUE(frame->N47->Enabled);
    EXPECT_EQ(frame->HotKeyListDlg, nullptr);
    frame->N47->Click();
    Thotkeydlg* list = frame->HotKeyListDlg;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Visible);
    EXPECT_FALSE(list->Modal());
    EXPECT_EQ(FormsOf<Thotkeydlg>().size(), 1u);
    EXPECT_EQ(Readable(list->Memo1->Lines->Strings(0).c_str()), Readable("系统默认快捷键"));

    // "自定义快捷键" runs the editor's command of the main window.
    wintest::Click(list->Button1->GetHandle(), 5, 5);
    EXPECT_EQ(static_cast<EditorSpyFrame*>(frame)->editorOpened, 1);

    frame->N47->Click();  // shown: closed and freed
    EXPECT_EQ(frame->HotKeyListDlg, nullptr);
    EXPECT_TRUE(FormsOf<Thotkeydlg>().empty());

    frame->N47->Click();  // made anew
    ASSERT_NE(frame->HotKeyListDlg, nullptr);
    // "确定" only hides it; the item shows the same window again.
    list = frame->HotKeyListDlg;
    wintest::Click(list->Button2->GetHandle(), 5, 5);
    EXPECT_FALSE(list->Visible);
    frame->N47->Click();
    EXPECT_EQ(frame->HotKeyListDlg, list);
    EXPECT_TRUE(list->Visible);
}

TEST_F(SettingsDialogs, HotKeyEditorOkRewritesTheMenuCaptions)
{
    LoadHotKeys();
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    frame->UpdateHotKeyCaptions();
    EXPECT_EQ(Readable(frame->MenuItem95->Caption.c_str()), Readable("全屏显示      CTRL+P"));
    ASSERT_TRUE(frame->N35->Enabled);
    bool modalFlag = false;
    int editors = 0;
    Later later([&] {
        for (TSetHotkeyDlg* dlg : FormsOf<TSetHotkeyDlg>()) {
            if (!dlg->Visible || !dlg->Modal()) continue;
            ++editors;
            modalFlag = ModalDialogOpen && ModalDialogShowing;
            dlg->StringGrid1->Cells[1][61] = "alt+k";  // 全屏
            wintest::Click(dlg->Button1->GetHandle(), 5, 5);
        }
    });
    frame->N35->Click();
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(modalFlag);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    EXPECT_TRUE(FormsOf<TSetHotkeyDlg>().empty());  // freed after its run
    EXPECT_EQ(Readable(frame->MenuItem95->Caption.c_str()), Readable("全屏显示      ALT+K"));

    // A cancelled editor changes no caption.
    Later cancel([&] {
        for (TSetHotkeyDlg* dlg : FormsOf<TSetHotkeyDlg>()) {
            dlg->StringGrid1->Cells[1][61] = "ctrl+j";
            wintest::Click(dlg->Button2->GetHandle(), 5, 5);
        }
    });
    frame->N35->Click();
    EXPECT_EQ(Readable(frame->MenuItem95->Caption.c_str()), Readable("全屏显示      ALT+K"));
}

TEST_F(SettingsDialogs, PeriodOrderItemShowsTheDialogModally)
{
    StartPage({VIEW_KIND_QUOTELIST}, PlainFrame);
    ASSERT_TRUE(frame->Y1->Enabled);
    bool modalFlag = false;
    int shown = 0;
    Later later([&] {
        for (TCycleOrder* dlg : FormsOf<TCycleOrder>()) {
            if (!dlg->Visible || !dlg->Modal()) continue;
            ++shown;
            modalFlag = ModalDialogOpen && ModalDialogShowing;
            wintest::Click(dlg->XPButton4->GetHandle(), 5, 5);
        }
    });
    frame->Y1->Click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(modalFlag);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    EXPECT_TRUE(FormsOf<TCycleOrder>().empty());
}

}  // namespace
