// The column tables every quote list shares: fifteen tables, one per kind
// of block (stock markets, futures markets, bonds, options, user blocks...),
// each giving the column ids in display order, their widths in digits and
// the leading columns that do not scroll sideways. Loaded from Setting.ini
// [TableDef1] to [TableDef15] by the first list made, stored at shut-down.
#pragma once
#include "views/column_tables.h"

#include <cstdint>

struct BLOCKINFO;
struct MVCDATA_16;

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
