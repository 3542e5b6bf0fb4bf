/*
 * Comparison functions for sorting the trading book's records, each settling ties with its next
 * field. The trade comparison also reads the global settings ResortTrade and BeginMinute, so those
 * must not change during a sort.
 */
#include "trading/book_order.h"

#include "foundation/startup_env.h"
#include "marketdata/stkptr.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace {

// Hours x 60 + minutes of a time text: the number at its start and the
// number after the first non-digit that follows it.
int32_t MinutesOf(const char* time, size_t size)
{
    size_t i = 0;
    int32_t hours = 0, minutes = 0;
    while (i < size && std::isdigit(static_cast<unsigned char>(time[i]))) hours = hours * 10 + (time[i++] - '0');
    // Steps over one separator: "21:05:30" gives 21 * 60 + 5 = 1265, and the seconds are ignored.
    if (i < size && time[i]) ++i;
    while (i < size && std::isdigit(static_cast<unsigned char>(time[i]))) minutes = minutes * 10 + (time[i++] - '0');
    return hours * 60 + minutes;
}

int64_t LeadingNumber(const char* text, size_t size)
{
    int64_t n = 0;
    for (size_t i = 0; i < size && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

}  // namespace

int ComparePositions(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b)
{
    if (int c = strncasecmp(a.code, b.code, sizeof a.code)) return c;
    if (a.direction != b.direction) return int(uint8_t(a.direction)) - int(uint8_t(b.direction));
    return int(a.part) - int(b.part);
}

int CompareTrades(const Trade_Lite& a, const Trade_Lite& b)
{
    char x[sizeof a.time], y[sizeof b.time];
    // The shift below works on copies, so the records keep their real times.
    std::memcpy(x, a.time, sizeof x);
    std::memcpy(y, b.time, sizeof y);
    // '2' minus 3 is '/', the character just below '0'. With BeginMinute at 1200, "21:05:00"
    // becomes "/1:05:00" and sorts before "00:30:00" and "09:00:00".
    if (ResortTrade)
        for (char* t : {x, y})
            if (MinutesOf(t, sizeof x) >= BeginMinute) t[0] = char(t[0] - 3);
    if (int c = std::strncmp(x, y, sizeof x)) return c;  // unsigned bytes, as strncmp compares
    const int64_t m = LeadingNumber(a.tradeId, sizeof a.tradeId), n = LeadingNumber(b.tradeId, sizeof b.tradeId);
    // Compared rather than subtracted, since a 64-bit difference might not fit the int result.
    return m < n ? -1 : m > n ? 1 : 0;
}

int CompareTransfers(const CVemoTransferDetailField& a, const CVemoTransferDetailField& b)
{
    static_assert(offsetof(CVemoTransferDetailField, time) == 112);
    return strncasecmp(a.time, b.time, sizeof a.time);
}

int CompareContractsByHandle(const STKPTR& a, const STKPTR& b)
{
    if (a.market != b.market) return int(a.market) - int(b.market);
    if (a.type != b.type) return int(a.type) - int(b.type);
    return int(a.index) - int(b.index);
}

int CompareOrdersByRef(const char* a, const char* b) { return std::atoi(a) - std::atoi(b); }
