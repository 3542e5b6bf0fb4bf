// SNTP replies come from the network. The input is the transmit time of our
// request (8 bytes, wire order) followed by the datagram. Whatever arrives,
// only an answer to that request counts, and the times read from it convert
// to calendar times that exist.
#include "foundation/clock_check.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void CheckCalendar(NtpTime t)
{
    SYSTEMTIME st = t.ToSystemTime();
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999 || st.wDayOfWeek > 6 || st.wYear < 1900 || st.wYear > 2036)
        std::abort();
    if (NtpTime::FromSystemTime(st).Seconds() != t.Seconds()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    NtpTime sent = NtpTime::FromNetwork(data);
    uint8_t reply[kNtpReplyBuffer] = {};
    size_t n = size - 8 < sizeof reply ? size - 8 : sizeof reply;
    if (n) std::memcpy(reply, data + 8, n);
    NtpServerResponse r;
    if (!DecodeNtpReply(reply, int(n), sent, &r)) return 0;
    if (!(r.originate == sent) || r.transmit.value == 0 || (reply[0] & 7) != 4 || reply[1] < 1 || reply[1] > 15)
        std::abort();
    CheckCalendar(r.receive);
    CheckCalendar(r.transmit);
    r.destination = sent;
    r.offset = (NtpDiff(r.receive, r.originate) + NtpDiff(r.transmit, r.destination)) / 2;
    if (!std::isfinite(r.offset) || std::fabs(r.offset) > 4294967296.0) std::abort();
    NtpAdd(sent, r.offset);
    return 0;
}
