// Market set-up over a fixture program tree: the data folder's version, the
// markets built from the descriptions, offline loading of name tables and
// quotes, the quotes saved when the set-up object goes, and the progress and
// failure messages posted to a real window on the offscreen platform.
#include "marketdata/data_io.h"
#include "platform/windows/window.h"
#include "time_fixture.h"

#include <cstring>

using namespace market_fixture;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {
MarketSpec Stocks()
{
    MarketSpec m{1000, 0, "上证", "SH", 100, 930, 1500};
    m.types = {{10, "ZS", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
    return m;
}

MarketSpec Futures()
{
    MarketSpec m{2000, 1, "上期所", "SF", 100, 900, 1500};
    m.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
    return m;
}

std::string QuoteRecord(int seed)
{
    std::string b(254, '\0');
    Put32(b, 0, uint32_t(3900 + seed));
    Put32(b, 46, uint32_t(4050 + seed));
    PutF64(b, 50, 12345.5 + seed);
    Put8(b, 253, 0xA5);
    return b;
}

std::string Version(uint32_t v)
{
    std::string b(4, '\0');
    Put32(b, 0, v);
    return b;
}

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
};
std::vector<Posted> posted;

// The log-in window's side: takes the set-up's messages and frees a text.
LRESULT LoginProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DATA_SETUP_MARKET || msg == WM_DATA_SETUP_FAILED) {
        Posted p{msg, wParam, lParam, {}};
        if (msg == WM_DATA_SETUP_FAILED && wParam) {
            char* text = reinterpret_cast<char*>(wParam);
            p.text = text;
            delete[] text;
        }
        posted.push_back(p);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeLoginWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = LoginProc;
        wc.lpszClassName = "SetupTestLogin";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? CreateWindowExA(0, "SetupTestLogin", "login", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

struct StandIn {
    int marketStates = 0;
    int codeTables = 0;
    int32_t codeTableResult = 0;
};
StandIn standIn;
const InfoClientLink kLink = {
    [](uint8_t) { return ++standIn.codeTables, standIn.codeTableResult; },
    [](uint8_t) { return true; },
    [](uint16_t) { return true; },
    [] {},
    nullptr, nullptr, nullptr, nullptr,
    [] { ++standIn.marketStates; },
    nullptr};

int bondLoads = 0;

class DataSetup : public time_fixture::TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        posted.clear();
        standIn = StandIn{};
        bondLoads = 0;
        WriteMkInfo({Stocks(), Futures()});
        WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(1, "600000", "a") + StockRecord(1, "600001", "b"));
        quotes = QuoteRecord(1) + QuoteRecord(2) + QuoteRecord(3);  // one more than the table holds
        WriteBytes(DataFile("SH", "real.vm"), quotes);
        WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu2409", "c"));
        WriteBytes(DataFile("SF", "real.vm"), QuoteRecord(7));
    }
    void TearDown() override
    {
        SetBondDataLoader(nullptr);
        DataSetupState = 0;
        if (window) DestroyWindow(window);
        TimeTree::TearDown();
    }
    std::string quotes;
    HWND window = nullptr;
};
}  // namespace

TEST_F(DataSetup, OfflineSetUpBuildsTheMarketsAndSavesTheQuotes)
{
    WriteBytes(tree.Path("data/ver.id"), Version(2));
    SetBondDataLoader([] { ++bondLoads; });
    auto* io = new TDataIO(nullptr);
    EXPECT_EQ(DataSetupState, 0);
    ASSERT_EQ(+MarketCount, 2);
    ASSERT_NE(MarketTable[0], nullptr);
    ASSERT_NE(MarketTable[1], nullptr);
    EXPECT_EQ(+MarketTable[0]->stockCount, 2);
    EXPECT_STREQ(MarketTable[1]->stocks[0].code, "cu2409");
    EXPECT_EQ(+MarketTable[0]->reals[1].last, 4052);
    EXPECT_EQ(+MarketTable[1]->reals[0].prevClose, 3907);
    EXPECT_EQ(bondLoads, 1);
    EXPECT_FALSE(Exists(tree.Path("data_0")));  // a current folder stays
    EXPECT_EQ(Hex(ReadBytes(tree.Path("data/ver.id"))), Hex(Version(2)));

    MarketTable[1]->reals[0].last = 4321;
    delete io;
    for (TMarketData* m : MarketTable) EXPECT_EQ(m, nullptr);
    // The quotes of the instruments the table holds, as they were loaded ...
    EXPECT_EQ(Hex(ReadBytes(tree.Path("data/SH/real.vm"))), Hex(quotes.substr(0, 2 * 254)));
    // ... or as they changed.
    std::string changed = QuoteRecord(7);
    Put32(changed, 46, 4321);
    EXPECT_EQ(Hex(ReadBytes(tree.Path("data/SF/real.vm"))), Hex(changed));
    for (const auto& e : fs::directory_iterator(tree.Path("data/SH")))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
}

