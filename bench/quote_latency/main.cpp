// Quote latency on a real stream: the local server's generated market pushes
// quote records over loopback at a chosen rate to the program's own quote
// client, running in this process's message loop as in the program; the
// latency log (network/quote_latency.h) times each record from the read that
// brought it to its entry in the change ring. Prints the records timed, the
// rate reached, and p50, p99 and the maximum.
//
//   cl_quote_latency [--seconds N] [--rate RECORDS_PER_S] [--instruments N]
//
// The main window here is a stand-in that counts the notices: the figure is
// the network side's work and the notice's delivery, not the views'.
#include "../bench_app.h"

#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/login_downloads.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/quote_latency.h"
#include "network/quote_records.h"
#include "network/realdata_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The local server as a child: its standard input held open (it ends when
// that closes), its standard output read for the ports.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(CL_LOCAL_SERVER)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(CL_LOCAL_SERVER, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdinFd = in[1];
        output = ::fdopen(out[0], "r");
    }
    ~ServerProcess()
    {
        if (stdinFd >= 0) ::close(stdinFd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (output) std::fclose(output);
    }
    // The number after a line's prefix, 0 when the line is another.
    int ReadPort(const char* prefix)
    {
        char line[128];
        if (!output || !std::fgets(line, sizeof line, output)) return 0;
        const size_t n = std::strlen(prefix);
        return std::strncmp(line, prefix, n) == 0 ? std::atoi(line + n) : 0;
    }

private:
    pid_t pid = -1;
    int stdinFd = -1;
    FILE* output = nullptr;
};

// The main window's stand-in: counts the quote notices.
class Counter : public EWnd {
public:
    Counter() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NET_DATA_EVENT && (wParam >> 16) == 1 && lParam) ++quotes;
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    long quotes = 0;
};

// Filled at the login: the blocking downloads over the logged-in client.
InfoClientLink kLink{};

template <class F>
bool RunUntil(F&& done, int timeoutMs)
{
    return wintest::RunUntil([](void* f) { return (*static_cast<F*>(f))(); }, &done, timeoutMs);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "cl_quote_latency: %s\n", what);
    return 1;
}

int Measure(const fs::path& root, int seconds, int rate, int instruments)
{
    const int pushMs = std::max(1, 1000 * instruments / rate);
    const std::string accounts = (root / "accounts.ini").string();
    std::ofstream(accounts) << "[Accounts]\r\ndemo=secret1\r\n";
    ServerProcess server({"--market", "--accounts", accounts, "--seed", "7", "--port", "0", "--quote-port", "0",
                          "--push-ms", std::to_string(pushMs), "--exit-on-stdin-eof"});
    const int infoPort = server.ReadPort("PORT "), quotePort = server.ReadPort("QUOTEPORT ");
    if (!infoPort || !quotePort) return Fail("the local server did not start");

    StartBenchApplication();
    CreateSocketWindow();
    SetUserFolder((root / "user").string().c_str());
    Counter window;
    NetNotifyWindow = window.window;
    ResetRequestRing();
    WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port", std::to_string(infoPort).c_str(), ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(quotePort).c_str(), ".\\Server.ini");
    WritePrivateProfileStringA("Server", "UserName", "demo", UserServerIni().c_str());
    WriteUserPassword("Server", "secret1");

    // The information login, the login downloads and the market set-up.
    TNormalClnt info;
    if (info.ConnectAndLogin(nullptr) != 0) return Fail("the information login failed");
    std::string error;
    ClientExchange link(info);
    if (DownloadConfigFiles(link, nullptr, &error) != 0) return Fail("the login downloads failed");
    kLink = BlockingDownloadLink(&info);
    SetInfoClientLink(&kLink);
    auto setup = std::make_unique<TDataIO>(nullptr);
    if (DataSetupState != 0 || !info.StartAsync()) return Fail("the market set-up failed");
    CurrentNormalClnt = &info;

    // Quotes for instruments spread over every market.
    TRealDataClnt quote;
    char user[16] = "demo";
    if (quote.ConnectAndLogin(user) != 1) return Fail("the quote login failed");
    int total = 0;
    for (uint8_t m = 0; m < MarketCount; ++m) total += MarketTable[m]->stockCount;
    const int stride = std::max(1, total / instruments);
    auto* list = new EArray<STKMS>;
    for (uint8_t m = 0; m < MarketCount; ++m)
        for (uint16_t s = uint16_t(stride / 2); s < MarketTable[m]->stockCount && list->GetCount() < instruments;
             s = uint16_t(s + stride))
            list->Add(STKMS(m, s));
    const int subscribed = list->GetCount();
    if (quote.Subscribe(list, uint16_t(subscribed)) != 0) return Fail("the subscription failed");
    // The first push settles the tables; the timing starts after it.
    if (!RunUntil([&] { return window.quotes >= subscribed; }, 15000)) return Fail("no quotes came");
    wintest::RunFor(pushMs * 2);

    quote_latency::Reset();
    quote_latency::Enable(true);
    const long before = window.quotes;
    wintest::RunFor(seconds * 1000);
    quote_latency::Enable(false);
    const long records = window.quotes - before;
    const quote_latency::Summary s = quote_latency::Summarize();
    std::printf("subscribed %d, server push every %d ms, %d s\n", subscribed, pushMs, seconds);
    std::printf("records %ld (%.0f/s), %s\n", records, double(records) / seconds,
                quote_latency::SummaryLine(s).c_str());
    CurrentNormalClnt = nullptr;
    NetNotifyWindow = nullptr;
    return s.count ? 0 : Fail("no record was timed");
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 10, rate = 2000, instruments = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--seconds") seconds = v;
        else if (a == "--rate") rate = v;
        else if (a == "--instruments") instruments = v;
    }
    if (seconds < 1 || rate < 1 || instruments < 1 || instruments > kMaxSubscription) {
        std::fprintf(stderr, "usage: cl_quote_latency [--seconds N] [--rate RECORDS_PER_S] [--instruments 1..%d]\n",
                     kMaxSubscription);
        return 2;
    }
    // A program tree of its own: <tmp>/<name>/bin is the working folder.
    const fs::path root = fs::temp_directory_path() / ("cl-quote-latency-" + std::to_string(std::random_device{}()));
    for (const char* dir : {"bin", "cfg", "data", "user"}) fs::create_directories(root / dir);
    const std::string oldCwd = GetCurrentDirectoryA();
    SetCurrentDirectoryA((root / "bin").string().c_str());
    int result = Measure(root, seconds, rate, instruments);
    SetCurrentDirectoryA(oldCwd.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
}
