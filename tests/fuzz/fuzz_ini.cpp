// INI files come from the installation, the user and the server's downloads.
// Any bytes must parse without reading past a buffer, and a value written
// into such a file must read back exactly while the other sections survive.
#include "fuzz_temp.h"
#include "platform/files/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz_temp::Folder folder("clfuzz-ini");
    static const std::string path = folder.path + "/fuzz.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    char buf[64];
    char sections[4096];
    DWORD n = GetPrivateProfileSectionNamesA(sections, sizeof sections, path.c_str());
    if (n >= sizeof sections) std::abort();
    // Every section's keys and values, through small buffers to exercise cuts.
    std::string first;
    for (size_t i = 0; i < n && sections[i];) {
        const char* s = sections + i;
        if (first.empty()) first = s;
        char keys[256];
        DWORD k = GetPrivateProfileStringA(s, nullptr, "", keys, sizeof keys, path.c_str());
        for (size_t j = 0; j < k && keys[j];) {
            DWORD v = GetPrivateProfileStringA(s, keys + j, "d", buf, sizeof buf, path.c_str());
            if (v >= sizeof buf || std::strlen(buf) != v) std::abort();
            j += std::strlen(keys + j) + 1;
        }
        i += std::strlen(s) + 1;
    }
    // Names with a line break would add lines of their own: refused.
    if (WritePrivateProfileStringA("Fuzz\nSection", "k", "v", path.c_str()) ||
        WritePrivateProfileStringA("FuzzSection", "k\r", "v", path.c_str()))
        std::abort();
    // A missing key with no default reads as empty.
    if (GetPrivateProfileStringA("FuzzNoSuchSection", "k", nullptr, buf, sizeof buf, path.c_str()) != 0 || buf[0])
        std::abort();
    // A write must read back and keep the first section's key list.
    char before[2048], after[2048];
    DWORD nb = first.empty() ? 0 : GetPrivateProfileStringA(first.c_str(), nullptr, "", before, sizeof before, path.c_str());
    if (!WritePrivateProfileStringA("FuzzSection", "FuzzKey", "value 1", path.c_str())) return 0;
    if (GetPrivateProfileStringA("fuzzsection", "FUZZKEY", "", buf, sizeof buf, path.c_str()) != 7 ||
        std::strcmp(buf, "value 1") != 0)
        std::abort();
    if (!first.empty() && strcasecmp(first.c_str(), "FuzzSection") != 0) {
        DWORD na = GetPrivateProfileStringA(first.c_str(), nullptr, "", after, sizeof after, path.c_str());
        if (na != nb || std::memcmp(before, after, na) != 0) std::abort();
    }
    return 0;
}
