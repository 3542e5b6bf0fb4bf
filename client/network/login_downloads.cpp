/*
 * Runs the downloads of a login in blocking style: a request goes out through a LoginExchange,
 * then reply frames are read, head first and body second. DownloadFile gathers the data in a
 * temporary file and copies it over the target only when complete, CheckForUpdate compares version
 * numbers, and DownloadConfigFiles runs the configuration sequence and reports its steps to the
 * login window. BlockingDownloadLink offers further downloads as plain entries that share one
 * remembered client.
 */
#include "login_downloads.h"

#include "config_downloads.h"
#include "normal_clnt.h"
#include "table_downloads.h"
#include "wire_values.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/file_replace.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"
#include "platform/system/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes before the file data in a config block: DownloadFile reads the full file size at 32 and
// the stamp at 36.
constexpr int kConfigHeadSize = 48;
const char kUpdateTemp[] = ".\\updt.tmp";

// Splits a decimal yyyymmddhh stamp: 2024031507 gives year 2024, month 3, day 15, hour 7. A zero
// stamp is refused; the day is checked against 31 whatever the month.
bool StampToUtc(uint32_t stamp, SYSTEMTIME* st)
{
    *st = SYSTEMTIME{};
    st->wYear = WORD(stamp / 1000000);
    st->wMonth = WORD(stamp / 10000 % 100);
    st->wDay = WORD(stamp / 100 % 100);
    st->wHour = WORD(stamp % 100);
    return st->wYear > 0 && st->wMonth >= 1 && st->wMonth <= 12 && st->wDay >= 1 && st->wDay <= 31 && st->wHour < 24;
}

// The temporary file of a download: closed and deleted however it ends.
class TempFile {
public:
    // Only the pointer is kept, so the path text must outlive the object.
    explicit TempFile(const char* path) : path(path), handle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS)) {}
    ~TempFile()
    {
        Close();
        DeleteFileA(path);
    }
    bool Ok() const { return handle >= 0; }
    bool Write(const void* data, uint32_t n)
    {
        DWORD done = 0;
        return WriteFile(handle, data, n, &done) && done == n;
    }
    bool Close()
    {
        // Lets the destructor call Close again after DownloadFile has already closed the file.
        if (handle < 0) return true;
        BOOL ok = CloseHandle(handle);
        handle = -1;
        return ok;
    }

private:
    const char* path;
    int handle;
};

}  // namespace

bool ClientExchange::SendRequest(const NetRequest& request)
{
    // Blocking: a request goes out whole or not at all.
    return client.SendRequest(request) > 0;
}
bool ClientExchange::ReadFrameHead() { return client.ReadFrameHead(); }
int ClientExchange::ReadFrameBody() { return client.ReadFrameBody(); }
const NetFrameHeader& ClientExchange::CurrentHead() const { return client.CurrentHead(); }
const uint8_t* ClientExchange::CurrentBody() const { return client.CurrentBody(); }
int ClientExchange::DownloadMarketInfo() { return client.DownloadMarketInfo(); }
void ClientExchange::SetErrorText(const char* text)
{
    std::snprintf(client.errorText, sizeof client.errorText, "%s", text ? text : "");
}

bool IsSafeFileName(const char* name)
{
    if (!name || !*name) return false;
    size_t n = std::strlen(name);
    if (n > 31) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20) return false;
    return IsSafePathCode(name, n + 1);
}

bool ReadWholeFile(const char* path, uint8_t** buffer, uint32_t* size)
{
    if (!path || !buffer || !size) return false;
    int32_t f = FileOpen(path, "rb");
    if (f <= 0) return false;
    uint32_t length = FileSize(f);
    // The upper bound keeps the length positive in the int32_t that MemAlloc takes.
    bool ok = length > 0 && length < 0x7FFFFFF0u;
    if (ok && (!*buffer || *size < length)) {
        if (*buffer) MemFree(*buffer);
        *buffer = static_cast<uint8_t*>(MemAlloc(int32_t(length)));
        ok = *buffer != nullptr;
    }
    if (ok) ok = FileRead(f, *buffer, 1, length) == length;
    FileClose(f);
    // *size shrinks to the file's length even in a larger buffer, so a later, longer file gets a
    // new buffer although the old one might have held it.
    if (ok) *size = length;
    return ok;
}

bool WriteWholeFile(const char* path, const void* data, uint32_t length)
{
    return path && ReplaceFileContents(path, data, length);
}

