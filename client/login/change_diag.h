// The change-password dialog ("更改登录密码"): collects the current password
// and a new one, and checks them before the main window sends the change.
#pragma once
#include "vcl/vcl.h"

class TChangeDiag : public TForm {
public:
    explicit TChangeDiag(TComponent* owner);
    ~TChangeDiag() override;

    TLabel* Label1;
    TEdit* Edit1;  // user name, read-only
    TLabel* Label2;
    TEdit* Edit2;  // current password
    TLabel* Label3;
    TEdit* Edit3;  // new password
    TLabel* Label4;
    TEdit* Edit4;  // new password again
    TButton* Button1;
    TButton* Button2;

    void FormShow(TObject* sender);
    void Button1Click(TObject* sender);

    // Filled by the caller before showing: the user name and the password
    // kept since the login (wiped when the dialog goes).
    char userName[32] = {};
    char storedPassword[32] = {};
};
