// The two record layouts the trading side fills for a chart: the open
// positions and the working orders of the chart's contract. Charts and the
// indicator drawing read only the fields named here; the heads are the
// trading side's own bytes, copied whole. Unused records are all zero, so a
// volume below 1 ends each list.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct POSITIONMARK {
    char head[48];       // copied position data
    char direction;      // '0' long, anything else short
    char flag;           // one more byte copied from the position
    char reserved[2];
    int32_t volume;      // lots
    int32_t price;       // open price x 1000
    int32_t multiplier;  // value of one price unit per lot
};

struct ORDERMARK {
    char head[52];       // copied order data
    char direction;      // '0' buy, anything else sell
    char offset;         // '1' close, '3' close today, anything else open
    char reserved[2];
    int32_t volume;      // lots
    int32_t unused;
    int32_t price;       // order price x 1000
};
#pragma pack(pop)

static_assert(sizeof(POSITIONMARK) == 64);
static_assert(offsetof(POSITIONMARK, volume) == 52);
static_assert(sizeof(ORDERMARK) == 68);
static_assert(offsetof(ORDERMARK, volume) == 56);
static_assert(offsetof(ORDERMARK, price) == 64);
