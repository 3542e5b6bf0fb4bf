/*
 * Builds three dialogs in code: user information, About, and a browser window that posts a login
 * form and shows the answer. Most of the variable texts come from ini settings, with the constants
 * below as defaults. For the user box the caller sets loggedIn, userName and expiry before
 * LoadInfo fills the labels, and FormPaint then draws the title from a hidden label. The query
 * form copies its key record on construction, encodes it in Body and sends it in FormShow. Its
 * reply handler shares a flag with the form, since the form may be gone when the reply arrives.
 */
#include "about_boxes.h"

#include "foundation/configure_mgr.h"
#include "foundation/startup_env.h"
#include "network/server_settings.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/net/https_post.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/antialias.h"
#include "uitoolkit/rich_links.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kUserSettings = 7;  // usersetting.ini
constexpr uint8_t kSettings = 4;      // Setting.ini

// The maker's own texts.
const char kProductName[] = "澄岚智析";
const char kCompany[] = "澄岚智析信息技术有限公司";
const char kTelephone[] = "电话: 400-820-0000";
const char kMakerSite[] = "http://www.chenglanzhixi.cn";
// Label10Click appends the bare version number straight to this text, so it has to end where the
// number belongs.
const char kUpdateLog[] = "http://www.chenglanzhixi.cn/helponline5/sjsm/updatelog.htm#v";
// The margin monitoring centre's investor service, logged in to by key.
const char kMarginCentre[] = "https://investorservice.cfmmc.com/loginByKey.do";

// Limits a setting to room bytes, not characters; a shorter text comes back unchanged.
std::string Cut(const AnsiString& text, size_t room)
{
    std::string s = text.c_str();
    if (s.size() > room) s.resize(room);
    return s;
}

// Only styles the label and hands it back, so it can wrap MakeControl; the click handler is
// attached separately.
TLabel* Link(TLabel* label)
{
    label->Font->Color = clBlue;
    label->Font->Style = TFontStyles() << fsUnderline;
    label->Cursor = crHandPoint;
    return label;
}

// The form's values percent-encoded, so that a value holding "&", "=" or
// "%" stays one value.
std::string FormValue(const char* text, size_t room)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Stops at room or at the terminator, whichever comes first, so a fixed field filled to its
    // last byte is not read past its end.
    for (size_t i = 0; i < room && text[i]; ++i) {
        // Bytes above 127 would be negative as plain char, which isalnum does not accept and which
        // would give a wrong index into hex.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High half first, then low half: "&" is 0x26 and becomes "%26".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// The parts are not padded with zeros: 20150012 becomes "2.15.12", from 2, then 150012 / 10000 =
// 15, then 12.
std::string VersionText(uint32_t v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%u.%u.%u", v / 10000000, v % 10000000 / 10000, v % 10000);
    return text;
}

// ---- user information ----

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner)
{
    Caption = "用户信息";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 325;
    ClientHeight = 184;
    Label1 = MakeControl<TLabel>(this, "Label1", 16, 16, 293, 20, "");
    Label1->Visible = false;  // painted by FormPaint
    Label1->Font->Name = "楷体_GB2312";
    Label1->Font->Height = -17;
    Label1->Font->Style = TFontStyles() << fsBold;
    Label1->Font->Color = clBlue;
    Label6 = MakeControl<TLabel>(this, "Label6", 24, 64, 60, 16, "登录至:");
    Label9 = MakeControl<TLabel>(this, "Label9", 90, 64, 220, 16, "未登录");
    Label2 = MakeControl<TLabel>(this, "Label2", 24, 84, 60, 16, "用户名:");
    Label7 = MakeControl<TLabel>(this, "Label7", 90, 84, 220, 16, "－");
    Label4 = MakeControl<TLabel>(this, "Label4", 24, 104, 60, 16, "到期日:");
    Label8 = MakeControl<TLabel>(this, "Label8", 90, 104, 220, 16, "－");
    // The account values stay grey with their placeholder texts until LoadInfo runs with loggedIn
    // set.
    for (TLabel* l : {Label7, Label8, Label9}) l->Enabled = false;
    Label3 = MakeControl<TLabel>(this, "Label3", 24, 126, 280, 16, "");
    Panel2 = MakeControl<TPanel>(this, "Panel2", 8, 146, 309, 2);
    Panel2->BevelOuter = bvLowered;
    Label5 = MakeControl<TLabel>(this, "Label5", 24, 156, 200, 16, "");
    OKButton = MakeControl<TButton>(this, "OKButton", 238, 152, 75, 25, "确定");
    OKButton->Default = true;
    // Together with Default this lets both Enter and Esc press the only button, which closes the
    // box when shown modally.
    OKButton->Cancel = true;
    OKButton->ModalResult = mrOk;
    OnPaint = [this](TObject* s) { FormPaint(s); };
}

