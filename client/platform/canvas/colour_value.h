// Colours as the system's settings and forms write them: one number
// 0xBBGGRR, blue in the high byte (0xFFDAB9 is a light blue).
#pragma once
#include "platform/base/winhandles.h"

#include <cstdint>

inline constexpr COLORREF BgrColour(uint32_t bgr) { return COLORREF(bgr & 0xFFFFFFu); }
