// The column tables of the list views: a block of fifteen tables, each the
// quote column ids in display order, their widths in digits and the leading
// columns that do not scroll sideways. The quote lists keep one such block;
// the option board keeps another, of which it uses table 0 only (Setting.ini
// [OpCTableDef]); this file reads and writes that one.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t REPORT_TABLE_COUNT = 15;
constexpr int32_t REPORT_TABLE_COLUMNS = 128;
// Column ids with a caption and a value; anything else is a blank column.
constexpr int32_t REPORT_COLUMN_ID_COUNT = 88;

inline bool IsReportColumnId(int32_t id) { return id >= 0 && id < REPORT_COLUMN_ID_COUNT; }

// One block of 3885 signed 32-bit values, as the column editor and the
// option board's own table expect it. The option board keeps its packed
// sort and scroll state in sortColumn.
struct ReportColumnTableSet {
    int32_t count[REPORT_TABLE_COUNT];
    int32_t ids[REPORT_TABLE_COUNT][REPORT_TABLE_COLUMNS];
    int32_t widths[REPORT_TABLE_COUNT][REPORT_TABLE_COLUMNS];
    int32_t sortColumn[REPORT_TABLE_COUNT];
    int32_t fixedColumns[REPORT_TABLE_COUNT];
};
static_assert(sizeof(ReportColumnTableSet) == 15540);

// Splits a comma-separated list of decimal numbers into at most room slots
// from the first on; empty fields are skipped, each field is read up to its
// first character that is not part of a number; slots without a field are
// left as they are. The number of values stored.
int32_t ParseColumnList(const char* text, int32_t* out, int32_t room);
// The first count values joined by commas ("" for none).
std::string JoinColumnList(const int32_t* values, int32_t count);

// The option board's table: null until the first board loads it, then kept
// for the life of the process.
extern ReportColumnTableSet* OptionBoardColumnTables;

// Reads [OpCTableDef] of Setting.ini into a new zeroed table on the first
// call (Count defaults to 11 and is cut to 128; below 1 the other keys stay
// unread); later calls return the table as it stands.
ReportColumnTableSet* LoadOptionColumnTable();
// Writes table 0 back to [OpCTableDef] (Count, FixedCol, Ver, Id and
// ColWidth with exactly Count values); nothing when no board ever loaded it.
void SaveOptionTableDefs();
// Drops the table, so that the next load reads the settings again.
void FreeOptionColumnTable();
