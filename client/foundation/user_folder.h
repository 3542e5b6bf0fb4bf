// The per-user folder, always ending with a backslash. Start-up settles it
// before anything reads the user's settings.
#pragma once

extern char UserFolder[260];

// Sets the user folder, adding the closing backslash when it is missing.
void SetUserFolder(const char* path);
