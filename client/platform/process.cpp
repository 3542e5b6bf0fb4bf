/*
 * Reads the program's path from /proc/self/exe, terminates it because readlink does not, and
 * converts it with Utf8ToGbk.
 */
#include "process.h"

#include "gbk.h"

#include <climits>
#include <unistd.h>

std::string GetModuleFileNameA()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return Utf8ToGbk(buf);
}
