// Process-wide flags that say a modal dialog of the program is open. The main
// window holds them, but every room that shows a modal dialog sets them, so
// they live at the bottom where all of those rooms can reach them.
#pragma once

// Set by the caller of a modal dialog (the login window, the network,
// speed-test, add-server and change-password dialogs, the keyboard wizard)
// around the dialog's modal loop.
extern bool ModalDialogOpen;
// Set while a modal dialog of the main window or a view shows: views are
// not opened from outside it.
extern bool ModalDialogShowing;

// Sets ModalDialogOpen while it lives and then puts back what it was, so a
// dialog opened from a dialog leaves the flag set for the outer one.
class ModalDialogScope {
public:
    ModalDialogScope() : was(ModalDialogOpen) { ModalDialogOpen = true; }
    ~ModalDialogScope() { ModalDialogOpen = was; }
    ModalDialogScope(const ModalDialogScope&) = delete;
    ModalDialogScope& operator=(const ModalDialogScope&) = delete;

private:
    bool was;
};
