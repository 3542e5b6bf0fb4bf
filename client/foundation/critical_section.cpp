/*
 * Reports a failed mutex lock as 0 instead of letting std::system_error escape.
 */
#include "critical_section.h"

#include <system_error>

int32_t ECriticalSection::Lock()
{
    try {
        mutex.lock();
        return 1;
    } catch (const std::system_error&) {
        return 0;
    }
}

void ECriticalSection::Unlock() { mutex.unlock(); }
