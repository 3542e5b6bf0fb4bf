// The option board's fixture: real market tables in a temporary program
// tree (index options of two classes, a futures option whose underlying's
// name carries the series separator), the option data centre built from
// them, and boards on Qt's offscreen platform in a page window.
#pragma once
#include "../views/page_harness.h"
#include "../views/view_fixture.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "network/realdata_clnt.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "options/report_tstl.h"
#include "quotelists/adj_title.h"
#include "views/column_tables.h"
#include "views/list_shared.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace option_board_fixture {


using market_fixture::StockRecord;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// The option market's instruments, by index.
const char* const kOptions[] = {
    "IO1505-C-3800", "IO1505-X-3850", "IO1505-P-3700", "IO1505-C-3700", "IO1505-P-3900",  // 0-4
    "IO1506-C-4000", "IO1506-P-4000", "HO1505-P-2400", "HO1505-C-2500",                   // 5-8
};
// Equals the number of entries in kOptions, because SetUp puts the wide series directly behind
// them; a change to that list has to be followed here.
constexpr uint16_t kFirstWide = 9;  // IO1507: strikes 5000, 5100, ... each with a call and a put
// Thirty strikes run from 5000 to 7900 and take 60 slots, 9 to 68, within the market's capacity of
// 100.
constexpr int kWideStrikes = 30;

class BoardHost : public page_harness::RecordingHost {
public:
    bool grid = false;
    bool QuoteGridLines() override { return grid; }
    // The column editor as the main window opens it, with what the user
    // does in it before pressing OK.
    std::function<void(TAdjTitle*)> inEditor;
    bool EditOptionColumns(HWND) override
    {
        auto editor = std::make_unique<TAdjTitle>(Application);
        editor->Setup(0, 1);
        // Without a hook the edit counts as cancelled: the result is false and the editor goes
        // without its OK button being pressed.
        if (!inEditor) return false;
        inEditor(editor.get());
        editor->Button5Click(nullptr);
        return true;
    }
};

