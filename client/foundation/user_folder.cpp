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

bool PlainAccountName(const char* id)
{
    const size_t n = id ? std::strlen(id) : 0;
    if (n < 1 || n > 15) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = id[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}
