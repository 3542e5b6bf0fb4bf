/*
 * Turns the text keys of the settings files into typed options and works out the paths those files
 * live under. Account paths start from the id the trading library reports, and an account name
 * that fails the folder check yields an empty path. The bulk read fills a record the caller passes
 * in, and later keys take earlier ones as their defaults, so its statement order matters. The
 * small converters at the end map stored values to panel modes, clamped layout shares and colours
 * without touching shared state.
 */
#include "trading/trade_settings.h"

#include "foundation/user_folder.h"
#include "platform/files/profile.h"
#include "trading/contract_table.h"
#include "trading/trade_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TTradeSettings TradeSettings;

const char* const kTradeDefaultsFile = "..\\cfg\\Consign.ini";

// The file name is appended directly, so UserFolder must already end in a separator.
std::string LoginSettingsFile() { return std::string(UserFolder) + "Consign.ini"; }

std::string AccountSettingsFile(const char* account)
{
    // The account becomes a path component, so it is checked before being joined; callers must be
    // ready for an empty result.
    if (!PlainAccountName(account)) return std::string();
    return std::string(UserFolder) + account + "\\Consign.ini";
}

std::string CurrentInvestorId()
{
    char account[64] = {};
    TradeLibrary().GetInvestor(nullptr, account, nullptr);
    // The buffer starts zeroed, so an id that is never written reads as empty; the forced last
    // zero bounds the string conversion below.
    account[sizeof account - 1] = 0;
    return account;
}

std::string CurrentAccountFolder()
{
    const std::string account = CurrentInvestorId();
    return AccountFile(account.c_str(), "");
}

