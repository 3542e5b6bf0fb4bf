// The HTTP file download and the web-news probe against a real HTTP server
// on the loopback address: a small server of the test that answers each
// connection with scripted bytes, so complete, cut, refused and slow answers
// can all be made.
#include "test_support.h"

#include "foundation/user_folder.h"
#include "network/http_get.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Serves connections on a loopback port, each on its own thread: reads the
// request up to its blank line, then runs the answer for it.
class HttpPeer {
public:
    // The answer gets the connection's descriptor and its number (from 0).
    using Answer = std::function<void(int fd, int index)>;

    explicit HttpPeer(Answer answer) : answer(std::move(answer))
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::listen(listener, 8);
        acceptor = std::thread([this] { Accept(); });
    }
    ~HttpPeer()
    {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        acceptor.join();
        for (std::thread& t : workers) t.join();
    }
    uint16_t Port() const { return port; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    int Connections() const { return connections; }

    static void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

private:
    void Accept()
    {
        for (;;) {
            int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            int index = connections++;
            workers.emplace_back([this, fd, index] {
                std::string request;
                char c;
                while (request.size() < 8192 && ::recv(fd, &c, 1, 0) == 1) {
                    request += c;
                    if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0) break;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    requests.push_back(request);
                }
                answer(fd, index);
                ::close(fd);
            });
        }
    }

    Answer answer;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<int> connections{0};
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::vector<std::string> requests;
};

std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: text/plain\r\n\r\n" + body;
}

// A body bigger than the client's receive buffer, with no repeating period.
std::string LongBody(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += std::to_string(i * 7919 % 10007) + ",";
    s.resize(n);
    return s;
}

std::vector<std::string> TempFilesLeft()
{
    std::vector<std::string> names;
    // The program folder (the working folder) is never written.
    for (const FindEntry& e : FindFiles((std::string(UserFolder) + "http*.tmp").c_str())) names.push_back(e.name);
    for (const FindEntry& e : FindFiles("http*.tmp")) names.push_back("in the program folder: " + e.name);
    return names;
}

class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        ::unsetenv("http_proxy");
        target = tree.Path("cfg/webnews.ini");
        WriteBytes(target, "old list");
        savedUser = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
    }
    void TearDown() override
    {
        SetUserFolder(savedUser.c_str());
        SetHttpServerPortForTests(0);
        ::unsetenv("http_proxy");
        WSACleanup();
    }
    TempTree tree;
    std::string target;
    std::string savedUser;
};

