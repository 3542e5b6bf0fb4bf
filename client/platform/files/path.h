// Paths as the system writes them ("..\cfg\Setting.ini", any letter case,
// GBK bytes) turned into the operating system's paths. This is the one place
// where that happens.
#pragma once
#include <string>
#include <string_view>

// The native (UTF-8, '/'-separated) path for a system path. Each component
// that exists in another letter case is replaced by the existing name; from
// the first component that exists in no case on, the given names are kept,
// so a new file or folder is created with the case given.
std::string NativePath(std::string_view systemPath);
// The system path converted (UTF-8, '/'-separated) with no look-up: what
// NativePath gives whenever that path exists as written.
std::string NativePathAsWritten(std::string_view systemPath);
// The same, for a caller that already knows the working folder (absolute,
// native), so that it is not asked for again.
std::string NativePath(std::string_view systemPath, const std::string& workingFolder);
// NativePath for a caller that has just found the path missing as written
// (an open that failed): the search without checking that again.
std::string NativePathSearched(std::string_view systemPath);
// The native path an earlier search found for a path that did not exist as
// written (given here as NativePathAsWritten gives it), while the folders it
// searched stand unchanged (as NativePath trusts them); false when none is
// kept. Only inside a run of look-ups (ProfileBurst) or for an absolute
// path, where the key costs no system call: an open tries it before the path
// as written, which would fail.
bool KeptNativePath(const std::string& asWritten, std::string& native);

// True when the system path is too long for the fixed path buffers of the
// system (MAX_PATH characters or more); such a path creates and opens nothing.
bool PathTooLong(std::string_view systemPath);

// Separators of system paths ('\\' or '/') found without taking the second
// byte of a double-byte GBK character for one. The last separator, the first
// at or after from (a character boundary), and whether the path ends in one;
// npos when none.
size_t LastSeparator(std::string_view systemPath);
size_t NextSeparator(std::string_view systemPath, size_t from = 0);
bool EndsWithSeparator(std::string_view systemPath);
