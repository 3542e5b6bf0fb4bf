// TDataIO builds the whole market data model once per log-in (or for
// offline browsing): the data folder's version, time zones and calendar,
// market descriptions, one market table per market with its clock and
// trading day, the market states, every market's instruments and quotes,
// and the bond reference data. Deleting it deletes every market table,
// which saves the quotes.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <cstdint>

// Posted to the window that asked for the set-up.
// wParam = market count, lParam = market index: the market is about to load.
constexpr UINT WM_DATA_SETUP_MARKET = WM_USER + 1702;
// wParam = 0, or a text allocated with new char[] that the receiver frees
// with delete[]; lParam = 0: the set-up failed.
constexpr UINT WM_DATA_SETUP_FAILED = WM_USER + 1701;

// The layout version of the data folder, kept in "..\data\ver.id".
constexpr uint32_t DATA_VERSION = 2;
extern const char* const DataVersionFilePath;  // "..\data\ver.id"

// 0 after a successful set-up, -1 after a failed one.
extern int32_t DataSetupState;

// Loads the bond reference data beside the market tables (the bond-futures
// codes, bond information and bond values); called as the set-up's last
// step. LoadBondFiles unless a test put another loader in (null restores it).
using BondDataLoader = void (*)();
void SetBondDataLoader(BondDataLoader loader);

class TDataIO {
public:
    // Runs the set-up; progress and failure go to window when it is not null.
    explicit TDataIO(HWND window);
    ~TDataIO();
    TDataIO(const TDataIO&) = delete;
    TDataIO& operator=(const TDataIO&) = delete;

private:
    bool Setup(HWND window);
};

// Moves an outdated data folder aside ("..\data" to "..\data_<n>", the first
// free n from 0 to 254) when "..\data\ver.id" is missing, short or below
// DATA_VERSION. True when the folder was moved. The markets' option lists
// ("<market>\option.xml") are copied into the new folder.
bool CheckDataVersion();
