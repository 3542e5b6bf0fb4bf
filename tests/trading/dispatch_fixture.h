// The trade panel logged in through the real stand-in trading library
// against the local server's demonstration exchange: the panel on a form,
// the window the library posts its events to (each handled by the panel in
// turn, with a look before and after), and the steps of a user's login.
#pragma once
#include "../marketdata/market_fixture.h"
#include "exchange_peer.h"
#include "network/logger_binding.h"
#include "panel_host.h"
#include "platform/system/library.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "trading/contract_table.h"
#include "trading/stop_list_port.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/user_folder.h"
#include "marketdata/stock_lookup.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dispatch_fixture {

using namespace testing_support;
using namespace market_fixture;


inline constexpr UINT kTradeMessage = WM_USER + 1542;
inline constexpr int kWaitMs = 60000;
inline const char kAccount[] = "8800001";
inline const char kPassword[] = "Typed-Pass-42";

inline TTradePanel* routed = nullptr;
inline std::vector<int> handled;  // codes, in the order the panel handled them
// The book-changed messages (WM_USER+1541, wParam 0) the window received.
inline int bookChangedPosts = 0;
// Runs before and after the panel handles an event (the data is still the
// library's before).
inline std::function<void(int code, int status, LPARAM lParam)> peekBefore;
inline std::function<void(int code, int status, LPARAM lParam)> peekAfter;

inline LRESULT RouteProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 1541 && wParam == 0) ++bookChangedPosts;
    if (msg != kTradeMessage || !routed) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const int code = int(wParam & 0xFFFF), status = int((wParam >> 16) & 0xFFFF);
    if (peekBefore) peekBefore(code, status, lParam);
    routed->OnTradeEvent(uintptr_t(wParam), intptr_t(lParam));
    handled.push_back(code);
    if (peekAfter) peekAfter(code, status, lParam);
    return 0;
}

inline HWND MakeWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RouteProc;
        wc.lpszClassName = "TradeDispatchTest";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? CreateWindowExA(0, "TradeDispatchTest", "trade", 0, 0, 0, 100, 100, nullptr, nullptr,
                                        nullptr, nullptr)
                      : nullptr;
}


// Whether every posted code was handled, in order (the panel's own posts
// come between).
inline bool AllHandled(const std::vector<int>& posted)
{
    size_t k = 0;
    for (int code : handled)
        if (k < posted.size() && posted[k] == code) ++k;
    return k == posted.size();
}

