// The running program, other programs it starts, and the disk it runs from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Full path of the program file as a system path ('/' separated), or "".
std::string GetModuleFileNameA();
// Test seam: makes GetModuleFileNameA answer path; null restores the real one.
void SetModuleFileNameOverride(const char* path);
// The folder of the program file with its trailing separator, or "".
std::string ProgramFolder();

// Starts a companion program by path, never through a shell: "X.exe" names
// the executable "X" (the name without ".exe" when that exists). A relative
// path is taken from the working folder and made absolute. True when the
// program started.
bool StartProgram(const char* path, const std::vector<std::string>& args, const char* folder = nullptr);
// folder (GBK, resolved like path) is the working folder the program starts
// in; null: this program's.
// The same in this program's working folder, with input (at most PIPE_BUF
// bytes) waiting on the program's standard input, which then ends: a way
// to hand a program a secret that its command line would show to every
// local user.
bool StartProgramWithInput(const char* path, const std::vector<std::string>& args, const std::string& input);

// The one way this program starts another: program (a native path, or a
// bare name looked up in the folders of PATH) with the native arguments,
// in folder (native; empty: this program's working folder), never through
// a shell. The child is waited for in the background when it ends, so no
// finished child stays behind as a zombie. True when it started.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
// The absolute path of the first executable file of that name in the
// folders of PATH, or "" (also for a name with a '/').
std::string FindOnSearchPath(const std::string& name);

// The ids of this user's running processes whose program file is the
// absolute system path (symbolic links resolved on both sides).
std::vector<int> FindOwnProcessesOf(const std::string& systemPath);
// Asks a process to end, as a window system's close does (SIGTERM); true
// when the request was delivered.
bool AskProcessToEnd(int pid);
// The id of this process.
uint32_t GetCurrentProcessId();
// The absolute system path of a program path as StartProgram resolves it
// ("X.exe" names "X" when that exists), or "" when the path is empty.
std::string ResolveProgramPath(const char* path);
// A program that must lie inside folder (GBK): path is taken relative to
// folder. Returns the folder and path joined (GBK, as StartProgram takes
// it), or "" when path is absolute, names a drive, steps up with "..", names
// no existing file, or leads (symbolic links resolved on both sides) to a
// file outside the folder.
std::string ResolveProgramInside(const char* path, const std::string& folder);
// Replaces the running process by a new start of the program file with the
// given arguments; returns only when that fails.
bool RestartProgram(const std::vector<std::string>& args);

// Bytes available to the caller on the file system holding the path; false
// when the query fails.
bool GetDiskFreeSpaceExA(const char* path, uint64_t* bytesAvailable);
// Test seam for the free-space query; null restores the real one.
using FreeSpaceQuery = bool (*)(const char* path, uint64_t* bytesAvailable);
void SetFreeSpaceQuery(FreeSpaceQuery query);

// Lowers the calling thread to the idle priority (it runs only when nothing
// else wants the processor); false when the system refused.
bool SetCurrentThreadIdlePriority();
