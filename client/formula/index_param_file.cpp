// The parameter values file "iparam.dat" in the user folder: i32 version 1,
// then one 2064-byte record per indicator name in the order first saved:
// char[16] name, double values[16][16] with values[p][s] the value of
// parameter p for period slot s (at 16 + (p x 16 + s) x 8).
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kVersion = 1;
constexpr int kSlots = 16;
constexpr DWORD kRecordSize = 16 + VMINDEX_MAX_PARAMS * kSlots * sizeof(double);
static_assert(kRecordSize == 2064);

std::string FilePath() { return std::string(UserFolder) + "iparam.dat"; }
// Where a file of another version is kept when a save must start anew.
std::string SetAsidePath() { return std::string(UserFolder) + "iparam.dat.old"; }

bool ValidSlot(int8_t slot) { return slot >= 0 && slot < kSlots; }

std::string_view NameOf(const char* text) { return std::string_view(text, strnlen(text, 16)); }

double ValueAt(const char* record, int p, int s)
{
    double v;
    std::memcpy(&v, record + 16 + (p * kSlots + s) * sizeof(double), sizeof v);
    return v;
}

void PutValue(char* record, int p, int s, double v)
{
    std::memcpy(record + 16 + (p * kSlots + s) * sizeof(double), &v, sizeof v);
}

class File {
public:
    File(const std::string& path, DWORD access, DWORD disposition) : h(CreateFileA(path.c_str(), access, disposition))
    {
    }
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool Open() const { return h > 0; }
    DWORD Read(void* buffer, DWORD size)
    {
        DWORD done = 0;
        if (!ReadFile(h, buffer, size, &done)) return 0;
        return done;
    }
    bool Write(const void* buffer, DWORD size)
    {
        DWORD done = 0;
        return WriteFile(h, buffer, size, &done) && done == size;
    }
    bool Seek(LONG offset, int origin) { return SetFilePointer(h, offset, origin) != INVALID_SET_FILE_POINTER; }
    void Close()
    {
        if (h > 0) CloseHandle(h);
        h = -1;
    }

private:
    int h;
};

bool ReadVersion(File& f)
{
    int32_t version = 0;
    return f.Read(&version, sizeof version) == sizeof version && version == kVersion;
}

// Reads records until the one of the name; false at the end of the file,
// with the size of the last, incomplete read in *partial.
bool FindRecord(File& f, const char* name, char* record, DWORD* partial)
{
    for (;;) {
        DWORD got = f.Read(record, kRecordSize);
        if (got < kRecordSize) {
            *partial = got;
            return false;
        }
        if (GbkEqualNoCase(NameOf(record), NameOf(name))) return true;
    }
}

void LoadOne(CVmIndex* index, int8_t slot)
{
    if (!index->name[0] || index->paramCount == 0) return;
    const uint32_t count = index->paramCount <= VMINDEX_MAX_PARAMS ? index->paramCount : VMINDEX_MAX_PARAMS;
    const std::string path = FilePath();
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // No file yet: the library's values.
        const CVmIndex* library = CVmIndexManager::GetInstance()->FindIndex(index->name);
        if (!library || library == index) return;
        for (uint32_t i = 0; i < count && i < library->paramCount; ++i) index->params[i].value = library->params[i].value;
        return;
    }
    File f(path, GENERIC_READ, OPEN_EXISTING);
    // A file of another version is left for the next save to set aside.
    if (!f.Open() || !ReadVersion(f)) return;
    std::vector<char> record(kRecordSize);
    DWORD partial = 0;
    if (!FindRecord(f, index->name, record.data(), &partial)) return;
    for (uint32_t i = 0; i < count; ++i) {
        CVmIndexParam& p = index->params[i];
        const double v = ValueAt(record.data(), int(i), slot);
        if (!std::isfinite(v))
            p.value = p.defaultValue;
        else if (v > p.maxValue)
            p.value = p.maxValue;
        else if (v < p.minValue)
            p.value = p.minValue;
        else
            p.value = v;
    }
}

}  // namespace

void CVmIndex::LoadParamValues(int8_t slot)
{
    if (!ValidSlot(slot)) return;
    // The chain from its end back to its first indicator.
    std::vector<CVmIndex*> chain;
    for (CVmIndex* i = this; i; i = i->next) chain.push_back(i);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) LoadOne(*it, slot);
}

void CVmIndex::SaveParamValues(int8_t slot)
{
    if (!ValidSlot(slot) || !name[0] || paramCount == 0) return;
    const uint32_t count = paramCount <= VMINDEX_MAX_PARAMS ? paramCount : VMINDEX_MAX_PARAMS;
    const CVmIndex* library = CVmIndexManager::GetInstance()->FindIndex(name);

    std::vector<char> fresh(kRecordSize, 0);
    std::memcpy(fresh.data(), name, 16);
    for (uint32_t i = 0; i < count; ++i)
        for (int j = 0; j < kSlots; ++j) {
            double v = params[i].value;
            if (slot != 0 && j != slot && library && i < library->paramCount) v = library->params[i].value;
            PutValue(fresh.data(), int(i), j, v);
        }

    const std::string path = FilePath();
    {
        File f(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (!f.Open()) return;
        if (ReadVersion(f)) {
            std::vector<char> record(kRecordSize);
            DWORD partial = 0;
            if (FindRecord(f, name, record.data(), &partial)) {
                if (!f.Seek(-LONG(kRecordSize), FILE_CURRENT)) return;
                if (slot != 0) {
                    for (uint32_t i = 0; i < count; ++i) PutValue(record.data(), int(i), slot, params[i].value);
                    f.Write(record.data(), kRecordSize);
                } else {
                    f.Write(fresh.data(), kRecordSize);
                }
            } else if (f.Seek(-LONG(partial), FILE_CURRENT)) {
                // Appends, over any incomplete record at the end.
                f.Write(fresh.data(), kRecordSize);
            }
            return;
        }
    }
    // An empty file or one of another version: a file of some other
    // version is kept aside (never thrown away), then a new one is begun.
    {
        File f(path, GENERIC_READ, OPEN_EXISTING);
        int32_t head = 0;
        const DWORD got = f.Open() ? f.Read(&head, sizeof head) : 0;
        f.Close();
        if (got > 0 && !MoveFileExA(path.c_str(), SetAsidePath().c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    }
    File f(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    if (!f.Open()) return;
    const int32_t version = kVersion;
    if (!f.Write(&version, sizeof version) || !f.Write(fresh.data(), kRecordSize)) {
        f.Close();
        DeleteFileA(path.c_str());
    }
}
