/*
 * Lets the user add, change and delete price alerts and switch the alert sound, working directly
 * on the engine's list. Grid row r stands for alerts[r - 1], so the handlers check the row against
 * the list size, and each change to the list is followed by RefreshList. Adding and deleting also
 * ask the main window for a new quote subscription. The engine in turn refreshes this form when an
 * alert fires while it is visible. Alarm may be null, and the handlers test it before use.
 */
#include "alerts/alert_list.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "alerts/modify_alert.h"
#include "foundation/modal_flags.h"
#include "foundation/stkinfo.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"
#include "vcl/vcl.h"
#include "views/multi_view_child.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

TAlartfm* AlartForm = nullptr;

namespace {

// Both modal-dialog flags while a dialog of the list shows; the flags are
// put back as they were.
class ModalFlags {
public:
    // The old values are copied before both flags are raised, so a scope inside another one leaves
    // them raised when it ends.
    ModalFlags() : open(ModalDialogOpen), showing(ModalDialogShowing) { ModalDialogOpen = ModalDialogShowing = true; }
    ~ModalFlags()
    {
        ModalDialogOpen = open;
        ModalDialogShowing = showing;
    }

private:
    bool open, showing;
};

void PostRebuild()
{
    ViewHost* host = GetViewHost();
    // Posted, not sent, so the handler finishes before the main window acts on it; without a main
    // window nothing happens.
    if (HWND main = host ? host->MainWindowHandle() : nullptr) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

std::string InstrumentName(const STKPTR& stock)
{
    const STKINFO* info = GetStockInfo(stock);
    // The name may fill its array without a terminator, so its length is bounded by the array. An
    // unknown instrument gives an empty name.
    return info ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
}

// The state pictures: image 0 a triggered alert (red), image 1 an armed one
// (green).
void AddStatePicture(TImageList* list, TColor colour)
{
    TBitmap b;
    b.Width = list->Width;
    b.Height = list->Height;
    b.Canvas->Brush->Color = clWhite;
    b.Canvas->FillRect(TRect(0, 0, b.Width, b.Height));
    b.Canvas->Brush->Color = colour;
    b.Canvas->Pen->Color = colour;
    b.Canvas->Ellipse(2, 2, b.Width - 2, b.Height - 2);
    // White becomes the transparent part, leaving only the disc, so the disc itself must not be
    // white.
    list->AddMasked(&b, clWhite);
}

}  // namespace

TAlartfm::TAlartfm(TComponent* owner) : TForm(owner)
{
    Name = "Alartfm";
    Caption = "预警设置";
    FormStyle = fsStayOnTop;
    BorderStyle = bsSingle;
    BorderIcons = TBorderIcons{biSystemMenu, biMaximize};
    Position = poScreenCenter;
    ClientHeight = 300;

    ToolBar1 = MakeControl<TToolBar>(this, "ToolBar1", 0, 0, 100, 24);
    ToolBar1->Align = alBottom;
    ToolBar1->Flat = true;
    ToolBar1->ShowCaptions = true;
    ToolBar1->ButtonWidth = 55;
    // A null handler leaves the button without a click action, as the separator needs.
    auto button = [this](const char* name, const char* caption, void (TAlartfm::*handler)(TObject*)) {
        auto* b = new TToolButton(ToolBar1);
        b->Name = name;
        b->Caption = caption;
        b->Parent = ToolBar1;
        if (handler) b->OnClick = Handler(this, handler);
        return b;
    };
    BAdd = button("BAdd", "添加", &TAlartfm::BAddClick);
    BModify = button("BModify", "修改", &TAlartfm::BModifyClick);
    BEraise = button("BEraise", "删除", &TAlartfm::BEraiseClick);
    ToolButton4 = button("ToolButton4", "", nullptr);
    ToolButton4->Style = tbsSeparator;
    BRemoveAll = button("BRemoveAll", "清空列表", &TAlartfm::BRemoveAllClick);
    tbToolBar1 = button("tbToolBar1", "报警记录", &TAlartfm::tbToolBar1Click);

    Panel1 = MakeControl<TPanel>(this, "Panel1", 0, 0, 100, 28);
    Panel1->Align = alBottom;
    Panel1->BevelOuter = bvNone;
    CBPopWin = MakeControl<TCheckBox>(Panel1, "CBPopWin", 200, 4, 170, 20, "预警时弹出提示窗口");
    CBPopWin->Visible = false;
    CBSound = MakeControl<TCheckBox>(Panel1, "CBSound", 8, 4, 170, 20, "预警时播放声音");
    CBSound->OnClick = Handler(this, &TAlartfm::CBSoundClick);
    CBPopWin->OnClick = Handler(this, &TAlartfm::CBPopWinClick);

    BaseGrid = MakeControl<TStringGrid>(this, "BaseGrid", 0, 0, 100, 100);
    BaseGrid->Align = alClient;
    BaseGrid->ColCount = 8;
    BaseGrid->RowCount = 2;
    BaseGrid->FixedRows = 1;
    BaseGrid->FixedCols = 0;
    BaseGrid->GridLineWidth = 0;
    TGridOptions options = BaseGrid->Options;
    options << goColSizing << goTabs;
    BaseGrid->Options = options;
    BaseGrid->OnDrawCell = Handler(this, &TAlartfm::BaseGridDrawCell);
    BaseGrid->OnDblClick = Handler(this, &TAlartfm::BModifyClick);
    // Esc in the grid or either box hides the dialog.
    auto escape = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE) Hide();
    };
    BaseGrid->OnKeyDown = escape;
    CBSound->OnKeyDown = escape;
    CBPopWin->OnKeyDown = escape;

    ImageList1 = new TImageList(this);
    ImageList1->Name = "ImageList1";
    ImageList1->Width = 16;
    ImageList1->Height = 16;
    // The order of these two calls sets the image numbers that BaseGridDrawCell uses: red is 0,
    // green is 1.
    AddStatePicture(ImageList1, TColor(RGB(220, 0, 0)));
    AddStatePicture(ImageList1, TColor(RGB(0, 160, 0)));

    MainMenu1 = new TMainMenu(this);
    auto item = [this](TMenuItem* parent, const char* name, const char* caption,
                       void (TAlartfm::*handler)(TObject*)) {
        auto* i = new TMenuItem(this);
        i->Name = name;
        i->Caption = caption;
        if (handler) i->OnClick = Handler(this, handler);
        if (parent)
            parent->Add(i);
        else
            MainMenu1->Items->Add(i);
        return i;
    };
    C1 = item(nullptr, "C1", "控制(&C)", nullptr);
    W1 = item(C1, "W1", "报警记录(&W)", &TAlartfm::tbToolBar1Click);
    item(C1, "N1", "-", nullptr);
    A1 = item(C1, "A1", "添加行(&A)", &TAlartfm::BAddClick);
    D1 = item(C1, "D1", "删除行(&D)", &TAlartfm::BEraiseClick);
    E1 = item(C1, "E1", "清空列表(&E)", &TAlartfm::BRemoveAllClick);
    item(C1, "N2", "-", nullptr);
    C2 = item(C1, "C2", "关闭(&C)", &TAlartfm::ExitAction1Execute);
    V1 = item(nullptr, "V1", "显示(&V)", nullptr);
    N8 = item(V1, "N8", "工具栏(&T)", &TAlartfm::N8Click);
    // Starts checked to match the visible toolbar; N8Click flips the mark and copies it to the
    // toolbar.
    N8->Checked = true;
    Menu = MainMenu1;

    OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
    // Comes last because it fills the grid and the boxes made above.
    FormCreate();
}

