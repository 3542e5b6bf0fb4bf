// Quote lists sorted by the local server's generated market: the terminal's
// own clients log in and set the market up, a user block's list asks for a
// ranking, and the reply the information client stores orders its rows.
#include "market_login.h"
#include "net_peers.h"
#include "report_fixture.h"

#include "foundation/display_settings.h"
#include "foundation/ewnd.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "network/info_replies.h"
#include "quotelists/inte_sort.h"
#include "network/login_downloads.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/profile.h"
#include "views/column_values.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using report_fixture::QuoteList;
using testing_support::kFaultOnlyMs;
using testing_support::WriteBytes;

// The local server in market mode at a fixed hour, on two free ports; with
// its exchange, whose control lines can hold an instrument's price.
class MarketServer {
public:
    explicit MarketServer(const std::string& folder, bool withExchange = false)
    {
        const std::string accounts = folder + "/accounts.ini";
        WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n[TradeAccounts]\r\nrich=Rich-Pass-7\r\n");
        std::vector<std::string> args{"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                      "--quote-port", "0", "--exit-on-stdin-eof", "--clock", "12:10"};
        if (withExchange) args.insert(args.end(), {"--trade-port", "0"});
        started = child.Start(LOCAL_SERVER, args);
        for (int k = 0; k < (withExchange ? 3 : 2); ++k) {
            const std::string line = child.ReadLine(kFaultOnlyMs);
            if (line.rfind("PORT ", 0) == 0) info = std::atoi(line.c_str() + 5);
            if (line.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(line.c_str() + 10);
        }
    }
    // Sends a control line and waits for its answer.
    std::string Control(const std::string& line)
    {
        child.WriteLine(line);
        for (;;) {
            const std::string answer = child.ReadLine(kFaultOnlyMs);
            if (answer.empty() || answer.rfind("CONTROL ", 0) == 0) return answer;
        }
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    netpeers::Child child;
};

// Counts the quotes the quote client stores.
class QuoteWatch : public EWnd {
public:
    QuoteWatch() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NET_DATA_EVENT && (wParam >> 16) == 1) ++quotes;
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    int quotes = 0;
};

// Filled at the login: the blocking downloads over the logged-in client.
InfoClientLink kLink{};

// The list the ranking replies go to, or the ranking view when there is one.
TReport* g_list = nullptr;
TInteSort* g_ranking = nullptr;
HWND FindList(intptr_t, int kind)
{
    if (g_ranking && kind == 0) return HWND(g_ranking->Handle);
    return g_list ? HWND(g_list->Handle) : nullptr;
}

class ServerRanking : public QuoteList {
protected:
    void SetUp() override
    {
        QuoteList::SetUp();
        CreateSocketWindow();
        NetNotifyWindow = watch.window;
        ResetRequestRing();
        SetRankingViews(FindList, RepaintReportRapidChange);
    }
    void TearDown() override
    {
        g_list = nullptr;
        g_ranking = nullptr;
        SetRankingViews(nullptr, nullptr);
        quote.Close();
        info.Close();
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        NetNotifyWindow = nullptr;
        setup.reset();
        QuoteList::TearDown();
    }
    template <class F>
    static bool Wait(F&& done, int timeoutMs = kFaultOnlyMs)
    {
        return wintest::RunUntil([](void* f) { return (*static_cast<F*>(f))(); }, &done, timeoutMs);
    }
    bool LogIn(const MarketServer& server)
    {
        if (!LogInAndSetUpData(info, server.info, server.quote, kLink, setup) || !info.StartAsync()) return false;
        CurrentNormalClnt = &info;
        return true;
    }
    static TMarketData* MarketOfKey(uint16_t key)
    {
        for (uint8_t i = 0; i < MarketCount; ++i)
            if (MarketTable[i] && MarketTable[i]->info.key == key) return MarketTable[i];
        return nullptr;
    }
    // A user block "排名" of the first count instruments of the markets.
    uint16_t UserBlock(const std::vector<TMarketData*>& markets, int count, std::vector<STKPTR>* members)
    {
        std::string file = "[FileInfo]\r\nVersion=1\r\n\r\n[排名]\r\n";
        int n = 0;
        for (TMarketData* m : markets)
            for (uint16_t s = 0; s < m->stockCount && n < count; ++s) {
                file += "I" + std::to_string(++n) + "=" + std::string(m->info.code, strnlen(m->info.code, sizeof m->info.code)) +
                        " " + m->stocks[s].code + "\r\n";
                members->push_back(STKPTR(m->marketIndex, 0, s));
            }
        WriteUserBlocks(file);
        Reload();
        const BLOCKINFO* b = FindBlockByName("排名");
        EXPECT_TRUE(b && b->memberCount == n);
        return b ? b->blockId : 0;
    }
    // Sorts the list by the column and waits for the reply to order it.
    bool SortByServer(TReport* list, uint32_t column, uint8_t down)
    {
        g_list = list;
        list->attr.sortColumn = column;
        list->FSortDown = down;
        ++list->FRequestSeq;
        for (int32_t j = 0; j < list->FDataRows; ++j) list->FSortKeys[j] = 12345.0;
        list->SortRows(true);
        return Wait([&] { return list->FSortKeys[0] != 12345.0; });
    }

    QuoteWatch watch;
    TNormalClnt info;
    TRealDataClnt quote;
    std::unique_ptr<TDataIO> setup;
};

TEST_F(ServerRanking, AUserBlockOf400SendsItsFirst320AndTheRestEndsLast)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    TMarketData* shanghai = MarketOfKey(1000);
    TMarketData* shenzhen = MarketOfKey(1001);
    ASSERT_TRUE(shanghai && shenzhen);
    std::vector<STKPTR> members;
    const uint16_t block = UserBlock({shanghai, shenzhen}, 400, &members);
    ASSERT_EQ(members.size(), 400u);
    TReport* list = List({block});
    list->InitView();
    ASSERT_EQ(list->FDataRows, 400);

    ASSERT_TRUE(SortByServer(list, 6, 1));
    EXPECT_EQ(list->FDataRows, 400);
    // The first 320 members have last prices at noon; the other 80 were
    // not asked for and hold the sentinel at the end.
    std::set<int> unasked;
    for (int32_t j = 0; j < 400; ++j) {
        if (j < 320) {
            EXPECT_GT(list->FSortKeys[j], 0.0) << j;
            if (j > 0) {
                EXPECT_GE(list->FSortKeys[j - 1], list->FSortKeys[j]) << j;
            }
        } else {
            EXPECT_EQ(list->FSortKeys[j], SortSentinel(true)) << j;
            const STKPTR s = list->RowStock(j);
            unasked.insert(int(std::find(members.begin(), members.end(), s) - members.begin()));
        }
    }
    ASSERT_EQ(unasked.size(), 80u);
    EXPECT_EQ(*unasked.begin(), 320);
    // A reply file is deleted once read.
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("user/Ranking")));
}

