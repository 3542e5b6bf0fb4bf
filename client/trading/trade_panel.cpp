// The trade panel's controls and its two settings reads.
#include "trading/trade_panel.h"

#include "trading/contract_table.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/configure_mgr.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "marketdata/trade_code_index.h"
#include "network/logger_binding.h"
#include "platform/files/profile.h"
#include "platform/windows/controls.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

// The tree's extra items, the query tabs, the account-opening address and the login page's advert
// line come from this file. The reads in this file give an empty default, so a missing file or key
// leaves the item out and raises no error.
const char* const kUserSettings = "..\\cfg\\usersetting.ini";

// Builds the control through MakeControl and hides it before handing it back. A null caption
// leaves the caption as MakeControl made it. The caption assignment is compiled for each T, so
// even a type that is never given one here needs a Caption that takes a const char*.
template <class T>
T* Hidden(TWinControl* parent, const char* name, int x, int y, int w, int h, const char* caption = nullptr)
{
    T* c = MakeControl<T>(parent, name, x, y, w, h);
    if (caption) c->Caption = caption;
    c->Visible = false;
    return c;
}

void Flat(TPanel* p)
{
    p->BevelOuter = bvNone;
    p->BevelInner = bvNone;
}

// Clearing first lets the same box be filled again on a later reset without doubling its entries,
// as ResetLoginPage does with ComboBox1002. No entry is selected here; callers that need one set
// ItemIndex afterwards.
void SetItems(TXPComboBox* box, std::initializer_list<const char*> items)
{
    box->Items->Clear();
    for (const char* s : items) box->Items->Add(s);
}

}  // namespace

// BuildControls has to run first, because XPListView3 has no control to hand to the position hooks
// before it. The trade log is registered by address, so this object must outlive its use. No
// settings are read here; that waits for LoadTradeSettings.
TTradePanel::TTradePanel(TComponent* owner, TWinControl* host, TPanel* quickDealBar)
{
    BuildControls(owner, host, quickDealBar);
    SetAccountTradeLog(&TradeLog);
    PositionHooks().positionList = XPListView3;
}


// The state is kept nowhere else in this object's shown code but in the login page's Tag, so this
// may be called only after BuildControls has made Panel11. ResetLoginPage puts it back to 0.
int32_t TTradePanel::TradeState() const { return int32_t(Panel11->Tag); }

