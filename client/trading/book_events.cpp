// The trading library's events that fill and change the order, trade and
// position book: the answers to the three book queries (each a list of
// records and an end), the order and trade returns while trading, the order
// and cancel refusals, the maximum-volume answers and the single-position
// answers. Everything runs on the user-interface thread; the event's data is
// copied out and handed back to the library on every path.
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/position_keeping.h"
#include "trading/stop_list_port.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "foundation/time_recorder.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/system/sound.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/winmsg.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr UINT kBookChangedMessage = WM_USER + 1541;
constexpr uint32_t kLatencyKey = 3;

const char kOrdersShort[] = "2|内存不足，部分委托未能保存";
const char kTradesShort[] = "2|内存不足，部分成交未能保存";
const char kPositionsShort[] = "2|内存不足，部分持仓未能保存";
const char kTradesShortShown[] = "内存不足，部分成交未能保存，程序可能无法正常运行。";

// Hands an event's data back to the library once.
class Data {
public:
    explicit Data(intptr_t p) : p(p) {}
    ~Data() { Return(); }
    // A copy would hold the same pointer and both destructors would hand it back, so copying is
    // ruled out.
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    void Return()
    {
        // Clearing p makes a second call do nothing, so an explicit Return followed by the
        // destructor hands the data back once. An event without data, or a library without the
        // free function, is passed over.
        if (p && TraderDll.TraderDllFree) TraderDll.TraderDllFree(reinterpret_cast<void*>(p));
        p = 0;
    }

private:
    intptr_t p;
};

// The text is copied, so a caller can return the event's data first and still show the message
// afterwards. Null data gives an empty string, which Or then replaces with a fallback.
std::string TextOf(intptr_t data) { return data ? std::string(reinterpret_cast<const char*>(data)) : std::string(); }

std::string Or(const std::string& text, const char* otherwise) { return text.empty() ? otherwise : text; }

template <size_t N>
std::string Field(const char (&f)[N])
{
    // A field that fills its whole array has no terminator; strnlen stops at the array's end.
    return std::string(f, strnlen(f, N));
}

// The order reference without blanks: the key of its insert time.
std::string RefKey(const char (&ref)[13])
{
    std::string key;
    // Padding must not make two keys of one reference: "  12" and "12 " both give "12".
    for (char c : Field(ref))
        if (c != ' ' && c != '\t') key += c;
    return key;
}

std::string OrderTimeFile()
{
    // With no account folder the result is empty, and both the reader and the writer of insert
    // times then do nothing.
    const std::string folder = CurrentAccountFolder();
    return folder.empty() ? folder : folder + "ordrtime.ini";
}

void ReadInsertTime(CVemoOrderField& o)
{
    const std::string file = OrderTimeFile();
    const std::string key = RefKey(o.ref);
    if (file.empty() || key.empty()) return;
    // A missing key leaves insertTime an empty string, which the order return tests before it
    // falls back to the clock.
    GetPrivateProfileStringA("Insert", key.c_str(), "", o.insertTime, sizeof o.insertTime, file.c_str());
}

void WriteInsertTime(const CVemoOrderField& o)
{
    const std::string file = OrderTimeFile();
    const std::string key = RefKey(o.ref);
    if (file.empty() || key.empty()) return;
    WritePrivateProfileStringA("Insert", key.c_str(), Field(o.insertTime).c_str(), file.c_str());
}

// Used to spot late returns: once the stored order has one of these two statuses, a return with
// another status does not reopen it.
bool Finished(char status) { return status == '0' || status == '5'; }

std::string TradeDate()
{
    char date[16] = {};
    TradeLibrary().GetTradeDate(date);
    // The last byte is cleared after the call, so the text is terminated even if the library
    // filled the whole buffer.
    date[sizeof date - 1] = 0;
    return date;
}

void Show(TLabel* label, const char* text, TColor colour)
{
    label->Font->Color = colour;
    label->Caption = text;
}

