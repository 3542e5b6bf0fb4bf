// The real-time subscription against the local server, which records the
// frames: the sources in their order with the 256-key limit, the market
// rights, one key per instrument, and the incremental sends (new keys first
// with their count, a reduced set with count 0, nothing for the same set).
#include "frame_fixture.h"
#include "../trading/link_peer.h"

#include "marketdata/blocks.h"

using namespace frame_fixture;

namespace {

class Subscription : public Frame {};

}  // namespace

TEST_F(Subscription, PositionsFillTheListWhileBondsViewsAndStatusEntriesStillAppendBeforeTheCut)
{
    Start();
    Connect();
    for (int i = 0; i < 300; ++i) {
        InvestorPosition_Lite p{};
        p.stock = StockHandleOf(Stock(0, uint16_t(i)));
        Positions->Add(p);
    }
    ALARMREC alert{};
    alert.stock = Stock(0, 310);
    ASSERT_NE(Alarm, nullptr);
    Alarm->alerts.push_back(alert);
    views[0]->adds = {Stock(0, 311)};
    frame->IndexStore[0] = Stock(0, 312);

    frame->RebuildSubscription(false);
    const std::vector<SubFrame> sent = Subscriptions(1);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].count, 256);
    EXPECT_EQ(sent[0].fresh, 256) << "a full send names every key new";
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sent[0].keys[size_t(i)], Key(kFuturesKey, i));
    // The four bond futures went in past the limit; the views were still
    // asked, after them, and the last view (the first asked) saw 260 keys.
    EXPECT_EQ(views.back()->countSeen, 260);
    EXPECT_EQ(CurrentRealDataClnt->Subscription()->GetCount(), 256);

    // With fewer positions the same sources fill the room in their order:
    // bonds, then (the alert, the agents and the strip test the limit) the
    // view's instrument and the status entry; the cut keeps the first 256.
    Positions->RemoveAt(250, 50);
    frame->RebuildSubscription(false);
    const SubFrame second = Subscriptions(2).at(1);
    ASSERT_EQ(second.count, 256);
    std::vector<std::string> tail(second.keys.begin() + 250, second.keys.end());
    std::vector<std::string> expected = BondKeys();
    expected.insert(expected.end(), {Key(kFuturesKey, 310), Key(kFuturesKey, 311)});
    EXPECT_EQ(tail, expected);
}

TEST_F(Subscription, AMarketWithoutRightsEntersOnlyThroughBondsViewsAndStatusEntries)
{
    Start();
    Connect();
    InvestorPosition_Lite p{};
    p.stock = StockHandleOf(Stock(1, 0));
    Positions->Add(p);
    p.stock = StockHandleOf(Stock(1, 1));  // a second position (with or without stops)
    Positions->Add(p);
    ALARMREC alert{};
    alert.stock = Stock(1, 2);
    Alarm->alerts.push_back(alert);
    ASSERT_GE(CDataAgent::Subscribe(Stock(1, 3), AGENT_TICKS, 0, intptr_t(frame->GetHandle()), 0), 0);
    ResetBlockTables(true);
    BLOCKINFO* block = NewUserBlock();
    ASSERT_NE(block, nullptr);
    BLKSTKPTR member{};
    member.market = 1;
    member.index = 4;
    block->members[0] = member;
    block->memberCount = 1;
    frame->QuoteRowBlock = block;
    frame->DrawGrid1->Visible = true;
    views[1]->adds = {Stock(1, 5)};
    frame->IndexStore[0] = Stock(1, 6);

    frame->RebuildSubscription(false);
    const SubFrame sent = Subscriptions(1).at(0);
    std::vector<std::string> expected = BondKeys();
    expected.insert(expected.end(), {Key(kNoRightKey, 5), Key(kNoRightKey, 6)});
    EXPECT_EQ(sent.keys, expected);

    // With the right the same sources come in, in their order.
    MarketRights[1] = {kNoRightKey, 0xFFFFFFFF};
    frame->RebuildSubscription(false);
    expected = {Key(kNoRightKey, 0), Key(kNoRightKey, 1)};
    for (const std::string& k : BondKeys()) expected.push_back(k);
    for (int i : {2, 5, 3, 6, 4}) expected.push_back(Key(kNoRightKey, i));
    EXPECT_EQ(Subscriptions(2).at(1).keys, expected);
    frame->QuoteRowBlock = nullptr;
    ResetBlockTables(true);
}