TEST_F(ServerRanking, TheRiseRankingMatchesTheOrderOfTheQuotesHeld)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    TMarketData* shenzhen = MarketOfKey(1001);
    ASSERT_TRUE(shenzhen);
    std::vector<STKPTR> members;
    const uint16_t block = UserBlock({shenzhen}, 200, &members);
    // The quotes of the block's instruments, as the quote client holds them.
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* keys = new EArray<STKMS>;
    for (const STKPTR& s : members) keys->Add(STKMS(s.market, s.index));
    ASSERT_EQ(quote.Subscribe(keys, int32_t(members.size())), 0);
    ASSERT_TRUE(Wait([&] { return watch.quotes >= int(members.size()); }));

    TReport* list = List({block});
    list->InitView();
    for (const uint8_t down : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(down));
        ASSERT_TRUE(SortByServer(list, 11, down));
        // The list's first rows are the extremes of 幅度% of the quotes held.
        std::vector<std::pair<double, int>> held;
        for (const STKPTR& s : members) {
            double v = 0;
            if (GetColumnValue(s, 11, &v)) held.push_back({down ? -v : v, s.index});
        }
        std::sort(held.begin(), held.end());
        ASSERT_GE(held.size(), 10u);
        for (size_t k = 0; k < 10; ++k) EXPECT_EQ(int(list->RowStock(int32_t(k)).index), held[k].second) << k;
    }
}

