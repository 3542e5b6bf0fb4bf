/*
 * Packs calendar fields into one integer and steps the packed values by a minute, hour or day. The
 * steps back borrow from the next larger unit: PrevMinute calls PrevHour, which calls PrevDay, and
 * only PrevDay needs the calendar. Both day steps unpack the date, change it and pack it again
 * with the time of day kept.
 */
#include "packed_time.h"

#include "packtime.h"

#include <cstring>

namespace {
uint32_t Pack32(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s)
{
    // Six bits hold the year, so it spans 2000 to 2063.
    return ((y & 0x3F) << 26) | ((mo & 0x0F) << 22) | ((d & 0x1F) << 17) | ((h & 0x1F) << 12) | ((mi & 0x3F) << 6) |
           (s & 0x3F);
}
uint64_t Pack64(uint64_t y, uint64_t mo, uint64_t d, uint64_t h, uint64_t mi, uint64_t s)
{
    return ((y & 0xFFF) << 52) | ((mo & 0x0F) << 48) | ((d & 0x1F) << 43) | ((h & 0x1F) << 38) | ((mi & 0x3F) << 32) |
           ((s & 0x3F) << 26);
}
}  // namespace

CTime32::CTime32(const SYSTEMTIME& st)
    : value(Pack32(uint32_t(st.wYear - 2000), st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond))
{
}

void SystemTimeToCTime32(void* buffer4, const SYSTEMTIME& st)
{
    CTime32 t(st);
    // Copying bytes lets buffer4 have any alignment.
    std::memcpy(buffer4, &t.value, 4);
}

void CTime32::PrevMinute()
{
    uint32_t mi = Minute();
    if (mi != 0) {
        value = (value & ~(0x3Fu << 6)) | ((mi - 1) << 6);
        return;
    }
    // 2024-03-01 00:00 borrows through to 2024-02-29 23:59; the seconds stay as they were.
    PrevHour();
    value = (value & ~(0x3Fu << 6)) | (59u << 6);
}

void CTime32::PrevHour()
{
    uint32_t h = Hour();
    if (h != 0) {
        value = (value & ~(0x1Fu << 12)) | ((h - 1) << 12);
        return;
    }
    PrevDay();
    value = (value & ~(0x1Fu << 12)) | (23u << 12);
}

void CTime32::PrevDay()
{
    uint32_t y = value >> 26, mo = Month(), d = Day();
    if (d != 1) {
        d -= 1;
    } else if (mo != 1) {
        // The month goes back first, because the new day is the length of the earlier month.
        mo -= 1;
        d = uint32_t(DaysInMonth(int32_t(y + 2000), int32_t(mo)));
    } else {
        y -= 1;
        mo = 12;
        d = 31;
    }
    value = Pack32(y, mo, d, Hour(), Minute(), Second());
}

CTime64::CTime64(short year, unsigned char month, unsigned char day)
    : value(Pack64(uint64_t(uint16_t(year)), month, day, 0, 0, 0))
{
}

CTime64::CTime64(const SYSTEMTIME& st)
    : value(Pack64(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond))
{
}

void CTime64::NextDay()
{
    uint32_t y = Year(), mo = Month(), d = Day();
    // Only the exact last day rolls over: 2023-12-31 becomes 2024-01-01.
    if (int32_t(d) == DaysInMonth(int32_t(y), int32_t(mo))) {
        d = 1;
        if (mo == 12) {
            mo = 1;
            ++y;
        } else {
            ++mo;
        }
    } else {
        ++d;
    }
    value = Pack64(y, mo, d, Hour(), Minute(), Second());
}
