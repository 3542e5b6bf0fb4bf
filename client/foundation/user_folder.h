// The per-user folder, always ending with a backslash. Start-up settles it
// before anything reads the user's settings.
#pragma once

extern char UserFolder[260];

// Sets the user folder, adding the closing backslash when it is missing.
void SetUserFolder(const char* path);

// True when an account id may name a folder of the user folder: 1 to 15
// characters of A-Z, a-z, 0-9, '_' and '-'. An id from the trading library
// or a login box must not reach another folder (nor a file of this one).
bool PlainAccountName(const char* id);
