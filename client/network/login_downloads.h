// The blocking downloads right after the information login: configuration
// files, the update check and the whole-file helpers the block downloads
// use. Each sends one request and reads the answer at once, packet by
// packet, before the client switches to asynchronous events.
#pragma once
#include "frame_format.h"
#include "info_requests.h"

#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <cstdint>
#include <string>

class TNormalClnt;

// Progress steps of the login, posted to the login window (wParam 0).
constexpr UINT WM_LOGIN_PROGRESS = WM_USER + 1707;

// What the downloads need of the information connection: a request out,
// reply frames in, one at a time.
class LoginExchange {
public:
    virtual ~LoginExchange() = default;
    // False when the request was refused or could not be sent whole.
    virtual bool SendRequest(const NetRequest& request) = 0;
    virtual bool ReadFrameHead() = 0;
    // The body's length, below 0 on failure.
    virtual int ReadFrameBody() = 0;
    virtual const NetFrameHeader& CurrentHead() const = 0;
    virtual const uint8_t* CurrentBody() const = 0;
    // The market description file: below 0 on failure.
    virtual int DownloadMarketInfo() = 0;
    // A refusal text of the server, kept as the connection's error text.
    virtual void SetErrorText(const char* text) = 0;
};

// The exchange over a logged-in information client.
class ClientExchange final : public LoginExchange {
public:
    explicit ClientExchange(TNormalClnt& client) : client(client) {}
    bool SendRequest(const NetRequest& request) override;
    bool ReadFrameHead() override;
    int ReadFrameBody() override;
    const NetFrameHeader& CurrentHead() const override;
    const uint8_t* CurrentBody() const override;
    int DownloadMarketInfo() override;
    void SetErrorText(const char* text) override;

private:
    TNormalClnt& client;
};

// A name the server gives for a file: one path component of at most 31
// characters, without separators, colon, ".." or a leading dot.
bool IsSafeFileName(const char* name);

// Reads a whole file into a MemAlloc buffer, reusing *buffer when it holds
// the file (*size in: its room; out: the file's length), else freeing it and
// allocating anew. False for a missing or empty file or no memory.
bool ReadWholeFile(const char* path, uint8_t** buffer, uint32_t* size);
// Replaces a file by the bytes; false when it could not be written.
bool WriteWholeFile(const char* path, const void* data, uint32_t length);

// One configuration file into folder through ".\updt.tmp": true when the
// local file is current or was replaced by the server's whole file, false
// when the server sent something else, the connection failed, the name is
// no safe file name or the file could not be stored (the local file then
// stays as it was).
bool DownloadFile(LoginExchange& link, const char* name, const char* folder);

// Asks for the newest program version: 0 nothing to do or no answer, 1 the
// updater was started, 2 it could not be started, -1 the request failed.
// The updater is "update.exe" in the program folder, started by its
// absolute path with "-Silently" and "-runbyvemo".
int CheckForUpdate(LoginExchange& link);

// Every configuration download of a login, with progress steps to the
// login window: 0 done, 2 the market descriptions failed (errorText then
// holds the message).
int DownloadConfigFiles(LoginExchange& link, HWND loginWindow, std::string* errorText);

struct InfoClientLink;

// The market set-up's blocking downloads (code tables, finance data, bond
// values, market states) over one logged-in client, for what runs the
// set-up without a main window (tools, benchmarks, tests): the entries
// reach the client given here last; null forgets it. The other entries
// are left empty for the caller to fill.
InfoClientLink BlockingDownloadLink(TNormalClnt* client);