const char* const kOverClosePhrases[] = {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量", "超过可平数量"};
const char kOverCloseHelp[] =
    "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n2. "
    "对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. 登录交易时，电信用户请选择电信站点，"
    "联通用户请选择联通站点。";

std::string CutAtServerMessage(std::string text)
{
    // Keeps only what stands before the marker: "Price refused Server message: 17" becomes "Price
    // refused ". A text without the marker passes through whole.
    const size_t at = text.find("Server message:");
    if (at != std::string::npos) text.erase(at);
    return text;
}

// Whether the book holds a trade with the same exchange trade id on the
// same side of the same order (a self-trade has one id for both sides).
bool KnownTrade(TradeBook& book, const Trade_Lite& t)
{
    // A trade without an id cannot be recognised again, so it counts as new each time.
    if (!t.tradeId[0]) return false;
    const Trade_Lite* items = book.trades.GetData();
    for (int32_t i = 0; i < book.trades.GetCount(); ++i) {
        const Trade_Lite& k = items[i];
        // The match takes direction, trade id and contract code; the order reference is not
        // compared. The scan covers the whole trade list, which holds today's trades.
        if (k.direction == t.direction && std::strncmp(k.tradeId, t.tradeId, sizeof t.tradeId) == 0 &&
            std::strncmp(k.code, t.code, sizeof t.code) == 0)
            return true;
    }
    return false;
}

}  // namespace

void TTradePanel::PostBookChanged()
{
    // Posted, not sent: the event handler finishes its own work without waiting for the window to
    // react.
    if (EventWindow) PostMessageA(EventWindow, kBookChangedMessage, 0, 0);
}

void TTradePanel::ResetVolumeHints()
{
    // Called when a new trade is about to be booked, because the volumes shown were worked out
    // before it.
    Label9->Caption = "可 开: ";
    LabelF66->Caption = "";
    XPEdit6->Text = "";
    LabelF65->Caption = "";
}

// ---- event 13: today's orders ----

