// The running program, other programs it starts, and the disk it runs from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Full path of the program file as a system path ('/' separated), or "".
std::string GetModuleFileNameA();
// Test seam: makes GetModuleFileNameA answer path; null restores the real one.
void SetModuleFileNameOverride(const char* path);

// Starts a companion program by path, never through a shell: "X.exe" names
// the executable "X" (the name without ".exe" when that exists). A relative
// path is taken from the working folder and made absolute. True when the
// program started.
bool StartProgram(const char* path, const std::vector<std::string>& args);
// Replaces the running process by a new start of the program file with the
// given arguments; returns only when that fails.
bool RestartProgram(const std::vector<std::string>& args);

// Bytes available to the caller on the file system holding the path; false
// when the query fails.
bool GetDiskFreeSpaceExA(const char* path, uint64_t* bytesAvailable);
// Test seam for the free-space query; null restores the real one.
using FreeSpaceQuery = bool (*)(const char* path, uint64_t* bytesAvailable);
void SetFreeSpaceQuery(FreeSpaceQuery query);
