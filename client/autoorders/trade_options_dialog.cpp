/*
 * Runs the modal dialog that edits the trading settings. The constructor builds the pages and
 * fills them from TradeSettings, PrepareForMode then adds the order-panel mode and the window
 * layout, and click handlers keep dependent controls in step. Confirming goes through
 * SaveGeneralPages, which copies the controls into TradeSettings and then writes the keys, mostly
 * to the account's file. Layout choices are instead written as soon as they change and reach the
 * caller through ChosenLayout. Combo boxes are stored by item index and shortcuts by slot number,
 * so both orders are part of the saved data.
 */
#include "autoorders/trade_options_dialog.h"
#include "foundation/save_notice.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "platform/canvas/gdi.h"
#include "platform/files/profile.h"
#include "platform/system/sound.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/rich_links.h"
#include "vcl/make_control.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kUserSettings = 7;  // usersetting.ini
constexpr char kDefaultHelpAddress[] = "https://www.chenglan.example/help/trade_options.html";

// A caption's position is the tab number that XPTabControl1Change and XPButton1Click test, so
// inserting or moving one means renumbering those tests.
const char* const kTabCaptions[8] = {"交易界面", "快捷操作", "止损止盈", "自动止损止盈",
                                     "默认开仓手数", "默认平仓手数", "默认投保标记", "快捷键"};

struct ShortcutSlot {
    const char* name;
    const char* label;
};
// A row's index is the slot number passed to GetOptionShortcut and SetOptionShortcut, and the
// conflict rules and group boxes work on ranges of it. Reordering rows would attach saved keys to
// other actions.
const ShortcutSlot kShortcutSlots[15] = {
    {"XPEditF24", "买入:"},     {"XPEditF25", "卖出:"},     {"XPEditF26", "开仓:"},     {"XPEditF27", "平仓:"},
    {"XPEditF28", "平今:"},     {"XPEditF5", "卖价买进:"},  {"XPEditF8", "买价买进:"},  {"XPEditF9", "买价卖出:"},
    {"XPEditF10", "卖价卖出:"}, {"XPEditF14", "撤开仓单:"}, {"XPEditF15", "撤平仓单:"}, {"XPEditF29", "全部撤单:"},
    {"XPEditF20", "平多仓:"},   {"XPEditF21", "平空仓:"},   {"XPEditF22", "全部平仓:"}};
// Slots 0 to 4 and slots 5 to 14 are checked for clashes separately, so the same letter may stand
// in one slot of each group.
constexpr int kGroupBFirst = 5;

void Inform(const char* text)
{
    MessageBoxA(nullptr, text, "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

std::string TextOf(const TControl* c) { return std::string(AnsiString(c->GetText()).c_str()); }

TXPComboBox* ListBox(TWinControl* parent, const char* name, int x, int y, int w, std::initializer_list<const char*> items)
{
    auto* box = MakeControl<TXPComboBox>(parent, name, x, y, w, 20);
    // Only listed items can be chosen. Callers store ItemIndex, so an item's place is its saved
    // value and a new item belongs at the end.
    box->Style = csDropDownList;
    for (const char* item : items) box->Items->Add(item);
    return box;
}

// A key of the account's settings; a write that fails tells the user (once
// per save).
void WriteKey(const std::string& file, const char* section, const char* key, const char* value)
{
    if (!file.empty() && !WritePrivateProfileStringA(section, key, value, file.c_str())) TellSaveFailed(file.c_str());
}

void WriteInt(const std::string& file, const char* section, const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    WriteKey(file, section, key, text);
}

void WriteBool(const std::string& file, const char* section, const char* key, bool value)
{
    WriteKey(file, section, key, value ? "1" : "0");
}

}  // namespace

std::string TradeOptionsHelpAddress()
{
    // A configured address wins over the default. The AnsiString is a temporary, but its text is
    // copied into the returned std::string before it goes.
    return AnsiString(ConfigureMgr::Instance()->GetString(kUserSettings, "Trade", "OptionHelpURL", kDefaultHelpAddress))
        .c_str();
}

// The edit's value clamped into its up-down's bounds; the up-down (and so
// the edit) takes it.
int TOptionDlg::Clamped(TXPEdit* edit, TUpDown* upDown)
{
    // strtol gives 0 for empty or non-numeric text, which the clamp then brings into the bounds.
    // With bounds 1 to 6, an empty edit becomes 1, "9" becomes 6 and "4" stays 4.
    const long typed = std::strtol(TextOf(edit).c_str(), nullptr, 10);
    const int v = int(std::clamp<long>(typed, upDown->Min, upDown->Max));
    upDown->Position = v;
    edit->Text = IntToStr(v);
    return v;
}

void TOptionDlg::SetUpDown(TUpDown* upDown, int value)
{
    // Position is read back after it is set, so the edit shows the value the up-down holds, not
    // the one asked for. An up-down without an associated edit just takes the value.
    upDown->Position = value;
    if (TWinControl* edit = upDown->Associate) edit->SetText(IntToStr(upDown->Position));
}

// An edit with its up-down, placed one after the other.
void TOptionDlg::NumberEdit(TWinControl* parent, const char* name, const char* upDownName, int x, int y, int w, int min,
                int max, TXPEdit*& edit, TUpDown*& upDown)
{
    // The up-down takes 16 pixels to the right of the edit, and a following label must start
    // beyond it: with x 314 and w 36 the pair ends at 366, and that label stands at 372. The
    // bounds set here are also the ones Clamped applies on saving.
    edit = MakeControl<TXPEdit>(parent, name, x, y, w, 20);
    upDown = MakeControl<TUpDown>(parent, upDownName, x + w, y, 16, 20);
    upDown->Min = min;
    upDown->Max = max;
    upDown->Associate = edit;
}

// Returns mrOk or mrCancel only; any other way of closing counts as mrCancel. chosen may be null
// and is written only on mrOk, so the caller's layout survives a cancel.
TModalResult RunTradeOptionsDialog(TradeOptionsLayout* chosen)
{
    TComponent* owner = Application->MainForm ? static_cast<TComponent*>(Application->MainForm) : Application;
    auto* dialog = new TOptionDlg(owner);
    // Must come before ShowModal: the constructor leaves the layout boxes, and the controls that
    // depend on the order-panel mode, to this call.
    dialog->PrepareForMode(TradeSettings.OrderPanelMode,
                           TradeOptionsLayout{TradeSettings.LayOut1, TradeSettings.LayOut2, TradeSettings.Left});
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    const TModalResult result = dialog->ShowModal() == mrOk ? mrOk : mrCancel;
    if (host) host->SetModalDialogFlags(false);
    // Read before the delete, because ChosenLayout takes its values from the dialog's controls.
    if (result == mrOk && chosen) *chosen = dialog->ChosenLayout();
    delete dialog;
    return result;
}

// The build steps come first, since FormCreate and LoadGeneralPages dereference the controls they
// make. LoadGeneralPages is last because it also runs click handlers, which reach controls on
// several pages.
TOptionDlg::TOptionDlg(TComponent* owner) : TForm(owner)
{
    Caption = "交易参数设置";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 648;
    ClientHeight = 443;
    Font->Name = "宋体";
    Font->Size = 9;
    BuildFrame();
    BuildInterfacePage();
    BuildQuickPage();
    BuildStopPage();
    BuildShortcutPanel();
    BuildProductPages();
    FormCreate(this);
    LoadGeneralPages();
}

void TOptionDlg::BuildFrame()
{
    XPTabControl1 = MakeControl<TXPTabControl>(this, "XPTabControl1", 8, 8, 632, 26);
    for (const char* caption : kTabCaptions) XPTabControl1->Tabs->Add(caption);
    XPTabControl1->OnChange = [this](TObject* s) { XPTabControl1Change(s); };
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 484, 410, 75, 25, "确定");
    XPButton1->Default = true;
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    // Outside the client area: it is there for Esc.
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 700, 410, 75, 25, "取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
    XPButton5 = MakeControl<TXPButton>(this, "XPButton5", 565, 410, 75, 25, "全部复位");
    XPButton5->OnClick = [this](TObject* s) { XPButton5Click(s); };
    Label5 = MakeControl<TLabel>(this, "Label5", 12, 416, 100, 16, "修改参数前，请先");
    Label55 = MakeControl<TLabel>(this, "Label55", 112, 416, 60, 16, "查看帮助");
    Label55->Font->Color = clBlue;
    Label55->Font->Style = TFontStyles() << fsUnderline;
    Label55->Cursor = crHandPoint;
    Label55->OnClick = [this](TObject* s) { Label55Click(s); };
}

