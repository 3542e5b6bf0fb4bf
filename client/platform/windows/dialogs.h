// The common dialogs: open and save a file, choose a colour, a font, a
// printer. They are the toolkit's own dialogs (never the desktop's), so
// they behave the same everywhere, offscreen included. A test can install
// an answerer that sees every dialog and answers in place of the user.
#pragma once
#include "platform/canvas/gdi.h"

#include <functional>
#include <string>

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAMEA {
    DWORD lStructSize = sizeof(OPENFILENAMEA);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    LPCSTR lpstrFilter = nullptr;  // pairs "name\0pattern\0", ended by an extra "\0"
    LPSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;  // 1-based; 0 = the first
    LPSTR lpstrFile = nullptr;  // in: the initial name; out: the chosen path (GBK)
    DWORD nMaxFile = 0;
    LPSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;
};

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
struct CHOOSECOLORA {
    DWORD lStructSize = sizeof(CHOOSECOLORA);
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 entries
    DWORD Flags = 0;
};

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
struct CHOOSEFONTA {
    DWORD lStructSize = sizeof(CHOOSEFONTA);
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LOGFONTA* lpLogFont = nullptr;
    int iPointSize = 0;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
};

// What a dialog asks and what the answer is. Texts GBK.
enum class CommonDialogKind { Open, Save, Colour, Font, Print };
struct CommonDialogCall {
    CommonDialogKind kind;
    HWND owner = nullptr;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;  // name, pattern
    int filterIndex = 1;
    std::string initialDir;
    std::string fileName;  // the initial name
    DWORD flags = 0;
    COLORREF colour = 0;  // colour and font dialogs: the initial colour
    LOGFONTA font{};      // font dialog: the initial font
};
struct CommonDialogAnswer {
    bool ok = false;
    std::string fileName;  // open and save: the chosen path
    int filterIndex = 1;
    COLORREF colour = 0;
    LOGFONTA font{};
    std::string pdfFile;       // print: print to this PDF file instead
    std::string printerName;   // print: the chosen printer
    int copies = 1;
};
// While set, the dialogs show nothing and take the answerer's answer. An
// empty function removes it.
void SetCommonDialogAnswerer(std::function<CommonDialogAnswer(const CommonDialogCall&)> answerer);

// TRUE when the user chose; the results go into the structure. A chosen
// path longer than the buffer gives FALSE and leaves the buffer alone.
// Without OFN_NOCHANGEDIR the working folder becomes the chosen file's.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
BOOL ChooseColorA(CHOOSECOLORA* cc);
BOOL ChooseFontA(CHOOSEFONTA* cf);
// The print dialog: on TRUE the printer setup (print.h) follows the choice.
BOOL PrintDialog(HWND owner);

// The filter pairs of an OPENFILENAMEA filter text.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCSTR filter);
