/*
 * Moves a PACKTIME one day forward or back, or checks it, after testing its fields; a value that
 * fails the test is left unchanged.
 */
#include "packed_time_steps.h"

namespace {
// The day has no upper limit here; PackedTimeIsValid adds the month's length.
bool IsClockTime(PACKTIME t)
{
    return PackTimeMonth(t) >= 1 && PackTimeMonth(t) <= 12 && PackTimeDay(t) >= 1 && PackTimeHour(t) < 24 &&
           PackTimeMinute(t) < 60;
}
}  // namespace

void PackedTimeNextDay(PACKTIME* t)
{
    if (IsClockTime(*t)) *t = PackTimeAddDay(*t);
}

void PackedTimePrevDay(PACKTIME* t)
{
    if (!IsClockTime(*t)) return;
    int32_t y = int32_t(PackTimeYear(*t)), m = int32_t(PackTimeMonth(*t)), d = int32_t(PackTimeDay(*t));
    if (d >= 2) {
        --d;
    } else if (--m < 1) {
        m = 12;
        --y;
        d = 31;
    } else {
        // m is already the earlier month: 1 March 2024 becomes 29 February.
        d = DaysInMonth(y, m);
    }
    *t = MakePackTime(uint32_t(y), uint32_t(m), uint32_t(d), PackTimeHour(*t), PackTimeMinute(*t));
}

bool PackedTimeIsValid(const PACKTIME* t)
{
    return IsClockTime(*t) && int32_t(PackTimeDay(*t)) <= DaysInMonth(int32_t(PackTimeYear(*t)), int32_t(PackTimeMonth(*t)));
}
