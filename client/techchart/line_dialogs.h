// The two dialogs of drawn objects: the text dialog, which asks a text
// object for its text and font, and the property dialog, which edits an
// object's anchor times and prices and its colour.
#pragma once
#include "line_object.h"
#include "vcl/comctrls_ext.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>

struct STKINFO;

class TTextLineDlg : public TForm {
public:
    // The dialog edits the object's fields through these: text (256 bytes),
    // face (32 bytes), colour, style bits (1 bold, 2 italic, 4 underline,
    // 8 strike-out), font height and the measured size (width, height).
    // Construction puts the defaults of a new text into them: height 15, no
    // style, "Tahoma", black on a light chart background, white on a dark one.
    TTextLineDlg(TComponent* owner, char* text, char* face, COLORREF* colour, int32_t* style, int32_t* height,
                 int32_t* size);

    // "字体(&F)": the font dialog; a choice takes over height, style, colour
    // and face.
    void Button3Click(TObject* sender);
    // "确定": takes the text and measures it; an empty text closes as
    // cancelled.
    void Button1Click(TObject* sender);

    TEdit* Edit1;
    TButton *Button1, *Button2, *Button3;
    TFontDialog* FontDialog;

private:
    char* text;
    char* face;
    COLORREF* colour;
    int32_t* style;
    int32_t* height;
    int32_t* size;
};

class TLinePropertyDlg : public TForm {
public:
    // info: the instrument's record for the price decimals (4 without one).
    TLinePropertyDlg(const STKINFO* info, TComponent* owner, const TLine* line);

    void ColorButtonClick(TObject* sender);
    // Reads the anchors back from the pickers and edits; closes with OK.
    void OkButtonClick(TObject* sender);

    TLabel *Label1, *Label2, *Label3, *Label5, *Label6, *Label7;
    TPanel *Panel1, *Panel2;
    TDateTimePicker *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4;
    TEdit *Edit1, *Edit2;
    TButton *Button1, *Button2, *Button3;  // "颜色", "确定", "取消"
    TColorDialog* ColorDialog1;

    uint16_t kind;
    int32_t anchorCount;
    LinePoint anchors[2];
    COLORREF color;
};

// The text dialog on a text object, modal with the chart dialog flags set;
// true for OK. Fits LineObjectHost::editText.
bool RunTextLineDlg(TLine* line);
// The property dialog on an object, modal with the chart dialog flags set.
// On OK the object takes the colour and the anchors: their times moved onto
// the first bar time of its frame not before them (the last when all are
// before; day periods 8 to 12 by date only), their prices as typed, placed
// on the pane again. The chart then saves its lines and presents itself.
bool RunLinePropertyDlg(TLine* line, const STKINFO* info, uint8_t period);
