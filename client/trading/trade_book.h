// The trading panel's book as the rest of the terminal reads it: the orders,
// trades and positions of the logged-in account in their arrays, the banks,
// transfers and instrument lists of the login, the panel's contract, and the
// price an order-price word stands for in a live quote. The
// trading library's records enter through the builders below; the charts
// draw the book's marks.
#pragma once
#include "foundation/earray.h"
#include "foundation/trade_marks.h"
#include "marketdata/stkptr.h"
#include "trading/trade_records.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct STKREAL;

class TradeBook {
public:
    static TradeBook& Instance();

    // Empties the orders, trades and positions (releasing the positions'
    // stop lists) and the instrument lists, and forgets the account and the
    // panel's contract and price: before a login and after a logout.
    void Clear();

    // The index of the first order with that reference, -1 when none. An
    // index by reference answers at once; it is checked against the array on
    // every use and rebuilt when the array was changed behind it.
    int32_t FindOrder(const char* ref);
    // Appends an order by the order copy rule (AddOrder below); its index or -1.
    int32_t AddOrder(const CVemoOrderField& source);
    // Sorts the orders by the numeric value of their references (stable).
    void SortOrders();

    // The logged-in account (the library's GetInvestor), "" when none.
    std::string account;
    EArray<CVemoOrderField> orders{128};
    EArray<Trade_Lite> trades{256};
    EArray<CVemoTransferBankField> banks{4};
    EArray<CVemoTransferDetailField> transfers{128};
    // The instruments of the list being received and of the last complete one.
    std::vector<CVemoInstrumentField> receivingInstruments;
    std::vector<CVemoInstrumentField> instruments;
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
    // The panel's lock and login stage (12 or more: logged in), and the tag
    // of the keyboard order button (not 0 while a keyboard order is being
    // entered).
    bool locked = false;
    int32_t loginStage = 0;
    int32_t keyboardOrderTag = 0;

private:
    std::unordered_map<std::string, int32_t> orderIndex;
    void IndexOrders();
};

// Whether any order of the book is an opening-trigger order (status 'p').
bool HasPendingOrders();

// The process-wide arrays of the book, built by TradeBookStaticInit before
// the program entry runs and destroyed by TradeBookStaticExit.
extern EArray<ContractNameList>* ProductGroups;
extern EArray<ShortContractName>* ShortNames;
extern EArray<OptionShortcut>* OptionShortcuts;
extern EArray<InvestorPosition_Lite>* Positions;
void TradeBookStaticInit();
void TradeBookStaticExit();

// The order copy rule, from a library order record onto a book record: the
// keys, flags and volumes always; the price and price type only for a price
// above 0, or exactly 0 with price type '1'; the exchange, trade id, times and
// remark only when given; volume left 0. Texts are copied bounded by their
// fields, so an unterminated text stays inside its field.
void CopyOrderFields(CVemoOrderField& target, const TradeLibraryOrderRecord& source);
// Appends a new order built by the copy rule; its index, or -1 (array
// unchanged) when memory ran out.
int32_t AddOrder(EArray<CVemoOrderField>& orders, const TradeLibraryOrderRecord& source);
// Whether the order can still be cancelled.
bool IsOrderWorking(const CVemoOrderField& order);
// The book's trade record of a library trade record.
Trade_Lite MakeTrade(const TradeLibraryTradeRecord& source);
// A position line of a library position record: amounts copied as they are
// (A into both open prices, B into both holding prices), its instrument
// mapped through the contract-mapping markets (none when no market knows it).
InvestorPosition_Lite MakePosition(const TradeLibraryPositionRecord& source);
// Appends a copy to the positions, the instrument's type index taken again
// from its record; the index or -1.
int32_t AddPosition(const InvestorPosition_Lite& position);
// Releases every position's stop list (through the stop-list port) and sets
// its pointer to null; the count stays.
void ReleaseAllPositionStops();

// The instrument handle of a record, and a record's handle of an instrument.
STKPTR HandleOf(const StockHandle& stock);
StockHandle StockHandleOf(const STKPTR& stock);

// The five words the price edits accept in place of a number, in the order
// of the panels' word lists: 0 对手价, 1 挂单价, 2 最新价, 3 涨停价, 4 跌停价.
extern const char* const kPriceWords[5];
// The index of the word (0-4) when text is exactly one of them, else -1.
int PriceWordIndex(const char* text);
// The raw price a word stands for in the quote for the given side; 0 for
// an empty level.
int32_t ResolvePriceWord(int word, const STKREAL& quote, bool buy);