void TAlartfm::FormCreate()
{
    const char* heads[8] = {"代码", "名称", "价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限", "状态"};
    for (int c = 0; c < 8; ++c) BaseGrid->Cells[c][0] = heads[c];
    TBitmap measure;
    measure.Canvas->Font->Assign(*BaseGrid->Font);
    const int w = measure.Canvas->TextWidth("商");
    // The columns add up to 5 * (4w + 10) + (5w + 10) + (8w + 10) + 28 = 33w + 98, so the form
    // width set below leaves 20 pixels beyond them. With w = 12 that is 494 for the columns and
    // 514 for the form.
    for (int c = 0; c <= 4; ++c) BaseGrid->ColWidths[c] = 4 * w + 10;
    BaseGrid->ColWidths[5] = 5 * w + 10;
    BaseGrid->ColWidths[6] = 8 * w + 10;
    BaseGrid->ColWidths[7] = 28;
    BaseGrid->DefaultRowHeight = measure.Canvas->TextHeight("商") + 4;
    Width = 33 * w + 118;
    if (Alarm) {
        // Should setting the box raise its click event, the handler just writes the same value
        // back to the engine.
        CBSound->Checked = Alarm->soundOn != 0;
        CBPopWin->Checked = Alarm->popupOn != 0;
    }
    RefreshList();
}

