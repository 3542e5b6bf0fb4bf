/*
 * Finds the user's data folder from the environment, makes it if asked, and returns its path in
 * GBK. Both accepted ids give the same folder. The path stays UTF-8 for the file system calls and
 * is converted only at the end.
 */
#include "platform/system/specialfolder.h"
#include "platform/base/gbk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& p)
{
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& p)
{
    // Starting at 1 skips the leading '/': "/a/b" makes "/a", then "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes up for a plain file, so the result is checked.
    return IsFolder(p);
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND, char* path, int csidl, BOOL create)
{
    if (!path) return FALSE;
    path[0] = 0;
    if (csidl != CSIDL_APPDATA && csidl != CSIDL_LOCAL_APPDATA) return FALSE;
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return FALSE;
        folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!IsFolder(folder) && (!create || !MakeFolders(folder))) return FALSE;
    std::string gbk = Utf8ToGbk(folder);
    // The ending zero needs a byte too, so at most 259 bytes fit.
    if (gbk.size() >= size_t(MAX_SPECIAL_PATH)) return FALSE;
    std::memcpy(path, gbk.c_str(), gbk.size() + 1);
    return TRUE;
}
