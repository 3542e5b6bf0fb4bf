/*
 * Decides what may be handed to the desktop and starts companion programs by absolute path.
 * ShellExecuteA passes its text through ShellTargetOf, which accepts web and mail addresses and
 * existing folders, and gives the resulting UTF-8 target to the opener. The companion starters
 * check the path and forward to the process functions. Replacement functions for both routes sit
 * behind one mutex; they are copied under it and called after it is released, so a replacement may
 * itself call the setters.
 */
#include "platform/system/shell.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"
#include "platform/system/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_lock;
UrlOpener g_opener;
ProgramStarter g_starter;

// Widens to pointer size first, so ShellSucceeded gets the same integer back.
HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); }

// The desktop's opener, given the target as its one argument.
bool DesktopOpen(const std::string& target) { return LaunchProgram("xdg-open", {target}, std::string()); }

std::string LowerScheme(const std::string& s)
{
    size_t colon = s.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = s.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}
}  // namespace

// *target is written on success alone.
bool ShellTargetOf(const std::string& gbk, std::string* target)
{
    if (gbk.empty()) return false;
    // Control characters never belong to an address or a folder
    // we hand on; they could split or disguise what the opener sees.
    for (unsigned char c : gbk)
        if (c < 0x20 || c == 0x7F) return false;
    std::string scheme = LowerScheme(gbk);
    if (scheme == "http" || scheme == "https") {
        // A web address names a host: "http://" and something after it.
        size_t colon = gbk.find(':');
        if (gbk.compare(colon + 1, 2, "//") != 0 || gbk.size() <= colon + 3) return false;
        if (gbk.find(' ') != std::string::npos) return false;
        *target = GbkToUtf8(gbk);
        return true;
    }
    if (scheme == "mailto") {
        // The prefix "mailto:" is 7 characters long, so an address without a recipient is refused.
        if (gbk.size() <= 7 || gbk.find(' ') != std::string::npos) return false;
        *target = GbkToUtf8(gbk);
        return true;
    }
    if (!scheme.empty() && scheme.size() > 1) return false;  // file:, javascript:, ... (one letter: a drive)
    if (PathTooLong(gbk)) return false;
    std::string native = NativePath(gbk);
    if (native.empty()) return false;
    // A relative folder is taken from the working folder.
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        native = std::string(cwd) + "/" + native;
    }
    struct stat st;
    // Existing files that aren't folders are refused too, which keeps documents and programs from
    // reaching the opener.
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    char real[PATH_MAX];
    if (!::realpath(native.c_str(), real)) return false;
    *target = std::string("file://") + real;
    return true;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    if (verb && std::string(verb) != "open") return Result(SE_ERR_NOASSOC);
    if (!file) return Result(SE_ERR_FNF);
    std::string target;
    if (!ShellTargetOf(file, &target)) {
        std::string scheme = LowerScheme(file);
        return Result(scheme.size() > 1 ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
    }
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        opener = g_opener;
    }
    bool ok = opener ? opener(target) : DesktopOpen(target);
    return Result(ok ? SE_ERR_OPENED : SE_ERR_FNF);
}

bool StartCompanionProgram(const std::string& path, const std::vector<std::string>& args)
{
    return StartCompanionProgramIn(path, args, std::string());
}

bool StartCompanionProgramIn(const std::string& path, const std::vector<std::string>& args, const std::string& folder)
{
    std::string native = NativePath(path);
    // The native form serves for this check alone; the starter receives the GBK path and converts
    // it again.
    if (native.empty() || native[0] != '/') return false;
    ProgramStarter starter;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        starter = g_starter;
    }
    // A replacement starter isn't told the folder.
    if (starter) return starter(path, args);
    return StartProgram(path.c_str(), args, folder.empty() ? nullptr : folder.c_str());
}

bool StartCompanionProgramWithInput(const std::string& path, const std::vector<std::string>& args,
                                    const std::string& input)
{
    std::string native = NativePath(path);
    if (native.empty() || native[0] != '/') return false;
    ProgramStarter starter;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        starter = g_starter;
    }
    if (starter) return starter(path, args);
    return StartProgramWithInput(path.c_str(), args, input);
}

void SetUrlOpener(UrlOpener opener)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Takes effect from the next call; an open already under way keeps the copy it made.
    g_opener = std::move(opener);
}

void SetProgramStarter(ProgramStarter starter)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_starter = std::move(starter);
}