void TOptionDlg::BuildInterfacePage()
{
    Panel10 = MakeControl<TPanel>(this, "Panel10", 8, 38, 632, 366);
    Panel10->BevelOuter = bvNone;
    TPanel* p = Panel10;
    XPCheckBox30 = MakeControl<TXPCheckBox>(p, "XPCheckBox30", 12, 6, 300, 18, "键盘下单");
    XPCheckBox15 = MakeControl<TXPCheckBox>(p, "XPCheckBox15", 330, 6, 200, 18, "使用浮动的交易窗口");
    // Hidden, but still the holder of FloatUI: the setting is loaded into it, copied to
    // XPCheckBox16 and XPCheckBox17 by its click handler, and saved back from it.
    XPCheckBox15->Visible = false;
    XPCheckBox15->OnClick = [this](TObject* s) { XPCheckBox15Click(s); };
    XPCheckBox16 = MakeControl<TXPCheckBox>(p, "XPCheckBox16", 12, 28, 150, 18, "交易窗口自动隐藏");
    MakeControl<TLabel>(p, "Label33", 166, 30, 140, 16, "(仅在窗口浮动时有效)");
    XPCheckBox17 = MakeControl<TXPCheckBox>(p, "XPCheckBox17", 330, 28, 130, 18, "启用下单工具栏");
    MakeControl<TLabel>(p, "Label34", 462, 30, 140, 16, "(仅在窗口浮动时有效)");
    XPCheckBoxAutoAdjustPrice = MakeControl<TXPCheckBox>(p, "XPCheckBoxAutoAdjustPrice", 12, 50, 300, 18,
                                                         "使用“对手价、挂单价、最新价”下单时，调整");
    NumberEdit(p, "XPEdit15", "XPUpDown19", 314, 49, 36, 1, 20, XPEdit15, XPUpDown19);
    MakeControl<TLabel>(p, "LabelAutoAdjust", 372, 52, 120, 16, "价位发出委托");
    XPCheckBoxAutoAdjustPrice->OnClick = [this](TObject* s) { XPCheckBoxAutoAdjustPriceClick(s); };
    XPCheckBox6 = MakeControl<TXPCheckBox>(p, "XPCheckBox6", 12, 72, 300, 18, "同步切换行情窗口中的商品");
    XPCheckBox3 = MakeControl<TXPCheckBox>(p, "XPCheckBox3", 12, 94, 300, 18, "双击未完成的委托直接撤单，无需确认");
    XPCheckBox11 = MakeControl<TXPCheckBox>(p, "XPCheckBox11", 12, 116, 300, 18, "双击已完成的开仓委托时进入平仓界面");
    XPCheckBox18 = MakeControl<TXPCheckBox>(p, "XPCheckBox18", 330, 72, 290, 18, "发出委托后显示“当日委托”");
    XPCheckBox13 = MakeControl<TXPCheckBox>(p, "XPCheckBox13", 330, 94, 290, 18,
                                            "发出平仓、平今委托后自动切换回“开仓”状态");
    XPCheckBox14 = MakeControl<TXPCheckBox>(p, "XPCheckBox14", 330, 116, 200, 18, "一键下单");
    XPCheckBox12 = MakeControl<TXPCheckBox>(p, "XPCheckBox12", 12, 140, 130, 18, "成交后播放提示音:");
    XPEdit1 = MakeControl<TXPEdit>(p, "XPEdit1", 146, 139, 300, 20);
    XPEdit1->MaxLength = 259;
    XPButton3 = MakeControl<TXPButton>(p, "XPButton3", 450, 137, 24, 24, "");
    XPButton3->OnClick = [this](TObject* s) { XPButton3Click(s); };
    XPButton3->OnDrawCaption = [this](TObject* s, HDC dc, RECT* r) { XPButton3DrawCaption(s, dc, r); };
    XPButton4 = MakeControl<TXPButton>(p, "XPButton4", 478, 137, 70, 24, "浏览...");
    XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };
    XPCheckBoxLock = MakeControl<TXPCheckBox>(p, "XPCheckBoxLock", 12, 166, 30, 18, "如");
    NumberEdit(p, "XPEdit5", "XPUpDown7", 44, 165, 50, 1, 32767, XPEdit5, XPUpDown7);
    MakeControl<TLabel>(p, "Label15", 114, 168, 200, 16, "分钟没有操作则自动锁定");
    XPCheckBoxLock->OnClick = [this](TObject* s) { XPCheckBoxLockClick(s); };
    LabelF23 = MakeControl<TLabel>(p, "LabelF23", 12, 194, 90, 16, "默认下单价格:");
    XPComboBoxF5 = ListBox(p, "XPComboBoxF5", 104, 190, 100, {"对手价", "挂单价"});
    LabelAutopending = MakeControl<TLabel>(p, "LabelAutopending", 330, 194, 100, 16, "非交易时段下单:");
    XPComboBoxAutopending = ListBox(p, "XPComboBoxAutopending", 432, 190, 150,
                                    {"提示是否转为预埋单", "自动转为预埋单", "不转为预埋单"});
    Label13 = MakeControl<TLabel>(p, "Label13", 12, 222, 70, 16, "版面设置:");
    XPRadioButton1 = MakeControl<TXPRadioButton>(p, "XPRadioButton1", 84, 220, 130, 18, "使用上下交易窗口");
    XPRadioButton2 = MakeControl<TXPRadioButton>(p, "XPRadioButton2", 220, 220, 130, 18, "使用左右交易窗口");
    XPRadioButton1->OnClick = [this](TObject* s) { XPRadioButton1Click(s); };
    XPRadioButton2->OnClick = [this](TObject* s) { XPRadioButton2Click(s); };
    // Both boxes list the same views in the same order, because LayoutBoxChange detects a clash by
    // comparing the two indexes.
    XPComboBox4 = ListBox(p, "XPComboBox4", 84, 244, 90, {"持仓", "委托", "成交", "条件单"});
    XPComboBox6 = ListBox(p, "XPComboBox6", 184, 244, 90, {"持仓", "委托", "成交", "条件单"});
    XPComboBox4->OnDropDown = [this](TObject* s) { XPComboBox4DropDown(s); };
    XPComboBox6->OnDropDown = [this](TObject* s) { XPComboBox6DropDown(s); };
    XPComboBox4->OnChange = [this](TObject* s) { XPComboBox4Change(s); };
    XPComboBox6->OnChange = [this](TObject* s) { XPComboBox6Change(s); };
    XPCheckBox25 = MakeControl<TXPCheckBox>(p, "XPCheckBox25", 12, 274, 400, 18,
                                            "如平仓可用数量不足，自动撤销未成交的平仓委托");
    LabelF33 = MakeControl<TLabel>(p, "LabelF33", 12, 302, 80, 16, "下单区颜色:");
    XPComboBox5 = ListBox(p, "XPComboBox5", 94, 298, 70, {"白", "蓝", "灰"});
    XPCheckBoxF25 = MakeControl<TXPCheckBox>(p, "XPCheckBoxF25", 184, 300, 160, 18, "价格随行情刷新");
    XPCheckBox14->OnClick = [this](TObject* s) { XPCheckBox14Click(s); };
}

