/*
 * Shows server and local messages in two windows: a dialog for one text file or web page, and a
 * small pop-up that pages through stored records. Both hold a rich-text box and a browser for the
 * same place and push the unused one beyond the window's right edge instead of hiding it. A stored
 * WEBMSG_ITEM names only a page; MessagePageAddress joins it to the configured base, and an empty
 * result means there is nothing to open. Links in the rich-text boxes are switched on by
 * WatchLinks and come back through each form's WndProc.
 */
#include "message_windows.h"

#include "foundation/configure_mgr.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "uitoolkit/rich_links.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

namespace {

constexpr uint8_t kSettings = 4;  // Setting.ini
// The longest link, in bytes, taken from a "URL:" line.
constexpr size_t kLinkRoom = 511;

// The message web server's base: [News] URL with a scheme.
std::string MessageBase()
{
    // An unset address stays empty and gets no scheme, so that MessagePageAddress can tell it is
    // missing. The limit of 255 applies before the scheme is added.
    std::string base = ConfigureMgr::Instance()->GetString(kSettings, "News", "URL", "").c_str();
    if (base.size() > 255) base.resize(255);
    if (!base.empty() && strncasecmp(base.c_str(), "http:", 5) != 0) base = "http://" + base;
    return base;
}

// The local date as one number whose order is that of the days: December 5 adds 1205 to the year
// times 10000. The pop-up compares such numbers to see whether it was silenced for today.
int Today()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wYear * 10000 + now.wMonth * 100 + now.wDay;
}

// Connects a rich-text box's detected links to its form's window procedure.
void WatchLinks(TCustomRichEdit* edit)
{
    // Reading Handle creates the box's window if it does not exist yet, so anything that must be
    // set before window creation has to precede this call.
    SendMessageA(edit->Handle, EM_AUTOURLDETECT, 1, 0);
    // The mask is read and extended, not replaced, so the notifications already asked for remain.
    // Without ENM_LINK the form would hear nothing of clicks on links.
    const LRESULT mask = SendMessageA(edit->Handle, EM_GETEVENTMASK, 0, 0);
    SendMessageA(edit->Handle, EM_SETEVENTMASK, 0, LPARAM(mask | ENM_LINK));
}

}  // namespace

std::string MessagePageAddress(const WEBMSG_ITEM& item)
{
    // The page need not be terminated inside its field: it ends there.
    const std::string page(item.page, strnlen(item.page, sizeof item.page));
    const std::string base = MessageBase();
    // Either part missing gives an empty address; both windows test for that before they navigate.
    if (base.empty() || page.empty()) return {};
    return base + "/" + page;
}

// Cuts a leading "URL:" line off the text and returns the rest of that line; other text is left
// alone and gives an empty link. From "URL:abc\r\nHello" it returns "abc" and leaves "Hello": the
// line feed is at 8, the text resumes at 9, and the carriage return at 7 is dropped.
std::string TakeLinkLine(std::string& text)
{
    if (text.compare(0, 4, "URL:") != 0) return {};
    size_t end = text.find('\n');
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    // Without a line feed the whole text is the link line, and nothing remains to show.
    if (end == std::string::npos) end = text.size();
    if (end > 4 && text[end - 1] == '\r') --end;
    // A longer link is cut, yet its whole line is removed from the text. end is at least 4 here,
    // so the subtraction cannot wrap.
    std::string link = text.substr(4, std::min(end - 4, kLinkRoom));
    text.erase(0, next);
    return link;
}

// ---- the message window ----

