// The trade panel's options: one process-wide record, one field per key of
// the settings files (named like the key), read from an account's Consign.ini
// when its login arrives. Booleans are stored "1"/"0"; an integer takes the
// leading decimal digits of its value, a missing key its default.
#pragma once
#include <cstdint>
#include <string>

// The order panel of the trade page. Stored in the defaults file's [Script]
// "SimpleUI" as: omNormal "1", omKeyboard "0", omQuickHand "2", omArbitrage "3".
enum TOrderPanelMode : int32_t { omNormal = 0, omKeyboard = 1, omQuickHand = 2, omArbitrage = 3 };

struct TTradeSettings {
    int32_t OrderPanelMode = omNormal;
    bool KeyboardOrder = false;  // OrderPanelMode is omKeyboard; not stored
    bool FloatUI = false;
    bool FloatUIAutoHide = true;
    bool QuickDeal = true;
    bool ExpressOrder = false;
    char OrderHedgeFlag = '1';  // not stored
    bool DirectCancelOrder = true;
    bool ClickOrderToClose = true;
    bool FastClosePosition = false;
    bool ResetUI = true;
    bool ResetToNow = false;
    bool ResetToOpen = true;
    bool UseLastClose = false;
    int32_t FocusInputOrder = 3;
    int32_t StopLPrice = 0;
    int32_t StopPPrice = 0;
    int32_t StopExpiredDefault = 1;
    int32_t StopTriggerMethodL = 0;
    int32_t StopTriggerMethodP = 1;
    int32_t StopTrigger = 2;
    int32_t StopTriggerP = 1;
    int32_t PriceOffset = 0;
    int32_t PriceOffsetS = 0;
    int32_t PriceOffsetSSell = 0;
    int32_t TimeOut = 5;
    int32_t TimeOutS = 5;
    bool ReInputOrder = true;
    bool ReInputOrderS = true;
    bool ActionOnLimit = false;
    bool ActionOnLimitS = false;
    bool SyncContract = true;
    bool PlayDealSound = false;
    char DealSound[260] = ".\\成交.wav";
    int32_t Autopending1 = 0;
    int32_t ManualOffset = 0;
    int32_t DefaultPrice = 0;
    bool RefreshPrice = false;
    int32_t AutoLockSystem = 0;
    int32_t AutoAdjustPrice = 0;
    bool AutoCancleOrder = false;
    int32_t OrderColor = 0;
    bool Left = false;
    int32_t LayOut1 = 0;
    int32_t LayOut2 = 1;
};

extern TTradeSettings TradeSettings;

// The settings files, as the trade panel names them.
extern const char* const kTradeDefaultsFile;  // "..\\cfg\\Consign.ini"
// "<user folder>Consign.ini": the login page's settings.
std::string LoginSettingsFile();
// "<user folder><account>\\Consign.ini"; empty for an account that is no
// plain folder name.
std::string AccountSettingsFile(const char* account);

// The account the trading library reports (GetInvestor); empty for none.
std::string CurrentInvestorId();
// "<user folder><account>\\" of that account; empty when it is no plain
// folder name (or none).
std::string CurrentAccountFolder();

// Reads the account file's keys into settings (the after-login read): the
// dependent defaults (TimeOutS, PriceOffsetS/SSell from the values just
// read; FloatUI, FloatUIAutoHide, QuickDeal from the defaults file), the
// Autopending1 of a trading system of kind above 1, and KeyboardOrder.
// OrderPanelMode is kept; OrderHedgeFlag becomes '1'.
void ReadAccountTradeSettings(const std::string& accountFile, int tradeSystemKind, TTradeSettings& settings);

// The order panel mode of a stored "SimpleUI" value (any value but 0, 2 and
// 3 is omNormal; a stored 3 stays the normal panel, as the mode radios know
// only the first three modes).
int32_t OrderPanelModeOf(int stored);

// The layout shares of the account file's [UI] "PPercent" and
// "PPercentWidth" (texts, in millionths, converted like atol), clamped.
int32_t SplitRatioOf(const char* text);
int32_t SplitRatioWidthOf(const char* text);

// Quick-hand panel background of an OrderColor value (Windows colour
// values, blue in the high byte): 0 white, 1 blue, anything else grey.
uint32_t OrderColorValue(int32_t orderColor);
