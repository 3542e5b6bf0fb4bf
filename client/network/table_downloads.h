// The market set-up's blocking downloads over the information connection:
// a market's code table with its short names, the finance records of the
// stock exchanges, and the bond files.
#pragma once
#include "login_downloads.h"

#include <cstdint>

// The market's code table into its instrument records and name-table files:
// the instruments loaded, 0 when the server refuses (its text becomes the
// connection's error text) or the local table is current, -1 when the
// connection fails. Instruments beyond the market's capacity are dropped;
// the records change only when a whole table arrived.
int DownloadCodeTable(LoginExchange& link, uint8_t marketIndex);
// The finance records of a stock exchange's instruments: 0 done, -1 when
// the connection fails.
int DownloadFinanceData(LoginExchange& link, uint8_t marketIndex);
// "..\cfg\BondsInfo.dat" anew from the server, and the bond values of one
// market merged into "..\cfg\BondValue.dat" by market key and code. True
// also when bonds are switched off (Setting.ini [Parameter] EnableBonds 0);
// false when the connection fails (the file then stays as it was).
bool DownloadBondsInfo(LoginExchange& link);
bool DownloadBondValues(LoginExchange& link, uint16_t marketKey);