TEST_F(ServerRanking, TheRankingViewChainsItsSixRequestsAndFillsAllNinePanels)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    TMarketData* shanghai = MarketOfKey(1000);
    ASSERT_TRUE(shanghai);
    // The generated market calls its shares "STK"; here they stand for the
    // first of the six type blocks the view ranks.
    const int type = FindStockTypeByCode(shanghai->marketIndex, "STK");
    ASSERT_GE(type, 0);
    for (MKTINFO* info : {&shanghai->info, &MarketInfoTable[shanghai->marketIndex]})
        std::snprintf(info->types[type].code, sizeof info->types[type].code, "SHSE2");
    const BLOCKINFO* typeBlock = FindTypeBlock(shanghai->marketIndex, uint8_t(type));
    const int block = typeBlock ? typeBlock->blockId : AddMarketTypeBlock("上证A股", shanghai->marketIndex, uint8_t(type));
    ASSERT_EQ(GetTypeBlockId(1000, "SHSE2"), block);

    VIEW_ATTR_15 a;
    InitViewAttr(VIEW_KIND_RANKING, &a);
    a.blocks[0] = uint16_t(block);
    records.emplace_back(new MVCDATA_16());
    auto* view = new TInteSort(page, &a, records.back().get(), &history, nullptr);
    view->SetBounds(0, 0, 600, 400);
    g_ranking = view;
    view->initialised = 1;
    view->InitView();
    ASSERT_GT(view->count, 20);

    // The panels in the order they fill: each reply asks for the next kind.
    std::vector<int> order;
    ASSERT_TRUE(Wait([&] {
        for (int p = 0; p < INTE_SORT_PANELS; ++p)
            if (view->panels[p]->items.GetCount() > 0 && std::find(order.begin(), order.end(), p) == order.end())
                order.push_back(p);
        return order.size() == size_t(INTE_SORT_PANELS);
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 4, 2, 5, 6, 7, 8}));
    const int32_t listed = std::min(view->count, std::max(view->layout.rows, 20));
    for (int p = 0; p < INTE_SORT_PANELS; ++p) {
        const EArray<ISCI>& items = view->panels[p]->items;
        ASSERT_EQ(items.GetCount(), listed) << p;
        const bool ascending = p == 3 || p == 4 || p == 5;
        for (int32_t i = 1; i < listed; ++i) {
            const double before = items.GetData()[i - 1].value, now = items.GetData()[i].value;
            EXPECT_TRUE(ascending ? before <= now : before >= now) << p << " " << i;
        }
    }
    // The rise list against the quotes the reply brought.
    const ISCI& top = view->panels[0]->items.GetData()[0];
    double change = 0;
    ASSERT_EQ(GetColumnValue(top.stock, 11, &change), 1);
    EXPECT_NEAR(top.value, change, 1e-6);
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("user/Ranking")));

    // The periodic broadcast starts the next cycle from the first kind.
    for (auto& p : view->panels) p->items.Clear();
    view->Notify(NOTIFY_REFRESH, STKPTR(), 1, 0);
    ASSERT_TRUE(Wait([&] { return view->panels[8]->items.GetCount() == listed; }));
}

}  // namespace

namespace {

TEST_F(ServerRanking, AShareDrivenDownToItsLimitShowsItsLowCellMarked)
{
    MarketServer server(tree.Root(), true);
    ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
    ASSERT_TRUE(LogIn(server));
    TMarketData* shanghai = MarketOfKey(1000);
    ASSERT_TRUE(shanghai);
    // A share (the market's shares are "6....."), in a block of its own.
    uint16_t index = 0;
    while (index < shanghai->stockCount && shanghai->stocks[index].code[0] != '6') ++index;
    ASSERT_LT(index, shanghai->stockCount);
    const std::string code = shanghai->stocks[index].code;
    WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[跌停]\r\nI1=" +
                    std::string(shanghai->info.code, strnlen(shanghai->info.code, sizeof shanghai->info.code)) + " " +
                    code + "\r\n");
    Reload();
    const BLOCKINFO* block = FindBlockByName("跌停");
    ASSERT_TRUE(block && block->memberCount == 1);

    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* keys = new EArray<STKMS>;
    keys->Add(STKMS(shanghai->marketIndex, index));
    ASSERT_EQ(quote.Subscribe(keys, 1), 0);
    const STKREAL& q = shanghai->reals[index];
    // The packed record's fields by offset: previous close, limit-down, low, last.
    auto field = [&q](size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + offset, 4);
        return v;
    };
    const size_t kPrevClose = 0, kLimitDown = 28, kLow = 42, kLast = 46;
    // The day's reference record carries the limits: 10% either way.
    ASSERT_TRUE(Wait([&] { return field(kPrevClose) > 0 && field(kLast) > 0 && field(kLimitDown) > 0; }));
    EXPECT_NEAR(field(kLimitDown), field(kPrevClose) * 0.9, shanghai->stocks[index].priceDivisor / 100.0 + 1);
    EXPECT_GT(field(kLow), field(kLimitDown));

    // The operator's price far below: the share trades down to its limit.
    ASSERT_EQ(server.Control("price " + code + " 0.01"), "CONTROL ok");
    ASSERT_TRUE(Wait([&] { return field(kLow) == field(kLimitDown); }))
        << field(kLow) << " " << field(kLimitDown);
    EXPECT_EQ(field(kLast), field(kLimitDown));

    // Colours that tell one another apart.
    const std::vector<int32_t> savedColours(ThemeColors, ThemeColors + THEME_COLOR_COUNT);
    for (int n = 0; n < THEME_COLOR_COUNT; ++n) ThemeColors[n] = int32_t(0x010101u * uint32_t(n + 1) ^ 0x00503010u);
    const int32_t savedFlags = SelectedRowFlags;
    SelectedRowFlags = 1 | 4;
    TReport* list = List({block->blockId});
    list->SetBounds(0, 0, 3000, 400);
    list->Show();
    list->InitView();
    wintest::RunFor(10);
    int column = -1;
    for (uint32_t i = 0; i < list->attr.columnCount; ++i)
        if (list->attr.columns[i] == 5) column = int(i);
    ASSERT_GE(column, 0);
    std::vector<COLORREF> fills;
    for (const std::string& line : Recorded(list, [&] {
             list->DrawGrid1DrawCell(column, 1, list->DrawGrid1->CellRect(column, 1), false);
         })) {
        unsigned colour = 0;
        int x1, y1, x2, y2;
        if (std::sscanf(line.c_str(), "FillRect %d,%d %d,%d #%x", &x1, &y1, &x2, &y2, &colour) == 5)
            fills.push_back(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    }
    const COLORREF falling = COLORREF(ThemeColors[18]);
    SelectedRowFlags = savedFlags;
    std::copy(savedColours.begin(), savedColours.end(), ThemeColors);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back(), falling);
    ASSERT_EQ(server.Control("price " + code + " 0"), "CONTROL ok");
}