TSysMsgDlg::TSysMsgDlg(TComponent* owner, char kind) : TForm(owner), kind_(kind)
{
    BorderStyle = bsDialog;
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    ClientWidth = 520;
    ClientHeight = 380;
    XPRichEdit1 = MakeControl<TXPRichEdit>(this, "XPRichEdit1", 8, 8, 504, 328);
    XPRichEdit1->ReadOnly = true;
    XPRichEdit1->ScrollBars = ssVertical;
    XPRichEdit1->WantReturns = false;
    XPRichEdit1->Font->Charset = 134;  // GB2312
    CppWebBrowser1 = MakeControl<TCppWebBrowser>(this, "CppWebBrowser1", 8, 8, 504, 328);
    Button1 = MakeControl<TButton>(this, "Button1", 432, 346, 80, 26, "关闭");
    Button1->Default = true;
    Button1->Cancel = true;
    Button1->ModalResult = mrOk;
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 344, 346, 80, 26, "查看");
    XPButton2->Visible = false;
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    // The notice has no close box either; set before the rich-text box
    // below makes the window.
    if (kind != 'a' && kind != 'b' && kind != 'u' && kind != 'd') BorderIcons = TBorderIcons{};

    WatchLinks(XPRichEdit1);
    // The box and the browser share one place; the one not in use waits
    // outside the window, to its right.
    XPRichEdit1->Left = 8;
    // At 620 for the 520 pixel wide window. The text box starts in view; LoadSystemMessage swaps
    // the two.
    CppWebBrowser1->Left = ClientWidth + 100;
    // Kind 'a' shows the web page of the stored system message; the others show a text file. Only
    // the notice in the default case is read without the link rule, so a first line starting with
    // "URL:" would stay visible there.
    switch (kind) {
    case 'a':
        kind_ = '0';
        if (LoadSystemMessage()) kind_ = 'a';
        break;
    case 'b': LoadText(".\\rtmsg.txt", true); break;
    case 'u': LoadText(UpdateNoteFile().c_str(), true); break;
    case 'd': LoadText(".\\tradead.txt", true); break;
    default:
        LoadText(".\\notice.txt", false);
        // The notice is acknowledged, not dismissed.
        Button1->Cancel = false;
        Button1->Caption = "确定";
        break;
    }
}

std::string UpdateNoteFile() { return ConfigureMgr::MakeUserPath("update.txt").c_str(); }

void TSysMsgDlg::LoadText(const char* path, bool linkRule)
{
    std::string text;
    // A failed read leaves the box and the link as they were.
    if (!ReadWholeFileA(path, text, 4u << 20)) return;
    // Must come before the text is shown, because it removes the link line from it.
    if (linkRule) SetLink(TakeLinkLine(text));
    XPRichEdit1->Text = text.c_str();
}

void TSysMsgDlg::SetLink(const std::string& link)
{
    link_ = link;
    // The button is visible exactly while there is a link to open.
    XPButton2->Visible = !link_.empty();
}

// Opens the page of the first stored record in the browser and returns true only if navigation was
// started. If the file cannot be opened, the layout stays as it was; once it is open the browser
// takes the visible place, even when the record then proves too short or has no address.
bool TSysMsgDlg::LoadSystemMessage()
{
    std::string record;
    uint64_t size = 0;
    bool opened = false;
    ReadFileHeadA(SystemMessageFile().c_str(), record, sizeof(WEBMSG_ITEM), size, &opened);
    if (!opened) return false;
    XPRichEdit1->Left = ClientWidth + 100;
    CppWebBrowser1->Left = 8;
    // A shorter record would make the copy below read past the end of the buffer.
    if (record.size() < sizeof(WEBMSG_ITEM)) return false;
    WEBMSG_ITEM item;
    std::memcpy(&item, record.data(), sizeof item);
    const std::string address = MessagePageAddress(item);
    if (address.empty()) return false;
    // A new number each time keeps caches from answering with an old page.
    std::mt19937 random{uint32_t(GetSystemTimeMicroseconds())};
    char suffix[32];
    // The number lies between 0 and 32767, so the suffix takes at most 11 characters.
    std::snprintf(suffix, sizeof suffix, "?temp=%u", unsigned(random() % 32768));
    CppWebBrowser1->Navigate((address + suffix).c_str());
    return true;
}

void TSysMsgDlg::Button1Click(TObject*) { Close(); }

void TSysMsgDlg::XPButton2Click(TObject*)
{
    if (!link_.empty()) OpenWebAddress(Handle, link_.c_str());
}