// The index of the first journal line starting with prefix at or after from, or -1.
inline int LineOf(const std::vector<std::string>& lines, const std::string& prefix, int from = 0)
{
    for (size_t i = size_t(from); i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
}

inline std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

class Dispatch : public MarketTree {
protected:
    // Starts the exchange, the stand-ins and the panel; each test chooses
    // the library and the exchange's account lines.
    void Begin(const char* trader = STANDIN_TRADER, const std::string& system = "",
               const std::string& accountLines = "", const std::string& clock = "")
    {
        saved = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        handled.clear();
        bookChangedPosts = 0;
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        ASSERT_TRUE(exchange.Start(kAccount, kPassword, accountLines, clock));
        InstallStandIns(tree, exchange.port, trader, system);
        SetLibraryFolder(tree.Path("bin"));
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            // Closing the trading system while logged in asks first.
            return c.text == "关闭交易系统？  " ? IDYES : IDOK;
        });
        SetProgramStarter([this](const std::string& path, const std::vector<std::string>& args) {
            started.push_back(path);
            for (const std::string& a : args) started.push_back(a);
            return true;
        });
        host = new PanelHost;
        routed = &Panel();
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        Panel().EventWindow = window;
        Panel().LoadTradeSettings(0);
        ASSERT_TRUE(TradingLibraryBound());
        begun = true;
    }
    void TearDown() override
    {
        // The peeks may hold references into the test's body, which has
        // returned: events the closing delivers must not reach them.
        peekBefore = nullptr;
        peekAfter = nullptr;
        if (begun) {
            Panel().FinalizeTrading();
            wintest::RunFor(1);
            routed = nullptr;
            delete host;
            if (window) DestroyWindow(window);
            SetLibraryFolder("");
            std::memset(&TraderDll, 0, sizeof TraderDll);
            std::memset(&LoggerDll, 0, sizeof LoggerDll);
            SetUserFolder(saved.c_str());
            SetProgramStarter(nullptr);
        }
        TradeBook::Instance().Clear();
        Contracts.Clear();
        TradeSettings = TTradeSettings();
        FailOnMessageBox();
        MarketTree::TearDown();
    }
    TTradePanel& Panel() { return host->panel; }
    std::string Journal() { return ReadBytes(tree.Path("journal.txt")); }
    std::string AccountPath(const char* name) { return tree.Path("user/") + kAccount + "/" + name; }
    // The journal lines from the line count given on.
    std::vector<std::string> JournalFrom(size_t from)
    {
        std::vector<std::string> lines = Lines(Journal());
        return std::vector<std::string>(lines.begin() + long(std::min(from, lines.size())), lines.end());
    }
    // The lines starting with prefix.
    static int Count(const std::vector<std::string>& lines, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    // Types the account and password and presses 登录.
    void PressLogin()
    {
        Panel().XPComboBox1->Text = kAccount;
        Panel().XPEdit5->Text = kPassword;
        // The verification code the page shows, read off as a user does.
        Panel().XPEditSK1->Text = Panel().VerifyCode;
        Panel().XPButton5Click();
        // The login page gives up its copy once the call is made.
        Panel().XPEdit5->Text = "";
    }
    // Goes through the login's pages as a user: confirms the trading
    // system's notice (and the investor page, when asked); true on the
    // trading page, false when the login ended.
    bool Walk(bool confirmInvestorPage = false)
    {
        // A login shows a handful of pages: one that keeps coming back is a
        // fault, not a page more to confirm.
        for (int page = 0; page < 8; ++page) {
            if (!WaitFor([&] {
                    const int32_t s = Panel().TradeState();
                    return s >= 12 || Failed() || s == 8 || (confirmInvestorPage && s == 2);
                }))
                return false;
            if (Panel().TradeState() >= 12) return true;
            if (Failed()) return false;
            const int32_t at = Panel().TradeState();
            Panel().XPButton19Click();
            if (!WaitFor([&] { return Panel().TradeState() != at || Failed(); })) return false;
        }
        ADD_FAILURE() << "the login's pages never end";
        return false;
    }
    // Logs in to the trading page with every instrument of the exchange's
    // list but the first mapped, and waits until the login's events were
    // handled.
    bool LogInMapped()
    {
        BuildMarketsOf(ListWithoutMarkets());
        PressLogin();
        return Walk(true) && Panel().TradeState() == 12 && Quiet();
    }
    size_t JournalLength() { return Lines(Journal()).size(); }
    // Logs in and goes on to the trading page.
    bool LogInToTradingPage()
    {
        PressLogin();
        return Walk() && Panel().TradeState() == 12;
    }
    // The login ended: the library was closed after the last login call.
    bool Failed()
    {
        const std::vector<std::string> lines = Lines(Journal());
        int login = -1, closed = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("TradeInitialize", 0) == 0) login = int(i);
            if (lines[i].rfind("TradeFinalize", 0) == 0) closed = int(i);
        }
        return login >= 0 && closed > login && Panel().TradeState() < 12;
    }
    // Waits until every event the library posted was handled.
    bool Quiet()
    {
        return WaitFor([this] { return AllHandled(PostedCodes(Journal())); });
    }

    // Logs in to the trading page with every instrument but the first
    // mapped, and names the first contract of the exchange that closes
    // today's lots apart (SHFE) and of one that does not (CFFEX).
    void LogInMapped(std::string& shfe, std::string& cffex, const std::string& clock = "")
    {
        Begin(STANDIN_TRADER, "", "", clock);
        mapped = ListWithoutMarkets();
        // Without the exchange's list the login below cannot succeed: the
        // test ends here rather than wait for it too.
        ASSERT_FALSE(HasNonfatalFailure()) << "no list of the exchange's instruments";
        BuildMarketsOf(mapped);
        ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
        ASSERT_TRUE(Quiet());
        for (size_t i = 1; i < mapped.size(); ++i) {
            const std::string exchangeId = mapped[i].exchange;
            if (exchangeId == "SHFE" && shfe.empty()) shfe = mapped[i].code;
            if (exchangeId == "CFFEX" && cffex.empty()) cffex = mapped[i].code;
        }
        ASSERT_FALSE(shfe.empty());
        ASSERT_FALSE(cffex.empty());
    }
    // The account's trade event log of the library's trading day.
    std::string TradeLogText()
    {
        char date[16] = {};
        TradeLibrary().GetTradeDate(date);
        return ReadBytes(AccountPath("tradelog/") + date + ".phl");
    }

    // Market tables that know every instrument of the list but the first.
    void BuildMarketsOf(const std::vector<CVemoInstrumentField>& instruments)
    {
        std::string names, aliases;
        for (size_t i = 1; i < instruments.size(); ++i) {
            const char* code = instruments[i].code;
            names += StockRecord(0, code, "品种", nameDivisor);
            aliases += std::string(code) + std::string(21 - std::min<size_t>(std::strlen(code), 20), '\0');
            aliases.resize(21 * i);
        }
        WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
        WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
        WriteBytes(tree.Path("cfg/Trading.ini"), "[Option]\nContractMapPriority=2100\n");
        MarketSpec shfe{2100, 1, "上期所", "SHFE", uint16_t(instruments.size() + 10), 900, 1500};
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        BuildMarkets({shfe});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
    }
    // The exchange's instrument list, from a login that no market maps.
    std::vector<CVemoInstrumentField> ListWithoutMarkets()
    {
        std::vector<CVemoInstrumentField> list;
        peekBefore = [&list](int code, int status, LPARAM lParam) {
            if (code != kTradeEventInstrument || status != 0 || !lParam) return;
            list.push_back(*reinterpret_cast<const CVemoInstrumentField*>(lParam));
            if (!list.back().tradeable) list.pop_back();
        };
        PressLogin();
        EXPECT_FALSE(Walk(true));
        peekBefore = nullptr;
        EXPECT_EQ(Text(Panel().Label10->Caption), "没有可以交易的商品。") << Readable(Text(Panel().Label10->Caption));
        return list;
    }

    ExchangePeer exchange;
    uint32_t nameDivisor = 100;  // the price divisor of the tables' instruments
    std::vector<CVemoInstrumentField> mapped;  // the exchange's list, of which all but the first are mapped
    std::string saved;
    PanelHost* host = nullptr;
    HWND window = nullptr;
    bool begun = false;
    std::vector<std::string> boxes;
    std::vector<std::string> started;
};

}  // namespace dispatch_fixture
