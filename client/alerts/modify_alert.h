// The alert editor ("修改预警条件"): the five limits of one alert and its
// sound file, on a copy of the record that the caller reads back after OK.
#pragma once
#include "alerts/alarm.h"
#include "vcl/vcl.h"

class TXPButton;

class TModifyAlert : public TForm {
public:
    TModifyAlert(TComponent* owner, const AlarmData& record);

    TLabel* Label5;  // the instrument
    TCheckBox* CheckBox1;
    TEdit* Edit_Up;
    TCheckBox* CheckBox2;
    TEdit* Edit_Low;
    TCheckBox* CheckBox3;
    TEdit* Edit_CurVol;
    TCheckBox* CheckBox4;
    TEdit* Edit_Vol;
    TCheckBox* CheckBox5;
    TEdit* Edit_Amount;
    TLabel* Label1;
    TEdit* XPEdit1;  // the sound file
    TXPButton* XPButton2;  // play (a triangle, no caption)
    TXPButton* XPButton1;  // 浏览...
    TButton* Button1;  // 确定
    TButton* Button2;  // 取消

    void FormCreate();
    void Button1Click(TObject* Sender);
    // "浏览...": an existing .wav file into the sound edit.
    void XPButton1Click(TObject* Sender);
    // Plays the edit's file, or the default ".\\Alarm.wav" when it is empty.
    void XPButton2Click(TObject* Sender);
    // The play button's face: a right-pointing triangle.
    void XPButton2DrawCaption(TObject* Sender, HDC dc, RECT* rect);

    AlarmData record;

private:
    TCheckBox* Box(int i) const;
    TEdit* Edit(int i) const;
    float* Limit(int i);
};

// What the main window's alert commands call: the editor on the record
// (the 304 bytes of an alert) with the label's text, modal: 1 on OK with
// the record as edited, 0 when cancelled, -1 without an instrument record.
int EditAlertRecord(HWND owner, uint8_t* record, const char* label);
// Adds the record to the engine: its index, or -1 (no engine, or full).
int32_t AddAlertRecord(const uint8_t* record);