// Makes the controls parent first, since each child needs its parent's pointer, and binds handlers
// along the way. Coordinates count from the parent's corner. Some controls are made on the host
// and moved into Panel11 once that page exists. The owner argument is not used.
void TTradePanel::BuildControls(TComponent*, TWinControl* host, TPanel* quickDealBar)
{
    // The lists, contract boxes, message page and edits stand at fixed
    // places for the main window's window hooks; the layout of the panel
    // places the rest when they are used.
    PanelQuickDeal = quickDealBar;
    Flat(PanelQuickDeal);
    XPComboBox8 = Hidden<TXPComboBox>(PanelQuickDeal, "XPComboBox8", 0, 2, 100, 22);
    XPTreeView1 = MakeControl<TXPTreeView>(host, "XPTreeView1", 0, 30, 120, 180);
    XPListView1 = MakeControl<TXPListView>(host, "XPListView1", 130, 30, 200, 90);
    XPListView2 = MakeControl<TXPListView>(host, "XPListView2", 340, 30, 200, 90);
    XPListView3 = MakeControl<TXPListView>(host, "XPListView3", 550, 30, 200, 90);
    XPListViewConditionOrder = MakeControl<TXPListView>(host, "XPListViewConditionOrder", 760, 30, 200, 90);
    XPListView5 = MakeControl<TXPListView>(host, "XPListView5", 970, 30, 200, 90);
    XPListViewInOut = Hidden<TXPListView>(host, "XPListViewInOut", 1180, 30, 200, 90);
    // Column headings show only in report view, and ShowTradeSystemWords writes its words into the
    // columns of XPListView3, so the lists are switched to that style here.
    for (TXPListView* l : {XPListView1, XPListView2, XPListView3, XPListViewConditionOrder, XPListView5,
                           XPListViewInOut})
        l->ViewStyle = vsReport;
    ComboBox1001 = MakeControl<TXPComboBox>(host, "ComboBox1001", 130, 130, 120, 22);
    ComboBox1 = MakeControl<TXPComboBox>(host, "ComboBox1", 260, 130, 120, 22);
    ComboBoxHedge = MakeControl<TXPComboBox>(host, "ComboBoxHedge", 390, 130, 80, 22);
    ComboBoxHedge2 = MakeControl<TXPComboBox>(host, "ComboBoxHedge2", 480, 130, 80, 22);
    // Both boxes hold the same two entries in the same order. ReadAccountSettings selects entry 0
    // and sets OrderHedgeFlag to '1' in separate steps, so a change to the order here must be
    // carried over there.
    for (TXPComboBox* b : {ComboBoxHedge, ComboBoxHedge2}) SetItems(b, {"投机", "保值"});
    XPEditF19 = MakeControl<TXPEdit>(host, "XPEditF19", 570, 130, 60, 22);
    XPEditF20 = MakeControl<TXPEdit>(host, "XPEditF20", 640, 130, 60, 22);
    XPEditF21 = MakeControl<TXPEdit>(host, "XPEditF21", 710, 130, 60, 22);
    Panel13 = MakeControl<TPanel>(host, "Panel13", 780, 130, 300, 80);
    Flat(Panel13);
    XPRichEdit1 = MakeControl<TXPRichEdit>(Panel13, "XPRichEdit1", 0, 0, 300, 80);
    XPRichEdit1->Align = alClient;
    XPRichEdit1->ReadOnly = true;
    // Links are on from the start, as the form has them.
    SendMessageA(XPRichEdit1->GetHandle(), EM_AUTOURLDETECT, TRUE, 0);
    // This replaces the whole event mask with ENM_LINK, which suits a control that has just been
    // made. ResetLoginPage may meet a mask with more bits in it, so it reads the mask and adds the
    // bit instead.
    SendMessageA(XPRichEdit1->GetHandle(), EM_SETEVENTMASK, 0, ENM_LINK);
    Label32 = MakeControl<TLabel>(host, "Label32", 1090, 130, 200, 14);
    Label34 = MakeControl<TLabel>(host, "Label34", 1090, 146, 200, 14);
    Label35 = MakeControl<TLabel>(host, "Label35", 1090, 162, 200, 14);
    Label38 = MakeControl<TLabel>(host, "Label38", 1090, 178, 200, 14);
    Label41 = MakeControl<TLabel>(host, "Label41", 1090, 194, 200, 14);
    XPEdit1002 = MakeControl<TXPEdit>(host, "XPEdit1002", 130, 160, 80, 22);
    XPEdit1002->Text = "对手价";
    XPEdit5 = MakeControl<TXPEdit>(host, "XPEdit5", 220, 160, 80, 22);
    PanelSoftKey = MakeControl<TPanel>(host, "PanelSoftKey", 130, 186, 290, 24);
    PanelSoftKey->Visible = false;
    // Index 0 becomes XPButton7 with caption 0, index 9 becomes XPButton16 with caption 9, and
    // index 10 becomes XPButton17, the backspace, at x 260. ShuffleSoftKeys later moves the digits
    // about, so afterwards a key's name or index no longer tells its digit; only the caption does.
    for (int i = 0; i < 11; ++i) {
        const std::string name = "XPButton" + std::to_string(7 + i);
        SoftKeys[i] = MakeControl<TXPButton>(PanelSoftKey, name.c_str(), i * 26, 0, 24, 22);
        SoftKeys[i]->Caption = i < 10 ? AnsiString(std::to_string(i).c_str()) : AnsiString("←退格");
    }
    OwnerDrawPanel1 = MakeControl<TOwnerDrawPanel>(host, "OwnerDrawPanel1", 430, 160, 200, 50);
    XPButton39 = MakeControl<TXPButton>(OwnerDrawPanel1, "XPButton39", 0, 0, 60, 22);
    XPButton39->Caption = "查可开";

    // The order panels: normal (Panel1012), keyboard (Panel12), quick-hand
    // (PanelF24/F25/F29).
    Panel1012 = Hidden<TPanel>(host, "Panel1012", 640, 160, 300, 50);
    ComboBox1002 = MakeControl<TXPComboBox>(Panel1012, "ComboBox1002", 0, 0, 80, 22);
    SetItems(ComboBox1002, {"1.订立", "2.转今", "3.转让"});
    // The drop-down count matches the number of entries so that the list opens without scrolling.
    // ResetLoginPage sets both again, with five entries when GrapPriceMode is 1.
    ComboBox1002->DropDownCount = 3;
    ComboBox1005 = MakeControl<TXPComboBox>(Panel1012, "ComboBox1005", 84, 0, 80, 22);
    XPEdit1001 = MakeControl<TXPEdit>(Panel1012, "XPEdit1001", 168, 0, 50, 22);
    UpDown1001 = MakeControl<TXPUpDown>(Panel1012, "UpDown1001", 218, 0, 16, 22);
    XPButton1026 = MakeControl<TXPButton>(Panel1012, "XPButton1026", 0, 26, 80, 22, "查可开数量");
    XPButton1032 = MakeControl<TXPButton>(Panel1012, "XPButton1032", 84, 26, 60, 22, "买入");
    XPButton1033 = MakeControl<TXPButton>(Panel1012, "XPButton1033", 148, 26, 60, 22, "卖出");
    Panel12 = Hidden<TPanel>(host, "Panel12", 640, 160, 300, 50);
    ComboBox5 = MakeControl<TXPComboBox>(Panel12, "ComboBox5", 0, 0, 80, 22);
    // The number in the text is not the list index: the entry numbered 3 stands at index 1. Code
    // that works from ItemIndex must not take it for the printed number.
    for (TXPComboBox* b : {ComboBox5, ComboBox1005}) SetItems(b, {"1.限价", "3.市价"});
    XPEdit2 = MakeControl<TXPEdit>(Panel12, "XPEdit2", 84, 0, 80, 22);
    XPEdit1 = MakeControl<TXPEdit>(Panel12, "XPEdit1", 168, 0, 50, 22);
    UpDown1 = MakeControl<TXPUpDown>(Panel12, "UpDown1", 218, 0, 16, 22);
    // These three panels stand side by side from x 640 to 940 and cover the same area as Panel1012
    // and Panel12. All five start hidden, and showing panels of two order modes together would lay
    // them over each other.
    PanelF24 = Hidden<TPanel>(host, "PanelF24", 640, 160, 100, 50);
    PanelF25 = Hidden<TPanel>(host, "PanelF25", 740, 160, 100, 50);
    PanelF29 = Hidden<TPanel>(host, "PanelF29", 840, 160, 100, 50);
    XPComboBoxF1 = MakeControl<TXPComboBox>(PanelF24, "XPComboBoxF1", 0, 0, 100, 22);
    XPPriceEdit2 = MakeControl<TXPPriceEdit>(PanelF25, "XPPriceEdit2", 0, 0, 60, 22);
    XPEdit12 = MakeControl<TXPEdit>(PanelF25, "XPEdit12", 0, 26, 50, 22);
    XPUpDown1 = MakeControl<TXPUpDown>(PanelF25, "XPUpDown1", 50, 26, 16, 22);
    XPCheckBoxF5 = MakeControl<TXPCheckBox>(PanelF29, "XPCheckBoxF5", 0, 0, 90, 20, "一键下单");
    LabelF65 = MakeControl<TLabel>(PanelF29, "LabelF65", 0, 22, 90, 14);
    LabelF66 = MakeControl<TLabel>(PanelF29, "LabelF66", 0, 36, 90, 14);
    Label9 = Hidden<TLabel>(host, "Label9", 640, 212, 100, 14, "可 开: ");
    Label1005 = Hidden<TLabel>(host, "Label1005", 740, 212, 100, 14);
    XPEdit6 = Hidden<TXPEdit>(host, "XPEdit6", 840, 212, 60, 22);
    BuildOrderPanels();

    // The login page, Panel11 (its Tag is the trade state): one group of
    // controls that Panel11Resize centres.
    Panel11 = Hidden<TPanel>(host, "Panel11", 130, 30, 600, 180);
    Flat(Panel11);
    // Tag 0 is the state that ResetLoginPage also returns to. TradeState reads this value, so the
    // Tag cannot be used for anything else.
    Panel11->Tag = 0;
    Label26 = MakeControl<TLabel>(Panel11, "Label26", 10, 8, 60, 14);
    Label26->Caption = "交易站点:";
    XPListBox1 = MakeControl<TXPListBox>(Panel11, "XPListBox1", 10, 26, 180, 108);
    Label7 = MakeControl<TLabel>(Panel11, "Label7", 200, 10, 60, 14);
    Label7->Caption = "客 户 号:";
    XPComboBox1 = MakeControl<TXPComboBox>(Panel11, "XPComboBox1", 262, 6, 150, 22);
    XPCheckBox1 = MakeControl<TXPCheckBox>(Panel11, "XPCheckBox1", 418, 8, 86, 20, "保存客户号");
    Label1 = MakeControl<TLabel>(Panel11, "Label1", 509, 10, 30, 14, "清空");
    Label8 = MakeControl<TLabel>(Panel11, "Label8", 200, 38, 60, 14);
    Label8->Caption = "交易密码:";
    // The password edit was made on the host before Panel11 existed. It moves here now, and its
    // bounds are set after the change of parent because they count from the new parent's corner.
    XPEdit5->Parent = Panel11;
    XPEdit5->SetBounds(262, 34, 150, 22);
    XPEdit5->PasswordChar = '*';
    XPEdit5->MaxLength = 31;
    ImageSoftKey = MakeControl<TOwnerDrawPanel>(Panel11, "ImageSoftKey", 416, 35, 24, 20);
    ImageSoftKey->Caption = "键";
    ImageSoftKey->OnClick = Bind(&TTradePanel::ImageSoftKeyClick);
    LabelSK1 = MakeControl<TLabel>(Panel11, "LabelSK1", 200, 66, 60, 14);
    LabelSK1->Caption = "安全方式:";
    XPComboBoxSecurityType = MakeControl<TXPComboBox>(Panel11, "XPComboBoxSecurityType", 262, 62, 80, 22);
    SetItems(XPComboBoxSecurityType, {"验证码", "动态密码"});
    XPComboBoxSecurityType->OnChange = Bind(&TTradePanel::XPComboBoxSecurityTypeChange);
    XPEditSK1 = MakeControl<TXPEdit>(Panel11, "XPEditSK1", 348, 62, 64, 22);
    XPEditSK1->MaxLength = 31;
    PanelVerify = MakeControl<TOwnerDrawPanel>(Panel11, "PanelVerify", 416, 62, 84, 24);
    PanelVerify->OnDraw = Bind(&TTradePanel::PanelVerifyDraw);
    PanelVerify->OnClick = Bind(&TTradePanel::PanelVerifyClick);
    XPComboBox2 = Hidden<TXPComboBox>(Panel11, "XPComboBox2", 420, 140, 90, 22);
    SetItems(XPComboBox2, {"交易密码", "资金密码"});
    LabelTradeUI = Hidden<TLabel>(Panel11, "LabelTradeUI", 200, 124, 60, 14, "下单方式:");
    static const char* const kModes[4] = {"普通", "键盘下单", "快单手", "套利"};
    // The four buttons are named XPRadioButtonUI1 to XPRadioButtonUI4 and stand 80 apart, at x
    // 262, 342, 422 and 502. The array index is one less than the number in the name, and
    // ResetLoginPage compares that index with the order panel mode.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "XPRadioButtonUI" + std::to_string(i + 1);
        XPRadioButtonUI[i] = Hidden<TXPRadioButton>(Panel11, name.c_str(), 262 + 80 * i, 122, 76, 20, kModes[i]);
    }
    XPRadioButtonUI[0]->OnClick = Bind(&TTradePanel::XPRadioButtonUI1Click);
    XPButton5 = MakeControl<TXPButton>(Panel11, "XPButton5", 262, 94, 70, 24, "登录");
    XPButton5->OnClick = Bind(&TTradePanel::XPButton5Click);
    XPButton6 = MakeControl<TXPButton>(Panel11, "XPButton6", 340, 94, 70, 24, "退出");
    XPButton6->OnClick = Bind(&TTradePanel::OnTradeCloseClick);
    XPButton28 = MakeControl<TXPButton>(Panel11, "XPButton28", 418, 94, 80, 24, "网上开户");
    PanelSoftKey->Parent = Panel11;
    PanelSoftKey->SetBounds(262, 58, 286, 24);
    // The ten digits and the backspace share one click handler and one exit handler. The password
    // edit gets the same exit handler below, so leaving the edit and leaving a key run the same
    // code.
    for (TXPButton* key : SoftKeys) {
        key->OnClick = Bind(&TTradePanel::XPButton7Click);
        key->OnExit = Bind(&TTradePanel::XPButton7Exit);
    }
    XPEdit5->OnExit = Bind(&TTradePanel::XPButton7Exit);
    XPButton39->OnExit = Bind(&TTradePanel::XPButton39Exit);
    Label10 = MakeControl<TLabel>(Panel11, "Label10", 10, 140, 538, 30);
    Label10->WordWrap = true;
    // With AutoSize off the label keeps its 538 by 30 box and wraps the text inside it, instead of
    // changing its own size to fit the text.
    Label10->AutoSize = false;
    Label27 = MakeControl<TLabel>(Panel11, "Label27", 10, 172, 400, 14);
    // Bound after the page's controls above have been made, so that a resize during building
    // cannot reach the handler while their members are still unset.
    Panel11->OnResize = Bind(&TTradePanel::Panel11Resize);
    auto* commandStrip = Hidden<TOwnerDrawPanel>(host, "PanelCmdBtn", 1380, 0, 60, 24);
    commandStrip->OnDraw = Bind(&TTradePanel::PanelCmdBtnDraw);
    // The member must be set before the next line, which uses it as the parent of XPButton48. The
    // local keeps the owner-drawn type for binding OnDraw.
    PanelCmdBtn = commandStrip;
    XPButton48 = MakeControl<TXPButton>(PanelCmdBtn, "XPButton48", 0, 0, 24, 22);

    // The message, query, bank and trade-record pages and the list pages'
    // filters.
    XPButton19 = Hidden<TXPButton>(host, "XPButton19", 780, 212, 60, 22, "确认");
    XPButton18 = Hidden<TXPButton>(host, "XPButton18", 844, 212, 60, 22, "退出");
    PanelQueryPage = Hidden<TPanel>(host, "PanelQueryPage", 130, 30, 600, 180);
    XPTabControl2 = MakeControl<TXPTabControl>(PanelQueryPage, "XPTabControl2", 0, 0, 600, 24);
    // The margin-centre statement belongs to the query page alone.
    XPButtonCFMMC = Hidden<TXPButton>(PanelQueryPage, "XPButtonCFMMC", 480, 28, 110, 22, "监控中心结算单");
    XPTabControl3 = Hidden<TXPTabControl>(host, "XPTabControl3", 130, 30, 600, 180);
    for (const char* s : {"银行转期货", "期货转银行", "查询余额"}) XPTabControl3->Tabs->Add(s);
    Label18 = MakeControl<TLabel>(XPTabControl3, "Label18", 8, 30, 400, 14);
    XPButton53 = MakeControl<TXPButton>(XPTabControl3, "XPButton53", 8, 50, 80, 22, "查询");
    XPTabControl5 = Hidden<TXPTabControl>(host, "XPTabControl5", 130, 30, 600, 180);
    for (const char* s : {"交易记录", "交易记录1", "交易记录2"}) XPTabControl5->Tabs->Add(s);
    XPMemo2 = MakeControl<TXPMemo>(XPTabControl5, "XPMemo2", 7, 28, 586, 144);
    XPMemo2->ReadOnly = true;
    XPTabControl5->OnChange = Bind(&TTradePanel::XPTabControl5Change);
    XPTabControl5->OnResize = Bind(&TTradePanel::XPTabControl5Resize);
    Panel14 = Hidden<TPanel>(host, "Panel14", 130, 0, 200, 28);
    XPPushRadioButton3 = MakeControl<TXPPushRadioButton>(Panel14, "XPPushRadioButton3", 0, 0, 50, 24, "可撤");
    XPPushRadioButton4 = MakeControl<TXPPushRadioButton>(Panel14, "XPPushRadioButton4", 54, 0, 50, 24, "全部");
    XPRadioButton3 = MakeControl<TXPRadioButton>(Panel14, "XPRadioButton3", 0, 4, 80, 20, "成交明细");
    XPRadioButtonByOrder = MakeControl<TXPRadioButton>(Panel14, "XPRadioButtonByOrder", 80, 4, 92, 20, "按委托汇总");
    XPRadioButtonByContract =
        MakeControl<TXPRadioButton>(Panel14, "XPRadioButtonByContract", 172, 4, 92, 20, "按商品汇总");
    Label15 = Hidden<TLabel>(host, "Label15", 424, 4, 100, 14);
    Panel16 = Hidden<TPanel>(host, "Panel16", 550, 0, 200, 28);
    XPPushRadioButton1 = MakeControl<TXPPushRadioButton>(Panel16, "XPPushRadioButton1", 0, 0, 50, 24, "持仓");
    XPPushRadioButton2 = MakeControl<TXPPushRadioButton>(Panel16, "XPPushRadioButton2", 0, 0, 50, 24, "套利");
    XPButton60 = MakeControl<TXPButton>(Panel16, "XPButton60", 0, 1, 74, 22, "全部转让");
    XPButton22 = MakeControl<TXPButton>(Panel16, "XPButton22", 76, 1, 73, 22, "快捷转让");
    XPButton23 = MakeControl<TXPButton>(Panel16, "XPButton23", 151, 1, 74, 22, "快捷反手");
    XPButton24 = MakeControl<TXPButton>(Panel16, "XPButton24", 227, 1, 74, 22, "快捷锁仓");
    XPButton31 = MakeControl<TXPButton>(Panel16, "XPButton31", 303, 1, 74, 22, "止损止盈");
    XPButton21 = MakeControl<TXPButton>(Panel16, "XPButton21", 379, 1, 60, 22, "刷新");
    Panel8 = Hidden<TPanel>(host, "Panel8", 130, 0, 250, 28);
    XPButton1 = MakeControl<TXPButton>(Panel8, "XPButton1", 0, 1, 54, 22, "撤单");
    XPButton3 = MakeControl<TXPButton>(Panel8, "XPButton3", 56, 1, 72, 22, "全部撤单");
    XPButton30 = MakeControl<TXPButton>(Panel8, "XPButton30", 130, 1, 52, 22, "改单");
    XPButton4 = MakeControl<TXPButton>(Panel8, "XPButton4", 184, 1, 60, 22, "刷新");

    // What the trading events fill: the investor's labels, the account
    // page's hint, the quick-hand boxes and the bank page's two layouts.
    Label14 = Hidden<TLabel>(host, "Label14", 1300, 130, 120, 14);
    Label28 = Hidden<TLabel>(host, "Label28", 1300, 146, 120, 14);
    Label22 = MakeControl<TLabel>(PanelQueryPage, "Label22", 70, 32, 400, 14);
    XPComboBoxF9 = MakeControl<TXPComboBox>(PanelF24, "XPComboBoxF9", 0, 26, 48, 22);
    SetItems(XPComboBoxF9, {"买入", "卖出"});
    XPComboBoxF10 = MakeControl<TXPComboBox>(PanelF24, "XPComboBoxF10", 50, 26, 48, 22);
    SetItems(XPComboBoxF10, {"订立", "转让", "转今"});
    XPComboBoxBank = MakeControl<TXPComboBox>(XPTabControl3, "XPComboBoxBank", 8, 76, 200, 22);
    LabelBankNotice = MakeControl<TLabel>(XPTabControl3, "LabelBankNotice", 8, 102, 400, 14);
    PanelBank = MakeControl<TPanel>(XPTabControl3, "PanelBank", 8, 120, 300, 50);
    Flat(PanelBank);
    PanelBank->Tag = 0;
    PanelBank2 = MakeControl<TPanel>(PanelBank, "PanelBank2", 0, 0, 140, 22);
    PanelBank3 = MakeControl<TPanel>(PanelBank, "PanelBank3", 150, 0, 140, 22);
    XPPriceEditBank2 = MakeControl<TXPPriceEdit>(PanelBank, "XPPriceEditBank2", 0, 26, 100, 22);
    Label30 = MakeControl<TLabel>(XPTabControl3, "Label30", 320, 102, 270, 14);
    Panel20 = MakeControl<TPanel>(XPTabControl3, "Panel20", 320, 120, 130, 22);
    Panel23 = MakeControl<TPanel>(XPTabControl3, "Panel23", 460, 120, 130, 22);
    XPEdit7 = MakeControl<TXPEdit>(XPTabControl3, "XPEdit7", 320, 146, 100, 22);
    XPPriceEdit1 = MakeControl<TXPPriceEdit>(XPTabControl3, "XPPriceEdit1", 430, 146, 100, 22);
    XPMemoBank = MakeControl<TXPMemo>(XPTabControl3, "XPMemoBank", 220, 30, 370, 66);
    XPMemoBank->ReadOnly = true;
    // The page builders run last, when the members set above can be used as parents. The last
    // three take no argument, so whatever they need must already be held by this object.
    BuildPages(host);
    BuildQuickHand();
    BuildQueryPage();
    BuildBankPages();
}

