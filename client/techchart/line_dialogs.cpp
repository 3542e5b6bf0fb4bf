/*
 * Runs the modal dialogs that edit a drawn object on a chart. The text dialog works through
 * pointers into the object, so its fields change while the dialog is open, and only the measured
 * size waits for OK. The property dialog edits its own copy of colour and anchors, which
 * RunLinePropertyDlg writes back after OK, moving each anchor onto a bar of the object's frame.
 * Both run functions hold the host's modal flags while their dialog exists and delete the dialog
 * themselves.
 */
#include "line_dialogs.h"

#include "foundation/display_settings.h"
#include "foundation/stkinfo.h"
#include "tech_form.h"
#include "vcl/make_control.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Separate bits, so styles combine by OR: bold and underlined is 1 | 4 = 5.
constexpr int32_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

// Both chart dialog flags around a modal dialog.
class ModalFlags {
public:
    // The host is looked up once and kept, so the destructor clears the flags on the same host
    // that had them set. Without a host both steps do nothing.
    ModalFlags() : host(GetViewHost())
    {
        if (host) host->SetModalDialogFlags(true);
    }
    ~ModalFlags()
    {
        if (host) host->SetModalDialogFlags(false);
    }
    // A copy would clear the flags when it goes, while the dialog of the first object may still be
    // open.
    ModalFlags(const ModalFlags&) = delete;
    ModalFlags& operator=(const ModalFlags&) = delete;

private:
    ViewHost* host;
};

// A price typed as text: the whole text must be a number, else 0.
double PriceOf(const AnsiString& typed)
{
    // Blanks around the number are dropped first, as the end check below would otherwise reject
    // "12.5 " for its trailing blank.
    const std::string text = typed.Trim().c_str();
    if (text.empty()) return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so "12.5x" leaves end on the "x" and gives
    // 0. The isfinite test turns away "inf" and "nan", which strtod accepts.
    return end && *end == 0 && std::isfinite(value) ? value : 0;
}

}  // namespace

// ---- text dialog ----

TTextLineDlg::TTextLineDlg(TComponent* owner, char* textOut, char* faceOut, COLORREF* colourOut, int32_t* styleOut,
                           int32_t* heightOut, int32_t* sizeOut)
    : TForm(owner), text(textOut), face(faceOut), colour(colourOut), style(styleOut), height(heightOut),
      size(sizeOut)
{
    Name = "TextLineDlg";
    Caption = "请输入文字";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font->Name = "宋体";
    Font->Height = -12;
    ClientWidth = 293;
    ClientHeight = 82;
    Edit1 = MakeControl<TEdit>(this, "Edit1", 8, 12, 277, 21);
    Button1 = MakeControl<TButton>(this, "Button1", 50, 48, 70, 25, "确定");
    Button2 = MakeControl<TButton>(this, "Button2", 128, 48, 70, 25, "取消");
    Button3 = MakeControl<TButton>(this, "Button3", 206, 48, 70, 25, "字体(&F)");
    Button1->Default = true;
    Button2->Cancel = true;
    // Cancel closes through its ModalResult without a handler. Button1 has none, because
    // Button1Click must first take and measure the text and then choose the result itself.
    Button2->ModalResult = mrCancel;
    FontDialog = new TFontDialog(this);
    FontDialog->Font->Name = "Tahoma";
    FontDialog->Font->Height = -12;
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };

    *height = 15;
    *style = 0;
    std::snprintf(face, 32, "%s", "Tahoma");
    const COLORREF ground = COLORREF(uint32_t(ThemeColors[0])) & 0xFFFFFF;
    // Weighted brightness times 1000, split at the middle of the range: a grey of 128 gives 128000
    // and counts as light, one of 127 gives 127000 and counts as dark.
    const bool light = GetRValue(ground) * 299 + GetGValue(ground) * 587 + GetBValue(ground) * 114 > 127999;
    *colour = light ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

void TTextLineDlg::Button3Click(TObject*)
{
    // The dialog's font starts with the current colour, so accepting it without touching the
    // colour keeps that colour. Cancelling leaves all the fields as they were.
    FontDialog->Font->Color = TColor(*colour);
    if (!FontDialog->Execute()) return;
    const TFont* f = FontDialog->Font;
    *height = f->GetHeight();
    const TFontStyles st = f->GetStyle();
    *style = (st.Contains(fsBold) ? kBold : 0) | (st.Contains(fsItalic) ? kItalic : 0) |
             (st.Contains(fsUnderline) ? kUnderline : 0) | (st.Contains(fsStrikeOut) ? kStrikeOut : 0);
    *colour = COLORREF(ColorToRGB(f->GetColor())) & 0xFFFFFF;
    // At most 31 bytes of the name are taken, which with the closing NUL fills the 32 bytes of
    // face.
    std::snprintf(face, 32, "%.31s", f->GetName().c_str());
}

