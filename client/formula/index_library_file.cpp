/*
 * Converts indicators to and from counted little-endian records, and wraps finished content in an
 * enciphered block with a header. On the way in, DecipherIndexFile yields the plain bytes and
 * ReadLibraryContent or ReadExportContent walks them, while IndexContentReader decodes one entry
 * at a time and recompiles its formula. On the way out, the writers build a string that
 * EncipherIndexFile then seals. Reader and writers share one entry layout, so a change of field
 * order or width must be made on both sides.
 */
#include "formula/index_library_file.h"

#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/file_cipher.h"

#include <cstring>
#include <memory>

namespace {

constexpr char kLibraryHead[7] = {'V', 'm', 'I', 'n', 'd', 'e', 'x'};
constexpr char kExportHead[8] = {'Q', 'i', 'O', 'u', 't', 'p', 'r', 't'};
constexpr uint32_t kHeaderSize = CDesEnc::kHeaderSize;

void PutU32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = char(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void AppendU32(std::string* out, uint32_t v)
{
    char b[4];
    PutU32(b, v);
    out->append(b, 4);
}

void AppendCounted(std::string* out, const char* text, size_t n)
{
    AppendU32(out, uint32_t(n));
    if (n) out->append(text, n);
}

// The key field of the header: the key text zero-padded to 16 bytes.
void KeyField(const std::string& key, uint8_t field[16])
{
    std::memset(field, 0, 16);
    // "abc" gives three letters and thirteen zeros; a longer key contributes its first 16 bytes.
    // Writer and reader must build this field alike, since DecipherIndexFile compares it whole.
    std::memcpy(field, key.data(), key.size() < 16 ? key.size() : 16);
}

// Checks the head and version 1; the reader stands after them.
bool ReadHead(IndexContentReader& r, const char* head, size_t headSize)
{
    char got[8];
    int32_t version = 0;
    return r.Take(got, headSize) && std::memcmp(got, head, headSize) == 0 && r.TakeI32(&version) && version == 1;
}

}  // namespace

std::string EncipherIndexFile(const std::string& key, std::string_view plain)
{
    CDesEnc cipher(key.c_str());
    // Rounds up to whole 8-byte blocks: 13 bytes become 16, 16 stay 16 and 0 stays 0. The string
    // is created zero-filled, so the tail of the last block needs no separate padding.
    const size_t padded = (plain.size() + 7) / 8 * 8;
    std::string file(kHeaderSize + padded, '\0');
    PutU32(file.data(), 1);
    PutU32(file.data() + 4, uint32_t(plain.size()));
    uint8_t field[16];
    KeyField(key, field);
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    cipher.EncryptBuffer(bytes + 8, field, 16);
    if (!plain.empty()) std::memcpy(bytes + kHeaderSize, plain.data(), plain.size());
    cipher.EncryptBuffer(bytes + kHeaderSize, bytes + kHeaderSize, uint32_t(padded));
    return file;
}

bool DecipherIndexFile(const std::string& key, std::string_view file, std::string* plain)
{
    plain->clear();
    if (key.empty() || file.size() < kHeaderSize) return false;
    CDesEnc cipher(key.c_str());
    uint8_t field[16], expected[16];
    cipher.DecryptBuffer(field, reinterpret_cast<const uint8_t*>(file.data()) + 8, 16);
    KeyField(key, expected);
    if (GetU32(file.data()) != 1 || std::memcmp(field, expected, 16) != 0) return false;
    // Widened to 64 bits so that rounding up cannot wrap: in 32 bits a length of 0xFFFFFFFF plus 7
    // would become 6, and a padded size of 0 would pass the check below.
    const uint64_t length = GetU32(file.data() + 4);
    const uint64_t padded = (length + 7) / 8 * 8;
    // Every block the length needs must be there whole.
    if (file.size() - kHeaderSize < padded) return false;
    // Bytes after the padded length are ignored. The blocks are deciphered in place in plain, then
    // the zero padding is cut off.
    plain->assign(file.data() + kHeaderSize, size_t(padded));
    auto* bytes = reinterpret_cast<uint8_t*>(plain->data());
    cipher.DecryptBuffer(bytes, bytes, uint32_t(padded));
    plain->resize(size_t(length));
    return true;
}

// ---- IndexContentReader ----

bool IndexContentReader::Take(void* out, size_t n)
{
    // A short read also empties the reader, so later reads of one byte or more fail too instead of
    // continuing at a wrong position.
    if (n > left) {
        left = 0;
        return false;
    }
    if (n) std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
}

bool IndexContentReader::Skip(size_t n)
{
    if (n > left) {
        left = 0;
        return false;
    }
    p += n;
    left -= n;
    return true;
}

bool IndexContentReader::TakeI32(int32_t* out)
{
    char b[4];
    if (!Take(b, 4)) return false;
    *out = int32_t(GetU32(b));
    return true;
}

IndexContentReader::Entry IndexContentReader::ReadEntry(CVmIndex* index)
{
    index->Clear();
    index->SetError("", 0, 0);
    if (!Take(index->name, sizeof index->name)) return Entry::Short;
    index->name[sizeof index->name - 1] = 0;
    if (!Take(index->password, sizeof index->password)) return Entry::Short;
    index->password[sizeof index->password - 1] = 0;

    int32_t n = 0;
    if (!TakeI32(&n) || n < 0 || size_t(n) > left) return Entry::Short;
    // A title too long for the field is cut to leave room for its terminator, but the rest is
    // still skipped so that the parameter count is read from the right place.
    const size_t keep = size_t(n) < sizeof index->title - 1 ? size_t(n) : sizeof index->title - 1;
    std::memset(index->title, 0, sizeof index->title);
    Take(index->title, keep);
    Skip(size_t(n) - keep);

    int32_t params = 0;
    // Dividing the bytes left avoids an overflowing product and ensures that the reads in the loop
    // cannot fall short: with 143 bytes left, 143 / 72 allows one record, so a count of 2 is
    // refused.
    if (!TakeI32(&params) || params < 0 || size_t(params) > left / sizeof(CVmIndexParam)) return Entry::Short;
    for (int32_t i = 0; i < params; ++i) {
        CVmIndexParam record;
        Take(&record, sizeof record);
        // Ended before the duplicate check, so that a name filling all 32
        // bytes meets its shortened twin.
        record.name[sizeof record.name - 1] = 0;
        index->AddParam(record);  // a repeated name or a seventeenth record is dropped
    }

    int32_t f = 0;
    if (!TakeI32(&f) || f < 0 || size_t(f) > left) return Entry::Short;
    scratch.assign(p, size_t(f));
    Skip(size_t(f));
    const bool compiled = index->Compile(scratch.c_str(), 1);

    int32_t m = 0;
    if (!TakeI32(&m) || m < 0 || size_t(m) > left) return Entry::Short;
    if (compiled) {
        scratch.assign(p, size_t(m));
        index->SetNotes(scratch.c_str());
    }
    // Notes and flags are consumed even when the formula failed to compile; otherwise the next
    // marker would be read from the middle of this entry.
    Skip(size_t(m));
    char flags[4];
    if (!Take(flags, 4)) return Entry::Short;
    if (!compiled) return Entry::NotCompiled;
    index->flags = GetU32(flags);
    return Entry::Read;
}

// ---- Library content ----

bool ReadLibraryContent(std::string_view plain, CVmIndexManager* library, bool merge, int* notImported)
{
    IndexContentReader r(plain.data(), plain.size());
    if (!ReadHead(r, kLibraryHead, sizeof kLibraryHead)) return false;
    char name[32];
    bool stop = false;
    while (!stop && r.Take(name, sizeof name)) {
        name[sizeof name - 1] = 0;
        CVmIndexGroup* group = merge ? library->FindGroup(name) : nullptr;
        // Owns a newly made group until its entries are read; a group found by merging already
        // belongs to the library and is filled directly.
        std::unique_ptr<CVmIndexGroup> fresh;
        if (!group) {
            fresh = std::make_unique<CVmIndexGroup>();
            std::memcpy(fresh->name, name, sizeof name);
            group = fresh.get();
        }
        for (;;) {
            uint8_t marker = 0;
            if (!r.Take(&marker, 1)) {
                stop = true;
                break;
            }
            if (marker == 0) break;
            auto index = std::make_unique<CVmIndex>();
            IndexContentReader::Entry got = r.ReadEntry(index.get());
            // Leaves both loops, but the entries already added stay, and a fresh group is still
            // handed to the library below.
            if (got == IndexContentReader::Entry::Short) {
                stop = true;
                break;
            }
            if (got == IndexContentReader::Entry::NotCompiled) {
                if (notImported) ++*notImported;
                continue;
            }
            group->Add(index.release());
        }
        if (fresh) library->AddGroup(fresh.release());
    }
    return true;
}

void WriteIndexEntry(std::string* out, const CVmIndex& index)
{
    out->push_back(char(1));
    out->append(index.name, sizeof index.name);
    out->append(index.password, sizeof index.password);
    AppendCounted(out, index.title, strnlen(index.title, sizeof index.title));
    // The count written and the record bytes come from the same limited number, so the reader
    // finds as many records as it is told.
    const uint32_t params = index.paramCount <= VMINDEX_MAX_PARAMS ? index.paramCount : VMINDEX_MAX_PARAMS;
    AppendU32(out, params);
    out->append(reinterpret_cast<const char*>(index.params), params * sizeof(CVmIndexParam));
    AppendCounted(out, index.formula ? index.formula : "", index.formula ? std::strlen(index.formula) : 0);
    AppendCounted(out, index.notes ? index.notes : "", index.notes ? std::strlen(index.notes) : 0);
    AppendU32(out, index.flags);
}

std::string WriteLibraryContent(const CVmIndexManager& library, bool system)
{
    std::string out(kLibraryHead, sizeof kLibraryHead);
    AppendU32(&out, 1);
    for (const CVmIndexGroup* g = library.GetFirstGroup(); g; g = g->next) {
        out.append(g->name, sizeof g->name);
        for (const CVmIndex* i = g->firstIndex; i; i = i->next)
            if (((i->flags & VMINDEX_SYSTEM) != 0) == system) WriteIndexEntry(&out, *i);
        out.push_back(char(0));
    }
    return out;
}

// ---- Export content ----

int ReadExportContent(std::string_view plain, const std::function<void(const char* group)>& onGroup,
                      const std::function<bool(CVmIndex& entry)>& onEntry)
{
    IndexContentReader r(plain.data(), plain.size());
    char head[8];
    if (!r.Take(head, sizeof head) || std::memcmp(head, kExportHead, sizeof head) != 0) return -1;
    int32_t version = 0;
    if (!r.TakeI32(&version) || version != 1) return -2;
    // The layout puts the 0 marker before each group. The first is taken here; the later ones are
    // those that end the entry loop below. Content that stops after the version counts as an
    // export of 0 entries.
    uint8_t marker = 0;
    if (!r.Take(&marker, 1) || marker != 0) return 0;
    int count = 0;
    // One object serves all entries and ReadEntry empties it each time, so a callback must copy
    // what it wants to keep.
    CVmIndex scratch;
    char name[32];
    while (r.Take(name, sizeof name)) {
        name[sizeof name - 1] = 0;
        if (onGroup) onGroup(name);
        for (;;) {
            if (!r.Take(&marker, 1)) return count;
            if (marker == 0) break;
            IndexContentReader::Entry got = r.ReadEntry(&scratch);
            if (got == IndexContentReader::Entry::Short) return count;
            if (got == IndexContentReader::Entry::NotCompiled) continue;
            // Counted before the callback, so the entry that ends the reading is included.
            ++count;
            if (onEntry && !onEntry(scratch)) return count;
        }
    }
    return count;
}

std::string WriteExportHead()
{
    std::string out(kExportHead, sizeof kExportHead);
    AppendU32(&out, 1);
    return out;
}

void WriteExportGroup(std::string* out, const char name[32])
{
    // Copies 32 bytes whatever the length of the name, so the caller must pass a full field, not a
    // shorter string.
    out->push_back(char(0));
    out->append(name, 32);
}
