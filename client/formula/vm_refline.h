// One horizontal reference line of an indicator: the formula engine fills it
// when it compiles a formula, and a chart's sub-window record stores it byte
// for byte in page files (16 bytes: i32, 4 unused bytes, f64).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct CVmIndexRefLine {
    // Digits after the decimal point the formula wrote the level with; the
    // charts draw the line with it as its style.
    int32_t decimals;
    uint8_t reserved[4];
    double value;

    CVmIndexRefLine() : decimals(0), reserved{}, value(0.0) {}
    // A line whose value bytes are all 0xFF ends a pane's list in a record.
    void MarkEnd() { std::memset(&value, 0xFF, sizeof value); }
    bool IsEnd() const
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i)
            if (b[i] != 0xFF) return false;
        return true;
    }
};
static_assert(sizeof(CVmIndexRefLine) == 16);
static_assert(offsetof(CVmIndexRefLine, value) == 8);
