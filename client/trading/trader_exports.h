// The calls of the trading library, as both the terminal and the library's
// own build declare them. Every call is synchronous and only starts the work:
// 0 means accepted, anything else is an error number for the caller to show.
// Answers come later as the trading event message posted to the window given
// at Initialize (wParam: event code in the low 16 bits, status word in the
// high 16; lParam: the event's data, the library's until TraderDllFree).
#pragma once
#include "trading/trade_records.h"

extern "C" {
typedef int (*TraderCheckUserSendHttpReqFn)();
typedef int (*TraderGetVersionFn)();
typedef int (*TraderGetNameFn)(char* buffer);
typedef int (*TraderGetServerCountFn)();
typedef int (*TraderGetServerNameFn)(int index, char* buffer, int size);
typedef int (*TraderInitializeFn)(void* window, unsigned message, int server, const char* account,
                                  const char* password, const char* extraCode, const char* consignPath);
typedef int (*TraderFinalizeFn)();
typedef void (*TraderFreeFn)(void* data);
typedef int (*TraderGetTradeDateFn)(char* buffer);
typedef int (*TraderGetInvestorFn)(char* name, char* account, char* password);
typedef int (*TraderDateRangeFn)(const char* start, const char* end);
typedef int (*TraderQuerySettlementInfoFn)(const char* date, int kind, int login);
typedef int (*TraderNoArgumentFn)();
typedef int (*TraderQueryMaxOrderVolumeFn)(const char* code, const char* exchange, double price, char direction,
                                           char offset, char hedge);
typedef int (*TraderOrderInsertFn)(const char* code, const char* exchange, double price, int volume, char direction,
                                   char offset, char hedge, char priceType, char* ref, char* remark);
typedef int (*TraderOrderActionFn)(CVemoOrderField* order, const char* reason);
typedef int (*TraderQueryTradingAccountFn)(const char* date, int fromPanel);
typedef int (*TraderLoginFlagFn)(int login);
typedef int (*TraderQuerySinglePositionFn)(InvestorPosition_Lite* position, char direction, char hedge, int flag);
typedef int (*TraderQueryTradeFn)(const char* start, const char* end, int login);
typedef int (*TraderChangePasswordFn)(int kind, char* oldPassword, char* newPassword);
typedef int (*TraderProcessCloseTodayFn)(const char* exchange);
typedef int (*TraderGetExchangeIdFn)(int index, char* buffer);
typedef int (*TraderBankFn)(CVemoTransferBankField* bank);
typedef int (*TraderQueryBankBalanceFn)(CVemoTransferBankField* bank, const char* account, const char* fundPassword,
                                        const char* bankPassword);
typedef int (*TraderBankDetailFn)(CVemoTransferBankField* bank, const char* account);
typedef int (*TraderFutureToBankLimitFn)(const char* bankCode, const char* branch);
typedef int (*TraderTransferFn)(CVemoTransferBankField* bank, const char* account, const char* fundPassword,
                                const char* bankPassword, double amount);
}

// The interface version this terminal drives.
constexpr int kTraderDllVersion = 27;

// The event codes the library posts (low 16 bits of wParam).
enum TradeLibraryEventCode : int {
    kTradeEventConnection = 2,
    kTradeEventServerIndex = 3,
    kTradeEventStatement = 4,
    kTradeEventConfirmed = 5,
    kTradeEventInsertFailed = 6,
    kTradeEventCancelFailed = 7,
    kTradeEventInstrument = 8,
    kTradeEventInvestor = 9,
    kTradeEventFunds = 10,
    kTradeEventPosition = 11,
    kTradeEventTrade = 12,
    kTradeEventOrder = 13,
    kTradeEventPassword = 14,
    kTradeEventMaxVolume = 15,
    kTradeEventSinglePosition = 16,
    kTradeEventOrderReturn = 21,
    kTradeEventTradeReturn = 22,
    kTradeEventBank = 23,
    kTradeEventBankBalance = 24,
    kTradeEventTransfers = 25,
    kTradeEventToFuture = 26,
    kTradeEventToBank = 27,
    kTradeEventNotice = 28,
    kTradeEventMessage = 29,
    kTradeEventExchange = 30,
    kTradeEventMarginCentre = 35,
    kTradeEventWithdrawLimit = 36,
    kTradeEventBankAccount = 37,
    kTradeEventBankChanged = 38,
};

// The status of an event 6 whose data is the refused order's reference in
// its first 13 bytes (zero-terminated) and the text from byte 13 on, as a
// refused cancel's; status 1 carries the text alone.
constexpr int kTradeRefusalWithRef = 2;

// Initialize's refusals.
constexpr int kTraderBrokerSideMissing = 0x7FFFFFFA;
constexpr int kTraderInitFailed = 0x7FFFFFFB;
constexpr int kTraderLoginFailed = 0x7FFFFFFC;
constexpr int kTraderInternalError = 0x7FFFFFFD;
constexpr int kTraderOutOfMemory = 0x7FFFFFFE;
