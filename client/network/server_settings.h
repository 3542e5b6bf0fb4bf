// The two Server.ini files: the install copy in the program folder (server
// list, selected server, time-outs, speed-test settings) and the per-user
// copy (credentials and proxy). Passwords in the per-user copy are stored in
// a protected form.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* kInstallServerIni = ".\\Server.ini";
constexpr int kMaxServers = 32;
constexpr uint16_t kDefaultInfoPort = 13792;
constexpr uint16_t kDefaultQuotePort = 13793;
constexpr uint16_t kDefaultProxyPort = 1080;

// The per-user copy: "<user folder>Server.ini".
std::string UserServerIni();

// What the program learns at run time and keeps in Server.ini (the chosen
// server, the speed tests' times and date, the address the connection
// found, a server list the user edited) goes to the per-user copy: the
// install copy is only read after installation. A key the per-user copy
// lacks is read from the install copy, where older programs kept it.
int ReadServerStateInt(const char* section, const char* key, int def);
std::string ReadServerStateText(const char* section, const char* key, const char* def);
// False when the per-user copy could not be written.
bool WriteServerState(const char* section, const char* key, const char* value);
bool WriteServerStateInt(const char* section, const char* key, long value);
// The copy the server list is read from: the per-user copy once it holds a
// list of its own, else the install copy.
std::string ServerListIni();

// One server of the [RIGHT] list.
struct ServerEntry {
    uint8_t Network = 1;  // 1 "电信", 2 "网通"
    uint16_t svrport = kDefaultInfoPort;
    char svraddr[64] = {};
    char company[32] = {};
    char login[64] = {};
    uint16_t loginport = 0;
    char GC[64] = {};
    uint16_t GCPort = 0;
    int32_t speed = 0;  // ms; 0 untested, 2000 failed, -1 while a test runs
    int32_t tried = 0;  // not stored
};

// Reads the list into table[0..31] (cleared first); stops at the first
// entry whose address or name is empty. The number of entries read.
int ReadServerList(ServerEntry* table);
// Empties [RIGHT] of the per-user copy (so also `lastindex` and the times,
// which read 0 afterwards) and writes the entries 0..count-1 there, stopping
// at the first with an empty address or name.
void WriteServerList(const ServerEntry* table, int count);
// The stored times `Speed%d` of the first count entries, and writing them
// (only entries with a time of 0 or more).
void ReadServerSpeeds(ServerEntry* table, int count);
void WriteServerSpeeds(const ServerEntry* table, int count);

// The proxy settings of the per-user copy as the connection reads them.
struct ProxySettings {
    int32_t useProxy = 0;  // 0 none, 1 SOCKS5, 2 SOCKS4, other HTTP CONNECT
    char address[254] = {};
    uint16_t port = 0;
    int32_t certUser = 0;
    char userName[32] = {};
    char password[32] = {};  // turned back from its protected form
    int32_t relay = 0;       // [ProxyServer] DuvodOre
};
ProxySettings ReadProxySettings();

// Passwords at rest: authenticated encryption under a random key of the
// user's own, kept owner-only in the user folder. A stored value that cannot
// be turned back (written before, or by hand) is the plain password.
std::string ProtectPassword(const std::string& plain);
std::string UnprotectPassword(const std::string& stored);
bool IsProtectedPassword(const std::string& stored);
// Reads and writes a password key of the per-user copy.
std::string ReadUserPassword(const char* section);
void WriteUserPassword(const char* section, const std::string& plain);

// Copies the credentials and proxy settings of older installs from the
// install copy to the per-user copy, once per install `Version`. The install
// copy stays as delivered (it may be read-only).
void MigrateServerSettings();

// A port typed into a dialog: its decimal value when it is a port (1..65535),
// otherwise the default.
uint16_t ParsePortText(const char* text, uint16_t def);

// The service account of the relay login, used when the account library is
// loaded: [Server] `ServiceUser` and `ServicePass` of the install copy (the
// program ships them in its Server.ini; nothing is built into the code).
std::string ServiceAccountName();
std::string ServiceAccountPassword();
