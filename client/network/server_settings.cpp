#include "server_settings.h"

#include "foundation/user_folder.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::string ReadText(const char* section, const char* key, const char* def, const std::string& file, int max = 1024)
{
    std::string buf(size_t(max) + 1, '\0');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), DWORD(buf.size()), file.c_str());
    buf.resize(n);
    return buf;
}

void CopyField(char* dst, size_t size, const std::string& s)
{
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

void WriteInt(const char* section, const char* key, long value, const char* file)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    WritePrivateProfileStringA(section, key, text, file);
}

// The key of the protected form: 32 random bytes in an owner-only file of
// the user folder, made on first use.
constexpr const char* kPrefix = "enc1:";

bool LoadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create)
{
    const std::string path = std::string(UserFolder) + "Server.key";
    int file = CreatePrivateFileA(path.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        const bool read = ReadFile(file, key, crypto_secretbox_KEYBYTES, &n);
        CloseHandle(file);
        if (read && n == crypto_secretbox_KEYBYTES) return true;
        if (!create) return false;
        DeleteFileA(path.c_str());  // a damaged key protects nothing; make a new one
    }
    if (!create) return false;
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    file = CreatePrivateFileA(path.c_str(), GENERIC_WRITE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
        // Another writer may have been first: use its key.
        return LoadKey(key, false);
    }
    DWORD done = 0;
    const bool ok = WriteFile(file, key, crypto_secretbox_KEYBYTES, &done) && done == crypto_secretbox_KEYBYTES;
    return CloseHandle(file) && ok;
}

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string UserServerIni() { return std::string(UserFolder) + "Server.ini"; }

namespace {
// The copy that holds the key: the per-user one when it has the key at all.
std::string StateFile(const char* section, const char* key)
{
    const std::string user = UserServerIni();
    char probe[4];
    return GetPrivateProfileStringA(section, key, "\x01", probe, sizeof probe, user.c_str()) == 1 && probe[0] == '\x01'
               ? std::string(kInstallServerIni)
               : user;
}
}  // namespace

int ReadServerStateInt(const char* section, const char* key, int def)
{
    return int(GetPrivateProfileIntA(section, key, def, StateFile(section, key).c_str()));
}

std::string ReadServerStateText(const char* section, const char* key, const char* def)
{
    return ReadText(section, key, def, StateFile(section, key));
}

bool WriteServerState(const char* section, const char* key, const char* value)
{
    return WritePrivateProfileStringA(section, key, value, UserServerIni().c_str());
}

bool WriteServerStateInt(const char* section, const char* key, long value)
{
    return WriteServerState(section, key, std::to_string(value).c_str());
}

std::string ServerListIni()
{
    const std::string user = UserServerIni();
    return ReadText("RIGHT", "svraddr0", "", user).empty() ? std::string(kInstallServerIni) : user;
}

int ReadServerList(ServerEntry* table)
{
    for (int i = 0; i < kMaxServers; ++i) table[i] = ServerEntry{};
    const std::string file = ServerListIni();
    int count = 0;
    for (int i = 0; i < kMaxServers; ++i) {
        char key[32];
        auto k = [&](const char* name) {
            std::snprintf(key, sizeof key, "%s%d", name, i);
            return key;
        };
        std::string addr = ReadText("RIGHT", k("svraddr"), "", file);
        std::string name = ReadText("RIGHT", k("company"), "", file);
        if (addr.empty() || name.empty()) break;
        ServerEntry& e = table[i];
        CopyField(e.svraddr, sizeof e.svraddr, addr);
        CopyField(e.company, sizeof e.company, name);
        e.Network = uint8_t(GetPrivateProfileIntA("RIGHT", k("Network"), 1, file.c_str()));
        e.svrport = uint16_t(GetPrivateProfileIntA("RIGHT", k("svrport"), kDefaultInfoPort, file.c_str()));
        CopyField(e.login, sizeof e.login, ReadText("RIGHT", k("login"), "", file));
        e.loginport = uint16_t(GetPrivateProfileIntA("RIGHT", k("loginport"), 0, file.c_str()));
        CopyField(e.GC, sizeof e.GC, ReadText("RIGHT", k("GC"), "", file));
        e.GCPort = uint16_t(GetPrivateProfileIntA("RIGHT", k("GCPort"), 0, file.c_str()));
        ++count;
    }
    return count;
}

void WriteServerList(const ServerEntry* table, int count)
{
    const std::string user = UserServerIni();
    const char* file = user.c_str();
    WritePrivateProfileStringA("RIGHT", nullptr, nullptr, file);
    // The install copy's choice and times belong to its own list.
    WriteInt("RIGHT", "lastindex", 0, file);
    for (int i = 0; i < count && i < kMaxServers; ++i) {
        const ServerEntry& e = table[i];
        if (!e.svraddr[0] || !e.company[0]) break;
        char key[32];
        auto k = [&](const char* name) {
            std::snprintf(key, sizeof key, "%s%d", name, i);
            return key;
        };
        WritePrivateProfileStringA("RIGHT", k("svraddr"), e.svraddr, file);
        WritePrivateProfileStringA("RIGHT", k("company"), e.company, file);
        WriteInt("RIGHT", k("Network"), e.Network, file);
        WriteInt("RIGHT", k("svrport"), e.svrport, file);
        WritePrivateProfileStringA("RIGHT", k("login"), e.login, file);
        WriteInt("RIGHT", k("loginport"), e.loginport, file);
        WritePrivateProfileStringA("RIGHT", k("GC"), e.GC, file);
        WriteInt("RIGHT", k("GCPort"), e.GCPort, file);
        WriteInt("RIGHT", k("Speed"), 0, file);
    }
}

