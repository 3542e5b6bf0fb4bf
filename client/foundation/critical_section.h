// A critical section and its scope guard. Sections may be entered again by
// the thread that holds them, as on Windows.
#pragma once
#include <cstdint>
#include <mutex>

class ECriticalSection {
public:
    ECriticalSection() = default;
    ~ECriticalSection() = default;
    ECriticalSection(const ECriticalSection&) = delete;
    ECriticalSection& operator=(const ECriticalSection&) = delete;

    // Enters the section; 1 when it is held, 0 when entering failed.
    int32_t Lock();
    void Unlock();

private:
    std::recursive_mutex mutex;
};

class EAutoLock {
public:
    explicit EAutoLock(ECriticalSection* s) : locked(s ? s->Lock() : 0), section(s) {}
    ~EAutoLock()
    {
        if (locked) section->Unlock();
    }
    EAutoLock(const EAutoLock&) = delete;
    EAutoLock& operator=(const EAutoLock&) = delete;

    int32_t locked;
    ECriticalSection* section;
};