TEST_F(HttpGetTest, CompleteAnswerReplacesTargetAndLeavesNoTemporary)
{
    const std::string body = LongBody(10000);
    HttpPeer peer([&](int fd, int) {
        std::string all = Ok(body);
        // In pieces, so the body is gathered over many receives.
        for (size_t at = 0; at < all.size(); at += 1500) {
            HttpPeer::Send(fd, all.substr(at, 1500));
            ::usleep(2000);
        }
    });
    SetHttpServerPortForTests(peer.Port());

    ASSERT_EQ(HttpGetFile("127.0.0.1", "webnews.html", "..\\cfg\\webnews.ini", 3000), 1);
    EXPECT_EQ(ReadBytes(target), body);
    EXPECT_TRUE(TempFilesLeft().empty());
    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string r = peer.Requests()[0];
    EXPECT_EQ(r.rfind("GET /webnews.html HTTP/1.0\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos) << r;
}

// A host text naming its port reaches that port, whatever port the others
// use, and says it in the Host line; a suffix that is no port number leaves
// the text a name, which does not resolve.
TEST_F(HttpGetTest, HostWithPortReachesThatPort)
{
    const std::string body = LongBody(300);
    HttpPeer peer([&](int fd, int) { HttpPeer::Send(fd, Ok(body)); });
    HttpPeer elsewhere([](int, int) {});
    SetHttpServerPortForTests(elsewhere.Port());

    const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
    ASSERT_EQ(HttpGetFile(host.c_str(), "webnews.html", "..\\cfg\\webnews.ini", 3000), 1);
    EXPECT_EQ(ReadBytes(target), body);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_NE(peer.Requests()[0].find("\r\nHost: " + host + "\r\n"), std::string::npos);
    EXPECT_EQ(elsewhere.Connections(), 0);

    for (const char* bad : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:8x", "127.0.0.1:", "127.0.0.1:123456"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(HttpGetFile(bad, "webnews.html", "..\\cfg\\webnews.ini", 500), 0);
    }
    EXPECT_EQ(ReadBytes(target), body);
    EXPECT_EQ(peer.Connections(), 1);
}

// Every answer that is not a complete body of announced length fails and
// changes nothing on disk.
TEST_F(HttpGetTest, IncompleteOrRefusedAnswersFailAndChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(int)> answer;
        int timeoutMs;
    };
    const std::string body = "s1=news.example\r\n";
    const std::vector<Case> cases = {
        {"no length", [&](int fd) { HttpPeer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n" + body); }, 2000},
        {"not found",
         [&](int fd) { HttpPeer::Send(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"); }, 2000},
        {"200 OK only in another line",
         [&](int fd) {
             HttpPeer::Send(fd, "HTTP/1.0 500 Error\r\nX-Note: 200 OK\r\nContent-Length: 3\r\n\r\nabc");
         },
         2000},
        {"closed in the body",
         [&](int fd) { HttpPeer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + body); }, 2000},
        {"closed at once", [](int) {}, 2000},
        {"closed in the head", [](int fd) { HttpPeer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Len"); }, 2000},
        {"head without end",
         [](int fd) { HttpPeer::Send(fd, "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(5000, 'x')); ::usleep(300000); },
         2000},
        {"silent server", [](int) { ::usleep(600000); }, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer([&](int fd, int) { c.answer(fd); });
        SetHttpServerPortForTests(peer.Port());
        EXPECT_EQ(HttpGetFile("127.0.0.1", "webnews.html", "..\\cfg\\webnews.ini", c.timeoutMs), 0);
        EXPECT_EQ(ReadBytes(target), "old list");
        EXPECT_TRUE(TempFilesLeft().empty());
        EXPECT_EQ(peer.Connections(), 1);
    }
    // Nobody listening.
    HttpPeer closedPeer([](int, int) {});
    SetHttpServerPortForTests(closedPeer.Port());
    EXPECT_EQ(HttpGetFile("127.0.0.2", "webnews.html", "..\\cfg\\webnews.ini", 1000), 0);
    EXPECT_EQ(ReadBytes(target), "old list");
}

TEST_F(HttpGetTest, OverlappingCallsUseTheirOwnTemporaryFiles)
{
    // Both answers stop half-way until both calls hold part of their body
    // in a temporary file (waited for, with a cap only a fault reaches);
    // the temporary files present then are counted.
    // The first answer to see both files lets both go on: the other may
    // come to look only after the first call has finished and removed its
    // file.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    std::atomic<bool> bothSeen{false};
    HttpPeer peer([&](int fd, int index) {
        std::string all = Ok(std::string(3000, char('A' + index)));
        HttpPeer::Send(fd, all.substr(0, 1000));
        for (int i = 0; i < 6000 && !bothSeen.load(); ++i) {
            std::vector<std::string> now = TempFilesLeft();
            if (now.size() >= 2) {
                std::lock_guard<std::mutex> lock(seenMutex);
                if (seen.empty()) seen = now;
                bothSeen = true;
                break;
            }
            ::usleep(10000);
        }
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            if (seen.empty()) seen = TempFilesLeft();
        }
        HttpPeer::Send(fd, all.substr(1000));
    });
    SetHttpServerPortForTests(peer.Port());
    WriteBytes(tree.Path("cfg/other.ini"), "old other");

    int r1 = -1, r2 = -1;
    std::thread t1([&] { r1 = HttpGetFile("127.0.0.1", "a.html", "..\\cfg\\webnews.ini", 90000); });
    std::thread t2([&] { r2 = HttpGetFile("127.0.0.1", "b.html", "..\\cfg\\other.ini", 90000); });
    t1.join();
    t2.join();
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 1);
    {
        // The peer's thread wrote it; the sockets ordered that, not a lock
        // the race detector sees.
        std::lock_guard<std::mutex> lock(seenMutex);
        EXPECT_EQ(seen.size(), 2u);
    }
    // Each target holds one whole answer, not a mixture.
    for (const std::string& path : {target, tree.Path("cfg/other.ini")}) {
        std::string got = ReadBytes(path);
        ASSERT_EQ(got.size(), 3000u) << path;
        EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos) << path;
    }
    EXPECT_NE(ReadBytes(target), ReadBytes(tree.Path("cfg/other.ini")));
    EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(HttpGetTest, ProxyComesFromTheSessionAndGetsTheWholeAddress)
{
    HttpPeer proxy([](int fd, int) { HttpPeer::Send(fd, Ok("via proxy")); });
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port()) + "/").c_str(), 1);
    // The host is never looked up: the proxy reaches it.
    ASSERT_EQ(HttpGetFile("news.invalid", "webnews.html", "..\\cfg\\webnews.ini", 3000), 1);
    EXPECT_EQ(ReadBytes(target), "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const std::string r = proxy.Requests()[0];
    EXPECT_EQ(r.rfind("GET http://news.invalid/webnews.html HTTP/1.0\r\nHost: news.invalid\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("Proxy-Connection: Keep-Alive"), std::string::npos);

    struct ProxyCase {
        const char* value;
        bool ok;
        const char* host;
        uint16_t port;
    };
    for (const ProxyCase& c : std::vector<ProxyCase>{{"proxy.lan:3128", true, "proxy.lan", 3128},
                                                     {"http://10.0.0.1:8080/", true, "10.0.0.1", 8080},
                                                     {"proxy.lan", false, "", 0},
                                                     {"proxy.lan:0", false, "", 0},
                                                     {"", false, "", 0}}) {
        SCOPED_TRACE(c.value);
        ::setenv("http_proxy", c.value, 1);
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(GetBrowserProxy(&host, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

class WebNewsProbeTest : public HttpGetTest {
protected:
    void WriteServerList(const std::string& text) { WriteBytes(tree.Path("cfg/webnews.ini"), text); }
    void SelectNetwork(int kind)
    {
        WriteBytes(tree.Path("bin/server.ini"),
                   "[RIGHT]\r\nlastindex=2\r\nNetwork2=" + std::to_string(kind) + "\r\n");
    }
    std::string NewsUrl()
    {
        char buf[256];
        GetPrivateProfileStringA("News", "URL", "?", buf, sizeof buf, tree.Path("user/Setting.ini").c_str());
        return buf;
    }
};

TEST_F(WebNewsProbeTest, FallsBackToTheOtherNetworkAndRecordsTheLowerCaseHost)
{
    const std::string newList = "[Group1]\r\ns1=127.0.0.1\r\n";
    HttpPeer peer([&](int fd, int) { HttpPeer::Send(fd, Ok(newList)); });
    SetHttpServerPortForTests(peer.Port());
    WritePrivateProfileStringA("News", "URL", "stale.example", tree.Path("user/Setting.ini").c_str());
    SelectNetwork(1);
    // Kind 1 has only a server where nothing listens; kind 2 names ours with
    // an upper-case scheme and a path.
    WriteServerList("[Group1]\r\ns1=127.0.0.2\r\n[Group2]\r\ns1=HTTP://127.0.0.1/News/Index\r\n");

    const std::string delivered = ReadBytes(tree.Path("cfg/webnews.ini"));

    EXPECT_EQ(WebNewsProbe(), 0);
    EXPECT_EQ(NewsUrl(), "127.0.0.1");
    // The list the server sent goes to the user folder; the delivered one
    // stays as it was.
    EXPECT_EQ(ReadBytes(tree.Path("user/webnews.ini")), newList);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/webnews.ini")), delivered);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0].rfind("GET /webnews.html HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(WebNewsHostOf("HTTP://News.Example.COM/a/b"), "news.example.com");
    EXPECT_EQ(WebNewsHostOf("news.example.com"), "news.example.com");

    // The list the server sent is tried first; when none of its servers
    // answers, the delivered list still finds the news.
    WriteBytes(tree.Path("user/webnews.ini"), "[Group1]\r\ns1=127.0.0.2\r\n");
    EXPECT_EQ(WebNewsProbe(), 0);
    EXPECT_EQ(NewsUrl(), "127.0.0.1");
    EXPECT_EQ(ReadBytes(tree.Path("user/webnews.ini")), newList);
    EXPECT_EQ(peer.Requests().size(), 2u);
    EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(WebNewsProbeTest, EmptyFirstGroupOrNoAnswerLeavesTheUrlEmpty)
{
    HttpPeer peer([](int fd, int) { HttpPeer::Send(fd, Ok("[Group1]\r\n")); });
    SetHttpServerPortForTests(peer.Port());
    WritePrivateProfileStringA("News", "URL", "stale.example", tree.Path("user/Setting.ini").c_str());

    // The selected kind's list has no s1: the other kind is not tried.
    SelectNetwork(2);
    const std::string list = "[Group1]\r\ns1=127.0.0.1\r\n[Group2]\r\ns2=127.0.0.1\r\n";
    WriteServerList(list);
    EXPECT_EQ(WebNewsProbe(), 0);
    EXPECT_EQ(NewsUrl(), "");
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/webnews.ini")), list);
    EXPECT_FALSE(Exists(tree.Path("user/webnews.ini")));

    // A server that accepts and closes at once is no answer: the list stays
    // and the URL stays empty.
    HttpPeer closer([](int, int) {});
    SetHttpServerPortForTests(closer.Port());
    SelectNetwork(1);
    WritePrivateProfileStringA("News", "URL", "stale.example", tree.Path("user/Setting.ini").c_str());
    EXPECT_EQ(WebNewsProbe(), 0);
    EXPECT_EQ(NewsUrl(), "");
    EXPECT_EQ(closer.Connections(), 1);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/webnews.ini")), list);
    EXPECT_TRUE(TempFilesLeft().empty());
}

}  // namespace
