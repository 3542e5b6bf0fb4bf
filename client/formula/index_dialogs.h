// The small indicator dialogs: an indicator's parameter values for the
// chart (TIndexParamDlg), its horizontal reference lines (TIndexRefLineDlg),
// and the one-line text prompt shared by the indicator commands
// (TInputTextDlg).
#pragma once
#include "vcl/forms.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <string>

class CVmIndex;

// The name of a chart period code 0-14 ("日线" for 8), "" for others.
const char* PeriodCodeName(int period);

class TIndexParamDlg : public TForm {
public:
    // The indicator is not owned; the opener reads Edit1-16 and CheckBox1
    // after the dialog closed with OK.
    TIndexParamDlg(TComponent* owner, CVmIndex* index, int8_t period);

    // "确定": each edit must hold a value, and one outside its range is
    // either left for the user to change or put at the nearest bound.
    void Button1Click(TObject* sender);
    // "恢复默认值".
    void Button3Click(TObject* sender);

    TLabel* Labels[16];
    TEdit* Edits[16];
    TCheckBox* CheckBox1;
    TMemo* Memo1;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;

private:
    CVmIndex* index;
    int8_t period;
    uint32_t used;
};

class TIndexRefLineDlg : public TForm {
public:
    TIndexRefLineDlg(TComponent* owner, CVmIndex* index);

    // "确定": the indicator's reference lines become the numbers of the cells.
    void Button1Click(TObject* sender);
    // Enter and Escape in a grid act as the dialog's "确定" and "取消".
    void StringGrid1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void WndProc(TMessage& message) override;

    TStringGrid* StringGrid1;
    TStringGrid* StringGrid2;
    TButton* Button1;
    TButton* Button2;

private:
    CVmIndex* index;
};

// The number a reference-line cell holds: false when it holds none.
bool ParseRefLineCell(const char* text, double* value, int32_t* decimals);

class TInputTextDlg : public TForm {
public:
    explicit TInputTextDlg(TComponent* owner);

    // checkCaption null: no check box (its state is kept). mode 0 plain,
    // 1 password (shown as '*'), 2 no text field. maxLength < 0: no limit.
    void Setup(const char* caption, const char* prompt, const char* checkCaption, int mode, int maxLength);
    void FormShow(TObject* sender);

    TLabel* Label1;
    TEdit* Edit1;
    TCheckBox* CheckBox1;
    TButton* Button1;
    TButton* Button2;

private:
    int mode = 0;
};

// Whether typed is the indicator's stored password (its 32-byte field),
// letters compared without regard to case. Every byte of the field is
// compared whatever the texts hold, so the time taken tells nothing of
// where they part.
bool IndexPasswordMatches(const std::string& typed, const char (&password)[32]);
// Asks for a protected indicator's password until the right one is typed
// (true) or the prompt is cancelled (false); no tries limit. What was typed
// is wiped from the prompt and from memory after every try.
bool AskIndexPassword(TComponent* owner, const CVmIndex* index);
