/*
 * Runs the file, colour, font and print dialogs behind Win32-style calls. Each entry point copies
 * the caller's record into a CommonDialogCall, and Ask passes it to the installed answerer or
 * shows a Qt dialog. Results are written back only after an accepted answer, so cancelling leaves
 * the caller's record as it was. Texts in the records are GBK and are converted where they meet
 * Qt.
 */
#include "platform/windows/dialogs.h"

#include "platform/base/gbk.h"
#include "platform/canvas/print.h"
#include "platform/files/path.h"
#include "platform/ondemand/modules.h"
#include "platform/windows/window_internal.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace {

// Guards g_answerer only.
std::mutex g_lock;
std::function<CommonDialogAnswer(const CommonDialogCall&)> g_answerer;

QString Q(const std::string& gbk) { return QString::fromUtf8(GbkToUtf8(gbk).c_str()); }
std::string G(const QString& s)
{
    QByteArray u = s.toUtf8();
    return Utf8ToGbk(std::string_view(u.constData(), size_t(u.size())));
}

// Gives the top-level window around the owner as the dialog's parent, or null when the owner has
// no known widget.
QWidget* OwnerWidget(HWND owner)
{
    auto w = winimpl::Find(owner);
    return w && w->widget ? w->widget->window() : nullptr;
}

// Shows the toolkit's own dialog when no answerer is installed.
CommonDialogAnswer Ask(const CommonDialogCall& call)
{
    // Copied under the lock and called outside it, so an answerer may itself call
    // SetCommonDialogAnswerer without deadlock, and a long-running one does not block other
    // threads.
    std::function<CommonDialogAnswer(const CommonDialogCall&)> answerer;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        answerer = g_answerer;
    }
    if (answerer) return answerer(call);
    CommonDialogAnswer a;
    // Widgets may be used only on the UI thread; elsewhere the caller gets the same untouched
    // answer as after a cancel.
    if (!winimpl::EnsureApp() || !winimpl::OnUiThread()) return a;
    QWidget* parent = OwnerWidget(call.owner);
    switch (call.kind) {
    case CommonDialogKind::Open:
    case CommonDialogKind::Save: {
        QFileDialog d(parent, Q(call.title));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(call.kind == CommonDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Without OFN_FILEMUSTEXIST an Open dialog also accepts a typed name that does not exist.
        d.setFileMode(call.kind == CommonDialogKind::Open && (call.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                                              : QFileDialog::AnyFile);
        // The sense is reversed: Qt confirms overwriting unless told not to, while the Win32 flag
        // asks for the prompt.
        if (!(call.flags & OFN_OVERWRITEPROMPT)) d.setOption(QFileDialog::DontConfirmOverwrite);
        QStringList filters;
        // Qt separates patterns by spaces, so "Text" with "*.txt;*.log" becomes "Text (*.txt
        // *.log)".
        for (const auto& [name, pattern] : call.filters)
            filters << Q(name) + " (" + Q(pattern).replace(';', ' ') + ")";
        if (!filters.isEmpty()) {
            d.setNameFilters(filters);
            // filterIndex counts from 1. An index outside the list, such as 0 or 9 with three
            // filters, selects the first.
            d.selectNameFilter(filters.value(call.filterIndex - 1, filters.first()));
        }
        // NativePath takes the record's path and its result is read as UTF-8, so Q must not be
        // applied to it.
        if (!call.initialDir.empty()) d.setDirectory(QString::fromUtf8(NativePath(call.initialDir).c_str()));
        if (!call.fileName.empty()) d.selectFile(QString::fromUtf8(NativePath(call.fileName).c_str()));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return a;
        a.ok = true;
        a.fileName = G(d.selectedFiles().first());
        // Back to counting from 1. If the selected filter is not in the list, indexOf gives -1 and
        // this becomes 0, which FileDialog takes as "leave nFilterIndex alone".
        a.filterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
        return a;
    }
    case CommonDialogKind::Colour: {
        QColorDialog d(QColor(GetRValue(call.colour), GetGValue(call.colour), GetBValue(call.colour)), parent);
        d.setOption(QColorDialog::DontUseNativeDialog);
        if (d.exec() != QDialog::Accepted) return a;
        QColor c = d.selectedColor();
        a.ok = true;
        a.colour = RGB(c.red(), c.green(), c.blue());
        return a;
    }
    case CommonDialogKind::Font: {
        QFont initial(Q(call.font.lfFaceName));
        // The sign of lfHeight is dropped, and 0 keeps Qt's default size.
        if (call.font.lfHeight) initial.setPixelSize(std::abs(int(call.font.lfHeight)));
        // Weight is reduced to bold or not: 600 and above comes back as 700, anything lower as
        // 400.
        initial.setBold(call.font.lfWeight >= 600);
        initial.setItalic(call.font.lfItalic != 0);
        QFontDialog d(initial, parent);
        d.setOption(QFontDialog::DontUseNativeDialog);
        if (d.exec() != QDialog::Accepted) return a;
        QFont f = d.selectedFont();
        a.ok = true;
        // Starts from the caller's font so that fields the dialog does not offer keep their
        // values.
        a.font = call.font;
        // A font sized in points has no pixel size, so it is converted at 96 pixels per inch and
        // rounded: 9 points give 12, 10 points give 13.
        int px = f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * 96 / 72 + 0.5);
        // A negative lfHeight means character height rather than cell height.
        a.font.lfHeight = -px;
        a.font.lfWeight = f.bold() ? 700 : 400;
        a.font.lfItalic = f.italic() ? 1 : 0;
        a.font.lfUnderline = f.underline() ? 1 : 0;
        a.font.lfStrikeOut = f.strikeOut() ? 1 : 0;
        std::string face = G(f.family());
        std::memset(a.font.lfFaceName, 0, sizeof a.font.lfFaceName);
        // At most one byte less than the array is copied, so the cleared last byte ends the name.
        std::memcpy(a.font.lfFaceName, face.data(), std::min(face.size(), sizeof a.font.lfFaceName - 1));
        // The dialog is not asked for a colour, so the caller's own goes back unchanged.
        a.colour = call.colour;
        return a;
    }
    case CommonDialogKind::Print: {
        // Qt's print dialog comes with the printing library, loaded now.
        const ondemand::PrintModule* printing = ondemand::Printing();
        if (!printing) return a;
        const ondemand::PrinterChoice c = printing->askPrinter(parent, GbkToUtf8(GetPrinterSetup().printerName));
        if (!c.ok) return a;
        a.ok = true;
        a.copies = c.copies;
        // Only one destination is filled in; a PDF file takes precedence over a printer name.
        if (!c.pdfFile.empty()) a.pdfFile = Utf8ToGbk(c.pdfFile);
        else a.printerName = Utf8ToGbk(c.printerName);
        return a;
    }
    }
    return a;
}

