// Calendar steps on a PACKTIME in place, guarded: they act only on a value
// that is a clock time (month 1-12, day at least 1, hour below 24, minute
// below 60).
#pragma once
#include "foundation/packtime.h"

void PackedTimeNextDay(PACKTIME* t);
void PackedTimePrevDay(PACKTIME* t);
// Month 1-12, day within the month, hour below 24, minute below 60.
bool PackedTimeIsValid(const PACKTIME* t);
