// The text views' world: markets in the process-wide tables, a program tree
// with a user folder, the local server's web side on loopback as the
// information web service, the information client present or not, and the
// message boxes, links and common dialogs answered and recorded.
#pragma once
#include "foundation/user_folder.h"
#include "kb_fixture.h"
#include "marketdata/info_client_link.h"
#include "net_peers.h"
#include "network/http_get.h"
#include "network/service_rights.h"
#include "platform/net/winsock.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "platform/windows/winmsg.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/msgbox.h"
#include "quotelists/f10_source.h"
#include "vcl/forms.h"
#include "views/multi_view_main.h"
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace text_views {

// The local server with only its web side in use.
class WebPeer {
public:
    WebPeer(const std::string& script, const std::string& folder)
    {
        static int serial = 0;
        const std::string base = folder + "/web" + std::to_string(serial++);
        testing_support::WriteBytes(base + ".script", script);
        logPath = base + ".log";
        if (!child.Start(LOCAL_SERVER, {"--port", "0", "--web-port", "0", "--web-script", base + ".script", "--log",
                                        logPath, "--exit-on-stdin-eof"}))
            return;
        for (int i = 0; i < 3 && port == 0; ++i) {
            const std::string line = child.ReadLine(testing_support::kFaultOnlyMs);
            if (line.rfind("WEBPORT ", 0) == 0) port = std::atoi(line.c_str() + 8);
        }
    }
    int Port() const { return port; }
    // The request lines received, in order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("web ", 0) == 0) lines.push_back(line.substr(line.find(' ', 4) + 1));
        return lines;
    }

private:
    netpeers::Child child;
    std::string logPath;
    int port = 0;
};

// The local server's generated market with its web side, on free ports,
// its accounts in a file written at accountsPath: the web port, 0 when the
// server did not start or did not say.
inline int StartMarketWebSide(netpeers::Child& server, const std::string& accountsPath)
{
    std::ofstream(accountsPath, std::ios::binary) << "[Accounts]\r\ndemo=demo2026\r\n";
    if (!server.Start(LOCAL_SERVER, {"--market", "--accounts", accountsPath, "--port", "0", "--web-port", "0",
                                     "--exit-on-stdin-eof"}))
        return 0;
    for (int i = 0; i < 3; ++i) {
        const std::string line = server.ReadLine(testing_support::kFaultOnlyMs);
        if (line.rfind("WEBPORT ", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

class TextViewWorld : public kb_fixture::KbTables {
protected:
    void SetUp() override
    {
        KbTables::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        savedUser = UserFolder;
        SetUserFolder("..\\user");
        F10Options.Clear();
        SetInfoClientLink(&link);
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
        SetUrlOpener([this](const std::string& utf8) {
            opened.push_back(utf8);
            return true;
        });
        Application->Initialize();
        page = new TMultiViewMain(nullptr, 0, nullptr);
        page->SetBounds(0, 0, 1000, 700);
        page->Show();
    }
    void TearDown() override
    {
        delete page;
        SetUrlOpener(nullptr);
        SetMessageBoxAnswerer(nullptr);
        SetCommonDialogAnswerer(nullptr);
        SetInfoClientLink(nullptr);
        SetHttpServerPortForTests(0);
        WSACleanup();
        F10Options.Clear();
        std::memset(FunctionRights, 0, sizeof FunctionRights);
        SetUserFolder(savedUser.c_str());
        KbTables::TearDown();
    }
    // The web peer becomes the information web service.
    void UseServer(WebPeer& peer)
    {
        SetHttpServerPortForTests(uint16_t(peer.Port()));
        std::snprintf(F10Options.serverAddress, sizeof F10Options.serverAddress, "127.0.0.1");
    }
    static void GrantFunctionRight(int n) { FunctionRights[(n - 1) / 8] |= uint8_t(0x80 >> ((n - 1) % 8)); }

    // The views that asked the page to go back after Esc was posted to
    // target (a view or one of its controls).
    std::vector<LPARAM> BacksAfterEscOn(HWND target)
    {
        std::vector<LPARAM> backs;
        const int filter = AddMessageFilter([&](MSG* m) {
            if (m->message == WM_VIEW_BACK && m->hwnd == page->Handle) backs.push_back(m->lParam);
            return false;
        });
        PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1);
        wintest::RunFor(20);
        RemoveMessageFilter(filter);
        return backs;
    }

    // The page window the views live in.
    TMultiViewMain* page = nullptr;
    InfoClientLink link{};
    std::string savedUser;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
};

}  // namespace text_views
