// What the windows show, in words, for a check that drives the real program
// from outside (it cannot read the screen's text). With CL_TEST_TEXTS=FILE in
// the environment the program writes the texts to FILE each time it gets
// SIGUSR1; without it nothing is installed and the signal keeps its default.
#pragma once
#include <string>

// One line a window, UTF-8: each visible top-level window
//   window<TAB>class<TAB>name<TAB>title
// followed by its visible descendants, depth first in creation order,
//   child<TAB>class<TAB>name<TAB>text
// where the text is the window text, or the page's plain text for a page
// view (a text browser, whatever its class); line breaks are written as
// "\n" and tabs as spaces.
std::string VisibleWindowTexts();

// Writes VisibleWindowTexts() to path (replacing it whole, so a reader never
// sees half a file) on the user-interface thread each time the process gets
// SIGUSR1. False when the watch cannot be set up (no application yet, or no
// pipe). Installed once; a later call only changes the path.
bool WatchWindowTextRequests(const std::string& path);