// lpstrFile is both input and output: it must hold the suggested name, or an empty string, on
// entry, and nMaxFile is its size including the terminator.
BOOL FileDialog(OPENFILENAMEA* ofn, CommonDialogKind kind)
{
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    CommonDialogCall call{};
    call.kind = kind;
    call.owner = ofn->hwndOwner;
    call.title = ofn->lpstrTitle ? ofn->lpstrTitle : (kind == CommonDialogKind::Open ? "Open" : "Save As");
    call.filters = ParseFileFilter(ofn->lpstrFilter);
    call.filterIndex = ofn->nFilterIndex ? int(ofn->nFilterIndex) : 1;
    call.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    // strnlen keeps the read inside the buffer even if no terminator is there.
    call.fileName = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    call.flags = ofn->Flags;
    CommonDialogAnswer a = Ask(call);
    if (!a.ok || a.fileName.empty()) return FALSE;
    std::string name = a.fileName;
    // The default extension goes on a name that has none.
    size_t slash = name.find_last_of("/\\");
    // Only the part after the last separator is searched for a dot, so "/v1.2/plan" still gets the
    // default extension although its folder has a dot.
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt && name.find('.', base) == std::string::npos)
        name += std::string(".") + ofn->lpstrDefExt;
    // Checked before anything is written, so a name that does not fit leaves the record untouched.
    if (name.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, name.c_str(), name.size() + 1);
    ofn->nFileOffset = WORD(base);
    size_t dot = name.find('.', base);
    // For "/tmp/a.txt" the file offset is 5 and the extension offset 7; without a dot it points at
    // the terminating zero.
    ofn->nFileExtension = WORD(dot == std::string::npos ? name.size() : dot + 1);
    if (a.filterIndex > 0) ofn->nFilterIndex = DWORD(a.filterIndex);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        std::string title = name.substr(base);
        // A long title is cut to fit, unlike the full name, which fails the call.
        size_t n = std::min(title.size(), size_t(ofn->nMaxFileTitle - 1));
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    // A bare name has no folder to change to. A failed chdir does not fail the call, since the
    // file has been chosen.
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && base > 0) {
        std::string folder = NativePath(name.substr(0, base));
        if (::chdir(folder.c_str()) != 0) {
        }
    }
    return TRUE;
}

}  // namespace

