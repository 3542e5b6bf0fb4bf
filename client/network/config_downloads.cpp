/*
 * Fetches configuration files over a login connection: one by name, those listed in an ini
 * section, and the block files. DownloadBlocks takes the type list first, then each listed type's
 * index into a temporary file, and compares that with the local index to choose the member files
 * that RequestBlockMembers asks for in batches. The temporary index replaces the local one only
 * after the type's batches have succeeded, so an interrupted run compares against the old stamps
 * again next time. The steps share one connection and read replies from its current frame, so they
 * must run one after another.
 */
#include "config_downloads.h"

#include "wire_values.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/blocks.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBlockTypeEntry = 37;
constexpr int kBlockTypeHead = 4;
constexpr int kIndexEntry = 25;
constexpr int kIndexHead = 9;
constexpr int kMemberHead = 7;
constexpr int kMemberEntry = 23;
constexpr int kBatchStart = 10;
constexpr int kBatchMax = 10;
std::string IndexName(uint8_t typeId, bool temporary)
{
    return "Block" + std::to_string(int(typeId)) + ".idx" + (temporary ? ".tmp" : "");
}

std::string MemberName(uint32_t number) { return std::to_string(number) + ".dat"; }

// A file that cannot be opened and an empty one both give 0, so callers compare with a minimum
// size and need no separate existence test.
uint32_t SizeOf(const char* path)
{
    int32_t f = FileOpen(path, "rb");
    if (f <= 0) return 0;
    uint32_t n = FileSize(f);
    FileClose(f);
    return n;
}

// A whole file in memory, freed with the holder.
struct WholeFile {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ~WholeFile()
    {
        if (data) MemFree(data);
    }
    bool Read(const std::string& path)
    {
        uint32_t room = data ? size : 0;
        size = room;
        if (!ReadWholeFile(path.c_str(), &data, &size)) {
            size = 0;
            return false;
        }
        return true;
    }
};

// One reply frame of the expected type with at least minimum body bytes.
int ReadReply(LoginExchange& link, uint8_t type, int minimum, bool* matched)
{
    if (!link.ReadFrameHead()) return -1;
    int n = link.ReadFrameBody();
    // -1 is kept for a failed read. A frame of another type or with too short a body only clears
    // *matched, which is not written at all on -1.
    if (n < 0) return -1;
    *matched = link.CurrentHead().type == type && n >= minimum;
    return n;
}

// Keeps empty pieces and gives at least one, so the first and last piece exist even for an empty
// text; "a__b" at '_' gives three.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// "<MKT>_option.xml" from the configuration folder to "..\data\<MKT>\<second
// piece>"; the copy is deleted once it has moved.
void MoveOptionFile(const std::string& value)
{
    std::vector<std::string> pieces = SplitAt(value, '_');
    if (pieces.size() < 2 || !EqualsNoCase(pieces.back(), "option.xml")) return;
    if (!IsSafeFileName(pieces[0].c_str()) || !IsSafeFileName(pieces[1].c_str())) return;
    const std::string source = "..\\cfg\\" + value;
    if (!FileExists(source.c_str())) return;
    const std::string folder = "..\\data\\" + pieces[0];
    MakeDirs(folder.c_str());
    // FALSE lets the copy replace an older target. The source is deleted only after a successful
    // copy, so a failure leaves it in place.
    if (CopyFileA(source.c_str(), (folder + "\\" + pieces[1]).c_str(), FALSE)) DeleteFileA(source.c_str());
}

}  // namespace

bool DownloadConfigFile(LoginExchange& link, HWND progress, const char* name, int progressValue)
{
    if (progress) PostMessageA(progress, WM_LOGIN_PROGRESS, 0, progressValue);
    return DownloadFile(link, name, "..\\cfg");
}

