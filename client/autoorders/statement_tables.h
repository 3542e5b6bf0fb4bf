// The statement tables: what the statement parsers cut the daily settlement
// statements of a report range into, and what the trade report computes its
// figures from. Texts are zero-terminated GBK texts in fixed fields (the
// width counts the end mark); a longer column is cut to fit.
#pragma once
#include "foundation/earray.h"

#include <cstdint>

// A statement date.
struct TongJiRiQi {
    char date[12];
};

// An equity figure with the day it belongs to (`PriceBegin`, `PriceEnd`).
struct StatementEquity {
    char date[16];  // empty for the opening equity of the dated-row layout
    double value;
};

// One trade.
struct ChengJiaoJiLu {
    char date[12];       // statement date
    char column1[12];    // first column (the trade day under a "成交日期" heading)
    char column2[8];     // second column, kept as read
    char contract[32];
    char direction[4];   // buy or sell text; "卖" marks a sell
    char mark[4];        // a further short column, kept as read
    char tradeNo[24];    // links a closing trade with its close details
    double price;
    double closeProfit;  // 0 in the ledger and floating layouts until the report fills it
    int32_t volume;
    double amount;       // 0 when the statement has no amount column
    char openClose[8];   // "开" in it marks an opening trade
    double fee;
};

// One close detail.
struct PingCangMingXi {
    char date[12];       // statement date; empty in the framed layout
    char closeNo[21];    // ledger layout with a "转让编号" column, floating layout
    char closeDate[12];
    char exchange[8];
    char contract[32];
    char openDate[12];   // empty in the floating layout
    char direction[7];   // "买": a bought-back short position, "卖": a sold long one
    int32_t volume;
    double openPrice;
    double closePrice;
    double closeProfit;
    double prevSettle;
};

// An open position of every layout but the framed one.
struct ChiCangMingXiJsd {
    char date[12];
    char exchange[8];    // dated-row layout only
    char contract[32];
    char hedge[4];       // dated-row layout only
    int32_t buyVolume;
    double buyPrice;
    int32_t sellVolume;
    double sellPrice;
    double settlePrice;
    double positionProfit;
    double extra;        // a further number of the dated-row layout, kept as read
    double margin;
};

// An open position of the framed layout.
struct ChiCangMingXi {
    char contract[44];   // two columns joined
    char hedge[8];
    int32_t buyVolume;
    double buyPrice;
    int32_t sellVolume;
    double sellPrice;
    double positionProfit;
    double margin;
};

// Closes of one group of a contract's statistics.
struct CloseGroup {
    int32_t count;
    int32_t volume;
    double profit;
};

// Close statistics of one contract (filled by the trade report).
struct PingCangTongJi {
    char name[32];
    CloseGroup total;
    CloseGroup longTotal;
    CloseGroup longWin;
    CloseGroup longLoss;
    CloseGroup shortTotal;
    CloseGroup shortWin;
    CloseGroup shortLoss;
};

// The fifteen tables, and the account the last parsed statement named.
// "One entry" tables hold the last value met: the parser empties them and
// adds it.
struct StatementTables {
    EArray<::TongJiRiQi> TongJiRiQi{128};           // dates of the statements read
    EArray<StatementEquity> PriceBegin{128};        // opening equity, then each day's closing equity
    EArray<StatementEquity> PriceEnd{128};          // closing equity of the last statement (one entry)
    EArray<::ChengJiaoJiLu> ChengJiaoJiLu{128};     // trades
    EArray<::PingCangMingXi> PingCangMingXi{128};   // close details
    EArray<::ChiCangMingXi> ChiCangMingXi{128};     // framed layout positions, every day's
    EArray<::ChiCangMingXiJsd> ChiCangMingXiJsd{128};  // other layouts, the last statement's positions
    EArray<double> KeYongZiJin{128};                // available funds (one entry)
    EArray<double> ChuRuJin{128};                   // deposits (+) and withdrawals (-)
    EArray<double> ShouXuFei{128};                  // fees
    EArray<double> PingCangYingKui{128};            // realised profit of closes
    EArray<double> BaoZhengJin{128};                // margin in use (one entry)
    EArray<double> ChiCangYingKui{128};             // profit of the open positions (one entry)
    EArray<::PingCangTongJi> PingCangTongJi{128};   // statistics per contract (the report's)
    EArray<double> DingShiYingKuiHuiZong{128};      // mark-to-market total (one entry, the report's)

    // The account holder and number the last parsed statement gave.
    char AccountName[32] = {};
    char AccountId[16] = {};

    // Every table emptied (the start of a run).
    void Clear();
    // Every table but PriceBegin and PriceEnd emptied (after a report).
    void ClearAfterReport();
};

// The process-wide tables: a run of the report dialog fills them, the report
// reads them.
StatementTables& Statements();
