/*
 * Builds the built-in key help and the key editor, which works on HotKeyTable. The editor's
 * constructor formats the table's entries into grid cells, and its OK handler takes the way back:
 * cells are parsed into a copy of the table, formatted again and compared with what was typed.
 * Only when the whole copy has passed does it replace HotKeyTable, followed by SaveHotKeys; a
 * failed save puts the former table back. Constructor and handler must agree on which entries own
 * a grid row, as both find the cell through the entry's row field.
 */
#include "hotkey_dialogs.h"

#include "foundation/hotkey_text.h"
#include "platform/base/gbk.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>

namespace {

// Pairs of key text and meaning, for display only: nothing here binds a key, so a changed binding
// has to be repeated in this list by hand.
const char* const kBuiltInKeys[][2] = {
    {"ESC", "后退"},
    {"F1 或 01", "成交明细列表"},
    {"F2 或 02", "价量分布图"},
    {"F3 或 03", "上证领先指标"},
    {"F4 或 04", "深证领先指标"},
    {"F5 或 05", "切换走势图与技术分析图"},
    {"F6 或 06", "自选品种"},
    {"F7 或 07", "窗口放大、还原"},
    {"F8 或 08", "技术分析图周期循环"},
    {"F9 或 09", "新闻"},
    {"F10 或 10", "背景资料"},
    {"F12", "网上交易"},
    {"0", "闪电图"},
    {"1 至 9、M、D", "技术分析图周期切换"},
    {"16", "信息地雷"},
    {".0 至 .64", "切换自定义页面"},
    {"← 和 →", "报价窗口切换板块，走势图技术分析图查价"},
    {"Ctrl  + ← 和 →", "闪电图、技术分析图向左、右移动整屏"},
    {"Shift + ← 和 →", "闪电图、技术分析图向左、右移动半屏"},
    {"/ 和 *", "技术分析指标循环"},
    {"-", "循环报价"},
    {"↑ 和 ↓", "闪电图技术分析图放大、缩小，走势图历史回忆"},
    {"Del", "技术分析图删除选中的指标或自画线"},
    {"Ctrl+S", "页面循环"},
    {"Shift+Ctrl+S", "反向页面循环"},
    {"Ctrl+Z", "设为自选"},
    {"Ctrl+L", "走势图、技术分析图显隐信息窗口"},
    {"Ctrl+O", "技术分析图商品叠加"},
    {"Ctrl+A", "技术分析图套利"},
    {"Ctrl+R", "技术分析图坐标反转"},
    {"Ctrl+F", "技术分析图指标管理"},
    {"Alt+F12", "技术分析图画线"},
    {"Ctrl+M", "报价窗口添加板块"},
    {"Ctrl+C", "报价窗口关闭板块"},
    {"Ctrl+F4", "关闭窗口"},
    {"Ctrl+P", "全屏显示"},
};

// Shown on the help tab only. ParseHotKeyText cannot see this array, so a change in the accepted
// key names must be made here as well.
const char* const kEditorHelp[] = {
    " 设置快捷键时，可以使用以下按键（请输入引号内的字符）:",
    "",
    "   \"CTRL\"  \"ALT\"  \"SHIFT\"  \"ENTER\"(回车)",
    "   \"TAB\"  \"BACKSPACE\"(退格)  \"INSERT\"  \"DELETE\"",
    "   \"HOME\"  \"END\"  \"PAGEUP\"  \"PAGEDOWN\"",
    "   \"UP\"(上)  \"LEFT\"(左)  \"DOWN\"(下)  \"RIGHT\"(右)  \"SPACE\"(空格)",
    "   \"F1\" \"F2\" \"F3\" \"F4\" \"F5\" \"F6\" \"F7\" \"F8\" \"F9\" \"F10\" \"F11\" \"F12\"",
    "   字母 \"A\" 至 \"Z\"，数字 \"0\" 至 \"9\"",
    "   字符 \"`\" \"-\" \"=\" \"\\\" \"[\" \"]\" \";\" \"'\" \",\" \".\" \"/\" \"*\" \"+\"",
    "",
    " 其中 CTRL、ALT、SHIFT 和 ENTER 必须与其他按键组合使用，",
    " 各按键之间用加号“+”连接。",
    "",
    " 举例：",
    "   CTRL+A      同时按下 CTRL 键和 A 键",
    "   81+ENTER    依次按下 8、1 和回车键",
    "   0           按下 0 键",
};

// In bytes, without the terminating zero; the scratch buffer in Button1Click is one byte larger
// for it.
constexpr int kCellTextLimit = 255;

}  // namespace

