/*
 * Expands an LZW stream into the caller's buffer. The outer loop runs once per dictionary and
 * takes its first code as a plain byte; the inner loop turns each further string code into bytes,
 * appends them and, while there is room, adds a dictionary entry made of the previous code and the
 * new string's first byte. Running out of input counts as a normal end, while an error return
 * leaves the reported length at 0.
 */
#include "lcompress_lite.h"

#include <cstring>

namespace {
// Most significant bit first, bytes from their most significant bit.
class BitReader {
public:
    BitReader(const uint8_t* p, int n) : data(p), size(n) {}
    // False when the input holds fewer than width bits: the stream ends.
    bool Read(int width, uint32_t* code)
    {
        if (int64_t(size) * 8 - bitPos < width) return false;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i, ++bitPos)
            v = (v << 1) | ((data[bitPos >> 3] >> (7 - (bitPos & 7))) & 1u);
        *code = v;
        return true;
    }
    // Counts untouched bytes only: at most 7 bits of a begun byte can be left, too few for a 9-bit
    // code, so they are padding.
    bool BytesRemain() const { return (bitPos + 7) / 8 < int64_t(size); }

private:
    const uint8_t* data;
    int size;
    int64_t bitPos = 0;
};
}  // namespace

int LCompressLite::Decompress(const uint8_t* input, int inputLength, uint8_t* output, int capacity, int* outputLength)
{
    int out = 0;
    if (outputLength) *outputLength = 0;
    if (!input || inputLength < 5 || std::memcmp(input, "WMC15", 5) != 0) return WRONG_MAGIC;
    BitReader bits(input + 5, inputLength - 5);

    while (bits.BytesRemain()) {
        int width = 9;
        uint32_t next = 259;
        std::memset(dict, 0, sizeof dict);

        uint32_t code;
        if (!bits.Read(width, &code) || code == 256) break;
        if (out >= capacity) return OUTPUT_OVERFLOW;
        output[out++] = uint8_t(code);
        uint32_t prevCode = code;
        uint8_t prevFirst = uint8_t(code);
        bool restart = false;

        while (bits.BytesRemain()) {
            // Room for five more bytes is required before a code is read, so an output buffer of
            // exactly the decoded size can be refused.
            if (out > capacity - 5) return OUTPUT_OVERFLOW;
            if (!bits.Read(width, &code)) break;
            if (code == 256) {
                if (outputLength) *outputLength = out;
                return OK;
            }
            if (code == 258) {
                restart = true;
                break;
            }
            if (code == 257) {
                if (++width > kMaxWidth) return CORRUPT;
                continue;
            }
            // Build the string in reverse on the stack.
            int k = 0;
            uint32_t c = code;
            // A code not yet in the dictionary stands for the previous string plus its own first
            // byte: after 97, code 259 gives "aa" while next is still 259.
            if (code >= next) {
                stack[k++] = prevFirst;
                c = prevCode;
            }
            if (c >= 35023) return CORRUPT;
            while (c > 255) {
                stack[k++] = uint8_t(dict[c].suffix);
                // Keeps one stack place for the final byte and ends a chain that damaged input has
                // made circular.
                if (k >= 35023) return CORRUPT;
                c = dict[c].prefix;
                if (c > 32767) return CORRUPT;
            }
            stack[k++] = uint8_t(c);
            uint8_t first = stack[k - 1];
            // One code can append a whole dictionary string: the room is
            // checked against the string, not once per code.
            if (k > capacity - out) return OUTPUT_OVERFLOW;
            while (k > 0) output[out++] = stack[--k];
            if (next < uint32_t(kDictSize)) {
                dict[next].prefix = prevCode;
                dict[next].suffix = first;
                ++next;
            }
            prevCode = code;
            prevFirst = first;
        }
        if (!restart) break;
    }
    if (outputLength) *outputLength = out;
    return OK;
}
