// The main window's side of the login: running the login window and the two
// steps its login thread performs (TMFrame methods, declared in mframe.h).
#pragma once

// Answers the login window in place of the user (tests of the program that
// are not about the login): the modal result to act on. Null: the window
// is shown.
extern int (*LoginDialogRunner)(int mode);

// Makes the login thread of a login window run the main window's two steps
// (MFrame's StartNormalClient and CreateDataClients). ShowLogin does it.
void RegisterLoginSteps();

// Set while the main window is made behind the start-up login window: its
// FormCreate then stops before the login (TMFrame::CreateBehindLogin).
extern bool MadeBehindLogin;