std::vector<std::string> BuiltInHotKeyLines()
{
    std::vector<std::string> lines = {"系统默认快捷键", ""};
    for (const auto& k : kBuiltInKeys) {
        char line[160];
        // The width pads but does not cut: "ESC" gets 15 blanks, while a key text over 18 bytes
        // pushes its meaning to the right. A line beyond 159 bytes would be truncated.
        std::snprintf(line, sizeof line, "%-18s%s", k[0], k[1]);
        lines.push_back(line);
    }
    return lines;
}

Thotkeydlg::Thotkeydlg(TComponent* owner) : TForm(owner)
{
    Caption = "快捷键说明";
    BorderStyle = bsSingle;
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    ClientWidth = 402;
    ClientHeight = 336;
    Memo1 = MakeControl<TXPMemo>(this, "Memo1", 8, 8, 386, 286);
    Memo1->ReadOnly = true;
    Memo1->ScrollBars = ssBoth;
    Memo1->Font->Name = "宋体";
    Memo1->Font->Height = -12;
    // Set as one text: adding an empty line to the memo's lines would be
    // taken for the end of the text.
    std::string text;
    // The separator goes before each line except the first. The empty second line therefore adds
    // just a line break, which leaves one blank line under the title.
    for (const std::string& line : BuiltInHotKeyLines()) text += (text.empty() ? "" : "\r\n") + line;
    Memo1->Text = text.c_str();
    Button1 = MakeControl<TXPButton>(this, "Button1", 8, 302, 110, 25, "自定义快捷键");
    Button2 = MakeControl<TXPButton>(this, "Button2", 319, 302, 75, 25, "确定");
    // Being both default and cancel button, it answers Enter as well as Esc.
    Button2->Default = true;
    Button2->Cancel = true;
    Button1->OnClick = [this](TObject* s) {
        // Looked up at the click, so the owner can assign it after construction; unassigned, the
        // button does nothing.
        if (OnCustomize) OnCustomize(s);
    };
    Button2->OnClick = [this](TObject*) { Close(); };
}

TSetHotkeyDlg::TSetHotkeyDlg(TComponent* owner) : TForm(owner)
{
    Caption = "设置快捷键";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 466;
    ClientHeight = 422;
    TabControl1 = MakeControl<TXPTabControl>(this, "TabControl1", 8, 8, 450, 372);
    TabControl1->Tabs->Add("快捷键");
    TabControl1->Tabs->Add("帮助");
    TabControl1->OnChange = [this](TObject* s) { TabControl1Change(s); };
    const TRect panel = TabControl1->GetDisplayRect();
    // Grid and help memo share this rectangle, 4 pixels inside the tab page on each side, which is
    // why 8 comes off the width and height. TabControl1Change shows one of them at a time.
    const int x = panel.left + 4, y = panel.top + 4;
    const int w = panel.right - panel.left - 8, h = panel.bottom - panel.top - 8;

    StringGrid1 = MakeControl<TXPStringGrid>(TabControl1, "StringGrid1", x, y, w, h);
    StringGrid1->ColCount = 2;
    StringGrid1->RowCount = HOTKEY_COUNT;
    // No heading row: grid row 0 already belongs to a command, so item.row can be used as it is.
    // The fixed name column leaves only column 1 to type in.
    StringGrid1->FixedRows = 0;
    StringGrid1->FixedCols = 1;
    StringGrid1->DefaultRowHeight = 18;
    StringGrid1->ScrollBars = ssVertical;
    StringGrid1->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine,        goHorzLine,
                                        goColSizing,     goEditing,       goAlwaysShowEditor};
    StringGrid1->ColWidths[0] = 100;
    StringGrid1->ColWidths[1] = 280;
    // The table ends at id 0 or when it is full. Entries whose row lies outside the grid are
    // skipped here and in Button1Click, so saving leaves their keys as they were.
    for (int i = 0; i < HOTKEY_ROOM && HotKeyTable[i].id != 0; ++i) {
        const HotKeyItem& item = HotKeyTable[i];
        if (item.row >= HOTKEY_COUNT) continue;
        char text[HOTKEY_TEXT_SIZE];
        FormatHotKeyText(&item, text);
        // The name may fill its field without a terminating zero, so its length is bounded by the
        // field.
        StringGrid1->Cells[0][item.row] = AnsiString(item.name, strnlen(item.name, sizeof item.name));
        StringGrid1->Cells[1][item.row] = text;
    }

    Memo1 = MakeControl<TXPMemo>(TabControl1, "Memo1", x, y, w, h);
    Memo1->ReadOnly = true;
    Memo1->ScrollBars = ssVertical;
    std::string help;
    for (const char* line : kEditorHelp) help += std::string(help.empty() ? "" : "\r\n") + line;
    Memo1->Text = help.c_str();
    // Matches tab 0, which is the grid.
    Memo1->Visible = false;

    Button1 = MakeControl<TXPButton>(this, "Button1", 298, 390, 75, 25, "确定");
    Button1->Default = true;
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2 = MakeControl<TXPButton>(this, "Button2", 383, 390, 75, 25, "取消");
    Button2->Cancel = true;
    // Cancelling has nothing to undo, since HotKeyTable is not touched before OK.
    Button2->ModalResult = mrCancel;
}

