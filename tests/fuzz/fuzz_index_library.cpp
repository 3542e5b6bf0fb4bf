// Indicator library files and export files come from the user's disk and
// from other installations, damaged or written by other versions. Any plain
// content must read without passing the end of its bytes, keep the entries
// before a damage, and what was read must write back into content that reads
// the same. The same bytes are also offered as an enciphered file.
#include "formula/index_library_file.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string kKey = "fuzz-key-16chars";

void CheckLibrary(std::string_view plain, bool merge)
{
    CVmIndexManager library;
    if (merge) library.AddGroup("G");
    int dropped = 0;
    if (!ReadLibraryContent(plain, &library, merge, &dropped)) {
        int groups = 0;
        for (const CVmIndexGroup* g = library.GetFirstGroup(); g; g = g->next) ++groups;
        if (groups != (merge ? 1 : 0)) std::abort();  // nothing added
        return;
    }
    uint32_t total = 0;
    for (const CVmIndexGroup* g = library.GetFirstGroup(); g; g = g->next) {
        uint32_t n = 0;
        for (const CVmIndex* i = g->firstIndex; i; i = i->next) ++n;
        if (n != g->count || g->name[31] != 0) std::abort();
        total += n;
    }
    if (int32_t(total) != library.GetIndexCount()) std::abort();
    // Written back (both halves) and read again, the library writes the same.
    for (bool system : {true, false}) {
        const std::string once = WriteLibraryContent(library, system);
        CVmIndexManager again;
        int none = 0;
        if (!ReadLibraryContent(once, &again, false, &none) || none != 0) std::abort();
        if (WriteLibraryContent(again, system) != once) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As library content, the head put in front when the input lacks it.
    CheckLibrary(bytes, false);
    std::string headed = std::string("VmIndex\1\0\0\0", 11);
    headed.append(bytes);
    CheckLibrary(headed, true);

    // As export content.
    std::string exported = WriteExportHead();
    exported.append(bytes);
    int seen = 0;
    const int count = ReadExportContent(
        exported, [](const char* group) { if (std::string_view(group).size() > 31) std::abort(); },
        [&](CVmIndex& entry) {
            if (entry.paramCount > 16 || entry.name[15] != 0) std::abort();
            ++seen;
            return true;
        });
    if (count != seen) std::abort();
    ReadExportContent(bytes, nullptr, nullptr);

    // As an enciphered file: refused, or exactly the length its header names.
    std::string plain;
    if (DecipherIndexFile(kKey, bytes, &plain)) {
        uint32_t length = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
        if (plain.size() != length) std::abort();
        if (EncipherIndexFile(kKey, plain).size() > size) std::abort();
    }
    return 0;
}