// Mode 0 returns the panel to the login page and mode 1 loads the settings of the account that is
// logged in; other values do nothing. In mode 0 the trade book is emptied first, so that happens
// even when ResetLoginPage returns early because a library is not bound.
void TTradePanel::LoadTradeSettings(int mode)
{
    if (mode == 0) {
        // Nothing of a login outlives it.
        TradeBook::Instance().Clear();
        ResetLoginPage();
    }
    else if (mode == 1) ReadAccountSettings();
}

void TTradePanel::ShuffleSoftKeys()
{
    // Each reset puts the ten digits in a new order drawn from the system's
    // random source, so the keypad reveals nothing about what is typed.
    std::vector<TXPButton*> keys(SoftKeys, SoftKeys + 10);
    std::random_device source;
    for (int digit = 0; digit < 10; ++digit) {
        // The range is built anew on each pass because the vector shrinks: digit 0 picks among
        // indexes 0 to 9, digit 9 only index 0. The vector never runs empty before a pick, so size
        // minus one cannot wrap round.
        std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
        const size_t k = pick(source);
        keys[k]->Caption = AnsiString(std::to_string(digit).c_str());
        // A key that has its digit leaves the pool, so no key is written twice and each digit
        // appears exactly once.
        keys.erase(keys.begin() + std::ptrdiff_t(k));
    }
}

