// The two record files of the user folder that keep what the user drew on
// K-line charts: the drawn objects ("linerec.dat", "QSL6", 368-byte records
// keyed by market, instrument and period) and the reference lines of the main
// chart's indicator ("RefLine.dat", "QSR1", 176-byte records keyed by market
// and instrument). Records of every instrument share one file; a chart
// replaces only its own. A file is never rewritten in place: the kept records
// and the new ones are streamed into a temporary file that then replaces the
// old one, so a crash or a full disk leaves the old file whole. A file whose
// header is not ours is set aside (one copy kept, "<name>.old") and a new one
// is begun.
#pragma once
#include "foundation/packtime.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#pragma pack(push, 1)
struct LKEEPER {
    char paneIndicator[16];
    int32_t period;
    char marketCode[9];
    char stockCode[21];
    uint16_t kind;
    PACKTIME times[2];
    float prices[2];
    char text[256];
    int32_t fontHeight;
    uint32_t color;
    int32_t fontStyle;
    char fontFace[32];
};
struct REFLINEREC {
    char marketCode[9];
    char stockCode[21];
    uint8_t styles[16];
    uint8_t reserved[2];
    double values[16];
};
#pragma pack(pop)
static_assert(sizeof(LKEEPER) == 368);
static_assert(sizeof(REFLINEREC) == 176);

constexpr char kLineFileMagic[4] = {'Q', 'S', 'L', '6'};
constexpr char kRefLineFileMagic[4] = {'Q', 'S', 'R', '1'};

// Whose records a chart replaces: market and instrument code (letter case
// ignored) and, for drawn objects, the period code (exact).
struct LineRecordKey {
    const char* market;
    const char* code;
    int32_t period;
};
bool LineRecordMatches(const LKEEPER& record, const LineRecordKey& key);
bool RefLineRecordMatches(const REFLINEREC& record, const LineRecordKey& key);

// The file of system path path without the key's records, then the given
// records appended; with no records left at all the file keeps its header.
// Nothing is written when the file does not exist and there is nothing to
// add. False when the file could not be replaced: the old one stays and the
// user is told (see save_notice.h).
bool ReplaceLineRecords(const char* path, const LineRecordKey& key, const LKEEPER* records, uint32_t count);
// Hands the key's records to take in file order, until the end of the file,
// the header's count or take answering false. False when the file is
// missing or was set aside.
bool ReadLineRecords(const char* path, const LineRecordKey& key, const std::function<bool(const LKEEPER&)>& take);

// The same for the reference-line file, whose key has no period: the first
// record of the instrument is replaced by record (null: only removed).
bool ReplaceRefLineRecord(const char* path, const LineRecordKey& key, const REFLINEREC* record);
// The first record of the instrument; false without one.
bool ReadRefLineRecord(const char* path, const LineRecordKey& key, REFLINEREC* record);

// Called after the new file's bytes are written and before it replaces the
// old one (tests stop a save there); null: nothing.
extern void (*LineFileBeforeReplace)();

// Where an unreadable file is set aside: path + ".old".
const char* LineFileAsideSuffix();
