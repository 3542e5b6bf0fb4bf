// The column tables every quote list shares: fifteen tables, one per kind
// of block (stock markets, futures markets, bonds, options, user blocks...),
// each giving the column ids in display order, their widths in digits and
// the leading columns that do not scroll sideways. Loaded from Setting.ini
// [TableDef1] to [TableDef15] by the first list made, stored at shut-down.
#pragma once
#include <cstdint>

struct BLOCKINFO;
struct MVCDATA_16;

constexpr int32_t REPORT_TABLE_COUNT = 15;
constexpr int32_t REPORT_TABLE_COLUMNS = 128;
// Column ids with a caption and a value; anything else is a blank column.
constexpr int32_t REPORT_COLUMN_ID_COUNT = 88;

inline bool IsReportColumnId(int32_t id) { return id >= 0 && id < REPORT_COLUMN_ID_COUNT; }

// One block of 3885 signed 32-bit values, as the column editor and the
// option board's own table expect it.
struct ReportColumnTableSet {
    int32_t count[REPORT_TABLE_COUNT];
    int32_t ids[REPORT_TABLE_COUNT][REPORT_TABLE_COLUMNS];
    int32_t widths[REPORT_TABLE_COUNT][REPORT_TABLE_COLUMNS];
    int32_t sortColumn[REPORT_TABLE_COUNT];
    int32_t fixedColumns[REPORT_TABLE_COUNT];
};
static_assert(sizeof(ReportColumnTableSet) == 15540);

// The tables of the process; null before the first quote list and after
// the main window stored and freed them.
extern ReportColumnTableSet* ReportColumnTables;

// Loads the tables once per process; later calls return at once. A table
// whose Count is below 1 takes the columns of the sub-window data record
// (the constructing list's; none: an empty table).
void LoadReportTableDefs(const MVCDATA_16* record);
// Stores all fifteen tables into Setting.ini (values equal to the
// configuration folder's copy leave the user's copy).
void SaveReportTableDefs();
// Frees the tables (the main window calls it after storing them).
void FreeReportTableDefs();

// The table (0 to 14) a loaded block uses, from its kind and name, its
// market's kind and key and the kind code of its instrument type.
int32_t SelectColumnTable(const BLOCKINFO* block);

// Splits a comma-separated list of decimal numbers into at most room slots
// from the first on; empty fields are skipped, each field is read up to its
// first character that is not part of a number; slots without a field are
// left as they are. The number of values stored.
int32_t ParseColumnList(const char* text, int32_t* out, int32_t room);