void TTradePanel::AddExtraNavigation()
{
    // Once: the panel lives as long as the process, and later resets keep
    // what the first one added.
    if (ExtraNavigationAdded) return;
    // ResetLoginPage returns before calling this when a library is not bound, so a failed start
    // does not use up the one chance to add the entries.
    ExtraNavigationAdded = true;
    for (int i = 1;; ++i) {
        char key[32], value[128];
        std::snprintf(key, sizeof key, "treeItem%i", i);
        GetPrivateProfileStringA("treeView", key, "", value, sizeof value, kUserSettings);
        // The keys are read as treeItem1, treeItem2 and so on up to the first empty one. With
        // treeItem1 and treeItem3 filled but treeItem2 missing, only the first is added.
        if (!value[0]) break;
        const std::string text = value;
        const size_t colon = text.find(':');
        // Only the part before the first colon is shown: "abc:def" gives "abc". Without a colon
        // find returns npos, and substr then takes the whole text. The null parent adds a root
        // node at the end, so the nodes that other methods address by position, 3 and 8, do not
        // shift.
        TTreeNode* node = XPTreeView1->Items->Add(nullptr, AnsiString(text.substr(0, colon).c_str()));
        node->ImageIndex = 4;
    }
    // Unlike the tree items, these keys count from 0, and the whole value becomes the tab's
    // caption with no cut at a colon. The first empty value ends this list too.
    for (int i = 0;; ++i) {
        char key[32], value[128];
        std::snprintf(key, sizeof key, "Item%i", i);
        GetPrivateProfileStringA("chaxun", key, "", value, sizeof value, kUserSettings);
        if (!value[0]) break;
        XPTabControl2->Tabs->Add(value);
    }
}

