// The option filter's runs against the local server's generated market
// through the terminal's own information client: the requests the server
// logs, the replies it answers with, and what the run makes of them.
#include "option_server_fixture.h"

#include "options/option_filter_form.h"

#include <gtest/gtest.h>

namespace {

using namespace option_server;

class ServerFilter : public OptionServerTree {
protected:
    void TearDown() override
    {
        if (filter >= 0) RemoveMessageFilter(filter);
        delete OptionFilterForm;
        OptionServerTree::TearDown();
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
