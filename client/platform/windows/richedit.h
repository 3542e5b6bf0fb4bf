// The rich edit control: window class "RichEdit20A" over Qt's text editor.
// It holds plain text (GBK) in the control's font, with undo, cut, copy,
// paste, read-only mode, paragraph indents and link detection.
//
// Positions and ranges (EM_EXSETSEL, EM_GETTEXTRANGE, the link notice) are
// byte offsets in the GBK text that WM_GETTEXT returns, line breaks being
// one byte ("\n"; "\r\n" and "\r" given to the control become "\n"). So a
// range read from a notice selects or fetches exactly those bytes.
//
// Link detection (EM_AUTOURLDETECT): addresses starting with "http://",
// "https://", "ftp://", "mailto:", "news:", "file:" or "www." up to the next
// blank, control character, quote, angle bracket or non-ASCII character
// (closing punctuation is left out) show as links. With ENM_LINK in the
// event mask, mouse messages over a link are first offered to the parent as
// WM_NOTIFY / EN_LINK with the link's range; a non-zero answer swallows the
// message. Other notices: EN_CHANGE (WM_COMMAND) with ENM_CHANGE, after
// changes made by the user or by EM_REPLACESEL (not by WM_SETTEXT).
#pragma once
#include "platform/windows/controls.h"
#include "platform/windows/notify.h"
#include "platform/windows/dragdrop.h"  // POINTL
#include "platform/windows/winmsg.h"

#include <string_view>
#include <vector>

constexpr const char* WC_RICHEDIT = "RichEdit20A";
// Registers the class (once; the class library calls it).
void RegisterRichEditControl();

// Edit messages the rich edit answers besides those of controls.h.
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_POSFROMCHAR = 0x00D6;  // wParam POINTL*: the client point of the character at lParam

// Rich edit messages.
constexpr UINT EM_CANPASTE = WM_USER + 50;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;
constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;
constexpr UINT EM_GETAUTOURLDETECT = WM_USER + 92;

// Event mask bits (EM_SETEVENTMASK).
constexpr DWORD ENM_NONE = 0;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_PROTECTED = 0x00200000;
constexpr DWORD ENM_LINK = 0x04000000;

// Notification codes.
constexpr UINT EN_SELCHANGE = 0x0702;
constexpr UINT EN_LINK = 0x070B;

// Styles of the rich edit besides the edit's.
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_SAVESEL = 0x8000;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;  // -1: to the end of the text
};

struct TEXTRANGEA {
    CHARRANGE chrg;
    char* lpstrText;  // receives the bytes and a terminating zero
};

// lParam of WM_NOTIFY / EN_LINK: the mouse message over the link and the
// link's range.
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};

// The addresses link detection finds in a GBK text, as byte ranges.
std::vector<CHARRANGE> FindTextLinks(std::string_view gbk);

// Paragraph format: indents in twips (1/1440 inch; 15 twips a pixel).
constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wReserved;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    short cTabCount;
    LONG rgxTabs[32];
};