void TTextLineDlg::Button1Click(TObject*)
{
    const std::string typed = Edit1->Text.c_str();
    // Text beyond 255 bytes is cut, leaving the last of the 256 bytes for the NUL.
    const size_t n = std::min<size_t>(typed.size(), 255);
    std::memcpy(text, typed.data(), n);
    text[n] = 0;
    if (n == 0) {
        ModalResult = mrCancel;
        return;
    }
    // A memory context of the screen is enough to measure with; nothing is drawn. The font is
    // built from the same height, style and face that the object keeps, so the size belongs to the
    // stored text.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(*height, 0, 0, 0, (*style & kBold) ? 700 : 400, (*style & kItalic) != 0,
                             (*style & kUnderline) != 0, (*style & kStrikeOut) != 0, DEFAULT_CHARSET, 0, 0, 0,
                             FF_SWISS, face);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, int(n), &extent);
    // The old font goes back first, since GDI must not delete a font that is still selected into a
    // context.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    size[0] = extent.cx;
    size[1] = extent.cy;
    // An italic text leans out past its measured box.
    if (*style & kItalic) size[0] += std::abs(*height) / 2;
    ModalResult = mrOk;
}

bool RunTextLineDlg(TLine* line)
{
    if (!line) return false;
    // Declared before the dialog is made, so the flags are cleared on return, after the dialog has
    // been deleted.
    ModalFlags flags;
    // The size goes through a local copy and reaches the line on OK only. The other arguments
    // point into the line itself, where the constructor puts its defaults at once.
    int32_t size[2] = {line->textWidth, line->textHeight};
    auto* dlg = new TTextLineDlg(nullptr, line->text, line->fontFace, &line->color, &line->fontStyle,
                                 &line->fontHeight, size);
    const bool ok = dlg->ShowModal() == mrOk;
    delete dlg;
    if (ok) {
        line->textWidth = size[0];
        line->textHeight = size[1];
    }
    return ok;
}

// ---- property dialog ----

namespace {

TDateTime DateOf(PACKTIME t)
{
    return EncodeDate(uint16_t(PackTimeYear(t)), uint16_t(PackTimeMonth(t)), uint16_t(PackTimeDay(t)));
}

// A TDateTime counts days, with the time of day as the fraction: noon adds 0.5, 18:00 adds 0.75.
// Seconds are passed as 0.
TDateTime DateTimeOf(PACKTIME t)
{
    return double(DateOf(t)) + double(EncodeTime(uint16_t(PackTimeHour(t)), uint16_t(PackTimeMinute(t)), 0, 0));
}

// Takes the day from one picker and the time from the other, ignoring whatever else each holds.
// Seconds are read but dropped, so the result is exact to the minute.
PACKTIME PackOf(const TDateTimePicker* datePicker, const TDateTimePicker* timePicker)
{
    unsigned short y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(datePicker->GetDate(), y, m, d);
    DecodeTime(timePicker->GetTime(), h, mi, s, ms);
    return MakePackTime(y, m, d, h, mi);
}

}  // namespace