void TSysMsgDlg::FormCloseQuery(TObject*, bool& canClose)
{
    // For the other kinds the caller's canClose stands.
    if (kind_ != 'u') return;
    // The update notes give way to the system message first.
    canClose = false;
    // With the kind changed, the next request to close is no longer refused: the first close of
    // the update notes switches to the system message, the second ends the window.
    kind_ = 'a';
    // The link belonged to the update notes, so its button goes with it.
    SetLink("");
    Caption = "系统消息";
    if (LoadSystemMessage()) kind_ = '0';
}

void TSysMsgDlg::WndProc(TMessage& message)
{
    // Link notifications go to the box's parent, which is this form; one that was handled must not
    // reach the default processing.
    if (HandleRichEditLink(Handle, XPRichEdit1, message)) return;
    TForm::WndProc(message);
}

// ---- the real-time message pop-up ----

TQQMsgDlg::TQQMsgDlg(TComponent* owner) : TForm(owner)
{
    Caption = "系统通告";
    BorderStyle = bsNone;
    FormStyle = fsStayOnTop;
    ClientWidth = 393;
    ClientHeight = 283;
    Color = TColor(kBackground);
    Image1 = MakeControl<TImage>(this, "Image1", 0, 0, 393, 283);
    // At 1100 it lies far right of the 393 pixel wide form, out of sight, with the browser in the
    // message area.
    XPRichEdit1 = MakeControl<TXPRichEdit>(this, "XPRichEdit1", 1100, 31, 377, 226);
    CppWebBrowser1 = MakeControl<TCppWebBrowser>(this, "CppWebBrowser1", 6, 31, 377, 226);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 180, 259, 65, 20, "上一条");
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 318, 259, 65, 20, "下一条");
    Label1 = MakeControl<TLabel>(this, "Label1", 260, 262, 40, 14, "0/0");
    Label1->AutoSize = true;
    Label1->Transparent = true;
    // No control takes the keyboard: the pop-up never takes the focus.
    for (TWinControl* c : std::initializer_list<TWinControl*>{XPRichEdit1, CppWebBrowser1, XPButton1, XPButton2})
        c->TabStop = false;
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    // OnClick carries no position, so the press is remembered here for Image1Click to test.
    Image1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        pressX_ = x;
        pressY_ = y;
    };
    Image1->OnClick = [this](TObject*) { Image1Click(pressX_, pressY_); };
    // The second press of a fast pair arrives as a double click; without this handler quick clicks
    // on the check box would lose a toggle.
    Image1->OnDblClick = [this](TObject*) { Image1Click(pressX_, pressY_); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    DrawBackground();

    blockedDate_ = ConfigureMgr::Instance()->GetInt(kSettings, "Parameter", "Networkblocked", 0);
    // The setting holds the last day for which the pop-up was silenced, in the form of Today().
    // The default 0 is below any real date.
    notAgain_ = blockedDate_ >= Today();
    WatchLinks(XPRichEdit1);
    std::string file;
    uint64_t size = 0;
    // Only a file of whole records is read; anything else is ignored whole.
    const std::string stored = RealtimeMessageFile();
    // Asks for no bytes, only for the file's size, which is checked before anything is read in
    // full.
    ReadFileHeadA(stored.c_str(), file, 0, size);
    if (size > 0 && size % sizeof(WEBMSG_ITEM) == 0 && size <= (64u << 20) &&
        ReadWholeFileA(stored.c_str(), file, size) && file.size() == size) {
        // The records are stored as plain structures, so the file's bytes are copied straight into
        // the vector; the multiple-of-size test above makes the lengths agree.
        messages_.resize(size / sizeof(WEBMSG_ITEM));
        std::memcpy(messages_.data(), file.data(), size);
        index_ = 0;
    }
    ShowCurrent();
}