void TAlartfm::RefreshList()
{
    // Cutting back to the heading drops the old rows, so a shorter list leaves none behind.
    BaseGrid->RowCount = 1;
    const int count = Alarm ? int(Alarm->alerts.size()) : 0;
    for (int i = 0; i < count; ++i) {
        const AlarmData& a = Alarm->alerts[size_t(i)];
        const int row = i + 1;
        BaseGrid->RowCount = row + 1;
        const STKINFO* info = GetStockInfo(a.stock);
        BaseGrid->Cells[0][row] = info ? std::string(info->code, strnlen(info->code, sizeof info->code)).c_str() : "";
        BaseGrid->Cells[1][row] = InstrumentName(a.stock).c_str();
        char format[16];
        // Builds a format from the instrument's decimals: 2 gives "%.2f". An unknown instrument
        // gets two decimals.
        std::snprintf(format, sizeof format, "%%.%df", info ? PriceDecimals(info->priceDivisor) : 2);
        const float limits[5] = {a.up, a.low, a.curVol, a.vol, a.amount};
        for (int k = 0; k < 5; ++k) {
            char text[64] = {};
            // The first two limits are prices and take that format; the other three are shown
            // without decimals. An unset limit leaves its cell empty, while a limit of 0 is shown.
            if (AlarmLimitSet(limits[k])) std::snprintf(text, sizeof text, k < 2 ? format : "%.0f", double(limits[k]));
            BaseGrid->Cells[2 + k][row] = text;
        }
        // The number of spaces carries the state to BaseGridDrawCell: two for a fired alert, one
        // for an armed one. The text itself shows nothing.
        BaseGrid->Cells[7][row] = a.flags ? "  " : " ";
    }
    if (count == 0) {
        BaseGrid->RowCount = 2;
        // The empty state cell of this blank row keeps BaseGridDrawCell from drawing a picture in
        // it.
        for (int c = 0; c < 8; ++c) BaseGrid->Cells[c][1] = "";
    }
    // The cut to one row at the start also lowers FixedRows in a VCL grid, so the heading is fixed
    // again here.
    BaseGrid->FixedRows = 1;
    BaseGrid->Invalidate();
}

void TAlartfm::CBSoundClick(TObject*)
{
    // Takes effect in the engine at once; CheckQuote reads the switch the next time an alert
    // fires.
    if (Alarm) Alarm->soundOn = CBSound->Checked ? 1 : 0;
}

void TAlartfm::CBPopWinClick(TObject*)
{
    if (Alarm) Alarm->popupOn = CBPopWin->Checked ? 1 : 0;
}

