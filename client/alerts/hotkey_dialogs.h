// The two hot-key windows: the help list of the built-in keys, and the
// editor that binds the main window's commands to keys.
#pragma once
#include "foundation/hotkeys.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xpstringgrid.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/forms.h"

#include <string>
#include <vector>

// The lines of the built-in key list: a title, an empty line, then each key
// text padded with blanks to 18 bytes and its meaning.
std::vector<std::string> BuiltInHotKeyLines();

// "快捷键说明": a read-only list of the built-in keys. It stays on top and is
// shown modelessly; "确定" hides it, "自定义快捷键" runs OnCustomize.
class Thotkeydlg : public TForm {
public:
    explicit Thotkeydlg(TComponent* owner);

    TXPMemo* Memo1;
    TXPButton* Button1;  // "自定义快捷键"
    TXPButton* Button2;  // "确定"
    // What "自定义快捷键" does (the owner opens the editor).
    TNotifyEvent OnCustomize;
};

// "设置快捷键": one grid row per command (row = command id), the command's
// name and its key text. OK checks every text against its canonical form and
// saves the table only when all of them passed.
class TSetHotkeyDlg : public TForm {
public:
    explicit TSetHotkeyDlg(TComponent* owner);

    void TabControl1Change(TObject* Sender);
    void Button1Click(TObject* Sender);

    TXPTabControl* TabControl1;
    TXPStringGrid* StringGrid1;
    TXPMemo* Memo1;
    TXPButton* Button1;  // "确定"
    TXPButton* Button2;  // "取消"
};