TEST_F(Subscription, OneKeyPerInstrumentTriggeredAlertsLeftOutAndOnlyChangesSent)
{
    Start();
    Connect();
    const STKPTR a = Stock(0, 1), b = Stock(0, 2), c = Stock(0, 3);
    InvestorPosition_Lite p{};
    p.stock = StockHandleOf(a);
    Positions->Add(p);
    ALARMREC armed{};
    armed.stock = a;
    ALARMREC fired{};
    fired.stock = b;
    fired.triggered = 1;
    Alarm->alerts = {armed, fired};
    views[0]->adds = {a};
    views[1]->adds = {a};

    frame->RebuildSubscription(true);  // no list yet: everything, as new
    SubFrame first = Subscriptions(1).at(0);
    std::vector<std::string> expected{Key(kFuturesKey, 1)};
    for (const std::string& k : BondKeys()) expected.push_back(k);
    EXPECT_EQ(first.keys, expected);
    EXPECT_EQ(first.fresh, 5);

    // The same set (a resize, say) sends nothing.
    frame->RebuildSubscription(true);
    Flush();
    EXPECT_EQ(server->Received(100).size(), 1u);

    // The alert reset at midnight subscribes again; the new keys go first.
    Alarm->alerts[1].triggered = 0;
    views[1]->adds = {a, c};
    frame->RebuildSubscription(true);
    SubFrame grown = Subscriptions(2).at(1);
    expected = {Key(kFuturesKey, 2), Key(kFuturesKey, 3), Key(kFuturesKey, 1)};
    for (const std::string& k : BondKeys()) expected.push_back(k);
    EXPECT_EQ(grown.keys, expected);
    EXPECT_EQ(grown.fresh, 2);

    // A view closed whose instrument nothing else needs: the reduced set
    // with no new keys.
    views[1]->adds = {a};
    frame->RebuildSubscription(true);
    SubFrame reduced = Subscriptions(3).at(2);
    EXPECT_EQ(reduced.fresh, 0);
    EXPECT_EQ(reduced.count, 6);
    EXPECT_EQ(std::count(reduced.keys.begin(), reduced.keys.end(), Key(kFuturesKey, 3)), 0);

    // Not incremental: the whole set again, all new.
    frame->RebuildSubscription(false);
    SubFrame full = Subscriptions(4).at(3);
    EXPECT_EQ(full.keys, reduced.keys);
    EXPECT_EQ(full.fresh, 6);
}

TEST_F(Subscription, NothingWithoutBothClientsAndConnectionStateBits)
{
    Start();
    EXPECT_EQ(TMFrame::GetConnectionState(), 0);
    frame->RebuildSubscription(false);  // no clients: nothing to do, no crash
    Connect();
    EXPECT_EQ(TMFrame::GetConnectionState(), 3);
    TNormalClnt* info = CurrentNormalClnt;
    CurrentNormalClnt = nullptr;
    EXPECT_EQ(TMFrame::GetConnectionState(), 2);
    frame->RebuildSubscription(false);
    Flush();
    EXPECT_TRUE(server->Received(100).empty()) << "the information client is missing";
    CurrentNormalClnt = info;
    TRealDataClnt* quote = CurrentRealDataClnt;
    CurrentRealDataClnt = nullptr;
    EXPECT_EQ(TMFrame::GetConnectionState(), 1);
    CurrentRealDataClnt = quote;
}

TEST_F(Subscription, TheTradingTerminalsContractsComeFirstMappedToInstrumentsWithRights)
{
    Start();
    Connect();
    ResetContractMapMarkets();
    AddContractMapMarket(1);
    AddContractMapMarket(0);
    // The linked terminal asks: "M3" is in the market without rights;
    // "C007" maps; "XX" maps nowhere. (Its notice goes nowhere: the
    // rebuilds are the test's.)
    ASSERT_TRUE(link_peer::StartLink(nullptr));
    link_peer::Peer terminal;
    terminal.Send(link_peer::Login(500));
    ASSERT_EQ(link_peer::Tag(terminal.Receive()), "ACP|");
    terminal.Send(link_peer::Subscriptions({"M3", "C007", "XX"}));
    terminal.Sync(500);
    InvestorPosition_Lite p{};
    p.stock = StockHandleOf(Stock(0, 1));
    Positions->Add(p);
    frame->RebuildSubscription(false);
    std::vector<std::string> expected{Key(kFuturesKey, 7), Key(kFuturesKey, 1)};
    for (const std::string& k : BondKeys()) expected.push_back(k);
    EXPECT_EQ(Subscriptions(1).at(0).keys, expected);
    // With the right the first contract maps and comes first.
    MarketRights[1] = {kNoRightKey, 0xFFFFFFFF};
    frame->RebuildSubscription(false);
    expected.insert(expected.begin(), Key(kNoRightKey, 3));
    EXPECT_EQ(Subscriptions(2).at(1).keys, expected);
    ResetContractMapMarkets();
}

TEST_F(Subscription, HelpersAddOnceAndOnlyCodesTheMarketHas)
{
    EArray<STKMS> list(4);
    EXPECT_TRUE(AddInstrumentUnique(&list, Stock(0, 7)));
    EXPECT_FALSE(AddInstrumentUnique(&list, Stock(0, 7)));
    EXPECT_TRUE(AddCodeIfFound(&list, 2, "040206"));
    EXPECT_FALSE(AddCodeIfFound(&list, 2, "040206"));
    EXPECT_FALSE(AddCodeIfFound(&list, 2, "NOPE"));
    EXPECT_FALSE(AddCodeIfFound(&list, 3, "C001")) << "market index past the market count";
    EXPECT_FALSE(AddCodeIfFound(&list, 255, "040203"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.GetData()[1].Equals(STKMS(2, 1)));
}
