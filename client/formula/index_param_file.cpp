// The parameter values file "iparam.dat" in the user folder: i32 version 1,
// then one 2064-byte record per indicator name in the order first saved:
// char[16] name, double values[16][16] with values[p][s] the value of
// parameter p for period slot s (at 16 + (p x 16 + s) x 8).
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/save_notice.h"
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
// Far above the records of every indicator there is; a larger file is none
// of ours and is not written over.
constexpr size_t kMaxFileSize = 16u << 20;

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

// Reads records until the one of the name; false at the end of the file.
bool FindRecord(File& f, const char* name, char* record)
{
    for (;;) {
        if (f.Read(record, kRecordSize) < kRecordSize) return false;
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
    if (!FindRecord(f, index->name, record.data())) return;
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

    // The file is read whole, changed in memory and replaced whole: a save
    // that fails or is cut off leaves the old file as it was.
    const std::string path = FilePath();
    std::string file;
    bool opened = false;
    if (!ReadWholeFileA(path.c_str(), file, kMaxFileSize, &opened) && opened) {
        // Never written over what could not be read.
        TellSaveFailed(path.c_str());
        return;
    }
    int32_t version = 0;
    if (file.size() >= sizeof version) std::memcpy(&version, file.data(), sizeof version);
    if (!file.empty() && (file.size() < sizeof version || version != kVersion)) {
        // A file of some other version is kept aside (never thrown away),
        // then a new one is begun.
        if (!CopyFileA(path.c_str(), SetAsidePath().c_str(), FALSE)) {
            TellSaveFailed(path.c_str());
            return;
        }
        file.clear();
    }
    if (file.empty()) file.assign(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
    // Any incomplete record at the end gives way to the new one.
    file.resize(sizeof kVersion + (file.size() - sizeof kVersion) / kRecordSize * kRecordSize);
    bool found = false;
    for (size_t at = sizeof kVersion; at < file.size() && !found; at += kRecordSize) {
        char* record = file.data() + at;
        if (!GbkEqualNoCase(NameOf(record), NameOf(name))) continue;
        found = true;
        if (slot != 0)
            for (uint32_t i = 0; i < count; ++i) PutValue(record, int(i), slot, params[i].value);
        else
            std::memcpy(record, fresh.data(), kRecordSize);
    }
    if (!found) file.append(fresh.data(), kRecordSize);
    SaveUserFile(path.c_str(), file.data(), file.size());
}
