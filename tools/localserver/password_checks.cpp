/*
 * Runs password verification and hashing on worker threads and hands the results back through a
 * queue. A job goes from Submit to the waiting queue, through Run on a worker, into the finished
 * list, and out by Take. One mutex guards both lists, the running count and the flags, but is
 * released while a hash is computed.
 */
#include "password_checks.h"

#include "market.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

const char PasswordChecks::kBusyText[] = "登录请求过多，请稍后再试";

PasswordChecks::PasswordChecks(int threads)
{
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) throw std::runtime_error("cannot make the password checks' event descriptor");
    // Zero or fewer threads still gives one worker; with none, queued jobs would never run.
    for (int k = 0; k < std::max(1, threads); ++k) workers.emplace_back([this] { Work(); });
}

PasswordChecks::~PasswordChecks()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        for (auto& [ticket, job] : queue) {
            (void)ticket;
            for (auto& [hash, password] : job.verify) sodium_memzero(password.data(), password.size());
            sodium_memzero(job.fresh.data(), job.fresh.size());
        }
        queue.clear();
    }
    wanted.notify_all();
    for (std::thread& t : workers) t.join();
    ::close(wake);
}

uint64_t PasswordChecks::Submit(Job job)
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Running jobs count too: with 2 running and 14 queued, the next is refused. Finished jobs
        // not yet taken do not count.
        if (queue.size() + running >= kMostWaiting) return 0;
        ticket = nextTicket++;
        queue.emplace_back(ticket, std::move(job));
    }
    wanted.notify_one();
    return ticket;
}

std::vector<PasswordChecks::Done> PasswordChecks::Take()
{
    uint64_t count;
    // Emptied before the list is swapped: a job finishing in between causes at most a wake-up with
    // nothing to take, while the reverse order could swallow its signal.
    while (::read(wake, &count, sizeof count) == ssize_t(sizeof count)) {
    }
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Done> out;
    out.swap(finished);
    return out;
}

void PasswordChecks::Hold(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        held = hold;
    }
    wanted.notify_all();
}

PasswordChecks::Done PasswordChecks::Run(Job job)
{
    Done d;
    d.owner = job.owner;
    d.link = job.link;
    for (auto& [hash, password] : job.verify) {
        d.right.push_back(crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0);
        d.against.push_back(hash);
        sodium_memzero(password.data(), password.size());
    }
    if (job.hashFresh) d.made = HashPassword(job.fresh);
    sodium_memzero(job.fresh.data(), job.fresh.size());
    return d;
}

void PasswordChecks::Work()
{
    for (;;) {
        std::pair<uint64_t, Job> next;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Stopping overrides a hold, so the destructor's join cannot hang on held workers.
            wanted.wait(guard, [this] { return stopping || (!held && !queue.empty()); });
            if (stopping) return;
            next = std::move(queue.front());
            queue.pop_front();
            ++running;
        }
        Done d = Run(std::move(next.second));
        d.ticket = next.first;
        {
            std::lock_guard<std::mutex> guard(lock);
            --running;
            finished.push_back(std::move(d));
        }
        // Signalled after the result is listed, so a woken reader finds it. Signals add up: three
        // finishes before a Take read as one count of 3.
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
}
