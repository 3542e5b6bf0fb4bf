/*
 * Edits one alert in a modal form and carries alerts between raw record bytes and the alarm
 * engine. EditAlertRecord copies the bytes into a record, the form fills its controls from its own
 * copy, and the OK handler writes the edits back into that copy, which reaches the caller's bytes
 * only after mrOk. The captions, names, boxes, edits and limits are tables in one order, so index
 * i means the same limit in all of them. A limit that is not set is NaN in the record and an
 * empty, disabled edit when the form opens.
 */
#include "alerts/modify_alert.h"

#include "foundation/stkinfo.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/system/sound.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/dialogs.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

const char* const BoxCaptions[5] = {"价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限"};
const char* const BoxNames[5] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"};
const char* const EditNames[5] = {"Edit_Up", "Edit_Low", "Edit_CurVol", "Edit_Vol", "Edit_Amount"};

// Text of blanks only comes back empty, which Button1Click takes as a limit that is not set.
std::string Trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

TModifyAlert::TModifyAlert(TComponent* owner, const AlarmData& r) : TForm(owner), record(r)
{
    Name = "ModifyAlert";
    Caption = "修改预警条件";
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    ClientWidth = 330;
    ClientHeight = 300;
    Label5 = MakeControl<TLabel>(this, "Label5", 12, 10, 300, 24, "");
    Label5->Font->Height = -20;
    TCheckBox** boxes[5] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5};
    TEdit** edits[5] = {&Edit_Up, &Edit_Low, &Edit_CurVol, &Edit_Vol, &Edit_Amount};
    for (int i = 0; i < 5; ++i) {
        *boxes[i] = MakeControl<TCheckBox>(this, BoxNames[i], 12, 44 + i * 28, 140, 22, BoxCaptions[i]);
        *edits[i] = MakeControl<TEdit>(this, EditNames[i], 160, 44 + i * 28, 150, 22);
        // Copied into a local because the handler outlives the edits array, which ends with the
        // constructor.
        TEdit* edit = *edits[i];
        // Ticked enables the paired edit; unticked empties and disables it.
        (*boxes[i])->OnClick = [this, i, edit](TObject*) {
            const bool on = Box(i)->Checked;
            if (!on) edit->Text = "";
            edit->Enabled = on;
        };
    }
    Label1 = MakeControl<TLabel>(this, "Label1", 12, 190, 300, 18, "预警声音（如不填则播放默认提示音）:");
    XPEdit1 = MakeControl<TEdit>(this, "XPEdit1", 12, 212, 200, 22);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 216, 212, 22, 22);
    XPButton2->Caption = "";
    XPButton2->OnClick = Handler(this, &TModifyAlert::XPButton2Click);
    XPButton2->OnDrawCaption = Handler(this, &TModifyAlert::XPButton2DrawCaption);
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 242, 212, 70, 22, "浏览...");
    XPButton1->OnClick = Handler(this, &TModifyAlert::XPButton1Click);
    Button1 = MakeControl<TButton>(this, "Button1", 150, 260, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    // The button's mrOk is in place before this handler runs, so Button1Click can set mrNone to
    // keep the form open.
    Button1->OnClick = Handler(this, &TModifyAlert::Button1Click);
    Button2 = MakeControl<TButton>(this, "Button2", 235, 260, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    FormCreate();
}

TCheckBox* TModifyAlert::Box(int i) const
{
    TCheckBox* const boxes[5] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5};
    return boxes[i];
}

TEdit* TModifyAlert::Edit(int i) const
{
    TEdit* const edits[5] = {Edit_Up, Edit_Low, Edit_CurVol, Edit_Vol, Edit_Amount};
    return edits[i];
}

float* TModifyAlert::Limit(int i)
{
    float* const limits[5] = {&record.up, &record.low, &record.curVol, &record.vol, &record.amount};
    return limits[i];
}

void TModifyAlert::FormCreate()
{
    const STKINFO* info = GetStockInfo(record.stock);
    const int decimals = info ? PriceDecimals(info->priceDivisor) : 2;
    for (int i = 0; i < 5; ++i) {
        const float v = *Limit(i);
        const bool set = !std::isnan(v);
        char text[64] = {};
        // Prices (the first two limits) take the instrument's decimals, the other three none: with
        // 2 decimals 12.5 shows as "12.50" and a volume of 1500 as "1500".
        if (set) std::snprintf(text, sizeof text, "%.*f", i < 2 ? decimals : 0, double(v));
        // Setting Checked can run the box's OnClick, which may empty the edit, so the text is set
        // after it.
        Box(i)->Checked = set;
        Edit(i)->Text = text;
        Edit(i)->Enabled = set;
    }
    // The record came in as raw bytes, so its path may lack a terminator.
    record.wav[sizeof record.wav - 1] = 0;
    XPEdit1->Text = record.wav;
}

