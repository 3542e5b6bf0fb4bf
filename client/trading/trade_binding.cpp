/*
 * Loads two libraries in order, looks the exports up by name and writes their addresses into
 * TraderDll by slot number, then calls the version export through the table just filled. Names and
 * members are tied by position alone, so kExports and TraderDllTable must change together. A
 * refusal unbinds Initialize among others, which is the slot TraderAvailable tests.
 */
#include "trading/trade_binding.h"

#include "platform/system/library.h"
#include "platform/windows/msgbox.h"
#include "vcl/forms.h"

#include <cstring>

TraderDllTable TraderDll = {};
const char* const kTraderIncompleteText = "交易初始化失败，请重新安装本软件。  ";
const char* const kTraderVersionText = "文件 brokertrader.dll 不匹配，交易初始化失败。  ";

namespace {

const char kKernelName[] = "KwKernel.dll";
const char kTraderName[] = "BrokerTrader.dll";

// secondName is tried only when name is not exported; null means there is no alternative.
struct Export {
    const char* name;
    const char* secondName;
    bool required;
};

// In slot order.
const Export kExports[kTraderDllSlots] = {
    {"CheckUserSendHttpReq", nullptr, false},
    {"GetTraderDllVersion", nullptr, true},
    {"GetNameOfTradeSystem", nullptr, true},
    {"GetShortNameOfTradeSystem", nullptr, true},
    {"GetServerCount", nullptr, true},
    {"GetServerName", "GetTradeServerName", true},
    {"TradeInitialize", "Initialize", true},
    {"TradeFinalize", "Finalize", true},
    {"TraderDllFree", nullptr, true},
    {"GetTradeDate", nullptr, true},
    {"GetInvestor", nullptr, true},
    {"QueryMoneyHistory", nullptr, true},
    {"QuerySettlementInfo", nullptr, true},
    {"SettlementInfoConfirm", nullptr, true},
    {"QueryContract", nullptr, true},
    {"QueryMaxOrderVolume", nullptr, true},
    {"OrderInsert", nullptr, true},
    {"OrderAction", nullptr, true},
    {"QueryTradeStatistics", nullptr, true},
    {"QueryTradingAccount", nullptr, true},
    {"QueryInvestorPosition", nullptr, true},
    {"QuerySinglePosition", nullptr, true},
    {"QueryTrade", nullptr, true},
    {"QueryOrder", nullptr, true},
    {"QuerySingleOrder", nullptr, true},
    {"ChangePassword", nullptr, true},
    {"ProcessCloseToday", nullptr, true},
    {"QueryInvestorPositionDetail", nullptr, true},
    {"QueryBrokerNotice", nullptr, true},
    {"GetExchangeID", nullptr, false},
    {"QueryBank", nullptr, false},
    {"QueryBankAccount", nullptr, false},
    {"QueryBankBalance", nullptr, false},
    {"QueryBankTransferDetail", nullptr, false},
    {"QueryFutureToBankLimit", nullptr, false},
    {"TransferBankToFuture", nullptr, false},
    {"TransferFutureToBank", nullptr, false},
    {"QueryCFMMC", nullptr, false},
};

// The table as its 38 slots of equal width, in order.
void SetSlot(int slot, FARPROC proc)
{
    // The members have different function types, so the address is copied as raw bytes. Slots
    // count from 0: slot 6 with 8-byte pointers is byte 48, the Initialize member.
    std::memcpy(reinterpret_cast<char*>(&TraderDll) + size_t(slot) * sizeof(FARPROC), &proc, sizeof proc);
}

FARPROC GetSlot(int slot)
{
    FARPROC proc;
    std::memcpy(&proc, reinterpret_cast<const char*>(&TraderDll) + size_t(slot) * sizeof(FARPROC), sizeof proc);
    return proc;
}

HMODULE Module(const char* name)
{
    // A library already in the process is reused, so binding again does not raise its load count.
    HMODULE module = GetModuleHandleA(name);
    return module ? module : LoadLibraryA(name);
}

int Refuse(const char* text)
{
    // Cleared before the box opens: the box runs its own message loop, and handlers called from it
    // must already see trading as unavailable.
    for (int slot = 1; slot < kTraderDllSlots; ++slot) SetSlot(slot, nullptr);
    TCustomForm* main = Application ? Application->GetMainForm() : nullptr;
    MessageBoxA(main ? main->GetHandle() : nullptr, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return 0;
}

}  // namespace

int LoadTraderDll()
{
    if (!Module(kKernelName)) return 0;
    HMODULE trader = Module(kTraderName);
    if (!trader) return 0;

    bool complete = true;
    for (int slot = 0; slot < kTraderDllSlots; ++slot) {
        const Export& e = kExports[slot];
        FARPROC proc = GetProcAddress(trader, e.name);
        if (!proc && e.secondName) proc = GetProcAddress(trader, e.secondName);
        // A missing export is stored as null too, which replaces an address left by an earlier
        // binding.
        SetSlot(slot, proc);
        if (e.required && !GetSlot(slot)) complete = false;
    }
    // Must come before the version check, which calls through a required slot that could be null
    // here.
    if (!complete) return Refuse(kTraderIncompleteText);
    if (TraderDll.GetTraderDllVersion() != kTraderDllVersion) return Refuse(kTraderVersionText);
    return 1;
}
