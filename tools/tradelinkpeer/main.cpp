// A trading terminal for the local trade link: it logs in to the program
// over UDP on 127.0.0.1, sends position and order batches, subscription
// lists and contract picks, answers the program's heartbeat and prints every
// datagram it receives, one line each.
//
//   tradelinkpeer [--port N] [--bind N] [--pid N] [--silent] [--script FILE]
//
// --port: the program's link port (13159); --bind: our own port (0: any);
// --pid: the process id sent in "LOG|" (ours); --silent: "CHK|" is not
// answered; --script: commands from the file instead of standard input.
// The first line printed is "port <our port>".
//
// Commands, one a line (prices in price units, sent x 1000):
//   login [pid]                       LOG|
//   asr | err                         ASR| / ERR|
//   pos TOTAL INDEX CODE SIDE KIND VOLUME PRICE MULTIPLE
//   odr TOTAL INDEX EXCHANGE CODE REF DIRECTION OFFSET VOLUME TRADED PRICE
//   ssb [CODE...]                     one 44-byte record per code
//   cod CODE                          COD|
//   raw TAG LENGTH                    TAG followed by zeros up to LENGTH bytes
//   silent on|off                     stop or resume answering CHK|
//   expect TAG [MS]                   waits for a datagram with TAG (5000 ms);
//                                     exits with 2 when none comes
//   sleep MS | quit
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int sock = -1;
sockaddr_in program{};
std::atomic<bool> silent{false};
std::atomic<bool> ending{false};
std::mutex mutex;
std::condition_variable arrived;
std::vector<std::string> tags;  // tags received and not yet expected
std::mutex printing;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(printing);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Send(const std::vector<uint8_t>& d)
{
    ::sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&program), sizeof program);
}

template <class T>
void Put(std::vector<uint8_t>& d, size_t at, T v)
{
    std::memcpy(d.data() + at, &v, sizeof v);
}

void PutText(std::vector<uint8_t>& d, size_t at, const std::string& text, size_t field)
{
    std::memcpy(d.data() + at, text.data(), std::min(text.size(), field));
}

std::vector<uint8_t> Tagged(const char* tag, size_t size)
{
    std::vector<uint8_t> d(size, 0);
    std::memcpy(d.data(), tag, std::min<size_t>(4, std::strlen(tag)));
    return d;
}

template <class T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::string Text(const uint8_t* p, size_t field)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), field));
}

std::string Describe(const uint8_t* d, ssize_t n)
{
    std::ostringstream out;
    const std::string tag(reinterpret_cast<const char*>(d), size_t(std::min<ssize_t>(n, 4)));
    out << "recv " << tag << " " << n;
    if ((tag == "ACP|" || tag == "CHK|") && n >= 8) out << " pid " << Get<uint32_t>(d + 4);
    if (tag == "COD|" && n >= 66)
        out << " code " << Text(d + 16, 32) << " short " << Text(d + 48, 8) << " side " << int(d[56]) << " price "
            << Get<double>(d + 58);
    if (tag == "QTE|" && n >= 188)
        out << " code " << Text(d + 8, 36) << " last " << Get<int32_t>(d + 64) << " volume " << Get<int32_t>(d + 84)
            << " interest " << Get<double>(d + 96);
    return out.str();
}

void Receive()
{
    uint8_t d[65536];
    while (!ending) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = ::recv(sock, d, sizeof d, 0);
        if (n < 4) continue;
        Say(Describe(d, n));
        if (std::memcmp(d, "CHK|", 4) == 0 && !silent) Send(Tagged("ASR|", 4));
        std::lock_guard<std::mutex> lock(mutex);
        tags.emplace_back(reinterpret_cast<const char*>(d), 4);
        arrived.notify_all();
    }
}

bool Expect(const std::string& tag, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    const bool got = arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const std::string& t : tags)
            if (t == tag) return true;
        return false;
    });
    if (!got) return false;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (*it == tag) {
            tags.erase(it);
            break;
        }
    return true;
}

double Thousandths(const std::string& price) { return std::strtod(price.c_str(), nullptr) * 1000.0 + 0.1; }

