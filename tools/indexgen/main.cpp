// Writes the shipped system indicator library into a configuration folder
// (resources/cfg/ in the repository) with the program's own library writer,
// under the library key that folder's VmIndex.ini gives:
//   indexgen <folder>
#include "system_indicators.h"

#include "platform/files/profile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: indexgen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    char key[17] = {};
    GetPrivateProfileStringA("Cipher", "LibraryKey", "", key, sizeof key, (folder + "/VmIndex.ini").c_str());
    if (!key[0]) {
        std::fprintf(stderr, "indexgen: no [Cipher] LibraryKey in %s/VmIndex.ini\n", folder.c_str());
        return 1;
    }
    const std::string bytes = SystemLibraryFile(key);
    if (bytes.empty()) {
        std::fprintf(stderr, "indexgen: a system indicator does not compile\n");
        return 1;
    }
    const std::string path = folder + "/VmIndexS.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "indexgen: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}
