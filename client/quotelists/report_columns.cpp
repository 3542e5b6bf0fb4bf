/*
 * Holds one set of quote-list column tables for the whole process and picks the table a block is
 * shown with. Loading fills a fresh set from the settings, one section per table, and publishes
 * the pointer only when every table is filled. Saving writes the same sections back, so it has to
 * run before the set is freed. Freeing resets the pointer, which turns a later save into a no-op
 * and lets a later load read the settings again. Choosing a table works from the block and market
 * data alone and returns an index, without touching the set.
 */
#include "report_columns.h"

#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "views/view_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

ReportColumnTableSet* ReportColumnTables = nullptr;

namespace {

// Sixteen ids and sixteen widths, matching the default Count of 16; the three must stay in step.
constexpr const char* kDefaultIds = "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2";
constexpr const char* kDefaultWidths = "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8";
constexpr uint8_t kSettings = 0;

// Section names count from 1: table 0 is TableDef1, table 14 is TableDef15.
std::string Section(int32_t table) { return "TableDef" + std::to_string(table + 1); }

}  // namespace

void LoadReportTableDefs(const MVCDATA_16* record)
{
    if (ReportColumnTables) return;
    auto* t = static_cast<ReportColumnTableSet*>(MemAlloc(int32_t(sizeof(ReportColumnTableSet))));
    if (!t) return;
    std::memset(t, 0xFF, sizeof *t);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int32_t k = 0; k < REPORT_TABLE_COUNT; ++k) {
        const std::string section = Section(k);
        int32_t count = settings->GetInt(kSettings, section.c_str(), "Count", 16);
        // Column 0 is the sequence column; without this line the field would keep the 0xFF fill.
        t->sortColumn[k] = 0;
        if (count < 1) {
            // The first list's own columns stand in for an emptied table.
            int32_t n = record ? int32_t(std::min<uint32_t>(record->columnCount, REPORT_TABLE_COLUMNS)) : 0;
            t->count[k] = n;
            for (int32_t i = 0; i < n; ++i) {
                t->ids[k][i] = record->columns[i];
                t->widths[k][i] = 8;
            }
            t->fixedColumns[k] = record ? int32_t(record->fixedColumns) : 0;
            continue;
        }
        // Bounds the entries parsed below to the room of the ids and widths arrays.
        count = std::min(count, REPORT_TABLE_COLUMNS);
        t->count[k] = count;
        t->fixedColumns[k] = settings->GetInt(kSettings, section.c_str(), "FixedCol", 0);
        AnsiString ids = settings->GetString(kSettings, section.c_str(), "Id", kDefaultIds);
        ParseColumnList(ids.c_str(), t->ids[k], count);
        AnsiString widths = settings->GetString(kSettings, section.c_str(), "ColWidth", kDefaultWidths);
        ParseColumnList(widths.c_str(), t->widths[k], count);
    }
    ReportColumnTables = t;
}

void SaveReportTableDefs()
{
    ReportColumnTableSet* t = ReportColumnTables;
    if (!t) return;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int32_t k = 0; k < REPORT_TABLE_COUNT; ++k) {
        const std::string section = Section(k);
        const int32_t count = std::clamp(t->count[k], 0, REPORT_TABLE_COLUMNS);
        settings->SetString(kSettings, section.c_str(), "ver", "1");
        settings->SetInt(kSettings, section.c_str(), "Count", t->count[k]);
        settings->SetInt(kSettings, section.c_str(), "FixedCol", t->fixedColumns[k]);
        settings->SetString(kSettings, section.c_str(), "Id", JoinColumnList(t->ids[k], count).c_str());
        settings->SetString(kSettings, section.c_str(), "ColWidth", JoinColumnList(t->widths[k], count).c_str());
    }
}

void FreeReportTableDefs()
{
    if (ReportColumnTables) MemFree(ReportColumnTables);
    ReportColumnTables = nullptr;
}

// The first matching test wins, so the order of the tests is part of the rule: the instrument
// type's kind is looked at before the market's. A block without a known market has both kinds 0
// and, unless its group matches, ends at table 1 or 10.
int32_t SelectColumnTable(const BLOCKINFO* block)
{
    if (!block) return 0;
    if (block->kind == BLOCK_CONFIG || block->kind == BLOCK_USER) return 6;
    const TMarketData* market = block->market < MarketCount ? MarketTable[block->market] : nullptr;
    const uint8_t typeKind = market ? market->TypeKind(block->type) : 0;
    const uint8_t marketKind = market ? market->info.kind : 0;
    const uint16_t marketKey = market ? uint16_t(market->marketKey) : 0;
    if (typeKind >= 110 && typeKind <= 112) return 14;
    if (typeKind == 102) return 12;
    if (typeKind == 202) return 13;
    if (const BLKGROUP* group = FindMarketBlockGroup(4); group && group->groupId == block->groupId) return 13;
    if (typeKind == 204) return 7;
    if (typeKind == 203 || typeKind == 205) return 8;
    if (marketKind == 6) return 4;
    // Only the exact name gets table 10; a longer name that merely starts with it gets table 1.
    if (marketKind == 0 && typeKind != 100 && typeKind != 201)
        return std::strncmp(block->name, "沪深300", sizeof block->name) == 0 ? 10 : 1;
    if (marketKind != 1 && typeKind != 100) {
        if (typeKind == 201 || marketKind == 2) return 2;
        if (marketKind == 3) return 3;
        if (marketKind == 4) return typeKind == 130 ? 5 : 11;
        return 6;
    }
    // Reached with market kind 1 or type kind 100 only.
    return marketKey == 2300 || marketKey == 2310 || marketKey == 21004 ? 9 : 0;
}
