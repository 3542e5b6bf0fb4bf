/*
 * Turns a TradeFrame into the bytes of the framed protocol and back. PutLe and GetLe move integers
 * a byte at a time, lowest first, so the layout does not depend on the machine's byte order. The
 * encoder builds the body before the length that precedes it; the decoder takes finished frames
 * and leaves a partial one at the front of the buffer for the next call.
 */
#include "trade_frames.h"

#include <algorithm>

namespace {

template <typename T>
void PutLe(std::string& s, T v)
{
    for (size_t k = 0; k < sizeof(T); ++k) s.push_back(char((uint64_t(v) >> (8 * k)) & 0xFF));
}

template <typename T>
T GetLe(const std::string& s, size_t at)
{
    uint64_t v = 0;
    for (size_t k = 0; k < sizeof(T); ++k) v |= uint64_t(uint8_t(s[at + k])) << (8 * k);
    return T(v);
}

}  // namespace

std::string TradeFrame::Get(const std::string& key) const
{
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

std::string EncodeTradeFrame(const TradeFrame& frame)
{
    std::string body;
    PutLe<uint16_t>(body, frame.type);
    PutLe<uint32_t>(body, frame.request);
    for (const auto& [k, v] : frame.fields) {
        body.push_back(char(std::min<size_t>(k.size(), 255)));
        body.append(k, 0, std::min<size_t>(k.size(), 255));
        // The field "end"="1" takes 1 + 3 + 4 + 1 = 9 bytes, so a frame holding it alone has
        // length 6 + 9 = 15.
        PutLe<uint32_t>(body, uint32_t(v.size()));
        body += v;
    }
    std::string out;
    PutLe<uint32_t>(out, uint32_t(body.size()));
    return out + body;
}

bool DecodeTradeFrames(std::string& buffer, std::vector<TradeFrame>& out)
{
    size_t at = 0;
    while (buffer.size() - at >= 4) {
        const uint32_t length = GetLe<uint32_t>(buffer, at);
        if (length < 6 || length > kMaxTradeFrame) return false;
        if (buffer.size() - at - 4 < length) break;
        const size_t end = at + 4 + length;
        size_t p = at + 4;
        TradeFrame f;
        f.type = GetLe<uint16_t>(buffer, p);
        f.request = GetLe<uint32_t>(buffer, p + 2);
        p += 6;
        while (p < end) {
            const size_t keyLength = uint8_t(buffer[p++]);
            // Counts the key and the four length bytes after it together, so that GetLe below
            // stays inside this frame.
            if (end - p < keyLength + 4) return false;
            std::string key = buffer.substr(p, keyLength);
            p += keyLength;
            const uint32_t valueLength = GetLe<uint32_t>(buffer, p);
            p += 4;
            if (end - p < valueLength) return false;
            f.fields.emplace_back(std::move(key), buffer.substr(p, valueLength));
            p += valueLength;
        }
        out.push_back(std::move(f));
        at = end;
    }
    buffer.erase(0, at);
    return true;
}
