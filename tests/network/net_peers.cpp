#include "net_peers.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace netpeers {

bool ConnectLoopback(int port, int* fd)
{
    *fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return *fd >= 0 && ::connect(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

namespace {
// The monotonic clock keeps deadlines right when the wall clock is set. A reading of 5 s and
// 250000000 ns gives 5250.
int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Binds with port 0, left by the zeroed address, so the kernel picks a free port, which
// getsockname then reads back. On failure the result is -1 and *port is left as it was, which is
// why callers start it at 0.
int Listen(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Unlike the two-argument overload, a failed connect closes the socket itself, so the caller has
// something to close only when the result is not negative.
int ConnectLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One recv may return fewer bytes than asked for on a stream, so it repeats until n reaches 0. A
// close or an error before that gives false, even if some bytes have already been stored.
bool ReadExact(int fd, char* p, int n)
{
    while (n > 0) {
        ssize_t k = ::recv(fd, p, size_t(n), 0);
        if (k <= 0) return false;
        p += k;
        n -= int(k);
    }
    return true;
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so a program
    // started afterwards finds the whole text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
}  // namespace

std::string Hex(const void* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned bytes matter here: a negative char would index before the digits. The byte 0x5e
    // gives '5' and then 'e'.
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

Child::~Child() { Stop(); }

bool Child::Start(const std::string& program, const std::vector<std::string>& args)
{
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of every spawned program. A child holding a
    // copy of the write end would never see its input close, and Stop relies on that. The copies
    // made by dup2 as descriptors 0 and 1 stay open in the child.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The pointers borrow from program and args, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    // The parent's pipe ends are already stored, so Stop closes them; with pid at -1 it does not
    // wait for a process.
    if (r != 0) {
        pid = -1;
        Stop();
        return false;
    }
    return true;
}

// Reads one byte at a time so that nothing after the newline is taken from the pipe; the next call
// continues there. On timeout or end of output it returns what it has so far, so an empty result
// can mean either an empty line or no line.
std::string Child::ReadLine(int timeoutMs)
{
    std::string line;
    int64_t end = NowMs() + timeoutMs;
    while (out >= 0) {
        pollfd p{out, POLLIN, 0};
        int64_t left = end - NowMs();
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        char c;
        if (::read(out, &c, 1) != 1) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

bool Child::WriteLine(const std::string& line)
{
    const std::string bytes = line + "\n";
    return in >= 0 && ::write(in, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// Can be called again, as the destructor does after an explicit Stop: every closed descriptor and
// the pid are reset to -1.
void Child::Stop()
{
    if (in >= 0) ::close(in);
    in = -1;
    if (pid > 0) {
        // The local server ends when its input closes; the proxies need a signal.
        int status = 0;
        // Polls every 10 ms for about a second, sending SIGTERM after about 100 ms. If the child
        // was reaped here, the waitpid below returns -1 rather than 0, so SIGKILL is never sent to
        // a pid that is no longer ours.
        for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            if (i == 10) ::kill(pid, SIGTERM);
            ::usleep(10000);
        }
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    pid = -1;
    // Closed only after the child is gone, so output written while it shuts down does not hit a
    // broken pipe.
    if (out >= 0) ::close(out);
    out = -1;
}

// The port is released before it is returned, so the program meant to use it can bind it; 0 means
// no port could be opened.
int FreePort()
{
    int port = 0;
    int fd = Listen(&port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Each probe is a real connection, closed at once, which the peer sees as a client. Used on a
// ScriptedProxy it would take up the only connection that proxy accepts.
bool WaitListening(int port, int timeoutMs)
{
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        int fd = ConnectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

LocalServer::LocalServer(const std::string& script, const std::string& folder, int onPort)
{
    // The counter gives each server in this process its own files, so one restarted on the same
    // port starts a new log and does not mix with the old one.
    static int serial = 0;
    std::string base = folder + "/localserver" + std::to_string(serial++);
    WriteFile(base + ".script", script);
    logPath = base + ".log";
    if (!child.Start(LOCAL_SERVER, {"--port", std::to_string(onPort), "--script", base + ".script", "--log", logPath,
                                    "--exit-on-stdin-eof"}))
        return;
    std::string line = child.ReadLine(testing_support::kFaultOnlyMs);  // a start-up only a fault keeps from printing its port
    // The number starts after the five characters of the prefix: "PORT 40123" gives 40123. Any
    // other line, or none in time, leaves port at 0.
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
}

std::vector<std::string> LocalServer::Log() const
{
    std::vector<std::string> lines;
    std::ifstream in(logPath);
    std::string line;
    // A line the server is still writing has no end yet: it is left for
    // the next read, so no frame is ever seen cut.
    while (std::getline(in, line))
        if (!in.eof()) lines.push_back(line);
    return lines;
}

std::vector<std::string> LocalServer::Received(int type) const
{
    std::vector<std::string> frames;
    char typeHex[3];
    std::snprintf(typeHex, sizeof typeHex, "%02x", type);
    for (const std::string& line : Log()) {
        if (line.rfind("recv ", 0) != 0) continue;
        // The search from 5 finds the space after the connection number, and the hex starts behind
        // it.
        std::string hex = line.substr(line.find(' ', 5) + 1);
        // The type is the second byte of a frame, so hex digits 2 and 3: type 100 is "64" and
        // matches "2664...".
        if (hex.compare(2, 2, typeHex) == 0) frames.push_back(hex);
    }
    return frames;
}

Dante::Dante(const std::string& folder)
{
    if (::access("/usr/sbin/danted", X_OK) != 0) return;
    int p = FreePort();
    std::string conf = folder + "/danted.conf";
    WriteFile(conf, "logoutput: " + folder + "/danted.log\n"
                    "internal: 127.0.0.1 port = " + std::to_string(p) + "\n"
                    "external: 127.0.0.1\n"
                    "clientmethod: none\n"
                    "socksmethod: none\n"
                    "user.privileged: root\n"
                    "user.unprivileged: nobody\n"
                    "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                    "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n");
    // Set only when the proxy accepts connections, since Running tests port for non-zero.
    if (child.Start("/usr/sbin/danted", {"-f", conf, "-N", "1", "-p", folder + "/danted.pid"}) && WaitListening(p, 10000))
        port = p;
}

Tinyproxy::Tinyproxy(const std::string& folder, const std::string& user, const std::string& password)
{
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) return;
    int p = FreePort();
    std::string conf = folder + "/tinyproxy.conf";
    std::string text = "Port " + std::to_string(p) + "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                       "LogFile \"" + folder + "/tinyproxy.log\"\nPidFile \"" + folder + "/tinyproxy.pid\"\n";
    // An empty user name leaves the line out, and the proxy then asks for no authentication.
    if (!user.empty()) text += "BasicAuth " + user + " " + password + "\n";
    WriteFile(conf, text);
    if (child.Start("/usr/bin/tinyproxy", {"-d", "-c", conf}) && WaitListening(p, 10000)) port = p;
}

ScriptedProxy::ScriptedProxy(std::vector<Step> s, int tunnel) : steps(std::move(s)), tunnelPort(tunnel)
{
    // Listening before the thread starts makes Port valid when the constructor returns; a client
    // connecting before Run accepts waits in the backlog.
    listener = Listen(&port);
    thread = std::thread([this] { Run(); });
}

ScriptedProxy::~ScriptedProxy()
{
    // Set before the shutdown, so that when it wakes the poll in Run the thread sees stop and
    // returns without accepting.
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    thread.join();
    ::close(listener);
}

std::string ScriptedProxy::Received()
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void ScriptedProxy::Run()
{
    pollfd p{listener, POLLIN, 0};
    // Waits in 50 ms slices so that stop is noticed even when no client ever connects.
    while (!stop && ::poll(&p, 1, 50) == 0) {
    }
    if (stop) return;
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    accepted = true;
    for (const Step& s : steps) {
        if (s.expect > 0) {
            std::string bytes(size_t(s.expect), '\0');
            // Bytes are recorded only when the whole step has arrived. A failed read ends the
            // script but still goes on to the part below, which closes the socket.
            if (!ReadExact(fd, bytes.data(), s.expect)) break;
            std::lock_guard<std::mutex> lock(mutex);
            received += bytes;
        } else {
            if (s.pauseMs) ::usleep(useconds_t(s.pauseMs) * 1000);
            ::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
        }
    }
    // A failed connect to the tunnel port is handled like no tunnel at all.
    int target = tunnelPort ? ConnectLoopback(tunnelPort) : -1;
    if (target < 0) {
        // No tunnel: keep whatever the client sends until it closes.
        char b[4096];
        ssize_t n;
        while (!stop && (n = ::recv(fd, b, sizeof b, 0)) > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(b, size_t(n));
        }
        ::close(fd);
        return;
    }
    pollfd both[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
    while (!stop) {
        if (::poll(both, 2, 50) <= 0) continue;
        bool done = false;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just data: after a hang-up or an error recv returns 0 or less,
            // which ends the tunnel. Relayed bytes are not added to received.
            if (!both[i].revents) continue;
            char b[4096];
            ssize_t n = ::recv(both[i].fd, b, sizeof b, 0);
            if (n <= 0) {
                done = true;
                break;
            }
            ::send(both[1 - i].fd, b, size_t(n), MSG_NOSIGNAL);
        }
        if (done) break;
    }
    ::close(fd);
    ::close(target);
}

PausableRelay::PausableRelay(int targetPort) : target(targetPort)
{
    listener = Listen(&port);
    thread = std::thread([this] { Run(); });
}

PausableRelay::~PausableRelay()
{
    stop = true;
    thread.join();
    ::close(listener);
}

void PausableRelay::Run()
{
    struct Pair {
        int client, server;
    };
    std::vector<Pair> pairs;
    auto closePair = [](Pair& p) {
        ::close(p.client);
        ::close(p.server);
        p.client = p.server = -1;
    };
    while (!stop) {
        // Rebuilt each round, with the listener at 0 and pair k at 1 + 2k and 2 + 2k. Only a
        // paused round leaves it empty, and a pause set during a round takes effect in the next.
        std::vector<pollfd> fds;
        if (!paused) {
            fds.push_back({listener, POLLIN, 0});
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        }
        // Paused: only the time passes (short waits, so Resume and the
        // end are seen at once).
        if (fds.empty()) {
            ::poll(nullptr, 0, 20);
            continue;
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int c = ::accept(listener, nullptr, nullptr);
            if (c >= 0) {
                int t = ConnectLoopback(target);
                if (t < 0) {
                    ::close(c);
                } else {
                    // The new pair is not in fds yet, so it is first served in the next round.
                    pairs.push_back({c, t});
                    ++accepted;
                }
            }
        }
        // Bounded by fds, not by pairs, which may just have grown. With two polled pairs fds has 5
        // entries, and i = 1 and 3 give pairs 0 and 1.
        for (size_t i = 1; i + 1 < fds.size(); i += 2) {
            Pair& p = pairs[(i - 1) / 2];
            // The first side may have closed the pair, so client is tested again before the second
            // side is read.
            for (int side = 0; side < 2 && p.client >= 0; ++side) {
                if (!fds[i + size_t(side)].revents) continue;
                const int from = side == 0 ? p.client : p.server, to = side == 0 ? p.server : p.client;
                char b[8192];
                ssize_t n = ::recv(from, b, sizeof b, 0);
                if (n <= 0 || ::send(to, b, size_t(n), MSG_NOSIGNAL) != n) closePair(p);
            }
        }
        // Closed pairs are removed only after the loop, because removing one earlier would shift
        // the others away from their places in fds.
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.client < 0; }), pairs.end());
    }
    for (Pair& p : pairs) closePair(p);
}

}  // namespace netpeers
