// The local trade link: a separate trading terminal on this computer links
// itself over UDP on 127.0.0.1. It pushes its positions and working orders
// (drawn by the charts while the program is not logged in to a trading
// system), names the contracts whose quotes it wants and picks contracts to
// show; the program tells it the contract picked in the order panel or a
// chart and sends it quote snapshots and heartbeats. One link per process,
// received on one worker thread; it reports to the main window by posting
// WM_USER+1541 (wParam 0 the rows changed, 1 show a contract, 2 the
// subscription list changed).
#pragma once
#include "foundation/critical_section.h"
#include "foundation/trade_marks.h"
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <cstddef>
#include <cstdint>

struct STKPTR;
struct STKREAL;

constexpr UINT kTradeLinkMessage = WM_USER + 1541;
constexpr WPARAM kTradeLinkBookChanged = 0;
constexpr WPARAM kTradeLinkShowContract = 1;
constexpr WPARAM kTradeLinkSubscriptions = 2;
// The port when the settings name none (usersetting.ini, [Parameter] Linkport).
constexpr int kTradeLinkDefaultPort = 13159;
constexpr size_t kTradeLinkPositionRow = 64;
constexpr size_t kTradeLinkOrderRow = 68;
constexpr size_t kTradeLinkRecord = 44;
constexpr int32_t kTradeLinkMaxRecords = 64;
constexpr size_t kTradeLinkQuoteSize = 188;
// The bytes handed with wParam 1: what follows the tag of a "COD|"; the
// trade code is at offset 12. The main window frees them with MemFree.
constexpr size_t kTradeLinkCodeBytes = 62;

// Guards the link's tables (rows and subscriptions) between the link's
// thread and their readers.
extern ECriticalSection TradeLinkLock;

// Stops a running link, then starts the worker, which binds the port and
// posts its notifications to notify. True when the thread started.
bool StartTradeLink(HWND notify);
// Says goodbye to a linked terminal, wakes the worker and waits for it to
// end, then closes the socket and frees the tables. Always true.
bool StopTradeLink();
// The heartbeat "CHK|" to the linked terminal; nothing when none is linked.
void SendTradeLinkCheck();
// Forgets the linked terminal (its rows emptied, the charts told); nothing
// when none is linked.
void ResetTradeLinkPeer();
// "COD|" with the trade code, the short code, the side character (0: none)
// and the price (0: none); nothing when no terminal is linked.
void SendTradeLinkCode(const char* tradeCode, const char* shortCode, char side, double price);
// "QTE|" of the instrument from its live quote; nothing when no terminal is
// linked or the instrument's trade code (alias) is empty.
void SendTradeLinkQuote(const STKPTR& stock, const STKREAL& quote);
// Builds the "QTE|" snapshot; false (nothing built) when the instrument has
// no alias or an empty one.
bool BuildTradeLinkQuote(const STKPTR& stock, const STKREAL& quote, uint8_t (&out)[kTradeLinkQuoteSize]);
// Copies the subscription records (room for kTradeLinkMaxRecords records of
// kTradeLinkRecord bytes) and their count.
void GetTradeLinkSubscriptions(uint8_t* records, int32_t* count);
// Copies the stored rows whose code equals code1, or code2 when it is not
// empty (letter case ignored), into the arrays while room remains; slots not
// filled are left as they were. The instrument is not used.
void GetTradeLinkRows(const STKPTR& stock, const char* code1, const char* code2, POSITIONMARK* positions,
                      int positionRoom, ORDERMARK* orders, int orderRoom);

// What the link holds now (for the main window's state and for tests).
struct TradeLinkState {
    bool running = false;      // a worker thread exists
    bool bound = false;        // the socket is bound and receiving
    uint16_t port = 0;         // the bound port
    uint16_t peerPort = 0;     // 0: no terminal linked
    uint32_t peerProcess = 0;
    int32_t positionCount = 0, positionCapacity = 0;
    int32_t orderCount = 0, orderCapacity = 0;
    int32_t subscriptionCount = 0;
};
TradeLinkState GetTradeLinkState();
