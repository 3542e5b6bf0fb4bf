#include "trading/trade_settings.h"

#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"

#include "foundation/user_folder.h"
#include "platform/files/profile.h"

#include <string>

void LoadTradeSettings(int stage)
{
    if (stage == 0) {
        TradeBook::Instance().Clear();
        if (TradeLoggingReady()) LoadTraderDll();
    }
    // The order panel's UI mode; anything outside the four modes is the
    // simple panel.
    const std::string consign = std::string(UserFolder) + "Consign.ini";
    const int mode = int(GetPrivateProfileIntA("Script", "SimpleUI", 0, consign.c_str()));
    TradeBook::Instance().uiMode = mode >= kUiSimple && mode <= kUiArbitrage ? mode : kUiSimple;
}

bool TradingLibraryBound() { return TraderAvailable(); }
