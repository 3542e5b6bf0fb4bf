// The option board ordered by the information server: the local server's
// generated market as the peer, the board on a page of the offscreen
// platform driven by real double clicks.
#include "option_server_fixture.h"

#include "../views/page_harness.h"
#include "options/report_tstl.h"
#include "views/column_tables.h"
#include "views/view_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace {

using namespace option_server;
using testing_support::kFaultOnlyMs;

class BoardServer : public OptionServerTree {
protected:
    void TearDown() override
    {
        if (filter >= 0) RemoveMessageFilter(filter);
        delete board;
        harness.reset();
        FreeOptionColumnTable();
        OptionServerTree::TearDown();
    }
    // A board on the first series of the served options that has at least
    // three strikes and a strike without a call or without a put, if any.
    void OpenBoard()
    {
        harness = std::make_unique<page_harness::Page>();
        harness->page->SetBounds(0, 0, 2100, 700);
        auto* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
        ASSERT_NE(calc, nullptr);
        STKPTR chosen;
        for (const std::string& c : calc->GetClasses())
            for (const std::string& m : calc->GetMonthsOfClass(c)) {
                const std::vector<STKPTR> options = calc->GetSeriesOptions(c, m);
                if (options.size() >= 6 && !chosen.IsValid()) chosen = options.front();
            }
        ASSERT_TRUE(chosen.IsValid());
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_OPTIONBOARD, &a);
        a.stock = chosen;
        a.fontStep = 1;
        board = new TReportTStl(harness->page, &a, nullptr, nullptr, nullptr);
        board->SetBounds(0, 0, 2000, 500);
        board->Show();
        board->InitView();
        wintest::RunFor(5);
        ASSERT_GE(board->rows.size(), 3u);
    }
    void DoubleClickTitle(int32_t id)
    {
        const int col = int(std::find(board->columnIds, board->columnIds + board->columnCount, id) - board->columnIds);
        ASSERT_LT(col, board->columnCount);
        const TRect r = board->DrawGrid1->CellRect(col, 0);
        wintest::DoubleClick(board->DrawGrid1->Handle, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    static bool Requests(const MarketServer& s, size_t n)
    {
        struct Wait {
            const MarketServer* s;
            size_t n;
        } w{&s, n};
        return wintest::RunUntil(
            [](void* c) {
                auto* w = static_cast<Wait*>(c);
                return w->s->SortRequests().size() >= w->n;
            },
            &w, kFaultOnlyMs);
    }

    std::unique_ptr<page_harness::Page> harness;
    TReportTStl* board = nullptr;
    int filter = -1;
};

TEST_F(BoardServer, AServerColumnIsAskedForAndTheLatestReplyOrdersTheRows)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0);
    ASSERT_TRUE(LogIn(server));
    OpenBoard();
    ASSERT_FALSE(HasFailure());
    // InitView ordered by strike here: nothing was asked.
    EXPECT_TRUE(server.SortRequests().empty());

    std::vector<std::pair<uint16_t, uint16_t>> calls;  // market key, instrument
    for (const auto& [strike, row] : board->rows)
        if (row.callPresent)
            calls.emplace_back(uint16_t(MarketTable[row.call.market & 0xFF]->info.key), row.call.index);
    const std::vector<int32_t> order = board->rowStrikes;
    const int32_t serial = board->requestSerial;
    // The replies as they reach the board, before it reads and deletes them.
    struct Reply {
        LPARAM serial;
        std::string bytes;
        std::string path;
    };
    std::vector<Reply> replies;
    const std::string folder = tree.Path("user/Ranking/");
    filter = AddMessageFilter([&](MSG* m) {
        if (m->hwnd == board->Handle && m->message == WM_RANKING_READY) {
            const std::string path = folder + std::to_string(m->wParam) + ".tmp";
            replies.push_back({m->lParam, testing_support::Exists(path) ? testing_support::ReadBytes(path) : "", path});
        }
        return false;
    });

    // 幅度% on the calls, twice before any answer: two requests, the first
    // made stale by the second.
    DoubleClickTitle(11);
    DoubleClickTitle(11);
    EXPECT_EQ(board->requestSerial, serial + 2);
    EXPECT_EQ(board->pendingSortColumn, 11);
    EXPECT_EQ(board->pendingSortSide, 0);
    EXPECT_EQ(board->pendingDescending, 0);  // not the sorted column yet: the direction stays
    // The rows keep their order and the arrow its column until a reply.
    EXPECT_EQ(board->rowStrikes, order);
    EXPECT_EQ(board->sortSide, 2);

    ASSERT_TRUE(Requests(server, 2));
    const std::vector<std::string> requests = server.SortRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& body : requests) {
        ASSERT_EQ(U16At(body, 5), calls.size());
        ASSERT_EQ(body.size(), 9u + 4u * calls.size());
        for (size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(U16At(body, 9 + 4 * k), calls[k].first) << k;
            EXPECT_EQ(U16At(body, 11 + 4 * k), calls[k].second) << k;
        }
    }
    EXPECT_EQ(requests[0], requests[1]);

    // Both replies come; only the second is read, and both files go.
    struct Wait {
        std::vector<Reply>* replies;
        TReportTStl* board;
    } w{&replies, board};
    ASSERT_TRUE(wintest::RunUntil(
        [](void* c) {
            auto* w = static_cast<Wait*>(c);
            return w->replies->size() >= 2 && w->board->sortColumn == 11;
        },
        &w, kFaultOnlyMs));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].serial, serial + 1);
    EXPECT_EQ(replies[1].serial, serial + 2);
    for (const Reply& r : replies) EXPECT_FALSE(testing_support::Exists(r.path));
    EXPECT_EQ(board->sortSide, 0);
    EXPECT_EQ(board->sortDescending, 0);

    // The rows follow the latest reply's changes, ascending, the rows
    // without a call last.
    const std::string& b = replies[1].bytes;
    ASSERT_EQ(b.size(), 12 * calls.size());
    std::map<std::pair<uint16_t, uint16_t>, double> change;
    for (size_t at = 0; at < b.size(); at += 12) {
        int32_t now, before;
        std::memcpy(&now, b.data() + at + 4, 4);
        std::memcpy(&before, b.data() + at + 8, 4);
        // The no-value marker counts as no price.
        if (now == INT32_MIN) now = 0;
        if (before == INT32_MIN) before = 0;
        change[{U16At(b, at), U16At(b, at + 2)}] =
            now != 0 && before != 0 ? double(now - before) * 100 / before : 1e15;
    }
    std::vector<double> keys;
    bool callless = false;
    for (int32_t strike : board->rowStrikes) {
        const TStlStk& row = board->rows.at(strike);
        if (!row.callPresent) {
            callless = true;
            continue;
        }
        EXPECT_FALSE(callless) << "a row with a call after one without";
        keys.push_back(change.at({uint16_t(MarketTable[row.call.market & 0xFF]->info.key), row.call.index}));
    }
    EXPECT_EQ(keys.size(), calls.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << ::testing::PrintToString(keys);
    EXPECT_NE(board->rowStrikes, order);
    // The first row's call is the selection.
    EXPECT_EQ(board->selectedRow, 1);
    EXPECT_EQ(board->attr.stock, board->rows.at(board->rowStrikes[0]).call.ToStkPtr());

    // Offline a server column asks nothing and the arrow stays.
    CurrentNormalClnt = nullptr;
    const std::vector<int32_t> sorted = board->rowStrikes;
    const int col = int(std::find(board->columnIds, board->columnIds + board->columnCount, 7) - board->columnIds);
    if (col < board->columnCount) {
        DoubleClickTitle(7);
        wintest::RunFor(20);
        EXPECT_EQ(server.SortRequests().size(), 2u);
        EXPECT_EQ(board->sortColumn, 11);
        EXPECT_EQ(board->rowStrikes, sorted);
    }
}

}  // namespace
