// Default view attributes per view kind, from fixed values, the system
// blocks of Setting.ini and the chart and Property defaults of defui.ini.
#pragma once
#include "view_records.h"

// The sixteen columns of a new quote list.
extern const uint8_t DefaultQuoteColumns[16];

// Fills attr with the defaults of the kind; 1 for the kinds 4097, 4098,
// 8192, 8193, 8195, 8196 and 8197, 0 for any other (the record then holds
// only the kind, the first instrument, its block and the Property word).
int32_t InitViewAttr(int16_t viewKind, VIEW_ATTR_15* attr);

// The names of a blank-separated list of up to 512 bytes that are 3 to 15
// bytes long, in order.
int32_t SplitSystemBlockNames(const char* text, char names[][16], int32_t room);
// Up to room indicator names of a comma-separated list of up to 256 bytes:
// each token cut to 15 bytes and trimmed, empty ones skipped.
int32_t SplitIndicatorNames(const char* text, char names[][16], int32_t room);
