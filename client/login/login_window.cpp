/*
 * Shows the login window, starts the login on a LoginThread and steps through other servers when
 * one fails. The constructor builds the controls, and FormCreate binds the account library before
 * it loads the saved user and the server list. StartLogin writes the credentials and the chosen
 * server to the ini files, runs the account check and starts the thread. The thread reports back
 * through posted messages, which WndProc turns into status texts, a modal result or a move to the
 * next server. The selected list index ties servers, speeds and retryQueue together.
 */
#include "login_window.h"

#include "network/http_get.h"
#include "network/login_downloads.h"
#include "login_thread.h"
#include "network/net_messages.h"
#include "network_dialog.h"
#include "network/normal_clnt.h"
#include "speed_test_dialog.h"
#include "vcl/make_control.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "marketdata/market_info.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

// Lets LabelOptionClick build a new queue once the old one is empty. It is cleared by that build
// and set again at the end of a round, so a round ends with a message instead of starting over
// unnoticed.
bool RebuildRetryOnSwitch = true;
std::function<bool(HWND owner, int selected, int* chosen)> ServerSpeedTestDialog = ShowServerSpeedTest;
int (*LoginNewsProbe)() = WebNewsProbe;
int (*LoginSelectF10Server)(int network) = nullptr;

namespace {

constexpr uint8_t kSettingFile = 4;  // "Setting.ini"
const char* const kServerIni = ".\\Server.ini";

TLabel* MakeLabel(TWinControl* parent, const char* name, int x, int y, const char* text, TColor colour)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->Parent = parent;
    l->Left = x;
    l->Top = y;
    l->Transparent = true;
    l->Caption = text;
    l->Font->Color = colour;
    return l;
}

// The default skin: plain pictures in the sizes of the controls, with the
// button's text drawn on them. All are drawn on one picture, whose font is
// then made once and whose texts are measured once.
void AddSolid(TImageList* list, TBitmap& b, TColor colour, const char* text)
{
    b.SetSize(list->Width, list->Height);
    // Set on each call because the picture is shared and the text below leaves the brush at
    // bsClear.
    b.Canvas->Brush->Style = bsSolid;
    b.Canvas->Brush->Color = colour;
    b.Canvas->FillRect(TRect(0, 0, list->Width, list->Height));
    if (text && *text) {
        b.Canvas->Font->Name = "宋体";
        b.Canvas->Font->Height = list->Height >= 40 ? -16 : -12;
        b.Canvas->Font->Color = clWhite;
        // Without a clear brush TextOut would fill the text's box with the brush colour.
        b.Canvas->Brush->Style = bsClear;
        const int w = b.Canvas->TextWidth(text), h = b.Canvas->TextHeight(text);
        b.Canvas->TextOut((list->Width - w) / 2, (list->Height - h) / 2, text);
    }
    list->Add(&b, nullptr);
}

TImageList* MakeImages(TComponent* owner, TBitmap& picture, const char* name, int w, int h,
                       std::initializer_list<TColor> colours, std::initializer_list<const char*> texts = {})
{
    auto* list = new TImageList(owner);
    list->Name = name;
    // The size has to be set before the loop, as AddSolid takes the picture's size from the list.
    list->Width = w;
    list->Height = h;
    size_t i = 0;
    for (TColor c : colours) {
        // Fewer texts than colours are allowed; the remaining pictures stay plain, as in
        // ImageList5 and ImageList6.
        const char* text = i < texts.size() ? texts.begin()[i] : nullptr;
        AddSolid(list, picture, c, text);
        ++i;
    }
    return list;
}

