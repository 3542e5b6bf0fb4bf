#include "network/thread_wrappers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <stdexcept>

namespace {
class Counter : public MyThread {
public:
    void Run() override
    {
        while (running) ++loops;  // polls the running flag, as thread bodies must
    }
    std::atomic<long> loops{0};
};

class Thrower : public MyThread {
public:
    void Run() override { throw std::runtime_error("body failed"); }
};

class Quick : public MyThread {
public:
    void Run() override { done = true; }
    std::atomic<bool> done{false};
};
// Yields until done() holds; false when only a fault (a body that never
// runs) can have kept it from coming.
template <class F>
bool Soon(F done)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    };
    const long long end = now() + testing_support::kFaultOnlyMs;
    while (!done())
        if (now() > end) return false;
        else std::this_thread::yield();
    return true;
}
}  // namespace

TEST(MyThread, StartStopAndExitCodes)
{
    Counter never;
    never.Stop();  // never started: returns at once
    EXPECT_FALSE(never.HasThread());

    Counter c;
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(c.IsRunning());
    ASSERT_TRUE(Soon([&] { return c.loops > 0; })) << "the body runs";
    c.Stop();
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(c.HasThread());
    EXPECT_EQ(c.ExitCode(), 0);

    Thrower t;
    ASSERT_TRUE(t.Start());
    t.Stop();
    EXPECT_EQ(t.ExitCode(), 1);

    // A body that returned by itself leaves the flag set; Stop still joins it.
    Quick q;
    ASSERT_TRUE(q.Start());
    ASSERT_TRUE(Soon([&] { return q.done.load(); })) << "the body runs";
    EXPECT_TRUE(q.IsRunning());
    q.Stop();
    EXPECT_EQ(q.ExitCode(), 0);

    // Started again while the earlier thread was never joined: refused (the
    // earlier thread stays the object's), and accepted once it is stopped.
    Counter again;
    ASSERT_TRUE(again.Start());
    EXPECT_FALSE(again.Start());
    EXPECT_TRUE(again.HasThread());
    again.Stop();
    EXPECT_FALSE(again.HasThread());
    ASSERT_TRUE(again.Start());
    again.Stop();
    EXPECT_EQ(again.ExitCode(), 0);

    EXPECT_EQ(MyThread::ThreadEntry(nullptr), 2);  // no object to run
}

TEST(MyMutex, RecursiveAndExclusive)
{
    MyMutex m;
    long shared = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            MyLock outer(&m);
            MyLock inner(&m);
            ++shared;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(shared, 20000);
}
