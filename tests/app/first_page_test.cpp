// A first start in a fresh program tree laid out from the repository's
// resources: the main window's work area opens the delivered page that the
// start-up recorded as the last page, with no message box.
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "platform/system/process.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "test_support.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

TEST(FirstStart, OpensTheDeliveredPageInTheWorkArea)
{
    TempTree tree;
    std::string savedUser = UserFolder;
    fs::create_directories(tree.Path("inst/bin"));
    fs::copy(std::string(CL_SOURCE_DIR) + "/resources/cfg", tree.Path("inst/cfg"), fs::copy_options::recursive);
    SetModuleFileNameOverride(tree.Path("inst/bin/chenglan").c_str());
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.text);
        return IDOK;
    });
    {
        TUtilData startup;
        InitApplication(nullptr, nullptr);
        LoginDialogRunner = [](int) { return 1; };  // logged in (no clients: offline quotes)
        auto* frame = NewForm<TMFrame>(nullptr);
        frame->Show();
        TMultiViewMain* page = frame->PageWindow;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pagePath, "..\\cfg\\vmpage0.ppg");
        std::vector<int16_t> kinds;
        for (int32_t i = 0; i < page->subWindows.GetCount(); ++i) kinds.push_back(page->subWindows.GetItems()[i]->attr.viewKind);
        EXPECT_EQ(kinds, (std::vector<int16_t>{VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE}));
        EXPECT_EQ(GetParent(page->Handle), frame->WorkArea->GetHandle());
        EXPECT_EQ(page->Width, frame->WorkArea->ClientWidth);
        EXPECT_EQ(page->Height, frame->WorkArea->ClientHeight);
        delete frame;
    }
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0]));
    LoginDialogRunner = nullptr;
    SetModuleFileNameOverride(nullptr);
    FailOnMessageBox();
    SetUserFolder(savedUser.c_str());
}
