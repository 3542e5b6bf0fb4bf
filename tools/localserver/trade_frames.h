// The demonstration exchange's framed protocol, shared by the exchange and its
// client, the stand-in trading library.
//
//   frame  = u32 length of what follows (little-endian, at most kMaxTradeFrame)
//            u16 type, u32 request id, then fields until the end
//   field  = u8 key length, key, u32 value length, value (GBK text or digits)
// A reply carries the request's type and id. A refused request gets one
// reply with the field "error" (the refusal text). A list comes as one
// frame per record and then a frame with "end"="1". Pushed frames (order
// and trade returns, exchange opened or closed, messages) carry request id 0.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kMaxTradeFrame = 1u << 20;

// Frame types: requests (and their replies) and pushes.
enum TradeFrameType : uint16_t {
    kTradeLogin = 1,        // account, password -> name, tradeDate, server
    kTradeLogout = 2,
    kTradeContracts = 3,    // -> list: code, exchange, name, multiple, tick, tradeable, upper, lower
    kTradeAccount = 4,      // -> preBalance, deposit, withdraw, closeProfit, positionProfit, commission,
                            //    margin, frozen, available, balance
    kTradePositions = 5,    // -> list, one record per contract, side and hedge flag: code, exchange,
                            //    direction, hedge, part (0), today, older, volume, frozen, openAmount,
                            //    holdAmount, openPrice, holdPrice, multiple
    kTradeOrders = 6,       // -> list of order records (as kTradeOrderPush)
    kTradeTrades = 7,       // -> list of trade records (as kTradeTradePush)
    kTradeInsert = 8,       // code, exchange, price, volume, direction, offset, hedge, priceType, remark
                            //    -> ref, sysId
    kTradeCancel = 9,       // ref
    kTradeMaxVolume = 10,   // code, price, direction, offset, hedge -> volume
    kTradeSettlement = 11,  // date ("" latest), kind (1 daily, 2 monthly) -> text
    kTradeConfirm = 12,     // -> date
    kTradePassword = 13,    // kind (0 trading, 1 fund), old, new
    kTradeBanks = 14,       // -> list: bank, branch, name, account
    kTradeBankBalance = 15, // bank, fundPassword, bankPassword -> balance
    kTradeTransfer = 16,    // bank, direction ("in" to futures, "out" to bank), amount, fundPassword,
                            //    bankPassword -> serial
    kTradeTransfers = 17,   // bank -> list: date, time, serial, direction, amount
    kTradeNotice = 18,      // -> text
    kTradeInvestor = 19,    // -> text, confirmNeeded, confirmed
    kTradeCloseToday = 20,  // exchange ("" any) -> value
    // The account page's reports, each a text with the account's available
    // funds and balance beside it; the dates are yyyymmdd, both included.
    kTradePositionDetail = 21,  // -> text (each position's older and today's lots), available, balance
    kTradeHistory = 22,         // start, end -> text (the trades of those days), available, balance
    kTradeStatistics = 23,      // start, end -> text (sums by contract), available, balance
    kTradeMoneyHistory = 24,    // start, end -> text (the money moved), available, balance
    kTradeOrderPush = 100,  // ref, sysId, code, exchange, direction, offset, hedge, priceType, price,
                            //    volume, traded, left, status, request, insertTime, cancelTime, text, tradeId
    kTradeTradePush = 101,  // tradeId, ref, sysId, code, exchange, direction, offset, hedge, price,
                            //    volume, time, date, closeProfit, commission
    kTradeStatePush = 102,  // exchange, index, state (1 opened, 2 closed)
    kTradeMessagePush = 103, // text
    kTradeRefusalPush = 104  // text: an accepted order refused afterwards
};

using TradeFields = std::vector<std::pair<std::string, std::string>>;

struct TradeFrame {
    uint16_t type = 0;
    uint32_t request = 0;
    TradeFields fields;
    // The value of a field, or "" when absent.
    std::string Get(const std::string& key) const;
};

// Encodes one frame.
std::string EncodeTradeFrame(const TradeFrame& frame);
// Takes whole frames off the front of a byte buffer. Returns false when the
// bytes cannot be a frame (too long, a field running past the end): the
// link must then be closed.
bool DecodeTradeFrames(std::string& buffer, std::vector<TradeFrame>& out);

