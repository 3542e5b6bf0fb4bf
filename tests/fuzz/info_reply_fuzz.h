// Drives reply bodies of the information server through the client's reply
// handler in a program tree of its own with market "F" (key 2000) of the
// market-file fuzzers. Input: one byte choosing the reply type among the
// family's, one byte with the packet count (high half) and index (low half),
// then the body. A reply is handled (0) or refused (-1); nothing may be read
// past the body, which is handed over in a buffer of its exact size.
#pragma once
#include "market_fuzz_tree.h"

#include "foundation/user_folder.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/service_rights.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace info_reply_fuzz {

inline int Run(const uint8_t* data, size_t size, std::initializer_list<uint8_t> types)
{
    static market_fuzz::Tree tree;
    static bool once = [] {
        std::filesystem::create_directories(tree.root + "/user");
        std::filesystem::create_directories(tree.root + "/cfg");
        SetUserFolder((tree.root + "/user").c_str());
        return true;
    }();
    (void)once;
    static TNormalClnt client;
    if (size < 2) return 0;
    market_fuzz::BuildMarket();
    ResetRequestRing();
    LoginSessionId = 0x01020304;
    const uint8_t type = types.begin()[data[0] % types.size()];
    const uint8_t count = uint8_t(1 + (data[1] >> 4)), index = uint8_t((data[1] & 15) % count);
    std::vector<uint8_t> body(data + 2, data + size);
    if (body.size() > 8192) body.resize(8192);
    NetFrameHeader head = MakeFrameHead(type, uint16_t(body.size()), 0, count, index);
    int r = client.HandleReply(head, body.empty() ? nullptr : body.data(), int(body.size()));
    if (r != 0 && r != -1) std::abort();
    DeleteAllMarkets();
    return 0;
}

}  // namespace info_reply_fuzz