void TTradePanel::ResetLoginPage()
{
    // Addresses in the trading system's texts become links.
    SendMessageA(XPRichEdit1->GetHandle(), EM_AUTOURLDETECT, TRUE, 0);
    const LRESULT mask = SendMessageA(XPRichEdit1->GetHandle(), EM_GETEVENTMASK, 0, 0);
    // The link bit is added to the bits already set. Writing ENM_LINK alone would switch off any
    // other notifications asked for since the control was made.
    SendMessageA(XPRichEdit1->GetHandle(), EM_SETEVENTMASK, 0, LPARAM(mask | ENM_LINK));

    // Without the log library the trading library is not bound either, and
    // the login page keeps what it shows.
    const TradeLibraryCalls& lib = TradeLibrary();
    // The second call is made only if the first returned 1. On this early return the trade state,
    // login fields, server list and key order also stay as they were.
    if (LoadLoggerDll() != 1 || lib.LoadTraderDll() != 1) return;

    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The list is filled afresh because the ShowCloseYesday step below may have overwritten two
    // entries on an earlier reset. Any other mode keeps the entries as they stand.
    if (GrapPriceMode == 0) {
        SetItems(ComboBox1002, {"1.订立", "2.转今", "3.转让"});
        ComboBox1002->DropDownCount = 3;
    } else if (GrapPriceMode == 1) {
        SetItems(ComboBox1002, {"1.订立", "2.转今", "3.转让", "4.买开", "5.卖开"});
        ComboBox1002->DropDownCount = 5;
    }
    if (settings->GetInt(8, "Option", "ShowCloseYesday", 0) == 1 && ComboBox1002->Items->GetCount() >= 3) {
        const bool closeToday = lib.ProcessCloseToday("") != 0;
        // Only the words change; the numbers and positions stay, so code that goes by index is not
        // affected. If the library does not tell closing today's positions apart, entries 2 and 3
        // carry the same word.
        ComboBox1002->Items->Put(1, closeToday ? "2.转今" : "2.转让");
        ComboBox1002->Items->Put(2, closeToday ? "3.转昨" : "3.转让");
    }
    if (settings->GetInt(8, "Option", "AllowQuaryMaxVol", 1) == 0) {
        // This method only switches the two query buttons off. Turning the option back on does not
        // enable them again by a later reset.
        XPButton1026->Enabled = false;
        XPButton39->Enabled = false;
    }
    const AnsiString bankNode = settings->GetString(8, "Option", "BankSecuName", "");
    // The node is found by position, the ninth in the tree. On the first reset this runs before
    // AddExtraNavigation, so the count does not yet include the user's extra nodes.
    if (!bankNode.empty() && XPTreeView1->Items->GetCount() > 8) XPTreeView1->Items->Item(8)->Text = bankNode;
    AddExtraNavigation();

    XPListViewInOut->Visible = false;
    XPButton53->Visible = false;
    if (Splitter2) {
        Splitter2->Tag = 0;
        Splitter2->Height = 10;
        Splitter2->Invalidate();
    }
    // The stored number is multiplied by 1000, so the default 10 gives 10000.
    QueryInterval = int32_t(GetPrivateProfileIntA("UI", "QueryInterval", 10, kTradeDefaultsFile)) * 1000;
    const int noSK = int(GetPrivateProfileIntA("UI", "NoSK", 0, kTradeDefaultsFile));
    // NoSK 1 takes the second security type away. The count test keeps a later reset from deleting
    // again once a single entry is left. NoSK 2 keeps both and makes the second the default
    // further down.
    if (noSK == 1 && XPComboBoxSecurityType->Items->GetCount() == 2) XPComboBoxSecurityType->Items->Delete(1);

    PanelCmdBtn->Visible = false;
    XPTreeView1->FullExpand();
    XPListView5->Items->Clear();
    XPComboBox2->ItemIndex = 0;
    XPListBox1->Items->Clear();
    XPListBox1->Enabled = true;
    for (TXPRadioButton* r : XPRadioButtonUI) r->Enabled = true;

    const int servers = lib.GetServerCount();
    for (int i = 0; i < servers; ++i) {
        char name[256] = {};
        lib.GetServerName(i, name, sizeof name);
        // The loop stops at an empty name rather than skipping it, so a row's index in the list
        // box is always the index the library knows the server by.
        if (!name[0]) break;
        XPListBox1->Items->Add(name);
    }
    char shortName[16] = {};
    lib.GetShortNameOfTradeSystem(shortName);
    const std::string login = LoginSettingsFile();
    // The system's short name is the section, so each trading system keeps its own server and
    // accounts. A stored index outside the list falls back to 0: with three servers, both 3 and -1
    // select the first.
    const int server = int(GetPrivateProfileIntA(shortName, "server", 0, login.c_str()));
    XPListBox1->ItemIndex = server >= 0 && server < XPListBox1->Items->GetCount() ? server : 0;

    // The element type is spelled out because a combo box and edits have different pointer types,
    // from which a braced list cannot deduce one. Emptying the texts also removes the last
    // password and verification entry.
    for (TWinControl* c : std::initializer_list<TWinControl*>{XPComboBox1, XPEdit5, XPEditSK1}) {
        c->Text = "";
        c->Enabled = true;
    }
    XPComboBoxSecurityType->Enabled = true;
    LabelSK1->Visible = true;
    XPEditSK1->Visible = true;
    XPComboBoxSecurityType->Visible = true;
    XPCheckBox1->Enabled = true;
    Label1->Enabled = true;
    XPButton5->Caption = "登录";
    XPButton5->Enabled = true;
    TradeLocked = false;

    char web[1024];
    GetPrivateProfileStringA("OpenAccountOnNet", "web", "", web, sizeof web, kUserSettings);
    XPButton28->Visible = web[0] != 0;
    // Called directly with no sender, as several handlers are in this method, so these handlers
    // must work when the sender is null.
    XPRadioButtonUI1Click(nullptr);
    char ad[256];
    GetPrivateProfileStringA("UserInfo", "TradeAD", "", ad, sizeof ad, kUserSettings);
    if (ad[0]) Label27->Caption = ad;

    ShuffleSoftKeys();
    PanelVerifyClick(nullptr);

    // This must follow the deletion above, as the range check uses the current count. With NoSK 1
    // one entry is left, so a stored SecType of 1 becomes 0. The change handler is then run by
    // hand to bring the page into line with the choice.
    const int secType = int(GetPrivateProfileIntA("UI", "SecType", noSK == 2 ? 1 : 0, login.c_str()));
    XPComboBoxSecurityType->ItemIndex =
        secType >= 0 && secType < XPComboBoxSecurityType->Items->GetCount() ? secType : 0;
    XPComboBoxSecurityTypeChange(nullptr);
    XPCheckBox1->Checked = GetPrivateProfileIntA(shortName, "SaveAccount", 1, login.c_str()) != 0;

    XPComboBox1->Items->Clear();
    // The default -1 means that the key is missing, and then the single Account key is read. A
    // count of 3 reads Account0 to Account2 and skips empty ones without stopping; a count of 0
    // offers no account.
    const int count = int(GetPrivateProfileIntA(shortName, "AccountCount", -1, login.c_str()));
    char account[256];
    if (count == -1) {
        GetPrivateProfileStringA(shortName, "Account", "", account, sizeof account, login.c_str());
        if (account[0]) XPComboBox1->Items->Add(account);
    } else {
        for (int i = 0; i < count; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Account%d", i);
            GetPrivateProfileStringA(shortName, key, "", account, sizeof account, login.c_str());
            if (account[0]) XPComboBox1->Items->Add(account);
        }
    }
    if (XPComboBox1->Items->GetCount() > 0) XPComboBox1->ItemIndex = 0;

    // The user's last choice, else the delivered default.
    const int delivered = int(GetPrivateProfileIntA("Script", "SimpleUI", 1, kTradeDefaultsFile));
    const int32_t panelMode =
        OrderPanelModeOf(int(GetPrivateProfileIntA("Script", "SimpleUI", delivered, LoginSettingsFile().c_str())));
    TradeSettings.OrderPanelMode = panelMode;
    for (int i = 0; i < 3; ++i) XPRadioButtonUI[i]->Checked = i == panelMode;

    char system[256] = {};
    lib.GetNameOfTradeSystem(system);
    char hint[512];
    std::snprintf(hint, sizeof hint, "请使用%s网上交易软件的银期转帐功能。", system);
    Label18->Caption = hint;
    XPTabControl3Change(nullptr);
    XPButtonCFMMC->Visible = lib.HasQueryCFMMC();
    // The state is set to 0 before the close handler runs, so the handler already finds the panel
    // logged out.
    Panel11->Tag = 0;
    OnTradeCloseClick(nullptr);
}

