// Logging a test's information client in to the local server as the demo
// user, the way the login dialog does: the server's address in Server.ini,
// the user's name and password, the configuration downloads, the blocking
// download link and the data set-up. What a test does next (running the
// client asynchronously, loading its centres) stays the test's.
#pragma once
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "network/info_replies.h"
#include "network/login_downloads.h"
#include "network/normal_clnt.h"
#include "network/server_settings.h"
#include "platform/files/profile.h"

#include <memory>
#include <string>

// link is kept by the data layer for the test's life (a static of the test).
// true when the login, the downloads and the data set-up all went through.
inline bool LogInAndSetUpData(TNormalClnt& info, int infoPort, int quotePort, InfoClientLink& link,
                              std::unique_ptr<TDataIO>& setup)
{
    WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port", std::to_string(infoPort).c_str(), ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(quotePort).c_str(), ".\\Server.ini");
    WritePrivateProfileStringA("Server", "UserName", "demo", UserServerIni().c_str());
    WriteUserPassword("Server", "secret1");
    if (info.ConnectAndLogin(nullptr) != 0) return false;
    std::string error;
    ClientExchange exchange(info);
    if (DownloadConfigFiles(exchange, nullptr, &error) != 0) return false;
    link = BlockingDownloadLink(&info);
    SetInfoClientLink(&link);
    setup = std::make_unique<TDataIO>(nullptr);
    return DataSetupState == 0;
}
