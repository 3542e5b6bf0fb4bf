// The routines of the built-in functions (one per distinct function; names
// that share a routine share its state list).
#pragma once
#include "index_functions.h"

#define FORMULA_ROUTINE(N) double Fn_##N(IndexCalcContext* c, CVmIndexFunctionParam* a);
#define FORMULA_ROUTINES(X)                                                                                      \
    X(ABS) X(ACOS) X(AMOUNT) X(ASIN) X(ATAN) X(AVEDEV) X(BACKSET) X(BARPOS) X(BARSCOUNT) X(BARSLAST) X(BARSSINCE) \
    X(BARSTATUS) X(BETWEEN) X(BONDSINFO) X(BONDSINFO2) X(BONDYIELD) X(CLOSE) X(CEILING) X(COLORRGB) X(COS)        \
    X(COUNT) X(CROSS) X(CURRENTDATE) X(CURRENTTIME) X(DATACOUNT) X(DATAPERIOD) X(DATE) X(DAY) X(DAYSTOEXPIRED)    \
    X(DEVSQ) X(DMA) X(EMA) X(WMA) X(EXP) X(EXPIREDATE) X(FILTER) X(FLOOR) X(FRACPART) X(HIGH) X(HHV)              \
    X(HISEXPDATE) X(HISEXPDAYS) X(HOUR) X(IF) X(INTPART) X(ISCONTRACT) X(ISDOWN) X(ISEQUAL) X(ISLASTBAR)          \
    X(ISUP) X(LOW) X(LLV) X(LN) X(LOG) X(LONGCROSS) X(MA) X(MAX) X(MIN) X(MINUTE) X(MOD) X(MONTH) X(NOT)         \
    X(OPEN) X(POW) X(RANGE) X(REF) X(REFX) X(REVERSE) X(SAR) X(SAR_VEMO) X(SETTLE) X(SGN) X(SIN) X(SMA) X(SQRT)   \
    X(STD) X(STDP) X(STKTYPE) X(SUM) X(T0TOTIME) X(TAN) X(TIME) X(TIME0) X(TIMETOT0) X(VOL) X(VALUEWHEN) X(VAR)    \
    X(VARP) X(WEEKDAY) X(YEAR) X(ZIG)

FORMULA_ROUTINES(FORMULA_ROUTINE)

// The state list a routine keeps, or null for a routine without state.
FormulaStateList* FormulaStateListOf(IndexFunctionRoutine routine);
// Empties every state list (used when the pools go away).
void ClearFormulaStateLists();
