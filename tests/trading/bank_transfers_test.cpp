// The bank pages over a logged-in panel with one bank (the real stand-in
// library and the exchange): the transfer page's checks and calls, the
// record query's interval (fixed tick counter), and the money page, which
// sends only with a bank of the bank array.
#include "dispatch_fixture.h"

#include "platform/system/clock.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace dispatch_fixture;

namespace {

DWORD tick = 500000;
DWORD Tick() { return tick; }

// A transfer call answering 3, recording what it was given.
std::vector<std::string> refusedCalls;
int RefusedTransfer(CVemoTransferBankField* bank, const char* account, const char* fund, const char* bankPassword,
                    double amount)
{
    refusedCalls.push_back((bank ? std::string(bank->bank, strnlen(bank->bank, sizeof bank->bank)) : std::string("null")) + "|" + account + "|" + fund + "|" +
                           bankPassword + "|" + std::to_string(int(amount)));
    return 3;
}

class BankPages : public Dispatch {
protected:
    void LogIn(const std::string& system = "Kind=1")
    {
        Begin(STANDIN_TRADER, system, "Bank=工商银行\r\nBankAccount=6222020200112233\r\n");
        ASSERT_TRUE(LogInMapped()) << Readable(Text(Panel().Label10->Caption));
        ASSERT_EQ(TradeBook::Instance().banks.GetCount(), 1);
        ASSERT_EQ(Panel().XPComboBoxBank->ItemIndex, 0);
        SetTickSource(Tick);
        refusedCalls.clear();
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        Dispatch::TearDown();
    }
    void Fill(const char* fund, const char* bank, const char* amount)
    {
        Panel().XPEditBank1->Text = fund;
        Panel().XPEditBank2->Text = bank;
        Panel().XPPriceEditBank2->Text = amount;
    }
    std::vector<std::string> Fields()
    {
        return {Text(Panel().XPEditBank1->Text), Text(Panel().XPEditBank2->Text), Text(Panel().XPPriceEditBank2->Text)};
    }
    std::vector<std::string> CallsFrom(size_t mark, const std::string& prefix)
    {
        std::vector<std::string> calls;
        for (const std::string& line : JournalFrom(mark))
            if (line.rfind(prefix, 0) == 0) calls.push_back(line);
        return calls;
    }
    std::string Notice() { return Text(Panel().LabelBankNotice->Caption); }
};

}  // namespace

TEST_F(BankPages, TransfersCheckAmountAndFundPasswordThenSendWithTheChosenBank)
{
    LogIn();
    TTradePanel& p = Panel();
    const size_t mark = JournalLength();
    // 入金 of 0: the amount's text; the passwords stay.
    Fill("111111", "222222", "0");
    p.XPButtonBank1Click(p.XPButtonBank1);
    EXPECT_EQ(Notice(), "请正确填写转帐金额。");
    EXPECT_EQ(Fields(), (std::vector<std::string>{"111111", "222222", "0"}));
    // 出金 without a fund password: refused, every field kept.
    Fill("", "222222", "100");
    p.XPButtonBank2Click(p.XPButtonBank2);
    EXPECT_EQ(Notice(), "请填写资金密码");
    EXPECT_EQ(p.LabelBankNotice->Font->Color, clRed);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"", "222222", "100"}));
    EXPECT_TRUE(CallsFrom(mark, "Transfer").empty());

    // Sent: the fields emptied first; kind 1 passes the bank account.
    Fill("111111", "222222", "100");
    p.XPButtonBank1Click(p.XPButtonBank1);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(CallsFrom(mark, "Transfer"),
              std::vector<std::string>{
                  "TransferBankToFuture(bank, \"6222020200112233\", password(6 chars), password(6 chars), 100.00) = 0"});
    EXPECT_EQ(Notice(), "正在执行转帐（银行转期货）...");
    ASSERT_TRUE(Quiet());

    // Refused by the library (3): the text with the code, the fields empty.
    TraderDll.TransferFutureToBank = RefusedTransfer;
    Fill("111111", "222222", "50");
    p.XPButtonBank2Click(p.XPButtonBank2);
    EXPECT_EQ(Notice(), "转帐失败 (3) ");
    EXPECT_EQ(Fields(), (std::vector<std::string>{"", "", ""}));
    ASSERT_EQ(refusedCalls.size(), 1u);
    EXPECT_EQ(refusedCalls[0].substr(refusedCalls[0].find('|')), "|6222020200112233|111111|222222|50");

    // Another bank chosen: its balance is to be asked again.
    p.PanelBank3->Caption = "1234.00";
    p.XPComboBoxBankChange(p.XPComboBoxBank);
    EXPECT_EQ(Text(p.PanelBank3->Caption), "待查");
}