// Paints the pop-up's whole face into one bitmap. Image1Click, ShowCurrent, DrawCheckBox and
// WndProc use fixed coordinates that match this picture, so moving a part here means moving its
// numbers there.
void TQQMsgDlg::DrawBackground()
{
    TBitmap* picture = Image1->Picture->Bitmap;
    picture->SetSize(391, 282);
    TCanvas* c = picture->Canvas;
    c->Brush->Color = TColor(kBackground);
    c->FillRect(TRect(0, 0, 391, 282));
    // The title strip with its information sign, the title and the cross.
    c->Brush->Color = TColor(0xE0C89A);
    c->FillRect(TRect(0, 0, 391, 22));
    c->Brush->Color = TColor(0xC07020);
    c->Pen->Color = TColor(0xC07020);
    c->Ellipse(5, 4, 19, 18);
    c->Font->Name = "宋体";
    c->Font->Height = -12;
    c->Font->Color = clWhite;
    // With a clear brush the text is drawn without a filled background and the strip shows
    // through.
    c->Brush->Style = bsClear;
    c->TextOut(10, 5, "i");
    c->Font->Color = clBlack;
    c->TextOut(24, 5, "系统通告");
    c->Pen->Color = TColor(0x404040);
    c->MoveTo(375, 5);
    c->LineTo(385, 15);
    c->MoveTo(384, 5);
    c->LineTo(374, 15);
    // The framed message area.
    c->Brush->Style = bsSolid;
    c->Brush->Color = clWhite;
    c->Pen->Color = TColor(0xA09080);
    c->Rectangle(5, 30, 384, 258);
    c->Brush->Style = bsClear;
    c->Font->Color = TColor(0xC05000);
    c->TextOut(312, 262, "查看详细信息");
    c->Brush->Style = bsSolid;
    DrawCheckBox();
}

void TQQMsgDlg::DrawCheckBox()
{
    TCanvas* c = Image1->Picture->Bitmap->Canvas;
    // Brush, pen and font are all set again because SetKind also calls this on its own, when the
    // canvas may hold other settings.
    c->Brush->Style = bsSolid;
    c->Brush->Color = TColor(kBackground);
    c->FillRect(TRect(7, 261, 95, 274));
    c->Brush->Color = clWhite;
    c->Pen->Color = TColor(0x808080);
    c->Rectangle(7, 261, 21, 275);
    c->Brush->Style = bsClear;
    c->Font->Name = "宋体";
    c->Font->Height = -12;
    c->Font->Color = clBlack;
    c->TextOut(23, 262, "今日不再提示");
    c->Brush->Style = bsSolid;
}

void TQQMsgDlg::SetKind(int kind)
{
    kind_ = kind;
    // The network-slow notice keeps its check box in sight (the refresh
    // paints it over for the other kinds).
    if (kind_ == 3) {
        DrawCheckBox();
        Image1->Invalidate();
    }
}

// Brings page, buttons and counter in line with index_; the constructor and both paging buttons
// end here. At index 0 of 5 records the counter reads "1/5" and only "下一条" is enabled, and with no
// records it reads "0/0".
void TQQMsgDlg::ShowCurrent()
{
    TCanvas* c = Image1->Picture->Bitmap->Canvas;
    c->Brush->Style = bsSolid;
    c->Brush->Color = TColor(kBackground);
    if (kind_ != 3) c->FillRect(TRect(7, 261, 95, 274));
    c->FillRect(TRect(312, 262, 383, 274));
    Image1->Invalidate();
    XPRichEdit1->Left = 1100;
    CppWebBrowser1->Left = 6;
    const int count = Count();
    if (count > 0 && index_ >= 0 && index_ < count) {
        const std::string address = MessagePageAddress(messages_[size_t(index_)]);
        // A record without an address starts no navigation, so the browser keeps what it showed
        // before.
        if (!address.empty()) CppWebBrowser1->Navigate(address.c_str());
    }
    XPButton1->Enabled = index_ + 1 < count;
    XPButton2->Enabled = index_ > 0;
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", count ? index_ + 1 : 0, count);
    Label1->Caption = counter;
    // Centres the counter between the buttons, after the caption is set because AutoSize changes
    // its width. The gap runs from 245 to 318; a label 33 wide gets (73 - 33) / 2 = 20 and starts
    // at 265.
    Label1->Left = XPButton2->Left + XPButton2->Width +
                   (XPButton1->Left - XPButton2->Left - XPButton2->Width - Label1->Width) / 2;
}

