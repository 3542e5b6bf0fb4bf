// Crash reports: a handler of fatal signals, on its own stack, that writes a
// report file and can show the error report through a second start of the
// program, then ends the process with a code derived from the signal.
#pragma once
#include <string>

struct CrashReportSetup {
    std::string dumpFolder;  // system path of the folder that receives reports
    std::string baseName;    // report files are <dumpFolder>/<baseName>_<yyyymmddhhmmss>.dmp
    std::string reporter;    // program started as "<reporter> --crash-report <file>"; empty: none
};

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
bool InstallCrashHandler(const CrashReportSetup& setup);
// Once the error report can be shown (its dialog exists), reports start the
// reporter program; before that they only write the file.
void SetCrashReporterReady(bool ready);
// The exit code of a process ended by a fatal signal.
inline int CrashExitCode(int signal) { return 128 + signal; }