void TAlartfm::BAddClick(TObject*)
{
    if (!Alarm) return;
    // Tested before the dialogs so that the user does not fill in an alert that AddAlarm would
    // then refuse.
    if (Alarm->alerts.size() >= size_t(ALARM_ROOM)) {
        MessageBoxA(Handle, "报警项目个数已达到上限，无法添加。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    ViewHost* host = GetViewHost();
    if (!host) return;
    STKPTR chosen;
    int picked;
    {
        ModalDialogScope modal;
        picked = host->PickInstrument(Handle, 0, STKPTR(), chosen);
    }
    // Only a result of 1 with a known instrument goes on to the editor.
    if (picked != 1 || chosen.IsNone() || !GetStockInfo(chosen)) return;
    auto editor = std::make_unique<TModifyAlert>(this, NewAlarm(chosen));
    editor->Label5->Caption = AlertLabel(chosen).c_str();
    bool ok;
    {
        ModalFlags modal;
        ok = editor->ShowModal() == mrOk;
    }
    // Alarm is tested again because messages are handled while the dialog is open. The record is
    // read before the editor is freed at the end of the function.
    if (ok && Alarm && Alarm->AddAlarm(editor->record) >= 0) {
        RefreshList();
        PostRebuild();
    }
}

void TAlartfm::BModifyClick(TObject*)
{
    if (!Alarm) return;
    const int row = BaseGrid->Row;
    if (row < 1 || row > int(Alarm->alerts.size())) return;
    AlarmData record = Alarm->alerts[size_t(row - 1)];
    if (!GetStockInfo(record.stock)) return;
    auto editor = std::make_unique<TModifyAlert>(this, record);
    editor->Label5->Caption = AlertLabel(record.stock).c_str();
    // The alert leaves the list while it is edited, so a quote arriving meanwhile cannot fire it
    // on the old limits. The record copied above is then the only one, and has to be put back on
    // cancel as well.
    Alarm->alerts.erase(Alarm->alerts.begin() + (row - 1));
    RefreshList();
    bool ok;
    {
        ModalFlags modal;
        ok = editor->ShowModal() == mrOk;
    }
    if (ok) {
        // A confirmed edit arms the alert again; a cancelled one keeps it as
        // it was, trigger state included.
        record = editor->record;
        record.flags = 0;
        std::memset(record.time, 0, sizeof record.time);
    }
    editor.reset();
    if (!Alarm) return;
    // The alert returns at the end of the list whether confirmed or cancelled: editing row 2 of 5
    // makes it row 5, and the selection follows it there.
    Alarm->alerts.push_back(record);
    RefreshList();
    BaseGrid->Row = int(Alarm->alerts.size());
}

void TAlartfm::BEraiseClick(TObject*)
{
    if (!Alarm) return;
    const int row = BaseGrid->Row;
    // Also turns away the blank row of an empty list, since 1 is greater than a size of 0.
    if (row < 1 || row > int(Alarm->alerts.size())) return;
    char question[128];
    // The text is cut to the buffer if the name is long.
    std::snprintf(question, sizeof question, "删除 %s ？  ", InstrumentName(Alarm->alerts[size_t(row - 1)].stock).c_str());
    if (MessageBoxA(Handle, question, "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    Alarm->DeleteAlarm(row - 1);
    RefreshList();
    PostRebuild();
}

void TAlartfm::BRemoveAllClick(TObject*)
{
    if (!Alarm || Alarm->alerts.empty()) return;
    if (MessageBoxA(Handle, "删除全部项目？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    Alarm->alerts.clear();
    RefreshList();
    // With the list empty, the main window is asked to rebuild the subscription without these
    // alerts.
    PostRebuild();
}

void TAlartfm::tbToolBar1Click(TObject*) { ShowAlarmWindow(); }

void TAlartfm::N8Click(TObject*)
{
    N8->Checked = !N8->Checked;
    ToolBar1->Visible = N8->Checked;
}

void TAlartfm::ExitAction1Execute(TObject*) { Hide(); }

void TAlartfm::BaseGridDrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState)
{
    // Only the state column below the heading gets a picture.
    if (col != 7 || row < 1) return;
    const AnsiString text = BaseGrid->Cells[col][row];
    if (text.IsEmpty()) return;
    // One space selects the green picture, and any other text that is not empty the red one.
    ImageList1->Draw(BaseGrid->Canvas, rect.left + 5, rect.top + 1, text == " " ? 1 : 0);
}

void ShowAlertListDialog()
{
    if (!AlartForm) AlartForm = new TAlartfm(Application);
    AlartForm->Show();
    // CheckQuote refreshes the form only while it is visible, so a form that was hidden may hold
    // old states and has to be filled again.
    AlartForm->RefreshList();
}
