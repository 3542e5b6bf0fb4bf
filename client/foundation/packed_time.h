// CTime32 and CTime64: calendar date and time of day to the second packed in
// one integer, ordered by plain unsigned comparison.
#pragma once
#include "platform/base/wintypes.h"

#include <cstdint>

// From the lowest bit: second 6, minute 6, hour 5, day 5, month 4, year-2000 6.
class CTime32 {
public:
    CTime32() = default;
    CTime32(const CTime32&) = default;
    CTime32& operator=(const CTime32&) = default;
    explicit CTime32(const SYSTEMTIME& st);
    ~CTime32() {}

    static CTime32 FromValue(uint32_t v)
    {
        CTime32 t;
        t.value = v;
        return t;
    }

    uint32_t Second() const { return value & 0x3F; }
    uint32_t Minute() const { return (value >> 6) & 0x3F; }
    uint32_t Hour() const { return (value >> 12) & 0x1F; }
    uint32_t Day() const { return (value >> 17) & 0x1F; }
    uint32_t Month() const { return (value >> 22) & 0x0F; }
    uint32_t Year() const { return 2000 + (value >> 26); }

    void PrevMinute();
    void PrevHour();
    void PrevDay();

    uint32_t value = 0;
};
static_assert(sizeof(CTime32) == 4);

void SystemTimeToCTime32(void* buffer4, const SYSTEMTIME& st);

// From the lowest bit: 26 zero bits, second 6, minute 6, hour 5, day 5,
// month 4, year 12.
class CTime64 {
public:
    CTime64() = default;
    CTime64(const CTime64&) = default;
    CTime64& operator=(const CTime64&) = default;
    CTime64(short year, unsigned char month, unsigned char day);
    explicit CTime64(const SYSTEMTIME& st);
    ~CTime64() {}

    uint32_t Second() const { return uint32_t(value >> 26) & 0x3F; }
    uint32_t Minute() const { return uint32_t(value >> 32) & 0x3F; }
    uint32_t Hour() const { return uint32_t(value >> 38) & 0x1F; }
    uint32_t Day() const { return uint32_t(value >> 43) & 0x1F; }
    uint32_t Month() const { return uint32_t(value >> 48) & 0x0F; }
    uint32_t Year() const { return uint32_t(value >> 52) & 0xFFF; }

    void NextDay();

    uint64_t value = 0;
};
static_assert(sizeof(CTime64) == 8);