void TOptionDlg::BuildQuickPage()
{
    // Panel4 carries two pages laid over each other, Panel1 for tab 1 and Panel2 for tab 2.
    // XPTabControl1Change shows one of them at a time.
    Panel4 = MakeControl<TPanel>(this, "Panel4", 8, 38, 632, 366);
    Panel4->BevelOuter = bvNone;
    Panel1 = MakeControl<TPanel>(Panel4, "Panel1", 0, 0, 632, 366);
    Panel1->BevelOuter = bvNone;
    TPanel* p = Panel1;
    MakeControl<TLabel>(p, "Label49", 12, 6, 400, 16, "※ 以下设置只对快捷平仓、快捷反手、快捷锁仓有效");
    XPCheckBox1 = MakeControl<TXPCheckBox>(p, "XPCheckBox1", 12, 32, 50, 18, "调整");
    NumberEdit(p, "XPEdit6", "XPUpDown1", 64, 31, 50, -10000, 32767, XPEdit6, XPUpDown1);
    MakeControl<TLabel>(p, "LabelOffset", 134, 34, 140, 16, "个价位发出委托。");
    XPCheckBox4 = MakeControl<TXPCheckBox>(p, "XPCheckBox4", 12, 60, 80, 18, "如发出委托");
    NumberEdit(p, "XPEdit7", "XPUpDown2", 94, 59, 40, 1, 32767, XPEdit7, XPUpDown2);
    MakeControl<TLabel>(p, "LabelTimeOut", 154, 62, 260, 16, "秒后仍未全部成交，则撤单。");
    XPCheckBox27 = MakeControl<TXPCheckBox>(p, "XPCheckBox27", 12, 88, 80, 18, "如发出委托");
    NumberEdit(p, "XPEdit9", "XPUpDown14", 94, 87, 40, 1, 32767, XPEdit9, XPUpDown14);
    MakeControl<TLabel>(p, "LabelReInput", 154, 90, 300, 16, "秒后仍未全部成交，则撤单，并重新委托。");
    // The current-price adjustment has no setting behind it; its row stays hidden.
    XPCheckBox10 = MakeControl<TXPCheckBox>(p, "XPCheckBox10", 12, 116, 80, 18, "现价调整");
    NumberEdit(p, "XPEdit19", "XPUpDown9", 94, 115, 40, -10000, 32767, XPEdit19, XPUpDown9);
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox10, XPEdit19, XPUpDown9}) c->Visible = false;
    XPCheckBox1->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    XPCheckBox4->OnClick = [this](TObject* s) { XPCheckBox4Click(s); };
    XPCheckBox27->OnClick = [this](TObject* s) { XPCheckBox27Click(s); };
    XPCheckBox10->OnClick = [this](TObject* s) { XPCheckBox10Click(s); };
}

void TOptionDlg::BuildStopPage()
{
    Panel2 = MakeControl<TPanel>(Panel4, "Panel2", 0, 0, 632, 366);
    Panel2->BevelOuter = bvNone;
    Panel2->Visible = false;
    TPanel* p = Panel2;
    MakeControl<TLabel>(p, "Label9", 12, 6, 300, 16, "※ 以下设置只对止损止盈有效");
    MakeControl<TLabel>(p, "LabelStopL", 12, 34, 30, 16, "连续");
    NumberEdit(p, "XPEdit12", "XPUpDown4", 44, 31, 36, 1, 6, XPEdit12, XPUpDown4);
    MakeControl<TLabel>(p, "LabelStopL2", 100, 34, 20, 16, "笔");
    XPComboBox2 = ListBox(p, "XPComboBox2", 122, 30, 80, {"最新价", "买卖价"});
    MakeControl<TLabel>(p, "LabelStopL3", 206, 34, 260, 16, "达到或超过指定价位时，触发止损。");
    MakeControl<TLabel>(p, "LabelStopP", 12, 62, 30, 16, "连续");
    NumberEdit(p, "XPEdit4", "XPUpDown6", 44, 59, 36, 1, 6, XPEdit4, XPUpDown6);
    MakeControl<TLabel>(p, "LabelStopP2", 100, 62, 20, 16, "笔");
    XPComboBox3 = ListBox(p, "XPComboBox3", 122, 58, 80, {"最新价", "买卖价"});
    MakeControl<TLabel>(p, "LabelStopP3", 206, 62, 260, 16, "达到或超过指定价位时，触发止盈。");
    MakeControl<TLabel>(p, "LabelPriceL", 12, 92, 70, 16, "止损时按照");
    // Item 0, the opponent price, is the one XPComboBox8Change tests for in this box and in
    // XPComboBox7, so it must stay first in both.
    XPComboBox8 = ListBox(p, "XPComboBox8", 84, 88, 80, {"对手价", "挂单价", "停板价", "止损价"});
    MakeControl<TLabel>(p, "LabelPriceL2", 168, 92, 70, 16, "发出委托。");
    MakeControl<TLabel>(p, "LabelPriceP", 330, 92, 70, 16, "止盈时按照");
    XPComboBox7 = ListBox(p, "XPComboBox7", 402, 88, 80, {"对手价", "挂单价", "停板价", "止盈价"});
    MakeControl<TLabel>(p, "LabelPriceP2", 486, 92, 70, 16, "发出委托。");
    XPComboBox8->OnChange = [this](TObject* s) { XPComboBox8Change(s); };
    XPComboBox7->OnChange = [this](TObject* s) { XPComboBox8Change(s); };
    XPCheckBox21 = MakeControl<TXPCheckBox>(p, "XPCheckBox21", 12, 120, 80, 18, "买入调整");
    NumberEdit(p, "XPEdit2", "XPUpDown3", 94, 119, 50, -10000, 32767, XPEdit2, XPUpDown3);
    MakeControl<TLabel>(p, "LabelBuyOffset", 164, 122, 130, 16, "个价位发出委托。");
    XPCheckBox28 = MakeControl<TXPCheckBox>(p, "XPCheckBox28", 330, 120, 80, 18, "卖出调整");
    NumberEdit(p, "XPEdit11", "XPUpDown16", 412, 119, 50, -10000, 32767, XPEdit11, XPUpDown16);
    MakeControl<TLabel>(p, "LabelSellOffset", 482, 122, 130, 16, "个价位发出委托。");
    XPCheckBox22 = MakeControl<TXPCheckBox>(p, "XPCheckBox22", 12, 150, 80, 18, "如发出委托");
    NumberEdit(p, "XPEdit3", "XPUpDown5", 94, 149, 40, 1, 32767, XPEdit3, XPUpDown5);
    MakeControl<TLabel>(p, "LabelTimeOutS", 154, 152, 260, 16, "秒后仍未全部成交，则撤单。");
    XPCheckBox29 = MakeControl<TXPCheckBox>(p, "XPCheckBox29", 12, 178, 80, 18, "如发出委托");
    NumberEdit(p, "XPEdit13", "XPUpDown17", 94, 177, 40, 1, 32767, XPEdit13, XPUpDown17);
    MakeControl<TLabel>(p, "LabelReInputS", 154, 180, 300, 16, "秒后仍未全部成交，则撤单，并重新委托。");
    MakeControl<TLabel>(p, "Label6", 12, 210, 140, 16, "止损止盈单默认有效期:");
    XPComboBox1 = ListBox(p, "XPComboBox1", 154, 206, 120, {"触发前永久有效", "当日有效"});
    // The handlers of the quick page serve here too. They tell the boxes apart by Sender, so a
    // further box also needs its own branch or table row there.
    XPCheckBox21->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    XPCheckBox28->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    XPCheckBox22->OnClick = [this](TObject* s) { XPCheckBox4Click(s); };
    XPCheckBox29->OnClick = [this](TObject* s) { XPCheckBox27Click(s); };
}

