/*
 * Runs the system's file, colour, font and print dialogs on behalf of components. Except for
 * printing, each Execute copies the component's fields into a Windows structure, shows the dialog,
 * and writes the choices back only if it succeeds. After a cancel or an error the fields therefore
 * keep their earlier values.
 */
#include "vcl/dialogs.h"

#include "platform/windows/dialogs.h"

#include <cstring>
#include <vector>

HWND TCommonDialog::OwnerHandle() const
{
    // Climbs the owner chain to the nearest control that already has a window; checking
    // HandleAllocated first skips those without one. Null means the dialog has no owner window.
    for (TComponent* c = GetOwner(); c; c = c->GetOwner())
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) return w->GetHandle();
    return nullptr;
}

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool save)
{
    // "a|b|c|d" becomes "a\0b\0c\0d\0\0".
    std::string filter = Filter;
    for (char& c : filter)
        if (c == '|') c = '\0';
    filter.append(2, '\0');
    // Leaves room for a longer choice: a 300-byte name gives 301 + 512 = 813 bytes. The zero fill
    // terminates the copied name.
    std::vector<char> file(std::max<size_t>(260, FileName.size() + 1) + 512, '\0');
    std::memcpy(file.data(), FileName.c_str(), FileName.size());
    OPENFILENAMEA ofn;
    ofn.hwndOwner = OwnerHandle();
    // Tests the field, since the local copy is never empty after the two added terminators.
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    // Filters count from 1, so zero or a negative index selects the first.
    ofn.nFilterIndex = DWORD(FilterIndex > 0 ? FilterIndex : 1);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    const std::pair<TOpenOption, DWORD> flags[] = {
        {ofReadOnly, OFN_READONLY},           {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
        {ofHideReadOnly, OFN_HIDEREADONLY},   {ofNoChangeDir, OFN_NOCHANGEDIR},
        {ofPathMustExist, OFN_PATHMUSTEXIST}, {ofFileMustExist, OFN_FILEMUSTEXIST},
        {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN}, {ofEnableSizing, OFN_ENABLESIZING}};
    for (auto [o, f] : flags)
        if (Options.Contains(o)) ofn.Flags |= f;
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) return false;
    FileName = AnsiString(file.data());
    FilterIndex = int(ofn.nFilterIndex);
    return true;
}

bool TColorDialog::Execute()
{
    CHOOSECOLORA cc;
    cc.hwndOwner = OwnerHandle();
    // The dialog needs real RGB, so a system colour is resolved here and comes back as a plain
    // one: clBtnFace returns as 0xC8D0D4 if accepted unchanged.
    cc.rgbResult = ColorToRGB(Color);
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorA(&cc)) return false;
    Color = TColor(cc.rgbResult);
    return true;
}

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), Font(new TFont) {}
TFontDialog::~TFontDialog() { delete Font; }

bool TFontDialog::Execute()
{
    LOGFONTA lf{};
    lf.lfHeight = Font->GetHeight();
    lf.lfWeight = Font->GetStyle().Contains(fsBold) ? 700 : 400;
    lf.lfItalic = Font->GetStyle().Contains(fsItalic) ? 1 : 0;
    lf.lfUnderline = Font->GetStyle().Contains(fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = Font->GetStyle().Contains(fsStrikeOut) ? 1 : 0;
    std::string face = Font->GetName();
    // Copies at most 31 bytes of the 32-byte field, so the last zero from the initialiser still
    // ends a long name.
    std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
    CHOOSEFONTA cf;
    cf.hwndOwner = OwnerHandle();
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_SCREENFONTS;
    cf.rgbColors = ColorToRGB(Font->GetColor());
    if (!ChooseFontA(&cf)) return false;
    Font->SetName(AnsiString(lf.lfFaceName));
    Font->SetHeight(lf.lfHeight);
    TFontStyles st;
    // Weights from 600 up count as bold; the style holds no finer weight, so a 600 face reopens as
    // 700.
    if (lf.lfWeight >= 600) st << fsBold;
    if (lf.lfItalic) st << fsItalic;
    if (lf.lfUnderline) st << fsUnderline;
    if (lf.lfStrikeOut) st << fsStrikeOut;
    Font->SetStyle(st);
    Font->SetColor(TColor(cf.rgbColors));
    return true;
}

bool TPrintDialog::Execute() { return PrintDialog(OwnerHandle()) != FALSE; }
