// The process-wide settings store. Settings are read by file id, section, key
// and default: from the user's copy of the file when it holds a non-empty
// value, else from the installation's defaults under "..\cfg\". Writes go to
// the user's copy and remove a key whose value equals the default. The
// program folder is only read.
#pragma once
#include "platform/base/ansistring.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ConfigureMgr {
public:
    static ConfigureMgr* Instance();

    int32_t Init();
    void CreateFolders();
    void Shutdown() {}

    // File name, defaults, snapshot and user paths of a file id; empty above 8.
    static AnsiString GetFileName(uint8_t id);
    static AnsiString GetDefaultPath(uint8_t id);
    static AnsiString GetBackupPath(uint8_t id);     // in the user folder
    static AnsiString GetOldBackupPath(uint8_t id);  // where older trees kept it: read only
    static AnsiString GetUserPath(uint8_t id);
    static AnsiString MakeUserPath(const char* fileName);

    int32_t GetInt(uint8_t id, const char* section, const char* key, int32_t def, bool defaultsOnly = false);
    AnsiString GetString(uint8_t id, const char* section, const char* key, const char* def, bool defaultsOnly = false);
    void SetInt(uint8_t id, const char* section, const char* key, int32_t value);
    void SetString(uint8_t id, const char* section, const char* key, const char* text);

    // The whole value, however long.
    static AnsiString ReadProfileString(const char* section, const char* key, const char* def, const char* path);
    static void DeleteKey(const char* section, const char* key, const char* path);
    static void GetSectionNames(const char* path, std::vector<std::string>& out);
    static void GetKeyNames(const char* path, const char* section, std::vector<std::string>& out);

    void SyncUserFiles();

    static char* CopyToBuffer(char* buffer, uint32_t size, const char* text);
    static AnsiString MakeCacheKey(uint8_t id, const char* section, const char* key);

    std::vector<std::string> GetStringList(uint8_t id, const char* section, const char* key, const char* def,
                                           const char* delimiters, bool defaultsOnly = false);
    std::vector<int32_t> GetIntList(uint8_t id, const char* section, const char* key, const char* def,
                                    const char* delimiters, bool defaultsOnly = false);
    bool IntListContains(uint8_t id, const char* section, const char* key, const char* def, int32_t value,
                         const char* delimiters);
    // GetString read once per file, section and key for the life of the
    // process: later writes are not seen (the trading-code index keeps its
    // answers from one load to the next on that).
    AnsiString GetStringCached(uint8_t id, const char* section, const char* key, const char* def);

private:
    ConfigureMgr() = default;
    std::map<std::string, std::string> textCache;
    std::map<std::string, std::vector<int32_t>> intListCache;
};
