#include "file_cipher.h"

#include "file_helpers.h"
#include "platform/system/clock.h"
#include "platform/files/fileapi.h"

#include <cstring>
#include <string>

namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline uint32_t RoundUp8(uint32_t n) { return (n + 7) & ~7u; }

// A target written beside its final name and moved over it only when it is
// complete, so that a failure never destroys or half-writes the old file.
class PendingTarget {
public:
    explicit PendingTarget(const char* target) : finalPath(target)
    {
        // A name no other writer holds: created exclusively.
        static uint32_t serial = 0;
        uint32_t seed = GetTickCount();
        for (int attempt = 0; attempt < 64 && handle <= 0; ++attempt) {
            tempPath = finalPath + ".~des" + std::to_string(seed % 100000) + "_" + std::to_string(serial++);
            if (PathTooLong(tempPath)) return;
            handle = CreateFileA(tempPath.c_str(), GENERIC_WRITE, CREATE_NEW);
        }
    }
    ~PendingTarget()
    {
        if (handle > 0) CloseHandle(handle);
        if (!committed && !tempPath.empty()) DeleteFileA(tempPath.c_str());
    }
    PendingTarget(const PendingTarget&) = delete;
    PendingTarget& operator=(const PendingTarget&) = delete;

    int Handle() const { return handle; }

    bool Commit()
    {
        if (handle <= 0) return false;
        bool ok = CloseHandle(handle);
        handle = -1;
        committed = ok && MoveFileExA(tempPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING);
        return committed;
    }

private:
    static bool PathTooLong(const std::string& p) { return p.size() >= size_t(MAX_PATH); }

    std::string finalPath;
    std::string tempPath;
    int handle = -1;
    bool committed = false;
};

class Source {
public:
    explicit Source(const char* path) : handle(FileOpen(path, "rb")) {}
    ~Source() { FileClose(handle); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    int32_t Handle() const { return handle; }

    // Bytes read into buffer (up to size), or -1 when the read failed.
    int64_t Read(void* buffer, uint32_t size)
    {
        DWORD done = 0;
        if (!ReadFile(handle, buffer, size, &done)) return -1;
        return done;
    }

private:
    int32_t handle;
};

bool WriteAll(int handle, const void* data, uint32_t size)
{
    DWORD done = 0;
    return WriteFile(handle, data, size, &done) && done == size;
}

}  // namespace

CDesEnc::CDesEnc(const char* keyText, DesForm bitForm) : form(bitForm) { SetKey(keyText); }

CDesEnc::~CDesEnc() = default;

void CDesEnc::SetKey(const char* keyText)
{
    std::memset(key, 0, sizeof key);
    size_t n = keyText ? strnlen(keyText, sizeof key) : 0;
    if (n) std::memcpy(key, keyText, n);
    DesMakeSchedule(key, form, &first);
    triple = n > 8 ? 1 : 0;
    if (triple) DesMakeSchedule(key + 8, form, &second);
}

void CDesEnc::CryptBlock(const uint8_t in[8], uint8_t out[8], const DesKeySchedule& schedule, bool encipher) const
{
    DesCryptBlock(in, out, schedule, form, encipher);
}

void CDesEnc::EncryptBuffer(uint8_t* out, const uint8_t* in, uint32_t length) const
{
    for (uint32_t i = 0; i + 8 <= length; i += 8) {
        CryptBlock(in + i, out + i, first, true);
        if (triple) {
            CryptBlock(out + i, out + i, second, false);
            CryptBlock(out + i, out + i, first, true);
        }
    }
}

void CDesEnc::DecryptBuffer(uint8_t* out, const uint8_t* in, uint32_t length) const
{
    for (uint32_t i = 0; i + 8 <= length; i += 8) {
        CryptBlock(in + i, out + i, first, false);
        if (triple) {
            CryptBlock(out + i, out + i, second, true);
            CryptBlock(out + i, out + i, first, false);
        }
    }
}

bool CDesEnc::EncryptFile(const char* sourcePath, const char* targetPath)
{
    if (!sourcePath || !targetPath) return false;
    Source src(sourcePath);
    if (src.Handle() <= 0) return false;
    PendingTarget target(targetPath);
    if (target.Handle() <= 0) return false;

    uint8_t header[kHeaderSize];
    PutU32(header, 1);
    PutU32(header + 4, FileSize(src.Handle()));
    EncryptBuffer(header + 8, key, sizeof key);
    if (!WriteAll(target.Handle(), header, kHeaderSize)) return false;

    static_assert(kChunk % 8 == 0);
    uint8_t chunk[kChunk];
    uint64_t total = 0;
    for (;;) {
        int64_t n = src.Read(chunk, kChunk);
        if (n < 0) return false;
        if (n > 0) {
            // Zero pad bytes: the reader cuts them off.
            uint32_t padded = RoundUp8(uint32_t(n));
            std::memset(chunk + n, 0, padded - uint32_t(n));
            EncryptBuffer(chunk, chunk, padded);
            if (!WriteAll(target.Handle(), chunk, padded)) return false;
            total += uint64_t(n);
        }
        if (uint32_t(n) != kChunk) break;
    }
    // The source grew or shrank while it was read: the header's length would
    // not describe the body.
    if (total != GetU32(header + 4)) return false;
    return target.Commit();
}

bool CDesEnc::DecryptFile(const char* sourcePath, const char* targetPath)
{
    if (!sourcePath || !targetPath) return false;
    Source src(sourcePath);
    if (src.Handle() <= 0) return false;

    uint8_t header[kHeaderSize];
    if (src.Read(header, kHeaderSize) != kHeaderSize) return false;
    uint8_t field[16];
    DecryptBuffer(field, header + 8, sizeof field);
    if (GetU32(header) != 1 || std::memcmp(field, key, sizeof key) != 0) return false;
    uint32_t length = GetU32(header + 4);

    PendingTarget target(targetPath);
    if (target.Handle() <= 0) return false;
    uint8_t chunk[kChunk];
    uint64_t total = 0;
    for (;;) {
        int64_t n = src.Read(chunk, kChunk);
        if (n < 0) return false;
        if (n > 0) {
            uint32_t padded = RoundUp8(uint32_t(n));
            std::memset(chunk + n, 0, padded - uint32_t(n));
            DecryptBuffer(chunk, chunk, padded);
            // Only the plain length is written: the pad of the last block
            // never reaches the target, however long the body is.
            uint64_t room = total < length ? length - total : 0;
            uint32_t keep = uint32_t(room < padded ? room : padded);
            if (keep && !WriteAll(target.Handle(), chunk, keep)) return false;
            total += uint32_t(n);
        }
        if (uint32_t(n) != kChunk) break;
    }
    // Every block the length needs must be there whole: a body cut inside
    // its last block would otherwise pass with that block deciphered from
    // zeros in place of the missing bytes.
    if (total < (uint64_t(length) + 7) / 8 * 8) return false;
    return target.Commit();
}
