// The alert engine's list and the alert editor, run modally as the views'
// alert commands run it, over an instrument table of one market.
#include "alert_fixture.h"
#include "alerts/alarm.h"
#include "alerts/modify_alert.h"

#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "views/draw_view.h"
#include "views/view_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using alert_test::Later;
using alert_test::OpenEditor;

// Follows an alert from an empty record through the modal editor into the engine, and on to the
// quote that fires it. The record travels as raw bytes between the helpers and is copied into
// AlarmData where a test looks inside. The fixture fills the global market tables with one
// instrument and creates the global Alarm; both are shared state, so they are rebuilt for each
// test and cleared after it.
class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        DeleteAllMarkets();
        SetUserFolder("..\\user");
        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        std::snprintf(info.code, sizeof info.code, "SHFE");
        info.capacity = 4;
        MarketInfoTable[0] = info;
        auto* m = new TMarketData(0, info);
        MarketTable[0] = m;
        MarketCount = 1;
        // The instrument takes slot 0 and the count becomes 1. The market has room for 4, so slot
        // 3 lies within its capacity but has no record, which the last test relies on.
        STKINFO& s = m->stocks[m->stockCount++];
        std::strncpy(s.code, "cu2101", sizeof s.code - 1);
        std::strncpy(s.name, "沪铜A&B", sizeof s.name - 1);
        s.market = 0;
        s.index = 0;
        s.priceDivisor = 100;
        stock = STKPTR(0, 0, 0);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        Alarm = new TAlarm();
    }
    void TearDown() override
    {
        // The engine is removed while the market tables still exist, and the pointer is cleared so
        // that nothing reaches the deleted object.
        delete Alarm;
        Alarm = nullptr;
        testing_support::FailOnMessageBox();
        DeleteAllMarkets();
        SetUserFolder(savedUser.c_str());
    }
    testing_support::TempTree tree;
    std::string savedUser = UserFolder;
    STKPTR stock;
    std::vector<std::string> boxes;
};

// The result is the new alert's position, or -1 once the list is full, which leaves it unchanged.
// The stored copy has its flags and time reset so that it starts unfired, while the limits are
// kept.
TEST_F(Alerts, AddingArmsACopyUntilAHundredAlertsExist)
{
    AlarmData a{};
    a.stock = stock;
    a.flags = 3;
    a.time[0] = 2026;
    a.up = 5.0f;
    for (int i = 0; i < ALARM_ROOM; ++i) ASSERT_EQ(Alarm->AddAlarm(a), i);
    EXPECT_EQ(Alarm->AddAlarm(a), -1);
    ASSERT_EQ(Alarm->alerts.size(), size_t(ALARM_ROOM));
    EXPECT_EQ(Alarm->alerts[99].flags, 0u);
    EXPECT_EQ(Alarm->alerts[99].time[0], 0);
    EXPECT_EQ(Alarm->alerts[99].up, 5.0f);
}

TEST_F(Alerts, TheEditorShowsTheSetLimitsAndNeedsAtLeastOne)
{
    uint8_t bytes[ALERT_RECORD_SIZE];
    ASSERT_TRUE(PrepareAlertRecord(stock, bytes));
    // A label takes a single ampersand as the mark of a shortcut key, so it is doubled to be
    // displayed as itself.
    EXPECT_EQ(AlertLabel(stock), "沪铜A&&B(cu2101)");
    AlarmData r;
    std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
    // Not-a-number marks a limit as unset, which leaves zero usable as a real limit. It never
    // equals itself, so isnan is needed here.
    EXPECT_TRUE(std::isnan(r.up) && std::isnan(r.low) && std::isnan(r.curVol) && std::isnan(r.vol) &&
                std::isnan(r.amount));
    r.low = 12.5f;
    r.vol = 300.0f;
    TModifyAlert editor(nullptr, r);
    EXPECT_EQ(std::string(editor.Caption.c_str()), "修改预警条件");
    EXPECT_FALSE(editor.CheckBox1->Checked);
    EXPECT_FALSE(editor.Edit_Up->Enabled);
    EXPECT_TRUE(editor.CheckBox2->Checked);
    EXPECT_EQ(std::string(editor.Edit_Low->Text.c_str()), "12.50");
    EXPECT_EQ(std::string(editor.Edit_Vol->Text.c_str()), "300");

    // Unticking empties the edit; with nothing set OK refuses.
    editor.CheckBox2->Checked = false;
    editor.CheckBox4->Checked = false;
    EXPECT_EQ(std::string(editor.Edit_Low->Text.c_str()), "");
    // The result is reset first, so finding it still mrNone after the click proves that OK did not
    // close the editor.
    editor.ModalResult = mrNone;
    editor.Button1Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "必须设定至少一项报警条件。  ");
    EXPECT_EQ(editor.ModalResult, mrNone);
}

TEST_F(Alerts, OkInTheEditorHandsBackTheLimitsAndTheEngineTakesTheAlert)
{
    uint8_t bytes[ALERT_RECORD_SIZE];
    ASSERT_TRUE(PrepareAlertRecord(stock, bytes));
    // Starts at a value the editor call is not seen to return; 1, 0 and -1 all have a meaning
    // below.
    int result = -2;
    {
        // The editor blocks until it is closed, so the steps that fill it in and press OK must be
        // scheduled before it opens.
        Later later([] {
            TModifyAlert* e = OpenEditor();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(std::string(e->Label5->Caption.c_str()), "沪铜A&&B(cu2101)");
            e->CheckBox1->Checked = true;
            e->Edit_Up->Text = "  61230.5 ";
            wintest::Click(e->Button1->Handle, 5, 5);
        });
        result = EditAlertRecord(nullptr, bytes, AlertLabel(stock).c_str());
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(AddAlertRecord(bytes), 0);
    ASSERT_EQ(Alarm->alerts.size(), 1u);
    const AlarmData& a = Alarm->alerts[0];
    EXPECT_EQ(a.stock, stock);
    EXPECT_FLOAT_EQ(a.up, 61230.5f);
    EXPECT_TRUE(std::isnan(a.low));
    EXPECT_EQ(a.wav[0], 0);

    // The price (quote over the divisor 100) reaching the upper limit fires
    // it; the lower limit is unset.
    STKREAL q{};
    // 6123049 / 100 = 61230.49 stays below the limit of 61230.5. The next quote gives exactly
    // 61230.50, so reaching the limit is enough to fire.
    q.last = 6123049;
    Alarm->CheckQuote(stock, q);
    EXPECT_EQ(Alarm->alerts[0].flags, 0u);
    q.last = 6123050;
    Alarm->CheckQuote(stock, q);
    EXPECT_EQ(Alarm->alerts[0].flags, 0x01u);

    // Cancelled: nothing handed back.
    {
        Later later([] {
            TModifyAlert* e = OpenEditor();
            wintest::Click(e->Button2->Handle, 5, 5);
        });
        EXPECT_EQ(EditAlertRecord(nullptr, bytes, ""), 0);
    }
    // An instrument without a record opens no editor.
    const int32_t missing = STKPTR(0, 0, 3).Packed();
    // Only the instrument at the start of the record is replaced. The call returns before a modal
    // loop begins, so no scheduled click is needed.
    std::memcpy(bytes, &missing, 4);
    EXPECT_EQ(EditAlertRecord(nullptr, bytes, ""), -1);
}

}  // namespace
