// The check of the user's account by the outside account library before the
// information login, directly or through a loopback relay that forwards the
// library's one-line request over the configured proxy or relay server.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Shared by the waiting window and the relay thread; freed only after the
// thread has ended (both hold it).
struct AccountRelayData {
    std::atomic<uint8_t> done{0};  // set last, once the whole line is present
    char line[128] = {};           // up to 127 bytes with the final LF, then a zero
    std::atomic<int32_t> port{0};  // 0 until the listener is ready
    std::atomic<int32_t> error{0}; // 0 none, 1-6 as RelayErrorText
};

// The entry of the account library: message (512 bytes out), user, password,
// host, port, 8. Below 0 refused, 0 accepted, above 0 accepted with a notice.
using BIVerifyAccountProc = int (*)(char*, const char*, const char*, const char*, int, int);

// Binds ".\RODivazodIde.dll" when it lies in the program folder; sets
// AccountLibraryLoaded by the module's presence. Returns the entry or null.
BIVerifyAccountProc BindAccountLibrary();
// Drops the binding (tests; the program keeps it for its lifetime).
void UnbindAccountLibrary();

// The relay thread's routine; reports only through the record.
int AccountRelay(AccountRelayData* record);
// The first port the relay tries; ports below it need privileges here.
constexpr int kAccountRelayFirstPort = 1024;
// How long the relay waits for the library to connect and for its line.
extern int AccountRelayTimeoutMs;
// Decides whether the connecting peer may hand its line over; the default
// accepts only a process of our own user.
extern bool (*AccountRelayPeerAllowed)(uintptr_t socket);

// Copies the next '|' field (at most size - 1 characters, blanks trimmed
// at both ends) and returns the position after its '|' or the text's end.
const char* NextField(const char* text, char* buffer, int size);
// The error box text of a relay error code 1-6 ("" otherwise), for the
// login and for a password change.
const char* RelayErrorText(int code);
const char* PasswordRelayErrorText(int code);

// Whether the library's request goes through the loopback relay: a relay
// server (Server.ini [ProxyServer] DuvodOre with .\SERVER.INI [Server] GC
// and GCPort) or a proxy ([ProxyServer] UseProxy) is set.
bool AccountRelayWanted();
// Catches the library's request line: starts the relay, lets call run the
// library against the relay's loopback host and port, and waits for the
// line (the relay's own time limits end every wait). 0 with the line in
// line, else the relay's error code 1-6.
int CatchAccountLine(const std::function<void(const char* host, int port)>& call, char line[128]);
// Forwards a caught line through the information client's connection
// (relay or proxy as configured) to [Server] GC:GCPort when the relay server
// is set, else LoginServer:LoginPort, and reads the "tag|code|text\n"
// answer (511 bytes at most, within AccountRelayTimeoutMs). 0 with the code
// and the text in message, else the step that failed: 6 no socket, 7 no
// connection, 8 a short send, 9 no whole answer.
int ForwardAccountLine(const char* line, int* code, char message[512]);

// The account check of the login start: true to go on, false to stop (a box
// told the user why). Without the library's entry it always goes on.
bool CheckAccount(const char* user, const char* password);
