/*
 * Keeps one latency record per measured quote in a process-wide list and saves the list as text.
 * FromType5 and FromType6 build an entry from raw record bytes and a clock reading, callers reach
 * the shared vector through LatencyLog, and WriteLatencyLog turns each entry into a line with
 * FormatLatencyLine.
 */
#include "latency_log.h"

#include "foundation/file_helpers.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
DataLogUnit Make(const SYSTEMTIME& t, const uint8_t* record, int askOffset)
{
    DataLogUnit u{};
    uint32_t askPrice, askVolume;
    std::memcpy(&askPrice, record + askOffset, 4);
    std::memcpy(&askVolume, record + askOffset + 4, 4);
    u.quoteTime = askPrice * 1000 + askVolume;
    // Packs the time as decimal digits, so 14:05:09.123 becomes 140509123; FormatLatencyLine
    // splits it again with the same divisors.
    u.receiveTime = uint32_t(t.wHour) * 10000000 + uint32_t(t.wMinute) * 100000 + uint32_t(t.wSecond) * 1000 +
                    t.wMilliseconds;
    std::memcpy(&u.value1, record + 71, 4);
    std::memcpy(&u.value2, record + 75, 4);
    return u;
}
}  // namespace

DataLogUnit DataLogUnit::FromType5(const SYSTEMTIME& arrival, const uint8_t* record) { return Make(arrival, record, 79); }
// The bid levels start at 71 and take 8 bytes each, price then volume, so the asks start at 71 + 8
// = 79 with one level and at 71 + 40 = 111 with five.
DataLogUnit DataLogUnit::FromType6(const SYSTEMTIME& arrival, const uint8_t* record) { return Make(arrival, record, 111); }

std::vector<DataLogUnit>& LatencyLog()
{
    static std::vector<DataLogUnit> log;
    return log;
}

void ClearLatencyLog() { LatencyLog().clear(); }

int FormatLatencyLine(char* out, size_t size, uint32_t r, uint32_t value1, int32_t value2, uint32_t q)
{
    return std::snprintf(out, size, "%02u, %02u, %02u, %03u, %04u, %04d, %02u, %02u, %02u, %03u\r\n", r / 10000000,
                         (r % 10000000) / 100000, (r % 100000) / 1000, r % 1000, value1, value2, q / 10000000,
                         (q % 10000000) / 100000, (q % 100000) / 1000, q % 1000);
}

int WriteLatencyLog()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, ".\\Lt%04u%02u%02u.csv", now.wYear, now.wMonth, now.wDay);
    int32_t f = FileOpen(name, "wb");
    if (f < 0) return 0;
    std::string text;
    for (const DataLogUnit& u : LatencyLog()) {
        char line[128];
        int n = FormatLatencyLine(line, sizeof line, u.receiveTime, u.value1, u.value2, u.quoteTime);
        text.append(line, size_t(n));
    }
    bool ok = FileWrite(f, text.data(), 1, uint32_t(text.size())) == text.size();
    // ok stands last so that the cut to the new length runs even after a short write.
    ok = FileTruncate(f, int32_t(text.size())) >= 0 && ok;
    FileClose(f);
    return ok ? 1 : 0;
}