// Needs a bound library that can name the investor, since the account picks the settings file. The
// settings are read first because the later steps use them: the order colour, the default price
// word, and the order panel mode that decides which filters show.
void TTradePanel::ReadAccountSettings()
{
    const TradeLibraryCalls& lib = TradeLibrary();
    char account[16] = {};
    lib.GetInvestor(nullptr, account, nullptr);
    // Guarantees an end to the string even if the library fills all 16 bytes; at most 15
    // characters of the account are then used.
    account[sizeof account - 1] = 0;
    const std::string file = AccountSettingsFile(account);
    // An account that names no plain folder reads no file: the defaults.
    ReadAccountTradeSettings(file.empty() ? std::string("\x01") : file, lib.GetShortNameOfTradeSystem(nullptr),
                             TradeSettings);
    char text[32];
    GetPrivateProfileStringA("UI", "PPercent", "500000", text, sizeof text, file.c_str());
    // The buffer is used again for the width ratio, so this text must be converted before the next
    // read overwrites it.
    PositionSplitRatio = SplitRatioOf(text);
    GetPrivateProfileStringA("UI", "PPercentWidth", "500000", text, sizeof text, file.c_str());
    PositionSplitRatioWidth = SplitRatioWidthOf(text);
    const int hideDefault = int(GetPrivateProfileIntA("UI", "HideTradePanel", 0, kTradeDefaultsFile));
    // The value from the defaults file is the fallback for the account's own file, and the
    // button's Tag carries the result.
    XPButton48->Tag = int(GetPrivateProfileIntA("UI", "HideTradePanel", hideDefault, file.c_str()));

    const TColor orderColor = TColor(OrderColorValue(TradeSettings.OrderColor));
    for (TPanel* p : {PanelF24, PanelF25, PanelF29}) p->Color = orderColor;
    XPListViewConditionOrder->Items->Clear();
    XPEdit6->Text = "";
    for (TLabel* l : {Label1005, LabelF66, LabelF65}) l->Caption = "";
    Label9->Caption = "可 开: ";
    for (TXPComboBox* b : {ComboBox1, ComboBox1001, XPComboBoxF1, XPComboBox8}) b->Items->Clear();
    for (TXPComboBox* b : {ComboBox5, ComboBox1005, ComboBoxHedge, ComboBoxHedge2, ComboBox1002}) b->ItemIndex = 0;
    // Set together with entry 0 of the two hedge boxes in the line above, so that the flag and
    // what the boxes show agree after each login.
    TradeSettings.OrderHedgeFlag = '1';
    XPEdit2->Text = "";
    XPEdit1002->Text = "";
    XPPriceEdit2->Text = "";
    XPButton1032->Hint = "";
    XPButton1033->Hint = "";
    for (TXPEdit* e : {XPEdit1, XPEdit1001, XPEdit12}) {
        const HWND h = e->GetHandle();
        // The digit-only bit is added to the current style so that the edit's other style bits
        // survive. It filters typed characters but does not check text set from code.
        SetWindowLongPtrA(h, GWL_STYLE, GetWindowLongPtrA(h, GWL_STYLE) | ES_NUMBER);
        e->Text = "1";
    }
    // Matches the "1" just written into the three volume edits, so that the first step up or down
    // starts from the number shown.
    for (TXPUpDown* u : {UpDown1, UpDown1001, XPUpDown1}) u->Position = 1;
    Panel12->Color = TColor(0xFFFFFF);
    Panel1012->Color = TColor(0xFFFFFF);
    // The normal and the keyboard panel each keep their own price word, and both start from the
    // account's default. The text written below must follow the same value: 0 shows 对手价, anything
    // else 挂单价.
    NormalPriceWord = KeyboardPriceWord = TradeSettings.DefaultPrice;
    const char* word = TradeSettings.DefaultPrice != 0 ? "挂单价" : "对手价";
    XPEdit1002->Text = word;
    XPEdit2->Text = word;

    XPRichEdit1->Text = "";
    XPButton19->Caption = "确认";
    XPButton18->Caption = "退出";
    XPMemo3->Lines->Clear();
    XPMemo2->Lines->Clear();
    for (TXPTabControl* t : {XPTabControl2, XPTabControl3, XPTabControl5}) t->TabIndex = 0;
    XPButton4->Tag = 0;
    Panel8->Tag = 0;

    TradeBook& book = TradeBook::Instance();
    // The orders go before the filter buttons are checked, because checking one runs the orders
    // fill, which would otherwise list what the book still held.
    book.orders.Clear();
    // The filter's digits are set after the buttons: checking a button runs
    // the orders fill, which writes the digit of the page shown.
    if (TradeSettings.OrderPanelMode == omQuickHand) {
        XPPushRadioButton3->Checked = true;
        XPPushRadioButton4->Visible = false;
        XPCheckBoxF5->Checked = true;
        // Quick-hand mode ignores the stored OrderTag. It is fixed to the working orders, with the
        // button for all orders hidden, and 10 is the value that stands for that filter.
        XPListView1->Tag = 10;
    } else {
        XPPushRadioButton4->Visible = true;
        const int tag = int(GetPrivateProfileIntA("UI", "OrderTag", 10, file.c_str()));
        // The tens digit holds the filter: 10 gives 1 and selects the working orders, while 20
        // gives 2 and selects all orders. The whole number, with its units digit, goes into the
        // list's Tag afterwards.
        const bool working = tag / 10 == 1;
        XPPushRadioButton3->Checked = working;
        XPPushRadioButton4->Checked = !working;
        XPListView1->Tag = tag;
    }
    XPListView1->Items->Clear();
    Panel14->Tag = 0;
    // Emptied before the trade-detail button is checked, in the same order as for the orders
    // above.
    book.trades.Clear();
    XPRadioButton3->Checked = true;
    XPListView2->Items->Clear();
    Label15->Visible = false;
    XPPushRadioButton2->Visible = TradeSettings.OrderPanelMode == omArbitrage;
    Panel16->Tag = 0;
    // The positions' stop lists go with them.
    ReleaseAllPositionStops();
    // Positions may still be null here, so it is tested. The stop lists are released before the
    // positions they belong to, and the rows on screen are removed last.
    if (Positions) Positions->Clear();
    XPListView3->Items->Clear();
}


// The positions list's volume, available and average-price columns and the
// positions navigation item speak the bound trading system's words; the
// library names the system once it is bound.
void TTradePanel::ShowTradeSystemWords()
{
    // Kept in a local because the same word is used twice, for the volume column and for the
    // navigation node.
    const std::string volume = VolumeCaption();
    // Columns 3, 4 and 5 are written, so at least six must exist; with fewer, none is changed and
    // no index runs past the end.
    if (XPListView3->Columns->Count > 5) {
        XPListView3->Columns->Items(3)->Caption = volume.c_str();
        XPListView3->Columns->Items(4)->Caption = AvailableCaption().c_str();
        XPListView3->Columns->Items(5)->Caption = AveragePriceCaption().c_str();
    }
    // The fourth node is found by position, so a node inserted before it would take the caption in
    // its place.
    if (XPTreeView1->Items->GetCount() > 3) XPTreeView1->Items->Item(3)->Text = volume.c_str();
}
