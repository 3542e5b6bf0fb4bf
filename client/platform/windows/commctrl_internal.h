// Internals of the common controls (tree view, list view, header): the
// classes a superclass may copy. Not for use outside client/platform.
#pragma once
#include "platform/windows/winmsg.h"

class QWidget;

namespace commimpl {

// A common-control class whose windows are Qt widgets (makeWidget null: a
// window that paints itself).
struct CommonClass {
    const char* name;
    WNDPROC proc;
    QWidget* (*makeWidget)(HWND, QWidget*, DWORD);
};
void AddCommonClass(const CommonClass& c);

}  // namespace commimpl
