#include "thread_wrappers.h"

#include <functional>
#include <system_error>

MyThread::~MyThread()
{
    // A thread still attached when its object goes away would end the
    // process; it is left to run on its own instead, as the owner chose.
    if (handle.joinable()) handle.detach();
}

bool MyThread::Start()
{
    // A thread of this object that was never joined still holds the handle:
    // replacing it would end the process. Stop it first.
    if (handle.joinable()) return false;
    running = 1;
    try {
        handle = std::thread(&MyThread::ThreadEntry, this);
    } catch (const std::system_error&) {
        return false;
    }
    threadId = uint32_t(std::hash<std::thread::id>()(handle.get_id()));
    return true;
}

void MyThread::Stop()
{
    running = 0;
    if (handle.joinable()) {
        if (handle.get_id() == std::this_thread::get_id()) handle.detach();  // stopping itself
        else handle.join();
    }
}

int32_t MyThread::ThreadEntry(MyThread* self)
{
    if (!self) return 2;
    try {
        self->Run();
        self->exitCode = 0;
    } catch (...) {
        self->exitCode = 1;
    }
    return self->exitCode;
}
