// The system indicator library the program ships: formula texts written for
// this system, put into a library by the program's own writer.
#pragma once
#include <string>

class CVmIndexManager;

// Fills the (empty) library with the system groups and indicators, each
// compiled and flagged as a system indicator. False when one of the texts
// does not compile (the library then holds the ones before it).
bool BuildSystemLibrary(CVmIndexManager* library);
// The enciphered system library file under the key: what resources/cfg/
// VmIndexS.dat holds.
std::string SystemLibraryFile(const std::string& key);