class OptionBoard : public view_fixture::ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        std::filesystem::create_directories(tree.Path("user"));
        // A known face and size keep the tests from depending on whatever fonts were set before;
        // TearDown restores these three in the same order.
        savedFonts = {ThemeFonts[11], ThemeFonts[12], ThemeFonts[16]};
        for (int i : {11, 12, 16}) {
            std::strcpy(ThemeFonts[i].faceName, "Tahoma");
            ThemeFonts[i].size = 12;
            ThemeFonts[i].style = 0;
        }
        savedZoom = SelectedRowZoom;
        savedScale = SelectedRowScale;
        SelectedRowZoom = 6;

        testing_support::WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "000300", "沪深300", 100) +
                                                                     StockRecord(0, "000016", "上证50", 100) +
                                                                     StockRecord(0, "000001", "上证指数", 100));
        std::string names, aliases;
        // Grows the two files in step, since record i of one belongs to alias i of the other. An
        // alias may have at most 21 bytes: a longer one makes the unsigned subtraction wrap and
        // the string constructor throw.
        auto add = [&](std::string& n, std::string& a, uint8_t type, const std::string& code, const std::string& alias) {
            n += StockRecord(type, code, code, 1);
            a += alias + std::string(21 - alias.size(), '\0');
        };
        for (const char* o : kOptions) add(names, aliases, 0, o, o);
        for (int i = 0; i < kWideStrikes; ++i) {
            const std::string strike = std::to_string(5000 + 100 * i);
            // The call comes before the put at each strike, and Wide() computes its index from
            // this order.
            add(names, aliases, 0, "IO1507-C-" + strike, "IO1507-C-" + strike);
            add(names, aliases, 0, "IO1507-P-" + strike, "IO1507-P-" + strike);
        }
        WriteBytes(DataFile("ZJS", "nametbl.vm"), names);
        WriteBytes(DataFile("ZJS", "nametble.vm"), aliases);
        // A future whose name holds "|": its series key splits elsewhere.
        std::string fn, fa;
        add(fn, fa, 0, "ab2409", "a|b2409");
        // `add` uses the code as the name, so its record is replaced here by one whose name holds
        // the bar, while `fa` already has the right alias. Assigning rather than appending keeps
        // one record per alias.
        fn = StockRecord(0, "ab2409", "a|b2409", 1);
        add(fn, fa, 1, "ab2409C100", "a|b2409-C-100");
        WriteBytes(DataFile("DCE", "nametbl.vm"), fn);
        WriteBytes(DataFile("DCE", "nametble.vm"), fa);

        const std::vector<std::pair<uint16_t, uint16_t>> day{{930, 1130}, {1300, 1500}};
        market_fixture::MarketSpec sh{1000, 0, "sh", "SH", 10, 930, 1500};
        sh.types = {{10, "I", day}};
        market_fixture::MarketSpec zjs{2300, 1, "zjs", "ZJS", 100, 930, 1500};
        zjs.types = {{112, "IO", day}};
        market_fixture::MarketSpec dce{2100, 1, "dce", "DCE", 10, 900, 1500};
        dce.types = {{100, "F", day}, {110, "O", day}};
        // This order fixes the positions in MarketTable: 0 for SH, 1 for ZJS and 2 for DCE. Sh()
        // and Opt() depend on it.
        BuildMarkets({sh, zjs, dce});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // The option centre is built from the loaded tables, so it comes after them, and the
        // series check comes after it: IO1505 has the five entries 0-4.
        OptionsDataCenter::GetCenter()->Load(nullptr);
        calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
        ASSERT_EQ(calc->GetSeriesOptions("IO", "IO1505").size(), 5u);

        // A column table left by an earlier test would carry its columns into this one.
        FreeOptionColumnTable();
        harness = std::make_unique<page_harness::Page>();
        // Room for the widest board the tests make.
        harness->page->SetBounds(0, 0, 2100, 700);
        host.main = harness->main.window;
        SetViewHost(&host);
    }
    void TearDown() override
    {
        // The boards sit on the harness's page and are deleted before it; the column table is
        // freed once both are gone.
        for (TReportTStl* b : boards) delete b;
        boards.clear();
        harness.reset();
        FreeOptionColumnTable();
        OptionsDataCenter::GetCenter()->Clear();
        CalcCenter::FreeInstance();
        DataCenter::FreeInstance();
        SelectedRowZoom = savedZoom;
        SelectedRowScale = savedScale;
        ThemeFonts[11] = savedFonts[0];
        ThemeFonts[12] = savedFonts[1];
        ThemeFonts[16] = savedFonts[2];
        ViewTree::TearDown();
    }

    static STKPTR Sh(uint16_t i) { return STKPTR(&MarketTable[0]->stocks[i]); }
    static STKPTR Opt(uint16_t i) { return STKPTR(&MarketTable[1]->stocks[i]); }
    // `strike` is a position from 0, not a price: Wide(3, true) is 9 + 6 + 1 = 16, the put at
    // 5300.
    static STKPTR Wide(int strike, bool put) { return Opt(uint16_t(kFirstWide + 2 * strike + (put ? 1 : 0))); }
    static std::string Code(const STKPTR& s)
    {
        const STKINFO* info = GetStockInfo(s);
        return info ? std::string(info->code) : "none";
    }
    static std::string Code(const BLKSTKPTR& half) { return Code(half.ToStkPtr()); }

    // A board on the instrument, sized, its deferred start run.
    TReportTStl* Board(const STKPTR& stock, int width = 2000, int height = 500)
    {
        VIEW_ATTR_15 a;
        // The defaults are filled in first so that they cannot overwrite the stock and font step
        // chosen below.
        InitViewAttr(VIEW_KIND_OPTIONBOARD, &a);
        a.stock = stock;
        a.fontStep = 1;
        auto* board = new TReportTStl(harness->page, &a, nullptr, nullptr, nullptr);
        // Recorded before it is sized and started, so TearDown deletes it even when a later step
        // fails.
        boards.push_back(board);
        board->SetBounds(0, 0, width, height);
        board->Show();
        board->InitView();
        wintest::RunFor(5);
        return board;
    }
    static std::string Selected(TXPComboBox* box)
    {
        return box->ItemIndex >= 0 ? std::string(box->Items->Strings(box->ItemIndex).c_str()) : "<none>";
    }
    // The column `to` is itself left out, and the sum is of column widths alone, without grid
    // lines.
    static int SumColumns(TMsgDrawGrid* g, int from, int to)
    {
        int sum = 0;
        for (int c = from; c < to; ++c) sum += g->ColWidths[c];
        return sum;
    }
    static int SumRows(TMsgDrawGrid* g)
    {
        int sum = 0;
        for (int r = 0; r < g->RowCount; ++r) sum += g->RowHeights[r];
        return sum;
    }
    std::string UserSetting(const char* key)
    {
        // The default tells a key that was not stored from one stored empty.
        return ConfigureMgr::Instance()->GetString(0, "OpCTableDef", key, "<none>").c_str();
    }

    // Belongs to CalcCenter and is invalid once TearDown has freed that instance.
    OptionsCalculator* calc = nullptr;
    std::unique_ptr<page_harness::Page> harness;
    BoardHost host;
    // Owning pointers: Board() adds them and TearDown deletes them, so a test must not delete one
    // itself.
    std::vector<TReportTStl*> boards;
    std::vector<ThemeFont> savedFonts;
    int32_t savedZoom = 0;
    float savedScale = 1.0f;
};

}  // namespace option_board_fixture
