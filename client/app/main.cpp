// Program entry. Start-up so far: the program folder becomes the working
// folder, the settings folders exist and the user's settings are brought in
// line with the installation's defaults.
#include "foundation/configure_mgr.h"
#include "platform/fileapi.h"
#include "platform/process.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::string self = GetModuleFileNameA();
    size_t cut = self.find_last_of("\\/");
    if (cut != std::string::npos) SetCurrentDirectoryA(self.substr(0, cut).c_str());

    ConfigureMgr* store = ConfigureMgr::Instance();
    store->Init();
    store->SyncUserFiles();

    std::printf("settings ready in %s\n", GetCurrentDirectoryA().c_str());
    return 0;
}
