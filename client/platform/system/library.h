// Run-time libraries. A library name "Foo.dll" stands for the shared object
// "Foo.so" in the program folder (the folder of the running executable); it
// is always loaded by its absolute path, so no search path (LD_LIBRARY_PATH,
// the working folder) can put another library in its place. Letter case of
// the name is ignored as for every file of the system.
#pragma once
#include "platform/base/wintypes.h"

#include <string>

typedef void* HMODULE;
typedef void (*FARPROC)();

// Loads the library (or takes another reference to it when loaded); null
// when it is missing or cannot be loaded.
HMODULE LoadLibraryA(LPCSTR name);
// The library when it is already loaded, else null; null names the program
// itself. Takes no reference.
HMODULE GetModuleHandleA(LPCSTR name);
// An export by name, or null.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Drops one reference taken by LoadLibraryA.
BOOL FreeLibrary(HMODULE module);

// The native path a library name loads from ("" for an empty name). A name
// with a folder part is taken relative to the program folder unless it is
// absolute; the extension ".dll" (any case) becomes ".so".
std::string LibraryPath(LPCSTR name);

// Test seam: libraries are looked for in this native folder in place of the
// program folder; an empty text restores the program folder.
void SetLibraryFolder(const std::string& nativeFolder);
