/*
 * Rebuilds the market tables from disk and server in one pass, run by the TDataIO constructor, and
 * records the outcome in DataSetupState. Setup puts an outdated data folder aside, creates every
 * table in MarketTable with its clock and trading day, and only then loads the markets one after
 * another. Progress and failures are posted to the caller's window, and the version stamp is
 * written last. MarketTable is shared with the rest of the program and is emptied again by the
 * destructor.
 */
#include "data_io.h"

#include "bond_info.h"

#include "file_replace.h"
#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "info_client_link.h"
#include "market_data.h"
#include "market_info.h"
#include "platform/files/fileapi.h"
#include "refer_mgr.h"
#include "workday_mgr.h"

#include <cstring>
#include <new>
#include <string>

const char* const DataVersionFilePath = "..\\data\\ver.id";
int32_t DataSetupState = 0;

namespace {
const char* const kDataFolder = "..\\data";
// 17 bytes in GBK, as the receiver expects.
const char kDownloadFailed[] = "下载市场信息失败";

BondDataLoader bondLoader = LoadBondFiles;

void DeleteMarketObjects()
{
    // The loop takes each slot by reference so that it is null after the delete; a second call
    // then deletes only null pointers, which does nothing.
    for (TMarketData*& m : MarketTable) {
        delete m;
        m = nullptr;
    }
}

// The option lists are not market data of the old layout: the login put
// them into the market folders just before the set-up, and nothing would
// bring them back. Each "<market>\option.xml" is copied into the new folder.
void KeepOptionLists(const std::string& aside)
{
    for (const FindEntry& e : FindFiles((aside + "\\*").c_str())) {
        if (!e.isDirectory || e.isLink || e.name == "." || e.name == "..") continue;
        const std::string list = aside + "\\" + e.name + "\\option.xml";
        if (!FileExists(list.c_str())) continue;
        const std::string folder = std::string(kDataFolder) + "\\" + e.name;
        // The data folder has just been renamed, so this call creates it again together with the
        // market's folder.
        MakeDirs(folder.c_str());
        CopyFileA(list.c_str(), (folder + "\\option.xml").c_str(), FALSE);
    }
}

// Posts a heap copy of the text, which belongs to the receiver once the post succeeds. Exactly
// sizeof kDownloadFailed bytes are copied, so a text passed here must be at least that long; null
// posts a wParam of 0.
void PostFailure(HWND window, const char* text)
{
    if (!window) return;
    char* copy = nullptr;
    if (text) {
        copy = new char[sizeof kDownloadFailed];
        std::memcpy(copy, text, sizeof kDownloadFailed);
    }
    // A window that is gone cannot free the text.
    if (!PostMessageA(window, WM_DATA_SETUP_FAILED, WPARAM(reinterpret_cast<uintptr_t>(copy)), 0)) delete[] copy;
}
}  // namespace

void SetBondDataLoader(BondDataLoader loader) { bondLoader = loader ? loader : LoadBondFiles; }

bool CheckDataVersion()
{
    uint32_t version = 0;
    bool current = false;
    int32_t f = FileOpen(DataVersionFilePath, "rb");
    if (f > 0) {
        current = FileRead(f, &version, sizeof version, 1) == sizeof version && version >= DATA_VERSION;
        FileClose(f);
    }
    // False means that nothing was moved, which includes a first run without a data folder.
    if (current || GetFileAttributesA(kDataFolder) == INVALID_FILE_ATTRIBUTES) return false;
    for (unsigned n = 0; n < 255; ++n) {
        std::string aside = std::string(kDataFolder) + "_" + std::to_string(n);
        if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        // A folder that cannot be moved stays; the set-up goes on with it.
        if (!MoveFileExA(kDataFolder, aside.c_str(), 0)) return false;
        KeepOptionLists(aside);
        return true;
    }
    return false;
}

TDataIO::TDataIO(HWND window)
{
    // An earlier set-up's markets are deleted (and save their quotes), never
    // merely forgotten.
    DeleteAllMarkets();
    ResetContractMapMarkets();
    DataSetupState = Setup(window) ? 0 : -1;
}

TDataIO::~TDataIO() { DeleteMarketObjects(); }

bool TDataIO::Setup(HWND window)
{
    CheckDataVersion();
    DeleteMarketObjects();

    if (ReferMgr) ReferMgr->Load();
    if (WorkdayMgr) WorkdayMgr->Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");

    if (!LoadMarketInfoFile()) return false;
    ResetContractMapMarkets();
    LoadContractMapPriority();

    for (uint8_t i = 0; i < MarketCount; ++i) {
        TMarketData* m = new (std::nothrow) TMarketData(i, MarketInfoTable[i]);
        // This table is not in MarketTable yet, so it must be deleted here; those stored in
        // earlier rounds stay there for DeleteMarketObjects.
        if (!m || m->errorCode == MARKET_ERROR_NO_MEMORY) {
            delete m;
            PostFailure(window, nullptr);
            return false;
        }
        MarketTable[i] = m;
        m->InitMarketClock();
        m->UpdateTradingDay();
    }

    const InfoClientLink* link = GetInfoClientLink();
    if (link && link->downloadMarketStates) link->downloadMarketStates();

    // A second loop, so every market has its table, clock and trading day before the first one
    // loads.
    for (uint8_t i = 0; i < MarketCount; ++i) {
        TMarketData* m = MarketTable[i];
        // Only stock exchanges can have this switched off, by the DownEach setting; the progress
        // message is then left out too.
        bool eachTime = true;
        if (m->IsStockExchange())
            eachTime = ConfigureMgr::Instance()->GetInt(4, "Parameter", "DownEach", 1) == 1;
        if (window && eachTime) PostMessageA(window, WM_DATA_SETUP_MARKET, WPARAM(MarketCount), LPARAM(i));
        if (!m->Load(true, eachTime)) {
            PostFailure(window, kDownloadFailed);
            return false;
        }
    }

    if (bondLoader) bondLoader();

    MakeDirs(kDataFolder);
    uint32_t version = DATA_VERSION;
    // Stamped only after every market has loaded. If a set-up fails in a folder without a stamp,
    // the next CheckDataVersion moves that folder aside again.
    ReplaceFileContents(DataVersionFilePath, &version, sizeof version);
    return true;
}
