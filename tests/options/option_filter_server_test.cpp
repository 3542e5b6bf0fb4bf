// The option filter's runs against the local server's generated market
// through the terminal's own information client: the requests the server
// logs, the replies it answers with, and what the run makes of them.
#include "net_peers.h"

#include "../marketdata/market_fixture.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/options_data_center.h"
#include "marketdata/user_market.h"
#include "network/info_replies.h"
#include "network/login_downloads.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "options/option_filter_form.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::Readable;

// The local server in market mode at a fixed hour on free ports, logging
// every frame it receives.
class MarketServer {
public:
    explicit MarketServer(const std::string& folder) : log(folder + "/server.log")
    {
        const std::string accounts = folder + "/accounts.ini";
        testing_support::WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                             "--quote-port", "0", "--exit-on-stdin-eof", "--clock", "12:10", "--log",
                                             log});
        for (int k = 0; k < 2; ++k) {
            const std::string line = child.ReadLine(10000);
            if (line.rfind("PORT ", 0) == 0) info = std::atoi(line.c_str() + 5);
            if (line.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(line.c_str() + 10);
        }
    }
    // The bodies (bytes) of the sort-data requests received, in order.
    std::vector<std::string> SortRequests() const
    {
        std::vector<std::string> out;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // "recv <id> <head hex><body hex>"; the head is 10 bytes, its
            // second the frame type ('e').
            if (line.rfind("recv ", 0) != 0) continue;
            const std::string hex = line.substr(line.find(' ', 5) + 1);
            if (hex.size() < 20 || hex.substr(2, 2) != "65") continue;
            std::string body;
            for (size_t i = 20; i + 1 < hex.size(); i += 2) body += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            out.push_back(body);
        }
        return out;
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    std::string log;
    netpeers::Child child;
};

uint16_t U16At(const std::string& b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

InfoClientLink kLink{};

class ServerFilter : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        Application->Initialize();
        std::filesystem::create_directories(tree.Path("user"));
        SetUserFolder("..\\user");
        CreateSocketWindow();
        ResetRequestRing();
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(Readable(c.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        testing_support::FailOnMessageBox();
        if (filter >= 0) RemoveMessageFilter(filter);
        delete OptionFilterForm;
        info.Close();
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        setup.reset();
        ResetBlockTables(true);
        CUserMarketMgr::FreeInstance();
        OptionsDataCenter::GetCenter()->Clear();
        CalcCenter::FreeInstance();
        DataCenter::FreeInstance();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    bool LogIn(const MarketServer& server)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server.info).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(server.quote).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "UserName", "demo", UserServerIni().c_str());
        WriteUserPassword("Server", "secret1");
        if (info.ConnectAndLogin(nullptr) != 0) return false;
        std::string error;
        ClientExchange link(info);
        if (DownloadConfigFiles(link, nullptr, &error) != 0) return false;
        kLink = BlockingDownloadLink(&info);
        SetInfoClientLink(&kLink);
        setup = std::make_unique<TDataIO>(nullptr);
        if (DataSetupState != 0 || !info.StartAsync()) return false;
        CurrentNormalClnt = &info;
        OptionsDataCenter::GetCenter()->Load(nullptr);
        LoadAllBlocks();
        return FindUserBlockGroup() != nullptr;
    }
    TOptionFilterForm* Dialog()
    {
        if (!OptionFilterForm) OptionFilterForm = NewForm<TOptionFilterForm>(nullptr);
        OptionFilterForm->Show();
        // A generous allowance per request: the run ends even if a reply
        // never came, but a slow machine does not fail it.
        OptionFilterForm->Timer1->Interval = 100;
        return OptionFilterForm;
    }
    static void ClickControl(TControl* c) { wintest::Click(c->GetHandle(), c->Width / 2, c->Height / 2); }

    TNormalClnt info;
    std::unique_ptr<TDataIO> setup;
    std::string savedUser = UserFolder;
    std::vector<std::string> boxes;
    int filter = -1;
};

TEST_F(ServerFilter, CriteriaThatNeedNoDataSendNothingAndReportAtOnce)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    TOptionFilterForm* d = Dialog();
    ASSERT_GE(d->XPCheckListBox1->Items->Count, 2);
    d->XPRadioButton3->Checked = true;  // "近三月": the limit is reckoned here, not asked for
    d->XPComboBox1->Text = "全部期权";
    ClickControl(d->XPButton1);
    const size_t found = d->screening.results.size();
    ASSERT_GT(found, 0u);
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到" + std::to_string(found) + "个期权品种\r\n并成功存储到全部期权板块")});
    EXPECT_TRUE(server.SortRequests().empty());
    EXPECT_FALSE(d->Visible);
    const BLOCKINFO* block = FindBlockByName("全部期权");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->memberCount, found);
}