void TOptionDlg::BuildShortcutPanel()
{
    PanelF1 = MakeControl<TPanel>(this, "PanelF1", 8, 38, 632, 366);
    PanelF1->BevelOuter = bvNone;
    PanelF1->Visible = false;
    MakeControl<TLabel>(PanelF1, "Label16", 12, 6, 600, 16,
                        "※ 本页设置只在下单界面为“快单手”模式且勾选“一键下单”时有效。");
    // The keys in their four boxes: buy/sell and offsets, over-price
    // orders, cancels, closes.
    struct Box {
        const char* name;
        const char* caption;
        int first, last;  // slots
    };
    // The ranges are inclusive and must cover slots 0 to 14 in rising order without a gap, since
    // the placing loop takes the first box whose last slot is not below the slot.
    static const Box kBoxes[4] = {{"GroupBoxF1", " 买卖、开平快捷键 ", 0, 4},
                                  {"GroupBoxF2", " 快速超价快捷键 ", 5, 8},
                                  {"GroupBoxF3", " 快速撤单快捷键 ", 9, 11},
                                  {"GroupBoxF4", " 快速平仓快捷键 ", 12, 14}};
    for (int b = 0; b < 4; ++b) {
        TGroupBox* box = MakeControl<TGroupBox>(PanelF1, kBoxes[b].name, 8, 30 + b * 62, 612, 56);
        box->Caption = kBoxes[b].caption;
        ShortcutBoxes[b] = box;
    }
    for (int slot = 0; slot < 15; ++slot) {
        // Finds the slot's box. Slot 6 passes box 0 (last 4) and stops at box 1 (last 8), where it
        // is the second entry: x = 10 + (6 - 5) * 120 = 130, with its edit at 196.
        int b = 0;
        while (slot > kBoxes[b].last) ++b;
        TGroupBox* box = ShortcutBoxes[b];
        const int x = 10 + (slot - kBoxes[b].first) * 120, y = 22;
        char labelName[24];
        std::snprintf(labelName, sizeof labelName, "LabelF%d", 100 + slot);
        MakeControl<TLabel>(box, labelName, x, y + 3, 64, 16, kShortcutSlots[slot].label);
        ShortcutEdits[slot] = MakeControl<TXPEdit>(box, kShortcutSlots[slot].name, x + 66, y, 30, 20);
        ShortcutEdits[slot]->OnChange = [this](TObject* s) {
            if (std::find(ShortcutEdits, ShortcutEdits + kGroupBFirst, s) != ShortcutEdits + kGroupBFirst)
                XPEditF24Change(s);
            else
                XPEditF5Change(s);
        };
    }
    PanelA1 = MakeControl<TPanel>(this, "PanelA1", 8, 38, 632, 40);
    PanelA1->BevelOuter = bvNone;
    PanelA1->Visible = false;
    XPCheckBoxA1 = MakeControl<TXPCheckBox>(PanelA1, "XPCheckBoxA1", 12, 6, 80, 18, "如发出委托");
    NumberEdit(PanelA1, "XPEditA1", "XPUpDownA1", 94, 5, 40, 1, 32767, XPEditA1, XPUpDownA1);
    XPCheckBoxA1->OnClick = [this](TObject* s) { XPCheckBox4Click(s); };
}

void TOptionDlg::FormCreate(TObject*)
{
    // NumbersOnly keeps a typed minus sign out, so the negative offsets that some bounds allow are
    // reached with the up-down.
    for (TXPEdit* e : {XPEdit19, XPEdit6, XPEdit7, XPEdit12, XPEdit4, XPEdit20, XPEdit22, XPEdit23, XPEdit16, XPEdit5,
                       XPEdit15, XPEdit2, XPEdit11, XPEdit3, XPEdit13, XPEdit9, XPEditA1})
        e->NumbersOnly = true;
}

