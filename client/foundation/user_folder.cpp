#include "user_folder.h"

#include "platform/files/path.h"

#include <cstring>

char UserFolder[260] = "..\\..\\VemoUser\\";

void SetUserFolder(const char* path)
{
    if (!path) return;
    size_t n = std::strlen(path);
    bool closed = EndsWithSeparator(path);  // a GBK character may end in the byte of '\\'

    if (n + (closed ? 0 : 1) >= sizeof UserFolder) return;  // would not fit: keep the old folder
    std::memcpy(UserFolder, path, n);
    if (!closed) UserFolder[n++] = '\\';
    UserFolder[n] = 0;
}
