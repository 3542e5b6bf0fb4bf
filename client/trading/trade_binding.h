// Binding of the outside trading library "BrokerTrader.dll" (loaded after its
// kernel "KwKernel.dll") into one table of its 38 exports, called only
// through that table and only on the user-interface thread.
#pragma once
#include "trading/trader_exports.h"

struct TraderDllTable {
    TraderCheckUserSendHttpReqFn CheckUserSendHttpReq;  // 1, optional, never called
    TraderGetVersionFn GetTraderDllVersion;
    TraderGetNameFn GetNameOfTradeSystem;
    TraderGetNameFn GetShortNameOfTradeSystem;
    TraderGetServerCountFn GetServerCount;
    TraderGetServerNameFn GetServerName;  // else GetTradeServerName
    TraderInitializeFn Initialize;        // TradeInitialize, else Initialize
    TraderFinalizeFn Finalize;            // TradeFinalize, else Finalize
    TraderFreeFn TraderDllFree;
    TraderGetTradeDateFn GetTradeDate;
    TraderGetInvestorFn GetInvestor;
    TraderDateRangeFn QueryMoneyHistory;
    TraderQuerySettlementInfoFn QuerySettlementInfo;
    TraderNoArgumentFn SettlementInfoConfirm;
    TraderNoArgumentFn QueryContract;
    TraderQueryMaxOrderVolumeFn QueryMaxOrderVolume;
    TraderOrderInsertFn OrderInsert;
    TraderOrderActionFn OrderAction;
    TraderDateRangeFn QueryTradeStatistics;
    TraderQueryTradingAccountFn QueryTradingAccount;
    TraderLoginFlagFn QueryInvestorPosition;
    TraderQuerySinglePositionFn QuerySinglePosition;
    TraderQueryTradeFn QueryTrade;
    TraderLoginFlagFn QueryOrder;
    TraderNoArgumentFn QuerySingleOrder;  // required, never called
    TraderChangePasswordFn ChangePassword;
    TraderProcessCloseTodayFn ProcessCloseToday;
    TraderNoArgumentFn QueryInvestorPositionDetail;
    TraderNoArgumentFn QueryBrokerNotice;
    TraderGetExchangeIdFn GetExchangeID;  // 30-38 optional
    TraderNoArgumentFn QueryBank;
    TraderBankFn QueryBankAccount;
    TraderQueryBankBalanceFn QueryBankBalance;
    TraderBankDetailFn QueryBankTransferDetail;
    TraderFutureToBankLimitFn QueryFutureToBankLimit;
    TraderTransferFn TransferBankToFuture;
    TraderTransferFn TransferFutureToBank;
    TraderNoArgumentFn QueryCFMMC;
};
constexpr int kTraderDllSlots = 38;
static_assert(sizeof(TraderDllTable) == kTraderDllSlots * sizeof(void*));

// The process-wide table: all null until bound, and slots 2-38 null again
// after a refused binding.
extern TraderDllTable TraderDll;

// The two refusals LoadTraderDll shows (caption "错误").
extern const char* const kTraderIncompleteText;
extern const char* const kTraderVersionText;

// 1 when every required export was found and the library is of version 27,
// else 0: silently when a library cannot be loaded; with a box owned by the
// main window when an export is missing or the version differs (slots 2-38
// are then null, slot 1 keeps what it found). The libraries stay loaded;
// binding again finds them loaded and fills the table again.
int LoadTraderDll();

// Trading is available: the Initialize slot is bound.
inline bool TraderAvailable() { return TraderDll.Initialize != nullptr; }
