// The trade options dialog ("交易参数设置"): the order panels' options, the
// quick actions' and the stops' prices and time-outs, the quick-hand keys,
// and per product the automatic stops, default volumes, hedge kind and the
// short names of contracts. Its values reach the settings three ways:
// - the general options (tabs 0 to 2, the keys) go into TradeSettings and
//   the account's Consign.ini only on 确定;
// - the layout controls write their [UI] keys at once when they change;
// - the product pages (tabs 3 to 7) write their keys and change the contract
//   table at once when their button is pressed.
// So 取消 (Esc) drops only the first group.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <string>

// The layout choices the opener applies after 确定 (the dialog itself only
// writes their keys).
struct TradeOptionsLayout {
    int32_t layOut1 = 0;
    int32_t layOut2 = 1;
    bool left = false;
};

// Opens the dialog as the trade panel's "参数设置" does: owned by the main
// form, the quick-hand-only controls shown in that mode, the layout controls
// set from TradeSettings (nothing written), both modal flags of the main
// window raised while it shows. Returns mrOk or mrCancel; on mrOk, chosen
// (when given) holds the layout the user left in the dialog.
TModalResult RunTradeOptionsDialog(TradeOptionsLayout* chosen = nullptr);

// The online help's address (usersetting.ini [Trade] "OptionHelpURL").
std::string TradeOptionsHelpAddress();

class TOptionDlg : public TForm {
public:
    explicit TOptionDlg(TComponent* owner);

    // The opener's part before showing: the quick-hand-only controls and the
    // layout controls, set without writing their keys.
    void PrepareForMode(int32_t orderPanelMode, const TradeOptionsLayout& layout);
    // The layout the controls show now.
    TradeOptionsLayout ChosenLayout() const;

    void FormCreate(TObject* Sender);
    void XPTabControl1Change(TObject* Sender);
    void XPButton1Click(TObject* Sender);  // 确定
    void XPCheckBox1Click(TObject* Sender);  // XPCheckBox1, XPCheckBox21, XPCheckBox28
    void XPCheckBox4Click(TObject* Sender);   // XPCheckBox4, XPCheckBox22, XPCheckBoxA1
    void XPCheckBox27Click(TObject* Sender);  // XPCheckBox27, XPCheckBox29
    void XPCheckBox10Click(TObject* Sender);
    void XPCheckBox14Click(TObject* Sender);
    void XPCheckBox15Click(TObject* Sender);
    void XPCheckBoxLockClick(TObject* Sender);
    void XPCheckBoxAutoAdjustPriceClick(TObject* Sender);
    void XPComboBox8Change(TObject* Sender);  // XPComboBox7, XPComboBox8
    void XPComboBox4Change(TObject* Sender);
    void XPComboBox6Change(TObject* Sender);
    void XPComboBox4DropDown(TObject* Sender);
    void XPComboBox6DropDown(TObject* Sender);
    void XPRadioButton1Click(TObject* Sender);
    void XPRadioButton2Click(TObject* Sender);
    void XPButton3Click(TObject* Sender);  // plays the sound
    void XPButton3DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    void XPButton4Click(TObject* Sender);  // 浏览...
    void Label55Click(TObject* Sender);    // 查看帮助
    void XPEditF5Change(TObject* Sender);   // the ten editors of group B
    void XPEditF24Change(TObject* Sender);  // the five editors of group A
    void TrackBar1Change(TObject*) {}

