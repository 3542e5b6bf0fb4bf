#include "user_folder.h"

#include <cstring>

char UserFolder[260] = "..\\..\\VemoUser\\";

void SetUserFolder(const char* path)
{
    if (!path) return;
    size_t n = std::strlen(path);
    bool closed = n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/');
    if (n + (closed ? 0 : 1) >= sizeof UserFolder) return;  // would not fit: keep the old folder
    std::memcpy(UserFolder, path, n);
    if (!closed) UserFolder[n++] = '\\';
    UserFolder[n] = 0;
}
