// A page window with quote lists over block tables loaded from real files,
// a stand-in main window that counts subscription rebuilds, and a view host
// that records what the lists hand the order panel.
#pragma once
#include "vcl/vcl.h"
#include "blocks_fixture.h"
#include "quotelists/quotelist_services.h"
#include "quotelists/report.h"
#include "quotelists/report_columns.h"

#include "marketdata/options_data_center.h"
#include "network/service_rights.h"
#include "platform/testing.h"
#include "views/multi_view_main.h"
#include "views/view_blocks.h"
#include "views/view_defaults.h"
#include "views/view_records.h"

#include <functional>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace report_fixture {

using blocks_fixture::BlockTables;

// Counts the subscription rebuilds the lists ask the main window for.
// Also records the views it is asked to open (the list each request
// carries, as instruments, and its position).
struct OpenRequest {
    WPARAM wParam;
    int16_t viewKind;
    STKPTR stock;
    std::vector<STKPTR> list;
    int32_t position;
};
class MainCounter : public EWnd {
public:
    int rebuilds = 0;
    std::vector<OpenRequest> opened;
    // What the main window does with a request, as it opens the view in
    // the asking view's pane.
    std::function<void()> onOpen;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_REBUILD_SUBSCRIPTION) ++rebuilds;
        if (msg == WM_USER + 1002 && lParam) {
            const auto* a = reinterpret_cast<const VIEW_ATTR_15*>(lParam);
            OpenRequest r{wParam, a->viewKind, a->stock, {}, a->stockListIndex};
            if (const STOCKLIST* l = StockListGet(a->stockList)) r.list.assign(l->items, l->items + l->count);
            opened.push_back(r);
            if (onOpen) onOpen();
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class ListHost : public blocks_fixture::Host {
public:
    std::vector<std::string> calls;
    bool SetOrderContract(const STKPTR& s, int flag) override
    {
        calls.push_back("contract " + std::to_string(s.market) + ":" + std::to_string(s.index) + " " +
                        std::to_string(flag));
        return true;
    }
    void ReleasePeriodButtons() override { calls.push_back("release periods"); }
    void PressQuoteListButton() override { calls.push_back("press CycleReport"); }
    void SetModalDialogFlags(bool on) override { calls.push_back(on ? "modal on" : "modal off"); }
    // The display options: what the list asked for, answered as set.
    bool displayAnswer = false;
    bool OpenDisplayOptions(HWND, int page, int viewKind, const STKPTR& s) override
    {
        calls.push_back("display options " + std::to_string(page) + " " + std::to_string(viewKind) + " " +
                        std::to_string(s.market) + ":" + std::to_string(s.index));
        return displayAnswer;
    }
    // The pop-up menus shown, with the current row of the list at the time.
    std::function<void(ViewMenuItem&)> onPopup;
    int popups = 0;
    void PopupMenu(ViewMenuItem& menu, int, int) override
    {
        ++popups;
        if (onPopup) onPopup(menu);
    }
    // The alert engine as the main window offers it to the views.
    bool alertEngine = false;
    int editAnswer = 0;
    std::vector<std::vector<uint8_t>> alerts;
    std::string alertLabel;
    bool AlertEngineExists() override { return alertEngine; }
    int EditAlert(HWND, uint8_t* record, const char* label) override
    {
        alertLabel = label;
        return editAnswer;
    }
    int32_t AddAlert(const uint8_t* record) override
    {
        alerts.emplace_back(record, record + 304);
        return int32_t(alerts.size() - 1);
    }
};

class QuoteList : public BlockTables {
protected:
    void SetUp() override
    {
        BlockTables::SetUp();
        FreeReportTableDefs();
        InstallQuoteListServices();
        counter.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        listHost.main = counter.window;
        SetViewHost(&listHost);
        Application->Initialize();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 600, 400);
        page->Show();
        wintest::RunFor(10);
    }
    void TearDown() override
    {
        delete page;
        FreeReportTableDefs();
        OptionsDataCenter::GetCenter()->Clear();
        ClearLoginRights();
        SetViewBlockDirectory(nullptr);
        BlockTables::TearDown();
    }
    // A list on the page showing the tabs (the first current) over the
    // instrument; the sub-window data record carries no tabs of its own.
    TReport* List(std::vector<uint16_t> tabs, STKPTR stock = STKPTR(), int32_t topHint = 0)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_QUOTELIST, &a);
        a.blockCount = uint32_t(tabs.size());
        for (size_t i = 0; i < tabs.size() && i < 64; ++i) a.blocks[i] = tabs[i];
        a.blockId = tabs.empty() ? 0 : tabs[0];
        // By default the first member of the first tab's block.
        const BLOCKINFO* first = tabs.empty() ? nullptr : FindBlockById(int16_t(tabs[0]));
        a.stock = stock.IsNone() && first && first->memberCount ? first->members[0].ToStkPtr() : stock;
        a.periodParam = topHint;
        records.emplace_back(new MVCDATA_16());
        records.back()->blockCount = 0;
        records.back()->columnCount = 0;
        auto* list = new TReport(page, &a, records.back().get(), &history, nullptr);
        list->SetBounds(0, 0, 600, 400);
        return list;
    }
    // Sizes the list so that its grid shows exactly n whole data rows.
    static void ShowRows(TReport* list, int32_t n)
    {
        // The least height that shows n rows (the count grows with it).
        int low = 40, high = 4000;
        while (low < high) {
            const int h = (low + high) / 2;
            list->SetBounds(0, 0, 600, h);
            if (list->VisibleRows() >= n)
                high = h;
            else
                low = h + 1;
        }
        list->SetBounds(0, 0, 600, low);
        ASSERT_EQ(list->VisibleRows(), n);
    }
    static std::string Codes(TReport* list)
    {
        std::string s;
        for (int32_t i = 0; i < list->FDataRows; ++i) {
            const STKINFO* info = GetStockInfo(list->RowStock(i));
            s += (info ? std::string(info->code) : "?") + "|";
        }
        return s;
    }
    STKPTR Stock(TMarketData* m, const char* code) { return STKPTR(FindStockByCode(code, m)); }
    // A user block "大块" of count instruments of a new market of that many.
    TMarketData* BigBlock(int count)
    {
        std::vector<kb_fixture::StockSpec> specs;
        std::string file = "[FileInfo]\r\nVersion=1\r\n\r\n[大块]\r\n";
        for (int i = 0; i < count; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "B%04d", i);
            specs.push_back({code, code});
            file += "I" + std::to_string(i + 1) + "=M3000 " + code + "\r\n";
        }
        TMarketData* m = AddMarket(3000, 1, specs);
        WriteUserBlocks(file);
        Reload();
        return m;
    }

    // The drawing calls made on the list's grid while paint runs.
    template <class Paint>
    static std::vector<std::string> Recorded(TReport* list, Paint paint)
    {
        HWND grid = list->DrawGrid1->Handle;
        auto* canvas = static_cast<TControlCanvas*>(list->DrawGrid1->Canvas);
        canvas->FreeHandle();
        wintest::RecordWindowDrawing(grid, true);
        paint();
        std::vector<std::string> lines = wintest::RecordedDrawing(grid);
        canvas->FreeHandle();
        wintest::RecordWindowDrawing(grid, false);
        return lines;
    }
    // Lets the loop turn until the rows changed by quotes are painted.
    static bool PaintChanged(TReport* list)
    {
        return wintest::RunUntil([](void* l) { return static_cast<TReport*>(l)->FChangedRows.empty(); }, list, 5000);
    }
    // The top edges of the cell fills in the drawing.
    static std::vector<int> FillTops(const std::vector<std::string>& lines)
    {
        std::vector<int> tops;
        for (const std::string& line : lines) {
            int x = 0, y = 0;
            if (std::sscanf(line.c_str(), "FillRect %d,%d", &x, &y) == 2) tops.push_back(y);
        }
        return tops;
    }

    MainCounter counter;
    ListHost listHost;
    TMultiViewMain* page = nullptr;
    ViewHistory history{VIEW_HISTORY_STEP};
    std::vector<std::unique_ptr<MVCDATA_16>> records;
};


}  // namespace report_fixture
