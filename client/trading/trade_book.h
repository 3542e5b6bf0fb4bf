// The trading panel's book as the rest of the terminal reads it: the open
// positions and working orders of the bound accounts, the panel's contract
// and the price an order-price word stands for in a live
// quote. The trading library fills the book; the charts draw its marks.
#pragma once
#include "foundation/trade_marks.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKREAL;

// One open position of an account.
struct TradePosition {
    char account[16] = {};
    char code[31] = {};        // trading code
    char head[48] = {};        // the library's own bytes, handed to the marks
    char direction = '0';      // '0' long
    char flag = 0;
    int32_t volume = 0;        // lots
    int32_t price = 0;         // open price x 1000
    int32_t multiplier = 0;
    // The instrument the position's contract maps to (none: market 255).
    STKPTR stock;
};

// One working order of an account.
struct WorkingOrder {
    char account[16] = {};
    char code[31] = {};
    char head[52] = {};
    char direction = '0';  // '0' buy
    char offset = '0';     // '1' close, '3' close today, else open
    int32_t volume = 0;
    int32_t price = 0;     // x 1000
};

class TradeBook {
public:
    static TradeBook& Instance();

    // Fills at most the given numbers of records with the positions and
    // working orders of the account (empty: any) whose trading code is code
    // or convertedCode (either may be empty or null); records not filled are
    // left as they were. Records with no volume are not marks.
    void FillChartTradeMarks(const char* account, const char* code, const char* convertedCode,
                             POSITIONMARK* positions, int positionRoom, ORDERMARK* orders, int orderRoom) const;
    void Clear();

    std::vector<TradePosition> positions;
    std::vector<WorkingOrder> orders;
    // The contract of the order panel.
    STKPTR contract;
    // The order price of the panel as resolved from the last quote of its
    // contract (x the instrument's divisor; 0: none yet).
    int32_t orderPrice = 0;
    // The price word the simple panel's price edit holds (0-4), -1 for a
    // typed number; kept as the edit changes, so that a pushed quote does
    // not read the edit.
    int32_t priceWord = -1;
    // Whether the panel's buy side is chosen (decides which side a word
    // such as "对手价" takes).
    bool buySide = true;
    // The contracts the linked trading terminal asks to see live (trading
    // codes, in its order).
    std::vector<std::string> linkSubscriptions;
    // The panel's lock and login stage (12 or more: logged in), and the tag
    // of the keyboard order button (not 0 while a keyboard order is being
    // entered).
    bool locked = false;
    int32_t loginStage = 0;
    int32_t keyboardOrderTag = 0;
};

// The linked trading terminal's requested contracts.
const std::vector<std::string>& GetTradeLinkSubscriptions();

// The five words the price edits accept in place of a number, in the
// order they are tested.
extern const char* const kPriceWords[5];
// The index of the word (0-4) when text is exactly one of them, else -1.
int PriceWordIndex(const char* text);
// The price a word stands for in the quote for the given side; 0 for a
// word the quote cannot price (the limit words: the live record has no
// limits; an empty level).
int32_t ResolvePriceWord(int word, const STKREAL& quote, bool buy);