void TTradePanel::OnOrdersEvent(int status, intptr_t data)
{
    // One answer arrives as many events: each record is gathered in ReceivingOrders, and an event
    // with status 0 and no data ends the list. The book is replaced only at that end, so a failed
    // or broken-off answer leaves the old orders in place.
    TradeBook& book = TradeBook::Instance();
    const int32_t state = TradeState();
    if (status != 0) {
        const std::string why = Or(TextOf(data), "查询当日委托失败，系统内存不足。");
        Data(data).Return();
        // A zero tag ends the refresh chain: the trades and positions are not requested, and the
        // user can start a new refresh.
        XPButton4->Tag = 0;
        ReceivingOrders.clear();
        // During login the failure ends the login; on the orders page state it passes silently;
        // otherwise the user gets a message box.
        if (state == tsQueryOrders) {
            EndLogin(why.c_str());
        } else if (state != tsPageOrders) {
            MessageBoxA(nullptr, why.c_str(), "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            ClickOrderEntry();
        }
        return;
    }
    if (data) {
        CVemoOrderField record;
        std::memcpy(&record, reinterpret_cast<const void*>(data), sizeof record);
        Data(data).Return();
        // A record without an insert time takes the one saved by an earlier order return, if the
        // account's file has it.
        if (!record.insertTime[0]) ReadInsertTime(record);
        ReceivingOrders.push_back(record);
        if (state == tsQueryOrders) {
            char text[64];
            std::snprintf(text, sizeof text, "正在查询当日委托...%i", int(ReceivingOrders.size()));
            Label10->Caption = text;
        }
        return;
    }
    // The complete list replaces the book.
    book.orders.Clear();
    for (const CVemoOrderField& record : ReceivingOrders)
        if (book.AddOrder(record) < 0) {
            // A record that does not fit is skipped and the loop goes on. The tag remembers the
            // loss, so it is logged once after the loop and not per record.
            if (state == tsQueryOrders) Label10->Caption = "内存不足，部分委托未能保存，程序可能无法正常运行。";
            Panel8->Tag = 1;
        }
    ReceivingOrders.clear();
    if (Panel8->Tag) WriteTradeLog(0, kOrdersShort);
    book.SortOrders();
    // Frozen volumes are worked out again because the orders have just been replaced.
    RecalcFrozenVolumes();
    if (Hooks.loadPendingOrders) Hooks.loadPendingOrders(TradeDate().c_str());
    OnOrderRadioClick(nullptr);
    if (TradeState() == tsQueryOrders) {
        // The state moves on before the request is made: XPButton20Click ends the login on a
        // failed request only if the state is already tsQueryTrades.
        SetTradeState(tsQueryTrades);
        Panel7Resize(nullptr);
        XPButton20Click(nullptr);
    } else if (XPButton4->Tag == 1) {
        // Outside login the chain goes on only while the tag is 1, as set by the refresh; a null
        // sender marks the request as the chain's own, free of the interval check.
        XPButton20Click(nullptr);
    }
    PostBookChanged();
}

// ---- event 12: today's trades ----

void TTradePanel::OnTradesEvent(int status, intptr_t data)
{
    // Works like the orders' answer: records are gathered, and the event without data swaps them
    // in. The positions are requested last because their records are split by the trades booked
    // here.
    TradeBook& book = TradeBook::Instance();
    const int32_t state = TradeState();
    if (status != 0) {
        const std::string text = TextOf(data);
        Data(data).Return();
        XPButton4->Tag = 0;
        ReceivingTrades.clear();
        if (state == tsQueryTrades) {
            EndLogin(Or(text, "查询当日成交失败，系统内存不足。").c_str());
            return;
        }
        // Outside login the reason also stays on the trade label; the message box below is left
        // out in the trades page state.
        Show(Label15, Or(text, "查询当日成交失败，系统内存不足。").c_str(), clRed);
        Label15->Visible = true;
        Panel14Resize(nullptr);
        if (state != tsPageTrades) {
            char fallback[128];
            std::snprintf(fallback, sizeof fallback, "查询%s失败，系统内存不足.", VolumeCaption().c_str());
            MessageBoxA(nullptr, Or(text, fallback).c_str(), "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            ClickOrderEntry();
        }
        return;
    }
    if (data) {
        TradeLibraryTradeRecord record;
        std::memcpy(&record, reinterpret_cast<const void*>(data), sizeof record);
        Data(data).Return();
        Trade_Lite t = MakeTrade(record);
        // A record that lacks the system id gets it looked up by its order reference, before the
        // trade joins the list.
        if (!t.sysId[0]) GetOrderSysIdByRef(t.ref, t.sysId);
        NormaliseOffset(t);
        ReceivingTrades.push_back(t);
        if (state == tsQueryTrades) {
            char text[64];
            std::snprintf(text, sizeof text, "正在查询当日成交...%i", int(ReceivingTrades.size()));
            Label10->Caption = text;
        }
        return;
    }
    // The complete list replaces the book.
    book.trades.Clear();
    for (const Trade_Lite& t : ReceivingTrades)
        if (book.trades.Add(t) < 0) {
            if (state == tsQueryTrades) Label10->Caption = kTradesShortShown;
            // The tag was cleared when the query was made, so it speaks for this answer alone. It
            // also keeps the warning on the label from being wiped below.
            Panel14->Tag = 1;
            Show(Label15, kTradesShortShown, clRed);
            Label15->Visible = true;
            Panel14Resize(nullptr);
        }
    ReceivingTrades.clear();
    if (Panel14->Tag) {
        WriteTradeLog(0, kTradesShort);
    } else {
        // Also removes the "querying" text that the request put on the label.
        Label15->Caption = "";
        Label15->Visible = false;
        Panel14Resize(nullptr);
    }
    Trade_Lite* t = book.trades.GetItems();
    // Trades with equal time and number keep the order in which the library sent them.
    std::stable_sort(t, t + book.trades.GetCount(),
                     [](const Trade_Lite& a, const Trade_Lite& b) { return CompareTrades(a, b) < 0; });
    OnTradeRadioClick(nullptr);
    if (TradeState() == tsQueryTrades) {
        // Set before the request, since OnPositionRefreshClick checks this state to decide whether
        // a failure ends the login.
        SetTradeState(tsQueryPositions);
        Panel7Resize(nullptr);
        OnPositionRefreshClick(nullptr);
    } else if (XPButton4->Tag == 1) {
        OnPositionRefreshClick(nullptr);
    }
}

// ---- event 11: positions ----

void TTradePanel::OnPositionsEvent(int status, intptr_t data)
{
    // The last link of the chain. Records are gathered as before, and the event without data
    // rebuilds the positions, the frozen volumes and the stop lists, in that order.
    TradeBook& book = TradeBook::Instance();
    const int32_t state = TradeState();
    if (status != 0) {
        const std::string text = TextOf(data);
        Data(data).Return();
        XPButton4->Tag = 0;
        ReceivingPositions.clear();
        char fallback[128];
        std::snprintf(fallback, sizeof fallback, "查询%s失败，系统内存不足.", VolumeCaption().c_str());
        if (state == tsQueryPositions) {
            EndLogin(Or(text, fallback).c_str());
        } else if (state != tsPagePositions) {
            MessageBoxA(nullptr, Or(text, fallback).c_str(), "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            ClickOrderEntry();
        }
        return;
    }
    if (data) {
        TradeLibraryPositionRecord record;
        std::memcpy(&record, reinterpret_cast<const void*>(data), sizeof record);
        Data(data).Return();
        // Records with no volume left are dropped here, so they never become rows in the position
        // list.
        if (record.volume > 0) ReceivingPositions.push_back(record);
        return;
    }
    // The complete list replaces the book (after the trades it splits by).
    ReleaseAllPositionStops();
    if (Positions) Positions->Clear();
    for (const TradeLibraryPositionRecord& record : ReceivingPositions) {
        if (AddPositionsFromAnswer(record)) continue;
        if (state == tsQueryPositions) {
            const CContractInfo* c = FindContractInfo(record.code);
            char text[160];
            // Only the wording depends on the exchange: where today's positions are closed
            // separately, the panel's own volume caption is used. An unknown contract gets the
            // plain wording.
            if (c && ExchangeHasCloseToday(c->exchange))
                std::snprintf(text, sizeof text, "内存不足，部分%s未能保存，程序可能无法正常运行。", VolumeCaption().c_str());
            else
                std::snprintf(text, sizeof text, "内存不足，部分持仓未能保存，程序可能无法正常运行。");
            Label10->Caption = text;
        }
        Panel16->Tag = 1;
    }
    ReceivingPositions.clear();
    if (Panel16->Tag) WriteTradeLog(0, kPositionsShort);
    if (Positions) {
        InvestorPosition_Lite* p = Positions->GetItems();
        std::stable_sort(p, p + Positions->GetCount(), [](const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
            return ComparePositions(a, b) < 0;
        });
    }
    // Needed a second time in the chain: the orders' answer did it against the old positions,
    // which have now been replaced.
    RecalcFrozenVolumes();
    // The stops were released before the positions were cleared; they are loaded again only once
    // the new list is filled and sorted. An empty trade date passes 0.
    StopLists().load(int32_t(std::atoi(TradeDate().c_str())));
    XPPushRadioButton1Click(nullptr);
    if (PositionHooks().rebuildSubscription) PositionHooks().rebuildSubscription();
    if (TradeState() == tsQueryPositions) {
        // Login goes on to the transfer banks. If that query is missing or fails, a bank event is
        // posted here instead, so the step still gets an event to act on.
        book.banks.Clear();
        XPComboBoxBank->Items->Clear();
        if (TraderDll.QueryBank && TraderDll.QueryBank() == 0)
            Label10->Caption = "正在查询转帐银行...";
        else
            PostTradeEvent(kTradeEventBank, 4, 0);
    }
    // The chain is complete, so the next user refresh is accepted.
    XPButton4->Tag = 0;
    PostBookChanged();
}

// ---- event 15: maximum order volume ----

void TTradePanel::OnMaxVolumeEvent(int status, intptr_t data)
{
    // Opening volume comes in two answers, direction '0' first and then '1', and the second is
    // requested from here. After the last answer the account's funds are queried.
    const int mode = TradeSettings.OrderPanelMode;
    if (status != 0) {
        const std::string text = TextOf(data);
        Data(data).Return();
        if (mode == omNormal) {
            Show(Label1005, Or(text, "查询可订转数量失败，系统内存不足。").c_str(), clRed);
        } else if (mode == omKeyboard || mode == omQuickHand) {
            MessageBoxA(nullptr, Or(text, "查询可开数量失败，系统内存不足。  ").c_str(), "提示",
                        MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickTradeFocusControl();
        }
        return;
    }
    if (!data) return;
    // One byte more than is copied, so the code is terminated even when it fills all 32 bytes.
    char code[33] = {};
    std::memcpy(code, reinterpret_cast<const char*>(data), 32);
    const char* bytes = reinterpret_cast<const char*>(data);
    const char direction = bytes[32], offset = bytes[33], hedge = bytes[34];
    int32_t volume = 0;
    // The volume lies at offset 36, after the 32-byte code, three flag bytes and one skipped byte.
    // It is copied out bytewise, so the data need not be aligned.
    std::memcpy(&volume, bytes + 36, sizeof volume);
    Data(data).Return();

    TLabel* hint = nullptr;
    // The answer may come after the user has changed the entry. It is shown only if contract,
    // offset and hedge flag still match the panel.
    const bool sameHedge = hedge == TradeSettings.OrderHedgeFlag;
    if (mode == omKeyboard) {
        if (std::strcmp(code, ComboBox1->Text.c_str()) == 0 && offset == '0' && sameHedge) hint = Label9;
    } else if (mode == omNormal) {
        const int item = ComboBox1002->ItemIndex;
        // The combo box does not list the offsets in code order: items 0, 3 and 4 stand for '0',
        // item 1 for '3' and item 2 for '1'.
        const bool offsetMatches = (offset == '0' && (item == 0 || item == 3 || item == 4)) ||
                                   (offset == '1' && item == 2) || (offset == '3' && item == 1);
        if (std::strcmp(code, ComboBox1001->Text.c_str()) == 0 && offsetMatches && sameHedge) {
            hint = Label1005;
            Label1005->Font->Color = clBlue;
        }
    }
    if (hint) {
        char text[64];
        // The first answer replaces the hint and the second is appended to it: volumes 5 and then
        // 3 read "可买开: 5 可卖开: 3".
        if (offset == '0' && direction == '0') {
            std::snprintf(text, sizeof text, "可买开: %i", int(volume));
            hint->Caption = text;
        } else if (offset == '0' && direction == '1') {
            std::snprintf(text, sizeof text, " 可卖开: %i", int(volume));
            hint->Caption = (std::string(hint->Caption.c_str()) + text).c_str();
        } else if (offset == '3') {
            std::snprintf(text, sizeof text, "可转今: %i", int(volume));
            hint->Caption = text;
        } else {
            std::snprintf(text, sizeof text, "可平: %i", int(volume));
            hint->Caption = text;
        }
    }
    // Done even when no hint matched. Returning here keeps the funds query for the second answer,
    // so it is made once per pair.
    if (offset == '0' && direction == '0') {
        QueryOpenableVolume(nullptr, '1');
        return;
    }
    const int r = TraderDll.QueryTradingAccount ? TraderDll.QueryTradingAccount(TradeDate().c_str(), 1) : kTraderInitFailed;
    // A failed funds query is reported only in the keyboard and quick-hand modes.
    if (r != 0 && (mode == omKeyboard || mode == omQuickHand)) {
        char text[64];
        std::snprintf(text, sizeof text, "查可用资金失败 (%i) ", r);
        MessageBoxA(nullptr, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        ClickTradeFocusControl();
    }
}

// ---- event 6: an accepted order refused later ----

void TTradePanel::OnOrderRefusedEvent(int status, intptr_t data)
{
    if (status == 0) return Data(data).Return();
    // With the order's reference, an automatic order waiting on it (a
    // chained task, a kept opening order) takes the refusal itself.
    const bool withRef = status == kTradeRefusalWithRef && data;
    if (withRef) {
        // With a reference, the data is 13 bytes of reference followed by the message text. The
        // extra zero byte terminates a reference that fills its field.
        char ref[14] = {};
        std::memcpy(ref, reinterpret_cast<const char*>(data), 13);
        const char* text = reinterpret_cast<const char*>(data) + 13;
        // The hook reads the text straight from the event's data, so the data goes back only after
        // the call. A true result means the refusal has been dealt with and the user is not told
        // here.
        if (Hooks.onOrderRefused && Hooks.onOrderRefused(ref, text)) return Data(data).Return();
    }
    if (data) {
        const std::string text = CutAtServerMessage(TextOf(withRef ? data + 13 : data));
        WriteTradeLogTexts(3012, "1||", text.c_str());
        std::string shown = text;
        // The help is added once, at the first phrase found. The log line above keeps the plain
        // text.
        for (const char* phrase : kOverClosePhrases)
            if (text.find(phrase) != std::string::npos) {
                shown += kOverCloseHelp;
                break;
            }
        MessageBoxA(nullptr, shown.c_str(), "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        Data(data).Return();
    } else {
        MessageBoxA(nullptr, "系统内存不足。", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    if (PanelHost() && PanelHost()->Visible) ClickTradeFocusControl();
}

// ---- event 7: a cancel refused ----

void TTradePanel::OnCancelRefusedEvent(int status, intptr_t data)
{
    // Covers the early exits below: a zero status, and a refusal taken over by the script hook,
    // which still reads the text from the data.
    Data held(data);
    if (status == 0) return;
    if (data) {
        char ref[14] = {};
        std::memcpy(ref, reinterpret_cast<const char*>(data), 13);
        if (Hooks.onScriptCancelError && Hooks.onScriptCancelError(ref, reinterpret_cast<const char*>(data) + 13))
            return;
    }
    const std::string text = data ? std::string(reinterpret_cast<const char*>(data) + 13) : std::string();
    WriteTradeLogTexts(3014, "1|", data ? text.c_str() : "系统内存不足");
    // Returned before the box, so the library's memory is not held while the user reads.
    // Afterwards data is only tested for null, never read.
    held.Return();
    MessageBoxA(nullptr, data ? text.c_str() : "撤单出错，系统内存不足。", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    ClickTradeFocusControl();
}

// ---- event 21: an order return ----

void TTradePanel::OnOrderReturnEvent(intptr_t data)
{
    // Two kinds of return arrive here. A nonzero volume carries the state of a whole order; a zero
    // volume reports one fill, with the filled quantity in traded and the remainder in left.
    TradeBook& book = TradeBook::Instance();
    if (!data) {
        WriteTradeLog(0, kOrdersShort);
        return;
    }
    TimeRecorder::Instance().Record(kLatencyKey, true, 1);
    CVemoOrderField r;
    std::memcpy(&r, reinterpret_cast<const void*>(data), sizeof r);
    Data(data).Return();

    int32_t found = book.FindOrder(r.ref);
    if (r.volume != 0) {
        if (found >= 0) {
            const CVemoOrderField& s = book.orders.GetData()[found];
            // A late return must not undo newer news. If the book has 5 traded and the return says
            // 3, the stored fields overwrite the return, and storing it below changes nothing.
            if (s.traded > r.traded || (Finished(s.status) && !Finished(r.status))) CopyOrderFields(r, s);
        }
    } else {
        // One fill: its trade first, then the stored order brought up to it.
        TradeLibraryTradeRecord fill{};
        std::memcpy(fill.code, r.code, sizeof r.code);
        std::memcpy(fill.ref, r.ref, sizeof r.ref);
        std::memcpy(fill.tradeId, r.tradeId, sizeof r.tradeId);
        fill.direction = r.direction;
        std::memcpy(fill.sysId, r.sysId, sizeof r.sysId);
        fill.offset = r.offset;
        fill.hedge = r.hedge;
        fill.price = r.price;
        fill.volume = r.traded;
        std::memcpy(fill.time, r.insertTime, sizeof r.insertTime);
        if (found >= 0) {
            CVemoOrderField& s = book.orders.GetItems()[found];
            const int64_t untraded = int64_t(s.volume) - s.traded;
            const int64_t reported = int64_t(r.traded) + r.left;
            // Example: an order of 10 with 4 traded has 6 open. A fill of 2 leaving 4 reports 6,
            // so traded becomes 4 + 2 = 6. A fill of 2 leaving 1 reports 3, meaning fills were
            // missed, so traded becomes 10 - 1 = 9. If less is open than reported, the book is
            // already ahead and stays as it is.
            if (untraded >= reported) {
                s.status = r.status;
                s.request = r.request;
                std::memcpy(s.remark, r.remark, sizeof s.remark);
                s.remark[sizeof s.remark - 1] = 0;
                std::memcpy(s.sysId, r.sysId, sizeof s.sysId);
                s.sysId[sizeof s.sysId - 1] = 0;
                s.traded = untraded == reported ? s.traded + r.traded : s.volume - r.left;
            }
            // From here on r is the full stored order rather than the bare fill, so the common
            // code below can store it like any other return.
            CopyOrderFields(r, s);
        }
        // The fill lives on this stack frame. Status 1 tells the handler not to hand it back to
        // the library, and the direct call ends before the frame does.
        OnTradeReturnEvent(1, reinterpret_cast<intptr_t>(&fill));
        // Looked up again, so the index does not rest on the book as it was before the trade was
        // handled.
        found = book.FindOrder(r.ref);
    }

    if (r.insertTime[0]) {
        // Saved for later order lists that come without a time. The clock time made up below is
        // not written to the file.
        WriteInsertTime(r);
    } else {
        ReadInsertTime(r);
        if (!r.insertTime[0]) {
            const time_t now = time(nullptr);
            tm t{};
            localtime_r(&now, &t);
            std::snprintf(r.insertTime, sizeof r.insertTime, "%02u:%02u:%02u", unsigned(t.tm_hour), unsigned(t.tm_min),
                          unsigned(t.tm_sec));
        }
    }

    if (found >= 0) {
        CVemoOrderField& s = book.orders.GetItems()[found];
        CopyOrderFields(s, r);
        s.queuedTick = 0;
        // Takes over the merged record, so the frozen volumes below are worked out from what the
        // book holds.
        r = s;
        if (Hooks.onScriptOrderReturn) Hooks.onScriptOrderReturn(&s);
        ShowOrderRow(found, false);
    } else if (r.traded >= 0) {
        CVemoOrderField added{};
        CopyOrderFields(added, r);
        if (added.status == '3' && added.request == '0') {
            const DWORD tick = GetTickCount();
            // Zero means that no tick is kept, as for the known orders above, so a tick count of
            // exactly 0 is stored as 1.
            added.queuedTick = int32_t(tick ? tick : 1);
        }
        if (r.price == 0 && r.priceType == '2') added.priceType = '1';
        const int32_t at = book.AddOrder(added);
        // The hook gets a pointer into the book, so it is called before sorting can move the
        // record. Null tells it that the order could not be stored.
        if (Hooks.onScriptOrderReturn) Hooks.onScriptOrderReturn(at >= 0 ? &book.orders.GetItems()[at] : nullptr);
        if (at < 0) {
            WriteTradeLog(0, kOrdersShort);
        } else if (HasPendingOrders()) {
            // Sorting makes the index in at stale, so the whole list is shown again instead of one
            // row.
            book.SortOrders();
            OnOrderRadioClick(nullptr);
        } else {
            ShowOrderRow(at, true);
        }
    }
    if (found >= 0 || r.traded >= 0) RecalcFrozenForOrder(r);
    TimeRecorder::Instance().Record(kLatencyKey, false, 2);
    PostBookChanged();
}

// ---- event 22: a trade return (status 1: built by the program from an
// order return, not the library's) ----

void TTradePanel::OnTradeReturnEvent(int status, intptr_t data)
{
    // The same fill can come twice, once built from an order return and once from the library.
    // Whichever comes first is booked; a repeat with a known trade id is only logged.
    TradeBook& book = TradeBook::Instance();
    auto shortOfMemory = [this] {
        Show(Label15, kTradesShortShown, clRed);
        Label15->Visible = true;
        WriteTradeLog(0, kTradesShort);
        Panel14Resize(nullptr);
    };
    if (!data) return shortOfMemory();
    TimeRecorder::Instance().Record(kLatencyKey, status != 1, 3);
    TradeLibraryTradeRecord record;
    std::memcpy(&record, reinterpret_cast<const void*>(data), sizeof record);
    // With status 1 the data belongs to the calling order handler and must not reach the library's
    // free function.
    if (status != 1) Data(data).Return();
    Trade_Lite t = MakeTrade(record);
    if (t.volume >= 1 && KnownTrade(book, t)) {
        // A fill the exchange reported again (its trade id is already booked).
        char text[96];
        std::snprintf(text, sizeof text, "0|重复的成交回报已忽略: %s", Field(t.tradeId).c_str());
        WriteTradeLog(0, text);
    } else if (t.volume >= 1) {
        ResetVolumeHints();
        // The sound plays asynchronously, so booking the trade does not wait for it.
        if (TradeSettings.PlayDealSound && TradeSettings.DealSound[0])
            PlaySoundA(TradeSettings.DealSound, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
        // Done before storing, so the trade list and the positions work with the same offset.
        NormaliseOffset(t);
        const int32_t at = book.trades.Add(t);
        if (at < 0) {
            shortOfMemory();
        } else {
            ShowTradeRow(at);
            // Positions change only for a trade that was stored, so they do not run ahead of the
            // trade list.
            ApplyTradeToPositions(t);
        }
    }
    TimeRecorder::Instance().Record(kLatencyKey, false, 4);
    PostBookChanged();
}

void TTradePanel::OnBookEvent(int code, int status, intptr_t data)
{
    // Each handler takes over the data and hands it back itself; codes not listed here have theirs
    // returned at the end.
    switch (code) {
    case kTradeEventOrder: return OnOrdersEvent(status, data);
    case kTradeEventTrade: return OnTradesEvent(status, data);
    case kTradeEventPosition: return OnPositionsEvent(status, data);
    case kTradeEventSinglePosition: {
        if (status != 0 || !data) return Data(data).Return();
        TradeLibraryPositionRecord record;
        std::memcpy(&record, reinterpret_cast<const void*>(data), sizeof record);
        Data(data).Return();
        // A volume below 1 leaves the position list untouched.
        if (record.volume >= 1) ApplySinglePosition(record);
        return;
    }
    case kTradeEventMaxVolume: return OnMaxVolumeEvent(status, data);
    case kTradeEventInsertFailed: return OnOrderRefusedEvent(status, data);
    case kTradeEventCancelFailed: return OnCancelRefusedEvent(status, data);
    case kTradeEventOrderReturn: return OnOrderReturnEvent(data);
    case kTradeEventTradeReturn: return OnTradeReturnEvent(status, data);
    default: Data(data).Return(); return;
    }
}