    // The product pages.
    void XPListBox2Click(TObject* Sender);
    void XPListBox2DrawItem(TObject* Sender, HDC dc, int index, const TRect& rect, TOwnerDrawState state);
    void XPListBox2HScroll(TObject*, UINT, UINT) {}
    void XPButton37Click(TObject* Sender);  // 修改 on tab 3; null sender: quietly (from 确定)
    void XPListBox1Click(TObject* Sender);
    void XPListBox1DrawItem(TObject* Sender, HDC dc, int index, const TRect& rect, TOwnerDrawState state);
    void XPListBox1HScroll(TObject*, UINT, UINT) {}
    void XPButton34Click(TObject* Sender);  // 修改 / 添加 on tabs 4 to 7
    void XPButton35Click(TObject* Sender);  // 删除 on tab 7
    void XPEdit17Change(TObject* Sender);
    void XPUpDown8ChangingEx(TObject* Sender);
    void XPButton5Click(TObject* Sender);  // 全部复位

    // Set from usersetting.ini [Trade] "OnlySpeculation": the hedge page
    // offers 投机 alone.
    bool OnlySpeculation = false;

    // The frame.
    TXPTabControl* XPTabControl1;
    TXPButton* XPButton1;  // 确定
    TXPButton* XPButton2;  // 取消
    TXPButton* XPButton5;  // 全部复位
    TLabel* Label5;
    TLabel* Label55;

    // Tab 0 "交易界面".
    TPanel* Panel10;
    TXPCheckBox* XPCheckBox30;  // 键盘下单
    TXPCheckBox* XPCheckBox15;  // 使用浮动的交易窗口 (hidden)
    TXPCheckBox* XPCheckBox16;  // 交易窗口自动隐藏
    TXPCheckBox* XPCheckBox17;  // 启用下单工具栏
    TXPCheckBox* XPCheckBoxAutoAdjustPrice;
    TXPEdit* XPEdit15;
    TUpDown* XPUpDown19;
    TXPCheckBox* XPCheckBox6;
    TXPCheckBox* XPCheckBox3;
    TXPCheckBox* XPCheckBox11;
    TXPCheckBox* XPCheckBox18;
    TXPCheckBox* XPCheckBox13;
    TXPCheckBox* XPCheckBox14;  // 一键下单
    TXPCheckBox* XPCheckBox12;  // 成交后播放提示音
    TXPEdit* XPEdit1;           // the sound file
    TXPButton* XPButton3;       // play
    TXPButton* XPButton4;       // 浏览...
    TXPCheckBox* XPCheckBoxLock;
    TXPEdit* XPEdit5;
    TUpDown* XPUpDown7;
    TLabel* LabelF23;
    TXPComboBox* XPComboBoxF5;  // 默认下单价格
    TLabel* LabelAutopending;
    TXPComboBox* XPComboBoxAutopending;
    TLabel* Label13;
    TXPRadioButton* XPRadioButton1;  // 使用上下交易窗口
    TXPRadioButton* XPRadioButton2;  // 使用左右交易窗口
    TXPComboBox* XPComboBox4;
    TXPComboBox* XPComboBox6;
    TXPCheckBox* XPCheckBox25;  // quick-hand mode only
    TLabel* LabelF33;
    TXPComboBox* XPComboBox5;   // 下单区颜色
    TXPCheckBox* XPCheckBoxF25;  // 价格随行情刷新

    // Tab 1 "快捷操作" and tab 2 "止损止盈".
    TPanel* Panel4;
    TPanel* Panel1;
    TPanel* Panel2;
    TXPCheckBox* XPCheckBox1;
    TXPEdit* XPEdit6;
    TUpDown* XPUpDown1;
    TXPCheckBox* XPCheckBox4;
    TXPEdit* XPEdit7;
    TUpDown* XPUpDown2;
    TXPCheckBox* XPCheckBox27;
    TXPEdit* XPEdit9;
    TUpDown* XPUpDown14;
    TXPCheckBox* XPCheckBox10;  // 现价调整
    TXPEdit* XPEdit19;
    TUpDown* XPUpDown9;
    TXPEdit* XPEdit12;
    TUpDown* XPUpDown4;
    TXPComboBox* XPComboBox2;
    TXPEdit* XPEdit4;
    TUpDown* XPUpDown6;
    TXPComboBox* XPComboBox3;
    TXPComboBox* XPComboBox8;  // 止损时按照
    TXPComboBox* XPComboBox7;  // 止盈时按照
    TXPCheckBox* XPCheckBox21;  // 买入调整
    TXPEdit* XPEdit2;
    TUpDown* XPUpDown3;
    TXPCheckBox* XPCheckBox28;  // 卖出调整
    TXPEdit* XPEdit11;
    TUpDown* XPUpDown16;
    TXPCheckBox* XPCheckBox22;
    TXPEdit* XPEdit3;
    TUpDown* XPUpDown5;
    TXPCheckBox* XPCheckBox29;
    TXPEdit* XPEdit13;
    TUpDown* XPUpDown17;
    TXPComboBox* XPComboBox1;  // 止损止盈单默认有效期

