// Internals of the common controls (tree view, list view, header): the
// classes a superclass may copy. Not for use outside client/platform.
#pragma once
#include "platform/windows/winmsg.h"

class QWidget;
class QFont;

namespace commimpl {

// A common-control class whose windows are Qt widgets (makeWidget null: a
// window that paints itself).
struct CommonClass {
    const char* name;
    WNDPROC proc;
    QWidget* (*makeWidget)(HWND, QWidget*, DWORD);
};
void AddCommonClass(const CommonClass& c);

// The height of a line of text in the font, Chinese included: Chinese
// characters come from a fallback font when the font has none, and that
// font's ascent and descent are often larger. Rows of the list box, list
// view and tree view are never lower.
int TextLineHeight(const QFont& font);

}  // namespace commimpl
