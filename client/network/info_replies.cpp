#include "normal_clnt.h"
#include "request_ring.h"
int TNormalClnt::HandleReply(const NetFrameHeader& h, const uint8_t*, int n)
{
    if (n > 0 && h.packetIndex + 1 >= h.packetCount) CompleteRequest(h);
    return 0;
}