    // Shown by no tab: the quick-hand keys, and the arbitrage time-out row.
    TPanel* PanelF1;
    TXPEdit* ShortcutEdits[15];  // XPEditF24 ... XPEditF22, by slot
    TGroupBox* ShortcutBoxes[4];  // buy/sell and offsets, over-price, cancels, closes
    TPanel* PanelA1;
    TXPCheckBox* XPCheckBoxA1;
    TXPEdit* XPEditA1;
    TUpDown* XPUpDownA1;

    // Tab 3 "自动止损止盈".
    TPanel* Panel20;
    TXPListBox* XPListBox2;
    TLabel* Label52;
    TLabel* Label53;
    TLabel* Label17;
    TXPEdit* XPEdit20;
    TUpDown* XPUpDown10;
    TXPEdit* XPEdit22;
    TUpDown* XPUpDown11;
    TXPEdit* XPEdit23;
    TUpDown* XPUpDown12;
    TXPButton* XPButton37;
    TLabel* Label54;

    // Tabs 4 to 7.
    TPanel* Panel19;
    TXPListBox* XPListBox1;
    TLabel* Label36;
    TXPEdit* XPEdit16;
    TUpDown* XPUpDown8;
    TXPComboBox* XPComboBox9;
    TXPButton* XPButton34;
    TLabel* Label44;
    TXPEdit* XPEdit17;
    TLabel* Label45;
    TXPEdit* XPEdit18;
    TXPButton* XPButton35;

    // The edit's value clamped into its up-down's bounds, which the up-down
    // (and so the edit) then shows.
    static int Clamped(TXPEdit* edit, TUpDown* upDown);
    // The up-down and its edit show the value (clamped).
    static void SetUpDown(TUpDown* upDown, int value);

private:
    // An edit with its up-down beside it, bounded min..max.
    static void NumberEdit(TWinControl* parent, const char* name, const char* upDownName, int x, int y, int w,
                           int min, int max, TXPEdit*& edit, TUpDown*& upDown);
    void BuildFrame();
    void BuildInterfacePage();
    void BuildQuickPage();
    void BuildStopPage();
    void BuildShortcutPanel();
    void BuildProductPages();
    void LoadGeneralPages();
    void SaveGeneralPages();
    void PrepareProductPages();
    void FillStopRows();
    void FillProductRows();
    void FillShortNameRows();
    // The check box with edit rule; resetTo: the edit's value when unchecked.
    void FollowBox(TXPCheckBox* box, TXPEdit* edit, TUpDown* upDown, int resetTo);
    void FollowTimeOutBox(TXPCheckBox* box);
    bool ShortcutRule(int slot);
    bool ShortcutConflict(int slot, char key);
    void WriteLayoutKey(const char* key, int value);
    void LayoutBoxChange(TXPComboBox* box, int32_t& before, const char* key);
    int Tab() const;

    int32_t LayOut1 = 0;  // the boxes' pages before their lists opened
    int32_t LayOut2 = 1;
    char shortcutKeys_[15] = {};  // the key each editor holds (0: none)
    bool settingShortcut_ = false;
    bool preparingLayout_ = false;
};
