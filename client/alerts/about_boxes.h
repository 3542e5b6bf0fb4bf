// The small boxes of the help menu: the user information box (product,
// service company, and once logged in the user, the account's expiry and
// the server) and the About box (banner, version with its update-log link,
// the maker's web address); and the margin-centre query, which logs the
// user in to the futures margin monitoring centre's investor service with
// the key the trading library hands over and shows the page it returns.
#pragma once
#include "vcl/comctrls_ext.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <memory>
#include <string>

// The program version v as "major.minor.build" (v / 10000000,
// v % 10000000 / 10000, v % 10000).
std::string VersionText(uint32_t version);

class TAboutBox : public TForm {
public:
    explicit TAboutBox(TComponent* owner);
    // Fills the labels from the settings and the three values below.
    void LoadInfo();
    void FormPaint(TObject* sender);

    int32_t loggedIn = 0;
    int32_t expiry = 0;        // yyyymmdd
    char userName[16] = {};    // need not be terminated

    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
    TPanel* Panel2;
    TButton* OKButton;
};

class Trighrbox : public TForm {
public:
    explicit Trighrbox(TComponent* owner);
    void FormCreate(TObject* sender);
    void Label8Click(TObject* sender);   // the maker's web address
    void Label10Click(TObject* sender);  // the update log of this version

    TImage* Image1;
    TLabel *Label3, *Label5, *Label8, *Label10, *Label11;
    TPanel* Panel1;
    TButton* Button1;
};

// The key record the trading library delivers for the margin centre.
#pragma pack(push, 1)
struct CfmmcKey {
    char companyId[11];
    char userId[13];
    int32_t keyId;
    char key[24];
};
#pragma pack(pop)
static_assert(sizeof(CfmmcKey) == 52);

class TQueryCFMMCForm : public TForm {
public:
    // words: the key record as thirteen 32-bit words.
    TQueryCFMMCForm(TComponent* owner, const uint32_t* words);
    ~TQueryCFMMCForm() override;
    // Posts the login form to Setting.ini [CFMMC] URL (https only) and shows
    // the reply in the browser.
    void FormShow(TObject* sender);
    // The form body of the key record, every value percent-encoded.
    std::string Body() const;

    TCppWebBrowser* CppWebBrowser1;

private:
    CfmmcKey key_{};
    // A reply that comes after the form is gone finds nothing to show.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