TEST_F(ServerFilter, TheVolumeTestAsksForItsDataInBatchesOf500)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    // The volumes come only from the replies.
    for (uint8_t m = 0; m < MarketCount; ++m)
        for (uint16_t s = 0; s < MarketTable[m]->stockCount; ++s) MarketTable[m]->reals[s].volume = 0;
    TOptionFilterForm* d = Dialog();
    ClickControl(d->XPCheckBox5);
    d->XPEdit1->Text = "1";  // more than 1 % of the underlying's volume
    d->XPComboBox1->Text = "活跃期权";

    // Each reply as it arrives, and the progress shown when it arrives.
    struct Arrival {
        int position;
        std::string bytes;
    };
    std::vector<Arrival> arrivals;
    const std::string folder = tree.Path("user/Ranking/");
    filter = AddMessageFilter([&](MSG* m) {
        if (m->hwnd == d->GetHandle() && m->message == WM_RANKING_READY && d->progress) {
            const std::string path = folder + std::to_string(m->wParam) + ".tmp";
            arrivals.push_back({d->progress->ProgressBar1->Position,
                                testing_support::Exists(path) ? testing_support::ReadBytes(path) : std::string()});
        }
        return false;
    });
    ClickControl(d->XPButton1);

    const int32_t count = d->screening.candidateCount;
    ASSERT_GE(count, 1234);
    // Sub-kind 7 goes out as the server's volume ranking (code 5), in
    // batches of 500 keys over the candidates in order.
    const std::vector<std::string> requests = server.SortRequests();
    ASSERT_EQ(int(requests.size()), (count + 499) / 500);
    const std::vector<STKPTR> items = d->screening.CandidateItems(0, count);
    for (size_t r = 0; r < requests.size(); ++r) {
        const std::string& body = requests[r];
        const int expected = std::min(500, count - int(r) * 500);
        EXPECT_EQ(uint8_t(body[0]), 5) << r;
        ASSERT_EQ(U16At(body, 5), expected) << r;
        ASSERT_EQ(body.size(), 9u + 4u * expected);
        for (int k = 0; k < expected; ++k) {
            const STKPTR& s = items[r * 500 + size_t(k)];
            ASSERT_EQ(U16At(body, 9 + 4 * k), uint16_t(MarketTable[s.market]->info.key)) << r << " " << k;
            ASSERT_EQ(U16At(body, 11 + 4 * k), s.index);
        }
    }
    // The progress before each message: the start; the mark 500 of the
    // phases passed through, after which the first volume batch was asked
    // for; then each batch's share of the mark 750.
    ASSERT_EQ(arrivals.size(), requests.size() + 1);
    const int batches = count / 500 + 1;
    EXPECT_EQ(arrivals[0].position, 0);
    EXPECT_EQ(arrivals[1].position, 500);
    for (size_t i = 2; i < arrivals.size(); ++i) EXPECT_EQ(arrivals[i].position, int(i - 1) * 750 / batches) << i;
    EXPECT_EQ(d->progress->ProgressBar1->Position, 1000);
    EXPECT_TRUE(d->progress->completed);

    // The replies' volumes are in the quote records, and the results are the
    // options above 1 % of their underlying's.
    int traded = 0;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        const std::string& b = arrivals[i].bytes;
        ASSERT_EQ(b.size() % 12, 0u);
        for (size_t at = 0; at < b.size(); at += 12) {
            double v;
            std::memcpy(&v, b.data() + at + 4, 8);
            const TMarketData* m = FindMarketByKey(int16_t(U16At(b, at)));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->reals[U16At(b, at + 2)].volume, v);
            traded += v > 0;
        }
    }
    EXPECT_GT(traded, 0);
    std::vector<STKPTR> expected;
    for (const auto& [u, options] : d->screening.candidates)
        for (const STKPTR& o : options)
            if (MarketTable[o.market]->reals[o.index].volume > double(0.01f) * MarketTable[u.market]->reals[u.index].volume)
                expected.push_back(o);
    EXPECT_EQ(d->screening.results, expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到" + std::to_string(expected.size()) +
                                                       "个期权品种\r\n并成功存储到活跃期权板块")});
    EXPECT_FALSE(d->Visible);
    // Every reply file was read and deleted.
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("user/Ranking")));
}

}  // namespace