// Reads pairs of zero-terminated strings up to an empty one: "Text\0*.txt\0\0" gives one pair. The
// closing empty string is required, as nothing else bounds the loop. Null gives an empty list.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCSTR filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    const char* p = filter;
    while (*p) {
        std::string name = p;
        p += name.size() + 1;
        if (!*p) break;  // a name without a pattern ends the list
        std::string pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(std::move(name), std::move(pattern));
    }
    return out;
}

// An empty function brings the Qt dialogs back. A call already under way keeps the copy it took.
void SetCommonDialogAnswerer(std::function<CommonDialogAnswer(const CommonDialogCall&)> answerer)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_answerer = std::move(answerer);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return FileDialog(ofn, CommonDialogKind::Open); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return FileDialog(ofn, CommonDialogKind::Save); }

BOOL ChooseColorA(CHOOSECOLORA* cc)
{
    if (!cc) return FALSE;
    CommonDialogCall call{};
    call.kind = CommonDialogKind::Colour;
    call.owner = cc->hwndOwner;
    // Without CC_RGBINIT the caller's rgbResult is ignored and the dialog starts at black.
    call.colour = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    CommonDialogAnswer a = Ask(call);
    if (!a.ok) return FALSE;
    cc->rgbResult = a.colour & 0xFFFFFF;
    return TRUE;
}

BOOL ChooseFontA(CHOOSEFONTA* cf)
{
    if (!cf || !cf->lpLogFont) return FALSE;
    CommonDialogCall call{};
    call.kind = CommonDialogKind::Font;
    call.owner = cf->hwndOwner;
    call.colour = cf->rgbColors;
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) call.font = *cf->lpLogFont;
    CommonDialogAnswer a = Ask(call);
    if (!a.ok) return FALSE;
    *cf->lpLogFont = a.font;
    // An installed answerer may fill the whole face array, so the terminator is set here again.
    cf->lpLogFont->lfFaceName[LF_FACESIZE - 1] = 0;
    // The colour is returned only to callers that asked for effects.
    if (cf->Flags & CF_EFFECTS) cf->rgbColors = a.colour & 0xFFFFFF;
    // Tenths of a point at 96 pixels per inch: a height of -12 gives 12 * 720 / 96 = 90, which is
    // 9 points.
    cf->iPointSize = std::abs(int(a.font.lfHeight)) * 72 * 10 / 96;
    return TRUE;
}

BOOL PrintDialog(HWND owner)
{
    CommonDialogCall call{};
    call.kind = CommonDialogKind::Print;
    call.owner = owner;
    CommonDialogAnswer a = Ask(call);
    if (!a.ok) return FALSE;
    // The current setup is read first so that settings other than the three below survive. Both
    // destinations are overwritten, so an earlier PDF file does not linger once a printer is
    // chosen.
    PrinterSetup s = GetPrinterSetup();
    s.pdfFile = a.pdfFile;
    s.printerName = a.printerName;
    // A count of zero or less becomes one copy.
    s.copies = a.copies > 0 ? a.copies : 1;
    SetPrinterSetup(s);
    return TRUE;
}
