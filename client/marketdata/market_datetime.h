// DATETIME: a market date-time as six signed 32-bit fields, second first.
// Hours 24-47 are the hours after midnight of a night session that opened on
// the record's date.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DATETIME {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;
    int32_t year;
};
#pragma pack(pop)
static_assert(sizeof(DATETIME) == 24);
static_assert(offsetof(DATETIME, hour) == 8);
static_assert(offsetof(DATETIME, year) == 20);