void TAboutBox::LoadInfo()
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    Label1->Caption = Cut(settings->GetString(kUserSettings, "UserInfo", "name", kProductName), 511).c_str();
    Label3->Caption = Cut(settings->GetString(kUserSettings, "UserInfo", "company", kCompany), 511).c_str();
    Label5->Caption = Cut(settings->GetString(kUserSettings, "UserInfo", "telephone", kTelephone), 511).c_str();
    // The product, company and telephone texts are filled in for everyone; without a login the
    // account labels keep the constructor's placeholders.
    if (!loggedIn) return;
    for (TLabel* l : {Label7, Label8, Label9}) l->Enabled = true;
    // The length is bounded because a name of 16 characters fills the array and leaves no
    // terminator.
    Label7->Caption = std::string(userName, strnlen(userName, sizeof userName)).c_str();
    char server[64] = {};
    std::snprintf(server, sizeof server, "%s", ReadServerStateText("Server", "dsActual", "").c_str());
    Label9->Caption = server;
    char date[64];
    // Splits yyyymmdd by division: 20261231 gives 2026, then 1231 / 100 = 12, then 31.
    std::snprintf(date, sizeof date, "%04d年%02d月%02d日", expiry / 10000, expiry % 10000 / 100, expiry % 100);
    Label8->Caption = date;
}

void TAboutBox::FormPaint(TObject*)
{
    TCanvas* c = Canvas;
    c->Brush->Style = bsSolid;
    c->Brush->Color = clWhite;
    // The white band is painted first, as the grey line at 52 and the title both lie on top of it.
    c->FillRect(TRect(0, 0, ClientWidth, 54));
    c->Pen->Color = TColor(0x99A8AC);  // RGB(172, 168, 153)
    c->Pen->Width = 1;
    c->MoveTo(0, 52);
    c->LineTo(ClientWidth, 52);
    const AnsiString title = Label1->Caption;
    // Leaves before any GDI font is created, so there is nothing to release on this path.
    if (title.IsEmpty()) return;
    TFont* f = Label1->Font;
    const TFontStyles style = f->Style;
    // The title is drawn straight on the device context, so the hidden label's font settings are
    // turned into a GDI font. Changing Label1's font, position or caption therefore still changes
    // what is painted.
    HFONT font = CreateFontA(f->Height, 0, 0, 0, style.Contains(fsBold) ? FW_BOLD : FW_NORMAL, style.Contains(fsItalic),
                             style.Contains(fsUnderline), style.Contains(fsStrikeOut), f->Charset, 0, 0, 0,
                             FF_SWISS, AnsiString(f->Name).c_str());
    HDC dc = c->Handle;
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, COLORREF(f->Color));
    SetBkMode(dc, TRANSPARENT);
    TextOutAntialiased(dc, Label1->Left, Label1->Top, title.c_str(), int(title.Length()));
    // The previous font goes back first, because a font must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(font);
}

// ---- About ----