// 量比 in the list: today's volume per elapsed minute against the mean day
// volume of the five days before, read from the day bars the server gives
// the share; a futures market has no ratio at all.
TEST_F(ServerRanking, TheVolumeRatioOfAShareIsMeasuredAgainstItsLastFiveDays)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    TMarketData* shanghai = MarketOfKey(1000);
    TMarketData* metals = MarketOfKey(2000);
    ASSERT_TRUE(shanghai && metals);
    uint16_t share = 0;
    while (share < shanghai->stockCount && shanghai->stocks[share].code[0] != '6') ++share;
    ASSERT_LT(share, shanghai->stockCount);
    auto code = [](TMarketData* m) { return std::string(m->info.code, strnlen(m->info.code, sizeof m->info.code)); };
    WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[量比]\r\nI1=" + code(shanghai) + " " + shanghai->stocks[share].code +
                    "\r\nI2=" + code(metals) + " " + metals->stocks[0].code + "\r\n");
    Reload();
    const BLOCKINFO* block = FindBlockByName("量比");
    ASSERT_TRUE(block && block->memberCount == 2);

    // The share's day history: the days before today, the last bar yesterday's.
    const std::string days = tree.Path("data/" + code(shanghai) + "/day/" + shanghai->stocks[share].code + ".da2");
    ASSERT_GE(TNormalClnt::RequestBars(shanghai->marketIndex, share, 1, 8, 0, 0, 1), 0);
    ASSERT_TRUE(Wait([&] { return testing_support::ReadBytes(days).size() >= 5 * sizeof(BARDATA); }));
    const std::string bars = testing_support::ReadBytes(days);
    double fiveDays = 0;
    for (size_t k = 1; k <= 5; ++k) {
        BARDATA bar;
        std::memcpy(&bar, bars.data() + bars.size() - k * sizeof bar, sizeof bar);
        ASSERT_GT(bar.volume, 0.0) << k;
        fiveDays += bar.volume;
    }

    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* keys = new EArray<STKMS>;
    keys->Add(STKMS(shanghai->marketIndex, share));
    keys->Add(STKMS(metals->marketIndex, 0));
    ASSERT_EQ(quote.Subscribe(keys, 2), 0);
    const STKREAL& q = shanghai->reals[share];
    ASSERT_TRUE(Wait([&] { return q.volume > 0 && metals->reals[0].volume > 0; }));

    TReport* list = List({block->blockId});
    list->SetBounds(0, 0, 3000, 400);
    list->Show();
    list->InitView();
    wintest::RunFor(10);
    int column = -1;
    for (uint32_t i = 0; i < list->attr.columnCount; ++i)
        if (list->attr.columns[i] == 13) column = int(i);
    ASSERT_GE(column, 0);
    ASSERT_EQ(list->RowStock(0), STKPTR(shanghai->marketIndex, 0, share));
    auto shown = [&](int row) {
        std::string text;
        for (const std::string& line : Recorded(list, [&] {
                 list->DrawGrid1DrawCell(column, row, list->DrawGrid1->CellRect(column, row), false);
             }))
            if (line.rfind("TextOut ", 0) == 0) {
                const size_t a = line.find('"'), b = line.rfind('"');
                if (a != std::string::npos && b > a) text += line.substr(a + 1, b - a - 1);
            }
        return text;
    };
    // At 12:10 the shares have traded the morning's 120 minutes of 240.
    const MKTTYPE& t = shanghai->info.types[STKPTR(shanghai->marketIndex, 0, share).type];
    ASSERT_EQ(t.minutesPerDay, 240);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f", q.volume * 240 / (fiveDays / 5) / double(t.elapsedMinutes + 1));
    EXPECT_EQ(shown(1), expected) << "elapsed " << t.elapsedMinutes;
    EXPECT_EQ(shown(2), "---");
}

}  // namespace
