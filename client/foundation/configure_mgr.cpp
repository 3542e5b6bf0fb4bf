#include "configure_mgr.h"
#include "save_notice.h"

#include "file_helpers.h"
#include "string_helpers.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "user_folder.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace {
const char* const kFileNames[9] = {"Setting.ini", "clrfont.ini", "clrfont.ini", "defui.ini", "Setting.ini",
                                   "clrfont.ini", "defui.ini",   "usersetting.ini", "Trading.ini"};

// The profile functions' reading of a value text as a number.
int32_t LeadingInt(const std::string& s)
{
    return int32_t(std::strtol(s.c_str(), nullptr, 10));
}

bool HasValue(const char* section, const char* key, const char* path)
{
    char probe[20];
    return GetPrivateProfileStringA(section, key, "", probe, sizeof probe, path) > 0;
}

// Numbers read in the current run of look-ups, by file id, section and key:
// a window message's handling reads the same few settings many times over,
// and each read is two file look-ups. Kept while the run, our own file
// changes and the user folder stay the same.
// Answers kept while one run of look-ups lasts, no file changed through our
// functions and the user folder stands; forgotten as one of those moves.
template <class Value>
struct RunMemo {
    uint64_t run = 0, changes = 0;
    std::string folder;
    std::unordered_map<std::string, Value> values;
    std::string key;  // scratch

    void Follow(uint64_t current)
    {
        const uint64_t now = FileChangesSoFar();
        if (current != run || now != changes || folder != UserFolder) {
            values.clear();
            run = current;
            changes = now;
            folder = UserFolder;
        }
    }
};

struct NumberMemo : RunMemo<std::pair<bool, int32_t>> {  // found, value
    std::pair<bool, int32_t>* Find(uint64_t current, uint8_t id, bool defaultsOnly, const char* section,
                                   const char* key_)
    {
        Follow(current);
        key.assign(1, char(id * 2 + (defaultsOnly ? 1 : 0)));
        key.append(section ? section : "").push_back('\0');
        key.append(key_ ? key_ : "");
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

// Texts read in the current run, the same way: a page's views each read the
// same display settings as they load. Kept by everything that shapes the
// answer (the default included), under the same conditions as the numbers.
struct TextMemo : RunMemo<AnsiString> {
    const AnsiString* Find(uint64_t current, uint8_t id, bool defaultsOnly, const char* section, const char* key_,
                           const char* def)
    {
        Follow(current);
        key.assign(1, char(id * 2 + (defaultsOnly ? 1 : 0)));
        // A null name (a list of names) differs from an empty one.
        for (const char* part : {section, key_, def}) {
            key.push_back(part ? '\1' : '\0');
            key.append(part ? part : "").push_back('\0');
        }
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};
}  // namespace

ConfigureMgr* ConfigureMgr::Instance()
{
    static ConfigureMgr store;
    return &store;
}

int32_t ConfigureMgr::Init()
{
    CreateFolders();
    return 1;
}

void ConfigureMgr::CreateFolders()
{
    // The program folder is not written after installation: the snapshot
    // of the defaults lives with the user's copies.
    MakeDirs(UserFolder);
    MakeDirs(MakeUserPath("backup").c_str());
}

AnsiString ConfigureMgr::GetFileName(uint8_t id) { return id <= 8 ? AnsiString(kFileNames[id]) : AnsiString(); }

AnsiString ConfigureMgr::GetDefaultPath(uint8_t id) { return id <= 8 ? "..\\cfg\\" + GetFileName(id) : AnsiString(); }

AnsiString ConfigureMgr::GetBackupPath(uint8_t id)
{
    return id <= 8 ? MakeUserPath("backup\\") + GetFileName(id) : AnsiString();
}

AnsiString ConfigureMgr::GetOldBackupPath(uint8_t id)
{
    return id <= 8 ? "..\\cfg\\backup\\" + GetFileName(id) : AnsiString();
}

AnsiString ConfigureMgr::GetUserPath(uint8_t id) { return id <= 8 ? MakeUserPath(kFileNames[id]) : AnsiString(); }

AnsiString ConfigureMgr::MakeUserPath(const char* fileName) { return AnsiString(UserFolder) + (fileName ? fileName : ""); }

int32_t ConfigureMgr::GetInt(uint8_t id, const char* section, const char* key, int32_t def, bool defaultsOnly)
{
    if (id > 8) return def;
    const uint64_t outer = ProfileBurst::Current();  // 0: a look-up of its own, nothing to keep
    ProfileBurst run;  // the user copy and the defaults each checked once
    thread_local NumberMemo memo;
    if (outer) {
        if (const std::pair<bool, int32_t>* hit = memo.Find(outer, id, defaultsOnly, section, key))
            return hit->first ? hit->second : def;
    }
    std::pair<bool, int32_t> found{false, 0};
    if (!defaultsOnly) {
        AnsiString user = GetUserPath(id);
        if (HasValue(section, key, user.c_str()))
            found = {true, int32_t(GetPrivateProfileIntA(section, key, 0, user.c_str()))};
    }
    if (!found.first) {
        AnsiString defaults = GetDefaultPath(id);
        if (HasValue(section, key, defaults.c_str()))
            found = {true, int32_t(GetPrivateProfileIntA(section, key, 0, defaults.c_str()))};
    }
    if (outer) memo.values.emplace(memo.key, found);
    return found.first ? found.second : def;
}

AnsiString ConfigureMgr::GetString(uint8_t id, const char* section, const char* key, const char* def,
                                   bool defaultsOnly)
{
    if (id > 8) return AnsiString(def ? def : "");
    const uint64_t outer = ProfileBurst::Current();  // 0: a look-up of its own, nothing to keep
    ProfileBurst run;
    thread_local TextMemo memo;
    if (outer) {
        if (const AnsiString* hit = memo.Find(outer, id, defaultsOnly, section, key, def)) return *hit;
    }
    AnsiString value;
    AnsiString user = defaultsOnly ? AnsiString() : GetUserPath(id);
    if (!defaultsOnly && HasValue(section, key, user.c_str()))
        value = ReadProfileString(section, key, def, user.c_str());
    else
        value = ReadProfileString(section, key, def, GetDefaultPath(id).c_str());
    if (outer) memo.values.emplace(memo.key, value);
    return value;
}

// A user's setting that could not be written keeps the file as it was and
// tells the user (once per save; see SettingsSave).
void ConfigureMgr::SetInt(uint8_t id, const char* section, const char* key, int32_t value)
{
    ProfileBurst run;
    if (id > 8) return;
    AnsiString defaults = GetDefaultPath(id), user = GetUserPath(id);
    bool written;
    if (HasValue(section, key, defaults.c_str()) &&
        int32_t(GetPrivateProfileIntA(section, key, 0, defaults.c_str())) == value)
        written = WritePrivateProfileStringA(section, key, nullptr, user.c_str());
    else
        written = WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), user.c_str());
    if (!written) TellSaveFailed(user.c_str());
}

