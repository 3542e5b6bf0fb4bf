/*
 * Builds the change-password dialog in code and checks the input before the dialog may close with
 * mrOk. FormShow displays the user name the caller has put in, and Button1Click compares the
 * current password with storedPassword, then tests the two new ones. Each failed check warns,
 * empties the edits concerned and sets ModalResult back to mrNone, which keeps the dialog open.
 * Sending the change is left to the caller.
 */
#include "change_diag.h"

#include "network_dialog.h"
#include "network/normal_clnt.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <sodium.h>

#include <cstring>
#include <string>

namespace {

TLabel* MakeLabel(TWinControl* parent, const char* name, int x, int y, const char* text)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->Parent = parent;
    l->Left = x;
    l->Top = y;
    l->Caption = text;
    return l;
}

// Equal texts, byte for byte, in a time that does not depend on where they
// first differ.
bool SameSecret(const std::string& a, const char* b, size_t bSize)
{
    // The array may be filled to its last byte without a zero, hence the bounded length. Only
    // equal lengths reach sodium_memcmp, which needs one common size.
    size_t bLength = strnlen(b, bSize);
    if (a.size() != bLength) return false;
    return bLength == 0 || sodium_memcmp(a.data(), b, bLength) == 0;
}

void Warn(HWND owner, const char* text) { MessageBoxA(owner, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST); }

// Empties an edit box holding a secret.
void Wipe(TEdit* edit)
{
    edit->Text = "";
}

}  // namespace

TChangeDiag::TChangeDiag(TComponent* owner) : TForm(owner)
{
    Name = "ChangeDiag";
    Caption = "更改登录密码";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 234;
    ClientHeight = 248;
    Font->Name = "宋体";
    Font->Height = -12;

    Label1 = MakeLabel(this, "Label1", 16, 12, "用户名:");
    Edit1 = MakeControl<TEdit>(this, "Edit1", 16, 30, 200, 21);
    Edit1->ReadOnly = true;
    Edit1->Enabled = false;
    Edit1->TabStop = false;
    Label2 = MakeLabel(this, "Label2", 16, 60, "当前密码:");
    Edit2 = MakeControl<TEdit>(this, "Edit2", 16, 78, 200, 21);
    Edit2->PasswordChar = '*';
    Label3 = MakeLabel(this, "Label3", 16, 108, "新密码（不少于6位）:");
    Edit3 = MakeControl<TEdit>(this, "Edit3", 16, 126, 200, 21);
    Edit3->PasswordChar = '*';
    // The same upper limit as in Button1Click, which checks again because text may also be set by
    // code.
    Edit3->MaxLength = 11;
    Label4 = MakeLabel(this, "Label4", 16, 156, "新密码确认:");
    Edit4 = MakeControl<TEdit>(this, "Edit4", 16, 174, 200, 21);
    Edit4->PasswordChar = '*';
    Edit4->MaxLength = 11;
    Button1 = MakeControl<TButton>(this, "Button1", 40, 210, 70, 25);
    Button1->Caption = "确定";
    Button1->Default = true;
    // The button sets mrOk before its OnClick runs, so the handler can still take it back.
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 124, 210, 70, 25);
    Button2->Caption = "取消";
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    OnShow = Handler(this, &TChangeDiag::FormShow);
    Button1->OnClick = Handler(this, &TChangeDiag::Button1Click);
}

TChangeDiag::~TChangeDiag()
{
    // The password must not stay readable in freed memory once the dialog is gone.
    sodium_memzero(storedPassword, sizeof storedPassword);
}

void TChangeDiag::FormShow(TObject*)
{
    // One byte longer than userName and zeroed, so a name filling all 32 bytes still ends in a
    // zero.
    char name[sizeof userName + 1] = {};
    std::memcpy(name, userName, sizeof userName);
    Edit1->Text = name;
}

void TChangeDiag::Button1Click(TObject*)
{
    // With the account library the library checks the current password.
    if (!AccountLibraryLoaded) {
        std::string current = AnsiString(Edit2->Text);
        if (current.size() > 511) current.resize(511);
        bool same = SameSecret(current, storedPassword, sizeof storedPassword);
        // Wiped before the warning opens, since the box may stay up for a long time.
        sodium_memzero(current.data(), current.size());
        if (!same) {
            Warn(Handle, "输入的“当前密码”不正确，请重新输入。  ");
            Wipe(Edit2);
            Edit2->SetFocus();
            ModalResult = mrNone;
            return;
        }
    }
    std::string first = AnsiString(Edit3->Text), second = AnsiString(Edit4->Text);
    // The first problem found wins: "abc" and "abd" are reported as different, "abc" twice as too
    // short. Lengths count bytes, 6 to 11 being accepted.
    const char* problem = nullptr;
    if (first != second)
        problem = "两次输入的“新密码”不相同，请重新输入。  ";
    else if (first.size() < 6)
        problem = "输入的“新密码”太短，请重新输入。  ";
    else if (first.size() > 11)
        problem = "输入的“新密码”太长，请重新输入。  ";
    sodium_memzero(first.data(), first.size());
    sodium_memzero(second.data(), second.size());
    if (problem) {
        Warn(Handle, problem);
        Wipe(Edit3);
        Wipe(Edit4);
        Edit3->SetFocus();
        // Undoes the button's mrOk, so the user can try again.
        ModalResult = mrNone;
    }
}
