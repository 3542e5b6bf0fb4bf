// The big-order dialog of the charts' tick list ("大单提取"): the least
// current volume in lots a trade needs to be listed, and whether the filter
// holds for every chart from now on.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/vcl.h"

#include <cstdint>

class TDrawView;

class TBigAmount : public TForm {
public:
    // The box starts checked when defui.ini [UI] "BVEnabled" is not 0.
    explicit TBigAmount(TComponent* owner);
    TLabel* Label2;
    TLabel* Label1;
    TEdit* Edit1;
    TUpDown* UpDown1;
    TXPCheckBox* XPCheckBox1;
    TXPButton* Button1;
};

// Shows the dialog modal over the view, filled with the threshold; true on
// OK with the edit's number held to the up-down's range and the box's state.
bool AskBigOrderThreshold(TDrawView* view, int32_t& threshold, bool& alwaysOn);