void TSetHotkeyDlg::TabControl1Change(TObject*)
{
    const bool help = TabControl1->TabIndex == 1;
    StringGrid1->Visible = !help;
    Memo1->Visible = help;
}

// Checks each cell by a round trip: the text is parsed, the result formatted, and the two compared
// without regard to case. If an entry formats as "CTRL+A", a typed "ctrl+a" passes, while text the
// parser did not take over fully comes out different and is questioned.
void TSetHotkeyDlg::Button1Click(TObject*)
{
    // A text still in the cell editor counts as typed.
    if (StringGrid1->EditorMode) StringGrid1->EditorMode = false;
    // Parsed into a copy: the live table and the file change only when
    // every text passed, never half-way.
    HotKeyItem work[HOTKEY_ROOM];
    std::memcpy(work, HotKeyTable, sizeof work);
    for (int i = 0; i < HOTKEY_ROOM && work[i].id != 0; ++i) {
        HotKeyItem& item = work[i];
        if (item.row >= HOTKEY_COUNT) continue;
        std::string cell = StringGrid1->Cells[1][item.row].Get();
        // The cut text is also what is compared and quoted in the message below.
        if (cell.size() > kCellTextLimit) cell.resize(kCellTextLimit);
        char scratch[kCellTextLimit + 1];
        // The parser gets a buffer of its own, so the cell text stays as typed for the comparison
        // and the message. The extra byte copies the terminating zero.
        std::memcpy(scratch, cell.c_str(), cell.size() + 1);
        ParseHotKeyText(&item, scratch);
        char formatted[HOTKEY_TEXT_SIZE];
        FormatHotKeyText(&item, formatted);
        if (GbkEqualNoCase(cell, formatted)) continue;
        std::string name(item.name, strnlen(item.name, sizeof item.name));
        std::string text = "“" + name + "”的快捷键“" + cell + "”格式不正确。点击“是”将其设置为“" + formatted +
                           "”，点击“否”手工修改。";
        if (MessageBoxA(GetHandle(), text.c_str(), "错误", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) {
            // "否" ends the check with the dialog open and drops the work copy. Cells already
            // corrected by an earlier "是" keep the corrected text, but no key in use has changed.
            ModalResult = mrNone;
            return;
        }
        // The entry in work already holds what the parser made of the text; this brings the cell
        // in line with it.
        StringGrid1->Cells[1][item.row] = formatted;
    }
    // SaveHotKeys takes no table, so the new keys must be in HotKeyTable before the call, and the
    // old ones are kept here for the way back.
    HotKeyItem before[sizeof work / sizeof work[0]];
    std::memcpy(before, HotKeyTable, sizeof before);
    std::memcpy(HotKeyTable, work, sizeof work);
    if (!SaveHotKeys()) {
        // The user was told; the keys in use stay those of the file, and
        // the dialog stays open with what was typed.
        std::memcpy(HotKeyTable, before, sizeof before);
        ModalResult = mrNone;
        return;
    }
    ModalResult = mrOk;
}