int DownloadSystemFiles(LoginExchange& link, HWND progress, const char* listPath, int base)
{
    std::vector<char> keys(1024);
    for (;;) {
        DWORD n = GetPrivateProfileStringA("SYSCFG", nullptr, "", keys.data(), DWORD(keys.size()), listPath);
        // With a null key the call lists the section's key names, each ended by a null and the
        // list by one more; a result of size minus 2 means it was cut. At 1024 bytes that is 1022,
        // and the next try has 2048.
        if (n != keys.size() - 2) break;
        keys.resize(keys.size() + 1024);
    }
    for (const char* key = keys.data(); *key; key += std::strlen(key) + 1) {
        char value[260];
        DWORD len = GetPrivateProfileStringA("SYSCFG", key, "", value, sizeof value, listPath);
        if (len >= 259) continue;
        if (std::strcmp(value, "sysdnlst.ini") == 0 || len > 31) continue;
        // The name becomes a path: one plain component only.
        if (!IsSafeFileName(value)) continue;
        // The result is not looked at, so one failed file does not stop the rest. Key "12" with
        // base 40 posts step 52.
        DownloadConfigFile(link, progress, value, base + std::atoi(key));
        MoveOptionFile(value);
    }
    return 1;
}

int DownloadBlockTypes(LoginExchange& link, bool* changed)
{
    if (changed) *changed = false;
    // The request carries the stamp of the local list.
    NetRequest request;
    request.kind = kReqBlockTypes;
    if (!link.SendRequest(request)) return -1;
    bool matched = false;
    // At least one entry is asked for, 4 + 37 = 41 bytes; a shorter answer counts as no new list
    // and leaves the local file alone.
    int n = ReadReply(link, kFrameBlockTypes, kBlockTypeHead + kBlockTypeEntry, &matched);
    if (n < 0) return -1;
    if (!matched) return 0;
    if (!WriteWholeFile(BlockFileToWrite("BlockType.idx").c_str(), link.CurrentBody(), uint32_t(n))) return -1;
    if (changed) *changed = true;
    return n;
}

int DownloadBlockIndex(LoginExchange& link, uint8_t typeId, bool* changed)
{
    if (changed) *changed = false;
    const std::string temp = BlockFileToWrite(IndexName(typeId, true));
    // A copy left by an earlier failed login must not pass for this answer.
    DeleteFileA(temp.c_str());
    // The request carries the head of the local index.
    NetRequest request;
    request.kind = kReqBlockIndex;
    request.selector = typeId;
    if (!link.SendRequest(request)) return -1;
    bool matched = false;
    // The 9-byte head alone is enough here, so an index without entries is accepted, unlike a type
    // list without any.
    int n = ReadReply(link, kFrameBlockIndex, kIndexHead, &matched);
    if (n < 0) return -1;
    if (!matched) return 0;
    if (!WriteWholeFile(temp.c_str(), link.CurrentBody(), uint32_t(n))) return -1;
    if (changed) *changed = true;
    return n;
}

// The caller keeps count and passes the last result back in: the entries held, or 0 once the batch
// was sent. With count 9 the new entry lands at byte 10 + 7 * 9 = 73, the count becomes 10 and the
// request goes out. With flush set nothing is added, and typeId and fileNumber are ignored.
int RequestBlockMembers(LoginExchange& link, uint8_t typeId, uint32_t fileNumber, BlockBatch& batch, int count,
                        bool last, bool flush)
{
    if (count < 0 || count > kBatchMax) return -1;
    if (!flush) {
        if (count == kBatchMax) return -1;
        uint8_t* entry = batch.area + kBatchStart + kMemberHead * count;
        entry[0] = typeId;
        std::memcpy(entry + 1, &fileNumber, 4);
        entry[5] = entry[6] = 0;
        ++count;
    }
    // Flushing an empty batch ends here with 0 and sends nothing, so a caller may flush without
    // checking first.
    if (!(count == kBatchMax || last || (flush && count > 0))) return count;

    NetRequest request;
    request.kind = kReqBlockFiles;
    request.valueA = uint32_t(count);
    static_assert(sizeof request.fileName >= kMemberHead * kBatchMax);
    std::memcpy(request.fileName, batch.area + kBatchStart, size_t(kMemberHead * count));
    if (!link.SendRequest(request)) return -1;
    // Bodies are joined before they are split, so a member file may run across a frame boundary.
    std::vector<uint8_t> joined;
    for (;;) {
        bool matched = false;
        int n = ReadReply(link, kFrameBlockFiles, kMemberHead, &matched);
        if (n < 0 || !matched) return -1;
        joined.insert(joined.end(), link.CurrentBody(), link.CurrentBody() + n);
        const NetFrameHeader& h = link.CurrentHead();
        if (h.packetIndex + 1 >= h.packetCount) break;
    }
    auto writeFile = [](void*, uint32_t number, const uint8_t* file, size_t size) {
        return WriteWholeFile(BlockFileToWrite(MemberName(number)).c_str(), file, uint32_t(size));
    };
    if (!SplitMemberFiles(joined.data(), joined.size(), writeFile, nullptr)) return -1;
    std::memset(batch.area, 0, sizeof batch.area);
    return 0;
}

