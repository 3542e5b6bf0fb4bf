// The latency data log: with "/latency" on the command line, each extended
// quote record of the test instrument leaves its server send time and its
// local arrival time here, saved on request as the file of the day.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SYSTEMTIME;

struct DataLogUnit {
    uint32_t quoteTime;    // hhmmss x 1000 + milliseconds, from the first ask level
    uint32_t receiveTime;  // hour x 10000000 + minute x 100000 + second x 1000 + ms
    uint32_t value1;       // first bid price
    int32_t value2;        // first bid volume

    // From a type-5 (one level) or type-6 (five levels) record body.
    static DataLogUnit FromType5(const SYSTEMTIME& arrival, const uint8_t* record);
    static DataLogUnit FromType6(const SYSTEMTIME& arrival, const uint8_t* record);
};

std::vector<DataLogUnit>& LatencyLog();
void ClearLatencyLog();
// Writes every entry to ".\Lt<yyyymmdd>.csv" of today, replacing the file;
// 0 when it cannot be made. The entries stay.
int WriteLatencyLog();
// The line of one measurement, as the log and the direct appends write it.
int FormatLatencyLine(char* out, size_t size, uint32_t receiveTime, uint32_t value1, int32_t value2, uint32_t quoteTime);
