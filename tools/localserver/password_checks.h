// Password hashes checked and made away from the server's loop. A hash costs
// a large part of a second of processor time and 64 MiB on purpose; done on
// the loop, a burst of wrong logins would stop the quote pushes and every
// other client's answers. The loop hands the work to the worker threads and
// goes on serving; the connection that asked waits (it is not read) until the
// result comes back through a descriptor the loop polls.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PasswordChecks {
public:
    // Who asked: the demonstration exchange or the information server.
    enum Owner { kExchange = 1, kInformation = 2 };
    struct Job {
        Owner owner = kExchange;
        int link = -1;
        // Each password given against the stored hash it must match.
        std::vector<std::pair<std::string, std::string>> verify;
        // A new password to hash for storing (when hashFresh is set).
        std::string fresh;
        bool hashFresh = false;
    };
    struct Done {
        Owner owner = kExchange;
        int link = -1;
        uint64_t ticket = 0;
        std::vector<bool> right;            // by entry of Job::verify
        std::vector<std::string> against;   // the stored hashes they were checked against
        std::string made;                   // the new password's hash ("" when it failed)
    };
    // Checks that may wait at once (queued or running). Beyond it a request
    // is refused at once with kBusyText: a flood costs the server a bounded
    // amount of work, and a trader's login waits at most this many checks.
    static constexpr size_t kMostWaiting = 16;
    static const char kBusyText[];

    explicit PasswordChecks(int threads);
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Queues a job; its ticket (never 0), or 0 when kMostWaiting wait already.
    uint64_t Submit(Job job);
    // Readable while finished jobs wait to be taken.
    int Descriptor() const { return wake; }
    std::vector<Done> Take();
    // Held, the workers start no job (a test's way to keep checks waiting
    // for as long as it looks at the others being served).
    void Hold(bool held);

    // One job on the caller's thread (for callers without a loop to keep free).
    static Done Run(Job job);

private:
    void Work();

    std::mutex lock;
    std::condition_variable wanted;
    std::deque<std::pair<uint64_t, Job>> queue;
    std::vector<Done> finished;
    size_t running = 0;
    bool held = false;
    bool stopping = false;
    uint64_t nextTicket = 1;
    int wake = -1;  // an eventfd
    std::vector<std::thread> workers;
};