void ConfigureMgr::SetString(uint8_t id, const char* section, const char* key, const char* text)
{
    ProfileBurst run;
    if (id > 8) return;
    AnsiString user = GetUserPath(id);
    AnsiString d = ReadProfileString(section, key, "", GetDefaultPath(id).c_str());
    const bool written = d == (text ? text : "")
                             ? WritePrivateProfileStringA(section, key, nullptr, user.c_str())
                             : WritePrivateProfileStringA(section, key, text ? text : "", user.c_str());
    if (!written) TellSaveFailed(user.c_str());
}

AnsiString ConfigureMgr::ReadProfileString(const char* section, const char* key, const char* def, const char* path)
{
    ProfileBurst run;
    char first[1024];  // nearly every value fits
    DWORD n = GetPrivateProfileStringA(section, key, def, first, DWORD(sizeof first), path);
    if (n != sizeof first - 1) return AnsiString(first, n);
    std::vector<char> buf(sizeof first * 2);
    for (;;) {
        n = GetPrivateProfileStringA(section, key, def, buf.data(), DWORD(buf.size()), path);
        if (n != buf.size() - 1) return AnsiString(buf.data(), n);
        buf.resize(buf.size() * 2);  // the value may have been cut
    }
}

void ConfigureMgr::DeleteKey(const char* section, const char* key, const char* path)
{
    WritePrivateProfileStringA(section, key, nullptr, path);
}

namespace {
void ReadNameList(const char* section, const char* path, std::vector<std::string>& out)
{
    ProfileBurst run;
    out.clear();
    std::vector<char> buf(1024);
    DWORD n;
    for (;;) {
        n = GetPrivateProfileStringA(section, nullptr, "", buf.data(), DWORD(buf.size()), path);
        if (n != buf.size() - 2) break;
        buf.resize(buf.size() + 1024);  // the list may have been cut
    }
    for (size_t i = 0; i < n;) {
        size_t len = std::strlen(buf.data() + i);
        if (len == 0) break;
        out.emplace_back(buf.data() + i, len);
        i += len + 1;
    }
}
}  // namespace

