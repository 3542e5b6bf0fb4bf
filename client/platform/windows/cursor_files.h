// The program's own cursors: "cursors/<name>.cur" beside the program, loaded
// once by name and handed out as cursor handles beside the system ones.
#pragma once
#include "platform/base/winhandles.h"

#include <QtGui/QCursor>

// The cursor of that name, or null when the name is not a plain name (letters,
// digits, '_') or its file is missing or unreadable.
HCURSOR LoadProgramCursor(const char* name);
// What a cursor handle shows: a loaded cursor or a system shape.
QCursor CursorOf(HCURSOR cursor);
