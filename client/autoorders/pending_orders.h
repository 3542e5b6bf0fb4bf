// The numbering of the opening-trigger orders: orders the terminal keeps
// itself (status 'p') until their exchange opens.
#pragma once
#include <cstdint>

// The next number from the account's Consign.ini ([Config] "Pending",
// 10000001 when missing), which is moved on by one.
uint32_t NextPendingOrderNumber();
