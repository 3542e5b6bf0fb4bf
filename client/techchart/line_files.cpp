#include "line_files.h"

#include "foundation/file_helpers.h"
#include "foundation/save_notice.h"
#include "platform/files/fileapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kChunkRecords = 256;

// Codes are compared within their fields: a field without a NUL ends at its
// size.
bool SameText(const char* field, size_t size, const char* wanted)
{
    if (!wanted) wanted = "";
    const size_t n = strnlen(field, size);
    if (std::strlen(wanted) != n) return false;
    return strncasecmp(field, wanted, n) == 0;
}

void SetAside(const char* path) { MoveFileExA(path, (std::string(path) + LineFileAsideSuffix()).c_str(), MOVEFILE_REPLACE_EXISTING); }

// The file open for reading past its header, or -1. A file that exists but
// cannot be opened gives -1 with blocked set: it must not be written over.
// A header that is not ours sets the file aside.
int32_t OpenRecords(const char* path, const char (&magic)[4], uint32_t& count, bool& blocked)
{
    count = 0;
    blocked = false;
    const int32_t f = FileOpen(path, "rb");
    if (f <= 0) {
        blocked = FileExists(path);
        return -1;
    }
    char head[8];
    if (FileRead(f, head, 1, 8) != 8 || std::memcmp(head, magic, 4) != 0) {
        FileClose(f);
        SetAside(path);
        return -1;
    }
    std::memcpy(&count, head + 4, 4);
    return f;
}

// Reads the first count records of the file chunk by chunk, handing each to
// visit; stops early when visit says so. The number of whole records read.
template <typename Visit>
uint32_t WalkRecords(int32_t f, uint32_t recordSize, uint32_t count, Visit visit)
{
    std::vector<char> chunk(size_t(recordSize) * kChunkRecords);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t want = std::min(kChunkRecords, count - done);
        // The helper counts bytes; a partial record at the end is not one.
        const uint32_t got = FileRead(f, chunk.data(), recordSize, want) / recordSize;
        for (uint32_t i = 0; i < got; ++i) {
            ++done;
            if (!visit(chunk.data() + size_t(i) * recordSize)) return done;
        }
        if (got < want) break;
    }
    return done;
}

// The file without the records drop picks (all of them, or only the first
// with firstOnly), then add appended; streamed through a temporary file.
template <typename Drop>
bool Rewrite(const char* path, const char (&magic)[4], uint32_t recordSize, Drop drop, bool firstOnly,
             const void* add, uint32_t addCount)
{
    uint32_t count = 0;
    bool blocked = false;
    int32_t f = OpenRecords(path, magic, count, blocked);
    if (blocked) return false;
    uint32_t whole = 0, dropped = 0;
    if (f > 0) {
        whole = WalkRecords(f, recordSize, count, [&](const char* r) {
            if ((!firstOnly || dropped == 0) && drop(r)) ++dropped;
            return true;
        });
        if (dropped == 0 && addCount == 0 && whole == count) {
            FileClose(f);
            return true;
        }
    } else if (addCount == 0) {
        return true;
    }
    FileReplacer out(path);
    bool ok = out.Ok();
    const uint32_t total = whole - dropped + addCount;
    char head[8];
    std::memcpy(head, magic, 4);
    std::memcpy(head + 4, &total, 4);
    ok = ok && out.Write(head, sizeof head);
    if (f > 0) {
        ok = ok && FileSeek(f, 8, 0) == 8;
        uint32_t skipped = 0, copied = 0;
        std::vector<char> run;
        run.reserve(size_t(recordSize) * kChunkRecords);
        if (ok)
            WalkRecords(f, recordSize, whole, [&](const char* r) {
                if ((!firstOnly || skipped == 0) && drop(r)) {
                    ++skipped;
                    return true;
                }
                run.insert(run.end(), r, r + recordSize);
                ++copied;
                if (run.size() >= size_t(recordSize) * kChunkRecords) {
                    ok = ok && out.Write(run.data(), run.size());
                    run.clear();
                }
                return ok;
            });
        if (!run.empty()) ok = ok && out.Write(run.data(), run.size());
        // The file changed under us: its count would not match what we wrote.
        ok = ok && skipped == dropped && copied == whole - dropped;
        FileClose(f);
    }
    if (addCount) ok = ok && out.Write(add, size_t(recordSize) * addCount);
    if (ok && LineFileBeforeReplace) LineFileBeforeReplace();
    return ok && out.Commit();
}

}  // namespace

void (*LineFileBeforeReplace)() = nullptr;

const char* LineFileAsideSuffix() { return ".old"; }

bool LineRecordMatches(const LKEEPER& r, const LineRecordKey& key)
{
    return r.period == key.period && SameText(r.marketCode, sizeof r.marketCode, key.market) &&
           SameText(r.stockCode, sizeof r.stockCode, key.code);
}

bool RefLineRecordMatches(const REFLINEREC& r, const LineRecordKey& key)
{
    return SameText(r.marketCode, sizeof r.marketCode, key.market) && SameText(r.stockCode, sizeof r.stockCode, key.code);
}

bool ReplaceLineRecords(const char* path, const LineRecordKey& key, const LKEEPER* records, uint32_t count)
{
    auto drop = [&key](const char* r) {
        LKEEPER k;
        std::memcpy(&k, r, sizeof k);
        return LineRecordMatches(k, key);
    };
    if (Rewrite(path, kLineFileMagic, sizeof(LKEEPER), drop, false, records, records ? count : 0)) return true;
    TellSaveFailed(path);
    return false;
}

bool ReadLineRecords(const char* path, const LineRecordKey& key, const std::function<bool(const LKEEPER&)>& take)
{
    uint32_t count = 0;
    bool blocked = false;
    const int32_t f = OpenRecords(path, kLineFileMagic, count, blocked);
    if (f <= 0) return false;
    WalkRecords(f, sizeof(LKEEPER), count, [&](const char* r) {
        LKEEPER k;
        std::memcpy(&k, r, sizeof k);
        return !LineRecordMatches(k, key) || take(k);
    });
    FileClose(f);
    return true;
}

bool ReplaceRefLineRecord(const char* path, const LineRecordKey& key, const REFLINEREC* record)
{
    auto drop = [&key](const char* r) {
        REFLINEREC k;
        std::memcpy(&k, r, sizeof k);
        return RefLineRecordMatches(k, key);
    };
    if (Rewrite(path, kRefLineFileMagic, sizeof(REFLINEREC), drop, true, record, record ? 1 : 0)) return true;
    TellSaveFailed(path);
    return false;
}

bool ReadRefLineRecord(const char* path, const LineRecordKey& key, REFLINEREC* record)
{
    uint32_t count = 0;
    bool blocked = false;
    const int32_t f = OpenRecords(path, kRefLineFileMagic, count, blocked);
    if (f <= 0) return false;
    bool found = false;
    WalkRecords(f, sizeof(REFLINEREC), count, [&](const char* r) {
        REFLINEREC k;
        std::memcpy(&k, r, sizeof k);
        if (!RefLineRecordMatches(k, key)) return true;
        if (record) *record = k;
        found = true;
        return false;
    });
    FileClose(f);
    return found;
}