TEST_F(BankPages, RecordQueriesShareTheIntervalAndNeedABank)
{
    LogIn();
    TTradePanel& p = Panel();
    p.XPTabControl3->TabIndex = 1;
    p.XPTabControl3Change(nullptr);
    EXPECT_TRUE(p.XPButtonBankQuery->Visible);
    EXPECT_FALSE(p.XPButtonBank1->Visible);

    const size_t mark = JournalLength();
    p.XPButton53QueryClick(p.XPButtonBankQuery);
    EXPECT_EQ(Text(p.XPMemoBank->Lines->GetText()).rfind("正在查询转帐记录...", 0), 0u)
        << Readable(Text(p.XPMemoBank->Lines->GetText()));
    ASSERT_TRUE(Quiet());
    tick += 3000;
    p.XPButton53QueryClick(p.XPButtonBankQuery);
    EXPECT_NE(Text(p.XPMemoBank->Lines->GetText()).find(" 为减轻对服务器的压力，两次查询之间应间隔 10 秒。"), std::string::npos)
        << Readable(Text(p.XPMemoBank->Lines->GetText()));
    EXPECT_EQ(CallsFrom(mark, "QueryBankTransferDetail(").size(), 1u);

    // No bank chosen: nothing goes, on either page.
    p.XPComboBoxBank->ItemIndex = -1;
    tick += 10000;
    p.XPButton53QueryClick(p.XPButtonBankQuery);
    tick += 10000;
    p.XPButton53Click(p.XPButton53);
    EXPECT_EQ(CallsFrom(mark, "QueryBankTransferDetail(").size(), 1u);
}

TEST_F(BankPages, TheMoneyPageSendsOnlyWithABankAndShowsTheStoredWithdrawalMinimum)
{
    LogIn("Kind=0\nShortName=SSEFC");
    TTradePanel& p = Panel();
    p.PanelBank->Tag = 5000;
    p.XPTabControl6->TabIndex = 0;
    p.XPTabControl6Change(nullptr);
    EXPECT_EQ(Text(p.Label30->Caption), "交易期间，出金下限为5000元。");
    EXPECT_TRUE(p.XPButton56->Visible);
    EXPECT_FALSE(p.XPListViewInOut->Visible);

    const size_t mark = JournalLength();
    p.XPComboBoxBank->ItemIndex = -1;
    p.XPPriceEdit1->Text = "100";
    p.XPButton56Click(p.XPButton56);
    p.XPButton54Click(p.XPButton54);
    EXPECT_TRUE(CallsFrom(mark, "Transfer").empty());
    EXPECT_EQ(Text(p.XPPriceEdit1->Text), "100");

    // With the bank: no password needed here; kind 0 passes the branch.
    p.XPComboBoxBank->ItemIndex = 0;
    p.XPButton56Click(p.XPButton56);
    const std::vector<std::string> calls = CallsFrom(mark, "Transfer");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("TransferBankToFuture(bank, ", 0), 0u);
    EXPECT_NE(calls[0].find("password(0 chars), password(0 chars), 100.00) = 0"), std::string::npos) << calls[0];
    EXPECT_EQ(Text(p.Label30->Caption), "正在执行转帐（入金）...");
    EXPECT_EQ(Text(p.XPPriceEdit1->Text), "");
    p.XPPriceEdit1->Text = "0";
    p.XPButton54Click(p.XPButton54);
    EXPECT_EQ(Text(p.Label30->Caption), "请正确填写转帐金额");
    ASSERT_TRUE(Quiet());
}
