/*
 * Turns a sorted source list of built-in functions into a table of fixed-size entries, built on
 * first use, and answers every name lookup from it by one case-insensitive binary search. Beside
 * the table are the number conversions, the three buffer pools and the linked lists in which
 * series functions keep state per call site. The pools have to exist before a list can take a
 * node, and freeing them clears the lists first. Within a pass, a list is flushed when its serial
 * changes, searched by site, and extended by taking and then appending a node.
 */
#include "index_functions.h"

#include "builtins.h"
#include "foundation/buffer_pool.h"
#include "foundation/mem_heap.h"
#include "platform/base/gbk.h"
#include "platform/windows/msgbox.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The source of one entry; the help text is put together from its parts.
struct EntrySource {
    const char* name;
    uint32_t flags;
    // The inclusive range of argument counts: BARSCOUNT with 0 and 1 may be called with or without
    // its argument, MAX takes 2 to 16, and equal values fix the count.
    int32_t minArgs;
    int32_t maxArgs;
    IndexFunctionRoutine function;
    // An index into the names of IndexFunctionCategoryName. No entry here uses 0, which stands for
    // the whole list there.
    uint8_t category;
    // An entry built with FUTURE does end in "。" here; the Table constructor detects that and adds
    // no second one.
    const char* what;   // first line, without the closing "。"
    const char* usage;  // after "用法："
    const char* args;   // after "参数：", may be empty
    const char* extra;  // further lines, may be empty
};

// A bare string literal, so it joins the literals beside it at compile time. The text before it
// has to bring its own comma, as "N为周期数，" does.
#define WIN1024 "建议小于1024，否则将计算缓慢"
#define WIN8192 "建议小于8192，否则将计算缓慢"
#define FUTURE "注意：此函数为未来函数。"

