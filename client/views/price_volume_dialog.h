// The range of the price-volume statistics ("价量分布图设置"): a least tick
// volume and the whole day, the last minutes or a span of the day. The
// owning chart fills it from its range and reads it back after OK.
#pragma once
#include "marketdata/stkptr.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/vcl.h"

class TDateTimePicker;

class TPriceVolumeSettingDialog : public TForm {
public:
    TPriceVolumeSettingDialog(TComponent* owner, const STKPTR& stock);

    TGroupBox* Frame;
    TLabel *Label2, *Label3, *Label4, *Label5, *Label6;
    TXPEdit* VolumeLimit;
    TUpDown* VolumeUpDown;
    TXPRadioButton *All, *Near, *Range;
    TXPEdit* TimeLimit;
    TUpDown* TimeUpDown;
    TDateTimePicker *StartTime, *EndTime;
    TXPCheckBox* Default;
    TXPButton *OK, *CANCEL;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void TimeChange(TObject* sender);
    void OKClick(TObject* sender);

    // The chart's range into the controls: mode 0 whole day, 1 the last
    // minutes (param1), 2 from param1 to param2 (minutes of the day, 1440
    // and above after midnight); the pickers carry the market's trading date.
    void Fill(int32_t volumeLimit, int32_t mode, int32_t param1, int32_t param2);
    // The controls' answer: minutes for mode 1, start and end as hour x 60 +
    // minute for mode 2.
    void Read(int32_t& volumeLimit, int32_t& mode, int32_t& minutes, int32_t& start, int32_t& end) const;

    STKPTR stock;
};
