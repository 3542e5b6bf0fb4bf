// The trading-system login page: the login (and unlock) click, the confirm
// button that walks through the investor page, the notices and the
// statement, the soft keypad, the verification code, the centring of the
// page, the connection text and the help page's links.
#include "trading/position_keeping.h"
#include "trading/trade_panel.h"

#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "marketdata/trade_code_index.h"
#include "network/service_rights.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace {

// Takes the user from typed account and password to the open trading page. XPButton5Click checks
// the entries, opens the log and calls LogIn; a zero result means the connection is under way, so
// the login controls stay disabled. XPButton19Click then works as a state machine on TradeState():
// a step sends a query and shows the login page with a status, or moves on at once. The password
// stays in a TSecretText, against which a locked panel checks the typed one. AutoRelogin lets the
// steps skip the texts a user would have to read and is cleared by failed login checks.
constexpr UINT kTradeFocusLost = WM_USER + 1543;
const char* const kBrokerNoteFile = "..\\cfg\\brokernote.txt";

// Not owned here: the installer keeps the object alive, and null means none is installed, which
// ConfirmScripts tests for.
TradeAutoOrders* autoOrders = nullptr;

// The text of a control cut to at most limit bytes, never inside a
// two-byte character.
std::string Cut(const AnsiString& text, size_t limit)
{
    std::string s = text.c_str();
    if (s.size() <= limit) return s;
    size_t end = 0;
    while (end < limit) {
        // A byte from 0x81 up with another behind it counts as a two-byte character. With limit 3
        // and two such characters, the first brings end to 2, the second would reach 4, so 2 bytes
        // are kept.
        const size_t step = (uint8_t(s[end]) >= 0x81 && end + 1 < s.size()) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    return s.substr(0, end);
}

// The bytes are overwritten before clear(), which by itself only resets the length. sodium_memzero
// is used because a plain memset on a dying buffer may be optimised away.
void Wipe(std::string& s)
{
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// Empties an edit's text so that no copy of a typed secret stays in it.
void WipeEdit(TXPEdit* edit) { edit->Text = ""; }

// Returns "" when the library does not offer the call. The result names the section of the login
// settings file.
std::string ShortNameOfSystem()
{
    char name[16] = {};
    const TradeLibraryCalls& lib = TradeLibrary();
    if (lib.GetShortNameOfTradeSystem) lib.GetShortNameOfTradeSystem(name);
    name[sizeof name - 1] = 0;
    return name;
}

// Local date as yyyymmdd. tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 15 give
// 20240315.
int32_t Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int32_t((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

}  // namespace

void InstallTradeAutoOrders(TradeAutoOrders* orders) { autoOrders = orders; }
TradeAutoOrders* InstalledTradeAutoOrders() { return autoOrders; }

// Takes a nonzero result of LogIn; zero means success there and never reaches this function from
// XPButton5Click.
const char* InitializeFailureText(int result)
{
    switch (result) {
    case 0x7FFFFFFA: return "登录失败，文件 ZORerazO2Z.dll 丢失或不正确。";
    case 0x7FFFFFFB: return "登录失败，交易初始化失败。";
    case 0x7FFFFFFC: return "登录失败。";
    case 0x7FFFFFFD: return "登录失败，内部错误。";
    case 0x7FFFFFFE: return "登录失败。内存不足，交易无法初始化。";
    default: return "登录失败，未知错误。";
    }
}

// States from 0 up need no text. -1 is a lost connection being restored, -2 a disconnection by the
// server, and anything lower a failed new login.
const char* ConnectionStateText(intptr_t state)
{
    if (state >= 0) return "";
    if (state == -1) return "交易服务器已断开。正在自动重连，请等待...";
    if (state == -2) return "您已被交易服务器断开。";
    return "重新登录时出现错误。";
}

bool ShellOpen(const char* address) { return ShellSucceeded(ShellExecuteA(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL)); }

// The shared log and list hooks are cleared only while they still point at this panel, so a
// registration made by another panel survives.
TTradePanel::~TTradePanel()
{
    *Self = nullptr;
    if (VerifyBitmap) DeleteObject(VerifyBitmap);
    // The book and the automatic orders stop writing to this panel's log and list.
    if (AccountTradeLog() == &TradeLog) SetAccountTradeLog(nullptr);
    if (PositionHooks().positionList == XPListView3) PositionHooks().positionList = nullptr;
}

// The comparison includes the bytes behind the text, so both buffers need zero tails. Typed text
// longer than the buffer is cut as the constructor cuts it, and typed must not be null.
bool TSecretText::Equals(const char* typed) const
{
    // Both sides are compared over the whole buffer, so the time does not
    // tell how many characters matched.
    char other[sizeof text_] = {};
    const size_t n = std::min(std::strlen(typed), sizeof other - 1);
    std::memcpy(other, typed, n);
    const bool same = sodium_memcmp(other, text_, sizeof other) == 0 && n == length_;
    sodium_memzero(other, sizeof other);
    return same;
}

// Copies the characters without a terminator, so the end of the string and the zero tail Equals
// compares must come from text_'s initial value. Longer text is cut to leave one byte free.
TSecretText::TSecretText(const char* text)
{
    length_ = std::min(std::strlen(text), sizeof text_ - 1);
    std::memcpy(text_, text, length_);
}

// Replacing or releasing LoginPassword runs this, so the old password is erased at that moment.
TSecretText::~TSecretText() { sodium_memzero(text_, sizeof text_); }

void TSecretText::Wipe(char* bytes, size_t n)
{
    if (bytes && n) sodium_memzero(bytes, n);
}

// False as well when no password is held.
bool TTradePanel::PasswordMatches(const char* typed) const { return LoginPassword && LoginPassword->Equals(typed); }

bool TTradePanel::HoldsLoginPassword() const { return LoginPassword != nullptr; }

// Red in size 11 is used for errors, blue in size 9 for progress and hints.
void TTradePanel::SetStatus(const char* text, bool red)
{
    Label10->Font->Color = red ? TColor(RGB(255, 0, 0)) : TColor(RGB(0, 0, 255));
    Label10->Font->Size = red ? 11 : 9;
    Label10->Caption = text;
}

// XPButton5 is in the set, so a second login cannot be clicked while one runs. Disabling XPEdit5
// also stops the soft keypad, which tests that flag.
void TTradePanel::EnableLoginControls(bool on)
{
    XPListBox1->Enabled = on;
    for (TXPRadioButton* r : XPRadioButtonUI) r->Enabled = on;
    XPComboBox1->Enabled = on;
    XPEdit5->Enabled = on;
    XPComboBoxSecurityType->Enabled = on;
    XPEditSK1->Enabled = on;
    XPCheckBox1->Enabled = on;
    Label1->Enabled = on;
    XPButton5->Enabled = on;
}

// Moves the account to the front of the stored list. Only the settings file changes; the combo's
// items are read, not reordered.
void TTradePanel::SaveAccountList(const char* account)
{
    const std::string file = LoginSettingsFile();
    const std::string section = ShortNameOfSystem();
    if (!XPCheckBox1->Checked) {
        WritePrivateProfileStringA(section.c_str(), "SaveAccount", "0", file.c_str());
        return;
    }
    WritePrivateProfileStringA(section.c_str(), "SaveAccount", "1", file.c_str());
    const int n = XPComboBox1->Items->GetCount();
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
        if (strcasecmp(AnsiString(XPComboBox1->Items->Strings(i)).c_str(), account) == 0) found = i;
    // Already first in the list, so there is nothing to rewrite.
    if (found == 0) return;
    WritePrivateProfileStringA(section.c_str(), "Account0", account, file.c_str());
    // Entries in front of the account's old place shift down by one, later ones stay. With A, B, C
    // stored, logging in as C (found 2) writes C, A, B and keeps the count; a new D writes D, A,
    // B, C and raises the count to 4.
    const int last = found > 0 ? found : n;
    for (int i = 1; i <= last; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Account%d", i);
        WritePrivateProfileStringA(section.c_str(), key, AnsiString(XPComboBox1->Items->Strings(i - 1)).c_str(),
                                   file.c_str());
    }
    if (found < 0) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", n + 1);
        WritePrivateProfileStringA(section.c_str(), "AccountCount", count, file.c_str());
    }
}

// Cheap checks come first and nothing is stored or sent until they pass. Each failed login check
// clears AutoRelogin, so an automatic login does not repeat with the same entries.
void TTradePanel::XPButton5Click(TObject*)
{
    SetStatus("", true);
    if (XPListBox1->ItemIndex < 0) {
        SetStatus("请先选择交易服务器。", true);
        AutoRelogin = false;
        return;
    }
    const std::string account = Cut(XPComboBox1->Text, 31);
    std::string password = Cut(XPEdit5->Text, 47);
    const std::string security = Cut(XPEditSK1->Text, 15);
    // Erases the local password copy on every return below, so a new early return needs no wipe of
    // its own.
    struct Wiper {
        std::string& s;
        ~Wiper() { Wipe(s); }
    } wiper{password};
    if (account.empty() || password.empty()) {
        SetStatus("登录失败。请填写用户号及交易密码。", true);
        AutoRelogin = false;
        return;
    }
    // A locked panel is still logged in, so the password alone unlocks it, without code, rights or
    // a new connection. The panel's flag and the book's are cleared together, and the typed text
    // is wiped whether it matched or not.
    if (TradeLocked) {
        if (PasswordMatches(password.c_str())) {
            SetStatus("", false);
            SetTradeState(tsPageTrade);
            Panel7Resize(nullptr);
            TradeLocked = false;
            TradeBook::Instance().locked = false;
        } else {
            SetStatus("交易密码错误。", true);
        }
        WipeEdit(XPEdit5);
        return;
    }
    const int kind = XPComboBoxSecurityType->ItemIndex;
    // A wrong code draws a new one, so the old digits cannot be tried again. Kind 1 is tested here
    // just for being filled in; other kinds need no entry.
    if (kind == 0 && security != VerifyCode) {
        SetStatus("请填入正确的验证码。", true);
        PanelVerifyClick(nullptr);
        AutoRelogin = false;
        return;
    }
    if (kind == 1 && security.empty()) {
        SetStatus("请填入正确的动态密码。", true);
        AutoRelogin = false;
        return;
    }
    if (XPRadioButtonUI[2]->Checked && !HasServiceRight(kRightQuickOrderPanel)) {
        SetStatus("登录失败，您没有使用“快单手”的权限。", true);
        AutoRelogin = false;
        return;
    }
    if (XPRadioButtonUI[3]->Checked && !HasServiceRight(kRightArbitrage)) {
        SetStatus("登录失败，您没有使用“套利”的权限。", true);
        AutoRelogin = false;
        return;
    }
    if (!TraderDll.Initialize) {
        SetStatus("登录失败，请重新安装本软件。", true);
        AutoRelogin = false;
        return;
    }
    // OpenTradeLog shows its own message, so no status is set. The controls are still enabled at
    // this point and need no resetting.
    if (!OpenTradeLog(account.c_str(), Today())) {
        AutoRelogin = false;
        return;
    }
    EnableLoginControls(false);
    const std::string file = LoginSettingsFile();
    const std::string section = ShortNameOfSystem();
    const int server = XPListBox1->ItemIndex;
    // The server index is stored under the trading system's own section, the security type under
    // the common "UI" section.
    char number[16];
    std::snprintf(number, sizeof number, "%i", server);
    WritePrivateProfileStringA(section.c_str(), "server", number, file.c_str());
    std::snprintf(number, sizeof number, "%i", kind);
    WritePrivateProfileStringA("UI", "SecType", number, file.c_str());
    LoginServerIndex = server;
    LoginAccount = account;
    // Assigning destroys the previous TSecretText, which wipes itself. Account and password are
    // set before LogIn and stay set if it fails.
    LoginPassword = std::make_unique<TSecretText>(password.c_str());
    const int r = LogIn(account.c_str(), password.c_str());
    if (r == 0) {
        WipeEdit(XPEdit5);
        SetStatus("正在连接服务器...", false);
        int mode = omNormal;
        if (XPRadioButtonUI[1]->Checked) mode = omKeyboard;
        else if (XPRadioButtonUI[2]->Checked) mode = omQuickHand;
        else if (XPRadioButtonUI[3]->Checked) mode = omArbitrage;
        // Indexed by mode, which must be 0 to 3. The file's numbers differ from the mode's: mode 0
        // is stored as "1" and mode 1 as "0", while 2 and 3 are stored unchanged.
        static const char* const kStored[4] = {"1", "0", "2", "3"};
        WritePrivateProfileStringA("Script", "SimpleUI", kStored[mode], file.c_str());
        TradeSettings.OrderPanelMode = mode;
        if (mode == omKeyboard) TradeSettings.KeyboardOrder = true;
        // Saved only after LogIn returned 0, so an account whose login could not start does not
        // enter the list.
        SaveAccountList(account.c_str());
        return;
    }
    // Undoes the disabling above so the user can correct the entries and try again. The typed
    // password stays in its field here, unlike after a successful start.
    SetStatus(InitializeFailureText(r), true);
    EnableLoginControls(true);
    LabelSK1->Visible = true;
    XPComboBoxSecurityType->Visible = true;
    XPEditSK1->Visible = true;
    // The focus goes to the password field directly (no click is made).
    if (XPEdit5->HandleAllocated() && XPEdit5->CanFocus()) XPEdit5->SetFocus();
    AutoRelogin = false;
}

// Each click acts on the current state. Where a query was accepted, the login page shows its
// status while the answer is awaited; a trading call that the library lacks counts as result 1, a
// failure.
void TTradePanel::XPButton19Click(TObject*)
{
    // The status is set last, so its text stands after the close and the reload of the settings.
    auto failAndReset = [this](const char* format, int r) {
        OnTradeCloseClick(nullptr);
        LoadTradeSettings(0);
        char text[128];
        std::snprintf(text, sizeof text, format, r);
        SetStatus(text, true);
    };
    switch (TradeState()) {
    case tsInvestorInfo: {
        std::string note;
        // The note is read up to 1 MiB (1 << 20) and shown once before the notices. An automatic
        // login, or a note that cannot be read, falls through to the next step as if it had been
        // accepted.
        if (!AutoRelogin && ReadWholeFileA(kBrokerNoteFile, note, 1 << 20)) {
            XPRichEdit1->Text = note.c_str();
            XPButton19->Caption = "认可";
            XPButton18->Caption = "不认可";
            SetTradeState(tsBrokerNote);
            Panel7Resize(nullptr);
            if (XPRichEdit1->HandleAllocated() && XPRichEdit1->CanFocus()) XPRichEdit1->SetFocus();
            return;
        }
        [[fallthrough]];
    }
    case tsBrokerNote: {
        // Gives the buttons back the captions that the note page replaced.
        XPButton19->Caption = "确认";
        XPButton18->Caption = "退出";
        const int r = TraderDll.QueryBrokerNotice ? TraderDll.QueryBrokerNotice() : 1;
        if (r == 0) {
            SetStatus("正在查询系统通知...", false);
            SetTradeState(tsLogin);
            XPRichEdit1->Text = "";
            Panel7Resize(nullptr);
            return;
        }
        // No notice can be asked for, so the next step runs at once. The state must be set before
        // the nested call, which would otherwise enter this same case again.
        SetTradeState(tsBrokerNotice);
        XPButton19Click(nullptr);
        return;
    }
    case tsBrokerNotice: {
        XPRichEdit1->Text = "";
        const intptr_t flags = XPRichEdit1->Tag;
        // Tag decides whether a settlement statement is asked for: 0 and 65536 have an empty low
        // word and 65537 is above the limit, so they finish the login here, while 1 goes on to the
        // query.
        if (AutoRelogin || (flags & 0xFFFF) == 0 || flags > 65535) {
            PostTradeEvent(kTradeEventConfirmed, 0, 0);
            return;
        }
        const int r = TraderDll.QuerySettlementInfo ? TraderDll.QuerySettlementInfo("", 1, 1) : 1;
        if (r != 0) {
            failAndReset("查询结算单失败 (%i) ", r);
            return;
        }
        SetStatus("正在查询结算单...", false);
        SetTradeState(tsLogin);
        XPRichEdit1->Text = "";
        Panel7Resize(nullptr);
        return;
    }
    case tsSettlement: {
        XPRichEdit1->Text = "";
        // Sets the text size to 11 again once the statement has been read.
        XPRichEdit1->Font->Size = 11;
        const int r = TraderDll.SettlementInfoConfirm ? TraderDll.SettlementInfoConfirm() : 1;
        if (r != 0) {
            failAndReset("确认结算单失败 (%i) ", r);
            return;
        }
        SetStatus("确认结算单...", false);
        SetTradeState(tsLogin);
        Panel7Resize(nullptr);
        return;
    }
    case tsScriptProgress: ConfirmScripts(); return;
    default: return;
    }
}

// Leaves the script progress page. Tasks still queued are dropped only after the user agrees;
// answering no returns with page, text and queue unchanged.
void TTradePanel::ConfirmScripts()
{
    TradeAutoOrders* orders = InstalledTradeAutoOrders();
    if (orders && !orders->ScriptQueueEmpty()) {
        HWND owner = EventWindow;
        if (MessageBoxA(owner, "中止所有的任务吗？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
        orders->ClearScriptQueue();
        WriteTradeLog(3015, "0||1|用户中止了所有任务");
    }
    XPRichEdit1->Text = "";
    XPButton19->Caption = "确认";
    if (TradeLocked || !Panel7Host) return;
    // The host's Tag holds the page to go back to. Just the trade and positions pages are
    // accepted, other values lead to the trade page, and the Tag is reset so it serves one return.
    const intptr_t back = Panel7Host->Tag;
    SetTradeState(back == tsPageTrade || back == tsPagePositions ? int32_t(back) : tsPageTrade);
    Panel7Host->Tag = 0;
    Panel7Resize(nullptr);
}

// Edits the password text for the soft keypad: key 10 removes the last byte, the others append
// their caption. Text of 63 bytes or more takes no further key.
void TTradePanel::XPButton7Click(TObject* Sender)
{
    auto* key = dynamic_cast<TXPButton*>(Sender);
    if (!key || !XPEdit5->Enabled) return;
    std::string text = AnsiString(XPEdit5->Text).c_str();
    if (key == SoftKeys[10]) {
        if (text.empty()) return;
        text.pop_back();
    } else {
        if (text.size() >= 63) return;
        text += AnsiString(key->Caption).c_str();
    }
    XPEdit5->Text = text.c_str();
    // The edit has its text by now, so the working copy of the password is erased.
    Wipe(text);
}

// Posted, not sent, so the focus is handled after the current change has finished. The control
// travels as a pointer and must still exist when the message arrives.
void TTradePanel::XPButton7Exit(TObject*)
{
    HWND window = EventWindow;
    if (window) PostMessageA(window, kTradeFocusLost, 0, LPARAM(XPEdit5));
}

void TTradePanel::XPButton39Exit(TObject*)
{
    HWND window = EventWindow;
    if (window) PostMessageA(window, kTradeFocusLost, 0, LPARAM(XPButton39));
}

void TTradePanel::ImageSoftKeyClick(TObject*)
{
    PanelSoftKey->Visible = true;
    PanelSoftKey->BringToFront();
}

// Draws the code once into a bitmap that PanelVerifyDraw copies, so a repaint shows the same
// picture and only a call of this method changes the digits.
void TTradePanel::PanelVerifyClick(TObject*)
{
    // The digits come from the system's random source, not from a clock seed.
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 9), angle(0, 299), colour(0, 0x80807F);
    for (int i = 0; i < 4; ++i) VerifyCode[i] = char('0' + digit(source));
    VerifyCode[4] = 0;
    // A panel without size still gets a 1 by 1 bitmap, since a zero size would not give a usable
    // one.
    const int w = std::max(int(PanelVerify->Width), 1), h = std::max(int(PanelVerify->Height), 1);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 4; ++i) {
        // The angle is in tenths of a degree, so each digit is tilted by 0 to 29.9 degrees. The
        // digits start 20 pixels apart.
        HFONT font = CreateFontA(-22, 0, angle(source), 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                                 FF_SWISS, "Tahoma");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, COLORREF(colour(source)));
        TextOutA(dc, 20 * i, 0, VerifyCode + i, 1);
        // A font must be out of the context before it is deleted.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    // The bitmap has to leave this context before PanelVerifyDraw can select it into another, as
    // it can be in only one at a time.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    if (VerifyBitmap) DeleteObject(VerifyBitmap);
    VerifyBitmap = bitmap;
    PanelVerify->Invalidate();
}

// Source and target use the same offsets, so a partial repaint copies the matching part of the
// picture.
void TTradePanel::PanelVerifyDraw(TObject*, HDC dc, RECT* rect)
{
    if (!VerifyBitmap) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, VerifyBitmap);
    BitBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, source, rect->left, rect->top,
           SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// The picture belongs to item 0, the kind for which the login click compares the digits.
void TTradePanel::XPComboBoxSecurityTypeChange(TObject*)
{
    PanelVerify->Visible = XPComboBoxSecurityType->ItemIndex == 0 && XPComboBoxSecurityType->Visible;
}

void TTradePanel::XPRadioButtonUI1Click(TObject*) { SetStatus("电信、联通用户请分别登录电信、联通站点。", false); }

// The shift comes from the group's present place, so repeated calls do not drift. With left 20,
// group width 400 and panel width 600 it is (600 - 400) / 2 - 20 = 80; a second call starts at 100
// and shifts by 0.
void TTradePanel::Panel11Resize(TObject*)
{
    const int groupLeft = XPListBox1->Left;
    const int groupWidth = PanelSoftKey->Left + PanelSoftKey->Width - groupLeft;
    const int shift = (Panel11->Width - groupWidth) / 2 - groupLeft;
    for (int i = 0; i < Panel11->ControlCount(); ++i) {
        TControl* c = Panel11->Controls(i);
        c->Left = c->Left + shift;
    }
    // These positions are fixed relative to the moved controls, so they are set after the loop.
    Label10->SetBounds(groupLeft + shift, Label10->Top, groupWidth, Label10->Height);
    XPEditSK1->Left = XPComboBox1->Left + 86;
    Label1->Left = XPCheckBox1->Left + XPCheckBox1->Width + 5;
}

// The splitter's Tag carries the connection state; from 0 up there is nothing to draw.
void TTradePanel::Splitter2Paint(TObject*, HDC dc)
{
    const intptr_t state = Splitter2 ? Splitter2->Tag : 0;
    if (state >= 0 || !Splitter2) return;
    HFONT font = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT r{0, 0, Splitter2->Width - 2, Splitter2->Height};
    const char* text = ConnectionStateText(state);
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
}

// The label's caption is itself the address, so changing the visible text changes the target.
void TTradePanel::OpenHelpLink(TLabel* label) { OpenWebPage(AnsiString(label->Caption).c_str()); }

bool TTradePanel::OpenWebPage(const char* address)
{
    // Only web addresses go to the desktop's opener: a configured text
    // never starts a program or opens a file.
    const std::string text = address ? address : "";
    // Without a colon, find gives npos and the whole text becomes the scheme. A bare "http" would
    // then match, which is why the colon is tested again below.
    std::string scheme = text.substr(0, text.find(':'));
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool web = text.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
    if (web && ShellSucceeded(ShellExecuteA(nullptr, "open", text.c_str(), nullptr, nullptr, SW_SHOWDEFAULT)))
        return true;
    // An address of another kind and a browser that fails to start end in the same message.
    MessageBoxA(EventWindow, "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    ClickTradeFocusControl();
    return false;
}

void TTradePanel::Label38Click(TObject*) { OpenHelpLink(Label38); }

void TTradePanel::Label41Click(TObject*) { OpenHelpLink(Label41); }
