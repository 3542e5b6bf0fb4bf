// "周期循环次序": the order in which the period key steps through the chart
// periods, and which of them it visits.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "vcl/forms.h"

// The period's text in the list ("闪电图", "1分钟", ...); null beyond code 14.
const char* CyclePeriodText(int code);

class TCycleOrder : public TForm {
public:
    explicit TCycleOrder(TComponent* owner);

    // Moves the selected item up or down one place.
    void XPButton1Click(TObject* Sender);
    void XPButton2Click(TObject* Sender);
    // Stores the order when at least two periods are ticked.
    void XPButton3Click(TObject* Sender);

    TLabel* Label1;
    TXPCheckListBox* XPCheckListBox1;
    TXPButton* XPButton1;  // "上移"
    TXPButton* XPButton2;  // "下移"
    TXPButton* XPButton3;  // "确定"
    TXPButton* XPButton4;  // "取消"

private:
    void Exchange(int a, int b);
};