void ConfigureMgr::GetSectionNames(const char* path, std::vector<std::string>& out) { ReadNameList(nullptr, path, out); }

void ConfigureMgr::GetKeyNames(const char* path, const char* section, std::vector<std::string>& out)
{
    if (!section) {
        out.clear();
        return;
    }
    ReadNameList(section, path, out);
}

void ConfigureMgr::SyncUserFiles()
{
    ProfileBurst run;  // each file checked once for changes behind our back
    MakeDirs(MakeUserPath("backup").c_str());
    for (uint8_t id = 0; !GetDefaultPath(id).empty(); ++id) {
        AnsiString d = GetDefaultPath(id), b = GetBackupPath(id), u = GetUserPath(id);
        bool changed = false;
        if (!FileExists(b.c_str())) {
            // A snapshot that older trees kept in the program folder still
            // tells which defaults changed since; the new one is made anyway.
            changed = true;
            AnsiString old = GetOldBackupPath(id);
            if (FileExists(old.c_str())) b = old;
        }
        if (FileExists(b.c_str())) {
            // The user's keys that go are gathered and removed in one rewrite
            // of the file: a start after an update may drop hundreds, and a
            // kill half-way leaves the file as it was.
            std::vector<std::pair<std::string, std::string>> drop;
            std::vector<std::string> sections, keys;
            GetSectionNames(d.c_str(), sections);
            for (const std::string& s : sections) {
                GetKeyNames(d.c_str(), s.c_str(), keys);
                for (const std::string& k : keys) {
                    AnsiString dv = ReadProfileString(s.c_str(), k.c_str(), "", d.c_str());
                    AnsiString bv = ReadProfileString(s.c_str(), k.c_str(), "", b.c_str());
                    if (dv != bv) {
                        drop.emplace_back(s, k);
                        changed = true;
                    } else if (dv == ReadProfileString(s.c_str(), k.c_str(), "", u.c_str())) {
                        drop.emplace_back(s, k);
                    }
                }
            }
            if (!drop.empty()) DeletePrivateProfileKeys(u.c_str(), drop);
        }
        if (changed) CopyFileA(d.c_str(), GetBackupPath(id).c_str(), FALSE);
    }
}

char* ConfigureMgr::CopyToBuffer(char* buffer, uint32_t size, const char* text)
{
    if (!buffer || size == 0) return buffer;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) {
        std::memset(buffer, 0, size);
        std::memcpy(buffer, text, size - 1);
    } else {
        std::memcpy(buffer, text ? text : "", n + 1);
    }
    return buffer;
}

AnsiString ConfigureMgr::MakeCacheKey(uint8_t id, const char* section, const char* key)
{
    return GetDefaultPath(id) + "\\" + (section ? section : "") + "\\" + (key ? key : "");
}

std::vector<std::string> ConfigureMgr::GetStringList(uint8_t id, const char* section, const char* key,
                                                     const char* def, const char* delimiters, bool defaultsOnly)
{
    std::vector<std::string> out;
    AnsiString text = GetString(id, section, key, def, defaultsOnly);
    SplitString(text.c_str(), delimiters, out);
    return out;
}

std::vector<int32_t> ConfigureMgr::GetIntList(uint8_t id, const char* section, const char* key, const char* def,
                                              const char* delimiters, bool defaultsOnly)
{
    std::vector<int32_t> out;
    for (const std::string& s : GetStringList(id, section, key, def, delimiters, defaultsOnly))
        out.push_back(LeadingInt(s));
    return out;
}

bool ConfigureMgr::IntListContains(uint8_t id, const char* section, const char* key, const char* def, int32_t value,
                                   const char* delimiters)
{
    std::string ck = MakeCacheKey(id, section, key);
    auto it = intListCache.find(ck);
    if (it == intListCache.end())
        it = intListCache.emplace(ck, GetIntList(id, section, key, def, delimiters, false)).first;
    for (int32_t v : it->second)
        if (v == value) return true;
    return false;
}

AnsiString ConfigureMgr::GetStringCached(uint8_t id, const char* section, const char* key, const char* def)
{
    std::string ck = MakeCacheKey(id, section, key);
    auto it = textCache.find(ck);
    if (it == textCache.end()) it = textCache.emplace(ck, GetString(id, section, key, def, false)).first;
    return it->second;
}
