// The change-password dialog on the offscreen platform, answered by clicks.
#include "later.h"
#include "login/change_diag.h"

#include "network/normal_clnt.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {


// What one run of the dialog left behind, copied out because Try deletes the dialog before it
// returns.
struct Outcome {
    TModalResult result;
    std::vector<std::string> boxes;
    std::string current, first, second;  // the edit boxes after OK was pressed
};

// Runs the real dialog modally and collects the text of its message boxes. The answerer checks
// caption and flags too, so every box of every case is held to the same look.
class ChangeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            EXPECT_EQ(c.caption, "提示");
            EXPECT_TRUE(c.flags & MB_TOPMOST);
            EXPECT_TRUE(c.flags & MB_ICONWARNING);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The flag is global; left set, it would switch off the comparison of the current password
        // in later tests.
        AccountLibraryLoaded = false;
        testing_support::FailOnMessageBox();
    }

    // Fills the three boxes, presses OK, and cancels when the dialog stays.
    Outcome Try(const char* current, const char* first, const char* second)
    {
        // The dialog gets the user name and the stored password before it is shown, as it compares
        // against them when OK is pressed.
        auto* dlg = NewForm<TChangeDiag>(Application);
        std::strcpy(dlg->userName, "zhang");
        std::strcpy(dlg->storedPassword, "Secret88");
        Outcome out{};
        boxes.clear();
        // ShowModal blocks until the dialog closes, so the input has to be arranged beforehand and
        // run while the dialog is open. The references captured here stay valid because Try is
        // still waiting in ShowModal.
        Later act([&] {
            dlg->Edit2->Text = current;
            dlg->Edit3->Text = first;
            dlg->Edit4->Text = second;
            wintest::Click(dlg->Button1->Handle, 5, 5);
            // Read between the two clicks, so the texts are what OK left in the boxes.
            out.current = AnsiString(dlg->Edit2->Text);
            out.first = AnsiString(dlg->Edit3->Text);
            out.second = AnsiString(dlg->Edit4->Text);
            // A refused input leaves ModalResult at mrNone and the dialog open. Without this
            // second click ShowModal would not return; it is also why refused cases report
            // mrCancel.
            if (dlg->ModalResult == mrNone) wintest::Click(dlg->Button2->Handle, 5, 5);
        });
        out.result = dlg->ShowModal();
        EXPECT_EQ(std::string(AnsiString(dlg->Edit1->Text)), "zhang");
        EXPECT_FALSE(dlg->Edit1->Enabled);
        out.boxes = boxes;
        delete dlg;
        return out;
    }

    std::vector<std::string> boxes;
};

const std::string kWrong = "输入的“当前密码”不正确，请重新输入。  ";
const std::string kDiffer = "两次输入的“新密码”不相同，请重新输入。  ";
const std::string kShort = "输入的“新密码”太短，请重新输入。  ";
const std::string kLong = "输入的“新密码”太长，请重新输入。  ";

TEST_F(ChangeDialog, NewPasswordsOfSixToElevenBytesAreAccepted)
{
    // The accepted rows sit on both limits, 6 and 11 bytes, and 5 is just too short. "Secret8" and
    // "Secret888" show that the current password is compared over its whole length, not as a
    // prefix either way.
    struct Case {
        const char* current;
        const char* first;
        const char* second;
        TModalResult result;
        std::string box;
    } cases[] = {
        {"Secret88", "123456", "123456", mrOk, ""},
        {"Secret88", "12345678901", "12345678901", mrOk, ""},
        {"Secret88", "12345", "12345", mrCancel, kShort},
        {"Secret88", "1234", "12345", mrCancel, kDiffer},  // different before too short
        {"secret88", "123456", "123456", mrCancel, kWrong},  // letter case counts
        {"Secret8", "123456", "123456", mrCancel, kWrong},
        {"Secret888", "123456", "123456", mrCancel, kWrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " " + c.first + " " + c.second);
        Outcome out = Try(c.current, c.first, c.second);
        EXPECT_EQ(out.result, c.result);
        if (c.box.empty()) {
            EXPECT_TRUE(out.boxes.empty());
            EXPECT_EQ(out.first, c.first);  // the caller reads them after OK
            continue;
        }
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(testing_support::Readable(out.boxes[0]), testing_support::Readable(c.box));
        // Only the box at fault is emptied: a wrong current password keeps the new one, while a
        // bad new password clears both of its boxes and keeps the current one.
        if (c.box == kWrong) {
            EXPECT_EQ(out.current, "");  // only the current password is cleared
            EXPECT_EQ(out.first, c.first);
        } else {
            EXPECT_EQ(out.current, c.current);
            EXPECT_EQ(out.first, "");
            EXPECT_EQ(out.second, "");
        }
    }
}

TEST_F(ChangeDialog, WithTheAccountLibraryTheCurrentPasswordIsNotCompared)
{
    AccountLibraryLoaded = true;
    // "anything" differs from the stored "Secret88" and would be refused if the flag were not set.
    Outcome out = Try("anything", "abcdef", "abcdef");
    EXPECT_EQ(out.result, mrOk);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_EQ(out.current, "anything");  // goes to the library with the change
    // The new password is still checked.
    out = Try("anything", "abc", "abc");
    EXPECT_EQ(out.result, mrCancel);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0], kShort);
}

}  // namespace
