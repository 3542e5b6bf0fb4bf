// Enciphered files are read back from the user's disk, where they may be cut
// short, damaged or of another form. Any bytes must be refused or restored
// without reading past a buffer; a refusal leaves the target as it was, and
// a success restores exactly the length the header names.
#include "foundation/file_cipher.h"
#include "fuzz_temp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool Write(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::string Read(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz_temp::Folder temp("clfuzz-des");
    const std::string& folder = temp.path;
    const std::string source = folder + "/in.enc", target = folder + "/out.bin";
    if (!Write(source, data, size)) return 0;
    static const char marker[] = "previous target";
    if (!Write(target, marker, sizeof marker - 1)) return 0;

    CDesEnc des("fuzz-key-16chars");
    bool ok = des.DecryptFile(source.c_str(), target.c_str());
    std::string out = Read(target);
    if (!ok && out != marker) std::abort();
    if (ok) {
        uint32_t length = 0;
        std::memcpy(&length, data + 4, 4);  // little-endian host
        if (out.size() != length || size < 24 + (size_t(length) + 7) / 8 * 8) std::abort();
    }
    return 0;
}