// Fills the controls from TradeSettings and calls the click handlers directly, so greying and
// resets match the loaded boxes whether or not setting Checked raises OnClick. The layout boxes
// are left to PrepareForMode.
void TOptionDlg::LoadGeneralPages()
{
    const TTradeSettings& s = TradeSettings;
    OnlySpeculation = false;
    // The off-hours choice is shown only when the library reports 1. Shown or hidden, the box is
    // still loaded and saved, so the stored value passes through.
    if (TradeLibrary().GetShortNameOfTradeSystem(nullptr) != 1) {
        LabelAutopending->Visible = false;
        XPComboBoxAutopending->Visible = false;
    }
    XPCheckBox15->Checked = s.FloatUI;
    // Must run before the stored values are applied, because it copies XPCheckBox15 into both
    // boxes. Without a floating window they stay unchecked, and confirming then stores both as
    // off.
    XPCheckBox15Click(XPCheckBox15);
    if (s.FloatUI) {
        XPCheckBox16->Checked = s.FloatUIAutoHide;
        XPCheckBox17->Checked = s.QuickDeal;
    }
    // Loading the one-key box must not warn.
    const TNotifyEvent oneKey = XPCheckBox14->OnClick;
    XPCheckBox14->OnClick = nullptr;
    XPCheckBox14->Checked = s.ExpressOrder;
    XPCheckBox14->OnClick = oneKey;

    XPCheckBox30->Checked = s.OrderPanelMode == omKeyboard;
    XPCheckBox6->Checked = s.SyncContract;
    XPCheckBox3->Checked = s.DirectCancelOrder;
    XPCheckBox11->Checked = s.ClickOrderToClose;
    XPCheckBox18->Checked = s.ResetUI;
    XPCheckBox13->Checked = s.ResetToOpen;
    XPCheckBox12->Checked = s.PlayDealSound;
    XPEdit1->Text = s.DealSound;
    XPComboBoxAutopending->ItemIndex = s.Autopending1;

    // An offset of 0 means the box is off. The value goes in before the handler runs, which keeps
    // it for a checked box and resets it to 0 otherwise: -2 shows as -2 and checked, 0 as a greyed
    // 0.
    SetUpDown(XPUpDown1, s.PriceOffset);
    XPCheckBox1->Checked = s.PriceOffset != 0;
    XPCheckBox1Click(XPCheckBox1);
    SetUpDown(XPUpDown4, s.StopTrigger);
    SetUpDown(XPUpDown6, s.StopTriggerP);
    XPComboBox2->ItemIndex = s.StopTriggerMethodL;
    XPComboBox3->ItemIndex = s.StopTriggerMethodP;
    XPComboBox8->ItemIndex = s.StopLPrice;
    XPComboBox7->ItemIndex = s.StopPPrice;
    SetUpDown(XPUpDown3, s.PriceOffsetS);
    XPCheckBox21->Checked = s.PriceOffsetS != 0;
    XPCheckBox1Click(XPCheckBox21);
    SetUpDown(XPUpDown16, s.PriceOffsetSSell);
    XPCheckBox28->Checked = s.PriceOffsetSSell != 0;
    XPCheckBox1Click(XPCheckBox28);
    XPComboBox1->ItemIndex = s.StopExpiredDefault;
    XPCheckBox10Click(XPCheckBox10);

    OnlySpeculation = ConfigureMgr::Instance()->GetInt(kUserSettings, "Trade", "OnlySpeculation", 0) != 0;

    XPCheckBoxA1->Checked = false;
    XPCheckBox4Click(XPCheckBoxA1);

    // The time-out pairs: the plain time-out first, then the re-input box,
    // whose rule unchecks its partner.
    XPCheckBox4->Checked = s.TimeOut > 0;
    SetUpDown(XPUpDown2, s.TimeOut > 0 ? s.TimeOut : 5);
    XPCheckBox4Click(XPCheckBox4);
    XPCheckBox22->Checked = s.TimeOutS > 0;
    SetUpDown(XPUpDown5, s.TimeOutS > 0 ? s.TimeOutS : 5);
    XPCheckBox4Click(XPCheckBox22);
    XPCheckBox27->Checked = s.ReInputOrder;
    XPCheckBox27Click(XPCheckBox27);
    XPCheckBox29->Checked = s.ReInputOrderS;
    XPCheckBox27Click(XPCheckBox29);
    // Set after the handlers, which put 5 into the field of an unchecked box and leave a checked
    // one's number alone, so the stored time-out is what a checked box ends up showing.
    SetUpDown(XPUpDown14, XPCheckBox27->Checked ? s.TimeOut : 5);
    SetUpDown(XPUpDown17, XPCheckBox29->Checked ? s.TimeOutS : 5);

    PrepareProductPages();

    for (int slot = 0; slot < 15; ++slot) {
        char key = 0;
        GetOptionShortcut(uint8_t(slot), &key, nullptr);
        ShortcutEdits[slot]->Text = key ? std::string(1, key).c_str() : "";
    }

    XPComboBox5->ItemIndex = s.OrderColor;
    XPComboBoxF5->ItemIndex = s.DefaultPrice;
    XPCheckBoxF25->Checked = s.RefreshPrice;
    // 0 minutes means no automatic lock. The field then shows 5, which is also what
    // XPCheckBoxLockClick resets to.
    SetUpDown(XPUpDown7, s.AutoLockSystem >= 1 ? s.AutoLockSystem : 5);
    XPCheckBoxLock->Checked = s.AutoLockSystem >= 1;
    XPCheckBoxLockClick(XPCheckBoxLock);
    SetUpDown(XPUpDown19, s.AutoAdjustPrice >= 1 ? s.AutoAdjustPrice : 1);
    XPCheckBoxAutoAdjustPrice->Checked = s.AutoAdjustPrice >= 1;
    XPCheckBoxAutoAdjustPriceClick(XPCheckBoxAutoAdjustPrice);
    XPCheckBox25->Checked = s.AutoCancleOrder;

    XPTabControl1->TabIndex = 0;
    XPTabControl1Change(XPTabControl1);
}

// Applies what the constructor leaves open. The controls switched here show only in quick-hand
// mode; hidden, their values are still loaded and saved.
void TOptionDlg::PrepareForMode(int32_t orderPanelMode, const TradeOptionsLayout& layout)
{
    const bool quickHand = orderPanelMode == omQuickHand;
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox25, LabelF33, XPComboBox5, XPCheckBoxF25})
        c->Visible = quickHand;
    // While the flag is set, the radio and combo handlers do nothing. Otherwise filling the boxes
    // could write layout keys to the account's file, or report a clash while one box is set and
    // the other is not yet.
    preparingLayout_ = true;
    XPComboBox4->ItemIndex = layout.layOut1;
    XPComboBox6->ItemIndex = layout.layOut2;
    LayOut1 = layout.layOut1;
    LayOut2 = layout.layOut2;
    XPRadioButton1->Checked = !layout.left;
    XPRadioButton2->Checked = layout.left;
    preparingLayout_ = false;
}

TradeOptionsLayout TOptionDlg::ChosenLayout() const
{
    return TradeOptionsLayout{XPComboBox4->ItemIndex, XPComboBox6->ItemIndex, XPRadioButton2->Checked};
}

int TOptionDlg::Tab() const { return XPTabControl1->TabIndex; }

// Hides the page panels first, then shows the one for the tab. Tabs 4 to 7 share Panel19, so each
// has to set the captions, places and visibility of the shared controls again; what another tab
// left there would otherwise remain.
void TOptionDlg::XPTabControl1Change(TObject*)
{
    const int tab = Tab();
    for (TPanel* p : {Panel10, Panel4, Panel20, Panel19, PanelF1, PanelA1}) p->Visible = false;
    XPButton5->Visible = tab >= 3 && tab <= 6;
    switch (tab) {
    case 0:
        Panel10->Visible = true;
        // The constructor gets here before the dialog is shown, when SetFocus on an invisible
        // window would fail, so focus moves only once the form is visible.
        if (Visible && Panel10->CanFocus()) Panel10->SetFocus();
        break;
    case 1:
        Panel4->Visible = true;
        Panel1->Visible = true;
        Panel2->Visible = false;
        if (Visible && Panel4->CanFocus()) Panel4->SetFocus();
        break;
    case 2:
        Panel4->Visible = true;
        Panel2->SetBounds(0, 0, Panel2->Width, Panel2->Height);
        Panel2->Visible = true;
        Panel1->Visible = false;
        XPComboBox8Change(XPComboBox8);
        break;
    case 3:
        Panel20->Visible = true;
        break;
    case 4:
    case 5:
    case 6:
        Panel19->Visible = true;
        Label36->Visible = true;
        XPButton34->Caption = "修改";
        XPButton34->Left = 192;
        for (TControl* c : std::initializer_list<TControl*>{Label44, XPEdit17, Label45, XPEdit18, XPButton35})
            c->Visible = false;
        // Tab 6 picks from a list, so the lot editor gives way to XPComboBox9. The places are
        // worked out after the caption is set, since Label36's width may follow its text, and from
        // left to right, as each uses the one before.
        if (tab == 6) {
            XPEdit16->Visible = false;
            XPUpDown8->Visible = false;
            Label36->Caption = "投保标记:";
            XPComboBox9->Left = Label36->Left + Label36->Width + 6;
            XPComboBox9->Visible = true;
            XPButton34->Left = XPComboBox9->Left + XPComboBox9->Width + 6;
        } else {
            // The default for opening is at least 1 lot, while closing also accepts 0. Min is set
            // before the value, so that the 0 does not meet a bound of 1 left over from tab 4.
            XPUpDown8->Min = tab == 4 ? 1 : 0;
            SetUpDown(XPUpDown8, tab == 4 ? 1 : 0);
            Label36->Caption = "默认手数:";
            XPEdit16->Visible = true;
            XPUpDown8->Visible = true;
            XPComboBox9->Visible = false;
        }
        FillProductRows();
        break;
    case 7:
        Panel19->Visible = true;
        for (TControl* c : std::initializer_list<TControl*>{Label44, XPEdit17, Label45, XPEdit18, XPButton34, XPButton35})
            c->Visible = true;
        XPButton34->Caption = "添加";
        XPButton34->Left = 262;
        for (TControl* c : std::initializer_list<TControl*>{Label36, XPEdit16, XPUpDown8, XPComboBox9})
            c->Visible = false;
        XPEdit17Change(XPEdit17);
        FillShortNameRows();
        break;
    default: break;
    }
}