// Sorted by name, case-insensitively.
const EntrySource Sources[] = {
    {"ABS", 0, 1, 1, Fn_ABS, 2, "求绝对值", "ABS(X)", "X为任意表达式", ""},
    {"ACOS", 0, 1, 1, Fn_ACOS, 3, "求反余弦值", "ACOS(X)", "X取值-1到1", ""},
    {"AMOUNT", 0, 0, 0, Fn_AMOUNT, 1, "求持仓量（期货）或成交金额（股票）", "AMOUNT", "", ""},
    {"ASIN", 0, 1, 1, Fn_ASIN, 3, "求反正弦值", "ASIN(X)", "X取值-1到1", ""},
    {"ATAN", 0, 1, 1, Fn_ATAN, 3, "求反正切值", "ATAN(X)", "X为任意表达式", ""},
    {"AVEDEV", 0, 2, 2, Fn_AVEDEV, 7, "求N周期内X的平均绝对偏差", "AVEDEV(X,N)", "N为周期数，" WIN8192, ""},
    {"BACKSET", 3, 2, 2, Fn_BACKSET, 8, "将当前位置到若干周期前的数据设为1。" FUTURE, "BACKSET(X,N)",
     "X非0时，将当前位置到N周期前的数值设为1", ""},
    {"BARPOS", 0, 0, 0, Fn_BARPOS, 5, "返回从第一根K线开始到当前的周期数", "BARPOS", "", ""},
    {"BARSCOUNT", 0, 0, 1, Fn_BARSCOUNT, 8, "求总周期数", "BARSCOUNT(X)", "X可省略", ""},
    {"BARSLAST", 0, 1, 1, Fn_BARSLAST, 8, "求上一次条件成立到当前的周期数", "BARSLAST(X)", "X为条件表达式", ""},
    {"BARSSINCE", 0, 1, 1, Fn_BARSSINCE, 8, "求第一个条件成立到当前的周期数", "BARSSINCE(X)", "X为条件表达式", ""},
    {"BARSTATUS", 0, 0, 0, Fn_BARSTATUS, 5, "返回数据位置信息", "BARSTATUS", "",
     "返回值：1为第一根K线，2为最后一根K线，0为中间位置。"},
    {"BETWEEN", 0, 3, 3, Fn_BETWEEN, 6, "判断A是否介于B与C之间", "BETWEEN(A,B,C)", "A、B、C为任意表达式", ""},
    {"BONDSINFO", 0, 1, 1, Fn_BONDSINFO, 8, "返回当前债券的信息", "BONDSINFO(Index)",
     "Index为信息序号：02 –发行日期、03 –开始计息日、04 –到期日、05 –期限、06 –发行价、07 –面额、08 –票面利率、"
     "09 –到期天数、10 –付息方式，0（贴现）、1（到期还本付息）、2（多次付息）、11 –每年付息频率，对多次付息债券有效、"
     "20 –市场全价、21 –市场净价、22 –市场收益率（%）、23 –市场修正久期、24 –市场凸性、25 –市场基点价值、"
     "40 –三月（国债期货）转换因子、41 –六月（国债期货）转换因子、42 –九月（国债期货）转换因子、"
     "43 –十二月（国债期货）转换因子",
     ""},
    {"BONDSINFO2", 0, 2, 2, Fn_BONDSINFO2, 8, "返回指定债券的信息", "BONDSINFO2(Code,Index)",
     "Code为债券代码，Index同BONDSINFO", "示例：BONDSINFO2('SH010107',04)，表示上证所21国债(7)的到期日。"},
    {"BONDYIELD", 0, 0, 0, Fn_BONDYIELD, 8, "返回债券的到期收益率（%）", "BONDYIELD", "", ""},
    {"C", 0, 0, 0, Fn_CLOSE, 1, "求收盘价", "C", "", ""},
    {"CEILING", 0, 1, 1, Fn_CEILING, 2, "向上舍入", "CEILING(X)", "X为任意表达式", "示例：CEILING(-2.8)等于-2。"},
    {"CLOSE", 0, 0, 0, Fn_CLOSE, 1, "求收盘价", "CLOSE", "", ""},
    {"COLORRGB", 0, 3, 3, Fn_COLORRGB, 4, "由红、绿、蓝三个分量合成颜色", "COLORRGB(R,G,B)", "R、G、B取值0到255", ""},
    {"COS", 0, 1, 1, Fn_COS, 3, "求余弦值", "COS(X)", "X为弧度", ""},
    {"COUNT", 0, 2, 2, Fn_COUNT, 8, "统计N周期中满足条件X的周期数", "COUNT(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"CROSS", 0, 2, 2, Fn_CROSS, 6, "判断A是否向上穿越B", "CROSS(A,B)", "A、B为任意表达式", ""},
    {"CURRENTDATE", 0, 0, 0, Fn_CURRENTDATE, 5, "返回当前日期", "CURRENTDATE", "", "返回值：年份减1900后的YYMMDD形式。"},
    {"CURRENTTIME", 0, 0, 0, Fn_CURRENTTIME, 5, "返回当前时间", "CURRENTTIME", "", "返回值：HHMMSS形式。"},
    {"DATACOUNT", 0, 0, 0, Fn_DATACOUNT, 8, "求总周期数", "DATACOUNT", "", ""},
    {"DATAPERIOD", 0, 0, 0, Fn_DATAPERIOD, 10, "返回当前分析周期", "DATAPERIOD", "",
     "返回值：1为1分、2为5分、3为15分、4为30分、5为60分、6为日、7为周、8为月、9为年、10为多日、11为多分。"},
    {"DATE", 0, 0, 0, Fn_DATE, 5, "取得该周期的日期", "DATE", "", "返回值：年份减1900后的YYMMDD形式，如1060101。"},
    {"DAY", 0, 0, 0, Fn_DAY, 5, "取得该周期的日", "DAY", "", ""},
    {"DAYSTOEXPIRED", 0, 1, 1, Fn_DAYSTOEXPIRED, 5, "返回合约到最后交易日的天数", "DAYSTOEXPIRED(Code)",
     "Code为合约代码，''表示当前品种", ""},
    {"DEVSQ", 0, 2, 2, Fn_DEVSQ, 7, "求N周期内X的数据偏差平方和", "DEVSQ(X,N)", "N为周期数，" WIN8192, ""},
    {"DMA", 0, 2, 2, Fn_DMA, 8, "求动态移动平均", "DMA(X,A)", "A为平滑因子，取值0到1", ""},
    {"EMA", 0, 2, 2, Fn_EMA, 8, "求指数平滑移动平均", "EMA(X,N)", "N为周期数", ""},
    {"EMA2", 0, 2, 2, Fn_WMA, 8, "求线性加权移动平均", "EMA2(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"EXP", 0, 1, 1, Fn_EXP, 3, "求e的X次幂", "EXP(X)", "X为任意表达式", ""},
    {"EXPIREDATE", 0, 1, 1, Fn_EXPIREDATE, 5, "返回合约的最后交易日", "EXPIREDATE(Code)",
     "Code为合约代码，''表示当前品种", "返回值：YYYYMMDD形式。"},
    {"FILTER", 2, 2, 2, Fn_FILTER, 8, "过滤连续出现的信号", "FILTER(X,N)", "X满足条件后，删除其后N周期内的信号", ""},
    {"FLOOR", 0, 1, 1, Fn_FLOOR, 2, "向下舍入", "FLOOR(X)", "X为任意表达式", "示例：FLOOR(-2.8)等于-3。"},
    {"FRACPART", 0, 1, 1, Fn_FRACPART, 2, "取小数部分", "FRACPART(X)", "X为任意表达式", "示例：FRACPART(-2.8)等于-0.8。"},
    {"H", 0, 0, 0, Fn_HIGH, 1, "求最高价", "H", "", ""},
    {"HHV", 0, 2, 2, Fn_HHV, 8, "求N周期内X的最高值", "HHV(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"HIGH", 0, 0, 0, Fn_HIGH, 1, "求最高价", "HIGH", "", ""},
    {"HISEXPDATE", 0, 0, 0, Fn_HISEXPDATE, 5, "返回各周期所属合约月份的最后交易日", "HISEXPDATE", "",
     "注意：该函数仅适用于期货品种。"},
    {"HISEXPDAYS", 0, 0, 0, Fn_HISEXPDAYS, 5, "返回各周期到所属合约最后交易日的天数", "HISEXPDAYS", "",
     "注意：该函数仅适用于期货品种。"},
    {"HOUR", 0, 0, 0, Fn_HOUR, 5, "取得该周期的小时数", "HOUR", "", ""},
    {"IF", 0, 3, 3, Fn_IF, 6, "根据条件求不同的值", "IF(X,A,B)", "X不为0时返回A，否则返回B", ""},
    {"IFELSE", 0, 3, 3, Fn_IF, 6, "根据条件求不同的值", "IFELSE(X,A,B)", "X不为0时返回A，否则返回B", ""},
    {"INTPART", 0, 1, 1, Fn_INTPART, 2, "取整数部分", "INTPART(X)", "X为任意表达式", ""},
    {"ISCONTRACT", 0, 1, 1, Fn_ISCONTRACT, 10, "判断当前品种是否为指定合约", "ISCONTRACT('CODE')", "CODE为合约代码前缀", ""},
    {"ISDOWN", 0, 0, 0, Fn_ISDOWN, 6, "判断该周期是否收阴", "ISDOWN", "", ""},
    {"ISEQUAL", 0, 0, 0, Fn_ISEQUAL, 6, "判断该周期是否平盘", "ISEQUAL", "", ""},
    {"ISLASTBAR", 0, 0, 0, Fn_ISLASTBAR, 6, "判断是否为最后一个周期", "ISLASTBAR", "", ""},
    {"ISLASTPERIOD", 0, 0, 0, Fn_ISLASTBAR, 6, "判断是否为最后一个周期", "ISLASTPERIOD", "", ""},
    {"ISSTOCK", 0, 1, 1, Fn_ISCONTRACT, 10, "判断当前品种是否为指定品种", "ISSTOCK('CODE')", "CODE为品种代码前缀", ""},
    {"ISUP", 0, 0, 0, Fn_ISUP, 6, "判断该周期是否收阳", "ISUP", "", ""},
    {"L", 0, 0, 0, Fn_LOW, 1, "求最低价", "L", "", ""},
    {"LLV", 0, 2, 2, Fn_LLV, 8, "求N周期内X的最低值", "LLV(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"LN", 0, 1, 1, Fn_LN, 3, "求自然对数", "LN(X)", "X大于0", ""},
    {"LOG", 0, 1, 1, Fn_LOG, 3, "求10为底的对数", "LOG(X)", "X大于0", ""},
    {"LONGCROSS", 0, 3, 3, Fn_LONGCROSS, 6, "判断A在N周期内都小于B后向上穿越B", "LONGCROSS(A,B,N)", "N为周期数，最大511", ""},
    {"LOW", 0, 0, 0, Fn_LOW, 1, "求最低价", "LOW", "", ""},
    {"MA", 0, 2, 2, Fn_MA, 8, "求简单移动平均", "MA(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"MAX", 0, 2, 16, Fn_MAX, 2, "求最大值", "MAX(A,B,...)", "2到16个任意表达式", ""},
    {"MIN", 0, 2, 16, Fn_MIN, 2, "求最小值", "MIN(A,B,...)", "2到16个任意表达式", ""},
    {"MINUTE", 0, 0, 0, Fn_MINUTE, 5, "取得该周期的分钟数", "MINUTE", "", ""},
    {"MOD", 0, 2, 2, Fn_MOD, 2, "求模运算", "MOD(A,B)", "B为0时返回0", "示例：MOD(13,10)等于3。"},
    {"MONTH", 0, 0, 0, Fn_MONTH, 5, "取得该周期的月份", "MONTH", "", ""},
    {"NOT", 0, 1, 1, Fn_NOT, 6, "求逻辑非", "NOT(X)", "X为0时返回1，否则返回0", ""},
    {"O", 0, 0, 0, Fn_OPEN, 1, "求开盘价", "O", "", ""},
    {"OPEN", 0, 0, 0, Fn_OPEN, 1, "求开盘价", "OPEN", "", ""},
    {"POW", 0, 2, 2, Fn_POW, 3, "求A的B次幂", "POW(A,B)", "A为0且B小于0时返回0", ""},
    {"RANGE", 0, 3, 3, Fn_RANGE, 6, "判断A是否大于等于B且小于等于C", "RANGE(A,B,C)", "A、B、C为任意表达式", ""},
    {"REF", 0, 2, 2, Fn_REF, 8, "引用N周期前的数据", "REF(X,N)", "N为周期数，不能为负", ""},
    {"REFX", 3, 2, 2, Fn_REFX, 8, "引用N周期后的数据。" FUTURE, "REFX(X,N)", "N为周期数，不能为负", ""},
    {"REVERSE", 0, 1, 1, Fn_REVERSE, 2, "求相反数", "REVERSE(X)", "X为任意表达式", ""},
    {"SAR", 2, 3, 3, Fn_SAR, 7, "求抛物转向", "SAR(N,S,M)",
     "N为计算周期，S为步长，M为极值。例如SAR(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。", ""},
    {"SAR_VEMO", 2, 3, 3, Fn_SAR_VEMO, 7, "求抛物转向（沃墨传统算法）", "SAR_VEMO(N,S,M)",
     "N为计算周期，S为步长，M为极值。例如SAR(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。", ""},
    {"SETTLE", 0, 0, 0, Fn_SETTLE, 1, "求结算价", "SETTLE", "", ""},
    {"SGN", 0, 1, 1, Fn_SGN, 2, "求符号值", "SGN(X)", "X大于0返回1，小于0返回-1，等于0返回0", ""},
    {"SIN", 0, 1, 1, Fn_SIN, 3, "求正弦值", "SIN(X)", "X为弧度", ""},
    {"SMA", 0, 3, 3, Fn_SMA, 8, "求移动平均", "SMA(X,N,M)", "N为周期数，M为权重，M小于等于N", ""},
    {"SQRT", 0, 1, 1, Fn_SQRT, 3, "求平方根", "SQRT(X)", "X大于0", ""},
    {"STD", 0, 2, 2, Fn_STD, 7, "求N周期内X的估算标准差", "STD(X,N)", "N为周期数，" WIN8192, ""},
    {"STDP", 0, 2, 2, Fn_STDP, 7, "求N周期内X的总体标准差", "STDP(X,N)", "N为周期数，" WIN8192, ""},
    {"STKTYPE", 0, 0, 0, Fn_STKTYPE, 10, "返回品种类型", "STKTYPE", "",
     "返回值：0为国内股票指数、1为国内股票、6为外汇、7为国内期货、5为其它。"},
    {"SUM", 0, 2, 2, Fn_SUM, 8, "求N周期内X的总和", "SUM(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"T0TOTIME", 0, 1, 1, Fn_T0TOTIME, 5, "将自0点起的秒数转换为HHMMSS形式", "T0TOTIME(X)", "X为秒数", ""},
    {"TAN", 0, 1, 1, Fn_TAN, 3, "求正切值", "TAN(X)", "X为弧度", ""},
    {"TIME", 0, 0, 0, Fn_TIME, 5, "取得该周期的时间", "TIME", "", "返回值：HHMMSS形式。"},
    {"TIME0", 0, 0, 0, Fn_TIME0, 5, "取得该周期自0点起的秒数", "TIME0", "", ""},
    {"TIMETOT0", 0, 1, 1, Fn_TIMETOT0, 5, "将HHMMSS形式的时间转换为自0点起的秒数", "TIMETOT0(X)", "X为HHMMSS形式的时间", ""},
    {"V", 0, 0, 0, Fn_VOL, 1, "求成交量", "V", "", ""},
    {"VALUEWHEN", 0, 2, 2, Fn_VALUEWHEN, 6, "求条件成立时的值", "VALUEWHEN(X,A)", "X成立时取A的当前值，否则取上一次的值", ""},
    {"VAR", 0, 2, 2, Fn_VAR, 7, "求N周期内X的估算样本方差", "VAR(X,N)", "N为周期数，" WIN8192, ""},
    {"VARP", 0, 2, 2, Fn_VARP, 7, "求N周期内X的总体样本方差", "VARP(X,N)", "N为周期数，" WIN8192, ""},
    {"VOL", 0, 0, 0, Fn_VOL, 1, "求成交量", "VOL", "", ""},
    {"WEEKDAY", 0, 0, 0, Fn_WEEKDAY, 5, "取得该周期的星期数", "WEEKDAY", "", "返回值：0为星期日，1到6为星期一到星期六。"},
    {"WMA", 0, 2, 2, Fn_WMA, 8, "求加权移动平均", "WMA(X,N)", "N为周期数，0为全部数据，" WIN1024, ""},
    {"YEAR", 0, 0, 0, Fn_YEAR, 5, "取得该周期的年份", "YEAR", "", ""},
    {"ZIG", 3, 2, 2, Fn_ZIG, 7, "求之字转向。" FUTURE, "ZIG(K,N)",
     "当价格变化量超过N%时转向。K取值：0-开盘价；1-最高价；2-最低价；3-收盘价；4-低点采用最低价，高点采用最高价。", ""},
};
// The count 100 is also written out in Table, in the bounds of Search, in GetIndexFunctionCount
// and in GetIndexFunctionEntry. Adding or removing a function means changing all of them, and the
// new row must go to its sorted place or the binary search will miss names.
static_assert(sizeof(Sources) / sizeof(Sources[0]) == 100);

// The finished entries, in the same order as Sources, so an index means the same function in both.
struct Table {
    IndexFunctionEntry entries[100];
    Table()
    {
        for (int i = 0; i < 100; ++i) {
            const EntrySource& s = Sources[i];
            IndexFunctionEntry& e = entries[i];
            // Zeroing first leaves no stray bytes behind the strings, since whole entries are
            // later copied out to callers.
            std::memset(&e, 0, sizeof(e));
            // The field holds 15 characters and the terminator; a longer name would be cut and
            // could then no longer be found under its full spelling.
            std::snprintf(e.name, sizeof(e.name), "%s", s.name);
            e.flags = s.flags;
            e.minArgs = s.minArgs;
            e.maxArgs = s.maxArgs;
            e.function = s.function;
            e.category = s.category;
            // The first line ends with the full stop (the future-function
            // warning brings its own).
            const char* stop = "。";
            // Lengths are in bytes, so the test for a trailing full stop works with whichever
            // encoding the literals have. The check w >= k keeps the pointer from going before the
            // start of a short text.
            size_t w = std::strlen(s.what), k = std::strlen(stop);
            bool stopped = w >= k && std::strcmp(s.what + w - k, stop) == 0;
            // ABS becomes "求绝对值。", "用法：ABS(X)" and "参数：X为任意表达式" on three lines. AMOUNT has neither
            // args nor extra, so their line breaks and the heading are left out and two lines
            // remain. Text beyond 1023 bytes is cut.
            std::snprintf(e.help, sizeof(e.help), "%s%s\n用法：%s%s%s%s%s", s.what, stopped ? "" : stop, s.usage,
                          *s.args ? "\n参数：" : "", s.args, *s.extra ? "\n" : "", s.extra);
        }
    }
};

// The table is built once, at the first call, and lives until the program ends. Pointers to its
// entries therefore stay valid, which LookupIndexFunction relies on.
const Table& TheTable()
{
    static const Table table;
    return table;
}

// Negative, zero or positive as the entry's name sorts before, equal to or after the given name.
// The length is bounded by the 16-byte field.
int Compare(const char* entry, std::string_view name)
{
    return GbkCompareNoCase(std::string_view(entry, strnlen(entry, 16)), name);
}

// Index of the name in the table, or -1. For "MA" the probes are 49 (ISDOWN), 74 (REVERSE) and 61,
// which matches.
int32_t Search(std::string_view name)
{
    const IndexFunctionEntry* e = TheTable().entries;
    if (name.empty()) return -1;
    // Names outside the range ABS to ZIG are turned away before the search starts.
    if (Compare(e[0].name, name) > 0 || Compare(e[99].name, name) < 0) return -1;
    int32_t lo = 0, hi = 99;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int c = Compare(e[mid].name, name);
        if (c == 0) return mid;
        if (c < 0) {
            // If the name falls between two neighbours it can't be in the table, so the search
            // ends early: "ISE" is given up at the first probe, between ISDOWN at 49 and ISEQUAL
            // at 50. Formula variables that are no functions profit from this.
            if (mid < 99 && Compare(e[mid + 1].name, name) > 0) return -1;
            lo = mid + 1;
        } else {
            if (mid > 0 && Compare(e[mid - 1].name, name) < 0) return -1;
            hi = mid - 1;
        }
    }
    return -1;
}

// Null until InitFormulaBufferPools has run and again after FreeFormulaBufferPools;
// FormulaStateList::Take then gives no node.
EBufferPool* windowPool = nullptr;
EBufferPool* wideWindowPool = nullptr;
EBufferPool* statePool = nullptr;

}  // namespace

int32_t GetIndexFunctionCount() { return 100; }

// Copies the whole entry, help text included. On a bad index it returns false and leaves *entry
// untouched.
bool GetIndexFunctionEntry(int32_t index, IndexFunctionEntry* entry)
{
    if (index < 0 || index > 99) return false;
    *entry = TheTable().entries[index];
    return true;
}

bool FindIndexFunctionEntry(const char* name, IndexFunctionEntry* entry)
{
    // At most 64 bytes are read. A name that long can't match anyway, as entries hold 15
    // characters at most.
    int32_t i = Search(std::string_view(name, strnlen(name, 64)));
    if (i < 0) return false;
    *entry = TheTable().entries[i];
    return true;
}

// For text that is not terminated, such as a piece of a formula. More than 15 characters can't be
// a function name and would not fit the buffer with its terminator, so they are refused before the
// copy.
bool FindIndexFunctionEntryN(const char* text, int32_t length, IndexFunctionEntry* entry)
{
    if (length > 15 || length < 0) return false;
    char name[16] = {};
    std::memcpy(name, text, size_t(length));
    return FindIndexFunctionEntry(name, entry);
}

IndexFunctionRoutine FindIndexFunction(const char* name)
{
    int32_t i = Search(std::string_view(name, strnlen(name, 64)));
    return i < 0 ? nullptr : TheTable().entries[i].function;
}

IndexFunctionRoutine FindIndexFunctionN(const char* text, int32_t length)
{
    // Goes through the pointer lookup so that no entry with its 1024-byte help is copied just to
    // read the routine.
    const IndexFunctionEntry* e = LookupIndexFunction(text, length);
    return e ? e->function : nullptr;
}

// The returned pointer leads into the static table and must not be freed. Length 0 gives an empty
// name, which Search answers with -1, so the result is null.
const IndexFunctionEntry* LookupIndexFunction(const char* text, int32_t length)
{
    if (length > 15 || length < 0) return nullptr;
    char name[16] = {};
    std::memcpy(name, text, size_t(length));
    int32_t i = Search(std::string_view(name, strnlen(name, 16)));
    return i < 0 ? nullptr : &TheTable().entries[i];
}

const char* IndexFunctionCategoryName(int32_t category)
{
    // The position is the category number used in Sources and in the picker's language items, so
    // new names belong at the end, together with the upper bound below.
    static const char* const names[] = {"全部", "行情", "算术", "数学", "绘图", "时间",
                                        "逻辑", "统计", "引用", "运算符", "其它"};
    return category >= 0 && category <= 10 ? names[category] : "";
}

// ---- Calling helpers -------------------------------------------------------

double ArgValueAt(CVmIndexFunctionParam* arg, const IndexCalcContext* c, uint32_t bar)
{
    if (!arg) return 0.0;
    // The copy keeps the caller's current bar unchanged while the argument is evaluated elsewhere;
    // nothing has to be restored afterwards.
    IndexCalcContext copy = *c;
    copy.current = bar;
    return arg->Evaluate(&copy);
}

// Saturates at the 32-bit limits: -2.8 gives -2, 3e9 gives INT32_MAX and NaN gives 0.
int32_t FormulaTrunc(double v)
{
    // NaN has to be caught first, because it fails both comparisons below and would reach the
    // cast.
    if (std::isnan(v)) return 0;
    // 9.2e18 lies just under 2^63, so whatever passes these two tests, infinities excluded,
    // converts to int64_t with a defined result.
    if (v >= 9.2e18) return INT32_MAX;
    if (v <= -9.2e18) return INT32_MIN;
    int64_t wide = int64_t(v);
    if (wide > INT32_MAX) return INT32_MAX;
    if (wide < INT32_MIN) return INT32_MIN;
    return int32_t(wide);
}

// Unlike FormulaTrunc this wraps within the 64-bit range: -1.0 gives 4294967295 and 5e9 gives
// 705032704. A caller that needs a limit has to check it itself.
uint32_t FormulaTruncUnsigned(double v)
{
    // Through the 64-bit range, then wrapped as a 32-bit conversion would.
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return UINT32_MAX;
    if (v <= -9.2e18) return 0x80000000u;
    return uint32_t(uint64_t(int64_t(v)));
}

// ---- Pools and state lists --------------------------------------------------

void InitFormulaBufferPools()
{
    // Each pool is created only if it is missing, so a repeated call keeps the existing pools and
    // the nodes in them.
    if (!windowPool) windowPool = new EBufferPool(WINDOW_POOL_BUFFER, 32, 1, false);
    if (!wideWindowPool) wideWindowPool = new EBufferPool(WIDE_WINDOW_POOL_BUFFER, 2, 1, false);
    if (!statePool) statePool = new EBufferPool(STATE_POOL_BUFFER, 128, 1, false);
}

void FreeFormulaBufferPools()
{
    // This comes before the deletes because the nodes lie in the pools' memory and FreeNode hands
    // them back through the pool.
    ClearFormulaStateLists();
    delete statePool;
    // Reset to null so that a later Init builds the pools afresh.
    statePool = nullptr;
    delete wideWindowPool;
    wideWindowPool = nullptr;
    delete windowPool;
    windowPool = nullptr;
}

EBufferPool* FormulaWindowPool() { return windowPool; }
EBufferPool* FormulaWideWindowPool() { return wideWindowPool; }
EBufferPool* FormulaStatePool() { return statePool; }

// Looking at the head is enough as long as callers flush before they append, for then all nodes
// carry one serial. With serial 7 in the head, a call with 7 keeps the list and a call with 8
// empties it.
void FormulaStateList::Flush(int32_t passSerial)
{
    if (head && head->passSerial != passSerial) Clear();
}

// The key is the address of the call's first argument object, so two MA calls in one formula have
// separate nodes. The search is linear.
FormulaStateHeader* FormulaStateList::Find(const void* site) const
{
    for (FormulaStateHeader* n = head; n; n = n->next)
        if (n->site == site) return n;
    return nullptr;
}

FormulaStateHeader* FormulaStateList::Take()
{
    EBufferPool* pool = poolOf();
    if (!pool) return nullptr;
    auto* node = static_cast<FormulaStateHeader*>(pool->Alloc());
    // Only the header is cleared. The caller must set the fields behind it, such as stored or a
    // points pointer, before they are read or the node is released.
    if (node) std::memset(node, 0, sizeof(FormulaStateHeader));
    return node;
}

// Adds at the end through tail, without walking the list. The node must not be in a list already,
// since its next is overwritten.
void FormulaStateList::Append(FormulaStateHeader* node)
{
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

void FormulaStateList::FreeNode(FormulaStateHeader* node)
{
    // The hook runs while the node is still intact, so it can reach memory the node points to.
    // FreeNode does not unlink; a node in a list goes through Remove or Clear.
    if (release) release(node);
    if (EBufferPool* pool = poolOf()) pool->Free(node);
}

void FormulaStateList::Remove(FormulaStateHeader* node)
{
    FormulaStateHeader* prev = nullptr;
    for (FormulaStateHeader* n = head; n; prev = n, n = n->next) {
        if (n != node) continue;
        if (prev)
            prev->next = n->next;
        else
            head = n->next;
        // Removing the last of A, B, C moves tail back to B; removing a sole node leaves head and
        // tail null. Without this, Append would write into a freed node.
        if (tail == n) tail = prev;
        break;
    }
    // Also reached when the node was not found in the list, so a node that was taken but never
    // appended is freed too.
    FreeNode(node);
}

void FormulaStateList::Clear()
{
    FormulaStateHeader* n = head;
    // The list is already empty while its nodes are being released, so a hook that looks at it
    // meets no half-freed chain.
    head = tail = nullptr;
    while (n) {
        // Read before FreeNode, after which the node's memory belongs to the pool again.
        FormulaStateHeader* next = n->next;
        FreeNode(n);
        n = next;
    }
}

int32_t FormulaStateList::Count() const
{
    int32_t k = 0;
    for (FormulaStateHeader* n = head; n; n = n->next) ++k;
    return k;
}

// Returns -1 when no state list belongs to the name, which differs from 0, a list without nodes at
// present.
int32_t FormulaStateNodeCount(const char* functionName)
{
    FormulaStateList* list = FormulaStateListOf(FindIndexFunction(functionName));
    return list ? list->Count() : -1;
}

void FormulaOutOfMemoryAtBar(const IndexCalcContext* c)
{
    // A failed allocation can recur at each bar of a series; the test for bar 0 keeps that from
    // opening one message box after another.
    if (c->current == 0)
        MessageBoxA(nullptr, "内存不足，无法计算指标。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
}