void TModifyAlert::Button1Click(TObject*)
{
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        *Limit(i) = std::numeric_limits<float>::quiet_NaN();
        // The text decides, not the tick: an unticked box has emptied its edit, so its limit stays
        // NaN.
        const std::string text = Trimmed(Edit(i)->Text.c_str()).substr(0, 31);
        if (text.empty()) continue;
        *Limit(i) = float(std::atof(text.c_str()));
        any = true;
    }
    std::memset(record.wav, 0, sizeof record.wav);
    if (!any) {
        MessageBoxA(Handle, "必须设定至少一项报警条件。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        // mrNone keeps the form open. The limits are NaN by now, but the next OK reads all five
        // edits again and Cancel discards this copy.
        ModalResult = mrNone;
        return;
    }
    const std::string sound = XPEdit1->Text.c_str();
    if (sound.empty()) return;
    std::snprintf(record.wav, sizeof record.wav, "%s", sound.c_str());
    if (GetFileAttributesA(record.wav) != INVALID_FILE_ATTRIBUTES) return;
    char question[400];
    std::snprintf(question, sizeof question, "指定的报警声音“%s”不存在或路径太深，是否重新指定？  ", record.wav);
    if (MessageBoxA(Handle, question, "提示", MB_YESNO | MB_ICONWARNING | MB_TOPMOST) == IDYES) {
        ModalResult = mrNone;
        return;
    }
    // The user chose to go on without the file: the empty path stands for the default sound and
    // the form closes with mrOk.
    std::memset(record.wav, 0, sizeof record.wav);
}

void TModifyAlert::XPButton1Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.InitialDir = ".\\";
    dialog.FileName = std::string(XPEdit1->Text.c_str()).substr(0, 259).c_str();
    dialog.Filter = "声音波形文件(*.wav)|*.wav";
    dialog.Title = "选择预警声音";
    // ofNoChangeDir matters because ".\\Alarm.wav" is found relative to the current folder.
    dialog.Options = TOpenOptions{ofEnableSizing, ofFileMustExist, ofNoChangeDir, ofHideReadOnly};
    if (dialog.Execute()) XPEdit1->Text = dialog.FileName;
}

void TModifyAlert::XPButton2Click(TObject*)
{
    const std::string path = XPEdit1->Text.c_str();
    if (!path.empty() && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        MessageBoxA(Handle, "指定的报警声音不存在。  ", "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    PlaySoundA(path.empty() ? ".\\Alarm.wav" : path.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void TModifyAlert::XPButton2DrawCaption(TObject*, HDC dc, RECT*)
{
    SetPixel(dc, 6, 6, RGB(0, 0, 0));
    SetPixel(dc, 6, 16, RGB(0, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // Rows 7 to 10 grow and rows 12 to 15 shrink. LineTo leaves out its end point, so row 7 covers
    // x 6 to 8 and row 10 covers x 6 to 14.
    for (int i = 0; i < 4; ++i) {
        MoveToEx(dc, 6, 7 + i, nullptr);
        LineTo(dc, 9 + 2 * i, 7 + i);
    }
    MoveToEx(dc, 6, 11, nullptr);
    LineTo(dc, 16, 11);
    for (int i = 0; i < 4; ++i) {
        MoveToEx(dc, 6, 12 + i, nullptr);
        LineTo(dc, 15 - 2 * i, 12 + i);
    }
    // A pen still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

int EditAlertRecord(HWND, uint8_t* bytes, const char* label)
{
    AlarmData record;
    std::memcpy(static_cast<void*>(&record), bytes, sizeof record);
    if (!GetStockInfo(record.stock)) return -1;
    auto* editor = new TModifyAlert(Application, record);
    editor->Label5->Caption = label ? label : "";
    const int result = editor->ShowModal() == mrOk ? 1 : 0;
    // Copied before the delete, since the edited record is a member of the form.
    if (result == 1) std::memcpy(bytes, &editor->record, sizeof editor->record);
    delete editor;
    return result;
}

int32_t AddAlertRecord(const uint8_t* bytes)
{
    if (!Alarm) return -1;
    AlarmData record;
    std::memcpy(static_cast<void*>(&record), bytes, sizeof record);
    return Alarm->AddAlarm(record);
}