// Switches an edit and its up-down with their check box. Unchecking gives up the number in favour
// of resetTo, so checking the box again starts from resetTo and not from the old number.
void TOptionDlg::FollowBox(TXPCheckBox* box, TXPEdit* edit, TUpDown* upDown, int resetTo)
{
    const bool on = box->Checked;
    edit->Enabled = on;
    upDown->Enabled = on;
    if (!on) SetUpDown(upDown, resetTo);
}

void TOptionDlg::XPCheckBox1Click(TObject* Sender)
{
    if (Sender == XPCheckBox1) FollowBox(XPCheckBox1, XPEdit6, XPUpDown1, 0);
    else if (Sender == XPCheckBox21) FollowBox(XPCheckBox21, XPEdit2, XPUpDown3, 0);
    else if (Sender == XPCheckBox28) FollowBox(XPCheckBox28, XPEdit11, XPUpDown16, 0);
}

void TOptionDlg::XPCheckBox10Click(TObject*) { FollowBox(XPCheckBox10, XPEdit19, XPUpDown9, 0); }

void TOptionDlg::XPCheckBoxLockClick(TObject*) { FollowBox(XPCheckBoxLock, XPEdit5, XPUpDown7, 5); }

void TOptionDlg::XPCheckBoxAutoAdjustPriceClick(TObject*)
{
    FollowBox(XPCheckBoxAutoAdjustPrice, XPEdit15, XPUpDown19, 1);
}

// Keeps the plain time-out and the re-input box of a pair from being checked together, since both
// are stored in one setting. A box that is not in the table, or a null from a failed cast in the
// click handlers, matches no row and changes nothing.
void TOptionDlg::FollowTimeOutBox(TXPCheckBox* box)
{
    struct Row {
        TXPCheckBox* box;
        TXPEdit* edit;
        TUpDown* upDown;
        TXPCheckBox* partner;
    };
    const Row rows[] = {{XPCheckBox4, XPEdit7, XPUpDown2, XPCheckBox27},   {XPCheckBox27, XPEdit9, XPUpDown14, XPCheckBox4},
                        {XPCheckBox22, XPEdit3, XPUpDown5, XPCheckBox29},  {XPCheckBox29, XPEdit13, XPUpDown17, XPCheckBox22},
                        {XPCheckBoxA1, XPEditA1, XPUpDownA1, nullptr}};
    for (const Row& r : rows) {
        if (r.box != box) continue;
        const bool on = box->Checked;
        r.edit->Enabled = on;
        r.upDown->Enabled = on;
        // A checked box keeps its number and an unchecked one falls back to 5. Setting the kept
        // number again brings the edit's text in line with the up-down.
        SetUpDown(r.upDown, on ? int(r.upDown->Position) : 5);
        // This may run the method again for the partner's row. That call finds the partner
        // unchecked and leaves this box alone, so the two cannot call each other endlessly.
        if (on && r.partner) r.partner->Checked = false;
        return;
    }
}

void TOptionDlg::XPCheckBox4Click(TObject* Sender) { FollowTimeOutBox(dynamic_cast<TXPCheckBox*>(Sender)); }

void TOptionDlg::XPCheckBox27Click(TObject* Sender) { FollowTimeOutBox(dynamic_cast<TXPCheckBox*>(Sender)); }

