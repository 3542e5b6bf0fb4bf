// One record of the message files "SYSMSG.TMP" and "RTMSG.TMP", as far
// as the message windows read it; the other bytes are the server's (time,
// title).
#pragma once
#include "info_requests.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct WEBMSG_ITEM {
    uint32_t seq;  // message number, rising
    uint8_t other[102];
    char page[128];  // page path under [News] URL; its end need not hold a terminator
};
#pragma pack(pop)
static_assert(sizeof(WEBMSG_ITEM) == kMessageRecordSize && offsetof(WEBMSG_ITEM, page) == 106);
