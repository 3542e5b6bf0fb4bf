// The main window's items that open the small settings windows: the list of
// built-in keys (modeless, toggled), the hot-key editor (modal; its OK
// rewrites the menu captions) and the period order (modal).
#include "command_fixture.h"

#include "alerts/cycle_order_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "alerts/quote_option_dialog.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/hotkey_text.h"
#include "foundation/modal_flags.h"
#include "marketdata/market_info.h"
#include "options/sb_stock_data_center.h"
#include "uitoolkit/menubar.h"
#include "views/indicator_lookup.h"
#include "views/multi_view_child.h"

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

// A frame that notes the display messages it gets (sent or posted).
class DisplayFrame : public TMFrame {
public:
    using TMFrame::TMFrame;
    // The chart settings posted, in order, and the notices sent.
    std::vector<LPARAM> charts;
    int notices = 0;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == UM_VIEW_OPTIONS_CHANGED) ++notices;
        if (m.Msg == UM_DISPLAY_SETTINGS) charts.push_back(m.LParam);
        TMFrame::WndProc(m);
    }
};
TMFrame* MakeDisplayFrame() { return NewForm<DisplayFrame>(nullptr); }

// The indicator lookup the login installs, over the library the frame
// loaded, for the time of a test.
class LibraryLookup {
public:
    LibraryLookup()
    {
        SetIndicatorLookup([](const char* name) {
            const CVmIndex* index = CVmIndexManager::GetInstance()->FindIndex(name);
            return index ? int(index->flags & 3) : -1;
        });
    }
    ~LibraryLookup() { SetIndicatorLookup(nullptr); }
};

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

// The display options from the main menu (full) and from the bars' menu
// (the status-bar page alone), answered through their buttons.
TEST_F(SettingsDialogs, DisplayOptionsItemsShowTheDialogAndActAfterOk)
{
    StartPage({VIEW_KIND_QUOTELIST}, MakeDisplayFrame);
    LibraryLookup lookup;
    auto& f = static_cast<DisplayFrame&>(*frame);
    ASSERT_TRUE(f.O2->Enabled);
    ASSERT_EQ(SkinLayout, 1);
    const std::string key = std::to_string(MarketInfoTable[0].key);
    ConfigureMgr::Instance()->SetString(4, "StatusBar", "Stock1", ("甲," + key + ",C005,1").c_str());
    const SBStockDataCenter& store = SBStockDataCenter::Instance();
    ASSERT_NE(Readable(store.GetName(0)), Readable("甲"));

    struct Seen {
        int dialogs = 0;
        bool listShown = false, bothFlags = false, onlySecondFlag = false;
        int page = -1;
    } seen;
    auto answer = [&](bool ok, bool layoutLeft) {
        return [&seen, ok, layoutLeft] {
            for (TQuoteOptionDlg* dlg : FormsOf<TQuoteOptionDlg>()) {
                if (!dlg->Visible || !dlg->Modal()) continue;
                ++seen.dialogs;
                seen.listShown = dlg->PageList->Visible;
                seen.page = dlg->PageList->ItemIndex;
                seen.bothFlags = ModalDialogOpen && ModalDialogShowing;
                seen.onlySecondFlag = !ModalDialogOpen && ModalDialogShowing;
                if (layoutLeft) dlg->LayoutLeft->Checked = true;
                TControl* button = ok ? static_cast<TControl*>(dlg->OkButton) : dlg->CancelButton;
                wintest::Click(button->GetHandle(), 5, 5);
            }
        };
    };

    // "选项(&O)": full, on the first page; after OK the views hear of it,
    // the layout is taken up and the status bar reloaded.
    const int rebuilds = f.SubscriptionRebuilds;
    {
        Later later(answer(true, true));
        f.O2->Click();
    }
    wintest::RunFor(0);
    EXPECT_EQ(seen.dialogs, 1);
    EXPECT_TRUE(seen.listShown);
    EXPECT_EQ(seen.page, 0);
    EXPECT_TRUE(seen.bothFlags);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    EXPECT_TRUE(FormsOf<TQuoteOptionDlg>().empty());
    EXPECT_EQ(f.charts, (std::vector<LPARAM>{3, 5, 2, 4}));
    EXPECT_EQ(f.notices, 1);
    EXPECT_EQ(SkinLayout, 0);
    EXPECT_EQ(Readable(store.GetName(0)), Readable("甲"));
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds + 1);

    // "自定义(&C)": the status-bar page alone, only the second flag set; no
    // notice to the views, the status bar reloaded after OK only.
    f.charts.clear();
    ConfigureMgr::Instance()->SetString(4, "StatusBar", "Stock1", ("乙," + key + ",C006,1").c_str());
    {
        Later later(answer(false, false));
        f.C3->Click();
    }
    EXPECT_EQ(seen.dialogs, 2);
    EXPECT_FALSE(seen.listShown);
    EXPECT_EQ(seen.page, 3);
    EXPECT_TRUE(seen.onlySecondFlag);
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds + 1);
    EXPECT_EQ(Readable(store.GetName(0)), Readable("甲"));
    {
        Later later(answer(true, false));
        f.C3->Click();
    }
    wintest::RunFor(0);
    EXPECT_EQ(seen.dialogs, 3);
    EXPECT_EQ(f.notices, 1);
    EXPECT_EQ(f.SubscriptionRebuilds, rebuilds + 2);
    EXPECT_EQ(Readable(store.GetName(0)), Readable("乙"));
    EXPECT_FALSE(ModalDialogShowing);

    // A view's opener: reduced for the view, and the views hear of OK.
    {
        Later later(answer(true, false));
        EXPECT_TRUE(f.OpenDisplayOptions(nullptr, 2, VIEW_KIND_KLINE, Stock(0, 10)));
    }
    wintest::RunFor(0);
    EXPECT_FALSE(seen.listShown);
    EXPECT_EQ(seen.page, 2);
    EXPECT_EQ(f.charts, (std::vector<LPARAM>{3, 5, 2, 4, 3, 2, 4}));
    EXPECT_EQ(f.notices, 2);
}

}  // namespace
