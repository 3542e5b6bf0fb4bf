// Opening things with the desktop: web and mail addresses and existing
// folders go to the desktop's opener (never through a command shell), and
// companion programs start by absolute path with a list of arguments. Both
// the opener and the program starter can be replaced, for tests.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/window.h"  // SW_ show states

// The show state a program takes when it is started without one.
constexpr int SW_SHOWDEFAULT = 10;

#include <functional>
#include <string>
#include <vector>

// Results of ShellExecuteA at or below 32 are failures.
constexpr int SE_ERR_FNF = 2;            // no such folder
constexpr int SE_ERR_ACCESSDENIED = 5;   // not something this program opens
constexpr int SE_ERR_NOASSOC = 31;       // a verb other than "open"
constexpr int SE_ERR_OPENED = 42;        // success as an integer


// Opens file with the verb "open" (null means the same). file is GBK: an
// address of the kind http:, https: or mailto: (letters of the scheme in
// any case), or a path of an existing folder (a relative one taken from
// the working folder). Anything else, a program name
// included, is refused without starting anything; params and dir are not
// used. The result, as an integer, is above 32 when the opener accepted it.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, int show);
inline bool ShellSucceeded(HINSTANCE result) { return reinterpret_cast<intptr_t>(result) > 32; }

// True when ShellExecuteA would hand this address or folder to the opener;
// *target receives what it would hand over (UTF-8: the address, or file://
// and the absolute folder).
bool ShellTargetOf(const std::string& gbk, std::string* target);

// Starts a companion program: path must be absolute (GBK); the arguments
// are passed as they are, one each, with no shell between. True when it
// started.
bool StartCompanionProgram(const std::string& path, const std::vector<std::string>& args);
// The same started in folder (GBK; its working folder).
bool StartCompanionProgramIn(const std::string& path, const std::vector<std::string>& args, const std::string& folder);

// The same with input on its standard input (StartProgramWithInput of
// process.h); a replacement starter gets the path and arguments only.
bool StartCompanionProgramWithInput(const std::string& path, const std::vector<std::string>& args,
                                    const std::string& input);

// Replacements for tests; an empty function restores the real one (the
// desktop's opener "xdg-open", and StartProgram of process.h).
using UrlOpener = std::function<bool(const std::string& utf8)>;
void SetUrlOpener(UrlOpener opener);
using ProgramStarter = std::function<bool(const std::string& path, const std::vector<std::string>& args)>;
void SetProgramStarter(ProgramStarter starter);