Trighrbox::Trighrbox(TComponent* owner) : TForm(owner)
{
    Caption = "关于";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 418;
    ClientHeight = 267;
    Image1 = MakeControl<TImage>(this, "Image1", 0, 0, 418, 80);
    Image1->AutoSize = true;
    // The built-in banner: the product's name on the brand's blue.
    TBitmap* banner = Image1->Picture->Bitmap;
    // The bitmap needs its size before anything is drawn, since an empty one has no pixels to hold
    // the banner.
    banner->SetSize(418, 80);
    TCanvas* b = banner->Canvas;
    b->Brush->Color = TColor(0x8A4A1E);
    b->FillRect(TRect(0, 0, 418, 80));
    // Set after the fill, which needs a solid brush; a clear brush then keeps the blue visible
    // behind the letters.
    b->Brush->Style = bsClear;
    b->Font->Name = "楷体_GB2312";
    b->Font->Height = -28;
    b->Font->Style = TFontStyles() << fsBold;
    b->Font->Color = clWhite;
    b->TextOut(24, 22, kProductName);
    MakeControl<TLabel>(this, "Label1", 24, 92, 370, 16, "澄岚智析 期货期权股票分析交易终端");
    MakeControl<TLabel>(this, "Label2", 24, 112, 370, 16, "软件登记号: 2026SR000000");
    MakeControl<TLabel>(this, "Label4", 24, 132, 370, 16, kCompany);
    MakeControl<TLabel>(this, "Label6", 24, 152, 370, 16, "版权所有 (C) 2026 澄岚智析");
    Label3 = MakeControl<TLabel>(this, "Label3", 24, 176, 40, 16, "版本: ");
    Label10 = Link(MakeControl<TLabel>(this, "Label10", 64, 176, 70, 16, ""));
    // Lets the width follow the version text, which FormCreate relies on when it places Label11.
    Label10->AutoSize = true;
    Label11 = MakeControl<TLabel>(this, "Label11", 140, 176, 60, 16, "（交易）");
    Panel1 = MakeControl<TPanel>(this, "Panel1", 8, 200, 402, 2);
    Panel1->BevelOuter = bvLowered;
    Label5 = MakeControl<TLabel>(this, "Label5", 24, 212, 40, 16, "网址:");
    Label8 = Link(MakeControl<TLabel>(this, "Label8", 64, 212, 240, 16, kMakerSite));
    Button1 = MakeControl<TButton>(this, "Button1", 327, 232, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Label8->OnClick = [this](TObject* s) { Label8Click(s); };
    Label10->OnClick = [this](TObject* s) { Label10Click(s); };
    // FormCreate uses Image1, Label10 and Label11, so these are made before the handler is
    // attached.
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void Trighrbox::FormCreate(TObject*)
{
    // The path is relative to the current directory. Without the file the banner drawn in the
    // constructor is kept.
    if (GetFileAttributesA(".\\about.bmp") != INVALID_FILE_ATTRIBUTES) {
        try {
            Image1->Picture->LoadFromFile(".\\about.bmp");
        } catch (const std::exception&) {
            // Not a picture: the built-in banner stays.
        }
    }
    Label10->Caption = VersionText(ProgramVersion).c_str();
    // Must follow the caption, as the width depends on it: with Label10 at 64 and 50 pixels wide,
    // Label11 moves to 118.
    Label11->Left = Label10->Left + Label10->Width + 4;
}

// The caption is itself the address to open, so changing the visible text changes the target.
void Trighrbox::Label8Click(TObject*) { OpenWebAddress(Handle, AnsiString(Label8->Caption).c_str()); }

void Trighrbox::Label10Click(TObject*)
{
    char base[512] = {};
    GetPrivateProfileStringA("UserInfo", "UpdateLog", kUpdateLog, base, sizeof base, "..\\cfg\\UserSetting.ini");
    // Room for the longest base of 511 characters plus the ten digits a 32-bit version can have.
    char address[560];
    // Appends the undivided number, such as 20150012, not the dotted form shown in the label.
    std::snprintf(address, sizeof address, "%s%u", base, unsigned(ProgramVersion));
    OpenWebAddress(Handle, address);
}

// ---- margin-centre query ----

TQueryCFMMCForm::TQueryCFMMCForm(TComponent* owner, const uint32_t* words) : TForm(owner)
{
    Caption = "保证金监控中心";
    Position = poScreenCenter;
    Width = 883;
    Height = 709;
    CppWebBrowser1 = MakeControl<TCppWebBrowser>(this, "CppWebBrowser1", 0, 0, ClientWidth, ClientHeight);
    CppWebBrowser1->Align = alClient;
    // A non-null pointer must lead to at least 52 bytes, thirteen words. With null the record
    // stays zeroed and Body sends empty fields and a keyid of 0.
    if (words) std::memcpy(&key_, words, sizeof key_);
    OnShow = [this](TObject* s) { FormShow(s); };
}

// The reply handler holds its own reference to the flag, so the flag outlives the form and can
// still be read after this.
TQueryCFMMCForm::~TQueryCFMMCForm() { *alive_ = false; }

std::string TQueryCFMMCForm::Body() const
{
    const uint32_t v = ProgramVersion;
    char tail[128];
    // Splits the version as VersionText does, with a "V" in front. This tail holds only fixed text
    // and numbers, so it is joined on without encoding.
    std::snprintf(tail, sizeof tail, "&pcompinfo=VM&productinfo=TQX&productversion=V%u.%u.%u", v / 10000000,
                  v % 10000000 / 10000, v % 10000);
    return "companyID=" + FormValue(key_.companyId, sizeof key_.companyId) +
           "&userid=" + FormValue(key_.userId, sizeof key_.userId) + "&keyid=" + std::to_string(key_.keyId) +
           "&passwd=" + FormValue(key_.key, sizeof key_.key) + tail;
}

void TQueryCFMMCForm::FormShow(TObject*)
{
    // The setting can replace the address; the built-in one is used when none is configured.
    const std::string address = ConfigureMgr::Instance()->GetString(kSettings, "CFMMC", "URL", kMarginCentre).c_str();
    // The key goes to an encrypted address only.
    const bool sent = HttpsPost(address, Body(), "application/x-www-form-urlencoded", [this, alive = alive_](const HttpsReply& r) {
        // Has to come before any use of the form: the captured this is no longer valid once the
        // destructor has cleared the flag.
        if (!*alive) return;
        if (r.ok)
            CppWebBrowser1->LoadHtml(r.body.c_str());
        else
            CppWebBrowser1->LoadHtml("<p>保证金监控中心没有应答。</p>");
    });
    // A false result means the request was not taken, so the user is told at once instead of being
    // left with an empty browser.
    if (!sent)
        MessageBoxA(Handle, "保证金监控中心的地址不是加密的 https 地址，未发送查询。  ", "错误",
                    MB_OK | MB_ICONERROR | MB_TOPMOST);
}