// Runs one command; false to end (quit, or a failed expectation: *code 2).
bool Run(const std::string& line, uint32_t pid, int* code)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') return true;
    if (word == "login") {
        uint32_t p = pid;
        in >> p;
        auto d = Tagged("LOG|", 8);
        Put(d, 4, p);
        Send(d);
    } else if (word == "asr" || word == "err") {
        Send(Tagged(word == "asr" ? "ASR|" : "ERR|", 4));
    } else if (word == "pos") {
        int total = 0, index = 0, volume = 0, multiple = 0;
        std::string code, side, kind, price;
        in >> total >> index >> code >> side >> kind >> volume >> price >> multiple;
        auto d = Tagged("POS|", 68);
        Put(d, 4, uint16_t(total));
        Put(d, 6, uint16_t(index));
        PutText(d, 20, code, 32);
        d[52] = uint8_t(side.empty() ? '0' : side[0]);
        d[53] = uint8_t(std::atoi(kind.c_str()));
        Put(d, 56, int32_t(volume));
        Put(d, 60, int32_t(Thousandths(price)));
        Put(d, 64, int32_t(multiple));
        Send(d);
    } else if (word == "odr") {
        int total = 0, index = 0, ref = 0, volume = 0, traded = 0;
        std::string exchange, code, direction, offset, price;
        in >> total >> index >> exchange >> code >> ref >> direction >> offset >> volume >> traded >> price;
        auto d = Tagged("ODR|", 72);
        Put(d, 4, uint16_t(total));
        Put(d, 6, uint16_t(index));
        PutText(d, 8, exchange, 8);
        PutText(d, 20, code, 32);
        Put(d, 52, int32_t(ref));
        d[56] = uint8_t(direction.empty() ? '0' : direction[0]);
        d[57] = uint8_t(offset.empty() ? '0' : offset[0]);
        Put(d, 60, int32_t(volume));
        Put(d, 64, int32_t(traded));
        Put(d, 68, int32_t(Thousandths(price)));
        Send(d);
    } else if (word == "ssb") {
        std::vector<std::string> codes;
        for (std::string c; in >> c;) codes.push_back(c);
        auto d = Tagged("SSB|", 4 + 44 * codes.size());
        for (size_t k = 0; k < codes.size(); ++k) PutText(d, 4 + 44 * k + 12, codes[k], 32);
        Send(d);
    } else if (word == "cod") {
        std::string c;
        in >> c;
        auto d = Tagged("COD|", 66);
        PutText(d, 16, c, 32);
        Send(d);
    } else if (word == "raw") {
        std::string tag;
        size_t length = 0;
        in >> tag >> length;
        Send(Tagged(tag.c_str(), std::max<size_t>(length, 4)));
    } else if (word == "silent") {
        std::string on;
        in >> on;
        silent = on != "off";
    } else if (word == "expect") {
        std::string tag;
        int ms = 5000;
        in >> tag >> ms;
        if (!Expect(tag, ms)) {
            Say("missing " + tag);
            *code = 2;
            return false;
        }
    } else if (word == "sleep") {
        int ms = 0;
        in >> ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (word == "quit") {
        return false;
    } else {
        Say("unknown " + word);
    }
    if (word != "expect" && word != "sleep" && word != "silent") Say("sent " + word);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int port = 13159, bindPort = 0;
    uint32_t pid = uint32_t(::getpid());
    std::string script;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--port" && more) port = std::atoi(argv[++i]);
        else if (a == "--bind" && more) bindPort = std::atoi(argv[++i]);
        else if (a == "--pid" && more) pid = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--script" && more) script = argv[++i];
        else if (a == "--silent") silent = true;
        else {
            std::fprintf(stderr, "usage: tradelinkpeer [--port N] [--bind N] [--pid N] [--silent] [--script FILE]\n");
            return 1;
        }
    }
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(uint16_t(bindPort));
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        std::perror("tradelinkpeer: bind");
        return 1;
    }
    socklen_t length = sizeof self;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&self), &length);
    program.sin_family = AF_INET;
    program.sin_port = htons(uint16_t(port));
    program.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Say("port " + std::to_string(ntohs(self.sin_port)));
    std::thread receiver(Receive);
    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::fprintf(stderr, "tradelinkpeer: cannot read %s\n", script.c_str());
            ending = true;
            receiver.join();
            return 1;
        }
    }
    std::istream& input = script.empty() ? std::cin : file;
    int code = 0;
    for (std::string line; std::getline(input, line);)
        if (!Run(line, pid, &code)) break;
    ending = true;
    receiver.join();
    ::close(sock);
    return code;
}