void TOptionDlg::XPCheckBox14Click(TObject*)
{
    if (XPCheckBox14->Checked)
        MessageBoxA(nullptr, "启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  ", "警告",
                    MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TOptionDlg::XPCheckBox15Click(TObject*)
{
    XPCheckBox16->Checked = XPCheckBox15->Checked;
    XPCheckBox17->Checked = XPCheckBox15->Checked;
}

void TOptionDlg::XPComboBox8Change(TObject*)
{
    // The tick adjustments apply only while one of the two orders uses the
    // opponent price.
    const bool opponent = !(XPComboBox8->ItemIndex > 0 && XPComboBox7->ItemIndex > 0);
    if (!opponent) {
        // Unchecking matters beyond the display: SaveGeneralPages stores 0 for an unchecked box,
        // so the former offsets are given up when the dialog is confirmed.
        XPCheckBox21->Checked = false;
        XPCheckBox28->Checked = false;
    }
    XPCheckBox21->Enabled = opponent;
    XPCheckBox28->Enabled = opponent;
    for (TControl* c : std::initializer_list<TControl*>{XPEdit2, XPUpDown3})
        c->Enabled = opponent && XPCheckBox21->Checked;
    for (TControl* c : std::initializer_list<TControl*>{XPEdit11, XPUpDown16})
        c->Enabled = opponent && XPCheckBox28->Checked;
}

void TOptionDlg::WriteLayoutKey(const char* key, int value)
{
    // The key is written at once and not on confirming, so cancelling the dialog does not take a
    // layout change back.
    SettingsSave save;
    if (!preparingLayout_) WriteInt(AccountSettingsFile(CurrentInvestorId().c_str()), "UI", key, value);
}

void TOptionDlg::XPRadioButton1Click(TObject*)
{
    if (preparingLayout_) return;
    // Both buttons are set, so that exactly one stays checked. Left is stored as 0 for windows one
    // above the other and, in the other handler, as 1 for windows side by side.
    XPRadioButton1->Checked = true;
    XPRadioButton2->Checked = false;
    SettingsSave save;
    WriteKey(AccountSettingsFile(CurrentInvestorId().c_str()), "UI", "Left", "0");
}

void TOptionDlg::XPRadioButton2Click(TObject*)
{
    if (preparingLayout_) return;
    XPRadioButton2->Checked = true;
    XPRadioButton1->Checked = false;
    SettingsSave save;
    WriteKey(AccountSettingsFile(CurrentInvestorId().c_str()), "UI", "Left", "1");
}

void TOptionDlg::XPComboBox4DropDown(TObject*) { LayOut1 = XPComboBox4->ItemIndex; }

void TOptionDlg::XPComboBox6DropDown(TObject*) { LayOut2 = XPComboBox6->ItemIndex; }

// Keeps the two windows from showing the same view. before is the index noted when the list
// dropped down. With the boxes at 0 and 1, picking 1 in the first shows the message, returns it to
// 0 and writes that 0.
void TOptionDlg::LayoutBoxChange(TXPComboBox* box, int32_t& before, const char* key)
{
    if (preparingLayout_) return;
    if (XPComboBox4->ItemIndex == XPComboBox6->ItemIndex) {
        MessageBoxA(nullptr, "请选择不同的版面!", "提示", MB_OK);
        box->ItemIndex = before;
    }
    WriteLayoutKey(key, box->ItemIndex);
}

void TOptionDlg::XPComboBox4Change(TObject*) { LayoutBoxChange(XPComboBox4, LayOut1, "LayOut1"); }

void TOptionDlg::XPComboBox6Change(TObject*) { LayoutBoxChange(XPComboBox6, LayOut2, "LayOut2"); }

void TOptionDlg::XPButton3Click(TObject*)
{
    const std::string file = TextOf(XPEdit1);
    if (file.empty()) return;
    if (!FileExists(file.c_str())) {
        MessageBoxA(nullptr, "指定的声音文件不存在。  ", "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    PlaySoundA(file.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
}

void TOptionDlg::XPButton3DrawCaption(TObject*, HDC dc, RECT*)
{
    const POINT triangle[3] = {{6, 6}, {16, 11}, {6, 16}};
    // The former brush and pen must go back into the DC, which belongs to the caller. Stock
    // objects need no deletion.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void TOptionDlg::XPButton4Click(TObject*)
{
    char file[260] = {};
    std::snprintf(file, sizeof file, "%s", TextOf(XPEdit1).c_str());
    OPENFILENAMEA ofn;
    ofn.hwndOwner = Handle;
    // Pairs of name and pattern, each ended by a zero. The literal's own terminator supplies the
    // second zero that closes the list.
    ofn.lpstrFilter = "声音波形文件(*.wav)\0*.wav\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = 259;
    ofn.lpstrInitialDir = ".\\";
    ofn.lpstrTitle = "选择提示声音";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (GetOpenFileNameA(&ofn)) XPEdit1->Text = file;
}

void TOptionDlg::Label55Click(TObject*)
{
    const char* anchor = "";
    switch (Tab()) {
    case 0: anchor = "#option1"; break;
    case 2: anchor = "#option2"; break;
    case 4: anchor = "#defvol"; break;
    case 5: anchor = "#shortcut"; break;
    case 7: anchor = "#autostop"; break;
    default: break;
    }
    OpenWebAddress(Handle, (TradeOptionsHelpAddress() + anchor).c_str());
}

void TOptionDlg::XPEditF5Change(TObject* Sender)
{
    for (int slot = kGroupBFirst; slot < 15; ++slot)
        if (ShortcutEdits[slot] == Sender) ShortcutRule(slot);
}

void TOptionDlg::XPEditF24Change(TObject* Sender)
{
    for (int slot = 0; slot < kGroupBFirst; ++slot)
        if (ShortcutEdits[slot] == Sender) ShortcutRule(slot);
}

// Applies the key rules after a slot's text has changed, and returns true only when a key was
// accepted. An accepted key is kept in shortcutKeys_ and shown as one upper-case character.
bool TOptionDlg::ShortcutRule(int slot)
{
    // put changes the text, which can raise OnChange and lead back here; the flag makes such inner
    // calls return at once.
    if (settingShortcut_) return false;
    TXPEdit* edit = ShortcutEdits[slot];
    const std::string text = TextOf(edit);
    if (text.empty()) return false;
    const char current = shortcutKeys_[slot];
    // A key typed into an editor that holds one: the new one, wherever the
    // caret put it.
    char c = text[0];
    // With A in place, typing B gives AB or BA. For AB the second character is taken and for BA
    // the first, so both end as B.
    if (text.size() > 1 && current && text[0] == current) c = text[1];
    auto put = [&](const std::string& t) {
        settingShortcut_ = true;
        edit->Text = t.c_str();
        settingShortcut_ = false;
    };
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) {
        Inform("快捷键只能为字母或数字。  ");
        put(current ? std::string(1, current) : std::string());
        return false;
    }
    // Upper case makes b and B the same key, since ShortcutConflict compares the texts exactly.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    put(std::string(1, c));
    shortcutKeys_[slot] = c;
    // The test reads the other slots' texts and skips this one, so the new key can already be in
    // place. A clash empties the slot and does not bring the former key back.
    if (ShortcutConflict(slot, c)) {
        put(std::string());
        shortcutKeys_[slot] = 0;
        return false;
    }
    return true;
}

// Slots 5 to 14 must differ from one another, slots 0 and 1 from each other, and slots 2 to 4 from
// one another. One letter may therefore serve both slot 0 and slot 2. The first clash found is
// reported and ends the search.
bool TOptionDlg::ShortcutConflict(int slot, char key)
{
    const std::string mine(1, key);
    auto holds = [&](int other) { return other != slot && TextOf(ShortcutEdits[other]) == mine; };
    if (slot >= kGroupBFirst) {
        for (int other = kGroupBFirst; other < 15; ++other)
            if (holds(other)) {
                Inform("指定的快捷键与其它快捷键冲突，请重新指定。  ");
                return true;
            }
        return false;
    }
    if (slot <= 1) {
        if (holds(1 - slot)) {
            Inform("买入、卖出快捷键冲突。  ");
            return true;
        }
        return false;
    }
    const char* const messages[3] = {"指定的快捷键与开仓快捷键有冲突。  ", "指定的快捷键与转让快捷键有冲突。  ",
                                     "指定的快捷键与转今快捷键有冲突。  "};
    for (int other = 2; other <= 4; ++other)
        if (holds(other)) {
            Inform(messages[other - 2]);
            return true;
        }
    return false;
}

void TOptionDlg::XPButton1Click(TObject*)
{
    // Every page's keys go to their files as one replacement each; a file
    // that could not be saved keeps the dialog open with what was entered.
    SettingsSave save;
    // On tab 3 that page's button handler runs first, within the same save, so that what it writes
    // is covered by the test of Done.
    if (Tab() == 3) XPButton37Click(nullptr);
    SaveGeneralPages();
    if (!save.Done()) return;
    ModalResult = mrOk;
}

// Takes the controls into TradeSettings first and writes the keys from there, so memory and file
// get the same clamped values.
void TOptionDlg::SaveGeneralPages()
{
    TTradeSettings& s = TradeSettings;
    // An unchecked box is stored as 0, which LoadGeneralPages reads as off. A checked one stores
    // the typed number within its bounds, so 40000 becomes 32767.
    s.PriceOffset = XPCheckBox1->Checked ? Clamped(XPEdit6, XPUpDown1) : 0;
    s.PriceOffsetSSell = XPCheckBox28->Checked ? Clamped(XPEdit11, XPUpDown16) : 0;
    s.PriceOffsetS = XPCheckBox21->Checked ? Clamped(XPEdit2, XPUpDown3) : 0;
    s.TimeOut = XPCheckBox4->Checked ? Clamped(XPEdit7, XPUpDown2) : 0;
    // The re-input box has the last word on TimeOut. With XPCheckBox4 off and XPCheckBox27 on at
    // 8, the line before gives 0 and this one 8; ReInputOrder then records which box the number
    // belongs to.
    if (XPCheckBox27->Checked) s.TimeOut = Clamped(XPEdit9, XPUpDown14);
    s.TimeOutS = XPCheckBox22->Checked ? Clamped(XPEdit3, XPUpDown5) : 0;
    if (XPCheckBox29->Checked) s.TimeOutS = Clamped(XPEdit13, XPUpDown17);
    s.StopTrigger = Clamped(XPEdit12, XPUpDown4);
    s.StopTriggerP = Clamped(XPEdit4, XPUpDown6);
    // This field and FocusInputOrder are not taken from a control here; they are only brought into
    // range.
    s.ManualOffset = std::clamp<int32_t>(s.ManualOffset, 0, 32767);
    s.FocusInputOrder = std::max<int32_t>(s.FocusInputOrder, 1);
    s.FloatUI = XPCheckBox15->Checked;
    s.FloatUIAutoHide = XPCheckBox16->Checked;
    s.QuickDeal = XPCheckBox17->Checked;
    s.ExpressOrder = XPCheckBox14->Checked;
    s.DirectCancelOrder = XPCheckBox3->Checked;
    s.ClickOrderToClose = XPCheckBox11->Checked;
    s.ResetUI = XPCheckBox18->Checked;
    s.ResetToOpen = XPCheckBox13->Checked;
    s.SyncContract = XPCheckBox6->Checked;
    s.PlayDealSound = XPCheckBox12->Checked;
    std::snprintf(s.DealSound, sizeof s.DealSound, "%.259s", TextOf(XPEdit1).c_str());
    s.Autopending1 = XPComboBoxAutopending->ItemIndex;
    s.StopLPrice = XPComboBox8->ItemIndex;
    s.StopPPrice = XPComboBox7->ItemIndex;
    s.StopExpiredDefault = XPComboBox1->ItemIndex;
    s.StopTriggerMethodL = XPComboBox2->ItemIndex;
    s.StopTriggerMethodP = XPComboBox3->ItemIndex;
    s.ReInputOrder = XPCheckBox27->Checked;
    s.ReInputOrderS = XPCheckBox29->Checked;
    // This flag and the next are stored as off on each save, whatever they held before.
    s.ActionOnLimit = false;
    s.ActionOnLimitS = false;
    s.DefaultPrice = XPComboBoxF5->ItemIndex;
    s.RefreshPrice = XPCheckBoxF25->Checked;

    // Unchecking the keyboard box leads from keyboard mode to the normal one. With another mode in
    // force, an unchecked box changes nothing.
    if (XPCheckBox30->Checked) s.OrderPanelMode = omKeyboard;
    else if (s.OrderPanelMode == omKeyboard) s.OrderPanelMode = omNormal;
    // The file's numbering swaps the first two modes: mode 0 is stored as 1 and mode 1 as 0, while
    // 2 and 3 stay. A mode outside 0 to 3 is clamped before it indexes the table. This key goes to
    // the defaults file, not to the account's.
    static const char* const kStoredMode[4] = {"1", "0", "2", "3"};
    WriteKey(kTradeDefaultsFile, "Script", "SimpleUI", kStoredMode[std::clamp<int32_t>(s.OrderPanelMode, 0, 3)]);

    // The field cannot go below 1, which leaves 0 free to mean that the lock is off.
    s.AutoLockSystem = XPCheckBoxLock->Checked ? Clamped(XPEdit5, XPUpDown7) : 0;
    s.AutoCancleOrder = XPCheckBox25->Checked;
    s.AutoAdjustPrice = XPCheckBoxAutoAdjustPrice->Checked ? Clamped(XPEdit15, XPUpDown19) : 0;

    const std::string f = AccountSettingsFile(CurrentInvestorId().c_str());
    WriteBool(f, "Script", "FloatUI", s.FloatUI);
    WriteBool(f, "Script", "FloatUIAutoHide", s.FloatUIAutoHide);
    WriteBool(f, "Script", "QuickDeal", s.QuickDeal);
    WriteBool(f, "Config", "ExpressOrder", s.ExpressOrder);
    WriteBool(f, "Script", "DirectCancelOrder", s.DirectCancelOrder);
    WriteBool(f, "Script", "ClickOrderToClose", s.ClickOrderToClose);
    // FastClosePosition, like ResetToNow and UseLastClose, is not taken from a control here and is
    // written back as it stands.
    WriteBool(f, "Script", "FastClosePosition", s.FastClosePosition);
    WriteBool(f, "Script", "ResetUI", s.ResetUI);
    WriteBool(f, "Script", "ResetToNow", s.ResetToNow);
    WriteBool(f, "Script", "ResetToOpen", s.ResetToOpen);
    WriteBool(f, "Script", "UseLastClose", s.UseLastClose);
    WriteInt(f, "Script", "StopLPrice", s.StopLPrice);
    WriteInt(f, "Script", "StopPPrice", s.StopPPrice);
    WriteBool(f, "Script", "ReInputOrder", s.ReInputOrder);
    WriteBool(f, "Script", "ReInputOrderS", s.ReInputOrderS);
    WriteBool(f, "Script", "ActionOnLimit", s.ActionOnLimit);
    WriteBool(f, "Script", "ActionOnLimitS", s.ActionOnLimitS);
    WriteInt(f, "Script", "StopExpiredDefault", s.StopExpiredDefault);
    WriteInt(f, "Script", "StopTriggerMethodL", s.StopTriggerMethodL);
    WriteInt(f, "Script", "StopTriggerMethodP", s.StopTriggerMethodP);
    WriteBool(f, "Script", "SyncContract", s.SyncContract);
    WriteBool(f, "Script", "PlayDealSound", s.PlayDealSound);
    WriteKey(f, "Script", "DealSound", s.DealSound);
    WriteInt(f, "Script", "Autopending1", s.Autopending1);
    WriteInt(f, "Script", "ManualOffset", s.ManualOffset);
    WriteInt(f, "Script", "PriceOffset", s.PriceOffset);
    WriteInt(f, "Script", "PriceOffsetS", s.PriceOffsetS);
    WriteInt(f, "Script", "PriceOffsetSSell", s.PriceOffsetSSell);
    WriteInt(f, "Script", "TimeOut", s.TimeOut);
    WriteInt(f, "Script", "TimeOutS", s.TimeOutS);
    WriteInt(f, "Script", "StopTrigger", s.StopTrigger);
    WriteInt(f, "Script", "StopTriggerP", s.StopTriggerP);
    WriteInt(f, "Script", "DefaultPrice", s.DefaultPrice);
    WriteBool(f, "Script", "RefreshPrice", s.RefreshPrice);
    WriteInt(f, "Script", "AutoLockSystem", s.AutoLockSystem);
    WriteInt(f, "Script", "AutoAdjustPrice", s.AutoAdjustPrice);
    WriteBool(f, "Script", "AutoCancleOrder", s.AutoCancleOrder);

    s.OrderColor = XPComboBox5->ItemIndex;

    const std::string account = CurrentInvestorId();
    for (int slot = 0; slot < 15; ++slot) {
        // What is saved is the text and not shortcutKeys_, so a field the user has emptied clears
        // its key with a 0.
        const std::string key = TextOf(ShortcutEdits[slot]);
        int32_t number = 0;
        // SetOptionShortcut takes key and number together, so for slots 5 to 8 the number already
        // stored is fetched first and handed back unchanged. Slots 9 to 11 get 1 and the others 0.
        if (slot >= 5 && slot <= 8) GetOptionShortcut(uint8_t(slot), nullptr, &number);
        else if (slot >= 9 && slot <= 11) number = 1;
        SetOptionShortcut(account.c_str(), uint8_t(slot), key.empty() ? 0 : key[0], number);
    }
    // Read back from the account's file at login, so written there too.
    WriteInt(f, "Script", "OrderColor", s.OrderColor);
}