bool IsFolder(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsNonEmptyFile(const char* path)
{
    if (!FileExists(path)) return false;
    int f = CreateFileA(path, GENERIC_READ, OPEN_EXISTING);
    if (f < 0) return false;
    DWORD size = GetFileSize(f);
    CloseHandle(f);
    // 0xFFFFFFFF is what GetFileSize returns on failure, not a size.
    return size > 0 && size != 0xFFFFFFFFu;
}

// A picture file that cannot be read leaves the picture as it was.
bool LoadBitmap(TBitmap* bitmap, const std::string& path)
{
    try {
        bitmap->LoadFromFile(path.c_str());
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void ReplaceImages(TImageList* list, const char* prefix, int count)
{
    // File numbers start at 0 and match the list indexes. A missing, empty or unreadable file
    // leaves the default picture in place, so a skin may cover just some of them.
    for (int k = 0; k < count; ++k) {
        char path[64];
        std::snprintf(path, sizeof path, ".\\images\\login\\%s_%d.bmp", prefix, k);
        if (!IsNonEmptyFile(path)) continue;
        TBitmap b;
        if (!LoadBitmap(&b, path)) continue;
        // Replacing an existing index keeps the list from growing when LoadSkin runs a second
        // time.
        if (k < list->Count)
            list->Replace(k, &b, nullptr);
        else
            list->Add(&b, nullptr);
    }
}

void CopyText(char* dst, size_t size, const std::string& s)
{
    // size must be at least 1, or size - 1 would wrap around. A buffer of 32 takes 31 bytes and
    // the zero.
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

std::string First31(const AnsiString& s)
{
    std::string t = s.c_str();
    if (t.size() > 31) t.resize(31);
    return t;
}

int Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // One decimal number per date: 5 March 2024 gives 20240305, the form ValidDate and DaysSince
    // take apart.
    return now.wYear * 10000 + now.wMonth * 100 + now.wDay;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(int y, int m, int d)
{
    // Years are counted from 1 March, so the leap day comes last and month lengths follow one
    // formula. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates towards zero, so a negative year is shifted by 399 to round down to its
    // 400-year era.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidDate(int yyyymmdd)
{
    int y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    if (yyyymmdd <= 0 || y < 1 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 20240229 passes and 20230229 does not; 2000 is a leap year, 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

std::string FormatServerItem(const char* name, int t, bool manyServers)
{
    const int column = manyServers ? 25 : 27;
    // Bytes left for the padded number, so that it ends at the same column for every name. A name
    // longer than the column gives a negative width, which reaches the format as the '-' flag and
    // is still valid.
    const int width = column - int(std::strlen(name));
    const char* pattern;
    // From 2000 on, or below 0, the test counts as failed; 100 and up is slow, 50 to 99 medium, 1
    // to 49 fast. 0 stands for no measured speed and leaves the bare name.
    if (t >= 2000 || t < 0)
        pattern = "%%s%%%ds测试失败";
    else if (t >= 100)
        pattern = "%%s%%%ddms  较慢";
    else if (t >= 50)
        pattern = "%%s%%%ddms  一般";
    else if (t > 0)
        pattern = "%%s%%%ddms  很快";
    else
        return name;
    char format[64];
    // The first pass only builds the format. A 10-byte name with many servers has width 15, which
    // gives "%s%15dms" and the rating; the second pass fills in name and time, ending the number
    // at column 25.
    std::snprintf(format, sizeof format, pattern, width);
    char out[160];
    if (t >= 2000 || t < 0)
        std::snprintf(out, sizeof out, format, name, "");
    else
        std::snprintf(out, sizeof out, format, name, t);
    return out;
}

std::string ConfigStepText(int step)
{
    static const char* const kSteps[] = {
        "提示: 更新市场设置",         "提示: 更新mkinfo.cfg",     "提示: 更新配置文件列表",   "提示: 更新夏令时设置",
        "提示: 更新节假日设置",       "提示: 更新非默认工作日设置", "提示: 更新国外期货设置",   "提示: 更新外汇汇率",
        "提示: 更新沪深300指标权重",  "提示: 更新市场显示列表",   "提示: 更新市场扩展设置",   "提示: 更新夜盘周末设置",
        "提示: 更新板块设置",         "提示: 更新债券信息"};
    // The table covers steps 0 to 13. Step 14 shows as configuration file 0 and step 16 as 2, so
    // the 14 below has to change along with the table.
    if (step >= 0 && step < int(std::size(kSteps))) return kSteps[step];
    char text[64];
    std::snprintf(text, sizeof text, "提示: 更新配置文件 %d", step - 14);
    return text;
}

int DaysSince(int last, int today)
{
    // -1 means that no distance can be given, for instance with last = 0. Timer2Timer takes it as
    // a reason to run the test.
    if (!ValidDate(last) || !ValidDate(today)) return -1;
    long days = DaysFromCivil(today / 10000, today / 100 % 100, today % 100) -
                DaysFromCivil(last / 10000, last / 100 % 100, last % 100);
    // A last date in the future counts as today. From 20240228 to 20240301 the result is 2, the
    // leap day included.
    return days > 0 ? int(days) : 0;
}

TClientRight::TClientRight(TComponent* owner, int mode) : TForm(owner), mode(uint8_t(mode))
{
    Name = "ClientRight";
    Caption = "连接至服务器";
    BorderStyle = bsNone;
    Position = poScreenCenter;
    ClientWidth = 730;
    ClientHeight = 410;
    Color = clWhite;
    Font->Name = "宋体";
    Font->Height = -12;
    Font->Color = TColor(RGB(68, 68, 68));
    const TColor link = TColor(RGB(8, 130, 191));

    const TColor bar = TColor(RGB(38, 102, 138)), barHot = TColor(RGB(58, 132, 172)), barDown = TColor(RGB(28, 82, 118));
    TBitmap picture;
    ImageList1 = MakeImages(this, picture, "ImageList1", 166, 44, {TColor(RGB(22, 120, 196)), TColor(RGB(40, 140, 216)), TColor(RGB(16, 96, 160))},
                            {"登  录", "登  录", "登  录"});
    // One list serves two buttons: XPButton3 uses pictures 0 to 2 and XPButton2 uses 3 to 5. Skin
    // files for this list are numbered the same way.
    ImageList2 = MakeImages(this, picture, "ImageList2", 60, 22, {bar, barHot, barDown, bar, barHot, barDown},
                            {"配置", "配置", "配置", "脱机浏览", "脱机浏览", "脱机浏览"});
    ImageList3 = MakeImages(this, picture, "ImageList3", 22, 22, {bar, barHot, barDown}, {"_", "_", "_"});
    ImageList4 = MakeImages(this, picture, "ImageList4", 22, 22, {bar, TColor(RGB(200, 60, 60)), TColor(RGB(160, 40, 40))},
                            {"X", "X", "X"});
    // The order is plain, plain hover, checked, checked hover; the check boxes below refer to
    // these positions.
    ImageList5 = MakeImages(this, picture, "ImageList5", 14, 14,
                            {TColor(RGB(230, 230, 230)), TColor(RGB(210, 210, 210)), TColor(RGB(22, 120, 196)), TColor(RGB(40, 140, 216))});
    ImageList6 = MakeImages(this, picture, "ImageList6", 200, 30,
                            {TColor(RGB(245, 245, 245)), TColor(RGB(255, 255, 255)), TColor(RGB(245, 245, 245)), TColor(RGB(255, 255, 255))});

    Image2 = MakeControl<TImage>(this, "Image2", 0, 0, 730, 410);
    Image2->Stretch = true;
    Image2->OnMouseDown = Handler(this, &TClientRight::Image2MouseDown);
    {
        // The title and the field names are painted into the background, not held by labels, so a
        // skin picture loaded over it replaces them too.
        TBitmap* back = Image2->Picture->GetBitmap();
        back->SetSize(730, 410);
        back->Canvas->Brush->Color = clWhite;
        back->Canvas->FillRect(TRect(0, 0, 730, 410));
        back->Canvas->Brush->Color = TColor(RGB(38, 102, 138));
        back->Canvas->FillRect(TRect(0, 0, 730, 36));
        back->Canvas->Font->Name = "宋体";
        back->Canvas->Font->Height = -14;
        back->Canvas->Font->Color = clWhite;
        back->Canvas->Brush->Style = bsClear;
        back->Canvas->TextOut(14, 11, "澄岚智析  连接至服务器");
        back->Canvas->Font->Color = TColor(RGB(68, 68, 68));
        back->Canvas->TextOut(440, 110, "用户名");
        back->Canvas->TextOut(440, 160, "密  码");
    }
    Panel2 = MakeControl<TPanel>(this, "Panel2", 0, 36, 730, 1);
    Panel2->Color = TColor(RGB(210, 210, 210));

    Label6 = MakeLabel(this, "Label6", 20, 384, "", clWhite);
    Label6->AutoSize = false;
    Label6->SetBounds(20, 384, 500, 12);
    Label6->Font->Color = TColor(RGB(68, 68, 68));

    ListBox1 = MakeControl<TXPListBox>(this, "ListBox1", 20, 60, 300, 260);
    ListBox1->Style = lbOwnerDrawFixed;
    ListBox1->ItemHeight = 16;
    ListBox1->Color = TColor(RGB(255, 252, 209));
    ListBox1->Visible = false;
    ListBox1->OnKeyDown = Handler(this, &TClientRight::ListBox1KeyDown);

    LabelTest = MakeLabel(this, "LabelTest", 20, 330, "测速", link);
    LabelTest->Cursor = crHandPoint;
    LabelTest->Visible = false;
    LabelTest->OnClick = Handler(this, &TClientRight::LabelTestClick);
    LabelOption = MakeLabel(this, "LabelOption", 70, 330, "换台", link);
    LabelOption->Cursor = crHandPoint;
    LabelOption->Visible = false;
    LabelOption->OnClick = Handler(this, &TClientRight::LabelOptionClick);
    LabelOffline = MakeLabel(this, "LabelOffline", 120, 330, "脱机浏览", link);
    LabelOffline->Cursor = crHandPoint;
    LabelOffline->Visible = false;
    LabelOffline->OnClick = Handler(this, &TClientRight::LabelOfflineClick);
    LabelQuit = MakeLabel(this, "LabelQuit", 190, 330, "退    出", link);
    LabelQuit->Cursor = crHandPoint;
    LabelQuit->Visible = false;
    LabelQuit->OnClick = Handler(this, &TClientRight::LabelQuitClick);

    Edit1 = MakeControl<TXPImgEdit>(this, "Edit1", 440, 130, 200, 30);
    Edit1->MaxLength = 15;
    Edit2 = MakeControl<TXPImgEdit>(this, "Edit2", 440, 176, 200, 30);
    Edit2->MaxLength = 11;
    Edit2->PasswordChar = '*';
    Edit1->Images = ImageList6;
    Edit1->ImageNormal = 0;
    Edit1->ImageHover = 1;
    Edit1->ImageEditting = 1;
    Edit1->ImageDisable = 0;
    Edit2->Images = ImageList6;
    Edit2->ImageNormal = 2;
    Edit2->ImageHover = 3;
    Edit2->ImageEditting = 3;
    Edit2->ImageDisable = 2;
    // Both edits share one set of handlers; Edit1KeyDown tells them apart by the sender.
    for (TXPImgEdit* e : {Edit1, Edit2}) {
        e->ClientRectLeft = 6;
        e->ClientRectTop = 8;
        e->OnKeyDown = Handler(this, &TClientRight::Edit1KeyDown);
        e->OnEnter = Handler(this, &TClientRight::Edit1Enter);
        e->OnExit = Handler(this, &TClientRight::Edit1Exit);
    }

    CheckBox1 = MakeControl<TXPCheckBox>(this, "CheckBox1", 440, 222, 14, 14);
    CheckBox4 = MakeControl<TXPCheckBox>(this, "CheckBox4", 560, 222, 14, 14);
    for (TXPCheckBox* c : {CheckBox1, CheckBox4}) {
        c->Images = ImageList5;
        c->ImageNormal = 0;
        c->ImageHover = 1;
        c->ImageDown = 1;
        c->ImageDisable = 0;
        c->ImageChecked = 2;
        c->ImageCheckedHover = 3;
        c->ImageCheckedDown = 3;
        c->ImageCheckedDisable = 2;
    }
    CheckBox1->OnClick = Handler(this, &TClientRight::CheckBox1Click);
    CheckBox4->OnClick = Handler(this, &TClientRight::CheckBox4Click);
    Label1 = MakeLabel(this, "Label1", 458, 222, "记住登录名和密码", TColor(RGB(68, 68, 68)));
    Label1->OnClick = Handler(this, &TClientRight::Label1Click);
    Label2 = MakeLabel(this, "Label2", 578, 222, "更新证券市场代码", TColor(RGB(68, 68, 68)));
    Label2->OnClick = Handler(this, &TClientRight::Label2Click);

    // These buttons are never seen but hold the dialog's actions and their enabled state. Visible
    // labels and picture buttons call their handlers or test their Enabled first.
    auto hidden = [this](const char* name, const char* caption) {
        TButton* b = MakeControl<TButton>(this, name, 0, 0, 75, 25);
        b->Caption = caption;
        b->Visible = false;
        return b;
    };
    Button1 = hidden("Button1", "联    机");
    Button1->Default = true;
    Button1->OnClick = Handler(this, &TClientRight::Button1Click);
    // Left out of EnableControls' list on purpose of use: LabelQuitClick tests it, so quitting
    // stays possible while a login runs.
    Button2 = hidden("Button2", "退    出");
    Button2->ModalResult = mrCancel;
    Button3 = hidden("Button3", "脱机浏览");
    // Result 3 means offline browsing, the same value LabelOfflineClick sets.
    Button3->ModalResult = TModalResult(3);
    Button4 = hidden("Button4", "配    置");
    Button4->OnClick = Handler(this, &TClientRight::Button4Click);
    Button5 = hidden("Button5", "测    速");
    Button5->OnClick = Handler(this, &TClientRight::Button5Click);

    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 457, 258, 166, 44);
    XPButton1->Images = ImageList1;
    XPButton1->ImageNormal = 0;
    XPButton1->ImageHover = 1;
    XPButton1->ImageDown = 2;
    XPButton1->ImageDisable = 0;
    XPButton1->OnClick = Handler(this, &TClientRight::Button1Click);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 560, 7, 60, 22);
    XPButton2->Images = ImageList2;
    XPButton2->ImageNormal = 3;
    XPButton2->ImageHover = 4;
    XPButton2->ImageDown = 5;
    XPButton2->ImageDisable = 4;
    XPButton2->OnClick = Handler(this, &TClientRight::LabelOfflineClick);
    XPButton3 = MakeControl<TXPButton>(this, "XPButton3", 496, 7, 60, 22);
    XPButton3->Images = ImageList2;
    XPButton3->ImageNormal = 0;
    XPButton3->ImageHover = 1;
    XPButton3->ImageDown = 2;
    XPButton3->ImageDisable = 0;
    XPButton3->OnClick = Handler(this, &TClientRight::XPButton3Click);
    XPButton4 = MakeControl<TXPButton>(this, "XPButton4", 676, 7, 22, 22);
    XPButton4->Images = ImageList3;
    XPButton4->ImageNormal = 0;
    XPButton4->ImageHover = 1;
    XPButton4->ImageDown = 2;
    XPButton4->OnClick = Handler(this, &TClientRight::XPButton4Click);
    XPButton5 = MakeControl<TXPButton>(this, "XPButton5", 700, 7, 22, 22);
    XPButton5->Images = ImageList4;
    XPButton5->ImageNormal = 0;
    XPButton5->ImageHover = 1;
    XPButton5->ImageDown = 2;
    XPButton5->OnClick = Handler(this, &TClientRight::LabelQuitClick);

    Timer1 = new TTimer(this);
    Timer1->Enabled = false;
    // Just a starting value: WM_LOGIN_CONNECTING sets the interval from the LoginTimeout setting
    // before each start.
    Timer1->Interval = 5000;
    Timer1->OnTimer = Handler(this, &TClientRight::Timer1Timer);
    Timer2 = new TTimer(this);
    Timer2->Enabled = false;
    Timer2->OnTimer = Handler(this, &TClientRight::Timer2Timer);
    Timer3 = new TTimer(this);
    Timer3->Enabled = false;
    Timer3->Interval = 250;
    Timer3->OnTimer = Handler(this, &TClientRight::Timer3Timer);

    OnCreate = Handler(this, &TClientRight::FormCreate);
    OnShow = Handler(this, &TClientRight::FormShow);
    OnClose = Handler(this, &TClientRight::FormClose);
    LoadSkin();
}

TClientRight::~TClientRight()
{
    // The edits lose the focus while the form's window goes, after this
    // part of the object is gone: their handlers must not run then.
    for (TXPImgEdit* e : {Edit1, Edit2}) {
        e->OnEnter = nullptr;
        e->OnExit = nullptr;
        e->OnKeyDown = nullptr;
    }
    // A window freed without closing still ends its login first.
    if (loginThread) {
        // The thread holds a pointer to this window, so it must have ended before the object goes.
        // Abort closes the sockets first, which frees a login blocked on them.
        loginThread->Abort();
        delete loginThread;
        loginThread = nullptr;
    }
}

void TClientRight::LoadSkin()
{
    // Applied in rising priority: logo.bmp replaces the drawn background, and Img1.bmp from the
    // skin folder replaces logo.bmp. Without the folder the other pictures stay as drawn.
    if (FileExists(".\\logo.bmp")) LoadBitmap(Image2->Picture->GetBitmap(), ".\\logo.bmp");
    if (!IsFolder(".\\images\\login")) return;
    if (IsNonEmptyFile(".\\images\\login\\Img1.bmp")) LoadBitmap(Image2->Picture->GetBitmap(), ".\\images\\login\\Img1.bmp");
    ReplaceImages(ImageList1, "ImgList1", 3);
    ReplaceImages(ImageList2, "ImgList2", 6);
    ReplaceImages(ImageList3, "ImgList3", 3);
    ReplaceImages(ImageList4, "ImgList4", 3);
    ReplaceImages(ImageList5, "ImgList5", 4);
    ReplaceImages(ImageList6, "ImgList6", 4);
    Image2->Invalidate();
}

void TClientRight::FormCreate(TObject*)
{
    LoadSkin();
    // Comes before the password is read and before SelectServer, because both depend on
    // AccountLibraryLoaded.
    verifyAccount = BindAccountLibrary();
    if (AccountLibraryLoaded) CheckBox1->Caption = "保存用户名";
    if (AccountLibraryLoaded) Label1->Caption = "保存用户名";

    for (ServerEntry& s : servers) s = ServerEntry();
    remember = false;
    std::memset(userName, 0, sizeof userName);
    std::memset(password, 0, sizeof password);

    CheckBox4->Checked = ConfigureMgr::Instance()->GetInt(kSettingFile, "Parameter", "DownEach", 1) == 1;
    MigrateServerSettings();

    const std::string user = UserServerIni();
    char buffer[64] = {};
    GetPrivateProfileStringA("Server", "UserName", "", buffer, sizeof buffer, user.c_str());
    CopyText(userName, sizeof userName, buffer);
    if (!AccountLibraryLoaded) CopyText(password, sizeof password, ReadUserPassword("Server"));
    remember = GetPrivateProfileIntA("Server", "SavePass", 1, user.c_str()) != 0;

    FillServerList();
    // As unsigned, a negative stored index becomes a huge one, so a single comparison sends it
    // back to 0 together with an index beyond the list.
    unsigned last = unsigned(ReadServerStateInt("RIGHT", "lastindex", 0));
    if (last >= unsigned(ListBox1->Items->Count)) last = 0;
    SelectServer(int(last));
    // Must follow FillServerList: it needs the loaded names and rewrites the list items with their
    // speeds.
    ReadSpeeds();
}

void TClientRight::FillServerList()
{
    // Old entries are blanked first, so a shorter new list leaves no leftovers behind it and
    // ServerCount stops at the right place.
    for (ServerEntry& s : servers) s = ServerEntry();
    int n = ReadServerList(servers);
    ListBox1->Items->Clear();
    for (int i = 0; i < n; ++i) ListBox1->Items->Add(servers[i].company);
}

int TClientRight::ServerCount() const
{
    // The first entry without an address or a name ends the list. The result is also capped by the
    // items shown, so an index below it is valid in both servers and ListBox1.
    int n = 0;
    while (n < kMaxServers && servers[n].svraddr[0] && servers[n].company[0]) ++n;
    return std::min(n, int(ListBox1->Items->Count));
}

void TClientRight::SelectServer(int i)
{
    // An index out of range changes nothing, so callers may pass a stored index or one from a
    // dialog, even when the list is empty.
    if (i < 0 || i >= ListBox1->Items->Count || i >= kMaxServers) return;
    ListBox1->ItemIndex = i;
    // Setting the box by code counts as a click and runs CheckBox1Click, which writes the same
    // value back to remember.
    CheckBox1->Checked = remember;
    const bool keep = CheckBox1->Checked;
    Edit1->Text = keep ? userName : "";
    Edit2->Text = keep && !AccountLibraryLoaded ? password : "";
    Edit1->SelectAll();
}

void TClientRight::ReadSpeeds()
{
    const int n = ServerCount();
    const bool many = ListBox1->Items->Count > 5;
    for (int i = 0; i < n; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Speed%d", i);
        servers[i].speed = int32_t(ReadServerStateInt("RIGHT", key, 0));
        // Built from the company name each time, not from the item's present text, so repeated
        // calls do not pile up speeds.
        ListBox1->Items->Put(i, FormatServerItem(servers[i].company, servers[i].speed, many).c_str());
    }
}

void TClientRight::SetStatus(const std::string& text)
{
    // Kept without the dots, which lets Timer3Timer draw the same text again with a different
    // number of them.
    statusText = text;
    Label6->Caption = (statusText + std::string(size_t(std::max(dotCount, 0)), '.')).c_str();
    Label6->Repaint();
}

void TClientRight::Timer3Timer(TObject*)
{
    ++dotCount;
    SetStatus(statusText);
    // Reset after drawing, so three dots stay visible until the next tick: the cycle is 1, 2, 3,
    // 1, with 250 ms between steps.
    if (dotCount >= 3) dotCount = 0;
}

void TClientRight::EnableControls(bool on)
{
    // Zeroed before SetStatus so that the text is drawn again without leftover dots; the running
    // dots are then switched by Timer3, on during a login and off after it.
    dotCount = 0;
    Timer3->Enabled = !on;
    SetStatus(statusText);
    for (TControl* c : std::initializer_list<TControl*>{Button1, Button3, Button4, XPButton1, XPButton2, XPButton3,
                                                        XPButton4, CheckBox1, CheckBox4})
        c->Enabled = on;
    // Read-only rather than disabled, since Edit1 is given the focus just below in both states.
    Edit1->ReadOnly = !on;
    Edit2->ReadOnly = !on;
    // A hidden form or an edit that cannot take the focus must be left alone, as SetFocus fails on
    // it.
    if (Showing() && Edit1->CanFocus()) Edit1->SetFocus();
    Edit1->SelectAll();
}

void TClientRight::ResetTriedCounts()
{
    for (int i = 0; i < ServerCount(); ++i) servers[i].tried = 0;
}

void TClientRight::BuildRetryQueue(int chosen)
{
    retryQueue.clear();
    // tried doubles as the "already queued" mark here, so marks of an earlier round have to go
    // first.
    ResetTriedCounts();
    const int n = ServerCount();
    for (;;) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            // The chosen server is left out because it is tried first anyway, and a speed of 2001
            // or more excludes a server. Speeds 80, 2500, 30 and 0 with server 0 chosen queue up
            // as 3, then 2.
            if (i == chosen || servers[i].tried > 0 || servers[i].speed >= 2001) continue;
            // The strict comparison keeps list order among equal speeds. An unmeasured server has
            // speed 0 and so comes before the measured ones.
            if (best < 0 || servers[i].speed < servers[best].speed) best = i;
        }
        if (best < 0) break;
        servers[best].tried = 1;
        retryQueue.push_back(best);
    }
}

int TClientRight::NextRetryServer()
{
    if (retryQueue.empty()) return -1;
    int i = retryQueue.front();
    retryQueue.pop_front();
    return i;
}

// Buttons and the Enter key pass a sender, which marks the start as the user's own.
void TClientRight::Button1Click(TObject* sender) { StartLogin(sender != nullptr); }

void TClientRight::StartLogin(bool byUser)
{
    const int sel = ListBox1->ItemIndex;
    // Guards servers[sel] below; an empty list has no selection, and its index is negative.
    if (sel < 0 || sel > 31) {
        MessageBoxA(Handle, "请先添加并选择服务器。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    // Must stop here: CheckAccount lets every account through when it has no entry to call.
    if (AccountLibraryLoaded && !verifyAccount) {
        MessageBoxA(Handle, "文件 RODivazodIde.dll 不正确。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    // From here on each failure has to lead to EnableControls(true), either directly or through
    // WM_LOGIN_FAILED, or the window would stay locked.
    EnableControls(false);
    // A retry from NextServer skips this. Rebuilding the queue then would put servers already
    // tried back in, and the retries would not come to an end.
    if (byUser) {
        chosenIndex = sel;
        BuildRetryQueue(chosenIndex);
    }
    ServerEntry& entry = servers[sel];
    entry.tried += 1;
    WriteServerStateInt("RIGHT", "lastindex", sel);

    // Detached and its result ignored, so a slow probe does not hold up the login.
    if (LoginNewsProbe) std::thread(LoginNewsProbe).detach();

    // The credentials, where the information login reads them. The password
    // is stored only in its protected form, and never while the account
    // library checks the account.
    const std::string user = UserServerIni();
    // FormCreate reads this back into remember, which SelectServer uses to decide whether the
    // edits are filled.
    WritePrivateProfileStringA("Server", "SavePass", remember ? "1" : "0", user.c_str());
    const std::string name = First31(Edit1->Text);
    const std::string secret = First31(Edit2->Text);
    WritePrivateProfileStringA("Server", "UserName", name.c_str(), user.c_str());
    CopyText(userName, sizeof userName, name);
    if (AccountLibraryLoaded) {
        WriteUserPassword("Server", std::string());
        std::memset(password, 0, sizeof password);
    } else {
        WriteUserPassword("Server", secret);
        CopyText(password, sizeof password, secret);
    }

    // Has to be written before CheckAccount runs, because the check and its relay read
    // LoginServer, LoginPort, GC and GCPort from this file, not from the entry.
    const char* install = ".\\SERVER.INI";
    WritePrivateProfileStringA("Server", "Address", entry.svraddr, install);
    WritePrivateProfileStringA("Server", "Port", std::to_string(entry.svrport).c_str(), install);
    WritePrivateProfileStringA("Server", "LoginServer", entry.login, install);
    WritePrivateProfileStringA("Server", "LoginPort", std::to_string(entry.loginport).c_str(), install);
    WritePrivateProfileStringA("Server", "GC", entry.GC, install);
    WritePrivateProfileStringA("Server", "GCPort", std::to_string(entry.GCPort).c_str(), install);
    if (LoginSelectF10Server) LoginSelectF10Server(entry.Network);

    // Runs on this thread and shows its own box on refusal, so what remains is to unlock the
    // controls.
    if (verifyAccount && !CheckAccount(name.c_str(), secret.c_str())) {
        EnableControls(true);
        return;
    }

    Timer3->Enabled = true;
    // An earlier thread must have ended before its pointer is overwritten, as this window owns and
    // deletes it.
    StopLoginThread();
    threadTarget = Handle;
    loginThread = new LoginThread(this);
    loginThread->Start();
}

void TClientRight::StopLoginThread()
{
    if (!loginThread) return;
    // Waits for the thread without closing any socket, which suits a thread that has already
    // reported. One that may still be blocked needs Abort.
    loginThread->Stop();
    delete loginThread;
    loginThread = nullptr;
}

void TClientRight::GiveUp()
{
    SetStatus("所有服务器的连接尝试均已失败");
    MessageBoxA(Handle, "无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  ", "错误",
                MB_OK | MB_ICONERROR | MB_TOPMOST);
    EnableControls(true);
}

void TClientRight::NextServer()
{
    // With AutoChangeServer at its default of 1 the question is skipped; with 0 the user is asked
    // before every change, and anything but yes ends the attempts.
    if (GetPrivateProfileIntA("Option", "AutoChangeServer", 1, kServerIni) == 0 &&
        MessageBoxA(Handle, "登录失败，是否尝试其它服务器？", "错误", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        GiveUp();
        return;
    }
    const int next = NextRetryServer();
    if (next < 0) {
        // The queue is used up: the list goes back to the server the user picked, not the last one
        // tried.
        SelectServer(chosenIndex);
        GiveUp();
        return;
    }
    SelectServer(next);
    SetStatus(std::string("尝试连接服务器 ") + servers[next].company);
    // false keeps the queue and chosenIndex, so a further failure goes on to the next entry.
    StartLogin(false);
}

void TClientRight::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_LOGIN_FAILED: {
        // The poster made this text with new[] and gave it away with the message; it is freed
        // below. It may be null, as with code 2, and a general text is shown then.
        char* text = reinterpret_cast<char*>(m.WParam);
        // Done before the controls are unlocked, so no new login can start while the old thread
        // still exists.
        StopLoginThread();
        Timer1->Enabled = false;
        Timer3->Enabled = false;
        SetStatus(text ? std::string("提示: ") + text : std::string("提示: 出错"));
        delete[] text;
        EnableControls(true);
        BringWindowToTop(Handle);
        // Posted, not called: this message is finished before NextServer opens a box or starts
        // another login.
        if (m.LParam == 2) PostMessageA(Handle, WM_LOGIN_NEXT_SERVER, 0, 0);
        break;
    }
    case WM_LOGIN_MARKET: {
        // The unsigned type turns a negative index into a huge one, so the single comparison below
        // covers both ends of the table.
        const uintptr_t i = uintptr_t(m.LParam);
        if (i < MARKET_ROOM) {
            const char* name = MarketInfoTable[i].name;
            SetStatus("提示: 同步 " + std::string(name, strnlen(name, sizeof MarketInfoTable[i].name)) + " 信息");
        }
        break;
    }
    // Setting the result closes the form, and FormClose then waits for the thread and deletes it.
    case WM_LOGIN_DONE:
        Timer3->Enabled = false;
        ModalResult = TModalResult(1);
        break;
    case WM_LOGIN_CONNECTING: {
        // Off and on again, so that each connection attempt gets the full time, 5000 ms unless
        // LoginTimeout says otherwise.
        Timer1->Enabled = false;
        Timer1->Interval = GetPrivateProfileIntA("Option", "LoginTimeout", 5000, kServerIni);
        Timer1->Enabled = true;
        const int sel = ListBox1->ItemIndex;
        std::string name = sel >= 0 && sel < kMaxServers ? servers[sel].company : "";
        SetStatus((m.WParam == 1 ? "尝试连接服务器 " + name + " 的缓存IP" : "尝试连接服务器 " + name));
        break;
    }
    case WM_LOGIN_REDIRECTING:
        SetStatus("提示: 服务器连接中");
        break;
    case WM_LOGIN_VERSION:
        if (m.WParam == 0) {
            SetStatus("提示: 检查版本信息");
        } else if (m.WParam == 1 || m.WParam == 2) {
            SetStatus("提示: 版本需要升级");
            if (m.WParam == 2)
                MessageBoxA(NetNotifyWindow, "客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  ", "提示",
                            MB_OK | MB_ICONERROR | MB_TOPMOST);
        }
        break;
    case WM_LOGIN_PROGRESS:
        SetStatus(ConfigStepText(int(m.LParam)));
        break;
    case WM_LOGIN_ACCEPTED:
        // The server has answered, so the connection limit must not cut off the steps that follow.
        Timer1->Enabled = false;
        break;
    case WM_LOGIN_CLOSE_CLIENTS:
        Timer1->Enabled = false;
        // Makes the login thread's blocked calls fail; the thread itself is kept and still has to
        // be stopped elsewhere.
        if (loginThread) LoginThread::CloseClients();
        break;
    case WM_LOGIN_NEXT_SERVER:
        NextServer();
        m.Result = 0;
        return;
    case WM_LOGIN_DATA_CENTRES:
        if (m.WParam == 0)
            SetStatus("提示: 开始数据初始化");
        else if (m.WParam == 1)
            SetStatus("提示: 初始化期权数据");
        break;
    // The form has no system border, so the frame is drawn here and the base class is not asked to
    // paint its own.
    case WM_NCPAINT:
        DrawFrame();
        m.Result = 0;
        return;
    default:
        break;
    }
    TForm::WndProc(m);
}

void TClientRight::DrawFrame()
{
    // The window DC starts at the window's corner, so the frame's rectangle begins at 0, 0. It has
    // to be given back with ReleaseDC.
    HDC dc = GetWindowDC(Handle);
    if (!dc) return;
    RECT r{0, 0, Width, Height};
    HBRUSH brush = CreateSolidBrush(RGB(38, 102, 138));
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(Handle, dc);
}

void TClientRight::FormShow(TObject*)
{
    // The list may stay hidden, but it still holds the selection: StartLogin takes the server from
    // its ItemIndex.
    const bool shown = ConfigureMgr::Instance()->GetInt(kSettingFile, "Debug", "ShowServerList", 0) != 0;
    ListBox1->Visible = shown;
    LabelTest->Visible = shown;
    LabelOption->Visible = shown;
    // A 1 ms timer puts the speed-test question off until the message loop runs again, after this
    // handler has returned.
    Timer2->Interval = 1;
    Timer2->Enabled = true;
}

void TClientRight::Timer2Timer(TObject*)
{
    Timer2->Interval = 65535;
    // Switched off before any dialog opens, because a dialog's own message loop would deliver
    // further ticks and start the test again.
    Timer2->Enabled = false;
    const int last = ReadServerStateInt("SpeedTest", "LastSpeedTestData", 0);
    // AskSpeedTest = 0 silences the test only once one has been made; with no stored date it still
    // goes on.
    if (GetPrivateProfileIntA("SpeedTest", "AskSpeedTest", 1, kServerIni) == 0 && last != 0) return;
    const int days = DaysSince(last, Today());
    const int interval = int(GetPrivateProfileIntA("SpeedTest", "TestIntervalDays", 30, kServerIni));
    // With the default of 30 days, day 31 starts the test and day 30 does not. A negative count,
    // from a missing or impossible date, starts it too.
    if (days > interval || days < 0) Button5Click(this);
}

TModalResult TClientRight::RunModal(TForm* form)
{
    ModalDialogScope modal;
    TModalResult r = form->ShowModal();
    return r;
}

void TClientRight::Button5Click(TObject*)
{
    if (!ServerSpeedTestDialog) return;
    int chosen = ListBox1->ItemIndex;
    bool ok;
    {
        ModalDialogScope modal;
        ok = ServerSpeedTestDialog(Handle, ListBox1->ItemIndex, &chosen);
    }
    // Leaving here keeps the old test date, so the test comes up again the next time if it was
    // due.
    if (!ok) return;
    // The new choice is selected first, then ReadSpeeds takes the stored speeds and redraws all
    // items.
    if (ListBox1->Items->Count > 0) SelectServer(chosen);
    ReadSpeeds();
    char today[16];
    std::snprintf(today, sizeof today, "%08d", Today());
    WriteServerState("SpeedTest", "LastSpeedTestData", today);
}

void TClientRight::LabelTestClick(TObject*)
{
    if (Button5->Enabled) Button5Click(this);
}

void TClientRight::Button4Click(TObject*)
{
    TQuoteNetworkDlg* dialog = NewForm<TQuoteNetworkDlg>(this);
    dialog->SetSelected(ListBox1->ItemIndex);
    if (RunModal(dialog) == mrOk) {
        // The dialog may have changed the servers, so entries, selection and speeds are loaded
        // anew in this order: the later steps use the list built by the first.
        ListBox1->Items->Clear();
        FillServerList();
        if (ListBox1->Items->Count > 0) SelectServer(dialog->GetSelected());
        ReadSpeeds();
    }
    delete dialog;
}

void TClientRight::XPButton3Click(TObject*)
{
    if (Button4->Enabled) Button4Click(this);
}

void TClientRight::LabelOptionClick(TObject*)
{
    // The first click remembers the present server and queues the others by speed; each click then
    // selects the next one without logging in. After the last, the first server returns with a
    // message and a new round may begin.
    if (retryQueue.empty() && RebuildRetryOnSwitch) {
        chosenIndex = ListBox1->ItemIndex;
        BuildRetryQueue(chosenIndex);
        RebuildRetryOnSwitch = false;
    }
    const int next = NextRetryServer();
    if (next >= 0) {
        SelectServer(next);
        return;
    }
    SelectServer(chosenIndex);
    RebuildRetryOnSwitch = true;
    MessageBoxA(Handle, "最后一台服务器", "信息", MB_OK);
}

void TClientRight::LabelOfflineClick(TObject*)
{
    // In mode 1 this simply cancels. Otherwise Button3 is disabled while a login runs, and the
    // result is then mrCancel, which makes FormClose abort the thread.
    if (mode == 1)
        ModalResult = mrCancel;
    else
        ModalResult = Button3->Enabled ? TModalResult(3) : mrCancel;
}

void TClientRight::LabelQuitClick(TObject*)
{
    if (Button2->Enabled) ModalResult = mrCancel;
}

void TClientRight::XPButton4Click(TObject*)
{
    if (mode == 0) Application->Minimize();
}

void TClientRight::Image2MouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    // The form has no caption to drag, so a press on the background is handed to the system as a
    // window move. The mouse capture must be released first, or the move would not get the mouse.
    ReleaseCapture();
    SendMessageA(Handle, WM_SYSCOMMAND, 0xF012, 0);
}

void TClientRight::Edit1KeyDown(TObject* sender, WORD& key, TShiftState)
{
    if (key != VK_RETURN) return;
    // Marks Enter as used, so the edit does not handle it a second time.
    key = 0;
    if (sender == Edit1) {
        Edit2->SetFocus();
        Edit2->SelectAll();
    } else if (Button1->Enabled) {
        // Passing Button1 instead of null makes this a start by the user, with a new retry queue.
        Button1Click(Button1);
    }
}

void TClientRight::ListBox1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key != VK_RETURN) return;
    key = 0;
    if (Button1->Enabled) Button1Click(Button1);
}

void TClientRight::CheckBox1Click(TObject*) { remember = CheckBox1->Checked; }

void TClientRight::Label1Click(TObject*)
{
    // Setting the state by code counts as a click, which applies it.
    CheckBox1->Checked = !CheckBox1->Checked;
}

void TClientRight::CheckBox4Click(TObject*)
{
    // Stored at each change, not at login, so the choice remains even if the window is cancelled.
    // FormCreate reads it back.
    ConfigureMgr::Instance()->SetInt(kSettingFile, "Parameter", "DownEach", CheckBox4->Checked ? 1 : 0);
}

void TClientRight::Label2Click(TObject*) { CheckBox4->Checked = !CheckBox4->Checked; }

void TClientRight::Timer1Timer(TObject*)
{
    Timer1->Enabled = false;
    // Closing the sockets makes the waiting login fail. The controls are not unlocked here; that
    // happens when the thread's failure message arrives.
    if (loginThread) LoginThread::CloseClients();
    SetStatus("连接服务器超时");
}

void TClientRight::FormClose(TObject*, TCloseAction&)
{
    if (!loginThread) return;
    // A cancel closes the sockets so that the wait is short. After a finished login they must stay
    // open, since the program goes on with these clients, and stopping the thread is enough.
    if (ModalResult == mrCancel)
        loginThread->Abort();
    else
        loginThread->Stop();
    delete loginThread;
    loginThread = nullptr;
}