bool DownloadFile(LoginExchange& link, const char* name, const char* folder)
{
    if (!IsSafeFileName(name) || !folder) return false;
    const std::string target = std::string(folder) + "\\" + name;
    TempFile temp(kUpdateTemp);
    if (!temp.Ok()) return false;

    // The first request carries the size and date of the local file.
    NetRequest request;
    request.kind = kReqConfigBlock;
    std::snprintf(request.fileName, sizeof request.fileName, "%s", name);
    if (!link.SendRequest(request)) return false;

    uint32_t received = 0, full = 0, announced = 0;
    for (;;) {
        if (!link.ReadFrameHead()) return false;
        int n = link.ReadFrameBody();
        const NetFrameHeader head = link.CurrentHead();
        if (n < kConfigHeadSize || head.type != kFrameConfigBlock) return false;
        const uint8_t* body = link.CurrentBody();
        full = wire::U32(body + 32);
        announced = wire::U32(body + 36);
        const uint32_t data = uint32_t(n - kConfigHeadSize);
        // Nothing sent: the local file is current.
        if (data == 0 || full == 0) return true;
        // full is read anew from each packet; if a later one announces no more than is already
        // stored, this stops before full - received could wrap below zero.
        if (received >= full) return false;
        // With 4000 of 5000 bytes stored and 1500 in the packet, only 1000 are written.
        const uint32_t take = std::min(data, full - received);
        if (!temp.Write(body + kConfigHeadSize, take)) return false;
        received += take;
        if (received >= full) break;
        if (head.packetIndex + 1 >= head.packetCount) {
            // The reply ended before the file: ask for the rest of the
            // version the server announced.
            request.valueA = full;
            request.stamp = announced;
            request.valueB = received;
            if (!link.SendRequest(request)) return false;
        }
    }
    // Closed before the copy, so a failure on closing leaves the target untouched.
    if (!temp.Close()) return false;
    if (!CopyFileA(kUpdateTemp, target.c_str(), FALSE)) return false;
    SYSTEMTIME st;
    // An unusable stamp is no failure: the file is in place and just keeps the time the copy gave
    // it.
    if (StampToUtc(announced, &st)) SetFileLastWriteTime(target.c_str(), st);
    return true;
}

int CheckForUpdate(LoginExchange& link)
{
    NetRequest request;
    request.kind = kReqNewestVersion;
    if (!link.SendRequest(request)) return -1;
    if (!link.ReadFrameHead()) return -1;
    int n = link.ReadFrameBody();
    if (n < 0) return -1;
    // An answer of another type or under 4 bytes counts as nothing to do, unlike a failed read.
    if (link.CurrentHead().type != kFrameNewestVersion || n < 4) return 0;
    const uint32_t newest = wire::U32(link.CurrentBody());

    uint32_t local = 0;
    // Without a version file local stays 0, so a newest version above 0 starts the updater.
    int32_t f = FileOpen(".\\version.txt", "rb");
    if (f > 0) {
        // Eleven bytes are read into twelve, which leaves the zero that ends the text for strtoul.
        char text[12] = {};
        FileRead(f, text, 1, 11);
        FileClose(f);
        local = uint32_t(std::strtoul(text, nullptr, 10));
    }
    if (local >= newest) return 0;
    const std::string updater = GetCurrentDirectoryA() + "/update.exe";
    return StartCompanionProgram(updater, {"-Silently", "-runbyvemo"}) ? 1 : 2;
}

int DownloadConfigFiles(LoginExchange& link, HWND loginWindow, std::string* errorText)
{
    if (loginWindow) PostMessageA(loginWindow, WM_LOGIN_PROGRESS, 0, 1);
    if (link.DownloadMarketInfo() < 0) {
        if (errorText) *errorText = "市场信息下载失败";
        return 2;
    }
    const bool listed = DownloadConfigFile(link, loginWindow, "sysdnlst.ini", 2);
    // Only the market descriptions can stop this sequence; failures from here on are not passed
    // up. Without a usable list the nine fixed files are fetched with steps 3 to 11, just below
    // step 12 of the blocks.
    if (!listed || !FileExists("..\\cfg\\sysdnlst.ini")) {
        static const char* const kFixed[] = {"daylight.ini", "holiday.ini", "exwkday.ini",  "forfur.ini",  "forex.ini",
                                             "hs300w.ini",   "usrmkt.dat",  "mktcfgEx.ini", "FridayEx.ini"};
        int step = 3;
        for (const char* name : kFixed) DownloadConfigFile(link, loginWindow, name, step++);
    } else {
        DownloadSystemFiles(link, loginWindow, "..\\cfg\\sysdnlst.ini", 14);
    }
    if (loginWindow) PostMessageA(loginWindow, WM_LOGIN_PROGRESS, 0, 12);
    DownloadBlocks(link);
    if (loginWindow) PostMessageA(loginWindow, WM_LOGIN_PROGRESS, 0, 13);
    DownloadBondsInfo(link);  // does nothing while bonds are switched off
    return 0;
}

namespace {

// The link's entries carry no client argument, so they find it here. It is not owned: pass null to
// BlockingDownloadLink before the client is destroyed.
TNormalClnt* blockingClient = nullptr;

int32_t BlockingCodeTable(uint8_t market)
{
    if (!blockingClient) return -1;
    ClientExchange link(*blockingClient);
    return DownloadCodeTable(link, market);
}

bool BlockingFinance(uint8_t market)
{
    if (!blockingClient) return false;
    ClientExchange link(*blockingClient);
    return DownloadFinanceData(link, market) == 0;
}

bool BlockingBondValues(uint16_t key)
{
    if (!blockingClient) return false;
    ClientExchange link(*blockingClient);
    return DownloadBondValues(link, key);
}

// The true argument asks for the comparison that also refreshes nameTableStale of the known
// markets in the reply.
void BlockingStates()
{
    if (blockingClient) blockingClient->DownloadMarketStates(true);
}

}  // namespace

InfoClientLink BlockingDownloadLink(TNormalClnt* client)
{
    blockingClient = client;
    InfoClientLink link{};
    link.downloadCodeTable = BlockingCodeTable;
    link.downloadFinanceData = BlockingFinance;
    link.downloadBondValues = BlockingBondValues;
    link.downloadMarketStates = BlockingStates;
    return link;
}
