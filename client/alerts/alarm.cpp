#include "alerts/alarm.h"

TAlarm* Alarm = nullptr;
