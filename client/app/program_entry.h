// The program entry: the checks before the main window, the main window and
// its message loop, crash reports, and the restart the server may order.
#pragma once
#include <cstdint>

// Runs the entry; returns 0 in every case, as the program's exit code.
int WinMain(int argc, char** argv);
// Installs the crash-report handler when [Debug] SaveCrashDump is set and
// the report writer's marker "dbghelp.dll" lies in the program folder.
bool ArmCrashReportsIfEnabled();
// The program's own version into ProgramVersion; 1 when read.
int ReadProgramVersion();
// Deletes the broker interface's daily logs older than 30 days.
void RemoveOldBrokerLogs();
// Warns when the folder's file system has less than 50 MB free.
void WarnLowDisk(const char* folder);
// Shows the error report of a crashed run ("--crash-report <file>").
int ShowCrashReport(const char* reportFile);
