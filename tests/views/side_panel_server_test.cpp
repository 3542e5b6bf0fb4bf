// A chart of a Shanghai treasury bond of the local server's generated
// market: the terminal's own clients log in and set the market up, and the
// chart's information page shows the bond's reference data and conversion
// factors as the login downloads brought them.
#include "market_login.h"
#include "net_peers.h"
#include "page_harness.h"
#include "view_fixture.h"

#include "foundation/display_settings.h"
#include "foundation/user_folder.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "network/info_replies.h"
#include "network/login_downloads.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/profile.h"
#include "uitoolkit/vemotabset.h"
#include "views/draw_view.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Starts the local server as a child process and keeps the two ports it announces. The constructor
// reports no failure itself: a server that didn't start or announced nothing leaves started false
// or a port at 0, so a test has to check all three before it connects.
class MarketServer {
public:
    explicit MarketServer(const std::string& folder)
    {
        const std::string accounts = folder + "/accounts.ini";
        testing_support::WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        // The accounts file must be written before this, as its path goes on the command line.
        // Both ports are asked for as 0, so the real numbers are known only from the lines the
        // child prints.
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                             "--quote-port", "0", "--exit-on-stdin-eof", "--clock", "12:10"});
        // The two initialisers run left to right, so a is the first line the server prints and b
        // the second. Swapping them would leave both ports at 0, because each line is checked for
        // its own prefix.
        const std::string a = child.ReadLine(testing_support::kFaultOnlyMs), b = child.ReadLine(testing_support::kFaultOnlyMs);
        // rfind with position 0 tests for a prefix. For "PORT 5012" the number starts at offset 5
        // and atoi gives 5012.
        if (a.rfind("PORT ", 0) == 0) info = std::atoi(a.c_str() + 5);
        if (b.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(b.c_str() + 10);
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    netpeers::Child child;
};

// Filled at the login: the blocking downloads over the logged-in client.
InfoClientLink kLink{};

class ServerBond : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tree.Path("user"));
        SetUserFolder("..\\user");
        harness = std::make_unique<page_harness::Page>();
        CreateSocketWindow();
        ResetRequestRing();
        RebuildViewFonts();
    }
    // The page goes first, while the client and the downloaded data its views may use still exist.
    // The globals are cleared next, and the base class takes its tree down last.
    void TearDown() override
    {
        harness.reset();
        info.Close();
        // The client is a member of this fixture, so a global pointer to it must not outlast the
        // test.
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        setup.reset();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    bool LogIn(const MarketServer& server)
    {
        return LogInAndSetUpData(info, server.info, server.quote, kLink, setup);
    }
    std::unique_ptr<page_harness::Page> harness;
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup;
    // Filled when the fixture is constructed, before SetUp changes the user folder, so TearDown
    // can put the earlier one back.
    std::string savedUser = UserFolder;
};

}  // namespace

TEST_F(ServerBond, InformationPageShowsTheDownloadedBondData)
{
    // A local of the test body, so the server object is destroyed before TearDown closes the
    // client.
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
    ASSERT_TRUE(LogIn(server));
    STKPTR bond;
    // A market of 255 marks an STKPTR that points nowhere. The inner break leaves the stock loop,
    // and the changed market number then ends this one.
    for (uint8_t m = 0; m < MarketCount && bond.market == 255; ++m) {
        const TMarketData* market = MarketTable[m];
        if (!market || market->info.key != 1000) continue;
        for (uint16_t s = 0; s < market->stockCount; ++s)
            if (std::strncmp(market->stocks[s].code, "0196", 4) == 0 && market->IsBondType(market->stocks[s].type)) {
                bond = STKPTR(m, 0, s);
                break;
            }
    }
    ASSERT_NE(bond.market, 255) << "a Shanghai bond 0196nn";
    const BONDENTRY* entry = GetStockBond(bond);
    const BONDVALUE* value = GetStockBondValue(bond);
    ASSERT_TRUE(entry && value && entry->info.code[0]);

    VIEW_ATTR_15 a;
    InitViewAttr(VIEW_KIND_TREND, &a);
    a.stock = bond;
    auto* view = dynamic_cast<TDrawView*>(
        harness->page->ChangeView(harness->page->root->first->window->pageNode, &a, false, 1, true));
    ASSERT_NE(view, nullptr);
    bool hasDataTab = false;
    for (int i = 0; i < view->TabChooser->Tabs->Count; ++i) hasDataTab |= view->TabChooser->Tabs->Get(i) == "资";
    EXPECT_TRUE(hasDataTab);

    HDC dc = wintest::CreateRecordingDC(200, 600);
    view->PaintDataPage(dc, 200, 600);
    const std::vector<std::string> lines = wintest::RecordedDrawing(dc);
    DeleteDC(dc);
    // Searches for the text with its quotation marks, so a whole drawn string has to match: "3.50"
    // is not found inside "13.50".
    auto drawn = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find("\"" + text + "\"") != std::string::npos) return true;
        return false;
    };
    char expected[64];
    std::snprintf(expected, sizeof expected, "每年付息 %i 次", int(entry->info.paymentsPerYear));
    EXPECT_TRUE(drawn(expected)) << "a coupon bond";
    // The date is a decimal yyyymmdd number: 20300116 / 10000 is 2030, / 100 % 100 is 1, and % 100
    // is 16, printed as 2030-01-16.
    const uint32_t maturity = entry->info.maturityDate;
    std::snprintf(expected, sizeof expected, "%04u-%02u-%02u", maturity / 10000, maturity / 100 % 100, maturity % 100);
    EXPECT_TRUE(drawn(expected));
    // Factors are stored in millionths: 1012345 becomes 1.012345, and the six decimals of %f show
    // every digit.
    const int32_t factor = value->conversionFactor[0];
    std::snprintf(expected, sizeof expected, "%f", double(factor) * 1e-6);
    EXPECT_TRUE(drawn("TF03转换因子"));
    EXPECT_TRUE(drawn(expected)) << factor;
    const float coupon = entry->info.couponRate;
    std::snprintf(expected, sizeof expected, "%.2f", double(coupon));
    EXPECT_TRUE(drawn(expected));
}
