// Real peers for the network tests: the local server program, Debian's
// dante (SOCKS4/5) and tinyproxy (HTTP CONNECT) started on free loopback
// ports, and a scripted proxy of our own for replies no real proxy makes.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netpeers {

// A new TCP socket connected to 127.0.0.1:port; false when the connect
// failed (the socket is still returned in *fd, to be closed by the caller).
bool ConnectLoopback(int port, int* fd);

// A child process; killed (by its own pid) and reaped on destruction.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Starts the program; its standard input stays open until Stop and its
    // standard output is readable with ReadLine.
    bool Start(const std::string& program, const std::vector<std::string>& args);
    std::string ReadLine(int timeoutMs);
    // Writes a line to its standard input.
    bool WriteLine(const std::string& line);
    void Stop();
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    int in = -1, out = -1;
};

// A loopback port free at the moment of asking.
int FreePort();
// Waits until something accepts connections on the port.
bool WaitListening(int port, int timeoutMs);

// The local server running a script; the frames it received are in its log.
class LocalServer {
public:
    // On a free port, or on the one given (a server restarted where its
    // clients knew it).
    explicit LocalServer(const std::string& script, const std::string& folder, int onPort = 0);
    int Port() const { return port; }
    // Lines of the log ("accept N", "recv N <hex head+body>", "relay N <hex>", ...).
    std::vector<std::string> Log() const;
    // The received frames (hex) of one frame type, in arrival order.
    std::vector<std::string> Received(int type) const;

private:
    Child child;
    std::string logPath;
    int port = 0;
};

// Hex text of bytes, and frames as the local server's script writes them.
std::string Hex(const void* data, size_t n);
inline std::string Hex(const std::string& s) { return Hex(s.data(), s.size()); }

class Dante {
public:
    explicit Dante(const std::string& folder);
    bool Running() const { return port != 0; }
    int Port() const { return port; }

private:
    Child child;
    int port = 0;
};

class Tinyproxy {
public:
    // With a user name, the proxy asks for basic authentication.
    Tinyproxy(const std::string& folder, const std::string& user, const std::string& password);
    bool Running() const { return port != 0; }
    int Port() const { return port; }

private:
    Child child;
    int port = 0;
};

// One connection: each step either reads exactly `expect` bytes (kept in
// Received) or sends `bytes` (after `pauseMs`); then, when `tunnelPort` is
// set, bytes are relayed both ways to that loopback port until either side
// closes.
class ScriptedProxy {
public:
    struct Step {
        int expect = 0;
        std::string bytes;
        int pauseMs = 0;
    };
    ScriptedProxy(std::vector<Step> steps, int tunnelPort);
    ~ScriptedProxy();
    int Port() const { return port; }
    std::string Received();
    bool Accepted() const { return accepted; }

private:
    void Run();
    std::vector<Step> steps;
    int tunnelPort;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> accepted{false};
    std::mutex mutex;
    std::string received;
    std::thread thread;
};

// A relay on loopback to a target port: every connection accepted is
// relayed both ways until either side closes. Paused, it forwards nothing
// either way and accepts nothing new (what arrives waits in the sockets),
// as a server that falls silent while its connections stay up; resumed, it
// goes on with whatever waited. Connections the client closed meanwhile
// are closed on the target side too.
class PausableRelay {
public:
    explicit PausableRelay(int targetPort);
    ~PausableRelay();
    PausableRelay(const PausableRelay&) = delete;
    PausableRelay& operator=(const PausableRelay&) = delete;
    int Port() const { return port; }
    void Pause(bool paused) { this->paused = paused; }
    int Accepted() const { return accepted; }

private:
    void Run();
    int target;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::atomic<int> accepted{0};
    std::thread thread;
};

}  // namespace netpeers
