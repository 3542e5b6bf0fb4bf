// The positions of one instrument without a walk of the whole book: an
// index from market and instrument index to the rows of the position array,
// built again whenever the array was written to since (its version moved).
// Quotes arrive far more often than the book changes, so the engine that
// runs on every quote finds its few rows here.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

// An instrument's key in the indexes: market index and instrument index
// (the type index is not part of it: a handle's type may be taken again).
inline uint32_t InstrumentKey(uint8_t market, uint16_t index) { return uint32_t(market) | uint32_t(index) << 16; }

// Rows by instrument key, in ascending row order.
class InstrumentRows {
public:
    // Builds the index over n rows; keyOf(row) gives a row's key.
    template <class KeyOf>
    void Build(int32_t n, uint32_t version, KeyOf keyOf)
    {
        rows.clear();
        for (int32_t i = 0; i < n; ++i) rows[keyOf(i)].push_back(i);
        builtVersion = version;
        built = true;
    }
    bool Current(uint32_t version) const { return built && builtVersion == version; }
    void Forget() { built = false; }
    // The rows of key (empty when none).
    const std::vector<int32_t>& Of(uint32_t key) const;

private:
    std::unordered_map<uint32_t, std::vector<int32_t>> rows;
    uint32_t builtVersion = 0;
    bool built = false;
};

// The rows of the position array holding the instrument, in array order.
const std::vector<int32_t>& PositionRowsOf(uint8_t market, uint16_t index);
