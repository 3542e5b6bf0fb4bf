/*
 * Keeps the one set of statement tables and empties it in two extents: Clear builds on
 * ClearAfterReport and adds the equity tables. Neither touches the account name and number.
 */
#include "statement_tables.h"

void StatementTables::Clear()
{
    ClearAfterReport();
    PriceBegin.Clear();
    PriceEnd.Clear();
}

void StatementTables::ClearAfterReport()
{
    TongJiRiQi.Clear();
    ChengJiaoJiLu.Clear();
    PingCangMingXi.Clear();
    ChiCangMingXi.Clear();
    ChiCangMingXiJsd.Clear();
    KeYongZiJin.Clear();
    ChuRuJin.Clear();
    ShouXuFei.Clear();
    PingCangYingKui.Clear();
    BaoZhengJin.Clear();
    ChiCangYingKui.Clear();
    PingCangTongJi.Clear();
    DingShiYingKuiHuiZong.Clear();
}

StatementTables& Statements()
{
    static StatementTables tables;
    return tables;
}
