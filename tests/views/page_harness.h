// A page window on Qt's offscreen platform that records the requests its
// sub-windows post to it, a main window that counts the ones it gets, and a
// host that records what the views ask of the main window.
#pragma once
#include "foundation/ewnd.h"
#include "platform/testing.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_host.h"
#include "vcl/vcl.h"

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace page_harness {

struct Posted {
    UINT msg;
    LPARAM lParam;
};

class RecordingPage : public TMultiViewMain {
public:
    using TMultiViewMain::TMultiViewMain;
    std::vector<Posted> posted;
    // Off: the page's requests are only recorded; on: also carried out.
    bool carryOut = false;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg >= WM_USER + 1500 && m.Msg <= WM_USER + 1900) {
            posted.push_back({m.Msg, m.LParam});
            if (!carryOut) {
                m.Result = 0;
                return;
            }
        }
        TMultiViewMain::WndProc(m);
    }
};

class MainProbe : public EWnd {
public:
    std::vector<UINT> seen;
    std::vector<LPARAM> lParams;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg >= WM_USER) {
            seen.push_back(msg);
            lParams.push_back(lParam);
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class RecordingHost : public ViewHost {
public:
    HWND main = nullptr;
    std::vector<std::string> calls;
    ViewMenuItem* shownMenu = nullptr;

    HWND MainWindowHandle() override { return main; }
    bool SetOrderContract(const STKPTR& s, int flag) override
    {
        calls.push_back("contract " + std::to_string(s.market) + ":" + std::to_string(s.index) + " " +
                        std::to_string(flag));
        return true;
    }
    void ShowViewControls(int group, bool show) override
    {
        calls.push_back("group " + std::to_string(group) + (show ? " on" : " off"));
    }
    void ShowDrawingTools(bool kline) override { calls.push_back(kline ? "tools on" : "tools off"); }
    void ReleasePeriodButtons() override { calls.push_back("periods"); }
    void PressTrendButtons(bool tick) override { calls.push_back(tick ? "tick button" : "trend button"); }
    void ClearDialogOpenFlag() override { calls.push_back("dialog flag"); }
    void PopupMenu(ViewMenuItem& menu, int, int) override { shownMenu = &menu; }
    // Prices the charts handed to the order panel, and orders placed.
    struct OrderCall {
        STKPTR stock;
        double price;
        int flag;
    };
    std::vector<OrderCall> orderPrices;
    int ordersPlaced = 0;
    void SetOrderFromChart(const STKPTR& stock, double price, int flag) override
    {
        orderPrices.push_back({stock, price, flag});
    }
    void PlaceOrderFromChart() override { ++ordersPlaced; }
    // The charts' commands: the linkage item, the hot keys, the picker and
    // the alert editor answered as the test sets them.
    bool trendFirst = false;
    bool TrendChartFirst() override { return trendFirst; }
    void UncheckLinkage() override { calls.push_back("uncheck linkage"); }
    std::vector<std::pair<int, std::string>> hotKeys;
    void CommandHotKeyText(int command, char* out, size_t size) override
    {
        std::string text;
        for (const auto& [c, t] : hotKeys)
            if (c == command) text = t;
        std::snprintf(out, size, "%s", text.c_str());
    }
    std::function<int(HWND, uint16_t, const STKPTR&, STKPTR&)> picker;
    int PickInstrument(HWND owner, uint16_t blockId, const STKPTR& current, STKPTR& chosen) override
    {
        return picker ? picker(owner, blockId, current, chosen) : -1;
    }
    bool alertEngine = false;
    std::function<int(uint8_t*, const char*)> alertEditor;
    int32_t alertIndex = 0;
    std::vector<std::vector<uint8_t>> alertsAdded;
    bool AlertEngineExists() override { return alertEngine; }
    int EditAlert(HWND, uint8_t* record, const char* label) override
    {
        return alertEditor ? alertEditor(record, label) : -1;
    }
    int32_t AddAlert(const uint8_t* record) override
    {
        alertsAdded.emplace_back(record, record + 304);
        return alertIndex;
    }
    void SetModalDialogFlags(bool on) override { calls.push_back(on ? "modal on" : "modal off"); }
    bool OpenDisplayOptions(HWND, int page, int viewKind, const STKPTR& s) override
    {
        calls.push_back("display options " + std::to_string(page) + " " + std::to_string(viewKind) + " " +
                        std::to_string(s.market) + ":" + std::to_string(s.index));
        return true;
    }
    void BroadcastToViews(int code, const STKPTR& s, int32_t v1, int32_t v2) override
    {
        calls.push_back("broadcast " + std::to_string(code) + " " + std::to_string(s.market) + ":" +
                        std::to_string(s.index) + " " + std::to_string(v1) + " " + std::to_string(v2));
    }
    // The address the web-address dialog is answered with; empty: cancelled.
    std::string webAnswer;
    int webAsked = 0;
    bool AskWebAddress(HWND, char (&address)[128]) override
    {
        ++webAsked;
        if (webAnswer.empty()) return false;
        std::snprintf(address, sizeof address, "%s", webAnswer.c_str());
        return true;
    }
};

// The page window (shown, 400 x 300) and the host, installed for one test.
class Page {
public:
    Page()
    {
        Application->Initialize();
        main.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        host.main = main.window;
        SetViewHost(&host);
        page = new RecordingPage(nullptr);
        page->SetBounds(0, 0, 400, 300);
        page->Show();
        // A new page starts with one empty sub-window; tests begin after it
        // has started.
        wintest::RunFor(10);
        host.calls.clear();
        main.seen.clear();
    }
    ~Page()
    {
        delete page;
        SetViewHost(nullptr);
    }
    MainProbe main;
    RecordingHost host;
    RecordingPage* page;

};

}  // namespace page_harness