bool SplitMemberFiles(const uint8_t* data, size_t size,
                      bool (*write)(void* context, uint32_t number, const uint8_t* file, size_t fileSize),
                      void* context)
{
    size_t at = 0;
    // More than 6 bytes left means a whole 7-byte head can be read. An incomplete file ends the
    // loop before at could pass size, so the unsigned subtraction cannot wrap.
    while (size - at > 6) {
        const uint32_t number = wire::U32(data + at + 1);
        const size_t fileSize = kMemberHead + size_t(kMemberEntry) * wire::U16(data + at + 5);
        if (size - at < fileSize) break;
        if (!write(context, number, data + at, fileSize)) return false;
        at += fileSize;
    }
    return true;
}

bool DownloadBlocks(LoginExchange& link)
{
    MakeDirs(BlockDownloadFolder().c_str());
    if (DownloadBlockTypes(link, nullptr) < 0) return false;
    WholeFile types;
    if (!types.Read(BlockFileToRead("BlockType.idx").c_str())) return false;
    // The size test keeps the unsigned subtraction from wrapping on a short file. A partial entry
    // at the end is ignored: 83 bytes, 4 + 2 * 37 + 5, count as 2 entries.
    const uint32_t typeCount = types.size > kBlockTypeHead ? (types.size - kBlockTypeHead) / kBlockTypeEntry : 0;
    std::vector<uint8_t> ids;
    for (uint32_t i = 0; i < typeCount; ++i) ids.push_back(types.data[kBlockTypeHead + i * kBlockTypeEntry]);

    for (uint8_t t : ids) {
        if (DownloadBlockIndex(link, t, nullptr) < 0) return false;
        const std::string path = BlockFileToRead(IndexName(t, false)), temp = BlockFileToWrite(IndexName(t, true));
        WholeFile old, fresh;
        // More than 33 bytes means the head and at least one whole entry, 9 + 25 = 34. Without
        // that, each fresh entry counts as needed.
        const bool hasOld = SizeOf(path.c_str()) > uint32_t(kIndexHead + 24) && old.Read(path);
        if (!fresh.Read(temp)) return false;
        const uint32_t oldCount = hasOld ? (old.size - kIndexHead) / kIndexEntry : 0;
        const uint32_t newCount = fresh.size > kIndexHead ? (fresh.size - kIndexHead) / kIndexEntry : 0;

        BlockBatch batch;
        int count = 0;
        for (uint32_t j = 0; j < newCount; ++j) {
            const uint8_t* entry = fresh.data + kIndexHead + j * kIndexEntry;
            const uint32_t number = wire::U32(entry), stamp = wire::U32(entry + 21);
            bool needed = !hasOld;
            if (!needed) {
                const uint8_t* match = nullptr;
                for (uint32_t k = 0; k < oldCount && !match; ++k) {
                    const uint8_t* o = old.data + kIndexHead + k * kIndexEntry;
                    if (wire::U32(o) == number) match = o;
                }
                needed = !match || wire::U32(match + 21) != stamp;
            }
            // An unchanged stamp is not enough: the member file must also exist with at least its
            // 7-byte head, so a deleted one is fetched again.
            if (!needed) needed = SizeOf(BlockFileToRead(MemberName(number)).c_str()) < uint32_t(kMemberHead);
            if (!needed) continue;
            // The last argument is true only if the final index entry is itself needed; when it is
            // skipped above, the flush after the loop sends the rest. If the first 12 of 13
            // entries are needed, ten go out in one request and two with the flush.
            count = RequestBlockMembers(link, t, number, batch, count, j + 1 == newCount, false);
            if (count < 0) return false;
        }
        if (RequestBlockMembers(link, t, 0, batch, count, false, true) < 0) return false;
        if (!CopyFileA(temp.c_str(), BlockFileToWrite(IndexName(t, false)).c_str(), FALSE)) return false;
        DeleteFileA(temp.c_str());
    }
    return true;
}
