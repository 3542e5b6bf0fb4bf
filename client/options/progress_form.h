// "当前进度": the small modal form that shows how far a long run has come
// and lets the user cancel it. The run itself goes on in the handlers of
// the messages its modal loop dispatches.
#pragma once
#include "uitoolkit/xpbutton.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

class TVMProgressForm : public TForm {
public:
    explicit TVMProgressForm(TComponent* owner);

    // Position 0, not completed, painted at once.
    void Reset();
    // Reaching the bar's maximum marks the run completed.
    void SetPosition(int position);
    // "取消": closes the form, which ends its modal loop.
    void XPButton1Click(TObject* Sender);

    TProgressBar* ProgressBar1;
    TXPButton* XPButton1;
    bool completed = false;
};