void ReadServerSpeeds(ServerEntry* table, int count)
{
    for (int i = 0; i < count && i < kMaxServers; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Speed%d", i);
        table[i].speed = int32_t(ReadServerStateInt("RIGHT", key, 0));
    }
}

void WriteServerSpeeds(const ServerEntry* table, int count)
{
    for (int i = 0; i < count && i < kMaxServers; ++i) {
        if (!table[i].svraddr[0] || !table[i].company[0]) break;
        // An entry without a result (-1, a test that never reported) keeps
        // the time stored before.
        if (table[i].speed < 0) continue;
        char key[32];
        std::snprintf(key, sizeof key, "Speed%d", i);
        WriteServerStateInt("RIGHT", key, table[i].speed);
    }
}

ProxySettings ReadProxySettings()
{
    ProxySettings p;
    const std::string user = UserServerIni();
    p.useProxy = int32_t(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, user.c_str()));
    CopyField(p.address, sizeof p.address, ReadText("ProxyServer", "Address", "", user, 253));
    p.port = uint16_t(GetPrivateProfileIntA("ProxyServer", "Port", 0, user.c_str()));
    p.certUser = int32_t(GetPrivateProfileIntA("ProxyServer", "CertUser", 0, user.c_str()));
    CopyField(p.userName, sizeof p.userName, ReadText("ProxyServer", "UserName", "", user, 31));
    CopyField(p.password, sizeof p.password, ReadUserPassword("ProxyServer"));
    p.relay = int32_t(GetPrivateProfileIntA("ProxyServer", "DuvodOre", 0, user.c_str()));
    return p;
}

bool IsProtectedPassword(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

std::string ProtectPassword(const std::string& plain)
{
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!SodiumReady() || !LoadKey(key, true)) return std::string();  // never fall back to clear text
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), out, key);
    sodium_memzero(key, sizeof key);
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), out, box.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

std::string UnprotectPassword(const std::string& stored)
{
    if (!IsProtectedPassword(stored) || !SodiumReady()) return stored;
    const std::string text = stored.substr(std::strlen(kPrefix));
    std::string box(text.size(), '\0');
    size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), text.data(), text.size(), nullptr,
                          &n, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        n < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return stored;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, false)) return stored;
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    std::string plain(n - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                       n - crypto_secretbox_NONCEBYTES, in, key);
    sodium_memzero(key, sizeof key);
    return r == 0 ? plain : stored;
}

std::string ReadUserPassword(const char* section)
{
    return UnprotectPassword(ReadText(section, "Password", "", UserServerIni()));
}

void WriteUserPassword(const char* section, const std::string& plain)
{
    std::string value = plain.empty() ? std::string() : ProtectPassword(plain);
    WritePrivateProfileStringA(section, "Password", value.c_str(), UserServerIni().c_str());
}

void MigrateServerSettings()
{
    struct Key {
        const char* name;
        const char* def;
    };
    static const Key serverKeys[] = {{"UserName", ""}, {"Password", ""}, {"SavePass", "1"}};
    static const Key proxyKeys[] = {{"UseProxy", "0"}, {"Address", ""}, {"Port", "0"},   {"CertUser", "0"},
                                    {"UserName", ""},  {"Password", "0"}, {"DuvodOre", "0"}};
    struct Section {
        const char* name;
        const Key* keys;
        size_t count;
    };
    const Section sections[] = {{"Server", serverKeys, std::size(serverKeys)},
                                {"ProxyServer", proxyKeys, std::size(proxyKeys)}};
    const std::string user = UserServerIni();
    for (const Section& s : sections) {
        uint32_t i = GetPrivateProfileIntA(s.name, "Version", 0, kInstallServerIni);
        uint32_t u = GetPrivateProfileIntA(s.name, "Version", 0, user.c_str());
        if (!(u < i || u == 0)) continue;
        WriteInt(s.name, "Version", long(i == 0 ? 1 : i), user.c_str());
        for (size_t k = 0; k < s.count; ++k) {
            std::string value = ReadText(s.name, s.keys[k].name, s.keys[k].def, kInstallServerIni);
            if (std::strcmp(s.keys[k].name, "Password") == 0)
                WriteUserPassword(s.name, value);
            else
                WritePrivateProfileStringA(s.name, s.keys[k].name, value.c_str(), user.c_str());
        }
    }
}

uint16_t ParsePortText(const char* text, uint16_t def)
{
    if (!text) return def;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || v < 1 || v > 65535) return def;
    return uint16_t(v);
}

std::string ServiceAccountName()
{
    return ReadText("Server", "ServiceUser", "", kInstallServerIni, 15);
}

std::string ServiceAccountPassword()
{
    return ReadText("Server", "ServicePass", "", kInstallServerIni, 11);
}
