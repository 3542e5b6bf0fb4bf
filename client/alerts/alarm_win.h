// The alert pop-up: the list of alerts that have fired, shown without an
// owner so that it stays up while the user works in the main window.
#pragma once
#include "vcl/forms.h"

class TListBox;

class TAlarmWin : public TForm {
public:
    TAlarmWin();
    // Refills the list with the engine's fired alerts, newest last.
    void RefreshList();

    TListBox* List;
};