TEST_F(DataSetup, AnOutdatedDataFolderIsMovedAside)
{
    struct Case {
        const char* name;
        std::string version;  // "-": no ver.id
        bool moved;
    } cases[] = {{"missing", "-", true}, {"short", "\x02\0", true}, {"older", Version(1), true}, {"newer", Version(3), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree.Path("data_0"));
        fs::remove_all(tree.Path("data_1"));
        WriteBytes(DataFile("SH", "real.vm"), quotes);
        WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(1, "600000", "a"));
        // The login has just put a market's option list in place.
        const std::string list = "<Root><List><Item Code=\"m1905\" T3003=\"0\"/></List></Root>";
        WriteBytes(DataFile("DCE", "option.xml"), list);
        fs::remove(tree.Path("data/ver.id"));
        if (c.version != "-") WriteBytes(tree.Path("data/ver.id"), c.version);
        // data_0 is taken: the next free number.
        fs::create_directories(tree.Path("data_0"));
        {
            TDataIO io(nullptr);
            EXPECT_EQ(DataSetupState, 0);
            EXPECT_EQ(+MarketCount, 2);
            EXPECT_EQ(+MarketTable[0]->stockCount, c.moved ? 0 : 1);
        }
        EXPECT_EQ(Exists(tree.Path("data_1/SH/real.vm")), c.moved);
        if (c.moved) {
            EXPECT_EQ(Hex(ReadBytes(tree.Path("data_1/SH/real.vm"))), Hex(quotes));
        }
        // The option list survives either way.
        EXPECT_EQ(ReadBytes(tree.Path("data/DCE/option.xml")), list);
        EXPECT_EQ(Hex(ReadBytes(tree.Path("data/ver.id"))), Hex(Version(2)));
        fs::remove_all(tree.Path("data"));
        fs::create_directories(tree.Path("data"));
    }
}

TEST_F(DataSetup, MissingDescriptionsFailWithoutAMessage)
{
    fs::remove(tree.Path("cfg/mkinfo.cfg"));
    window = MakeLoginWindow();
    ASSERT_NE(window, nullptr);
    { TDataIO io(window); }
    EXPECT_EQ(DataSetupState, -1);
    PumpMessages();
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(Exists(tree.Path("data/ver.id")));
}

TEST_F(DataSetup, ProgressAndFailureReachTheLoginWindow)
{
    WriteBytes(tree.Path("data/ver.id"), Version(2));
    WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\r\nDownEach=0\r\n");
    window = MakeLoginWindow();
    ASSERT_NE(window, nullptr);

    // Offline, the stock exchange does not download each time: no progress
    // for it; the futures market always shows its progress.
    { TDataIO io(window); }
    EXPECT_EQ(DataSetupState, 0);
    PumpMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, WM_USER + 1702);
    EXPECT_EQ(posted[0].wParam, WPARAM(2));
    EXPECT_EQ(posted[0].lParam, LPARAM(1));

    // Online: the market states are asked for once, and a failed name-table
    // download stops the set-up with the text.
    posted.clear();
    WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\r\nDownEach=1\r\n");
    standIn.codeTableResult = -1;
    SetInfoClientLink(&kLink);
    { TDataIO io(window); }
    EXPECT_EQ(DataSetupState, -1);
    EXPECT_EQ(standIn.marketStates, 1);
    EXPECT_EQ(standIn.codeTables, 1);
    PumpMessages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].msg, WM_USER + 1702);
    EXPECT_EQ(posted[0].lParam, LPARAM(0));
    EXPECT_EQ(posted[1].msg, WM_USER + 1701);
    EXPECT_EQ(posted[1].text, std::string("下载市场信息失败")) << Readable(posted[1].text);
    EXPECT_EQ(posted[1].lParam, LPARAM(0));
}
