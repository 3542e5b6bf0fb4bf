// Opening-trigger orders: orders the trading system refused because the
// exchange was not open, kept in the book's orders array with the status
// 'p' and in the account's Pending.dat ("VMPO03" and whole 240-byte order
// records), numbered from 10000001 on (after every broker reference), and
// sent when the exchange opens or after the pre-trading check. The cancel
// mark is the byte before the status ('1': the user cancelled it).
#pragma once
#include <cstdint>

class TTradePanel;

// The next opening-trigger number of the account (Consign.ini [Config]
// "Pending", default 10000001); the key is moved on before it is used.
int32_t NextPendingOrderNumber();
// Replaces the book's opening-trigger orders by those of Pending.dat and
// sorts the orders. A file with another head is replaced by an empty one.
void LoadPendingOrders(TTradePanel& panel);
// Replaces Pending.dat whole with the book's opening-trigger orders, lists
// them in the trade log and posts the book's change.
void SavePendingOrders(TTradePanel& panel);
// Removes the opening-trigger orders the user cancelled.
void PurgeCancelledPendingOrders(TTradePanel& panel);
// Sends the opening-trigger orders (of one exchange, or all for null) while
// automatic orders are armed.
void SendPendingOrders(TTradePanel& panel, const char* exchange);
// An order the exchange refused after the call returned, by the reference
// the library gave it: when it was a sent opening-trigger order, it is kept
// again while the seat is still closed, or dropped with the user told once
// a send run; true then.
bool OnPendingOrderRefused(TTradePanel& panel, const char* ref, const char* text);
// The exchange answered the order of the reference (an order return): a
// sent opening-trigger order of it is settled.
void OnPendingOrderAnswered(const char* ref);
// One trade-log record per opening-trigger order, then the end mark.
void LogPendingOrders(TTradePanel& panel);