void TQQMsgDlg::XPButton1Click(TObject*)
{
    // Keeps index_ inside the records even if the button's enabled state were out of date.
    if (index_ + 1 >= Count()) return;
    ++index_;
    ShowCurrent();
}

void TQQMsgDlg::XPButton2Click(TObject*)
{
    if (index_ <= 0) return;
    --index_;
    ShowCurrent();
}

void TQQMsgDlg::Image1Click(int x, int y)
{
    // The area around the cross. It starts right of the part that WndProc reports as caption, so
    // clicks here reach the picture.
    if (x >= 369 && x <= 390 && y >= 0 && y <= 19) {
        Close();
        return;
    }
    // The check box responds for kind 3 only, and its caption counts as part of it. The choice is
    // written to the settings in FormClose, not here.
    if (kind_ != 3 || x < 7 || x > 94 || y < 261 || y > 273) return;
    notAgain_ = !notAgain_;
    TCanvas* c = Image1->Picture->Bitmap->Canvas;
    if (notAgain_) {
        static const int tick[][2] = {{16, 264}, {15, 265}, {16, 265}, {10, 266}, {14, 266}, {15, 266}, {16, 266},
                                      {10, 267}, {11, 267}, {13, 267}, {14, 267}, {15, 267}, {10, 268}, {11, 268},
                                      {12, 268}, {13, 268}, {14, 268}, {11, 269}, {12, 269}, {13, 269}, {12, 270}};
        for (const auto& p : tick) c->Pixel(p[0], p[1], TColor(kTick));
    } else {
        c->Brush->Style = bsSolid;
        c->Brush->Color = clWhite;
        // Clears the inside only. FillRect leaves out the right and bottom edges, so it covers 8
        // to 18 across and keeps the frame at 7 and 20.
        c->FillRect(TRect(8, 262, 19, 273));
    }
    Image1->Repaint();
}

void TQQMsgDlg::FormCreate(TObject*)
{
    // At the main window's lower right, shown without taking the focus from
    // whatever the user works in.
    RECT main{};
    auto* mainWindow = dynamic_cast<TWinControl*>(GetOwner());
    if (mainWindow && mainWindow->HandleAllocated()) GetWindowRect(mainWindow->Handle, &main);
    // With the main window's right edge at 1000 and bottom at 700, a pop-up of 393 by 283 goes to
    // 606, 401.
    SetBounds(main.right - Width - 1, main.bottom - Height - 16, Width, Height);
    Show();
}

void TQQMsgDlg::CreateParams(TCreateParams& params)
{
    // The base fills in the styles first; the extra bit is added to them.
    TForm::CreateParams(params);
    // Neither showing it nor a click on it takes the activation from the
    // window the user works in.
    params.ExStyle |= WS_EX_NOACTIVATE;
}

void TQQMsgDlg::FormClose(TObject*, TCloseAction& action)
{
    // Closing only hides the form, so the object and its records remain.
    action = caHide;
    const int today = Today();
    // Written only for kind 3 with the box ticked, and not when the stored date already covers
    // today.
    if (kind_ == 3 && notAgain_ && blockedDate_ < today)
        ConfigureMgr::Instance()->SetInt(kSettings, "Parameter", "Networkblocked", today);
}

void TQQMsgDlg::WndProc(TMessage& message)
{
    // Links come first, as in the message window.
    if (HandleRichEditLink(Handle, XPRichEdit1, message)) return;
    if (message.Msg == WM_NCHITTEST) {
        // The message carries screen coordinates, which may be negative with several monitors;
        // these macros keep the sign.
        POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
        ::ScreenToClient(Handle, &p);
        // The picture's title strip moves the window.
        message.Result = p.x <= 366 && p.y <= 21 ? HTCAPTION : HTCLIENT;
        // Reporting a caption lets Windows do the dragging. Stopping at x 366 leaves the cross as
        // client area, so that it still gets its clicks.
        return;
    }
    TForm::WndProc(message);
}
