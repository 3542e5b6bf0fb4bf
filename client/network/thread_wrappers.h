// Thin wrappers of threads and a recursive lock, used by the login, re-login
// and speed-test threads and by the socket layer.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class MyMutex {
public:
    MyMutex() = default;
    virtual ~MyMutex() = default;
    MyMutex(const MyMutex&) = delete;
    MyMutex& operator=(const MyMutex&) = delete;
    // Recursive: the holder may enter again.
    void Enter() { section.lock(); }
    void Leave() { section.unlock(); }
    // True when entered: no other thread held it.
    bool TryEnter() { return section.try_lock(); }

private:
    std::recursive_mutex section;
};

class MyLock {
public:
    explicit MyLock(MyMutex* m) : mutex(m) { mutex->Enter(); }
    virtual ~MyLock() { mutex->Leave(); }
    MyLock(const MyLock&) = delete;
    MyLock& operator=(const MyLock&) = delete;

private:
    MyMutex* mutex;
};

class MyThread {
public:
    MyThread() = default;
    // Does nothing to the thread: owners Stop it first.
    virtual ~MyThread();
    MyThread(const MyThread&) = delete;
    MyThread& operator=(const MyThread&) = delete;

    // False while a thread started earlier has not been stopped (joined).
    virtual bool Start();
    // Clears the running flag and waits for the thread without a time limit
    // (also one whose Run has returned); returns at once when no thread was
    // started.
    virtual void Stop();
    virtual void Run() = 0;

    bool IsRunning() const { return running != 0; }
    bool HasThread() const { return handle.joinable(); }
    uint32_t ThreadId() const { return threadId; }
    // 0 when Run returned, 1 when it ended by an exception, 2 without an object.
    int32_t ExitCode() const { return exitCode; }

    // The thread body: runs the object's Run; returns the thread's exit code
    // (2 without an object).
    static int32_t ThreadEntry(MyThread* self);

protected:
    std::atomic<int32_t> running{0};

private:
    std::thread handle;
    uint32_t threadId = 0;
    std::atomic<int32_t> exitCode{-1};
};
