// The trading library's events: one message per event, handled one at a
// time on the user-interface thread in the order posted. The data of an
// event belongs to the library until it goes back through TraderDllFree,
// once, on every path.
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "foundation/configure_mgr.h"
#include "foundation/time_recorder.h"
#include "foundation/user_folder.h"
#include "marketdata/trade_code_index.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/richedit.h"
#include "platform/windows/winmsg.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <sstream>

namespace {

constexpr uint32_t kInstrumentLatencyKey = 4;  // the latency recorder's path of the contract list

// LogIn gives the library this same number and PostTradeEvent posts with it, so the program's own
// events queue up with the library's and reach the same handler.
constexpr UINT kTradeEventWindowMessage = WM_USER + 1542;

// The event's data, handed back to the library once: at Return or when the
// handler ends.
class EventData {
public:
    // An lParam that is a plain number is stored as 0, so neither Return nor the destructor hands
    // a number back to the library as if it were a pointer.
    EventData(intptr_t p, bool owned) : p(owned ? p : 0) {}
    ~EventData() { Return(); }
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;
    // Calling it early is allowed, because p is zeroed and the destructor then does nothing. After
    // the call, pointers into the event's data must not be read, so handlers first copy what they
    // still need.
    void Return()
    {
        if (p && TraderDll.TraderDllFree) TraderDll.TraderDllFree(reinterpret_cast<void*>(p));
        p = 0;
    }
    // Another takes over returning it.
    void Release() { p = 0; }

private:
    intptr_t p;
};

// Whether lParam of an event points at data the library wants back.
bool CarriesData(int code, int status, intptr_t lParam)
{
    // A null lParam has nothing to hand back whatever the code; several events use it to mark the
    // end of a list.
    if (!lParam) return false;
    // For the connection and exchange events lParam is itself the value, and the server index
    // travels in the status, so freeing lParam there would pass the library a number.
    switch (code) {
    case kTradeEventConnection:
    case kTradeEventServerIndex:
    case kTradeEventExchange: return false;
    // On success lParam only tells which password was changed; on failure it points at the reason.
    case kTradeEventPassword: return status != 0;
    case kTradeEventTradeReturn: return status != 1;  // status 1: made by the program itself
    default: return true;
    }
}

// The codes let through are 2 to 16, 21 to 30 and 35 to 38. Both event entry points apply this
// test before they look at lParam.
bool Ignored(int code) { return code < 2 || (code >= 17 && code <= 20) || (code >= 31 && code <= 34) || code > 38; }

// Null and empty text both give the fallback. The result may point into the event's data, so a
// caller that needs it after Return has to hold a copy.
const char* Or(const char* text, const char* otherwise) { return text && *text ? text : otherwise; }

// An empty path, a file that cannot be opened and an empty file all give the same empty string.
// The binary mode keeps the bytes and line ends as they are in the file.
std::string ReadText(const char* path)
{
    if (!path || !*path) return std::string();
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads a text file into lines (a failure leaves them empty) and deletes it.
void LoadAndDelete(TStrings* lines, const char* path)
{
    lines->Clear();
    const std::string text = ReadText(path);
    if (!text.empty()) lines->SetText(AnsiString(text.c_str()));
    // The delete is tried even when nothing could be read, so callers must not count on the file
    // after this call.
    if (path && *path) DeleteFileA(path);
}

void Show(TLabel* label, const char* text, TColor colour)
{
    label->Font->Color = colour;
    label->Caption = text;
}

// A bank account as the bank box shows it: all but the last four characters
// as '*' from five characters on.
std::string MaskedAccount(const char* account, size_t size)
{
    // The length is bounded by the field, since a full field may have no terminator.
    std::string a(account, strnlen(account, size));
    // "12345678" becomes "****5678" and "12345" becomes "*2345", while "1234" stays readable. The
    // lone 'X' that marks a bank being asked also passes unchanged.
    if (a.size() >= 5) std::fill(a.begin(), a.end() - 4, '*');
    return a;
}

std::string BankItem(const CVemoTransferBankField& b)
{
    return std::string(b.name, strnlen(b.name, sizeof b.name)) + " " + MaskedAccount(b.account, sizeof b.account);
}

// Banks are matched by this bounded text, and it also forms the "B" key under which a bank's name
// is kept in the account's settings.
std::string BankCode(const CVemoTransferBankField& b) { return std::string(b.bank, strnlen(b.bank, sizeof b.bank)); }

uint32_t LocalToday()
{
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. With the year in the
    // highest digits, a later day is always the larger number, which the once-a-day test in
    // OnConnectionState relies on.
    return uint32_t((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

// The customer-service client takes the account on its command line only
// when it is letters and digits (at most 15).
bool ServiceAccount(const char* account)
{
    // Looking at 16 characters is enough to tell a 15-character account from a longer one: a
    // result of 16 means too long.
    const size_t n = strnlen(account, 16);
    if (n == 0 || n > 15) return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(account[i]))) return false;
    // Spaces, quotes and dashes have been refused by now, so the account stays one plain word
    // behind the "-HIDE-" prefix.
    return true;
}

// A buffer wiped before it is freed, for the password of a re-login.
struct WipedBuffer {
    char bytes[64] = {};
    ~WipedBuffer()
    {
        // The writes go through a volatile pointer, because a compiler may drop ordinary writes to
        // memory whose lifetime is about to end.
        volatile char* p = bytes;
        for (size_t i = 0; i < sizeof bytes; ++i) p[i] = 0;
    }
};

}  // namespace

// Asks the library on every call instead of keeping a copy, and passes no buffers for the name and
// the password. The result is at most 16 characters, and empty when the library lacks the
// function.
std::string TTradePanel::Investor() const
{
    if (!TraderDll.GetInvestor) return std::string();
    char account[64] = {};
    TraderDll.GetInvestor(nullptr, account, nullptr);
    return std::string(account, strnlen(account, 16));
}

void TTradePanel::FinalizeTrading()
{
    if (TraderDll.Finalize) TraderDll.Finalize();
}

// The code goes into the low 16 bits and the status into the high 16, the layout OnTradeEvent
// takes apart: status 4 adds 0x40000 to the code. Posting lets the running handler finish first.
// Without an event window the event is dropped.
void TTradePanel::PostTradeEvent(int code, int status, intptr_t lParam)
{
    if (EventWindow)
        PostMessageA(EventWindow, kTradeEventWindowMessage, WPARAM(uint32_t(code) | uint32_t(status) << 16), LPARAM(lParam));
}

// The return value tells only whether the login could be started, 0 meaning yes. The outcome
// arrives later as events at EventWindow.
int TTradePanel::LogIn(const char* account, const char* password)
{
    if (!TraderDll.Initialize) return kTraderInitFailed;
    const std::string consign = LoginSettingsFile();
    // With no site chosen, the first one is used.
    const int server = XPListBox1->ItemIndex < 0 ? 0 : XPListBox1->ItemIndex;
    // The security text goes only with a dynamic password, at most 15
    // characters; a verification code stays with the page.
    std::string extra;
    if (XPComboBoxSecurityType->ItemIndex == 1) extra = std::string(XPEditSK1->Text.c_str()).substr(0, 15);
    return TraderDll.Initialize(EventWindow, kTradeEventWindowMessage, server, account, password, extra.c_str(),
                                consign.c_str());
}

// The text is written last, so it is what the label shows after the close and the settings reload.
// It is read after those steps, which is why callers pass their own copy and not a pointer into
// event data.
void TTradePanel::EndLogin(const char* text)
{
    OnTradeCloseClick(nullptr);
    LoadTradeSettings(0);
    Label10->Caption = text;
}

// Discards an event without acting on it. Building the EventData is the whole work: its destructor
// hands the data back at the closing brace.
void TTradePanel::DropTradeEvent(uintptr_t wParam, intptr_t lParam)
{
    if (!TraderDll.GetTraderDllVersion) return;
    const int code = int(wParam & 0xFFFF);
    const int status = int((wParam >> 16) & 0xFFFF);
    if (Ignored(code)) return;
    EventData data(lParam, CarriesData(code, status, lParam));
}

void TTradePanel::OnTradeEvent(uintptr_t wParam, intptr_t lParam)
{
    if (!TraderDll.GetTraderDllVersion) return;
    const int code = int(wParam & 0xFFFF);
    // The status comes back unsigned, from 0 to 65535: a posted -1 is read as 65535. Handlers can
    // therefore test it against 0 but not for a sign.
    const int status = int((wParam >> 16) & 0xFFFF);
    if (Ignored(code)) return;
    EventData data(lParam, CarriesData(code, status, lParam));
    const char* text = reinterpret_cast<const char*>(lParam);
    switch (code) {
    case kTradeEventConnection: OnConnectionState(lParam); break;
    case kTradeEventServerIndex:
        // An index beyond the list leaves the selection as it was; the unpacked status cannot be
        // negative, so no lower check is needed.
        if (status < XPListBox1->Items->GetCount()) XPListBox1->ItemIndex = status;
        break;
    case kTradeEventStatement: {
        const bool dialog = Hooks.statementDialogOpen && Hooks.statementDialogOpen();
        // An open statement dialog has precedence over both the login stage (0) and the query page
        // (16). In any other stage without a dialog the statement is passed over and its data goes
        // back at the end.
        if ((TradeState() == 0 || TradeState() == 16) && !dialog) {
            OnStatement(status, text);
            data.Return();
            // A statement that failed or came without a path must not hold up the login, so the
            // confirmation is posted as if the user had given it. lParam is only compared here,
            // since its data has already gone back.
            if (TradeState() == 0 && (status != 0 || !lParam)) PostTradeEvent(kTradeEventConfirmed, 0, 0);
        } else if (dialog) {
            // "Not published" and "not generated" are failures by status but ordinary answers for
            // the dialog, so they take the same route as a statement.
            if (status == 0 || (text && (std::strstr(text, "未发布") || std::strstr(text, "未生成")))) {
                if (Hooks.onSettlementInfo) Hooks.onSettlementInfo(status, text);
            } else if (text && *text && Hooks.postStatementFailure) {
                // The dialog hands the text back itself.
                data.Release();
                // The data is released only where a hook exists to receive it; without the hook
                // EventData still returns it.
                Hooks.postStatementFailure(text);
            }
        }
        break;
    }
    case kTradeEventConfirmed:
        if (status != 0) {
            // Copied because the data goes back before EndLogin runs, and EndLogin uses the text
            // at its very end.
            std::string why = Or(text, "确认结算单失败，系统内存不足。");
            data.Return();
            EndLogin(why.c_str());
        } else {
            data.Return();
            OnSettlementConfirmed(status, nullptr);
        }
        break;
    case kTradeEventInstrument: {
        // Latency of the contract list: node 1 on arrival, 2 with the file
        // ready, 3 for a contract written, 4 for the table made.
        TimeRecorder::Instance().Record(kInstrumentLatencyKey, true, 1);
        CVemoInstrumentField record{};
        // Status 0 without data is the end of the list. OnInstrument then gets a null record and
        // closes the list.
        const bool has = status == 0 && lParam;
        // Copying the record lets the data go back before the file work, and asks nothing of the
        // alignment of the library's buffer.
        if (has) std::memcpy(&record, text, sizeof record);
        std::string why = status != 0 ? Or(text, "查询商品失败，系统内存不足。") : std::string();
        data.Return();
        if (status != 0) {
            // A failed query drops the half-written file. Resetting the handle matters as much as
            // closing it, because OnInstrument takes an invalid handle as the sign that a new list
            // begins.
            if (ContractFile != INVALID_HANDLE_VALUE) CloseHandle(ContractFile);
            ContractFile = INVALID_HANDLE_VALUE;
            if (!ContractFilePath.empty()) DeleteFileA(ContractFilePath.c_str());
            EndLogin(why.c_str());
        } else {
            OnInstrument(status, has ? &record : nullptr);
        }
        break;
    }
    case kTradeEventInvestor:
        if (status != 0) {
            std::string why = Or(text, "查询投资者信息失败。");
            data.Return();
            EndLogin(why.c_str());
        } else if (!OnInvestor(status, text)) {
            // OnInvestor answers false when the trade log cannot be opened; the information page
            // is then not filled and the login is not moved on from here.
            data.Return();
        } else {
            // The information file is shown and deleted; then the data goes back.
            LoadAndDelete(XPRichEdit1->Lines, text + 32);
            if (XPRichEdit1->Visible) XPRichEdit1->SetFocus();
            data.Return();
            const int first = int(XPRichEdit1->Tag & 0xFFFF), second = int(XPRichEdit1->Tag >> 16);
            // The user has to press the button when the trade system's number is not 0, or when
            // the first flag is set and the second is not. Flags "10" wait, "11" and "00" do not,
            // and an automatic re-login never waits.
            const bool wait = TradeLibrary().GetShortNameOfTradeSystem(nullptr) != 0 || (first != 0 && second == 0);
            if (AutoRelogin || !wait) XPButton19Click(nullptr);
        }
        break;
    case kTradeEventFunds: OnFunds(status, text); break;
    case kTradeEventPassword:
        if (status != 0) {
            // The box shows text from the event's data, so the data goes back only after the box
            // is closed.
            MessageBoxA(nullptr, Or(text, "系统内存不足。  "), "修改密码失败", MB_OK | MB_ICONERROR | MB_TOPMOST);
            data.Return();
        } else {
            // On success lParam is a mark and not a pointer: not 0 means the fund password, 0 the
            // trading password.
            MessageBoxA(nullptr, lParam ? "修改资金密码成功，下次请使用新密码。" : "修改交易密码成功，下次登录请使用新密码。  ",
                        "修改密码成功", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        }
        ClickTradeFocusControl();
        break;
    case kTradeEventBank: {
        CVemoTransferBankField bank{};
        const bool has = status == 0 && lParam;
        if (has) std::memcpy(&bank, text, sizeof bank);
        // Shown before Return because the text may lie in the event's data.
        if (status != 0) Show(LabelBankNotice, Or(text, "查询银行列表失败，系统内存不足。"), clRed);
        data.Return();
        // A failure also reaches OnBank, with a null record, and is treated there like the end of
        // the list, so the login goes on with the banks received so far.
        OnBank(status, has ? &bank : nullptr);
        break;
    }
    case kTradeEventBankBalance:
        if (status != 0) {
            const std::string why = Or(text, "查银行资金失败，系统内存不足。");
            Show(LabelBankNotice, why.c_str(), clRed);
            MessageBoxA(nullptr, why.c_str(), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        } else if (!lParam) {
            Show(LabelBankNotice, "查银行资金失败，系统内存不足。", clRed);
        } else {
            double balance = 0;
            // The amount is a double at byte 16 of the data; memcpy reads it without relying on
            // alignment.
            std::memcpy(&balance, text + 16, sizeof balance);
            char notice[64] = "";
            // The tag holds the lower limit stored by the withdraw-limit event. At 0 the notice
            // stays empty, which also clears an earlier error from the label.
            if (PanelBank->Tag) std::snprintf(notice, sizeof notice, "交易期间，出金下限为%i元。", int(PanelBank->Tag));
            Show(LabelBankNotice, notice, clBlack);
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.2f", balance);
            PanelBank3->Caption = shown;
        }
        data.Return();
        break;
    // lParam goes along beside the same pointer as text because OnTransfers tests it for the end
    // of the list.
    case kTradeEventTransfers: OnTransfers(status, text, lParam); break;
    case kTradeEventToFuture:
    case kTradeEventToBank: {
        const bool toFuture = code == kTradeEventToFuture;
        // The two page layouts have their own labels, edits and balance panels, so the answer must
        // go to the set in use.
        const bool second = BankPageLayout() == 2;
        if (status != 0) {
            const std::string why =
                Or(text, toFuture ? "转帐（银行转期货）失败，系统内存不足。" : "转帐（期货转银行）失败，系统内存不足。");
            Show(second ? Label30 : LabelBankNotice, why.c_str(), clRed);
            MessageBoxA(nullptr, why.c_str(), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
            // The amount stays in its edit after a failure, and the data goes back through the
            // destructor.
            break;
        }
        // Copied because the first layout returns the data before its balance panels are set.
        const std::string done = Or(text, toFuture ? "转帐（银行转期货）成功。" : "转帐（期货转银行）成功。");
        if (!second) {
            XPPriceEditBank2->Text = "";
            Show(LabelBankNotice, done.c_str(), clBlue);
            data.Return();
            // The balances shown before the transfer no longer hold, so both are marked as still
            // to be queried.
            PanelBank2->Caption = "待查";
            PanelBank3->Caption = "待查";
        } else {
            (toFuture ? static_cast<TEdit*>(XPEdit7) : static_cast<TEdit*>(XPPriceEdit1))->Text = "";
            Show(Label30, done.c_str(), clBlue);
            Panel20->Caption = "待查";
            Panel23->Caption = "待查";
        }
        break;
    }
    case kTradeEventNotice: {
        std::string notice;
        if (status == 0) {
            // A notice too large for memory is still a notice: the page says so.
            try {
                notice = ReadText(".\\BrokerNote.txt");
            } catch (const std::bad_alloc&) {
                notice = "内存不足，无法显示交易系统通知。";
            }
        }
        data.Return();
        // The stage is set even when there is no notice, so the button step below runs from stage
        // 8 in both cases.
        Panel11->Tag = 8;
        if (!notice.empty()) {
            XPRichEdit1->Lines->Clear();
            // Link detection and the link event mask are set before the text, so that addresses in
            // the notice are recognised as it goes in.
            SendMessageA(XPRichEdit1->GetHandle(), EM_AUTOURLDETECT, TRUE, 0);
            SendMessageA(XPRichEdit1->GetHandle(), EM_SETEVENTMASK, 0, ENM_LINK);
            XPRichEdit1->Lines->SetText(AnsiString(notice.c_str()));
            Panel7Resize(nullptr);
            if (XPRichEdit1->Visible) XPRichEdit1->SetFocus();
            if (AutoRelogin) XPButton19Click(nullptr);
        } else {
            // Without a notice there is nothing to read, and the login moves on as if the button
            // had been pressed.
            XPButton19Click(nullptr);
        }
        break;
    }
    case kTradeEventMessage:
        if (text && *text) {
            MessageBoxA(nullptr, text, "交易系统提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        }
        data.Return();
        break;
    case kTradeEventExchange: OnExchange(lParam); break;
    case kTradeEventMarginCentre:
        if (status != 0) {
            // The error has a place only on the query page with its second tab open; elsewhere it
            // is dropped without a message.
            if (TradeState() == 16 && XPTabControl2->TabIndex == 1) Show(Label22, Or(text, "系统内存不足。"), clRed);
            data.Return();
        } else if (lParam) {
            // Thirteen 32-bit words, 52 bytes, are copied out so that the data is back with the
            // library before the hook runs.
            uint32_t words[13];
            std::memcpy(words, text, sizeof words);
            data.Return();
            if (Hooks.showMarginCentre) Hooks.showMarginCentre(words);
        }
        break;
    case kTradeEventWithdrawLimit: {
        int32_t limit = 0;
        if (status == 0 && lParam) std::memcpy(&limit, text, sizeof limit);
        // A failed query, or the status 4 the program posts itself, stores 0, which the bank
        // notices read as no limit to mention.
        PanelBank->Tag = limit;
        data.Return();
        // Called whatever the status, since this is the step that leads the login to the check
        // list or the trading page.
        OnWithdrawLimit(status, nullptr);
        break;
    }
    case kTradeEventBankAccount: {
        CVemoTransferBankField bank{};
        const bool has = status == 0 && lParam;
        if (has) std::memcpy(&bank, text, sizeof bank);
        data.Return();
        // A null record means either a failure or the end of one bank's answer; OnBankAccount
        // tells them apart by the status.
        OnBankAccount(status, has ? &bank : nullptr);
        break;
    }
    case kTradeEventBankChanged:
        if (lParam) {
            CVemoTransferBankField bank{};
            std::memcpy(&bank, text, sizeof bank);
            data.Return();
            OnBankChanged(&bank);
        }
        break;
    default:
        // The book's events.
        data.Release();
        // From here the data is OnBookEvent's to hand back. It gets 0 in place of an lParam the
        // library does not want back, as for a trade return with status 1.
        OnBookEvent(code, status, CarriesData(code, status, lParam) ? lParam : 0);
        break;
    }
}

void TTradePanel::OnConnectionState(intptr_t value)
{
    XPButton4->Tag = 0;
    // Below stage 12 nobody is logged in, and the connection state is neither kept nor shown.
    if (TradeState() < 12) return;
    const int32_t state = int32_t(value);
    const int32_t before = Splitter2 ? int32_t(Splitter2->Tag) : ConnectionState;
    // Only a step from negative to positive counts: -1 to 1 is a reconnection, 0 to 1 is not. The
    // earlier state must be read before the new one is stored below.
    const bool reconnected = before < 0 && state > 0;
    ConnectionState = state;
    if (Splitter2) {
        Splitter2->Tag = state;
        Splitter2->Height = state < 0 ? 22 : 10;
        Splitter2->Invalidate();
    }
    if (reconnected) {
        LastQueryTick = 0;
        XPButton4Click(nullptr);
    }
    // Other negative states change the splitter but give no warning.
    if (state != -1) return;
    const std::string file = AccountSettingsFile(Investor().c_str());
    // Without a settings file the day of the warning could not be kept, so none is shown.
    if (file.empty()) return;
    const uint32_t today = Hooks.today ? Hooks.today() : LocalToday();
    // The day of the last warning as a number; a missing entry reads as 0 and lets the warning
    // through.
    const uint32_t shown = GetPrivateProfileIntA("Config", "lndw", 0, file.c_str());
    if (shown >= today) return;
    char value8[16];
    std::snprintf(value8, sizeof value8, "%u%02u%02u", today / 10000, today / 100 % 100, today % 100);
    // Stored before the box opens. The box keeps dispatching messages, so another loss of
    // connection can arrive while it is up, and it must find the day already noted.
    WritePrivateProfileStringA("Config", "lndw", value8, file.c_str());
    MessageBoxA(nullptr,
                "与交易服务器的网络连接已断开，正在重新连接。网络断开期间，止损止盈、条件单等功能将不可用。  \n\n"
                "要提高网络的可靠性，登录交易时应选择与您网络类型对应的交易站点，即电信用户登录电信站点、\n"
                "联通用户登录联通站点。交易期间，请勿运行占用网络带宽大的程序。\n\n本信息每日仅提示一次。",
                "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TTradePanel::OnStatement(int status, const char* path)
{
    if (TradeState() == 0) {
        if (status != 0 || !path) {
            // The login goes on as if the statement had been confirmed.
            Label10->Caption = Or(path, "查询结算单失败，系统内存不足。");
            // Only the label is set here; OnTradeEvent posts the confirmation that carries the
            // login on.
            return;
        }
        // The stage is stored before Panel7Resize is called, the order the other stage changes
        // below also follow.
        Panel11->Tag = 1;
        Panel7Resize(nullptr);
        XPRichEdit1->Font->Size = 12;
        LoadAndDelete(XPRichEdit1->Lines, path);
        if (XPRichEdit1->Visible) XPRichEdit1->SetFocus();
        return;
    }
    // The query page.
    if (status != 0 || !path) {
        Show(Label22, Or(path, "查询结算单失败，系统内存不足。"), clRed);
        return;
    }
    LoadAndDelete(XPMemo3->Lines, path);
    XPRadioButton6Click(nullptr);
}

void TTradePanel::OnSettlementConfirmed(int, const char*)
{
    // The old contracts leave the table and the boxes before the query goes out, so nothing from
    // an earlier login can be picked while the new list arrives.
    Contracts.Clear();
    for (TXPComboBox* box : {ComboBox1, ComboBox1001, XPComboBoxF1, XPComboBox8}) box->Items->Clear();
    // A library without the function is handled like a failed start. On 0 the contracts follow as
    // instrument events, one per record, ended by one without a record.
    const int r = TraderDll.QueryContract ? TraderDll.QueryContract() : kTraderInitFailed;
    if (r != 0) {
        char why[64];
        std::snprintf(why, sizeof why, "查询商品失败 (%i) ", r);
        EndLogin(why);
        return;
    }
    Label10->Caption = "更新商品列表...";
    Panel11->Tag = 0;
    Panel7Resize(nullptr);
    XPRichEdit1->Lines->Clear();
}

void TTradePanel::OnInstrument(int, const CVemoInstrumentField* record)
{
    const std::string account = Investor();
    // An invalid handle means this is the first event of a list: the file is created and the
    // count, the failure flag and the receiving list start afresh. An empty list also passes here,
    // then ends with a count of 0.
    if (ContractFile == INVALID_HANDLE_VALUE) {
        ContractFilePath = AccountFile(account.c_str(), "Contract.dat");
        ContractFile = ContractFilePath.empty()
                           ? INVALID_HANDLE_VALUE
                           : CreateFileA(ContractFilePath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        ContractCount = 0;
        ContractWriteFailed = false;
        TradeBook::Instance().receivingInstruments.clear();
        if (ContractFile == INVALID_HANDLE_VALUE) {
            EndLogin("查询商品失败，临时文件写入失败。");
            return;
        }
    }
    TimeRecorder::Instance().Record(kInstrumentLatencyKey, false, 2);
    if (!record) {
        FinishContractList();
        return;
    }
    // Instruments that cannot be traded enter neither the receiving list nor the file.
    if (record->tradeable == 0) return;
    TradeBook::Instance().receivingInstruments.push_back(*record);
    CContractInfo contract;
    // The index is made at the first record and kept for later ones.
    if (!ContractCodes) ContractCodes = std::make_unique<TradeCodeIndex>();
    ContractCodes->Renew();
    if (MakeContractRecord(*record, AccountSettingsFile(account.c_str()), contract, ContractCodes.get())) {
        // Counted before the write on purpose: if the write fails, the file is shorter than the
        // count demands, and the size check in FinishContractList rejects the list.
        ++ContractCount;
        DWORD done = 0;
        if (!WriteFile(ContractFile, &contract, sizeof contract, &done) || done != sizeof contract)
            ContractWriteFailed = true;
        TimeRecorder::Instance().Record(kInstrumentLatencyKey, false, 3);
    }
    char progress[64];
    if (ContractWriteFailed) std::snprintf(progress, sizeof progress, "%s", "写入临时文件失败。");
    else std::snprintf(progress, sizeof progress, "更新商品列表...%i", int(ContractCount));
    Label10->Caption = progress;
    // Painted at once, because paint messages wait until the queue is empty and the instrument
    // events keep it filled.
    Label10->Repaint();
}

// Closes and deletes the temporary file and hands the text back, so a failure is handled in one
// expression. FinishContractList also calls it with an empty text after success, just for the
// cleanup.
std::string TTradePanel::ContractFailure(const char* text)
{
    if (ContractFile != INVALID_HANDLE_VALUE) CloseHandle(ContractFile);
    ContractFile = INVALID_HANDLE_VALUE;
    DeleteFileA(ContractFilePath.c_str());
    return text;
}

void TTradePanel::FinishContractList()
{
    TradeBook& book = TradeBook::Instance();
    // The new list replaces the last one in a single step, and the old records, now in the
    // receiving list, are dropped by the clear.
    book.instruments.swap(book.receivingInstruments);
    book.receivingInstruments.clear();
    CloseHandle(ContractFile);
    ContractFile = INVALID_HANDLE_VALUE;
    const int32_t count = ContractCount;
    if (count < 1) {
        DeleteFileA(ContractFilePath.c_str());
        EndLogin("没有可以交易的商品。");
        return;
    }
    std::string failure;
    const int h = CreateFileA(ContractFilePath.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        failure = ContractFailure("读取临时文件失败。");
    } else {
        // Kept in the member so that ContractFailure closes the reading handle too.
        ContractFile = h;
        std::vector<CContractInfo> records;
        // The size must match exactly: for a count of 3, three whole records and nothing more.
        // This is where a write that failed along the way comes to light.
        if (GetFileSize(h) != DWORD(count) * sizeof(CContractInfo)) {
            failure = ContractFailure("写入临时文件失败。");
        } else {
            records.resize(size_t(count));
            for (CContractInfo& r : records) {
                DWORD done = 0;
                if (!ReadFile(h, &r, sizeof r, &done) || done != sizeof r) {
                    failure = ContractFailure("读取临时文件失败。");
                    break;
                }
            }
            // The contract table is touched only after every record has been read back whole.
            if (failure.empty() && !Contracts.Replace(records.data(), count)) failure = ContractFailure("内存不足。");
        }
        if (failure.empty()) ContractFailure("");
    }
    if (!failure.empty()) {
        EndLogin(failure.c_str());
        if (Hooks.logAutoStopSettings) Hooks.logAutoStopSettings();
        return;
    }
    // The boxes list the codes in the order of the finished table.
    for (TXPComboBox* box : {XPComboBoxF1, XPComboBox8}) {
        box->Items->Clear();
        for (int32_t i = 0; i < Contracts.Count(); ++i) box->Items->Add(Contracts.Items()[i].code);
    }
    const std::string account = Investor();
    LoadShortContractNames(account.c_str());
    RebuildProductGroups();
    char date[16] = {};
    // The saved pending and condition orders are loaded for this trading day, and only once the
    // contract table has been filled.
    TradeLibrary().GetTradeDate(date);
    if (Hooks.loadPendingOrders) Hooks.loadPendingOrders(date);
    if (Hooks.loadConditionOrders) Hooks.loadConditionOrders(date);
    TimeRecorder::Instance().Record(kInstrumentLatencyKey, false, 4);
    Panel11->Tag = 3;
    Panel7Resize(nullptr);
    XPButton4Click(nullptr);
    if (Hooks.logAutoStopSettings) Hooks.logAutoStopSettings();
}

bool TTradePanel::OnInvestor(int, const char* record)
{
    char name[64] = {}, account[64] = {};
    if (TraderDll.GetInvestor) TraderDll.GetInvestor(name, account, nullptr);
    // Cut to 16 characters, the same bound Investor() applies, so both give the same account for
    // the file names.
    account[16] = 0;
    name[sizeof name - 1] = 0;
    const std::string serviceClient = ResolveProgramPath("..\\qmrclient\\qmrclient.exe");
    if (ServiceAccount(account) && !serviceClient.empty())
        StartCompanionProgramIn(serviceClient, {std::string("-HIDE-") + account, "2"},
                                serviceClient.substr(0, LastSeparator(serviceClient) + 1));
    Label14->Caption = name;
    Label28->Caption = account;
    LoadOptionShortcuts(account);
    LoadQuickHandKeys();
    const AnsiString title = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", "澄岚智析");
    if (Hooks.setTitle) Hooks.setTitle((std::string(title.c_str()) + " " + name).c_str());

    char date[16] = {};
    TradeLibrary().GetTradeDate(date);
    // The first eight characters are kept; they serve below both as text to compare and as the
    // day's number.
    date[8] = 0;
    const int32_t day = int32_t(std::atoi(date));
    PurgeOldTradeLogs(day);
    // Without a log the rest of the step is skipped, and the caller sees false.
    if (!OpenTradeLog(account, day)) return false;
    WriteTradeLog(3072, Hooks.quoteClientExists && Hooks.quoteClientExists() ? "1|1|" : "1|0|");
    LogDiskFree();

    for (const char* name8 : {"ordrtime.ini", "scriptorder.ini"}) {
        const std::string file = AccountFile(account, name8);
        if (file.empty()) continue;
        char stored[16] = {};
        GetPrivateProfileStringA("General", "Date", "", stored, sizeof stored, file.c_str());
        // The file belongs to the trading day noted in it. A second login on the same day keeps
        // it; a different day, or no date at all, deletes it and starts one holding just the new
        // date.
        if (std::strncmp(stored, date, 8) == 0) continue;
        DeleteFileA(file.c_str());
        WritePrivateProfileStringA("General", "Date", date, file.c_str());
    }
    // The query is on unless the setting is 0, since a missing entry counts as 1.
    if (TraderDll.QueryCFMMC && GetPrivateProfileIntA("UI", "CFMMC", 1, "..\\cfg\\Consign.ini") != 0) {
        const std::string file = AccountSettingsFile(account);
        char last[16] = {};
        GetPrivateProfileStringA("Config", "LASTCFMMC", "", last, sizeof last, file.c_str());
        if (!file.empty() && std::strncmp(last, date, 8) != 0) {
            // The day is noted before the query is sent, so the query goes out at most once per
            // trading day and account file, even if it fails.
            WritePrivateProfileStringA("Config", "LASTCFMMC", date, file.c_str());
            TraderDll.QueryCFMMC();
        }
    }
    LogProgramVersion();
    // Stays off through the login until the last step; OnWithdrawLimit switches it on where no
    // check list has to be confirmed.
    AutoOrdersArmed = false;
    for (int c : {3008, 3009, 3010}) WriteTradeLog(c, "3|");

    LoadTradeSettings(1);
    XPComboBoxF9->ItemIndex = 0;
    XPComboBoxF10->ItemIndex = 0;

    Panel11->Tag = 2;
    Panel7Resize(nullptr);
    // The two flag digits share one tag: the first in the low 16 bits, the second in the high.
    // "10" gives 1 and "01" gives 65536. OnTradeEvent takes them apart to decide whether to wait.
    XPRichEdit1->Tag = int((record[0] - '0') & 0xFFFF) | int(uint32_t(record[1] - '0') << 16);
    return true;
}

// Read from the settings at every call, so a change counts from the next event on. 2 selects the
// second bank page; a missing entry gives 0.
int TTradePanel::BankPageLayout() const
{
    return int(GetPrivateProfileIntA("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini"));
}

void TTradePanel::OnFunds(int status, const char* record)
{
    if (status != 0 || !record) {
        Show(Label22, Or(record, "查询失败，系统内存不足。"), clRed);
        return;
    }
    const bool second = BankPageLayout() == 2;
    LoadAndDelete(XPMemo3->Lines, record);
    // The record is a path, its terminator and two doubles right behind. With a path of 9
    // characters the doubles start at bytes 10 and 18, so they are seldom aligned and have to be
    // copied out.
    const size_t pathLength = std::strlen(record);
    double a = 0, b = 0;
    std::memcpy(&a, record + pathLength + 1, sizeof a);
    std::memcpy(&b, record + pathLength + 1 + sizeof a, sizeof b);
    char shown[128];
    // An amount of exactly 0 leaves the order panel's figure as it was.
    if (a != 0) {
        switch (TradeSettings.OrderPanelMode) {
        case omKeyboard:
            std::snprintf(shown, sizeof shown, "%.2f", a);
            XPEdit6->Text = shown;
            break;
        case omQuickHand:
            std::snprintf(shown, sizeof shown, "%.2f", a);
            LabelF65->Caption = shown;
            break;
        case omNormal: {
            std::string label = Label1005->Caption.c_str();
            std::snprintf(shown, sizeof shown, " 资金: %.2f", a);
            // The label may already hold the quantity that can be opened. That part is kept and
            // only the funds part is replaced: "可买开: 5 资金: 1.00" with 2 becomes "可买开: 5 资金: 2.00".
            // Without the cut the funds would pile up.
            if (label.rfind("可买开: ", 0) == 0) {
                const size_t at = label.find(" 资金: ");
                label = (at == std::string::npos ? label : label.substr(0, at)) + shown;
            } else {
                // Skips the leading space, which is needed only behind the quantity.
                label = shown + 1;
            }
            Label1005->Caption = label.c_str();
            break;
        }
        default: break;
        }
    }
    char notice[64] = "";
    if (PanelBank->Tag) std::snprintf(notice, sizeof notice, "交易期间，出金下限为%i元。", int(PanelBank->Tag));
    (second ? Label30 : LabelBankNotice)->Caption = notice;
    std::snprintf(shown, sizeof shown, "%.2f", b);
    (second ? Panel20 : PanelBank2)->Caption = shown;
    // Puts the date hint back, which also replaces an error left by an earlier query.
    Show(Label22, "日期格式为YYYYMMDD，如20070801。", clBlue);
}

void TTradePanel::OnTransfers(int status, const char* record, intptr_t lParam)
{
    TradeBook& book = TradeBook::Instance();
    if (status != 0) {
        XPMemoBank->Lines->SetText(Or(record, "查转帐记录失败，系统内存不足。"));
        return;
    }
    if (BankPageLayout() != 2) {
        // In this layout the whole answer is one text file; an event without data changes nothing.
        if (lParam) LoadAndDelete(XPMemoBank->Lines, record);
        return;
    }
    if (lParam) {
        CVemoTransferDetailField d{};
        std::memcpy(&d, record, sizeof d);
        // In the second layout the records come one per event and are collected until an event
        // without data ends the list.
        book.transfers.Add(d);
        return;
    }
    // The list's end: the latest first.
    CVemoTransferDetailField* t = book.transfers.GetItems();
    std::stable_sort(t, t + book.transfers.GetCount(),
                     [](const CVemoTransferDetailField& x, const CVemoTransferDetailField& y) {
                         return std::strncmp(x.time, y.time, sizeof x.time) < 0;
                     });
    XPListViewInOut->Items->Clear();
    for (int32_t i = 0; i < book.transfers.GetCount(); ++i) {
        // The array is sorted by ascending time and every row goes in at the top, which turns the
        // order round: 09:01, 09:45, 10:30 are shown as 10:30, 09:45, 09:01. Rows with equal times
        // end up with the later received one first.
        TListItem* item = XPListViewInOut->Items->Insert(0);
        item->Caption = AnsiString(std::string(t[i].serial, strnlen(t[i].serial, sizeof t[i].serial)).c_str());
        auto column = [item](const char* field, size_t size) {
            item->SubItems->Add(AnsiString(std::string(field, strnlen(field, size)).c_str()));
        };
        column(t[i].direction, sizeof t[i].direction);
        column(t[i].kind, sizeof t[i].kind);
        column(t[i].amount, sizeof t[i].amount);
        column(t[i].payment, sizeof t[i].payment);
        column(t[i].status, sizeof t[i].status);
        column(t[i].applicant, sizeof t[i].applicant);
        column(t[i].time, sizeof t[i].time);
        column(t[i].remark, sizeof t[i].remark);
        // The pointer field carries the serial number itself and must not be dereferenced.
        item->Data = reinterpret_cast<void*>(intptr_t(std::atoi(t[i].serial)));
    }
    if (book.transfers.GetCount() == 0) XPMemoBank->Lines->SetText("无转账记录");
    if (EventWindow) PostMessageA(EventWindow, WM_USER + 1541, 0, 0);
}

void TTradePanel::OnBank(int status, const CVemoTransferBankField* record)
{
    TradeBook& book = TradeBook::Instance();
    if (status == 0 && record) {
        const std::string file = AccountSettingsFile(Investor().c_str());
        const std::string key = "B" + BankCode(*record);
        const std::string name(record->name, strnlen(record->name, sizeof record->name));
        // The name is kept by bank code because OnBankChanged looks it up there for a bank it does
        // not find in the book.
        if (!file.empty()) WritePrivateProfileStringA("Bank", key.c_str(), name.c_str(), file.c_str());
        // The book's array and the bank box grow together, so the same index means the same bank
        // in both. The later steps that update or remove a bank depend on this.
        book.banks.Add(*record);
        const int kind = TradeLibrary().GetShortNameOfTradeSystem(nullptr);
        XPComboBoxBank->Items->Add((kind == 1 || kind == 2) ? BankItem(*record).c_str() : name.c_str());
        return;
    }
    if (XPComboBoxBank->Items->GetCount() == 0) {
        // Status 4 stands in for a library answer: with no bank to ask, the login still has to
        // reach OnWithdrawLimit.
        PostTradeEvent(kTradeEventWithdrawLimit, 4, 0);
        return;
    }
    XPComboBoxBank->ItemIndex = 0;
    AskNextBank();
}

// Asks the account of the first bank without one; without any to ask, the
// withdrawal limit.
void TTradePanel::AskNextBank()
{
    TradeBook& book = TradeBook::Instance();
    if (TraderDll.QueryBankAccount) {
        CVemoTransferBankField* b = book.banks.GetItems();
        for (int32_t i = 0; i < book.banks.GetCount(); ++i) {
            if (b[i].account[0]) continue;
            // The record goes to the library while its account is still empty. A refusal ends the
            // asking, and the withdrawal limit comes next.
            if (TraderDll.QueryBankAccount(&b[i]) != 0) break;
            std::memset(b[i].account, 0, sizeof b[i].account);
            // A lone 'X' marks the bank as asked, so the next round passes over it. OnBankAccount
            // later puts the real account in its place or drops the bank.
            b[i].account[0] = 'X';
            Label10->Caption = "正在查询银行帐号...";
            // One bank is asked at a time; the end of its answer brings OnBankAccount to the next.
            return;
        }
    }
    AskWithdrawLimit();
}

void TTradePanel::AskWithdrawLimit()
{
    TradeBook& book = TradeBook::Instance();
    if (!TraderDll.QueryFutureToBankLimit || book.banks.GetCount() == 0) {
        PostTradeEvent(kTradeEventWithdrawLimit, 4, 0);
        return;
    }
    // The limit is asked for the first bank of the book only.
    const CVemoTransferBankField& b = book.banks.GetItems()[0];
    const std::string branch(b.branch, strnlen(b.branch, sizeof b.branch));
    if (TraderDll.QueryFutureToBankLimit(BankCode(b).c_str(), branch.c_str()) != 0) {
        // A refused query posts the same substitute event, so the login does not stall waiting for
        // an answer.
        PostTradeEvent(kTradeEventWithdrawLimit, 4, 0);
        return;
    }
    Label10->Caption = "正在查询转帐限额...";
}

void TTradePanel::OnBankAccount(int status, const CVemoTransferBankField* record)
{
    TradeBook& book = TradeBook::Instance();
    if (status != 0) {
        // A failed account query stops the round; the remaining banks are not asked.
        AskWithdrawLimit();
        return;
    }
    CVemoTransferBankField* b = book.banks.GetItems();
    if (record) {
        for (int32_t i = 0; i < book.banks.GetCount(); ++i)
            if (BankCode(b[i]) == BankCode(*record)) {
                std::memcpy(b[i].account, record->account, sizeof b[i].account);
                if (i < XPComboBoxBank->Items->GetCount()) XPComboBoxBank->Items->Put(i, BankItem(b[i]).c_str());
                break;
            }
        // The next bank is not asked yet: the event without a record that ends this answer does
        // that.
        return;
    }
    if (TraderDll.QueryBankAccount)
        for (int32_t i = 0; i < book.banks.GetCount(); ++i) {
            if (b[i].account[0]) continue;
            if (TraderDll.QueryBankAccount(&b[i]) != 0) break;
            std::memset(b[i].account, 0, sizeof b[i].account);
            b[i].account[0] = 'X';
            Label10->Caption = "正在查询银行帐号...";
            return;
        }
    // Banks whose account never came are dropped.
    for (int32_t i = book.banks.GetCount() - 1; i >= 0; --i)
        if (b[i].account[0] == 'X' && b[i].account[1] == 0) {
            // The loop runs from the end, so a removal does not shift banks still to be looked at.
            // The box loses the same index to stay in step with the array.
            book.banks.RemoveAt(i, 1);
            if (i < XPComboBoxBank->Items->GetCount()) XPComboBoxBank->Items->Delete(i);
        }
    // Removing items can lose the selection, so the first remaining bank is chosen.
    if (XPComboBoxBank->Items->GetCount() > 0) XPComboBoxBank->ItemIndex = 0;
    AskWithdrawLimit();
}

void TTradePanel::OnBankChanged(const CVemoTransferBankField* record)
{
    TradeBook& book = TradeBook::Instance();
    CVemoTransferBankField* b = book.banks.GetItems();
    for (int32_t i = 0; i < book.banks.GetCount(); ++i) {
        if (BankCode(b[i]) != BankCode(*record)) continue;
        // For a bank already in the book, an account means a new or changed binding, and an empty
        // one means the bank is to be removed.
        if (record->account[0]) {
            std::memcpy(b[i].account, record->account, sizeof b[i].account);
            if (i < XPComboBoxBank->Items->GetCount()) XPComboBoxBank->Items->Put(i, BankItem(b[i]).c_str());
        } else {
            book.banks.RemoveAt(i, 1);
            if (i < XPComboBoxBank->Items->GetCount()) XPComboBoxBank->Items->Delete(i);
            // When the removed bank was the chosen one, the choice falls to the first that
            // remains.
            if (XPComboBoxBank->ItemIndex < 0 && XPComboBoxBank->Items->GetCount() > 0) XPComboBoxBank->ItemIndex = 0;
        }
        return;
    }
    CVemoTransferBankField added = *record;
    const std::string file = AccountSettingsFile(Investor().c_str());
    char name[48] = {};
    // The name shown comes from the settings entry OnBank wrote for this bank code; without one it
    // stays empty.
    if (!file.empty())
        GetPrivateProfileStringA("Bank", ("B" + BankCode(*record)).c_str(), "", name, sizeof name, file.c_str());
    std::memcpy(added.name, name, sizeof added.name);
    book.banks.Add(added);
    XPComboBoxBank->Items->Add(BankItem(added).c_str());
    if (XPComboBoxBank->Items->GetCount() == 1) XPComboBoxBank->ItemIndex = 0;
}

void TTradePanel::OnExchange(intptr_t value)
{
    if (value == 0) {
        if (TradeState() < 12) return;
        WriteTradeLog(3016, "0|");
        // The password goes from the library's answer to the login call and
        // nowhere else; the buffer is wiped when the step ends.
        char account[64] = {};
        WipedBuffer password;
        // Account and password are fetched before the close below, and both are passed to LogIn
        // afterwards.
        if (TraderDll.GetInvestor) TraderDll.GetInvestor(nullptr, account, password.bytes);
        account[16] = 0;
        password.bytes[sizeof password.bytes - 1] = 0;
        AutoRelogin = true;
        OnTradeCloseClick(nullptr);
        XPComboBox1->Text = account;
        // The hook toggles, so it is called only when the panel is not known to be shown;
        // otherwise it would hide it.
        if (Hooks.togglePanel && !(Hooks.panelShown && Hooks.panelShown())) Hooks.togglePanel();
        // Set again so that the login runs as a re-login whatever the close and the toggle did to
        // the flag.
        AutoRelogin = true;
        const int r = LogIn(account, password.bytes);
        if (r != 0) {
            char why[64];
            std::snprintf(why, sizeof why, "登录失败 (%i) ", r);
            // The login did not start, so the flag is taken back; otherwise the next login by hand
            // would skip the pages that wait for the user.
            AutoRelogin = false;
            LoadTradeSettings(0);
            Label10->Caption = why;
        }
        return;
    }
    // The value packs two numbers, the kind in the low 16 bits and the exchange's index above it:
    // 0x20001 is kind 1 for index 2.
    const int kind = int(value & 0xFFFF), index = int((uintptr_t(value) >> 16) & 0xFFFF);
    if ((kind != 1 && kind != 2) || !TraderDll.GetExchangeID) return;
    char exchange[16] = {};
    TraderDll.GetExchangeID(index, exchange);
    exchange[sizeof exchange - 1] = 0;
    char line[32];
    std::snprintf(line, sizeof line, "%d|%s", kind, exchange);
    WriteTradeLog(3016, line);
    // Kind 2 is only logged. Kind 1 goes on to send the pending orders of that exchange and then
    // to trigger its condition orders.
    if (kind != 1) return;
    if (Hooks.sendPendingOrders) Hooks.sendPendingOrders(exchange);
    if (Hooks.triggerOpenConditionOrders) Hooks.triggerOpenConditionOrders(exchange);
}

void TTradePanel::OnWithdrawLimit(int, const char*)
{
    // The user has to go through the check list only at a login by hand with automatic orders
    // present. A missing hook counts as no such orders.
    if (AutoRelogin || !(Hooks.hasAutoOrders && Hooks.hasAutoOrders())) {
        if (Hooks.confirmCheckList) Hooks.confirmCheckList();
        else {
            // Nothing to check: the trading page.
            Panel11->Tag = 12;
            AutoOrdersArmed = true;
            AutoRelogin = false;
            Panel7Resize(nullptr);
        }
        return;
    }
    if (Hooks.fillCheckList) Hooks.fillCheckList();
    // The login pauses at stage 9 with the list filled, and the automatic orders stay unarmed on
    // this path.
    Panel11->Tag = 9;
    Panel7Resize(nullptr);
}