TLinePropertyDlg::TLinePropertyDlg(const STKINFO* info, TComponent* owner, const TLine* line)
    : TForm(owner), kind(line->kind), anchorCount(1), anchors{}, color(line->color)
{
    Name = "LinePropertyDlg";
    Caption = "自画线属性";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font->Name = "Tahoma";
    Font->Height = -11;
    ClientWidth = 251;
    ClientHeight = 200;
    ColorDialog1 = new TColorDialog(this);

    struct Block {
        TLabel *title, *timeLabel, *priceLabel;
        TPanel* rule;
        TDateTimePicker *date, *time;
        TEdit* price;
    };
    // Builds the controls of one anchor below top. The order of names is fixed: title, rule, date,
    // time label, time, price label, price. The two calls differ by 80 in top, so both blocks have
    // the same layout.
    auto block = [this](int top, const char* caption, const char* names[7]) {
        Block b{};
        b.title = MakeControl<TLabel>(this, names[0], 8, top, 80, 14, caption);
        b.rule = MakeControl<TPanel>(this, names[1], 90, top + 6, 153, 2);
        b.date = MakeControl<TDateTimePicker>(this, names[2], 16, top + 20, 110, 21);
        b.timeLabel = MakeControl<TLabel>(this, names[3], 132, top + 24, 32, 14, "时间:");
        b.time = MakeControl<TDateTimePicker>(this, names[4], 166, top + 20, 77, 21);
        b.time->Kind = dtkTime;
        b.priceLabel = MakeControl<TLabel>(this, names[5], 16, top + 52, 36, 14, "价格:");
        b.price = MakeControl<TEdit>(this, names[6], 56, top + 48, 110, 21);
        return b;
    };
    const char* first[7] = {"Label1", "Panel1", "DateTimePicker1", "Label2", "DateTimePicker2", "Label3", "Edit1"};
    const char* second[7] = {"Label5", "Panel2", "DateTimePicker3", "Label6", "DateTimePicker4", "Label7", "Edit2"};
    const Block a = block(8, "端点①坐标", first);
    const Block b = block(88, "端点②坐标", second);
    Label1 = a.title;
    Panel1 = a.rule;
    DateTimePicker1 = a.date;
    Label2 = a.timeLabel;
    DateTimePicker2 = a.time;
    Label3 = a.priceLabel;
    Edit1 = a.price;
    Label5 = b.title;
    Panel2 = b.rule;
    DateTimePicker3 = b.date;
    Label6 = b.timeLabel;
    DateTimePicker4 = b.time;
    Label7 = b.priceLabel;
    Edit2 = b.price;
    Button1 = MakeControl<TButton>(this, "Button1", 8, 168, 70, 25, "颜色");
    Button2 = MakeControl<TButton>(this, "Button2", 90, 168, 70, 25, "确定");
    Button3 = MakeControl<TButton>(this, "Button3", 172, 168, 70, 25, "取消");
    Button2->Default = true;
    Button3->Cancel = true;
    Button3->ModalResult = mrCancel;
    Button1->OnClick = [this](TObject* s) { ColorButtonClick(s); };
    Button2->OnClick = [this](TObject* s) { OkButtonClick(s); };

    // The record's decimals are held to 0 to 9, so the format keeps one digit: 2 gives "%.2f", and
    // 10.5 is shown as 10.50.
    const int decimals = info ? std::clamp<int>(info->serverByte, 0, 9) : 4;
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    auto show = [&format](const LinePoint& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price) {
        date->Date = DateOf(p.time);
        time->DateTime = DateTimeOf(p.time);
        char text[64];
        std::snprintf(text, sizeof text, format, double(p.price));
        price->Text = text;
    };
    // Copies the anchor instead of pointing at it, so the line stays untouched until
    // RunLinePropertyDlg applies the result.
    if (line->anchors && line->anchorCount > 0) anchors[0] = line->anchors[0];
    show(anchors[0], DateTimePicker1, DateTimePicker2, Edit1);
    // An object with one anchor needs no second block: its controls are hidden, the buttons move
    // up from 168 to 92 and the form shrinks. anchorCount stays 1, so OkButtonClick doesn't read
    // the hidden fields.
    if (line->anchorCount < 2 || !line->anchors) {
        for (TControl* c : std::initializer_list<TControl*>{Label5, Label6, Label7, Panel2, DateTimePicker3,
                                                            DateTimePicker4, Edit2})
            c->Visible = false;
        for (TButton* button : {Button1, Button2, Button3}) button->Top = 92;
        Height = 158;
    } else {
        anchorCount = 2;
        anchors[1] = line->anchors[1];
        show(anchors[1], DateTimePicker3, DateTimePicker4, Edit2);
    }
}

void TLinePropertyDlg::ColorButtonClick(TObject*)
{
    ColorDialog1->Color = TColor(color);
    // ColorToRGB resolves system colours to real ones, and the mask keeps the 24 colour bits. The
    // choice stays in the dialog until OK.
    if (ColorDialog1->Execute()) color = COLORREF(ColorToRGB(ColorDialog1->Color)) & 0xFFFFFF;
}

void TLinePropertyDlg::OkButtonClick(TObject*)
{
    // Text that is not a number becomes price 0, as PriceOf defines; the dialog closes with OK all
    // the same.
    anchors[0].price = float(PriceOf(Edit1->Text));
    anchors[0].time = PackOf(DateTimePicker1, DateTimePicker2);
    if (anchorCount == 2) {
        anchors[1].price = float(PriceOf(Edit2->Text));
        anchors[1].time = PackOf(DateTimePicker3, DateTimePicker4);
    }
    ModalResult = mrOk;
}

bool RunLinePropertyDlg(TLine* line, const STKINFO* info, uint8_t period)
{
    if (!line || !line->anchors || line->anchorCount == 0) return false;
    const CLineContext& frame = line->context;
    // The frame must hold at least one bar time, since an anchor is always moved onto one. This
    // also keeps count - 1 below from wrapping around.
    if (!frame.times || frame.timeCount <= 0) return false;
    bool ok = false;
    {
        ModalFlags flags;
        auto* dlg = new TLinePropertyDlg(info, nullptr, line);
        ok = dlg->ShowModal() == mrOk;
        if (ok) {
            // The results are read from the dialog's fields, so this has to come before the
            // delete.
            line->color = dlg->color;
            const bool dayPeriod = period >= 8 && period <= 12;
            const uint32_t count = uint32_t(frame.timeCount);
            for (int32_t i = 0; i < dlg->anchorCount && i < int32_t(line->anchorCount); ++i) {
                PACKTIME t = dlg->anchors[i].time;
                // Drops the hours and minutes, so that a time left in the picker plays no part in
                // choosing the bar.
                if (dayPeriod) t = PackTimeDate(t);
                // A time after the last bar gives an insert index equal to count, which is one too
                // far: with 3 bars, 3 is brought back to 2.
                const uint32_t at = std::min(FindInsertIndex(frame.times, count, t), count - 1);
                LinePoint& anchor = line->anchors[i];
                anchor.time = frame.times[at];
                anchor.price = dlg->anchors[i].price;
                // Comes after both assignments, because the pixel position follows from the
                // anchor's new time and price.
                CLineContext::ToPixel(anchor, frame);
            }
        }
        delete dlg;
    }
    return ok;
}