namespace {

// A value without leading digits gives the default, as a missing key does.
int ReadInt(const char* section, const char* key, int def, const std::string& file)
{
    char text[64];
    GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
    // One sign is skipped only for the digit test: "-3" passes, while "-" or "abc" gives def.
    const char* p = text + ((text[0] == '-' || text[0] == '+') ? 1 : 0);
    if (*p < '0' || *p > '9') return def;
    return int(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

// Any nonzero number counts as true, so "2" is true, but a word such as "yes" gives def.
bool ReadBool(const char* section, const char* key, bool def, const std::string& file)
{
    return ReadInt(section, key, def ? 1 : 0, file) != 0;
}

}  // namespace

void ReadAccountTradeSettings(const std::string& f, int tradeSystemKind, TTradeSettings& s)
{
    const std::string defaults = kTradeDefaultsFile;
    // The inner read supplies the default of the outer one: the account's key wins, then the
    // defaults file's, then the literal.
    s.FloatUI = ReadBool("Script", "FloatUI", ReadBool("Script", "FloatUI", false, defaults), f);
    s.FloatUIAutoHide = ReadBool("Script", "FloatUIAutoHide", ReadBool("Script", "FloatUIAutoHide", true, defaults), f);
    s.QuickDeal = ReadBool("Script", "QuickDeal", ReadBool("Script", "QuickDeal", true, defaults), f);
    s.ExpressOrder = ReadBool("Config", "ExpressOrder", false, f);
    s.OrderHedgeFlag = '1';
    s.DirectCancelOrder = ReadBool("Script", "DirectCancelOrder", true, f);
    s.ClickOrderToClose = ReadBool("Script", "ClickOrderToClose", true, f);
    s.FastClosePosition = ReadBool("Script", "FastClosePosition", false, f);
    s.ResetUI = ReadBool("Script", "ResetUI", true, f);
    s.ResetToNow = ReadBool("Script", "ResetToNow", false, f);
    s.ResetToOpen = ReadBool("Script", "ResetToOpen", true, f);
    s.UseLastClose = ReadBool("Script", "UseLastClose", false, f);
    s.FocusInputOrder = ReadInt("Script", "FocusInputOrder", 3, f);
    s.StopLPrice = ReadInt("Script", "StopLPrice", 0, f);
    s.StopPPrice = ReadInt("Script", "StopPPrice", 0, f);
    s.StopExpiredDefault = ReadInt("Script", "StopExpiredDefault", 1, f);
    s.StopTriggerMethodL = ReadInt("Script", "StopTriggerMethodL", 0, f);
    s.StopTriggerMethodP = ReadInt("Script", "StopTriggerMethodP", 1, f);
    s.StopTrigger = ReadInt("Script", "StopTrigger", 2, f);
    s.StopTriggerP = ReadInt("Script", "StopTriggerP", 1, f);
    s.PriceOffset = ReadInt("Script", "PriceOffset", 0, f);
    // PriceOffset must be read before these two, as TimeOut must before TimeOutS: with TimeOut=8
    // and no TimeOutS key, both become 8.
    s.PriceOffsetS = ReadInt("Script", "PriceOffsetS", s.PriceOffset, f);
    s.PriceOffsetSSell = ReadInt("Script", "PriceOffsetSSell", s.PriceOffset, f);
    s.TimeOut = ReadInt("Script", "TimeOut", 5, f);
    s.TimeOutS = ReadInt("Script", "TimeOutS", s.TimeOut, f);
    s.ReInputOrder = ReadBool("Script", "ReInputOrder", true, f);
    s.ReInputOrderS = ReadBool("Script", "ReInputOrderS", true, f);
    s.ActionOnLimit = ReadBool("Script", "ActionOnLimit", false, f);
    s.ActionOnLimitS = ReadBool("Script", "ActionOnLimitS", false, f);
    s.SyncContract = ReadBool("Script", "SyncContract", true, f);
    s.PlayDealSound = ReadBool("Script", "PlayDealSound", false, f);
    GetPrivateProfileStringA("Script", "DealSound", ".\\成交.wav", s.DealSound, sizeof s.DealSound, f.c_str());
    // For a kind above 1 the stored key is not consulted at all.
    s.Autopending1 = tradeSystemKind > 1 ? 2 : ReadInt("Script", "Autopending1", 0, f);
    s.ManualOffset = ReadInt("Script", "ManualOffset", 0, f);
    s.DefaultPrice = ReadInt("Script", "DefaultPrice", 0, f);
    s.RefreshPrice = ReadBool("Script", "RefreshPrice", false, f);
    s.AutoLockSystem = ReadInt("Script", "AutoLockSystem", 0, f);
    s.AutoAdjustPrice = ReadInt("Script", "AutoAdjustPrice", 0, f);
    s.AutoCancleOrder = ReadBool("Script", "AutoCancleOrder", false, f);
    s.OrderColor = ReadInt("Script", "OrderColor", 0, f);
    s.Left = ReadBool("UI", "Left", false, f);
    s.LayOut1 = ReadInt("UI", "LayOut1", 0, f);
    s.LayOut2 = ReadInt("UI", "LayOut2", 1, f);
    // Derived once from the mode already in s, so a later change of OrderPanelMode must update
    // this flag too.
    s.KeyboardOrder = s.OrderPanelMode == omKeyboard;
}

int32_t OrderPanelModeOf(int stored)
{
    // Stored numbers and enum values differ: a stored 0 becomes omKeyboard, which is 1, so a plain
    // cast would swap the first two modes.
    switch (stored) {
    case 0: return omKeyboard;
    case 2: return omQuickHand;
    default: return omNormal;
    }
}

int32_t SplitRatioOf(const char* text)
{
    // The bounds add up to 1000000, so neither side of the split falls below 293023 millionths;
    // null or non-numeric text converts to 0 and gives that minimum.
    return std::clamp<int32_t>(int32_t(std::atol(text ? text : "")), 293023, 706977);
}

int32_t SplitRatioWidthOf(const char* text)
{
    // The same lower bound with a tighter upper one: "500000" gives 465000 here but stays 500000
    // in SplitRatioOf.
    return std::clamp<int32_t>(int32_t(std::atol(text ? text : "")), 293023, 465000);
}

uint32_t OrderColorValue(int32_t orderColor)
{
    switch (orderColor) {
    case 0: return 0xFFFFFF;
    // Read as blue EE, green D6, red CD; in red-green-blue order the tint would turn reddish.
    case 1: return 0xEED6CD;
    default: return 0xC2C1C3;
    }
}
